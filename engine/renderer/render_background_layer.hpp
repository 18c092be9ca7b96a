#pragma once

// The render layer of the style's background: a colour (or an image pattern)
// over the whole view beneath the other layers, drawn in the translucent pass
// as one tile quad per tile of the view's cover at the camera's integer zoom.
// A bottom-most background without a pattern is not drawn at all: the
// renderer clears the frame with its colour instead (see `clearColor`).
//
// Patterns are drawn from the image manager's pattern atlas when the paint
// parameters carry one; a pattern whose images are not (yet) there draws
// nothing, without an error.

#include "engine/base/export.hpp"
#include "engine/renderer/paint_transitions.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/style/layers/background_layer_impl.hpp"

#include <string>

namespace navgl {

struct BackgroundEvaluated {
    Color color = Color::black();
    Faded<std::string> pattern{};
    float opacity = 1.0f;
};

class QOV_EXPORT RenderBackgroundLayer final : public RenderLayer {
public:
    explicit RenderBackgroundLayer(Immutable<style::BackgroundLayer::Impl> impl);

    const style::BackgroundLayer::Impl& impl() const;

    void transition(const TransitionParameters&) override;
    void evaluate(const PropertyEvaluationParameters&) override;
    bool hasTransition() const override;
    void render(PaintParameters&, RenderSource*) override;

    bool hasPattern() const { return !evaluated.pattern.from.empty() || !evaluated.pattern.to.empty(); }
    // The colour times the opacity, all four channels.
    Color clearColor() const;

    BackgroundEvaluated evaluated;

private:
    style::BackgroundPaintTransitions transitions;
};

} // namespace navgl
