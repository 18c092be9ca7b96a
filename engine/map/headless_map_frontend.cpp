#include "engine/map/headless_map_frontend.hpp"

#include "engine/annotation/annotation_manager.hpp"
#include "engine/gl/renderer_backend.hpp"
#include "engine/map/map.hpp"
#include "engine/renderer/renderer.hpp"

#include <QCoreApplication>
#include <QEventLoop>

#include <string>

namespace navgl {

HeadlessMapFrontend::HeadlessMapFrontend(Size size, float pixelRatio, std::chrono::milliseconds timeout)
    : frontend(size, pixelRatio), stillImageTimeout(timeout) {
    frontend.setErrorHandler([this](std::exception_ptr error) {
        if (observer) observer->onResourceError(error);
    });
}

HeadlessMapFrontend::~HeadlessMapFrontend() { reset(); }

void HeadlessMapFrontend::reset() {
    if (renderer) {
        BackendScope scope(*frontend.getBackend());
        renderer.reset();
    }
    parameters.reset();
}

void HeadlessMapFrontend::setObserver(RendererObserver& observer_) {
    observer = &observer_;
    if (renderer) renderer->setObserver(observer);
}

void HeadlessMapFrontend::update(std::shared_ptr<UpdateParameters> parameters_) {
    parameters = std::move(parameters_);
    pending = true;
}

bool HeadlessMapFrontend::renderFrame() {
    if (!parameters) return false;
    // The snapshot is kept alive through the frame even when the frame's
    // callbacks hand over a newer one.
    const std::shared_ptr<UpdateParameters> frame = parameters;
    pending = false;
    return frontend.render([&](gl::Context& context) {
        if (!renderer) {
            renderer = std::make_unique<Renderer>(context, frontend.getPixelRatio());
            renderer->setBackend(frontend.getBackend());
            renderer->setObserver(observer);
        }
        frame->annotationManager.updateData();
        RenderFrame renderFrame{frame->transformState, *frame->layers};
        renderFrame.mapMode = frame->mode;
        renderFrame.stillImageRequested = frame->stillImageRequest;
        renderFrame.styleLoaded = frame->styleLoaded;
        renderFrame.debugOptions = frame->debugOptions;
        renderFrame.timePoint = frame->timePoint;
        renderFrame.light = frame->light;
        renderer->render(renderFrame);
    });
}

PremultipliedImage HeadlessMapFrontend::renderStill(Map& map) {
    bool answered = false;
    std::exception_ptr error;
    map.renderStill([&](std::exception_ptr e) {
        answered = true;
        error = e;
    });
    const auto deadline = std::chrono::steady_clock::now() + stillImageTimeout;
    while (!answered) {
        if (pending) renderFrame();
        if (answered) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            throw StillImageTimeout("no still image after " + std::to_string(stillImageTimeout.count()) + " ms");
        }
        // Style, sprite and tile answers arrive as events of this thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!pending) {
            // Give the map a chance to redraw what arrived.
            map.triggerRepaint();
        }
    }
    if (error) std::rethrow_exception(error);
    return frontend.readStillImage();
}

} // namespace navgl
