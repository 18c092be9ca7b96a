#include "engine/renderer/render_light.hpp"

#include "engine/camera/transform_state.hpp"
#include "engine/util/interpolate.hpp"

#include <cmath>
#include <iterator>

namespace navgl {

namespace {

float mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }
Color mix(const Color& a, const Color& b, float t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
// Only the Cartesian part moves; the spherical part of a blend means nothing.
style::Position mix(const style::Position& a, const style::Position& b, float t) {
    style::Position result;
    result.x = mix(a.x, b.x, t);
    result.y = mix(a.y, b.y, t);
    result.z = mix(a.z, b.z, t);
    return result;
}
// The anchor does not blend: the earlier one holds.
style::LightAnchorType mix(style::LightAnchorType a, style::LightAnchorType, float) { return a; }

template <class T>
T atZoom(const style::IntervalStops<T>& s, float z, const T& fallback) {
    if (s.stops.empty()) return fallback;
    auto it = s.stops.upper_bound(z);
    if (it == s.stops.begin()) return it->second;
    return std::prev(it)->second;
}

template <class T>
T atZoom(const style::ExponentialStops<T>& s, float z, const T& fallback) {
    if (s.stops.empty()) return fallback;
    auto upper = s.stops.upper_bound(z);
    if (upper == s.stops.begin()) return upper->second;
    if (upper == s.stops.end()) return std::prev(upper)->second;
    auto lower = std::prev(upper);
    return mix(lower->second, upper->second, util::interpolationFactor(s.base, {lower->first, upper->first}, z));
}

template <class T>
T atZoom(const style::PropertyValue<T>& v, float z, const T& fallback) {
    if (v.isConstant()) return v.asConstant();
    if (v.isCameraFunction()) {
        return std::visit([&](const auto& stops) { return atZoom(stops, z, fallback); }, v.asCameraFunction().stops);
    }
    return fallback;
}

template <class T>
T evaluateTransitioning(style::Transitioning<style::PropertyValue<T>>& value, float z, TimePoint now,
                        const T& fallback) {
    const T final = atZoom(value.value, z, fallback);
    if (!value.prior) return final;
    if (now >= value.end) {
        value.prior.reset();
        return final;
    }
    const T earlier = evaluateTransitioning(*value.prior, z, now, fallback);
    if (now < value.begin) return earlier;
    return mix(earlier, final, value.easedProgress(now));
}

template <class T>
T defaultOf(const style::PropertyValue<T>& v) {
    return v.asConstant();
}

} // namespace

RenderLight::RenderLight(Immutable<style::Light::Impl> impl_) : impl(std::move(impl_)) {
    transitioning.intensity = style::Transitioning<style::PropertyValue<float>>(impl->Intensity.value);
    transitioning.color = style::Transitioning<style::PropertyValue<Color>>(impl->Color.value);
    transitioning.position = style::Transitioning<style::PropertyValue<style::Position>>(impl->Position.value);
    transitioning.anchor = style::Transitioning<style::PropertyValue<style::LightAnchorType>>(impl->Anchor.value);
}

void RenderLight::transition(const TransitionParameters& parameters) {
    const auto& defaults = parameters.defaults;
    const TimePoint now = parameters.now;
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
    return transitioning.intensity.hasPrior() || transitioning.color.hasPrior() ||
           transitioning.position.hasPrior() || transitioning.anchor.hasPrior();
}

std::array<float, 3> lightPosition(const EvaluatedLight& light, const TransformState& state) {
    const double x = light.position.x;
    const double y = light.position.y;
    const double z = light.position.z;
    if (light.anchor != style::LightAnchorType::Viewport) return {{float(x), float(y), float(z)}};
    const double a = double(state.getAngle());
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {{float(x * c + y * s), float(y * c - x * s), float(z)}};
}

} // namespace navgl
