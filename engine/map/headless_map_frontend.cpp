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
    if (fileSource) glyphManager = std::make_unique<GlyphManager>(*fileSource);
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
    lastImages.reset();
}

void HeadlessMapFrontend::updateImages(const UpdateParameters& frame) {
    if (!lastImages || *lastImages != frame.images) {
        std::unordered_map<std::string, Immutable<style::Image::Impl>> wanted;
        for (const auto& image : *frame.images) wanted.emplace(image->id, image);
        if (lastImages) {
            for (const auto& old : **lastImages) {
                if (!wanted.count(old->id)) imageManager.removeImage(old->id);
            }
        }
        for (const auto& entry : wanted) {
            if (imageManager.getImage(entry.first)) {
                imageManager.updateImage(entry.second);
            } else {
                imageManager.addImage(entry.second);
            }
        }
        lastImages = frame.images;
    }
    // The style is loaded only once its sprite is: from then on the images
    // are all there and waiting tiles are answered.
    if (frame.styleLoaded && !imageManager.isLoaded()) imageManager.setLoaded(true);
    if (glyphManager) glyphManager->setURL(frame.glyphURL);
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
    // Chart layers are laid out by the chart symbology; symbol layers get
    // their layout only where glyphs and images can be answered, else a
    // still image would wait for them for ever (a style without a glyph
    // address has nothing to answer text with).
    static const std::shared_ptr<const TileWorkerHooks> chartHooks = makeChartWorkerHooks();
    static const std::shared_ptr<const TileWorkerHooks> symbolHooks = [] {
        auto hooks = std::make_shared<TileWorkerHooks>(*makeChartWorkerHooks());
        hooks->symbolLayouts = standardSymbolLayouts();
        return std::shared_ptr<const TileWorkerHooks>(std::move(hooks));
    }();
    updateImages(frame);
    if (glyphManager && !frame.glyphURL.empty()) {
        tileParameters.glyphManager = glyphManager.get();
        tileParameters.imageManager = &imageManager;
        tileParameters.workerHooks = symbolHooks;
    } else {
        tileParameters.workerHooks = chartHooks;
    }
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
