#pragma once

// zlib and gzip streams. Every failure is a std::runtime_error; decompression
// succeeds only on a complete stream ("decompression error" for a truncated
// or empty input).

#include "engine/base/export.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace navgl {
namespace util {

// A zlib-format stream (not gzip) at the default level.
QOV_EXPORT std::string compress(const std::string& raw);
// The data of a zlib-format stream.
QOV_EXPORT std::string decompress(const std::string& raw);

// A gzip-format stream at the default level; input limit 2000000000 bytes.
QOV_EXPORT std::string gzipCompress(const std::string& raw);
// The data of a gzip or zlib stream (detected from the header); output limit
// 1000000000 bytes.
QOV_EXPORT std::string gzipDecompress(const std::string& raw);
// The same with an output limit of `maxBytes`: inflating stops as soon as
// the output would pass it ("inflated data over the limit of N bytes"), so
// no more than that is ever held.
QOV_EXPORT std::string gzipDecompress(const std::string& raw, std::size_t maxBytes);

// What gzipDecompress(raw, maxBytes) would fail with, or an empty text when
// it would succeed; `inflatedBytes` is then the size of the data. Throws
// nothing and hands none of the data back, for checking many streams
// without holding them. A stream of the common kind (one final block of
// complete dynamic codes, a header with no optional fields) is inflated
// whole by libdeflate, which gives zlib's verdict on it, into a room the
// calling thread keeps (as large as the largest data yet, at most
// `maxBytes`); any other stream, and any that libdeflate refuses, is
// inflated by zlib through a small buffer, and its message is the one said.
QOV_EXPORT std::string gzipProblem(std::string_view raw, std::size_t maxBytes, std::size_t& inflatedBytes);
// The same through zlib alone, always through the small buffer.
QOV_EXPORT std::string gzipProblemThroughZlib(std::string_view raw, std::size_t maxBytes, std::size_t& inflatedBytes);

} // namespace util
} // namespace navgl
