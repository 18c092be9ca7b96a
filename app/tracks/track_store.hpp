#pragma once

// The user data store as the importers see it: a stored item (route, track
// or waypoint collection) is a TrackEntry, a folder of files; the TrackStore
// creates, finds and deletes entries and keeps its index files in step.
//
// These interfaces carry only the operations that importing needs; the file
// store and its entries implement them, and tests use an in-memory store.

#include "app/core/int_vectors.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/tracks/entry_kinds.hpp"
#include "app/tracks/poi.hpp"
#include "app/tracks/track.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <functional>
#include <memory>

namespace qov {

// Entry types: 0 route, 1 track, 2 waypoint collection (EntryType).
class QOV_EXPORT TrackEntry {
public:
    virtual ~TrackEntry();
    virtual QString name() const = 0;
    // Replaces the display name in this object only.
    virtual void setName(const QString& name) = 0;
    virtual QString path() const = 0;
    virtual int type() const = 0;
    // Writes the entry's along-route waypoints (a collection's waypoints).
    virtual void saveAlongRoute(const PoiCollectionSharedPtr& waypoints) = 0;
    // Whether the track manager is recording into this entry's folder.
    virtual bool isBeingRecorded() const;
};

// Installed by the track manager: answers whether it records into the entry
// folder at the given path. Without one nothing is being recorded.
QOV_EXPORT void setRecordingCheck(std::function<bool(const QString& path)> check);

using TrackEntrySharedPtr = std::shared_ptr<TrackEntry>;

class QOV_EXPORT TrackStore {
public:
    virtual ~TrackStore();
    virtual TrackEntrySharedPtr createWayPointCollectionEntry(const QString& name) = 0;
    // Writes the waypoints and records the entry in the collections index.
    virtual void saveWayPointCollection(const TrackEntrySharedPtr& entry, const PoiCollectionSharedPtr& waypoints) = 0;
    virtual void deleteEntry(const TrackEntrySharedPtr& entry) = 0;
    // A new route folder; no index line yet.
    virtual TrackEntrySharedPtr createRouteEntry(const QString& name) = 0;
    virtual void appendRouteSegment(const TrackEntrySharedPtr& entry, const Track& track) = 0;
    // Route points, along-route waypoints, then the index line of the kind of
    // the given entry type.
    virtual void saveRouteFiles(const TrackEntrySharedPtr& entry, const IntVector& indices,
                                const PoiCollectionSharedPtr& routePoints, const PoiCollectionSharedPtr& alongRoute,
                                int entryType) = 0;
    virtual void deleteTrack(const TrackEntrySharedPtr& entry) = 0;
    // saveRouteFiles for a route entry; QovException for another type.
    virtual void commitTempRoute(const TrackEntrySharedPtr& entry, const IntVector& indices,
                                 const PoiCollectionSharedPtr& routePoints,
                                 const PoiCollectionSharedPtr& alongRoute) = 0;
    // The store's work folder (not created).
    virtual QString tempUploadFolder() const = 0;
    // An entry on a given folder; replace clears a folder that exists.
    virtual TrackEntrySharedPtr createEntry(const QString& folder, const QString& name, int entryType,
                                            bool replace) = 0;
    // Whether a server key is recognised for the entry type; folder: the
    // key's folder, which need not exist yet (empty when the key cannot name
    // a folder of the store).
    virtual bool entryExistsForKey(const QString& key, int entryType, QString* folder) = 0;
};

// What one import stored, for the message after it.
struct QOV_EXPORT ImportCounts {
    int routes = 0;
    int tracks = 0;
    // Of the tracks, those stored as routes (listed under Routes): a file's
    // tracks are kept as routes, except those account synchronisation puts
    // back among the recorded tracks.
    int tracksUnderRoutes = 0;
    int waypoints = 0;
    // Routes and tracks without a single valid point, left out.
    int empty = 0;
    // The segments of the routes and tracks stored (a KML placemark's lines,
    // a GPX track's trksegs), and the polygons passed over.
    int segments = 0;
    int polygons = 0;

    bool any() const { return routes + tracks + waypoints > 0; }
    ImportCounts& operator+=(const ImportCounts& o) {
        routes += o.routes;
        tracks += o.tracks;
        tracksUnderRoutes += o.tracksUnderRoutes;
        waypoints += o.waypoints;
        empty += o.empty;
        segments += o.segments;
        polygons += o.polygons;
        return *this;
    }
    // "Imported 3 routes, 1 track, 12 waypoints." with the number of
    // segments when an entry holds more than one, and the ones left out
    // after it; for nothing stored, "Nothing was imported: " and why.
    QString text() const;
};

} // namespace qov
