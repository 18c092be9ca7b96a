/*
 * Checks that pixels survive a PNG round trip, that decoding premultiplies straight alpha, and
 * that unreadable or oversized data is refused. The helpers build the inputs: one-pixel images,
 * and byte strings with hand-made PPM, BMP and PNG headers that declare far more pixels than
 * follow. The refusal tests pass such strings to decodeImage and compare the exact text of the
 * std::runtime_error, so wording changed there has to change here too. One test covers the image
 * type without the codec.
 */
#include "engine/util/image.hpp"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <random>

using namespace navgl;

namespace {

PremultipliedImage pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t bytes[] = { r, g, b, a };
    return PremultipliedImage({ 1, 1 }, bytes, 4);
}

std::vector<uint8_t> bytesOf(const PremultipliedImage& image) {
    return std::vector<uint8_t>(image.data.get(), image.data.get() + image.bytes());
}

// Lowest byte first, as BMP stores its fields: 10000 (0x2710) in 4 bytes gives 10 27 00 00.
void putLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i) & 0xff);
}

void putBigEndian(std::string& out, uint32_t value) {
    for (int i = 3; i >= 0; --i) out += char(value >> (8 * i) & 0xff);
}

// CRC-32 as PNG chunks carry it (ISO 3309).
uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xffffffffu;
}

// The headers of images that declare a size and hold (almost) no pixels.
std::string ppmHeader(uint32_t width, uint32_t height) {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + std::string(12, '\x7f');
}

// The fields add up to 54 bytes, 14 of file header and 40 of info header, so the pixel offset is
// 54 and the file size counts the 16 zero bytes after it.
std::string bmpHeader(uint32_t width, uint32_t height) {
    std::string out = "BM";
    putLittleEndian(out, 54 + 16, 4); // file size
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 54, 4);      // pixels offset
    putLittleEndian(out, 40, 4);      // info header size
    putLittleEndian(out, width, 4);
    putLittleEndian(out, height, 4);
    putLittleEndian(out, 1, 2);       // planes
    putLittleEndian(out, 24, 2);      // bits a pixel
    for (int i = 0; i < 6; ++i) putLittleEndian(out, 0, 4);
    return out + std::string(16, '\0');
}

void putChunk(std::string& out, const std::string& kindAndBody) {
    // The length leaves out the four letters of the kind while the checksum covers them: IHDR with
    // its 13 bytes is 17 long here and declares 13. A string under four bytes would make the
    // subtraction wrap.
    putBigEndian(out, uint32_t(kindAndBody.size() - 4));
    out += kindAndBody;
    putBigEndian(out, crc32(kindAndBody));
}

// The header, then the start of the pixel data (where the reader's look at
// the header ends).
std::string pngHeader(uint32_t width, uint32_t height) {
    std::string ihdr = "IHDR";
    putBigEndian(ihdr, width);
    putBigEndian(ihdr, height);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    std::string out("\x89PNG\r\n\x1a\n", 8);
    putChunk(out, ihdr);
    putChunk(out, std::string("IDAT\x78\x9c", 6));
    return out;
}

} // namespace

TEST(ImageCodec, PngRoundTrip) {
    // Colour never exceeds alpha, as premultiplied pixels require. Red 64 at alpha 128 is about
    // 127.5 when stored straight, and either neighbour rounds back to 64 (127 * 128 / 255 = 63.7,
    // 128 * 128 / 255 = 64.3), so the result can be exact.
    const std::vector<std::vector<uint8_t>> pixels = {
        { 255, 0, 0, 255 }, { 0, 0, 255, 255 }, { 0, 255, 0, 255 }, { 0, 0, 0, 0 },
        { 64, 32, 16, 128 },
    };
    for (const auto& p : pixels) {
        const std::string png = encodePNG(pixel(p[0], p[1], p[2], p[3]));
        ASSERT_EQ(png.substr(1, 3), "PNG");
        const PremultipliedImage decoded = decodeImage(png);
        EXPECT_EQ(decoded.size, Size(1, 1));
        EXPECT_EQ(bytesOf(decoded), p);
    }
}

TEST(ImageCodec, LargerImageKeepsRowsTopDown) {
    PremultipliedImage image({ 7, 3 });
    // 21 pixels, each with its own red from 0 to 220, so a flipped or shifted row shows. Pixel 8
    // becomes 88, 167, 44, 255; full alpha keeps premultiplying from changing anything.
    for (std::size_t i = 0; i < image.bytes(); i += 4) {
        const auto v = uint8_t(i / 4 * 11);
        image.data[i] = v;
        image.data[i + 1] = uint8_t(255 - v);
        image.data[i + 2] = uint8_t(v / 2);
        image.data[i + 3] = 255;
    }
    const PremultipliedImage decoded = decodeImage(encodePNG(image));
    EXPECT_EQ(decoded.size, image.size);
    EXPECT_EQ(bytesOf(decoded), bytesOf(image));
}

TEST(ImageCodec, StraightAlphaIsPremultiplied) {
    // PNG stores straight alpha: half-transparent pure red.
    QImage straight(1, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(255, 0, 0, 128));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(straight.save(&buffer, "PNG"));
    const PremultipliedImage decoded = decodeImage(std::string(png.constData(), std::size_t(png.size())));
    EXPECT_EQ(bytesOf(decoded), (std::vector<uint8_t>{ 128, 0, 0, 128 }));
}

TEST(ImageCodec, UnreadableData) {
    std::mt19937 gen(3);
    std::string noise(200, '\0');
    for (auto& c : noise) {
        c = char(gen());
    }
    for (const std::string& data : { std::string(), noise, std::string("\x89PNG\r\n", 6) }) {
        try {
            decodeImage(data);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unsupported image type");
        }
    }
}

TEST(Image, MoveLeavesSourceEmpty) {
    PremultipliedImage a({ 2, 2 });
    EXPECT_TRUE(a.valid());
    EXPECT_EQ(a.bytes(), 16u);
    PremultipliedImage b = std::move(a);
    // Reading the source after the move is intended: it must report itself empty, size included.
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(a.size, Size(0, 0));
    EXPECT_TRUE(b.valid());
    EXPECT_EQ(AlphaImage({ 3, 2 }).bytes(), 6u);
    EXPECT_THROW(PremultipliedImage({ 2, 2 }, nullptr, 3), std::invalid_argument);
}

// The cases take the limits apart: the sides of 8192 x 8192 are shorter than the 16384 that still
// decodes below, so its pixel count is what fails, while 16385 x 1 and 1 x 20000 have few pixels
// and fail by one side.
TEST(ImageCodec, HeadersPastTheLimitsAreRefusedUnread) {
    // A few megabytes of compressed pixels can declare gigabytes: the size
    // the header declares is judged before a pixel is decoded.
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"PNG of 2^26 pixels", pngHeader(8192, 8192), "Image is too large: 8192x8192"},
        {"PNG too wide", pngHeader(16385, 1), "Image is too large: 16385x1"},
        {"PPM of 2^25 + 1 pixels", ppmHeader(2049, 16384), "Image is too large: 2049x16384"},
        {"PPM too tall", ppmHeader(1, 20000), "Image is too large: 1x20000"},
        {"BMP of 10^8 pixels", bmpHeader(10000, 10000), "Image is too large: 10000x10000"},
        // 42 bytes whose logical screen (11308 x 11300) is past what the GIF
        // reader reports (11308 x 241): the codec decodes onto the screen.
        {"GIF screen past its reported size",
         std::string("GIF87a,,$,,,,,,~\xf1\0BM\0\0\0\0\08\0<?x\0,i,,,\\1\nP\xb6N", 42),
         "Image is too large: 11308x11300"},
    };
    for (const auto& c : cases) {
        // The header has to be readable first, or the refusal could come from data the reader did
        // not understand.
        ASSERT_EQ(declaredImageSize(c.bytes).has_value(), true) << c.what;
        try {
            decodeImage(c.bytes);
            ADD_FAILURE() << c.what << " was decoded";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }

    // At the limits an image decodes whole.
    std::string edge = "P6\n16384 1\n255\n";
    for (uint32_t x = 0; x < 16384; ++x) edge += std::string{char(x & 0xff), char(x >> 8 & 0xff), '\x40'};
    const PremultipliedImage decoded = decodeImage(edge);
    ASSERT_EQ(decoded.size, Size(16384, 1));
    // Column 300 is past 255, so both colour bytes count: 300 = 1 * 256 + 44 gives red 44 and
    // green 1. PPM has no alpha, so the decoder must fill in 255.
    EXPECT_EQ(bytesOf(decoded).at(4 * 300), uint8_t(300 & 0xff));
    EXPECT_EQ(bytesOf(decoded).at(4 * 300 + 1), uint8_t(300 >> 8));
    EXPECT_EQ(bytesOf(decoded).at(4 * 300 + 3), 255);
}
