#include "engine/renderer/offscreen_texture.hpp"

#include "engine/gl/context.hpp"

#include <optional>
#include <stdexcept>

namespace navgl {

class OffscreenTexture::Impl {
public:
    Impl(gl::Context& context_, Size size_, DepthRenderbuffer* depth_)
        : context(context_), size(size_), depth(depth_) {}

    void bind() {
        if (!framebuffer) {
            texture = gl::Texture{size, context.createTexture(size, nullptr, gl::TextureFormat::RGBA, 0)};
            if (depth) {
                framebuffer = context.createFramebuffer(*texture, *depth);
            } else {
                framebuffer = context.createFramebuffer(*texture);
            }
        } else {
            context.bindFramebuffer = framebuffer->framebuffer.get();
        }
        context.activeTextureUnit = 0;
        context.scissorTest = false;
        context.viewport = {0, 0, size};
    }

    gl::Context& context;
    const Size size;
    std::optional<gl::Framebuffer> framebuffer;
    std::optional<gl::Texture> texture;
    DepthRenderbuffer* depth;
};

OffscreenTexture::OffscreenTexture(gl::Context& context, Size size)
    : impl(std::make_unique<Impl>(context, size, nullptr)) {}

OffscreenTexture::OffscreenTexture(gl::Context& context, Size size, DepthRenderbuffer& depth)
    : impl(std::make_unique<Impl>(context, size, &depth)) {}

OffscreenTexture::OffscreenTexture(OffscreenTexture&&) noexcept = default;
OffscreenTexture& OffscreenTexture::operator=(OffscreenTexture&&) noexcept = default;
OffscreenTexture::~OffscreenTexture() = default;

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
    return impl->context.readFramebufferImage(impl->size, true);
}

} // namespace navgl
