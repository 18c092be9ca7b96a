// The Qt map API tests need a Qt application on the main thread: the
// throttle rides on its event loop.

#include <QCoreApplication>

#include <gtest/gtest.h>

// Qt 5 itself is not built with the thread sanitizer: the hand-over inside its
// event queue (futex-based locks) is invisible to it. Races reported with a
// Qt frame on either side are therefore not ours to judge.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libQt5Core.so\n";
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
