/*
 * Keeps the style's light ready for the frame by carrying each property from its earlier value to
 * the one in the description. A transition wraps the running values as the starting point of new
 * ones, evaluation then resolves them for a zoom and a time, and the direction function reads the
 * evaluated result. The four properties go through the same steps and differ only in how Mix
 * blends them.
 */
#include "engine/renderer/render_light.hpp"

#include "engine/camera/transform_state.hpp"
#include "engine/renderer/paint_evaluation.hpp"

namespace navgl {

namespace {

// How light values blend, between stops and through a transition.
struct Mix {
    // Weighting both ends gives exactly a at t = 0 and b at t = 1. From 0.2 to 0.6 at t = 0.25 it
    // gives 0.15 + 0.15 = 0.3.
    float operator()(float a, float b, float t) const { return a * (1.0f - t) + b * t; }
    Color operator()(const Color& a, const Color& b, float t) const {
        return {(*this)(a.r, b.r, t), (*this)(a.g, b.g, t), (*this)(a.b, b.b, t), (*this)(a.a, b.a, t)};
    }
    // Only the Cartesian part moves; the spherical part of a blend means nothing.
    style::Position operator()(const style::Position& a, const style::Position& b, float t) const {
        // Only x, y and z are assigned below, so the rest of the result keeps its default values.
        style::Position result;
        result.x = (*this)(a.x, b.x, t);
        result.y = (*this)(a.y, b.y, t);
        result.z = (*this)(a.z, b.z, t);
        return result;
    }
    // The anchor does not blend: the earlier one holds.
    style::LightAnchorType operator()(style::LightAnchorType a, style::LightAnchorType, float) const { return a; }
};

template <class T>
T evaluateTransitioning(style::Transitioning<style::PropertyValue<T>>& value, float z, TimePoint now,
                        const T& fallback) {
    // Mix serves twice: the inner one blends between a value's zoom stops, the outer one blends
    // the earlier value with the later one over time. The value is taken by mutable reference
    // because evaluating can drop an earlier value that has finished.
    return paintvalues::evaluateTransitioning(
        value, now, [&](const style::PropertyValue<T>& v) { return paintvalues::evaluate(v, z, fallback, Mix{}); },
        Mix{});
}

template <class T>
T defaultOf(const style::PropertyValue<T>& v) {
    // Valid only for a property value that holds a constant, since a constant is read without
    // checking for one.
    return v.asConstant();
}

} // namespace

RenderLight::RenderLight(Immutable<style::Light::Impl> impl_) : impl(std::move(impl_)) {
    // These start from the description's values with no earlier value given, so a new light has
    // nothing to ease from. They read the member impl, as impl_ has already been moved from.
    transitioning.intensity = style::Transitioning<style::PropertyValue<float>>(impl->Intensity.value);
    transitioning.color = style::Transitioning<style::PropertyValue<Color>>(impl->Color.value);
    transitioning.position = style::Transitioning<style::PropertyValue<style::Position>>(impl->Position.value);
    transitioning.anchor = style::Transitioning<style::PropertyValue<style::LightAnchorType>>(impl->Anchor.value);
}

void RenderLight::transition(const TransitionParameters& parameters) {
    const auto& defaults = parameters.defaults;
    const TimePoint now = parameters.now;
    // The running transition moves into the new one as its earlier value, so a change made midway
    // continues from there. The right side is fully built before the assignment, which lets it
    // move from the member being assigned. impl must already hold the new description.
    transitioning.intensity = {impl->Intensity.value, std::move(transitioning.intensity), impl->Intensity.options,
                               defaults, now};
    transitioning.color = {impl->Color.value, std::move(transitioning.color), impl->Color.options, defaults, now};
    transitioning.position = {impl->Position.value, std::move(transitioning.position), impl->Position.options,
                              defaults, now};
    transitioning.anchor = {impl->Anchor.value, std::move(transitioning.anchor), impl->Anchor.options, defaults,
                            now};
}

void RenderLight::evaluate(const PropertyEvaluationParameters& parameters) {
    const float z = parameters.z;
    const TimePoint now = parameters.now;
    evaluated.intensity =
        evaluateTransitioning(transitioning.intensity, z, now, defaultOf(style::Light::getDefaultIntensity()));
    evaluated.color = evaluateTransitioning(transitioning.color, z, now, defaultOf(style::Light::getDefaultColor()));
    evaluated.position =
        evaluateTransitioning(transitioning.position, z, now, defaultOf(style::Light::getDefaultPosition()));
    evaluated.anchor =
        evaluateTransitioning(transitioning.anchor, z, now, defaultOf(style::Light::getDefaultAnchor()));
}

bool RenderLight::hasTransition() const {
    // The answer depends on evaluate having run, as that is where finished earlier values are
    // dropped.
    return transitioning.intensity.hasPrior() || transitioning.color.hasPrior() ||
           transitioning.position.hasPrior() || transitioning.anchor.hasPrior();
}

std::array<float, 3> lightPosition(const EvaluatedLight& light, const TransformState& state) {
    const double x = light.position.x;
    const double y = light.position.y;
    const double z = light.position.z;
    if (light.anchor != style::LightAnchorType::Viewport) return {{float(x), float(y), float(z)}};
    // The angle is in radians, and z is untouched by the turn. At a quarter turn c is 0 and s is
    // 1, so (1, 0, z) becomes (0, -1, z).
    const double a = double(state.getAngle());
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {{float(x * c + y * s), float(y * c - x * s), float(z)}};
}

} // namespace navgl
