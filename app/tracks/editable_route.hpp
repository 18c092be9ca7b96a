#pragma once

// Routes as the user edits them: point coordinates, the route waypoints that
// name some or all points, along-route waypoints shown with the route, and
// (when switched on) the distance and direction of every edge; the route
// folder files they are stored in.
//
// Longitudes are stored on their meridian in [-180, 180), whatever world
// copy of the map a point was placed or dragged on; a leg is the short way
// between its ends (across the 180th meridian where that is shorter), and a
// point inserted halfway lies on that way.

#include "app/core/int_vectors.hpp"
#include "app/tracks/poi.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <memory>
#include <vector>

namespace qov {

class QOV_EXPORT EditableRoute {
public:
    // The most points a route may have to be edited.
    static constexpr int kMaxPoints = 10000;
    // A load limit that no route reaches (guidance follows a route whole).
    static constexpr int kNoPointLimit = 2147483647;

    virtual ~EditableRoute();
    virtual int size() const = 0;
    virtual void insertPointWithName(double longitude, double latitude, int index, const QString& name) = 0;
    // Before index (index = size appends); nothing for an index outside 0..size.
    virtual void insertPoint(double longitude, double latitude, int index) = 0;
    virtual void appendPointWithName(double longitude, double latitude, const QString& name) = 0;
    virtual void appendPoint(double longitude, double latitude) = 0;
    virtual void setPointName(int index, const QString& name) = 0;
    virtual void removeLastPoint() = 0;
    virtual void removePoint(int index) = 0;
    virtual int waypointPositionOfPoint(int index) const = 0;
    virtual PoiSharedPtr waypointOfPoint(int index) const = 0;
    virtual PoiCollectionSharedPtr routeWaypoints() const = 0;
    virtual const DoubleVector& longitudes() const = 0;
    virtual void clearWaypoints() = 0;
    virtual const DoubleVector& latitudes() const = 0;
    virtual void addAlongRouteWaypoint(double longitude, double latitude, const QString& name) = 0;
    virtual int alongRouteCount() const = 0;
    virtual PoiSharedPtr alongRouteWaypoint(int index) const = 0;
    virtual PoiCollectionSharedPtr alongRouteWaypoints() const = 0;
    virtual void setAlongRouteWaypoints(PoiCollectionSharedPtr collection) = 0;
    virtual void removeAlongRouteWaypoint(int index) = 0;
    virtual void setAlongRouteWaypointName(int index, const QString& name) = 0;
    virtual void setActiveWaypointIndex(int index) = 0;
    virtual int activeWaypointIndex() const = 0;
    // Along-route distance from each route waypoint's point to the last
    // point; null without route waypoints.
    virtual std::shared_ptr<std::vector<float>> assistPointDistances() const = 0;
    virtual void enableEdgeData() = 0;
    virtual const std::vector<float>& edgeDistances() const = 0;
    virtual const std::vector<float>& edgeDirections() const = 0;
    virtual bool everyPointHasWaypoint() const = 0;
    virtual bool canInsertBefore(int index) const = 0;
    virtual void insertMidpointBefore(int index) = 0;
    virtual bool canInsertAfter(int index) const = 0;
    virtual void insertMidpointAfter(int index) = 0;
    // Writes the route folder files; files it does not write are left alone.
    virtual void save(const QString& folder) const = 0;
    // Reads a route from its segment track files and its folder (the store
    // entry's files; at most the route's load limit of points in all) and
    // returns the number of points each segment file gave, in order.
    virtual std::vector<int> load(const std::vector<QString>& segmentFiles, const QString& folder) = 0;
    virtual void logDump() const = 0;
    virtual QString debugText() const = 0;
    virtual void movePoint(int index, double longitude, double latitude) = 0;
    virtual void moveAlongRouteWaypoint(int index, double longitude, double latitude) = 0;
};

using EditableRouteSharedPtr = std::shared_ptr<EditableRoute>;

// A route loads at most `maxLoadedPoints` points (more throw).
QOV_EXPORT EditableRouteSharedPtr makeEditableRoute(bool edgeDataOn, int maxLoadedPoints = EditableRoute::kMaxPoints);

// Route folder files.
QOV_EXPORT void writeRoutePointIndexFile(const IntVector& indexes, const QString& folder);
QOV_EXPORT void readRoutePointIndexFile(IntVector& indexes, const QString& folder);
QOV_EXPORT QString routeWaypointsPath(const QString& folder);
QOV_EXPORT QString alongRouteWaypointsPath(const QString& folder);
QOV_EXPORT void writeRouteWaypointsFile(const PoiCollectionSharedPtr& collection, const QString& folder);
QOV_EXPORT void writeAlongRouteWaypointsFile(const PoiCollectionSharedPtr& collection, const QString& folder);

} // namespace qov
