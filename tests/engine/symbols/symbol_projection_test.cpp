// Per-frame projection of line labels: glyphs laid along the projected line,
// flipped to stay upright, hidden when off screen, not yet faded in, or
// without room on their line; and the label-plane matrices.

#include "engine/symbols/symbol_projection.hpp"

#include "engine/camera/transform.hpp"
#include "tests/engine/tiles/fake_tile.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;

namespace {

class AllVisible final : public LabelFadeSource {
public:
    bool isVisible(float zoom) const override { return zoom <= visibleUpTo; }
    void bind(gl::Context&, uint8_t) override {}
    int32_t firstHiddenEntry() const override { return int32_t(fadeIndex(visibleUpTo)) + 1; }
    float visibleUpTo = 25.5f;
};

// A 1024 × 512 view over tile 0/0/0 at zoom 1 (the least zoom that fills
// its width): 8 tile units a pixel, the tile's width across the view.
struct Frame {
    TransformState state = test::cameraAt({1024, 512}, 0, 0, 0);
    mat4 tileMatrix;
    SymbolDrawValues values;
    std::unique_ptr<SymbolSizeBinder> size = SymbolSizeBinder::create(0, 24.0f, 16);
    AllVisible fade;
    Frame() {
        state.matrixFor(tileMatrix, UnwrappedTileID(0, 0, 0));
        mat4 projection;
        state.getProjMatrix(projection);
        matrix::multiply(tileMatrix, projection, tileMatrix);
        values.pitchAlignment = style::AlignmentType::Map;
        values.rotationAlignment = style::AlignmentType::Map;
        values.keepUpright = true;
    }
    std::vector<SymbolDynamicVertex> run(const std::vector<PlacedLabel>& labels) {
        std::vector<SymbolDynamicVertex> out{{1, 2, 3}};
        updateLineLabelVertices(out, labels, tileMatrix, values, 0, *size, state, fade);
        return out;
    }
};

PlacedLabel lineLabel(GeometryCoordinates line, std::array<float, 2> anchor, std::vector<float> offsets) {
    PlacedLabel l;
    l.line = std::move(line);
    l.anchorPoint = anchor;
    l.segment = 0;
    l.lowerSize = l.upperSize = 24;
    l.placementZoom = 0;
    l.glyphOffsets = std::move(offsets);
    return l;
}

bool hidden(const SymbolDynamicVertex& v) { return std::isinf(v.x) && v.x < 0 && std::isinf(v.y); }
int angleByte(const SymbolDynamicVertex& v) { return int(v.packed) / 256; }

} // namespace

TEST(SymbolProjection, GlyphsFollowTheLine) {
    Frame f;
    const auto out = f.run({lineLabel({{2000, 4096}, {6000, 4096}}, {{4096, 4096}}, {-10, 0, 10})});
    ASSERT_EQ(out.size(), 12u) << "four vertices a glyph, the old list replaced";
    // Map-pitched labels live in tile pixels: 8 tile units a pixel, so the
    // anchor is at 512 and the glyphs 10 pixels apart along the line.
    EXPECT_NEAR(out[0].x, 502, 1e-3);
    EXPECT_NEAR(out[4].x, 512, 1e-3);
    EXPECT_NEAR(out[8].x, 522, 1e-3);
    for (const auto& v : out) EXPECT_NEAR(v.y, 512, 1e-3);
    EXPECT_EQ(angleByte(out[0]), 0);
    EXPECT_EQ(angleByte(out[8]), 0);
}

TEST(SymbolProjection, RightToLeftLinesFlipToStayUpright) {
    Frame f;
    const auto out = f.run({lineLabel({{6000, 4096}, {2000, 4096}}, {{4096, 4096}}, {-10, 0, 10})});
    ASSERT_EQ(out.size(), 12u);
    EXPECT_LT(out[0].x, out[8].x) << "read left to right after the flip";
    EXPECT_EQ(angleByte(out[0]), 0) << "upright, not turned by pi";

    f.values.keepUpright = false;
    const auto upsideDown = f.run({lineLabel({{6000, 4096}, {2000, 4096}}, {{4096, 4096}}, {-10, 0, 10})});
    EXPECT_GT(upsideDown[0].x, upsideDown[8].x);
    EXPECT_EQ(angleByte(upsideDown[0]), 127);
}

TEST(SymbolProjection, LabelsAreHiddenWhenTheyCannotShow) {
    struct Case {
        const char* name;
        PlacedLabel label;
        float visibleUpTo;
        bool shown;
    };
    // Screen x of tile x: x / 8. The clip box reaches 256 pixels past the view.
    const Case cases[] = {
        {"300 px left of the view", lineLabel({{-5000, 4096}, {1000, 4096}}, {{-2400, 4096}}, {0, 5}), 25.5f,
         false},
        {"200 px left of the view", lineLabel({{-5000, 4096}, {2000, 4096}}, {{-1600, 4096}}, {0, 5}), 25.5f,
         true},
        {"not faded in yet", lineLabel({{2000, 4096}, {6000, 4096}}, {{4096, 4096}}, {0, 5}), -1, false},
        {"first glyph before the line's start", lineLabel({{4000, 4096}, {6000, 4096}}, {{4096, 4096}}, {-30, 0, 5}),
         25.5f, false},
        {"last glyph past the line's end", lineLabel({{2000, 4096}, {4200, 4096}}, {{4096, 4096}}, {0, 5, 30}),
         25.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f;
        f.fade.visibleUpTo = c.visibleUpTo;
        const auto out = f.run({c.label});
        ASSERT_EQ(out.size(), c.label.glyphOffsets.size() * 4);
        for (const auto& v : out) EXPECT_EQ(hidden(v), !c.shown);
    }
}

TEST(SymbolProjection, LabelPlaneMatrices) {
    Frame f;
    // Viewport-pitched: tile units to screen pixels and back to GL units.
    const mat4 plane = labelPlaneMatrix(f.tileMatrix, false, false, f.state, 16);
    const ProjectedPoint p = projectToPlane(4096, 4096, plane);
    EXPECT_NEAR(p.x, 512, 1e-6);
    EXPECT_NEAR(p.y, 256, 1e-6);
    EXPECT_DOUBLE_EQ(f.state.getZoom(), 1.0);
    const mat4 gl = glCoordMatrix(f.tileMatrix, false, false, f.state, 16);
    const ProjectedPoint g = projectToPlane(p.x, p.y, gl);
    EXPECT_NEAR(g.x, 0, 1e-6);
    EXPECT_NEAR(g.y, 0, 1e-6);
    // Map-pitched: the label plane is the tile plane in pixels.
    const ProjectedPoint m = projectToPlane(4096, 8192, labelPlaneMatrix(f.tileMatrix, true, true, f.state, 16));
    EXPECT_NEAR(m.x, 256, 1e-9);
    EXPECT_NEAR(m.y, 512, 1e-9);
    EXPECT_FLOAT_EQ(pixelsToTileUnitsAt(2.0, 1), 8.0f);
}
