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
// nothing and keeps none of the data (it inflates through a small buffer),
// for checking many streams without holding them.
// Streams of the common kind (one block of dynamic codes, headers with no
// optional fields) are inflated whole by libdeflate, which gives the same
// verdict there, and every other stream, and any it refuses, by zlib, whose
// message is the one said.
QOV_EXPORT std::string gzipProblem(std::string_view raw, std::size_t maxBytes, std::size_t& inflatedBytes);
// The same through zlib alone.
QOV_EXPORT std::string gzipProblemThroughZlib(std::string_view raw, std::size_t maxBytes, std::size_t& inflatedBytes);

} // namespace util
} // namespace navgl
