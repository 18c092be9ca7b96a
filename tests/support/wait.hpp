#pragma once

// Waiting in tests. A test waits for what it expects to happen: a condition
// (a request count, a file, a widget's state), a signal, an object's
// destruction. Every wait turns the calling thread's event loop, and with it
// the engine's run loops that ride on it, until that happens or its time-out
// passes, and says which; none of them sleeps for a fixed time.
//
//     ASSERT_TRUE(qovtest::waitFor([&] { return server.requestCount("/x") == 2; }));
//     ASSERT_TRUE(qovtest::waitForSignal(reply, &QNetworkReply::finished));
//     ASSERT_TRUE(qovtest::waitForDestroyed(worker));
//
// A check that nothing happens within a period holds the loop for that
// period with `runFor`, after it has waited for whatever would have made the
// thing happen (the reply that would carry it, a later event).
//
// Only Qt Core is used, so engine, tide and application tests share it.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace qovtest {

// The time-out of a wait that names none: long enough for a loaded machine
// or a sanitizer build, and only ever reached when a test fails.
constexpr int kWaitMs = 10000;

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

// Turns the event loop until `sender` emits `signal` (from any thread) after
// this call; false after `timeoutMs`. `alreadyDone`, when given, ends the
// wait at once if it holds: what the signal announces may have come before.
template <class Sender, class Signal>
bool waitForSignal(const Sender* sender, Signal signal, int timeoutMs = kWaitMs,
                   const std::function<bool()>& alreadyDone = {}) {
    auto fired = std::make_shared<std::atomic<bool>>(false);
    const QMetaObject::Connection connection =
        QObject::connect(sender, signal, [fired] { fired->store(true); });
    const bool seen = waitFor([&] { return fired->load() || (alreadyDone && alreadyDone()); }, timeoutMs);
    QObject::disconnect(connection);
    return seen;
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
