/*
 * Checks unit conversion from numbers and texts, the settings that choose the target unit, and the
 * compact formatting of results. Text converters read a leading number, divide it by a scale,
 * convert it to the current unit and format it; texts with no number come back as they are. Target
 * units and the depth offset are process-wide settings, so tests that change them use a resetting
 * fixture. Expected texts depend on single-precision values.
 */
#include "engine/globals/units.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/testing.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class Units : public ::testing::Test {
protected:
    // The tests count on the default settings, such as length 3 and height and depth 1, so changes
    // made by an earlier test must be gone.
    void SetUp() override { navgl::globals_detail::resetAllForTesting(); }
    void TearDown() override { navgl::globals_detail::resetAllForTesting(); }
};

TEST_F(Units, DistanceConversionsUseTheTableFactors) {
    // The codes are 0 ft, 1 m, 2 ftm, 3 km, 4 mi and 5 NM. The product is formed in double and
    // then rounded to float, and the comparison is exact, so a slightly different factor fails: 1
    // ft is 0.16666 ftm here, not 0.166667.
    struct Case { float value; int32_t from, to; float expected; };
    const Case cases[] = {
        {10, 1, 0, float(10.0 * 3.28084)},   // 32.8084 in single precision
        {1, 0, 2, float(0.16666)},           // not one sixth
        {1, 2, 0, 6.0f},
        {3, 3, 1, 3000.0f},
        {2, 4, 0, 10560.0f},
        {2, 4, 2, 1760.0f},
        {1, 5, 1, 1852.0f},
        {2, 4, 5, float(2.0 * 0.868976)},
        {1, 5, 2, float(1012.68591)},
        {1000, 1, 3, float(1000.0 * 0.001)},
        {1, 2, 4, float(0.00113636364)},
        {7.25f, 3, 3, 7.25f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(navgl::convertValueToUnit(c.value, c.from, c.to), c.expected) << c.from << "->" << c.to;
    EXPECT_EQ(navgl::convertFromMetre(10, 0), float(10.0 * 3.28084));
    EXPECT_EQ(navgl::convertFromNauticalMile(1, 3), float(1.852));
}

TEST_F(Units, InvalidCodesAreReportedAndLeaveValuesAlone) {
    // gtest allows one stderr capture at a time, so each must be ended by GetCapturedStderr()
    // before the next begins.
    CaptureStderr();
    navgl::setLengthUnit(1);
    EXPECT_EQ(GetCapturedStderr(), "Invalid unit type passed in setLengthUnit.1");
    // A refused code leaves the setting as it was, here at 3. Length does not accept metres (1),
    // though it accepts 5 further down.
    EXPECT_EQ(navgl::getLengthUnit(), 3);

    CaptureStderr();
    navgl::setHeightUnit(3);
    navgl::setDepthUnit(-1);
    // The setters' messages have no line end, so two of them run together; the converters'
    // messages do end in a newline.
    EXPECT_EQ(GetCapturedStderr(),
              "Invalid unit type passed in setHeightUnit.3Invalid unit type passed in setDepthUnit.-1");
    EXPECT_EQ(navgl::getHeightUnit(), 1);
    EXPECT_EQ(navgl::getDepthUnit(), 1);

    CaptureStderr();
    EXPECT_EQ(navgl::convertValueToUnit(5, 1, 9), 5.0f);
    EXPECT_EQ(GetCapturedStderr(), "Unhandled outputType 9in convertFromMetre\n");

    CaptureStderr();
    // An unknown input unit, output unit or kind returns the number unconverted along with its
    // message.
    EXPECT_EQ(navgl::convertValueToUnit(5, 6, 1), 5.0f);
    EXPECT_EQ(navgl::convertFromFathom(2, -1), 2.0f);
    EXPECT_EQ(navgl::convertToCurrentUnit(4, 1, 4), 4.0f);
    EXPECT_EQ(GetCapturedStderr(),
              "Unhandled inputType 6in convertValueToUnit\n"
              "Unhandled outputType -1in convertFromFathom\n"
              "Invalid unit type passed in convertToCurrentUnit.4");

    navgl::setLengthUnit(5);
    navgl::setHeightUnit(0);
    navgl::setDepthUnit(2);
    EXPECT_EQ(navgl::getLengthUnit(), 5);
    EXPECT_EQ(navgl::getHeightUnit(), 0);
    EXPECT_EQ(navgl::getDepthUnit(), 2);
}

TEST_F(Units, CurrentUnitKindsApplyTheDepthOffset) {
    // The kind decides what happens to the offset: kind 2 adds it (10 + 1.5 = 11.5), kind 1
    // subtracts it (8.5), and kinds 0 and 3 ignore it.
    navgl::setDepthOffset(1.5);
    EXPECT_EQ(navgl::convertTextToCurrentUnit("10", 2, 1), "11.5");
    EXPECT_EQ(navgl::convertTextToCurrentUnit("10", 1, 1), "8.5");
    EXPECT_EQ(navgl::convertTextToCurrentUnit("10", 0, 1), "10");
    EXPECT_EQ(navgl::convertTextToCurrentUnit("10", 3, 1), "0.01") << "metres to kilometres";
    // 1000 / 100 = 10, plus 1.5 gives 11.5. Adding first would give 1001.5 / 100 = 10.015, written
    // as "10".
    EXPECT_EQ(navgl::convertTextToCurrentUnit("1000", 2, 100), "11.5") << "divided before the offset";

    navgl::setDepthOffset(0.0);
    navgl::setHeightUnit(0);
    EXPECT_EQ(navgl::convertTextToCurrentUnit("10", 0, 1), "32.8");
    navgl::setLengthUnit(5);
    EXPECT_EQ(navgl::convertTextToCurrentUnit("1852", 3, 1), "1") << "1.0000004 nautical miles";

    // A value spelled as no finite number is written as nothing, in every kind.
    for (const char* text : {"nan", "-inf", "inf", " +Infinity", "NaN m"}) {
        SCOPED_TRACE(text);
        // The result is an empty text, unlike a text without any number, which is returned
        // unchanged.
        for (int32_t kind = 0; kind <= 3; ++kind) EXPECT_EQ(navgl::convertTextToCurrentUnit(text, kind, 1), "");
        EXPECT_EQ(navgl::kelvinTextToCurrentUnit(text, 1), "");
        EXPECT_FLOAT_EQ(navgl::parseFloatOr(text, 7.0f), 7.0f) << "read as no number";
    }
}

TEST_F(Units, WeatherTextConversions) {
    // 300 - 273.15 = 26.85 is written with one decimal. This conversion keeps a trailing zero, as
    // "20.0" shows, while the compact format used for wind gives "36".
    EXPECT_EQ(navgl::kelvinTextToCurrentUnit("300", 1), "26.9");
    EXPECT_EQ(navgl::kelvinTextToCurrentUnit("29315", 100), "20.0");
    // The input is degrees Fahrenheit plus 41: 91 stands for 50 °F, which is 10 °C.
    EXPECT_EQ(navgl::offsetFahrenheitTextToCurrentUnit("91"), "10");
    EXPECT_EQ(navgl::windSpeedTextToCurrentUnit("10", 1), "36");
    EXPECT_EQ(navgl::pressureTextToCurrentUnit("101325", 1), "1013.2");
    EXPECT_EQ(navgl::precipitationTextToCurrentUnit("250", 100), "2.5");

    navgl::setTemperatureUnit(1);
    EXPECT_EQ(navgl::offsetFahrenheitTextToCurrentUnit("91"), "50");
    EXPECT_EQ(navgl::kelvinTextToCurrentUnit("273.15", 1), "32.0") << "just below 32 in single precision";
    navgl::setTemperatureUnit(0);
    EXPECT_EQ(navgl::kelvinTextToCurrentUnit("300", 1), "300");
    // 73 - 41 = 32 °F, which is 273.15 K.
    EXPECT_EQ(navgl::offsetFahrenheitTextToCurrentUnit("73"), "273.1");
    navgl::setSpeedUnit(3);
    // 1000 / 100 = 10 m/s, about 19.44 knots.
    EXPECT_EQ(navgl::windSpeedTextToCurrentUnit("1000", 100), "19.4");
    navgl::setPressureUnit(2);
    EXPECT_EQ(navgl::pressureTextToCurrentUnit("100000", 1), "750") << "750.062: a fraction below 0.1 is dropped";
    navgl::setPrecipitationUnit(1);
    EXPECT_EQ(navgl::precipitationTextToCurrentUnit("25", 1), "1");

    CaptureStderr();
    // These four setters store an unknown code without a message, unlike those for length, height
    // and depth. It takes effect at conversion: kelvin, wind and precipitation report it and
    // return the number as it is, pressure does the same silently, and the offset Fahrenheit text
    // falls back to Fahrenheit, giving "50".
    navgl::setTemperatureUnit(3);
    navgl::setSpeedUnit(4);
    navgl::setPressureUnit(4);
    navgl::setPrecipitationUnit(3);
    EXPECT_EQ(navgl::kelvinTextToCurrentUnit("300", 1), "300");
    EXPECT_EQ(navgl::offsetFahrenheitTextToCurrentUnit("91"), "50");
    EXPECT_EQ(navgl::windSpeedTextToCurrentUnit("7", 1), "7");
    EXPECT_EQ(navgl::pressureTextToCurrentUnit("7", 1), "7");
    EXPECT_EQ(navgl::precipitationTextToCurrentUnit("7", 1), "7");
    EXPECT_EQ(GetCapturedStderr(),
              "Unhandled outputType 3in convertFromKelvin\n"
              "Unhandled outputType 4in convertFromMetersPerSec\n"
              "Unhandled outputType 3in convertFromKilogramPerSqM\n");
}

TEST_F(Units, TextsWithoutANumberComeBackUnchanged) {
    // "e5" has an exponent but no digits, and "n/a" starts like "nan" without being it; both count
    // as no number.
    for (const char* text : {"", "abc", "  ", "-", "e5", "n/a"}) {
        EXPECT_EQ(navgl::convertTextToCurrentUnit(text, 2, 1), text);
        EXPECT_EQ(navgl::kelvinTextToCurrentUnit(text, 100), text);
        EXPECT_EQ(navgl::offsetFahrenheitTextToCurrentUnit(text), text);
        EXPECT_EQ(navgl::windSpeedTextToCurrentUnit(text, 100), text);
        EXPECT_EQ(navgl::pressureTextToCurrentUnit(text, 1), text);
        EXPECT_EQ(navgl::precipitationTextToCurrentUnit(text, 1), text);
    }
    EXPECT_EQ(navgl::convertTextToCurrentUnit(" 12.5m", 0, 1), "12.5") << "the rest after the number is ignored";
    // Float ends near 3.4e38, so such a number counts as unreadable and its text is returned.
    EXPECT_EQ(navgl::convertTextToCurrentUnit("1e60", 0, 1), "1e60") << "out of float range";
}

TEST(FormatCompactNumber, ShortTexts) {
    // From 1 upwards one decimal is kept, and a fraction below 0.1 is dropped: 12.05 gives "12".
    // Below 0.1 the first significant digit is kept, so 0.0042 gives "0.004", down to five
    // decimals; 0.000001 gives "0", without a sign for negative input.
    const std::pair<float, const char*> cases[] = {
        {12.0f, "12"}, {12.34f, "12.3"}, {12.05f, "12"}, {0.05f, "0.05"}, {0.0042f, "0.004"},
        {0.00042f, "0.0004"}, {0.000042f, "0.00004"}, {0.000001f, "0"}, {0.0f, "0"}, {0.5f, "0.5"},
        {1013.25f, "1013.2"}, {100000.0f, "100000"}, {32.8084f, "32.8"},
        // Negative values keep their fraction.
        {-2.5f, "-2.5"}, {-0.7f, "-0.7"}, {-0.05f, "-0.05"}, {-12.0f, "-12"}, {-12.05f, "-12"},
        {-0.000001f, "0"},
        // Beyond the 32-bit range: whole-number text, no undefined conversion.
        {3e9f, "3000000000"}, {-3e9f, "-3000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(navgl::formatCompactNumber(c.first), c.second) << c.first;
    // The formatter spells out non-finite values; it is the text converters that turn them into an
    // empty text.
    EXPECT_EQ(navgl::formatCompactNumber(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(navgl::formatCompactNumber(std::numeric_limits<float>::quiet_NaN()), "nan");
}

TEST(FormatCompactNumber, IgnoresTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string behind the returned
    // pointer.
    const std::string saved = previous ? previous : "C";
    bool switched = false;
    // Systems spell locale names differently; the first one installed is enough.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name)) { switched = true; break; }
    // A formatter that followed a comma-decimal locale would write "12,3", and a parser that did
    // so would stop at the point and read 2.
    EXPECT_EQ(navgl::formatCompactNumber(12.34f), "12.3");
    EXPECT_EQ(navgl::parseFloatOr("2.5", 0.0f), 2.5f);
    // Restored before the skip, which returns from the test; otherwise the locale would leak into
    // later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched) GTEST_SKIP() << "no comma-decimal locale installed";
}

TEST(UnitAbbreviation, AllCodes) {
    const char* expected[] = {"ft", "m", "ftm", "km", "mi", "NM"};
    for (int32_t code = 0; code < 6; ++code) EXPECT_EQ(navgl::unitAbbreviation(code), expected[code]);
    // Codes outside 0..5 give an empty text, not a read beyond the table.
    EXPECT_EQ(navgl::unitAbbreviation(6), "");
    EXPECT_EQ(navgl::unitAbbreviation(-1), "");
}

TEST(ParseFloatOr, LeadingNumberOrFallback) {
    // Leading blanks, a single sign and trailing text are accepted, so "  2.5x" gives 2.5. Without
    // digits, or beyond the float range as with "1e40", the fallback is returned.
    const std::pair<const char*, float> cases[] = {
        {"2.5", 2.5f}, {"  2.5x", 2.5f}, {"+3", 3.0f}, {"-4.25", -4.25f}, {".5", 0.5f}, {"1e3", 1000.0f},
        {"", -1.0f}, {"abc", -1.0f}, {"1e40", -1.0f}, {"+-1", -1.0f}, {"-", -1.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(navgl::parseFloatOr(c.first, -1.0f), c.second) << '"' << c.first << '"';
}

} // namespace
