// Fill-extrusion layers drawn through the renderer on Mesa's software
// renderer: a box lit from one side, and the layer's opacity applied once
// to the whole picture. The pictures are saved as PNG in the test output
// folder.

#include "extrusion_support.hpp"

#include "engine/renderer/renderer.hpp"
#include "tests/support/headless_view.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace rendertest;
using qovtest::Rgba;

namespace {

int luminance(const Rgba& p) { return p[0] + p[1] + p[2]; }

// A 512 x 512 view at zoom 15 over the corner of tile 15/16384/16384 (32
// tile units a pixel), looking north-east and pitched, so that the box's
// south and west walls face the camera.
struct Scene {
    explicit Scene(double bearing = 45, double pitch = 50)
        : view(512, 512), renderer(view.context(), 1.0f), state(test::cameraAt({512, 512}, 0, 0, 15, bearing, pitch)) {
        renderer.addSource(chart.source);
        tile = &chart.add(U(15, 16384, 16384));
    }
    PremultipliedImage draw(const std::vector<Immutable<style::Layer::Impl>>& layers,
                            std::optional<Immutable<style::Light::Impl>> light, const std::string& png) {
        RenderFrame frame{state, layers};
        frame.light = std::move(light);
        renderer.render(frame);
        PremultipliedImage image = view.read();
        view.save(image, png);
        return image;
    }
    qovtest::HeadlessView view;
    TileSet chart{"chart"};
    BucketTile* tile = nullptr;
    Renderer renderer;
    TransformState state;
};

Immutable<style::Light::Impl> lightFrom(float azimuthal) {
    auto light = makeMutable<style::Light::Impl>();
    light->Anchor.value = style::LightAnchorType::Map;
    light->Position.value = style::Position(std::array<float, 3>{{1.15f, azimuthal, 60.0f}});
    light->Intensity.value = 0.5f;
    return Immutable<style::Light::Impl>(std::move(light));
}

} // namespace

TEST(FillExtrusionPixels, ABoxLitFromOneSide) {
    const auto box = extrusion("box", [](style::FillExtrusionPaintProperties& p) {
        p.FillExtrusionColor.value = Color{0.8f, 0.8f, 0.8f, 1.0f};
        p.FillExtrusionHeight.value = 150.0f;
    });
    // On screen the west wall lies left of the box's nearest corner, the
    // south wall right of it.
    const uint32_t westWall[2] = {340, 250};
    const uint32_t southWall[2] = {460, 255};
    struct Case {
        float azimuthal;
        bool southLit;
    };
    for (const Case& c : {Case{180, true}, Case{270, false}}) {
        Scene scene;
        scene.tile->buckets["box"] = extrusionBucket(box, 15, {{square(600, 600, 2600, 2600)}});
        const std::string png = "extrusion-lit-from-" + std::to_string(int(c.azimuthal)) + ".png";
        const PremultipliedImage image = scene.draw({box}, lightFrom(c.azimuthal), png);
        const Rgba west = qovtest::pixel(image, westWall[0], westWall[1]);
        const Rgba south = qovtest::pixel(image, southWall[0], southWall[1]);
        const Rgba roof = qovtest::pixel(image, 400, 200);
        EXPECT_EQ(west[3], 255) << west;
        EXPECT_EQ(south[3], 255) << south;
        EXPECT_EQ(roof[3], 255) << roof;
        const Rgba& lit = c.southLit ? south : west;
        const Rgba& shaded = c.southLit ? west : south;
        EXPECT_GT(luminance(lit), luminance(shaded) + 60) << png << ": lit " << lit << ", shaded " << shaded;
        EXPECT_EQ(qovtest::pixel(image, 100, 100), (Rgba{0, 0, 0, 0})) << "nothing beside the box";
        scene.tile->buckets.clear();
    }
}

TEST(FillExtrusionPixels, OpacityAppliesOnceToTheComposedPicture) {
    const auto box = extrusion("box", [](style::FillExtrusionPaintProperties& p) {
        p.FillExtrusionColor.value = Color{0.8f, 0.8f, 0.8f, 1.0f};
        p.FillExtrusionHeight.value = 150.0f;
        p.FillExtrusionOpacity.value = 0.5f;
    });
    Scene scene;
    scene.tile->buckets["box"] = extrusionBucket(box, 15, {{square(600, 600, 2600, 2600)}});
    const PremultipliedImage image = scene.draw({box}, lightFrom(180), "extrusion-half-opacity.png");
    // Behind the front walls lie the back walls and the roof: blended face by
    // face the alpha would pass one half.
    for (const auto& p : {std::array<uint32_t, 2>{{340, 250}}, std::array<uint32_t, 2>{{460, 255}},
                          std::array<uint32_t, 2>{{400, 200}}}) {
        const Rgba px = qovtest::pixel(image, p[0], p[1]);
        EXPECT_NEAR(px[3], 128, 2) << px;
        EXPECT_LE(px[0], px[3]) << "premultiplied " << px;
    }
    scene.tile->buckets.clear();
}

TEST(FillExtrusionPixels, ColourAndHeightFromTheFeatures) {
    const auto boxes = extrusion("boxes", [](style::FillExtrusionPaintProperties& p) {
        p.FillExtrusionColor.value = style::DataDrivenPropertyValue<Color>(style::SourceFunction<Color>(
            "k", style::ExponentialStops<Color>({{1.0f, Color{1, 0, 0, 1}}, {2.0f, Color{0, 0, 1, 1}}}, 1.0f)));
        p.FillExtrusionHeight.value = style::DataDrivenPropertyValue<float>(
            style::SourceFunction<float>("h", style::IdentityStops<float>()));
    });
    Scene scene;
    RenderFillExtrusionLayer layer(boxes);
    PropertyEvaluationParameters parameters;
    parameters.z = 15;
    layer.evaluate(parameters);
    auto bucket = layer.createBucket(15);
    ValuesFeature red, blue;
    red.values = {{"k", 1}, {"h", 60}};
    blue.values = {{"k", 2}, {"h", 200}};
    bucket->addFeature(red, {square(600, 600, 1600, 1600)});
    bucket->addFeature(blue, {square(2400, 600, 3400, 1600)});
    scene.tile->buckets["boxes"] = std::move(bucket);
    const PremultipliedImage image = scene.draw({boxes}, lightFrom(180), "extrusion-data-driven.png");
    scene.tile->buckets.clear();
    const Rgba redRoof = qovtest::pixel(image, 355, 240);
    const Rgba blueTop = qovtest::pixel(image, 425, 135); // reached only by a roof about 200 m up
    EXPECT_TRUE(redRoof[0] > 150 && redRoof[2] < 50 && redRoof[3] == 255) << redRoof;
    EXPECT_TRUE(blueTop[2] > 150 && blueTop[0] < 50 && blueTop[3] == 255) << blueTop;
    EXPECT_EQ(qovtest::pixel(image, 355, 180), (Rgba{0, 0, 0, 0})) << "the low box does not reach up here";
}

TEST(FillExtrusionPixels, AFlatExtrusionCoversTheSameGroundAsAFill) {
    // The texture laid over the map must land where the map's own layers
    // draw: a box of height 0 covers what a fill of its footprint covers.
    const GeometryCoordinates footprint = square(600, 600, 2600, 1400);
    const auto flat = extrusion("flat", [](style::FillExtrusionPaintProperties& p) {
        p.FillExtrusionColor.value = Color{0, 1, 0, 1};
    });
    const auto ground = fill("ground", [](style::FillPaintProperties& p) {
        p.FillColor.value = Color{0, 1, 0, 1};
        p.FillAntialias.value = false;
    });
    Scene extruded;
    extruded.tile->buckets["flat"] = extrusionBucket(flat, 15, {{footprint}});
    const PremultipliedImage a = extruded.draw({flat}, lightFrom(180), "extrusion-flat.png");
    extruded.tile->buckets.clear();
    Scene filled;
    filled.tile->buckets["ground"] = fillBucket(ground, 15, {{footprint}});
    const PremultipliedImage b = filled.draw({ground}, std::nullopt, "extrusion-flat-fill.png");
    filled.tile->buckets.clear();

    int covered = 0;
    int differing = 0;
    for (uint32_t y = 0; y < 512; y += 4) {
        for (uint32_t x = 0; x < 512; x += 4) {
            const bool inA = qovtest::pixel(a, x, y)[3] > 0;
            const bool inB = qovtest::pixel(b, x, y)[3] > 0;
            covered += inB ? 1 : 0;
            differing += inA != inB ? 1 : 0;
        }
    }
    EXPECT_GT(covered, 200) << "the footprint is on screen";
    EXPECT_LE(differing, covered / 20) << "edge samples only";
}
