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

namespace qov::test {

// Made on the first call, named after the test program; kept to the end.
inline QGuiApplication& launchTestApplication(const char* programName) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    return *application;
}

// False when a copy of the program already runs on this machine.
inline bool noOtherInstance() {
    qov::SingleInstanceGuard guard(qov::defaultInstanceKey());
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
