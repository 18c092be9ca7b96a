/*
 * Builds a stack of point levels, one per zoom, and cuts tiles out of it. The constructor projects
 * the input points into a world one unit wide and stores them as the deepest level, then works
 * down the zooms, merging each level into the next coarser one. Merging searches the spatial index
 * of the level below, so a level has to be indexed before the next is made. getTile picks a level,
 * queries its index and scales the hits to tile units.
 */
#include "engine/geojson/cluster.hpp"
#include "engine/geojson/kdindex.hpp"
#include "engine/geojson/unit_mercator.hpp"

#include "engine/base/number_format.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace navgl {
namespace geojson {

namespace {

// A point or cluster on one level; `numPoints` is both its weight in later merges and the test for
// which of the two it is.
struct ClusterPoint {
    double x, y;
    uint32_t numPoints;      // 1 for an input point
    uint32_t source;         // input point: index into the features; cluster: its id
    int visitedZoom;         // the lowest zoom that has already taken this point
};

// The index answers with positions in `points`, so the points must not be reordered once it is
// built.
struct Level {
    std::vector<ClusterPoint> points;
    KDIndex index;
};

// Examples: 999 gives 999, 1234 gives 1.2k (round(12.34) / 10) and 12345 gives 12k.
std::string abbreviate(uint32_t count) {
    if (count >= 10000) return util::formatInteger(int64_t(std::lround(count / 1000.0))) + "k";
    if (count >= 1000) return util::formatFixed(std::round(count / 100.0) / 10.0, 1) + "k";
    return util::formatInteger(int64_t(count));
}

} // namespace

struct PointClusterIndex::Impl {
    ClusterOptions options;
    // Pointers into `owned`, looked up by the `source` of single points; `owned` must not change
    // after they are taken.
    std::vector<const Feature*> features;
    FeatureCollection owned;
    std::vector<Level> levels; // index z - minZoom, for z = minZoom .. maxZoom + 1

    void indexLevel(Level& level) {
        std::vector<double> xs, ys;
        xs.reserve(level.points.size());
        ys.reserve(level.points.size());
        for (const auto& p : level.points) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        level.index = KDIndex(xs, ys, options.nodeSize);
    }

    // Merges the points of `below` (zoom z + 1) into the clusters of zoom z.
    std::vector<ClusterPoint> cluster(Level& below, int z) {
        std::vector<ClusterPoint> out;
        // The radius in world units, halved with each zoom: 40 / 512 is 0.078125 at zoom 0 and
        // 0.009765625 at zoom 3.
        const double r = double(options.radius) / (double(options.extent) * std::ldexp(1.0, z));
        std::vector<uint32_t> neighbours;
        for (size_t i = 0; i < below.points.size(); ++i) {
            ClusterPoint& p = below.points[i];
            // Already merged into an earlier cluster of this zoom. The result therefore depends on
            // the order of the points.
            if (p.visitedZoom <= z) continue;
            p.visitedZoom = z;
            neighbours.clear();
            below.index.within(p.x, p.y, r, neighbours);
            // Sums weighted by point count: a cluster of 3 at x = 0.2 and a point at 0.4 give (0.6
            // + 0.4) / 4 = 0.25.
            double wx = p.x * p.numPoints, wy = p.y * p.numPoints;
            uint32_t count = p.numPoints;
            for (uint32_t n : neighbours) {
                ClusterPoint& b = below.points[n];
                // Also skips p itself, marked above, which would otherwise be counted twice if the
                // search returns it.
                if (b.visitedZoom <= z) continue;
                b.visitedZoom = z;
                wx += b.x * b.numPoints;
                wy += b.y * b.numPoints;
                count += b.numPoints;
            }
            // Nothing was merged, so the point or cluster moves up with its source unchanged. Its
            // mark is reset so that the next zoom can take it.
            if (count == p.numPoints) {
                ClusterPoint same = p;
                same.visitedZoom = std::numeric_limits<int>::max();
                out.push_back(same);
            } else {
                // Cluster ids encode the position in the zoom below and the zoom.
                const uint32_t id = uint32_t((i << 5) + uint32_t(z + 1));
                // With i = 5 and z = 3 the id is 5 * 32 + 4 = 164.
                out.push_back({wx / count, wy / count, count, id, std::numeric_limits<int>::max()});
            }
        }
        return out;
    }

    // The box is in world units. `offset` moves points from the far side of the world next to this
    // tile.
    void addTileFeatures(const Level& level, double minX, double minY, double maxX, double maxY, double z2,
                         uint32_t x, uint32_t y, double offset, TileFeatures& out) const {
        std::vector<uint32_t> hits;
        level.index.range(minX, minY, maxX, maxY, hits);
        const double extent = options.extent;
        for (uint32_t h : hits) {
            const ClusterPoint& p = level.points[h];
            auto coord = [&](double v, double origin) {
                // With 4 columns, tile 1 and extent 512, x = 0.3 gives 512 * (1.2 - 1) = 102.4,
                // rounded to 102. Clamping comes before the cast, which would be undefined outside
                // the 16-bit range.
                double c = std::round(extent * (v * z2 - origin));
                return int16_t(std::clamp(c, -32768.0, 32767.0));
            };
            TileFeature f;
            f.geometry = geometry::point<int16_t>(coord(p.x + offset, x), coord(p.y, y));
            if (p.numPoints > 1) {
                f.properties = {{"cluster", true},
                                {"cluster_id", uint64_t(p.source)},
                                {"point_count", uint64_t(p.numPoints)},
                                {"point_count_abbreviated", abbreviate(p.numPoints)}};
                f.id = FeatureIdentifier(uint64_t(p.source));
            } else {
                const Feature& src = *features[p.source];
                f.properties = src.properties;
                f.id = src.id;
            }
            out.push_back(std::move(f));
        }
    }
};

PointClusterIndex::PointClusterIndex(const FeatureCollection& input, const ClusterOptions& options)
    : impl(std::make_unique<Impl>()) {
    auto& o = impl->options;
    o = options;
    if (o.extent == 0) o.extent = 1;
    // Zoom 30 is the highest at which z + 1 still fits the low five bits of a cluster id.
    if (o.maxZoom > 30) o.maxZoom = 30;
    if (o.minZoom > o.maxZoom) o.minZoom = o.maxZoom;
    // Copied first, because the pointers gathered below must refer to this copy and not to the
    // caller's collection.
    impl->owned = input;

    Level top;
    for (const auto& f : impl->owned) {
        const auto* p = std::get_if<geometry::point<double>>(&f.geometry.base());
        if (!p || !std::isfinite(p->x) || !std::isfinite(p->y)) continue;
        // `source` is the position the feature is about to get, so the pointer must be appended
        // after this and not before.
        top.points.push_back({projectX(p->x), projectY(p->y), 1, uint32_t(impl->features.size()),
                              std::numeric_limits<int>::max()});
        impl->features.push_back(&f);
    }
    // Zooms 0 to 16 need 18 levels: 17 clustered ones and the unclustered one at the back.
    const int levelsCount = o.maxZoom - o.minZoom + 2;
    impl->levels.resize(size_t(levelsCount));
    impl->levels.back() = std::move(top);
    impl->indexLevel(impl->levels.back());
    for (int z = o.maxZoom; z >= o.minZoom; --z) {
        Level& below = impl->levels[size_t(z - o.minZoom + 1)];
        Level& level = impl->levels[size_t(z - o.minZoom)];
        level.points = impl->cluster(below, z);
        impl->indexLevel(level);
    }
}

PointClusterIndex::~PointClusterIndex() = default;

TileFeatures PointClusterIndex::getTile(uint8_t z, uint32_t x, uint32_t y) const {
    TileFeatures out;
    const auto& o = impl->options;
    // A zoom past the deepest level is served from the unclustered points, and one below `minZoom`
    // from the coarsest level.
    const int zc = std::clamp(int(z), int(o.minZoom), int(o.maxZoom) + 1);
    const Level& level = impl->levels[size_t(zc - o.minZoom)];
    if (z > 30) return out;
    const double z2 = std::ldexp(1.0, z);
    // Rows do not wrap, so one outside the world is empty. Columns do: at zoom 2, column 5 becomes
    // 1.
    if (y >= z2) return out;
    x = uint32_t(std::fmod(double(x), z2));
    const double p = double(o.radius) / o.extent;
    const double top = (y - p) / z2;
    const double bottom = (y + 1 + p) / z2;
    impl->addTileFeatures(level, (x - p) / z2, top, (x + 1 + p) / z2, bottom, z2, x, y, 0, out);
    // In the first column the left margin lies at the right end of the world: at zoom 0, x = 0.99
    // is drawn at 512 * (0.99 - 1), about -5. The last column mirrors this, and at zoom 0 both
    // apply.
    if (x == 0) impl->addTileFeatures(level, 1 - p / z2, top, 1, bottom, z2, x, y, -1, out);
    if (x + 1 == z2) impl->addTileFeatures(level, 0, top, p / z2, bottom, z2, x, y, 1, out);
    return out;
}

const ClusterOptions& PointClusterIndex::options() const { return impl->options; }

} // namespace geojson
} // namespace navgl
