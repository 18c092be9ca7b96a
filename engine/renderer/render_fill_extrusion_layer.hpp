#pragma once

// The render layer of fill-extrusion layers: polygons raised from a base to
// a height in metres and lit by the style's light. In the 3D pass the layer
// draws the prisms of all its tiles, depth-tested against the depth buffer
// that every extrusion layer of the frame shares, into an offscreen texture
// of its own the size of the framebuffer; in the translucent pass it lays
// that texture over the map with the layer's opacity, so that the faces hide
// each other and the opacity applies once to the whole picture.

#include "engine/base/export.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/renderer/offscreen_texture.hpp"
#include "engine/renderer/paint_transitions.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/style/layers/fill_extrusion_layer_impl.hpp"
#include "engine/tiles/cross_faded.hpp"

#include <memory>
#include <optional>
#include <string>

namespace navgl {

class FillExtrusionBucket;
class GeometryTileFeature;

struct FillExtrusionEvaluated {
    float opacity = 1.0f;
    EvaluatedPaintValue<Color> color = Color::black();
    style::Float2 translate{{0, 0}};
    style::TranslateAnchorType translateAnchor = style::TranslateAnchorType::Map;
    Faded<std::string> pattern{};
    EvaluatedPaintValue<float> height = 0.0f;
    EvaluatedPaintValue<float> base = 0.0f;

    // Colour, height and base in the extrusion programs' order.
    EvaluatedPaintProperties binderProperties() const;
};

class QOV_EXPORT RenderFillExtrusionLayer final : public RenderLayer {
public:
    explicit RenderFillExtrusionLayer(Immutable<style::FillExtrusionLayer::Impl> impl);
    ~RenderFillExtrusionLayer() override;

    const style::FillExtrusionLayer::Impl& impl() const;

    void transition(const TransitionParameters&) override;
    // Translucent and 3D while the opacity is above 0 (a NaN counts as 0).
    void evaluate(const PropertyEvaluationParameters&) override;
    bool hasTransition() const override;
    void render(PaintParameters&, RenderSource*) override;

    // Whether the feature's footprint, moved by the translate, meets the
    // query polygon (tile units); heights play no part. The zoom is unused.
    bool queryIntersectsFeature(const GeometryCoordinates& queryGeometry, const GeometryTileFeature& feature,
                                float zoom, float bearing, float pixelsToTileUnits) const override;

    // A bucket for this layer, with its binders.
    std::unique_ptr<FillExtrusionBucket> createBucket(float zoom) const;

    // The seven paint values on their way from earlier ones. Numbers and
    // colours blend while both ends are constants; a feature function takes
    // effect at once; the anchor and the pattern keep the earlier value
    // until the transition ends.
    style::FillExtrusionPaintTransitions unevaluated;
    FillExtrusionEvaluated evaluated;
    // Made in the 3D pass, kept until the framebuffer size changes.
    std::optional<OffscreenTexture> renderTexture;

private:
    void render3D(PaintParameters&);
    void renderComposite(PaintParameters&);
};

} // namespace navgl
