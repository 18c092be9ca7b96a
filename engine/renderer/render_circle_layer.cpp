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

EvaluatedPaintProperties CircleEvaluated::binderProperties() const {
    return {EvaluatedPaintProperty(radius),      EvaluatedPaintProperty(color),
            EvaluatedPaintProperty(blur),        EvaluatedPaintProperty(opacity),
            EvaluatedPaintProperty(strokeWidth), EvaluatedPaintProperty(strokeColor),
            EvaluatedPaintProperty(strokeOpacity)};
}

CircleEvaluated evaluateCircle(const style::CirclePaintProperties& paint, float z) {
    using paintvalues::evaluate;
    CircleEvaluated e;
    e.radius = evaluate(paint.CircleRadius.value, z, 5.0f);
    e.color = evaluate(paint.CircleColor.value, z, Color::black());
    e.blur = evaluate(paint.CircleBlur.value, z, 0.0f);
    e.opacity = evaluate(paint.CircleOpacity.value, z, 1.0f);
    e.translate = evaluate(paint.CircleTranslate.value, z, style::Float2{{0, 0}});
    e.translateAnchor = evaluate(paint.CircleTranslateAnchor.value, z, style::TranslateAnchorType::Map);
    e.pitchScale = evaluate(paint.CirclePitchScale.value, z, style::CirclePitchScaleType::Map);
    e.pitchAlignment = evaluate(paint.CirclePitchAlignment.value, z, style::AlignmentType::Viewport);
    e.strokeWidth = evaluate(paint.CircleStrokeWidth.value, z, 0.0f);
    e.strokeColor = evaluate(paint.CircleStrokeColor.value, z, Color::black());
    e.strokeOpacity = evaluate(paint.CircleStrokeOpacity.value, z, 1.0f);
    return e;
}

CircleUniforms circleUniforms(const CircleEvaluated& e, const RenderTile& tile, const PaintParameters& parameters) {
    const bool pitchWithMap = e.pitchAlignment == style::AlignmentType::Map;
    CircleUniforms u;
    u.matrix = tile.translatedMatrix(e.translate, e.translateAnchor, parameters.state);
    u.scaleWithMap = e.pitchScale == style::CirclePitchScaleType::Map;
    u.pitchWithMap = pitchWithMap;
    if (pitchWithMap) {
        const double dz = parameters.state.getZoom() - double(tile.id.canonical.z);
        const auto s = float(8192.0 / (512.0 * std::pow(2.0, dz)));
        u.extrudeScale = {s, s};
    } else {
        u.extrudeScale = parameters.pixelsToGLUnits;
    }
    u.cameraToCenterDistance = float(parameters.state.getCameraToCenterDistance());
    return u;
}

RenderCircleLayer::RenderCircleLayer(Immutable<style::CircleLayer::Impl> impl)
    : RenderLayer(style::LayerType::Circle, std::move(impl)) {}

const style::CircleLayer::Impl& RenderCircleLayer::impl() const {
    return static_cast<const style::CircleLayer::Impl&>(*baseImpl);
}

void RenderCircleLayer::transition(const TransitionParameters&) {}

bool RenderCircleLayer::hasTransition() const {
    return false;
}

void RenderCircleLayer::evaluate(const PropertyEvaluationParameters& parameters) {
    evaluated = evaluateCircle(impl().paint, parameters.z);
    using paintvalues::constantOr;
    const Color black = Color::black();
    const bool size = constantOr(evaluated.radius, 1.0f) > 0 || constantOr(evaluated.strokeWidth, 1.0f) > 0;
    const bool colour = constantOr(evaluated.color, black).a > 0 || constantOr(evaluated.strokeColor, black).a > 0;
    const bool opacity =
        constantOr(evaluated.opacity, 1.0f) > 0 || constantOr(evaluated.strokeOpacity, 1.0f) > 0;
    passes = size && colour && opacity ? RenderPass::Translucent : RenderPass::None;
}

bool RenderCircleLayer::queryIntersectsFeature(const GeometryCoordinates& queryGeometry,
                                               const GeometryTileFeature& feature, float zoom, float bearing,
                                               float pixelsToTileUnits) const {
    const auto translated = FeatureIndex::translateQueryGeometry(queryGeometry, evaluated.translate,
                                                                 evaluated.translateAnchor, bearing, pixelsToTileUnits);
    struct Values final : PaintFeature {
        explicit Values(const GeometryTileFeature& f_) : f(f_) {}
        std::optional<Value> getValue(const std::string& key) const override { return f.getValue(key); }
        const GeometryTileFeature& f;
    } values(feature);
    const float radius = paintvalues::forFeature(evaluated.radius, values, zoom, 5.0f) * pixelsToTileUnits;
    return util::polygonIntersectsBufferedMultiPoint(translated ? *translated : queryGeometry,
                                                     feature.getGeometries(), radius);
}

std::unique_ptr<CircleBucket> RenderCircleLayer::createBucket(uint32_t mapMode, float zoom) const {
    auto bucket = std::make_unique<CircleBucket>(mapMode);
    bucket->addLayer(getID(), evaluated.binderProperties(), zoom);
    return bucket;
}

void RenderCircleLayer::render(PaintParameters& parameters, RenderSource*) {
    if (parameters.pass == RenderPass::Opaque || !parameters.programs) return;
    const EvaluatedPaintProperties properties = evaluated.binderProperties();
    const float zoom = float(parameters.state.getZoom());
    for (RenderTile& tile : renderTiles) {
        auto* bucket = dynamic_cast<CircleBucket*>(tile.tile.getBucket(impl()));
        if (!bucket || !bucket->vertexBuffer || !bucket->indexBuffer) continue;
        PaintPropertyBinders* binders = bucket->binders(getID());
        if (!binders) continue;
        const CircleUniforms u = circleUniforms(evaluated, tile, parameters);
        const std::vector<gl::UniformValue> uniforms = {u.matrix, u.scaleWithMap,
                                                        gl::Float2{u.extrudeScale[0], u.extrudeScale[1]},
                                                        u.cameraToCenterDistance, u.pitchWithMap};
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
