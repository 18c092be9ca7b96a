/*
 * Draws extruded polygons in two passes that meet in renderTexture: the 3D pass fills it, the
 * translucent pass reads it back. Before either, evaluate turns the transitioning values of
 * unevaluated into the ones held in evaluated, which the drawing, createBucket and
 * queryIntersectsFeature read. The depth buffer and its dirty flag lie in static data shared with
 * other extrusion layers, so what one layer leaves there affects the next. Opacity stays out of
 * the binder values and enters only when the texture is laid over the map.
 */
#include "engine/renderer/render_fill_extrusion_layer.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/programs.hpp"
#include "engine/renderer/fill_extrusion_bucket.hpp"
#include "engine/renderer/fill_extrusion_program.hpp"
#include "engine/renderer/paint_evaluation.hpp"
#include "engine/renderer/render_static_data.hpp"
#include "engine/tiledata/feature_index.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiles/geometry_tests.hpp"
#include "engine/tiles/tile.hpp"


namespace navgl {

namespace {

using paintvalues::blend;

// How each paint value blends from the earlier evaluation at the eased
// progress e: numbers and colours while both ends are constants; the anchor
// and the pattern keep the earlier value.
struct Mixed {
    float operator()(float a, float b, float e) const { return blend(a, b, e); }
    style::Float2 operator()(const style::Float2& a, const style::Float2& b, float e) const {
        return blend(a, b, e);
    }
    style::TranslateAnchorType operator()(style::TranslateAnchorType a, style::TranslateAnchorType, float) const {
        return a;
    }
    Faded<std::string> operator()(const Faded<std::string>& a, const Faded<std::string>&, float) const { return a; }
    template <class T>
    EvaluatedPaintValue<T> operator()(const EvaluatedPaintValue<T>& a, const EvaluatedPaintValue<T>& b,
                                      float e) const {
        const T* from = std::get_if<T>(&a);
        const T* to = std::get_if<T>(&b);
        // Two constants such as 0 and 10 have values between them; a constant and a per-feature
        // function have none, so with a function at either end a is returned as it stands.
        if (from && to) return blend(*from, *to, e);
        return a;
    }
};

// Supplies Mixed to the shared transition code. The type that evaluate returns for the value picks
// the overload of Mixed, so a new paint value of another type needs an overload there too.
template <class V, class Evaluate>
auto evaluateTransitioning(style::Transitioning<V>& v, TimePoint now, const Evaluate& evaluate)
    -> decltype(evaluate(v.value)) {
    return paintvalues::evaluateTransitioning(v, now, evaluate, Mixed{});
}

} // namespace

// The entries carry no names: their position alone ties them to the programs' attributes, so the
// order here must not change by itself. Opacity is left out because renderComposite applies it.
EvaluatedPaintProperties FillExtrusionEvaluated::binderProperties() const {
    return {EvaluatedPaintProperty(color), EvaluatedPaintProperty(height), EvaluatedPaintProperty(base)};
}

// The base class is built first, so impl() can already read baseImpl when unevaluated is
// initialised. The trailing underscore keeps the moved-from parameter from hiding that method.
RenderFillExtrusionLayer::RenderFillExtrusionLayer(Immutable<style::FillExtrusionLayer::Impl> impl_)
    : RenderLayer(style::LayerType::FillExtrusion, std::move(impl_)),
      unevaluated(paintvalues::untransitioned<style::FillExtrusionPaintTransitions>(impl().paint)) {}

RenderFillExtrusionLayer::~RenderFillExtrusionLayer() = default;

const style::FillExtrusionLayer::Impl& RenderFillExtrusionLayer::impl() const {
    return static_cast<const style::FillExtrusionLayer::Impl&>(*baseImpl);
}

void RenderFillExtrusionLayer::transition(const TransitionParameters& parameters) {
    paintvalues::transitionPaint(unevaluated, impl().paint, parameters);
}

bool RenderFillExtrusionLayer::hasTransition() const {
    return paintvalues::hasTransition(unevaluated, impl().paint);
}

void RenderFillExtrusionLayer::evaluate(const PropertyEvaluationParameters& parameters) {
    const float z = parameters.z;
    const TimePoint now = parameters.now;
    // Makes an evaluator for a numeric value with its own fallback. Both the zoom and the fallback
    // are captured by value, since the inner lambda outlives the call that made it.
    auto number = [z](float fallback) {
        return [z, fallback](const auto& value) { return paintvalues::evaluate(value, z, fallback); };
    };
    evaluated.opacity = evaluateTransitioning(unevaluated.FillExtrusionOpacity, now, number(1.0f));
    evaluated.color = evaluateTransitioning(unevaluated.FillExtrusionColor, now, [z](const auto& value) {
        return paintvalues::evaluate(value, z, Color::black());
    });
    evaluated.translate = evaluateTransitioning(unevaluated.FillExtrusionTranslate, now, [z](const auto& value) {
        return paintvalues::evaluate(value, z, style::Float2{{0, 0}});
    });
    evaluated.translateAnchor =
        evaluateTransitioning(unevaluated.FillExtrusionTranslateAnchor, now, [z](const auto& value) {
            return paintvalues::evaluate(value, z, style::TranslateAnchorType::Map);
        });
    // A cross-fade needs more than the zoom, so the evaluator gets the whole parameters and yields
    // a pair of image names, from and to.
    evaluated.pattern = evaluateTransitioning(unevaluated.FillExtrusionPattern, now, [&parameters](const auto& value) {
        return value.match(CrossFadedPropertyEvaluator<std::string>(parameters, std::string()));
    });
    evaluated.height = evaluateTransitioning(unevaluated.FillExtrusionHeight, now, number(0.0f));
    evaluated.base = evaluateTransitioning(unevaluated.FillExtrusionBase, now, number(0.0f));
    // "> 0" is false for a NaN as well.
    passes = evaluated.opacity > 0 ? RenderPass::Translucent | RenderPass::Pass3D : RenderPass::None;
}

// The binders are made from evaluated as it stands, so evaluate has to run first; before that the
// bucket would get the defaults, black with height and base 0.
std::unique_ptr<FillExtrusionBucket> RenderFillExtrusionLayer::createBucket(float zoom) const {
    auto bucket = std::make_unique<FillExtrusionBucket>();
    bucket->addLayer(getID(), evaluated.binderProperties(), zoom);
    return bucket;
}

bool RenderFillExtrusionLayer::queryIntersectsFeature(const GeometryCoordinates& queryGeometry,
                                                      const GeometryTileFeature& feature, float, float bearing,
                                                      float pixelsToTileUnits) const {
    const std::optional<GeometryCoordinates> translated = FeatureIndex::translateQueryGeometry(
        queryGeometry, evaluated.translate, evaluated.translateAnchor, bearing, pixelsToTileUnits);
    return util::polygonIntersectsMultiPolygon(translated ? *translated : queryGeometry, feature.getGeometries());
}

void RenderFillExtrusionLayer::render(PaintParameters& parameters, RenderSource*) {
    if (parameters.pass == RenderPass::Pass3D) {
        render3D(parameters);
    } else if (parameters.pass == RenderPass::Translucent) {
        renderComposite(parameters);
    }
}

void RenderFillExtrusionLayer::render3D(PaintParameters& parameters) {
    RenderStaticData* shared = parameters.staticData;
    // The depth buffer is borrowed, not made here, so it has to exist before this pass. The light
    // is checked here because the draw below dereferences it.
    if (!shared || !shared->depthRenderbuffer || !parameters.programs || !parameters.evaluatedLight) return;
    gl::Context& context = parameters.context;
    const Size size = shared->backendSize;
    // A texture of the right size is kept from frame to frame. When the framebuffer goes from
    // 800x600 to 1024x768, the old texture is released before the new one is made, so the two
    // never take up memory together.
    if (!renderTexture || renderTexture->getSize() != size) {
        renderTexture.reset();
        renderTexture.emplace(context, size, *shared->depthRenderbuffer);
    }
    // Binding comes before the clear, which acts on whichever framebuffer is bound.
    renderTexture->bind();

    // Only the first extrusion layer of a frame clears the shared depth.
    const bool clearDepth = shared->depthRenderbuffer->dirty;
    // The flag is read before it is lowered. With two extrusion layers after a raised flag, the
    // first reads true and clears the depth to 1.0; the second reads false, keeps that depth, and
    // so has its prisms hidden where the first layer's are nearer.
    shared->depthRenderbuffer->dirty = false;
    context.setStencilMode(gl::StencilMode::disabled());
    // The colour is cleared every time, whatever the depth flag says, because the texture is this
    // layer's own and still holds its previous picture.
    context.clear(Color{0, 0, 0, 0}, clearDepth ? std::optional<float>(1.0f) : std::nullopt, std::nullopt);

    // Patterns are drawn only once the image atlas can place their images;
    // until then the texture stays clear, as for a missing image.
    if (!evaluated.pattern.from.empty()) return;

    Programs& programs = *parameters.programs;
    const EvaluatedPaintProperties properties = evaluated.binderProperties();
    const float zoom = float(parameters.state.getZoom());
    for (std::size_t k = 0; k < renderTiles.size(); ++k) {
        RenderTile& tile = renderTiles[k];
        // Tiles without a fill-extrusion bucket, without uploaded buffers or without binders for
        // this layer are skipped one by one; the others still draw.
        auto* bucket = dynamic_cast<FillExtrusionBucket*>(renderBucket(k));
        if (!bucket || !bucket->vertexBuffer || !bucket->indexBuffer) continue;
        PaintPropertyBinders* binders = bucket->binders(getID());
        if (!binders) continue;
        const mat4 matrix = tile.translatedClipMatrix(evaluated.translate, evaluated.translateAnchor, parameters.state);
        // Depth is written as well as tested, so nearer faces win whatever the order of tiles and
        // triangles. The stencil is off, so a prism is not cut at the edge of its tile.
        programs.fillExtrusion.get(properties).draw(
            context, gl::Triangles{}, parameters.depthModeFor3D(gl::DepthMode::ReadWrite),
            gl::StencilMode::disabled(), parameters.colorModeForRenderPass(),
            FillExtrusionUniforms::values(matrix, parameters.state, *parameters.evaluatedLight),
            programs::fillExtrusionLayoutBindings(*bucket->vertexBuffer), *bucket->indexBuffer,
            bucket->triangleSegments, binders, properties, zoom, getID());
    }
}

void RenderFillExtrusionLayer::renderComposite(PaintParameters& parameters) {
    RenderStaticData* shared = parameters.staticData;
    // Without a 3D pass of this frame there is nothing to lay over the map.
    if (!shared || !renderTexture || renderTexture->getSize() != shared->backendSize || !parameters.programs ||
        !parameters.programs->extrusionTexture) {
        return;
    }
    gl::Context& context = parameters.context;
    // The size check above makes the texture as large as the framebuffer, so each pixel has one
    // texel of its own and nearest filtering loses nothing.
    context.bindTexture(renderTexture->getTexture(), 0, gl::TextureFilter::Nearest, gl::TextureMipMap::No,
                        gl::TextureWrap::Clamp, gl::TextureWrap::Clamp);
    // One quad carries the finished picture, so depth and stencil tests are off: hiding was
    // settled in the 3D pass. Nothing here varies by feature, hence the null binders and the empty
    // property list.
    parameters.programs->extrusionTexture->draw(
        context, gl::Triangles{}, gl::DepthMode::disabled(), gl::StencilMode::disabled(),
        parameters.colorModeForRenderPass(), extrusionTextureUniformValues(shared->backendSize, evaluated.opacity),
        programs::extrusionTextureLayoutBindings(shared->extrusionTextureVertexBuffer),
        shared->quadTriangleIndexBuffer, shared->extrusionTextureSegments, nullptr, {}, float(parameters.state.getZoom()), getID());
}

} // namespace navgl
