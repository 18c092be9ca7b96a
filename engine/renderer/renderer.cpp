/*
 * Draws map frames and answers hit tests against the last frame's camera. A frame first brings
 * render layers and light in line with the style, then lists what to draw from top to bottom,
 * chooses how tiles are clipped, starts the sources, runs the 3D pass, clears, writes the stencil
 * masks and draws the opaque and translucent passes. When some layers are named to draw over a
 * kept picture, the rest is copied to a texture, and later frames with the same view and content
 * redraw just those layers over it. Steps rely on flags and counts set by earlier ones, so their
 * order matters.
 */
#include "engine/renderer/renderer.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/fill_program.hpp"
#include "engine/gl/programs.hpp"
#include "engine/globals/download_grid.hpp"
#include "engine/renderer/fill_extrusion_program.hpp"
#include "engine/renderer/line_atlas_texture.hpp"
#include "engine/renderer/nearby_feature_search.hpp"
#include "engine/renderer/pattern_atlas_texture.hpp"
#include "engine/renderer/render_background_layer.hpp"
#include "engine/renderer/render_custom_layer.hpp"
#include "engine/renderer/render_symbol_layer.hpp"
#include "engine/renderer/tile_debug_text.hpp"
#include "engine/tiles/bucket.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/util/exception.hpp"
#include "engine/util/log.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace navgl {

namespace {

RendererObserver& nullObserver() {
    static RendererObserver observer;
    return observer;
}

} // namespace

// No GPU object is made here; the shared buffers, atlases and programs wait for the first call of
// render that gets as far as needing them.
Renderer::Renderer(gl::Context& context_, float pixelRatio_, std::optional<std::string> programCacheDir_)
    : context(context_),
      pixelRatio(pixelRatio_),
      programCacheDir(std::move(programCacheDir_)),
      observer(&nullObserver()),
      factory(RenderLayer::create),
      light(makeMutable<style::Light::Impl>()) {}

Renderer::~Renderer() {
    // Custom layers must hear of a lost context before they are destroyed, so that the mark is in
    // place when their destructors run.
    if (contextLost) {
        for (auto& layer : renderLayers) {
            if (auto* custom = dynamic_cast<RenderCustomLayer*>(layer.second.get())) custom->markContextDestroyed();
        }
    }
    // Clearing the layers here, in the body, destroys them while the other members still live;
    // symbol layers hold a pointer to frameHistory.
    renderLayers.clear();
}

void Renderer::setBackend(RendererBackend* b) {
    backend = b;
}

// Passing null goes back to the silent observer.
void Renderer::setObserver(RendererObserver* o) {
    observer = o ? o : &nullObserver();
}

// The renderer keeps a bare pointer, so the source has to outlive its entry here: call
// removeSource before destroying it. A second source with the same id takes the place of the
// first.
void Renderer::addSource(RenderSource& source) {
    renderSources[source.id] = &source;
}

void Renderer::removeSource(const std::string& id) {
    renderSources.erase(id);
}

// A new factory serves layers added from now on; render layers that already exist stay as they
// were made.
void Renderer::setLayerFactory(LayerFactory f) {
    factory = std::move(f);
}

// Finds the tile at zoom z and the grid cell inside it for a point given in tile coordinates of
// that same zoom. Points above the top or below the bottom of the world give nothing, while
// columns wrap. Zooms above 31 are refused because the column and row must fit 32 bits.
std::optional<GridCellHit> gridCellAt(const TileCoordinate& coordinate, uint8_t z, int32_t cellsPerSide) {
    const double x = coordinate.p.x;
    const double y = coordinate.p.y;
    if (!std::isfinite(x) || !std::isfinite(y) || z > 31) return std::nullopt;
    const double world = std::ldexp(1.0, z);
    const double row = std::floor(y);
    if (row < 0 || row >= world) return std::nullopt;
    // Longitude wraps: a column left of 0 or right of the last one is the
    // same column of the neighbouring world copy.
    double column = std::fmod(std::floor(x), world);
    // fmod keeps the sign of its first argument. At zoom 2 the world is 4 columns wide, so x =
    // -0.25 floors to column -1, stays -1 after fmod and becomes column 3.
    if (column < 0) column += world;
    // The fraction within the tile, scaled to 0 to 8191: x = -0.25 gives 0.75 and so 6144. The
    // upper clamp matters for tiny negative values, whose fraction can round to exactly 1 and
    // would give 8192, one past the last unit.
    const auto local = [](double v) {
        const double t = (v - std::floor(v)) * 8192.0;
        return int32_t(std::min(std::max(t, 0.0), 8191.0));
    };
    return GridCellHit{CanonicalTileID(z, uint32_t(column), uint32_t(row)),
                       gridCellIndexInTile(cellsPerSide, local(x), local(y))};
}

// Toggles the grid cell under a screen point and tells whether anything was toggled. It needs a
// frame to have been rendered, since it projects through lastState, and a source registered under
// the fixed grid id; any missing link from tile to bucket to cell ends in false.
bool Renderer::handleGridClick(double x, double y) {
    auto source = renderSources.find("downloadgrid");
    if (source == renderSources.end() || !lastState) return false;
    const std::optional<uint8_t> maxZoom = source->second->getMaxZoom();
    if (!maxZoom) return false;
    const double cameraZoom = lastState->getZoom();
    // The zoom level is the camera's whole zoom, held to what the source offers: camera zoom 9.8
    // gives 9, and 14.7 with a source maximum of 12 gives 12.
    const uint8_t z = uint8_t(std::min<double>(*maxZoom, std::max(0.0, std::trunc(cameraZoom))));
    TileCoordinate coordinate;
    try {
        // The y axis is turned round for the projection: with a height of 600, a point 100 from
        // the top is passed as 500.
        coordinate = lastState->screenCoordinateToTileCoordinate(
            ScreenCoordinate(x, double(lastState->getSize().height) - y), z);
    } catch (const std::exception& e) {
        Log::record(EventSeverity::Warning, Event::Render, "grid hit test: %s", e.what());
        return false;
    }
    const std::optional<GridCellHit> hit = gridCellAt(coordinate, z, gridCellsPerTileSide(z));
    if (!hit) return false;
    Tile* tile = source->second->getTileAt(hit->tile);
    if (!tile) return false;
    Bucket* bucket = tile->getBucket(std::string("__comp__grid__"));
    if (!bucket) return false;
    // The sign is tested first, because a negative cell cast to size_t would become a huge number;
    // the upper test keeps the toggle within the bucket's parts.
    if (hit->cell < 0 || std::size_t(hit->cell) >= bucket->getPartCount()) return false;
    return bucket->togglePartStyle(hit->cell);
}

// Looks for features near a screen point in the tiles of one source and lets the search fill the
// record. With no such source, no frame yet, no maximum zoom or a failed projection it returns
// early and leaves the record untouched.
void Renderer::findFeaturesAtPoint(double x, double y, const std::string& sourceID, FindNearbyFeatures& search,
                                   FeaturesAtPoint& record) {
    auto source = renderSources.find(sourceID);
    if (source == renderSources.end() || !lastState || !source->second->getMaxZoom()) return;
    const uint8_t z = uint8_t(std::min(31.0, std::max(0.0, std::trunc(lastState->getZoom()))));
    TileCoordinate coordinate;
    try {
        // The point in world units (zoom 0), through the frame's own
        // projection: turned, tilted and on whichever world copy it lies.
        coordinate = lastState->screenCoordinateToTileCoordinate(
            ScreenCoordinate(x, double(lastState->getSize().height) - y), 0);
    } catch (const std::exception& e) {
        Log::record(EventSeverity::Warning, Event::Render, "nearby-feature query: %s", e.what());
        return;
    }
    // The drawn tile under the point: the deepest of those the frame holds
    // there, whatever its wrap, and whether it stands for the tile of the
    // camera's zoom, for an ancestor (overzoom, or a tile still loading) or
    // for a child drawn in place of a loading tile.
    const RenderTile* best = nullptr;
    // The position within the best tile, as fractions from 0 up to but not including 1.
    double bestX = 0, bestY = 0;
    if (std::isfinite(coordinate.p.x) && std::isfinite(coordinate.p.y)) {
        for (const RenderTile& candidate : source->second->getRenderTiles()) {
            const CanonicalTileID& id = candidate.id.canonical;
            // Tiles no deeper than the best so far are skipped before any arithmetic, so among
            // equally deep tiles the first one found stays.
            if (best && best->id.canonical.z >= id.z) continue;
            const double side = std::ldexp(1.0, id.z);
            // World units are scaled to the tile's zoom and the tile's corner is taken off, its
            // world copy included. At zoom 2, with wrap 1 and column 1, the corner is at 5, so a
            // point at 1.3 lies at 5.2 and 0.2 into the tile.
            const double tx = coordinate.p.x * side - (double(candidate.id.wrap) * side + double(id.x));
            const double ty = coordinate.p.y * side - double(id.y);
            // The range is half open, so a point on the edge shared by two tiles belongs to one of
            // them, the tile that begins there.
            if (!(tx >= 0 && tx < 1 && ty >= 0 && ty < 1)) continue;
            best = &candidate;
            bestX = tx;
            bestY = ty;
        }
    }
    if (!best) {
        // With no tile under the point the search is still called, with null data and the position
        // -1, -1, so that the record passes through it in this case too.
        search.find(nullptr, -1, -1, 0, &record);
        return;
    }
    // The point in the tile's units, 0 to 8191.
    const auto local = [](double t) { return int32_t(std::min(std::max(t * 8192.0, 0.0), 8191.0)); };
    // How many levels the drawn tile is stretched: camera level 16 over a tile of zoom 14 gives 2.
    // A child drawn in place of its parent would give a negative number and counts as 0.
    const int overzoom = std::max(0, int(z) - int(best->id.canonical.z));
    // The drawn tiles of the same zoom whose edge lies within the search's
    // reach of the point: a tile holds only a thin margin of what lies beyond
    // its edges, so a mark a few pixels across the border is in its
    // neighbour alone.
    std::vector<NearbyTile> beside;
    const double reach = search.reachInTileUnits(overzoom);
    // A reach of zero or less needs no neighbours, and the list passed on stays empty.
    if (reach > 0) {
        const CanonicalTileID& under = best->id.canonical;
        const double side = std::ldexp(1.0, under.z);
        for (const RenderTile& candidate : source->second->getRenderTiles()) {
            const CanonicalTileID& id = candidate.id.canonical;
            // Other zoom levels are left out, because reach is measured in the units of the tile
            // under the point and would mean another distance elsewhere.
            if (&candidate == best || id.z != under.z) continue;
            // The same point in the neighbour's own units, which may fall outside 0 to 8192. A
            // point at 8092 in the tile under it is at -100 for the tile to the right, which
            // counts if the reach is at least 100.
            const double tx = (coordinate.p.x * side - (double(candidate.id.wrap) * side + double(id.x))) * 8192.0;
            const double ty = (coordinate.p.y * side - double(id.y)) * 8192.0;
            if (tx < -reach || tx > 8192.0 + reach || ty < -reach || ty > 8192.0 + reach) continue;
            // Floor, not a plain cast, rounds coordinates left of or above the tile: -0.5 becomes
            // -1, where a cast would give 0 and move the point onto the edge. These positions are
            // deliberately not clamped like the one in the best tile.
            beside.push_back({candidate.tile.getData(), int32_t(std::floor(tx)), int32_t(std::floor(ty))});
        }
    }
    search.findAround(best->tile.getData(), local(bestX), local(bestY), overzoom, beside, &record);
}

// Null also stands for a layer the factory declined to make, so callers must test even for ids
// that are in the style.
RenderLayer* Renderer::getRenderLayer(const std::string& id) {
    auto it = renderLayers.find(id);
    return it == renderLayers.end() ? nullptr : it->second.get();
}

// Brings the render layers in line with the frame's style layers: removed ones go first, then new
// ones are made and changed ones take their new impl. After that paint values are evaluated, but
// just where something can have altered them.
void Renderer::updateLayers(const RenderFrame& frame, bool zoomChanged) {
    const LayerDifference difference = diffLayers(layerSnapshot, frame.layers);
    layerSnapshot = frame.layers;
    for (const auto& removed : difference.removed) {
        renderLayers.erase(removed.first);
        // Forgetting the failure lets a layer added later under the same id be reported again.
        failedLayers.erase(removed.first);
    }
    for (const auto& added : difference.added) {
        std::unique_ptr<RenderLayer> layer = factory(added.second);
        if (!layer) continue;
        // Labels fade with the renderer's history, not a history of their own.
        if (auto* symbols = dynamic_cast<RenderSymbolLayer*>(layer.get())) symbols->setFadeSource(&frameHistory);
        renderLayers[added.first] = std::move(layer);
    }
    for (const auto& changed : difference.changed) {
        // A changed layer keeps its render object, so that its transitions can start from the
        // values it has now.
        if (RenderLayer* layer = getRenderLayer(changed.first)) layer->setImpl(changed.second.after);
    }
    // Outside continuous mode the options are the defaults and the fade duration is zero, since a
    // single image has no later frames in which to finish an animation.
    const TransitionParameters transition{
        frame.timePoint, frame.mapMode == MapMode::Continuous ? frame.transitionOptions : style::TransitionOptions{}};
    PropertyEvaluationParameters evaluation;
    evaluation.z = float(frame.state.getZoom());
    evaluation.now = frame.timePoint;
    evaluation.defaultFadeDuration = frame.mapMode == MapMode::Continuous ? std::chrono::milliseconds(300) : Duration{};
    for (auto& entry : renderLayers) {
        RenderLayer& layer = *entry.second;
        // New and changed layers set up their transitions before evaluating. The others are
        // evaluated again just while the zoom moved or a transition runs; for them transition is
        // not called, which would start it afresh.
        if (difference.added.count(entry.first) || difference.changed.count(entry.first)) {
            layer.transition(transition);
            layer.evaluate(evaluation);
        } else if (zoomChanged || layer.hasTransition()) {
            layer.evaluate(evaluation);
        }
    }
}

// Fills items from the topmost layer down and gives each a depth slot, so a smaller index lies
// nearer the viewer. It also marks the tiles that layers will draw and how they want to be
// clipped, which chooseTileClips and the sources' start then read.
void Renderer::buildDrawList(const RenderFrame& frame, PaintParameters& parameters) {
    // Items hold references to render layers, and updateLayers may have just erased some, so the
    // previous list must not be read past this point.
    items.clear();
    backgroundColor = Color{0, 0, 0, 0};
    uint32_t index = 0;
    const float zoom = float(frame.state.getZoom());
    std::unordered_map<const RenderSource*, std::vector<std::reference_wrapper<RenderTile>>> sortedTiles;
    for (auto it = layerSnapshot.rbegin(); it != layerSnapshot.rend(); ++it) {
        RenderLayer* layer = getRenderLayer((*it)->id);
        if (!layer || !layer->needsRendering(zoom)) continue;
        if (layer->type == style::LayerType::Background) {
            auto* background = static_cast<RenderBackgroundLayer*>(layer);
            // A bottom background without a pattern becomes the clear colour and takes neither an
            // item nor a slot. A background higher up, or one with a pattern, has to be drawn like
            // other layers.
            if (*it == layerSnapshot.front() && background->evaluated.pattern.from.empty()) {
                backgroundColor = background->clearColor();
                continue;
            }
        }
        if (layer->type == style::LayerType::Background || layer->type == style::LayerType::Custom) {
            items.push_back({*layer, nullptr, index});
            index += 1;
            continue;
        }
        auto source = renderSources.find((*it)->source);
        if (source == renderSources.end()) {
            Log::record(EventSeverity::Warning, Event::Render, "can't find source for layer '%s'",
                        (*it)->id.c_str());
            continue;
        }
        if (source->second->isImage()) {
            // The picture is drawn by the layer itself, with the source's matrices.
            if (layer->type != style::LayerType::Raster) continue;
            // Any tiles left from an earlier frame are dropped, so the raster layer cannot draw
            // them along with the picture.
            layer->setRenderTiles({});
            items.push_back({*layer, source->second, index});
            index += 1;
            continue;
        }
        // The layers of a source share its tiles, sorted once per frame.
        auto sorted = sortedTiles.find(source->second);
        if (sorted == sortedTiles.end()) {
            std::vector<std::reference_wrapper<RenderTile>> tiles = source->second->getRenderTiles();
            std::sort(tiles.begin(), tiles.end(),
                      [](const RenderTile& a, const RenderTile& b) { return a.id < b.id; });
            sorted = sortedTiles.emplace(source->second, std::move(tiles)).first;
        }
        const std::vector<std::reference_wrapper<RenderTile>>& tiles = sorted->second;
        std::vector<std::reference_wrapper<RenderTile>> kept;
        std::vector<Bucket*> buckets;
        kept.reserve(tiles.size());
        buckets.reserve(tiles.size());
        std::optional<UnwrappedTileID> last;
        // Every tile's bucket is looked up and asked for before any is read:
        // the buckets of a frame lie far apart in memory.
        for (RenderTile& tile : tiles) {
            if (!tile.tile.isRenderable()) continue;
            // Sorting has put equal ids side by side, so comparing with the previous one finds
            // duplicates. A tile that is not renderable is passed over before last is set and
            // cannot hide a renderable one of the same id.
            if (last && *last == tile.id) continue;
            last = tile.id;
            Bucket* bucket = tile.tile.findBucket(**it, layer->layerKey());
            if (!bucket) continue;
            __builtin_prefetch(bucket);
            kept.emplace_back(tile);
            buckets.push_back(bucket);
        }
        std::size_t maxParts = 1;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            RenderTile& tile = kept[k];
            Bucket* bucket = buckets[k];
            // The flag tells the clipping step that at least one layer draws this tile; tiles
            // without it get no clip box there.
            tile.used = true;
            // Symbols in a moving map are not clipped to their tiles.
            if (frame.mapMode != MapMode::Continuous || layer->type != style::LayerType::Symbol) {
                if (layer->clipsTilesByScissor()) {
                    tile.scissorClipped = true;
                } else {
                    tile.needsClipping = true;
                }
            }
            maxParts = std::max(maxParts, bucket->getPartCount());
        }
        if (kept.empty()) continue;
        layer->setRenderTiles(std::move(kept), std::move(buckets));
        items.push_back({*layer, source->second, index});
        // A layer takes as many slots as its richest bucket has parts: starting at 4 with buckets
        // of 1 and 3 parts, it fills 4 to 6 and the next layer starts at 7.
        index += uint32_t(maxParts);
    }
    parameters.layerCount = index;
}

// Decides for tiles that layers clip by scissor whether one exact box will do or the stencil mask
// is needed after all. It must run after buildDrawList, which sets used and scissorClipped, and
// before the sources start, because they hand out clip ids.
void Renderer::chooseTileClips(PaintParameters& parameters) {
    const bool scissorOn = context.scissorTest.getCurrentValue();
    // Tile borders and texts are clipped by the masks.
    const bool debugging = parameters.debugOptions != MapDebugOptions::NoDebug;
    for (const auto& source : renderSources) {
        if (!source.second->isEnabled()) continue;
        const std::vector<std::reference_wrapper<RenderTile>> tiles = source.second->getRenderTiles();
        for (RenderTile& tile : tiles) {
            // The box belongs to one frame and one view, so last frame's is dropped even for tiles
            // that are not drawn now.
            tile.exactClipBox.reset();
            if (!tile.used || !tile.scissorClipped) continue;
            // Overlapping tiles of one source share the pixels out through
            // their masks; a box cannot.
            const bool alone = std::none_of(tiles.begin(), tiles.end(), [&](const RenderTile& other) {
                // Tiles overlap if one is the other's ancestor or both have the same id, within
                // one world copy. A loaded child at zoom 5 drawn together with its zoom 4 parent
                // makes both fall back to masks.
                return &other != &tile && other.used && other.id.wrap == tile.id.wrap &&
                       (other.id.canonical == tile.id.canonical || other.id.canonical.isChildOf(tile.id.canonical) ||
                        tile.id.canonical.isChildOf(other.id.canonical));
            });
            // A scissor test that is already on belongs to whoever set up the context, so the box
            // is not used then; the mask takes over on the next line, as it does when no exact box
            // exists.
            if (alone && !scissorOn) tile.exactClipBox = parameters.exactTileClipBox(tile.id);
            if (!tile.exactClipBox || debugging) tile.needsClipping = true;
        }
    }
}

// Writes each clipped tile's reference value into the stencil buffer by drawing a quad over the
// tile. The clear must come before it, as it sets the stencil to 0, and the sources' start as
// well, as it gives out the ids.
void Renderer::drawClippingMasks(PaintParameters& parameters) {
    // The fill program needs paint values to be chosen by, though colour output is off here. These
    // constants and their binders are static, so they are built once and shared by all later
    // frames.
    static const EvaluatedPaintProperties properties = {EvaluatedPaintProperty(EvaluatedPaintValue<float>(0.0f)),
                                                        EvaluatedPaintProperty(EvaluatedPaintValue<Color>(Color{})),
                                                        EvaluatedPaintProperty(EvaluatedPaintValue<Color>(Color{}))};
    static const PaintPropertyBinders binders(programs::fillProperties(), properties, 0.0f);
    // The spare bits are spread before the ids are read, since the masks drawn below must carry
    // the references that layers will test against.
    parameters.clipIDGenerator.spreadSpareBits();
    const auto clips = parameters.clipIDGenerator.getClipIDs();
    if (clips.empty()) return;
    // The ordinary registry serves even while the overdraw inspector is on: the masks write no
    // colour, so they need no second program.
    gl::Program& program = staticData->programs.fill.get(properties);
    const float zoom = float(parameters.state.getZoom());
    for (const auto& clip : clips) {
        program.draw(context, gl::Triangles{}, gl::DepthMode::disabled(),
                     gl::StencilMode{gl::StencilMode::Always{}, int32_t(clip.second.reference), 0xFF, 0x1E00, 0x1E00,
                                     0x1E01},
                     gl::ColorMode::disabled(),
                     programs::fillUniformValues(parameters.matrixForTile(clip.first),
                                                 context.viewport.getCurrentValue().size),
                     {programs::fillPositionBinding(staticData->tileVertexBuffer)},
                     staticData->quadTriangleIndexBuffer, staticData->tileTriangleSegments,
                     const_cast<PaintPropertyBinders*>(&binders), properties, zoom, "clipping");
    }
}

// The smallest slot whose layer may write depth, or the largest uint32_t if there is none, which
// lets callers compare slots without a special case.
uint32_t Renderer::firstDepthWritingSlot() const {
    uint32_t first = std::numeric_limits<uint32_t>::max();
    for (const RenderItem& item : items) {
        const RenderLayer& layer = item.layer;
        if (layer.hasRenderPass(RenderPass::Opaque) || layer.hasRenderPass(RenderPass::Pass3D) ||
            layer.type == style::LayerType::FillExtrusion || layer.type == style::LayerType::Custom) {
            first = std::min(first, item.layerIndex);
        }
    }
    return first;
}

// Runs the 3D pass of layers that have one and puts the framebuffer and viewport back afterwards,
// as layers may bind their own while drawing.
void Renderer::render3D(PaintParameters& parameters) {
    const bool any3D = std::any_of(items.begin(), items.end(),
                                   [](const RenderItem& item) { return item.layer.hasRenderPass(RenderPass::Pass3D); });
    staticData->has3D = any3D;
    if (!any3D) return;
    const uint32_t framebuffer = context.bindFramebuffer.getCurrentValue();
    const auto viewport = context.viewport.getCurrentValue();
    try {
        staticData->backendSize = viewport.size;
        auto& depth = staticData->depthRenderbuffer;
        // The depth buffer is kept between frames and made anew just when the viewport size
        // changes, because it has to match the size the layers draw at.
        if (!depth || depth->size != viewport.size) {
            depth = context.createRenderbuffer<gl::RenderbufferType::DepthComponent>(viewport.size);
        }
        depth->dirty = true;
    } catch (...) {
        // Without a depth buffer the pass cannot run. The failure is reported under a name of its
        // own, the bindings are restored and the frame goes on.
        reportLayerError("3D pass", std::current_exception());
        context.bindFramebuffer = framebuffer;
        context.viewport = viewport;
        return;
    }
    parameters.pass = RenderPass::Pass3D;
    for (const RenderItem& item : items) renderItem(item, parameters);
    context.bindFramebuffer = framebuffer;
    context.viewport = viewport;
}

// Reports a failure the first time an id fails, so a layer that fails on every frame does not fill
// the log. The same set holds the fixed names used for the 3D pass and the kept picture.
void Renderer::reportLayerError(const std::string& layerID, std::exception_ptr error) {
    if (!failedLayers.insert(layerID).second) return;
    Log::record(EventSeverity::Error, Event::Render, "Failed to render layer '%s': %s", layerID.c_str(),
                util::exceptionText(error).c_str());
    observer->onResourceError(error);
}

// Draws one item if its layer takes part in the current pass; the caller must have set the pass.
// Whatever the layer throws ends here, so the layers after it still draw.
void Renderer::renderItem(const RenderItem& item, PaintParameters& parameters) {
    parameters.currentLayer = item.layerIndex;
    parameters.currentLayerConsistencyCheck();
    if (!item.layer.hasRenderPass(parameters.pass)) return;
    try {
        item.layer.render(parameters, item.source);
    } catch (...) {
        reportLayerError(item.layer.getID(), std::current_exception());
    }
}

// Fills the parameters that full frames and kept-picture frames have in common. staticData must
// exist already, and the pointers are borrowed from the renderer, so the parameters must not
// outlive it.
void Renderer::setUpPaintParameters(const RenderFrame& frame, PaintParameters& parameters) {
    parameters.debugOptions = frame.debugOptions;
    parameters.pixelRatio = pixelRatio;
    parameters.programs = &staticData->programsFor(frame.debugOptions & MapDebugOptions::Overdraw);
    parameters.staticData = staticData.get();
    parameters.backend = backend;
    parameters.lineAtlas = lineAtlas.get();
    parameters.imageManager = frame.imageManager;
    parameters.patternAtlas = patternAtlas.get();
    parameters.mapMode = uint32_t(frame.mapMode);
    parameters.debugPainter = debugPainter.get();
    parameters.evaluatedLight = &light.getEvaluated();
    parameters.arcTextures = arcTextures.get();
    parameters.setUpFromState();
}

bool Renderer::isLive(const RenderFrame& frame, const RenderItem& item) const {
    // Just custom layers can be live; the id of another kind of layer in the list has no effect
    // and that layer stays part of the picture.
    if (item.layer.type != style::LayerType::Custom) return false;
    const std::vector<std::string>& live = frame.layersOverKeptPicture;
    return std::find(live.begin(), live.end(), item.layer.getID()) != live.end();
}

// Rebuilds the list of live layers from the style, for frames that skip buildDrawList. It walks in
// the same top-to-bottom order, and the slots run on without gaps from firstIndex.
std::vector<RenderItem> Renderer::liveItems(const RenderFrame& frame, uint32_t firstIndex) {
    std::vector<RenderItem> live;
    uint32_t index = firstIndex;
    const float zoom = float(frame.state.getZoom());
    for (auto it = layerSnapshot.rbegin(); it != layerSnapshot.rend(); ++it) {
        RenderLayer* layer = getRenderLayer((*it)->id);
        if (!layer || !layer->needsRendering(zoom)) continue;
        RenderItem item{*layer, nullptr, index};
        if (!isLive(frame, item)) continue;
        live.push_back(item);
        ++index;
    }
    return live;
}

// Tells whether the kept picture can stand for everything but the live layers. Style layers,
// light, content generation, debug options, view, framebuffer and viewport must all be as they
// were at the copy; one difference forces a full frame.
bool Renderer::keptPictureFits(const RenderFrame& frame) const {
    if (!kept || !kept->valid || !staticData || !staticData->programs.extrusionTexture) return false;
    return kept->live == frame.layersOverKeptPicture && kept->generation == frame.contentGeneration &&
           kept->debugOptions == frame.debugOptions && kept->layers == frame.layers && kept->light == frame.light &&
           kept->state && sameView(*kept->state, frame.state) &&
           kept->framebuffer == context.bindFramebuffer.getCurrentValue() &&
           (gl::value::Viewport::Type{kept->x, kept->y, kept->size} == context.viewport.getCurrentValue());
}

// Opaque parts go from top to bottom, so the depth test can drop fragments already covered;
// translucent parts go from bottom to top, because blending needs what lies beneath to be there
// first.
void Renderer::drawItems(const std::vector<RenderItem>& list, PaintParameters& parameters) {
    parameters.pass = RenderPass::Opaque;
    for (const RenderItem& item : list) renderItem(item, parameters);
    parameters.pass = RenderPass::Translucent;
    for (auto it = list.rbegin(); it != list.rend(); ++it) renderItem(*it, parameters);
}

// Copies the frame as drawn so far and then draws the live layers on top. The copy has to come
// first, or the live layers would be baked into the picture and drawn twice on later frames.
void Renderer::keepPictureAndDrawLiveLayers(const RenderFrame& frame, PaintParameters& parameters, bool keepable) {
    if (!kept) kept = std::make_unique<KeptPicture>();
    const auto viewport = context.viewport.getCurrentValue();
    // The picture counts as invalid until the copy succeeds, so a frame that may not be kept, or a
    // copy that throws, leaves nothing for keptPictureFits to accept.
    kept->valid = false;
    if (keepable && staticData->programs.extrusionTexture) {
        try {
            kept->valid = context.copyFramebufferToTexture(kept->texture, viewport.size, viewport.x, viewport.y);
        } catch (...) {
            reportLayerError("kept picture", std::current_exception());
        }
    }
    if (kept->valid) {
        // What the picture was made from is recorded in full, since keptPictureFits compares
        // against these fields and nothing else.
        kept->layers = frame.layers;
        kept->live = frame.layersOverKeptPicture;
        kept->state = frame.state;
        kept->light = frame.light;
        kept->generation = frame.contentGeneration;
        kept->debugOptions = frame.debugOptions;
        kept->framebuffer = context.bindFramebuffer.getCurrentValue();
        kept->x = viewport.x;
        kept->y = viewport.y;
        kept->size = viewport.size;
    }
    std::vector<RenderItem> live;
    for (const RenderItem& item : items) {
        if (isLive(frame, item)) live.push_back(item);
    }
    drawItems(live, parameters);
}

// Draws a whole frame as one textured quad plus the live layers. The draw list, the sources and
// the 3D pass are not touched, so items still describes the last full frame.
void Renderer::renderFromKeptPicture(const RenderFrame& frame) {
    drewKeptPicture = true;
    observer->onWillStartRenderingFrame();
    PaintParameters parameters{context, frame.state};
    setUpPaintParameters(frame, parameters);
    const std::vector<RenderItem> live = liveItems(frame, 0);
    parameters.layerCount = uint32_t(live.size());
    try {
        // Depth and stencil are cleared but no colour is given, as the unblended quad replaces the
        // colour itself.
        context.clear(std::nullopt, 1.0f, 0);
        context.bindTexture(kept->texture, 0, gl::TextureFilter::Nearest, gl::TextureMipMap::No,
                            gl::TextureWrap::Clamp, gl::TextureWrap::Clamp);
        staticData->programs.extrusionTexture->draw(
            context, gl::Triangles{}, gl::DepthMode::disabled(), gl::StencilMode::disabled(),
            gl::ColorMode::unblended(), extrusionTextureUniformValues(kept->size, 1.0f),
            programs::extrusionTextureLayoutBindings(staticData->extrusionTextureVertexBuffer),
            staticData->quadTriangleIndexBuffer, staticData->extrusionTextureSegments, nullptr, {},
            float(frame.state.getZoom()), "kept picture");
    } catch (...) {
        reportLayerError("kept picture", std::current_exception());
    }
    parameters.setDepthRangeForLayerCount();
    // The live layers draw even if the picture failed above; the depth range must be set first,
    // from the layer count given before the quad.
    drawItems(live, parameters);

    context.activeTextureUnit = 0;
    context.texture[0] = 0;
    context.bindVertexArray = 0;
    // The picture was kept from a frame that was loaded and had no transition or fade running,
    // hence true and false here.
    observer->onDidFinishRenderingFrame(true, false);
    context.performCleanup();
}

void Renderer::render(const RenderFrame& frame) {
    drewKeptPicture = false;
    // An unrequested still frame leaves before anything is changed, the zoom and the state for hit
    // tests included.
    if (frame.mapMode == MapMode::Still && !frame.stillImageRequested) return;
    // Forgetting the zoom makes it count as changed below, so every requested still image
    // evaluates all its layers anew.
    if (frame.mapMode == MapMode::Still) lastZoom.reset();

    const float zoom = float(frame.state.getZoom());
    const bool zoomChanged = !lastZoom || *lastZoom != zoom;
    lastZoom = zoom;
    // Hit tests project through this copy, so it follows the frame even if drawing stops further
    // down.
    lastState = frame.state;
    updateLayers(frame, zoomChanged);

    PropertyEvaluationParameters lightEvaluation;
    lightEvaluation.z = zoom;
    lightEvaluation.now = frame.timePoint;
    // Lights are compared by the identity of their impl, not by value. A new one is taken over
    // with default transition parameters, separate from the options the layers get.
    if (frame.light && frame.light->get() != light.impl.get()) {
        light.impl = *frame.light;
        light.transition(TransitionParameters{frame.timePoint, {}});
        light.evaluate(lightEvaluation);
    } else if (zoomChanged || light.hasTransition()) {
        light.evaluate(lightEvaluation);
    }

    // Made once, on the first frame that comes this far, and needed by both ways of drawing below.
    if (!staticData) {
        staticData = std::make_unique<RenderStaticData>(context, pixelRatio, programCacheDir);
        lineAtlas = std::make_unique<LineAtlasTexture>(Size{256, 512});
        patternAtlas = std::make_unique<PatternAtlasTexture>();
        debugPainter = std::make_unique<DebugPainter>();
    }

    bool loaded = frame.styleLoaded;
    for (const auto& source : renderSources) loaded = loaded && source.second->isLoaded();
    // A still image is drawn just when style and sources are complete; until then layers and light
    // are kept up to date but nothing is drawn.
    if (frame.mapMode == MapMode::Still && !loaded) return;

    // The live layers over a kept picture: only those draw while nothing
    // else on the map changes.
    const bool keeping = !frame.layersOverKeptPicture.empty() && frame.mapMode == MapMode::Continuous;
    if (!keeping) {
        // Without live layers, or outside continuous mode, the picture and its texture are given
        // up.
        kept.reset();
    } else if (keptPictureFits(frame)) {
        renderFromKeptPicture(frame);
        return;
    }

    if (renderState == State::Never) observer->onWillStartRenderingMap();
    observer->onWillStartRenderingFrame();

    PaintParameters parameters{context, frame.state};
    setUpPaintParameters(frame, parameters);
    // The painter is lent a pointer to a local object, which is why it is set back to null before
    // the function ends.
    debugPainter->setParameters(&parameters);

    // These two come before the sources start: the list marks used tiles, the clip choice settles
    // which need a mask, and the sources then give out ids accordingly.
    buildDrawList(frame, parameters);
    chooseTileClips(parameters);

    for (const auto& source : renderSources) {
        if (source.second->isEnabled()) source.second->startRender(parameters);
    }

    // Comes before the clear, which would wipe anything drawn into the frame's own framebuffer.
    render3D(parameters);

    // The overdraw inspector needs a black ground, so that brightness comes from counted fragments
    // alone and not from the map's background.
    clearColor = (frame.debugOptions & MapDebugOptions::Overdraw) ? Color{0, 0, 0, 1} : backgroundColor;
    frameHistory.record(frame.timePoint, zoom,
                        frame.mapMode == MapMode::Continuous ? Duration(std::chrono::milliseconds(300)) : Duration{});
    // Uploaded by the layers that fade with it, when they bind it.

    context.clear(clearColor, 1.0f, 0);
    drawClippingMasks(parameters);
    parameters.tileClipsReady = true;

    // The depth range is divided by the layer count that buildDrawList stored, so it cannot be set
    // any earlier.
    parameters.setDepthRangeForLayerCount();
    depthRangeSize = parameters.depthRangeSize;
    parameters.firstDepthWritingSlot = firstDepthWritingSlot();

    parameters.pass = RenderPass::Opaque;
    for (const RenderItem& item : items) {
        // Live layers are held back while a picture is being kept; keepPictureAndDrawLiveLayers
        // draws them after the copy.
        if (!keeping || !isLive(frame, item)) renderItem(item, parameters);
    }
    parameters.pass = RenderPass::Translucent;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!keeping || !isLive(frame, *it)) renderItem(*it, parameters);
    }

    bool transitioning = light.hasTransition();
    for (const auto& layer : renderLayers) transitioning = transitioning || layer.second->hasTransition();
    const bool fading = frameHistory.needsAnimation(std::chrono::milliseconds(300));
    // A picture taken while tiles load, paint changes or labels fade would freeze a passing state,
    // so such frames are drawn in full and not kept. The live layers draw in either case.
    if (keeping) keepPictureAndDrawLiveLayers(frame, parameters, loaded && !transitioning && !fading);

    for (const auto& source : renderSources) {
        if (source.second->isEnabled()) source.second->finishRender(parameters);
    }
    debugPainter->setParameters(nullptr);

    // Leaves units 1 and 0 and the vertex array unbound, with unit 0 active, so that later GL work
    // does not start from this frame's bindings.
    context.activeTextureUnit = 1;
    context.texture[1] = 0;
    context.activeTextureUnit = 0;
    context.texture[0] = 0;
    context.bindVertexArray = 0;

    // The second flag asks for another frame while something is still moving; it stays false
    // outside continuous mode.
    observer->onDidFinishRenderingFrame(loaded, frame.mapMode == MapMode::Continuous && (transitioning || fading));
    if (loaded) {
        // The end of rendering the map is announced on the step into Full, not on each loaded
        // frame. If loading begins again the state falls back to Partial, and the next loaded
        // frame announces it once more.
        if (renderState != State::Full) {
            renderState = State::Full;
            observer->onDidFinishRenderingMap();
        }
    } else {
        renderState = State::Partial;
    }
    context.performCleanup();
}

} // namespace navgl
