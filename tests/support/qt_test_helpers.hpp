#pragma once

// Small helpers of widget tests: the one application of a test program, the
// waits of tests/support/wait.hpp, and an answer for the modal box a call is
// about to open.

#include "tests/support/wait.hpp"

#include <QApplication>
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
