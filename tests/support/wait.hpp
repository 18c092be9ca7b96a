#pragma once

// Waiting in tests. A test waits for what it expects to happen: a condition
// (a request count, a file, a widget's state), a signal, an object's
// destruction. Every wait turns the calling thread's event loop, and with it
// the engine's run loops that ride on it, until that happens or its time-out
// passes, and says which (SignalCounter::hold alone keeps the loop still);
// none of them sleeps for a fixed time.
//
//     ASSERT_TRUE(qovtest::waitFor([&] { return server.requestCount("/x") == 2; }));
//     ASSERT_TRUE(qovtest::waitForSignal(reply, &QNetworkReply::finished));
//     qovtest::SignalCounter saved(util, &Util::finished); util->save(); ASSERT_TRUE(saved.wait());
//     qovtest::SignalCounter sent(worker, &Worker::step); ASSERT_TRUE(sent.hold(3)); // the loop stands still
//     ASSERT_TRUE(qovtest::waitForDestroyed(worker));
//     qovtest::WorkerWatch<ChartSearcher> searchers; ... ASSERT_TRUE(searchers.waitUntilDestroyed(1));
//
// A check that nothing happens within a period holds the loop for that
// period with `runFor`, after it has waited for whatever would have made the
// thing happen (the reply that would carry it, a later event).
//
// Only Qt Core is used, so engine, tide and application tests share it.

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace qovtest {

// The time-out of a wait that names none: long enough for a loaded machine
// or a sanitizer build, and only ever reached when a test fails.
constexpr int kWaitMs = 20000;

// Whether the objects deleted later (deleteLater) go at each turn of a wait,
// as they would inside a running event loop. A test's own code runs outside
// any event loop, where Qt keeps them otherwise.
enum class Deletes { Keep, Flush };

namespace detail {

// One turn of the calling thread's event loop. It blocks until an event
// arrives or the next tick, so a wait on a condition another thread sets
// is seen within a tick without spinning.
inline void turn(Deletes deletes) {
    if (QAbstractEventDispatcher::instance(QThread::currentThread())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } else {
        QThread::msleep(1); // no event loop on this thread: only other threads can end the wait
    }
    if (deletes == Deletes::Flush) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Wakes the blocking turns above every few milliseconds while it lives.
class Ticker {
public:
    Ticker() {
        if (!QAbstractEventDispatcher::instance(QThread::currentThread())) return;
        timer.setInterval(2);
        timer.start();
    }

private:
    QTimer timer;
};

} // namespace detail

// Turns the event loop until `condition` holds; false when it still does not
// after `timeoutMs`.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs,
                    Deletes deletes = Deletes::Keep) {
    const QDeadlineTimer deadline(timeoutMs);
    detail::Ticker ticker;
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        detail::turn(deletes);
    }
    return true;
}

inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                    Deletes deletes = Deletes::Keep) {
    return waitFor(condition, int(timeout.count()), deletes);
}

// Counts the emissions of a signal (from any thread) from its making on,
// for a wait on a signal that a call may emit before the wait begins:
//
//     qovtest::SignalCounter saved(runner, &TrackStoreOperationUtil::onOperationFinish);
//     controller->saveRoute(0);
//     ASSERT_TRUE(saved.wait());
class SignalCounter {
public:
    template <class Sender, class Signal>
    SignalCounter(const Sender* sender, Signal signal) : state(std::make_shared<State>()) {
        connection = QObject::connect(sender, signal, [shared = state] {
            {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                ++shared->emitted;
            }
            shared->arrived.notify_all();
        });
    }
    ~SignalCounter() { QObject::disconnect(connection); }
    SignalCounter(const SignalCounter&) = delete;
    SignalCounter& operator=(const SignalCounter&) = delete;

    int count() const { return state->emitted.load(); }
    // Turns the event loop until the signal has come `times` times in all.
    bool wait(int times = 1, int timeoutMs = kWaitMs) const {
        return waitFor([this, times] { return state->emitted.load() >= times; }, timeoutMs);
    }
    // Blocks the calling thread, its event loop standing still, until the
    // signal has come `times` times in all from another thread; false after
    // `timeoutMs`. For a test that needs what that thread queues here to pile
    // up unhandled (steps posted that nobody has taken yet).
    bool hold(int times, int timeoutMs = kWaitMs) const {
        std::unique_lock<std::mutex> lock(state->mutex);
        return state->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [this, times] { return state->emitted.load() >= times; });
    }

private:
    struct State {
        std::atomic<int> emitted{0};
        std::mutex mutex;
        std::condition_variable arrived;
    };
    std::shared_ptr<State> state;
    QMetaObject::Connection connection;
};

// Turns the event loop until `sender` emits `signal` after this call; false
// after `timeoutMs`. A signal the caller's last call may already have
// emitted is waited for with a SignalCounter made before that call.
template <class Sender, class Signal>
bool waitForSignal(const Sender* sender, Signal signal, int timeoutMs = kWaitMs) {
    const SignalCounter counter(sender, signal);
    return counter.wait(1, timeoutMs);
}

// Turns the event loop, deleting what is deleted later at each turn, until
// `object` is destroyed; false after `timeoutMs`.
inline bool waitForDestroyed(const QObject* object, int timeoutMs = kWaitMs) {
    if (!object) return true;
    auto gone = std::make_shared<std::atomic<bool>>(false);
    const QMetaObject::Connection connection =
        QObject::connect(object, &QObject::destroyed, [gone] { gone->store(true); });
    const bool destroyed = waitFor([&] { return gone->load(); }, timeoutMs, Deletes::Flush);
    if (!destroyed) QObject::disconnect(connection);
    return destroyed;
}

// Runs the work already queued on this thread's event loop (posted events,
// due timers) and the work that queues in turn, until the loop has nothing
// left to do; it stops after `limitMs` when the work keeps coming (a map
// that keeps drawing). Nothing that is still to arrive from another thread
// or the network is waited for: wait for that with waitFor.
inline void runPending(int limitMs = 2000, Deletes deletes = Deletes::Keep) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (!dispatcher) return;
    const QDeadlineTimer deadline(limitMs);
    bool worked = true;
    while (worked && !deadline.hasExpired()) {
        worked = dispatcher->processEvents(QEventLoop::AllEvents);
        if (deletes == Deletes::Flush) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Watches, from its making on, the objects of class T that move to a thread
// of their own (workers: the application sees their ThreadChange event
// while they still live on this thread) and counts those destroyed since,
// on whatever thread. For a wait on a worker that the code under test makes
// and deletes itself, leaving the test no handle on it:
//
//     qovtest::WorkerWatch<ChartSearcher> searchers;
//     util.search(text);
//     ASSERT_TRUE(searchers.waitUntilDestroyed(1));
template <class T>
class WorkerWatch : public QObject {
public:
    WorkerWatch() {
        if (!QCoreApplication::instance()) throw std::logic_error("a WorkerWatch needs the application");
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WorkerWatch() override {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    }

    int moved() const { return state->moved.load(); }
    int destroyed() const { return state->destroyed.load(); }
    bool waitUntilDestroyed(int count, int timeoutMs = kWaitMs) const {
        return waitFor([this, count] { return state->destroyed.load() >= count; }, timeoutMs, Deletes::Flush);
    }
    // Until every worker seen so far is gone (true at once when none was).
    // A worker deleted later on its own thread goes as that thread ends,
    // after its finished(): once it is gone, nothing of the job runs on.
    bool waitUntilAllDestroyed(int timeoutMs = kWaitMs) const {
        return waitFor([this] { return state->destroyed.load() >= state->moved.load(); }, timeoutMs, Deletes::Flush);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::ThreadChange && qobject_cast<T*>(object) &&
            !object->property(seen.constData()).toBool()) {
            object->setProperty(seen.constData(), true);
            ++state->moved;
            QObject::connect(object, &QObject::destroyed, [watched = state] { ++watched->destroyed; });
        }
        return false;
    }

private:
    struct State {
        std::atomic<int> moved{0};
        std::atomic<int> destroyed{0};
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    // Marks a worker counted (by this watch): one that moves again is not
    // counted twice.
    const QByteArray seen = "qovtestWorkerWatch" + QByteArray::number(quintptr(this));
};

// Holds the event loop for `ms` milliseconds: only for a check that nothing
// happens within a period, once what would make it happen has been waited
// for.
inline void runFor(int ms, Deletes deletes = Deletes::Keep) {
    waitFor([] { return false; }, ms, deletes);
}

inline void runFor(std::chrono::milliseconds period, Deletes deletes = Deletes::Keep) {
    runFor(int(period.count()), deletes);
}

} // namespace qovtest
