/*
 * Repairs, measures, groups and trims the rings of tile polygons and projects whole features to
 * longitude and latitude. Ring order carries the meaning: fixupPolygons() writes each outer ring
 * directly before its holes, classifyRings() reads such an order back by the sign of signedArea(),
 * and limitHoles() takes ring 0 as the outer one. The functions keep no state between calls.
 */
#include "engine/tiledata/tile_geometry.hpp"

#include "engine/tiledata/geometry_tile_data.hpp"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace navgl {

namespace {

// Clamps instead of letting the cast wrap: 40000 becomes 32767, where a bare cast would give
// -25536.
int16_t toInt16(ClipperLib::cInt v) {
    return int16_t(std::clamp<ClipperLib::cInt>(v, std::numeric_limits<int16_t>::min(),
                                                std::numeric_limits<int16_t>::max()));
}

void addRing(GeometryCollection& out, const ClipperLib::Path& path) {
    if (path.size() < 3) return;
    GeometryCoordinates ring;
    ring.reserve(path.size() + 1);
    for (const auto& p : path) ring.emplace_back(toInt16(p.X), toInt16(p.Y));
    // Clipper returns closed paths without repeating the first point, so it is appended here.
    if (ring.front() != ring.back()) ring.push_back(ring.front());
    out.push_back(std::move(ring));
}

// Outer rings of `node`'s children with their holes, then, depth first, the
// islands inside those holes.
void flattenOuters(GeometryCollection& out, const ClipperLib::PolyNode& node) {
    for (const ClipperLib::PolyNode* outer : node.Childs) {
        addRing(out, outer->Contour);
        for (const ClipperLib::PolyNode* hole : outer->Childs) addRing(out, hole->Contour);
        for (const ClipperLib::PolyNode* hole : outer->Childs) flattenOuters(out, *hole);
    }
}

} // namespace

GeometryCollection fixupPolygons(const GeometryCollection& rings) {
    ClipperLib::Clipper clipper;
    for (const auto& ring : rings) {
        ClipperLib::Path path;
        path.reserve(ring.size());
        for (const auto& p : ring) path.emplace_back(p.x, p.y);
        clipper.AddPath(path, ClipperLib::ptSubject, true);
    }
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    GeometryCollection out;
    flattenOuters(out, tree);
    return out;
}

double signedArea(const GeometryCoordinates& ring) {
    double sum = 0;
    // j trails i and starts at the last point, so an open ring is closed implicitly and a closed
    // one adds a zero term. The square (0,0), (10,0), (10,10), (0,10) sums to 200.
    for (std::size_t i = 0, len = ring.size(), j = len ? len - 1 : 0; i < len; j = i++) {
        const auto& p1 = ring[i];
        const auto& p2 = ring[j];
        // Widened first, since the product can exceed a 32-bit int.
        sum += double((int64_t(p2.x) - p1.x) * (int64_t(p1.y) + p2.y));
    }
    return sum;
}

std::vector<GeometryCollection> classifyRings(const GeometryCollection& rings) {
    std::vector<GeometryCollection> polygons;
    if (rings.size() <= 1) {
        polygons.push_back(rings);
        return polygons;
    }
    GeometryCollection polygon;
    int outerSign = 0;
    for (const auto& ring : rings) {
        const double area = signedArea(ring);
        if (area == 0) continue;
        const int sign = area > 0 ? 1 : -1;
        if (outerSign == 0) outerSign = sign;
        // Signs +, -, -, + give one polygon of three rings and one of a single ring. The emptiness
        // test keeps the first ring from flushing an empty polygon.
        if (sign == outerSign && !polygon.empty()) {
            polygons.push_back(std::move(polygon));
            polygon = GeometryCollection();
        }
        polygon.push_back(ring);
    }
    if (!polygon.empty()) polygons.push_back(std::move(polygon));
    return polygons;
}

void limitHoles(GeometryCollection& polygon, uint32_t maxHoles) {
    // Past this test there are more than maxHoles holes, so the nth position below is a real
    // element. The cast comes before the addition because maxHoles + 1 could wrap to 0 in 32 bits.
    if (polygon.size() <= std::size_t(maxHoles) + 1) return;
    std::vector<std::pair<double, std::size_t>> holes;
    holes.reserve(polygon.size() - 1);
    for (std::size_t i = 1; i < polygon.size(); ++i) holes.emplace_back(std::abs(signedArea(polygon[i])), i);
    std::nth_element(holes.begin(), holes.begin() + maxHoles, holes.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    GeometryCollection kept;
    kept.reserve(std::size_t(maxHoles) + 1);
    kept.push_back(std::move(polygon[0]));
    for (uint32_t k = 0; k < maxHoles; ++k) kept.push_back(std::move(polygon[holes[k].second]));
    polygon = std::move(kept);
}

Feature convertFeature(const GeometryTileFeature& feature, const CanonicalTileID& tileID) {
    constexpr double pi = 3.14159265358979323846;
    const double size = 8192.0 * std::pow(2.0, tileID.z);
    const double x0 = 8192.0 * tileID.x;
    const double y0 = 8192.0 * tileID.y;
    // Inverse Web Mercator, with size as the world's width in tile units. For tile 1/1/1 it is
    // 16384, so point (0, 0) gives longitude 8192 * 360 / 16384 - 180 = 0, y2 = 0 and latitude 0.
    auto toLonLat = [&](const GeometryCoordinate& p) {
        const double y2 = 180 - (p.y + y0) * 360 / size;
        return geometry::point<double>((p.x + x0) * 360 / size - 180,
                                       std::atan(std::exp(y2 * pi / 180)) * 360 / pi - 90);
    };
    auto convertAll = [&](const GeometryCoordinates& ring, auto container) {
        container.reserve(ring.size());
        for (const auto& p : ring) container.push_back(toLonLat(p));
        return container;
    };

    Feature out;
    const GeometryCollection rings = feature.getGeometries();
    switch (feature.getType()) {
    case FeatureType::Unknown:
        out.geometry = geometry::point<double>(std::nan(""), std::nan(""));
        break;
    case FeatureType::Point:
        if (rings.empty()) break; // an empty geometry
        {
            auto points = convertAll(rings.front(), geometry::multi_point<double>());
            if (points.size() == 1) out.geometry = points.front();
            else out.geometry = std::move(points);
        }
        break;
    case FeatureType::LineString: {
        geometry::multi_line_string<double> lines;
        lines.reserve(rings.size());
        for (const auto& ring : rings) lines.push_back(convertAll(ring, geometry::line_string<double>()));
        if (lines.size() == 1) out.geometry = std::move(lines.front());
        else out.geometry = std::move(lines);
        break;
    }
    case FeatureType::Polygon: {
        geometry::multi_polygon<double> polygons;
        // Without rings classifyRings() still returns one empty polygon, so the result is a
        // polygon without rings; several rings that all have zero area give an empty
        // multi_polygon.
        for (const auto& rs : classifyRings(rings)) {
            geometry::polygon<double> polygon;
            polygon.reserve(rs.size());
            for (const auto& ring : rs) polygon.push_back(convertAll(ring, geometry::linear_ring<double>()));
            polygons.push_back(std::move(polygon));
        }
        if (polygons.size() == 1) out.geometry = std::move(polygons.front());
        else out.geometry = std::move(polygons);
        break;
    }
    }
    out.properties = feature.getProperties();
    out.id = feature.getID();
    return out;
}

} // namespace navgl
