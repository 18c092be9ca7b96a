#pragma once

// The camera controller of one map: jumps, eased moves, flights, pans, zooms
// and rotations around a screen point, resizes and camera limits. Animated
// changes run as transitions that the map advances with `updateTransitions`;
// every change is reported to the map observer as will-change, any number of
// is-changing (animated only) and did-change.
//
// Screen points here are y down (top-left origin), as the map API uses them.
//
// The clock that stamps a transition's start can be replaced (`setClock`),
// so that animations can be driven with chosen times.

#include "engine/base/export.hpp"
#include "engine/base/latlng.hpp"
#include "engine/camera/camera_options.hpp"
#include "engine/camera/map_observer.hpp"
#include "engine/camera/transform_state.hpp"
#include "engine/util/chrono.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace navgl {

class QOV_EXPORT Transform {
public:
    using ClockFn = std::function<TimePoint()>;

    Transform(MapObserver& observer, ConstrainMode constrainMode = ConstrainMode::HeightOnly,
              ViewportMode viewportMode = ViewportMode::Default);
    // A camera that starts from a copy of `state` (no transition running);
    // with MapObserver::nullObserver it serves for side-effect-free fitting.
    Transform(MapObserver& observer, const TransformState& state);
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    // Replaces the steady clock that stamps the start of transitions.
    void setClock(ClockFn clock);

    const TransformState& getState() const { return state; }

    // Camera changes.
    void jumpTo(const CameraOptions& camera);
    void easeTo(const CameraOptions& camera, const AnimationOptions& animation = {});
    void flyTo(const CameraOptions& camera, const AnimationOptions& animation = {});
    void moveBy(const ScreenCoordinate& offset, const AnimationOptions& animation = {});

    void setLatLng(const LatLng& latLng, const AnimationOptions& animation = {});
    void setLatLng(const LatLng& latLng, std::optional<ScreenCoordinate> anchor,
                   const AnimationOptions& animation = {});
    void setLatLng(const LatLng& latLng, const EdgeInsets& insets, const AnimationOptions& animation = {});
    void setLatLngZoom(const LatLng& latLng, double zoom, const AnimationOptions& animation = {});
    void setLatLngZoom(const LatLng& latLng, double zoom, const EdgeInsets& insets,
                       const AnimationOptions& animation = {});
    void setZoom(double zoom, const AnimationOptions& animation = {});
    void setZoom(double zoom, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation = {});
    void setZoom(double zoom, const EdgeInsets& insets, const AnimationOptions& animation = {});
    void setAngle(double angle, const AnimationOptions& animation = {});
    void setAngle(double angle, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation = {});
    void setAngle(double angle, const EdgeInsets& insets, const AnimationOptions& animation = {});
    void setPitch(double pitch, const AnimationOptions& animation = {});
    void setPitch(double pitch, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation = {});
    void rotateBy(const ScreenCoordinate& first, const ScreenCoordinate& second,
                  const AnimationOptions& animation = {});

    // Throws std::runtime_error "failed to resize: size is empty".
    void resize(Size size);

    // Limits and modes. Throws std::runtime_error "failed to set bounds: bounds are invalid".
    void setLatLngBounds(std::optional<LatLngBounds> bounds);
    void setMinZoom(double zoom);
    void setMaxZoom(double zoom);
    void setMinPitch(double pitch);
    void setMaxPitch(double pitch);
    void setNorthOrientation(NorthOrientation orientation);
    void setConstrainMode(ConstrainMode mode);
    void setViewportMode(ViewportMode mode);
    void setGestureInProgress(bool inProgress);

    // Transitions.
    void updateTransitions(TimePoint now);
    bool inTransition() const { return bool(transitionFrameFn); }
    void cancelTransitions();

    // Queries.
    CameraOptions getCameraOptions(const EdgeInsets& insets) const;
    LatLng getLatLng(const EdgeInsets& insets = {}) const;
    ScreenCoordinate getScreenCoordinate(const EdgeInsets& insets = {}) const;
    double getZoom() const { return state.getZoom(); }
    double getAngle() const { return state.angle; }
    double getPitch() const { return state.pitch; }
    ConstrainMode getConstrainMode() const { return state.getConstrainMode(); }
    ViewportMode getViewportMode() const { return state.getViewportMode(); }
    NorthOrientation getNorthOrientation() const { return state.getNorthOrientation(); }
    // y down; the result is wrapped into [-180, 180).
    LatLng screenCoordinateToLatLng(const ScreenCoordinate& point) const;
    ScreenCoordinate latLngToScreenCoordinate(const LatLng& latLng) const;

    // The angle wrapped into (-pi, pi] and then moved by at most one turn
    // toward `anchor`; 0 when either is NaN.
    static double normalizeAngle(double angle, double anchor);

private:
    using FrameFn = std::function<void(double)>;

    void startTransition(const CameraOptions& camera, const AnimationOptions& animation, FrameFn frame,
                         Duration duration);
    void runFinish();

    // Where an animated camera change starts and ends, besides its centre
    // and zoom, and the screen point its centre is held at.
    struct FrameEnds {
        double startAngle, angle;
        double startPitch, pitch;
        bool flush;              // no insets: the centre is the screen's
        ScreenCoordinate centre; // the insets' centre, y up
    };
    // One frame, a fraction t of the way: its centre and zoom, the angle and
    // the pitch between their ends, and with insets the frame's centre moved
    // to the insets' centre.
    void applyFrame(const FrameEnds& ends, const LatLng& frameLatLng, double frameZoom, double t);

    MapObserver& observer;
    TransformState state;
    TimePoint transitionStart{};
    Duration transitionDuration{};
    // Shared so that a running frame function stays alive while it clears
    // or replaces the stored one.
    std::shared_ptr<std::function<void(TimePoint)>> transitionFrameFn;
    std::function<void()> transitionFinishFn;
    ClockFn clock;
};

} // namespace navgl
