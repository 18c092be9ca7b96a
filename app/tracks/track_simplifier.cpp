/*
 * Thins a stream of positions into a drawable line and collects the distinct pixel edges between
 * kept points. Timed and untimed input both end in add, which tracks two positions: the last one
 * stored and the latest one accepted. The stretch between them is the tail that pendingSegment
 * reports. A receiver jump closes the piece and starts another; finish closes the last one and
 * belongs once, after the final point.
 */
#include "app/tracks/track_simplifier.hpp"

#include "app/core/app_log.hpp"
#include "app/core/geo.hpp"
#include "app/core/geodesy.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace qov {

namespace {
constexpr int kPixelTileSize = 512;
} // namespace

bool Edge::operator==(const Edge& o) const {
    if (x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2) return true;
    return undirected && x1 == o.x2 && y1 == o.y2 && x2 == o.x1 && y2 == o.y1;
}

// The first of two equal edges stays, so for an undirected duplicate the returned edge may run
// opposite to the argument. The reference points into the hash set, whose elements stay put on a
// rehash.
const Edge& EdgeSet::insert(const Edge& edge) {
    const auto [it, added] = edges.insert(edge);
    if (added) edgeList.push_back(edge);
    return *it;
}

const Edge& EdgeSet::insertEdge(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return insert(Edge{x1, y1, x2, y2, undirected});
}

TrackSimplifier::~TrackSimplifier() = default;

EdgeUniqueTrackCreater::EdgeUniqueTrackCreater(bool undirected, int32_t zoom, double minimumDistance)
    : edges(undirected, zoom), minimumDistance(minimumDistance), keptLatitude(std::nan("")),
      keptLongitude(std::nan("")), latestLatitude(std::nan("")), latestLongitude(std::nan("")),
      simplified(std::make_shared<SimplifiedTrack>()) {}

bool EdgeUniqueTrackCreater::addPoint(double longitude, double latitude) {
    latestTimed = false;
    return add(longitude, latitude);
}

bool EdgeUniqueTrackCreater::addFix(double longitude, double latitude, int64_t timeMs) {
    if (hasLatest && geo::samePosition(latestLatitude, latestLongitude, latitude, longitude)) {
        // The same place again: the step from the fix before is measured
        // from where the boat first stood here.
        if (!latestTimed) {
            latestTimeMs = timeMs;
            latestTimed = true;
        }
        return add(longitude, latitude);
    }
    // Steps back in time count by their length, as in the Stats.
    const bool jump = hasLatest && latestTimed &&
                      geodesy::isReceiverJump(geodesy::distanceMetres(latestLatitude, latestLongitude, latitude, longitude),
                                              timeMs >= latestTimeMs ? timeMs - latestTimeMs : latestTimeMs - timeMs);
    latestTimeMs = timeMs;
    latestTimed = true;
    if (!jump) return add(longitude, latitude);
    closePiece();
    // Without a kept point add skips its repeat and distance tests, so the fix is stored however
    // near it lies and no edge spans the jump. The piece must be closed first, because add
    // overwrites the latest position.
    hasKept = false;
    const bool added = add(longitude, latitude);
    simplified->pieceStarts.push_back(simplified->pointCount() - 1);
    return added;
}

// With a minimum of 30 m and a kept point at 0 m, points 10 m and 20 m away only move the latest
// position; one at 35 m is stored, becomes the kept point and adds an edge from the old one.
bool EdgeUniqueTrackCreater::add(double longitude, double latitude) {
    if (hasKept && geo::samePosition(keptLatitude, keptLongitude, latitude, longitude)) return false;
    const auto pixel = geo::latLonToWorldPixel(latitude, longitude, edges.zoom, kPixelTileSize);
    // A NaN distance compares false: not far.
    const bool far =
        hasKept && geodesy::distanceMetres(keptLatitude, keptLongitude, latitude, longitude) >= minimumDistance;
    if (far) edges.insertEdge(keptPixel.first, keptPixel.second, pixel.first, pixel.second);
    latestLatitude = latitude;
    latestLongitude = longitude;
    hasLatest = true;
    if (hasKept && !far) return true;
    keptLatitude = latitude;
    keptLongitude = longitude;
    keptPixel = pixel;
    hasKept = true;
    simplified->coordinates.push_back(longitude);
    simplified->coordinates.push_back(latitude);
    return true;
}

int EdgeUniqueTrackCreater::pendingSegment(double out[4]) const {
    if (!hasKept || !hasLatest) return 0;
    out[0] = keptLongitude;
    out[1] = keptLatitude;
    out[2] = latestLongitude;
    out[3] = latestLatitude;
    return 4;
}

// Stores the tail point but adds no edge for it. Exact comparison is enough, since add copies the
// same values into both positions when it keeps a point.
void EdgeUniqueTrackCreater::closePiece() {
    if (!hasLatest) return;
    if (latestLatitude == keptLatitude && latestLongitude == keptLongitude) return;
    simplified->coordinates.push_back(latestLongitude);
    simplified->coordinates.push_back(latestLatitude);
}

void EdgeUniqueTrackCreater::finish() { closePiece(); }

std::shared_ptr<EdgeUniqueTrackCreater> makeEdgeUniqueTrackCreater(bool undirected, int32_t zoom,
                                                                   double minimumDistance) {
    return std::make_shared<EdgeUniqueTrackCreater>(undirected, zoom, minimumDistance);
}

// Both edges hash the sum 10 and share a bucket, so equality alone decides whether one or two
// remain.
bool checkEdgeSetHashing(bool undirected) {
    EdgeSet set(undirected, 20);
    set.insertEdge(0, 0, 5, 5);
    set.insertEdge(5, 5, 0, 0);
    const bool passed = set.edgeList.size() == (undirected ? 1u : 2u);
    traceFormatted("EdgeUniqueTrack:undirected:%d: hash %s", undirected ? 1 : 0, passed ? "PASSED" : "FAILED");
    return passed;
}

void checkEdgeSetHashingBoth() {
    checkEdgeSetHashing(true);
    checkEdgeSetHashing(false);
}

// The last pair also ends in a comma, and no pairs give an empty text; 123.456789 becomes
// "123.457".
QString coordinatePairsText(const std::vector<std::pair<double, double>>& pairs) {
    QString text;
    for (const auto& p : pairs) {
        text += QString::number(p.first, 'g', 6) + QLatin1Char(',') + QString::number(p.second, 'g', 6) + QLatin1Char(',');
    }
    return text;
}

} // namespace qov
