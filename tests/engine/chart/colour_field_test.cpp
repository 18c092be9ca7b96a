/*
 * Weather samples become a small square image: each value is turned into a colour by a ramp or by
 * bands, each sample is placed in a pixel by its tile position, and small images have gaps filled
 * from their neighbours. The tests follow that path from the colour functions through
 * buildSampleImage to buildInterpHeatmapBucket, which reads the samples from a tile layer. Pixels
 * are stored premultiplied, so the expected colours are too. Bad samples are reported on stderr
 * and do not stop the build, while a missing precondition yields no bucket.
 */
#include "chart_fixtures.hpp"

#include "engine/chart/colour_field.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace charttest;

namespace {

using Px = std::array<int, 4>;

// Rows are stored one after another with four bytes per pixel. There is no bounds check, so x and
// y must lie inside the image.
Px pixelOf(const PremultipliedImage& image, uint32_t x, uint32_t y) {
    const uint8_t* p = image.data.get() + (std::size_t(y) * image.size.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

QovRgbaStruct rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return QovRgbaStruct{r, g, b, a}; }

bool same(const QovRgbaStruct& a, const QovRgbaStruct& b) { return a == b; }

} // namespace

TEST(ColourField, RampAndBandColours) {
    const navglh::WeatherRamp ramp = {{0, rgba(255, 255, 255, 0)}, {10, rgba(0, 200, 0)}, {20, rgba(200, 100, 0)}};
    struct Case {
        double value;
        QovRgbaStruct colour;
    };
    // Between two stops the colour is linear: 12.5 is a quarter of the way from 10 to 20, so red
    // is 200 / 4 = 50 and green 200 - 100 / 4 = 175.
    for (const Case& c : {Case{-5, rgba(255, 255, 255, 0)}, // at or below the first stop: unchanged
                          {0, rgba(255, 255, 255, 0)},
                          {15, rgba(100, 150, 0)},          // halfway: the mean, opaque
                          {10, rgba(0, 200, 0)},            // on a stop
                          {12.5, rgba(50, 175, 0)},
                          {99, rgba(200, 100, 0)}}) {       // above the last stop
        EXPECT_TRUE(same(colourOnRamp(ramp, c.value), c.colour)) << c.value;
    }
    // Two stops at 5 form a pair of zero width. The value 5 is already taken by the pair from 0 to
    // 5, so no interpolation across that width happens.
    const navglh::WeatherRamp flat = {{0, rgba(0, 0, 0)}, {5, rgba(100, 0, 0)}, {5, rgba(0, 100, 0)}};
    EXPECT_TRUE(same(colourOnRamp(flat, 5), rgba(100, 0, 0))) << "the first pair that holds the value wins";
    EXPECT_TRUE(same(colourOnRamp(flat, 6), rgba(0, 100, 0)));

    const navglh::WeatherBands bands = {{0, 5, rgba(1, 1, 1)}, {5, 10, rgba(2, 2, 2)}, {10, 15, rgba(3, 3, 3)}};
    // A band includes its lower bound, so 5 belongs to the second. Values outside the bands get
    // the nearest one: -1 the first, 15 and 100 the last.
    for (const Case& c : {Case{-1, rgba(1, 1, 1)}, {5, rgba(2, 2, 2)}, {14.9, rgba(3, 3, 3)}, {15, rgba(3, 3, 3)},
                          {100, rgba(3, 3, 3)}}) {
        EXPECT_TRUE(same(colourOnBands(bands, c.value), c.colour)) << c.value;
    }
}

TEST(ColourField, ImageSizesPlacementAndGaps) {
    struct Case {
        std::size_t samples;
        uint32_t side;
    };
    // The side is the square root of the count rounded up, but at least 8: 10 samples would need 4
    // and get 8, while 500 need 22.4 and get 23.
    for (const Case& c : {Case{10, 8}, {100, 10}, {500, 23}}) {
        std::vector<ColourSample> samples(c.samples, ColourSample{0, 0, rgba(9, 9, 9)});
        EXPECT_EQ(buildSampleImage(samples, "t").size.width, c.side) << c.samples;
    }
    // 500 samples: 23 pixels, no gap filling.
    std::vector<ColourSample> many(500, ColourSample{0, 0, rgba(9, 9, 9)});
    EXPECT_EQ(pixelOf(buildSampleImage(many, "t"), 1, 0)[3], 0);

    testing::internal::CaptureStderr();
    // With 8 pixels a side, a pixel covers 1024 units: 4096 lands in 4 and 6 * 1024 + 10 in 6. The
    // samples surround (5, 4) without filling it.
    const PremultipliedImage image = buildSampleImage(
        {{8191, 0, rgba(255, 0, 0)}, {-2000, 0, rgba(0, 255, 0)}, {4096, 4096, rgba(0, 0, 255)},
         {6 * 1024 + 10, 4096, rgba(0, 0, 255)}, {5 * 1024, 3 * 1024, rgba(0, 0, 255)},
         {5 * 1024, 5 * 1024, rgba(255, 0, 0, 128)}},
        "7_1_2.png");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Computed extent: 7_1_2.png : numsamples=6 adhoc=8: "), std::string::npos) << err;
    EXPECT_NE(err.find("Illegal Input"), std::string::npos) << "x = -2000 is reported";
    ASSERT_EQ(image.size.width, 8u);
    EXPECT_EQ(pixelOf(image, 7, 0), (Px{255, 0, 0, 255})) << "x = 8191 lands in column 7";
    EXPECT_EQ(pixelOf(image, 4, 4), (Px{0, 0, 255, 255}));
    // Alpha 128 scales red from 255 to 128. This pixel then enters the mean checked next: red 128
    // / 4 = 32, blue 3 x 255 / 4 = 191, alpha (3 x 255 + 128) / 4 = 223, each rounded down.
    EXPECT_EQ(pixelOf(image, 5, 5), (Px{128, 0, 0, 128})) << "stored premultiplied";
    // (5, 4) has opaque neighbours (4, 4), (6, 4), (5, 3) and the translucent
    // (5, 5): the mean of the four premultiplied colours.
    EXPECT_EQ(pixelOf(image, 5, 4), (Px{32, 0, 191, 223}));
    EXPECT_EQ(pixelOf(image, 0, 7), (Px{0, 0, 0, 0})) << "no neighbour: stays transparent";
}

TEST(ColourField, BucketFromWeatherSamples) {
    ScriptedLayer samples("wind");
    // The samples run down the diagonal. The last, at 7200, lands in pixel 7 with the value 900,
    // which is the one looked up in the wind bands below.
    for (int i = 0; i < 10; ++i) {
        samples.add(charttest::Feature{FeatureType::Point, {{"spd", int64_t(i * 100)}},
                                       {{{int16_t(i * 800), int16_t(i * 800)}}}});
    }
    samples.add(charttest::Feature{FeatureType::Point, {{"spd", std::string("calm")}}, {{{1, 1}}}});
    samples.add(charttest::Feature{FeatureType::Point, {{"spd", int64_t(5)}}, {{{1, 1}, {2, 2}}}});
    auto layer = [](const std::string& id, const std::string& column) {
        auto impl = makeMutable<style::LineLayer::Impl>(id, "weather");
        // An empty column leaves the pattern unset, which is how the missing column case is made.
        if (!column.empty()) impl->paint.LinePattern.value = column;
        return Immutable<style::LineLayer::Impl>(std::move(impl));
    };
    auto shared = std::make_shared<navglh::SharedTileWorkderData>();
    std::atomic<bool> obsolete{false};
    const OverscaledTileID tile(4, 3, 5);

    testing::internal::CaptureStderr();
    auto bucket = buildInterpHeatmapBucket(obsolete, samples, tile, *layer("__ihmap__please_test_mewind", "{spd}"),
                                           shared);
    const std::string err = testing::internal::GetCapturedStderr();
    auto* field = dynamic_cast<InterpHeatmapBucket*>(bucket.get());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->image().size.width, 8u);
    // These texts must match the builder's messages letter for letter, spelling included.
    EXPECT_NE(err.find("An error occured parsing the string value to inerpolate"), std::string::npos);
    EXPECT_NE(err.find("Instruction line has multiple points = 2"), std::string::npos);
    EXPECT_NE(err.find("4_3_5.png"), std::string::npos);
    const auto scales = shared->getWeatherColourScales();
    const QovRgbaStruct c = colourOnBands(scales->windBands(), 900);
    EXPECT_EQ(pixelOf(field->image(), 7, 7)[3], c.a) << "the last sample's colour";

    qovtest::LogCapture log;
    EXPECT_FALSE(buildInterpHeatmapBucket(obsolete, samples, tile, *layer("__ihmap__xwind", "{spd}"), nullptr));
    EXPECT_FALSE(buildInterpHeatmapBucket(obsolete, samples, tile, *layer("__ihmap__xwave", ""), shared));
    EXPECT_FALSE(buildInterpHeatmapBucket(obsolete, samples, tile, *layer("__ihmap__xfoo", "{spd}"), shared));
    // Only the first two calls log. The unknown field name is turned down silently, so a third
    // message would fail the test.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Shared data is nullptr", "Interp column is not present"}));
    // Same arguments as a valid build apart from the flag, so the null result comes from the
    // cancellation alone.
    obsolete = true;
    EXPECT_FALSE(buildInterpHeatmapBucket(obsolete, samples, tile, *layer("__ihmap__xwind", "{spd}"), shared));
}
