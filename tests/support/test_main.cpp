// The one main of the test programs that need a Qt application on the main
// thread: network replies, run loops of the default kind, timers and widgets
// ride on its event loop. A program chooses what it needs in its qov_test
// call (cmake/QovHelpers.cmake), which sets these:
//
//   QOV_TEST_MAIN_APP        0 a core application, 1 a widgets application,
//                            2 a GUI application (offscreen GL surfaces)
//   QOV_TEST_MAIN_OFFSCREEN  no display of its own unless QT_QPA_PLATFORM says
//                            otherwise: the tests list and run the same everywhere
//   QOV_TEST_MAIN_OWN_HOME   a home folder of its own (exports go to its
//                            Downloads folder, settings to its .config)
//   QOV_TEST_MAIN_STORAGE_ROOT  a fresh storage root for the settings object
//   QOV_TEST_MAIN_TSAN       1: Qt Core's races are not reported; 2: neither
//                            are Qt Network's and GLib's (below)

#if QOV_TEST_MAIN_APP == 1
#include <QApplication>
#elif QOV_TEST_MAIN_APP == 2
#include <QGuiApplication>
#else
#include <QCoreApplication>
#endif
#if defined(QOV_TEST_MAIN_OWN_HOME) || defined(QOV_TEST_MAIN_STORAGE_ROOT)
#include <QTemporaryDir>
#endif
#ifdef QOV_TEST_MAIN_STORAGE_ROOT
#include "app/core/storage_root.hpp"
#endif

#include <gtest/gtest.h>

#include <cstdio>

#if defined(QOV_TEST_MAIN_TSAN) && QOV_TEST_MAIN_TSAN > 0
// Qt 5 itself is not built with the thread sanitizer: the hand-over inside its
// event queue (futex-based locks) is invisible to it. Races reported with a
// Qt frame on either side are therefore not ours to judge; with 2, the same
// holds for Qt's network thread and for GLib's event loop underneath Qt.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
#if QOV_TEST_MAIN_TSAN == 1
    return "race:libQt5Core.so\n";
#else
    return "race:libQt5Core.so\nrace:libQt5Network.so\nrace:libglib-2.0.so\n";
#endif
}
#endif

int main(int argc, char** argv) {
#ifdef QOV_TEST_MAIN_OFFSCREEN
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
#ifdef QOV_TEST_MAIN_OWN_HOME
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
#endif
#if QOV_TEST_MAIN_APP == 1
    QApplication app(argc, argv);
#elif QOV_TEST_MAIN_APP == 2
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
#ifdef QOV_TEST_MAIN_STORAGE_ROOT
    QTemporaryDir root;
    if (!root.isValid() || !qov::setUpStorageRoot(root.path())) {
        std::fprintf(stderr, "no storage root\n");
        return 1;
    }
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
