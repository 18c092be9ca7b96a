#include "engine/renderer/render_fill_layer.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/fill_program.hpp"
#include "engine/gl/programs.hpp"
#include "engine/renderer/fill_bucket.hpp"
#include "engine/renderer/paint_evaluation.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiles/geometry_tests.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/util/interpolate.hpp"

#include <cmath>

namespace navgl {

namespace {

Size viewportSize(gl::Context& context) {
    return context.viewport.getCurrentValue().size;
}

} // namespace

EvaluatedPaintProperties FillEvaluated::binderProperties() const {
    return {EvaluatedPaintProperty(opacity), EvaluatedPaintProperty(color), EvaluatedPaintProperty(outlineColor)};
}

bool FillEvaluated::isOpaque() const {
    const float* o = std::get_if<float>(&opacity);
    const Color* c = std::get_if<Color>(&color);
    return o && c && c->a >= 1.0f && *o >= 1.0f;
}

FillEvaluated evaluateFill(const style::FillPaintProperties& paint, const PropertyEvaluationParameters& parameters) {
    const float z = parameters.z;
    FillEvaluated e;
    e.disableAtMaxZoom = paintvalues::evaluate(paint.DisableAtMaxZoom.value, z, 32000.0f);
    e.antialias = paintvalues::evaluate(paint.FillAntialias.value, z, true);
    e.opacity = paintvalues::evaluate(paint.FillOpacity.value, z, 1.0f);
    e.color = paintvalues::evaluate(paint.FillColor.value, z, Color::black());
    e.outlineColor = paint.FillOutlineColor.value.isUndefined()
                         ? e.color
                         : paintvalues::evaluate(paint.FillOutlineColor.value, z, Color::transparent());
    e.translate = paintvalues::evaluate(paint.FillTranslate.value, z, style::Float2{{0, 0}});
    e.translateAnchor = paintvalues::evaluate(paint.FillTranslateAnchor.value, z, style::TranslateAnchorType::Map);
    e.pattern = paint.FillPattern.value.match(CrossFadedPropertyEvaluator<std::string>(parameters, std::string()));
    return e;
}

RenderFillLayer::RenderFillLayer(Immutable<style::FillLayer::Impl> impl)
    : RenderLayer(style::LayerType::Fill, std::move(impl)) {}

const style::FillLayer::Impl& RenderFillLayer::impl() const {
    return static_cast<const style::FillLayer::Impl&>(*baseImpl);
}

bool RenderFillLayer::isComposite() const {
    return impl().isComposite();
}

void RenderFillLayer::transition(const TransitionParameters&) {
    // Paint values take effect at once; see hasTransition.
}

bool RenderFillLayer::hasTransition() const {
    return false;
}

void RenderFillLayer::evaluate(const PropertyEvaluationParameters& parameters) {
    if (isComposite()) {
        passes = RenderPass::Opaque | RenderPass::Translucent;
        return;
    }
    evaluated = evaluateFill(impl().paint, parameters);
    const auto& paint = impl().paint;
    passes = evaluated.antialias ? RenderPass::Translucent : RenderPass::None;
    if (paint.FillPattern.value.isUndefined() && evaluated.isOpaque()) {
        passes = passes | RenderPass::Opaque;
    } else {
        passes = RenderPass::Translucent;
    }
}

std::unique_ptr<FillBucket> RenderFillLayer::createBucket(float zoom) const {
    auto bucket = std::make_unique<FillBucket>();
    bucket->addLayer(getID(), evaluated.binderProperties(), zoom);
    return bucket;
}

void RenderFillLayer::render(PaintParameters& parameters, RenderSource*) {
    if (isComposite()) {
        renderComposite(parameters);
        return;
    }
    for (RenderTile& tile : renderTiles) {
        auto* bucket = dynamic_cast<FillBucket*>(tile.tile.getBucket(impl()));
        if (!bucket) continue;
        drawBucket(parameters, evaluated, impl().paint, *bucket, tile, getID());
    }
}

void RenderFillLayer::renderComposite(PaintParameters& parameters) {
    const uint32_t start = parameters.currentLayer;
    for (RenderTile& tile : renderTiles) {
        parameters.currentLayer = start;
        parameters.currentLayerConsistencyCheck();
        auto* composite = dynamic_cast<CompositeFillBucket*>(tile.tile.getBucket(impl()));
        if (!composite) continue;
        const std::size_t n = composite->partCount();
        if (n == 0) continue;
        // Part k always draws in slot start + n - 1 - k.
        auto drawPart = [&](std::size_t k) {
            FillPart part = composite->part(k);
            drawBucket(parameters, part.evaluated, part.paint, part.bucket, tile, part.id);
        };
        if (parameters.pass == RenderPass::Opaque) {
            for (std::size_t k = n; k-- > 0;) {
                drawPart(k);
                if (k > 0) {
                    parameters.currentLayer += 1;
                    parameters.currentLayerConsistencyCheck();
                }
            }
        } else {
            parameters.currentLayer += uint32_t(n - 1);
            parameters.currentLayerConsistencyCheck();
            for (std::size_t k = 0; k < n; ++k) {
                drawPart(k);
                if (k + 1 < n) {
                    parameters.currentLayer -= 1;
                    parameters.currentLayerConsistencyCheck();
                }
            }
        }
    }
    parameters.currentLayer = start;
}

void RenderFillLayer::drawBucket(PaintParameters& parameters, const FillEvaluated& evaluated,
                                 const style::FillPaintProperties& unevaluated, FillBucket& bucket,
                                 const RenderTile& tile, const std::string& layerID) {
    if (parameters.state.getZoom() > double(evaluated.disableAtMaxZoom)) return;
    if (!parameters.programs || !bucket.vertexBuffer || !bucket.indexBuffer || !bucket.lineIndexBuffer) return;
    // Patterns are drawn only once the image atlas can place their images.
    if (!evaluated.pattern.from.empty()) return;
    PaintPropertyBinders* binders = bucket.binders(layerID);
    if (!binders) return;

    gl::Context& context = parameters.context;
    Programs& programs = *parameters.programs;
    const mat4 matrix = tile.translatedMatrix(evaluated.translate, evaluated.translateAnchor, parameters.state);
    const auto uniforms = programs::fillUniformValues(matrix, viewportSize(context));
    const gl::AttributeBindings layout = {programs::fillPositionBinding(*bucket.vertexBuffer)};
    const gl::StencilMode stencil = parameters.stencilModeForClipping(tile.clip);
    const gl::ColorMode colorMode = parameters.colorModeForRenderPass();
    const EvaluatedPaintProperties properties = evaluated.binderProperties();
    const float zoom = float(parameters.state.getZoom());
    const bool opaquePass = parameters.pass == RenderPass::Opaque;

    if (evaluated.isOpaque() == opaquePass) {
        programs.fill.get(properties).draw(
            context, gl::Triangles{},
            parameters.depthModeForSublayer(1, opaquePass ? gl::DepthMode::ReadWrite : gl::DepthMode::ReadOnly),
            stencil, colorMode, uniforms, layout, *bucket.indexBuffer, bucket.triangleSegments, binders, properties,
            zoom, layerID);
    }
    if (evaluated.antialias && parameters.pass == RenderPass::Translucent) {
        const uint8_t sublayer = unevaluated.FillOutlineColor.value.isUndefined() ? 2 : 0;
        programs.fillOutline.get(properties).draw(
            context, gl::Lines{2.0f}, parameters.depthModeForSublayer(sublayer, gl::DepthMode::ReadOnly), stencil,
            colorMode, uniforms, layout, *bucket.lineIndexBuffer, bucket.lineSegments, binders, properties, zoom,
            layerID);
    }
}

bool RenderFillLayer::queryIntersectsFeature(const GeometryCoordinates& queryGeometry,
                                             const GeometryTileFeature& feature, float, float bearing,
                                             float pixelsToTileUnits) const {
    const std::optional<GeometryCoordinates> translated = FeatureIndex::translateQueryGeometry(
        queryGeometry, evaluated.translate, evaluated.translateAnchor, bearing, pixelsToTileUnits);
    return util::polygonIntersectsMultiPolygon(translated ? *translated : queryGeometry, feature.getGeometries());
}

} // namespace navgl
