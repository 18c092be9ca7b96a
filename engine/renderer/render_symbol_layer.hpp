#pragma once

// The render layer of symbol layers: evaluates the icon and text paint
// values, decides whether the layer draws, hands out the two paint records,
// and in the translucent pass draws each tile's symbol bucket: icons (halo
// before fill for SDF icons), then text (halo before fill), then the debug
// collision boxes. Line labels that follow their line are projected anew for
// every frame. Tile workers make their own instances to create the symbol
// layouts of their tiles.

#include "engine/base/export.hpp"
#include "engine/renderer/paint_transitions.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/style/layers/symbol_layer_impl.hpp"
#include "engine/symbols/symbol_layout.hpp"
#include "engine/symbols/symbol_paint.hpp"
#include "engine/symbols/symbol_projection.hpp"

#include <memory>
#include <vector>

namespace navgl {

class SymbolBucket;

class QOV_EXPORT RenderSymbolLayer final : public RenderLayer {
public:
    explicit RenderSymbolLayer(Immutable<style::SymbolLayer::Impl> impl);
    ~RenderSymbolLayer() override;

    const style::SymbolLayer::Impl& impl() const;

    void transition(const TransitionParameters&) override;
    void evaluate(const PropertyEvaluationParameters&) override;
    bool hasTransition() const override;
    void render(PaintParameters&, RenderSource*) override;

    const SymbolGroupPaint& iconPaintProperties() const { return evaluated.icon; }
    const SymbolGroupPaint& textPaintProperties() const { return evaluated.text; }

    // The symbol layout of one tile for the group of layers that share this
    // layer's layout (this layer first, each evaluated at the tile's zoom).
    // The layout records the glyphs and images it needs into the two sets.
    static std::unique_ptr<SymbolLayout> createLayout(const SymbolLayoutParameters& parameters,
                                                      const std::vector<const RenderSymbolLayer*>& group,
                                                      std::unique_ptr<GeometryTileLayer> sourceLayer,
                                                      GlyphDependencies& glyphDependencies,
                                                      ImageDependencies& imageDependencies);

    // The renderer's fade history. Without one the layer keeps its own,
    // recorded at each frame's zoom without fading.
    void setFadeSource(LabelFadeSource* source) { fadeSource = source; }
    LabelFadeSource* getFadeSource() const { return fadeSource; }

    // The draw values of a group from the bucket's layout and the paint.
    static SymbolDrawValues drawValues(const SymbolBucketLayout& layout, const SymbolGroupPaint& paint,
                                       bool isText);

    SymbolPaintEvaluated evaluated;

private:
    void renderTile(PaintParameters&, RenderTile&, SymbolBucket&, LabelFadeSource& fade);

    style::SymbolPaintTransitions transitions;
    LabelFadeSource* fadeSource = nullptr;
    std::unique_ptr<LabelFadeHistory> ownFade;
};

} // namespace navgl
