/*
 * Follows a colour from CSS text to numbers and back. parseCSSColor gives straight channels from 0
 * to 255 with an alpha from 0 to 1, Color::parse gives channels from 0 to 1 already multiplied by
 * alpha, and stringify divides the alpha out again. Text that is no colour gives an empty
 * optional, not an exception. The tests also hold parsing independent of the process locale and
 * run it on several threads at once.
 */
#include "engine/style/color.hpp"
#include "engine/style/css_color_parser.hpp"
#include "engine/style/number_text.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <thread>
#include <vector>

using navgl::Color;
using navgl::CSSColorParser::parseCSSColor;
using CssColor = navgl::CSSColorParser::Color;

namespace {

// One row of the table; expected is compared only when valid is true, so rejected rows leave it
// empty.
struct CssCase {
    const char* text;
    bool valid;
    CssColor expected;
};

} // namespace

TEST(CSSColorParser, TableOfCases) {
    // Names match whatever their case and spaces. Three hex digits are doubled, so #AbC is AA, BB,
    // CC, or 170, 187, 204. In rgba(300,-5,50%,2) the channels clamp to 255 and 0, 50% of 255 is
    // 127.5 and rounds to 128, and alpha clamps to 1, while a plain 12.7 becomes 12. A hue of -120
    // wraps to 240, which is blue. One trailing comma is accepted in rgb, but rgba needs its
    // fourth value.
    const CssCase cases[] = {
        {"red", true, {255, 0, 0, 1}},
        {" RED ", true, {255, 0, 0, 1}},
        {"Red", true, {255, 0, 0, 1}},
        {"transparent", true, {0, 0, 0, 0}},
        {"yellowgreen", true, {154, 205, 50, 1}},
        {"aliceblue", true, {240, 248, 255, 1}},
        {"Light Goldenrod Yellow", true, {250, 250, 210, 1}},
        {"blu", false, {}},
        {"yellowgreenish", false, {}},
        {"zzz", false, {}},
        {"#AbC", true, {170, 187, 204, 1}},
        {"grey", true, {128, 128, 128, 1}},
        {"gray", true, {128, 128, 128, 1}},
        {"#F00", true, {255, 0, 0, 1}},
        {"#ff8000", true, {255, 128, 0, 1}},
        {"#ff800", false, {}},
        {"#ff80000", false, {}},
        {"#-12", false, {}},
        {"rgb(255, 0, 0)", true, {255, 0, 0, 1}},
        {"rgba(300,-5,50%,2)", true, {255, 0, 128, 1}},
        {"rgba(12.7,0,0,0.25)", true, {12, 0, 0, 0.25f}},
        {"rgba(0,0,0,50%)", true, {0, 0, 0, 0.5f}},
        {"rgb(1,2,3,)", true, {1, 2, 3, 1}},
        {"hsl(120,100%,50%)", true, {0, 255, 0, 1}},
        {"hsla(-120,100%,50%,0.5)", true, {0, 0, 255, 0.5f}},
        {"hsl(0,0%,100%)", true, {255, 255, 255, 1}},
        {"rgb(1,2)", false, {}},
        {"rgba(1,2,3)", false, {}},
        {"rgb(1,2,3", false, {}},
        {"rgb(1,2,3)x", false, {}},
        {"cmyk(1,2,3,4)", false, {}},
        {"hsl(1,2)", false, {}},
        {"", false, {}},
        {"notacolor", false, {}},
        // Hue values that never settle by adding or subtracting one.
        {"hsl(1e30,100%,50%)", true, {255, 0, 0, 1}},
        {"hsl(inf,100%,50%)", false, {}},
        {"hsl(-inf,100%,50%)", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parseCSSColor(c.text);
        // Must come before result is dereferenced: on a mismatch it leaves the test, so an empty
        // optional is not read and the remaining rows are not run.
        ASSERT_EQ(result.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(int(result->r), int(c.expected.r));
            EXPECT_EQ(int(result->g), int(c.expected.g));
            EXPECT_EQ(int(result->b), int(c.expected.b));
            EXPECT_FLOAT_EQ(result->a, c.expected.a);
        }
    }
}

TEST(CSSColorParser, DecimalPointIsIndependentOfLocale) {
    // A null second argument only asks for the current locale. The answer is copied into a string
    // because a later setlocale call may overwrite the C library's buffer.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    // German writes the decimal point as a comma, so number reading that follows the locale would
    // stop after the 0 of 0.5. If that locale is not installed, the check runs under "C".
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        std::setlocale(LC_NUMERIC, "C");
    }
    const auto result = parseCSSColor("rgba(0,0,0,0.5)");
    // Restored before the assertions, because a failed ASSERT_TRUE returns at once and would leave
    // later tests in the changed locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(result);
    EXPECT_FLOAT_EQ(result->a, 0.5f);
}

TEST(CSSColorParser, CaseFoldingIsIndependentOfLocale) {
    // In a Turkish locale the C library lowers 'I' to a dotless i, which
    // no colour name has.
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = old ? old : "C";
    // A missing locale fails this test instead of falling back. Nothing needs restoring at that
    // point, since a failed setlocale changes nothing.
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "tr_TR")) << "the tr_TR locale is not installed";
    const auto indigo = parseCSSColor("INDIGO");
    const auto pink = parseCSSColor("LightPink");
    std::setlocale(LC_CTYPE, saved.c_str());
    ASSERT_TRUE(indigo);
    EXPECT_EQ(int(indigo->r), 75);
    EXPECT_EQ(int(indigo->b), 130);
    ASSERT_TRUE(pink);
    EXPECT_EQ(int(pink->g), 182);
}

TEST(CSSColorParser, BadAttributeTextOnWorkerThreadsGivesNoColour) {
    // Colour attributes of tile features are parsed on worker threads: any
    // text gives a colour or none, never an exception.
    const std::vector<std::string> texts = {
        "(", ")", "()", "#", "#zzz", "rgb(", "rgb)", "hsla(,,,)", "rgb(99999999999999999999,0,0)",
        std::string(1, '\0'), std::string("re\0d", 4), "hsl(nan,1,1)", "rgba(1,2,3,nan)",
        std::string(10000, '('), "hsl(-1e38,50%,50%)", "#0x1", "rgb(%,%,%)"};
    // Four threads take 200 rounds over the 17 texts, and each text goes through both parsers. The
    // two texts with a zero byte are built as std::string with a length, since a plain literal
    // would end at that byte.
    std::vector<std::thread> threads;
    // Atomic because all the threads may add to it at once.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                for (const auto& text : texts) {
                    // Caught inside the thread, because an exception that leaves a thread function
                    // ends the whole process through std::terminate.
                    try {
                        (void)parseCSSColor(text);
                        (void)Color::parse(text);
                    } catch (...) {
                        ++failures;
                    }
                }
            }
        });
    }
    // The threads use texts and failures by reference, so they must finish before the count is
    // read and before those locals go away.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(Color::parse("#zzzz"));
    EXPECT_FALSE(Color::parse(std::string(10000, '(')));
}

TEST(Color, ParsePremultipliesAndStringifies) {
    // Red 255 is 1.0, and times alpha 0.5 it is stored as 0.5.
    const auto c = Color::parse("rgba(255,0,0,0.5)");
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->r, 0.5f);
    EXPECT_FLOAT_EQ(c->g, 0.0f);
    EXPECT_FLOAT_EQ(c->b, 0.0f);
    EXPECT_FLOAT_EQ(c->a, 0.5f);
    // The text carries the straight components: red stays 255 at half alpha.
    EXPECT_EQ(c->stringify(), "rgba(255.000000,0.000000,0.000000,0.500000)");
    EXPECT_FALSE(Color::parse("rgb(1,2)"));
    // Compares an optional with a plain colour, which is equal only if the optional holds a value.
    EXPECT_EQ(Color::parse("white"), Color::white());
}

// A colour written as text and read back is the same colour: the text is
// straight CSS, so parsing premultiplies once and nothing darkens, however
// often the colour goes through its text (as a style does through getJSON).
TEST(Color, TextRoundTripKeepsTheColour) {
    struct Case {
        const char* css;
        const char* text;
    };
    const Case cases[] = {
        {"rgba(255,0,0,0.5)", "rgba(255.000000,0.000000,0.000000,0.500000)"},
        {"rgba(10,200,30,0.25)", "rgba(10.000000,200.000000,30.000000,0.250000)"},
        {"#61B7FF", "rgba(97.000000,183.000000,255.000000,1.000000)"},
        {"hsla(240,100%,50%,0.1)", "rgba(0.000000,0.000000,255.000000,0.100000)"},
        {"rgba(0,0,0,0.01)", "rgba(0.000000,0.000000,0.000000,0.010000)"},
        // Nothing of the hue survives zero alpha: zeros, not a division by zero.
        {"rgba(255,255,255,0)", "rgba(0.000000,0.000000,0.000000,0.000000)"},
        {"transparent", "rgba(0.000000,0.000000,0.000000,0.000000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        const auto parsed = Color::parse(c.css);
        ASSERT_TRUE(parsed);
        // stringify computes channel / alpha * 255: a stored red of 0.2 at alpha 0.4 gives 127.5.
        EXPECT_EQ(parsed->stringify(), c.text);
        Color colour = *parsed;
        // Each round parses the text of the round before, so an extra multiplication by alpha
        // would build up: red at alpha 0.5 would halve every time.
        for (int i = 0; i < 5; ++i) {
            const auto again = Color::parse(colour.stringify());
            ASSERT_TRUE(again);
            colour = *again;
        }
        // The division and multiplication by alpha may round, so the stored floats get a small
        // tolerance, while the text must still match exactly.
        EXPECT_NEAR(colour.r, parsed->r, 1e-6f);
        EXPECT_NEAR(colour.g, parsed->g, 1e-6f);
        EXPECT_NEAR(colour.b, parsed->b, 1e-6f);
        EXPECT_NEAR(colour.a, parsed->a, 1e-6f);
        EXPECT_EQ(colour.stringify(), c.text);
    }
    // A premultiplied colour made in code writes its straight components.
    EXPECT_EQ(Color(0.2f, 0.1f, 0.0f, 0.4f).stringify(), "rgba(127.500000,63.750000,0.000000,0.400000)");
}

// Float and double both get six decimals, trailing zeros included, the same form as in the colour
// texts above.
TEST(NumberText, SixDecimals) {
    EXPECT_EQ(navgl::util::toString(1.5), "1.500000");
    EXPECT_EQ(navgl::util::toString(0.5f), "0.500000");
    EXPECT_EQ(navgl::util::toString(-2.0), "-2.000000");
}
