#include "engine/map/map_renderer.hpp"

#include "engine/annotation/annotation_manager.hpp"
#include "engine/chart/chart_bucket_builders.hpp"
#include "engine/chart/instruction_symbol_bucket.hpp"
#include "engine/chart/nearby_search.hpp"
#include "engine/gl/context.hpp"
#include "engine/gl/renderer_backend.hpp"
#include "engine/map/annotation_tile.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/util/log.hpp"

#include <algorithm>
#include <set>
#include <variant>
#include <utility>

namespace navgl {

MapRenderer::MapRenderer(float pixelRatio_, FileSource* fileSource_, std::shared_ptr<ThreadPool> workers_)
    : pixelRatio(pixelRatio_), fileSource(fileSource_), workers(std::move(workers_)) {
    if (fileSource) {
        glyphManager = std::make_unique<GlyphManager>(*fileSource);
        glyphManager->setObserver(this);
    }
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
    lastSources.reset();
    layoutRatio.reset();
    ++contentGeneration;
    reportedFailures.clear();
}

void MapRenderer::setObserver(RendererObserver* observer_) {
    observer = observer_;
    if (renderer) renderer->setObserver(observer);
}

void MapRenderer::onTileChanged(RenderSource& source, const OverscaledTileID&) {
    ++contentGeneration;
    // A GeoJSON source's tiles are cut here within moments of each other:
    // one frame once the last of them is in shows them together. Tiles
    // from elsewhere show as each arrives.
    const auto* geojson = dynamic_cast<const RenderGeoJSONSource*>(&source);
    if (geojson && !geojson->isLoaded()) return;
    askForFrame();
}

void MapRenderer::onTileError(RenderSource& source, const OverscaledTileID& id, std::exception_ptr error) {
    ++contentGeneration;
    const std::string tile = toString(id);
    const std::string& sourceID = source.id;
    const bool first = reportResourceError("tile " + sourceID + " " + tile,
                                           "Failed to load tile " + tile + " for source " + sourceID + ": " +
                                               storage::exceptionText(error),
                                           error);
    if (first && observer) observer->onTileError(sourceID, error);
    askForFrame();
}

void MapRenderer::onGlyphsError(const FontStack& fontStack, const GlyphRange& range, std::exception_ptr error) {
    const std::string stack = fontStackToString(fontStack);
    const std::string span = std::to_string(range.first) + "-" + std::to_string(range.second);
    reportResourceError("glyphs " + stack + " " + span,
                        "Failed to load glyph range " + span + " for font stack " + stack + ": " +
                            storage::exceptionText(error),
                        error);
}

bool MapRenderer::reportResourceError(const std::string& resource, const std::string& message,
                                      std::exception_ptr error) {
    if (!reportedFailures.insert(resource).second) return false;
    Log::record(EventSeverity::Error, Event::Style, message);
    if (observer) observer->onResourceError(error);
    return true;
}

void MapRenderer::onTileRedirected(RenderSource&) {
    ++contentGeneration;
    askForFrame();
}

void MapRenderer::askForFrame() {
    if (observer) observer->onInvalidate();
}

void MapRenderer::render(gl::Context& context, RendererBackend* backend, const UpdateParameters& frame) {
    if (frame.pixelRatio != pixelRatio) {
        // Programs and layouts are made for one ratio. The renderer is made
        // anew at the new one; the tiles stay and are laid out again at it
        // (updateSources), drawing their old buckets at their logical size
        // until the new ones are in, as across a style change.
        pixelRatio = frame.pixelRatio;
        renderer.reset();
        ++contentGeneration;
    }
    if (!renderer) {
        renderer = std::make_unique<Renderer>(context, pixelRatio);
        renderer->setArcTextureCache(std::make_shared<ArcTextureCache>());
        renderer->setObserver(observer);
        for (const auto& source : renderSources) renderer->addSource(*source.second);
    }
    renderer->setBackend(backend);
    frame.annotationManager.updateData();
    updateSources(frame);
    RenderFrame renderFrame{frame.transformState, *frame.layers};
    renderFrame.mapMode = frame.mode;
    renderFrame.stillImageRequested = frame.stillImageRequest;
    // A frame drawn with the images of another ratio is not fully rendered.
    renderFrame.styleLoaded = frame.styleLoaded && frame.spriteAtPixelRatio;
    renderFrame.debugOptions = frame.debugOptions;
    renderFrame.timePoint = frame.timePoint;
    renderFrame.transitionOptions = frame.transitionOptions;
    renderFrame.light = frame.light;
    // Pattern fills, lines and backgrounds draw from the style's images.
    renderFrame.imageManager = &imageManager;
    renderFrame.layersOverKeptPicture = liveLayers;
    renderFrame.contentGeneration = contentGeneration;
    lastState = frame.transformState;
    renderer->render(renderFrame);
}

bool MapRenderer::prepareSources(const UpdateParameters& frame) {
    if (!renderer || frame.pixelRatio != pixelRatio) return false;
    frame.annotationManager.updateData();
    updateSources(frame);
    return true;
}

bool MapRenderer::updateImages(const UpdateParameters& frame) {
    bool otherRatio = false;
    bool removed = false;
    if (!lastImages || *lastImages != frame.images) {
        ++contentGeneration;
        std::unordered_map<std::string, Immutable<style::Image::Impl>> wanted;
        for (const auto& image : *frame.images) wanted.emplace(image->id, image);
        if (lastImages) {
            for (const auto& old : **lastImages) {
                if (!wanted.count(old->id)) {
                    imageManager.removeImage(old->id);
                    removed = true;
                }
            }
        }
        for (const auto& entry : wanted) {
            if (const auto* old = imageManager.getImage(entry.first)) {
                otherRatio = otherRatio || old->pixelRatio != entry.second->pixelRatio;
                imageManager.updateImage(entry.second);
            } else {
                imageManager.addImage(entry.second);
            }
        }
        lastImages = frame.images;
    }
    // The style is loaded only once its sprite is: from then on the images
    // are all there and waiting tiles are answered. A style that loads again
    // (another style, the same one reloaded) comes without its images until
    // its sprite is in: the tiles laid out for its layers meanwhile wait for
    // them as at the first load, instead of being answered at once without
    // them (their icons stayed missing until they were laid out again).
    if (frame.styleLoaded) {
        if (!imageManager.isLoaded()) imageManager.setLoaded(true);
    } else if (removed && imageManager.isLoaded()) {
        imageManager.setLoaded(false);
    }
    if (glyphManager) glyphManager->setURL(frame.glyphURL);
    return otherRatio;
}

void MapRenderer::updateSources(const UpdateParameters& frame) {
    if (!lastSources || *lastSources != frame.sources) {
        lastSources = frame.sources;
        ++contentGeneration;
    }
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
    // Icons laid out from images of another ratio (the sprite fetched again
    // for a new display ratio) are laid out anew from the new ones.
    const bool imagesOfOtherRatio = updateImages(frame);
    const bool relayout = !lastLayers || *lastLayers != frame.layers || imagesOfOtherRatio ||
                          layoutRatio != frame.pixelRatio;
    lastLayers = frame.layers;
    layoutRatio = frame.pixelRatio;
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

namespace {

std::vector<ScreenCoordinate> closedRing(const ScreenBox& box) {
    return {box.min, {box.max.x, box.min.y}, box.max, {box.min.x, box.max.y}, box.min};
}

// An annotation feature that carries no unsigned integer id is not one of
// ours: the query fails rather than guess an id.
struct AnnotationIdMissing : std::bad_variant_access {
    const char* what() const noexcept override { return "in get<T>()"; }
};

AnnotationIDs annotationIds(const std::vector<Feature>& features) {
    std::set<AnnotationID> ids;
    for (const Feature& feature : features) {
        if (!feature.id || !std::holds_alternative<uint64_t>(*feature.id)) throw AnnotationIdMissing();
        ids.insert(AnnotationID(std::get<uint64_t>(*feature.id)));
    }
    return AnnotationIDs(ids.begin(), ids.end());
}

} // namespace

template <typename Wanted>
std::vector<Feature> MapRenderer::queryLayers(const std::vector<ScreenCoordinate>& geometry,
                                              const RenderedQueryOptions& options, Wanted wanted) const {
    std::vector<Feature> result;
    if (!renderer || !lastState || !lastLayers || geometry.empty()) return result;
    // The layers asked for, in style order (bottom first), by source.
    std::vector<const RenderLayer*> queried;
    std::unordered_map<std::string, std::vector<const RenderLayer*>> bySource;
    for (const auto& layer : **lastLayers) {
        if (!wanted(layer->id)) continue;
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

std::vector<Feature> MapRenderer::queryRenderedFeatures(const std::vector<ScreenCoordinate>& geometry,
                                                        const RenderedQueryOptions& options) const {
    return queryLayers(geometry, options, [&](const std::string& id) {
        return !options.layerIDs ||
               std::find(options.layerIDs->begin(), options.layerIDs->end(), id) != options.layerIDs->end();
    });
}

std::vector<Feature> MapRenderer::queryRenderedFeatures(const ScreenCoordinate& point,
                                                        const RenderedQueryOptions& options) const {
    return queryRenderedFeatures(std::vector<ScreenCoordinate>{point}, options);
}

std::vector<Feature> MapRenderer::queryRenderedFeatures(const ScreenBox& box,
                                                        const RenderedQueryOptions& options) const {
    return queryRenderedFeatures(closedRing(box), options);
}

AnnotationIDs MapRenderer::queryPointAnnotations(const ScreenBox& box) const {
    RenderedQueryOptions options;
    options.layerIDs = std::vector<std::string>{AnnotationManager::PointLayerID};
    return annotationIds(queryRenderedFeatures(box, options));
}

AnnotationIDs MapRenderer::queryShapeAnnotations(const ScreenBox& box) const {
    const std::string& prefix = AnnotationManager::ShapeLayerID;
    return annotationIds(queryLayers(closedRing(box), {}, [&](const std::string& id) {
        return id.compare(0, prefix.size(), prefix) == 0;
    }));
}

std::vector<Feature> MapRenderer::querySourceFeatures(const std::string& sourceID,
                                                      const SourceQueryOptions& options) const {
    auto found = renderSources.find(sourceID);
    if (found == renderSources.end()) return {};
    return found->second->querySourceFeatures(options);
}

void MapRenderer::dumpDebugLogs() const {
    for (const auto& source : renderSources) source.second->dumpDebugLogs();
    imageManager.dumpDebugLogs();
}

void MapRenderer::reduceMemoryUse(RendererBackend& backend) {
    BackendScope scope(backend);
    backend.getContext().performCleanup();
    for (auto& source : renderSources) source.second->onLowMemory();
    askForFrame();
}

} // namespace navgl
