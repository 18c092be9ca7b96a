#pragma once

// Reads one GPX file, plain or gzip-compressed, into the user data store:
// every trk and rte becomes a route entry with its points and named points;
// the file's waypoints become a waypoint collection, or the along-route
// waypoints of the only route when the file holds exactly one trk or rte.
// The extensions our own GPX writer adds (bicon, uuid, wptcollection) are
// read back.

#include "app/tracks/entry_kinds.hpp"
#include "app/tracks/track_import_reader.hpp"
#include "engine/base/export.hpp"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace qov {

class QOV_EXPORT GpxParser final : public TrackImportReader {
public:
    GpxParser(QString path, TrackStore* store);
    ~GpxParser() override;

    // Account synchronisation only: expected type 0 route, 1 track,
    // 2 waypoint collection, -1 unknown; key is the server's key.
    void setSyncContext(int expectedType, const QString& key);
    // Reads the file and stores its content. Routes finished before a
    // failure stay stored; the route being read and the collection are
    // removed. A route or track of any length is stored whole.
    void parse();
    void read() override { parse(); }

    static bool isGpxFile(const QString& path);
    static bool isGzipGpxFile(const QString& path);
    // An ISO 8601 date and time (a time without a zone is UTC), in ms since
    // the epoch; false when the text is none, or names an instant outside
    // the years 1 to 9999 UTC (a zone's offset at either end can), which no
    // track file holds.
    static bool readTime(const QByteArray& text, int64_t* ms);

    void startElement(XmlExpatWrapper* reader, const char* name, const char** attributes) override;
    void endElement(XmlExpatWrapper* reader, const char* name) override;
    void characters(XmlExpatWrapper* reader, const char* data, int length) override;
    void parsingFinished(XmlExpatWrapper* reader) override;

private:
    enum Kind { PointKind = 0, WaypointKind = 1, RouteKind = 2, CollectionKind = 3 };
    struct Open {
        Kind kind;
        bool present;     // false: a placeholder for an element that was skipped
        int pointIndex;   // PointKind: index into the current track's points
        PoiSharedPtr waypoint;
    };

    void startRoute();
    void startSegment();
    void addPoint(const char** attributes);
    void startWaypoint(const char** attributes);
    void endSegment();
    void endRoute();
    void applyName(const QString& text);
    void applyTime(const QByteArray& text);
    void startSegmentAtCurrentPoint(int64_t timeMs);
    void pop();
    QString syncKey() const;
    TrackPoint* currentPoint();

    bool timeSeen = false;
    int64_t firstTime = 0;
    int currentPointIndex = -1;
    QString collectionName;
    QString uuid;
    bool syncEnabled = false;
    std::optional<EntryType> syncExpectedType; // nothing: a number that is no entry type
    QString syncKeyText;
    std::vector<Open> stack;
    int routeCount = 0;
    int pointCount = 0;
    int segmentCount = 0; // segments with a point, of the current trk or rte
    int extensionsDepth = 0; // open <extensions> elements
    bool currentIsRoute = false;
    std::shared_ptr<IntVector> routePointIndices;
    PoiCollectionSharedPtr routePoints;
};

} // namespace qov
