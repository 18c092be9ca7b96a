// libFuzzer target over the image decoder as a raster tile, a style's image
// source and a sprite sheet reach it: the bytes a server sent (PNG, JPEG,
// GIF, BMP or any other format the codec takes by its content), decoded into
// premultiplied pixels.
//
// Input: the image's bytes. One whose header declares more than a million
// pixels, and no more than the decoder allows, is not decoded (it would
// only cost time).
//
// Besides the sanitizers it checks: a refusal is a runtime_error with words;
// a decoded image holds pixels, is no larger than the decoder allows nor than
// the size its header declares; it encodes to PNG and decodes back to the
// same pixels.

#include "engine/util/image.hpp"
#include "tools/fuzz/quiet_stderr.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>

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

// Qt converts a large image on its global thread pool, whose threads start
// on the first such image and end when idle: threads that come and go make
// an input look like a leak to the fuzzer. They are started once here and
// kept.
void startTheConversionThreads() {
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    QImage large(1024, 1024, QImage::Format_ARGB32);
    large.fill(0x80402010u);
    (void)large.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool threads = (startTheConversionThreads(), true);
    (void)threads;
    if (size > std::size_t(INT_MAX)) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qovfuzz::QuietStderr quiet;
    noteFormat(bytes);
    // An image within the limits costs its size to decode, and a large one
    // shows nothing a small one does not: those past a million pixels are
    // only decoded when the header is past the limits (and so refused).
    const std::optional<navgl::Size> header = navgl::declaredImageSize(bytes);
    if (header && uint64_t(header->width) * header->height > (uint64_t(1) << 20) &&
        header->width <= navgl::maxDecodedImageSide && header->height <= navgl::maxDecodedImageSide &&
        uint64_t(header->width) * header->height <= navgl::maxDecodedImagePixels)
        return 0;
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

    if (!header || image.size.width > header->width || image.size.height > header->height)
        qovfuzz::fault("an image decoded larger than its header declares");

    const navgl::PremultipliedImage again = navgl::decodeImage(navgl::encodePNG(image));
    if (again.size != image.size || std::memcmp(again.data.get(), image.data.get(), image.bytes()) != 0)
        qovfuzz::fault("a decoded image encodes and decodes to other pixels");
    return 0;
}
