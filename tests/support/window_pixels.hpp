#pragma once

// Pixel checks of window screenshots: the picture as RGBA bytes, saved for a
// person to look at, how much of a box changed between two frames, and how
// much and how wide a text was drawn.

#include "engine/util/image_convert.hpp"
#include "tests/support/png_dump.hpp"

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace qovtest {

inline QImage rgbaOf(const QImage& image) {
    return navgl::util::convertedOnThisThread(image, QImage::Format_RGBA8888);
}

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

// The contrast ratio of two colours by the relative luminance of sRGB
// (WCAG 2): 1 for the same colour, 21 for black on white. Text needs 4.5,
// large text (from 18 pt, or 14 pt bold) and a control's lines 3.
inline double contrastRatio(QRgb a, QRgb b) {
    const auto luminance = [](QRgb c) {
        const auto linear = [](int channel) {
            const double v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The dark pixels of a picture (text drawn on a light ground).
inline int darkPixels(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
    return dark;
}

// The smallest box holding every pixel other than the picture's top-left
// one (its background): where drawn text lies; an empty box for a blank
// picture.
inline QRect inkBox(const QImage& image) {
    QRect box;
    if (image.isNull()) return box;
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

// Checks by pixels that the text of a message box reads `text` as typed,
// every "<" and "&" a character: its label's ink lies where a box of the
// same kind that shows `text` as plain text draws it. Saves the box as NAME.
inline void expectBoxShowsTextAsTyped(QMessageBox& box, const QString& text, const std::string& name) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    savePng(box.grab().toImage(), name);
    QMessageBox typed(box.icon(), box.windowTitle(), QString(), QMessageBox::Ok);
    typed.setTextFormat(Qt::PlainText);
    typed.setText(text);
    auto* typedLabel = typed.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(typedLabel, nullptr);
    typedLabel->setFont(label->font());
    typed.show();
    const QRect shown = inkBox(label->grab().toImage());
    const QRect wanted = inkBox(typedLabel->grab().toImage());
    typed.hide();
    ASSERT_FALSE(wanted.isEmpty());
    for (const auto& edge : {std::pair<int, int>{shown.left(), wanted.left()}, {shown.right(), wanted.right()},
                             {shown.top(), wanted.top()}, {shown.bottom(), wanted.bottom()}})
        EXPECT_NEAR(edge.first, edge.second, 2) << text.toStdString() << " shown in " << shown.width() << "x"
                                                << shown.height() << " where the text takes " << wanted.width()
                                                << "x" << wanted.height();
}

// A message box shows the whole of its text within `widest` pixels: the
// label that shows it (the box's own, or one with its long words broken) is
// inside the box, no word runs past its edge and no line below it; the box
// says and copies the text as given. The picture is saved as NAME.
inline void expectBoxShowsWholeText(QMessageBox& box, const QString& text, int widest, const std::string& name) {
    savePng(box.grab().toImage(), name);
    EXPECT_EQ(box.text(), text);
    EXPECT_LE(box.width(), widest);
    const QLabel* own = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(own, nullptr);
    const QLabel* shown = nullptr;
    for (const QLabel* label : box.findChildren<QLabel*>())
        if (label->isVisible() && QString(label->text()).remove(QChar(0x200B)) == text) shown = label;
    ASSERT_NE(shown, nullptr) << "no label shows " << text.toStdString();
    EXPECT_EQ(shown->textInteractionFlags(), own->textInteractionFlags());
    EXPECT_LE(shown->minimumSizeHint().width(), shown->width()) << "a word wider than the label";
    EXPECT_LE(shown->heightForWidth(shown->width()), shown->height()) << "lines below the label";
    EXPECT_TRUE(box.rect().contains(QRect(shown->mapTo(&box, QPoint(0, 0)), shown->size())));
}

} // namespace qovtest
