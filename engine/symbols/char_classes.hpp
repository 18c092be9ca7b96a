#pragma once

// Classes of single UTF-16 code units for line breaking, letter spacing and
// vertical writing, the table of vertical punctuation forms, and the UTF-8
// conversions of label text. Surrogate halves are judged alone (and are
// rotated in vertical text). All functions are pure.

#include "engine/base/export.hpp"

#include <cstdint>
#include <map>
#include <string>

namespace navgl {
namespace util {
namespace charclass {

QOV_EXPORT bool isWordBreak(char16_t c);
QOV_EXPORT bool permitsLetterSpacing(char16_t c);
QOV_EXPORT bool permitsLetterSpacing(const std::u16string& text);
QOV_EXPORT bool isIdeographicBreak(char16_t c);
QOV_EXPORT bool isUprightInVertical(char16_t c);
QOV_EXPORT bool isNeutralInVertical(char16_t c);
QOV_EXPORT bool isRotatedInVertical(char16_t c);
QOV_EXPORT bool hasUprightInVertical(const std::u16string& text);

// Code unit → its vertical presentation form (83 entries).
QOV_EXPORT const std::map<char16_t, char16_t>& verticalPunctuationTable();
// The vertical form, or 0 when the unit has none.
QOV_EXPORT char16_t verticalPunctuationFor(char16_t c);
// Punctuation whose neighbours allow it is replaced by its vertical form.
QOV_EXPORT std::u16string toVerticalPunctuation(const std::u16string& text);

} // namespace charclass

QOV_EXPORT std::string utf8ToUpper(const std::string& text);
QOV_EXPORT std::string utf8ToLower(const std::string& text);
QOV_EXPORT std::u16string utf8ToUtf16(const std::string& text);
// The UTF-16 code units of the text composed to Unicode Normalization Form
// C: a letter written as its base and combining marks becomes the one
// precomposed letter where Unicode has it ("Ca\u0301diz" → "C\u00E1diz"),
// since a mark drawn as a glyph of its own sits where the font puts it for a
// small letter, into the top of a capital. Marks without a precomposed
// letter stay as they are.
QOV_EXPORT std::u16string utf8ToComposedUtf16(const std::string& text);

} // namespace util
} // namespace navgl
