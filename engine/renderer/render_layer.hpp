#pragma once

// A style layer as the renderer draws it: its paint values evaluated for the
// frame, the passes it takes part in and the render tiles it draws. One per
// style layer; it follows the layer's immutable description, which the
// renderer swaps in when the style changes it.

#include "engine/base/export.hpp"
#include "engine/style/immutable.hpp"
#include "engine/style/layer_impl.hpp"
#include "engine/style/transition_options.hpp"
#include "engine/tiledata/feature_index.hpp"
#include "engine/tiles/cross_faded.hpp"
#include "engine/tiles/render_parameters.hpp"
#include "engine/tiles/render_tile.hpp"
#include "engine/util/chrono.hpp"
#include "engine/util/layer_key.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace navgl {

class RenderSource;
class Bucket;

struct TransitionParameters {
    TimePoint now{};
    style::TransitionOptions defaults;
};


// As a query layer it answers the rendered-feature query of its tiles.
class QOV_EXPORT RenderLayer : public QueryRenderLayer {
public:
    RenderLayer(style::LayerType type, Immutable<style::Layer::Impl> impl);
    ~RenderLayer() override;

    // A render layer for the description's type, or null for a type that
    // has no render layer yet.
    static std::unique_ptr<RenderLayer> create(Immutable<style::Layer::Impl> impl);

    virtual void transition(const TransitionParameters&) = 0;
    virtual void evaluate(const PropertyEvaluationParameters&) = 0;
    virtual bool hasTransition() const = 0;
    // Draws the layer's render tiles in the parameters' current pass.
    virtual void render(PaintParameters&, RenderSource*) = 0;

    const std::string& getID() const override { return baseImpl->id; }
    bool isSymbolLayer() const override { return type == style::LayerType::Symbol; }
    // Whether the feature as this layer draws it meets the query geometry;
    // false for layers that do not say.
    bool queryIntersectsFeature(const GeometryCoordinates&, const GeometryTileFeature&, float, float,
                                float) const override {
        return false;
    }
    const style::Layer::Impl& impl() const { return *baseImpl; }
    void setImpl(Immutable<style::Layer::Impl> impl);
    // The key of the layer's id, for the frame's lookups.
    LayerKey layerKey() const { return key; }

    bool hasRenderPass(RenderPass pass) const { return any(passes & pass); }
    // Whether the layer clips each tile with the tile's exact scissor box
    // where it has one (RenderTile::exactClipBox) rather than with the
    // stencil clip; such a layer alone asks for no clip mask.
    virtual bool clipsTilesByScissor() const { return false; }
    // It has passes, is visible, and the zoom lies in [minZoom, maxZoom).
    bool needsRendering(float zoom) const;

    // The tiles to draw this frame, with the bucket each holds for the layer
    // when the caller has already looked them up (then they are not looked
    // up again for every pass).
    void setRenderTiles(std::vector<std::reference_wrapper<RenderTile>> tiles, std::vector<Bucket*> buckets = {}) {
        renderTiles = std::move(tiles);
        renderBuckets = std::move(buckets);
        if (renderBuckets.size() != renderTiles.size()) renderBuckets.clear();
        renderTilesChanged();
    }
    const std::vector<std::reference_wrapper<RenderTile>>& getRenderTiles() const { return renderTiles; }

    const style::LayerType type;
    RenderPass passes = RenderPass::None;

protected:
    Immutable<style::Layer::Impl> baseImpl;
    LayerKey key;
    std::vector<std::reference_wrapper<RenderTile>> renderTiles;
    std::vector<Bucket*> renderBuckets; // one per render tile, or empty

    // The bucket of the k-th render tile for this layer, or null.
    Bucket* renderBucket(std::size_t k) const;
    // Called by setRenderTiles with the new tiles and buckets in place,
    // while the caller has just read the buckets.
    virtual void renderTilesChanged() {}
};

} // namespace navgl
