/*
 * Checks text shaping, line breaking, icon boxes and the cache that keeps shaped texts. Most
 * letters in the glyph fixture advance by 10 and lines are 24 high, so positions can be worked out
 * by hand. The cache tests shape each text both directly and through the cache and require equal
 * results; a cache has to be bound to a font stack and glyph set first, because its shape call
 * takes no glyphs. Binding again decides whether kept shapings survive.
 */
#include "engine/symbols/shaping.hpp"

#include "symbol_fixtures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>

using namespace navgl;
using style::SymbolAnchorType;
using style::TextJustifyType;

namespace {

// Fixes the line height and vertical height at 24 and the letter spacing at 0, so a test varies
// only the text, width, anchor, justification, mode and translation. The glyph set is built once
// and shared by the calls.
ShapedText shape(const std::u16string& text, float maxWidth, SymbolAnchorType anchor, TextJustifyType justify,
                 WritingMode mode = WritingMode::Horizontal, std::array<float, 2> translate = {{0, 0}}) {
    static const Glyphs glyphs = testfix::fixedGlyphs();
    TextLineSplitter splitter;
    return shapeText(text, maxWidth, 24, anchor, justify, 0, translate, 24, mode, splitter, glyphs);
}

} // namespace

TEST(Shaping, SingleLineCentredOnTheAnchor) {
    const ShapedText s = shape(u"AB", 0, SymbolAnchorType::Center, TextJustifyType::Center);
    ASSERT_EQ(s.placedGlyphs.size(), 2u);
    // Two advances of 10 make a 20-wide line, so it starts at −10. Glyph y sits 5 above the top of
    // the line: −12 − 5 = −17.
    EXPECT_FLOAT_EQ(s.placedGlyphs[0].x, -10);
    EXPECT_FLOAT_EQ(s.placedGlyphs[1].x, 0);
    EXPECT_FLOAT_EQ(s.placedGlyphs[0].y, -17);
    EXPECT_EQ(s.top, -12);
    EXPECT_EQ(s.bottom, 12);
    EXPECT_EQ(s.left, -10);
    EXPECT_EQ(s.right, 10);

    // The translation moves the box; truncated toward zero.
    const ShapedText t = shape(u"AB", 0, SymbolAnchorType::Top, TextJustifyType::Center, WritingMode::Horizontal,
                               {{5.7f, -3.9f}});
    // The translation is cut to whole numbers before it is added: −3.9 becomes −3 and 5.7 becomes
    // 5, giving a bottom of −3 + 24 = 21 and a left of −10 + 5 = −5. Cutting the sums instead
    // would give 20 and −4.
    EXPECT_EQ(t.top, -3);
    EXPECT_EQ(t.bottom, 21);
    EXPECT_EQ(t.left, -5);
}

TEST(Shaping, MultiLineJustificationAndAnchors) {
    // "AAA BBB" at a maximum width of 40 breaks after the space.
    const ShapedText left = shape(u"AAA BBB", 40, SymbolAnchorType::TopLeft, TextJustifyType::Left);
    // Seven characters but six glyphs: the space at the break is dropped and does not count
    // towards the width of 30 either.
    ASSERT_EQ(left.placedGlyphs.size(), 6u);
    EXPECT_FLOAT_EQ(left.placedGlyphs[0].x, 0);
    EXPECT_FLOAT_EQ(left.placedGlyphs[2].x, 20);
    EXPECT_FLOAT_EQ(left.placedGlyphs[3].x, 0);
    EXPECT_FLOAT_EQ(left.placedGlyphs[0].y, -5);
    EXPECT_FLOAT_EQ(left.placedGlyphs[3].y, 19);
    EXPECT_EQ(left.top, 0);
    EXPECT_EQ(left.bottom, 48);
    EXPECT_EQ(left.left, 0);
    EXPECT_EQ(left.right, 30);

    const ShapedText right = shape(u"AAA BBB", 40, SymbolAnchorType::BottomRight, TextJustifyType::Right);
    ASSERT_EQ(right.placedGlyphs.size(), 6u);
    EXPECT_FLOAT_EQ(right.placedGlyphs[0].x, -30);
    EXPECT_FLOAT_EQ(right.placedGlyphs[2].x, -10);
    // Two lines are 48 high and the bottom is at 0, so the first line starts at −48 and its glyphs
    // sit at −48 − 5 = −53.
    EXPECT_FLOAT_EQ(right.placedGlyphs[0].y, -53);
    EXPECT_FLOAT_EQ(right.placedGlyphs[5].y, -29);
    EXPECT_EQ(right.top, -48);
    EXPECT_EQ(right.bottom, 0);
    EXPECT_EQ(right.left, -30);
    EXPECT_EQ(right.right, 0);
}

TEST(Shaping, EmptyLinesCountAndMissingGlyphsAreSkipped) {
    // Two line feeds make an empty middle line that still takes its height.
    const ShapedText s = shape(u"A\n\nB", 100, SymbolAnchorType::Center, TextJustifyType::Center);
    ASSERT_EQ(s.placedGlyphs.size(), 2u);
    // Three lines of 24 each; the two letters are therefore two lines, 48, apart.
    EXPECT_EQ(s.bottom - s.top, 72);
    EXPECT_FLOAT_EQ(s.placedGlyphs[1].y - s.placedGlyphs[0].y, 48);

    // 'Z' has an empty entry and 'a' none: neither is placed nor advanced.
    const ShapedText z = shape(u"AZaB", 0, SymbolAnchorType::Left, TextJustifyType::Left);
    ASSERT_EQ(z.placedGlyphs.size(), 2u);
    EXPECT_FLOAT_EQ(z.placedGlyphs[1].x, 10);
    EXPECT_EQ(z.right - z.left, 20);

    // An empty text gives a shaping without glyphs, which callers can tell by asking whether it
    // has text.
    EXPECT_FALSE(shape(u"", 0, SymbolAnchorType::Center, TextJustifyType::Center).hasText());
}

TEST(Shaping, VerticalTextStandsUpright) {
    const std::u16string text{char16_t(0x4E00), char16_t(0x4E00), u'A'};
    const ShapedText s = shape(text, 0, SymbolAnchorType::Left, TextJustifyType::Left, WritingMode::Vertical);
    ASSERT_EQ(s.placedGlyphs.size(), 3u);
    EXPECT_TRUE(s.placedGlyphs[0].vertical);
    // Vertical mode alone does not make a glyph upright: the ideograph is flagged, the Latin
    // letter is not.
    EXPECT_FALSE(s.placedGlyphs[2].vertical);
    // Upright glyphs advance by the vertical height, not their own 30.
    EXPECT_FLOAT_EQ(s.placedGlyphs[1].x, 24);
    EXPECT_FLOAT_EQ(s.placedGlyphs[2].x, 48);
    EXPECT_FLOAT_EQ(s.placedGlyphs[0].y, s.placedGlyphs[1].y);
    EXPECT_EQ(s.writingMode, WritingMode::Vertical);
}

TEST(Shaping, LineBreakTable) {
    // A break is the index just after the character it follows, and the end of the text counts as
    // one: in "AAA BBB", 4 is the first B and 7 the length. An empty set means that no breaking
    // was done, as for zero or negative widths, vertical mode and empty text.
    const Glyphs glyphs = testfix::fixedGlyphs();
    struct Case {
        const char* name;
        std::u16string text;
        float maxWidth;
        WritingMode mode;
        std::set<std::size_t> breaks;
    };
    const std::vector<Case> cases = {
        {"line placement", u"AAA BBB", 0, WritingMode::Horizontal, {}},
        {"vertical", u"AAA BBB", 40, WritingMode::Vertical, {}},
        {"empty", u"", 40, WritingMode::Horizontal, {}},
        {"negative width", u"AAA BBB", -40, WritingMode::Horizontal, {}},
        {"tiny width", u"AA BB", 1e-30f, WritingMode::Horizontal, {3, 5}},
        {"two equal lines", u"AAA BBB", 40, WritingMode::Horizontal, {4, 7}},
        {"fits on one line", u"AAA BBB", 1000, WritingMode::Horizontal, {7}},
        {"line feed forces a break", u"A\nBBBBBB", 1000, WritingMode::Horizontal, {2, 8}},
        {"trailing line feed makes no candidate", u"AB\n", 1000, WritingMode::Horizontal, {3}},
        {"three lines", u"AA BB CC", 20, WritingMode::Horizontal, {3, 6, 8}},
        {"parenthesis is penalised", u"AAAA (BB", 40, WritingMode::Horizontal, {5, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseLineBreaks(c.text, 0, c.maxWidth, c.mode, glyphs), c.breaks) << c.name;
    }

    TextLineSplitter splitter;
    // The splitter keeps the space at the end of the first line, so the pieces still add up to the
    // whole text; trimming happens in shaping. An empty text still gives one empty line.
    EXPECT_EQ(splitter.splitLines(u"AAA BBB", {4, 7}), (std::vector<std::u16string>{u"AAA ", u"BBB"}));
    EXPECT_EQ(splitter.splitLines(u"", {}), (std::vector<std::u16string>{u""}));
}

TEST(Shaping, VeryLongLabelBreaksWithoutStalling) {
    const Glyphs glyphs = testfix::fixedGlyphs();
    std::u16string text;
    for (int i = 0; i < 5000; ++i) text += u"A ";  // 10,000 units, 4,999 candidates
    // So many candidates would make a search over each pair of them very slow, hence the long
    // input. The final space ends the text and is no candidate, which leaves 4,999.
    const auto breaks = chooseLineBreaks(text, 0, 100, WritingMode::Horizontal, glyphs);
    ASSERT_GT(breaks.size(), 100u);
    EXPECT_EQ(*breaks.rbegin(), text.size());
    // Lines stay near the target width of ten words.
    std::size_t start = 0;
    for (std::size_t b : breaks) {
        // Ten words are 20 units, so the limit of 40 leaves room for lines up to twice the target.
        EXPECT_LE(b - start, 40u);
        start = b;
    }
}

TEST(Shaping, IconBoxWithPixelAndRelativeOffsets) {
    ImagePosition image;
    image.pixelRatio = 2;
    image.textureRect = {{0, 0, 40, 20}};  // 20 × 10 icon pixels
    // The 40 × 20 texture at ratio 2 is 20 × 10, centred at ±10 and ±5. Adding the offset (3, 4)
    // gives −7 to 13 and −1 to 9. The angle is passed through and does not turn the box here.
    const ShapedIcon plain = shapeIconBox(image, {{3, 4}}, SymbolAnchorType::Center, 0.5f, false, 0, 0);
    EXPECT_FLOAT_EQ(plain.left, -7);
    EXPECT_FLOAT_EQ(plain.right, 13);
    EXPECT_FLOAT_EQ(plain.top, -1);
    EXPECT_FLOAT_EQ(plain.bottom, 9);
    EXPECT_FLOAT_EQ(plain.angle, 0.5f);

    // Relative offsets are fractions of the icon's size and replace the pixel offset: 0.5 × 20 =
    // 10 moves the left edge from −10 to 0, and −1 × 10 moves the top from −5 to −15.
    const ShapedIcon rel = shapeIconBox(image, {{3, 4}}, SymbolAnchorType::Center, 0, true, 0.5f, -1);
    EXPECT_FLOAT_EQ(rel.left, 0);
    EXPECT_FLOAT_EQ(rel.right, 20);
    EXPECT_FLOAT_EQ(rel.top, -15);
    EXPECT_FLOAT_EQ(rel.bottom, -5);

    const ShapedIcon corner = shapeIconBox(image, {{0, 0}}, SymbolAnchorType::BottomRight, 0, false, 0, 0);
    EXPECT_FLOAT_EQ(corner.right, 0);
    EXPECT_FLOAT_EQ(corner.bottom, 0);
}

namespace {

// Compares two shapings glyph by glyph and then their boxes. The size check is fatal so that the
// loop cannot index past the shorter list; it ends only this helper, and the calling test goes on.
void expectSameShaping(const ShapedText& a, const ShapedText& b, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(a.placedGlyphs.size(), b.placedGlyphs.size());
    for (std::size_t i = 0; i < a.placedGlyphs.size(); ++i) {
        EXPECT_EQ(a.placedGlyphs[i].glyph, b.placedGlyphs[i].glyph);
        EXPECT_FLOAT_EQ(a.placedGlyphs[i].x, b.placedGlyphs[i].x);
        EXPECT_FLOAT_EQ(a.placedGlyphs[i].y, b.placedGlyphs[i].y);
        EXPECT_EQ(a.placedGlyphs[i].vertical, b.placedGlyphs[i].vertical);
    }
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.bottom, b.bottom);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.writingMode, b.writingMode);
}

} // namespace

// Every text and option set, asked twice in a row and mixed with the others,
// gives what shaping it afresh gives; texts differing only in one option
// never share an entry.
TEST(ShapingCache, SameShapingAsWithoutCache) {
    const Glyphs glyphs = testfix::fixedGlyphs();
    struct Case {
        const char* name;
        std::u16string text;
        float maxWidth, spacing;
        SymbolAnchorType anchor;
        TextJustifyType justify;
        std::array<float, 2> translate;
        WritingMode mode;
    };
    // Most rows change one option of "plain" or "broken", so an option left out of the cache key
    // would return the neighbour's shaping and fail the comparison.
    const Case cases[] = {
        {"plain", u"AB", 0, 0, SymbolAnchorType::Center, TextJustifyType::Center, {{0, 0}}, WritingMode::Horizontal},
        {"other text", u"BA", 0, 0, SymbolAnchorType::Center, TextJustifyType::Center, {{0, 0}},
         WritingMode::Horizontal},
        {"broken", u"AAA BBB", 40, 0, SymbolAnchorType::Center, TextJustifyType::Center, {{0, 0}},
         WritingMode::Horizontal},
        {"wider", u"AAA BBB", 400, 0, SymbolAnchorType::Center, TextJustifyType::Center, {{0, 0}},
         WritingMode::Horizontal},
        {"spaced", u"AB", 0, 3, SymbolAnchorType::Center, TextJustifyType::Center, {{0, 0}},
         WritingMode::Horizontal},
        {"anchor", u"AB", 0, 0, SymbolAnchorType::TopLeft, TextJustifyType::Center, {{0, 0}},
         WritingMode::Horizontal},
        {"justify", u"AAA BBB", 40, 0, SymbolAnchorType::Center, TextJustifyType::Right, {{0, 0}},
         WritingMode::Horizontal},
        {"translate x", u"AB", 0, 0, SymbolAnchorType::Center, TextJustifyType::Center, {{5, 0}},
         WritingMode::Horizontal},
        {"translate y", u"AB", 0, 0, SymbolAnchorType::Center, TextJustifyType::Center, {{0, 5}},
         WritingMode::Horizontal},
        {"vertical", u"AB", 0, 0, SymbolAnchorType::Center, TextJustifyType::Center, {{0, 0}},
         WritingMode::Vertical},
        {"missing glyphs", u"AZ?", 0, 0, SymbolAnchorType::Center, TextJustifyType::Center, {{0, 0}},
         WritingMode::Horizontal},
        {"empty", u"", 0, 0, SymbolAnchorType::Center, TextJustifyType::Center, {{0, 0}}, WritingMode::Horizontal},
    };
    ShapingCache cache;
    cache.bind({"Open Sans Regular"}, glyphs);
    TextLineSplitter splitter;
    // The first round fills the cache and the second is answered from it; running through the
    // whole table in between means a hit is not just the last text asked for.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            const ShapedText fresh = shapeText(c.text, c.maxWidth, 24, c.anchor, c.justify, c.spacing, c.translate,
                                               24, c.mode, splitter, glyphs);
            // The result is held by reference and compared before the next lookup, so the test
            // does not rely on it outliving later insertions.
            const ShapedText& cached = cache.shape(c.text, c.maxWidth, 24, c.anchor, c.justify, c.spacing,
                                                   c.translate, 24, c.mode, splitter);
            expectSameShaping(cached, fresh, std::string(c.name) + " round " + std::to_string(round));
        }
    }
    // One entry per case after two rounds: no two cases share a key, and the second round added
    // nothing.
    EXPECT_EQ(cache.size(), std::size(cases));
    // Another line height is another shaping.
    const ShapedText tall = shapeText(u"AAA BBB", 40, 48, SymbolAnchorType::Center, TextJustifyType::Center, 0,
                                      {{0, 0}}, 24, WritingMode::Horizontal, splitter, glyphs);
    expectSameShaping(cache.shape(u"AAA BBB", 40, 48, SymbolAnchorType::Center, TextJustifyType::Center, 0,
                                  {{0, 0}}, 24, WritingMode::Horizontal, splitter),
                      tall, "line height");
}

// Kept shapings go when the font or its glyphs change: a text shaped with
// narrow glyphs is shaped again with the wide ones that replace them.
TEST(ShapingCache, ForgetsShapingsWhenGlyphsOrFontChange) {
    // Not const, because one of the steps below overwrites its glyphs in place.
    Glyphs narrow = testfix::fixedGlyphs(u"AB");
    Glyphs wide;
    wide[u'A'] = testfix::makeGlyph(u'A', 30);
    wide[u'B'] = testfix::makeGlyph(u'B', 30);
    TextLineSplitter splitter;
    // Returns only the right edge. Under a left anchor that equals the text's width, so a single
    // number tells which glyph set was used.
    auto viaCache = [&](ShapingCache& cache) {
        return cache.shape(u"AB", 0, 24, SymbolAnchorType::Left, TextJustifyType::Left, 0, {{0, 0}}, 24,
                           WritingMode::Horizontal, splitter)
            .right;
    };
    auto fresh = [&](const Glyphs& g) {
        return shapeText(u"AB", 0, 24, SymbolAnchorType::Left, TextJustifyType::Left, 0, {{0, 0}}, 24,
                         WritingMode::Horizontal, splitter, g)
            .right;
    };
    // Were the two widths equal, the steps below could not tell a stale shaping from a new one.
    ASSERT_NE(fresh(narrow), fresh(wide));

    struct Step {
        const char* name;
        std::function<void(ShapingCache&)> change;
        bool wideExpected;
    };
    const Step steps[] = {
        {"other glyph set", [&](ShapingCache& c) { c.bind({"Font"}, wide); }, true},
        {"other font, same glyphs", [&](ShapingCache& c) { c.bind({"Other Font"}, narrow); }, false},
        {"glyphs added to the bound set",
         [&](ShapingCache& c) {
             // The object bound again here is the one bound before, so its address does not
             // change; the cache has to notice that the contents did.
             narrow[u'A'] = testfix::makeGlyph(u'A', 30);
             narrow[u'B'] = testfix::makeGlyph(u'B', 30);
             narrow[u'C'] = testfix::makeGlyph(u'C', 10);
             c.bind({"Font"}, narrow);
         },
         true},
        {"cleared and rebound", [&](ShapingCache& c) {
             c.clear();
             c.bind({"Font"}, wide);
         }, true},
    };
    const Glyphs narrowCopy = testfix::fixedGlyphs(u"AB");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Undoes what an earlier step wrote into the shared set, so each step starts from narrow
        // glyphs and a new cache.
        narrow = narrowCopy;
        ShapingCache cache;
        cache.bind({"Font"}, narrow);
        // Puts a shaping into the cache before the change; otherwise the size check after it would
        // hold trivially.
        EXPECT_EQ(viaCache(cache), fresh(narrowCopy));
        step.change(cache);
        // Checked before the next lookup: the change itself has to empty the cache, not the first
        // lookup after it.
        EXPECT_EQ(cache.size() == 0, true);
        EXPECT_EQ(viaCache(cache), step.wideExpected ? fresh(wide) : fresh(narrowCopy));
    }
    // Binding the same font and unchanged glyphs again keeps the shapings.
    ShapingCache cache;
    cache.bind({"Font"}, wide);
    viaCache(cache);
    cache.bind({"Font"}, wide);
    // Clearing on each bind would leave 0 here, and tiles that bind the same font in turn would
    // gain nothing from the cache.
    EXPECT_EQ(cache.size(), 1u);
}

// A stream of texts that never repeat soon stops being kept, and is shaped
// as before; texts that repeat stay kept.
TEST(ShapingCache, StopsKeepingTextsThatDoNotRepeat) {
    const Glyphs glyphs = testfix::fixedGlyphs();
    TextLineSplitter splitter;
    // Writes the number in base 26 with the lowest digit first, then a second word: 1 gives "B N"
    // and 27 gives "BB N". Different positive numbers give different texts; 0 would leave the
    // first word empty, so the caller adds 1.
    auto label = [](std::size_t i) {
        std::u16string t;
        for (; i; i /= 26) t += char16_t(u'A' + i % 26);
        return t + u" N";
    };
    struct Case {
        const char* name;
        std::size_t distinct;
        bool keptAtEnd;
    };
    // The first case has as many names as there are lookups, so i % distinct does not repeat and
    // each lookup misses. The second cycles through five names, so after the first five lookups
    // each one can be answered from the cache.
    const Case cases[] = {{"all distinct", 4 * ShapingCache::trialLookups, false}, {"five names", 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapingCache cache;
        cache.bind({"Font"}, glyphs);
        for (std::size_t i = 1; i <= 4 * ShapingCache::trialLookups; ++i) {
            const std::u16string text = label(1 + i % c.distinct);
            const ShapedText fresh = shapeText(text, 40, 24, SymbolAnchorType::Center, TextJustifyType::Center, 0,
                                               {{0, 0}}, 24, WritingMode::Horizontal, splitter, glyphs);
            // Compared on each lookup, so the results must stay right before, during and after the
            // moment the cache stops keeping.
            expectSameShaping(cache.shape(text, 40, 24, SymbolAnchorType::Center, TextJustifyType::Center, 0,
                                          {{0, 0}}, 24, WritingMode::Horizontal, splitter),
                              fresh, "label " + std::to_string(i));
        }
        EXPECT_EQ(cache.keeping(), c.keptAtEnd);
        // When keeping stops, the entries gathered until then are dropped too, so the size is 0
        // and not the number of trial lookups.
        EXPECT_EQ(cache.size(), c.keptAtEnd ? c.distinct : 0u);
        // Binding again starts over.
        cache.bind({"Other"}, glyphs);
        // Giving up lasts only as long as the binding: a new font may bring texts that do repeat,
        // so the trial begins again.
        EXPECT_TRUE(cache.keeping());
    }
}
