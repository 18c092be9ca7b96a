#pragma once

// What the main window's test programs share: one application per program,
// waiting on a condition while the event loop runs, and letting it run.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QString>

#include <functional>

namespace qovtest {

inline const QString kWindowAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");

// Made on the first call, named after the program; kept to the end.
inline QApplication& windowTestApplication(const char* programName) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Runs the event loop until the condition holds (true) or the time is up
// (false). With flushDeletes, objects deleted later go at each turn, as
// they would inside a running event loop.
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

inline void settle(int ms = 50) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace qovtest
