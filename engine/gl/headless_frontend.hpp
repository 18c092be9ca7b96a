#pragma once

// The offscreen frontend: a logical size and pixel ratio over a headless
// backend whose framebuffer has the pixel size (logical size x ratio, each
// truncated). `render` is the frame entry of the offscreen path: it makes
// the backend current, binds the view, runs the frame, frees abandoned GL
// objects, and keeps every failure inside: each distinct error is logged
// once and handed to the error handler, and the next frame runs normally.
//
// The renderer's frame (style, tiles, layers) plugs in as the frame
// function; until the renderer exists callers pass their own drawing.

#include "engine/base/export.hpp"
#include "engine/gl/frame_failure_log.hpp"
#include "engine/gl/headless_backend.hpp"

#include <exception>
#include <functional>
#include <string>

namespace navgl {

class QOV_EXPORT HeadlessFrontend {
public:
    using Frame = std::function<void(gl::Context&)>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    HeadlessFrontend(Size size, float pixelRatio);
    explicit HeadlessFrontend(float pixelRatio) : HeadlessFrontend({256, 256}, pixelRatio) {}
    ~HeadlessFrontend();

    Size getSize() const { return size; }
    float getPixelRatio() const { return pixelRatio; }
    HeadlessBackend* getBackend() { return &backend; }

    // A different logical size drops the backend's view; the next frame
    // makes a new one.
    void setSize(Size size);

    // Where frame failures are reported (stands in for the renderer
    // observer's resource-error channel).
    void setErrorHandler(ErrorHandler handler) { onError = std::move(handler); }

    // True when the frame ran to its end.
    bool render(const Frame& frame);

    // The last frame, top row first.
    PremultipliedImage readStillImage();

    static Size pixelSize(Size logical, float pixelRatio);

private:
    Size size;
    float pixelRatio;
    HeadlessBackend backend;
    ErrorHandler onError;
    gl::FrameFailureLog failures;
};

} // namespace navgl
