#include "engine/util/compression.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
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

// A deflate stream's bits, least significant first; reading past the end
// gives false.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : data(data), size(size) {}
    // The next `count` (at most 16) bits, the ones past the end as zeros.
    unsigned peek(unsigned count) const {
        uint32_t window = 0;
        const std::size_t byte = at >> 3;
        for (std::size_t i = 0; i < 3 && byte + i < size; ++i) window |= uint32_t(data[byte + i]) << (8 * i);
        return (window >> (at & 7)) & ((1u << count) - 1);
    }
    bool skip(unsigned count) {
        if (size * 8 - at < count) return false;
        at += count;
        return true;
    }
    bool take(unsigned count, unsigned& value) {
        value = peek(count);
        return skip(count);
    }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
};

// Whether the code lengths `lengths` (at most 15) fill the code space
// exactly: every sequence of bits starts a code, none is left over.
bool completeCode(const unsigned char* lengths, unsigned count) {
    uint32_t used = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (lengths[i]) used += uint32_t(1) << (15 - lengths[i]);
    }
    return used == uint32_t(1) << 15;
}

// Whether the deflate data at `data` is a single, final block of dynamic
// codes whose every code is complete and within the format's symbol counts,
// its header read as zlib reads it. In such a block every sequence of bits
// decodes to a symbol the format defines, and libdeflate and zlib give the
// same verdict on it. They part only where this does not hold: libdeflate
// takes the unused bit of a one-symbol code, the fixed code's two symbols
// past the end of each alphabet and a header's counts of them, which zlib
// refuses; and a second block could hold any of these.
bool oneCompleteDynamicBlock(const unsigned char* data, std::size_t size) {
    BitReader in(data, size);
    unsigned final = 0, type = 0, literals = 0, distances = 0, precodes = 0;
    if (!in.take(1, final) || final != 1 || !in.take(2, type) || type != 2) return false;
    if (!in.take(5, literals) || !in.take(5, distances) || !in.take(4, precodes)) return false;
    literals += 257;
    distances += 1;
    precodes += 4;
    if (literals > 286 || distances > 30) return false;
    static const unsigned char order[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
    unsigned char precode[19] = {};
    for (unsigned i = 0; i < precodes; ++i) {
        unsigned length = 0;
        if (!in.take(3, length)) return false;
        precode[order[i]] = static_cast<unsigned char>(length);
    }
    // The code of the lengths is complete: every 7 bits, read as they come,
    // start with one of its codes (its bits in the stream's order).
    if (!completeCode(precode, 19)) return false;
    struct Entry {
        unsigned char symbol = 0, length = 0;
    } table[128];
    {
        unsigned counts[8] = {}, next[8] = {};
        for (unsigned char length : precode) ++counts[length];
        counts[0] = 0;
        for (unsigned length = 1, code = 0; length < 8; ++length) {
            next[length] = code = (code + counts[length - 1]) << 1;
        }
        for (unsigned s = 0; s < 19; ++s) {
            const unsigned length = precode[s];
            if (!length) continue;
            const unsigned code = next[length]++;
            unsigned reversed = 0;
            for (unsigned i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
            for (unsigned fill = reversed; fill < 128; fill += 1u << length) {
                table[fill] = { static_cast<unsigned char>(s), static_cast<unsigned char>(length) };
            }
        }
    }
    unsigned char lengths[286 + 30] = {};
    const unsigned total = literals + distances;
    for (unsigned i = 0; i < total;) {
        const Entry entry = table[in.peek(7)];
        if (!in.skip(entry.length)) return false;
        const unsigned symbol = entry.symbol;
        if (symbol < 16) {
            lengths[i++] = static_cast<unsigned char>(symbol);
            continue;
        }
        unsigned length = 0, repeat = 0;
        if (symbol == 16) {
            if (i == 0 || !in.take(2, repeat)) return false;
            length = lengths[i - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!in.take(3, repeat)) return false;
            repeat += 3;
        } else {
            if (!in.take(7, repeat)) return false;
            repeat += 11;
        }
        if (i + repeat > total) return false;
        while (repeat--) lengths[i++] = static_cast<unsigned char>(length);
    }
    return lengths[256] != 0 && completeCode(lengths, literals) && completeCode(lengths + literals, distances);
}

// One whole-buffer decompressor a thread, with the room it inflates into.
struct WholeBufferInflater {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::unique_ptr<char[]> room;
    std::size_t roomBytes = 0;
    ~WholeBufferInflater() { libdeflate_free_decompressor(decompressor); }
};

// The size of the data of `raw` when it is a whole gzip or zlib stream of at
// most `maxBytes` bytes of data in the class whose verdict libdeflate gives
// exactly as zlib does: a gzip header with no optional fields (whose header
// check sum zlib checks and libdeflate does not) or a zlib header of a 32 KiB
// window without a preset dictionary, around one block that
// oneCompleteDynamicBlock accepts. Nothing otherwise: any other stream, and
// any that libdeflate refuses, is left to zlib, whose messages are the
// check's. A gzip stream's trailer gives the size to make room for; with
// none (a zlib stream, or a trailer that says less), the room grows.
std::optional<std::size_t> inflatedSizeOfPlainStream(std::string_view raw, std::size_t maxBytes) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
    const bool gzip = raw.size() >= 18 && bytes[0] == 0x1f && bytes[1] == 0x8b && bytes[2] == 8 && bytes[3] == 0;
    const bool zlib = raw.size() >= 6 && bytes[0] == 0x78 && (bytes[0] * 256 + bytes[1]) % 31 == 0 &&
                      (bytes[1] & 0x20) == 0;
    if (!gzip && !zlib) return std::nullopt;
    const std::size_t header = gzip ? 10 : 2;
    if (!oneCompleteDynamicBlock(bytes + header, raw.size() - header)) return std::nullopt;
    try {
        thread_local WholeBufferInflater inflater;
        if (!inflater.decompressor) return std::nullopt;
        std::size_t wanted = gzip ? (std::size_t(bytes[raw.size() - 4]) | std::size_t(bytes[raw.size() - 3]) << 8 |
                                     std::size_t(bytes[raw.size() - 2]) << 16 |
                                     std::size_t(bytes[raw.size() - 1]) << 24)
                                  : 4 * raw.size();
        // (Deflate data inflates to at most 1032 times its size.)
        wanted = std::min({ maxBytes, std::max<std::size_t>(wanted, 65536), 1032 * raw.size() });
        for (;;) {
            if (inflater.roomBytes < wanted) {
                inflater.room.reset();
                inflater.roomBytes = 0;
                inflater.room.reset(new char[wanted]);
                inflater.roomBytes = wanted;
            }
            std::size_t used = 0, produced = 0;
            const libdeflate_result result =
                gzip ? libdeflate_gzip_decompress_ex(inflater.decompressor, raw.data(), raw.size(),
                                                     inflater.room.get(), wanted, &used, &produced)
                     : libdeflate_zlib_decompress_ex(inflater.decompressor, raw.data(), raw.size(),
                                                     inflater.room.get(), wanted, &used, &produced);
            if (result == LIBDEFLATE_SUCCESS) return produced;
            if (result != LIBDEFLATE_INSUFFICIENT_SPACE || wanted >= maxBytes) return std::nullopt;
            wanted = wanted > maxBytes / 2 ? maxBytes : 2 * wanted;
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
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

std::string gzipProblemThroughZlib(std::string_view raw, std::size_t maxBytes, std::size_t& inflatedBytes) {
    ScratchOutput output;
    std::size_t produced = 0;
    std::string problem = inflateWhole(raw, maxBytes, output, produced);
    inflatedBytes = problem.empty() ? produced : 0;
    return problem;
}

std::string gzipProblem(std::string_view raw, std::size_t maxBytes, std::size_t& inflatedBytes) {
    if (const std::optional<std::size_t> size = inflatedSizeOfPlainStream(raw, maxBytes)) {
        inflatedBytes = *size;
        return {};
    }
    return gzipProblemThroughZlib(raw, maxBytes, inflatedBytes);
}

} // namespace util
} // namespace navgl
