#pragma once

// Starts seabrim-qt on the test's X display with a temporary storage root
// and watches the screen until the first chart frame is up. Used by the
// launch screenshot test and the launch benchmark.

#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace qov::test {

struct LaunchedProgram {
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<QProcess> process;
};

// The program started with QOV_STORAGE_ROOT in a new temporary folder (or
// in `storageRoot` when given: a root an earlier start has set up) and
// QOV_APP_ASSETS_DIR at the source tree's assets. Its standard error goes to
// the test's own unless captureErrors keeps it for readAllStandardError().
LaunchedProgram launchSeabrim(const QString& program, const QString& assets, bool captureErrors = false,
                              const QString& storageRoot = QString());

// The whole screen, in RGB32.
QImage grabScreen();

// Grabs the screen every few milliseconds until `done` accepts a picture or
// the time runs out; the last picture is returned either way.
QImage waitForScreen(const std::function<bool(const QImage&)>& done, int timeoutMs, bool* accepted,
                     const QProcess* process = nullptr);

// Stops the program: SIGTERM, then a kill after a short wait.
void stopProgram(QProcess& process);

// True when the colour is within `tolerance` of the expected one on each channel.
bool nearColour(QRgb actual, QRgb expected, int tolerance);

} // namespace qov::test
