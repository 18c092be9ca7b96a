#pragma once

// Tells a tap (a press and a release at nearly the same spot) from a drag.
// Every mouse-event delegate embeds one and feeds it each event the map
// widget offers; after a tap it hands out the press position.
//
// A press records its position and sets the left flag when the buttons held
// are exactly the left button, else the right flag when they are exactly the
// right button (the right flag, once set, is only ever left as it is). A
// release is a tap when it lies within 5 pixels of the press on both axes
// (a square, bounds included). A new detector's press lies at (-100, -100).

#include "engine/base/export.hpp"

#include <QPoint>

class QMouseEvent;

namespace qov {

class QOV_EXPORT TapDetector {
public:
    // The kinds the map widget passes with its mouse events.
    enum Kind { Press = 0, Move = 1, Release = 2 };
    static constexpr double tapTolerance = 5.0;

    // True for a release that completes a tap; false for everything else.
    bool onMouseEvent(int kind, const QMouseEvent& event);
    // The flags and the press position (truncated toward zero); then clears
    // the left flag.
    void takeTap(bool& left, bool& right, QPoint& position);

    // The same tests on plain positions and buttons.
    void recordPress(double x, double y, Qt::MouseButtons buttons);
    bool isTapRelease(double x, double y) const;

    double pressX() const { return pressX_; }
    double pressY() const { return pressY_; }
    bool leftPressed() const { return left_; }

private:
    double pressX_ = -100.0;
    double pressY_ = -100.0;
    bool left_ = false;
    bool right_ = false;
};

} // namespace qov
