/*
 * Turns an area into the list of tiles that cover it. Both tileCover() forms convert four corners
 * and a centre to tile coordinates and hand them to coverQuad(), which splits the quad into two
 * triangles, scans each row by row, then sorts, removes duplicates and separates world copies.
 * tileCount() instead works out the number of tiles by arithmetic, without building a list. No
 * state is shared between calls.
 */
#include "engine/tiles/tile_cover.hpp"

#include "engine/camera/projection.hpp"
#include "engine/camera/transform_state.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace navgl {
namespace util {

namespace {

using Point = geometry::point<double>;

// A tile found by the scan. Its x is not yet wrapped, so it can be negative or beyond the last
// column, which stands for another copy of the world.
struct Candidate {
    int64_t x;
    int64_t y;
    double sqDist;
};

// A triangle side with its ends ordered so that y0 <= y1; dy is therefore never negative, and is 0
// for a horizontal side.
struct Edge {
    Edge(Point a, Point b) {
        if (a.y > b.y) std::swap(a, b);
        x0 = a.x;
        y0 = a.y;
        x1 = b.x;
        y1 = b.y;
        dx = b.x - a.x;
        dy = b.y - a.y;
    }
    double x0, y0, x1, y1, dx, dy;
};

// Scan lines between two edges of a triangle, rows [ymin, ymax).
template <class ScanLine>
void scanSpans(Edge e0, Edge e1, int64_t ymin, int64_t ymax, ScanLine& scanLine) {
    // e1 is the shorter edge and sets the rows, so e0 must span its whole height. The rows are
    // fixed before the swaps below, which may exchange the two edges.
    const int64_t y0 = std::max<int64_t>(ymin, int64_t(std::floor(e1.y0)));
    const int64_t y1 = std::min<int64_t>(ymax, int64_t(std::ceil(e1.y1)));

    // e0 becomes the right edge.
    if (e0.x0 == e1.x0 && e0.y0 == e1.y0) {
        // The edges share their upper end, so e0's x at the height of e1's lower end tells which
        // lies to the right.
        if (e0.x0 + e1.dy / e0.dy * e0.dx < e1.x1) std::swap(e0, e1);
    } else {
        // Here they share the lower end, so the comparison is made at the height of e1's upper
        // end.
        if (e0.x1 - e1.dy / e0.dy * e0.dx < e1.x0) std::swap(e0, e1);
    }

    const double m0 = e0.dx / e0.dy;
    const double m1 = e1.dx / e1.dy;
    // Each edge's x at the bottom or the top of the row, whichever widens the span.
    const double d0 = e0.dx > 0 ? 1 : 0;
    const double d1 = e1.dx < 0 ? 1 : 0;
    for (int64_t y = y0; y < y1; ++y) {
        const double yd = double(y);
        // The clamp keeps x on the edge in rows it only partly crosses. An edge from (2, 0.5) to
        // (4, 2.5) has slope 1: row 0 gives 2.5, and row 2 is held at 4 instead of reaching 4.5.
        const double xr = m0 * std::max(0.0, std::min(e0.dy, yd + d0 - e0.y0)) + e0.x0;
        const double xl = m1 * std::max(0.0, std::min(e1.dy, yd + d1 - e1.y0)) + e1.x0;
        scanLine(int64_t(std::floor(xl)), int64_t(std::ceil(xr)), y);
    }
}

// Sorts the sides by height, then scans the tallest against each of the other two, which together
// span the same rows.
template <class ScanLine>
void scanTriangle(Point a, Point b, Point c, int64_t ymin, int64_t ymax, ScanLine& scanLine) {
    Edge ab(a, b);
    Edge bc(b, c);
    Edge ca(c, a);
    // The tallest edge ends up as ca.
    if (ab.dy > bc.dy) std::swap(ab, bc);
    if (ab.dy > ca.dy) std::swap(ab, ca);
    if (bc.dy > ca.dy) std::swap(bc, ca);

    // A horizontal side has no rows of its own and would mean a division by zero in scanSpans().
    // If all three are horizontal, nothing is scanned.
    if (ab.dy != 0) scanSpans(ca, ab, ymin, ymax, scanLine);
    if (bc.dy != 0) scanSpans(ca, bc, ymin, ymax, scanLine);
}

// The tiles touched by the quad tl, tr, br, bl (tile coordinates at z),
// ordered by distance of their centres from c.
std::vector<UnwrappedTileID> coverQuad(Point tl, Point tr, Point br, Point bl, Point c, int32_t z) {
    std::vector<UnwrappedTileID> result;
    if (z < 0 || z > 32) {
        return result;
    }
    const int64_t n = int64_t(1) << z;
    std::vector<Candidate> candidates;

    // Rows come already limited to the world, but columns do not, so a view across the
    // antimeridian also collects tiles of the neighbouring copies.
    auto scanLine = [&](int64_t x0, int64_t x1, int64_t y) {
        if (y >= 0 && y <= n && x0 < x1) {
            for (int64_t x = x0; x < x1; ++x) {
                const double dx = double(x) + 0.5 - c.x;
                const double dy = double(y) + 0.5 - c.y;
                candidates.push_back({x, y, dx * dx + dy * dy});
            }
        }
    };

    // Two triangles sharing the diagonal tl-br.
    scanTriangle(tl, tr, br, 0, n, scanLine);
    scanTriangle(br, bl, tl, 0, n, scanLine);

    // Both triangles report the tiles along the shared diagonal. Breaking distance ties by x and
    // then y puts such duplicates side by side, as std::unique needs, and makes the order
    // repeatable.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.sqDist != b.sqDist) return a.sqDist < b.sqDist;
        if (a.x != b.x) return a.x < b.x;
        return a.y < b.y;
    });
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const Candidate& a, const Candidate& b) { return a.x == b.x && a.y == b.y; }),
                     candidates.end());

    result.reserve(candidates.size());
    for (const Candidate& cand : candidates) {
        // Floor division: x = -1 is the last column of the world copy to the west.
        int64_t wrap = cand.x / n;
        // Integer division truncates toward zero, so a negative remainder needs one more step
        // down. With n = 4, x = -5 gives -1 remainder -1, so wrap -2 and column 3; x = -4 leaves
        // no remainder and stays at wrap -1, column 0.
        if (cand.x % n < 0) --wrap;
        const int64_t x = cand.x - wrap * n;
        const int64_t y = std::clamp<int64_t>(cand.y, 0, n - 1);
        result.emplace_back(int16_t(wrap), CanonicalTileID(uint8_t(z), uint32_t(x), uint32_t(y)));
    }
    return result;
}

} // namespace

// Adds log2(512 / tileSize) to the camera zoom. At zoom 3.6 with 256-pixel tiles z is 4.6: raster
// sources take 5, vector sources 4. tileSize must not be 0, as the infinite result has no integer
// value.
int32_t coveringZoomLevel(double zoom, style::SourceType type, uint16_t tileSize) {
    const float ratio = 512.0f / float(tileSize);
    const double z = zoom + double(std::log(ratio)) / std::log(2.0);
    if (type == style::SourceType::Raster || type == style::SourceType::Video) {
        return int32_t(std::round(z));
    }
    return int32_t(std::floor(z));
}

std::vector<UnwrappedTileID> tileCover(const TransformState& state, int32_t z) {
    const double w = state.getSize().width;
    const double h = state.getSize().height;
    // Clamped only for the coordinate conversion; coverQuad() gets z itself and returns no tiles
    // when it is out of range.
    const uint8_t zoom = uint8_t(std::clamp(z, 0, 32));
    auto at = [&](double x, double y) { return state.screenCoordinateToTileCoordinate({x, y}, zoom).p; };
    return coverQuad(at(0, 0), at(w, 0), at(w, h), at(0, h), at(w / 2, h / 2), z);
}

std::vector<UnwrappedTileID> tileCover(const LatLngBounds& bounds, int32_t z) {
    if (bounds.south() > bounds.north() || bounds.west() > bounds.east() || bounds.north() < -LATITUDE_MAX ||
        bounds.south() > LATITUDE_MAX) {
        return {};
    }
    if (z < 0 || z > 32) {
        return {};
    }
    // The test above has ruled out boxes wholly beyond the limit, so south stays at or below north
    // after this clamping.
    const double south = std::max(bounds.south(), -LATITUDE_MAX);
    const double north = std::min(bounds.north(), LATITUDE_MAX);
    const double west = bounds.west();
    const double east = bounds.east();
    const double worldSize = TILE_SIZE * std::ldexp(1.0, z);
    auto at = [&](double lat, double lon) {
        const Point p = Projection::project(LatLng(lat, lon), worldSize);
        return Point{p.x / TILE_SIZE, p.y / TILE_SIZE};
    };
    return coverQuad(at(north, west), at(north, east), at(south, east), at(south, west),
                     at((south + north) / 2, (west + east) / 2), z);
}

uint64_t tileCount(const LatLngBounds& bounds, uint8_t zoom, uint16_t tileSize) {
    const double S = double(tileSize) * std::ldexp(1.0, zoom);
    // Corner in whole pixels, with y turned round by S - p.y; last - y below turns the row numbers
    // back.
    auto corner = [&](const LatLng& c) {
        const Point p = Projection::project(c.wrapped(), S);
        return Point{std::round(std::min(p.x, S)), std::round(std::min(S - p.y, S))};
    };
    const Point sw = corner(bounds.southwest());
    const Point ne = corner(bounds.northeast());
    const double ts = tileSize;

    const double x1 = std::floor(sw.x / ts);
    // The far edge is exclusive: with 512-pixel tiles a box ending at pixel 512 has its last
    // pixel, 511, in column 0, so column 1 is not counted.
    const double x2 = std::floor((ne.x - 1) / ts);
    const double y1 = std::floor(sw.y / ts);
    const double y2 = std::floor((ne.y - 1) / ts);

    const double last = std::ldexp(1.0, zoom) - 1;
    // A far edge at pixel 0 gives column -1 through the subtraction above; the limit of 0 keeps it
    // out of the count.
    const double minX = std::max(std::min(x1, x2), 0.0);
    const double maxX = std::max(x1, x2);
    const double minY = last - std::max(y1, y2);
    const double maxY = last - std::max(std::min(y1, y2), 0.0);
    return uint64_t((maxX - minX + 1) * (maxY - minY + 1));
}

} // namespace util
} // namespace navgl
