#pragma once

// What the tests of the real main window check of the controls along its
// edges: each inside the window and reachable under its own centre, and the
// toolbar drawn where its buttons lie.

#include "app/mainwin/map_view_layout.hpp"
#include "app/shell/map_window.hpp"
#include "tests/support/window_pixels.hpp"

#include <QColor>
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qov::test {

// The window's controls along its edges, each with its name for messages.
inline std::vector<std::pair<QWidget*, std::string>> edgeControls(MapViewLayout& window) {
    std::vector<std::pair<QWidget*, std::string>> controls;
    for (int i = 0; i < 6; ++i) controls.push_back({window.toolButton(i), "tool button " + std::to_string(i)});
    MapWindow* view = window.mapWidget();
    controls.insert(controls.end(), {{window.downloadGridButton(), "download"},
                                     {view->compassButton, "compass"},
                                     {view->zoomInButton, "zoom in"},
                                     {view->zoomOutButton, "zoom out"},
                                     {window.clearControl(), "Clear"},
                                     {window.speedReadout(), "speed read-out"},
                                     {window.trackingStatus(), "tracking status"},
                                     {window.myLocationControl(), "my location"},
                                     {window.myLocationStatus(), "my-location status"}});
    return controls;
}

// Every shown control lies inside the window, clear of the others, and is
// the widget under its own centre: a click there reaches it.
inline void expectControlsInsideAndReachable(MapViewLayout& window) {
    const auto controls = edgeControls(window);
    for (size_t i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i].first;
        ASSERT_NE(control, nullptr) << controls[i].second;
        if (control->isHidden()) continue;
        const QRect box = control->geometry();
        EXPECT_TRUE(window.rect().contains(box))
            << controls[i].second << " at " << box.x() << "," << box.y() << " " << box.width() << "x"
            << box.height() << " in " << window.width() << "x" << window.height();
        EXPECT_EQ(window.childAt(box.center()), control) << controls[i].second << " under its centre";
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (controls[j].first->isHidden()) continue;
            EXPECT_FALSE(box.intersects(controls[j].first->geometry()))
                << controls[i].second << " over " << controls[j].second;
        }
    }
}

// The window's picture in device pixels, as the window shows it.
inline QImage windowPicture(MapViewLayout& window) { return qovtest::rgbaOf(window.grab().toImage()); }

// The tool buttons' white faces (inside their borders) are drawn where the
// buttons lie: the whole toolbar is in the picture. The faces are read just
// inside the side borders, clear of a label fitted to a narrow button.
inline void expectToolbarDrawn(MapViewLayout& window, const QImage& picture) {
    const qreal ratio = window.devicePixelRatioF();
    for (int i = 0; i < 6; ++i) {
        const QRect box = window.toolButton(i)->geometry();
        for (const QPoint& inner : {box.topLeft() + QPoint(2, 4), box.bottomRight() - QPoint(2, 4)}) {
            const QPoint at(qRound(inner.x() * ratio), qRound(inner.y() * ratio));
            ASSERT_TRUE(picture.valid(at)) << "tool button " << i;
            EXPECT_EQ(QColor(picture.pixel(at)).name(), QStringLiteral("#ffffff")) << "tool button " << i;
        }
    }
}

} // namespace qov::test
