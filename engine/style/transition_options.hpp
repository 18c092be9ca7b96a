#pragma once

// Transition of a paint property: how long a change takes and how long it
// waits before it starts. Unset parts fall back to the style-wide options.

#include <chrono>
#include <optional>

namespace navgl {
namespace style {

class TransitionOptions {
public:
    using Duration = std::chrono::nanoseconds;

    std::optional<Duration> duration;
    std::optional<Duration> delay;

    TransitionOptions() = default;
    TransitionOptions(std::optional<Duration> duration_, std::optional<Duration> delay_ = std::nullopt)
        : duration(duration_), delay(delay_) {}

    bool isDefined() const { return duration || delay; }

    friend bool operator==(const TransitionOptions& a, const TransitionOptions& b) {
        return a.duration == b.duration && a.delay == b.delay;
    }
    friend bool operator!=(const TransitionOptions& a, const TransitionOptions& b) { return !(a == b); }
};

// A paint value together with its transition options.
template <class Value>
class Transitionable {
public:
    Value value;
    TransitionOptions options;

    friend bool operator==(const Transitionable& a, const Transitionable& b) {
        return a.value == b.value && a.options == b.options;
    }
};

} // namespace style
} // namespace navgl
