#pragma once

// Locale-independent number formatting and parsing. Nothing here reads the C
// or Qt locale: the decimal separator is always '.', no grouping.

#include "engine/base/export.hpp"

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace navgl {
namespace util {

// Shortest text that reads back to the same double ("0.1", "1e+300", "-2.5").
// NaN gives "nan", infinities "inf" and "-inf".
QOV_EXPORT std::string formatDouble(double v);

// Fixed notation with `decimals` digits after the point ("3.14" for 2).
QOV_EXPORT std::string formatFixed(double v, int decimals);

QOV_EXPORT std::string formatInteger(int64_t v);
QOV_EXPORT std::string formatInteger(uint64_t v);
inline std::string formatInteger(int v) { return formatInteger(int64_t(v)); }
inline std::string formatInteger(long long v) { return formatInteger(int64_t(v)); }
inline std::string formatInteger(unsigned long long v) { return formatInteger(uint64_t(v)); }

// Whole-text parses: leading and trailing blanks are skipped, anything else
// left over is a failure. A leading '+' is accepted. Overflow is a failure.
QOV_EXPORT std::optional<double> parseDouble(std::string_view text);
QOV_EXPORT std::optional<int64_t> parseInt64(std::string_view text);
QOV_EXPORT std::optional<uint64_t> parseUint64(std::string_view text);
QOV_EXPORT std::optional<int> parseInt(std::string_view text);

// vsnprintf in the C locale on this thread, whatever the process locale is,
// so "%f" and "%g" always write a point. For log lines and other
// printf-style texts; numbers meant to be read back use the functions above.
QOV_EXPORT std::string formatPrintfV(const char* format, va_list args);

} // namespace util
} // namespace navgl
