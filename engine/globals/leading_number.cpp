/*
 * Reads a number from the start of a text and ignores what follows it. Integers are read in two
 * steps, first as a sign with a 64-bit magnitude, then narrowed by toInt32 or toUint32, which
 * refuse values out of range instead of wrapping. Floats are read directly.
 */
#include "engine/globals/leading_number.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace navgl {
namespace globals_detail {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The 99 lies above every base that letters and digits can express (at most 36), so the caller's d
// >= base test also stops at other characters.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

std::string_view skipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return text.substr(i);
}

} // namespace

std::optional<LeadingInteger> readLeadingInteger(std::string_view text, int base) {
    text = skipBlanks(text);
    LeadingInteger result;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        result.negative = text[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a hex digit follows; otherwise the
    // "0" alone is the number.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digitValue(text[i + 2]) < 16) {
        i += 2;
    }
    bool anyDigit = false;
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i]);
        if (d >= base) break;
        anyDigit = true;
        // Further digits are still consumed after an overflow, but the magnitude stays at the
        // maximum.
        if (result.overflow) continue;
        // Tests before multiplying, as the product itself could wrap. In base 10,
        // 1844674407370955161 may be followed by 5 but not by 6.
        if (result.magnitude > (max - uint64_t(d)) / uint64_t(base)) {
            result.overflow = true;
            result.magnitude = max;
        } else {
            result.magnitude = result.magnitude * uint64_t(base) + uint64_t(d);
        }
    }
    if (!anyDigit) return std::nullopt;
    return result;
}

std::optional<int32_t> toInt32(const LeadingInteger& value) {
    if (value.overflow) return std::nullopt;
    if (value.negative) {
        // The negative side reaches one further: -2147483648 is accepted, and is negated in 64
        // bits because its magnitude does not fit int32_t.
        if (value.magnitude > uint64_t(1) << 31) return std::nullopt;
        return int32_t(-int64_t(value.magnitude));
    }
    if (value.magnitude > uint64_t(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return int32_t(value.magnitude);
}

std::optional<uint32_t> toUint32(const LeadingInteger& value) {
    if (value.overflow) return std::nullopt;
    if (value.negative) {
        // "-0" gives 0, "-1" gives no value.
        if (value.magnitude != 0) return std::nullopt;
        return uint32_t(0);
    }
    if (value.magnitude > uint64_t(std::numeric_limits<uint32_t>::max())) return std::nullopt;
    return uint32_t(value.magnitude);
}

std::optional<float> readLeadingFloat(std::string_view text) {
    const std::optional<float> value = readLeadingFloatSpelled(text);
    // "nan" and "inf" read as numbers; no chart or style value is one.
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<float> readLeadingFloatSpelled(std::string_view text) {
    text = skipBlanks(text);
    if (!text.empty() && text.front() == '+') {
        // std::from_chars accepts a minus but no plus, so the plus is removed here; "+-5" is
        // refused.
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    float value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12abc" gives 12, while "abc" and the too large "1e99" give no value.
    if (res.ec != std::errc()) return std::nullopt;
    return value;
}

} // namespace globals_detail
} // namespace navgl
