#pragma once

// The renderer backend for drawing without a window: a hidden Qt GL widget
// supplies the GL context, and an offscreen framebuffer of a fixed pixel
// size (colour and depth-stencil renderbuffers) receives the frame.
//
// Use on one thread only; the hidden widget needs a QApplication. Typical use:
//
//     HeadlessBackend backend({64, 48});
//     {
//         BackendScope scope(backend);
//         backend.bind();
//         backend.getContext().clear(Color::red(), {}, {});
//         PremultipliedImage image = backend.readStillImage();
//     }

#include "engine/base/export.hpp"
#include "engine/gl/renderer_backend.hpp"

#include <exception>
#include <memory>

namespace navgl {

class QOV_EXPORT HeadlessBackend : public RendererBackend {
public:
    // The platform GL context behind the backend.
    class Impl {
    public:
        virtual ~Impl() = default;
        virtual void activateContext() = 0;
        virtual void deactivateContext() = 0;
    };

    explicit HeadlessBackend(Size size);
    ~HeadlessBackend() override;

    void updateAssumedState() override {}
    // Makes the offscreen view on first use and binds it. Throws the
    // framebuffer errors of the context; a view that failed for this size
    // fails again at once, without new GL objects, until the size changes.
    void bind() override;
    Size getFramebufferSize() const override { return size; }
    gl::ProcAddress getExtensionFunctionPointer(const char* name) override;
    void activate() override;
    void deactivate() override;

    // The frame, top row first, premultiplied RGBA.
    PremultipliedImage readStillImage();

    // A new pixel size; the old view is dropped and made again at the next bind.
    void setSize(Size size);

private:
    struct View;
    std::unique_ptr<Impl> impl;
    Size size;
    std::unique_ptr<View> view;
    std::exception_ptr viewFailure;
};

} // namespace navgl
