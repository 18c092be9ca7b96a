/*
 * Evaluates the background's colour, opacity and pattern for a frame and covers the view with tile
 * quads drawn by the fill programs. `transition` stacks a new description onto the running values,
 * `evaluate` reduces them to plain values and chooses the pass, and `render` reads only those
 * results. `evaluate` therefore has to run before `render` or `clearColor` in each frame. The
 * quads come from the renderer's shared static data, so the layer has no bucket.
 */
#include "engine/renderer/render_background_layer.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/fill_program.hpp"
#include "engine/renderer/render_static_data.hpp"
#include "engine/renderer/paint_evaluation.hpp"
#include "engine/renderer/pattern_atlas_texture.hpp"
#include "engine/renderer/render_fill_layer.hpp"
#include "engine/symbols/image_manager.hpp"
#include "engine/tiles/tile_cover.hpp"

namespace navgl {

// The description's values start with no prior, so the first frame shows them at once instead of
// fading in.
RenderBackgroundLayer::RenderBackgroundLayer(Immutable<style::BackgroundLayer::Impl> impl)
    : RenderLayer(style::LayerType::Background, impl),
      transitions(paintvalues::untransitioned<style::BackgroundPaintTransitions>(impl->paint)) {}

const style::BackgroundLayer::Impl& RenderBackgroundLayer::impl() const {
    return static_cast<const style::BackgroundLayer::Impl&>(*baseImpl);
}

void RenderBackgroundLayer::transition(const TransitionParameters& parameters) {
    paintvalues::transitionPaint(transitions, impl().paint, parameters);
}

bool RenderBackgroundLayer::hasTransition() const { return paintvalues::hasTransition(transitions, impl().paint); }

void RenderBackgroundLayer::evaluate(const PropertyEvaluationParameters& parameters) {
    // A copy of the description in which values still in transition are already constants, so the
    // evaluations below need not know about transitions. A pattern name cannot blend and stays the
    // earlier one until its transition ends.
    const style::BackgroundPaintProperties paint =
        paintvalues::paintAt(transitions, impl().paint, parameters.z, parameters.now);
    evaluated.color = paintvalues::evaluate(paint.BackgroundColor.value, parameters.z, Color::black());
    evaluated.opacity = paintvalues::evaluate(paint.BackgroundOpacity.value, parameters.z, 1.0f);
    evaluated.pattern = CrossFadedPropertyEvaluator<std::string>(parameters, std::string())
                            .evaluate(paint.BackgroundPattern.value);
    // Only the opacity decides; the colour's alpha is not looked at, since a pattern may be drawn
    // instead of the colour.
    passes = evaluated.opacity > 0 ? RenderPass::Translucent : RenderPass::None;
}

// Alpha is scaled along with the other channels, which keeps a premultiplied colour premultiplied:
// (1, 0.5, 0, 1) at opacity 0.5 gives (0.5, 0.25, 0, 0.5).
Color RenderBackgroundLayer::clearColor() const {
    const Color& c = evaluated.color;
    const float o = evaluated.opacity;
    return {c.r * o, c.g * o, c.b * o, c.a * o};
}

void RenderBackgroundLayer::render(PaintParameters& parameters, RenderSource*) {
    if (parameters.pass != RenderPass::Translucent || !parameters.staticData || !parameters.programs) return;
    RenderStaticData& data = *parameters.staticData;
    gl::Context& context = parameters.context;
    // All constants, so the one set of binders below serves every tile and no per-feature data is
    // needed.
    const EvaluatedPaintProperties properties = {EvaluatedPaintProperty(EvaluatedPaintValue<float>(evaluated.opacity)),
                                                 EvaluatedPaintProperty(EvaluatedPaintValue<Color>(evaluated.color)),
                                                 EvaluatedPaintProperty(EvaluatedPaintValue<Color>(evaluated.color))};
    const PaintPropertyBinders binders(programs::fillProperties(), properties, 0.0f);
    const Size viewport = context.viewport.getCurrentValue().size;
    const float zoom = float(parameters.state.getZoom());
    const gl::AttributeBindings layout = {programs::fillPositionBinding(data.tileVertexBuffer)};

    if (!evaluated.pattern.to.empty()) {
        // A pattern the style's images do not have (yet), or no images at
        // all, draws nothing.
        if (!parameters.imageManager || !parameters.patternAtlas) return;
        ImageManager& images = *parameters.imageManager;
        const auto to = images.getPattern(evaluated.pattern.to);
        // With no earlier pattern to fade from, the new one stands in for both ends of the fade.
        const auto from = evaluated.pattern.from.empty() ? to : images.getPattern(evaluated.pattern.from);
        if (!from || !to) return;
        // Must follow the `getPattern` calls: asking for a pattern may pack it into the atlas and
        // change the revision, and binding earlier would leave this frame's texture without it.
        const Size atlasSize = parameters.patternAtlas->bind(context, images, 0);
        if (atlasSize.isEmpty()) return;
        gl::Program& program = parameters.programs->fillPattern.get(properties);
        std::vector<gl::UniformValue> uniforms;
        for (const UnwrappedTileID& id : util::tileCover(parameters.state, parameters.state.getIntegerZoom())) {
            const PatternUniformValues p = patternUniformValues(parameters.matrixForTile(id), viewport, atlasSize,
                                                                *from, *to, evaluated.pattern, id, parameters.state);
            fillPatternUniforms(p, viewport, atlasSize, uniforms);
            program.draw(context, gl::Triangles{}, parameters.depthModeForSublayer(0, gl::DepthMode::ReadOnly),
                         gl::StencilMode::disabled(), parameters.colorModeForRenderPass(), uniforms, layout,
                         data.quadTriangleIndexBuffer, data.tileTriangleSegments, &binders, properties, zoom,
                         getID());
        }
        return;
    }

    // Reached when `pattern.to` is empty, even if `pattern.from` still names a pattern: the plain
    // colour is then drawn without a fade.
    gl::Program& program = parameters.programs->fill.get(properties);
    for (const UnwrappedTileID& id : util::tileCover(parameters.state, parameters.state.getIntegerZoom())) {
        program.draw(context, gl::Triangles{}, parameters.depthModeForSublayer(0, gl::DepthMode::ReadOnly),
                     gl::StencilMode::disabled(), parameters.colorModeForRenderPass(),
                     programs::fillUniformValues(parameters.matrixForTile(id), viewport), layout,
                     data.quadTriangleIndexBuffer, data.tileTriangleSegments, &binders, properties, zoom, getID());
    }
}

} // namespace navgl
