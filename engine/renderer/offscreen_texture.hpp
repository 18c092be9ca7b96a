#pragma once

// A fixed-size drawing target beside the window's framebuffer: an RGBA
// texture attached to a framebuffer of its own, optionally with a depth
// renderbuffer that somebody else owns (and that must have the same size).
// The GL objects are made on the first bind. Render thread only, with the GL
// context current.

#include "engine/base/export.hpp"
#include "engine/gl/resources.hpp"
#include "engine/util/image.hpp"

#include <memory>

namespace navgl {

namespace gl {
class Context;
}

class QOV_EXPORT OffscreenTexture {
public:
    using DepthRenderbuffer = gl::Renderbuffer<gl::RenderbufferType::DepthComponent>;

    OffscreenTexture(gl::Context& context, Size size);
    OffscreenTexture(gl::Context& context, Size size,
                     gl::Renderbuffer<gl::RenderbufferType::DepthComponent>& depth);
    ~OffscreenTexture();
    OffscreenTexture(OffscreenTexture&&) noexcept;
    OffscreenTexture& operator=(OffscreenTexture&&) noexcept;

    // Makes it the drawing target: framebuffer bound, texture unit 0 active,
    // no scissor test, viewport its own size. Throws the context's
    // framebuffer errors ("Renderbuffer size mismatch", "Couldn't create
    // framebuffer: ..."); a failed first bind is retried by the next.
    void bind();
    // Valid after the first bind that succeeded; before it throws
    // std::logic_error (a layer whose bind failed draws nothing with it).
    gl::Texture& getTexture();
    Size getSize() const;
    // Its pixels, top row first (binds it first).
    PremultipliedImage readStillImage();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace navgl
