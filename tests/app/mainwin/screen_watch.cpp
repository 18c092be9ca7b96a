/*
 * Launches the program as a child process, then polls the primary screen until a caller's check
 * accepts a picture or the wait ends. launchSeabrim returns without waiting for the program to
 * come up, so the waiting is left to waitForScreen, and stopProgram ends the process afterwards.
 * The returned LaunchedProgram owns the process and any temporary folder made for it.
 */
#include "screen_watch.hpp"
#include "tests/support/wait.hpp"

#include "engine/util/image_convert.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QScreen>
#include <QThread>

#include <cstdlib>

namespace qov::test {

LaunchedProgram launchSeabrim(const QString& program, const QString& assets, bool captureErrors,
                              const QString& storageRoot) {
    LaunchedProgram launched;
    // With a root given, launched.root stays null and the folder remains the caller's.
    if (storageRoot.isEmpty()) launched.root = std::make_unique<QTemporaryDir>();
    launched.process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOV_STORAGE_ROOT"), storageRoot.isEmpty() ? launched.root->path() : storageRoot);
    env.insert(QStringLiteral("QOV_APP_ASSETS_DIR"), assets);
    launched.process->setProcessEnvironment(env);
    launched.process->setProcessChannelMode(captureErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    launched.process->setStandardOutputFile(QProcess::nullDevice());
    launched.process->start(program, QStringList());
    return launched;
}

QImage grabScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QImage();
    return navgl::util::convertedOnThisThread(screen->grabWindow(0).toImage(), QImage::Format_RGB32);
}

QImage waitForScreen(const std::function<bool(const QImage&)>& done, int timeoutMs, bool* accepted,
                     const QProcess* process) {
    QImage picture;
    bool shown = false;
    qovtest::waitFor(
        [&] {
            picture = grabScreen();
            shown = !picture.isNull() && done(picture);
            // A program that has exited ends the wait early; accepted is then false unless this
            // last picture passed.
            return shown || (process && process->state() == QProcess::NotRunning);
        },
        timeoutMs);
    if (accepted) *accepted = shown;
    return picture;
}

void stopProgram(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool nearColour(QRgb actual, QRgb expected, int tolerance) {
    // The channels are ints, so a difference can be negative before abs; alpha is not compared.
    // With tolerance 8, 250 against 255 passes and 246 fails.
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

} // namespace qov::test
