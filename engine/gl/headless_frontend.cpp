/*
 * Draws frames into an offscreen backend sized in pixels for callers that work in logical units. A
 * frame and its cleanup run inside one scope that keeps the context current, and an error ends as
 * a false return, a log record and a handler call. Reading the image opens a scope of its own.
 */
#include "engine/gl/headless_frontend.hpp"

namespace navgl {

Size HeadlessFrontend::pixelSize(Size logical, float ratio) {
    // The casts drop the fraction: a width of 101 at ratio 1.5 gives 151, not 152.
    return {uint32_t(float(logical.width) * ratio), uint32_t(float(logical.height) * ratio)};
}

HeadlessFrontend::HeadlessFrontend(Size size_, float pixelRatio_)
    : size(size_), pixelRatio(pixelRatio_), backend(pixelSize(size_, pixelRatio_)) {}

HeadlessFrontend::~HeadlessFrontend() = default;

void HeadlessFrontend::setSize(Size size_) {
    if (size_ == size) return;
    size = size_;
    backend.setSize(pixelSize(size, pixelRatio));
}

bool HeadlessFrontend::render(const Frame& frame) {
    try {
        BackendScope scope(backend, BackendScope::ScopeType::Explicit);
        gl::Context& context = backend.getContext();
        backend.bind();
        try {
            frame(context);
        } catch (...) {
            // Cleanup comes before the rethrow because unwinding ends the scope, and queued GL
            // objects can only be deleted while the context is current.
            context.performCleanup();
            throw;
        }
        context.performCleanup();
        return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        failures.record(error);
        if (onError) {
            try {
                onError(error);
            } catch (...) {
                // The handler's own failure must not end the frame loop.
            }
        }
        return false;
    }
}

PremultipliedImage HeadlessFrontend::readStillImage() {
    BackendScope scope(backend, BackendScope::ScopeType::Explicit);
    return backend.readStillImage();
}

} // namespace navgl
