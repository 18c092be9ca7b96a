/*
 * Evaluates raster paint values and draws textured quads with them, for tiles and for image
 * sources. evaluate() stores the values and drops the layer from all passes at zero opacity;
 * render() then sends an image source to renderImage() and everything else tile by tile to
 * renderRasterTile(). The tile path uploads a bucket on first use and can fall back to shared
 * quads, while the image path draws only what is already uploaded.
 */
#include "engine/renderer/render_raster_layer.hpp"

#include "engine/gl/context.hpp"
#include "engine/renderer/raster_bucket.hpp"
#include "engine/renderer/render_source.hpp"
#include "engine/renderer/render_static_data.hpp"
#include "engine/renderer/paint_evaluation.hpp"
#include "engine/tiles/tile.hpp"

namespace navgl {

namespace {

float evaluateFloat(const style::PropertyValue<float>& value, float zoom, float fallback) {
    return paintvalues::evaluate(value, zoom, fallback);
}

} // namespace

// The fade duration is not passed on, as it is no input of the colour adjustment.
programs::RasterAdjustments RasterEvaluated::adjustments() const {
    programs::RasterAdjustments a;
    a.opacity = opacity;
    a.hueRotateDegrees = hueRotate;
    a.brightnessMin = brightnessMin;
    a.brightnessMax = brightnessMax;
    a.saturation = saturation;
    a.contrast = contrast;
    return a;
}

// The fallbacks leave the picture as it is: full opacity, brightness from 0 to 1 and no other
// change. A default-constructed RasterEvaluated is different, with opacity 0.
RasterEvaluated evaluateRaster(const style::RasterPaintProperties& paint, float zoom) {
    RasterEvaluated e;
    e.opacity = evaluateFloat(paint.RasterOpacity.value, zoom, 1.0f);
    e.hueRotate = evaluateFloat(paint.RasterHueRotate.value, zoom, 0.0f);
    e.brightnessMin = evaluateFloat(paint.RasterBrightnessMin.value, zoom, 0.0f);
    e.brightnessMax = evaluateFloat(paint.RasterBrightnessMax.value, zoom, 1.0f);
    e.saturation = evaluateFloat(paint.RasterSaturation.value, zoom, 0.0f);
    e.contrast = evaluateFloat(paint.RasterContrast.value, zoom, 0.0f);
    e.fadeDuration = evaluateFloat(paint.RasterFadeDuration.value, zoom, 300.0f);
    return e;
}

void renderRasterTile(PaintParameters& parameters, const RasterEvaluated& evaluated, const std::string& layerID,
                      const RenderTile& tile, RasterBucket& bucket) {
    // The pass is checked here as well as in render(), because other layers can call this function
    // directly.
    if (parameters.pass != RenderPass::Translucent || !bucket.hasData()) return;
    if (!parameters.staticData || !parameters.programs || !parameters.programs->raster) return;
    gl::Context& context = parameters.context;
    // The upload has to come before the texture check, or a bucket that has not been uploaded yet
    // could be turned away for lacking a texture.
    if (!bucket.uploaded) bucket.upload(context);
    if (!bucket.texture) return;
    RenderStaticData& data = *parameters.staticData;

    // The same texture goes to units 0 and 1, so both of the program's images show one picture.
    context.bindTexture(*bucket.texture, 0, gl::TextureFilter::Linear);
    context.bindTexture(*bucket.texture, 1, gl::TextureFilter::Linear);

    const auto uniforms = programs::rasterUniformValues(tile.matrix, evaluated.adjustments());
    // Vertices, indices and segments are taken together from one side, since indices only fit the
    // vertices they were made for. A bucket lacking any of the three uses the shared quad for the
    // whole tile.
    const bool ownQuads = bucket.vertexBuffer && bucket.indexBuffer && !bucket.segments.empty();
    const gl::VertexBuffer& vertices = ownQuads ? *bucket.vertexBuffer : data.rasterVertexBuffer;
    const gl::IndexBuffer& indices = ownQuads ? *bucket.indexBuffer : data.quadTriangleIndexBuffer;
    SegmentVector& segments = ownQuads ? bucket.segments : data.rasterSegments;
    parameters.programs->raster->draw(context, gl::Triangles{},
                               parameters.depthModeForSublayer(0, gl::DepthMode::ReadOnly),
                               gl::StencilMode::disabled(), parameters.colorModeForRenderPass(), uniforms,
                               programs::rasterBindings(vertices), indices, segments, nullptr, {},
                               float(parameters.state.getZoom()), layerID);
}

void RenderRasterLayer::renderImage(PaintParameters& parameters, RenderSource& source) {
    RasterBucket* bucket = source.getImageBucket();
    // Unlike the tile path, this one does not upload; the picture is left out until its bucket is
    // ready.
    if (!source.isEnabled() || !source.isLoaded() || !bucket || bucket->needsUpload()) return;
    // An image has its own corners, so there is no shared quad to fall back on.
    if (!bucket->texture || !bucket->vertexBuffer || !bucket->indexBuffer || bucket->segments.empty()) return;
    if (!parameters.staticData || !parameters.programs || !parameters.programs->raster) return;
    gl::Context& context = parameters.context;
    context.bindTexture(*bucket->texture, 0, gl::TextureFilter::Linear);
    context.bindTexture(*bucket->texture, 1, gl::TextureFilter::Linear);
    // The textures stay bound for all copies; only the matrix changes, and the uniforms are
    // rebuilt because they contain it.
    for (const mat4& matrix : source.getImageMatrices()) {
        parameters.programs->raster->draw(
            context, gl::Triangles{}, parameters.depthModeForSublayer(0, gl::DepthMode::ReadOnly),
            gl::StencilMode::disabled(), parameters.colorModeForRenderPass(),
            programs::rasterUniformValues(matrix, evaluated.adjustments()), programs::rasterBindings(*bucket->vertexBuffer),
            *bucket->indexBuffer, bucket->segments, nullptr, {}, float(parameters.state.getZoom()), getID());
    }
}

RenderRasterLayer::RenderRasterLayer(Immutable<style::RasterLayer::Impl> impl)
    : RenderLayer(style::LayerType::Raster, impl),
      transitions(paintvalues::untransitioned<style::RasterPaintTransitions>(impl->paint)) {}

const style::RasterLayer::Impl& RenderRasterLayer::impl() const {
    return static_cast<const style::RasterLayer::Impl&>(*baseImpl);
}

void RenderRasterLayer::transition(const TransitionParameters& parameters) {
    // Takes effect in `evaluated` only at the next evaluate().
    paintvalues::transitionPaint(transitions, impl().paint, parameters);
}

bool RenderRasterLayer::hasTransition() const { return paintvalues::hasTransition(transitions, impl().paint); }

void RenderRasterLayer::evaluate(const PropertyEvaluationParameters& parameters) {
    // Two steps: the transitions are first resolved to plain paint properties at the current time,
    // then those are evaluated at the zoom.
    evaluated = evaluateRaster(paintvalues::paintAt(transitions, impl().paint, parameters.z, parameters.now),
                               parameters.z);
    passes = evaluated.opacity > 0 ? RenderPass::Translucent : RenderPass::None;
}

void RenderRasterLayer::render(PaintParameters& parameters, RenderSource* source) {
    if (parameters.pass != RenderPass::Translucent) return;
    // An image source is drawn from its own bucket, and the layer's tiles are not visited.
    if (source && source->isImage()) {
        renderImage(parameters, *source);
        return;
    }
    for (std::size_t k = 0; k < renderTiles.size(); ++k) {
        RenderTile& tile = renderTiles[k];
        // renderBucket() takes the position in renderTiles, so k must stay in step with `tile`. A
        // bucket of another type, or none, skips the tile without a log entry.
        auto* bucket = dynamic_cast<RasterBucket*>(renderBucket(k));
        if (!bucket) continue;
        renderRasterTile(parameters, evaluated, getID(), tile, *bucket);
    }
}

} // namespace navgl
