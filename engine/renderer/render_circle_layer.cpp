/*
 * Draws point features as circles and answers whether a query shape touches one. Both rest on
 * `evaluated`, which `evaluate` refreshes from the values in transition, so it has to run before
 * buckets are made, tiles drawn or features queried. Values that may differ per feature travel
 * through the bucket's binders, the rest through uniforms computed per tile. The same evaluated
 * radius feeds the shader and the hit test.
 */
#include "engine/renderer/render_circle_layer.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/gl/programs.hpp"
#include "engine/renderer/circle_bucket.hpp"
#include "engine/renderer/paint_evaluation.hpp"
#include "engine/tiledata/feature_index.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiles/geometry_tests.hpp"
#include "engine/tiles/tile.hpp"

#include <cmath>

namespace navgl {

// Used both to fill a bucket's binders and to pick the program at draw time, so the order of the
// entries must stay the same for both. Translation, pitch scale and alignment are absent because
// they are uniforms.
EvaluatedPaintProperties CircleEvaluated::binderProperties() const {
    return {EvaluatedPaintProperty(radius),      EvaluatedPaintProperty(color),
            EvaluatedPaintProperty(blur),        EvaluatedPaintProperty(opacity),
            EvaluatedPaintProperty(strokeWidth), EvaluatedPaintProperty(strokeColor),
            EvaluatedPaintProperty(strokeOpacity)};
}

// Takes the transitions by mutable reference because evaluating one that has ended drops its prior
// values.
CircleEvaluated evaluateCircle(style::CirclePaintTransitions& u, float z, TimePoint now) {
    auto at = [&](const auto& fallback) {
        // The fallback is captured by value: it is usually a temporary that is gone by the time
        // the returned evaluator runs.
        return [&, fallback](const auto& value) { return paintvalues::evaluate(value, z, fallback); };
    };
    auto ev = [now](auto& value, const auto& evaluate) {
        return paintvalues::evaluateTransitioning(value, now, evaluate, paintvalues::TransitionMix{});
    };
    CircleEvaluated e;
    e.radius = ev(u.CircleRadius, at(5.0f));
    e.color = ev(u.CircleColor, at(Color::black()));
    e.blur = ev(u.CircleBlur, at(0.0f));
    e.opacity = ev(u.CircleOpacity, at(1.0f));
    e.translate = ev(u.CircleTranslate, at(style::Float2{{0, 0}}));
    // Enumerations such as this one do not blend; they keep the earlier value until the transition
    // ends.
    e.translateAnchor = ev(u.CircleTranslateAnchor, at(style::TranslateAnchorType::Map));
    e.pitchScale = ev(u.CirclePitchScale, at(style::CirclePitchScaleType::Map));
    e.pitchAlignment = ev(u.CirclePitchAlignment, at(style::AlignmentType::Viewport));
    e.strokeWidth = ev(u.CircleStrokeWidth, at(0.0f));
    e.strokeColor = ev(u.CircleStrokeColor, at(Color::black()));
    e.strokeOpacity = ev(u.CircleStrokeOpacity, at(1.0f));
    return e;
}

CircleEvaluated evaluateCircle(const style::CirclePaintProperties& paint, float z) {
    auto unevaluated = paintvalues::untransitioned<style::CirclePaintTransitions>(paint);
    // The time is never consulted, as values without a prior are returned directly.
    return evaluateCircle(unevaluated, z, TimePoint{});
}

CircleUniforms circleUniforms(const CircleEvaluated& e, const RenderTile& tile, const PaintParameters& parameters) {
    const bool pitchWithMap = e.pitchAlignment == style::AlignmentType::Map;
    CircleUniforms u;
    u.matrix = tile.translatedMatrix(e.translate, e.translateAnchor, parameters.state);
    u.scaleWithMap = e.pitchScale == style::CirclePitchScaleType::Map;
    u.pitchWithMap = pitchWithMap;
    if (pitchWithMap) {
        const double dz = parameters.state.getZoom() - double(tile.id.canonical.z);
        // Tile units per screen pixel, for circles lying flat on the map. A zoom-14 tile at map
        // zoom 14 gives 8192 / 512 = 16; at map zoom 15 it is drawn twice as large, and the factor
        // falls to 8.
        const auto s = float(8192.0 / (512.0 * std::pow(2.0, dz)));
        u.extrudeScale = {s, s};
    } else {
        // Circles facing the viewer are extruded in screen space, so the tile's zoom plays no
        // part.
        u.extrudeScale = parameters.pixelsToGLUnits;
    }
    u.cameraToCenterDistance = float(parameters.state.getCameraToCenterDistance());
    return u;
}

RenderCircleLayer::RenderCircleLayer(Immutable<style::CircleLayer::Impl> impl)
    : RenderLayer(style::LayerType::Circle, impl),
      unevaluated(paintvalues::untransitioned<style::CirclePaintTransitions>(impl->paint)) {}

const style::CircleLayer::Impl& RenderCircleLayer::impl() const {
    return static_cast<const style::CircleLayer::Impl&>(*baseImpl);
}

void RenderCircleLayer::transition(const TransitionParameters& parameters) {
    paintvalues::transitionPaint(unevaluated, impl().paint, parameters);
}

bool RenderCircleLayer::hasTransition() const {
    return paintvalues::hasTransition(unevaluated, impl().paint);
}

void RenderCircleLayer::evaluate(const PropertyEvaluationParameters& parameters) {
    evaluated = evaluateCircle(unevaluated, parameters.z, parameters.now);
    using paintvalues::constantOr;
    const Color black = Color::black();
    // Feature functions count as visible (1, or black with full alpha), as their values are
    // unknown here. A zero radius with a stroke width of 2 still draws; the layer is skipped only
    // when both are constants of zero or less. Colour and opacity follow the same rule.
    const bool size = constantOr(evaluated.radius, 1.0f) > 0 || constantOr(evaluated.strokeWidth, 1.0f) > 0;
    const bool colour = constantOr(evaluated.color, black).a > 0 || constantOr(evaluated.strokeColor, black).a > 0;
    const bool opacity =
        constantOr(evaluated.opacity, 1.0f) > 0 || constantOr(evaluated.strokeOpacity, 1.0f) > 0;
    passes = size && colour && opacity ? RenderPass::Translucent : RenderPass::None;
}

bool RenderCircleLayer::queryIntersectsFeature(const GeometryCoordinates& queryGeometry,
                                               const GeometryTileFeature& feature, float zoom, float bearing,
                                               float pixelsToTileUnits) const {
    // Moves the query by the layer's translation so that it is tested against circles where they
    // appear; an empty result means the query can be used as it is.
    const auto translated = FeatureIndex::translateQueryGeometry(queryGeometry, evaluated.translate,
                                                                 evaluated.translateAnchor, bearing, pixelsToTileUnits);
    // Lets the paint functions read a tile feature's properties. It keeps only a reference, so it
    // must not outlive this call.
    struct Values final : PaintFeature {
        explicit Values(const GeometryTileFeature& f_) : f(f_) {}
        std::optional<Value> getValue(const std::string& key) const override { return f.getValue(key); }
        const GeometryTileFeature& f;
    } values(feature);
    // Pixels become tile units: a radius of 5 at 16 units per pixel reaches 80 units around each
    // point. The stroke width is not added, so the ring outside the radius does not count as a
    // hit.
    const float radius = paintvalues::forFeature(evaluated.radius, values, zoom, 5.0f) * pixelsToTileUnits;
    return util::polygonIntersectsBufferedMultiPoint(translated ? *translated : queryGeometry,
                                                     feature.getGeometries(), radius);
}

std::unique_ptr<CircleBucket> RenderCircleLayer::createBucket(uint32_t mapMode, float zoom) const {
    auto bucket = std::make_unique<CircleBucket>(mapMode);
    // Binders are filed under the layer's ID, the key `render` looks them up by.
    bucket->addLayer(getID(), evaluated.binderProperties(), zoom);
    return bucket;
}

void RenderCircleLayer::render(PaintParameters& parameters, RenderSource*) {
    // Circles have blended edges and belong to the translucent pass only.
    if (parameters.pass == RenderPass::Opaque || !parameters.programs) return;
    const EvaluatedPaintProperties properties = evaluated.binderProperties();
    const float zoom = float(parameters.state.getZoom());
    for (std::size_t k = 0; k < renderTiles.size(); ++k) {
        RenderTile& tile = renderTiles[k];
        auto* bucket = dynamic_cast<CircleBucket*>(renderBucket(k));
        // The cast gives null for a missing bucket or one of another type, and the buffers stay
        // empty until it is uploaded; such a tile is passed over for this frame.
        if (!bucket || !bucket->vertexBuffer || !bucket->indexBuffer) continue;
        PaintPropertyBinders* binders = bucket->binders(getID());
        if (!binders) continue;
        const CircleUniforms u = circleUniforms(evaluated, tile, parameters);
        // These carry no names, so their order has to match the uniforms the circle program
        // declares.
        const std::vector<gl::UniformValue> uniforms = {u.matrix, u.scaleWithMap,
                                                        gl::Float2{u.extrudeScale[0], u.extrudeScale[1]},
                                                        u.cameraToCenterDistance, u.pitchWithMap};
        // Outside map mode 1 nothing is clipped to the tile, so a circle whose centre lies near a
        // border is drawn whole across it.
        const gl::StencilMode stencil =
            parameters.mapMode == 1 ? parameters.stencilModeForClipping(tile.clip) : gl::StencilMode::disabled();
        parameters.programs->circle.get(properties).draw(
            parameters.context, gl::Triangles{}, parameters.depthModeForSublayer(0, gl::DepthMode::ReadOnly),
            stencil, parameters.colorModeForRenderPass(), uniforms,
            {gl::attributeBinding(0x1402 /* GL_SHORT */, 2, 0, *bucket->vertexBuffer, 4)}, *bucket->indexBuffer,
            bucket->segments, binders, properties, zoom, getID());
    }
}

} // namespace navgl
