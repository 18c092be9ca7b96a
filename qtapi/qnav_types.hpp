#pragma once

// Value types of the Qt map API: coordinates, features, annotations, camera
// options, the queried feature properties, the network switch and the list
// of default styles.
//
// A coordinate is (latitude, longitude) in degrees. Every geometry is the
// same three-level nesting: a list of parts, each a list of coordinate lists
// (lines or rings), each a list of coordinates.

#include "engine/base/export.hpp"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <string>
#include <utility>
#include <vector>

namespace QNav {

using Coordinate = QPair<double, double>; // first latitude, second longitude
using Coordinates = QList<Coordinate>;
using CoordinatesCollection = QList<Coordinates>;
using CoordinatesCollections = QList<CoordinatesCollection>;

struct QOV_EXPORT Feature {
    // A fixed underlying type: a caller's integer outside the named values is
    // still a valid value, and the conversions read it as their default.
    enum Type : int {
        PointType = 1,
        LineStringType,
        PolygonType,
    };

    Feature(Type type = PointType,
            const CoordinatesCollections& geometry = CoordinatesCollections(),
            const QVariantMap& properties = QVariantMap(),
            const QVariant& id = QVariant())
        : type(type), geometry(geometry), properties(properties), id(id) {}

    Type type;
    CoordinatesCollections geometry;
    QVariantMap properties;
    QVariant id;
};

struct QOV_EXPORT ShapeAnnotationGeometry {
    enum Type : int {
        LineStringType = 1,
        PolygonType,
        MultiLineStringType,
        MultiPolygonType,
    };

    ShapeAnnotationGeometry(Type type = LineStringType,
                            const CoordinatesCollections& geometry = CoordinatesCollections())
        : type(type), geometry(geometry) {}

    Type type;
    CoordinatesCollections geometry;
};

struct QOV_EXPORT SymbolAnnotation {
    Coordinate geometry{0.0, 0.0};
    QString icon;
};

struct QOV_EXPORT LineAnnotation {
    LineAnnotation(const ShapeAnnotationGeometry& geometry = ShapeAnnotationGeometry(),
                   float opacity = 1.0f, float width = 1.0f, const QColor& color = Qt::black)
        : geometry(geometry), opacity(opacity), width(width), color(color) {}

    ShapeAnnotationGeometry geometry;
    float opacity;
    float width;
    QColor color;
};

struct QOV_EXPORT FillAnnotation {
    FillAnnotation(const ShapeAnnotationGeometry& geometry = ShapeAnnotationGeometry(),
                   float opacity = 1.0f, const QColor& color = Qt::black,
                   const QVariant& outlineColor = QVariant())
        : geometry(geometry), opacity(opacity), color(color), outlineColor(outlineColor) {}

    ShapeAnnotationGeometry geometry;
    float opacity;
    QColor color;
    QVariant outlineColor; // empty for none, else a QColor
};

// Filled by the custom render layer before each render callback.
struct QOV_EXPORT CustomLayerRenderParameters {
    double width;       // logical pixels
    double height;
    double latitude;    // camera centre, degrees
    double longitude;
    double zoom;
    double bearing;     // degrees
    double pitch;       // radians
    double fieldOfView; // radians
};

enum NetworkMode {
    Online = 0,
    Offline,
};

// Mirrors the engine's process-wide network status.
QOV_EXPORT NetworkMode networkMode();
// Offline switches the engine offline; Online switches it back and wakes
// every task waiting for connectivity (nothing happens when already online).
QOV_EXPORT void setNetworkMode(NetworkMode mode);

// (style URL, display name), refilled whenever a caller has emptied it.
// GUI thread only.
QOV_EXPORT QList<QPair<QString, QString>>& defaultStyles();

// Registers the types with Qt's meta-type system under their QNav names, so
// that queued connections and QVariant type names know them.
QOV_EXPORT void registerMetaTypes();

} // namespace QNav

Q_DECLARE_METATYPE(QNav::Feature)
Q_DECLARE_METATYPE(QNav::SymbolAnnotation)
Q_DECLARE_METATYPE(QNav::LineAnnotation)
Q_DECLARE_METATYPE(QNav::FillAnnotation)

// Camera changes for QNavMap::jumpTo; an invalid member leaves that value as
// it is.
struct QOV_EXPORT QNavMapCameraOptions {
    QVariant center;  // QNav::Coordinate
    QVariant anchor;  // QPointF
    QVariant zoom;    // double
    QVariant bearing; // double, degrees
    QVariant pitch;   // double, degrees
};

// (property name, value as text) of one queried feature, in query order.
using FeatureProperty = std::pair<std::string, std::string>;

struct QOV_EXPORT FeatureProperties {
    std::vector<FeatureProperty> properties;
};
