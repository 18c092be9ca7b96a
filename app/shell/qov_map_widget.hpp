#pragma once

// The chart map offered to a host program as one widget. The host obtains it
// from QovMapWidget::createQovMapWidget, places it like any QWidget, drives
// the camera, adds its own GeoJSON and image sources, layers and icons as
// JSON text, and asks which chart objects and layer features lie under a
// point. Coordinates are degrees, longitude before latitude; pixels are
// widget pixels from the top left.
//
// Every failure is a message on standard error and leaves the map as it was;
// no operation throws. The map exists only once the host has shown the
// widget; until then the operations that reach it do nothing and the queries
// answer nothing. Every style load drops what the host added, so a host adds
// its sources, layers and images in onStyleFinishedLoading.

#include "engine/base/export.hpp"
#include "qtapi/qnav_types.hpp"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace qov {

// Implemented by the host; must outlive the widget.
class QOV_API QovMapWidgetListener {
public:
    QovMapWidgetListener() = default;
    QovMapWidgetListener(const QovMapWidgetListener&) = default;
    QovMapWidgetListener& operator=(const QovMapWidgetListener&) { return *this; }
    // Each time the map's style has finished loading.
    virtual void onStyleFinishedLoading() = 0;
    virtual ~QovMapWidgetListener() {}
};

// The settings that the host may change, saved and applied by apply().
class QOV_API QovMapWidgetOpts {
public:
    QovMapWidgetOpts() = default;
    QovMapWidgetOpts(const QovMapWidgetOpts&) = default;
    QovMapWidgetOpts& operator=(const QovMapWidgetOpts&) { return *this; }
    // "feet", "metre" or "fathom" (case-sensitive); anything else changes nothing.
    virtual void setDepthUnit(const QString& unit) = 0;
    // Saves the settings and rebuilds the map when a change needs it.
    virtual void apply() = 0;
    virtual ~QovMapWidgetOpts() {}
};

// One charted object under a point: its icon and one-line description.
class QOV_API QovMapObject {
public:
    QovMapObject() = default;
    QovMapObject(const QovMapObject&) = default;
    QovMapObject& operator=(const QovMapObject&) { return *this; }
    virtual QIcon icon() = 0;
    virtual QString name() = 0;
    virtual ~QovMapObject() {}
};

// One rendered layer feature: its (name, value text) properties.
class QOV_API QovFeature {
public:
    QovFeature() = default;
    QovFeature(const QovFeature&) = default;
    QovFeature& operator=(const QovFeature&) { return *this; }
    virtual FeatureProperties& properties() = 0;
    virtual ~QovFeature() {}
};

class QOV_API QovMapWidget : public QWidget {
public:
    QovMapWidget() : QWidget(nullptr, Qt::WindowFlags()) {}
    ~QovMapWidget() override {}

    virtual void setCenterCoordinate(double longitude, double latitude) = 0;
    virtual void getCenterCoordinate(double& longitude, double& latitude) const = 0;
    virtual void setZoom(double zoom) = 0;
    virtual double getZoom() const = 0;
    virtual double getBearing() const = 0;
    virtual void setBearing(double degrees) const = 0;
    virtual void moveUp() = 0;
    virtual void moveDown() = 0;
    virtual void moveLeft() = 0;
    virtual void moveRight() = 0;
    virtual void pixelToLatLon(double x, double y, double& longitude, double& latitude) = 0;
    virtual void latlonToPixel(double longitude, double latitude, double& x, double& y) = 0;
    virtual QImage grabScreenshot() = 0;
    virtual void enableCompassControl(bool show) = 0;
    virtual void addSource(const QByteArray& json) = 0;
    virtual void addLayer(const QByteArray& json) = 0;
    virtual void updateLayerProperties(const QString& layerId, const QByteArray& json) = 0;
    virtual void updateSourceData(const QString& sourceId, const std::vector<double>& numbers) = 0;
    virtual void updateSourceData(const QString& sourceId, const QImage& image) = 0;
    virtual void updateSourceData(const QString& sourceId, const QByteArray& json) = 0;
    virtual void removeLayer(const QString& layerId) = 0;
    virtual void removeSource(const QString& sourceId) = 0;
    virtual bool addImage(const QString& name, const QImage& image, float pixelRatio) = 0;
    virtual void removeImage(const QString& name) = 0;
    virtual std::unique_ptr<QovMapWidgetOpts> getQovMapWidgetOpts() = 0;
    virtual std::unique_ptr<std::vector<std::unique_ptr<QovMapObject>>> getVisibleMapObjects(double x, double y) = 0;
    virtual std::unique_ptr<std::vector<std::unique_ptr<QovFeature>>>
    getVisibleLayerObjects(double x, double y, const std::vector<std::string>* layerIds) = 0;

    // A new widget without a parent, owned by the caller; null when the
    // options are not JSON or the named data folder cannot be prepared.
    // Options (a JSON object, or empty): "qov_data_folder" (the storage
    // root's folder), "qov_assets_folder" (the folder of the shipped assets:
    // styles, sprites, glyphs, the demo chart; without it
    // $QOV_APP_ASSETS_DIR, else the program's folder + "/../Resources"),
    // "depthunit" ("feet", "metre" or "fathom").
    static QovMapWidget* createQovMapWidget(QovMapWidgetListener* listener, QString options);
};

} // namespace qov
