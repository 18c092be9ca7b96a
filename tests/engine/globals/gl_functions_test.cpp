/*
 * Runs the engine's table of GL functions against a real context and compares the outcome with
 * what Qt's own functions and context report. The fixture gives each test a fresh current context,
 * which the calls need before they can do anything. The special rule under test is that binding
 * framebuffer 0 means the context's default framebuffer, which a widget with its own framebuffer
 * object makes visible.
 */
#include "engine/globals/gl_functions.hpp"

#include "tests/support/gl_test_context.hpp"

#include <QApplication>
#include <QOpenGLWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace ngl = navgl::gl;

// Widgets need a QApplication; create it before the test context asks for a
// QGuiApplication.
void ensureApplication() {
    // QApplication keeps a reference to argc and uses argv for its whole life, so these are
    // static. The application is never deleted, and later calls find the instance and do nothing.
    static int argc = 1;
    static char name[] = "qov-globals-gl-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

class GlFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ctx = std::make_unique<qovtest::GlTestContext>();
        // A fatal failure in SetUp makes gtest skip the test body, so no GL call runs without a
        // context.
        ASSERT_TRUE(ctx->error().empty()) << ctx->error();
    }
    std::unique_ptr<qovtest::GlTestContext> ctx;
};

GLint boundFramebuffer() {
    // Starts at a value no binding can have, so a query that writes nothing shows up in the
    // comparison.
    GLint name = -1;
    ngl::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

TEST_F(GlFunctions, KnowsWhetherAContextIsCurrent) {
    EXPECT_TRUE(ngl::hasCurrentContext());
    bool onOtherThread = true;
    // A context is current per thread, so a new thread has none. The flag starts true to prove the
    // call wrote it, and join() makes reading it afterwards race-free.
    std::thread([&] { onOtherThread = ngl::hasCurrentContext(); }).join();
    EXPECT_FALSE(onOtherThread);
}

TEST_F(GlFunctions, ForwardsToTheCurrentContext) {
    // Compares the two pointers, not the text: both calls must reach the same driver string.
    EXPECT_EQ(ngl::glGetString(GL_VERSION), ctx->gl()->glGetString(GL_VERSION));

    const int w = 16, h = 8;
    GLuint texture = 0, framebuffer = 0;
    ngl::glGenTextures(1, &texture);
    ngl::glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps, but just level 0 is uploaded; GL_NEAREST keeps
    // the texture complete.
    ngl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    ngl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // glIsTexture is true once a name has been bound, not when it is merely generated.
    EXPECT_TRUE(ctx->gl()->glIsTexture(texture)) << "made through the engine table, seen by Qt's";

    ngl::glGenFramebuffers(1, &framebuffer);
    ngl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    EXPECT_EQ(boundFramebuffer(), GLint(framebuffer)) << "other names bind unchanged";
    ngl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(ngl::glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    ngl::glViewport(0, 0, w, h);
    ngl::glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    ngl::glClear(GL_COLOR_BUFFER_BIT);
    // Zero-filled, so a read that writes nothing fails on the green and alpha bytes. A row is 16 *
    // 4 = 64 bytes, a multiple of the default pack alignment of 4, so rows have no padding.
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
    ngl::glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(ngl::glGetError(), GLenum(GL_NO_ERROR));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i + 0], 0) << i / 4;
        ASSERT_EQ(pixels[i + 1], 255) << i / 4;
        ASSERT_EQ(pixels[i + 2], 0) << i / 4;
        ASSERT_EQ(pixels[i + 3], 255) << i / 4;
    }

    ngl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(boundFramebuffer(), GLint(ctx->context()->defaultFramebufferObject()));
    // The framebuffer goes first, so nothing still refers to the texture when it is deleted and
    // its name stops being valid at once.
    ngl::glDeleteFramebuffers(1, &framebuffer);
    ngl::glDeleteTextures(1, &texture);
    EXPECT_FALSE(ctx->gl()->glIsTexture(texture));
}

TEST_F(GlFunctions, CompilesAndLinksAProgram) {
    const char* vertex = "attribute vec2 a_pos; void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }";
    const char* fragment = "uniform vec4 u_color; void main() { gl_FragColor = u_color; }";
    // Uses EXPECT because the ASSERT macros return without a value, which a lambda returning the
    // shader name can't do.
    auto compile = [](GLenum type, const char* source) {
        const GLuint shader = ngl::glCreateShader(type);
        ngl::glShaderSource(shader, 1, &source, nullptr);
        ngl::glCompileShader(shader);
        GLint ok = 0;
        ngl::glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        EXPECT_EQ(ok, GL_TRUE);
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    const GLuint program = ngl::glCreateProgram();
    ngl::glAttachShader(program, vs);
    ngl::glAttachShader(program, fs);
    // Attribute locations take effect at link time, so this has to come before glLinkProgram.
    ngl::glBindAttribLocation(program, 3, "a_pos");
    ngl::glLinkProgram(program);
    GLint linked = 0;
    ngl::glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    EXPECT_EQ(ngl::glGetAttribLocation(program, "a_pos"), 3);
    // The driver picks uniform locations, so the test asks for no more than a valid one; -1 would
    // mean the name is not an active uniform.
    EXPECT_GE(ngl::glGetUniformLocation(program, "u_color"), 0);
    GLsizei count = 0;
    // Room for more than the two expected shaders, so a surplus one would show in count.
    GLuint attached[4] = {};
    ngl::glGetAttachedShaders(program, 4, &count, attached);
    EXPECT_EQ(count, 2);
    ngl::glDeleteProgram(program);
    ngl::glDeleteShader(vs);
    ngl::glDeleteShader(fs);
    EXPECT_EQ(ngl::glGetError(), GLenum(GL_NO_ERROR));
}

// Inside a widget's paint the context's default framebuffer is the widget's
// own framebuffer object, not 0.
class ProbeWidget : public QOpenGLWidget {
public:
    // The starting values are ones a successful paint replaces, so a paint that never ran can't
    // pass for a good result.
    GLuint defaultFbo = 0;
    GLint boundAfterZero = -1;
    bool painted = false;

protected:
    void paintGL() override {
        painted = true;
        defaultFbo = context()->defaultFramebufferObject();
        GLuint other = 0;
        ngl::glGenFramebuffers(1, &other);
        // Another framebuffer is bound first so that binding 0 has something to change. Otherwise
        // the widget's framebuffer, already bound on entry, would satisfy the check by itself.
        ngl::glBindFramebuffer(GL_FRAMEBUFFER, other);
        ngl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        boundAfterZero = boundFramebuffer();
        ngl::glDeleteFramebuffers(1, &other);
        ngl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

// Needs no fixture context, since the widget brings its own and makes it current for paintGL.
TEST(GlFunctionsInWidget, FramebufferZeroIsTheDefaultFramebuffer) {
    ensureApplication();
    ProbeWidget widget;
    widget.resize(32, 32);
    widget.show();
    QCoreApplication::processEvents();
    // Grabbing asks the widget to render, in case the event loop delivered no paint. The image
    // itself is not used.
    const QImage image = widget.grabFramebuffer();
    ASSERT_TRUE(widget.painted) << "the widget never painted";
    // If the default framebuffer were 0, the next comparison would hold even without any
    // translation of 0.
    ASSERT_NE(widget.defaultFbo, 0u);
    EXPECT_EQ(widget.boundAfterZero, GLint(widget.defaultFbo));
    (void)image;
}

} // namespace
