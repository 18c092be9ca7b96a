/*
 * Converts an image in horizontal bands small enough that Qt does each conversion on the calling
 * thread, then joins the bands in one output image. Early exits cover null input, an unchanged
 * format and targets with a colour table. The rest goes through the band loop, and the metadata is
 * copied last.
 */
#include "engine/util/image_convert.hpp"

#include <QColorSpace>

#include <algorithm>
#include <cstring>

namespace navgl {
namespace util {

namespace {

bool hasColourTable(QImage::Format format) {
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

} // namespace

QImage convertedOnThisThread(const QImage& image, QImage::Format format) {
    if (image.isNull() || format == QImage::Format_Invalid) return QImage();
    if (image.format() == format) return image;
    if (hasColourTable(format)) return image.convertToFormat(format);

    QImage out(image.size(), format);
    if (out.isNull()) return QImage();
    const int widestRow = std::max(image.bytesPerLine(), out.bytesPerLine());
    // The wider of the two rows sets the band height, so neither side exceeds the limit: rows of
    // 4000 bytes give 65536 / 4000 = 16 rows a band.
    const int bandRows = std::max(1, kImageBandBytes / std::max(1, widestRow));
    const int rowBytes = out.bytesPerLine();
    for (int top = 0; top < image.height(); top += bandRows) {
        const int rows = std::min(bandRows, image.height() - top);
        // A view of the band's rows: Qt copies what it converts. One row is
        // never split, however wide: Qt makes no more segments than rows.
        QImage band(image.constScanLine(top), image.width(), rows, image.bytesPerLine(), image.format());
        // A view made from raw pixels holds only indices; without the table they would have no
        // colours.
        if (hasColourTable(image.format())) band.setColorTable(image.colorTable());
        const QImage converted = band.convertToFormat(format);
        if (converted.isNull()) return QImage();
        for (int y = 0; y < rows; ++y)
            std::memcpy(out.scanLine(top + y), converted.constScanLine(y),
                        size_t(std::min(rowBytes, converted.bytesPerLine())));
    }
    // The bands carry pixels only, so the metadata comes from the source image.
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    out.setColorSpace(image.colorSpace());
    for (const QString& key : image.textKeys()) out.setText(key, image.text(key));
    return out;
}

} // namespace util
} // namespace navgl
