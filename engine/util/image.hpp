#pragma once

// Image buffers: unsigned 32-bit width and height and an owned pixel array,
// rows top to bottom. Images move (the source is left empty) and are not
// copied implicitly.

#include "engine/base/export.hpp"
#include "engine/util/size.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace navgl {

enum class ImageAlphaMode {
    Premultiplied, // RGBA, colour premultiplied by alpha
    Exclusive,     // alpha only, one byte a pixel
};

// A pixel position in an image.
struct ImagePoint {
    uint32_t x = 0;
    uint32_t y = 0;
};

template <ImageAlphaMode Mode>
class Image {
public:
    using Point = ImagePoint;

    static constexpr std::size_t channels = Mode == ImageAlphaMode::Exclusive ? 1 : 4;

    Image() = default;

    explicit Image(Size size_) : size(size_), data(allocate(size_)) {}

    Image(Size size_, const uint8_t* source, std::size_t length) : size(size_) {
        if (length != bytes()) {
            throw std::invalid_argument("mismatched image size");
        }
        data = allocate(size_);
        if (length) {
            std::memcpy(data.get(), source, length);
        }
    }

    Image(Size size_, std::unique_ptr<uint8_t[]> data_) : size(size_), data(std::move(data_)) {}

    Image(Image&& o) noexcept : size(o.size), data(std::move(o.data)) { o.size = Size(); }

    Image& operator=(Image&& o) noexcept {
        size = o.size;
        data = std::move(o.data);
        o.size = Size();
        return *this;
    }

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool valid() const { return !size.isEmpty() && data != nullptr; }
    std::size_t stride() const { return channels * size.width; }
    std::size_t bytes() const { return stride() * size.height; }

    // A zero-filled buffer of the new size replaces the old one; the top-left
    // overlap is kept, so growing an atlas keeps every packed pixel in place.
    void resize(Size newSize) {
        if (newSize == size) return;
        Image grown(newSize);
        const Size overlap(std::min(size.width, newSize.width), std::min(size.height, newSize.height));
        if (valid() && grown.valid()) copy(*this, grown, {0, 0}, {0, 0}, overlap);
        *this = std::move(grown);
    }

    // Sets every byte of the rectangle to zero.
    static void clear(Image& image, const Point& pt, const Size& rect) {
        if (rect.isEmpty()) return;
        if (!image.valid()) throw std::invalid_argument("invalid destination for image clear");
        if (!inside(image.size, pt, rect)) {
            throw std::out_of_range("out of range destination coordinates for image clear");
        }
        for (uint32_t y = 0; y < rect.height; ++y) {
            std::memset(image.data.get() + image.offset(pt.x, pt.y + y), 0, rect.width * channels);
        }
    }

    // Copies a rectangle of `source` at `srcPt` into `dst` at `dstPt`.
    static void copy(const Image& source, Image& dst, const Point& srcPt, const Point& dstPt,
                     const Size& rect) {
        if (rect.isEmpty()) return;
        if (!source.valid()) throw std::invalid_argument("invalid source for image copy");
        if (!dst.valid()) throw std::invalid_argument("invalid destination for image copy");
        if (!inside(source.size, srcPt, rect)) {
            throw std::out_of_range("out of range source coordinates for image copy");
        }
        if (!inside(dst.size, dstPt, rect)) {
            throw std::out_of_range("out of range destination coordinates for image copy");
        }
        for (uint32_t y = 0; y < rect.height; ++y) {
            std::memmove(dst.data.get() + dst.offset(dstPt.x, dstPt.y + y),
                         source.data.get() + source.offset(srcPt.x, srcPt.y + y), rect.width * channels);
        }
    }

    Size size;
    std::unique_ptr<uint8_t[]> data;

private:
    std::size_t offset(uint32_t x, uint32_t y) const { return std::size_t(y) * stride() + std::size_t(x) * channels; }

    static bool inside(const Size& image, const Point& pt, const Size& rect) {
        return rect.width <= image.width && rect.height <= image.height &&
               pt.x <= image.width - rect.width && pt.y <= image.height - rect.height;
    }

    static std::unique_ptr<uint8_t[]> allocate(Size s) {
        const std::size_t n = channels * std::size_t(s.width) * std::size_t(s.height);
        return n ? std::make_unique<uint8_t[]>(n) : nullptr;
    }
};

using PremultipliedImage = Image<ImageAlphaMode::Premultiplied>;
using AlphaImage = Image<ImageAlphaMode::Exclusive>;

// PNG bytes of the image.
QOV_EXPORT std::string encodePNG(const PremultipliedImage&);

// The largest image decodeImage decodes (128 MiB of pixels): a header that
// declares more is refused before a pixel is decoded, as a few megabytes of
// compressed data can declare gigabytes.
constexpr uint32_t maxDecodedImageSide = 16384;
constexpr uint64_t maxDecodedImagePixels = uint64_t(1) << 25;

// The width and height the image's header declares, read without decoding
// a pixel; nothing when the codec cannot tell.
QOV_EXPORT std::optional<Size> declaredImageSize(const std::string& bytes);

// Any format Qt's image readers know; throws std::runtime_error
// "Unsupported image type" for data they cannot read or whose size they
// cannot tell, and "Image is too large: <w>x<h>" for a header past the
// limits above.
QOV_EXPORT PremultipliedImage decodeImage(const std::string&);

} // namespace navgl
