// The symbol bucket's vertex formats and segments, the symbol paint records
// and the labels' fade history.

#include "engine/symbols/quads.hpp"
#include "engine/symbols/symbol_bucket.hpp"
#include "engine/symbols/symbol_paint.hpp"
#include "engine/symbols/symbol_projection.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace navgl;

namespace {

// Builds a quad from its top-left and bottom-right corners, with y growing downwards. The texture
// rectangle holds x, y, width and height, so the far corner reads 10 + 8 = 18 and 20 + 9 = 29.
SymbolQuad quad(float x0, float y0, float x1, float y1) {
    SymbolQuad q;
    q.tl = {x0, y0};
    q.tr = {x1, y0};
    q.bl = {x0, y1};
    q.br = {x1, y1};
    q.tex = {{10, 20, 8, 9}};
    return q;
}

} // namespace

TEST(SymbolBucket, QuadVertices) {
    SymbolBucketPart part;
    PlacedLabel label;
    SymbolQuad q = quad(-0.5f, -0.5f, 0.5f, 1.0f);
    q.glyphOffset = {7, 0.25f};
    // The sizes and the zoom are kept in tenths with the rest cut off: 12.34 becomes 123, 20
    // becomes 200 and 14.57 becomes 145.
    part.addQuad(q, {{100.9f, -3.7f}}, 12.34f, 20, 14.57f, label);
    ASSERT_EQ(part.vertices.size(), 4u);
    const SymbolVertex& tl = part.vertices[0];
    const SymbolVertex& br = part.vertices[3];
    EXPECT_EQ(tl.x, 100) << "truncated toward zero";
    EXPECT_EQ(tl.y, -3);
    // Only the vertical glyph offset enters the vertex. Here x is −0.5 × 64 = −32 without the 7,
    // which goes to the label's glyphOffsets instead.
    EXPECT_EQ(tl.offsetX, -32);
    EXPECT_EQ(tl.offsetY, -16) << "(−0.5 + 0.25) × 64";
    EXPECT_EQ(br.offsetX, 32);
    EXPECT_EQ(br.offsetY, 80);
    EXPECT_EQ(tl.texX, 10);
    EXPECT_EQ(br.texX, 18);
    EXPECT_EQ(br.texY, 29);
    EXPECT_EQ(tl.minSize, 123);
    EXPECT_EQ(tl.maxSize, 200);
    EXPECT_EQ(part.dynamicVertices[0].packed, 145.0f);
    // Both triangles share the edge between vertices 1 and 2, so four vertices and six indices
    // cover the quad.
    EXPECT_EQ(part.triangles, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));
    EXPECT_EQ(label.glyphOffsets, (std::vector<float>{7}));
}

// Placement zooms are clamped before their tenths go into a byte, so a zoom
// past 25.5 never wraps round to a low zoom, nor a negative one to a high.
TEST(SymbolBucket, PackedPlacementZooms) {
    // The packed value is an angle byte times 256 plus the zoom's tenths. A full turn spans 255
    // steps: pi gives 127.5, cut to 127, and −pi/2 counts as three quarters of a turn, 191.25, cut
    // to 191.
    const struct {
        float angle, zoom, packed;
    } cases[] = {
        {0, 14.57f, 145},          {0, 0, 0},       {0, -3, 0},   {0, 25.5f, 255},
        {0, 30, 255},              {0, std::nanf(""), 0},         {float(M_PI), 10, 127 * 256 + 100},
        {float(-M_PI / 2), 1, 191 * 256 + 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packDynamicValue(c.angle, c.zoom), c.packed) << c.angle << " " << c.zoom;
    }
}

TEST(SymbolBucket, SegmentsStayBelowTheIndexLimit) {
    SymbolBucketPart part;
    PlacedLabel label;
    const SymbolQuad q = quad(0, 0, 1, 1);
    // 16384 quads need 65536 vertices, so 16383 of them fill the first segment and the last one
    // opens the second.
    for (int i = 0; i < 16384; ++i) part.addQuad(q, {{0, 0}}, 0, 0, 0, label);
    ASSERT_EQ(part.segments.size(), 2u) << "65532 + 4 exceeds 65535";
    EXPECT_EQ(part.segments[0].vertexLength, 65532u);
    EXPECT_EQ(part.segments[1].vertexOffset, 65532u);
    // The segments share one index array with six entries to a quad, so the second starts at 16383
    // × 6 = 98298.
    EXPECT_EQ(part.segments[1].indexOffset, 16383u * 6);
    EXPECT_EQ(part.triangles[16383 * 6], 0) << "indices restart in each segment";
}

TEST(SymbolBucket, LinearSamplingFollowsTheIconSize) {
    SymbolLayerPaint paint{{"a", {SymbolGroupPaint{}, SymbolGroupPaint{}}}};
    const style::DataDrivenPropertyValue<float> textSize;
    const style::DataDrivenPropertyValue<float> constant = 2.0f;
    const style::DataDrivenPropertyValue<float> byZoom =
        style::CameraFunction<float>(style::ExponentialStops<float>({{0, 1}, {10, 2}}));
    EXPECT_FALSE(SymbolBucket({}, paint, textSize, constant, 5, false, false).iconsNeedLinearSampling);
    // With the same constant size as above, the last flag alone turns linear sampling on.
    EXPECT_TRUE(SymbolBucket({}, paint, textSize, constant, 5, false, true).iconsNeedLinearSampling);
    // A size that changes with the zoom needs linear sampling even with the flag off.
    EXPECT_TRUE(SymbolBucket({}, paint, textSize, byZoom, 5, false, false).iconsNeedLinearSampling);
    SymbolBucket empty({}, paint, textSize, constant, 5, false, false);
    EXPECT_FALSE(empty.hasData());
    // Binders come from the paint map, one per layer, so they exist before the first quad is
    // added.
    EXPECT_EQ(empty.layerBinders.size(), 1u);
}

TEST(SymbolPaint, GroupsDecideVisibilityAndParts) {
    using P = style::SymbolPaintProperties;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*edit)(P&);
        bool icon, text, textHalo;
    };
    const Case cases[] = {
        {"defaults: black, no halo", [](P&) {}, true, true, false},
        {"all colours transparent",
         [](P& p) {
             p.IconColor.value = Color::transparent();
             p.TextColor.value = Color::transparent();
         },
         false, false, false},
        {"icon opacity 0, text visible", [](P& p) { p.IconOpacity.value = 0.0f; }, false, true, false},
        {"halo colour set, width 0",
         [](P& p) { p.TextHaloColor.value = Color::white(); }, true, true, false},
        {"halo by a function, width 2",
         [](P& p) {
             // A source function has no value until a feature is known, so evaluation for the
             // layer can't rule the halo out as transparent.
             p.TextHaloColor.value = style::SourceFunction<Color>("c", style::IdentityStops<Color>());
             p.TextHaloWidth.value = 2.0f;
         },
         true, true, true},
        {"transparent text, halo by a function of width 0",
         [](P& p) {
             // The halo's colour alone keeps the text group visible, while hasHalo also asks for a
             // width above zero. The two answers therefore differ here.
             p.TextColor.value = Color::transparent();
             p.TextHaloColor.value = style::SourceFunction<Color>("c", style::IdentityStops<Color>());
         },
         true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh defaults for each case, so one edit can't leak into the next.
        P paint;
        c.edit(paint);
        const SymbolPaintEvaluated e = evaluateSymbolPaint(paint, 10);
        EXPECT_EQ(e.icon.isVisible(), c.icon);
        EXPECT_EQ(e.text.isVisible(), c.text);
        EXPECT_EQ(e.text.hasHalo(), c.textHalo);
    }
}

// The fade history on an injected clock: entries fade over the duration
// after the camera zoom crosses them.
TEST(LabelFade, FadesOverTheDurationOnTheCallersClock) {
    using namespace std::chrono_literals;
    const Duration fade = 300ms;
    LabelFadeHistory history;
    TimePoint t0{};
    // The first record has nothing to fade from, so entries up to 5.25 × 10, cut to 52, are opaque
    // at once and those above are clear.
    history.record(t0, 5.25f, fade);
    EXPECT_EQ(history.opacity(52), 255);
    EXPECT_EQ(history.opacity(53), 0);
    EXPECT_TRUE(history.isVisible(5.2f));
    EXPECT_FALSE(history.isVisible(5.9f));

    // The gap is longer than the fade on purpose: time that passed before the crossing was
    // recorded must not count towards it.
    const TimePoint t1 = t0 + 1s;
    history.record(t1, 6.0f, fade);
    EXPECT_EQ(history.opacity(55), 0) << "the fade starts now";
    EXPECT_TRUE(history.needsAnimation(fade));
    history.record(t1 + 150ms, 6.0f, fade);
    // Half of the 300 ms has passed: 255 × 150 / 300 = 127.5, cut to 127. A partly faded entry
    // already counts as visible.
    EXPECT_EQ(history.opacity(55), 127);
    EXPECT_TRUE(history.isVisible(5.9f));
    history.record(t1 + 300ms, 6.0f, fade);
    EXPECT_EQ(history.opacity(60), 255);
    EXPECT_FALSE(history.needsAnimation(fade));

    // Zooming out fades the entries above the new zoom from where they are.
    history.record(t1 + 1s, 5.0f, fade);
    history.record(t1 + 1s + 75ms, 5.0f, fade);
    // 75 of 300 ms take away 255 × 0.25 = 63.75, cut to 63. Entry 50 is not above the new zoom and
    // stays opaque.
    EXPECT_EQ(history.opacity(55), 255 - 63);
    EXPECT_EQ(history.opacity(50), 255);
}

// Zooms beyond the table never index outside it.
TEST(LabelFade, ZoomsOutsideTheTableAreClamped) {
    LabelFadeHistory history;
    history.record(TimePoint{}, -0.04f, Duration(0));
    EXPECT_EQ(history.opacity(0), 255);
    EXPECT_EQ(history.opacity(1), 0);
    // No time has passed and the duration is zero, yet the entries up to the clamped zoom must
    // turn opaque at once.
    history.record(TimePoint{}, 40.0f, Duration(0));
    EXPECT_EQ(history.opacity(255), 255);
    // The table has 256 entries. 25.6 would index 256, one past the end, and converting NaN or a
    // value too large for the integer type is undefined in C++, so clamping has to come before the
    // conversion.
    for (float z : {-1.0f, 25.5f, 25.6f, 1e9f, std::nanf("")}) EXPECT_EQ(fadeIndex(z) < 256, true) << z;
    EXPECT_EQ(fadeIndex(25.6f), 255u);
    EXPECT_EQ(fadeIndex(-1.0f), 0u);
    EXPECT_TRUE(history.isVisible(30.0f));
}
