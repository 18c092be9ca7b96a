#pragma once

// Icon files for marker tests, written as the assets hold them.

#include "app/core/file_utils.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace qovtest {

// A square PNG icon of `size` pixels filled with `colour`, scrambled, written
// to `path`; returns the path.
inline std::string writeScrambledIcon(const QString& path, QColor colour, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    qov::scrambleImageBytes(bytes);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path.toStdString();
}

} // namespace qovtest
