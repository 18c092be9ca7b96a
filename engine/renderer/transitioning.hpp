#pragma once

// Paint values in transition. When a style changes a paint value whose
// transition options (its own, else the style's) set a duration or a delay,
// the new value keeps the old one as its prior: until `begin` the prior
// shows, from `begin` to `end` numbers and colours mix from the prior to the
// new value along an ease-out curve, and at `end` the prior is dropped.
// Values that do not mix (enumerations, dash lists, pattern names) show the
// prior until the end; feature functions take effect at once.

#include "engine/camera/unit_bezier.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/style/transition_options.hpp"
#include "engine/util/chrono.hpp"

#include <array>
#include <chrono>
#include <memory>
#include <type_traits>

namespace navgl {

namespace transition {

inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline Color mix(const Color& a, const Color& b, float t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
inline std::array<float, 2> mix(const std::array<float, 2>& a, const std::array<float, 2>& b, float t) {
    return {{mix(a[0], b[0], t), mix(a[1], b[1], t)}};
}
template <class T>
EvaluatedPaintValue<T> mix(const EvaluatedPaintValue<T>& a, const EvaluatedPaintValue<T>& b, float t) {
    const T* x = std::get_if<T>(&a);
    const T* y = std::get_if<T>(&b);
    if (x && y) return mix(*x, *y, t);
    return a;
}
// Everything else keeps the prior's value while the transition runs.
template <class T>
T mix(const T& a, const T&, float) {
    return a;
}

} // namespace transition

template <class Value>
class Transitioning {
public:
    Transitioning() = default;
    explicit Transitioning(Value value_) : value(std::move(value_)) {}
    // `options` are the value's own options with the style's filling the
    // unset parts.
    Transitioning(Value value_, Transitioning prior_, const style::TransitionOptions& options, TimePoint now)
        : value(std::move(value_)) {
        begin = now + options.delay.value_or(Duration::zero());
        end = begin + options.duration.value_or(Duration::zero());
        if (options.isDefined()) prior = std::make_shared<Transitioning>(std::move(prior_));
    }

    // The value at `now`, through `evaluate` (a function of the plain
    // value).
    template <class Evaluate>
    auto evaluate(const Evaluate& evaluateValue, TimePoint now) const {
        auto result = evaluateValue(value);
        if (!prior) return result;
        if (now >= end || value.isDataDriven()) {
            prior.reset();
            return result;
        }
        if (now < begin) return prior->evaluate(evaluateValue, now);
        const float t = std::chrono::duration<float>(now - begin).count() /
                        std::chrono::duration<float>(end - begin).count();
        const auto eased = float(util::UnitBezier(0, 0, 0.25, 1).solve(double(t), 0.001));
        return transition::mix(prior->evaluate(evaluateValue, now), result, eased);
    }

    bool hasTransition() const { return bool(prior); }

    Value value;
    TimePoint begin{};
    TimePoint end{};

private:
    // Dropped by the first evaluation at or after the end.
    mutable std::shared_ptr<Transitioning> prior;
};

// The style's value of a property transitioned against its current state.
template <class Value>
Transitioning<Value> transitioned(const style::Transitionable<Value>& styleValue, Transitioning<Value> current,
                                  const style::TransitionOptions& defaults, TimePoint now) {
    style::TransitionOptions options = styleValue.options;
    if (!options.duration) options.duration = defaults.duration;
    if (!options.delay) options.delay = defaults.delay;
    return Transitioning<Value>(styleValue.value, std::move(current), options, now);
}

} // namespace navgl
