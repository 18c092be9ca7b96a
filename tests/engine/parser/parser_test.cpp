/*
 * Parses whole style documents with Parser and checks the sources, layers, root values and logged
 * warnings that come out. Parsed runs a parse while capturing the log and keeps the parser alive
 * for inspection, while parseError reduces a parse to its error text. Faults that spoil the
 * document come back as an exception pointer, and faults in single members are logged as warnings
 * while the parse goes on. The colour constants and the depth settings are shared by the whole
 * process, so tests that depend on them set them first.
 */
#include "engine/conversion/constant_resolver.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/parser/parser.hpp"
#include "engine/sources/geojson_source.hpp"
#include "engine/sources/image_source.hpp"
#include "engine/sources/tile_source.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"
#include "tests/engine/parser/test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace navgl;
using namespace navgl::style;
using navgl::test::LogCapture;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// string, which the parser then reports as an empty document.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lines come without their newline, and a newline at the end of the file adds no empty entry. A
// file that cannot be opened gives an empty list.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The parser hands its error back instead of throwing it, so the pointer is rethrown here to reach
// the message. An empty string means the parse succeeded.
std::string parseError(const std::string& text) {
    Parser parser;
    std::exception_ptr error = parser.parse(text);
    if (!error) return "";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The order of the members matters: log is constructed before parser and destroyed after it, so
// the capture spans the parser's whole life.
struct Parsed {
    LogCapture log;
    Parser parser;
    std::exception_ptr error;
    explicit Parsed(const std::string& text) { error = parser.parse(text); }
    std::vector<std::string> warnings() const { return log.messages(); }
    std::vector<std::string> layerIds() const {
        std::vector<std::string> ids;
        for (const auto& l : parser.layers) ids.push_back(l->getID());
        return ids;
    }
    // The pointer belongs to the parser and is valid only as long as this object. An unknown id
    // gives nullptr.
    Source* source(const std::string& id) const {
        for (const auto& s : parser.sources)
            if (s->getID() == id) return s.get();
        return nullptr;
    }
};

// Takes the JSON text of a source's value and wraps it in a style whose single source is named
// "s".
std::string withSource(const std::string& source) {
    return R"({"sources": {"s": )" + source + "}}";
}

// A source without a byte list and one with an empty list both give an empty vector, so the checks
// built on this cannot tell the two apart. at(0) throws if the source was not made.
std::vector<uint8_t> ekOf(const std::string& ek) {
    Parsed p(withSource(R"({"type": "vector", "url": "u", "ek": )" + ek + "}"));
    const auto& bytes = p.parser.sources.at(0)->impl()->ek;
    return bytes ? *bytes : std::vector<uint8_t>();
}

} // namespace

TEST(StyleParser, DocumentErrors) {
    EXPECT_EQ(parseError(""), "0 - The document is empty.");
    EXPECT_EQ(parseError("[]"), "style must be an object");
    // Syntax errors start with the offset of the offending character: the closing brace is
    // character 6, counted from 0.
    EXPECT_EQ(parseError("{\"a\": }"), "6 - Invalid value.");
    // Iterative parsing: depth costs no stack.
    EXPECT_EQ(parseError(std::string(1000000, '[') + std::string(1000000, ']')), "style must be an object");
    // The text ends where a value is due, so the offset equals its length.
    EXPECT_EQ(parseError(std::string(1000000, '[')), "1000000 - Invalid value.");
}

TEST(StyleParser, EmptyObject) {
    Parsed p("{}");
    ASSERT_FALSE(p.error);
    EXPECT_TRUE(p.warnings().empty());
    EXPECT_TRUE(p.parser.sources.empty());
    EXPECT_TRUE(p.parser.layers.empty());
    EXPECT_EQ(p.parser.spriteURL, "");
    EXPECT_EQ(p.parser.glyphURL, "");
    EXPECT_EQ(p.parser.latLng.latitude(), 0);
    EXPECT_EQ(p.parser.zoom, 0);
    // A missing transition stays undefined, which differs from one with a duration of zero.
    // Likewise sekBytes is null and not an empty list.
    EXPECT_FALSE(p.parser.transition.isDefined());
    EXPECT_FALSE(p.parser.sekBytes);
}

TEST(StyleParser, NoResolverOutlivesTheParse) {
    {
        Parsed p(R"({"constants": {"@a": "#000000"}, "layers": [{"id": "b", "type": "background",
                     "paint": {"background-color": "@a"}}]})");
        // p is still alive here, so this shows that the resolver ends with the parse and not with
        // the parser.
        EXPECT_FALSE(navgl::style::conversion::currentConstantResolver());
        EXPECT_EQ(p.parser.layers.size(), 1u);
    }
    // The failing path must remove the resolver too, or a later conversion would see constants of
    // a style that never loaded.
    Parsed failed("[");
    EXPECT_TRUE(failed.error);
    EXPECT_FALSE(navgl::style::conversion::currentConstantResolver());
}

TEST(StyleParser, RootMembers) {
    const std::string versionWarning =
        "current renderer implementation only supports style spec version 8; using an outdated style will cause "
        "rendering errors";
    // Only the integer 8 passes without a warning. The string "8" and the floating-point 8.0 are
    // both refused, so the JSON type counts as well as the value.
    for (const auto& c : std::vector<std::pair<std::string, bool>>{
             {"8", false}, {"\"8\"", true}, {"8.0", true}, {"7", true}}) {
        Parsed p("{\"version\": " + c.first + "}");
        EXPECT_EQ(p.warnings(), c.second ? std::vector<std::string>{versionWarning} : std::vector<std::string>{})
            << c.first;
    }
    {
        // Center is longitude first, and its third element is ignored. Members of the wrong type,
        // such as the string bearing and the numeric sprite, keep their defaults without a
        // warning. Durations are in milliseconds, so 10 becomes 10,000,000 nanoseconds.
        Parsed p(R"({"center": [10.5, 53.2, 7], "zoom": 25, "bearing": "9", "pitch": 3, "name": "N",
                     "sprite": 5, "glyphs": "g", "transition": {"duration": 10}})");
        EXPECT_EQ(p.parser.latLng.latitude(), 53.2);
        EXPECT_EQ(p.parser.latLng.longitude(), 10.5);
        EXPECT_EQ(p.parser.zoom, 25);
        EXPECT_EQ(p.parser.bearing, 0);
        EXPECT_EQ(p.parser.pitch, 3);
        EXPECT_EQ(p.parser.name, "N");
        EXPECT_EQ(p.parser.spriteURL, "");
        EXPECT_EQ(p.parser.glyphURL, "g");
        EXPECT_EQ(p.parser.transition.duration, std::chrono::nanoseconds(10000000));
        EXPECT_FALSE(p.parser.transition.delay);
        EXPECT_TRUE(p.warnings().empty());
    }
    // The first pair has a latitude beyond 90 and the second a string for a number. Either way the
    // coordinate stays at zero, and the string zoom is dropped without a second warning.
    for (const char* center : {"[10, 95]", "[\"10\", 5]"}) {
        Parsed p(std::string("{\"center\": ") + center + ", \"zoom\": \"12\"}");
        EXPECT_EQ(p.warnings(), std::vector<std::string>{"center coordinate must be a longitude, latitude pair"});
        EXPECT_EQ(p.parser.latLng.longitude(), 0);
        EXPECT_EQ(p.parser.zoom, 0);
    }
    {
        // Each faulty member gives its own warning and does not keep the others from being read.
        Parsed p(R"({"transition": 5, "light": {"anchor": "sideways"}, "sources": [], "layers": {}})");
        EXPECT_EQ(p.warnings(), (std::vector<std::string>{"transition must be an object",
                                                          "value must be a valid enumeration value",
                                                          "sources must be an object", "layers must be an array"}));
    }
}

// A byte list takes integers and hexadecimal strings and keeps the low byte of each: 256 gives
// 0x00, -1 gives 0xFF and "0x1ff" gives 0xFF. Entries it cannot read are skipped without
// disturbing the rest.
TEST(StyleParser, ByteLists) {
    EXPECT_EQ(ekOf("[]"), std::vector<uint8_t>{});
    EXPECT_EQ(ekOf("\"1f\""), std::vector<uint8_t>{});
    EXPECT_EQ(ekOf("[\"zz\", \"1f\"]"), std::vector<uint8_t>{0x1F});
    EXPECT_EQ(ekOf("[256]"), std::vector<uint8_t>{0x00});
    EXPECT_EQ(ekOf("[-1]"), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(ekOf("[\"0x1ff\"]"), std::vector<uint8_t>{0xFF});
    // 2e1 is a whole number in value, but its exponent makes it a floating-point number in JSON,
    // so it is skipped like 1.5.
    EXPECT_EQ(ekOf("[1.5, 2e1, true, null, [1], {}]"), std::vector<uint8_t>{});
    // Leading space, a sign and the 0X prefix are accepted, and reading stops at the first
    // character that is no hex digit, so "7g" gives 0x07. The seven entries yield five bytes.
    EXPECT_EQ(ekOf("[\"100000000\", \"ffffffff\", \"-1\", \" +0X10\", \"7g\", \"0x\", \"x\"]"),
              (std::vector<uint8_t>{0xFF, 0xFF, 0x10, 0x07, 0x00}));
    // The largest unsigned and the smallest signed 64-bit integers: their low bytes are 0xFF and
    // 0x00.
    EXPECT_EQ(ekOf("[18446744073709551615, -9223372036854775808]"), (std::vector<uint8_t>{0xFF, 0x00}));
    // The list at the root follows the same rules: 300 is 256 + 44, so 0x2C remains, and 1.5 is
    // left out.
    Parsed p(R"({"sek": ["a5", 1.5, 300]})");
    ASSERT_TRUE(p.parser.sekBytes);
    EXPECT_EQ(*p.parser.sekBytes, (std::vector<uint8_t>{0xA5, 0x2C}));
    // A list without a single usable entry leaves the pointer null.
    EXPECT_FALSE(Parsed(R"({"sek": [true]})").parser.sekBytes);
}

TEST(StyleParser, SourceKeys) {
    // The argument is JSON text, so a string mode has to bring its own quotes. This lets the same
    // helper pass a number.
    auto modeOf = [](const std::string& mode) {
        Parsed p(withSource(R"({"type": "vector", "url": "u", "mode": )" + mode + "}"));
        return p.parser.sources.at(0)->impl()->mode;
    };
    EXPECT_EQ(modeOf("\"hybrid_mode\""), SourceMode::Hybrid);
    EXPECT_EQ(modeOf("\"file_only\""), SourceMode::FileOnly);
    // Names match by exact case. Anything else, a number included, falls back to NetworkOnly
    // without failing the source.
    EXPECT_EQ(modeOf("\"HYBRID_MODE\""), SourceMode::NetworkOnly);
    EXPECT_EQ(modeOf("2"), SourceMode::NetworkOnly);

    // Only the boolean true and the exact string "true" disable a source.
    for (const auto& c : std::vector<std::pair<std::string, bool>>{
             {"true", true}, {"\"true\"", true}, {"\"TRUE\"", false}, {"1", false}, {"false", false}}) {
        Parsed p(withSource(R"({"type": "vector", "url": "u", "disabled": )" + c.first + "}"));
        EXPECT_EQ(p.parser.isSourceDisabled("s"), c.second) << c.first;
        EXPECT_EQ(p.parser.hasDisabledSources(), c.second);
        // A disabled source is still created. The flag is kept by the parser, next to the list of
        // sources.
        EXPECT_EQ(p.parser.sources.size(), 1u);
    }
    // A source key that is missing or no string falls back to the source id, here "s".
    EXPECT_EQ(Parsed(withSource(R"({"type": "vector", "url": "u", "sourcekey": 5})")).parser.sources[0]->getSourceKey(),
              "s");
    EXPECT_EQ(Parsed(withSource(R"({"type": "vector", "url": "u", "sourcekey": "k"})")).parser.sources[0]->getSourceKey(),
              "k");

    // With neither url nor tiles the source is rejected, and its "disabled" must then leave no
    // entry behind for a source that does not exist.
    Parsed failed(withSource(R"({"type": "vector", "disabled": true})"));
    EXPECT_EQ(failed.warnings(), std::vector<std::string>{"source must have tiles"});
    EXPECT_FALSE(failed.parser.hasDisabledSources());
}

// RapidJSON keeps both members of an object that repeats a name, so the parser itself has to
// notice the second one.
TEST(StyleParser, DuplicateSourceIdKeepsTheFirst) {
    Parsed p(R"({"sources": {"a": {"type": "vector", "url": "one"}, "a": {"type": "vector", "url": "two"}}})");
    ASSERT_EQ(p.parser.sources.size(), 1u);
    EXPECT_EQ(static_cast<VectorSource*>(p.parser.sources[0].get())->getURL(), std::optional<std::string>("one"));
    EXPECT_EQ(p.warnings(), std::vector<std::string>{"duplicate source id a"});
}

TEST(StyleParser, References) {
    // The target that the cases below refer to. It is appended after layer A, so the reference
    // points forward in the document.
    const std::string b = R"({"id": "B", "type": "fill", "source": "s", "source-layer": "L", "filter": ["has", "x"],
                             "layout": {"priority": "{P}"}, "paint": {"fill-color": "#ff0000"}})";
    {
        // A takes type, source, source layer, filter and layout from B, and its own "type" and
        // "source" are ignored. Paint is not inherited: A has the opacity it states, but its fill
        // colour stays undefined.
        Parsed p(R"({"layers": [{"id": "A", "ref": "B", "type": "line", "source": "t",
                                 "paint": {"fill-opacity": 0.5}}, )" + b + "]}");
        EXPECT_TRUE(p.warnings().empty());
        ASSERT_EQ(p.layerIds(), (std::vector<std::string>{"A", "B"}));
        const auto* a = p.parser.layers[0]->as<FillLayer>();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->getSourceID(), "s");
        EXPECT_EQ(a->getSourceLayer(), "L");
        EXPECT_TRUE(a->getFilter() == Filter(HasFilter{"x"}));
        EXPECT_EQ(a->getLayoutPriority().asConstant(), "{P}");
        EXPECT_TRUE(a->getFillColor().isUndefined());
        EXPECT_EQ(a->getFillOpacity().asConstant(), 0.5f);
    }
    {
        Parsed p(R"({"layers": [{"id": "A", "ref": "A"}]})");
        EXPECT_EQ(p.warnings(), std::vector<std::string>{"layer reference of 'A' is circular"});
        EXPECT_TRUE(p.parser.layers.empty());
    }
    {
        // Each layer of a cycle gets its own warning, and the parse ends instead of following the
        // references for ever.
        Parsed p(R"({"layers": [{"id": "A", "ref": "B"}, {"id": "B", "ref": "A"}]})");
        EXPECT_EQ(p.warnings(), (std::vector<std::string>{"layer reference of 'A' is circular",
                                                          "layer reference of 'B' is circular"}));
    }
    {
        // B's fault is reported for A, whose reference leads to it, and again for B itself, hence
        // the same text twice.
        Parsed p(R"({"layers": [{"id": "A", "ref": "B"}, {"id": "B", "type": "nope"}]})");
        EXPECT_EQ(p.warnings(), (std::vector<std::string>{"invalid layer type", "invalid layer type"}));
        EXPECT_TRUE(p.parser.layers.empty());
    }
    {
        // The duplicate is reported before the type error, although the layer with the bad type
        // comes first. The first layer holds the id even though it then fails, so the valid second
        // one is not used in its place.
        Parsed p(R"({"layers": [{"id": "A", "type": 5}, {"id": "A", "type": "background"}]})");
        EXPECT_EQ(p.warnings(), (std::vector<std::string>{"duplicate layer id A", "layer type must be a string"}));
        EXPECT_TRUE(p.parser.layers.empty());
    }
    {
        // A faulty paint property of a referring layer is dropped silently.
        Parsed p(R"({"layers": [{"id": "A", "ref": "B", "paint": {"fill-opacity": 0.5, "line-color": "red",
                                 "fill-antialias": false}}, )" + b + "]}");
        EXPECT_TRUE(p.warnings().empty());
        ASSERT_EQ(p.layerIds(), (std::vector<std::string>{"A", "B"}));
        // fill-antialias is a fill property, but it follows line-color, which a fill layer does
        // not have, and it stays undefined as well.
        EXPECT_TRUE(p.parser.layers[0]->as<FillLayer>()->getFillAntialias().isUndefined());
    }
}

// L0 refers to L1, L1 to L2 and so on up to L199, the only layer with a type. The chain must be
// longer than Parser::maxReferenceDepth, or no layer would be dropped.
TEST(StyleParser, ReferenceChainsAreBounded) {
    const std::size_t n = 200;
    std::string layers;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        layers += R"({"id": "L)" + std::to_string(i) + R"(", "ref": "L)" + std::to_string(i + 1) + "\"},";
    }
    layers += R"({"id": "L)" + std::to_string(n - 1) + R"(", "type": "background"})";
    Parsed p("{\"layers\": [" + layers + "]}");
    // Each layer within maxReferenceDepth steps of the real one is made.
    EXPECT_GE(p.parser.layers.size(), Parser::maxReferenceDepth);
    EXPECT_LT(p.parser.layers.size(), n);
    EXPECT_EQ(p.parser.layers.back()->getID(), "L199");
    for (const std::string& w : p.warnings()) EXPECT_NE(w.find("is too long"), std::string::npos) << w;
}

TEST(StyleParser, ManyLayersKeepOrderDuplicatesAndReferences) {
    // Enough ids for the id index to collide and wrap: every third layer
    // repeats the id before it, every fifth refers to the layer before it and
    // must copy that layer's zoom.
    std::string layers;
    // expected and zooms grow together, one entry for each layer that is kept, so the same index
    // fits both at the end.
    std::vector<std::string> expected;
    std::vector<float> zooms;
    std::vector<std::string> duplicates;
    for (int i = 0; i < 3000; ++i) {
        if (i) layers += ",";
        const std::string id = "layer" + std::to_string(i % 3 == 2 ? i - 1 : i);
        // Steps of a quarter between 0 and 24 are exact both as float and in the six decimals of
        // std::to_string, so the text loses nothing.
        const float zoom = float(i % 97) / 4;
        // Tested before the reference case, so a layer that meets both conditions, such as 14, is
        // a duplicate. Layer 2 repeats "layer1" and must be dropped with a warning.
        if (i % 3 == 2) {
            layers += R"({"id": ")" + id + R"(", "type": "background"})";
            duplicates.push_back("duplicate layer id " + id);
            continue;
        }
        // The target is the last layer kept, not always the one just before: layer 9 refers to
        // layer7, since 8 is a duplicate, and expects 7 / 4 = 1.75. No target is itself a
        // reference, so the depth limit plays no part here.
        if (i % 5 == 4) {
            layers += R"({"id": ")" + id + R"(", "ref": ")" + expected.back() + R"("})";
            zooms.push_back(zooms.back());
        } else {
            layers += R"({"id": ")" + id + R"(", "type": "background", "minzoom": )" + std::to_string(zoom) + "}";
            zooms.push_back(zoom);
        }
        expected.push_back(id);
    }
    Parsed p("{\"layers\": [" + layers + "]}");
    EXPECT_EQ(p.layerIds(), expected);
    EXPECT_EQ(p.warnings(), duplicates);
    ASSERT_EQ(p.parser.layers.size(), zooms.size());
    for (std::size_t i = 0; i < zooms.size(); ++i) {
        EXPECT_FLOAT_EQ(p.parser.layers[i]->getMinZoom(), zooms[i]) << expected[i];
    }
}

// The colour map outlives each parser, so every block starts from what the one before it left
// behind.
TEST(StyleParser, ConstantsAndColourMap) {
    resetStyleColorConstants({{"@old", "#010203"}});
    {
        // A style without "constants" leaves the published map alone.
        Parsed p(R"({"layers": []})");
        EXPECT_EQ(getStyleColorConstants()->count("@old"), 1u);
        EXPECT_FALSE(p.parser.colorConstants);
    }
    {
        Parsed p(R"({"constants": {"@c_DEPDW": "#FFFFFF", "@n": 5}})");
        // The new map replaces the old one instead of being merged into it, so "@old" is gone. The
        // numeric constant is not a colour string and is left out.
        EXPECT_EQ(*getStyleColorConstants(), (StyleColorConstants{{"@c_DEPDW", "#FFFFFF"}}));
    }
    {
        // A malformed "constants" member still counts as present: it warns, and the map published
        // is empty.
        Parsed p(R"({"constants": []})");
        EXPECT_EQ(p.warnings(), std::vector<std::string>{"constants must be an object"});
        EXPECT_TRUE(getStyleColorConstants()->empty());
    }
    {
        resetStyleColorConstants({{"@old", "#010203"}});
        Parser parser;
        // Has to be set before the parse. The colours then stay in parser.colorConstants and the
        // shared map keeps "@old".
        parser.publishColorConstants = false;
        ASSERT_FALSE(parser.parse(R"({"constants": {"@a": "#000000"}})"));
        EXPECT_EQ(getStyleColorConstants()->count("@old"), 1u);
        EXPECT_EQ(parser.colorConstants->count("@a"), 1u);
    }
}

// Layer a names no font and brings in the default stack, b reaches its font through a constant,
// and c contributes one stack per stop. The line layer adds none.
TEST(StyleParser, FontStacks) {
    Parsed p(R"({"constants": {"@font": ["Alpha"]}, "layers": [
        {"id": "a", "type": "symbol", "source": "s"},
        {"id": "b", "type": "symbol", "source": "s", "layout": {"text-font": "@font"}},
        {"id": "c", "type": "symbol", "source": "s",
         "layout": {"text-font": {"stops": [[1, ["Zulu"]], [5, ["Alpha"]]]}}},
        {"id": "d", "type": "line", "source": "s"}]})");
    EXPECT_TRUE(p.warnings().empty());
    // Stacks are sorted and free of duplicates: "Alpha" is used by b and c but listed once.
    EXPECT_EQ(p.parser.fontStacks(), (std::vector<FontStack>{
                                         {"Alpha"}, {"Open Sans Regular", "Arial Unicode MS Regular"}, {"Zulu"}}));
}

TEST(StyleParser, ParsedSourceUpdates) {
    Parsed p(R"({"sources": {"a": {"type": "vector", "url": "u", "disabled": true, "ek": [1]},
                             "b": {"type": "geojson", "data": "g"}}})");
    ParsedSourceUpdates updates(3);
    // An id that matches no source is passed over and must not enter the set of disabled sources
    // either.
    updates[0].sourceID = "nowhere";
    updates[0].disabled = true;
    updates[1].sourceID = "a";
    updates[1].sourceKey = "key";
    updates[1].url = "mapsvc://new";
    // Updates carry the mode as a number, and 2 means Hybrid. In the style text a number is not
    // accepted as a mode.
    updates[1].mode = 2;
    updates[1].disabled = false;
    updates[2].sourceID = "b";
    updates[2].disabled = true;
    updates[2].ek = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{9});
    p.parser.applyParsedSourceUpdates(updates);
    EXPECT_FALSE(p.parser.isSourceDisabled("a"));
    EXPECT_TRUE(p.parser.isSourceDisabled("b"));
    EXPECT_FALSE(p.parser.isSourceDisabled("nowhere"));
    Source* a = p.source("a");
    EXPECT_EQ(a->getSourceKey(), "key");
    EXPECT_EQ(a->impl()->mode, SourceMode::Hybrid);
    // The update for "a" leaves ek unset, and that clears the list the style gave it: an absent
    // list overwrites and does not mean "keep".
    EXPECT_FALSE(a->impl()->ek);
    EXPECT_EQ(static_cast<VectorSource*>(a)->getURL(), std::optional<std::string>("mapsvc://new"));
    EXPECT_EQ(*p.source("b")->impl()->ek, std::vector<uint8_t>{9});
}

// The depth settings must be in place before the parse, because the filter of "depare_vs" takes
// its upper bound from them.
TEST(StyleParser, FixtureStyle) {
    setShadingSafetyDepth(10);
    setDepthOffset(0);
    Parsed p(readFile(QOV_TEST_DATA_DIR "/style/nautical.json"));
    ASSERT_FALSE(p.error);
    // The whole log is compared, so the warnings file must list each message in order, one per
    // line.
    EXPECT_EQ(p.warnings(), readLines(QOV_TEST_DATA_DIR "/style/nautical.warnings"));

    EXPECT_EQ(p.parser.name, "Nautical test chart");
    EXPECT_EQ(p.parser.latLng.latitude(), 53.2);
    EXPECT_EQ(*p.parser.sekBytes, (std::vector<uint8_t>{0xA5, 0x3C, 0x11}));
    std::vector<std::string> sourceIds;
    for (const auto& s : p.parser.sources) sourceIds.push_back(s->getID());
    EXPECT_EQ(sourceIds, (std::vector<std::string>{"chart", "basemap", "downloadgrid", "overlay", "photo"}));
    EXPECT_EQ(p.source("chart")->getSourceKey(), "chart_v6");
    EXPECT_EQ(p.source("chart")->impl()->mode, SourceMode::Hybrid);
    EXPECT_EQ(*p.source("chart")->impl()->ek, (std::vector<uint8_t>{0x1F, 0x2E, 0x03}));
    EXPECT_EQ(p.source("photo")->getSourceKey(), "photo");
    EXPECT_TRUE(p.parser.isSourceDisabled("overlay"));
    EXPECT_EQ(p.parser.layers.size(), 30u);

    // Looks a layer up by id. The pointer belongs to p's parser, and an unknown id gives nullptr.
    auto layer = [&](const std::string& id) -> Layer* {
        for (const auto& l : p.parser.layers)
            if (l->getID() == id) return l.get();
        return nullptr;
    };
    // The built-in safety depth and a constant filter inside "all".
    ASSERT_TRUE(layer("depare_vs"));
    // The lower bound is a literal in the style and so an unsigned integer, while the safety depth
    // arrives as a double. The types must match as well, as in the filter tests.
    EXPECT_TRUE(layer("depare_vs")->getFilter() ==
                Filter(AllFilter{{Filter(GreaterThanEqualsFilter{"DRVAL1", Value(uint64_t(0))}),
                                  Filter(LessThanFilter{"DRVAL1", Value(10.0)})}}));
    EXPECT_TRUE(layer("__comp__lndare")->getFilter() ==
                Filter(AllFilter{{Filter(TypeEqualsFilter{FeatureType::Polygon}), Filter(NotHasFilter{"HIDDEN"})}}));
    EXPECT_EQ(layer("depare_ms")->as<FillLayer>()->getDisableAtMaxZoom().asConstant(), 14.0f);
    EXPECT_EQ(layer("depare_vs")->as<FillLayer>()->getFillColor().asConstant(), *Color::parse("#61B7FF"));
    // A referring layer takes its type from the target but can have a colour of its own.
    EXPECT_EQ(layer("depare_ms_ref")->getType(), LayerType::Fill);
    EXPECT_EQ(layer("depare_ms_ref")->as<FillLayer>()->getFillColor().asConstant(), *Color::parse("#123456"));
    EXPECT_EQ(layer("depcnt_ref")->getSourceLayer(), "DEPCNT");
    EXPECT_EQ(layer("__comp__coalne")->as<LineLayer>()->getLpriority().asConstant(), "{PRIO}");
    EXPECT_EQ(layer("__carc__lights")->as<LineLayer>()->getIconInstruction().asConstant(), "{INST}");
    EXPECT_EQ(layer("__ihmap__wind")->getVisibility(), VisibilityType::Visible);
    // One property of each function kind: a camera function depends on the zoom, a source function
    // on a feature's property and a composite function on both.
    EXPECT_TRUE(layer("depcnt")->as<LineLayer>()->getLineWidth().isCameraFunction());
    EXPECT_TRUE(layer("soundg")->as<SymbolLayer>()->getTextSize().isCompositeFunction());
    EXPECT_TRUE(layer("buoys")->as<SymbolLayer>()->getIconImage().isSourceFunction());
    EXPECT_EQ(layer("names")->getMinZoom(), 12);
}
