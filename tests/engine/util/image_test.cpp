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

} // namespace

TEST(ImageCodec, PngRoundTrip) {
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
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(a.size, Size(0, 0));
    EXPECT_TRUE(b.valid());
    EXPECT_EQ(AlphaImage({ 3, 2 }).bytes(), 6u);
    EXPECT_THROW(PremultipliedImage({ 2, 2 }, nullptr, 3), std::invalid_argument);
}
