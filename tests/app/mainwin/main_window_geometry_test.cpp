// The real main window opens where and as large as the user left it: its
// place is kept with the saved view when it closes and taken back before it
// is next shown, held to the screens there are then. A first start, or a
// kept place that is damaged, opens at 800 x 600.
//
// Run on one screen of 1280 x 1024, and once more on two (1280 x 1024 and
// 2048 x 1536 beside it) for the window left on the second screen.

#include "app/core/app_options.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/map_state.hpp"
#include "app/core/storage_root.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "tests/app/mainwin/window_test_support.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>

using namespace qov;

namespace {

using qovtest::waitFor;

std::string boxText(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class WindowGeometryTest : public qovtest::WindowTest {
protected:
    WindowGeometryTest() : WindowTest("shell_window_geometry_test") {}
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(prepareDeviceContext(root));
        // This process's settings are shared by its tests: each starts as a
        // first start does, with no window kept.
        AppOptions::instance().persistentMapState()->window.reset();
    }

    // The window as the program opens it.
    void open() { startWindow(QSize()); }

    // The kept view and place as the next process reads them: from the
    // file, by a settings object of its own.
    void startAgain() {
        window.reset();
        AppOptions next;
        *AppOptions::instance().persistentMapState() = *next.persistentMapState();
    }
    // The next start finds `text` in the file (a window still open would
    // write its own when it goes: it goes first).
    void keep(const QString& text) {
        window.reset();
        writeTextToFile(root + QStringLiteral("/persstate.db"), text);
        startAgain();
    }

    // Waits until the window system has the window at `box` (its own
    // geometry and the widget's); false after the time-out.
    bool waitForGeometry(const QRect& box) {
        return waitFor([&] {
            return window->geometry() == box && window->windowHandle() && window->windowHandle()->geometry() == box;
        });
    }
    // The window closed as the user closes it.
    void closeWindow() {
        ASSERT_TRUE(window->close());
        ASSERT_FALSE(window->isVisible());
    }
    std::optional<KeptWindowGeometry> keptOnDisk() {
        AppOptions read;
        return read.persistentMapState()->window;
    }
};

TEST_F(WindowGeometryTest, AWindowMovedAndResizedOpensThereAgain) {
    open();
    EXPECT_EQ(window->size(), MapViewLayout::kFirstStartSize) << "a first start";
    const QRect moved(120, 90, 960, 720);
    window->setGeometry(moved);
    ASSERT_TRUE(waitForGeometry(moved)) << boxText(window->geometry());
    closeWindow();
    const std::optional<KeptWindowGeometry> kept = keptOnDisk();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, (KeptWindowGeometry{moved, false, false, QGuiApplication::primaryScreen()->name()}));

    startAgain();
    open();
    EXPECT_TRUE(waitForGeometry(moved)) << boxText(window->geometry());
    EXPECT_EQ(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen), Qt::WindowNoState);
    // The chart came with it, sized to the window.
    EXPECT_EQ(window->mapWidget()->size(), moved.size());
}

TEST_F(WindowGeometryTest, AMaximisedOrFullScreenWindowOpensSoAgainOverItsNormalPlace) {
    const struct {
        const char* what;
        Qt::WindowState state;
    } cases[] = {{"maximised", Qt::WindowMaximized}, {"full screen", Qt::WindowFullScreen}};
    const QRect normal(200, 150, 700, 500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppOptions::instance().persistentMapState()->window.reset();
        open();
        window->setGeometry(normal);
        ASSERT_TRUE(waitForGeometry(normal)) << boxText(window->geometry());
        window->setWindowState(c.state);
        ASSERT_TRUE(waitFor([&] { return window->windowHandle()->windowStates() & c.state; }));
        closeWindow();
        const std::optional<KeptWindowGeometry> kept = keptOnDisk();
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(*kept, (KeptWindowGeometry{normal, c.state == Qt::WindowMaximized, c.state == Qt::WindowFullScreen,
                                             QGuiApplication::primaryScreen()->name()}));

        startAgain();
        open();
        EXPECT_TRUE(waitFor([&] { return window->windowHandle()->windowStates() & c.state; }));
        EXPECT_TRUE(window->windowState() & c.state);
        EXPECT_EQ(window->normalGeometry(), normal) << boxText(window->normalGeometry());
        // Back to normal, it takes the place it had before.
        window->setWindowState(Qt::WindowNoState);
        EXPECT_TRUE(waitForGeometry(normal)) << boxText(window->geometry());
        window.reset();
    }
}

// Kept on a screen that is no more (the second head of 2048 x 1536 that the
// run on two screens closes the window on, or a screen right of this one),
// off every screen, or larger than the screen: the window comes back on the
// screen and inside its available area.
TEST_F(WindowGeometryTest, APlaceOffTheScreensOrLargerThanTheScreenOpensOnTheScreenAndInsideIt) {
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    if (QGuiApplication::screens().size() != 1) GTEST_SKIP() << "for one screen";
    const QRect area = primary->availableGeometry();
    ASSERT_EQ(area.size(), QSize(1280, 1024));
    const struct {
        const char* what;
        const char* attributes;
        QSize size;        // as it opens
        bool maximized;
    } cases[] = {
        // As the run on two screens leaves it.
        {"on the second screen, gone", "wx=\"150\" wy=\"100\" ww=\"1800\" wh=\"1400\" wst=\"0\" wsn=\":1000.0-40\"",
         QSize(1280, 1024), false},
        {"right of this screen", "wx=\"1500\" wy=\"200\" ww=\"900\" wh=\"700\" wst=\"0\"", QSize(900, 700), false},
        {"maximised on the second screen, gone", "wx=\"1900\" wy=\"300\" ww=\"1600\" wh=\"1200\" wst=\"1\"",
         QSize(1280, 1024), true},
        {"above and left of every screen", "wx=\"-6000\" wy=\"-4000\" ww=\"800\" wh=\"600\" wst=\"0\"", QSize(800, 600),
         false},
        {"its middle beyond the right edge", "wx=\"1000\" wy=\"100\" ww=\"700\" wh=\"500\" wst=\"0\"", QSize(700, 500),
         false},
        {"larger than the screen", "wx=\"40\" wy=\"30\" ww=\"3000\" wh=\"2400\" wst=\"0\"", QSize(1280, 1024), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keep(QStringLiteral("<pers_state lat=\"54.5\" lon=\"10.3\" z=\"11\" ") + QLatin1String(c.attributes) +
             QStringLiteral("/>"));
        open();
        ASSERT_TRUE(waitFor([&] { return window->windowHandle()->isExposed(); }));
        EXPECT_EQ(window->screen(), primary);
        EXPECT_TRUE(area.contains(window->frameGeometry())) << boxText(window->frameGeometry());
        EXPECT_EQ(window->normalGeometry().size(), c.size) << boxText(window->normalGeometry());
        EXPECT_TRUE(area.contains(window->normalGeometry())) << boxText(window->normalGeometry());
        EXPECT_EQ(bool(window->windowState() & Qt::WindowMaximized), c.maximized);
        window.reset();
    }
}

// A kept place that is damaged opens at the first start's size, the saved
// view read all the same; a sound one after them is taken.
TEST_F(WindowGeometryTest, ADamagedKeptPlaceOpensAtTheFirstStartSize) {
    const struct {
        const char* what;
        QString text;
        bool viewRead;
    } cases[] = {
        {"not a number", QStringLiteral("<pers_state lat=\"54.51\" wx=\"abc\" wy=\"10\" ww=\"900\" wh=\"700\" wst=\"0\"/>"),
         true},
        {"one missing", QStringLiteral("<pers_state lat=\"54.51\" wx=\"10\" wy=\"10\" ww=\"900\" wst=\"0\"/>"), true},
        {"no size", QStringLiteral("<pers_state lat=\"54.51\" wx=\"10\" wy=\"10\" ww=\"0\" wh=\"0\" wst=\"0\"/>"), true},
        {"an unknown state", QStringLiteral("<pers_state lat=\"54.51\" wx=\"10\" wy=\"10\" ww=\"900\" wh=\"700\" wst=\"9\"/>"),
         true},
        {"cut off", QStringLiteral("<pers_state lat=\"54.51\" wx=\"10\" wy=\"10\" ww=\"9"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keep(c.text);
        EXPECT_EQ(AppOptions::instance().persistentMapState()->latitude == 54.51, c.viewRead);
        open();
        EXPECT_EQ(window->size(), MapViewLayout::kFirstStartSize) << boxText(window->geometry());
        EXPECT_EQ(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen), Qt::WindowNoState);
        EXPECT_TRUE(messages.empty()) << messageLines().join('|').toStdString();
        window.reset();
    }
    keep(QStringLiteral("<pers_state lat=\"54.51\" wx=\"30\" wy=\"40\" ww=\"900\" wh=\"700\" wst=\"0\"/>"));
    open();
    EXPECT_TRUE(waitForGeometry(QRect(30, 40, 900, 700))) << boxText(window->geometry());
}

TEST_F(WindowGeometryTest, AWindowLeftOnTheSecondScreenOpensThereAgain) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) GTEST_SKIP() << "needs a second screen (QOV_XVFB_SCREENS)";
    QScreen* second = screens[1];
    ASSERT_NE(second, QGuiApplication::primaryScreen());
    open();
    // The heads of the test's X server overlap at the origin: the screen
    // is named, as a window manager's move across would give it.
    const QRect there(second->availableGeometry().topLeft() + QPoint(150, 100), QSize(1800, 1400));
    window->windowHandle()->setScreen(second);
    window->setGeometry(there);
    ASSERT_TRUE(waitFor([&] { return window->screen() == second && window->geometry() == there; }))
        << boxText(window->geometry());
    closeWindow();
    const std::optional<KeptWindowGeometry> kept = keptOnDisk();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, (KeptWindowGeometry{there, false, false, second->name()}));

    startAgain();
    open();
    EXPECT_TRUE(waitForGeometry(there)) << boxText(window->geometry());
    EXPECT_EQ(window->screen(), second);
    EXPECT_EQ(window->windowHandle()->screen(), second);
}

} // namespace
