/*
 * Checks that numbers turn into text and back the same way whatever the C locale is. The first and
 * last tests switch to a locale with a decimal comma and expect a point all the same, for the
 * plain formatters and for printf-style texts. The tests between them cover exact round trips of
 * doubles and the strictness of the parsers, which return an empty optional for text they refuse.
 */
#include "engine/base/number_format.hpp"
#include "tests/support/comma_locale.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstdarg>
#include <limits>

using namespace navgl::util;

TEST(NumberFormat, FormatsIndependentOfLocale) {
    // A locale with a decimal comma must not change anything.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string that old points to, so the name is copied
    // before the locale changes.
    std::string saved = old ? old : "C";
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the test needs a decimal-comma locale";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    ASSERT_STREQ(buf, "2,5");  // the C library does use the comma now
    EXPECT_EQ(formatDouble(2.5), "2.5");
    EXPECT_EQ(formatFixed(3.14159, 2), "3.14");
    EXPECT_EQ(parseDouble("2.5"), 2.5);
    EXPECT_FALSE(parseDouble("2,5"));
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberFormat, DoubleTextRoundTrips) {
    // The values include 0.1, which has no exact binary form, and 5e-324, the smallest positive
    // double.
    for (double v : {0.1, -2.5, 1e300, 5e-324, 123456789.125, -0.0, 0.0}) {
        auto back = parseDouble(formatDouble(v));
        ASSERT_TRUE(back) << formatDouble(v);
        EXPECT_EQ(*back, v);
    }
    EXPECT_EQ(formatDouble(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(formatDouble(-std::numeric_limits<double>::infinity()), "-inf");
    // The double nearest to 0.05 is slightly larger than 0.05, so rounding to one decimal gives
    // 0.1 and not 0.0.
    EXPECT_EQ(formatFixed(-0.05, 1), "-0.1");
}

TEST(NumberFormat, ParsesWholeTextOnly) {
    struct Case { const char* text; std::optional<int64_t> expect; };
    // Spaces around the number and a single sign are accepted; a hexadecimal prefix is not.
    // 9223372036854775808 is 2^63, one more than int64_t can hold.
    for (const Case& c : {Case{"42", 42}, Case{" -7 ", -7}, Case{"+5", 5}, Case{"", std::nullopt},
                          Case{"12a", std::nullopt}, Case{"+-1", std::nullopt},
                          Case{"9223372036854775808", std::nullopt}, Case{"0x10", std::nullopt}}) {
        EXPECT_EQ(parseInt64(c.text), c.expect) << c.text;
    }
    EXPECT_EQ(parseUint64("18446744073709551615"), 18446744073709551615ULL);
    EXPECT_FALSE(parseUint64("-1"));
    // 2147483648 is 2^31, one above the largest 32-bit int.
    EXPECT_FALSE(parseInt("2147483648"));
    EXPECT_EQ(parseDouble("1e3"), 1000.0);
    EXPECT_FALSE(parseDouble("1.5.2"));
    EXPECT_FALSE(parseDouble("."));
}

namespace {

// formatPrintfV takes a va_list, so this wrapper lets the cases below pass plain arguments. The
// text is kept in a local because va_end has to run before the return.
std::string printfText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatPrintfV(format, args);
    va_end(args);
    return text;
}

} // namespace

// Log lines and other printf-style texts write a point under a comma
// locale, and the thread's locale is the comma one again after each call.
TEST(NumberFormat, PrintfTextsWriteAPointUnderACommaLocale) {
    qovtest::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.missing();
    struct Case {
        std::string text, expected;
    };
    const std::string longDigits(1500, '7');
    // All the texts are formatted while this array is built, so the locale check after the loop
    // sees the state that every call has left behind.
    const Case cases[] = {
        {printfText("%f", 4.5), "4.500000"},
        {printfText("%.2f m", -1.4), "-1.40 m"},
        {printfText("%g", 2.1e9), "2.1e+09"},
        {printfText("%e", 0.25), "2.500000e-01"},
        {printfText("%s of %f pixels, %d", "radius", 12.5, 3), "radius of 12.500000 pixels, 3"},
        {printfText("%'d", 1234567), "1234567"},  // no grouping either
        {printfText("%s %.1f", longDigits.c_str(), 0.5), longDigits + " 0.5"},  // longer than the first buffer
        {printfText("%s", ""), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
    EXPECT_TRUE(comma.active()) << "the process locale is left as it was";
}
