#include "engine/util/compression.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

using namespace navgl::util;

namespace {

std::string randomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = char(gen() & 0xFF);
    }
    return s;
}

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
    EXPECT_EQ(gzipDecompress(gzipCompress(random), random.size()), random);
    EXPECT_THROW(gzipDecompress(gzipCompress(random), random.size() - 1), std::runtime_error);
}
