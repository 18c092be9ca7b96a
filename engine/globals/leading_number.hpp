#pragma once

// Readers of the number at the start of a text, in the manner of the C
// library's strtol/strtof but locale-independent: leading blanks are skipped,
// a sign is accepted, and reading stops at the first character that does not
// belong to the number. Internal to the chart-display globals.

#include <cstdint>
#include <optional>
#include <string_view>

namespace navgl {
namespace globals_detail {

struct LeadingInteger {
    bool negative = false;
    uint64_t magnitude = 0; // saturated at UINT64_MAX when `overflow`
    bool overflow = false;
};

// Base 10 or 16 (for 16 an "0x"/"0X" prefix is skipped). Empty when no digit
// could be read.
std::optional<LeadingInteger> readLeadingInteger(std::string_view text, int base);

// The value as a signed 32-bit integer, or empty when out of range.
std::optional<int32_t> toInt32(const LeadingInteger& value);
// The value as strtoul gives it, when it fits 32 bits: a negative value only
// fits when it is zero.
std::optional<uint32_t> toUint32(const LeadingInteger& value);

// The leading floating-point number; empty when none, out of float range, or
// not finite ("nan", "inf").
std::optional<float> readLeadingFloat(std::string_view text);
// The same, with "nan", "inf" and "infinity" (either sign) read as the values
// they spell.
std::optional<float> readLeadingFloatSpelled(std::string_view text);

} // namespace globals_detail
} // namespace navgl
