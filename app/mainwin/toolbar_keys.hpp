#pragma once

// The toolbar by keyboard. The floating buttons take no focus from Tab or a
// click, so the keys stay with the map; F6 in the window puts the focus on
// the toolbar's first button, shown by a ring around it. There Left and
// Right move along the row (round at the ends), Enter, Return and Space
// press the button, and Escape, F6, Tab or Shift+Tab give the focus back to
// the window. Other keys pass on to the window, whose map takes them.

#include "engine/base/export.hpp"

#include <QObject>
#include <QPointer>

#include <vector>

class QAbstractButton;
class QEvent;
class QFrame;
class QWidget;

namespace qov {

class QOV_EXPORT ToolbarKeys : public QObject {
public:
    // The buttons in row order, children of `window`.
    ToolbarKeys(QWidget& window, const std::vector<QAbstractButton*>& buttons);
    ~ToolbarKeys() override;

    // Focuses the first button that is shown; false when none is.
    bool enter();
    // The ring drawn around the focused button (hidden while none has the
    // focus).
    const QFrame* focusRing() const { return ring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusStep(int from, int step);
    void placeRing(QWidget& button);

    QWidget& window;
    std::vector<QPointer<QAbstractButton>> buttons;
    QPointer<QFrame> ring;
};

} // namespace qov
