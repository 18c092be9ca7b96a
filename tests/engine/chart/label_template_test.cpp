/*
 * Checks how label templates are turned into text and how a depth offset affects soundings. A
 * template is split at commas into elements, and an element at exclamation marks into a group that
 * disappears as a whole when a value it depends on is missing. Suffixes after a reference convert
 * and round the number according to global unit settings, so the tests fix those units first. The
 * last test evaluates the filters of a shipped style to see which layer draws a given sounding.
 */
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/units.hpp"
#include "engine/parser/parser.hpp"
#include "engine/style/layer.hpp"
#include "engine/symbols/label_template.hpp"
#include "engine/tiledata/feature_filter.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace navgl;

namespace {

// Stands in for a tile feature: the formatter needs no more than getValue(), and a key that is not
// in the map is reported as missing through nullopt.
struct Attributes {
    std::map<std::string, Value> values;
    std::optional<Value> getValue(const std::string& key) const {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
};

std::string label(const std::string& templateText, const Attributes& a) {
    return TextFormatter(templateText).formatFeature(a);
}

void defaultUnits() {
    setHeightUnit(1);
    setDepthUnit(1);
    setLengthUnit(3);
    setTemperatureUnit(2);
    setSpeedUnit(3);
    setPressureUnit(1);
    setPrecipitationUnit(2);
}

// Sets the units on entry and restores them in the destructor, so they are put back even when an
// ASSERT leaves the test early. The depth offset is not covered, and tests that change it reset it
// themselves.
struct Units {
    Units() { defaultUnits(); }
    ~Units() { defaultUnits(); }
};

} // namespace

TEST(LabelTemplate, TemplatesOfTheChart) {
    Units units;
    const Attributes light{{{"ltxt1", Value("Fl(2)R.10s")}, {"real0", Value(12.0)}, {"ltxt2", Value("5M")}}};
    EXPECT_EQ(label("{ltxt1}, ,{real0}h, ,{ltxt2}", light), "Fl(2)R.10s 12 5M");
    // The separating spaces are elements of their own and stay when their neighbours are empty,
    // hence the two trailing spaces after "Q".
    const Attributes unlit{{{"ltxt1", Value("Q")}}};
    EXPECT_EQ(label("{ltxt1}, ,{real0}h, ,{ltxt2}", unlit), "Q  ");

    const std::string bridge =
        "{frmtd}, HORCLR!:!{real0}h!%h%, VERCCL!:!{real1}h!%h%, VERCLR!:!{real2}h!%h%, VERCOP!:!{real3}h!%h%";
    // Only real0 is present, so the other three groups vanish together with their captions and
    // units. The space after a comma belongs to the element that follows it, which is how "HORCLR"
    // gets its leading space.
    const Attributes tower{{{"frmtd", Value("Tower Bridge")}, {"real0", Value(25.3)}}};
    EXPECT_EQ(label(bridge, tower), "Tower Bridge HORCLR:25.3m");
    EXPECT_EQ(label("sf clr!:!{real1}h!%h%, clr!:!{real0}h!%h%", Attributes{{{"real0", Value(7.26)}}}),
              " clr:7.3m");
}

TEST(LabelTemplate, TokensAndReferences) {
    Units units;
    const Attributes a{{{"name", Value("Nab")},
                        {"d", Value(3.0)},
                        {"i", Value(int64_t(-4))},
                        {"u", Value(uint64_t(7))},
                        {"b", Value(true)},
                        {"word", Value("deep")}}};
    // A bare reference prints a double with six decimals, while a suffix such as "h" rounds it:
    // 3.0 is "3.000000" or "3". An opening brace without a partner is plain text, and in
    // "{a{name}" the reference starts at the inner brace.
    const struct {
        const char* templ;
        const char* expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"{name}x", "{name}x"},           // no known suffix: a literal, braces included
        {"{missing}h", ""},
        {"{word}h", "deep"},              // not a number: the text unchanged
        {"{d}h", "3"},
        {"{name}{u}", "Nab7"},
        {"{}", ""},
        {"{i}", "-4"},
        {"{d}", "3.000000"},
        {"{b}", ""},
        {"a,,b,", "ab"},
        {"{name", "{name"},
        {"x}y", "x}y"},
        {"{a{name}", "{aNab"},
        {"lit!%h%", "litm"},              // a group without references keeps its literals
        {"rain!{missing}M!mm", "rainmm"}, // precipitation does not hide its group
        {"!{missing}h!m", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(label(c.templ, a), c.expected) << c.templ;
}

TEST(LabelTemplate, UnitsAndConversions) {
    Units units;
    // Some inputs are scaled integers: 30000 is 300 K, and 300 - 273.15 = 26.85 shows as 26.9.
    // Speed 1000 is 10 m/s, or 19.4 knots.
    const Attributes a{{{"v", Value(1000.0)}, {"cm", Value(250.0)}, {"k", Value(30000.0)}, {"ms", Value(1000.0)},
                        {"f", Value(91.0)}, {"n", Value(12.46)}, {"small", Value(0.05)}, {"tiny", Value(0.000001)},
                        {"neg", Value(-2.5)}}};
    EXPECT_EQ(label("{v}l", a), "1");    // km
    EXPECT_EQ(label("{cm}I", a), "2.5"); // centimetres to metres
    EXPECT_EQ(label("{k}T", a), "26.9"); // 300 K in Celsius
    EXPECT_EQ(label("{ms}S", a), "19.4"); // knots
    EXPECT_EQ(label("{f}t", a), "10");   // 50 F
    EXPECT_EQ(label("{n}i", a), "12.5");
    EXPECT_EQ(label("{small}i", a), "0.05");
    EXPECT_EQ(label("{tiny}i", a), "0");
    EXPECT_EQ(label("{neg}i", a), "-2.5"); // negative fractions keep their sign
    // Out-of-range and odd numbers never fail a label.
    const Attributes odd{{{"huge", Value(1e300)}, {"nan", Value(std::nan(""))}, {"frac", Value(-0.3)},
                          {"big", Value(uint64_t(18446744073709551615ull))}}};
    EXPECT_NO_THROW(label("{huge}i, {nan}h, {big}d, {huge}T, {nan}S", odd));
    // The whole part of -0.3 is zero, so the sign would be lost if whole part and fraction were
    // printed separately.
    EXPECT_EQ(label("{frac}i", odd), "-0.3");
    setHeightUnit(0);
    EXPECT_EQ(label("%h%", a), "ft");
    // 1000 metres are 3280.84 feet, rounded to one decimal.
    EXPECT_EQ(label("{v}i", a), "3280.8");
    setHeightUnit(1);
    EXPECT_EQ(label("%l%", a), "km");
}

TEST(LabelTemplate, NumbersIgnoreTheLocale) {
    Units units;
    // Copied into a string because the pointer refers to storage that a later setlocale() call may
    // overwrite. German formatting writes a decimal comma, so a conversion that follows the locale
    // would show "12,5".
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is needed";
    const Attributes a{{{"n", Value(12.46)}}};
    EXPECT_EQ(label("{n}h", a), "12.5");
    EXPECT_EQ(label("{n}", a), "12.460000");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(LabelTemplate, ElementKinds) {
    EXPECT_EQ(parseFormatElement("{real0}h")->kind(), FormatElement::Height);
    EXPECT_EQ(parseFormatElement("{real0}h")->text(), "{real0}");
    EXPECT_TRUE(parseFormatElement("{real0}h")->readsAttribute());
    // A reference with suffix "M" does not count as reading an attribute. This is why a group
    // holding only such a reference stays visible when the value is missing.
    EXPECT_FALSE(parseFormatElement("{x}M")->readsAttribute());
    EXPECT_EQ(parseFormatElement("%d%")->kind(), FormatElement::DepthUnit);
    EXPECT_EQ(parseFormatElement("a!b")->kind(), FormatElement::Group);
    EXPECT_EQ(parseFormatElement("{x}q")->kind(), FormatElement::Literal);
    const TextFormatter f("{a}, ,{b}h");
    EXPECT_EQ(f.kind(), FormatElement::Formatter);
    // The elements are "{a}", the single space and "{b}h"; a space between commas is kept as an
    // element.
    EXPECT_EQ(f.elements().size(), 3u);
}

// The sounding label ("{real0}d") with a depth offset: one precision in
// every depth unit, a tenth at most (no "-0.004" beside "1.2"), a whole
// number without ".0", and no "-0".
TEST(LabelTemplate, SoundingTextsHaveOnePrecisionWithADepthOffset) {
    Units units;
    struct Case {
        int depthUnit; // 0 feet, 1 metres, 2 fathoms
        double offset, charted;
        const char* shown;
    };
    // The offset is added in metres before conversion and rounding. In feet, 4.2 + 0.3 = 4.5 m is
    // 14.76, shown as 14.8; in fathoms it is 2.46, shown as 2.5. With -0.33 + 0.3 = -0.03 the
    // rounded value is zero and must drop its sign.
    const Case cases[] = {
        {1, 0.0, 4.5, "4.5"},    {1, 0.0, 5.0, "5"},      {1, 0.0, 12.04, "12"},  {1, 0.0, 12.96, "13"},
        {1, 0.0, 0.05, "0.1"},   {1, 0.0, 0.0042, "0"},   {1, 0.0, -1.4, "-1.4"}, {1, 0.3, 0.9, "1.2"},
        {1, 0.3, -0.304, "0"},   {1, 0.3, -0.33, "0"},    {1, 0.3, -0.37, "-0.1"}, {1, 0.5, -0.33, "0.2"},
        {1, -0.2, 0.17, "0"},    {1, 1.2, 3.3, "4.5"},    {1, 0.3, 29.8, "30.1"}, {0, 0.3, 4.2, "14.8"},
        {0, 0.3, 0.001, "1"},    {0, 0.3, -0.3, "0"},     {2, 0.3, 4.2, "2.5"},   {2, 0.3, -0.31, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.depthUnit << ", offset " << c.offset << ", " << c.charted);
        setDepthUnit(c.depthUnit);
        setDepthOffset(c.offset);
        EXPECT_EQ(label("{real0}d", Attributes{{{"real0", Value(c.charted)}}}), c.shown);
    }
    setDepthOffset(0.0);
}

namespace {

std::string readText(const std::string& path) {
    // A file that cannot be opened gives an empty string and no error, so the caller has to check
    // the result.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Which of the shipped style's sounding layers draws a sounding: the depth
// after the offset decides, so a charted drying height of -0.33 m with an
// offset of +0.5 m reads 0.2 and is not underlined, and a charted 0.17 m with
// an offset of -0.2 m reads as drying.
TEST(LabelTemplate, TheDepthAfterTheOffsetDecidesWhetherASoundingDries) {
    const std::string style = readText(QOV_SOURCE_DIR "/assets/styles/plain/nautical-v6.json");
    ASSERT_FALSE(style.empty());
    struct Case {
        double offset, charted;
        const char* layer;
    };
    // Zero itself counts as shallow and the safety depth of 8 separates shallow from deep, both
    // measured after the offset: 7.5 + 1.0 = 8.5 is deep, 6.9 + 1.0 = 7.9 is not.
    const Case cases[] = {
        {0.0, -1.4, "chart_soundg_drying"},   {0.0, 0.0, "chart_soundg_shallow"},
        {0.0, 4.5, "chart_soundg_shallow"},   {0.0, 12.0, "chart_soundg_deep"},
        {0.5, -0.33, "chart_soundg_shallow"}, {0.5, -0.6, "chart_soundg_drying"},
        {-0.2, 0.17, "chart_soundg_drying"},  {-0.2, 0.2, "chart_soundg_shallow"},
        {1.0, 7.5, "chart_soundg_deep"},      {1.0, 6.9, "chart_soundg_shallow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", charted " << c.charted);
        setShadingSafetyDepth(8.0);
        setDepthOffset(c.offset);
        style::Parser parser;
        parser.publishColorConstants = false;
        // parse() returns something that tests true on failure, so a false result means the style
        // was read.
        ASSERT_FALSE(parser.parse(style));
        std::vector<std::string> drawing;
        for (const auto& layer : parser.layers) {
            if (layer->getID().rfind("chart_soundg", 0) != 0) continue;
            const Value depth(c.charted);
            // The filter can see only real0; any other attribute it asks for is reported as
            // missing.
            if (evaluate(layer->getFilter(), FeatureType::Point, std::nullopt, [&](const std::string& key) {
                    return key == "real0" ? std::optional<Value>(depth) : std::nullopt;
                }))
                drawing.push_back(layer->getID());
        }
        // Comparing the whole list demands exactly one layer, so a sounding drawn twice or not at
        // all fails as well.
        EXPECT_EQ(drawing, std::vector<std::string>{c.layer});
    }
    setDepthOffset(0.0);
}
