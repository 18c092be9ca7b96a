// The map object tests need a Qt GUI application on the main thread: the
// offscreen GL surface and the engine's run loop ride on it.

#include "tests/support/gl_test_context.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qovtest::guiApp();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
