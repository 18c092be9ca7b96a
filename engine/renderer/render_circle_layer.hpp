#pragma once

// The render layer of circle layers: evaluates the circle paint values,
// draws in the translucent pass when a disc or a stroke can show, and draws
// the circle buckets of its tiles with the circle program. Interactive maps
// let circles reach across tile edges; still images clip them to the tile.

#include "engine/base/export.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/renderer/paint_transitions.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/style/layers/circle_layer_impl.hpp"

#include <memory>

namespace navgl {

class CircleBucket;

struct CircleEvaluated {
    EvaluatedPaintValue<float> radius = 0.0f;
    EvaluatedPaintValue<Color> color = Color{0, 0, 0, 0};
    EvaluatedPaintValue<float> blur = 0.0f;
    EvaluatedPaintValue<float> opacity = 0.0f;
    style::Float2 translate{{0, 0}};
    style::TranslateAnchorType translateAnchor = style::TranslateAnchorType::Map;
    style::CirclePitchScaleType pitchScale = style::CirclePitchScaleType::Map;
    style::AlignmentType pitchAlignment = style::AlignmentType::Map;
    EvaluatedPaintValue<float> strokeWidth = 0.0f;
    EvaluatedPaintValue<Color> strokeColor = Color{0, 0, 0, 0};
    EvaluatedPaintValue<float> strokeOpacity = 0.0f;

    // Radius, colour, blur, opacity, stroke width, stroke colour and stroke
    // opacity in the circle program's order.
    EvaluatedPaintProperties binderProperties() const;
};

// The circle paint values, with their transitions, at the zoom and time.
QOV_EXPORT CircleEvaluated evaluateCircle(style::CirclePaintTransitions&, float zoom, TimePoint now);
// The same without transitions.
QOV_EXPORT CircleEvaluated evaluateCircle(const style::CirclePaintProperties& paint, float zoom);

// The circle program's own uniform values for a tile.
struct CircleUniforms {
    mat4 matrix;
    bool scaleWithMap;
    bool pitchWithMap;
    std::array<float, 2> extrudeScale;
    float cameraToCenterDistance;
};
QOV_EXPORT CircleUniforms circleUniforms(const CircleEvaluated&, const RenderTile&, const PaintParameters&);

class QOV_EXPORT RenderCircleLayer final : public RenderLayer {
public:
    explicit RenderCircleLayer(Immutable<style::CircleLayer::Impl> impl);

    const style::CircleLayer::Impl& impl() const;

    void transition(const TransitionParameters&) override;
    void evaluate(const PropertyEvaluationParameters&) override;
    bool hasTransition() const override;
    void render(PaintParameters&, RenderSource*) override;

    // Whether a point of the feature, widened by its radius, meets the query
    // polygon (tile units). Stroke, blur and pitch play no part.
    bool queryIntersectsFeature(const GeometryCoordinates& queryGeometry, const GeometryTileFeature& feature,
                                float zoom, float bearing, float pixelsToTileUnits) const override;

    std::unique_ptr<CircleBucket> createBucket(uint32_t mapMode, float zoom) const;

    style::CirclePaintTransitions unevaluated;
    CircleEvaluated evaluated;
};

} // namespace navgl
