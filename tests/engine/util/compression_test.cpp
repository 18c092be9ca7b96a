/*
 * Checks compression, inflation and stream checking in the zlib and gzip formats. Plain round
 * trips come first, then damaged input and size limits with their exact error texts. The last test
 * runs a table of streams through two checkers, which must agree on both the problem text and the
 * inflated size. Streams that an ordinary compressor would not emit are assembled from single
 * bits, given Huffman codes by a small canonical code builder, and wrapped in a gzip header and
 * trailer.
 */
#include "engine/util/compression.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace navgl::util;

namespace {

// The fixed seed gives the same bytes on every run. Such bytes hardly compress, so the packed form
// stays about as long as the input.
std::string randomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = char(gen() & 0xFF);
    }
    return s;
}

// Returns the message so that a table can compare it; an exception of another type passes through
// and fails the test. The pointer type takes one argument, so it picks the overload of
// gzipDecompress without a limit.
std::string errorOf(std::string (*fn)(const std::string&), const std::string& input) {
    try {
        fn(input);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

} // namespace

TEST(Compression, RoundTrips) {
    // Covers nothing, one byte, a long run, data that does not shrink, and text with control
    // bytes. The explicit length 8 keeps the zero byte and what follows it, which a plain literal
    // would lose.
    const std::string inputs[] = {
        "", "x", std::string(100 * 1024, '\0'), randomBytes(1024 * 1024),
        std::string("line\r\n\0\x1a", 8),
    };
    for (const auto& input : inputs) {
        const std::string zlib = compress(input);
        EXPECT_FALSE(zlib.empty());
        EXPECT_EQ(static_cast<unsigned char>(zlib[0]), 0x78); // zlib header, not gzip
        EXPECT_EQ(decompress(zlib), input);
        EXPECT_EQ(gzipDecompress(zlib), input); // zlib header detected

        const std::string gzip = gzipCompress(input);
        // Stops the test here if the output is too short, since the next two lines index into it.
        ASSERT_GE(gzip.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(gzip[0]), 0x1f);
        EXPECT_EQ(static_cast<unsigned char>(gzip[1]), 0x8b);
        EXPECT_EQ(gzipDecompress(gzip), input);
    }
}

TEST(Compression, GzipOutputGrowsInSteps) {
    // 10 MB of zeros compress to a few kB: many steps of twice the input.
    const std::string big(10 * 1000 * 1000, '\0');
    EXPECT_EQ(gzipDecompress(gzipCompress(big)), big);
}

TEST(Compression, Failures) {
    const std::string zlib = compress(randomBytes(4000));
    const std::string gzip = gzipCompress(randomBytes(4000));
    struct Case {
        const char* name;
        std::string (*fn)(const std::string&);
        std::string input;
        std::string error;
    };
    // Cutting four bytes removes the whole Adler-32 of a zlib stream, but only the length field of
    // a gzip trailer, whose CRC stays. A stream that merely ends early reports "decompression
    // error"; the header message needs leading bytes that are wrong.
    const Case cases[] = {
        { "zlib of gzip data", decompress, gzip, "incorrect header check" },
        { "zlib cut short", decompress, zlib.substr(0, zlib.size() - 4), "decompression error" },
        { "zlib cut in half", decompress, zlib.substr(0, zlib.size() / 2), "decompression error" },
        { "zlib empty", decompress, "", "decompression error" },
        { "gzip cut short", gzipDecompress, gzip.substr(0, gzip.size() - 4),
          "decompression error" },
        { "gzip cut in half", gzipDecompress, gzip.substr(0, gzip.size() / 2),
          "decompression error" },
        { "zlib through gzip, cut short", gzipDecompress, zlib.substr(0, zlib.size() - 1),
          "decompression error" },
        { "gzip empty", gzipDecompress, "", "decompression error" },
        { "gzip garbage", gzipDecompress, "definitely not compressed", "incorrect header check" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf(c.fn, c.input), c.error) << c.name;
    }
}

TEST(Compression, CorruptBodyIsReported) {
    std::string zlib = compress(std::string(5000, 'a') + randomBytes(5000));
    // The run of 'a' packs into a few bytes, so the middle of the stream lies in the random half.
    // The flipped bits may break the deflate data or only the checksum, hence the check on the
    // exception's type and not on its text.
    zlib[zlib.size() / 2] = char(zlib[zlib.size() / 2] ^ 0x55);
    EXPECT_THROW(decompress(zlib), std::runtime_error);
    EXPECT_THROW(gzipDecompress(zlib), std::runtime_error);
}

// A stream that inflates past the given limit stops there; one that ends at
// the limit is whole.
TEST(Compression, InflateStopsAtTheLimit) {
    const std::string zeros(std::size_t(64) << 20, '\0');
    const std::string bomb = gzipCompress(zeros);
    ASSERT_LT(bomb.size(), 128u * 1024u) << "a few KB of compressed zeros";
    // 4 << 20 is 4194304, the number expected in the message, against 64 MiB of zeros.
    const std::size_t limit = std::size_t(4) << 20;
    try {
        gzipDecompress(bomb, limit);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "inflated data over the limit of 4194304 bytes");
    }
    const std::string exact(limit, 'a');
    EXPECT_EQ(gzipDecompress(gzipCompress(exact), limit), exact);
    EXPECT_EQ(gzipDecompress(compress(exact), limit), exact) << "zlib streams too";
    const std::string random = randomBytes(100000);
    // The limit is inclusive: 100000 bytes pass under a limit of 100000 and fail under 99999.
    EXPECT_EQ(gzipDecompress(gzipCompress(random), random.size()), random);
    EXPECT_THROW(gzipDecompress(gzipCompress(random), random.size() - 1), std::runtime_error);
}

namespace {

// Writes deflate streams bit by bit, to make the streams compressors never
// write.
class DeflateWriter {
public:
    // `count` bits of `value`, least significant first (header fields).
    DeflateWriter& bits(unsigned value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) out.push_back((value >> i) & 1);
        return *this;
    }
    // A code of `length` bits, most significant first.
    DeflateWriter& code(unsigned value, unsigned length) {
        // Huffman codes go into the stream the other way round from header fields: code(1, 2)
        // appends 0 then 1, while bits(1, 2) appends 1 then 0. The countdown tests before it
        // decrements, so a length of 0 appends nothing.
        for (unsigned i = length; i-- > 0;) out.push_back((value >> i) & 1);
        return *this;
    }
    DeflateWriter& code(const std::pair<unsigned, unsigned>& c) { return code(c.first, c.second); }
    // The fixed code's symbol (a literal, the end of a block or a length).
    DeflateWriter& fixed(unsigned symbol) {
        // The four ranges are those of deflate's fixed code. 'a' (97) becomes 0x30 + 97 = 0x91 in
        // 8 bits, 256 becomes 0 in 7 bits, and 286 becomes 0xc0 + 6 = 0xc6 in 8 bits.
        if (symbol < 144) return code(0x30 + symbol, 8);
        if (symbol < 256) return code(0x190 + symbol - 144, 9);
        if (symbol < 280) return code(symbol - 256, 7);
        return code(0xc0 + symbol - 280, 8);
    }
    // A dynamic block's header: its code lengths, each sent plainly under a
    // code of lengths 0 to 15 (every one four bits long). With `lengthCodes`
    // (symbol and extra bits), the lengths are those symbols of a code of
    // 0, 1, 2 and the repeat 16.
    DeflateWriter& dynamic(bool final, const std::vector<unsigned>& literals, const std::vector<unsigned>& distances,
                           const std::vector<std::pair<unsigned, unsigned>>& lengthCodes = {}) {
        // The counts are sent less their minimum, so 258 literal lengths go out as 1. At least 257
        // literal lengths and one distance length are needed, or the unsigned subtraction wraps.
        bits(final, 1).bits(2, 2).bits(unsigned(literals.size() - 257), 5).bits(unsigned(distances.size() - 1), 5);
        // Announces all 19 lengths of the code length code, so the loop below can send every one
        // without trimming.
        bits(19 - 4, 4);
        // Deflate fixes this order; a reader assigns the three-bit values by position.
        for (unsigned s : { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 }) {
            if (lengthCodes.empty()) {
                // Sixteen symbols of four bits fill the code exactly, and the canonical code of
                // each is then its own number. That is why a length can be written below as
                // code(l, 4).
                bits(s < 16 ? 4 : 0, 3);
            } else {
                // Symbols 0, 1, 2 and 16 share the four two-bit codes in ascending order, so 16
                // gets code 3 and the others their own number.
                bits(s == 16 || s < 3 ? 2 : 0, 3);
            }
        }
        // Here `literals` and `distances` only supply the counts in the header; the lengths
        // themselves come from `lengthCodes`, which may run past those counts.
        if (!lengthCodes.empty()) {
            for (const auto& [symbol, extra] : lengthCodes) {
                if (symbol == 16) {
                    code(3, 2).bits(extra, 2);
                } else {
                    code(symbol, 2);
                }
            }
            return *this;
        }
        for (unsigned l : literals) code(l, 4);
        for (unsigned l : distances) code(l, 4);
        return *this;
    }
    std::string bytes() const {
        // Rounds up to whole bytes and leaves the spare high bits zero: 10 bits take 2 bytes. Bit
        // i lands in byte i / 8 at position i % 8, lowest first, as deflate packs them.
        std::string b((out.size() + 7) / 8, '\0');
        for (std::size_t i = 0; i < out.size(); ++i) b[i / 8] = char(b[i / 8] | (out[i] << (i % 8)));
        return b;
    }

private:
    // One element per bit, 0 or 1, in stream order; packing waits until bytes().
    std::vector<int> out;
};

// The canonical code of the lengths: symbol -> (code, length).
std::map<unsigned, std::pair<unsigned, unsigned>> canonical(const std::vector<unsigned>& lengths) {
    // `next[l]` is the next free code of length l. Lengths must be below 16, the size of both
    // arrays.
    unsigned counts[16] = {}, next[16] = {};
    for (unsigned l : lengths) ++counts[l];
    // Length 0 marks an unused symbol; counting those would shift every first code.
    counts[0] = 0;
    // With 'a' and 256 of length 2 and 257 of length 1, length 1 starts at 0 and length 2 at (0 +
    // 1) << 1 = 2. So 257 gets 0, 'a' gets 10 and 256 gets 11 in binary.
    for (unsigned l = 1, c = 0; l < 16; ++l) next[l] = c = (c + counts[l - 1]) << 1;
    std::map<unsigned, std::pair<unsigned, unsigned>> codes;
    for (unsigned s = 0; s < lengths.size(); ++s) {
        // Codes of one length are handed out in symbol order. Unused symbols get no entry, so
        // looking one up with at() throws.
        if (lengths[s]) codes[s] = { next[lengths[s]]++, lengths[s] };
    }
    return codes;
}

std::string le32(uint32_t v) {
    return { char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24) };
}

// A gzip member around the deflate data, its trailer that of `data`.
std::string gzipMember(const std::string& deflate, const std::string& data,
                       const std::string& header = std::string("\x1f\x8b\x08\x00\0\0\0\0\0\x03", 10)) {
    // The checksum and length come from `data`, and nothing here compares it with what `deflate`
    // inflates to. Callers must pass the matching text when the trailer is meant to hold.
    return header + deflate + le32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())))) +
           le32(uint32_t(data.size()));
}

std::string text(std::size_t n) {
    std::string s;
    std::mt19937 gen(3);
    const char* const words[] = { "buoy ", "light ", "depth ", "wreck ", "anchorage ", "7.5 ", "\n" };
    while (s.size() < n) s += words[gen() % 7];
    // The last word may overshoot, so the text is cut to exactly n bytes.
    s.resize(n);
    return s;
}

} // namespace

// The check's inflating gives zlib's verdict and size for every stream: the
// streams libdeflate inflates (one block of complete dynamic codes) and the
// ones it would judge otherwise than zlib, which zlib must inflate.
TEST(Compression, CheckVerdictsAreZlibs) {
    const std::string words = text(20000);
    const std::string gzip = gzipCompress(words);
    const std::string zlib = compress(words);
    // Drops the ten-byte header and the eight-byte trailer, 18 bytes in all. This holds only while
    // gzipCompress writes a header without optional fields.
    const std::string deflate = gzip.substr(10, gzip.size() - 18);
    std::vector<unsigned> literals(257, 0);
    // Literal 'a' and the end of the block, and one length symbol.
    literals['a'] = 2;
    literals[256] = 2;
    literals.push_back(1);
    const auto litCodes = canonical(literals);
    std::vector<unsigned> onlyEnd(257, 0);
    // The end symbol gets the one-bit code 0, which leaves the bit 1 without a meaning.
    onlyEnd[256] = 1;
    // Deflate allows at most 286 literal and length symbols, so a count of 288 is refused although
    // the code itself is complete.
    std::vector<unsigned> many(288, 0);
    many['a'] = 1;
    many[256] = 1;
    const auto manyCodes = canonical(many);
    // 'a', a match of three at the distance code sent as 1 (the distance 2
    // of a code of two, nothing of a code of one), the end.
    const auto aMatchAtCodeOne = [&](const std::vector<unsigned>& distances) {
        // The literal and a match of three make four bytes, hence "aaaa" for the trailer. The
        // single 1 bit is the distance code, and its meaning depends on the lengths passed in.
        return gzipMember(DeflateWriter()
                              .dynamic(true, literals, distances)
                              .code(litCodes.at('a'))
                              .code(litCodes.at(257))
                              .code(1, 1)
                              .code(litCodes.at(256))
                              .bytes(),
                          "aaaa");
    };

    // Flag 0x02 announces a header checksum: the low 16 bits of the CRC-32 over these ten bytes,
    // low byte first. The wrong one inverts its first byte, so it differs whatever the sum is.
    std::string headerSum = std::string("\x1f\x8b\x08\x02\0\0\0\0\0\x03", 10);
    const uLong sum = crc32(0, reinterpret_cast<const Bytef*>(headerSum.data()), 10);
    std::string crcRight = headerSum + char(sum & 0xff) + char((sum >> 8) & 0xff);
    std::string crcWrong = headerSum + char(~sum & 0xff) + char((sum >> 8) & 0xff);
    std::string badSum = gzip;
    // The trailer is four bytes of CRC, then four of length. Six from the end falls in the CRC,
    // and four from the end is the lowest byte of the length.
    badSum[badSum.size() - 6] ^= 0x55;
    std::string badLength = gzip;
    badLength[badLength.size() - 4] ^= 0x01;
    std::string badAdler = zlib;
    badAdler.back() ^= 0x01;
    std::string reserved = gzip;
    reserved[3] = char(0x20);
    std::string method = gzip;
    method[2] = 7;
    // The second header byte has the dictionary bit 0x20 set, and 0x78bb is a multiple of 31, so
    // the header check passes. Four bytes then fill the place of the dictionary's id, before the
    // original data.
    const std::string dictionary = std::string("\x78\xbb", 2) + le32(1) + zlib.substr(2);
    // Exactly as long as the limit `big`, so this data passes under `big` and fails under `big -
    // 1`.
    const std::string zeros = std::string(std::size_t(4) << 20, '\0');

    // An empty `problem` means the stream is good and `size` is its inflated length; a failing
    // stream has to report size 0.
    struct Case {
        const char* name;
        std::string raw;
        std::size_t limit;
        std::string problem;
        std::size_t size;
    };
    const std::size_t big = std::size_t(4) << 20;
    // 258 + 2 lengths: 259 of them, then six more.
    std::vector<std::pair<unsigned, unsigned>> pastTheEnd(258, { 0, 0 });
    pastTheEnd.push_back({ 1, 0 });
    // A repeat with extra bits 3 copies the previous length 3 + 3 = 6 times. After 259 lengths
    // that reaches 265, beyond the 260 announced.
    pastTheEnd.push_back({ 16, 3 });
    // Bytes or a second member after the first trailer are no problem and do not count towards the
    // size. In handmade blocks bits(1, 1).bits(1, 2) means a final block with the fixed code.
    // Symbols 286 and distance 30 have codes there but no meaning. The same bits of
    // aMatchAtCodeOne fail differently: with one distance code the bit 1 is unassigned, with two
    // it means distance 2, which is too far back after a single byte.
    const Case cases[] = {
        { "one dynamic block, gzip", gzip, big, "", words.size() },
        { "one dynamic block, zlib", zlib, big, "", words.size() },
        { "many blocks", gzipCompress(text(1 << 20)), big, "", std::size_t(1) << 20 },
        { "a fixed block", gzipCompress("x"), big, "", 1 },
        { "a stored block", gzipMember(std::string("\x01\x03\x00\xfc\xff" "abc", 8), "abc"), big, "", 3 },
        { "bytes after the trailer", gzip + "junk", big, "", words.size() },
        { "two members", gzip + gzipCompress("second"), big, "", words.size() },
        { "a file name in the header",
          gzipMember(deflate, words, std::string("\x1f\x8b\x08\x08\0\0\0\0\0\x03name", 15)), big, "", words.size() },
        { "a header check sum that holds", gzipMember(deflate, words, crcRight), big, "", words.size() },
        { "at the limit", gzip, words.size(), "", words.size() },
        { "zlib data beyond its first room", compress(zeros), big, "", zeros.size() },
        { "a header check sum that fails", gzipMember(deflate, words, crcWrong), big, "header crc mismatch", 0 },
        { "over the limit", gzip, words.size() - 1, "inflated data over the limit of 19999 bytes", 0 },
        { "zlib over the limit", compress(zeros), big - 1, "inflated data over the limit of 4194303 bytes", 0 },
        { "empty", "", big, "decompression error", 0 },
        { "cut in the data", gzip.substr(0, gzip.size() / 2), big, "decompression error", 0 },
        { "cut in the trailer", gzip.substr(0, gzip.size() - 3), big, "decompression error", 0 },
        { "zlib cut in the check", zlib.substr(0, zlib.size() - 1), big, "decompression error", 0 },
        { "a data check that fails", badSum, big, "incorrect data check", 0 },
        { "a length check that fails", badLength, big, "incorrect length check", 0 },
        { "a zlib check that fails", badAdler, big, "incorrect data check", 0 },
        { "a reserved header flag", reserved, big, "unknown header flags set", 0 },
        { "no deflate method", method, big, "unknown compression method", 0 },
        { "a preset dictionary", dictionary, big, "decompression error", 0 },
        { "raw deflate data", deflate, big, "incorrect header check", 0 },
        { "the fixed code's length symbol 286",
          gzipMember(DeflateWriter().bits(1, 1).bits(1, 2).fixed('a').fixed(286).code(0, 5).fixed(256).bytes(),
                     std::string(259, 'a')),
          big, "invalid literal/length code", 0 },
        { "the fixed code's distance symbol 30",
          gzipMember(DeflateWriter().bits(1, 1).bits(1, 2).fixed('a').fixed(257).code(30, 5).fixed(256).bytes(),
                     "aaaa"),
          big, "invalid distance code", 0 },
        { "symbol 286 in a second block",
          gzipMember(DeflateWriter()
                         .dynamic(false, literals, { 1, 1 })
                         .code(litCodes.at('a'))
                         .code(litCodes.at(256))
                         .bits(1, 1)
                         .bits(1, 2)
                         .fixed(286)
                         .code(0, 5)
                         .fixed(256)
                         .bytes(),
                     std::string(259, 'a')),
          big, "invalid literal/length code", 0 },
        { "the end on the unused bit of a one-symbol code",
          gzipMember(DeflateWriter().dynamic(true, onlyEnd, { 1 }).code(1, 1).bytes(), ""), big,
          "invalid literal/length code", 0 },
        { "a distance on the unused bit of a one-symbol code",
          aMatchAtCodeOne({ 1 }),
          big, "invalid distance code", 0 },
        { "288 literal and length symbols",
          gzipMember(
              DeflateWriter().dynamic(true, many, { 1, 1 }).code(manyCodes.at('a')).code(manyCodes.at(256)).bytes(),
              "a"),
          big, "too many length or distance symbols", 0 },
        { "a distance before the start",
          aMatchAtCodeOne({ 1, 1 }),
          big, "invalid distance too far back", 0 },
        { "a repeat past the lengths",
          gzipMember(DeflateWriter().dynamic(true, literals, { 1, 1 }, pastTheEnd).bytes(), "a"), big,
          "invalid bit length repeat", 0 },
    };
    for (const auto& c : cases) {
        // Starting at 1 shows that both functions set the size to 0 on failure; a size left
        // untouched would not match.
        std::size_t size = 1, zlibSize = 1;
        // The text from zlib's path is compared first, then the other path against the same
        // expectation, so a failure tells whether the table or only one path disagrees.
        EXPECT_EQ(c.problem, gzipProblemThroughZlib(c.raw, c.limit, zlibSize)) << c.name;
        EXPECT_EQ(c.problem, gzipProblem(c.raw, c.limit, size)) << c.name;
        EXPECT_EQ(c.size, size) << c.name;
        EXPECT_EQ(c.size, zlibSize) << c.name;
    }
}
