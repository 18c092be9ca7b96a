#pragma once

// Text helpers of the URL code: token replacement in URL templates, the URL
// and path splitters, template rewriting, percent-encoding and the time
// texts of HTTP headers (parseTimestamp is in engine/util/chrono.hpp).

#include "engine/base/export.hpp"
#include "engine/storage/resource.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace navgl {
namespace util {

// Replaces every {token} of `source` with lookup(token). "{{z}" keeps one
// "{" before the value of z; a "{" without a closing "}" stays as it is.
// Unknown tokens are the lookup's business (the URL code answers "").
template <class Lookup>
std::string replaceTokens(const std::string& source, const Lookup& lookup) {
    std::string result;
    result.reserve(source.size());
    std::size_t pos = 0;
    while (pos < source.size()) {
        const std::size_t brace = source.find('{', pos);
        if (brace == std::string::npos) {
            result.append(source, pos, std::string::npos);
            break;
        }
        result.append(source, pos, brace - pos);
        const std::size_t next = source.find_first_of("{}", brace + 1);
        if (next == std::string::npos) {
            result.append(source, brace, std::string::npos);
            break;
        }
        if (source[next] == '}') {
            result.append(lookup(source.substr(brace + 1, next - brace - 1)));
            pos = next + 1;
        } else {
            result.append(source, brace, next - brace);
            pos = next;
        }
    }
    return result;
}

// Segments of a URL text as (start, length) pairs into that text.
class QOV_EXPORT URL {
public:
    using Segment = std::pair<std::size_t, std::size_t>;
    explicit URL(const std::string& text);

    Segment query;  // includes the leading "?"; the fragment belongs to none
    Segment scheme;
    Segment domain;
    Segment path;
};

// Segments of the part [position, position + count) of a URL text.
class QOV_EXPORT Path {
public:
    using Segment = std::pair<std::size_t, std::size_t>;
    Path(const std::string& text, std::size_t position, std::size_t count);

    Segment directory; // with its closing "/"
    Segment extension; // with its dot; "@2x" before the dot belongs to it
    Segment filename;
};

// Rewrites `tpl` with the segments of `text` (split into `url`): tokens
// {scheme}, {domain}, {path}, {directory}, {filename}, {extension}; then
// appends the query of `text`, joined with "&" when `tpl` already has one.
QOV_EXPORT std::string transformURL(const std::string& tpl, const std::string& text, const URL& url);

QOV_EXPORT std::string percentEncode(const std::string& text);
// Only "%" followed by two hexadecimal digits is decoded; anything else is
// kept as it stands.
QOV_EXPORT std::string percentDecode(const std::string& text);

// "Thu, 01 Jan 1970 00:00:00 GMT"
QOV_EXPORT std::string rfc1123(Timestamp t);
// "1970-01-01 00:00:00"
QOV_EXPORT std::string iso8601(Timestamp t);

} // namespace util
} // namespace navgl
