/*
 * Builds the render layer that matches a style layer's type and holds the lookups render layers
 * and sources share. A layer keeps its description together with a key derived from the
 * description's id, and it finds each tile's bucket from the list handed in with the tiles or,
 * without one, by that key. A scripted source hands out its tiles as references and runs their
 * start and finish steps around a frame's drawing.
 */
#include "engine/renderer/render_layer.hpp"

#include "engine/renderer/render_background_layer.hpp"
#include "engine/renderer/render_custom_layer.hpp"
#include "engine/renderer/render_fill_extrusion_layer.hpp"
#include "engine/renderer/render_fill_layer.hpp"
#include "engine/renderer/render_raster_layer.hpp"
#include "engine/renderer/render_circle_layer.hpp"
#include "engine/renderer/render_line_layer.hpp"
#include "engine/renderer/render_source.hpp"
#include "engine/style/layers/background_layer_impl.hpp"
#include "engine/style/layers/custom_layer_impl.hpp"
#include "engine/renderer/render_symbol_layer.hpp"
#include "engine/style/layers/fill_layer_impl.hpp"
#include "engine/style/layers/raster_layer_impl.hpp"

namespace navgl {

// The key is read through baseImpl because impl has been moved from by then. This relies on
// baseImpl being declared before key in the class, as members are initialised in declaration
// order.
RenderLayer::RenderLayer(style::LayerType type_, Immutable<style::Layer::Impl> impl)
    : type(type_), baseImpl(std::move(impl)), key(layerKeyOf(baseImpl->id)) {}

void RenderLayer::setImpl(Immutable<style::Layer::Impl> impl) {
    // The ids must be compared before the move replaces the old description. An unchanged id keeps
    // its key.
    if (impl->id != baseImpl->id) key = layerKeyOf(impl->id);
    baseImpl = std::move(impl);
}

RenderLayer::~RenderLayer() = default;

std::unique_ptr<RenderLayer> RenderLayer::create(Immutable<style::Layer::Impl> impl) {
    switch (impl->type) {
    case style::LayerType::Fill:
        return std::make_unique<RenderFillLayer>(staticImmutableCast<style::FillLayer::Impl>(impl));
    case style::LayerType::Raster:
        return std::make_unique<RenderRasterLayer>(staticImmutableCast<style::RasterLayer::Impl>(impl));
    case style::LayerType::Background:
        return std::make_unique<RenderBackgroundLayer>(staticImmutableCast<style::BackgroundLayer::Impl>(impl));
    case style::LayerType::Custom:
        return std::make_unique<RenderCustomLayer>(staticImmutableCast<style::CustomLayer::Impl>(impl));
    case style::LayerType::Line:
        return std::make_unique<RenderLineLayer>(staticImmutableCast<style::LineLayer::Impl>(impl));
    case style::LayerType::Circle:
        return std::make_unique<RenderCircleLayer>(staticImmutableCast<style::CircleLayer::Impl>(impl));
    case style::LayerType::FillExtrusion:
        return std::make_unique<RenderFillExtrusionLayer>(staticImmutableCast<style::FillExtrusionLayer::Impl>(impl));
    case style::LayerType::Symbol:
        return std::make_unique<RenderSymbolLayer>(staticImmutableCast<style::SymbolLayer::Impl>(impl));
    default:
        return nullptr;
    }
}

Bucket* RenderLayer::renderBucket(std::size_t k) const {
    // The list is either empty or as long as renderTiles, so a null entry in it is the answer and
    // starts no second lookup. An index past both lists gives null.
    if (k < renderBuckets.size()) return renderBuckets[k];
    return k < renderTiles.size() ? renderTiles[k].get().tile.findBucket(impl(), key) : nullptr;
}

bool RenderLayer::needsRendering(float zoom) const {
    // With minZoom 5 and maxZoom 10, zoom 5 draws and zoom 10 does not.
    return passes != RenderPass::None && baseImpl->visibility != style::VisibilityType::None &&
           baseImpl->minZoom <= zoom && baseImpl->maxZoom > zoom;
}

Tile* RenderSource::getTileAt(const CanonicalTileID& id) {
    // The list is a temporary, but it holds references, so the returned pointer does not point
    // into it. If several tiles share a canonical id, the first one wins.
    for (RenderTile& tile : getRenderTiles()) {
        if (tile.id.canonical == id) return &tile.tile;
    }
    return nullptr;
}

const std::vector<mat4>& RenderSource::getImageMatrices() const {
    // Static, so the returned reference stays valid after the call.
    static const std::vector<mat4> none;
    return none;
}

std::vector<std::reference_wrapper<RenderTile>> ScriptedRenderSource::getRenderTiles() {
    std::vector<std::reference_wrapper<RenderTile>> result;
    result.reserve(tiles.size());
    for (RenderTile* tile : tiles) result.emplace_back(*tile);
    return result;
}

void ScriptedRenderSource::startRender(PaintParameters& parameters) {
    std::vector<std::reference_wrapper<RenderTile>> all = getRenderTiles();
    // The clip ids are updated for the whole set of tiles before the first tile starts.
    parameters.clipIDGenerator.update(all);
    for (auto& tile : all) tile.get().startRender(parameters);
}

} // namespace navgl

namespace navgl {

void ScriptedRenderSource::finishRender(PaintParameters& parameters) {
    for (RenderTile* tile : tiles) tile->finishRender(parameters);
}

} // namespace navgl
