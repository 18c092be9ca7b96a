// Symbol layers drawn through the renderer on Mesa's software renderer: a
// label in DejaVu Sans glyphs (the glyph range fixture) and an icon cut from
// a sprite sheet, each at its anchor; icons thinned by their collisions,
// those placed for deeper zooms costing no fragment. The pictures are saved
// as PNG in the test output folder.

#include "renderer_support.hpp"

#include "engine/renderer/renderer.hpp"
#include "engine/symbols/glyph_pbf.hpp"
#include "engine/symbols/sprite_parser.hpp"
#include "engine/symbols/symbol_layout.hpp"
#include "tests/engine/symbols/symbol_layout_fixtures.hpp"
#include "tests/support/headless_view.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace navgl;
using namespace rendertest;
using qovtest::Rgba;

namespace {

const FontStack dejaVu{"Noto Sans Regular"}; // the fixture's stack name; DejaVu Sans glyphs

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

GlyphMap fixtureGlyphs() {
    GlyphMap map;
    const std::string data = readFile(std::string(QOV_SOURCE_DIR) + "/tests/data/symbols/glyphs/Noto Sans Regular/0-255.pbf");
    Glyphs& glyphs = map[dejaVu];
    for (Glyph& g : parseGlyphPBF({0, 255}, data)) {
        const GlyphID id = g.id;
        glyphs[id] = std::make_shared<const Glyph>(std::move(g));
    }
    return map;
}

// A 16 × 16 sprite of one opaque red icon with a blue centre.
ImageMap spriteImages() {
    PremultipliedImage sheet({16, 16});
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            uint8_t* p = sheet.data.get() + (y * 16 + x) * 4;
            const bool centre = x >= 6 && x < 10 && y >= 6 && y < 10;
            p[0] = centre ? 0 : 255;
            p[1] = 0;
            p[2] = centre ? 255 : 0;
            p[3] = 255;
        }
    }
    ImageMap images;
    for (auto& image : parseSpriteIndex(sheet, R"({"buoy":{"x":0,"y":0,"width":16,"height":16,"pixelRatio":1}})")) {
        images.emplace(image->getID(), image->baseImpl);
    }
    return images;
}

int16_t px(int pixel) { return int16_t(pixel * 16); }

// The samples that passed while `draw` ran (GL_SAMPLES_PASSED): the
// fragments the draw shaded, every one of which passes here (no depth or
// stencil test rejects a symbol's).
template <class Draw>
GLuint samplesPassedIn(Draw&& draw) {
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    GLuint query = 0;
    gl->glGenQueries(1, &query);
    constexpr GLenum kSamplesPassed = 0x8914;
    gl->glBeginQuery(kSamplesPassed, query);
    draw();
    gl->glEndQuery(kSamplesPassed);
    GLuint samples = 0;
    gl->glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    gl->glDeleteQueries(1, &query);
    return samples;
}

// One frame at `zoom` of a symbol layer of buoy icons at the given pixels
// (zoom 0), thinned by their collisions; a renderer of its own, so that the
// labels' fading starts at this zoom.
struct IconFrame {
    PremultipliedImage image;
    GLuint samples = 0;
};
IconFrame drawIcons(qovtest::HeadlessView& view, const std::vector<std::pair<int, int>>& pixels, double zoom) {
    Renderer renderer(view.context(), 1.0f);
    TileSet chart{"chart"};
    renderer.addSource(chart.source);
    const TransformState state = test::cameraAt({512, 512}, 0, 0, zoom);
    auto impl = makeMutable<style::SymbolLayer::Impl>("buoys", "chart");
    impl->sourceLayer = "marks";
    impl->layout.IconImage = std::string("{kind}");
    const Immutable<style::SymbolLayer::Impl> layer(std::move(impl));
    std::vector<testfix::StubFeatureData> features;
    for (const auto& p : pixels) {
        testfix::StubFeatureData icon = testfix::point(px(p.first), px(p.second), "");
        icon.properties["kind"] = std::string("buoy");
        features.push_back(std::move(icon));
    }
    ImageDependencies imageDeps;
    GlyphDependencies glyphDeps;
    SymbolLayout layout({OverscaledTileID(0, 0, 0), false, 1.0f}, {SymbolLayerMember{layer, {}, {}}},
                        std::make_unique<testfix::StubLayer>(std::move(features)), imageDeps, glyphDeps);
    chart.add(U(0, 0, 0)).buckets["buoys"] =
        testfix::placeWithAtlases(layout, {}, spriteImages(), state.getCameraToCenterDistance());
    IconFrame frame;
    frame.samples = samplesPassedIn([&] { renderer.render(RenderFrame{state, {layer}}); });
    frame.image = view.read();
    return frame;
}

bool samePixels(const PremultipliedImage& a, const PremultipliedImage& b) {
    return a.size == b.size && std::memcmp(a.data.get(), b.data.get(), a.bytes()) == 0;
}

// Inked (opaque) pixels of the 16 x 16 icon box centred on (x, y).
int inkedAround(const PremultipliedImage& image, int x, int y) {
    int inked = 0;
    for (int dy = -8; dy < 8; ++dy)
        for (int dx = -8; dx < 8; ++dx) inked += qovtest::pixel(image, uint32_t(x + dx), uint32_t(y + dy))[3] == 255;
    return inked;
}

} // namespace

TEST(SymbolPixels, LabelAndIconAtTheirAnchors) {
    qovtest::HeadlessView view(512, 512);
    Renderer renderer(view.context(), 1.0f);
    TileSet chart{"chart"};
    renderer.addSource(chart.source);
    const TransformState state = test::cameraAt({512, 512}, 0, 0, 0);

    auto impl = makeMutable<style::SymbolLayer::Impl>("labels", "chart");
    impl->sourceLayer = "marks";
    impl->layout.TextField = std::string("{name}");
    impl->layout.TextFont = dejaVu;
    impl->layout.TextSize = 24.0f;
    impl->layout.IconImage = std::string("{kind}");
    const Immutable<style::SymbolLayer::Impl> layer(std::move(impl));

    testfix::StubFeatureData icon = testfix::point(px(384), px(384), "");
    icon.properties["kind"] = std::string("buoy");
    ImageDependencies imageDeps;
    GlyphDependencies glyphDeps;
    SymbolLayout layout({OverscaledTileID(0, 0, 0), false, 1.0f}, {SymbolLayerMember{layer, {}, {}}},
                        std::make_unique<testfix::StubLayer>(
                            std::vector<testfix::StubFeatureData>{testfix::point(px(128), px(160), "WRECK"), icon}),
                        imageDeps, glyphDeps);
    EXPECT_EQ(glyphDeps.at(dejaVu), (GlyphIDs{u'C', u'E', u'K', u'R', u'W'}));
    const GlyphMap glyphs = fixtureGlyphs();
    GlyphAtlas glyphAtlas = makeGlyphAtlas(glyphs);
    const ImageMap images = spriteImages();
    ImageAtlas iconAtlas = makeImageAtlas(images);
    layout.prepare(glyphs, glyphAtlas.positions, images, iconAtlas.positions);
    PlacementConfig config;
    config.cameraToCenterDistance = config.cameraToTileDistance = state.getCameraToCenterDistance();
    CollisionTile collision(config);
    std::unique_ptr<SymbolBucket> bucket = layout.place(collision);
    ASSERT_TRUE(bucket->hasTextData());
    ASSERT_TRUE(bucket->hasIconData());
    bucket->glyphAtlasImage = std::make_shared<const AlphaImage>(std::move(glyphAtlas.image));
    bucket->iconAtlasImage = std::make_shared<const PremultipliedImage>(std::move(iconAtlas.image));
    chart.add(U(0, 0, 0)).buckets["labels"] = std::move(bucket);

    renderer.render(RenderFrame{state, {layer}});
    const PremultipliedImage image = view.read();
    view.save(image, "symbol-label-and-icon.png");

    // The icon: 16 pixels square centred on (384, 384), blue in its middle.
    EXPECT_EQ(qovtest::pixel(image, 384, 384), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(qovtest::pixel(image, 379, 389), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(qovtest::pixel(image, 392, 384)[3], 0) << "right of the icon";
    EXPECT_EQ(qovtest::pixel(image, 384, 375)[3], 0) << "above the icon";

    // The label: dark glyph pixels within a band around (128, 160), none far
    // from it.
    int inked = 0, left = 512, right = 0, top = 512, bottom = 0;
    for (int y = 120; y <= 200; ++y) {
        for (int x = 40; x <= 216; ++x) {
            if (qovtest::pixel(image, x, y)[3] > 128) {
                ++inked;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_GT(inked, 100);
    EXPECT_NEAR((left + right) / 2.0, 128, 4) << left << " … " << right << ": centred on the anchor";
    EXPECT_NEAR((top + bottom) / 2.0, 160, 4) << top << " … " << bottom << ": centred on the anchor";
    EXPECT_NEAR(bottom - top, 17, 3) << "capitals of a 24-pixel font";
    EXPECT_GT(right - left, 60) << "five glyphs of a 24-pixel font";
    EXPECT_LT(right - left, 110);
    for (int x = 0; x < 512; x += 8) EXPECT_EQ(qovtest::pixel(image, x, 60)[3], 0) << x;
    const Rgba ink = qovtest::pixel(image, 128, 160);
    EXPECT_EQ(ink[0], ink[1]) << "black text: grey levels only";
}

// Two icons 12 pixels apart at zoom 0: the second one's box (16 pixels and
// the 2-pixel padding) clears the first only from zoom 0.74 on, so its quad
// is in the bucket but faded out below that zoom. There it shades no
// fragment and changes no pixel: the frame equals the one without it, in
// pixels and in samples. At zoom 0.9 it shows.
TEST(SymbolPixels, AnIconPlacedForADeeperZoomCostsNoFragmentUntilItShows) {
    qovtest::HeadlessView view(512, 512);
    const std::vector<std::pair<int, int>> one{{128, 256}}, two{{128, 256}, {140, 256}};
    const IconFrame alone = drawIcons(view, one, 0);
    const IconFrame thinned = drawIcons(view, two, 0);
    view.save(thinned.image, "symbol-icons-thinned-z0.png");
    EXPECT_EQ(inkedAround(alone.image, 128, 256), 256);
    EXPECT_TRUE(samePixels(thinned.image, alone.image));
    EXPECT_GT(alone.samples, 0u);
    EXPECT_EQ(thinned.samples, alone.samples) << "the faded icon's fragments were shaded";

    // Zoomed in far enough, the second shows too, 12 x 2^0.9 pixels right
    // of the first (the view's centre column 256 stays).
    const IconFrame aloneDeeper = drawIcons(view, one, 0.9);
    const IconFrame deeper = drawIcons(view, two, 0.9);
    view.save(deeper.image, "symbol-icons-thinned-z0.9.png");
    const double scale = std::pow(2.0, 0.9);
    const int first = int(std::lround(256 + (128 - 256) * scale));
    const int second = int(std::lround(256 + (140 - 256) * scale));
    EXPECT_EQ(inkedAround(aloneDeeper.image, second, 256), 0);
    EXPECT_GT(inkedAround(deeper.image, first, 256), 200);
    EXPECT_GT(inkedAround(deeper.image, second, 256), 200);
    EXPECT_GT(deeper.samples, aloneDeeper.samples + 200);
}
