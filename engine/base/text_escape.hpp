#pragma once

// Safe display of text that came from outside: diagnostics printed on a
// terminal or in a report must not carry control characters (an ESC would
// reach the terminal as a command) or byte sequences that are not UTF-8.

#include "engine/base/export.hpp"

#include <string>
#include <string_view>

namespace navgl {
namespace util {

// The length of the well-formed UTF-8 sequence (no overlong form, no
// surrogate, nothing above U+10FFFF) that starts at `at` of `text`, or 0
// when the byte there begins none.
QOV_EXPORT std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// true when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
QOV_EXPORT bool isValidUtf8(std::string_view text);

// `text` with every control character (C0, DEL and the C1 range) and every
// byte that is not part of a well-formed UTF-8 sequence written as "\xNN"
// per byte; printable characters, ASCII and other, stay as they are.
QOV_EXPORT std::string escapeForDisplay(std::string_view text);

// `text` as a JSON string, quotes included: '"' and '\\' escaped, a line feed
// as "\n", the other control characters below 0x20 as "\u00xx"; everything
// else, UTF-8 included, as it is. For the one-line JSON the developer tools
// print.
QOV_EXPORT std::string jsonStringLiteral(std::string_view text);

} // namespace util
} // namespace navgl
