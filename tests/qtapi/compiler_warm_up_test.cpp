#include "qtapi/compiler_warm_up.hpp"

#include "tests/support/gl_test_context.hpp"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <memory>

namespace {

bool compiles(QOpenGLFunctions& gl) {
    const char* text = "void main() { gl_FragColor = vec4(1.0); }\n";
    const GLuint shader = gl.glCreateShader(GL_FRAGMENT_SHADER);
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    GLint status = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    gl.glDeleteShader(shader);
    return status == GL_TRUE;
}

} // namespace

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
    EXPECT_TRUE(compiles(*gl.gl()));
}
