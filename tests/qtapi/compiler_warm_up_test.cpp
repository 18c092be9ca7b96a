#include "qtapi/compiler_warm_up.hpp"

#include "tests/support/gl_test_context.hpp"

#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <memory>

// Its own process: nothing else here makes a map that would take the
// process's one warm-up first.
TEST(CompilerWarmUpTest, StartsOncePerProcessWithAContextCurrentAndLeavesThatContextAsItWas) {
    qovtest::guiApp();
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    // Nothing to take the format from: no warm-up, and the process's one is
    // still to be had.
    EXPECT_EQ(navglh::CompilerWarmUp::startOnce(), nullptr);

    qovtest::GlTestContext gl;
    ASSERT_TRUE(gl.error().empty()) << gl.error();
    std::unique_ptr<navglh::CompilerWarmUp> warmUp = navglh::CompilerWarmUp::startOnce();
    ASSERT_NE(warmUp, nullptr);
    EXPECT_TRUE(warmUp->compiled());
    EXPECT_EQ(QOpenGLContext::currentContext(), gl.context());
    EXPECT_EQ(navglh::CompilerWarmUp::startOnce(), nullptr) << "a second warm-up in one process";

    // Its context goes while the caller's is current; the caller's compiles
    // on.
    warmUp.reset();
    EXPECT_EQ(QOpenGLContext::currentContext(), gl.context());
    EXPECT_TRUE(navglh::compileShader(*gl.gl(), GL_FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0); }\n"));
}
