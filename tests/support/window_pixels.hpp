#pragma once

// Pixel checks of window screenshots: the picture as RGBA bytes, saved for a
// person to look at, and how much of a box changed between two frames.

#include "tests/support/png_dump.hpp"

#include <QImage>
#include <QPoint>

#include <gtest/gtest.h>

#include <string>

namespace qovtest {

inline QImage rgbaOf(const QImage& image) { return image.convertToFormat(QImage::Format_RGBA8888); }

// Saves the picture under the test output folder as NAME.
inline void savePng(const QImage& image, const std::string& name) {
    const QImage rgba = rgbaOf(image);
    EXPECT_TRUE(writePng(outputPath(name), rgba.width(), rgba.height(), rgba.constBits())) << name;
}

// Pixels of the box of half-size `half` around `centre` that differ between
// two frames.
inline int changedPixels(const QImage& a, const QImage& b, QPoint centre, int half) {
    int changed = 0;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y)
        for (int x = centre.x() - half; x <= centre.x() + half; ++x)
            if (a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++changed;
    return changed;
}

} // namespace qovtest
