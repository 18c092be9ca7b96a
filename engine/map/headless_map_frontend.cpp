#include "engine/map/headless_map_frontend.hpp"

#include "engine/annotation/annotation_manager.hpp"
#include "engine/chart/chart_bucket_builders.hpp"
#include "engine/chart/instruction_symbol_bucket.hpp"
#include "engine/gl/renderer_backend.hpp"
#include "engine/map/annotation_tile.hpp"
#include "engine/map/map.hpp"
#include "engine/renderer/renderer.hpp"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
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

HeadlessMapFrontend::HeadlessMapFrontend(Size size, float pixelRatio, FileSource* fileSource_,
                                         std::chrono::milliseconds timeout)
    : frontend(size, pixelRatio), stillImageTimeout(timeout), workers(sharedThreadPool()), fileSource(fileSource_) {
    if (!Scheduler::GetCurrent()) runLoop = std::make_unique<util::RunLoop>(util::RunLoop::Type::Default);
    frontend.setErrorHandler([this](std::exception_ptr error) {
        if (observer) observer->onResourceError(error);
    });
}

HeadlessMapFrontend::~HeadlessMapFrontend() { reset(); }

void HeadlessMapFrontend::reset() {
    if (renderer) {
        BackendScope scope(*frontend.getBackend());
        for (const auto& source : renderSources) renderer->removeSource(source.first);
        renderer.reset();
        renderSources.clear();
    }
    parameters.reset();
    lastLayers.reset();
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
            renderer->setArcTextureCache(std::make_shared<ArcTextureCache>());
            renderer->setBackend(frontend.getBackend());
            renderer->setObserver(observer);
        }
        frame->annotationManager.updateData();
        updateSources(*frame);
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

void HeadlessMapFrontend::updateSources(const UpdateParameters& frame) {
    // Sources that left the style go first.
    for (auto it = renderSources.begin(); it != renderSources.end();) {
        const bool kept = std::any_of(frame.sources->begin(), frame.sources->end(),
                                      [&](const auto& source) { return source->id == it->first; });
        if (kept) {
            ++it;
        } else {
            renderer->removeSource(it->first);
            it = renderSources.erase(it);
        }
    }
    const bool relayout = !lastLayers || *lastLayers != frame.layers;
    lastLayers = frame.layers;
    TileParameters tileParameters{frame.pixelRatio, frame.debugOptions, frame.transformState};
    tileParameters.workerScheduler = workers.get();
    tileParameters.fileSource = fileSource;
    tileParameters.mode = uint32_t(frame.mode);
    // Chart layers are laid out by the chart symbology.
    static const std::shared_ptr<const TileWorkerHooks> hooks = makeChartWorkerHooks();
    tileParameters.workerHooks = hooks;
    AnnotationManager& manager = frame.annotationManager;
    for (const auto& source : *frame.sources) {
        auto found = renderSources.find(source->id);
        if (found == renderSources.end()) {
            std::unique_ptr<RenderStyleSource> made;
            if (source->type == style::SourceType::Annotations) {
                made = std::make_unique<RenderAnnotationSource>(
                    source, [&manager](const OverscaledTileID& id, const TileParameters& parameters) {
                        return std::make_unique<AnnotationTile>(id, parameters, manager);
                    });
            } else {
                made = createRenderSource(source);
            }
            if (!made) continue;
            renderer->addSource(*made);
            found = renderSources.emplace(source->id, std::move(made)).first;
        }
        LayerImpls layers;
        bool visible = false;
        for (const auto& layer : *frame.layers) {
            if (layer->source != source->id) continue;
            visible = visible || layer->visibility == style::VisibilityType::Visible;
            layers.push_back(layer);
        }
        found->second->update(source, layers, visible, relayout, tileParameters);
    }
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
