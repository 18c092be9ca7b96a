#include "engine/renderer/render_custom_layer.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/renderer_backend.hpp"

namespace navgl {

RenderCustomLayer::RenderCustomLayer(Immutable<style::CustomLayer::Impl> impl)
    : RenderLayer(style::LayerType::Custom, std::move(impl)) {}

RenderCustomLayer::~RenderCustomLayer() {
    if (!initialized) return;
    const auto& i = impl();
    if (contextDestroyed) {
        if (i.contextLostFn) i.contextLostFn(i.context);
    } else if (i.deinitializeFn) {
        i.deinitializeFn(i.context);
    }
}

const style::CustomLayer::Impl& RenderCustomLayer::impl() const {
    return static_cast<const style::CustomLayer::Impl&>(*baseImpl);
}

void RenderCustomLayer::evaluate(const PropertyEvaluationParameters&) {
    passes = RenderPass::Translucent;
}

style::CustomLayerRenderParameters RenderCustomLayer::renderParameters(const TransformState& state) {
    const LatLng centre = state.getLatLng(LatLng::Unwrapped);
    const Size size = state.getSize();
    return {double(size.width),
            double(size.height),
            centre.latitude(),
            centre.longitude(),
            state.getZoom(),
            -double(state.getAngle()) * 57.29577951308232,
            double(state.getPitch()),
            double(state.getFieldOfView())};
}

void RenderCustomLayer::render(PaintParameters& parameters, RenderSource*) {
    const auto& i = impl();
    gl::Context& context = parameters.context;
    if (!initialized) {
        if (i.initializeFn) i.initializeFn(i.context);
        initialized = true;
    }

    // Start the foreign drawing from a known state.
    context.bindVertexArray = 0;
    context.setDepthMode(parameters.depthModeForSublayer(0, gl::DepthMode::ReadOnly));
    context.setStencilMode(gl::StencilMode::disabled());
    context.setColorMode(parameters.colorModeForRenderPass());

    if (i.renderFn) i.renderFn(i.context, renderParameters(parameters.state));

    // The callback may have bound its own framebuffer and viewport and
    // changed any state. The cached bindings are forgotten first, or the
    // backend's bind would find them "already" in force and issue nothing.
    context.bindFramebuffer.setDirty();
    context.viewport.setDirty();
    context.scissorTest.setDirty();
    if (parameters.backend) parameters.backend->bind();
    context.setDirtyState();
}

} // namespace navgl
