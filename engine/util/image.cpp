#include "engine/util/image.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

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

PremultipliedImage decodeImage(const std::string& bytes) {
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
