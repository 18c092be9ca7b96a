#pragma once

// A camera target and how a change toward it is animated.

#include "engine/base/latlng.hpp"
#include "engine/camera/geo.hpp"
#include "engine/camera/unit_bezier.hpp"
#include "engine/util/chrono.hpp"

#include <functional>
#include <optional>

namespace navgl {

struct CameraOptions {
    std::optional<LatLng> center;
    // The part of the viewport to centre in; all zero is the whole viewport.
    EdgeInsets insets;
    // A screen point (y down) that keeps its coordinate while zooming,
    // rotating or pitching.
    std::optional<ScreenCoordinate> anchor;
    std::optional<double> zoom;
    // Radians; the bearing in degrees is -angle * 180 / pi.
    std::optional<double> angle;
    // Radians.
    std::optional<double> pitch;
};

struct AnimationOptions {
    AnimationOptions() = default;
    explicit AnimationOptions(Duration d) : duration(d) {}

    // Absent means an immediate change (easeTo) or a computed length (flyTo).
    std::optional<Duration> duration;
    // flyTo only: the average speed in screenfuls per second.
    std::optional<double> velocity;
    // flyTo only: the zoom to rise to in mid-flight.
    std::optional<double> minZoom;
    std::optional<util::UnitBezier> easing;
    // Called after every animated frame before the end, with the linear progress.
    std::function<void(double)> transitionFrameFn;
    // Called when the transition ends, is cancelled or is replaced.
    std::function<void()> transitionFinishFn;
};

} // namespace navgl
