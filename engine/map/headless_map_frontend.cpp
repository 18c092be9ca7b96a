#include "engine/map/headless_map_frontend.hpp"

#include "engine/gl/renderer_backend.hpp"
#include "engine/map/map.hpp"

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>
#include <mutex>
#include <string>

namespace navgl {

std::shared_ptr<ThreadPool> sharedThreadPool() {
    static std::mutex mutex;
    static std::weak_ptr<ThreadPool> weak;
    std::lock_guard<std::mutex> lock(mutex);
    auto pool = weak.lock();
    if (!pool) {
        pool = std::make_shared<ThreadPool>(4);
        weak = pool;
    }
    return pool;
}

HeadlessMapFrontend::HeadlessMapFrontend(Size size, float pixelRatio, FileSource* fileSource,
                                         std::chrono::milliseconds timeout)
    : frontend(size, pixelRatio), stillImageTimeout(timeout), mapRenderer(pixelRatio, fileSource, sharedThreadPool()) {
    if (!Scheduler::GetCurrent()) runLoop = std::make_unique<util::RunLoop>(util::RunLoop::Type::Default);
    frontend.setErrorHandler([this](std::exception_ptr error) {
        if (observer) observer->onResourceError(error);
    });
}

HeadlessMapFrontend::~HeadlessMapFrontend() { reset(); }

void HeadlessMapFrontend::reset() {
    if (mapRenderer.hasRenderer()) {
        BackendScope scope(*frontend.getBackend());
        mapRenderer.reset();
    }
    parameters.reset();
}

void HeadlessMapFrontend::setObserver(RendererObserver& observer_) {
    observer = &observer_;
    mapRenderer.setObserver(observer);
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
    return frontend.render(
        [&](gl::Context& context) { mapRenderer.render(context, frontend.getBackend(), *frame); });
}

PremultipliedImage HeadlessMapFrontend::renderStill(Map& map) {
    // The map may answer after this call has given up waiting (a late style
    // error, say): the answer then lands in state the callback shares, never
    // in this frame's locals.
    struct Answer {
        bool answered = false;
        std::exception_ptr error;
    };
    const auto answer = std::make_shared<Answer>();
    map.renderStill([answer](std::exception_ptr e) {
        answer->answered = true;
        answer->error = e;
    });
    const auto deadline = std::chrono::steady_clock::now() + stillImageTimeout;
    while (!answer->answered) {
        if (pending) renderFrame();
        if (answer->answered) break;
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
    if (answer->error) std::rethrow_exception(answer->error);
    return frontend.readStillImage();
}

} // namespace navgl
