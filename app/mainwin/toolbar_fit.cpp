#include "app/mainwin/toolbar_fit.hpp"

#include <QMenu>
#include <QFontMetrics>
#include <QRect>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace qov {

void fitToolButtonLabel(QToolButton& button, int pixelSize) {
    // The frame and the style's text margins take a few pixels of each side.
    const int room = button.width() - 8;
    QFont font = button.font();
    for (font.setPixelSize(pixelSize); font.pixelSize() > 8; font.setPixelSize(font.pixelSize() - 1))
        if (QFontMetrics(font).horizontalAdvance(button.text()) <= room) break;
    if (font != button.font()) button.setFont(font);
}

QPoint placeMenuAtButton(QMenu& menu, const QWidget& button, const QWidget& window) {
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    // A menu taller than the screen comes in columns side by side (its
    // height then fits): too wide is too large as well.
    const auto tooLarge = [&menu, &area] {
        const QSize size = menu.sizeHint();
        return size.height() > area.height() || size.width() > area.width();
    };
    for (QFont font = menu.font(); tooLarge() && font.pointSize() > 8;) {
        font.setPointSize(font.pointSize() - 1);
        menu.setFont(font);
    }
    const QSize size = menu.sizeHint();
    const QRect at(button.mapToGlobal(QPoint(0, 0)), button.size());
    int y = at.top() - size.height();
    if (y < area.top() && at.bottom() + 1 + size.height() <= area.bottom() + 1) y = at.bottom() + 1;
    const int x = std::max(area.left(), std::min(at.left(), area.right() + 1 - size.width()));
    y = std::max(area.top(), std::min(y, area.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

} // namespace qov
