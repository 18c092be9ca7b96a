#pragma once

// The render layer of fill layers (chart depth areas among them): evaluates
// the fill paint values, picks its passes, and draws the fill buckets of its
// tiles with the four fill programs. A fill layer whose id begins with the
// composite marker draws composite chart buckets: each part with its own
// paint values in a depth slot of its own.
//
// "disable-at-max-zoom": nothing is drawn while the map's zoom is above it.

#include "engine/base/export.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/renderer/draw_list.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/style/layers/fill_layer_impl.hpp"
#include "engine/tiles/cross_faded.hpp"

#include <string>
#include <vector>

namespace navgl {

class FillBucket;
namespace gl {
class Program;
}

struct FillEvaluated {
    float disableAtMaxZoom = 0;
    bool antialias = false;
    EvaluatedPaintValue<float> opacity = 0.0f;
    EvaluatedPaintValue<Color> color = Color{0, 0, 0, 0};
    EvaluatedPaintValue<Color> outlineColor = Color{0, 0, 0, 0};
    style::Float2 translate{{0, 0}};
    style::TranslateAnchorType translateAnchor = style::TranslateAnchorType::Map;
    Faded<std::string> pattern{};

    // Opacity, colour and outline colour in the fill programs' order.
    EvaluatedPaintProperties binderProperties() const;
    // The same into `out`, whose memory is kept.
    void binderProperties(EvaluatedPaintProperties& out) const;
    // Constant colour with alpha >= 1 and constant opacity >= 1.
    bool isOpaque() const;
};

// Evaluates a fill description's paint values at a zoom. An undefined
// outline colour takes the fill colour.
QOV_EXPORT FillEvaluated evaluateFill(const style::FillPaintProperties& paint, const PropertyEvaluationParameters&);

// The uniforms of the fill pattern programs, in their order, replacing
// `out`'s: the pattern's values with the viewport and atlas sizes.
QOV_EXPORT void fillPatternUniforms(const PatternUniformValues& pattern, Size world, Size atlasSize,
                                    std::vector<gl::UniformValue>& out);

// A bucket part with its own id and paint values, as composite chart buckets
// hold them.
struct FillPart {
    const std::string& id;
    const style::FillPaintProperties& paint;
    const FillEvaluated& evaluated;
    FillBucket& bucket;
};

// The buckets of composite fill layers: several parts, drawn bottom part
// first.
class QOV_EXPORT CompositeFillBucket {
public:
    virtual ~CompositeFillBucket() = default;
    virtual std::size_t partCount() const = 0;
    virtual FillPart part(std::size_t index) = 0;
};

class QOV_EXPORT RenderFillLayer final : public RenderLayer {
public:
    explicit RenderFillLayer(Immutable<style::FillLayer::Impl> impl);

    const style::FillLayer::Impl& impl() const;
    bool isComposite() const;

    void transition(const TransitionParameters&) override;
    void evaluate(const PropertyEvaluationParameters&) override;
    bool hasTransition() const override;
    void render(PaintParameters&, RenderSource*) override;
    // The query geometry, moved by the fill translation, meets the polygons.
    bool queryIntersectsFeature(const GeometryCoordinates& queryGeometry, const GeometryTileFeature& feature,
                                float zoom, float bearing, float pixelsToTileUnits) const override;

    // A fill bucket for this layer, with its binders.
    std::unique_ptr<FillBucket> createBucket(float zoom) const;

    // What the draws of every tile of a layer share in a frame.
    struct SharedDrawValues {
        EvaluatedPaintProperties properties; // the evaluated values' binder properties
        double zoom = 0;                     // the camera's
        LayerKey key = noLayerKey;           // the layer id's
        // The plain fill programs of the properties, found on first use.
        mutable gl::Program* fill = nullptr;
        mutable gl::Program* outline = nullptr;
    };

    // The layer's shared values for this frame (one per render thread).
    const SharedDrawValues& sharedDrawValues(const PaintParameters&) const;

    // Draws one fill bucket of one tile in the current pass, with the shared
    // values when the caller has them already.
    static void drawBucket(PaintParameters&, const FillEvaluated&, const style::FillPaintProperties& unevaluated,
                           FillBucket&, const RenderTile&, const std::string& layerID,
                           const SharedDrawValues* shared = nullptr);

    FillEvaluated evaluated;

    // The draws of the layer's plain fill buckets, kept from frame to frame.
    const DrawList& drawList() const { return draws; }

private:
    void renderComposite(PaintParameters&);
    // Draws the frame's tiles through the draw list; false (nothing drawn)
    // when the list does not cover the layer's values.
    bool renderFromList(PaintParameters&);
    void renderTilesChanged() override;

    DrawList draws;
};

} // namespace navgl
