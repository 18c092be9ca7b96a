#include "engine/util/image.hpp"
#include "engine/util/image_convert.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace navgl {

std::string encodePNG(const PremultipliedImage& pre) {
    if (!pre.valid()) {
        return {};
    }
    // RGBA bytes read as Qt's native 32-bit pixels have red and blue swapped.
    const QImage view(pre.data.get(), int(pre.size.width), int(pre.size.height),
                      int(pre.stride()), QImage::Format_ARGB32_Premultiplied);
    const QImage image = view.rgbSwapped();

    QByteArray array;
    QBuffer buffer(&array);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(array.constData(), std::size_t(array.size()));
}

namespace {

bool pastTheLimits(uint32_t width, uint32_t height) {
    return width > maxDecodedImageSide || height > maxDecodedImageSide ||
           uint64_t(width) * height > maxDecodedImagePixels;
}

std::runtime_error tooLarge(uint32_t width, uint32_t height) {
    return std::runtime_error("Image is too large: " + std::to_string(width) + "x" + std::to_string(height));
}

} // namespace

std::optional<Size> declaredImageSize(const std::string& bytes) {
    if (bytes.size() > std::size_t(INT_MAX)) return std::nullopt;
    QByteArray raw = QByteArray::fromRawData(bytes.data(), int(bytes.size()));
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    Size declared(uint32_t(size.width()), uint32_t(size.height()));
    // The GIF codec paints its frames onto the logical screen of the header
    // (bytes 6 to 9, little-endian), whatever size its reader reports: 42
    // bytes can declare a screen of 11308 x 11300.
    if (reader.format() == "gif" && bytes.size() >= 10) {
        const auto le16 = [&bytes](std::size_t at) {
            return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
        };
        declared.width = std::max(declared.width, le16(6));
        declared.height = std::max(declared.height, le16(8));
    }
    return declared;
}

PremultipliedImage decodeImage(const std::string& bytes) {
    const std::optional<Size> declared = declaredImageSize(bytes);
    if (!declared) {
        throw std::runtime_error("Unsupported image type");
    }
    if (pastTheLimits(declared->width, declared->height)) throw tooLarge(declared->width, declared->height);
    const QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
    // A codec that decodes to another size than its reader declared is held
    // to the limits before the pixels are copied.
    if (pastTheLimits(uint32_t(decoded.width()), uint32_t(decoded.height())))
        throw tooLarge(uint32_t(decoded.width()), uint32_t(decoded.height()));
    const QImage image = util::convertedOnThisThread(decoded.rgbSwapped(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        throw std::runtime_error("Unsupported image type");
    }

    const Size size(uint32_t(image.width()), uint32_t(image.height()));
    PremultipliedImage result(size);
    const std::size_t rowBytes = result.stride();
    for (uint32_t y = 0; y < size.height; ++y) {
        std::memcpy(result.data.get() + y * rowBytes, image.constScanLine(int(y)), rowBytes);
    }
    return result;
}

} // namespace navgl
