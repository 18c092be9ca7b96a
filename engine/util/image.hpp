#pragma once

// Image buffers: unsigned 32-bit width and height and an owned pixel array,
// rows top to bottom. Images move (the source is left empty) and are not
// copied implicitly.

#include "engine/base/export.hpp"
#include "engine/util/size.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace navgl {

enum class ImageAlphaMode {
    Premultiplied, // RGBA, colour premultiplied by alpha
    Exclusive,     // alpha only, one byte a pixel
};

template <ImageAlphaMode Mode>
class Image {
public:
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

    Size size;
    std::unique_ptr<uint8_t[]> data;

private:
    static std::unique_ptr<uint8_t[]> allocate(Size s) {
        const std::size_t n = channels * std::size_t(s.width) * std::size_t(s.height);
        return n ? std::make_unique<uint8_t[]>(n) : nullptr;
    }
};

using PremultipliedImage = Image<ImageAlphaMode::Premultiplied>;
using AlphaImage = Image<ImageAlphaMode::Exclusive>;

// PNG bytes of the image.
QOV_EXPORT std::string encodePNG(const PremultipliedImage&);

// Any format Qt's image readers know; throws std::runtime_error
// "Unsupported image type" for data they cannot read.
QOV_EXPORT PremultipliedImage decodeImage(const std::string&);

} // namespace navgl
