#pragma once

// What the diagnostic routines write, caught for a test: their own two
// streams, and the process's standard error for the services that write
// there themselves. Plus a widgets application and a way to answer the
// modal box a routine is about to open.

#include "app/diagnostics/diag_output.hpp"
#include "tests/support/qt_test_helpers.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace diagtest {

inline QApplication& widgetsApp() { return qovtest::widgetsApp("diagnostics_test"); }

using qovtest::waitFor;

inline QStringList linesOf(const std::ostringstream& s) {
    QStringList lines = QString::fromStdString(s.str()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The diagnostic streams of the routines, for the test's life.
struct Captured {
    std::ostringstream out;
    std::ostringstream err;
    Captured() { qov::diag::setDiagnosticStreams(&out, &err); }
    ~Captured() { qov::diag::setDiagnosticStreams(nullptr, nullptr); }
    QStringList outLines() const { return linesOf(out); }
    QStringList errLines() const { return linesOf(err); }
};

// File descriptor 2 into a temporary file until text() is called.
class StderrCapture {
public:
    StderrCapture() {
        file.open();
        std::fflush(stderr);
        saved = ::dup(2);
        ::dup2(file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QString text() {
        restore();
        QFile in(file.fileName());
        in.open(QIODevice::ReadOnly);
        return QString::fromUtf8(in.readAll());
    }

private:
    void restore() {
        if (saved < 0) return;
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    int saved = -1;
};

// Runs `answer` on the next modal widget once it is shown.
using qovtest::whenModalShows;

} // namespace diagtest
