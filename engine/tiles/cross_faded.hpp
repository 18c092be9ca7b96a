#pragma once

// Cross-fading of zoom-dependent values that cannot be interpolated (image
// pattern names, dash arrays): a property value becomes the pair of values
// of neighbouring zoom levels with their scales and a blend factor.

#include "engine/style/function.hpp"
#include "engine/style/property_value.hpp"
#include "engine/style/undefined.hpp"
#include "engine/util/chrono.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace navgl {

// The last integer zoom the camera reached and when.
struct ZoomHistory {
    float lastIntegerZoom = 0;
    TimePoint lastIntegerZoomTime{};
};

// What property evaluation needs of the frame. Stands in for the renderer's
// evaluation parameters, which carry these four values.
struct PropertyEvaluationParameters {
    float z = 0;
    TimePoint now{};
    ZoomHistory zoomHistory;
    Duration defaultFadeDuration{};
};

template <class T>
struct Faded {
    T from;
    T to;
    float fromScale = 0;
    float toScale = 0;
    float t = 0;
};

namespace util {

// The value of the stop with the greatest zoom at or below `zoom`; the first
// stop when all lie above; empty without stops.
template <class T>
T intervalStopValue(const std::map<float, T>& stops, float zoom) {
    if (stops.empty()) {
        return T();
    }
    auto it = stops.upper_bound(zoom);
    if (it == stops.begin()) {
        return it->second;
    }
    return std::prev(it)->second;
}

} // namespace util

template <class T>
class CrossFadedPropertyEvaluator {
public:
    using ResultType = Faded<T>;

    CrossFadedPropertyEvaluator(const PropertyEvaluationParameters& parameters_, T defaultValue_)
        : parameters(parameters_), defaultValue(std::move(defaultValue_)) {}

    Faded<T> operator()(const style::Undefined&) const { return calculate(defaultValue, defaultValue, defaultValue); }
    Faded<T> operator()(const T& constant) const { return calculate(constant, constant, constant); }
    Faded<T> operator()(const style::CameraFunction<T>& function) const {
        const auto& stops = std::get<style::IntervalStops<T>>(function.stops).stops;
        const float z = parameters.z;
        return calculate(util::intervalStopValue(stops, z - 1.0f), util::intervalStopValue(stops, z),
                         util::intervalStopValue(stops, z + 1.0f));
    }

    Faded<T> evaluate(const style::PropertyValue<T>& value) const {
        return value.match([&](const auto& alternative) { return (*this)(alternative); });
    }

private:
    Faded<T> calculate(const T& min, const T& mid, const T& max) const {
        const float z = parameters.z;
        const float fraction = z - std::floor(z);
        const float d = std::chrono::duration<float>(parameters.defaultFadeDuration).count();
        float t = 1.0f;
        if (d != 0.0f) {
            const float elapsed = float((parameters.now - parameters.zoomHistory.lastIntegerZoomTime).count());
            t = std::min(1.0f, elapsed / float(parameters.defaultFadeDuration.count()));
        }
        if (z > parameters.zoomHistory.lastIntegerZoom) {
            return {min, mid, 2.0f, 1.0f, fraction + (1.0f - fraction) * t};
        }
        return {max, mid, 0.5f, 1.0f, 1.0f - (1.0f - t) * fraction};
    }

    PropertyEvaluationParameters parameters;
    T defaultValue;
};

} // namespace navgl
