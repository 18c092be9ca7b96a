// libFuzzer target over the image decoder as a raster tile, a style's image
// source and a sprite sheet reach it: the bytes a server sent (PNG, JPEG,
// GIF, BMP or any other format the codec takes by its content), decoded into
// premultiplied pixels.
//
// Input: the image's bytes.
//
// Besides the sanitizers it checks: a refusal is a runtime_error with words;
// a decoded image holds pixels, is no larger than the decoder allows nor than
// the size its header declares; it encodes to PNG and decodes back to the
// same pixels.

#include "engine/util/image.hpp"
#include "tools/fuzz/quiet_stderr.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// The codecs are not instrumented: the format the reader takes the bytes for
// is made a branch of its own here, so that the corpus keeps an input of
// each format and its mutations reach every codec.
void noteFormat(const std::string& bytes) {
    static const char* const formats[] = {"png", "jpeg", "gif", "bmp", "pbm", "pgm", "ppm", "xbm",
                                          "xpm", "svg", "ico", "cur", "tga", "tiff", "webp", "wbmp"};
    static unsigned seen[sizeof formats / sizeof formats[0] + 1];
    QByteArray raw = QByteArray::fromRawData(bytes.data(), int(bytes.size()));
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader(&buffer).format();
    for (std::size_t i = 0; i < sizeof formats / sizeof formats[0]; ++i) {
        if (format == formats[i]) {
            switch (i) {
            case 0: ++seen[0]; break;
            case 1: ++seen[1]; break;
            case 2: ++seen[2]; break;
            case 3: ++seen[3]; break;
            case 4: ++seen[4]; break;
            case 5: ++seen[5]; break;
            case 6: ++seen[6]; break;
            case 7: ++seen[7]; break;
            case 8: ++seen[8]; break;
            case 9: ++seen[9]; break;
            case 10: ++seen[10]; break;
            case 11: ++seen[11]; break;
            case 12: ++seen[12]; break;
            case 13: ++seen[13]; break;
            case 14: ++seen[14]; break;
            default: ++seen[15]; break;
            }
            return;
        }
    }
    ++seen[16];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > std::size_t(INT_MAX)) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qovfuzz::QuietStderr quiet;
    noteFormat(bytes);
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

    const std::optional<navgl::Size> declared = navgl::declaredImageSize(bytes);
    if (!declared || image.size.width > declared->width || image.size.height > declared->height)
        qovfuzz::fault("an image decoded larger than its header declares");

    const navgl::PremultipliedImage again = navgl::decodeImage(navgl::encodePNG(image));
    if (again.size != image.size || std::memcmp(again.data.get(), image.data.get(), image.bytes()) != 0)
        qovfuzz::fault("a decoded image encodes and decodes to other pixels");
    return 0;
}
