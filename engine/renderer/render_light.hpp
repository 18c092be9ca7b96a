#pragma once

// The renderer's side of the style's light: the description applied last,
// each property's running transition, and the light evaluated for the frame
// (which the extrusion programs read for their shading).
//
// A transition eases from the earlier value with the curve (0, 0), (0.25, 1).
// Numbers and colours are interpolated; a position moves only through its
// Cartesian part (its spherical part reads 0 meanwhile); the anchor keeps
// its earlier value until the transition ends. Render thread only.

#include "engine/base/export.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/style/color.hpp"
#include "engine/style/immutable.hpp"
#include "engine/style/light.hpp"
#include "engine/style/position.hpp"
#include "engine/style/transitioning.hpp"
#include "engine/style/types.hpp"
#include "engine/tiles/cross_faded.hpp"

#include <array>

namespace navgl {

class TransformState;

struct EvaluatedLight {
    float intensity = 0;
    Color color{0, 0, 0, 0};
    style::Position position{};
    style::LightAnchorType anchor = style::LightAnchorType::Map;
};

struct TransitioningLight {
    style::Transitioning<style::PropertyValue<float>> intensity;
    style::Transitioning<style::PropertyValue<Color>> color;
    style::Transitioning<style::PropertyValue<style::Position>> position;
    style::Transitioning<style::PropertyValue<style::LightAnchorType>> anchor;
};

class QOV_EXPORT RenderLight {
public:
    explicit RenderLight(Immutable<style::Light::Impl> impl);

    // Every property moves from its current value to the description's.
    void transition(const TransitionParameters&);
    // Evaluates every property at the zoom and time, dropping the earlier
    // values whose transitions have ended.
    void evaluate(const PropertyEvaluationParameters&);
    bool hasTransition() const;
    const EvaluatedLight& getEvaluated() const { return evaluated; }

    Immutable<style::Light::Impl> impl;

private:
    TransitioningLight transitioning;
    EvaluatedLight evaluated;
};

// The light direction of the extrusion programs: the Cartesian position,
// turned with the map (by minus the camera's angle) when the light is
// anchored to the viewport.
QOV_EXPORT std::array<float, 3> lightPosition(const EvaluatedLight&, const TransformState&);

} // namespace navgl
