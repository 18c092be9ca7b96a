#pragma once

// What the main window's test programs share: one application per program,
// a fresh storage root with the options every window test starts from, and
// the harness that builds the real window for a test (WindowTest).

#include "app/core/app_options.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/core/storage_root.hpp"
#include "engine/base/nearby_feature.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_settings.hpp"
#include "tests/support/qt_test_helpers.hpp"
#include "tests/support/wait.hpp"
#include "tests/support/window_pixels.hpp"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace qovtest {

inline const QString kWindowAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");

// Made on the first call, named after the program; kept to the end.
inline QApplication& windowTestApplication(const char* programName) { return widgetsApp(programName); }

// Points the window at a new storage root in `dir` and the shipped assets,
// no network, the base map, no flags, no zoom controls; returns the root.
// The visible top-level window (a dialog) with this title, or null.
inline QWidget* shownWindow(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == title) return widget;
    return nullptr;
}

// The push button under `parent` with this text, or null.
inline QPushButton* buttonWithText(QWidget* parent, const QString& text) {
    for (QPushButton* button : parent->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

inline QString useWindowTestRoot(const QTemporaryDir& dir) {
    qov::resetDeviceContextForTesting();
    const QString root = dir.path() + QStringLiteral("/root");
    qputenv("QOV_STORAGE_ROOT", root.toUtf8());
    qputenv("QOV_APP_ASSETS_DIR", kWindowAssets.toUtf8());
    qov::AppOptions& options = qov::AppOptions::instance();
    options.setBaseMap(QStringLiteral("basemap"));
    options.setNetworkMode(0);
    options.setBoolFlags(0);
    options.setShowZoomControls(false);
    return root;
}

// Waits until a first start's shipped tide database is in (tides then on)
// or was not to be installed; false when it did not end in time.
inline bool waitForShippedTides(const qov::MapViewLayout& window, int timeoutMs = 60000) {
    return waitFor([&window] { return !window.startUp().installingShippedTides(); }, timeoutMs);
}

// Waits until the object query under a map point finds a charted object of
// this class (the chart's tiles there laid out); false after the time-out.
inline bool waitForChartObjectAt(QNavMap& map, const QPoint& at, const std::string& className,
                                 int timeoutMs = 30000) {
    return waitFor(
        [&] {
            navgl::FeaturesAtPoint found;
            map.findFeaturesAtPoint(at.x(), at.y(), "charts", &found, false);
            for (const auto& feature : found.features)
                if (feature && feature->className() == className) return true;
            return false;
        },
        timeoutMs);
}

// Runs the entry of a menu (or of one of its sub-menus) with this text.
// Pixels of `box` that differ between two pictures of the window.
inline int pixelsChangedIn(const QImage& a, const QImage& b, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

// The window's picture once more than `pixels` pixels of `box` differ from
// `before` (the last one taken after the time-out): a widget repaints when
// control is back in the event loop.
inline QImage windowChangedIn(QWidget& window, const QImage& before, const QRect& box, int pixels,
                              int timeoutMs = 5000) {
    QImage now;
    waitFor(
        [&] {
            now = rgbaOf(window.grab().toImage());
            return pixelsChangedIn(before, now, box) > pixels;
        },
        timeoutMs);
    return now;
}

inline bool triggerMenuEntry(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->menu() && triggerMenuEntry(*action->menu(), text)) return true;
        if (!action->menu() && action->text() == text) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// Undoes useWindowTestRoot.
inline void leaveWindowTestRoot() {
    qunsetenv("QOV_STORAGE_ROOT");
    qunsetenv("QOV_APP_ASSETS_DIR");
    qov::resetDeviceContextForTesting();
}

// The real main window under test. SetUp makes the program's application
// and a fresh storage root; startWindow builds the window, catches what it
// would put on the screen, resizes and shows it, and returns once its map
// and child views are there: messages are written down (or shown, for a
// test that answers the real boxes), questions are written down and
// answered No (or as `answer` says), menus are written down instead of
// popped up. TearDown closes
// the window and leaves the root. A fixture that needs more calls these
// from its own SetUp and TearDown.
class WindowTest : public ::testing::Test {
public:
    struct Message {
        QString title, text;
        bool isError;
    };
    enum class Boxes { Recorded, Shown };

protected:
    // The application is made here, before the fixture's own members (a
    // loopback server runs on it).
    explicit WindowTest(const char* programName) { windowTestApplication(programName); }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = useWindowTestRoot(dir);
    }
    void TearDown() override {
        window.reset();
        leaveWindowTestRoot();
    }

    // Unless told not to wait, also until the shipped data of a first start
    // is in; `constructed` sees the window before it is shown. An invalid
    // `size` opens it as the program does (restoreWindowGeometry).
    // The map's cache database, in memory unless a test names a file.
    QString cacheDatabasePath;

    void startWindow(QSize size = QSize(800, 600), Boxes boxes = Boxes::Recorded, bool waitForShippedData = true,
                     const std::function<void()>& constructed = {}) {
        QNavMapSettings settings;
        if (!cacheDatabasePath.isEmpty()) settings.setCacheDatabasePath(cacheDatabasePath);
        window = std::make_unique<qov::MapViewLayout>(settings, nullptr, qov::FullApplicationMode);
        if (constructed) constructed();
        if (boxes == Boxes::Recorded) {
            window->messageReporter = [this](const QString& title, const QString& text, bool isError) {
                messages.push_back({title, text, isError});
            };
        }
        window->questionAsker = [this](const QString& title, const QString& text) {
            questions.push_back(title);
            questionTexts.push_back(text);
            return answer ? answer(title) : false;
        };
        window->menuRunner = [this](QMenu& menu, const QPoint&) { menus.push_back(describe(menu)); };
        // No size given: where the program opens it (the place kept at the
        // last close, or its first-start size).
        if (size.isValid()) window->resize(size);
        else window->restoreWindowGeometry();
        window->show();
        ASSERT_TRUE(waitFor([this] { return window->mapWidget()->map && window->downloadGridButton(); }, 20000));
        if (waitForShippedData) {
            ASSERT_TRUE(waitForShippedTides(*window));
        }
    }

    // Lets the map draw until every tile is in: the map fully loaded, and
    // two frames drawn since this call. False after the time-out.
    bool waitUntilDrawn(int timeoutMs = 20000) {
        QNavMap* map = window->mapWidget()->map;
        int frames = 0;
        const auto connection = QObject::connect(map, &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
            if (change == QNavMap::MapChangeDidFinishRenderingFrame ||
                change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered)
                ++frames;
        });
        const bool drawn = waitFor(
            [&] {
                window->mapWidget()->update();
                return frames >= 2 && map->isFullyLoaded();
            },
            timeoutMs);
        QObject::disconnect(connection);
        return drawn;
    }

    // Lets the map draw until it has nothing left to draw: fully loaded,
    // and a frame drawn since this call that asked for no other (no label
    // still fading in after the map's placement, no camera still moving).
    // False after the time-out.
    bool waitUntilSettled(int timeoutMs = 20000) {
        QNavMap* map = window->mapWidget()->map;
        bool settled = false;
        const auto frames = QObject::connect(map, &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
            if (change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered) settled = map->isFullyLoaded();
            else if (change == QNavMap::MapChangeDidFinishRenderingFrame) settled = false;
        });
        // A frame that asks for the next one asks before its own report is
        // taken: a request after it means it was not the last.
        const auto requests = QObject::connect(map, &QNavMap::needsRendering, [&] { settled = false; });
        window->mapWidget()->update();
        const bool done = waitFor([&] { return settled; }, timeoutMs);
        QObject::disconnect(frames);
        QObject::disconnect(requests);
        return done;
    }

    // The window's frame once `shows` holds for it (the last one tried
    // after the time-out): marker changes reach the map through a throttle
    // (NmeaInstrumentsUI::kMarkerThrottleMs) that tells nobody when it runs.
    QImage frameShowing(const std::function<bool(const QImage&)>& shows, int timeoutMs = 20000) {
        QImage now;
        waitFor(
            [&] {
                now = rgbaOf(window->grabScreenshot());
                return shows(now);
            },
            timeoutMs);
        return now;
    }
    // Where a position is on the map, in the window's map pixels.
    QPoint pixelOf(double longitude, double latitude) {
        double x = 0, y = 0;
        window->latlonToPixel(longitude, latitude, x, y);
        return QPoint(int(std::lround(x)), int(std::lround(y)));
    }

    // The messages as "title: text" lines.
    QStringList messageLines() const {
        QStringList out;
        for (const Message& m : messages) out << m.title + QStringLiteral(": ") + m.text;
        return out;
    }
    // Entry texts of a menu, separators as "-", sub-menus as "title>[...]".
    static QStringList describe(QMenu& menu) {
        QStringList out;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator()) out << QStringLiteral("-");
            else if (action->menu()) out << action->text() + QStringLiteral(">") + describe(*action->menu()).join(QLatin1Char('|'));
            else out << action->text();
        }
        return out;
    }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<qov::MapViewLayout> window;
    std::vector<Message> messages;
    QStringList questions;
    QStringList questionTexts;
    // The answer to a question of this title; No when not set.
    std::function<bool(const QString& title)> answer;
    std::vector<QStringList> menus;
};

} // namespace qovtest
