/*
 * Splits URL text into offset pairs, rewrites templates from those pieces, converts
 * percent-encoding and prints times as text. The splitters copy no text: each segment is a start
 * and a length that mean something only together with the very string they were cut from. A
 * template rewrite therefore needs the URL split first and the same text passed along with it; the
 * path segment is then split again into directory, filename and extension. The remaining helpers
 * stand alone and share only the character tests and the UTC conversion.
 */
#include "engine/storage/url.hpp"

#include <cstdio>
#include <ctime>

namespace navgl {
namespace util {

namespace {

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Takes both letter cases; -1 marks a character that is no hexadecimal digit, which percentDecode
// tests before it combines two values.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

URL::URL(const std::string& text) {
    const std::size_t size = text.size();
    const std::size_t hash = text.find('#');
    const std::size_t question = text.find('?');
    const std::size_t end = hash == std::string::npos ? size : hash;

    // A "?" after the "#" is part of the fragment and starts no query.
    if (question != std::string::npos && (hash == std::string::npos || question < hash)) {
        query = { question, end - question };
    } else {
        // An empty query still carries the position where the path must stop, since limit is read
        // from it.
        query = { end, 0 };
    }
    const std::size_t limit = query.first;

    scheme = { 0, 0 };
    if (size > 0 && isAsciiAlpha(text[0])) {
        std::size_t run = 0;
        while (run < limit) {
            const char c = text[run];
            if (!(isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.')) break;
            ++run;
        }
        // The run counts as a scheme only when a colon ends it; "a.com/b" stops at the slash and
        // keeps the empty scheme.
        if (run < size && text[run] == ':') {
            scheme = { 0, run };
        }
    }

    const bool isData = text.compare(scheme.first, scheme.second, "data") == 0 && scheme.second == 4;

    // Without a scheme this starts at 0, so the first piece of the text becomes the domain.
    std::size_t domainStart = scheme.second;
    while (domainStart < limit && (text[domainStart] == ':' || text[domainStart] == '/')) {
        ++domainStart;
    }
    // In a data URL the media type takes the place of the domain and ends at the comma:
    // "data:text/plain,hi" has domain "text/plain" and path "hi". The search runs over the whole
    // text, so a hit inside the query or fragment is pulled back to limit.
    std::size_t domainEnd = text.find(isData ? ',' : '/', domainStart);
    if (domainEnd == std::string::npos || domainEnd > limit) {
        domainEnd = limit;
    }
    domain = { domainStart, domainEnd - domainStart };

    std::size_t pathStart = domainEnd;
    if (isData && pathStart < limit) {
        ++pathStart; // skip the ","
    }
    path = { pathStart, limit - pathStart };
}

Path::Path(const std::string& text, std::size_t position, std::size_t count) {
    const std::size_t end = position + count;

    const std::size_t slash = text.rfind('/', end);
    if (slash != std::string::npos && slash >= position) {
        directory = { position, slash - position + 1 };
    } else {
        directory = { position, 0 };
    }

    std::size_t dot = text.rfind('.', end);
    if (dot != std::string::npos && dot > 2 && dot < end && text.compare(dot - 3, 3, "@2x") == 0) {
        dot -= 3;
    }

    const std::size_t fileStart = directory.first + directory.second;
    // A dot before the file name belongs to a directory or the host, as in "/v1.2/tile", and makes
    // no extension.
    if (dot == std::string::npos || dot < fileStart) {
        extension = { end, 0 };
        filename = { fileStart, end - fileStart };
    } else {
        extension = { dot, end - dot };
        filename = { fileStart, dot - fileStart };
    }
}

// The url must have been split from this same text, because its offsets are applied to it
// unchecked.
std::string transformURL(const std::string& tpl, const std::string& text, const URL& url) {
    const Path path(text, url.path.first, url.path.second);
    auto segment = [&](const std::pair<std::size_t, std::size_t>& s) {
        return text.substr(s.first, s.second);
    };
    std::string result = replaceTokens(tpl, [&](const std::string& token) -> std::string {
        if (token == "path") return segment(url.path);
        if (token == "domain") return segment(url.domain);
        if (token == "scheme") return segment(url.scheme);
        if (token == "directory") return segment(path.directory);
        if (token == "filename") return segment(path.filename);
        if (token == "extension") return segment(path.extension);
        return {};
    });

    // A length of 1 is a bare "?", which is not carried over.
    if (url.query.second > 1) {
        const bool hasQuery = result.find('?') != std::string::npos;
        // Remembers where the appended query begins, so that its own "?" can become "&": "?k=1"
        // followed by "?a=b" ends as "?k=1&a=b".
        const std::size_t at = result.size();
        result.append(text, url.query.first, url.query.second);
        if (hasQuery) {
            result[at] = '&';
        }
    }
    return result;
}

std::string percentEncode(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (const char ch : text) {
        if (isAsciiAlpha(ch) || isAsciiDigit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            result += ch;
        } else {
            // Without the unsigned cast a byte above 0x7f could be negative and index outside the
            // table. Multi-byte characters are encoded byte by byte.
            const auto byte = static_cast<unsigned char>(ch);
            result += '%';
            result += digits[byte >> 4];
            result += digits[byte & 0x0f];
        }
    }
    return result;
}

std::string percentDecode(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied unchanged. Decoded
        // output is not scanned again: "%2541" becomes "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                result += static_cast<char>((hi << 4) | lo);
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

namespace {

// Uses gmtime_r because it fills the caller's struct instead of a shared static one. False means
// that the time has no calendar form.
bool toUtc(Timestamp t, std::tm& out) {
    const std::time_t seconds = static_cast<std::time_t>(t.time_since_epoch().count());
    return gmtime_r(&seconds, &out) != nullptr;
}

} // namespace

std::string rfc1123(Timestamp t) {
    // Fixed English names keep the text independent of the locale, which strftime names would
    // follow.
    static const char* const weekdays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::tm tm{};
    if (!toUtc(t, tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11) {
        return {};
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %4d %02d:%02d:%02d GMT",
                  weekdays[tm.tm_wday], tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

std::string iso8601(Timestamp t) {
    std::tm tm{};
    if (!toUtc(t, tm)) {
        return {};
    }
    char buffer[30];
    // strftime returns 0 when the text does not fit, and the result is then empty.
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%F %T", &tm);
    return std::string(buffer, n);
}

} // namespace util
} // namespace navgl
