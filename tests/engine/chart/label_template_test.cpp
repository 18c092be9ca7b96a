#include "engine/globals/units.hpp"
#include "engine/symbols/label_template.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <map>

using namespace navgl;

namespace {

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

struct Units {
    Units() { defaultUnits(); }
    ~Units() { defaultUnits(); }
};

} // namespace

TEST(LabelTemplate, TemplatesOfTheChart) {
    Units units;
    const Attributes light{{{"ltxt1", Value("Fl(2)R.10s")}, {"real0", Value(12.0)}, {"ltxt2", Value("5M")}}};
    EXPECT_EQ(label("{ltxt1}, ,{real0}h, ,{ltxt2}", light), "Fl(2)R.10s 12 5M");
    const Attributes unlit{{{"ltxt1", Value("Q")}}};
    EXPECT_EQ(label("{ltxt1}, ,{real0}h, ,{ltxt2}", unlit), "Q  ");

    const std::string bridge =
        "{frmtd}, HORCLR!:!{real0}h!%h%, VERCCL!:!{real1}h!%h%, VERCLR!:!{real2}h!%h%, VERCOP!:!{real3}h!%h%";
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
    EXPECT_EQ(label("{frac}i", odd), "-0.3");
    setHeightUnit(0);
    EXPECT_EQ(label("%h%", a), "ft");
    EXPECT_EQ(label("{v}i", a), "3280.8");
    setHeightUnit(1);
    EXPECT_EQ(label("%l%", a), "km");
}

TEST(LabelTemplate, NumbersIgnoreTheLocale) {
    Units units;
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
    EXPECT_FALSE(parseFormatElement("{x}M")->readsAttribute());
    EXPECT_EQ(parseFormatElement("%d%")->kind(), FormatElement::DepthUnit);
    EXPECT_EQ(parseFormatElement("a!b")->kind(), FormatElement::Group);
    EXPECT_EQ(parseFormatElement("{x}q")->kind(), FormatElement::Literal);
    const TextFormatter f("{a}, ,{b}h");
    EXPECT_EQ(f.kind(), FormatElement::Formatter);
    EXPECT_EQ(f.elements().size(), 3u);
}
