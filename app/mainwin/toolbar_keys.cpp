/*
 * Moves the keyboard focus along a row of buttons and keeps a coloured frame around the one that
 * has it. enter() starts at the first usable button; from then on the event filter sees the
 * buttons' events before they do, so focus changes show, move or hide the ring, and the keys it
 * handles end in a step, a click or a return to the window. A button's position in the row is its
 * index for stepping. Buttons and ring are held weakly, as the window may delete them first.
 */
#include "app/mainwin/toolbar_keys.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QWidget>

namespace qov {

namespace {

// Wide enough to see on the white buttons and on the chart around them.
constexpr int kRingWidth = 3;

} // namespace

ToolbarKeys::ToolbarKeys(QWidget& window_, const std::vector<QAbstractButton*>& row)
    : window(window_), ring(new QFrame(&window_)) {
    // The ring is raised above the button it surrounds, so without this it would swallow the
    // clicks meant for that button.
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring->setStyleSheet(QStringLiteral("QFrame { border:") + QString::number(kRingWidth) +
                        QStringLiteral("px solid #0078D7; border-radius:4px; background:transparent; }"));
    ring->hide();
    for (QAbstractButton* button : row) {
        buttons.emplace_back(button);
        if (button) button->installEventFilter(this);
    }
}

ToolbarKeys::~ToolbarKeys() {
    for (const QPointer<QAbstractButton>& button : buttons)
        if (button) button->removeEventFilter(this);
    // The ring is a child of the window; if the window has deleted it already, the pointer is null
    // and this does nothing.
    delete ring.data();
}

bool ToolbarKeys::enter() {
    for (const QPointer<QAbstractButton>& button : buttons)
        if (button && button->isVisible() && button->isEnabled()) {
            button->setFocus(Qt::TabFocusReason);
            return button->hasFocus();
        }
    return false;
}

void ToolbarKeys::focusStep(int from, int step) {
    const int n = int(buttons.size());
    // The double remainder keeps the index in range when stepping left: with 6 buttons, from 0 by
    // -1, (-1 % 6 + 6) % 6 = 5. Unusable buttons are skipped; the last try is the starting one.
    for (int k = 1; k <= n; ++k) {
        QAbstractButton* next = buttons[size_t(((from + step * k) % n + n) % n)];
        if (next && next->isVisible() && next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void ToolbarKeys::placeRing(QWidget& button) {
    if (!ring) return;
    ring->setGeometry(button.geometry().adjusted(-kRingWidth, -kRingWidth, kRingWidth, kRingWidth));
    ring->raise();
    ring->show();
}

bool ToolbarKeys::eventFilter(QObject* watched, QEvent* event) {
    int index = -1;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == watched) index = int(i);
    if (index < 0) return false;
    QAbstractButton& button = *buttons[size_t(index)];
    switch (event->type()) {
    case QEvent::FocusIn:
        placeRing(button);
        break;
    case QEvent::FocusOut:
        // Also when the focused button is hidden: the focus leaves it.
        if (ring) ring->hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (button.hasFocus()) placeRing(button);
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (press) focusStep(index, key->key() == Qt::Key_Left ? -1 : 1);
            // The release is consumed too, so the button does not get half of a key stroke.
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Pressed once, on the press: the button's own Space handling
            // would press it again on the release.
            if (press && !key->isAutoRepeat()) button.click();
            return true;
        case Qt::Key_Escape:
        case Qt::Key_F6:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (press) window.setFocus(Qt::OtherFocusReason);
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace qov
