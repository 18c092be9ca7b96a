// The station tests run workers on threads with Qt event loops, which want a
// Qt application on the main thread.

#include <QCoreApplication>

#include <gtest/gtest.h>

extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libQt5Core.so\nrace:libQt5Network.so\nrace:libglib-2.0.so\n";
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
