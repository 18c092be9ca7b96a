#include "engine/renderer/render_background_layer.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/fill_program.hpp"
#include "engine/renderer/render_static_data.hpp"
#include "engine/renderer/paint_evaluation.hpp"
#include "engine/tiles/tile_cover.hpp"

namespace navgl {

RenderBackgroundLayer::RenderBackgroundLayer(Immutable<style::BackgroundLayer::Impl> impl)
    : RenderLayer(style::LayerType::Background, std::move(impl)) {}

const style::BackgroundLayer::Impl& RenderBackgroundLayer::impl() const {
    return static_cast<const style::BackgroundLayer::Impl&>(*baseImpl);
}

void RenderBackgroundLayer::evaluate(const PropertyEvaluationParameters& parameters) {
    const auto& paint = impl().paint;
    evaluated.color = paintvalues::evaluate(paint.BackgroundColor.value, parameters.z, Color::black());
    evaluated.opacity = paintvalues::evaluate(paint.BackgroundOpacity.value, parameters.z, 1.0f);
    evaluated.pattern = CrossFadedPropertyEvaluator<std::string>(parameters, std::string())
                            .evaluate(paint.BackgroundPattern.value);
    passes = evaluated.opacity > 0 ? RenderPass::Translucent : RenderPass::None;
}

Color RenderBackgroundLayer::clearColor() const {
    const Color& c = evaluated.color;
    const float o = evaluated.opacity;
    return {c.r * o, c.g * o, c.b * o, c.a * o};
}

void RenderBackgroundLayer::render(PaintParameters& parameters, RenderSource*) {
    if (parameters.pass != RenderPass::Translucent || !parameters.staticData) return;
    // Patterns need the image manager's atlas, which the renderer does not
    // hand to its layers yet: a patterned background draws nothing.
    if (!evaluated.pattern.to.empty()) return;

    RenderStaticData& data = *parameters.staticData;
    gl::Context& context = parameters.context;
    const EvaluatedPaintProperties properties = {EvaluatedPaintProperty(EvaluatedPaintValue<float>(evaluated.opacity)),
                                                 EvaluatedPaintProperty(EvaluatedPaintValue<Color>(evaluated.color)),
                                                 EvaluatedPaintProperty(EvaluatedPaintValue<Color>(evaluated.color))};
    const PaintPropertyBinders binders(programs::fillProperties(), properties, 0.0f);
    gl::Program& program = data.programs.fill.get(properties);
    const Size viewport = context.viewport.getCurrentValue().size;
    const float zoom = float(parameters.state.getZoom());
    const gl::AttributeBindings layout = {programs::fillPositionBinding(data.tileVertexBuffer)};
    for (const UnwrappedTileID& id : util::tileCover(parameters.state, parameters.state.getIntegerZoom())) {
        program.draw(context, gl::Triangles{}, parameters.depthModeForSublayer(0, gl::DepthMode::ReadOnly),
                     gl::StencilMode::disabled(), parameters.colorModeForRenderPass(),
                     programs::fillUniformValues(parameters.matrixForTile(id), viewport), layout,
                     data.quadTriangleIndexBuffer, data.tileTriangleSegments, &binders, properties, zoom, getID());
    }
}

} // namespace navgl
