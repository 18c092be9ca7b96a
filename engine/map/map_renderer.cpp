#include "engine/map/map_renderer.hpp"

#include "engine/annotation/annotation_manager.hpp"
#include "engine/chart/chart_bucket_builders.hpp"
#include "engine/chart/instruction_symbol_bucket.hpp"
#include "engine/chart/nearby_search.hpp"
#include "engine/gl/renderer_backend.hpp"
#include "engine/map/annotation_tile.hpp"
#include "engine/renderer/renderer.hpp"

#include <algorithm>
#include <utility>

namespace navgl {

MapRenderer::MapRenderer(float pixelRatio_, FileSource* fileSource_, std::shared_ptr<ThreadPool> workers_)
    : pixelRatio(pixelRatio_), fileSource(fileSource_), workers(std::move(workers_)) {
    if (fileSource) glyphManager = std::make_unique<GlyphManager>(*fileSource);
}

MapRenderer::~MapRenderer() { reset(); }

void MapRenderer::reset() {
    if (renderer) {
        for (const auto& source : renderSources) renderer->removeSource(source.first);
        renderer.reset();
    }
    renderSources.clear();
    lastLayers.reset();
    lastImages.reset();
    lastState.reset();
}

void MapRenderer::setObserver(RendererObserver* observer_) {
    observer = observer_;
    if (renderer) renderer->setObserver(observer);
}

void MapRenderer::onTileChanged(RenderSource& source, const OverscaledTileID&) {
    // A GeoJSON source's tiles are cut here within moments of each other:
    // one frame once the last of them is in shows them together. Tiles
    // from elsewhere show as each arrives.
    const auto* geojson = dynamic_cast<const RenderGeoJSONSource*>(&source);
    if (geojson && !geojson->isLoaded()) return;
    askForFrame();
}

void MapRenderer::onTileError(RenderSource&, const OverscaledTileID&, std::exception_ptr) { askForFrame(); }

void MapRenderer::onTileRedirected(RenderSource&) { askForFrame(); }

void MapRenderer::askForFrame() {
    if (observer) observer->onInvalidate();
}

void MapRenderer::render(gl::Context& context, RendererBackend* backend, const UpdateParameters& frame) {
    if (!renderer) {
        renderer = std::make_unique<Renderer>(context, pixelRatio);
        renderer->setArcTextureCache(std::make_shared<ArcTextureCache>());
        renderer->setObserver(observer);
    }
    renderer->setBackend(backend);
    frame.annotationManager.updateData();
    updateSources(frame);
    RenderFrame renderFrame{frame.transformState, *frame.layers};
    renderFrame.mapMode = frame.mode;
    renderFrame.stillImageRequested = frame.stillImageRequest;
    renderFrame.styleLoaded = frame.styleLoaded;
    renderFrame.debugOptions = frame.debugOptions;
    renderFrame.timePoint = frame.timePoint;
    renderFrame.light = frame.light;
    // Pattern fills, lines and backgrounds draw from the style's images.
    renderFrame.imageManager = &imageManager;
    lastState = frame.transformState;
    renderer->render(renderFrame);
}

bool MapRenderer::prepareSources(const UpdateParameters& frame) {
    if (!renderer) return false;
    frame.annotationManager.updateData();
    updateSources(frame);
    return true;
}

void MapRenderer::updateImages(const UpdateParameters& frame) {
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

void MapRenderer::updateSources(const UpdateParameters& frame) {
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
    // their layout wherever glyphs and images can be answered. A style
    // without a glyph address still lays its icons out: the glyph manager
    // answers text at once with no glyphs.
    static const std::shared_ptr<const TileWorkerHooks> chartHooks = makeChartWorkerHooks();
    static const std::shared_ptr<const TileWorkerHooks> symbolHooks = [] {
        auto hooks = std::make_shared<TileWorkerHooks>(*makeChartWorkerHooks());
        hooks->symbolLayouts = standardSymbolLayouts();
        return std::shared_ptr<const TileWorkerHooks>(std::move(hooks));
    }();
    updateImages(frame);
    if (glyphManager) {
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
            if (auto* tiled = dynamic_cast<RenderTiledSource*>(made.get())) tiled->setObserver(this);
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

bool MapRenderer::handleGridClick(double x, double y) { return renderer && renderer->handleGridClick(x, y); }

void MapRenderer::findFeaturesAtPoint(double x, double y, const std::string& sourceID, FeaturesAtPoint& result) {
    if (!renderer) return;
    FindNearbyFeaturesOnTile search(sourceID);
    renderer->findFeaturesAtPoint(x, y, sourceID, search, result);
}

std::vector<Feature> MapRenderer::queryRenderedFeatures(const ScreenBox& box,
                                                        const RenderedQueryOptions& options) const {
    std::vector<Feature> result;
    if (!renderer || !lastState || !lastLayers) return result;
    const std::vector<ScreenCoordinate> geometry{box.min,
                                                 {box.max.x, box.min.y},
                                                 box.max,
                                                 {box.min.x, box.max.y},
                                                 box.min};
    // The layers asked for, in style order (bottom first), by source.
    std::vector<const RenderLayer*> queried;
    std::unordered_map<std::string, std::vector<const RenderLayer*>> bySource;
    for (const auto& layer : **lastLayers) {
        if (options.layerIDs &&
            std::find(options.layerIDs->begin(), options.layerIDs->end(), layer->id) == options.layerIDs->end()) {
            continue;
        }
        const RenderLayer* renderLayer = renderer->getRenderLayer(layer->id);
        if (!renderLayer) continue;
        queried.push_back(renderLayer);
        bySource[layer->source].push_back(renderLayer);
    }
    FeaturesByLayer byLayer;
    for (const auto& entry : bySource) {
        auto found = renderSources.find(entry.first);
        if (found == renderSources.end()) continue;
        const auto* tiled = dynamic_cast<const RenderTiledSource*>(found->second.get());
        if (!tiled) continue;
        FeaturesByLayer features = tiled->queryRenderedFeatures(geometry, *lastState, entry.second, options);
        for (auto& layerFeatures : features) {
            auto& into = byLayer[layerFeatures.first];
            std::move(layerFeatures.second.begin(), layerFeatures.second.end(), std::back_inserter(into));
        }
    }
    for (auto it = queried.rbegin(); it != queried.rend(); ++it) {
        auto found = byLayer.find((*it)->impl().id);
        if (found == byLayer.end()) continue;
        std::move(found->second.begin(), found->second.end(), std::back_inserter(result));
    }
    return result;
}

} // namespace navgl
