/*
 * Turns a stored route or a track into a route with assist points that guidance can follow. A
 * route keeps its own waypoints and has the points without one filled in; a track is rebuilt from
 * its simplified points and, like a route without waypoints, gets generated points from
 * placeAssistPoints. Both paths load the points into result_, build the edge index, settle the
 * assist points and compute the assist distances last. Errors, thrown or detected, end in fail(),
 * except that trouble attaching a track's points of interest is ignored.
 */
#include "app/guidance/route_assist_preparation.hpp"

#include "app/core/geodesy.hpp"

#include <exception>

namespace qov {

RouteAssistSource::~RouteAssistSource() = default;

namespace {
constexpr double kMarkerSpacingMetres = 500.0;
constexpr int kMostMarkers = 49;
} // namespace

// Replaces the waypoints with generated ones that sit on existing route points; no point is
// inserted, so sparse points give wider gaps. Returns false, with the route untouched, when it has
// no points.
bool placeAssistPoints(RouteAugmentedWithAssistance& route) {
    EditableRoute& points = route.editableRoute();
    const int n = points.size();
    if (n == 0) return false;
    points.clearWaypoints();
    const DoubleVector& lons = points.longitudes();
    const DoubleVector& lats = points.latitudes();
    // Length of the edge that ends at point i, so i must be at least 1.
    auto step = [&](int i) { return geodesy::distanceMetres(lats[i - 1], lons[i - 1], lats[i], lons[i]); };
    double total = 0;
    for (int i = 1; i < n; ++i) total += step(i);
    route.addAssistPoint(lons[0], lats[0], QStringLiteral("Start"), 0);
    if (total > kMarkerSpacingMetres) {
        // Long routes stretch the spacing to keep the number of markers bounded: 20 km gives 40,
        // so 500 m stays; 100 km gives 200, above 49, so the spacing becomes 100000 / 50 = 2000 m.
        const double spacing =
            int(total / kMarkerSpacingMetres) > kMostMarkers ? total / (kMostMarkers + 1) : kMarkerSpacingMetres;
        double running = 0;
        int counter = 0;
        // The first and last points are left out because they get Start and End.
        for (int i = 1; i <= n - 2; ++i) {
            running += step(i);
            if (running >= spacing) {
                route.addAssistPoint(lons[i], lats[i], QStringLiteral("Marker:%1").arg(counter++), i);
                // The overshoot is not carried over: with points 300 m apart and 500 m spacing,
                // every second point is marked, 600 m apart.
                running = 0;
            }
        }
    }
    // A route of one point gets Start alone.
    if (n > 1) route.addAssistPoint(lons[n - 1], lats[n - 1], QStringLiteral("End"), n - 1);
    return true;
}

RouteAssistForTrackEntry::RouteAssistForTrackEntry(std::shared_ptr<const RouteAssistSource> entry,
                                                   bool hasAutoPilotConnection)
    : entry_(std::move(entry)), hasAutoPilot_(hasAutoPilotConnection) {}

void RouteAssistForTrackEntry::fail(const QString& message) {
    failed_ = true;
    error_ = message;
    // Dropping the result keeps a half-prepared route from being taken for a finished one.
    result_.reset();
}

void RouteAssistForTrackEntry::execute() {
    try {
        prepare();
    } catch (...) {
        // Reached mainly from the track path, since prepareFromRoute turns its own exceptions into
        // a more specific message.
        fail(QStringLiteral("An error occured in RouteAssistForTrackEntry::execute"));
    }
}

void RouteAssistForTrackEntry::prepare() {
    if (!entry_) {
        fail(QStringLiteral("Empty route"));
        return;
    }
    if (entry_->isRoute())
        prepareFromRoute();
    else
        prepareFromTrack();
}

namespace {

// The first `count` points of `whole`, with the names of their waypoints.
void copyFirstPart(EditableRoute& whole, int count, EditableRoute& out) {
    const DoubleVector& lons = whole.longitudes();
    const DoubleVector& lats = whole.latitudes();
    // Bounded by both the requested count and the real size, so a count that is too large copies
    // the whole route.
    for (int i = 0; i < count && i < whole.size(); ++i) {
        if (const PoiSharedPtr waypoint = whole.waypointOfPoint(i))
            out.appendPointWithName(lons[i], lats[i], waypoint->name());
        else
            out.appendPoint(lons[i], lats[i]);
    }
}

} // namespace

void RouteAssistForTrackEntry::prepareFromRoute() {
    try {
        result_ = makeRouteAugmentedWithAssistance();
        const std::vector<int> parts = entry_->loadRoute(result_->editableRoute());
        // Only the first part is assisted. Its points are copied into a fresh route, so the index
        // and distances built below never see the later parts.
        if (parts.size() > 1) {
            const RouteAugmentedWithAssistanceSharedPtr whole = std::move(result_);
            result_ = makeRouteAugmentedWithAssistance();
            copyFirstPart(whole->editableRoute(), parts.front(), result_->editableRoute());
        }
        result_->buildEdgeIndex();
        EditableRoute& route = result_->editableRoute();
        const PoiCollectionSharedPtr waypoints = result_->routeWaypoints();
        // -1 can never equal n, so a route without a waypoint collection goes on to
        // placeAssistPoints, which also detects an empty one.
        const int waypointCount = waypoints ? waypoints->size() : -1;
        const int n = route.size();
        bool generated = false;
        if (n == waypointCount) {
            if (hasAutoPilot_) result_->buildWaypointIdentifiers();
        } else if (waypointCount > 0) {
            const DoubleVector& lons = route.longitudes();
            const DoubleVector& lats = route.latitudes();
            // Names count from 1: with waypoints only on the first and last of five points, the
            // others become Point 2, Point 3 and Point 4.
            for (int i = 0; i < n; ++i)
                if (!route.waypointOfPoint(i))
                    result_->addAssistPoint(lons[i], lats[i], QStringLiteral("Point ") + QString::number(i + 1), i);
            if (hasAutoPilot_) result_->buildWaypointIdentifiers();
        } else if (!placeAssistPoints(*result_)) {
            fail(QStringLiteral("Empty route"));
            return;
        } else {
            generated = true;
        }
        // The end of a partial route is labelled as such only if its last point has no waypoint or
        // a generated name; any other waypoint name there is kept.
        if (parts.size() > 1 && n > 1 && (generated || !route.waypointOfPoint(n - 1) ||
                                          route.waypointOfPoint(n - 1)->name() == QStringLiteral("Point ") + QString::number(n))) {
            result_->addAssistPoint(route.longitudes()[n - 1], route.latitudes()[n - 1],
                                    QStringLiteral("End of part 1 of ") + QString::number(parts.size()), n - 1);
        }
        result_->computeAssistDistances();
    } catch (...) {
        fail(QStringLiteral("An error occured creating augmented route for assistance."));
    }
}

void RouteAssistForTrackEntry::prepareFromTrack() {
    const std::shared_ptr<std::vector<double>> values = entry_->simplifiedPoints();
    if (!values) {
        fail(QStringLiteral("An error ocurred during simplifcation in getSimplifiedTrack"));
        return;
    }
    // The values are flat longitude, latitude pairs, so fewer than four means fewer than two
    // points and no edge to follow.
    if (values->size() < 4) {
        fail(QStringLiteral("This route does not have any *Connected* Route Points/Way Points. Please use a valid "
                            "route for assistance."));
        return;
    }
    result_ = makeRouteAugmentedWithAssistance();
    for (size_t i = 0; i + 1 < values->size(); i += 2) result_->editableRoute().appendPoint((*values)[i], (*values)[i + 1]);
    result_->buildEdgeIndex();
    if (!placeAssistPoints(*result_)) {
        fail(QStringLiteral("Empty route"));
        return;
    }
    result_->computeAssistDistances();
    // Caught here rather than in execute(), where fail() would discard a route that is already
    // complete.
    try {
        if (const PoiCollectionSharedPtr pois = entry_->waypointCollection())
            result_->editableRoute().setAlongRouteWaypoints(pois);
    } catch (...) {
        // the points of interest along the route are a nicety
    }
}

} // namespace qov
