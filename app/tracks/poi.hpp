#pragma once

// Waypoints: the named positions a user marks, imports or a route carries at
// its turning points; ordered waypoint collections, their duplicate filter,
// and the collection file (gzip UTF-8 text, one value per line).

#include "app/core/chart_edge.hpp"
#include "app/core/streams.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <limits>
#include <memory>
#include <vector>

namespace qov {

// The kinds of waypoint. The collection file names each by its tag; the
// numbers are the ones the kinds have always carried.
enum class PoiType { Generic = 0, WithAltitude = 1, GeoTaggedPhoto = 3 };

constexpr int poiTypeCode(PoiType type) { return static_cast<int>(type); }

class QOV_EXPORT Poi {
public:
    virtual ~Poi();
    virtual QString name() const = 0;
    // Line breaks become spaces; a null text gives an empty name.
    virtual void setName(const QString& name) = 0;
    // A null text leaves the description unchanged.
    virtual void setDescription(const QString& description) = 0;
    // The waypoint's icon name.
    virtual QString description() const = 0;
    virtual double latitude() const = 0;
    virtual double longitude() const = 0;
    virtual double altitude() const = 0;
    virtual PoiType typeCode() const = 0;
    virtual void write(OutputStream& stream, int version) const = 0;
    virtual void read(InputStream& stream, int version) = 0;
    virtual void setAltitude(double altitude) = 0;
    virtual void setLonLat(double longitude, double latitude) = 0;
    virtual void setPhoto(const QString& path) = 0;
    virtual QString extraText() const = 0;
    virtual QString debugText() const = 0;
    virtual void gpxWaypoint(OutputStream& stream) const = 0;
    virtual int fieldLineCount(int version) const = 0;
    virtual void writeFields(OutputStream& stream, int version) const = 0;
    virtual void readFields(InputStream& stream, int version) = 0;
};

using PoiSharedPtr = std::shared_ptr<Poi>;

class QOV_EXPORT PoiGeneric : public Poi {
public:
    PoiGeneric() = default;
    PoiGeneric(double latitude, double longitude, const QString& name, const QString& description);

    QString name() const override { return nameText; }
    void setName(const QString& name) override;
    void setDescription(const QString& description) override;
    QString description() const override { return descriptionText; }
    double latitude() const override { return lat; }
    double longitude() const override { return lon; }
    double altitude() const override;
    PoiType typeCode() const override { return PoiType::Generic; }
    void write(OutputStream& stream, int version) const override;
    void read(InputStream& stream, int version) override;
    void setAltitude(double) override {}
    // The longitude is kept on its meridian in [-180, 180): a place picked
    // on a world copy east or west of the main one is stored as the same place.
    void setLonLat(double longitude, double latitude) override;
    void setPhoto(const QString&) override {}
    QString extraText() const override { return QString(); }
    QString debugText() const override;
    void gpxWaypoint(OutputStream& stream) const override;
    int fieldLineCount(int version) const override;
    void writeFields(OutputStream& stream, int version) const override;
    void readFields(InputStream& stream, int version) override;

private:
    double lat = std::numeric_limits<double>::quiet_NaN();
    double lon = std::numeric_limits<double>::quiet_NaN();
    QString nameText;
    QString descriptionText;
};

class QOV_EXPORT PoiGenericWithAltitude : public PoiGeneric {
public:
    double altitude() const override { return alt; }
    PoiType typeCode() const override { return PoiType::WithAltitude; }
    void setAltitude(double altitude) override { alt = altitude; }
    QString debugText() const override;
    int fieldLineCount(int version) const override { return PoiGeneric::fieldLineCount(version) + 1; }
    void writeFields(OutputStream& stream, int version) const override;
    void readFields(InputStream& stream, int version) override;

private:
    double alt = std::numeric_limits<double>::quiet_NaN();
};

class QOV_EXPORT PoiGeoTaggedPhoto : public PoiGenericWithAltitude {
public:
    PoiType typeCode() const override { return PoiType::GeoTaggedPhoto; }
    void setPhoto(const QString& path) override { photo = path.isNull() ? QStringLiteral("") : path; }
    QString extraText() const override { return photo; }
    int fieldLineCount(int version) const override { return PoiGenericWithAltitude::fieldLineCount(version) + 1; }
    void writeFields(OutputStream& stream, int version) const override;
    void readFields(InputStream& stream, int version) override;

private:
    QString photo;
};

// Null for a value out of the enumeration.
// A waypoint beyond the chart's edge (isBeyondTheChart, chart_edge.hpp):
// "<name>: beyond what the chart shows, at <latitude>, <longitude>", the
// position in the user's coordinate format. The waypoint's own name is set
// apart in it (isolatedText), so a name written right to left leaves the
// words and figures after it in their order.
QOV_EXPORT QString beyondTheChartText(const QString& name, double latitude, double longitude);
QOV_EXPORT QString beyondTheChartText(const Poi& waypoint);

QOV_EXPORT PoiSharedPtr makePoiOfType(PoiType type);
QOV_EXPORT PoiSharedPtr makePoi(PoiType type, double latitude, double longitude, const QString& name, double altitude,
                                const QString& photoPath);

class QOV_EXPORT PoiCollection {
public:
    void add(PoiSharedPtr poi) { pois.push_back(std::move(poi)); }
    int size() const { return static_cast<int>(pois.size()); }
    PoiSharedPtr at(int index) const;
    PoiSharedPtr last() const { return pois.empty() ? nullptr : pois.back(); }
    void insertAt(PoiSharedPtr poi, int index);
    void removeAt(int index);
    void clear() { pois.clear(); }
    void reverse();

    // The collection file's content; version 1 unless given.
    void write(OutputStream& stream, int version = 1) const;
    // Appends the waypoints of a collection file.
    void read(InputStream& stream);

    QString debugText() const;
    void writeGpxWaypoints(OutputStream& stream) const;
    void writeGpxDocument(OutputStream& stream, const QString& name, const QString& uuid) const;

    std::vector<PoiSharedPtr> pois;
};

using PoiCollectionSharedPtr = std::shared_ptr<PoiCollection>;

class QOV_EXPORT PoiCollectionFile {
public:
    static PoiCollectionFile& instance();
    PoiCollectionSharedPtr load(const QString& path) const;
    // Replaces the file only when every byte was written.
    void save(const PoiCollection& collection, const QString& path) const;
};

class QOV_EXPORT PoiUniquifier {
public:
    virtual ~PoiUniquifier();
    virtual void add(const PoiSharedPtr& poi) = 0;
    virtual std::vector<PoiSharedPtr> uniquePois() const = 0;
};

QOV_EXPORT std::shared_ptr<PoiUniquifier> makePoiUniquifier();

} // namespace qov
