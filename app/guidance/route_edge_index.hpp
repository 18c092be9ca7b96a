#pragma once

// The index over a route's edges that finds, for one position, the edges
// near it and the nearest point of each: an in-memory R*-tree of
// libspatialindex (the bounding box of each geodesic edge in longitude-latitude
// degrees, edge k keyed k; an edge across the 180th meridian is short and is
// found from either side of it) and a short list that keeps the nearest candidates.
//
// installRouteEdgeIndex() makes every route prepared for guidance build this
// index; a NearestEdgeList receives what a query finds, nearest first.

#include "app/tracks/route_assistance.hpp"
#include "engine/base/export.hpp"

#include <memory>
#include <vector>

namespace SpatialIndex {
class ISpatialIndex;
class IStorageManager;
}

namespace qov {

// The nearest edges of one query, ordered by distance; an entry as near as
// an earlier one goes after it. Empty slots hold id -1, the largest double as
// distance and NaN snap points.
class QOV_EXPORT NearestEdgeList final : public RouteEdgeQueryResult {
public:
    explicit NearestEdgeList(int capacity);

    void reset();
    // Keeps the entry when it is nearer than one already held or a slot is
    // free; the farthest entry falls off a full list.
    void insert(int edgeId, double distanceMetres, double snapLongitude, double snapLatitude);
    void addEdge(int edgeIndex, double nearestLongitude, double nearestLatitude, double distanceMetres) override {
        insert(edgeIndex, distanceMetres, nearestLongitude, nearestLatitude);
    }

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int edgeId(int i) const { return ids_[size_t(i)]; }
    double distance(int i) const { return distances_[size_t(i)]; }
    double snapLongitude(int i) const { return snaps_[size_t(2 * i)]; }
    double snapLatitude(int i) const { return snaps_[size_t(2 * i + 1)]; }

private:
    int count_ = 0;
    std::vector<int> ids_;
    std::vector<double> distances_;
    std::vector<double> snaps_;
    int capacity_;
};

// Half-extent in metres of the box searched around a fix.
constexpr int kRouteEdgeSearchMetres = 50;

class QOV_EXPORT RouteEdgeRtree final : public RouteEdgeIndex {
public:
    // Longitudes and latitudes of the route points (same length).
    static std::unique_ptr<RouteEdgeRtree> create(const DoubleVector& longitudes, const DoubleVector& latitudes);
    ~RouteEdgeRtree() override;

    // Every edge whose bounding rectangle meets the search box around the
    // position, with its nearest point on the geodesic and the geodesic
    // distance to it, in the tree's order (each edge once).
    void queryNear(double longitude, double latitude, RouteEdgeQueryResult& result) const override;
    // Resets the list, then fills it.
    void findNearestEdges(double longitude, double latitude, NearestEdgeList& list) const;

private:
    RouteEdgeRtree(const DoubleVector& longitudes, const DoubleVector& latitudes);
    void insertEdge(int k);
    DoubleVector longitudes_;
    DoubleVector latitudes_;
    std::unique_ptr<SpatialIndex::IStorageManager> storage_;
    std::unique_ptr<SpatialIndex::ISpatialIndex> tree_;
};

// Makes every route prepared for guidance build a RouteEdgeRtree.
QOV_EXPORT void installRouteEdgeIndex();

// Fills the list from the route's index (empty when the route has none).
QOV_EXPORT void findNearestEdges(const RouteAugmentedWithAssistance& route, double longitude, double latitude,
                                 NearestEdgeList& list);

} // namespace qov
