/*
 * Checks the two functions that prepare text for display, one wrapping outside text in directional
 * isolates and one adding break points to long runs. Both may add invisible characters but must
 * not alter the visible ones, so the expected texts spell these characters as escapes or named
 * constants. Each table row is one text with its exact result, followed by a check that holds for
 * all rows it applies to.
 */
#include "app/core/display_text.hpp"

#include <gtest/gtest.h>

#include <QString>

namespace qov {
namespace {

// Takes a UTF-16 literal, so that the direction marks can be written as escapes and stay visible
// in the source.
QString u(const char16_t* text) { return QString::fromUtf16(text); }

// Outside text set apart in a line of the program's own: always wrapped in
// one first-strong isolate, with whatever the text opens closed inside it and
// a stray isolate close left out, the visible characters untouched.
TEST(IsolatedText, SetsAnOutsideTextApartAndClosesWhatItLeavesOpen) {
    struct Case {
        const char* what;
        QString in, out;
    };
    // What is still open is closed innermost first. In the row with an isolate inside an override,
    // U+2069 closes the isolate, U+202C the override, and the last U+2069 is the pair's own. An
    // isolate close also ends the overrides opened inside it, so these get no U+202C. An empty
    // text stays empty and gets no pair.
    const Case cases[] = {
        {"a plain name", u(u"Buoy 7"), u(u"\u2068Buoy 7\u2069")},
        {"markup as its characters", u(u"<b>Buoy</b>"), u(u"\u2068<b>Buoy</b>\u2069")},
        {"Hebrew", u(u"\u05de\u05e6\u05d5\u05e3 7"), u(u"\u2068\u05de\u05e6\u05d5\u05e3 7\u2069")},
        {"Arabic with its letter mark", u(u"\u0645\u064a\u0646\u0627\u0621\u061c 3"),
         u(u"\u2068\u0645\u064a\u0646\u0627\u0621\u061c 3\u2069")},
        {"a right-to-left override never closed", u(u"Buoy\u202e 7"), u(u"\u2068Buoy\u202e 7\u202c\u2069")},
        {"every embedding and override, none closed", u(u"\u202aa\u202bb\u202dc\u202ed"),
         u(u"\u2068\u202aa\u202bb\u202dc\u202ed\u202c\u202c\u202c\u202c\u2069")},
        {"an override closed", u(u"\u202eBuoy\u202c 7"), u(u"\u2068\u202eBuoy\u202c 7\u2069")},
        {"isolates left open", u(u"\u2067a\u2066b\u2068c"), u(u"\u2068\u2067a\u2066b\u2068c\u2069\u2069\u2069\u2069")},
        {"an override inside an isolate, the isolate closed", u(u"\u2067a\u202eb\u2069c"),
         u(u"\u2068\u2067a\u202eb\u2069c\u2069")},
        {"an isolate inside an override: the PDF cannot close past it", u(u"\u202ea\u2066b\u202cc"),
         u(u"\u2068\u202ea\u2066b\u202cc\u2069\u202c\u2069")},
        {"stray closes of an isolate trying to end ours early", u(u"\u2069\u2069\u202eBuoy\u2069 7"),
         u(u"\u2068\u202eBuoy 7\u202c\u2069")},
        {"a stray PDF", u(u"a\u202cb"), u(u"\u2068a\u202cb\u2069")},
        {"marks kept as they are", u(u"\u200fA\u200e"), u(u"\u2068\u200fA\u200e\u2069")},
        {"a paragraph end closes everything before it", u(u"\u202ea\nb\u202bc"),
         u(u"\u2068\u202ea\nb\u202bc\u202c\u2069")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString got = isolatedText(c.in);
        EXPECT_EQ(got.toStdU16String(), c.out.toStdU16String());
        // Isolating what is already isolated adds one more pair and nothing
        // else (within one paragraph: its end closes the outer isolate too).
        if (!c.in.isEmpty() && !c.in.contains(QLatin1Char('\n'))) {
            // Only a balanced result passes this: a mark left open would be closed again, and a
            // stray isolate close would be dropped.
            EXPECT_EQ(isolatedText(got), QChar(0x2068) + got + QChar(0x2069));
        }
    }
}

TEST(WrapPoints, LongRunsWithoutABlankGetAZeroWidthSpaceEveryRunCharacters) {
    const QString zw(QChar(0x200B));
    // One character above U+FFFF, so two QChars; a break counted in QChars alone would fall
    // between them after "abc".
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair
    const QString eAcute = QStringLiteral("e") + QChar(0x0301);       // a letter and its mark
    struct Case {
        const char* what;
        QString text, want;
    };
    // The limit is 4. Ten letters split as 4, 4 and 2, with no break after the last piece. A break
    // point already in the text starts the count anew: after "ab" come "cdef" and then "g".
    const Case cases[] = {
        {"runs of at most 4 stay", QStringLiteral("abcd efgh\tijkl"), QStringLiteral("abcd efgh\tijkl")},
        {"a run of 10", QStringLiteral("abcdefghij k"), "abcd" + zw + "efgh" + zw + "ij k"},
        {"a line feed ends a run", QStringLiteral("abcd\nefghi"), "abcd\nefgh" + zw + "i"},
        {"a pair is not split", QStringLiteral("abc") + emoji + "d", QStringLiteral("abc") + emoji + zw + "d"},
        {"a mark stays with its letter", QStringLiteral("abc") + eAcute + "f", QStringLiteral("abc") + eAcute + zw + "f"},
        {"an existing point counts", "ab" + zw + "cdefg", "ab" + zw + "cdef" + zw + "g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withWrapPoints(c.text, 4), c.want);
        // Break points are removed from both sides, because the last row has one of its own.
        EXPECT_EQ(withWrapPoints(c.text, 4).remove(QChar(0x200B)), QString(c.text).remove(QChar(0x200B)));
    }
    // Breaks come after 32, 64 and 96 letters; the 4 left over need none.
    EXPECT_EQ(withWrapPoints(QString(100, QLatin1Char('A'))).count(QChar(0x200B)), 3) << "every 32 by default";
    const QString summary = QStringLiteral("BCNLAT (port-hand lateral mark : stake, pole, perch, post : red)  [Beacon, lateral]");
    EXPECT_EQ(withWrapPoints(summary), summary) << "words of a summary line stay as they are";
}

} // namespace
} // namespace qov
