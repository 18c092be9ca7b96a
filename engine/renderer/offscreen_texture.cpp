/*
 * Keeps the GL objects of one drawing target and makes them lazily, so constructing a target needs
 * no GL calls. `bind` does the work: the first call that succeeds creates texture and framebuffer
 * together, later calls only rebind them. `readStillImage` goes through `bind` too, while
 * `getTexture` depends on an earlier one. A moved-from target has lost its `impl` and may only be
 * destroyed or assigned to.
 */
#include "engine/renderer/offscreen_texture.hpp"

#include "engine/gl/context.hpp"

#include <optional>
#include <stdexcept>
#include <utility>

namespace navgl {

class OffscreenTexture::Impl {
public:
    Impl(gl::Context& context_, Size size_, gl::Renderbuffer<gl::RenderbufferType::DepthComponent>* depth_)
        : context(context_), size(size_), depth(depth_) {}

    void bind() {
        if (!framebuffer) {
            // Kept only once its framebuffer is complete: a failed bind
            // leaves no half-made target behind.
            gl::Texture made{size, context.createTexture(size, nullptr, gl::TextureFormat::RGBA, 0)};
            framebuffer = depth ? context.createFramebuffer(made, *depth) : context.createFramebuffer(made);
            texture = std::move(made);
        } else {
            context.bindFramebuffer = framebuffer->framebuffer.get();
        }
        // Set on every bind, not just the first, since drawing elsewhere in between may have left
        // another unit, scissor or viewport in the context.
        context.activeTextureUnit = 0;
        context.scissorTest = false;
        context.viewport = gl::value::Viewport::Type{0, 0, size};
    }

    gl::Context& context;
    const Size size;
    // Filled together with `texture`; while it is empty, `bind` still takes the creating path.
    std::optional<gl::Framebuffer> framebuffer;
    std::optional<gl::Texture> texture;
    // Borrowed, and null for a target without depth.
    gl::Renderbuffer<gl::RenderbufferType::DepthComponent>* depth;
};

OffscreenTexture::OffscreenTexture(gl::Context& context, Size size)
    : impl(std::make_unique<Impl>(context, size, nullptr)) {}

OffscreenTexture::OffscreenTexture(gl::Context& context, Size size,
                                   gl::Renderbuffer<gl::RenderbufferType::DepthComponent>& depth)
    : impl(std::make_unique<Impl>(context, size, &depth)) {}

OffscreenTexture::~OffscreenTexture() = default;
OffscreenTexture::OffscreenTexture(OffscreenTexture&&) noexcept = default;
OffscreenTexture& OffscreenTexture::operator=(OffscreenTexture&&) noexcept = default;

void OffscreenTexture::bind() {
    impl->bind();
}

gl::Texture& OffscreenTexture::getTexture() {
    if (!impl->texture) throw std::logic_error("offscreen texture used before its first bind");
    return *impl->texture;
}

Size OffscreenTexture::getSize() const {
    return impl->size;
}

PremultipliedImage OffscreenTexture::readStillImage() {
    impl->bind();
    return impl->context.readFramebufferImage(impl->size, true);
}

} // namespace navgl
