#include "engine/util/image.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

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

std::optional<Size> declaredImageSize(const std::string& bytes) {
    if (bytes.size() > std::size_t(INT_MAX)) return std::nullopt;
    QByteArray raw = QByteArray::fromRawData(bytes.data(), int(bytes.size()));
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    return Size(uint32_t(size.width()), uint32_t(size.height()));
}

PremultipliedImage decodeImage(const std::string& bytes) {
    const std::optional<Size> declared = declaredImageSize(bytes);
    if (!declared) {
        throw std::runtime_error("Unsupported image type");
    }
    if (declared->width > maxDecodedImageSide || declared->height > maxDecodedImageSide ||
        uint64_t(declared->width) * declared->height > maxDecodedImagePixels) {
        throw std::runtime_error("Image is too large: " + std::to_string(declared->width) + "x" +
                                 std::to_string(declared->height));
    }
    const QImage image =
        QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()))
            .rgbSwapped()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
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
