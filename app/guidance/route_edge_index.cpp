#include "app/guidance/route_edge_index.hpp"

#include "app/core/geo.hpp"
#include "app/core/geodesy.hpp"
#include "engine/base/web_mercator.hpp"

#include <spatialindex/SpatialIndex.h>

#include <algorithm>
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
    // An edge met on both world copies counts once.
    void visitData(const SpatialIndex::IData& d) override {
        const int id = static_cast<int>(d.getIdentifier());
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    void visitData(std::vector<const SpatialIndex::IData*>&) override {}
    std::vector<int> ids;
};

constexpr double kPi = 3.14159265358979323846;

// The search box around a position. geo::boxAroundPoint takes a degree of
// longitude as long as at the whole degree of latitude on the equator's
// side, and a degree shrinks towards the pole: its box holds nearly 50 m
// east and west at 54 N, 41 m at 85.9 N and half a metre at 89.99 N, where
// guidance lost a route 20 m beside the boat. Its longitudes are widened
// here to the search distance on the box's poleward parallel (on the map's
// sphere, whose degrees are a little shorter than the ellipsoid's), and to
// every longitude once the box reaches the pole.
geo::Box searchBox(double longitude, double latitude) {
    geo::Box box = geo::boxAroundPoint(longitude, latitude, kRouteEdgeSearchMetres, kRouteEdgeSearchMetres);
    const double poleward = std::max(std::fabs(box.north), std::fabs(box.south));
    if (poleward >= 90.0) {
        box.west = longitude - 180.0;
        box.east = longitude + 180.0;
        return box;
    }
    const double metresPerDegree = navgl::EARTH_RADIUS_M * kPi / 180.0 * std::cos(poleward * kPi / 180.0);
    const double half = kRouteEdgeSearchMetres / metresPerDegree;
    box.west = std::min(box.west, longitude - half);
    box.east = std::max(box.east, longitude + half);
    return box;
}

} // namespace

NearestEdgeList::NearestEdgeList(int capacity)
    : ids_(size_t(std::max(capacity, 0))), distances_(ids_.size()), snaps_(2 * ids_.size()),
      capacity_(std::max(capacity, 0)) {
    reset();
}

void NearestEdgeList::reset() {
    count_ = 0;
    std::fill(ids_.begin(), ids_.end(), -1);
    std::fill(distances_.begin(), distances_.end(), kEmptyDistance);
    std::fill(snaps_.begin(), snaps_.end(), std::nan(""));
}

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
    tree_.reset(SpatialIndex::RTree::createNewRTree(*storage_, 0.7, 10, 10, 2, SpatialIndex::RTree::RV_RSTAR,
                                                    indexId));
    for (int k = 1; k < n; ++k) insertEdge(k - 1);
}

void RouteEdgeRtree::insertEdge(int k) {
    // The edge's box in degrees with B's longitude unwrapped next to A's, so
    // an edge across the 180th meridian is short; points along the geodesic
    // take in its bulge towards the pole. A box reaching past +-180 degrees
    // goes in once more a turn the other way, so that both world copies find it.
    const double latA = latitudes_[k], lonA = longitudes_[k];
    const double latB = latitudes_[k + 1], lonB = geodesy::unwrapLongitude(longitudes_[k + 1], lonA);
    if (!std::isfinite(latA) || !std::isfinite(lonA) || !std::isfinite(latB) || !std::isfinite(lonB)) return;
    double west = std::min(lonA, lonB), east = std::max(lonA, lonB);
    double south = std::min(latA, latB), north = std::max(latA, latB);
    const geodesy::Geodesic leg = geodesy::inverse(latA, lonA, latB, lonB);
    for (const double part : {0.25, 0.5, 0.75}) {
        const geodesy::Position p =
            geodesy::destination(latA, lonA, leg.initialBearingDegrees, part * leg.distanceMetres);
        const double lon = geodesy::unwrapLongitude(p.longitude, lonA);
        west = std::min(west, lon);
        east = std::max(east, lon);
        south = std::min(south, p.latitude);
        north = std::max(north, p.latitude);
    }
    for (const double shift : {0.0, 360.0, -360.0}) {
        if (shift > 0 && !(west < -180.0)) continue;
        if (shift < 0 && !(east > 180.0)) continue;
        const double low[2] = {west + shift, south};
        const double high[2] = {east + shift, north};
        tree_->insertData(0, nullptr, SpatialIndex::Region(low, high, 2), k);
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
    // The position on the world copy the boxes lie on, its box once more a
    // turn the other way when it reaches past +-180 degrees.
    longitude = geodesy::unwrapLongitude(longitude, 0.0);
    const geo::Box box = searchBox(longitude, latitude);
    EdgeIdCollector collector;
    for (const double shift : {0.0, 360.0, -360.0}) {
        if (shift > 0 && !(box.west < -180.0)) continue;
        if (shift < 0 && !(box.east > 180.0)) continue;
        const double low[2] = {box.west + shift, box.south};
        const double high[2] = {box.east + shift, box.north};
        tree_->intersectsWithQuery(SpatialIndex::Region(low, high, 2), collector);
    }
    for (const int k : collector.ids) {
        if (k < 0 || k + 1 >= longitudes_.size()) continue;
        const geodesy::Nearest p =
            geodesy::nearestOnLeg(latitudes_[k], longitudes_[k], latitudes_[k + 1], longitudes_[k + 1], latitude, longitude);
        result.addEdge(k, p.point.longitude, p.point.latitude, p.distanceMetres);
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
    list.reset();
    route.findEdgesNear(longitude, latitude, list);
}

} // namespace qov
