#pragma once

// A drawing target of a fixed size beside the window's framebuffer: an RGBA
// colour texture on a framebuffer of its own, optionally with a depth
// renderbuffer that somebody else owns (and that must be of the same size).
// The GL objects are made on the first bind; construction does no GL work.
// There is no resize: a caller that needs another size makes a new one.
// Render thread only, with the GL context current.

#include "engine/base/export.hpp"
#include "engine/gl/resources.hpp"
#include "engine/util/image.hpp"
#include "engine/util/size.hpp"

#include <memory>

namespace navgl {

namespace gl {
class Context;
}

class QOV_EXPORT OffscreenTexture {
public:
    using DepthRenderbuffer = gl::Renderbuffer<gl::RenderbufferType::DepthComponent>;

    OffscreenTexture(gl::Context&, Size size);
    OffscreenTexture(gl::Context&, Size size, DepthRenderbuffer& depth);
    OffscreenTexture(OffscreenTexture&&) noexcept;
    OffscreenTexture& operator=(OffscreenTexture&&) noexcept;
    ~OffscreenTexture();

    // Makes the texture the drawing target: its framebuffer (made on the
    // first call), texture unit 0, no scissor test, a viewport of its size.
    // Framebuffer failures ("Renderbuffer size mismatch", "Couldn't create
    // framebuffer: ...") propagate; the next bind starts again.
    void bind();
    // The colour texture; valid after the first bind.
    gl::Texture& getTexture();
    Size getSize() const;
    // The framebuffer's pixels, top row first.
    PremultipliedImage readStillImage();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace navgl
