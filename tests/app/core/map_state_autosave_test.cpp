// The running program's saving of the map view: a changed view is written
// once the map has been still for the still time, a view that keeps moving
// at least every moving interval, nothing unchanged or below the saved
// precision, and a failed write is tried again later.

#include "app/core/map_state_autosave.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace qov;

namespace {

PersistentMapState viewAt(double latitude, double longitude, double zoom = 12) {
    PersistentMapState v;
    v.latitude = latitude;
    v.longitude = longitude;
    v.zoom = zoom;
    return v;
}

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "map_state_autosave_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

struct Autosave : ::testing::Test {
    void SetUp() override { app(); }
    std::optional<PersistentMapState> view = viewAt(54.5, 10.3);
    std::vector<std::string> written;
    QString failWith;
    int64_t now = 100000;
    MapStateAutosave::Timing timing() {
        MapStateAutosave::Timing t;
        t.nowMs = [this] { return now; };
        return t;
    }
    std::unique_ptr<MapStateAutosave> make(MapStateAutosave::Timing t) {
        return std::make_unique<MapStateAutosave>([this] { return view; },
                                                  [this](const PersistentMapState& v) {
                                                      if (!failWith.isEmpty()) return failWith;
                                                      written.push_back(v.toXmlText().toStdString());
                                                      return QString();
                                                  },
                                                  std::move(t));
    }
};

} // namespace

TEST_F(Autosave, AChangedViewIsSavedOnceTheMapIsStill) {
    auto saver = make(timing());
    saver->start();
    struct Step {
        const char* what;
        int64_t advanceMs;
        std::optional<PersistentMapState> view;
        size_t written; // saves so far
    };
    const Step steps[] = {
        {"the view at start is the saved one", 5000, viewAt(54.5, 10.3), 0},
        {"moved", 1000, viewAt(54.6, 10.4), 0},
        {"still for under the still time", 2999, viewAt(54.6, 10.4), 0},
        {"still for the still time: saved", 1, viewAt(54.6, 10.4), 1},
        {"and not again while unchanged", 10000, viewAt(54.6, 10.4), 1},
        {"a move below the saved precision writes nothing", 5000, viewAt(54.6000001, 10.4), 1},
        {"no map: nothing read, nothing written", 5000, std::nullopt, 1},
        {"zoomed in", 1000, viewAt(54.6, 10.4, 15), 1},
        {"moved again before the still time", 2000, viewAt(54.7, 10.4, 15), 1},
        {"still time from the last move", 2000, viewAt(54.7, 10.4, 15), 1},
        {"saved", 1000, viewAt(54.7, 10.4, 15), 2},
    };
    for (const Step& s : steps) {
        now += s.advanceMs;
        view = s.view;
        saver->check();
        EXPECT_EQ(written.size(), s.written) << s.what;
    }
    EXPECT_EQ(written.back(), viewAt(54.7, 10.4, 15).toXmlText().toStdString());
}

TEST_F(Autosave, AViewThatKeepsMovingIsSavedEveryMovingInterval) {
    auto saver = make(timing());
    saver->start();
    // A boat followed at 6 knots: the centre moves every second.
    for (int s = 1; s <= 130; ++s) {
        now += 1000;
        view = viewAt(54.5 + s * 0.0001, 10.3);
        saver->check();
    }
    ASSERT_EQ(written.size(), 2u); // at 60 s and 120 s
    EXPECT_EQ(written[0], viewAt(54.5 + 60 * 0.0001, 10.3).toXmlText().toStdString());
}

TEST_F(Autosave, AFailedWriteIsTriedAgainAfterTheStillTime) {
    auto saver = make(timing());
    saver->start();
    failWith = QStringLiteral("Error opening file:/read-only/persstate.db");
    view = viewAt(50, 5);
    for (int i = 0; i < 4; ++i) { // the write fails at the fourth look
        now += 1000;
        saver->check();
    }
    EXPECT_EQ(saver->savesDone(), 0);
    failWith.clear();
    // Not at every look: the next try comes a still time after the failure.
    now += 1000;
    saver->check();
    EXPECT_TRUE(written.empty());
    now += 2000;
    saver->check();
    EXPECT_EQ(written.size(), 1u);
    EXPECT_EQ(saver->savesDone(), 1);
}

TEST_F(Autosave, AViewSavedAtCloseIsNotWrittenAgain) {
    auto saver = make(timing());
    saver->start();
    view = viewAt(51, 6);
    now += 500;
    saver->check();
    saver->noteSaved(*view);
    now += 10000;
    saver->check();
    EXPECT_TRUE(written.empty());
}

// The timer of its own looks at the view: with short times, a change is on
// disk a moment after the map stops, with nothing called by hand.
TEST_F(Autosave, ItsTimerSavesByItself) {
    MapStateAutosave::Timing t;
    t.pollMs = 20;
    t.stillMs = 100;
    auto saver = make(t);
    saver->start();
    EXPECT_TRUE(saver->isRunning());
    view = viewAt(52, 7);
    QElapsedTimer clock;
    clock.start();
    while (written.empty() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(written.size(), 1u);
    saver->stop();
    EXPECT_FALSE(saver->isRunning());
}
