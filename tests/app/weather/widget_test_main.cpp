// The weather widget tests: a Qt application on the main thread and a fresh
// storage root for the settings object.

#include "app/shell/storage_root.hpp"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid() || !qov::setUpStorageRoot(root.path())) {
        std::fprintf(stderr, "no storage root\n");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
