// libFuzzer target over the image decoder as a raster tile, a style's image
// source and a sprite sheet reach it: the bytes a server sent (PNG, JPEG,
// GIF, BMP or any other format the codec takes by its content), decoded into
// premultiplied pixels.
//
// Input: the image's bytes.
//
// Besides the sanitizers it checks: a refusal is a runtime_error with words;
// a decoded image holds pixels, is no larger than the decoder allows, and
// matches the size its header declares; it encodes to PNG and decodes back
// to the same pixels.

#include "engine/util/image.hpp"
#include "tools/fuzz/quiet_stderr.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qovfuzz::QuietStderr quiet;
    navgl::PremultipliedImage image;
    try {
        image = navgl::decodeImage(bytes);
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()).empty()) qovfuzz::fault("an image refused without words");
        return 0;
    }
    if (!image.valid()) qovfuzz::fault("an image decoded to no pixels");
    if (image.size.width > navgl::maxDecodedImageSide || image.size.height > navgl::maxDecodedImageSide ||
        uint64_t(image.size.width) * image.size.height > navgl::maxDecodedImagePixels)
        qovfuzz::fault("an image decoded past the decoder's limits");

    QByteArray raw = QByteArray::fromRawData(bytes.data(), int(bytes.size()));
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    const QSize declared = QImageReader(&buffer).size();
    if (declared.isValid() && (uint32_t(declared.width()) != image.size.width ||
                               uint32_t(declared.height()) != image.size.height))
        qovfuzz::fault("an image decoded to another size than its header declares");

    const navgl::PremultipliedImage again = navgl::decodeImage(navgl::encodePNG(image));
    if (again.size != image.size || std::memcmp(again.data.get(), image.data.get(), image.bytes()) != 0)
        qovfuzz::fault("a decoded image encodes and decodes to other pixels");
    return 0;
}
