#pragma once

// What the tests that start seabrim-qt itself share: their program's GUI
// application, whether the machine is free of another copy of the program
// (a second start would be refused), and whether the demo chart is up on a
// screen shot. It needs the launcher's instance guard (launcher_support);
// the launch benchmark, which links no guard, does without it.

#include "chart_colours.hpp"
#include "screen_watch.hpp"

#include "launcher/single_instance_guard.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace qov::test {

// Made on the first call, named after the test program; kept to the end.
inline QGuiApplication& launchTestApplication(const char* programName) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    return *application;
}

// The environment of a tool of the machine's that a test runs (xdotool,
// nm): the test's own less the libraries that a sanitizer run preloads into
// the test program (scripts/run-gl-test.sh), whose leak check would judge the
// tool's memory and change its exit code.
inline QProcessEnvironment toolEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_PRELOAD"));
    return env;
}

// Runs such a tool to its end; true when it exited with 0.
inline bool runTool(const QString& program, const QStringList& arguments, int timeoutMs = 30000) {
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    tool.start(program, arguments);
    return tool.waitForFinished(timeoutMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// False when a copy of the program already runs for this user on the
// storage root (the default one when empty).
inline bool noOtherInstance(const QString& storageRoot = QString()) {
    qov::SingleInstanceGuard guard(qov::instanceKeyFolder(nullptr), qov::instanceKey(storageRoot));
    const bool free = guard.claimInstance();
    guard.releaseInstance();
    return free;
}

// Whether the demo chart's land and deep water show in the style's colours
// on a screen of at least 800 x 600.
inline bool chartIsUp(const QImage& screen, QRgb land, QRgb water) {
    if (screen.width() < 800 || screen.height() < 600) return false;
    return nearColour(screen.pixel(demoLandPixel()), land, 2) && nearColour(screen.pixel(demoWaterPixel()), water, 2);
}

} // namespace qov::test
