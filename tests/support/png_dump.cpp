/*
 * Copies RGBA rows into an image and encodes it as PNG; bottom-up input is first reversed into a
 * temporary buffer.
 */
#include "tests/support/png_dump.hpp"

#include <QDir>
#include <QImage>
#include <QSaveFile>

#include <cstdlib>
#include <cstring>

namespace qovtest {

bool writePng(const std::string& path, int width, int height, const uint8_t* rgba) {
    QImage img(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        std::memcpy(img.scanLine(y), rgba + size_t(y) * width * 4, size_t(width) * 4);
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Returning before commit() drops the temporary data, so a file already at path stays as it
    // was.
    if (!img.save(&file, "PNG")) return false;
    return file.commit();
}

bool writePngFromGl(const std::string& path, int width, int height, const uint8_t* rgba) {
    std::string flipped(size_t(width) * height * 4, '\0');
    // With height 3, source row 0 goes to row 2 and row 2 to row 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(&flipped[size_t(height - 1 - y) * width * 4], rgba + size_t(y) * width * 4,
                    size_t(width) * 4);
    return writePng(path, width, height, reinterpret_cast<const uint8_t*>(flipped.data()));
}

std::string outputPath(const std::string& fileName) {
    const char* dir = std::getenv("QOV_TEST_OUTPUT_DIR");
    // An empty variable counts as unset.
    QString base = dir && *dir ? QString::fromLocal8Bit(dir) : QDir::tempPath();
    return QDir(base).filePath(QString::fromStdString(fileName)).toStdString();
}

} // namespace qovtest
