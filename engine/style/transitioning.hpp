#pragma once

// A style value on its way from an earlier value: the value it goes to,
// when the change begins and ends, and the value it comes from (itself
// possibly still on its way from another). Changes made while a transition
// runs stack up; evaluation drops the earlier values once their time is
// over.

#include "engine/camera/unit_bezier.hpp"
#include "engine/style/transition_options.hpp"
#include "engine/util/chrono.hpp"

#include <chrono>

#include <memory>
#include <utility>

namespace navgl {
namespace style {

template <class Value>
class Transitioning {
public:
    Transitioning() = default;
    explicit Transitioning(Value value_) : value(std::move(value_)) {}

    // `value` replacing `prior` at `now`: each of the duration and the delay
    // is the own option when set, else the style-wide one. Without either,
    // the new value holds at once and the chain is dropped.
    Transitioning(Value value_, Transitioning&& prior_, const TransitionOptions& own,
                  const TransitionOptions& defaults, TimePoint now)
        : value(std::move(value_)) {
        const auto duration = own.duration ? own.duration : defaults.duration;
        const auto delay = own.delay ? own.delay : defaults.delay;
        begin = now + delay.value_or(Duration::zero());
        end = begin + duration.value_or(Duration::zero());
        if (duration || delay) prior = std::make_unique<Transitioning>(std::move(prior_));
    }

    Transitioning(Transitioning&&) noexcept = default;
    Transitioning& operator=(Transitioning&&) noexcept = default;

    bool hasPrior() const { return prior != nullptr; }

    // How far the change has come at `now` (begin <= now < end), eased with
    // the curve (0, 0), (0.25, 1).
    float easedProgress(TimePoint now) const {
        const double span = std::chrono::duration<double>(end - begin).count();
        const double elapsed = std::chrono::duration<double>(now - begin).count();
        const float t = float(elapsed / span);
        return float(util::DEFAULT_TRANSITION_EASE.solve(double(t), 0.001));
    }

    std::unique_ptr<Transitioning> prior;
    TimePoint begin{};
    TimePoint end{};
    Value value;
};

} // namespace style
} // namespace navgl
