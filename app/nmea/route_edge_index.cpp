/*
 * Keeps the edges of a route in an R-tree and finds those near a position, with the closest point
 * of each. The constructor copies the coordinates and stores edge k, from point k to point k + 1,
 * under identifier k. A query first collects the edges that meet a search box, then measures each
 * of them and hands it to the result. The free findNearestEdges() goes through the route instead,
 * whose index comes from the factory that installRouteEdgeIndex() registers.
 */
#include "app/nmea/route_edge_index.hpp"

#include "app/core/geo.hpp"

#include <spatialindex/SpatialIndex.h>

#include <cmath>
#include <limits>

namespace qov {

namespace {

constexpr double kEmptyDistance = std::numeric_limits<double>::max();

// Collects the identifiers of the data entries a query meets.
class EdgeIdCollector final : public SpatialIndex::IVisitor {
public:
    EdgeIdCollector() { ids.reserve(10); }
    void visitNode(const SpatialIndex::INode&) override {}
    // The cast loses nothing: the identifiers were given as int when the tree was built.
    void visitData(const SpatialIndex::IData& d) override { ids.push_back(static_cast<int>(d.getIdentifier())); }
    void visitData(std::vector<const SpatialIndex::IData*>&) override {}
    std::vector<int> ids;
};

} // namespace

// A negative capacity becomes 0, and insert() then ignores each edge. The other two arrays are
// sized from ids_, so ids_ must be declared before them in the class.
NearestEdgeList::NearestEdgeList(int capacity)
    : ids_(size_t(std::max(capacity, 0))), distances_(ids_.size()), snaps_(2 * ids_.size()),
      capacity_(std::max(capacity, 0)) {
    reset();
}

void NearestEdgeList::reset() {
    count_ = 0;
    std::fill(ids_.begin(), ids_.end(), -1);
    // An empty slot counts as farther away than a real distance, so insert() finds it with the
    // same comparison as a filled one.
    std::fill(distances_.begin(), distances_.end(), kEmptyDistance);
    std::fill(snaps_.begin(), snaps_.end(), std::nan(""));
}

// Keeps the slots sorted by distance, nearest first. With capacity 3 and distances 5 and 9,
// inserting 7 picks slot 1, moves 9 to slot 2 and gives 5, 7, 9; a further 12 finds no slot and is
// dropped. An equal distance goes behind the one already there.
void NearestEdgeList::insert(int edgeId, double distanceMetres, double snapLongitude, double snapLatitude) {
    int slot = -1;
    for (int i = 0; i < capacity_; ++i) {
        if (distances_[size_t(i)] > distanceMetres) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return;
    if (ids_[size_t(slot)] != -1) {
        // Runs from the end, so that no entry is overwritten before it has been copied. Each entry
        // has two snap values, at 2 * i and 2 * i + 1.
        for (int i = capacity_ - 1; i > slot; --i) {
            ids_[size_t(i)] = ids_[size_t(i - 1)];
            distances_[size_t(i)] = distances_[size_t(i - 1)];
            snaps_[size_t(2 * i)] = snaps_[size_t(2 * i - 2)];
            snaps_[size_t(2 * i + 1)] = snaps_[size_t(2 * i - 1)];
        }
    }
    ids_[size_t(slot)] = edgeId;
    distances_[size_t(slot)] = distanceMetres;
    snaps_[size_t(2 * slot)] = snapLongitude;
    snaps_[size_t(2 * slot + 1)] = snapLatitude;
    count_ = std::min(count_ + 1, capacity_);
}

RouteEdgeRtree::RouteEdgeRtree(const DoubleVector& longitudes, const DoubleVector& latitudes)
    : longitudes_(10), latitudes_(10) {
    const int n = std::min(longitudes.size(), latitudes.size());
    for (int k = 0; k < n; ++k) {
        longitudes_.append(longitudes[k]);
        latitudes_.append(latitudes[k]);
    }
    storage_.reset(SpatialIndex::StorageManager::createNewMemoryStorageManager());
    SpatialIndex::id_type indexId = 0;
    // The tree works on *storage_ for its whole life, which is why the destructor resets the tree
    // first.
    tree_.reset(SpatialIndex::RTree::createNewRTree(*storage_, 0.7, 10, 10, 2, SpatialIndex::RTree::RV_RSTAR,
                                                    indexId));
    for (int k = 1; k < n; ++k) {
        const double a[2] = {longitudes_[k - 1], latitudes_[k - 1]};
        const double b[2] = {longitudes_[k], latitudes_[k]};
        const SpatialIndex::LineSegment segment(a, b, 2);
        tree_->insertData(0, nullptr, segment, k - 1);
    }
}

RouteEdgeRtree::~RouteEdgeRtree() {
    tree_.reset();
    storage_.reset();
}

std::unique_ptr<RouteEdgeRtree> RouteEdgeRtree::create(const DoubleVector& longitudes, const DoubleVector& latitudes) {
    return std::unique_ptr<RouteEdgeRtree>(new RouteEdgeRtree(longitudes, latitudes));
}

void RouteEdgeRtree::queryNear(double longitude, double latitude, RouteEdgeQueryResult& result) const {
    if (!std::isfinite(longitude) || !std::isfinite(latitude)) return;
    const geo::Box box = geo::boxAroundPoint(longitude, latitude, kRouteEdgeSearchMetres, kRouteEdgeSearchMetres);
    const double low[2] = {box.west, box.south};
    const double high[2] = {box.east, box.north};
    const SpatialIndex::Region region(low, high, 2);
    EdgeIdCollector collector;
    tree_->intersectsWithQuery(region, collector);
    for (const int k : collector.ids) {
        // Edge k needs point k + 1 as well.
        if (k < 0 || k + 1 >= longitudes_.size()) continue;
        // This call takes latitude before longitude, unlike the rest of this class.
        const geo::NearestPoint p = geo::nearestPointOnSegment(latitudes_[k], longitudes_[k], latitudes_[k + 1],
                                                               longitudes_[k + 1], latitude, longitude);
        result.addEdge(k, p.longitude, p.latitude, p.distanceMetres);
    }
}

void RouteEdgeRtree::findNearestEdges(double longitude, double latitude, NearestEdgeList& list) const {
    list.reset();
    queryNear(longitude, latitude, list);
}

void installRouteEdgeIndex() {
    setRouteEdgeIndexFactory([](const DoubleVector& longitudes, const DoubleVector& latitudes) {
        return std::unique_ptr<RouteEdgeIndex>(RouteEdgeRtree::create(longitudes, latitudes));
    });
}

void findNearestEdges(const RouteAugmentedWithAssistance& route, double longitude, double latitude,
                      NearestEdgeList& list) {
    // Cleared here, so a route that adds nothing leaves an empty list and not the result of an
    // earlier query.
    list.reset();
    route.findEdgesNear(longitude, latitude, list);
}

} // namespace qov
