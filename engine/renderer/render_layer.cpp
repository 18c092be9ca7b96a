#include "engine/renderer/render_layer.hpp"

#include "engine/renderer/render_fill_layer.hpp"
#include "engine/renderer/render_source.hpp"
#include "engine/renderer/render_symbol_layer.hpp"
#include "engine/style/layers/fill_layer_impl.hpp"

namespace navgl {

RenderLayer::RenderLayer(style::LayerType type_, Immutable<style::Layer::Impl> impl)
    : type(type_), baseImpl(std::move(impl)) {}

RenderLayer::~RenderLayer() = default;

std::unique_ptr<RenderLayer> RenderLayer::create(Immutable<style::Layer::Impl> impl) {
    switch (impl->type) {
    case style::LayerType::Fill:
        return std::make_unique<RenderFillLayer>(staticImmutableCast<style::FillLayer::Impl>(impl));
    case style::LayerType::Symbol:
        return std::make_unique<RenderSymbolLayer>(staticImmutableCast<style::SymbolLayer::Impl>(impl));
    default:
        return nullptr;
    }
}

bool RenderLayer::needsRendering(float zoom) const {
    return passes != RenderPass::None && baseImpl->visibility != style::VisibilityType::None &&
           baseImpl->minZoom <= zoom && baseImpl->maxZoom > zoom;
}

std::vector<std::reference_wrapper<RenderTile>> ScriptedRenderSource::getRenderTiles() {
    std::vector<std::reference_wrapper<RenderTile>> result;
    result.reserve(tiles.size());
    for (RenderTile* tile : tiles) result.emplace_back(*tile);
    return result;
}

void ScriptedRenderSource::startRender(PaintParameters& parameters) {
    std::vector<std::reference_wrapper<RenderTile>> all = getRenderTiles();
    parameters.clipIDGenerator.update(all);
    for (auto& tile : all) tile.get().startRender(parameters);
}

} // namespace navgl
