#pragma once

// Turns one stored entry, a route or a recorded track, into the route that
// guidance follows: its points, its assist points, its edge index, the
// remaining distances and, for an autopilot, the waypoint identifiers. Runs
// on a store operation's worker thread; every failure ends with a message
// and no result.

#include "app/tracks/route_assistance.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <memory>
#include <vector>

namespace qov {

// What preparation needs of a stored entry; the track manager gives it for
// the store's entries (EntryRouteSource in app/trackmanager).
class QOV_EXPORT RouteAssistSource {
public:
    virtual ~RouteAssistSource();
    virtual bool isRoute() const = 0;
    // Loads the route and returns the number of points in each of its
    // separate parts (the segments of an imported track, with gaps between
    // them): empty or one value for a route of one part.
    virtual std::vector<int> loadRoute(EditableRoute& route) const = 0;
    // Interleaved longitude and latitude values; null when simplification failed.
    virtual std::shared_ptr<std::vector<double>> simplifiedPoints() const = 0;
    virtual PoiCollectionSharedPtr waypointCollection() const = 0;
};

// "Start", "Marker:0", "Marker:1"... every 500 m (total / 50 on routes of
// 25 km or more), "End"; false (nothing placed) for an empty route.
QOV_EXPORT bool placeAssistPoints(RouteAugmentedWithAssistance& route);

// A route's points become guidance's assist points: a route made of
// waypoints keeps them; in a route with some named points the named ones
// keep their names and every other point is called by its number in the
// route ("Point 3"); a route without names gets placeAssistPoints' markers.
// A route of several parts is followed along its first part only, whose
// last point says so ("End of part 1 of 2"): a gap is never steered across.
class QOV_EXPORT RouteAssistForTrackEntry {
public:
    RouteAssistForTrackEntry(std::shared_ptr<const RouteAssistSource> entry, bool hasAutoPilotConnection);
    void execute();

    bool failed() const { return failed_; }
    QString errorMessage() const { return error_; }
    RouteAugmentedWithAssistanceSharedPtr result() const { return result_; }

private:
    void prepare();
    void prepareFromRoute();
    void prepareFromTrack();
    void fail(const QString& message);

    std::shared_ptr<const RouteAssistSource> entry_;
    bool hasAutoPilot_;
    RouteAugmentedWithAssistanceSharedPtr result_;
    bool failed_ = false;
    QString error_;
};

} // namespace qov
