#pragma once

// The render layer of custom layers: code outside the engine draws into the
// map with its own GL calls, in the style's layer order. The initialize
// callback runs once before the first render callback; each frame the engine
// resets its GL state before the render callback and, after it, binds the
// backend's framebuffer again and treats every cached GL state as unknown.
// On destruction an initialized layer calls the deinitialize callback, or,
// when the GL context was lost, the context-lost callback instead.

#include "engine/base/export.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/style/layers/custom_layer_impl.hpp"

namespace navgl {

class QOV_EXPORT RenderCustomLayer final : public RenderLayer {
public:
    explicit RenderCustomLayer(Immutable<style::CustomLayer::Impl> impl);
    ~RenderCustomLayer() override;

    const style::CustomLayer::Impl& impl() const;

    void transition(const TransitionParameters&) override {}
    void evaluate(const PropertyEvaluationParameters&) override;
    bool hasTransition() const override { return false; }
    void render(PaintParameters&, RenderSource*) override;

    // The GL context is gone: destruction calls the context-lost callback.
    void markContextDestroyed() { contextDestroyed = true; }

    // The camera as the render callback sees it.
    static style::CustomLayerRenderParameters renderParameters(const TransformState& state);

private:
    bool initialized = false;
    bool contextDestroyed = false;
};

} // namespace navgl
