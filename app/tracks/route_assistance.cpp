/*
 * Wraps one editable route and answers guidance questions about it: which edges lie near a
 * position, how far it is to a later point, and which waypoint comes next. Edge e joins points e
 * and e + 1 throughout. The edge index, the distances and the identifiers are computed by their
 * own calls and then held, so the route's points and waypoints should be in place before those
 * calls.
 */
#include "app/tracks/route_assistance.hpp"

#include "app/core/app_log.hpp"
#include "app/core/guarded_slot.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/geodesy.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qov {

RouteEdgeQueryResult::~RouteEdgeQueryResult() = default;
RouteEdgeIndex::~RouteEdgeIndex() = default;
RouteAugmentedWithAssistance::~RouteAugmentedWithAssistance() = default;

namespace {

GuardedSlot<RouteEdgeIndexFactory>& factorySlot() {
    static GuardedSlot<RouteEdgeIndexFactory> slot;
    return slot;
}

QString g6(double v) { return QString::number(v, 'g', 6); }

class RouteAugmentedWithAssistanceImpl final : public RouteAugmentedWithAssistance {
public:
    // Guidance follows a route of any length, longer than one may edit.
    RouteAugmentedWithAssistanceImpl() : route(makeEditableRoute(false, EditableRoute::kNoPointLimit)) {}
    ~RouteAugmentedWithAssistanceImpl() override {
        traceText("RouteAugmentedWithAssistanceImpl::~RouteAugmentedWithAssistanceImpl()");
    }

    PoiCollectionSharedPtr routeWaypoints() const override { return route->routeWaypoints(); }

    // The position arguments are ignored: the waypoint belongs to the route point at pointIndex.
    void addAssistPoint(double, double, const QString& name, int pointIndex) override {
        route->setPointName(pointIndex, name);
    }

    void buildEdgeIndex() override {
        const RouteEdgeIndexFactory factory = factorySlot().get();
        // Nothing here rebuilds the index when points change through editableRoute. Without a
        // factory, an index built earlier is dropped.
        edgeIndex = factory ? factory(route->longitudes(), route->latitudes()) : nullptr;
    }

    void findEdgesNear(double longitude, double latitude, RouteEdgeQueryResult& result) const override {
        if (edgeIndex) edgeIndex->queryNear(longitude, latitude, result);
    }

    // With waypoints at points 0, 4 and 9, asking from 4 gives 9 and asking from 9 gives -1. A
    // negative index starts the search at point 0.
    int nextWaypointPointIndex(int pointIndex) const override {
        // The first point after pointIndex that carries a waypoint.
        for (int i = std::max(pointIndex + 1, 0); i < route->size(); ++i) {
            if (route->waypointPositionOfPoint(i) >= 0) return i;
        }
        return -1;
    }

    int waypointPositionOfPoint(int pointIndex) const override { return route->waypointPositionOfPoint(pointIndex); }

    // For e = 2 and t = 5 this adds position to point 3, 3 to 4, and 4 to 5. When t is at or
    // before e + 1 only the first part counts, and a t past the last point stops at the route's
    // end.
    double distanceAlongRoute(double longitude, double latitude, int e, int t) const override {
        const DoubleVector& lons = route->longitudes();
        const DoubleVector& lats = route->latitudes();
        double d = distanceToNextPoint(longitude, latitude, e);
        for (int i = e + 1; i < t && i + 1 < route->size(); ++i) {
            d += geodesy::distanceMetres(lats[i], lons[i], lats[i + 1], lons[i + 1]);
        }
        return d;
    }

    double distanceToNextPoint(double longitude, double latitude, int e) const override {
        const int next = e + 1;
        if (next < 0 || next >= route->size()) return std::nan("");
        return geodesy::distanceMetres(latitude, longitude, route->latitudes()[next], route->longitudes()[next]);
    }

    int nextPointIndex(int edgeIndex) const override { return edgeIndex + 1; }

    // The first distances obtained are kept and later calls return at once, so waypoints added
    // afterwards are not covered. The first entry is the first assist point's distance to the end,
    // which serves as the total.
    void computeAssistDistances() override {
        if (toEnd) return;
        toEnd = route->assistPointDistances();
        total = toEnd && !toEnd->empty() ? toEnd->front() : 0.0f;
    }

    void logDump() const override {
        route->logDump();
        if (!toEnd) return;
        const PoiCollectionSharedPtr wps = route->routeWaypoints();
        for (int k = 0; k < wps->size(); ++k) {
            printLine(wps->at(k)->name() + QLatin1Char(':') + g6(distanceFromFirst(k)) + QLatin1Char(':') +
                      g6(distanceToEnd(k)) + QStringLiteral(" m"));
        }
    }

    float distanceToEnd(int k) const override {
        if (!toEnd || k < 0 || k >= static_cast<int>(toEnd->size())) return std::nanf("");
        return (*toEnd)[static_cast<size_t>(k)];
    }

    // With distances to the end of 900, 400 and 0, the total is 900 and k = 1 gives 500. A NaN
    // from distanceToEnd carries through.
    float distanceFromFirst(int k) const override { return total - distanceToEnd(k); }

    EditableRoute& editableRoute() override { return *route; }

    void buildWaypointIdentifiers() override {
        const PoiCollectionSharedPtr wps = route->routeWaypoints();
        // With no waypoints, identifiers from an earlier call stay as they were.
        if (!wps || wps->size() == 0) return;
        QStringList names;
        for (int k = 0; k < wps->size(); ++k) names.append(wps->at(k)->name());
        identifiers = std::make_shared<QStringList>(makeWaypointIdentifiers(names, 16));
    }

    std::shared_ptr<QStringList> waypointIdentifiers() const override { return identifiers; }

    void snappedEdge(int e, double& longitude1, double& latitude1, double& longitude2, double& latitude2) const override {
        // A route of 5 points has edges 0 to 3. With fewer than two points every index is refused,
        // so callers should set the outputs beforehand.
        if (e < 0 || e > route->size() - 2) {
            warningText("Illegal Argument Exception. Snapped edge is out of bounds.");
            return; // the outputs are left as they were
        }
        longitude1 = route->longitudes()[e];
        latitude1 = route->latitudes()[e];
        longitude2 = route->longitudes()[e + 1];
        latitude2 = route->latitudes()[e + 1];
    }

private:
    EditableRouteSharedPtr route;
    float total = 0.0f;
    std::shared_ptr<std::vector<float>> toEnd;
    std::unique_ptr<RouteEdgeIndex> edgeIndex;
    std::shared_ptr<QStringList> identifiers;
};

} // namespace

// Takes effect at the next buildEdgeIndex; indexes already built stay in use.
void setRouteEdgeIndexFactory(RouteEdgeIndexFactory factory) { factorySlot().set(std::move(factory)); }

RouteAugmentedWithAssistanceSharedPtr makeRouteAugmentedWithAssistance() {
    return std::make_shared<RouteAugmentedWithAssistanceImpl>();
}

} // namespace qov
