// The light converter (JSON values only).

#include "engine/conversion/light.hpp"
#include "engine/conversion/style_constants.hpp"
#include "engine/style/light.hpp"
#include "tests/engine/conversion/test_util.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace navgl::style;
using namespace navgl::style::conversion;

namespace {

// The tests share one Error object within a fixture, and convertLight resets it before each
// conversion, so every message that is checked belongs to the latest call.
class LightConverter : public ::testing::Test {
protected:
    // The marker text shows whether a conversion wrote to the error: it must survive a success,
    // and it can't be mistaken for a converter message after a failure.
    std::optional<Light> convertLight(const std::string& text) {
        error.message = "untouched";
        return convert<Light>(json.parse(text), error);
    }
    test::JsonStore json;
    Error error;
};

// Absent members must stay undefined rather than be filled with default values, so later code can
// tell "not given" from "given".
TEST_F(LightConverter, EmptyObjectIsTheDefaultLight) {
    const std::optional<Light> light = convertLight("{}");
    ASSERT_TRUE(light);
    EXPECT_EQ(error.message, "untouched");
    EXPECT_TRUE(light->getAnchor().isUndefined());
    EXPECT_TRUE(light->getColor().isUndefined());
    EXPECT_TRUE(light->getPosition().isUndefined());
    EXPECT_TRUE(light->getIntensity().isUndefined());
    EXPECT_EQ(light->getIntensityTransition(), TransitionOptions());
}

TEST_F(LightConverter, ReadsPropertiesAndTransitions) {
    // A null colour counts as not given, and the unknown member is ignored. The transition's 300.9
    // is cut to 300 ms and the negative delay is kept.
    const std::optional<Light> light = convertLight(R"({"anchor": "map", "intensity": 0.4, "color": null,
        "position": {"stops": [[0, [1.15, 210, 30]], [10, [1, 0, 90]]]},
        "color-transition": {"duration": 300.9, "delay": -5}, "unknown": 1})");
    ASSERT_TRUE(light) << error.message;
    EXPECT_EQ(light->getAnchor(), PropertyValue<LightAnchorType>(LightAnchorType::Map));
    EXPECT_EQ(light->getIntensity(), PropertyValue<float>(0.4f));
    EXPECT_TRUE(light->getColor().isUndefined());
    ASSERT_TRUE(light->getPosition().isCameraFunction());
    EXPECT_EQ(light->getColorTransition(),
              TransitionOptions(std::chrono::milliseconds(300), std::chrono::milliseconds(-5)));
    // The colour's transition must not spill over to the other properties.
    EXPECT_EQ(light->getAnchorTransition(), TransitionOptions());
}

// Reading stops at the first bad member in the converter's own order, so a light with several
// mistakes reports the same one however its members are arranged.
TEST_F(LightConverter, FailuresInFixedOrder) {
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {"[]", "light must be an object"},
        {"null", "light must be an object"},
        {R"({"anchor": "MAP", "intensity": 0.4})", "value must be a valid enumeration value"},
        {R"({"position": [1, 2]})", "value must be an array of 3 numbers"},
        // "color" comes before "position" whatever the document order.
        {R"({"position": [1, 2], "color": 5})", "value must be a string"},
        {R"({"intensity-transition": {"delay": "1"}})", "delay must be a number"},
        {R"({"anchor-transition": 300})", "transition must be an object"},
        {R"({"intensity": "bright"})", "value must be a number"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(convertLight(c.json)) << c.json;
        EXPECT_EQ(error.message, c.message) << c.json;
    }
}

TEST_F(LightConverter, MembersAreReadByNameButStopsResolve) {
    StyleConstants constants(0);
    ASSERT_FALSE(constants.parseConstants(*json.parse(R"({"@i": 0.25, "@anchor": "map"})")));
    // Installs the resolver until the end of the test. It is declared after the constants, so it
    // is destroyed before them.
    ConstantResolverScope scope(constants.makeResolver());
    // The member is not resolved, so "@anchor" is itself looked up as an enumeration name and
    // fails, although the constant holds the valid name "map".
    EXPECT_FALSE(convertLight(R"({"anchor": "@anchor"})"));
    EXPECT_EQ(error.message, "value must be a valid enumeration value");
    // Inside a stop list the constant is resolved, so "@i" yields the output 0.25 at zoom 0.
    const std::optional<Light> light = convertLight(R"({"intensity": {"stops": [[0, "@i"]]}})");
    ASSERT_TRUE(light) << error.message;
    EXPECT_EQ(light->getIntensity(),
              PropertyValue<float>(CameraFunction<float>(ExponentialStops<float>(std::map<float, float>{{0, 0.25f}}))));
}

} // namespace
