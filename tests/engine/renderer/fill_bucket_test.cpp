// The fill bucket: outline pieces and triangles over shared vertices, the
// 16-bit segment limit, and polygons too large for one segment.

#include "engine/gl/fill_program.hpp"
#include "engine/gl/programs.hpp"
#include "engine/renderer/fill_bucket.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#endif

using namespace navgl;

namespace {

class PolygonFeature : public GeometryTileFeature {
public:
    explicit PolygonFeature(GeometryCollection g) : geometry(std::move(g)) {}
    FeatureType getType() const override { return FeatureType::Polygon; }
    std::optional<Value> getValue(const std::string&) const override { return std::nullopt; }
    PropertyMap getProperties() const override { return {}; }
    std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
    GeometryCollection getGeometries() const override { return geometry; }
    GeometryCollection geometry;
};

void add(FillBucket& bucket, const GeometryCollection& g) {
    bucket.addFeature(PolygonFeature(g), g);
}

// A ring of n points on a circle (not closed); with `zigzag`, every other
// point lies that much further in, so that no three points are collinear.
GeometryCoordinates circle(std::size_t n, double radius, double cx = 4096, double cy = 4096, double zigzag = 0) {
    GeometryCoordinates ring;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = -2 * M_PI * double(i) / double(n);
        const double r = radius - (i % 2 ? zigzag : 0);
        ring.emplace_back(int16_t(std::lround(cx + r * std::cos(a))), int16_t(std::lround(cy + r * std::sin(a))));
    }
    return ring;
}

double triangleArea(const FillBucket& b) {
    double area = 0;
    for (const auto& s : b.triangleSegments) {
        for (std::size_t i = s.indexOffset; i < s.indexOffset + s.indexLength; i += 3) {
            const auto& p = b.vertices[s.vertexOffset + b.triangles[i]];
            const auto& q = b.vertices[s.vertexOffset + b.triangles[i + 1]];
            const auto& r = b.vertices[s.vertexOffset + b.triangles[i + 2]];
            area += std::abs(double(q.x - p.x) * (r.y - p.y) - double(r.x - p.x) * (q.y - p.y)) / 2;
        }
    }
    return area;
}

double ringArea(const GeometryCoordinates& ring) {
    double a = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return std::abs(a) / 2;
}

// Every index of every segment addresses a vertex of that segment.
void expectIndicesInSegments(const FillBucket& b) {
    for (const auto& s : b.triangleSegments) {
        EXPECT_LE(s.vertexLength, 65535u);
        for (std::size_t i = s.indexOffset; i < s.indexOffset + s.indexLength; ++i) ASSERT_LT(b.triangles[i], s.vertexLength);
    }
    for (const auto& s : b.lineSegments) {
        EXPECT_LE(s.vertexLength, 65535u);
        for (std::size_t i = s.indexOffset; i < s.indexOffset + s.indexLength; ++i) ASSERT_LT(b.lines[i], s.vertexLength);
    }
}

} // namespace

TEST(FillBucket, SquareGivesClosedOutlineAndTwoTriangles) {
    FillBucket bucket;
    EXPECT_FALSE(bucket.hasData());
    add(bucket, {{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}});
    EXPECT_EQ(bucket.vertices.size(), 5u);
    EXPECT_EQ(bucket.lines, (std::vector<uint16_t>{4, 0, 0, 1, 1, 2, 2, 3, 3, 4}));
    EXPECT_DOUBLE_EQ(triangleArea(bucket), 10000.0);
    EXPECT_TRUE(bucket.hasData());
}

// Polygons after the first count their outline pieces and triangles from
// their own first vertex in the shared segment, rings of every length.
TEST(FillBucket, SuccessivePolygonsCountFromTheirFirstVertex) {
    FillBucket bucket;
    std::vector<uint16_t> lines;
    std::size_t first = 0;
    double area = 0;
    for (const std::size_t n : {3, 4, 5, 8, 9, 13, 40}) {
        const GeometryCoordinates ring = circle(n, 100, 300 * double(n), 500);
        add(bucket, {ring});
        area += ringArea(ring);
        lines.push_back(uint16_t(first + n - 1));
        lines.push_back(uint16_t(first));
        for (std::size_t i = 1; i < n; ++i) {
            lines.push_back(uint16_t(first + i - 1));
            lines.push_back(uint16_t(first + i));
        }
        // This polygon's triangles use its own vertices only.
        const std::size_t from = bucket.triangles.size() - 3 * (n - 2);
        for (std::size_t k = from; k < bucket.triangles.size(); ++k) {
            EXPECT_GE(bucket.triangles[k], first) << n << " points";
            EXPECT_LT(bucket.triangles[k], first + n) << n << " points";
        }
        first += n;
    }
    EXPECT_EQ(bucket.lines, lines);
    EXPECT_EQ(bucket.vertices.size(), first);
    EXPECT_EQ(bucket.vertices[3].x, int16_t(std::lround(1200 + 100.0)));
    EXPECT_NEAR(triangleArea(bucket), area, 1e-9 * area);
    ASSERT_EQ(bucket.triangleSegments.size(), 1u);
    expectIndicesInSegments(bucket);
}

TEST(FillBucket, HolesAreLeftOpenAndSegmentsSplitAt65535Vertices) {
    FillBucket bucket;
    const GeometryCoordinates outer = circle(40000, 4000);
    GeometryCoordinates hole = circle(100, 500);
    std::reverse(hole.begin(), hole.end());
    add(bucket, {outer, hole});
    EXPECT_NEAR(triangleArea(bucket), ringArea(outer) - ringArea(hole), 1e-9 * ringArea(outer));
    add(bucket, {circle(40000, 3000)});
    EXPECT_EQ(bucket.triangleSegments.size(), 2u);
    EXPECT_EQ(bucket.lineSegments.size(), 2u);
    expectIndicesInSegments(bucket);
}

TEST(FillBucket, APolygonTooLargeForOneSegmentIsSpreadOverSeveral) {
    // 70,000 points, which 16-bit indices cannot address in one segment.
    qovtest::LogCapture capture;
    const GeometryCoordinates ring = circle(70000, 15000, 0, 0, 40);
    FillBucket bucket;
    add(bucket, {{{0, 0}, {10, 0}, {10, 10}}});
    ASSERT_NO_THROW(add(bucket, {ring}));
    add(bucket, {{{20, 20}, {30, 20}, {30, 30}}});
    EXPECT_GE(bucket.triangleSegments.size(), 3u);
    EXPECT_GE(bucket.lineSegments.size(), 4u);
    expectIndicesInSegments(bucket);
    EXPECT_NEAR(triangleArea(bucket), 50 + ringArea(ring) + 50, 1e-9 * ringArea(ring));
    std::size_t pieces = 0;
    for (const auto& s : bucket.lineSegments) pieces += s.indexLength / 2;
    EXPECT_EQ(pieces, 3 + 70000 + 3) << "every ring edge once";
    ASSERT_FALSE(capture.messages().empty());
    EXPECT_EQ(capture.messages()[0], "Splitting a polygon of 70000 points over several segments");
}

#ifdef __linux__
// A tile worker builds the buckets of tile after tile, each a few megabytes,
// freeing the last tile's as it goes: that memory is kept in the worker's
// arena for the next one rather than given back and faulted in afresh.
TEST(FillBucket, MemoryATileWorkerFreesIsThereForItsNextTile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#endif
#endif
    std::vector<GeometryCollection> tile;
    for (int i = 0; i < 4000; ++i) {
        tile.push_back({circle(40, 60, 100 + (i % 60) * 130, 100 + (i / 60) * 120, 8)});
    }
    long faults[3] = {};
    std::thread worker([&] {
        for (long& f : faults) {
            rusage before{}, after{};
            getrusage(RUSAGE_THREAD, &before);
            {
                FillBucket bucket;
                for (const auto& polygon : tile) add(bucket, polygon);
                ASSERT_EQ(bucket.triangles.size(), 3u * 38 * tile.size());
            }
            getrusage(RUSAGE_THREAD, &after);
            f = after.ru_minflt - before.ru_minflt;
        }
    });
    worker.join();
    // A bucket of 160,000 vertices holds 2.2 MB, which fresh pages fault in
    // some 800 times. The second tile may still reach past where the first
    // one did; from the third on the tiles live in memory already there.
    EXPECT_GT(faults[0], 400);
    EXPECT_LT(faults[1], faults[0] / 4);
    EXPECT_LT(faults[2], 20);
}
#endif

TEST(FillBucket, BindersByKeyFollowTheLayersOfTheBucket) {
    // A layer's binders by its id's key are the ones by its id, while the
    // bucket's layers come and go behind the key's back too.
    const EvaluatedPaintProperties values = defaultPaintProperties(programs::fillProperties());
    FillBucket bucket;
    auto byKey = [&](const std::string& id) { return bucket.binders(layerKeyOf(id), id); };
    EXPECT_EQ(byKey("land"), nullptr) << "no layer yet";

    bucket.addLayer("land", values, 12);
    PaintPropertyBinders* land = bucket.binders("land");
    ASSERT_NE(land, nullptr);
    EXPECT_EQ(byKey("land"), land);
    EXPECT_EQ(byKey("sea"), nullptr);

    bucket.addLayer("sea", values, 12); // shared by two layers
    EXPECT_EQ(byKey("land"), land);
    EXPECT_EQ(byKey("sea"), bucket.binders("sea"));
    EXPECT_NE(byKey("sea"), nullptr);

    // The layers' binders replaced the way composite parts restyle them.
    bucket.paintPropertyBinders.erase("land");
    EXPECT_EQ(byKey("land"), nullptr);
    EXPECT_EQ(byKey("sea"), bucket.binders("sea"));
    bucket.paintPropertyBinders.erase("sea");
    EXPECT_EQ(byKey("sea"), nullptr);
    bucket.addLayer("marsh", values, 12);
    EXPECT_EQ(byKey("land"), nullptr);
    EXPECT_EQ(byKey("marsh"), bucket.binders("marsh"));
    EXPECT_NE(byKey("marsh"), nullptr);
}
