// The offscreen texture on the recording fake GL: lazy creation, rebinding,
// its own viewport, a shared depth buffer and a depth buffer of the wrong
// size.

#include "engine/gl/context.hpp"
#include "engine/renderer/offscreen_texture.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <gtest/gtest.h>

using namespace navgl;

namespace {

class OffscreenTextureTest : public qovtest::FakeContextTest {
protected:
    // Counts the logged GL calls that start with the prefix, without clearing the log, so several
    // counts can look at the same bind. Callers include the opening bracket to match one whole
    // function name: "glTexImage2D(" does not match glTexImage2DMultisample.
    std::size_t count(const std::string& prefix) { return qovtest::fakeGl().callsNamed(prefix).size(); }
};

} // namespace

TEST_F(OffscreenTextureTest, TheFirstBindMakesTheObjectsLaterBindsOnlyRebind) {
    context->viewport = {0, 0, {800, 600}};
    context->scissorTest = true;
    // Empties the log of whatever the two state changes above sent, so the emptiness check below
    // sees the constructor alone.
    calls();
    OffscreenTexture texture(*context, {64, 32});
    EXPECT_TRUE(calls().empty()) << "construction does no GL work";

    texture.bind();
    EXPECT_EQ(count("glGenTextures("), 1u);
    EXPECT_EQ(count("glGenFramebuffers("), 1u);
    EXPECT_EQ(context->viewport.getCurrentValue().size, (Size{64, 32}));
    EXPECT_FALSE(context->scissorTest.getCurrentValue());
    EXPECT_EQ(context->activeTextureUnit.getCurrentValue(), 0u);
    const uint32_t framebuffer = context->bindFramebuffer.getCurrentValue();
    EXPECT_NE(framebuffer, 0u);
    calls();

    // Moves off the texture's framebuffer and viewport first, so that the single glBindFramebuffer
    // and the 64 x 32 viewport checked below can only come from the second bind.
    context->bindFramebuffer = 0;
    context->viewport = {0, 0, {800, 600}};
    calls();
    texture.bind();
    EXPECT_EQ(count("glGenTextures("), 0u);
    EXPECT_EQ(count("glGenFramebuffers("), 0u);
    EXPECT_EQ(count("glBindFramebuffer("), 1u);
    EXPECT_EQ(context->bindFramebuffer.getCurrentValue(), framebuffer);
    EXPECT_EQ(context->viewport.getCurrentValue().size, (Size{64, 32}));
    EXPECT_EQ(texture.getTexture().size, (Size{64, 32}));
}

TEST_F(OffscreenTextureTest, TwoTexturesShareOneDepthBuffer) {
    auto depth = context->createRenderbuffer<gl::RenderbufferType::DepthComponent>({64, 64});
    // The arguments are GL's framebuffer target, depth attachment and renderbuffer target, then
    // the id of the shared buffer. Finding this exact text twice shows that both binds attach the
    // same depth buffer.
    const std::string attach =
        "glFramebufferRenderbuffer(0x8D40, 0x8D00, 0x8D41, " + std::to_string(depth.renderbuffer.get()) + ")";
    OffscreenTexture a(*context, {64, 64}, depth);
    OffscreenTexture b(*context, {64, 64}, depth);
    calls();
    a.bind();
    b.bind();
    EXPECT_EQ(qovtest::fakeGl().callsNamed("glFramebufferRenderbuffer("), (std::vector<std::string>{attach, attach}));
    EXPECT_NE(a.getTexture().texture.get(), b.getTexture().texture.get());
}

TEST_F(OffscreenTextureTest, ADepthBufferOfAnotherSizeFailsAndTheNextBindTriesAgain) {
    auto depth = context->createRenderbuffer<gl::RenderbufferType::DepthComponent>({32, 32});
    OffscreenTexture texture(*context, {64, 64}, depth);
    // The second round shows that a failed bind is not remembered as done: it has to throw again,
    // not rebind a half-made framebuffer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Clears the log each round; otherwise the second round would count two glTexImage2D calls
        // instead of one.
        calls();
        try {
            texture.bind();
            ADD_FAILURE() << "bound with a depth buffer of another size";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Renderbuffer size mismatch");
        }
        // A new texture each time (its id may come from the context's pool).
        EXPECT_EQ(count("glTexImage2D("), 1u) << "attempt " << attempt;
        EXPECT_THROW(texture.getTexture(), std::logic_error) << "no texture without a framebuffer";
    }
}

TEST_F(OffscreenTextureTest, TheTextureIsRefusedBeforeTheFirstBind) {
    OffscreenTexture texture(*context, {16, 16});
    // The early request must only throw: the same object still binds and hands out its texture
    // afterwards.
    EXPECT_THROW(texture.getTexture(), std::logic_error);
    texture.bind();
    EXPECT_EQ(texture.getTexture().size, (Size{16, 16}));
}
