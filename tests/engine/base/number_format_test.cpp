#include "engine/base/number_format.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <limits>

using namespace navgl::util;

TEST(NumberFormat, FormatsIndependentOfLocale) {
    // A locale with a decimal comma must not change anything.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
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
    for (double v : {0.1, -2.5, 1e300, 5e-324, 123456789.125, -0.0, 0.0}) {
        auto back = parseDouble(formatDouble(v));
        ASSERT_TRUE(back) << formatDouble(v);
        EXPECT_EQ(*back, v);
    }
    EXPECT_EQ(formatDouble(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(formatDouble(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(formatFixed(-0.05, 1), "-0.1");
}

TEST(NumberFormat, ParsesWholeTextOnly) {
    struct Case { const char* text; std::optional<int64_t> expect; };
    for (const Case& c : {Case{"42", 42}, Case{" -7 ", -7}, Case{"+5", 5}, Case{"", std::nullopt},
                          Case{"12a", std::nullopt}, Case{"+-1", std::nullopt},
                          Case{"9223372036854775808", std::nullopt}, Case{"0x10", std::nullopt}}) {
        EXPECT_EQ(parseInt64(c.text), c.expect) << c.text;
    }
    EXPECT_EQ(parseUint64("18446744073709551615"), 18446744073709551615ULL);
    EXPECT_FALSE(parseUint64("-1"));
    EXPECT_FALSE(parseInt("2147483648"));
    EXPECT_EQ(parseDouble("1e3"), 1000.0);
    EXPECT_FALSE(parseDouble("1.5.2"));
    EXPECT_FALSE(parseDouble("."));
}
