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
void refillInput(z_stream& stream, std::string_view raw, std::size_t& offset) {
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

// Where inflateWhole puts the data: the whole of it, grown piece by piece.
struct GrowingOutput {
    std::string data;
    std::size_t step;
    // Room for at most `size` bytes at `produced`; `size` becomes the room given.
    char* room(std::size_t produced, std::size_t& size) {
        size = std::min(size, step);
        data.resize(produced + size);
        return &data[produced];
    }
};

// Or one small buffer used again and again, when only the size counts.
struct ScratchOutput {
    char buffer[32768];
    char* room(std::size_t, std::size_t& size) {
        size = std::min(size, sizeof buffer);
        return buffer;
    }
};

// Inflates the gzip or zlib stream `raw` (detected from its header) into
// `output` and gives why it is not one complete stream of at most
// `maxBytes` bytes, or an empty text; `produced` counts the bytes given to
// the output. Stops as soon as the data would pass the limit.
template <typename Output>
std::string inflateWhole(std::string_view raw, std::size_t maxBytes, Output& output, std::size_t& produced) {
    produced = 0;
    if (raw.empty()) {
        return "decompression error";
    }
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit2(&stream, 47) != Z_OK) {
        return "inflate init failed";
    }
    // Ended however the loop is left, also when the output cannot grow.
    struct EndInflate {
        z_stream& stream;
        ~EndInflate() { inflateEnd(&stream); }
    } end{ stream };
    std::size_t offset = 0;
    std::string problem;
    for (;;) {
        refillInput(stream, raw, offset);
        // One byte past the limit tells a stream that ends at the limit from a longer one.
        std::size_t piece = std::min<std::size_t>(maxBytes + 1 - produced, std::numeric_limits<uInt>::max());
        stream.next_out = reinterpret_cast<Bytef*>(output.room(produced, piece));
        stream.avail_out = uInt(piece);
        const int code = inflate(&stream, Z_NO_FLUSH);
        produced += piece - stream.avail_out;
        if (produced > maxBytes) {
            problem = "inflated data over the limit of " + std::to_string(maxBytes) + " bytes";
            break;
        }
        if (code == Z_STREAM_END) {
            break;
        }
        if (code != Z_OK && code != Z_BUF_ERROR) {
            problem = zlibMessage(stream, "decompression error");
            break;
        }
        if (stream.avail_out != 0 && stream.avail_in == 0 && offset == raw.size()) {
            // Room left but no end of stream: the input stopped early.
            problem = "decompression error";
            break;
        }
    }
    return problem;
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
    // Grows by twice the input at a time, never beyond the limit (and one
    // byte more, to tell a stream that ends at the limit from a longer one).
    GrowingOutput output{ std::string(),
                          std::max<std::size_t>(2 * std::min(raw.size(), std::size_t(1) << 28), 4096) };
    std::size_t produced = 0;
    const std::string problem = inflateWhole(raw, maxBytes, output, produced);
    if (!problem.empty()) {
        throw std::runtime_error(problem);
    }
    output.data.resize(produced);
    return std::move(output.data);
}

std::string gzipProblem(std::string_view raw, std::size_t maxBytes, std::size_t& inflatedBytes) {
    ScratchOutput output;
    std::size_t produced = 0;
    std::string problem = inflateWhole(raw, maxBytes, output, produced);
    inflatedBytes = problem.empty() ? produced : 0;
    return problem;
}

} // namespace util
} // namespace navgl
