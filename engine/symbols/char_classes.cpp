/*
 * Sorts UTF-16 code units into classes by fixed Unicode ranges, swaps punctuation for its vertical
 * forms and converts label text between UTF-8 and UTF-16 through Qt. For vertical text the upright
 * and neutral tests come first, and a unit that passes neither is rotated. The punctuation swap
 * builds on that result and on the table of forms, since a mark is changed only when both
 * neighbours permit it. The conversions are independent of the classes. The only shared state is
 * the constant table, which is built during static initialization and read afterwards.
 */
#include "engine/symbols/char_classes.hpp"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <climits>

namespace navgl {
namespace util {
namespace charclass {

namespace {

// Both ends belong to the range, so the block limits below are written as first and last code
// unit.
constexpr bool in(char16_t c, char16_t first, char16_t last) { return c >= first && c <= last; }

// Several keys may share one form: the ASCII comma and the fullwidth comma U+FF0C both give
// U+FE10. Each key may stand only once, as a map keeps one entry per key. No form may be 0,
// because the lookup returns 0 for "no entry".
const std::map<char16_t, char16_t> table = {
    {u'\u0021', u'\uFE15'}, {u'\u0023', u'\uFF03'}, {u'\u0024', u'\uFF04'}, {u'\u0025', u'\uFF05'},
    {u'\u0026', u'\uFF06'}, {u'\u0028', u'\uFE35'}, {u'\u0029', u'\uFE36'}, {u'\u002A', u'\uFF0A'},
    {u'\u002B', u'\uFF0B'}, {u'\u002C', u'\uFE10'}, {u'\u002D', u'\uFE32'}, {u'\u002E', u'\u30FB'},
    {u'\u002F', u'\uFF0F'}, {u'\u003A', u'\uFE13'}, {u'\u003B', u'\uFE14'}, {u'\u003C', u'\uFE3F'},
    {u'\u003D', u'\uFF1D'}, {u'\u003E', u'\uFE40'}, {u'\u003F', u'\uFE16'}, {u'\u0040', u'\uFF20'},
    {u'\u005B', u'\uFE47'}, {u'\u005C', u'\uFF3C'}, {u'\u005D', u'\uFE48'}, {u'\u005E', u'\uFF3E'},
    {u'\u005F', u'\uFE33'}, {u'\u0060', u'\uFF40'}, {u'\u007B', u'\uFE37'}, {u'\u007C', u'\u2015'},
    {u'\u007D', u'\uFE38'}, {u'\u007E', u'\uFF5E'},
    {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00A5', u'\uFFE5'}, {u'\u00A6', u'\uFFE4'},
    {u'\u00AC', u'\uFFE2'}, {u'\u00AF', u'\uFFE3'},
    {u'\u2013', u'\uFE32'}, {u'\u2014', u'\uFE31'}, {u'\u2018', u'\uFE43'}, {u'\u2019', u'\uFE44'},
    {u'\u201C', u'\uFE41'}, {u'\u201D', u'\uFE42'}, {u'\u2026', u'\uFE19'}, {u'\u2027', u'\u30FB'},
    {u'\u20A9', u'\uFFE6'},
    {u'\u3001', u'\uFE11'}, {u'\u3002', u'\uFE12'}, {u'\u3008', u'\uFE3F'}, {u'\u3009', u'\uFE40'},
    {u'\u300A', u'\uFE3D'}, {u'\u300B', u'\uFE3E'}, {u'\u300C', u'\uFE41'}, {u'\u300D', u'\uFE42'},
    {u'\u300E', u'\uFE43'}, {u'\u300F', u'\uFE44'}, {u'\u3010', u'\uFE3B'}, {u'\u3011', u'\uFE3C'},
    {u'\u3014', u'\uFE39'}, {u'\u3015', u'\uFE3A'}, {u'\u3016', u'\uFE17'}, {u'\u3017', u'\uFE18'},
    {u'\uFF01', u'\uFE15'}, {u'\uFF08', u'\uFE35'}, {u'\uFF09', u'\uFE36'}, {u'\uFF0C', u'\uFE10'},
    {u'\uFF0D', u'\uFE32'}, {u'\uFF0E', u'\u30FB'}, {u'\uFF1A', u'\uFE13'}, {u'\uFF1B', u'\uFE14'},
    {u'\uFF1C', u'\uFE3F'}, {u'\uFF1E', u'\uFE40'}, {u'\uFF1F', u'\uFE16'}, {u'\uFF3B', u'\uFE47'},
    {u'\uFF3D', u'\uFE48'}, {u'\uFF3F', u'\uFE33'}, {u'\uFF5B', u'\uFE37'}, {u'\uFF5C', u'\u2015'},
    {u'\uFF5D', u'\uFE38'}, {u'\uFF5F', u'\uFE35'}, {u'\uFF60', u'\uFE36'}, {u'\uFF61', u'\uFE12'},
    {u'\uFF62', u'\uFE41'}, {u'\uFF63', u'\uFE42'},
};

} // namespace

// True for a fixed set of units: line feed, space, some ASCII punctuation, soft hyphen, middle
// dot, zero width space, hyphen U+2010 and en dash U+2013. The comma and the full stop are not
// among them.
bool isWordBreak(char16_t c) {
    switch (c) {
    case 0x0A: case 0x20: case 0x26: case 0x28: case 0x29: case 0x2B: case 0x2D:
    case 0x2F: case 0xAD: case 0xB7: case 0x200B: case 0x2010: case 0x2013:
        return true;
    default:
        return false;
    }
}

// False for the Arabic blocks and their presentation forms, whose letters join: extra space
// between them would tear words apart.
bool permitsLetterSpacing(char16_t c) {
    return !(in(c, 0x0600, 0x06FF) || in(c, 0x0750, 0x077F) || in(c, 0x08A0, 0x08FF) ||
             in(c, 0xFB50, 0xFDFF) || in(c, 0xFE70, 0xFEFF));
}

// One Arabic unit is enough to refuse spacing for the whole text, so a mixed label is not spaced
// in part. Empty text permits it.
bool permitsLetterSpacing(const std::u16string& text) {
    for (char16_t c : text) {
        if (!permitsLetterSpacing(c)) return false;
    }
    return true;
}

// True for the hyphenation point U+2027 and for the blocks of Han, kana, bopomofo and Yi with
// their punctuation and wide forms. Hangul syllables (from U+AC00) are not listed, so they give no
// break here.
bool isIdeographicBreak(char16_t c) {
    return c == 0x2027 || in(c, 0x2E80, 0x2EFF) || in(c, 0x2F00, 0x2FDF) || in(c, 0x2FF0, 0x2FFF) ||
           in(c, 0x3000, 0x303F) || in(c, 0x3040, 0x309F) || in(c, 0x30A0, 0x30FF) ||
           in(c, 0x3100, 0x312F) || in(c, 0x31A0, 0x31BF) || in(c, 0x31C0, 0x31EF) ||
           in(c, 0x31F0, 0x31FF) || in(c, 0x3200, 0x32FF) || in(c, 0x3300, 0x33FF) ||
           in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xA000, 0xA48F) ||
           in(c, 0xA490, 0xA4CF) || in(c, 0xF900, 0xFAFF) || in(c, 0xFE10, 0xFE1F) ||
           in(c, 0xFE30, 0xFE4F) || in(c, 0xFF00, 0xFFEF);
}

// Works from cheap to detailed: two bopomofo tone marks, then a quick no for everything else below
// U+1100, which covers Latin text, then blocks that are upright as a whole, and last the blocks
// with exceptions.
bool isUprightInVertical(char16_t c) {
    if (c == 0x02EA || c == 0x02EB) return true;
    if (c < 0x1100) return false;
    if (in(c, 0x1100, 0x11FF) || in(c, 0x1400, 0x167F) || in(c, 0x18B0, 0x18FF) ||
        in(c, 0x2E80, 0x2EFF) || in(c, 0x2F00, 0x2FDF) || in(c, 0x2FF0, 0x2FFF) ||
        in(c, 0x3040, 0x309F) || in(c, 0x3100, 0x312F) || in(c, 0x3130, 0x318F) ||
        in(c, 0x3190, 0x319F) || in(c, 0x31A0, 0x31BF) || in(c, 0x31C0, 0x31EF) ||
        in(c, 0x31F0, 0x31FF) || in(c, 0x3200, 0x32FF) || in(c, 0x3300, 0x33FF) ||
        in(c, 0x3400, 0x4DBF) || in(c, 0x4DC0, 0x4DFF) || in(c, 0x4E00, 0x9FFF) ||
        in(c, 0xA000, 0xA48F) || in(c, 0xA490, 0xA4CF) || in(c, 0xA960, 0xA97F) ||
        in(c, 0xAC00, 0xD7AF) || in(c, 0xD7B0, 0xD7FF) || in(c, 0xF900, 0xFAFF) ||
        in(c, 0xFE10, 0xFE1F)) {
        return true;
    }
    // Each block from here on returns its own final answer. The excluded units are mostly
    // brackets, dashes and similar marks that follow the direction of writing; U+30FC below is the
    // kana length mark, a stroke along the line.
    if (in(c, 0x3000, 0x303F)) return !(in(c, 0x3008, 0x3011) || in(c, 0x3014, 0x301F) || c == 0x3030);
    if (in(c, 0x30A0, 0x30FF)) return c != 0x30FC;
    if (in(c, 0xFE30, 0xFE4F)) return !in(c, 0xFE49, 0xFE4F);
    if (in(c, 0xFE50, 0xFE6F)) return !(in(c, 0xFE58, 0xFE5E) || in(c, 0xFE63, 0xFE66));
    if (in(c, 0xFF00, 0xFFEF)) {
        // The span from U+FF5B to U+FFDF also takes out the halfwidth kana and Hangul, so those
        // are not upright; isNeutralInVertical accepts them instead.
        return !(c == 0xFF08 || c == 0xFF09 || c == 0xFF0D || in(c, 0xFF1A, 0xFF1E) || c == 0xFF3B ||
                 c == 0xFF3D || c == 0xFF3F || in(c, 0xFF5B, 0xFFDF) || c == 0xFFE3 ||
                 in(c, 0xFFE8, 0xFFEF));
    }
    return false;
}

// Accepts symbols that can stand either way, such as the section sign, fractions, arrows in a few
// blocks and private use units. The mixed blocks list their members one by one and return at once;
// the last line takes whole blocks.
bool isNeutralInVertical(char16_t c) {
    if (in(c, 0x0080, 0x00FF)) {
        return c == 0xA7 || c == 0xA9 || c == 0xAE || c == 0xB1 || in(c, 0xBC, 0xBE) || c == 0xD7 ||
               c == 0xF7;
    }
    if (in(c, 0x2000, 0x206F)) {
        return c == 0x2016 || in(c, 0x2020, 0x2021) || in(c, 0x2030, 0x2031) || in(c, 0x203B, 0x203C) ||
               c == 0x2042 || in(c, 0x2047, 0x2049) || c == 0x2051;
    }
    if (in(c, 0x2100, 0x214F) || in(c, 0x2150, 0x218F)) return true;
    if (in(c, 0x2200, 0x22FF)) return c == 0x221E || in(c, 0x2234, 0x2235);
    if (in(c, 0x2300, 0x23FF)) {
        return in(c, 0x2300, 0x2307) || in(c, 0x230C, 0x231F) || in(c, 0x2324, 0x2328) || c == 0x232B ||
               in(c, 0x237D, 0x239A) || in(c, 0x23BE, 0x23CD) || c == 0x23CF || in(c, 0x23D1, 0x23DB) ||
               in(c, 0x23E2, 0x23FF);
    }
    if (in(c, 0x2400, 0x243F) || in(c, 0x2440, 0x245F) || in(c, 0x2460, 0x24FF) || in(c, 0x25A0, 0x25FF)) {
        return true;
    }
    if (in(c, 0x2700, 0x27BF)) return in(c, 0x2700, 0x2767) || in(c, 0x2776, 0x2793);
    if (in(c, 0x2B00, 0x2BFF)) return in(c, 0x2B12, 0x2B2F) || in(c, 0x2B50, 0x2B59) || in(c, 0x2BB8, 0x2BEB);
    // These blocks overlap with the upright ones: katakana U+30A2 is both upright and neutral.
    // Callers must not treat the two classes as exclusive.
    return in(c, 0x3000, 0x303F) || in(c, 0x30A0, 0x30FF) || in(c, 0xE000, 0xF8FF) ||
           in(c, 0xFE30, 0xFE4F) || in(c, 0xFE50, 0xFE6F) || in(c, 0xFF00, 0xFFEF) || in(c, 0xFFFC, 0xFFFD);
}

// What is left over after both tests: "A" is rotated, and so are digits and the space. The length
// mark U+30FC is not upright but neutral, hence not rotated.
bool isRotatedInVertical(char16_t c) { return !isUprightInVertical(c) && !isNeutralInVertical(c); }

// Stops at the first upright unit; empty text gives false.
bool hasUprightInVertical(const std::u16string& text) {
    for (char16_t c : text) {
        if (isUprightInVertical(c)) return true;
    }
    return false;
}

const std::map<char16_t, char16_t>& verticalPunctuationTable() { return table; }

char16_t verticalPunctuationFor(char16_t c) {
    const auto it = table.find(c);
    return it == table.end() ? char16_t(0) : it->second;
}

// Writes exactly one unit for each unit read, so indices into the text stay valid for the result.
// In U+FF08 U+6771 U+FF09 both brackets change, to U+FE35 and U+FE36. In "(A)" neither does,
// because "A" is rotated and has no form of its own.
std::u16string toVerticalPunctuation(const std::u16string& text) {
    const auto allows = [](char16_t neighbour) {
        // 0 stands for the edge of the text and never blocks. A rotated neighbour that has a
        // vertical form is accepted too, so in "()" both brackets change together.
        return neighbour == 0 || !isRotatedInVertical(neighbour) || verticalPunctuationFor(neighbour) != 0;
    };
    std::u16string output;
    output.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Neighbours are read from the input, not from the output, so an earlier replacement
        // cannot alter a later decision.
        const char16_t next = i + 1 < text.size() ? text[i + 1] : char16_t(0);
        const char16_t prev = i > 0 ? text[i - 1] : char16_t(0);
        const char16_t form = allows(next) && allows(prev) ? verticalPunctuationFor(text[i]) : char16_t(0);
        output.push_back(form ? form : text[i]);
    }
    return output;
}

} // namespace charclass

namespace {

// Texts longer than Qt's signed 32-bit length are cut at that length.
int qtLength(std::size_t n) { return n > std::size_t(INT_MAX) ? INT_MAX : int(n); }

// The size is passed on, so a zero byte inside the text does not end it.
std::string fromQt(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

// The result may differ in length from the input: "ß" becomes "SS". Offsets into the old text must
// not be used on the new one.
std::string utf8ToUpper(const std::string& text) {
    return fromQt(QString::fromUtf8(text.data(), qtLength(text.size())).toUpper());
}

std::string utf8ToLower(const std::string& text) {
    return fromQt(QString::fromUtf8(text.data(), qtLength(text.size())).toLower());
}

// A character beyond U+FFFF becomes two surrogate units, so the length counts units, not
// characters.
std::u16string utf8ToUtf16(const std::string& text) {
    const QString q = QString::fromUtf8(text.data(), qtLength(text.size()));
    // The units are copied before q, which owns them, goes out of scope.
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), std::size_t(q.size()));
}

// The test below is only a shortcut. Any unit from U+0300 on, including Cyrillic, Han and
// surrogates, leads to normalization even if the text is already composed.
std::u16string utf8ToComposedUtf16(const std::string& text) {
    QString q = QString::fromUtf8(text.data(), qtLength(text.size()));
    // Below U+0300 (the combining marks) Normalization Form C changes
    // nothing: most labels take this way.
    if (std::any_of(q.cbegin(), q.cend(), [](QChar c) { return c.unicode() >= 0x0300; }))
        q = q.normalized(QString::NormalizationForm_C);
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), std::size_t(q.size()));
}

} // namespace util
} // namespace navgl
