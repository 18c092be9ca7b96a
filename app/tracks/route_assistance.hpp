#pragma once

// The guidance view of an editable route: per-assist-point distances along
// the route, the index over its edges that finds the edges near a fix, and
// the waypoint identifiers sent to an autopilot. The assist points are the
// route waypoints; the object is the route itself as well.

#include "app/tracks/editable_route.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qov {

// Receives the edges near a position (what it keeps is route guidance's
// business).
class QOV_EXPORT RouteEdgeQueryResult {
public:
    virtual ~RouteEdgeQueryResult();
    virtual void addEdge(int edgeIndex, double nearestLongitude, double nearestLatitude, double distanceMetres) = 0;
};

// The index over a route's edges (one segment per edge, keyed by the edge
// index) that findEdgesNear asks. Route guidance's R-tree
// (app/nmea/route_edge_index.hpp) installs its factory with
// setRouteEdgeIndexFactory (installRouteEdgeIndex, when the main window
// starts); without a factory no index is built and findEdgesNear finds
// nothing.
class QOV_EXPORT RouteEdgeIndex {
public:
    virtual ~RouteEdgeIndex();
    virtual void queryNear(double longitude, double latitude, RouteEdgeQueryResult& result) const = 0;
};

using RouteEdgeIndexFactory =
    std::function<std::unique_ptr<RouteEdgeIndex>(const DoubleVector& longitudes, const DoubleVector& latitudes)>;
QOV_EXPORT void setRouteEdgeIndexFactory(RouteEdgeIndexFactory factory);

class QOV_EXPORT RouteAugmentedWithAssistance {
public:
    virtual ~RouteAugmentedWithAssistance();
    virtual PoiCollectionSharedPtr routeWaypoints() const = 0;
    // Names the point's waypoint (or gives it one at the point's position).
    virtual void addAssistPoint(double longitude, double latitude, const QString& name, int pointIndex) = 0;
    virtual void buildEdgeIndex() = 0;
    virtual void findEdgesNear(double longitude, double latitude, RouteEdgeQueryResult& result) const = 0;
    // The smallest waypoint point index above pointIndex, or -1.
    virtual int nextWaypointPointIndex(int pointIndex) const = 0;
    virtual int waypointPositionOfPoint(int pointIndex) const = 0;
    // From the position along the rest of edge e and on to point t.
    virtual double distanceAlongRoute(double longitude, double latitude, int edgeIndex, int targetPointIndex) const = 0;
    virtual double distanceToNextPoint(double longitude, double latitude, int edgeIndex) const = 0;
    virtual int nextPointIndex(int edgeIndex) const = 0;
    virtual void computeAssistDistances() = 0;
    virtual void logDump() const = 0;
    // NaN before computeAssistDistances or for k outside the assist points.
    virtual float distanceToEnd(int k) const = 0;
    virtual float distanceFromFirst(int k) const = 0;
    virtual EditableRoute& editableRoute() = 0;
    virtual void buildWaypointIdentifiers() = 0;
    virtual std::shared_ptr<QStringList> waypointIdentifiers() const = 0;
    virtual void snappedEdge(int edgeIndex, double& longitude1, double& latitude1, double& longitude2,
                             double& latitude2) const = 0;
};

using RouteAugmentedWithAssistanceSharedPtr = std::shared_ptr<RouteAugmentedWithAssistance>;

QOV_EXPORT RouteAugmentedWithAssistanceSharedPtr makeRouteAugmentedWithAssistance();

} // namespace qov
