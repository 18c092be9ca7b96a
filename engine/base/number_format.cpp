/*
 * Turns numbers into text and back without regard to the process's locale, so the decimal
 * separator is always a point. The to_chars and from_chars functions ignore locales by themselves,
 * while printf formatting needs a temporary switch of the calling thread's locale.
 */
#include "engine/base/number_format.hpp"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <cmath>
#include <limits>
#include <system_error>

namespace navgl {
namespace util {

std::string formatDouble(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    // Without a precision this writes the shortest text that reads back as the same double, such
    // as 0.1.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string formatFixed(double v, int decimals) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (decimals < 0) decimals = 0;
    if (decimals > 30) decimals = 30;
    // Room for the longest result: a sign, 309 integer digits, a point and 30 decimals make 341
    // characters.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return formatDouble(v);
    return std::string(buf, res.ptr);
}

std::string formatInteger(int64_t v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string formatInteger(uint64_t v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

namespace {

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

template <class T>
std::optional<T> parseWhole(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') {
        // from_chars accepts a minus but no plus, so the plus is dropped here; without the next
        // check "+-5" would pass as -5.
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    T value{};
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses out-of-range values and leftovers: "12a" stops at the "a".
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parseDouble(std::string_view text) { return parseWhole<double>(text); }
std::optional<int64_t> parseInt64(std::string_view text) { return parseWhole<int64_t>(text); }
std::optional<uint64_t> parseUint64(std::string_view text) { return parseWhole<uint64_t>(text); }
std::optional<int> parseInt(std::string_view text) { return parseWhole<int>(text); }

std::string formatPrintfV(const char* format, va_list args) {
    // One C locale for the process, made on first use and never freed; each
    // thread switches to it only for the call.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
    char buffer[1024];
    va_list copy;
    // The first call uses up its argument list, so it gets a copy and args stays fresh for a
    // second call.
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    std::string text;
    if (n >= 0 && std::size_t(n) < sizeof buffer) {
        text.assign(buffer, std::size_t(n));
    } else if (n >= 0) {
        // One byte more for the terminating null, cut off again below; text of 1024 characters or
        // more comes this way.
        text.resize(std::size_t(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, args);
        text.resize(std::size_t(n));
    }
    // The caller's thread gets its own locale back.
    if (cLocale) uselocale(previous);
    return text;
}

} // namespace util
} // namespace navgl
