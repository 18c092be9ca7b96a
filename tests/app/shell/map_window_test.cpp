// The map widget on a real map under Xvfb: registries and their dispatch,
// mouse, wheel, key and pinch input turned into camera changes, what marks
// the map as moved by the user, the controls, pausing, and the first frames
// of a background style and of the demo chart.

#include "map_test_support.hpp"

#include "engine/util/run_loop.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/qt_messages.hpp"

#include <QContextMenuEvent>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using qov::MapWindow;

namespace {

using Log = std::vector<std::string>;

// The log is shared by reference, so entries from several overlays, delegates and the signal fall
// into one sequence and a test can compare the order across objects. The widget keeps plain
// pointers to these recorders, and a test's locals end before the shared window does, which is why
// SetUp empties the registries.
class RecordingOverlay : public qov::OverlayViewController {
public:
    RecordingOverlay(std::string name, Log& log, bool consumesTaps = false)
        : name(std::move(name)), log(log), consumesTaps(consumesTaps) {}
    std::pair<bool, int> layoutBand(const QRect&, int) override { return {false, 0}; }
    // The logged position is cut to whole pixels, and the entry is written before the answer is
    // given, so a tap that this overlay consumes still shows in the log.
    bool onTap(double x, double y) override {
        log.push_back(name + " tap " + std::to_string(int(x)) + "," + std::to_string(int(y)));
        return consumesTaps;
    }
    // Frames are counted and not logged: a repaint may come at a moment the test does not choose,
    // and an entry for it would upset the exact log comparisons.
    void onRenderFrame() override { ++frames; }
    void onStyleChanged(bool loaded) override { log.push_back(name + (loaded ? " loaded" : " unloading")); }

    std::string name;
    Log& log;
    bool consumesTaps;
    int frames = 0;
};

class RecordingDelegate : public qov::MouseEventDelegate {
public:
    // The default of -1 matches none of the kinds, so such a delegate listens and consumes
    // nothing. In the logs 0 is a press, 1 a move and 2 a release.
    RecordingDelegate(std::string name, Log& log, int consumedKind = -1)
        : name(std::move(name)), log(log), consumedKind(consumedKind) {}
    bool onMouseEvent(int kind, QMouseEvent*) override {
        log.push_back(name + " " + std::to_string(kind));
        return kind == consumedKind;
    }
    std::string name;
    Log& log;
    int consumedKind;
};

class RecordingMenu : public qov::ContextMenuDelegate {
public:
    RecordingMenu(std::string name, Log& log, bool handles) : name(std::move(name)), log(log), handles(handles) {}
    bool showContextMenu(const QPoint& p) override {
        log.push_back(name + " menu " + std::to_string(p.x()) + "," + std::to_string(p.y()));
        return handles;
    }
    std::string name;
    Log& log;
    bool handles;
};

// Keeps the pairs of moved and fromCompass in the order they arrive, so a test can check both the
// values and how often the listener was told.
class RecordingListener : public qov::MapViewInteractingListener {
public:
    void mapMovedByUserChanged(bool moved, bool fromCompass) override { calls.push_back({moved, fromCompass}); }
    std::vector<std::pair<bool, bool>> calls;
};

// As in real Qt events, button is the one that changed and buttons are those held after the event:
// a move passes NoButton as button, a release passes NoButton as buttons. sendEvent delivers
// synchronously, so the handler has finished on return and the event can live on the stack.
void mouse(MapWindow& w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, pos, pos, w.mapToGlobal(pos.toPoint()), button, buttons, modifiers);
    QApplication::sendEvent(&w, &event);
}

// A press and a single move with no release, so neither a tap nor a kinetic pan can follow. The
// press names the left button whatever the mask in buttons says; the mask is what lets a test hold
// a second button.
void drag(MapWindow& w, QPointF from, QPointF to, Qt::MouseButtons buttons = Qt::LeftButton,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, buttons, modifiers);
    mouse(w, QEvent::MouseMove, to, Qt::NoButton, buttons, modifiers);
}

// The pixel delta stays empty, so only the angle delta can drive the zoom; one notch of a usual
// wheel is 120. The result tells whether the widget used the event or left it for others.
bool wheel(MapWindow& w, QPoint pos, QPoint angle) {
    QWheelEvent event(QPointF(pos), QPointF(w.mapToGlobal(pos)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
    return event.isAccepted();
}

const QNav::Coordinate home{54.5, 10.3};
constexpr double homeZoom = 10.0;

// One window and map serve all tests of this fixture, so camera, registries and flags carry over
// from test to test. What a test changes must be put back in SetUp, or be undone by the test
// itself as with signal connections.
class MapWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT only leaves this function: the harness may then exist without a map. SetUp
    // therefore checks for both again, so that tests fail there instead of using a missing map.
    static void SetUpTestSuite() {
        harness = new maptest::MapHarness(400, 300);
        ASSERT_TRUE(harness->hasMap());
        ASSERT_TRUE(harness->loadStyle(maptest::backgroundStyle("#336699")));
    }
    static void TearDownTestSuite() {
        delete harness;
        harness = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(harness && harness->hasMap());
        // The entries point to locals of the test before, which no longer exist. They have to go
        // before anything below can cause an event or a frame that would call them.
        w().overlays.clear();
        w().mouseDelegates.clear();
        w().contextMenuDelegates.clear();
        w().setMapViewInteractingListener(&listener);
        // Written straight to the field: setMovedByUser would report a change from true to false
        // to the listener just registered, and the tests that compare its calls exactly would find
        // one too many.
        w().movedByUser = false;
        w().paused = false;
        // The clocks set by tests capture a local variable by reference, so one must not stay in
        // use after its test.
        w().setClockForTesting(nullptr);
        // Transitions are ended before the camera is set. A kinetic pan or key animation still
        // running from the test before would otherwise carry the map away from home again.
        map().cancelTransitions();
        map().setBearing(0);
        map().setPitch(0);
        map().setCoordinateZoom(home, homeZoom);
    }
    // The listener is a member of the fixture, which is made anew for each test, while the window
    // lives on; without this the window would keep a pointer to a destroyed listener.
    void TearDown() override { w().setMapViewInteractingListener(nullptr); }

    static MapWindow& w() { return harness->window(); }
    static QNavMap& map() { return harness->map(); }
    // Where the home coordinate now lies, in widget pixels.
    static QPointF homePixel() { return map().pixelForCoordinate(home); }
    static QPointF centre() { return QPointF(w().width() / 2.0, w().height() / 2.0); }

    static maptest::MapHarness* harness;
    RecordingListener listener;
    Log log;
};

maptest::MapHarness* MapWindowTest::harness = nullptr;

// ---------------------------------------------------------------------------
// Registries and dispatch.

TEST_F(MapWindowTest, OverlaysHearFramesAndStyleChangesInOrderBeforeTheSignal) {
    RecordingOverlay a("a", log), b("b", log);
    w().addOverlayViewController(&a);
    w().addOverlayViewController(&b);
    w().addOverlayViewController(&a); // a second, separate entry
    QObject::connect(&w(), &MapWindow::mapStyleFinishedLoading, &w(), [&] { log.push_back("signal"); });

    // These calls go directly to the handler with no event loop in between, so no real frame can
    // slip in and the frame counts below are exact.
    w().mapChanged(QNavMap::MapChangeWillChangeStyle);
    w().mapChanged(QNavMap::MapChangeDidFinishLoadingStyle);
    w().mapChanged(QNavMap::MapChangeRegionDidChange); // told to nobody
    w().mapChanged(QNavMap::MapChangeWillStartRenderingFrame);
    // Two style changes reach three entries each, and the signal comes last: 2 x 3 + 1 = 7 lines.
    // The overlay a is registered twice and so is told twice, in its first and its third place.
    EXPECT_EQ(log, (Log{"a unloading", "b unloading", "a unloading", "a loaded", "b loaded", "a loaded", "signal"}));
    EXPECT_EQ(a.frames, 2);
    EXPECT_EQ(b.frames, 1);

    // A real style load reaches them through the map.
    log.clear();
    ASSERT_TRUE(harness->loadStyle(maptest::backgroundStyle("#336699")));
    // Only b is counted because it has a single entry, so one load gives exactly one line. Its
    // frame count stood at 1 from the direct call above; anything higher comes from a frame of the
    // real map.
    EXPECT_EQ(std::count(log.begin(), log.end(), "b loaded"), 1) << ::testing::PrintToString(log);
    EXPECT_GT(b.frames, 1);
    // The lambda writes into this test's log, which ends with the test while the window stays.
    // With nullptr as the method, all connections of this signal that have the window as receiver
    // are removed.
    QObject::disconnect(&w(), &MapWindow::mapStyleFinishedLoading, &w(), nullptr);
}

// An expose of the window the map composes into takes what the engine's
// workers have finished before it composes, so that this composition can
// draw it.
TEST_F(MapWindowTest, AnExposeOfItsWindowTakesTheEnginesFinishedWorkFirst) {
    QWindow* top = w().window()->windowHandle();
    ASSERT_NE(top, nullptr);
    QExposeEvent expose(QRegion(0, 0, 10, 10));
    for (const bool paused : {false, true}) {
        w().paused = paused;
        // The queued closure holds its own share of the flag, so the flag stays valid whenever the
        // run loop gets round to it, even after this pass of the loop has ended.
        const auto ran = std::make_shared<bool>(false);
        navgl::util::RunLoop::Get()->invoke([ran] { *ran = true; });
        QCoreApplication::sendEvent(top, &expose);
        // Checked straight after the synchronous sendEvent, before the event loop runs again: if
        // the flag is set here, the expose itself must have run the queued work. Unpaused gives
        // true, paused gives false.
        EXPECT_EQ(*ran, !paused) << (paused ? "a paused map takes nothing" : "the queued work waits");
        // In the paused pass the work is still queued. Waiting for it here shows that it was only
        // put off, and leaves nothing behind for the next test.
        ASSERT_TRUE(qovtest::waitFor([&] { return *ran; }));
    }
    // The frame the paused map skipped is drawn once it goes on.
    w().paused = false;
    w().update();
    qovtest::runPending();
}

TEST_F(MapWindowTest, RemovingTakesOnlyTheFirstEntryAndRefusesStrangers) {
    RecordingOverlay a("a", log), b("b", log), stranger("x", log);
    w().addOverlayViewController(&a);
    w().addOverlayViewController(&b);
    w().addOverlayViewController(&a);
    EXPECT_FALSE(w().removeOverlayViewController(&stranger));
    EXPECT_TRUE(w().removeOverlayViewController(&a));
    // From a, b, a the first a goes and b, a remains: removing neither drops both entries of a nor
    // takes the later one. The refused stranger has changed nothing.
    EXPECT_EQ(w().overlays, (std::vector<qov::OverlayViewController*>{&b, &a}));

    RecordingDelegate d("d", log);
    RecordingMenu m("m", log, false);
    EXPECT_FALSE(w().removeMouseEventDelegate(&d));
    EXPECT_FALSE(w().removeContextMenuDelegate(&m));
    w().addMouseEventDelegate(&d);
    w().addContextMenuDelegate(&m);
    EXPECT_TRUE(w().removeMouseEventDelegate(&d));
    EXPECT_TRUE(w().removeContextMenuDelegate(&m));
    EXPECT_TRUE(w().mouseDelegates.empty());
    EXPECT_TRUE(w().contextMenuDelegates.empty());
}

// The list shrinks while it is being walked. If the dispatch stepped through the live list by
// index, the erase would move the second overlay into the slot just visited and it would miss the
// tap; the log shows that it gets it exactly once.
TEST_F(MapWindowTest, AnOverlayMayUnregisterItselfWhileTold) {
    struct Closing : qov::OverlayViewControllerDefaultImpl {
        MapWindow* window = nullptr;
        int taps = 0;
        bool onTap(double, double) override {
            ++taps;
            window->removeOverlayViewController(this);
            return false;
        }
    } closing;
    closing.window = &w();
    RecordingOverlay after("after", log);
    w().addOverlayViewController(&closing);
    w().addOverlayViewController(&after);
    QTest::mouseClick(&w(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    EXPECT_EQ(closing.taps, 1);
    EXPECT_EQ(log, (Log{"after tap 50,60"}));
    EXPECT_EQ(w().overlays.size(), 1u);
}

// ---------------------------------------------------------------------------
// Taps.

TEST_F(MapWindowTest, AReleaseWithinFivePixelsIsATapOfferedInRegistrationOrder) {
    RecordingOverlay first("first", log), consumer("consumer", log, true), last("last", log);
    w().addOverlayViewController(&first);
    w().addOverlayViewController(&consumer);
    w().addOverlayViewController(&last);
    // The limit holds for each axis separately and includes 5 itself: (105, 105) is a tap although
    // it lies about 7.1 pixels from the press, while 5.01 to the right or 5.01 upwards is none.
    struct Case {
        QPointF release;
        bool tap;
    } cases[] = {{{100, 100}, true}, {{105, 105}, true}, {{95, 95}, true},
                 {{105.01, 100}, false}, {{100, 94.99}, false}, {{140, 100}, false}};
    for (const Case& c : cases) {
        log.clear();
        mouse(w(), QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
        mouse(w(), QEvent::MouseButtonRelease, c.release, Qt::LeftButton, Qt::NoButton);
        // The tap carries the position of the release, not of the press. The overlay called last
        // never appears, because the consumer before it returns true and ends the round.
        const Log want = c.tap ? Log{"first tap " + std::to_string(int(c.release.x())) + "," +
                                         std::to_string(int(c.release.y())),
                                     "consumer tap " + std::to_string(int(c.release.x())) + "," +
                                         std::to_string(int(c.release.y()))}
                               : Log{};
        EXPECT_EQ(log, want) << c.release.x() << ", " << c.release.y();
    }
    // Any button taps.
    log.clear();
    QTest::mouseClick(&w(), Qt::RightButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_EQ(log, (Log{"first tap 30,40", "consumer tap 30,40"}));
}

// Qt does not support exceptions thrown through its event delivery, so the handler has to catch
// them itself. Reporting must not repeat either, as a broken frame callback would otherwise write
// a line per frame.
TEST_F(MapWindowTest, AnOverlayThatThrowsDoesNotEscapeTheHandlerAndIsLoggedOnce) {
    struct Throwing : qov::OverlayViewControllerDefaultImpl {
        bool onTap(double, double) override { throw std::runtime_error("broken overlay"); }
        void onRenderFrame() override { throw std::runtime_error("broken frame"); }
    } throwing;
    w().addOverlayViewController(&throwing);
    {
        qovtest::QtMessages warnings;
        QTest::mouseClick(&w(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QTest::mouseClick(&w(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        for (int frame = 0; frame < 3; ++frame) w().mapChanged(QNavMap::MapChangeWillStartRenderingFrame);
        const QString all = warnings.lines().join("|");
        // Two taps and three frames throw five times in all, but leave two lines: one for the tap
        // and one for the frame.
        EXPECT_EQ(warnings.lines().size(), 2) << all.toStdString();
        EXPECT_TRUE(all.contains("broken overlay"));
        EXPECT_TRUE(all.contains("broken frame"));
    }
    // Still working afterwards.
    RecordingOverlay next("next", log);
    w().removeOverlayViewController(&throwing);
    w().addOverlayViewController(&next);
    QTest::mouseClick(&w(), Qt::LeftButton, Qt::NoModifier, QPoint(51, 52));
    EXPECT_EQ(log, (Log{"next tap 51,52"}));
}

// ---------------------------------------------------------------------------
// Mouse delegates.

TEST_F(MapWindowTest, MouseDelegatesAreAskedLastAddedFirstAndMayConsume) {
    RecordingDelegate older("older", log), newer("newer", log, qov::MouseEventDelegate::Move);
    RecordingOverlay overlay("overlay", log);
    w().addMouseEventDelegate(&older);
    w().addMouseEventDelegate(&newer);
    w().addOverlayViewController(&overlay);
    const QPointF before = homePixel();
    mouse(w(), QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    mouse(w(), QEvent::MouseMove, {160, 100}, Qt::NoButton, Qt::LeftButton);
    mouse(w(), QEvent::MouseButtonRelease, {101, 101}, Qt::LeftButton, Qt::NoButton);
    // The consumed move neither pans nor records a sample.
    EXPECT_EQ(log, (Log{"newer 0", "older 0", "newer 1", "newer 2", "older 2", "overlay tap 101,101"}));
    EXPECT_NEAR(homePixel().x(), before.x(), 1e-6);
    EXPECT_TRUE(w().panSamples.empty());
    EXPECT_FALSE(w().isMovedByUser());

    // A consumed move leaves lastPos where the last unconsumed one put it.
    newer.consumedKind = -1;
    older.consumedKind = qov::MouseEventDelegate::Move;
    log.clear();
    // If the consumed move to 130 had updated lastPos, the next move to 140 would pan by 10 pixels
    // and not by 40.
    mouse(w(), QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    mouse(w(), QEvent::MouseMove, {130, 100}, Qt::NoButton, Qt::LeftButton); // consumed by older
    older.consumedKind = -1;
    mouse(w(), QEvent::MouseMove, {140, 100}, Qt::NoButton, Qt::LeftButton); // pans 40 from the press
    EXPECT_NEAR(homePixel().x() - before.x(), 40.0, 0.5);
}

TEST_F(MapWindowTest, DoubleClicksZoomUnlessADelegateTakesThePress) {
    const double zoom = map().zoom();
    QTest::mouseDClick(&w(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    // Checked without waiting for an animation, so the zoom must change at once: one level in for
    // the left button, one level out for the right, which brings it back to the start.
    EXPECT_NEAR(map().zoom(), zoom + 1.0, 1e-9);
    EXPECT_TRUE(w().isMovedByUser());
    QTest::mouseDClick(&w(), Qt::RightButton, Qt::NoModifier, QPoint(120, 80));
    EXPECT_NEAR(map().zoom(), zoom, 1e-9);

    RecordingDelegate routeDrawing("route", log, qov::MouseEventDelegate::Press);
    w().addMouseEventDelegate(&routeDrawing);
    // With the press taken by the delegate the zoom has to stay where it was; route drawing can
    // thus use double clicks without the map jumping.
    QTest::mouseDClick(&w(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    EXPECT_NEAR(map().zoom(), zoom, 1e-9);
}

// ---------------------------------------------------------------------------
// Drags and the kinetic pan.

TEST_F(MapWindowTest, ALeftDragPansAtOnceAndMarksTheMapMoved) {
    const QPointF before = homePixel();
    // The map follows the pointer: 60 right and 40 up moves the home pixel by (60, -40).
    drag(w(), {200, 150}, {260, 110});
    const QPointF after = homePixel();
    EXPECT_NEAR(after.x() - before.x(), 60.0, 0.5);
    EXPECT_NEAR(after.y() - before.y(), -40.0, 0.5);
    EXPECT_TRUE(w().isMovedByUser());
    mouse(w(), QEvent::MouseMove, {270, 110}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(listener.calls, (std::vector<std::pair<bool, bool>>{{true, false}})); // told once
}

TEST_F(MapWindowTest, ShiftDragPitchesControlDragRotatesNeitherMarksMoved) {
    // Thirty pixels upwards give thirty degrees of pitch.
    drag(w(), {200, 150}, {200, 120}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_NEAR(map().pitch(), 30.0, 1e-6);
    drag(w(), {200, 150}, {200, 150}, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_NEAR(map().pitch(), 30.0, 1e-6); // no delta, no change

    map().setPitch(0);
    // A quarter turn about the centre (200, 150), clockwise on the screen.
    drag(w(), {300, 150}, {200, 250}, Qt::LeftButton, Qt::ControlModifier);
    const double bearing = map().bearing();
    EXPECT_GT(std::abs(bearing), 1.0);
    // The compass always shows the opposite of the bearing, so that its needle keeps pointing
    // north on the turned map. The test pins this relation and that the map has turned, not the
    // direction or size of the turn.
    EXPECT_NEAR(w().compassButton->rotation(), -bearing, 1e-9);
    EXPECT_NEAR(map().pitch(), 0.0, 1e-9); // Shift wins only when held
    EXPECT_FALSE(w().isMovedByUser());
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(MapWindowTest, OtherButtonsChangeNothingButRecordSamples) {
    const QPointF before = homePixel();
    drag(w(), {200, 150}, {260, 150}, Qt::LeftButton | Qt::RightButton);
    EXPECT_NEAR(homePixel().x(), before.x(), 1e-6);
    // The one sample comes from the move; the press records none. SetUp does not clear panSamples,
    // so the exact count also needs the samples of earlier drags to be gone by now.
    EXPECT_EQ(w().panSamples.size(), 1u);
    EXPECT_FALSE(w().isMovedByUser());
}

TEST_F(MapWindowTest, AFlickContinuesAsAKineticPan) {
    // The clock is set by hand so that the speed of the flick does not depend on how fast the test
    // machine runs. Only the sampling uses it: the animation below goes on while this value stands
    // still.
    qint64 now = 1000000;
    w().setClockForTesting([&] { return now; });
    const QPointF before = homePixel();
    mouse(w(), QEvent::MouseButtonPress, {50, 150}, Qt::LeftButton, Qt::LeftButton);
    // The first move repeats the press position and only supplies a sample. The samples lie at x =
    // 50, 200 and 350 at 0, 50 and 100 ms, a speed of 3000 pixels per second.
    for (int step = 0; step <= 2; ++step) {
        now = 1000000 + step * 50;
        mouse(w(), QEvent::MouseMove, {50.0 + 150 * step, 150}, Qt::NoButton, Qt::LeftButton);
    }
    EXPECT_NEAR(homePixel().x() - before.x(), 300.0, 0.5);
    mouse(w(), QEvent::MouseButtonRelease, {350, 150}, Qt::LeftButton, Qt::NoButton);
    // 300 px in 100 ms: 540 px more, animated over 1.2 s (not at once).
    EXPECT_LT(homePixel().x() - before.x(), 835.0);
    (void)QTest::qWaitFor([&] { return std::abs(homePixel().x() - before.x() - 840.0) < 1.0; }, 4000);
    EXPECT_NEAR(homePixel().x() - before.x(), 840.0, 1.0);
    EXPECT_NEAR(homePixel().y() - before.y(), 0.0, 0.5);

    // A press stops a running pan where it is.
    mouse(w(), QEvent::MouseButtonPress, {50, 150}, Qt::LeftButton, Qt::LeftButton);
    for (int step = 0; step <= 2; ++step) {
        now = 2000000 + step * 50;
        mouse(w(), QEvent::MouseMove, {50.0 + 150 * step, 150}, Qt::NoButton, Qt::LeftButton);
    }
    mouse(w(), QEvent::MouseButtonRelease, {350, 150}, Qt::LeftButton, Qt::NoButton);
    const double released = homePixel().x();
    // Waits until the pan has visibly started, so that the press below meets a running animation
    // and not one that has yet to begin.
    qovtest::waitFor([&] { return homePixel().x() > released + 5.0; }, 4000); // the pan runs
    mouse(w(), QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    const double stopped = homePixel().x();
    qovtest::runFor(400); // nothing may move the stopped pan within the period
    EXPECT_NEAR(homePixel().x(), stopped, 0.5);
    // Left alone, the second flick would end at 840 from the first round plus 300 dragged plus 540
    // of pan, 1680 in all. Staying below 1675 proves that the press cut the pan short.
    EXPECT_LT(stopped - before.x(), 840.0 + 300.0 + 540.0 - 5.0);
}

TEST_F(MapWindowTest, AReleaseLongAfterTheLastMoveDoesNotPan) {
    qint64 now = 5000000;
    w().setClockForTesting([&] { return now; });
    const QPointF before = homePixel();
    mouse(w(), QEvent::MouseButtonPress, {50, 150}, Qt::LeftButton, Qt::LeftButton);
    now += 50;
    mouse(w(), QEvent::MouseMove, {200, 150}, Qt::NoButton, Qt::LeftButton);
    now += 50;
    mouse(w(), QEvent::MouseMove, {350, 150}, Qt::NoButton, Qt::LeftButton);
    // The two moves alone show 150 pixels in 50 ms, enough for a flick. What prevents the pan is
    // the pause of 300 ms before the release: the pointer had come to rest.
    now += 300;
    mouse(w(), QEvent::MouseButtonRelease, {350, 150}, Qt::LeftButton, Qt::NoButton);
    qovtest::runFor(500); // a pan would animate over more than a second
    EXPECT_NEAR(homePixel().x() - before.x(), 300.0, 0.5);
}

// ---------------------------------------------------------------------------
// Wheel, keys, pinch.

TEST_F(MapWindowTest, WheelZoomsAboutThePointer) {
    // Half a zoom level per notch of 120.
    struct Case {
        int delta;
        double levels;
    } cases[] = {{120, 0.5}, {-120, -0.5}, {-240, -1.0}, {360, 1.5}};
    for (const Case& c : cases) {
        map().setCoordinateZoom(home, homeZoom);
        // The pointer lies well off the centre (200, 150), so zooming about the wrong point would
        // show: half a level scales by about 1.41, and about the centre the spot 110 pixels to its
        // left would move by some 46 pixels.
        const QPoint pointer(90, 70);
        const QNav::Coordinate under = map().coordinateForPixel(pointer);
        EXPECT_TRUE(wheel(w(), pointer, QPoint(0, c.delta)));
        EXPECT_NEAR(map().zoom(), homeZoom + c.levels, 1e-6) << c.delta;
        const QPointF stays = map().pixelForCoordinate(under);
        EXPECT_NEAR(stays.x(), pointer.x(), 0.01) << c.delta;
        EXPECT_NEAR(stays.y(), pointer.y(), 0.01) << c.delta;
    }
    EXPECT_TRUE(w().isMovedByUser());
}

TEST_F(MapWindowTest, AHorizontalWheelDoesNothing) {
    // The event is left unaccepted, which lets Qt offer it to a parent widget.
    EXPECT_FALSE(wheel(w(), QPoint(90, 70), QPoint(120, 0)));
    EXPECT_NEAR(map().zoom(), homeZoom, 1e-12);
    EXPECT_FALSE(w().isMovedByUser());
}

TEST_F(MapWindowTest, ABigWheelDeltaZoomsByItsNotchesWithinTheLimit) {
    EXPECT_TRUE(wheel(w(), QPoint(90, 70), QPoint(0, -1200)));
    EXPECT_TRUE(std::isfinite(map().zoom()));
    // Ten notches of half a level make five levels, unless the map's minimum lies higher. The
    // second event asks for 500 levels and has to end exactly at the minimum.
    EXPECT_NEAR(map().zoom(), std::max(homeZoom - 5.0, map().minimumZoom()), 1e-6);
    EXPECT_TRUE(wheel(w(), QPoint(90, 70), QPoint(0, -120000)));
    EXPECT_NEAR(map().zoom(), map().minimumZoom(), 1e-9);
}

TEST_F(MapWindowTest, KeysPanRotatePitchAndZoom) {
    // Arrows move the view, so the map content shifts the other way: Left moves home 100 pixels to
    // the right. Panning and turning mark the map as moved, pitching and zooming do not. Key_A has
    // no effect but is still accepted.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPointF pan;    // home pixel shift after the animation
        double bearing, pitch, zoom;
        bool moved;
    } cases[] = {
        {Qt::Key_Left, Qt::NoModifier, {100, 0}, 0, 0, homeZoom, true},
        {Qt::Key_Right, Qt::NoModifier, {-100, 0}, 0, 0, homeZoom, true},
        {Qt::Key_Up, Qt::NoModifier, {0, 100}, 0, 0, homeZoom, true},
        {Qt::Key_Down, Qt::NoModifier, {0, -100}, 0, 0, homeZoom, true},
        {Qt::Key_Left, Qt::ShiftModifier, {0, 0}, 15, 0, homeZoom, true},
        {Qt::Key_Right, Qt::ShiftModifier, {0, 0}, -15, 0, homeZoom, true},
        {Qt::Key_Up, Qt::ShiftModifier, {0, 0}, 0, 10, homeZoom, false},
        {Qt::Key_Down, Qt::ShiftModifier, {0, 0}, 0, 0, homeZoom, false}, // pitch stays at its floor
        {Qt::Key_Plus, Qt::NoModifier, {0, 0}, 0, 0, homeZoom + 0.25, false},
        {Qt::Key_Minus, Qt::ShiftModifier, {0, 0}, 0, 0, homeZoom - 0.25, false},
        {Qt::Key_A, Qt::NoModifier, {0, 0}, 0, 0, homeZoom, false},
    };
    for (const Case& c : cases) {
        // Called again by hand to give each case a fresh camera and a cleared moved flag, and to
        // cancel the animation of the key before.
        SetUp();
        const QPointF before = homePixel();
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(&w(), &event);
        EXPECT_TRUE(event.isAccepted()) << c.key;
        (void)QTest::qWaitFor([&] { return std::abs((homePixel() - before - c.pan).manhattanLength()) < 0.5; }, 2000);
        EXPECT_NEAR(homePixel().x() - before.x(), c.pan.x(), 0.5) << c.key << " " << c.modifiers;
        EXPECT_NEAR(homePixel().y() - before.y(), c.pan.y(), 0.5) << c.key << " " << c.modifiers;
        // Folds the bearing into -180 to 180, so that a map reporting 345 compares equal to the
        // expected -15.
        const double bearing = std::remainder(map().bearing(), 360.0);
        EXPECT_NEAR(bearing, c.bearing, 1e-6) << c.key << " " << c.modifiers;
        EXPECT_NEAR(map().pitch(), c.pitch, 1e-6) << c.key << " " << c.modifiers;
        EXPECT_NEAR(map().zoom(), c.zoom, 1e-9) << c.key << " " << c.modifiers;
        EXPECT_EQ(w().isMovedByUser(), c.moved) << c.key << " " << c.modifiers;
        if (c.bearing != 0) {
            EXPECT_NEAR(w().compassButton->rotation(), -map().bearing(), 1e-9);
        }
    }
}

TEST_F(MapWindowTest, APinchScalesAndTurnsAboutItsCentreWithoutMarkingMoved) {
    const QPoint centrePixel(120, 90);
    const QNav::Coordinate under = map().coordinateForPixel(centrePixel);
    auto* pinch = new QPinchGesture;
    pinch->setCenterPoint(QPointF(w().mapToGlobal(centrePixel)));
    // A scale factor of 2 is one zoom level. The angle counts as a difference from the last one,
    // 40 - 10 = 30, and turns the bearing the other way, to -30.
    pinch->setScaleFactor(2.0);
    pinch->setLastRotationAngle(10.0);
    pinch->setRotationAngle(40.0);
    pinch->setChangeFlags(QPinchGesture::ScaleFactorChanged | QPinchGesture::RotationAngleChanged);
    // The event only refers to the gesture and does not own it, hence the delete at the end of the
    // test.
    QGestureEvent event(QList<QGesture*>{pinch});
    EXPECT_TRUE(QApplication::sendEvent(&w(), &event));
    EXPECT_NEAR(map().zoom(), homeZoom + 1.0, 1e-9);
    EXPECT_NEAR(std::remainder(map().bearing(), 360.0), -30.0, 1e-6);
    EXPECT_NEAR(w().compassButton->rotation(), -map().bearing(), 1e-9);
    const QPointF stays = map().pixelForCoordinate(under);
    EXPECT_NEAR(stays.x(), centrePixel.x(), 0.01);
    EXPECT_NEAR(stays.y(), centrePixel.y(), 0.01);
    EXPECT_FALSE(w().isMovedByUser());
    delete pinch;
}

// ---------------------------------------------------------------------------
// Context menu, controls, the moved flag, pausing.

TEST_F(MapWindowTest, TheContextMenuGoesToTheLastAddedDelegateThatTakesIt) {
    RecordingMenu mainWindow("main", log, true), route("route", log, true), passive("passive", log, false);
    w().addContextMenuDelegate(&mainWindow);
    w().addContextMenuDelegate(&route);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(33, 44), w().mapToGlobal(QPoint(33, 44)));
    QApplication::sendEvent(&w(), &event);
    EXPECT_EQ(log, (Log{"route menu 33,44"}));
    log.clear();
    // The passive delegate is now the last one added and is asked first, but returns false, so the
    // request goes on to the main one. In the first round route took the menu and main was never
    // asked.
    w().addContextMenuDelegate(&passive);
    w().removeContextMenuDelegate(&route);
    w().dispatchContextMenuEvents(QPoint(5, 6));
    EXPECT_EQ(log, (Log{"passive menu 5,6", "main menu 5,6"}));
}

TEST_F(MapWindowTest, TheCompassTurnsNorthUpAndTellsTheListenerOnce) {
    map().setBearing(40);
    // The bearing was set on the map itself and not through the widget's input, so the button is
    // brought into line by hand.
    w().updateCompass();
    EXPECT_NEAR(w().compassButton->rotation(), -40.0, 1e-9);
    QTest::mouseClick(w().compassButton, Qt::LeftButton);
    EXPECT_NEAR(map().bearing(), 0.0, 1e-9);
    EXPECT_NEAR(w().compassButton->rotation(), 0.0, 1e-9);
    EXPECT_EQ(listener.calls, (std::vector<std::pair<bool, bool>>{{true, true}}));
    map().setBearing(70);
    QTest::mouseClick(w().compassButton, Qt::LeftButton);
    EXPECT_NEAR(map().bearing(), 0.0, 1e-9);
    // The second click turns the map north again, but the moved flag is already true and there is
    // no change to report.
    EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(MapWindowTest, ZoomButtonsStepAQuarterLevelAndStartHidden) {
    EXPECT_FALSE(w().zoomInButton->isVisible());
    EXPECT_FALSE(w().zoomOutButton->isVisible());
    EXPECT_TRUE(w().compassButton->isVisible());
    EXPECT_TRUE(w().zoomInButton->text().isEmpty());
    EXPECT_TRUE(w().zoomInButton->styleSheet().contains("border:1px solid #000000;border-radius:2px;"));
    // click() also works on a hidden button, as long as it is enabled. One step in and two out end
    // at 0.25 - 0.5 = -0.25 levels from the start.
    w().zoomInButton->click();
    EXPECT_NEAR(map().zoom(), homeZoom + 0.25, 1e-9);
    w().zoomOutButton->click();
    w().zoomOutButton->click();
    EXPECT_NEAR(map().zoom(), homeZoom - 0.25, 1e-9);
    EXPECT_FALSE(w().isMovedByUser());
}

TEST_F(MapWindowTest, TheMovedFlagTellsTheListenerOnlyOnChange) {
    w().setMovedByUser(false);
    w().setMovedByUser(true);
    w().setMovedByUser(true);
    w().setMovedByUser(false, true);
    // Of four calls two change the value: the first repeats the false from SetUp, the third
    // repeats true. The second argument reaches the listener as fromCompass.
    EXPECT_EQ(listener.calls, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
}

TEST_F(MapWindowTest, APausedWidgetDrawsNothingUntilResumed) {
    RecordingOverlay overlay("o", log);
    w().addOverlayViewController(&overlay);
    // Frames already on their way are drawn before the pause, and the counter is reset only once
    // the widget is paused, so a late frame cannot be taken for one drawn while paused.
    qovtest::runPending();
    w().paused = true;
    overlay.frames = 0;
    map().setZoom(homeZoom + 1); // the map asks for a frame
    w().update();
    qovtest::runFor(300); // nothing may be drawn while paused within the period
    EXPECT_EQ(overlay.frames, 0);
    w().paused = false;
    w().update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.frames > 0; }, 3000));
}

// Uses a window of its own, since the shared one already has its map. Keys and wheel need the map
// and must cope with its absence; a tap needs only the overlays and is still delivered.
TEST_F(MapWindowTest, InputBeforeTheMapExistsLeavesItAlone) {
    maptest::app();
    MapWindow hidden(QNavMapSettings(), nullptr);
    QSignalSpy created(&hidden, &MapWindow::glInitialized);
    RecordingOverlay overlay("o", log);
    hidden.addOverlayViewController(&overlay);
    QTest::keyClick(&hidden, Qt::Key_Left);
    wheel(hidden, QPoint(5, 5), QPoint(0, 120));
    QTest::mouseClick(&hidden, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
    EXPECT_EQ(hidden.map, nullptr);
    EXPECT_FALSE(hidden.isMovedByUser());
    EXPECT_EQ(log, (Log{"o tap 7,8"}));
    hidden.resize(64, 48);
    hidden.show();
    // The map is made only after the window is shown and its GL context is ready, so the null
    // check above holds until show().
    EXPECT_TRUE(QTest::qWaitFor([&] { return created.count() == 1; }, 10000));
    EXPECT_NE(hidden.map, nullptr);
}

// ---------------------------------------------------------------------------
// Frames.

QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

TEST_F(MapWindowTest, TheFirstFrameOfABackgroundStyle) {
    ASSERT_TRUE(harness->loadStyle(maptest::backgroundStyle("#336699")));
    const QImage frame = harness->grab();
    ASSERT_EQ(frame.size(), w().size() * w().devicePixelRatioF());
    // Saved before the pixels are checked, so that the picture is there to look at when a colour
    // is wrong.
    EXPECT_TRUE(harness->save(frame, "map-window-background.png"));
    for (QPoint p : {QPoint(0, 0), QPoint(200, 150), QPoint(399, 299)}) {
        const QColor c = at(frame, p.x(), p.y());
        EXPECT_EQ(c.name(), QStringLiteral("#336699")) << p.x() << "," << p.y();
    }
}

TEST(MapWindowChart, TheFirstFrameOfTheDemoChart) {
    maptest::MapHarness chart(512, 512);
    ASSERT_TRUE(chart.hasMap());
    chart.map().setCoordinateZoom({54.50, 10.30}, 11);
    ASSERT_TRUE(chart.loadDemoChart());
    const QImage frame = chart.grab();
    EXPECT_TRUE(chart.save(frame, "map-window-demo-chart.png"));
    // Land north of the shore line, depth bands south of it, each in its
    // colour constant of the day style; west and east of the channel, clear
    // of soundings, buoys and labels.
    struct Probe {
        double lat, lon;
        const char* colour;
        const char* what;
    } probes[] = {
        {54.540, 10.232, "#efda9e", "land"},
        {54.5275, 10.372, "#97c7a1", "drying band"},
        {54.520, 10.232, "#73b6ef", "very shallow band"},
        {54.5075, 10.372, "#98c5f2", "medium shallow band"},
        {54.4875, 10.232, "#bad5e1", "medium deep band"},
    };
    for (const Probe& probe : probes) {
        const QPointF p = chart.map().pixelForCoordinate({probe.lat, probe.lon});
        ASSERT_TRUE(frame.rect().contains(p.toPoint())) << probe.what;
        const QColor got = frame.pixelColor(p.toPoint());
        const QColor want(probe.colour);
        // The differences of the three channels are added up, so 9 allows about 3 steps in each:
        // enough for small rounding in the renderer, far too little to confuse two of the bands.
        EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                      std::abs(got.blue() - want.blue()),
                  9)
            << probe.what << ": " << got.name().toStdString() << " at " << p.x() << "," << p.y();
    }
}

// Run twice by CTest: as it is, and on a screen scaled by 1.5, where the
// 801 x 600 widget draws into a framebuffer of 1202 x 900.
TEST(MapWindowHighDpi, TheMapFillsTheWholeFramebuffer) {
    maptest::MapHarness harness(801, 600);
    ASSERT_TRUE(harness.hasMap());
    ASSERT_TRUE(harness.loadStyle(maptest::backgroundStyle("#884422")));
    const qreal ratio = harness.window().devicePixelRatioF();
    const QImage frame = harness.grab();
    EXPECT_TRUE(harness.save(frame, ratio == 1.0 ? "map-window-801x600.png" : "map-window-801x600-scaled.png"));
    ASSERT_EQ(frame.width(), qRound(801 * ratio));
    ASSERT_EQ(frame.height(), qRound(600 * ratio));
    if (ratio == 1.5) {
        // 801 x 1.5 is 1201.5 and rounds up to 1202. A map that cut the width down to 1201 would
        // leave the last column unpainted, which is why the corners at width - 1 and height - 1
        // are probed below.
        EXPECT_EQ(frame.width(), 1202);
        EXPECT_EQ(frame.height(), 900);
    }
    for (QPoint p : {QPoint(0, 0), QPoint(frame.width() - 1, frame.height() - 1), QPoint(frame.width() - 1, 0),
                     QPoint(0, frame.height() - 1)}) {
        EXPECT_EQ(frame.pixelColor(p).name(), QStringLiteral("#884422")) << p.x() << "," << p.y();
    }
}

TEST(CompassButton, DrawsItsImageTurnedAndFittedToTheSmallerSide) {
    maptest::app();
    QWidget parent;
    // Declared after its parent on purpose of order: locals are destroyed in reverse, so the
    // button leaves the parent first and the parent does not try to delete an object on the stack.
    qov::RotatableImageButton compass(QStringLiteral(":compass_icon.png"), &parent);
    ASSERT_FALSE(compass.image().isNull());
    compass.resize(48, 64); // the image fits the 48 pixels of width
    // The north half of the image is red, the south half dark.
    auto redAt = [&](const QImage& picture, int x, int y) {
        const QColor c = picture.pixelColor(x, y);
        return c.red() > 180 && c.green() < 80 && c.blue() < 80;
    };
    const QImage upright = compass.grab().toImage();
    EXPECT_TRUE(redAt(upright, 24, 32 - 12)) << upright.pixelColor(24, 20).name().toStdString();
    EXPECT_FALSE(redAt(upright, 24, 32 + 12));
    // Fitted to the 48 pixels: the arrow's tip lies 4 pixels into the
    // centred 48 x 48 square (y 8 to 56), not beyond it.
    EXPECT_TRUE(redAt(upright, 24, 14));
    // Fitted to the height of 64 instead, the square would start at y = 0 and the tip would lie
    // near 5.3, making this pixel red. With the fit to 48 the tip begins at 8 + 4 = 12, so 9 is
    // clear and 14 is red.
    EXPECT_FALSE(redAt(upright, 24, 9));
    compass.setRotation(180);
    const QImage turned = compass.grab().toImage();
    EXPECT_FALSE(redAt(turned, 24, 32 - 12));
    EXPECT_TRUE(redAt(turned, 24, 32 + 12)) << turned.pixelColor(24, 44).name().toStdString();
    compass.setRotation(-90); // north points left
    const QImage left = compass.grab().toImage();
    // At -90 degrees the image turns anticlockwise, and the red half that was 12 pixels above the
    // centre (24, 32) now lies 12 pixels to its left.
    EXPECT_TRUE(redAt(left, 24 - 12, 32)) << left.pixelColor(12, 32).name().toStdString();
    upright.save(QString::fromStdString(qovtest::outputPath("compass-upright.png")));
    turned.save(QString::fromStdString(qovtest::outputPath("compass-turned.png")));
}

} // namespace
