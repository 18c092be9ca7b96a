/*
 * Checks the classes of single UTF-16 units that steer line breaking, letter spacing and vertical
 * writing, then the functions that apply them to whole texts, and last the UTF-8 conversions.
 * Single units are tested with a table of rows plus sweeps over ranges; text functions are tested
 * with strings, since there the neighbours of a unit matter too. Everything works on 16-bit units,
 * so a character outside the BMP appears as two surrogate halves, and each half is classified by
 * itself.
 */
#include "engine/symbols/char_classes.hpp"

#include <gtest/gtest.h>

#include <locale>

using namespace navgl::util;
using namespace navgl::util::charclass;

TEST(CharClasses, VerticalPunctuationTableHoldsItsEightyThreeForms) {
    const auto& table = verticalPunctuationTable();
    EXPECT_EQ(table.size(), 83u);
    // One entry of each group, and the ends of the table.
    struct Entry {
        char16_t from, to;
    };
    for (const Entry& e : {Entry{0x21, 0xFE15}, Entry{0x7E, 0xFF5E}, Entry{0xA2, 0xFFE0}, Entry{0xAF, 0xFFE3},
                           Entry{0x2014, 0xFE31}, Entry{0x20A9, 0xFFE6}, Entry{0x3001, 0xFE11},
                           Entry{0x3017, 0xFE18}, Entry{0xFF01, 0xFE15}, Entry{0xFF63, 0xFE42},
                           Entry{0x2E, 0x30FB}, Entry{0x7C, 0x2015}}) {
        // The cast to int makes a failure print the unit as a hexadecimal number.
        EXPECT_EQ(verticalPunctuationFor(e.from), e.to) << std::hex << int(e.from);
    }
    // The table iterates in key order, so its first and last entries hold the smallest and the
    // largest unit that has a vertical form.
    EXPECT_EQ(table.begin()->first, 0x21);
    EXPECT_EQ(table.rbegin()->first, 0xFF63);
    // Zero means that a unit has no vertical form. The straight double quote, 0x22, has none
    // although its neighbour 0x21 does.
    EXPECT_EQ(verticalPunctuationFor(u'a'), 0);
    EXPECT_EQ(verticalPunctuationFor(0x22), 0);
}

TEST(CharClasses, ClassTable) {
    // In these rows rotated is true exactly where upright and neutral are both false. Upright and
    // neutral do not exclude each other: 0xFF00 and 0x3000 are both.
    struct Row {
        char16_t c;
        bool wordBreak, letterSpacing, ideographic, upright, neutral, rotated;
    };
    // clang-format off
    const Row rows[] = {
        //  unit   word  space  ideo   up     neut   rot
        {0x000A,  true,  true,  false, false, false, true},
        {0x0020,  true,  true,  false, false, false, true},
        {0x002E,  false, true,  false, false, false, true},  // full stop is no word break
        {0x00AD,  true,  true,  false, false, false, true},
        {0x00B7,  true,  true,  false, false, false, true},
        {0x200B,  true,  true,  false, false, false, true},
        {0x2013,  true,  true,  false, false, false, true},
        {0x2014,  false, true,  false, false, false, true},
        {0x00A7,  false, true,  false, false, true,  false},
        {0x02EA,  false, true,  false, true,  false, false},
        {0x02EC,  false, true,  false, false, false, true},
        {0x0627,  false, false, false, false, false, true},  // Arabic alef
        {0x077F,  false, false, false, false, false, true},
        {0x08A0,  false, false, false, false, false, true},
        {0xFB50,  false, false, false, false, false, true},
        {0xFEFF,  false, false, false, false, false, true},
        {0xFF00,  false, true,  true,  true,  true,  false},
        {0x1100,  false, true,  false, true,  false, false},
        {0x2027,  false, true,  true,  false, false, true},
        {0x2600,  false, true,  false, false, false, true},  // Miscellaneous Symbols rotate
        {0x2B50,  false, true,  false, false, true,  false},
        {0x3000,  false, true,  true,  true,  true,  false},
        {0x3008,  false, true,  true,  false, true,  false},
        {0x3030,  false, true,  true,  false, true,  false},
        {0x3131,  false, true,  false, true,  false, false},  // Hangul Compatibility Jamo
        {0x30FC,  false, true,  true,  false, true,  false},
        {0x4DC0,  false, true,  false, true,  false, false},  // Yijing
        {0x4E00,  false, true,  true,  true,  false, false},
        {0xAC00,  false, true,  false, true,  false, false},
        {0xD800,  false, true,  false, false, false, true},   // surrogate halves rotate
        {0xDFFF,  false, true,  false, false, false, true},
        {0xE000,  false, true,  false, false, true,  false},
        {0xFE49,  false, true,  true,  false, true,  false},
        {0xFE58,  false, true,  false, false, true,  false},
        {0xFE50,  false, true,  false, true,  true,  false},
        {0xFF08,  false, true,  true,  false, true,  false},
        {0xFF5B,  false, true,  true,  false, true,  false},
        {0xFFE3,  false, true,  true,  false, true,  false},
        {0xFFE2,  false, true,  true,  true,  true,  false},
        {0xFFF0,  false, true,  false, false, false, true},
        {0xFFFD,  false, true,  false, false, true,  false},
        {0x221E,  false, true,  false, false, true,  false},
        {0x23CE,  false, true,  false, false, false, true},
    };
    // clang-format on
    for (const Row& r : rows) {
        // Without the trace a failure would name the function but not the row it came from.
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(r.c));
        EXPECT_EQ(isWordBreak(r.c), r.wordBreak);
        // Letter spacing is refused only in the rows from Arabic blocks, where gaps would pull
        // joined letters apart. 0xFEFF is among them as the last unit of Arabic Presentation
        // Forms-B.
        EXPECT_EQ(permitsLetterSpacing(r.c), r.letterSpacing);
        // Ideographic breaking is independent of orientation: 0x2027 allows a break and is
        // rotated, while 0xAC00 is upright and allows none.
        EXPECT_EQ(isIdeographicBreak(r.c), r.ideographic);
        EXPECT_EQ(isUprightInVertical(r.c), r.upright);
        EXPECT_EQ(isNeutralInVertical(r.c), r.neutral);
        EXPECT_EQ(isRotatedInVertical(r.c), r.rotated);
    }

    // The rows name six word breaks; counting over every unit also catches one that is added or
    // lost elsewhere.
    int wordBreaks = 0;
    // The counter is wider than 16 bits because a char16_t would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) wordBreaks += isWordBreak(char16_t(c));
    EXPECT_EQ(wordBreaks, 13);
    // Below 0x1100, the first Hangul Jamo, only 0x2EA and 0x2EB may be upright. ASSERT stops at
    // the first wrong unit instead of reporting thousands.
    for (uint32_t c = 0; c < 0x1100; ++c) {
        if (c != 0x2EA && c != 0x2EB) {
            ASSERT_FALSE(isUprightInVertical(char16_t(c))) << c;
        }
    }
}

TEST(CharClasses, TextsAndVerticalPunctuation) {
    // On an empty text the two questions differ: no unit forbids spacing, so it is permitted, but
    // no unit is upright either, so that answer is false.
    EXPECT_TRUE(permitsLetterSpacing(std::u16string()));
    EXPECT_FALSE(hasUprightInVertical(std::u16string()));
    EXPECT_TRUE(toVerticalPunctuation(u"").empty());
    EXPECT_FALSE(permitsLetterSpacing(std::u16string(u"\u0645\u0631")));
    // One Arabic letter is enough to refuse spacing for the whole text, just as one upright unit
    // below is enough for hasUprightInVertical.
    EXPECT_FALSE(permitsLetterSpacing(std::u16string(u"ab\u0645cd")));
    EXPECT_TRUE(permitsLetterSpacing(std::u16string(u"Harbour")));
    EXPECT_TRUE(hasUprightInVertical(u"ab\u4E00"));

    struct Case {
        std::u16string in, out;
    };
    for (const Case& c : {Case{u"!?", u"\uFE15\uFE16"},
                          Case{u"a(b", u"a(b"},
                          Case{u"\u4E00\uFF08\u4E01", u"\u4E00\uFE35\u4E01"},
                          Case{u"(\u4E00", u"\uFE35\u4E00"},
                          Case{u"\u30FC(\u30FC", u"\u30FC\uFE35\u30FC"},
                          Case{u"\xD83D\xDE00", u"\xD83D\xDE00"},
                          Case{u"\u4E00(\xD83D", u"\u4E00(\xD83D"}}) {
        EXPECT_EQ(toVerticalPunctuation(c.in), c.out);
    }
}

TEST(CharClasses, Utf8Conversions) {
    EXPECT_EQ(utf8ToUpper("Straße ÅLAND øy"), "STRASSE ÅLAND ØY");
    EXPECT_EQ(utf8ToLower("ÅLESUND İ"), "ålesund i̇");
    // The four-byte sequence is U+1F600, which takes two units: 0xD83D and 0xDE00. Three
    // characters therefore become four units.
    EXPECT_EQ(utf8ToUtf16("a\xC3\xA9\xF0\x9F\x98\x80"), std::u16string(u"a\u00E9\xD83D\xDE00"));
    EXPECT_EQ(utf8ToUtf16(""), std::u16string());
    // Malformed bytes decode the way Qt decodes them, one replacement each.
    EXPECT_EQ(utf8ToUtf16("a\xFF"), std::u16string(u"a\uFFFD"));
}

// Label text composed to Normalization Form C: marks join their letter where
// Unicode has the precomposed letter, in the canonical order of the marks.
TEST(CharClasses, Utf8ToComposedUtf16) {
    struct Case {
        const char* what;
        const char* in;
        std::u16string out;
    };
    // In the case with two marks, circumflex and dot below arrive in both orders and give U+1EC7
    // each time, so the marks have to be sorted before they are joined to the letter.
    for (const Case& c : {
             // The literal is split because a \x escape takes every hexadecimal digit that
             // follows, and the d of "diz" would be read as part of it.
             Case{"a decomposed Latin letter", "Ca\xCC\x81" "diz", u"C\u00E1diz"},
             Case{"a capital", "A\xCC\x81vila", u"\u00C1vila"},
             Case{"two marks in either order", "e\xCC\x82\xCC\xA3 e\xCC\xA3\xCC\x82", u"\u1EC7 \u1EC7"},
             Case{"Greek with tonos", "\xCE\xB1\xCC\x81", u"\u03AC"},
             Case{"Cyrillic short i", "\xD0\xB8\xCC\x86", u"\u0439"},
             Case{"a mark without a precomposed letter", "x\xCC\x81", u"x\u0301"},
             Case{"a canonical singleton: the ohm sign", "\xE2\x84\xA6", u"\u03A9"},
             Case{"already composed", "\xC3\x85land \xE1\xBB\x87", u"\u00C5land \u1EC7"},
             Case{"plain Latin-1 and a malformed byte", "\xC3\xB8y\xFF", u"\u00F8y\uFFFD"},
             Case{"a mark alone and outside the BMP", "\xCC\x81\xF0\x9F\x98\x80", u"\u0301\xD83D\xDE00"},
             Case{"empty", "", u""},
         }) {
        EXPECT_EQ(utf8ToComposedUtf16(c.in), c.out) << c.what;
    }
}
