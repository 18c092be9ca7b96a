/*
 * Remembers where the last press landed and which button made it, then judges a release by its
 * distance from that spot. The press data outlives the release, so takeTap can be called once
 * onMouseEvent has returned true.
 */
#include "app/shell/tap_detector.hpp"

#include <QMouseEvent>

#include <cmath>

namespace qov {

bool TapDetector::onMouseEvent(int kind, const QMouseEvent& event) {
    const QPointF position = event.localPos();
    if (kind == Press) {
        recordPress(position.x(), position.y(), event.buttons());
        return false;
    }
    if (kind == Release) return isTapRelease(position.x(), position.y());
    return false;
}

void TapDetector::recordPress(double x, double y, Qt::MouseButtons buttons) {
    left_ = false;
    pressX_ = x;
    pressY_ = y;
    // With both buttons held, neither test matches and the left flag stays cleared.
    if (buttons == Qt::LeftButton) {
        left_ = true;
    } else if (buttons == Qt::RightButton) {
        right_ = true;
    }
}

bool TapDetector::isTapRelease(double x, double y) const {
    return std::fabs(x - pressX_) <= tapTolerance && std::fabs(y - pressY_) <= tapTolerance;
}

void TapDetector::takeTap(bool& left, bool& right, QPoint& position) {
    left = left_;
    right = right_;
    position = QPoint(int(pressX_), int(pressY_));
    left_ = false;
}

} // namespace qov
