/*
 * Checks the real driver through Qt, without the engine's own context class: a clear can be read
 * back from a framebuffer object, and alpha textures can be created. GlTestContext supplies the
 * current context that all the GL calls depend on, so it is built before each test.
 */
#include "tests/support/gl_test_context.hpp"
#include "tests/support/png_dump.hpp"

#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <vector>

namespace {

class GlSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = std::make_unique<qovtest::GlTestContext>();
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs without a
        // context.
        ASSERT_TRUE(ctx->error().empty()) << ctx->error();
    }
    std::unique_ptr<qovtest::GlTestContext> ctx;
};

TEST_F(GlSmoke, ClearsFramebufferAndReadsPixelsBack) {
    const int w = 64, h = 48;
    QOpenGLFramebufferObject fbo(w, h);
    ASSERT_TRUE(fbo.isValid());
    ASSERT_TRUE(fbo.bind());
    auto* gl = ctx->gl();
    gl->glViewport(0, 0, w, h);
    gl->glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);

    std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
    gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    // Written before the pixels are compared, so the picture exists even when a comparison fails.
    qovtest::writePngFromGl(qovtest::outputPath("gl_smoke_clear.png"), w, h, pixels.data());

    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i + 0], 255) << "pixel " << i / 4;
        // 0.5 * 255 is 127.5, which a driver may round either way.
        ASSERT_NEAR(pixels[i + 1], 128, 1) << "pixel " << i / 4;
        ASSERT_EQ(pixels[i + 2], 0) << "pixel " << i / 4;
        ASSERT_EQ(pixels[i + 3], 255) << "pixel " << i / 4;
    }
    fbo.release();
}

TEST_F(GlSmoke, AlphaTexturesAreAvailable) {
    auto fmt = ctx->context()->format();
    // The core profile removed GL_ALPHA textures.
    EXPECT_NE(fmt.profile(), QSurfaceFormat::CoreProfile) << "engine needs a compatibility context";

    auto* gl = ctx->gl();
    GLuint tex = 0;
    gl->glGenTextures(1, &tex);
    gl->glBindTexture(GL_TEXTURE_2D, tex);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> alpha(16 * 16, 200);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 16, 16, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glDeleteTextures(1, &tex);
}

} // namespace
