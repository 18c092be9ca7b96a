#pragma once

// Small helpers of widget tests: the one application of a test program, a
// wait that keeps the event loop turning, and an answer for the modal box a
// call is about to open.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qovtest {

// The program's widgets application, made on first use under `name`.
inline QApplication& widgetsApp(const char* name) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Turns the event loop until `condition` holds; false after `timeoutMs`.
// With flushDeletes, objects deleted later go at each turn, as they would
// inside a running event loop.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs, bool flushDeletes = false) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (flushDeletes) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Turns the event loop for `ms` milliseconds.
inline void settle(int ms = 50) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs `answer` on the next modal widget once it is shown.
// With `accept`, only a modal widget it accepts is answered: a dialog that
// is already modal when the awaited box is still to come is passed over.
inline void whenModalShows(std::function<void(QWidget*)> answer, std::function<bool(QWidget*)> accept = {}) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, accept] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (accept && !accept(modal)) return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

} // namespace qovtest
