/*
 * Checks the weather colour scales and the shared, replaceable object that hands them to tile
 * workers. A scale set is built from five comfort values, each giving a four-stop ramp, next to a
 * fixed table of wind bands. The shared object sits in a static slot and builds default scales on
 * first request. Replacing the scales or clearing the slot must leave what a reader still holds
 * alive and unchanged, so the tests keep old pointers across each change.
 */
#include "engine/globals/shared_tile_worker_data.hpp"
#include "engine/util/log.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using navglh::SharedTileWorkderData;
using navglh::WeatherColourScales;
using navglh::WeatherRamp;

constexpr QovRgbaStruct white{255, 255, 255, 255};
constexpr QovRgbaStruct clearWhite{255, 255, 255, 0};
constexpr QovRgbaStruct green{0, 255, 0, 255};
constexpr QovRgbaStruct yellow{255, 255, 0, 255};
constexpr QovRgbaStruct red{255, 0, 0, 255};

// The ASSERT leaves just this helper, before a shorter ramp could be indexed past its end; the
// calling test goes on. Values are compared exactly, which works because the stops are whole
// numbers.
void expectRamp(const WeatherRamp& ramp, const std::vector<std::pair<double, QovRgbaStruct>>& expected) {
    ASSERT_EQ(ramp.size(), expected.size());
    for (size_t i = 0; i < ramp.size(); ++i) {
        EXPECT_EQ(ramp[i].value, expected[i].first) << "stop " << i;
        EXPECT_TRUE(ramp[i].colour == expected[i].second) << "stop " << i;
    }
}

class TileWorkerData : public ::testing::Test {
protected:
    void SetUp() override { SharedTileWorkderData::clear(); }
    // The observer refers to a vector local to the test body, so it must not stay installed once
    // the test is over.
    void TearDown() override {
        SharedTileWorkderData::clear();
        navgl::Log::removeObserver();
    }
};

TEST(WeatherColourScales, DefaultRamps) {
    // For a comfort value c the stops are 0, round(f * c), c and c + 1, where f is 0.9 for air
    // temperature and 0.75 for wave, gust and pressure. Gust: 0.75 * 1117 = 837.75, so 838.
    // Precipitation has c = 0, which puts three stops on 0.
    const WeatherColourScales scales;
    expectRamp(scales.waveRamp(), {{0, white}, {113, green}, {150, yellow}, {151, red}});
    expectRamp(scales.precipitationRamp(), {{0, clearWhite}, {0, green}, {0, yellow}, {1, red}});
    expectRamp(scales.airTemperatureRamp(),
               {{0, white}, {std::round(0.9 * 31314), green}, {31314, yellow}, {31315, red}});
    EXPECT_EQ(scales.airTemperatureRamp()[1].value, 28183);
    expectRamp(scales.gustRamp(), {{0, white}, {838, green}, {1117, yellow}, {1118, red}});
    expectRamp(scales.pressureRamp(),
               {{0, white}, {7543176, green}, {10057568, yellow}, {10057569, red}});
}

TEST(WeatherColourScales, WindBandsAreContiguous) {
    // Unusual comfort values show that the wind bands don't depend on them.
    const WeatherColourScales scales(1, 2, 3, 4, 5);
    const auto& bands = scales.windBands();
    ASSERT_EQ(bands.size(), 15u);
    EXPECT_EQ(bands.front().lower, 0);
    EXPECT_EQ(bands.front().upper, 154);
    EXPECT_TRUE(bands.front().colour == (QovRgbaStruct{211, 224, 234, 255}));
    EXPECT_EQ(bands[7].lower, 1697);
    EXPECT_TRUE(bands[7].colour == (QovRgbaStruct{255, 120, 56, 255}));
    EXPECT_EQ(bands.back().lower, 3446);
    EXPECT_EQ(bands.back().upper, 9999);
    EXPECT_TRUE(bands.back().colour == (QovRgbaStruct{255, 26, 208, 255}));
    for (size_t i = 0; i + 1 < bands.size(); ++i) {
        // One band's upper limit is the next one's lower limit, so no wind value between 0 and
        // 9999 falls into a gap.
        EXPECT_EQ(bands[i].upper, bands[i + 1].lower) << i;
        EXPECT_EQ(bands[i].colour.a, 255) << i;
    }
}

TEST(WeatherColourScales, ComfortRampRoundsHalvesUpAndWraps) {
    // 0.75 * 150 = 112.5 rounds up to 113. The flag picks the first stop: transparent white when
    // true, opaque white when false.
    expectRamp(navglh::makeComfortRamp(150, false, 0.75), {{0, white}, {113, green}, {150, yellow}, {151, red}});
    expectRamp(navglh::makeComfortRamp(10, true, 0.9), {{0, clearWhite}, {9, green}, {10, yellow}, {11, red}});
    // Here the red stop wraps to 0, below the yellow one, so the stops of a ramp are not ascending
    // for this input.
    const WeatherRamp top = navglh::makeComfortRamp(0xFFFFFFFFu, false, 0.75);
    EXPECT_EQ(top[3].value, 0) << "c + 1 is computed in 32 bits";
}

TEST(WeatherColourScales, KindsAndRamps) {
    // Names must match exactly: another case, a trailing blank or an empty name gives -1.
    const std::pair<const char*, int32_t> names[] = {
        {"wind", 0}, {"wave", 1}, {"prec", 2}, {"pres", 3}, {"atmp", 4}, {"gust", 5},
        {"temp", -1}, {"Wind", -1}, {"wind ", -1}, {"", -1},
    };
    for (const auto& n : names) EXPECT_EQ(navglh::weatherKindFromName(n.first), n.second) << n.first;

    const WeatherColourScales scales(100, 200, 300, 400, 500);
    // Addresses are compared to show that the stored ramp itself is returned, not a copy. Wind (0)
    // and unknown (-1) fall back to the wave ramp.
    EXPECT_EQ(&scales.rampForKind(1), &scales.waveRamp());
    EXPECT_EQ(&scales.rampForKind(-1), &scales.waveRamp());
    EXPECT_EQ(&scales.rampForKind(0), &scales.waveRamp());
    EXPECT_EQ(&scales.rampForKind(2), &scales.precipitationRamp());
    EXPECT_EQ(&scales.rampForKind(3), &scales.pressureRamp());
    EXPECT_EQ(&scales.rampForKind(4), &scales.airTemperatureRamp());
    EXPECT_EQ(&scales.rampForKind(5), &scales.gustRamp());
    // Five different arguments reveal a mix-up: the fifth one, 500, must end up in the gust ramp.
    EXPECT_EQ(scales.rampForKind(5)[2].value, 500);
}

TEST_F(TileWorkerData, SlotLifecycle) {
    // get() never creates the object, while getOrCreate() fills an empty slot and then keeps
    // returning the same one.
    EXPECT_EQ(SharedTileWorkderData::get(), nullptr);
    const auto created = SharedTileWorkderData::getOrCreate();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(SharedTileWorkderData::get(), created);
    EXPECT_EQ(SharedTileWorkderData::getOrCreate(), created);

    SharedTileWorkderData::clear();
    EXPECT_EQ(SharedTileWorkderData::get(), nullptr);

    SharedTileWorkderData::addWeatherComfortableValues(200, 1, 2, 3, 4);
    const auto fresh = SharedTileWorkderData::get();
    ASSERT_NE(fresh, nullptr);
    // The comparison is reliable because "created" is still held, so its address can't have been
    // reused for the new object.
    EXPECT_NE(fresh, created) << "after clear a fresh object is made";
    EXPECT_EQ(fresh->getWeatherColourScales()->waveRamp()[2].value, 200);
    EXPECT_EQ(created->getWeatherColourScales()->waveRamp()[2].value, 150) << "an old holder keeps its object";
}

TEST_F(TileWorkerData, ScalesDefaultOnceAndReplaceWithoutFreeingHeldOnes) {
    const auto data = SharedTileWorkderData::getOrCreate();
    const auto defaults = data->getWeatherColourScales();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(data->getWeatherColourScales(), defaults) << "the default scales are built once";
    EXPECT_EQ(defaults->gustRamp()[1].value, 838);

    // A reference into the old scales, valid for as long as "defaults" shares ownership of them.
    const WeatherRamp& heldRamp = defaults->waveRamp();
    data->setWeatherComfortableValues(300, 0, 0, 0, 0);
    const auto replaced = data->getWeatherColourScales();
    EXPECT_NE(replaced, defaults);
    EXPECT_EQ(replaced->waveRamp()[2].value, 300);
    EXPECT_EQ(heldRamp[2].value, 150) << "scales a reader holds stay alive and unchanged";
}

// Turns each record into "severity/event message" with the enums as numbers. It stores a
// reference, so the vector must outlive the observer.
class RecordingObserver : public navgl::Log::Observer {
public:
    explicit RecordingObserver(std::vector<std::string>& out) : out(out) {}
    bool onRecord(navgl::EventSeverity severity, navgl::Event event, int64_t, const std::string& msg) override {
        out.push_back(std::to_string(int(severity)) + "/" + std::to_string(int(event)) + " " + msg);
        return true;
    }
    std::vector<std::string>& out;
};

TEST_F(TileWorkerData, DestroyingTheLastHolderLogsOnce) {
    std::vector<std::string> logged;
    navgl::Log::setObserver(std::make_unique<RecordingObserver>(logged));
    auto held = SharedTileWorkderData::getOrCreate();
    // Drops the slot's share alone. The destructor, and with it the log record, waits for
    // held.reset().
    SharedTileWorkderData::clear();
    EXPECT_TRUE(logged.empty()) << "a holder still has it";
    held.reset();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "1/0 SharedTileWorkderData::~SharedTileWorkderData()");
}

} // namespace
