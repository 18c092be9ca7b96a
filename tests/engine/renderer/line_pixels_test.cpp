// Line, circle and tile debug drawing through the renderer on Mesa's
// software renderer, with pixel checks; the pictures are saved as PNG in
// the test output folder.

#include "renderer_support.hpp"

#include "engine/renderer/circle_bucket.hpp"
#include "engine/renderer/line_bucket.hpp"
#include "engine/renderer/render_circle_layer.hpp"
#include "engine/renderer/render_line_layer.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/symbols/image_manager.hpp"
#include "tests/support/headless_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace navgl;
using namespace rendertest;
using qovtest::Rgba;

namespace {

struct TestFeature : GeometryTileFeature {
    explicit TestFeature(FeatureType type_) : type(type_) {}
    FeatureType getType() const override { return type; }
    std::optional<Value> getValue(const std::string&) const override { return std::nullopt; }
    PropertyMap getProperties() const override { return {}; }
    std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
    GeometryCollection getGeometries() const override { return {}; }
    FeatureType type;
};

// A 512 x 512 view at zoom 0 shows tile 0/0/0 exactly: 16 tile units a pixel.
struct Scene {
    explicit Scene(TransformState state_ = test::cameraAt({512, 512}, 0, 0, 0)) : state(state_) {
        renderer.addSource(chart.source);
    }
    PremultipliedImage draw(const std::vector<Immutable<style::Layer::Impl>>& layers, const std::string& png,
                            uint32_t debug = MapDebugOptions::NoDebug) {
        RenderFrame frame{state, layers};
        frame.debugOptions = debug;
        renderer.render(frame);
        PremultipliedImage image = view.read();
        view.save(image, png);
        return image;
    }
    qovtest::HeadlessView view{512, 512};
    TileSet chart{"chart"};
    Renderer renderer{view.context(), 1.0f};
    TransformState state;
};

int16_t px(double pixel) {
    return int16_t(std::lround(pixel * 16));
}

Immutable<style::LineLayer::Impl> lineLayer(const std::string& id, style::LineCapType cap, style::LineJoinType join,
                                            const std::function<void(style::LinePaintProperties&)>& edit) {
    auto impl = makeMutable<style::LineLayer::Impl>(id, "chart");
    impl->layout.LineCap = cap;
    impl->layout.LineJoin = join;
    edit(impl->paint);
    return Immutable<style::LineLayer::Impl>(std::move(impl));
}

std::unique_ptr<LineBucket> lineBucket(const Immutable<style::LineLayer::Impl>& impl,
                                       const std::vector<GeometryCoordinates>& lines, float zoom = 0) {
    RenderLineLayer layer(impl);
    PropertyEvaluationParameters parameters;
    parameters.z = zoom;
    layer.evaluate(parameters);
    auto bucket = layer.createBucket(1, zoom);
    for (const auto& l : lines) bucket->addFeature(TestFeature(FeatureType::LineString), {l});
    return bucket;
}

bool filled(const PremultipliedImage& image, int x, int y) {
    return qovtest::pixel(image, uint32_t(x), uint32_t(y))[3] > 200;
}
bool empty(const PremultipliedImage& image, int x, int y) {
    return qovtest::pixel(image, uint32_t(x), uint32_t(y))[3] < 40;
}

} // namespace

TEST(LinePixels, MiterBevelAndRoundJoins) {
    Scene scene;
    using style::LineJoinType;
    const LineJoinType joins[] = {LineJoinType::Miter, LineJoinType::Bevel, LineJoinType::Round};
    std::vector<Immutable<style::Layer::Impl>> layers;
    auto& tile = scene.chart.add(U(0, 0, 0));
    for (int k = 0; k < 3; ++k) {
        const auto impl = lineLayer("join" + std::to_string(k), style::LineCapType::Butt, joins[k],
                                    [](style::LinePaintProperties& p) {
                                        p.LineColor.value = Color::red();
                                        p.LineWidth.value = 40.0f;
                                    });
        // An L: right along y = 100, then down; the outer corner points up
        // and right from (120 + 170k, 100).
        const double x = 120 + 170 * k;
        tile.buckets[impl->id] = lineBucket(impl, {{{px(x - 100), px(100)}, {px(x), px(100)}, {px(x), px(220)}}});
        layers.push_back(impl);
    }
    const PremultipliedImage image = scene.draw(layers, "line-joins-miter-bevel-round.png");
    for (int k = 0; k < 3; ++k) {
        const int x = 120 + 170 * k;
        EXPECT_TRUE(filled(image, x - 50, 100)) << "arm of join " << k;
        EXPECT_TRUE(filled(image, x + 6, 94)) << "corner of join " << k;
    }
    // 17 px out along the corner's diagonal: inside the round join, beyond
    // the bevel's cut at 14 px; 25 px out only the miter's point.
    EXPECT_TRUE(filled(image, 120 + 12, 88)) << "miter";
    EXPECT_TRUE(filled(image, 120 + 18, 82)) << "miter point";
    EXPECT_TRUE(empty(image, 290 + 12, 88)) << "bevel cut";
    EXPECT_TRUE(empty(image, 290 + 18, 82)) << "bevel cut";
    EXPECT_TRUE(filled(image, 460 + 12, 88)) << "round join";
    EXPECT_TRUE(empty(image, 460 + 18, 82)) << "round join";
}

TEST(LinePixels, ButtRoundAndSquareCaps) {
    Scene scene;
    using style::LineCapType;
    const LineCapType caps[] = {LineCapType::Butt, LineCapType::Round, LineCapType::Square};
    std::vector<Immutable<style::Layer::Impl>> layers;
    auto& tile = scene.chart.add(U(0, 0, 0));
    for (int k = 0; k < 3; ++k) {
        const auto impl = lineLayer("cap" + std::to_string(k), caps[k], style::LineJoinType::Miter,
                                    [](style::LinePaintProperties& p) {
                                        p.LineColor.value = Color{0, 0, 1, 1};
                                        p.LineWidth.value = 40.0f;
                                    });
        const double y = 100 + 150 * k;
        tile.buckets[impl->id] = lineBucket(impl, {{{px(100), px(y)}, {px(400), px(y)}}});
        layers.push_back(impl);
    }
    const PremultipliedImage image = scene.draw(layers, "line-caps-butt-round-square.png");
    struct Case {
        const char* name;
        int y;
        bool beyondEnd; // 10 px before the start
        bool corner;    // 16 px before the start, 16 px off the axis
    };
    for (const Case& c : {Case{"butt", 100, false, false}, Case{"round", 250, true, false},
                          Case{"square", 400, true, true}}) {
        EXPECT_TRUE(filled(image, 250, c.y)) << c.name;
        EXPECT_EQ(filled(image, 90, c.y), c.beyondEnd) << c.name;
        EXPECT_EQ(filled(image, 84, c.y - 16), c.corner) << c.name;
        EXPECT_TRUE(empty(image, 250, c.y - 26)) << c.name << " outside the width";
        if (!c.beyondEnd) {
            EXPECT_TRUE(empty(image, 90, c.y)) << c.name;
        }
    }
}

// A zoom-1 view of the four tiles around the world's centre, each holding
// the same dense zig-zag route in its own units (so each reaches far into
// its neighbours, as a source's buffer does): rows 20 px apart, each joined
// to the next by a long leg back, an 8 px line of see-through red with round
// joins, so that a pixel drawn twice shows.
struct ZigZagScene {
    ZigZagScene() {
        for (int k = 0; k < 4; ++k) {
            const int tx = k % 2, ty = k / 2;
            GeometryCoordinates route;
            for (int row = 0; row < 8; ++row) {
                // World pixels (1024 across at zoom 1), then the tile's units.
                const double y = 450 + 20 * row;
                for (const double x : {440.0, 590.0}) route.push_back({px(x - 512 * tx), px(y - 512 * ty)});
            }
            scene.chart.add(U(1, uint32_t(tx), uint32_t(ty))).buckets[impl->id] = lineBucket(impl, {route}, 1);
        }
    }
    // The view's centre this many pixels right of and below the world's.
    void centreAt(double dx, double dy) {
        const double x = 512 + dx, y = 512 + dy; // world pixels
        const double lon = x / 1024 * 360 - 180;
        const double lat = std::atan(std::sinh(M_PI * (1 - 2 * y / 1024))) * 180 / M_PI;
        scene.state = test::cameraAt({512, 512}, lat, lon, 1);
    }
    int exactTiles() const {
        int n = 0;
        for (const auto& tile : scene.chart.renderTiles) n += tile->exactClipBox.has_value();
        return n;
    }
    Immutable<style::LineLayer::Impl> impl =
        lineLayer("route", style::LineCapType::Butt, style::LineJoinType::Round, [](style::LinePaintProperties& p) {
            p.LineColor.value = Color::red();
            p.LineOpacity.value = 0.6f;
            p.LineWidth.value = 8.0f;
        });
    Scene scene;
};

// Tiles whose squares lie upright with their edges clear of pixel centres
// are clipped by scissor boxes alone, without their clip masks; the picture
// is the one the stencil clip gives, byte for byte (a scissor test already
// on when the frame starts keeps every tile on its stencil clip). Edges
// through pixel centres keep the stencil clip.
TEST(LinePixels, TilesClippedByScissorBoxesGiveTheStencilClipsPicture) {
    struct Case {
        const char* name;
        double dx, dy;
        int exactTiles;
    };
    const Case cases[] = {
        {"fractional", 0.3, 0.6, 4},
        {"quarters", 0.25, 0.75, 4},
        {"whole-pixels", 0, 0, 4},
        {"edges-through-centres", 0.5, 0.5, 0},
        {"one-edge-through-centres", 0.3, 0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZigZagScene zigzag;
        zigzag.centreAt(c.dx, c.dy);
        const std::string name = std::string("line-zigzag-over-four-tiles-") + c.name;
        const PremultipliedImage byScissor = zigzag.scene.draw({zigzag.impl}, name + ".png");
        EXPECT_EQ(zigzag.exactTiles(), c.exactTiles);

        gl::Context& context = zigzag.scene.view.context();
        context.setScissorBox({{0, 0, 512, 512}});
        context.scissorTest = true;
        const PremultipliedImage byStencil = zigzag.scene.draw({zigzag.impl}, name + "-stencil.png");
        context.scissorTest = false;
        EXPECT_EQ(zigzag.exactTiles(), 0);

        ASSERT_EQ(byScissor.bytes(), byStencil.bytes());
        std::size_t differing = 0, red = 0;
        for (std::size_t k = 0; k < byScissor.bytes(); k += 4) {
            differing += std::memcmp(byScissor.data.get() + k, byStencil.data.get() + k, 4) != 0;
            red += byScissor.data[k] > 100;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(red, 10000u) << "the route is drawn";
        // A row crosses the edge between the left and right tiles, clear of
        // the legs: the same red on both sides, each pixel drawn once.
        const int row = int(std::lround(256 + 450 + 20 * 3 - 512 - c.dy - 0.5));
        const Rgba left = qovtest::pixel(byScissor, 244, uint32_t(row));
        EXPECT_TRUE(qovtest::near(left, Rgba{153, 0, 0, 153}, 2)) << left;
        for (int x = 250; x < 262; ++x) EXPECT_EQ(qovtest::pixel(byScissor, uint32_t(x), uint32_t(row)), left) << x;
    }
}

// Tiles of one source that overlap (a parent drawn under a child not yet
// complete) keep their stencil clips: the parent's lines stay out of the
// child's square.
TEST(LinePixels, AParentTileStaysOutOfItsChildsSquare) {
    Scene scene(test::cameraAt({512, 512}, 0, 0, 1));
    const auto impl = lineLayer("line", style::LineCapType::Butt, style::LineJoinType::Miter,
                                [](style::LinePaintProperties& p) {
                                    p.LineColor.value = Color::red();
                                    p.LineWidth.value = 10.0f;
                                });
    // At zoom 1 tile 0/0/0 spans 1024 px, 8 units a pixel; its child 1/0/0
    // is the view's top-left quarter.
    scene.chart.add(U(0, 0, 0)).buckets[impl->id] = lineBucket(impl, {{{2048, 3072}, {6144, 3072}}}, 0);
    scene.chart.add(U(1, 0, 0)).buckets[impl->id] = lineBucket(impl, {{{px(500), px(500)}, {px(510), px(510)}}}, 1);
    const PremultipliedImage image = scene.draw({impl}, "line-parent-under-child.png");
    for (const auto& tile : scene.chart.renderTiles) EXPECT_FALSE(tile->exactClipBox) << tile->id.canonical.z;
    // The parent's line runs along y = 128 from x = 0 to 512.
    EXPECT_TRUE(empty(image, 100, 128)) << "inside the child's square";
    EXPECT_TRUE(empty(image, 250, 128)) << "inside the child's square";
    EXPECT_TRUE(filled(image, 262, 128)) << "beside it";
    EXPECT_TRUE(filled(image, 400, 128)) << "beside it";
}

// A line drops its depth test only above every layer that writes depth: an
// opaque fill drawn over it still hides it.
TEST(LinePixels, AnOpaqueFillAboveALineHidesIt) {
    Scene scene;
    auto& tile = scene.chart.add(U(0, 0, 0));
    const auto line = lineLayer("under", style::LineCapType::Butt, style::LineJoinType::Miter,
                                [](style::LinePaintProperties& p) {
                                    p.LineColor.value = Color::red();
                                    p.LineWidth.value = 20.0f;
                                });
    const auto cover = fill("cover", [](style::FillPaintProperties& p) {
        p.FillColor.value = Color{0, 0, 1, 1};
        p.FillAntialias.value = false;
    });
    const auto over = lineLayer("over", style::LineCapType::Butt, style::LineJoinType::Miter,
                                [](style::LinePaintProperties& p) {
                                    p.LineColor.value = Color{0, 1, 0, 1};
                                    p.LineWidth.value = 20.0f;
                                });
    tile.buckets[line->id] = lineBucket(line, {{{px(50), px(200)}, {px(460), px(200)}}});
    tile.buckets[cover->id] = fillBucket(cover, 0, {{square(px(256), px(0), px(512), px(512))}});
    tile.buckets[over->id] = lineBucket(over, {{{px(50), px(300)}, {px(460), px(300)}}});
    const PremultipliedImage image = scene.draw({line, cover, over}, "line-under-and-over-an-opaque-fill.png");
    EXPECT_EQ(qovtest::pixel(image, 100, 200), (Rgba{255, 0, 0, 255})) << "the lower line beside the fill";
    EXPECT_EQ(qovtest::pixel(image, 400, 200), (Rgba{0, 0, 255, 255})) << "under the fill";
    EXPECT_EQ(qovtest::pixel(image, 400, 300), (Rgba{0, 255, 0, 255})) << "the upper line over the fill";
}

TEST(LinePixels, DashesAndADashArrayThatDrawsSolid) {
    Scene scene;
    auto dashed = [](const std::string& id, std::vector<float> dashes) {
        return lineLayer(id, style::LineCapType::Butt, style::LineJoinType::Miter,
                         [&](style::LinePaintProperties& p) {
                             p.LineColor.value = Color{0, 0.5f, 0, 1};
                             p.LineWidth.value = 10.0f;
                             p.LineDasharray.value = dashes;
                         });
    };
    const auto good = dashed("dashed", {2, 2});
    const auto bad = dashed("zero", {0, 0});
    auto& tile = scene.chart.add(U(0, 0, 0));
    tile.buckets["dashed"] = lineBucket(good, {{{px(40), px(150)}, {px(472), px(150)}}});
    tile.buckets["zero"] = lineBucket(bad, {{{px(40), px(350)}, {px(472), px(350)}}});
    const PremultipliedImage image = scene.draw({good, bad}, "line-dashes-and-solid-fallback.png");

    // 20 px dashes and 20 px gaps along the dashed line.
    int on = 0, runs = 0;
    bool last = false;
    for (int x = 60; x < 452; ++x) {
        const bool f = filled(image, x, 150);
        on += f;
        runs += f && !last;
        last = f;
    }
    EXPECT_NEAR(double(on) / (452 - 60), 0.5, 0.15) << on;
    EXPECT_GE(runs, 8);
    EXPECT_LE(runs, 12);
    for (int x = 60; x < 452; x += 7) EXPECT_TRUE(filled(image, x, 350)) << "solid at " << x;
}

TEST(LinePixels, PatternRunsAlongTheLine) {
    // An 8 x 8 image of four red columns then four blue ones.
    PremultipliedImage pixels({8, 8});
    for (uint32_t i = 0; i < 64; ++i) {
        uint8_t* p = pixels.data.get() + 4 * i;
        p[0] = i % 8 < 4 ? 255 : 0;
        p[2] = i % 8 < 4 ? 0 : 255;
        p[3] = 255;
    }
    ImageManager images;
    images.addImage(Immutable<style::Image::Impl>(makeMutable<style::Image::Impl>("stripes", std::move(pixels), 1.0f)));

    Scene scene;
    const auto road = lineLayer("road", style::LineCapType::Butt, style::LineJoinType::Miter,
                                [](style::LinePaintProperties& p) {
                                    p.LinePattern.value = std::string("stripes");
                                    p.LineWidth.value = 16.0f;
                                });
    scene.chart.add(U(0, 0, 0)).buckets["road"] = lineBucket(road, {{{px(40), px(256)}, {px(472), px(256)}}});
    RenderFrame frame{scene.state, {road}};
    frame.imageManager = &images;
    scene.renderer.render(frame);
    const PremultipliedImage image = scene.view.read();
    scene.view.save(image, "line-pattern.png");

    int red = 0, blue = 0, runs = 0;
    bool lastRed = false;
    for (uint32_t x = 60; x < 452; ++x) {
        const Rgba c = qovtest::pixel(image, x, 256);
        const bool r = c[0] > 200 && c[2] < 60 && c[3] > 200;
        red += r;
        blue += c[2] > 200 && c[0] < 60 && c[3] > 200;
        runs += r && !lastRed;
        lastRed = r;
    }
    EXPECT_GT(red, 100) << "the red half of the image";
    EXPECT_GT(blue, 100) << "the blue half of the image";
    EXPECT_GE(runs, 5) << "the image repeats along the line";
    EXPECT_TRUE(empty(image, 256, 200)) << "beside the line";
}

TEST(CirclePixels, StrokeAndPitchAlignment) {
    auto circles = [](style::AlignmentType alignment) {
        auto impl = makeMutable<style::CircleLayer::Impl>("c", "chart");
        impl->paint.CircleRadius.value = 40.0f;
        impl->paint.CircleColor.value = Color{0, 0, 1, 1};
        impl->paint.CircleStrokeWidth.value = 12.0f;
        impl->paint.CircleStrokeColor.value = Color{0, 1, 0, 1};
        impl->paint.CirclePitchAlignment.value = alignment;
        return Immutable<style::CircleLayer::Impl>(std::move(impl));
    };
    // The extent of the drawn disc along the centre row and column.
    struct Extent {
        int width, height;
    };
    auto measure = [](const PremultipliedImage& image) {
        int w = 0, h = 0;
        for (int i = 0; i < 512; ++i) {
            w += !empty(image, i, 256);
            h += !empty(image, 256, i);
        }
        return Extent{w, h};
    };
    auto drawWith = [&](style::AlignmentType alignment, double pitch, const std::string& png) {
        Scene scene(test::cameraAt({512, 512}, 0, 0, 0, 0, pitch));
        const auto impl = circles(alignment);
        RenderCircleLayer layer(impl);
        layer.evaluate(PropertyEvaluationParameters{});
        auto bucket = layer.createBucket(0, 0);
        bucket->addFeature(TestFeature(FeatureType::Point), {{{4096, 4096}}});
        scene.chart.add(U(0, 0, 0)).buckets["c"] = std::move(bucket);
        return scene.draw({impl}, png);
    };

    const PremultipliedImage flat = drawWith(style::AlignmentType::Viewport, 0, "circle-stroke.png");
    EXPECT_TRUE(qovtest::near(qovtest::pixel(flat, 256, 256), Rgba{0, 0, 255, 255}, 2)) << "the disc";
    EXPECT_TRUE(qovtest::near(qovtest::pixel(flat, 256 + 46, 256), Rgba{0, 255, 0, 255}, 2)) << "the stroke";
    EXPECT_TRUE(empty(flat, 256 + 56, 256)) << "outside the stroke";
    const Extent e = measure(flat);
    EXPECT_NEAR(e.width, 104, 3);
    EXPECT_NEAR(e.height, 104, 3);

    // Pitched 60 degrees: aligned with the viewport the circle stays round,
    // aligned with the map it lies flat and is foreshortened.
    const Extent viewport = measure(drawWith(style::AlignmentType::Viewport, 60, "circle-pitch-viewport.png"));
    EXPECT_NEAR(viewport.height, viewport.width, 4);
    const Extent map = measure(drawWith(style::AlignmentType::Map, 60, "circle-pitch-map.png"));
    EXPECT_LT(map.height, map.width * 0.7) << map.width << " x " << map.height;
}

TEST(DebugPixels, TileIdTextAtTheTopLeftOfItsTile) {
    // The view's centre is the top-left corner of tile 3/4/4; at zoom 6 a
    // pixel is 2 of its tile units: the text starts at x = 256 + 25 with its
    // baseline at y = 256 + 100.
    Scene scene(test::cameraAt({512, 512}, 0, 0, 6));
    const auto impl = lineLayer("anything", style::LineCapType::Butt, style::LineJoinType::Miter,
                                [](style::LinePaintProperties& p) { p.LineColor.value = Color{0, 0, 1, 1}; });
    scene.chart.add(U(3, 4, 4)).buckets["anything"] =
        lineBucket(impl, {{{4000, 8000}, {8000, 8000}}}, 3);
    const PremultipliedImage image = scene.draw({impl}, "debug-tile-id-text.png", MapDebugOptions::ParseStatus);

    // The first glyph, "3", lies left of x = 330: its strokes run from font
    // x 3 to 17 and y 0 to 21 (the pen starts at 50 tile units, 5 tile units
    // a font unit), widened by the 4 px white line.
    int minX = 512, minY = 512, maxY = 0, white = 0, black = 0;
    for (int y = 256; y < 400; ++y) {
        for (int x = 256; x < 330; ++x) {
            const Rgba p = qovtest::pixel(image, uint32_t(x), uint32_t(y));
            if (p[3] < 200 || (p[2] > 200 && p[0] < 50)) continue; // nothing, or the blue line
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            white += p[0] > 200 && p[1] > 200 && p[2] > 200;
            black += p[0] < 50 && p[1] < 50 && p[2] < 50;
        }
    }
    EXPECT_NEAR(minX, 256 + (50 + 3 * 5) / 2 - 2, 3);
    EXPECT_NEAR(minY, 356 - 21 * 5 / 2 - 2, 3);
    EXPECT_NEAR(maxY, 356 + 2, 3);
    EXPECT_GT(white, 100) << "the wide white strokes";
    EXPECT_GT(black, 100) << "the narrow black strokes on them";
    // Nothing above the text in its tile.
    for (int x = 260; x < 500; x += 3) EXPECT_TRUE(empty(image, x, 290)) << x;
}

// The overdraw inspector counts fragments, whatever their colour: each one
// drawn adds an eighth of white over black, so where two black lines cross
// the picture is twice as bright as on either line alone. Turned off, the
// same lines are black again; turned on again, counted again.
TEST(DebugPixels, OverdrawCountsEveryFragmentOfABlackLine) {
    Scene scene;
    auto& tile = scene.chart.add(U(0, 0, 0));
    const auto black = [](style::LinePaintProperties& p) {
        p.LineColor.value = Color::black();
        p.LineWidth.value = 30.0f;
    };
    const auto across = lineLayer("across", style::LineCapType::Butt, style::LineJoinType::Miter, black);
    const auto down = lineLayer("down", style::LineCapType::Butt, style::LineJoinType::Miter, black);
    tile.buckets[across->id] = lineBucket(across, {{{px(100), px(256)}, {px(412), px(256)}}});
    tile.buckets[down->id] = lineBucket(down, {{{px(256), px(100)}, {px(256), px(412)}}});
    const std::vector<Immutable<style::Layer::Impl>> layers{across, down};
    const auto grey = [](const PremultipliedImage& image, int x, int y) { return qovtest::pixel(image, x, y)[0]; };

    for (const char* png : {"overdraw-two-black-lines.png", "overdraw-two-black-lines-again.png"}) {
        SCOPED_TRACE(png);
        const PremultipliedImage image = scene.draw(layers, png, MapDebugOptions::Overdraw);
        const int outside = grey(image, 50, 50);
        const int onAcross = grey(image, 150, 256);
        const int onDown = grey(image, 256, 150);
        const int crossing = grey(image, 256, 256);
        EXPECT_LE(outside, 2) << "nothing drawn there";
        EXPECT_NEAR(onAcross, 32, 3) << "one fragment: an eighth of white";
        EXPECT_NEAR(onDown, 32, 3);
        EXPECT_NEAR(crossing, 64, 4) << "two fragments";
        EXPECT_GT(crossing, onAcross + 20);
        EXPECT_GT(crossing, onDown + 20);
        EXPECT_EQ(qovtest::pixel(image, 256, 256)[0], qovtest::pixel(image, 256, 256)[1]) << "grey";

        const PremultipliedImage plain = scene.draw(layers, "overdraw-off-two-black-lines.png");
        EXPECT_EQ(qovtest::pixel(plain, 150, 256), (qovtest::Rgba{0, 0, 0, 255}));
        EXPECT_EQ(qovtest::pixel(plain, 256, 256), (qovtest::Rgba{0, 0, 0, 255}));
    }
}
