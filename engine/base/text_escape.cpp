/*
 * Decodes UTF-8 strictly and uses that decoder to check text and to escape it for a terminal. One
 * private decoder judges the sequence at an offset, and its callers step through the text by the
 * length it returns, taking 0 as a malformed byte. The JSON writer works on single bytes instead
 * and does not call the decoder.
 */
#include "engine/base/text_escape.hpp"

namespace navgl {
namespace util {

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte
// there does not begin one; `codePoint` receives its value.
std::size_t sequenceAt(std::string_view text, std::size_t at, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads without a bounds check, so callers pass an offset below text.size().
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length;
    char32_t value;
    char32_t lowest;
    // 0xc0 and 0xc1 could only begin overlong forms, and leads from 0xf5 up would exceed U+10FFFF,
    // so these ranges leave them out.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, value = lead & 0x1f, lowest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, value = lead & 0x0f, lowest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, value = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xc0) != 0x80) return 0;
        // Each continuation byte adds six bits: e2 82 ac goes 0x2, 0x82, 0x20ac.
        value = (value << 6) | (next & 0x3f);
    }
    // The lead byte alone cannot rule these out: e0 80 80 decodes to 0, below the 0x800 a
    // three-byte form must reach.
    if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
    codePoint = value;
    return length;
}

const char kHexDigits[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
}

} // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    char32_t codePoint;
    return at < text.size() ? sequenceAt(text, at, codePoint) : 0;
}

bool isValidUtf8(std::string_view text) {
    char32_t codePoint;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceAt(text, i, codePoint);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string escapeForDisplay(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char32_t codePoint;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceAt(text, i, codePoint);
        const bool control = codePoint < 0x20 || (codePoint >= 0x7f && codePoint <= 0x9f);
        if (length == 0 || control) {
            // A malformed byte is escaped alone and decoding resumes at the next one. A C1 control
            // such as U+0085 takes two bytes, c2 85, and both are written.
            const std::size_t bytes = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < bytes; ++k) appendHexByte(out, static_cast<unsigned char>(text[i + k]));
            i += bytes;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string jsonStringLiteral(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        // Without the cast, UTF-8 bytes would be negative where char is signed and pass for
        // controls below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 15];
        } else {
            out += c;
        }
    }
    return out + '"';
}

} // namespace util
} // namespace navgl
