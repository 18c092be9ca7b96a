#include "engine/util/compression.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace navgl {
namespace util {

namespace {

// The library in use must have the major version these headers describe.
const bool zlibVersionChecked = [] {
    const char* const version = zlibVersion();
    if (version[0] != ZLIB_VERSION[0]) {
        char message[96];
        std::snprintf(message, sizeof message,
                      "zlib version mismatch: headers report %s, but library reports %s",
                      ZLIB_VERSION, version);
        throw std::runtime_error(message);
    }
    return true;
}();

constexpr std::size_t gzipInputLimit = 2000000000;
constexpr std::size_t gzipOutputLimit = 1000000000;
constexpr const char* sizeLimitMessage =
    "size may use more memory than intended when decompressing";

// zlib counts input in 32-bit units: hand it over in pieces that fit.
void refillInput(z_stream& stream, const std::string& raw, std::size_t& offset) {
    if (stream.avail_in == 0 && offset < raw.size()) {
        const std::size_t piece =
            std::min<std::size_t>(raw.size() - offset, std::numeric_limits<uInt>::max());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data() + offset));
        stream.avail_in = uInt(piece);
        offset += piece;
    }
}

std::string zlibMessage(const z_stream& stream, const char* fallback) {
    return stream.msg ? std::string(stream.msg) : std::string(fallback);
}

} // namespace

std::string compress(const std::string& raw) {
    (void)zlibVersionChecked;
    z_stream deflateStream;
    std::memset(&deflateStream, 0, sizeof deflateStream);
    if (deflateInit(&deflateStream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("failed to initialize deflate");
    }

    std::size_t offset = 0;
    std::string result;
    char out[16384];
    int code;
    do {
        refillInput(deflateStream, raw, offset);
        const int flush = offset == raw.size() ? Z_FINISH : Z_NO_FLUSH;
        deflateStream.next_out = reinterpret_cast<Bytef*>(out);
        deflateStream.avail_out = sizeof out;
        code = deflate(&deflateStream, flush);
        result.append(out, sizeof out - deflateStream.avail_out);
    } while (code == Z_OK);

    const std::string message = zlibMessage(deflateStream, "compression error");
    deflateEnd(&deflateStream);
    if (code != Z_STREAM_END) {
        throw std::runtime_error(message);
    }
    return result;
}

std::string decompress(const std::string& raw) {
    z_stream inflateStream;
    std::memset(&inflateStream, 0, sizeof inflateStream);
    if (inflateInit(&inflateStream) != Z_OK) {
        throw std::runtime_error("failed to initialize inflate");
    }

    std::size_t offset = 0;
    std::string result;
    char out[15384];
    int code;
    do {
        refillInput(inflateStream, raw, offset);
        inflateStream.next_out = reinterpret_cast<Bytef*>(out);
        inflateStream.avail_out = sizeof out;
        code = inflate(&inflateStream, Z_NO_FLUSH);
        result.append(out, sizeof out - inflateStream.avail_out);
    } while (code == Z_OK);

    const std::string message = zlibMessage(inflateStream, "decompression error");
    inflateEnd(&inflateStream);
    if (code != Z_STREAM_END) {
        // Z_BUF_ERROR means the input ended before the stream did.
        throw std::runtime_error(code == Z_BUF_ERROR ? std::string("decompression error")
                                                     : message);
    }
    return result;
}

std::string gzipCompress(const std::string& raw) {
    if (raw.size() > gzipInputLimit) {
        throw std::runtime_error(sizeLimitMessage);
    }

    z_stream deflateStream;
    std::memset(&deflateStream, 0, sizeof deflateStream);
    if (deflateInit2(&deflateStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflate init failed");
    }

    deflateStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    deflateStream.avail_in = uInt(raw.size());

    const std::size_t step = raw.size() / 2 + 1024;
    std::string result;
    std::size_t produced = 0;
    int code;
    do {
        if (result.size() < produced + step) {
            result.resize(produced + step);
        }
        deflateStream.next_out = reinterpret_cast<Bytef*>(&result[produced]);
        deflateStream.avail_out = uInt(step);
        code = deflate(&deflateStream, Z_FINISH);
        produced += step - deflateStream.avail_out;
    } while (code != Z_STREAM_END && code != Z_STREAM_ERROR && deflateStream.avail_out == 0);

    const std::string message = zlibMessage(deflateStream, "compression error");
    deflateEnd(&deflateStream);
    if (code != Z_STREAM_END) {
        throw std::runtime_error(message);
    }
    result.resize(produced);
    return result;
}

std::string gzipDecompress(const std::string& raw) {
    if (raw.size() > gzipOutputLimit || 2 * raw.size() > gzipOutputLimit) {
        throw std::runtime_error(sizeLimitMessage);
    }
    return gzipDecompress(raw, gzipOutputLimit);
}

std::string gzipDecompress(const std::string& raw, std::size_t maxBytes) {
    if (raw.empty()) {
        throw std::runtime_error("decompression error");
    }
    z_stream inflateStream;
    std::memset(&inflateStream, 0, sizeof inflateStream);
    if (inflateInit2(&inflateStream, 47) != Z_OK) {
        throw std::runtime_error("inflate init failed");
    }
    std::size_t offset = 0;
    // Grows by twice the input at a time, never beyond the limit (and one
    // byte more, to tell a stream that ends at the limit from a longer one).
    const std::size_t step = std::max<std::size_t>(2 * std::min(raw.size(), std::size_t(1) << 28), 4096);
    std::string result;
    std::size_t produced = 0;
    for (;;) {
        const std::size_t room = std::min(step, maxBytes + 1 - produced);
        const std::size_t piece = std::min<std::size_t>(room, std::numeric_limits<uInt>::max());
        result.resize(produced + piece);
        refillInput(inflateStream, raw, offset);
        inflateStream.next_out = reinterpret_cast<Bytef*>(&result[produced]);
        inflateStream.avail_out = uInt(piece);
        const int code = inflate(&inflateStream, Z_NO_FLUSH);
        produced += piece - inflateStream.avail_out;
        if (produced > maxBytes) {
            inflateEnd(&inflateStream);
            throw std::runtime_error("inflated data over the limit of " + std::to_string(maxBytes) + " bytes");
        }
        if (code == Z_STREAM_END) {
            inflateEnd(&inflateStream);
            result.resize(produced);
            return result;
        }
        if (code != Z_OK && code != Z_BUF_ERROR) {
            const std::string message = zlibMessage(inflateStream, "decompression error");
            inflateEnd(&inflateStream);
            throw std::runtime_error(message);
        }
        if (inflateStream.avail_out != 0 && inflateStream.avail_in == 0 && offset == raw.size()) {
            // Room left but no end of stream: the input stopped early.
            inflateEnd(&inflateStream);
            throw std::runtime_error("decompression error");
        }
    }
}

std::string gzipProblem(std::string_view raw, std::size_t maxBytes, std::size_t& inflatedBytes) {
    inflatedBytes = 0;
    if (raw.empty()) {
        return "decompression error";
    }
    z_stream inflateStream;
    std::memset(&inflateStream, 0, sizeof inflateStream);
    if (inflateInit2(&inflateStream, 47) != Z_OK) {
        return "inflate init failed";
    }
    // The same steps as gzipDecompress, into one buffer used again and again.
    char scratch[32768];
    std::size_t offset = 0;
    std::size_t produced = 0;
    std::string problem;
    for (;;) {
        if (inflateStream.avail_in == 0 && offset < raw.size()) {
            const std::size_t piece = std::min<std::size_t>(raw.size() - offset, std::numeric_limits<uInt>::max());
            inflateStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data() + offset));
            inflateStream.avail_in = uInt(piece);
            offset += piece;
        }
        const std::size_t piece = std::min(sizeof scratch, maxBytes + 1 - produced);
        inflateStream.next_out = reinterpret_cast<Bytef*>(scratch);
        inflateStream.avail_out = uInt(piece);
        const int code = inflate(&inflateStream, Z_NO_FLUSH);
        produced += piece - inflateStream.avail_out;
        if (produced > maxBytes) {
            problem = "inflated data over the limit of " + std::to_string(maxBytes) + " bytes";
            break;
        }
        if (code == Z_STREAM_END) {
            inflatedBytes = produced;
            break;
        }
        if (code != Z_OK && code != Z_BUF_ERROR) {
            problem = zlibMessage(inflateStream, "decompression error");
            break;
        }
        if (inflateStream.avail_out != 0 && inflateStream.avail_in == 0 && offset == raw.size()) {
            problem = "decompression error";
            break;
        }
    }
    inflateEnd(&inflateStream);
    return problem;
}

} // namespace util
} // namespace navgl
