/*
 * Gives widget tests a fixture whose SetUp() builds a file-backed store in a temporary folder and
 * installs service callbacks that read their answers from, and count their calls in, one shared
 * Modes object. A test sets flags in Modes, hands FakeHost to a screen, then reads back what was
 * recorded. ModalAnswerer works from its own timer, so it can act while a blocking dialog holds up
 * the test; its answers must therefore be queued before the call that opens the box. TearDown()
 * lets pending events run before it takes the services away.
 */
#pragma once

// The screens' test bench: a fresh storage root and store per test, the
// live-mode services answered by the test, a main window stand-in that
// records what the screens ask of it, and an answerer for the modal boxes,
// prompts and dialogs that a call opens.

#include "app/core/app_options.hpp"
#include "app/core/storage_root.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackscreens/track_view_host.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/wait.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trackui {

struct Box {
    QString title;
    QString text;
    QString kind; // "message", "question", "input", "file" (its text: the folder it opened on)
};

// Answers every modal window as it shows: message boxes with their default
// button, questions with the next queued answer (No when none), text
// prompts with the next queued text (cancelled when none), file dialogs by
// rejecting them. The screens' own window-modal dialogs are left alone.
class ModalAnswerer {
public:
    // exec() blocks its caller in a nested event loop, but timers still fire there, so polling
    // every 5 ms reaches a box that the test itself can't get at. The lambda captures this without
    // a context object; the connection ends with the member timer, so it can't outlive the
    // answerer.
    ModalAnswerer() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }
    // Filled in the order the windows are answered, before each one is closed.
    std::vector<Box> boxes;
    // Used up from the front, one per question: with {true, false} queued, the first box gets Yes,
    // the second No, and a third No because the queue is empty.
    std::deque<bool> questionAnswers;
    // An entry with false cancels one prompt and is used up by it; its text is ignored.
    std::deque<std::pair<bool, QString>> textAnswers; // (accepted, text)

    QStringList titles() const {
        QStringList out;
        for (const Box& b : boxes) out << b.title;
        return out;
    }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        // Progress dialogs are left to the code that drives them and are not recorded. A modal
        // window that matches none of the casts below is likewise left open.
        if (!modal || !modal->isVisible() || qobject_cast<QProgressDialog*>(modal)) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            const bool question = box->icon() == QMessageBox::Question;
            boxes.push_back({box->windowTitle(), box->text(), question ? "question" : "message"});
            if (question) {
                // The front is read before it is popped, and both steps test for an empty deque,
                // since front() and pop_front() are undefined on one.
                const bool yes = !questionAnswers.empty() && questionAnswers.front();
                if (!questionAnswers.empty()) questionAnswers.pop_front();
                const QList<QAbstractButton*> buttons = box->buttons();
                for (QAbstractButton* b : buttons) {
                    // Matching by role rather than by standard button also finds buttons with
                    // their own wording, as long as they were added with YesRole or NoRole.
                    const QMessageBox::ButtonRole role = box->buttonRole(b);
                    if ((yes && role == QMessageBox::YesRole) || (!yes && role == QMessageBox::NoRole)) {
                        b->click();
                        return;
                    }
                }
                // Reached when no button has the wanted role, such as a question offering OK and
                // Cancel; the box must still close or the test would hang in exec().
                box->done(yes ? QMessageBox::Yes : QMessageBox::No);
                return;
            }
            // A box with no default button set is accepted instead, so a plain notice closes too.
            if (box->defaultButton()) box->defaultButton()->click();
            else box->accept();
            return;
        }
        if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            boxes.push_back({input->windowTitle(), input->labelText(), "input"});
            // An empty queue and a queued refusal both reject the prompt, but only the refusal is
            // popped. With (false, "") then (true, "A") queued, the first prompt is cancelled and
            // the second returns A.
            if (textAnswers.empty() || !textAnswers.front().first) {
                if (!textAnswers.empty()) textAnswers.pop_front();
                input->reject();
                return;
            }
            // The text goes in before accept(), which ends the dialog and lets the caller read the
            // value.
            input->setTextValue(textAnswers.front().second);
            textAnswers.pop_front();
            input->accept();
            return;
        }
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            boxes.push_back({dialog->windowTitle(), dialog->directory().absolutePath(), "file"});
            dialog->reject();
        }
    }
    QTimer timer;
};

// The shared wait, letting the dialogs the screens delete later go at each
// turn.
inline bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    return qovtest::waitFor(done, ms, qovtest::Deletes::Flush);
}
using qovtest::runFor;
using qovtest::runPending;

inline QString outputPng(const QString& name) {
    return QString::fromStdString(qovtest::outputPath(name.toStdString()));
}

// Grabs the widget into the test output folder and returns the picture.
inline QImage screenshot(QWidget* widget, const QString& name) {
    // Pending events run first so that changes the test has just made can reach the picture. The
    // returned image does not depend on the file being written.
    runPending();
    const QImage image = widget->grab().toImage();
    image.save(outputPng(name));
    return image;
}

// Whether the pixel at a point differs from the window's background (its
// top-left corner): something was drawn there.
inline bool drawnAt(const QImage& image, int x, int y) {
    // Both points must lie inside the image, and the corner must be plain background. Coordinates
    // are image pixels: at a device pixel ratio of 2, widget point (10, 20) is pixel (20, 40).
    return image.pixel(x, y) != image.pixel(0, 0);
}

struct FakeHost : qov::TrackViewHost {
    std::vector<std::pair<double, double>> centres; // (lat, lon)
    int trackArrays = 0;
    // Keeps the entries of the latest call, while animations counts the calls.
    std::vector<qov::TrackEntrySharedPtr> animated;
    int animations = 0;
    std::vector<bool> overlaySelectFirst;
    std::vector<int> selectedWaypoints;
    // Set by the test alone: startRouteEditing() counts the call but leaves this as it was.
    bool editingOn = false;
    int editingStarted = 0;
    bool editingCollection = false;
    int assistanceStarted = 0;
    // Longitude comes first here, the reverse of centres.
    std::vector<std::tuple<double, double, bool>> anchorCalls;
    int cleared = 0;

    void centerMapOn(double lat, double lon) override { centres.emplace_back(lat, lon); }
    void addSimplifiedTrackArray(std::shared_ptr<std::vector<qov::SimplifiedTrackSharedPtr>>) override { ++trackArrays; }
    void animateTrackEntriesOnMap(const std::vector<qov::TrackEntrySharedPtr>& entries) override {
        ++animations;
        animated = entries;
    }
    void addWayPointsOverlay(qov::PoiCollectionSharedPtr, bool selectFirst, qov::TrackEntrySharedPtr) override {
        overlaySelectFirst.push_back(selectFirst);
    }
    bool selectWaypointInOverlay(int index) override {
        selectedWaypoints.push_back(index);
        // Reports success whatever the index, so a screen never sees a failed selection.
        return true;
    }
    bool isRouteEditingOn() const override { return editingOn; }
    void startRouteEditing(qov::TrackEntrySharedPtr, qov::EditableRouteSharedPtr, bool collection) override {
        ++editingStarted;
        editingCollection = collection;
    }
    void startRouteAssistance(qov::RouteAugmentedWithAssistanceSharedPtr) override { ++assistanceStarted; }
    void anchorAlarmActionBody(double lon, double lat, bool stopOnly) override { anchorCalls.emplace_back(lon, lat, stopOnly); }
    void clearAction() override { ++cleared; }
};

// What the test says about the live modes.
struct Modes {
    bool gpsMissing = false;
    bool routeAssistance = false;
    bool anchorWatch = false;
    bool autoPilot = false;
    int gpsPrompts = 0;
    int autoPilotSettingsOpened = 0;
    int segmentCopies = 0;
};

class TracksUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() skips the test body, but TearDown() still runs.
        ASSERT_TRUE(root.isValid());
        qov::resetDeviceContextForTesting();
        ASSERT_TRUE(qov::prepareDeviceContext(root.path()));
        store = std::make_unique<qov::FileTrackStore>(root.path() + "/importdb");
        auto services = std::make_shared<qov::TrackUiServices>();
        // The callbacks hold raw pointers into the fixture, so they are valid only while it lives,
        // and store must not be replaced while they are installed.
        qov::FileTrackStore* s = store.get();
        Modes* m = &modes;
        services->store = [s]() -> qov::FileTrackStore& { return *s; };
        services->isRouteAssistanceOn = [m] { return m->routeAssistance; };
        services->isAnchorWatchOn = [m] { return m->anchorWatch; };
        services->copyCurrentSegment = [m] { ++m->segmentCopies; };
        services->currentSegmentCopy = [] { return qov::TrackSharedPtr(); };
        services->hasAutoPilotConnection = [m] { return m->autoPilot; };
        services->promptGpsProviderMissing = [m](QWidget*) {
            // Only a missing provider counts as a prompt; a call made while gpsMissing is false
            // returns false and leaves the counter alone.
            if (m->gpsMissing) ++m->gpsPrompts;
            return m->gpsMissing;
        };
        services->openAutoPilotSettings = [m](QWidget*) { ++m->autoPilotSettingsOpened; };
        qov::setTrackUiServices(services);
        // The options are one instance for the whole process, so each test sets these again rather
        // than inherit what the previous test left.
        qov::AppOptions& o = qov::AppOptions::instance();
        o.setDistanceUnit(0);
        o.setFuelUnit(1);
        o.setFuelConsumption(4.0);
        o.setCruisingSpeed(5.0);
        o.setExportToDisk(false);
        o.setEmail(QString());
        window.resize(800, 600);
    }
    void TearDown() override {
        // Queued work runs while the services and the store still exist; after the next call a
        // late handler would find no services.
        runPending();
        qov::setTrackUiServices(nullptr);
        qov::resetDeviceContextForTesting();
    }

    qov::Track line(int points, double lat = 46.0, double lon = -2.0) {
        qov::Track t;
        t.startTime = 1000;
        // line(3) gives latitudes 46.000, 46.001 and 46.002 at one longitude, stamped 1000, 2000
        // and 3000, so the first stamp equals startTime.
        for (int i = 0; i < points; ++i) t.append(qov::TrackPoint(lat + i * 0.001, lon, 1.0f, 1000 + i * 1000, 0, 1));
        return t;
    }
    qov::TrackEntrySharedPtr track(const QString& name, int points) {
        auto e = store->createTrackEntry(name);
        // With zero points the entry is created without a segment, which gives tests an empty
        // track.
        if (points > 0) store->appendTrackSegment(e, line(points), true);
        return e;
    }
    QStringList trackNames() const {
        QStringList names;
        for (const auto& e : store->tracks()) names << e->name();
        return names;
    }

    // Members are destroyed in reverse order, so declaring the folder first keeps it on disk until
    // the store is gone.
    QTemporaryDir root;
    std::unique_ptr<qov::FileTrackStore> store;
    Modes modes;
    FakeHost host;
    QWidget window;
};

} // namespace trackui
