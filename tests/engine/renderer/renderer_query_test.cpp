// The download-grid hit test: the cell under a point, wrapping round the
// antimeridian, huge cell counts, missing pieces and the toggle's answer.

#include "renderer_support.hpp"

#include "engine/chart/nearby_search.hpp"
#include "engine/globals/download_grid.hpp"
#include "engine/globals/testing.hpp"
#include "engine/renderer/renderer.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace navgl;
using namespace rendertest;

namespace {

TileCoordinate at(double x, double y, double z) {
    TileCoordinate c;
    c.p = {x, y};
    c.z = z;
    return c;
}

// The grid's composite bucket: one part per cell; a part in neither style
// does not toggle.
class GridBucket : public Bucket {
public:
    explicit GridBucket(std::size_t parts_) : parts(parts_) {}
    void upload(gl::Context&) override { uploaded = true; }
    bool hasData() const override { return true; }
    std::size_t getPartCount() const override { return parts; }
    bool togglePartStyle(int index) override {
        toggled.push_back(index);
        return index != unstyled;
    }
    std::size_t parts;
    int unstyled = -1;
    std::vector<int> toggled;
};

} // namespace

TEST(GridCellAt, CellOfATileCoordinate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        TileCoordinate coordinate;
        uint8_t z;
        int32_t cells;
        bool hit;
        CanonicalTileID tile;
        int32_t cell;
    };
    const Case cases[] = {
        {"column-major numbering", at(1 + 5000 / 8192.0, 3000 / 8192.0, 2), 2, 4, true, {2, 1, 0}, 9},
        {"one cell per tile above the grid zoom", at(2.99, 1.99, 2), 2, 1, true, {2, 2, 1}, 0},
        {"west of the antimeridian wraps to the last column", at(-0.25, 1.5, 2), 2, 2, true, {2, 3, 1}, 3},
        {"east of the last column wraps to the first", at(4.25, 1.5, 2), 2, 2, true, {2, 0, 1}, 1},
        {"a whole world further east", at(9.75, 0.25, 2), 2, 2, true, {2, 1, 0}, 2},
        {"above the world", at(1.5, -0.01, 2), 2, 2, false, {}, 0},
        {"below the world", at(1.5, 4.0, 2), 2, 2, false, {}, 0},
        {"not a number", at(nan, 1.0, 2), 2, 2, false, {}, 0},
        {"infinite", at(std::numeric_limits<double>::infinity(), 1.0, 2), 2, 2, false, {}, 0},
        {"more than 8192 cells a side is capped, no division by zero", at(0.99999, 0.99999, 0), 0, 16384, true,
         {0, 0, 0}, 8192 * 8191 + 8191},
        {"no cells counts as one", at(0.7, 0.2, 0), 0, 0, true, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const auto hit = gridCellAt(c.coordinate, c.z, c.cells);
        ASSERT_EQ(bool(hit), c.hit) << c.what;
        if (!hit) continue;
        EXPECT_EQ(hit->tile, c.tile) << c.what;
        EXPECT_EQ(hit->cell, c.cell) << c.what;
    }
}

class GridClickTest : public qovtest::FakeContextTest {
protected:
    void SetUp() override {
        FakeContextTest::SetUp();
        globals_detail::resetAllForTesting();
        renderer = std::make_unique<Renderer>(*context, 1.0f);
        grid.source.maxZoom = 8;
        renderer->addSource(grid.source);
    }
    void TearDown() override {
        renderer.reset();
        globals_detail::resetAllForTesting();
        FakeContextTest::TearDown();
    }
    GridBucket& gridTile(const UnwrappedTileID& id, std::size_t parts) {
        auto bucket = std::make_unique<GridBucket>(parts);
        GridBucket& result = *bucket;
        grid.add(id).buckets["__comp__grid__"] = std::move(bucket);
        return result;
    }
    void frame(const TransformState& state) { renderer->render(RenderFrame{state, {}}); }

    TileSet grid{"downloadgrid"};
    std::unique_ptr<Renderer> renderer;
};

TEST_F(GridClickTest, TogglesTheCellUnderThePointAndSaysSo) {
    setDownloadGridZoom(4); // zoom 2: 4 cells a side, 2048 units each
    GridBucket& bucket = gridTile(U(2, 1, 1), 16);
    // Zoom 2.7 truncates to 2; 512 x 512 centred on (0, 0) puts the world
    // point (2, 2) of zoom 2 at the centre.
    frame(test::cameraAt({512, 512}, 0, 0, 2.7));
    const double tilePixels = 512 * std::pow(2.0, 0.7);
    // A quarter tile left and up of the centre: tile (1, 1), local (6144, 6144).
    EXPECT_TRUE(renderer->handleGridClick(256 - tilePixels / 4, 256 - tilePixels / 4));
    EXPECT_EQ(bucket.toggled, (std::vector<int>{15}));
}

TEST_F(GridClickTest, TheTilesetMaximumZoomLimitsTheTileZoom) {
    setDownloadGridZoom(9);
    grid.source.maxZoom = 1;
    GridBucket& bucket = gridTile(U(1, 1, 1), 256 * 256);
    frame(test::cameraAt({512, 512}, 0, 0, 3.5));
    // Just right of and below the centre: tile 1/1/1 near its top-left corner.
    EXPECT_TRUE(renderer->handleGridClick(257, 257));
    ASSERT_EQ(bucket.toggled.size(), 1u);
    EXPECT_EQ(bucket.toggled[0], 0);
}

TEST_F(GridClickTest, WrapsAcrossTheAntimeridian) {
    setDownloadGridZoom(2);
    GridBucket& wrapped = gridTile(U(2, 0, 2, 1), 1); // drawn east of the antimeridian
    frame(test::cameraAt({512, 512}, 0, 179.9, 2));
    // 40 px east of the centre lies beyond 180 degrees.
    EXPECT_TRUE(renderer->handleGridClick(296, 300));
    EXPECT_EQ(wrapped.toggled, (std::vector<int>{0}));
}

TEST_F(GridClickTest, MissingPiecesAnswerFalseAndChangeNothing) {
    setDownloadGridZoom(2);
    const TransformState state = test::cameraAt({512, 512}, 0, 0, 2);
    // Before any frame.
    EXPECT_FALSE(renderer->handleGridClick(300, 300));

    GridBucket& bucket = gridTile(U(2, 2, 2), 1);
    frame(state);
    EXPECT_FALSE(renderer->handleGridClick(200, 300)) << "no tile at (1, 2)";
    EXPECT_FALSE(renderer->handleGridClick(300, 200)) << "no tile at (2, 1)";

    bucket.parts = 0;
    EXPECT_FALSE(renderer->handleGridClick(300, 300)) << "no part for the cell";
    EXPECT_TRUE(bucket.toggled.empty());

    bucket.parts = 1;
    bucket.unstyled = 0;
    EXPECT_FALSE(renderer->handleGridClick(300, 300)) << "a part in neither style";

    grid.tiles.back()->buckets.erase("__comp__grid__");
    EXPECT_FALSE(renderer->handleGridClick(300, 300)) << "no grid bucket";

    grid.source.maxZoom.reset();
    EXPECT_FALSE(renderer->handleGridClick(300, 300)) << "no tileset";

    renderer->removeSource("downloadgrid");
    EXPECT_FALSE(renderer->handleGridClick(300, 300)) << "no grid source";
}

namespace {

// Records where the renderer asked the search to look.
class RecordingSearch : public FindNearbyFeatures {
public:
    void find(const GeometryTileData*, int32_t x, int32_t y, int overzoom, FeaturesAtPoint* result) override {
        calls.push_back({x, y});
        overzooms.push_back(overzoom);
        if (result && x < 0) result->error = true;
    }
    std::vector<std::pair<int32_t, int32_t>> calls;
    std::vector<int> overzooms;
};

} // namespace

// Zoom 2.7 truncates to 2; a quarter tile left and up of the centre is tile
// (1, 1) of zoom 2 at (6144, 6144), or (3584, 3584) of the world tile.
TEST_F(GridClickTest, NearbyFeaturesAreSearchedInTheDrawnTileOrItsNearestAncestor) {
    const TransformState state = test::cameraAt({512, 512}, 0, 0, 2.7);
    const double tilePixels = 512 * std::pow(2.0, 0.7);
    const double px = 256 - tilePixels / 4, py = 256 - tilePixels / 4;
    struct Case {
        const char* what;
        std::vector<UnwrappedTileID> drawn;
        std::pair<int32_t, int32_t> searched;
        int overzoom; // the levels the map stands above the searched tile
    };
    const Case cases[] = {
        {"the tile at the point", {U(2, 1, 1), U(1, 0, 0)}, {6144, 6144}, 0},
        {"an ancestor one level up", {U(1, 0, 0), U(2, 2, 2)}, {7168, 7168}, 1},
        {"an ancestor two levels up, the point scaled by 1/4", {U(0, 0, 0), U(2, 2, 2)}, {3584, 3584}, 2},
        {"nothing drawn there: the search reports it", {U(2, 3, 3)}, {-1, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileSet chart{"chart"};
        chart.source.maxZoom = 14;
        for (const auto& id : c.drawn) chart.add(id);
        renderer->addSource(chart.source);
        frame(state);
        RecordingSearch search;
        FeaturesAtPoint record;
        renderer->findFeaturesAtPoint(px, py, "chart", search, record);
        ASSERT_EQ(search.calls.size(), 1u);
        EXPECT_EQ(search.calls[0], c.searched);
        EXPECT_EQ(search.overzooms[0], c.overzoom);
        EXPECT_EQ(record.error, c.searched.first < 0);
        renderer->removeSource("chart");
    }

    // No such source, or one without a tileset: the record stays as it was.
    TileSet untiled{"untiled"};
    untiled.add(U(2, 1, 1));
    renderer->addSource(untiled.source);
    frame(state);
    for (const char* id : {"missing", "untiled"}) {
        RecordingSearch search;
        FeaturesAtPoint record;
        record.errorMessage = "as prepared";
        renderer->findFeaturesAtPoint(px, py, id, search, record);
        EXPECT_TRUE(search.calls.empty()) << id;
        EXPECT_EQ(record.errorMessage, "as prepared") << id;
    }
}

namespace {

// Reaches 512 units past the point and records the tiles it is handed.
class ReachingSearch : public FindNearbyFeatures {
public:
    void find(const GeometryTileData*, int32_t, int32_t, int, FeaturesAtPoint*) override { ADD_FAILURE(); }
    double reachInTileUnits(int overzoom) const override { return std::ldexp(512.0, -overzoom); }
    void findAround(const GeometryTileData*, int32_t x, int32_t y, int overzoom, const std::vector<NearbyTile>& beside,
                    FeaturesAtPoint*) override {
        under = {x, y};
        this->overzoom = overzoom;
        for (const NearbyTile& t : beside) this->beside.push_back({t.x, t.y});
        std::sort(this->beside.begin(), this->beside.end());
    }
    std::pair<int32_t, int32_t> under{-1, -1};
    int overzoom = -1;
    std::vector<std::pair<int32_t, int32_t>> beside;
};

} // namespace

// Zoom 2 centred on (0, 0): the screen centre is the corner of tiles (1, 1),
// (2, 1), (1, 2) and (2, 2), a pixel is 16 units. The drawn tiles of the
// same zoom whose edge lies within the search's reach of the point are
// searched too, with the point in their units; farther ones, and tiles of
// another zoom, are not.
TEST_F(GridClickTest, NearbyFeaturesAreAlsoSearchedInTheDrawnTilesBesideWithinReach) {
    const TransformState state = test::cameraAt({512, 512}, 0, 0, 2);
    struct Case {
        const char* what;
        double px, py; // screen pixels from the top left
        double zoom;
        std::pair<int32_t, int32_t> under;
        std::vector<std::pair<int32_t, int32_t>> beside;
    };
    const Case cases[] = {
        {"10 px west of the border with (2, 1), far from (1, 2)", 246, 156, 2, {8032, 6592}, {{-160, 6592}}},
        {"32 px west of it: the reach exactly", 224, 156, 2, {7680, 6592}, {{-512, 6592}}},
        {"33 px west of it: out of reach", 223, 156, 2, {7664, 6592}, {}},
        {"10 px from the corner: the three others", 246, 246, 2, {8032, 8032},
         {{-160, -160}, {-160, 8032}, {8032, -160}}},
        {"overzoomed by one: the reach in the tile's units halves", 232, 156, 3, {8000, 7392}, {{-192, 7392}}},
        {"overzoomed by one, 24 px from the border: out of reach", 208, 156, 3, {7808, 7392}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileSet chart{"chart"};
        chart.source.maxZoom = 14;
        for (const auto& id : {U(2, 1, 1), U(2, 2, 1), U(2, 1, 2), U(2, 2, 2), U(1, 1, 0), U(2, 3, 1)}) chart.add(id);
        renderer->addSource(chart.source);
        frame(c.zoom == 2 ? state : test::cameraAt({512, 512}, 0, 0, c.zoom));
        ReachingSearch search;
        FeaturesAtPoint record;
        renderer->findFeaturesAtPoint(c.px, c.py, "chart", search, record);
        EXPECT_EQ(search.under, c.under);
        EXPECT_EQ(search.beside, c.beside);
        renderer->removeSource("chart");
    }
}

// The drawn tile under the point wherever the frame holds it: on the world
// copy east or west of the antimeridian (its tiles carry a wrap), in an
// ancestor, in a child drawn in place of a tile still loading, and on a
// turned and tilted frame. The point's screen position comes from the
// frame's own projection.
TEST_F(GridClickTest, NearbyFeaturesAreSearchedInTheDrawnTileOnEveryWorldCopyAndBearing) {
    struct Case {
        const char* what;
        double bearingDegrees, pitchDegrees, longitude, zoom;
        LatLng point;
        std::vector<UnwrappedTileID> drawn;
        std::pair<int32_t, int32_t> searched;
        int overzoom;
    };
    // (-20, -168.75) lies at (1024, 1858.6) of tile 2/0/2, (512, 929.3) of
    // 1/0/1 and (2048, 3717.2) of 3/0/4; (-20, 168.75) at (7168, 1858.6) of 2/3/2.
    const Case cases[] = {
        {"east of 180 degrees, on the copy drawn east", 0, 0, 179, 2, {-20, -168.75},
         {U(2, 3, 2), U(2, 0, 2, 1), U(2, 0, 1, 1)}, {1024, 1858}, 0},
        {"the same, turned by 45 degrees and tilted", 45, 30, 179, 2, {-20, -168.75},
         {U(2, 3, 2), U(2, 0, 2, 1), U(2, 0, 1, 1)}, {1024, 1858}, 0},
        {"west of -180 degrees, on the copy drawn west, south up", 180, 0, -179, 2, {-20, 168.75},
         {U(2, 0, 2), U(2, 3, 2, -1)}, {7168, 1858}, 0},
        {"an ancestor on the next copy, bearing 300", 300, 0, 179, 2.5, {-20, -168.75}, {U(1, 0, 1, 1)},
         {512, 929}, 1},
        {"children drawn for a loading tile, before their ancestor", 0, 0, 179, 2.2, {-20, -168.75},
         {U(1, 0, 1, 1), U(3, 0, 4, 1), U(3, 1, 4, 1)}, {2048, 3717}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TransformState state = test::cameraAt({512, 512}, 0, c.longitude, c.zoom, c.bearingDegrees,
                                                    c.pitchDegrees);
        TileSet chart{"chart"};
        chart.source.maxZoom = 14;
        for (const auto& id : c.drawn) chart.add(id);
        renderer->addSource(chart.source);
        frame(state);
        // The frame's projection counts from the bottom, the API from the top.
        LatLng point = c.point;
        if (std::fabs(point.longitude() - c.longitude) > 180)
            point = LatLng(point.latitude(), point.longitude() + (c.longitude > 0 ? 360 : -360));
        const ScreenCoordinate drawn = state.latLngToScreenCoordinate(point);
        ASSERT_TRUE(drawn.x > 0 && drawn.x < 512 && drawn.y > 0 && drawn.y < 512) << drawn.x << "," << drawn.y;
        RecordingSearch search;
        FeaturesAtPoint record;
        renderer->findFeaturesAtPoint(drawn.x, 512 - drawn.y, "chart", search, record);
        ASSERT_EQ(search.calls.size(), 1u);
        EXPECT_NEAR(search.calls[0].first, c.searched.first, 2);
        EXPECT_NEAR(search.calls[0].second, c.searched.second, 2);
        EXPECT_EQ(search.overzooms[0], c.overzoom);
        EXPECT_FALSE(record.error);
        renderer->removeSource("chart");
    }
}
