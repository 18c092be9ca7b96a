/*
 * Tests how render tiles are positioned, debug-drawn, clipped and masked, along with geometry and
 * cross-fade helpers. Tiles pairs scripted tiles with render tiles and hands them as references to
 * the code under test, which writes clips or masks back through them; the tests then read the
 * results from the same objects. Clip tests feed one generator a source at a time, so the order of
 * update calls decides which stencil bits a source gets. ClippedFrame builds on this to compare
 * two bit layouts by the stencil tests they pass.
 */
#include "fake_tile.hpp"

#include "engine/tiles/clip_id.hpp"
#include "engine/tiles/cross_faded.hpp"
#include "engine/tiles/geometry_tests.hpp"
#include "engine/tiles/render_tile.hpp"
#include "engine/util/log.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

using namespace navgl;
using namespace std::chrono_literals;
using navgl::test::cameraAt;
using navgl::test::FakeTile;

namespace {

// Render tiles over scripted tiles, all drawn (used) and clipped unless told.
struct Tiles {
    // Both vectors hold pointers, so the returned reference stays valid while later tiles are
    // added. The tile's overscaled zoom equals its canonical zoom, so nothing here is overscaled.
    RenderTile& add(const UnwrappedTileID& id, bool used = true, bool clipping = true) {
        owned.push_back(std::make_unique<FakeTile>(OverscaledTileID(id.canonical.z, id.wrap, id.canonical)));
        render.push_back(std::make_unique<RenderTile>(id, *owned.back()));
        render.back()->used = used;
        render.back()->needsClipping = clipping;
        return *render.back();
    }
    std::vector<std::reference_wrapper<RenderTile>> refs() {
        std::vector<std::reference_wrapper<RenderTile>> out;
        for (auto& r : render) out.push_back(*r);
        return out;
    }
    FakeTile& tileOf(const RenderTile& r) { return static_cast<FakeTile&>(r.tile); }
    // Declared before render, so the render tiles, which refer to these tiles, are destroyed
    // first.
    std::vector<std::unique_ptr<FakeTile>> owned;
    std::vector<std::unique_ptr<RenderTile>> render;
};

UnwrappedTileID U(uint8_t z, uint32_t x, uint32_t y, int16_t wrap = 0) {
    return UnwrappedTileID(wrap, CanonicalTileID(z, x, y));
}

// Counts through a reference because the log takes ownership of the observer, while the test still
// needs the number after removing it.
struct ErrorLines : Log::Observer {
    explicit ErrorLines(int& count_) : count(count_) {}
    bool onRecord(EventSeverity severity, Event event, int64_t, const std::string& msg) override {
        if (severity == EventSeverity::Error && event == Event::OpenGL && msg == "stencil mask overflow") ++count;
        return true;
    }
    int& count;
};

} // namespace

TEST(RenderTile, TranslatedMatrices) {
    Tiles tiles;
    const TransformState flat = cameraAt({512, 512}, 0, 0, 5);
    RenderTile& tile = tiles.add(U(5, 16, 16));
    tile.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};

    EXPECT_EQ(tile.translatedMatrix({0, 0}, style::TranslateAnchorType::Viewport, flat), tile.matrix);

    // At the tile's own zoom a pixel is 16 tile units.
    mat4 m = tile.translatedMatrix({1, 2}, style::TranslateAnchorType::Map, flat);
    EXPECT_DOUBLE_EQ(m[12], 3 + 16);
    EXPECT_DOUBLE_EQ(m[13], 4 + 32);

    // Viewport anchor on a map rotated by 90 degrees: the shift lies along y.
    const TransformState rotated = cameraAt({512, 512}, 0, 0, 5, 90);
    m = tile.translatedMatrix({10, 0}, style::TranslateAnchorType::Viewport, rotated);
    EXPECT_NEAR(m[12], 3, 1e-3);
    // 10 pixels at 16 units each give 160. The absolute value leaves the direction open, and the
    // tolerance absorbs the rounding of the rotation.
    EXPECT_NEAR(std::abs(m[13] - 4), 160, 1e-3);
    // In viewport pixel units the map anchor turns with the map instead.
    m = tile.translateVtxMatrix(tile.matrix, {10, 0}, style::TranslateAnchorType::Map, rotated, true);
    EXPECT_NEAR(std::abs(m[13] - 4), 10, 1e-3);
}

TEST(RenderTile, StartRenderSetsMatrices) {
    Tiles tiles;
    const TransformState state = cameraAt({512, 512}, 0, 0, 2);
    RenderTile& tile = tiles.add(U(2, 1, 1));
    PaintParameters parameters{test::unusedContext(), state};
    // startRender builds the tile's matrices from these two, so they have to be filled in first;
    // their different near distances are what make the tile's two matrices differ at the end.
    state.getProjMatrix(parameters.projMatrix, 1);
    state.getProjMatrix(parameters.nearClippedProjMatrix, 100);
    tile.startRender(parameters);
    EXPECT_EQ(tiles.tileOf(tile).uploads, 1);

    // At zoom 2 the tile 2/1/1 is 512 pixels wide and its south-east corner
    // is the viewport centre: its north-west corner lies one viewport up and
    // to the left, at clip space (-2, 2).
    vec4 v;
    matrix::transformMat4(v, {8192, 8192, 0, 1}, tile.matrix);
    EXPECT_NEAR(v[0] / v[3], 0, 1e-9);
    EXPECT_NEAR(v[1] / v[3], 0, 1e-9);
    // The corner is 512 pixels from the centre, and clip space counts half the viewport, 256
    // pixels, as 1, hence 2 units; y points up there. Dividing by v[3] undoes the perspective.
    matrix::transformMat4(v, {0, 0, 0, 1}, tile.matrix);
    EXPECT_NEAR(v[0] / v[3], -2, 1e-6);
    EXPECT_NEAR(v[1] / v[3], 2, 1e-6);
    EXPECT_NE(tile.matrix, tile.nearClippedMatrix);
}

namespace {
// Records each draw as a colour and a whole-number width, so one vector comparison checks the
// passes, their order and their widths. The counter of texts built shows whether the cached one
// was reused.
struct Painter : TileDebugPainter {
    std::unique_ptr<DebugTextBucket> makeDebugText(const OverscaledTileID&, const DebugTextState& state,
                                                   gl::Context&) override {
        ++made;
        return std::make_unique<DebugTextBucket>(state);
    }
    void drawDebugText(const DebugTextBucket&, const mat4&, const std::array<float, 4>& colour, float width,
                       const ClipID&) override {
        draws.push_back((colour[0] == 1 ? "white " : "black ") + std::to_string(int(width)));
    }
    void drawTileBorder(const mat4&, const std::array<float, 4>& colour, float width, const ClipID&) override {
        draws.push_back((colour[0] == 1 && colour[1] == 0 ? "red " : "? ") + std::to_string(int(width)));
    }
    int made = 0;
    std::vector<std::string> draws;
};
} // namespace

TEST(RenderTile, DebugDrawing) {
    Tiles tiles;
    const TransformState state = cameraAt({512, 512}, 0, 0, 2);
    RenderTile& tile = tiles.add(U(2, 1, 1), false);
    Painter painter;
    PaintParameters parameters{test::unusedContext(), state};
    parameters.debugPainter = &painter;
    parameters.pixelRatio = 2;
    parameters.debugOptions = MapDebugOptions::ParseStatus | MapDebugOptions::TileBorders;

    tile.finishRender(parameters); // not drawn by any layer: nothing
    EXPECT_TRUE(painter.draws.empty());

    tile.used = true;
    tile.finishRender(parameters);
    // The wide white text goes first, so the narrower black one lies on top of it and the white
    // shows as an outline.
    EXPECT_EQ(painter.draws, (std::vector<std::string>{"white 8", "black 4", "red 8"}));
    tile.finishRender(parameters);
    EXPECT_EQ(painter.made, 1); // unchanged state: the text is kept
    // This changes the load state the text was built from, so the kept bucket no longer fits and a
    // new one is made.
    tiles.tileOf(tile).makeRenderable();
    tile.finishRender(parameters);
    EXPECT_EQ(painter.made, 2);
    ASSERT_TRUE(tile.tile.debugBucket);

    painter.draws.clear();
    parameters.debugOptions = MapDebugOptions::TileBorders;
    tile.finishRender(parameters);
    EXPECT_EQ(painter.draws, (std::vector<std::string>{"red 8"}));
    parameters.debugOptions = MapDebugOptions::NoDebug;
    tile.finishRender(parameters);
    EXPECT_EQ(painter.draws.size(), 1u);
}

TEST(RenderTile, PatternUniformValues) {
    // Pixel ratio 2 with a rectangle at (10, 20) of 30 by 40: the bottom right is (40, 60) and the
    // display size 15 by 20.
    const ImagePosition a{2, {{10, 20, 30, 40}}};
    const ImagePosition b{1, {{65530, 0, 10, 10}}};
    Faded<std::string> pattern{"a", "b", 0.5f, 1.0f, 0.25f};
    const mat4 m{};
    struct Case {
        UnwrappedTileID id;
        double zoom;
        std::array<float, 2> upper, lower;
        float unitsToPixels;
    };
    // The tile's world pixel position is split into a multiple of 65536 (upper) and the rest
    // (lower). For 20/600000/400000, 600000 * 512 = 307200000 = 4687 * 65536 + 32768. Zoom 5.7
    // counts as 5: tile 3/5/6 is then 2048 pixels wide, so x is 10240 and a unit is 2048 / 8192 =
    // 0.25 pixels. In world -1 tile 1/1/0 starts at -512, which splits into -1 and 65024, so the
    // lower part does not go negative.
    const Case cases[] = {
        {U(3, 5, 6), 3, {0, 0}, {2560, 3072}, 0.0625f},
        {U(3, 5, 6), 5.7, {0, 0}, {10240, 12288}, 0.25f},
        {U(20, 600000, 400000), 20, {4687, 3125}, {32768, 0}, 0.0625f},
        {U(1, 1, 0, -1), 1, {-1, 0}, {65024, 0}, 0.0625f},
    };
    for (const Case& c : cases) {
        const TransformState state = cameraAt({512, 512}, 0, 0, c.zoom);
        const PatternUniformValues v =
            patternUniformValues(m, {800, 600}, {256, 128}, a, b, pattern, c.id, state);
        EXPECT_EQ(v.u_pixel_coord_upper, c.upper) << toString(c.id);
        EXPECT_EQ(v.u_pixel_coord_lower, c.lower) << toString(c.id);
        EXPECT_FLOAT_EQ(v.u_tile_units_to_pixels, c.unitsToPixels) << toString(c.id);
        EXPECT_EQ(v.u_pattern_tl_a, (std::array<uint16_t, 2>{10, 20}));
        EXPECT_EQ(v.u_pattern_br_a, (std::array<uint16_t, 2>{40, 60}));
        EXPECT_EQ(v.u_pattern_size_a, (std::array<float, 2>{15, 20}));
        EXPECT_EQ(v.u_pattern_br_b, (std::array<uint16_t, 2>{4, 10})); // wraps at 65536
        EXPECT_EQ(v.u_world, (std::array<uint32_t, 2>{800, 600}));
        EXPECT_EQ(v.u_texsize, (std::array<uint32_t, 2>{256, 128}));
        EXPECT_FLOAT_EQ(v.u_scale_a, 0.5f);
        EXPECT_FLOAT_EQ(v.u_mix, 0.25f);
        EXPECT_EQ(v.u_image, 0);
    }
}

TEST(GeometryTests, IntersectionsAndCeilLog2) {
    const GeometryCoordinates square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    EXPECT_TRUE(util::polygonContainsPoint(square, {5, 5}));
    EXPECT_FALSE(util::polygonContainsPoint(square, {15, 5}));
    EXPECT_FALSE(util::polygonContainsPoint({}, {0, 0}));

    // Straight above the segment the distance is 3, giving 9; left of its start the nearest point
    // is the end (0, 0), giving 9 + 16; a segment of zero length is treated as that point.
    EXPECT_FLOAT_EQ(util::distToSegmentSquared({5, 3}, {0, 0}, {10, 0}), 9);
    EXPECT_FLOAT_EQ(util::distToSegmentSquared({-3, 4}, {0, 0}, {10, 0}), 25);
    EXPECT_FLOAT_EQ(util::distToSegmentSquared({3, 4}, {0, 0}, {0, 0}), 25);

    EXPECT_TRUE(util::pointIntersectsBufferedLine({12, 5}, square, 2.5f));
    EXPECT_FALSE(util::pointIntersectsBufferedLine({12, 5}, square, 2.0f)); // strict
    EXPECT_FALSE(util::pointIntersectsBufferedLine({0, 0}, {}, 5));
    EXPECT_TRUE(util::pointIntersectsBufferedLine({0, 1}, {{0, 0}}, 2));

    EXPECT_TRUE(util::lineSegmentIntersectsLineSegment({0, 0}, {10, 10}, {0, 10}, {10, 0}));
    EXPECT_FALSE(util::lineSegmentIntersectsLineSegment({0, 0}, {10, 0}, {0, 5}, {10, 5}));
    EXPECT_FALSE(util::lineIntersectsLine({}, square));
    EXPECT_TRUE(util::lineIntersectsBufferedLine({{20, 0}, {20, 20}}, {{12, 5}, {13, 5}}, 8));

    const GeometryCoordinates far{{100, 100}, {110, 100}, {110, 110}, {100, 100}};
    const GeometryCoordinates crossing{{5, -5}, {15, -5}, {15, 15}, {5, 15}, {5, -5}};
    EXPECT_TRUE(util::polygonIntersectsPolygon(square, crossing));
    EXPECT_FALSE(util::polygonIntersectsPolygon(square, far));
    EXPECT_TRUE(util::polygonIntersectsMultiPolygon(square, {far, crossing}));
    EXPECT_TRUE(util::polygonIntersectsBufferedMultiPoint(square, {{{50, 50}}, {{11, 5}}}, 1.5f));
    EXPECT_FALSE(util::polygonIntersectsBufferedMultiPoint(square, {{{50, 50}}}, 1.5f));
    // No edge is crossed here, so the hit has to come from the line lying inside; the next line
    // has both ends outside and is found by its crossing.
    EXPECT_TRUE(util::polygonIntersectsBufferedMultiLine(square, {{{2, 2}, {3, 3}}}, 0));
    EXPECT_TRUE(util::polygonIntersectsBufferedMultiLine(square, {{{-5, 5}, {15, 5}}}, 0));
    EXPECT_FALSE(util::polygonIntersectsBufferedMultiLine(square, {{{20, 20}, {30, 30}}}, 1));

    // The smallest n with 2^n >= x, and 0 for an input of 0. The last two checks need exact 64-bit
    // arithmetic, as 2^40 + 1 would round to 2^40 in a float.
    const uint32_t expected[] = {0, 0, 1, 2, 2, 3, 3, 3, 3, 4};
    for (uint64_t x = 0; x < 10; ++x) EXPECT_EQ(util::ceilLog2(x), expected[x]) << x;
    EXPECT_EQ(util::ceilLog2(uint64_t(1) << 40), 40u);
    EXPECT_EQ(util::ceilLog2((uint64_t(1) << 40) + 1), 41u);
}

TEST(ClipIDs, SharedBitsAcrossSources) {
    ClipIDGenerator generator;
    Tiles first;
    // The tiles are added out of order, and the references still follow tile id order. Three tiles
    // plus the value 0 for "no tile" make four values, so two bits.
    RenderTile& c = first.add(U(3, 2, 1));
    RenderTile& a = first.add(U(3, 0, 1));
    RenderTile& b = first.add(U(3, 1, 1));
    generator.update(first.refs());
    EXPECT_EQ(a.clip, (ClipID{0b11, 1}));
    EXPECT_EQ(b.clip, (ClipID{0b11, 2}));
    EXPECT_EQ(c.clip, (ClipID{0b11, 3}));
    EXPECT_EQ(generator.getBitOffset(), 2);

    Tiles second;
    RenderTile& d = second.add(U(3, 5, 5));
    generator.update(second.refs());
    EXPECT_EQ(d.clip, (ClipID{0b100, 0b100}));
    EXPECT_EQ(generator.getBitOffset(), 3);

    // A tile id the first source already has (same children) reuses its clip.
    Tiles third;
    RenderTile& e = third.add(U(3, 1, 1));
    generator.update(third.refs());
    EXPECT_EQ(e.clip, (ClipID{0b11, 2}));
    EXPECT_EQ(generator.getBitOffset(), 3);
    EXPECT_EQ(generator.getPool().count(U(3, 1, 1)), 2u);
}

TEST(ClipIDs, ParentWithChildrenAndUnclippedTiles) {
    ClipIDGenerator generator;
    Tiles tiles;
    tiles.add(U(2, 1, 1));
    for (const CanonicalTileID& child : CanonicalTileID(2, 1, 1).children()) tiles.add(UnwrappedTileID(0, child));
    // A drawn tile without clipping still gets the source's mask and a nonzero reference, but no
    // pool entry. An unused tile keeps the default clip.
    RenderTile& unclipped = tiles.add(U(2, 3, 3), true, false);
    RenderTile& unused = tiles.add(U(2, 3, 2), false, true);
    // Has the same canonical id as a child of 2/1/1 but lies one world over, so it is not related
    // to that parent.
    RenderTile& otherWorld = tiles.add(U(3, 2, 2, 1));
    generator.update(tiles.refs());

    const auto parent = generator.getPool().find(U(2, 1, 1));
    ASSERT_NE(parent, generator.getPool().end());
    EXPECT_EQ(parent->second.children.size(), 4u);
    // Six new clips: size 6, three bits.
    EXPECT_EQ(generator.getBitOffset(), 3);
    EXPECT_EQ(unclipped.clip.mask, 0b111);
    EXPECT_NE(unclipped.clip.reference, 0);
    EXPECT_EQ(unused.clip, ClipID());
    EXPECT_EQ(generator.getPool().count(U(2, 3, 3)), 0u);
    EXPECT_EQ(generator.getPool().find(U(3, 2, 2, 1))->second.children.size(), 0u);
    EXPECT_NE(otherWorld.clip.reference, 0);
}

// A frame of sources, each a list of tiles (a parent, its children, tiles
// of other worlds), clipped by one generator.
struct ClippedFrame {
    explicit ClippedFrame(const std::vector<std::vector<UnwrappedTileID>>& sources) {
        for (const auto& ids : sources) {
            // A deque does not move its elements when it grows at the end. The tiles must outlive
            // the update calls, as spreadSpareBits later rewrites their clips.
            tiles.emplace_back();
            for (const UnwrappedTileID& id : ids) tiles.back().add(id);
            generator.update(tiles.back().refs());
        }
    }
    // For every tile of every source: which of the stencil values the drawn
    // masks leave (each clip's reference, and 0 where none is drawn) its
    // stencil test passes.
    std::vector<std::vector<bool>> passes() const {
        std::vector<uint8_t> values{0};
        // Results are stored by position and not by stencil value, so two frames with different
        // bit layouts can be compared, provided both list their clips in the same order.
        for (const auto& entry : generator.getClipIDs()) values.push_back(entry.second.reference);
        std::vector<std::vector<bool>> out;
        for (const Tiles& source : tiles)
            for (const auto& tile : source.render) {
                out.emplace_back();
                for (uint8_t v : values) out.back().push_back((v & tile->clip.mask) == (tile->clip.reference & tile->clip.mask));
            }
        return out;
    }
    std::deque<Tiles> tiles;
    ClipIDGenerator generator;
};

TEST(ClipIDs, SpareBitsKeepEachSourcesMasksWhileItsTileCountChanges) {
    const std::vector<UnwrappedTileID> chart = {U(4, 8, 5), U(4, 9, 5), U(4, 8, 6), U(4, 9, 6), U(4, 10, 5),
                                                U(4, 10, 6), U(4, 11, 5)};
    // The chart with one to seven tiles in, a world tile above it: the masks
    // stay 0b111 and 0b111000.
    for (std::size_t count = 1; count <= chart.size(); ++count) {
        SCOPED_TRACE(count);
        // Up to seven tiles plus the value 0 fit in three bits, so spreading lifts a count of 1
        // (one bit) or 3 (two bits) to the same three. The world tile gets the next three, and its
        // reference is 1 << 3.
        ClippedFrame frame({std::vector<UnwrappedTileID>(chart.begin(), chart.begin() + long(count)), {U(0, 0, 0)}});
        frame.generator.spreadSpareBits();
        EXPECT_EQ(frame.generator.getBitOffset(), 6);
        for (const auto& tile : frame.tiles[0].render) EXPECT_EQ(tile->clip.mask, 0b111);
        EXPECT_EQ(frame.tiles[1].render[0]->clip, (ClipID{0b111000, 0b1000}));
    }

    // A source of n tiles takes ceilLog2(n + 1) bits: {3, 3, 3, 1} is 2 + 2 + 2 + 1 = 7, which
    // leaves one spare bit of eight. Spreading widens a source up to three bits, so {1, 1, 1}
    // would need nine and stops at 8, while {8, 1} goes from 4 + 1 to 4 + 3.
    struct Case {
        const char* what;
        std::vector<std::size_t> tilesPerSource;
        uint8_t bitsBefore, bitsAfter;
    } cases[] = {
        {"no clipped source", {}, 0, 0},
        {"one tile", {1}, 1, 3},
        {"three sources of one tile", {1, 1, 1}, 3, 8},
        {"the spare bits run out", {3, 3, 3, 1}, 7, 8},
        {"eight bits taken", {7, 7, 3}, 8, 8},
        {"a source of eight tiles keeps its four bits", {8, 1}, 5, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<UnwrappedTileID>> sources;
        for (std::size_t n : c.tilesPerSource) {
            sources.emplace_back();
            // The row is the source's number, so no tile is shared between sources and no clip is
            // reused, which would lower the bit count.
            for (std::size_t i = 0; i < n; ++i) sources.back().push_back(U(5, uint32_t(i), uint32_t(sources.size())));
        }
        ClippedFrame compact(sources), spread(sources);
        EXPECT_EQ(spread.generator.getBitOffset(), c.bitsBefore);
        spread.generator.spreadSpareBits();
        EXPECT_EQ(spread.generator.getBitOffset(), c.bitsAfter);
        EXPECT_EQ(spread.passes(), compact.passes()) << "every test passes where it did";
    }
}

TEST(ClipIDs, SpreadBitsPassAndFailWhereTheCompactOnesDid) {
    // Overlapping tiles across sources and worlds: parents with some of
    // their children, a tile that two sources share, another world.
    const std::vector<std::vector<UnwrappedTileID>> sources = {
        {U(3, 2, 1), U(4, 4, 2), U(4, 5, 3), U(3, 0, 1, 1)},
        {U(3, 2, 1), U(2, 1, 0)},
        {U(4, 4, 2), U(5, 8, 4), U(5, 9, 5), U(3, 0, 1, 1)},
    };
    ClippedFrame compact(sources), spread(sources);
    spread.generator.spreadSpareBits();
    // Without this, equal pass tables would also result from a spread that changed nothing.
    EXPECT_GT(spread.generator.getBitOffset(), compact.generator.getBitOffset());
    EXPECT_LE(spread.generator.getBitOffset(), 8);
    EXPECT_EQ(spread.passes(), compact.passes());
    EXPECT_EQ(spread.generator.getClipIDs().size(), compact.generator.getClipIDs().size());
    for (const auto& entry : spread.generator.getClipIDs()) EXPECT_NE(entry.second.reference, 0);
}

TEST(ClipIDs, OverflowIsLoggedOncePerProcess) {
    int errors = 0;
    Log::setObserver(std::make_unique<ErrorLines>(errors));
    // A new generator for each frame shows that the once-only state outlives a generator. Five
    // sources of two tiles take ceilLog2(3) = 2 bits each, 10 together and more than the eight of
    // the stencil. An overflow earlier in this process would already have used up the one message.
    for (int frame = 0; frame < 2; ++frame) {
        ClipIDGenerator generator;
        for (int source = 0; source < 5; ++source) {
            Tiles tiles;
            tiles.add(U(4, uint32_t(source), 0));
            tiles.add(U(4, uint32_t(source), 1));
            generator.update(tiles.refs()); // two bits each
        }
        EXPECT_EQ(generator.getBitOffset(), 10);
    }
    Log::removeObserver();
    EXPECT_EQ(errors, 1);
}

TEST(TileMasks, UncoveredParts) {
    Tiles alone;
    RenderTile& solo = alone.add(U(4, 3, 5));
    updateTileMasks(alone.refs());
    EXPECT_EQ(*alone.tileOf(solo).mask, (TileMask{CanonicalTileID(0, 0, 0)}));

    Tiles one;
    RenderTile& parent = one.add(U(4, 3, 5));
    RenderTile& child = one.add(U(5, 7, 10));
    one.add(U(5, 6, 10, 1)); // another world copy
    one.add(U(5, 6, 11), false); // not in use
    updateTileMasks(one.refs());
    // Mask entries are relative to the tile. Tile 5/7/10 is the north-east quarter of 4/3/5 (7 - 2
    // * 3 = 1, 10 - 2 * 5 = 0), so 1/1/0 is missing and the other three remain. Neither the tile
    // in the other world nor the unused one takes a quarter away.
    EXPECT_EQ(*one.tileOf(parent).mask,
              (TileMask{CanonicalTileID(1, 0, 0), CanonicalTileID(1, 0, 1), CanonicalTileID(1, 1, 1)}));
    EXPECT_EQ(*one.tileOf(child).mask, (TileMask{CanonicalTileID(0, 0, 0)}));

    Tiles four;
    RenderTile& covered = four.add(U(4, 3, 5));
    for (const CanonicalTileID& c : CanonicalTileID(4, 3, 5).children()) four.add(UnwrappedTileID(0, c));
    updateTileMasks(four.refs());
    EXPECT_TRUE(four.tileOf(covered).mask->empty());
}

TEST(CrossFaded, StopsAndFades) {
    const std::map<float, std::string> stops{{10, "ten"}, {14, "fourteen"}};
    EXPECT_EQ(util::intervalStopValue(stops, 12.5f), "ten");
    EXPECT_EQ(util::intervalStopValue(stops, 14.0f), "fourteen");
    EXPECT_EQ(util::intervalStopValue(stops, 3.0f), "ten");
    EXPECT_EQ(util::intervalStopValue(std::map<float, std::string>{}, 3.0f), "");

    const style::CameraFunction<std::string> function(style::IntervalStops<std::string>{stops});
    const TimePoint now = TimePoint() + 100s;

    // 13.5 is above the last whole zoom 13, which counts as zooming in: the old value is looked up
    // one zoom lower, at 12.5, and drawn at scale 2. Ten seconds are far beyond the 300 ms fade,
    // so t is 1.
    PropertyEvaluationParameters p{13.5f, now, {13.0f, now - 10s}, 300ms};
    Faded<std::string> f = CrossFadedPropertyEvaluator<std::string>(p, "").evaluate(function);
    EXPECT_EQ(f.from, "ten"); // 12.5
    EXPECT_EQ(f.to, "ten");   // 13.5
    EXPECT_FLOAT_EQ(f.fromScale, 2);
    EXPECT_FLOAT_EQ(f.toScale, 1);
    EXPECT_FLOAT_EQ(f.t, 1);

    // Zooming out (or steady) shows the next zoom's value fading.
    p.zoomHistory.lastIntegerZoom = 14;
    f = CrossFadedPropertyEvaluator<std::string>(p, "").evaluate(function);
    EXPECT_EQ(f.from, "fourteen"); // 14.5
    EXPECT_FLOAT_EQ(f.fromScale, 0.5f);
    EXPECT_FLOAT_EQ(f.t, 1);

    // Zero fade: no fading in either direction.
    p.defaultFadeDuration = Duration::zero();
    EXPECT_FLOAT_EQ(CrossFadedPropertyEvaluator<std::string>(p, "").evaluate(function).t, 1);
    // Zooming out half-way through the fade at fraction 0.5.
    p.defaultFadeDuration = 300ms;
    p.zoomHistory.lastIntegerZoomTime = now - 150ms;
    // 150 of 300 ms have passed: the half of the fade that is left, times the zoom fraction 0.5,
    // taken from 1 gives 0.75.
    EXPECT_FLOAT_EQ(CrossFadedPropertyEvaluator<std::string>(p, "").evaluate(function).t, 1 - 0.5f * 0.5f);
    p.defaultFadeDuration = Duration::zero();
    p.zoomHistory.lastIntegerZoom = 13;
    EXPECT_FLOAT_EQ(CrossFadedPropertyEvaluator<std::string>(p, "").evaluate(function).t, 1);

    // Half-way through the fade while zooming in.
    p.defaultFadeDuration = 300ms;
    p.zoomHistory.lastIntegerZoomTime = now - 150ms;
    // Zooming in starts at the zoom fraction 0.5 and adds the elapsed half of the remaining 0.5,
    // which gives 0.75.
    EXPECT_FLOAT_EQ(CrossFadedPropertyEvaluator<std::string>(p, "").evaluate(function).t, 0.5f + 0.5f * 0.5f);

    // Constants and the default value.
    p.z = 12;
    p.zoomHistory = {12, now - 10s};
    f = CrossFadedPropertyEvaluator<std::string>(p, "dflt").evaluate(style::PropertyValue<std::string>("c"));
    EXPECT_EQ(f.from, "c");
    EXPECT_EQ(f.to, "c");
    EXPECT_FLOAT_EQ(f.t, 1);
    f = CrossFadedPropertyEvaluator<std::string>(p, "dflt").evaluate(style::PropertyValue<std::string>());
    EXPECT_EQ(f.to, "dflt");

    // Dash arrays take the same road.
    const Faded<std::vector<float>> dash =
        CrossFadedPropertyEvaluator<std::vector<float>>(p, {}).evaluate(
            style::PropertyValue<std::vector<float>>(std::vector<float>{2, 1}));
    EXPECT_EQ(dash.to, (std::vector<float>{2, 1}));
}
