#pragma once

// Pixel checks of window screenshots: the picture as RGBA bytes, saved for a
// person to look at, how much of a box changed between two frames, and how
// much and how wide a text was drawn.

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

// The dark pixels of a picture (text drawn on a light ground).
inline int darkPixels(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
    return dark;
}

// The width in pixels from the leftmost to the rightmost column that holds
// a dark pixel (text drawn on a light ground); 0 when none does.
inline int inkWidth(const QImage& image) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 96) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace qovtest
