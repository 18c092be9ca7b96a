#pragma once

// The toolbar as it fits the window: labels that fit their buttons, and
// menus that open at their button, inside the window.

#include "engine/base/export.hpp"

#include <QPoint>

class QMenu;
class QToolButton;
class QWidget;

namespace qov {

// Readies `menu` to open from `button` inside `window` and returns the
// global position of its top-left corner. A menu taller or wider than the
// window (a menu too tall for the screen comes in columns) gets a smaller
// font (not below 8 points) until it fits. It opens above the
// button (the toolbar runs along the bottom edge), or below it when there is
// no room above, its left edge at the button's; then it is moved just as far
// as needed to lie inside the window.
// Gives a tool button's label a font just small enough (the button's own
// size at most, not below 8 pixels) that its text fits the button's width
// whole, never elided.
QOV_EXPORT void fitToolButtonLabel(QToolButton& button, int pixelSize);

QOV_EXPORT QPoint placeMenuAtButton(QMenu& menu, const QWidget& button, const QWidget& window);

} // namespace qov
