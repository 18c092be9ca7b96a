#include "engine/renderer/render_fill_extrusion_layer.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/programs.hpp"
#include "engine/renderer/extrusion_pass.hpp"
#include "engine/renderer/fill_extrusion_bucket.hpp"
#include "engine/renderer/fill_extrusion_program.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/util/interpolate.hpp"

#include <cmath>
#include <iterator>

namespace navgl {

namespace {

float blend(float a, float b, float t) { return a + (b - a) * t; }
Color blend(const Color& a, const Color& b, float t) {
    return {blend(a.r, b.r, t), blend(a.g, b.g, t), blend(a.b, b.b, t), blend(a.a, b.a, t)};
}
style::Float2 blend(const style::Float2& a, const style::Float2& b, float t) {
    return {{blend(a[0], b[0], t), blend(a[1], b[1], t)}};
}

template <class T>
T atZoom(const style::IntervalStops<T>& s, float zoom, const T& fallback) {
    if (s.stops.empty()) return fallback;
    auto it = s.stops.upper_bound(zoom);
    if (it == s.stops.begin()) return it->second;
    return std::prev(it)->second;
}

template <class T>
T atZoom(const style::ExponentialStops<T>& s, float zoom, const T& fallback) {
    if (s.stops.empty()) return fallback;
    auto upper = s.stops.upper_bound(zoom);
    if (upper == s.stops.begin()) return upper->second;
    if (upper == s.stops.end()) return std::prev(upper)->second;
    auto lower = std::prev(upper);
    return blend(lower->second, upper->second, util::interpolationFactor(s.base, {lower->first, upper->first}, zoom));
}

template <class T>
T atZoom(const style::CameraFunction<T>& f, float zoom, const T& fallback) {
    const float z = f.useIntegerZoom ? std::floor(zoom) : zoom;
    return std::visit([&](const auto& stops) { return atZoom(stops, z, fallback); }, f.stops);
}

template <class T>
T evaluateValue(const style::PropertyValue<T>& v, float zoom, const T& fallback) {
    if (v.isConstant()) return v.asConstant();
    if (v.isCameraFunction()) return atZoom(v.asCameraFunction(), zoom, fallback);
    return fallback;
}

template <class T>
EvaluatedPaintValue<T> evaluateValue(const style::DataDrivenPropertyValue<T>& v, float zoom, const T& fallback) {
    if (v.isConstant()) return v.asConstant();
    if (v.isCameraFunction()) return atZoom(v.asCameraFunction(), zoom, fallback);
    if (v.isSourceFunction()) return v.asSourceFunction();
    if (v.isCompositeFunction()) return v.asCompositeFunction();
    return fallback;
}

} // namespace

EvaluatedPaintProperties FillExtrusionEvaluated::binderProperties() const {
    return {EvaluatedPaintProperty(color), EvaluatedPaintProperty(height), EvaluatedPaintProperty(base)};
}

FillExtrusionEvaluated evaluateFillExtrusion(const style::FillExtrusionPaintProperties& paint,
                                             const PropertyEvaluationParameters& parameters) {
    const float z = parameters.z;
    FillExtrusionEvaluated e;
    e.opacity = evaluateValue(paint.FillExtrusionOpacity.value, z, 1.0f);
    e.color = evaluateValue(paint.FillExtrusionColor.value, z, Color::black());
    e.translate = evaluateValue(paint.FillExtrusionTranslate.value, z, style::Float2{{0, 0}});
    e.translateAnchor = evaluateValue(paint.FillExtrusionTranslateAnchor.value, z, style::TranslateAnchorType::Map);
    e.pattern =
        paint.FillExtrusionPattern.value.match(CrossFadedPropertyEvaluator<std::string>(parameters, std::string()));
    e.height = evaluateValue(paint.FillExtrusionHeight.value, z, 0.0f);
    e.base = evaluateValue(paint.FillExtrusionBase.value, z, 0.0f);
    return e;
}

RenderFillExtrusionLayer::RenderFillExtrusionLayer(Immutable<style::FillExtrusionLayer::Impl> impl)
    : RenderLayer(style::LayerType::FillExtrusion, std::move(impl)) {}

RenderFillExtrusionLayer::~RenderFillExtrusionLayer() = default;

const style::FillExtrusionLayer::Impl& RenderFillExtrusionLayer::impl() const {
    return static_cast<const style::FillExtrusionLayer::Impl&>(*baseImpl);
}

void RenderFillExtrusionLayer::transition(const TransitionParameters&) {
    // Paint values take effect at once, as for fill layers.
}

bool RenderFillExtrusionLayer::hasTransition() const {
    return false;
}

void RenderFillExtrusionLayer::evaluate(const PropertyEvaluationParameters& parameters) {
    evaluated = evaluateFillExtrusion(impl().paint, parameters);
    // "> 0" is false for a NaN as well.
    passes = evaluated.opacity > 0 ? RenderPass::Translucent | RenderPass::Pass3D : RenderPass::None;
}

std::unique_ptr<FillExtrusionBucket> RenderFillExtrusionLayer::createBucket(float zoom) const {
    auto bucket = std::make_unique<FillExtrusionBucket>();
    bucket->addLayer(getID(), evaluated.binderProperties(), zoom);
    return bucket;
}

void RenderFillExtrusionLayer::render(PaintParameters& parameters, RenderSource*) {
    if (parameters.pass == RenderPass::Pass3D) {
        render3D(parameters);
    } else if (parameters.pass == RenderPass::Translucent) {
        renderComposite(parameters);
    }
}

void RenderFillExtrusionLayer::render3D(PaintParameters& parameters) {
    ExtrusionPassResources* pass = parameters.extrusionPass;
    if (!pass || !pass->depthRenderbuffer || !parameters.programs || !parameters.evaluatedLight) return;
    gl::Context& context = parameters.context;
    const Size size = pass->framebufferSize;
    if (!renderTexture || renderTexture->getSize() != size) {
        renderTexture.reset();
        renderTexture.emplace(context, size, *pass->depthRenderbuffer);
    }
    renderTexture->bind();

    // Only the first extrusion layer of a frame clears the shared depth.
    const bool clearDepth = pass->depthRenderbuffer->dirty;
    pass->depthRenderbuffer->dirty = false;
    context.setStencilMode(gl::StencilMode::disabled());
    context.clear(Color{0, 0, 0, 0}, clearDepth ? std::optional<float>(1.0f) : std::nullopt, std::nullopt);

    // Patterns are drawn only once the image atlas can place their images;
    // until then the texture stays clear, as for a missing image.
    if (!evaluated.pattern.from.empty()) return;

    Programs& programs = *parameters.programs;
    const EvaluatedPaintProperties properties = evaluated.binderProperties();
    const float zoom = float(parameters.state.getZoom());
    for (RenderTile& tile : renderTiles) {
        auto* bucket = dynamic_cast<FillExtrusionBucket*>(tile.tile.getBucket(impl()));
        if (!bucket || !bucket->vertexBuffer || !bucket->indexBuffer) continue;
        PaintPropertyBinders* binders = bucket->binders(getID());
        if (!binders) continue;
        const mat4 matrix = tile.translatedClipMatrix(evaluated.translate, evaluated.translateAnchor, parameters.state);
        programs.fillExtrusion.get(properties).draw(
            context, gl::Triangles{}, parameters.depthModeFor3D(gl::DepthMode::ReadWrite),
            gl::StencilMode::disabled(), parameters.colorModeForRenderPass(),
            FillExtrusionUniforms::values(matrix, parameters.state, *parameters.evaluatedLight),
            programs::fillExtrusionLayoutBindings(*bucket->vertexBuffer), *bucket->indexBuffer,
            bucket->triangleSegments, binders, properties, zoom, getID());
    }
}

void RenderFillExtrusionLayer::renderComposite(PaintParameters& parameters) {
    ExtrusionPassResources* pass = parameters.extrusionPass;
    // Without a 3D pass of this frame there is nothing to lay over the map.
    if (!pass || !renderTexture || renderTexture->getSize() != pass->framebufferSize || !parameters.programs ||
        !parameters.programs->extrusionTexture || !pass->textureVertices || !pass->quadTriangles) {
        return;
    }
    gl::Context& context = parameters.context;
    context.bindTexture(renderTexture->getTexture(), 0, gl::TextureFilter::Nearest, gl::TextureMipMap::No,
                        gl::TextureWrap::Clamp, gl::TextureWrap::Clamp);
    parameters.programs->extrusionTexture->draw(
        context, gl::Triangles{}, gl::DepthMode::disabled(), gl::StencilMode::disabled(),
        parameters.colorModeForRenderPass(), extrusionTextureUniformValues(pass->framebufferSize, evaluated.opacity),
        programs::extrusionTextureLayoutBindings(*pass->textureVertices), *pass->quadTriangles,
        pass->textureSegments, nullptr, {}, float(parameters.state.getZoom()), getID());
}

} // namespace navgl
