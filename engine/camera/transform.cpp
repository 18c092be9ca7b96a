/*
 * Turns camera requests into state changes, at once or over several frames. The small setters fill
 * a CameraOptions for easeTo; it and flyTo work out start and end values and hand a frame function
 * to startTransition, which adds timing, easing, the anchor and observer notices. An immediate
 * change completes inside the call, while an animated one advances only when updateTransitions is
 * called. A new transition first finishes the one in progress. Screen points have y down here but
 * y up in the state, hence the flips against the viewport height.
 */
#include "engine/camera/transform.hpp"

#include "engine/camera/projection.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace navgl {

namespace {

using Point = geometry::point<double>;

// This form returns exactly a at t = 0 and exactly b at t = 1, so a finished move has no rounding
// left over from the blend.
Point lerp(const Point& a, const Point& b, double t) {
    return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y};
}

// Wraps into [-pi, pi).
double wrapAngle(double a) {
    // fmod keeps the sign of its first argument, so a turn is added and the remainder taken again.
    // For -4 the steps give -0.858, 5.425 and finally 2.283.
    return std::fmod(std::fmod(a + M_PI, 2 * M_PI) + 2 * M_PI, 2 * M_PI) - M_PI;
}

// The camera change that sets one of the camera's angles to `value` around
// `anchor`; none when `value` is not a number.
std::optional<CameraOptions> aroundAnchor(std::optional<double> CameraOptions::*field, double value,
                                          std::optional<ScreenCoordinate> anchor) {
    // setAngle and setPitch start no transition when they get nothing back, so NaN leaves the
    // camera and the observer undisturbed.
    if (std::isnan(value)) {
        return std::nullopt;
    }
    CameraOptions camera;
    camera.*field = value;
    camera.anchor = anchor;
    return camera;
}

// Moves `start` by a whole turn of the world so that going from it to
// `target` takes the short way round.
LatLng unwrapForShortestPath(const LatLng& start, const LatLng& target) {
    const double startLon = start.longitude();
    const double targetLon = target.longitude();
    const double delta = std::abs(startLon - targetLon);
    // Under half a turn the direct way is already the shortest. Otherwise start moves: from 170 to
    // -170 the gap is 340, so start becomes -190 and the trip is 20 degrees eastwards.
    if (delta < 180 || delta > 360) {
        return start;
    }
    if (targetLon < 0 && startLon > 0) {
        return LatLng(start.latitude(), startLon - 360);
    }
    if (targetLon > 0 && startLon < 0) {
        return LatLng(start.latitude(), startLon + 360);
    }
    return start;
}

} // namespace

MapObserver::~MapObserver() = default;

// The per-frame step shared by easeTo and flyTo. Angle and pitch are written only when their ends
// differ, so a plain pan leaves them bit for bit as they were.
void Transform::applyFrame(const FrameEnds& ends, const LatLng& frameLatLng, double frameZoom, double t) {
    state.setLatLngZoom(frameLatLng, frameZoom);
    if (ends.angle != ends.startAngle) {
        state.angle = wrapAngle(t * ends.angle + (1 - t) * ends.startAngle);
    }
    if (ends.pitch != ends.startPitch) {
        state.pitch = t * ends.pitch + (1 - t) * ends.startPitch;
    }
    // With insets the coordinate belongs at the inset centre, not the viewport's. This comes last
    // because where a coordinate falls on screen depends on the zoom, angle and pitch set above.
    if (!ends.flush) {
        state.moveLatLng(frameLatLng, ends.centre);
    }
}

MapObserver& MapObserver::nullObserver() {
    // Created on first use and never destroyed, so the reference stays valid even while other
    // static objects are being torn down.
    static MapObserver* observer = new MapObserver();
    return *observer;
}

Transform::Transform(MapObserver& observer_, ConstrainMode constrainMode, ViewportMode viewportMode)
    : observer(observer_), state(constrainMode, viewportMode), clock([] { return Clock::now(); }) {}

Transform::Transform(MapObserver& observer_, const TransformState& state_)
    : observer(observer_), state(state_), clock([] { return Clock::now(); }) {}

void Transform::setClock(ClockFn clock_) {
    // An empty function restores the real clock. Times passed to updateTransitions must come from
    // the same clock, since progress is measured from a start time read here.
    clock = clock_ ? std::move(clock_) : ClockFn([] { return Clock::now(); });
}

// Returns the equivalent of angle that lies nearest to anchor, so blending between the two takes
// the short turn. For angle 3.0 and anchor -3.0 the gap of 6.0 shrinks to 0.28 by returning -3.28.
// NaN in either argument gives 0.
double Transform::normalizeAngle(double angle, double anchor) {
    if (std::isnan(angle) || std::isnan(anchor)) {
        return 0;
    }
    angle = std::fmod(std::fmod(angle + M_PI, 2 * M_PI) + 2 * M_PI, 2 * M_PI) - M_PI;
    if (angle == -M_PI) {
        angle = M_PI;
    }
    const double diff = std::abs(angle - anchor);
    if (std::abs(angle - 2 * M_PI - anchor) < diff) {
        angle -= 2 * M_PI;
    }
    if (std::abs(angle + 2 * M_PI - anchor) < diff) {
        angle += 2 * M_PI;
    }
    return angle;
}

// MARK: camera changes

void Transform::jumpTo(const CameraOptions& camera) {
    easeTo(camera, AnimationOptions());
}

void Transform::easeTo(const CameraOptions& camera, const AnimationOptions& animation) {
    // Without a requested centre the target is the middle of the whole viewport, even when insets
    // are given; that coordinate then moves to the inset centre.
    const LatLng current = getLatLng(EdgeInsets());
    const LatLng requested = camera.center.value_or(current);
    const double requestedLongitude = requested.longitude();
    const LatLng target = requested.wrapped();

    double zoom = camera.zoom.value_or(getZoom());
    double angle = camera.angle.value_or(state.angle);
    double pitch = camera.pitch.value_or(state.pitch);
    // Returning here leaves the state and any running transition as they are.
    if (std::isnan(zoom)) {
        return;
    }

    const EdgeInsets insets = camera.insets;
    LatLng start = getLatLng(insets);
    if (state.gestureInProgress) {
        // Whole turns of the world asked for by a gesture stay in the movement.
        start = LatLng(start.latitude(), start.longitude() - (requestedLongitude - target.longitude()));
    } else {
        start = unwrapForShortestPath(start, target);
    }

    const double worldSize = Projection::worldSize(state.scale);
    // Both ends are measured in world pixels at the starting scale, and the frame function
    // converts back with that same scale, so the path does not depend on the changing zoom.
    const Point startPoint = Projection::project(start, worldSize);
    const Point endPoint = Projection::project(target, worldSize);
    ScreenCoordinate centre = getScreenCoordinate(insets);
    // FrameEnds carries the centre with y up, as moveLatLng is given it.
    centre.y = double(state.size.height) - centre.y;

    zoom = std::clamp(zoom, state.getMinZoom(), state.getMaxZoom());
    const double targetScale = TransformState::zoomScale(zoom);

    angle = normalizeAngle(angle, state.angle);
    // The current angle may move by a whole turn so that it lies beside the target. It must happen
    // before startAngle is read below, or the blend could go the long way round.
    state.angle = normalizeAngle(state.angle, angle);

    const Duration duration = animation.duration.value_or(Duration::zero());
    const double startScale = state.scale;
    const double startAngle = state.angle;
    const double startPitch = state.pitch;
    pitch = std::clamp(pitch, state.minPitch, state.maxPitch);

    state.panning = start != target;
    state.scaling = targetScale != startScale;
    state.rotating = angle != startAngle;

    // The frame function captures these by value, so later changes to the state cannot shift the
    // ends of a running transition.
    const FrameEnds ends{startAngle, angle, startPitch, pitch, insets.isFlush(), centre};
    startTransition(
        camera, animation,
        [=](double t) {
            const LatLng frameLatLng = Projection::unproject(lerp(startPoint, endPoint, t), startScale);
            // The scale is blended, not the zoom. Going from zoom 0 to 2 the scale runs from 1 to
            // 4, so halfway it is 2.5, which is zoom 1.32.
            applyFrame(ends, frameLatLng, TransformState::scaleZoom((1 - t) * startScale + t * targetScale), t);
        },
        duration);
}

void Transform::flyTo(const CameraOptions& camera, const AnimationOptions& animation) {
    const LatLng target = camera.center.value_or(getLatLng(EdgeInsets())).wrapped();

    double zoom = camera.zoom.value_or(getZoom());
    double angle = camera.angle.value_or(state.angle);
    double pitch = camera.pitch.value_or(state.pitch);
    // An empty viewport has no visible span, and the flight path is computed from that span.
    if (std::isnan(zoom) || state.size.isEmpty()) {
        return;
    }

    const EdgeInsets insets = camera.insets;
    const LatLng start = unwrapForShortestPath(getLatLng(insets).wrapped(), target);

    const double worldSize = Projection::worldSize(state.scale);
    const Point startPoint = Projection::project(start, worldSize);
    const Point endPoint = Projection::project(target, worldSize);
    ScreenCoordinate centre = getScreenCoordinate(insets);
    centre.y = double(state.size.height) - centre.y;

    zoom = std::clamp(zoom, state.getMinZoom(), state.getMaxZoom());
    angle = normalizeAngle(angle, state.angle);
    state.angle = normalizeAngle(state.angle, angle);
    const double startZoom = TransformState::scaleZoom(state.scale);
    const double startAngle = state.angle;
    const double startPitch = state.pitch;
    pitch = std::clamp(pitch, state.minPitch, state.maxPitch);

    // The flight follows van Wijk and Nuij, "Smooth and efficient zooming
    // and panning" (2003): w is the visible span, u the ground distance, rho
    // the curvature of the path through zoom-and-pan space.
    const double w0 = std::max(double(state.size.width) - insets.left() - insets.right(),
                               double(state.size.height) - insets.top() - insets.bottom());
    // The span at the final zoom, in pixels of the starting scale. Flying from zoom 10 to 12 with
    // w0 = 800 gives w1 = 200.
    const double w1 = w0 / TransformState::zoomScale(zoom - startZoom);
    const double u1 = std::hypot(endPoint.x - startPoint.x, endPoint.y - startPoint.y);

    double rho = 1.42;
    if (animation.minZoom) {
        // Taking the smallest of the three keeps the peak from lying below either end of the
        // flight; a minZoom above both ends has no effect beyond theirs.
        const double mz =
            std::clamp(std::min({*animation.minZoom, startZoom, zoom}), state.getMinZoom(), state.getMaxZoom());
        const double wMax = w0 / TransformState::zoomScale(mz - startZoom);
        // Solves wMax = rho * rho * u1 / 2 for rho, so the path's widest span matches the
        // requested zoom. With wMax = 1600 and u1 = 800, rho is 2.
        rho = std::sqrt(wMax / u1 * 2);
    }
    const double rho2 = rho * rho;

    const double b0 = (w1 * w1 - w0 * w0 + rho2 * rho2 * u1 * u1) / (2 * w0 * rho2 * u1);
    // r0 and r1 place the start and the end on the path's hyperbolic curve; the distance between
    // them, divided by rho, is its length.
    const double r0 = std::log(std::sqrt(b0 * b0 + 1) - b0);
    const double b1 = (w1 * w1 - w0 * w0 - rho2 * rho2 * u1 * u1) / (2 * w1 * rho2 * u1);
    const double r1 = std::log(std::sqrt(b1 * b1 + 1) - b1);

    // u1 stands in the divisors of b0 and b1, so a distance near zero drives them towards infinity
    // or NaN. Such flights become a plain zoom whose length depends only on the ratio of the
    // spans.
    const bool close = std::abs(u1) < 1 || !std::isfinite(r0) || !std::isfinite(r1);
    const double S = close ? std::abs(std::log(w1 / w0)) / rho : (r1 - r0) / rho;

    Duration duration;
    if (animation.duration) {
        duration = *animation.duration;
    } else {
        const double velocity = animation.velocity ? *animation.velocity / rho : 1.2;
        // S is a path length and velocity its speed, giving seconds. For a plain zoom in by 2
        // levels with rho 1.42, S is ln(4) / 1.42 = 0.98, and the default speed of 1.2 makes that
        // about 0.81 seconds.
        duration = Duration(int64_t(S / velocity * 1e9));
    }
    // Reached for an explicit zero and for a computed length of zero. Handing over to jumpTo means
    // the frame function below runs only for animated flights.
    if (duration == Duration::zero()) {
        jumpTo(camera);
        return;
    }

    const double startScale = state.scale;
    // Both are set without comparing the ends, because a flight can zoom out and back even when it
    // starts and ends at the same zoom.
    state.panning = true;
    state.scaling = true;
    state.rotating = angle != startAngle;

    const FrameEnds ends{startAngle, angle, startPitch, pitch, insets.isFlush(), centre};
    startTransition(
        camera, animation,
        [=](double k) {
            const double s = k * S;
            double u;
            // The last frame lands exactly on the target. It also makes the sub-pixel move of a
            // close flight, whose u stays 0 until then.
            if (k == 1.0) {
                u = 1;
            } else if (close) {
                u = 0;
            } else {
                // The fraction of the ground distance covered. At s = 0 the bracket is cosh(r0) *
                // tanh(r0) - sinh(r0) = 0, so the flight starts at startPoint.
                u = w0 * (std::cosh(r0) * std::tanh(r0 + rho * s) - std::sinh(r0)) / rho2 / u1;
            }
            const Point framePoint = lerp(startPoint, endPoint, u);

            double w;
            if (close) {
                // Here w is relative to w0: it starts at 1 and reaches w1 / w0 at s = S, falling
                // when zooming in and rising when zooming out.
                w = std::exp((w1 < w0 ? -1 : 1) * rho * s);
            } else {
                w = std::cosh(r0) / std::cosh(r0 + rho * s);
            }
            // A span twice as wide as at the start, w = 2, means one zoom level less than
            // startZoom.
            double frameZoom = startZoom + TransformState::scaleZoom(1 / w);
            // Very large arguments can make both cosh values infinite and their quotient NaN; the
            // target zoom is used then.
            if (std::isnan(frameZoom)) {
                frameZoom = zoom;
            }

            applyFrame(ends, Projection::unproject(framePoint, startScale), frameZoom, k);
        },
        duration);
}

void Transform::moveBy(const ScreenCoordinate& offset, const AnimationOptions& animation) {
    const ScreenCoordinate c = getScreenCoordinate(EdgeInsets());
    // The map should follow the offset, so the new centre lies the opposite way. x is subtracted,
    // but y is added because the state's y grows upwards while the offset's grows downwards.
    const ScreenCoordinate point(c.x - offset.x, c.y + offset.y);
    CameraOptions camera;
    camera.center = state.screenCoordinateToLatLng(point, LatLng::Unwrapped);
    easeTo(camera, animation);
}

void Transform::setLatLng(const LatLng& latLng, const AnimationOptions& animation) {
    setLatLng(latLng, std::optional<ScreenCoordinate>(), animation);
}

void Transform::setLatLng(const LatLng& latLng, std::optional<ScreenCoordinate> anchor,
                          const AnimationOptions& animation) {
    CameraOptions camera;
    camera.center = latLng;
    if (anchor) {
        const double w = state.size.width;
        const double h = state.size.height;
        // The four insets meet at the anchor and leave an area of zero size there. In an 800 x 600
        // viewport, anchor (200, 150) gives left 200 and right 600, so the centre x is (800 - 200
        // - 600) / 2 + 200 = 200.
        camera.insets = EdgeInsets(anchor->y, anchor->x, h - anchor->y, w - anchor->x);
    }
    easeTo(camera, animation);
}

void Transform::setLatLng(const LatLng& latLng, const EdgeInsets& insets, const AnimationOptions& animation) {
    CameraOptions camera;
    camera.center = latLng;
    camera.insets = insets;
    easeTo(camera, animation);
}

void Transform::setLatLngZoom(const LatLng& latLng, double zoom, const AnimationOptions& animation) {
    setLatLngZoom(latLng, zoom, EdgeInsets(), animation);
}

void Transform::setLatLngZoom(const LatLng& latLng, double zoom, const EdgeInsets& insets,
                              const AnimationOptions& animation) {
    if (std::isnan(zoom)) {
        return;
    }
    CameraOptions camera;
    camera.center = latLng;
    camera.insets = insets;
    camera.zoom = zoom;
    easeTo(camera, animation);
}

void Transform::setZoom(double zoom, const AnimationOptions& animation) {
    CameraOptions camera;
    camera.zoom = zoom;
    easeTo(camera, animation);
}

void Transform::setZoom(double zoom, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation) {
    CameraOptions camera;
    camera.zoom = zoom;
    camera.anchor = anchor;
    easeTo(camera, animation);
}

void Transform::setZoom(double zoom, const EdgeInsets& insets, const AnimationOptions& animation) {
    CameraOptions camera;
    camera.zoom = zoom;
    // The inset centre is passed as an anchor and not as insets, so the coordinate already under
    // it stays put while the zoom changes. Flush insets need no anchor, as the viewport's middle
    // is kept anyway.
    if (!insets.isFlush()) {
        camera.anchor = getScreenCoordinate(insets);
    }
    easeTo(camera, animation);
}

void Transform::setAngle(double angle, const AnimationOptions& animation) {
    setAngle(angle, std::optional<ScreenCoordinate>(), animation);
}

void Transform::setAngle(double angle, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation) {
    if (const std::optional<CameraOptions> camera = aroundAnchor(&CameraOptions::angle, angle, anchor)) {
        easeTo(*camera, animation);
    }
}

void Transform::setAngle(double angle, const EdgeInsets& insets, const AnimationOptions& animation) {
    std::optional<ScreenCoordinate> anchor;
    // As in setZoom, the inset centre becomes the fixed point, and flush insets leave the turn
    // about the viewport's middle.
    if (!insets.isFlush()) {
        anchor = getScreenCoordinate(insets);
    }
    setAngle(angle, anchor, animation);
}

void Transform::setPitch(double pitch, const AnimationOptions& animation) {
    setPitch(pitch, std::optional<ScreenCoordinate>(), animation);
}

void Transform::setPitch(double pitch, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation) {
    if (const std::optional<CameraOptions> camera = aroundAnchor(&CameraOptions::pitch, pitch, anchor)) {
        easeTo(*camera, animation);
    }
}

void Transform::rotateBy(const ScreenCoordinate& first, const ScreenCoordinate& second,
                         const AnimationOptions& animation) {
    ScreenCoordinate c = getScreenCoordinate(EdgeInsets());
    const ScreenCoordinate offset(first.x - c.x, first.y - c.y);
    const double distance = std::sqrt(offset.x * offset.x + offset.y * offset.y);

    // Rotating close to the centre would spin too fast: rotate around a point
    // 200 pixels from the first point instead.
    if (distance < 200) {
        // The substitute lies on the line from the first point through the old centre. If the
        // first point is 50 pixels right of the centre, the heading is 0 and c ends up 150 pixels
        // left of it.
        const double heading = std::atan2(offset.y, offset.x);
        c = ScreenCoordinate(first.x - std::cos(heading) * 200, first.y - std::sin(heading) * 200);
    }

    const ScreenCoordinate a(first.x - c.x, first.y - c.y);
    const ScreenCoordinate b(second.x - c.x, second.y - c.y);
    CameraOptions camera;
    // atan2 of the cross and dot products is the signed angle from a to b. The point c only serves
    // to measure it: no anchor is set, so the view turns about the viewport's middle.
    camera.angle = state.angle + std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    easeTo(camera, animation);
}

void Transform::resize(Size size) {
    if (size.isEmpty()) {
        throw std::runtime_error("failed to resize: size is empty");
    }
    // An unchanged size returns before the notices, so the observer hears only of real changes.
    if (size == state.size) {
        return;
    }
    observer.onCameraWillChange(MapObserver::CameraChangeMode::Immediate);
    state.size = size;
    // A new size can make the present position or scale break the limits, so they are constrained
    // again before the caches are refreshed from them.
    state.constrain(state.scale, state.x, state.y);
    state.refreshScaleCaches();
    observer.onCameraDidChange(MapObserver::CameraChangeMode::Immediate);
}

// MARK: limits and modes

void Transform::setLatLngBounds(std::optional<LatLngBounds> bounds) {
    // An absent value is passed on to the state; only bounds that are present must be valid.
    if (bounds && !bounds->valid()) {
        throw std::runtime_error("failed to set bounds: bounds are invalid");
    }
    state.setLatLngBounds(bounds);
}

void Transform::setMinZoom(double zoom) {
    // NaN is ignored here and in the three setters below, which keeps it out of the limits that
    // easeTo and flyTo clamp to.
    if (!std::isnan(zoom)) state.setMinZoom(zoom);
}

void Transform::setMaxZoom(double zoom) {
    if (!std::isnan(zoom)) state.setMaxZoom(zoom);
}

void Transform::setMinPitch(double pitch) {
    if (!std::isnan(pitch)) state.setMinPitch(pitch);
}

void Transform::setMaxPitch(double pitch) {
    if (!std::isnan(pitch)) state.setMaxPitch(pitch);
}

void Transform::setNorthOrientation(NorthOrientation orientation) {
    state.orientation = orientation;
    state.constrain(state.scale, state.x, state.y);
    state.refreshScaleCaches();
}

void Transform::setConstrainMode(ConstrainMode mode) {
    state.constrainMode = mode;
    state.constrain(state.scale, state.x, state.y);
    state.refreshScaleCaches();
}

void Transform::setViewportMode(ViewportMode mode) {
    state.viewportMode = mode;
}

void Transform::setGestureInProgress(bool inProgress) {
    // easeTo reads this to decide whether whole turns of the world are kept or the shortest path
    // is taken.
    state.gestureInProgress = inProgress;
}

// MARK: transitions

void Transform::startTransition(const CameraOptions& camera, const AnimationOptions& animation, FrameFn frame,
                                Duration duration) {
    if (transitionFinishFn) {
        // The running transition ends first, with its own finish and did-change.
        runFinish();
    }

    // A zero duration makes the change immediate, which also decides the mode told to the observer
    // at both ends.
    const bool animated = duration != Duration::zero();
    observer.onCameraWillChange(animated ? MapObserver::CameraChangeMode::Animated
                                         : MapObserver::CameraChangeMode::Immediate);

    std::optional<ScreenCoordinate> anchor = camera.anchor;
    LatLng anchorLatLng;
    if (anchor) {
        // The coordinate under the anchor is looked up once, before the first frame moves
        // anything, so the frames have a fixed coordinate to hold there.
        anchor->y = double(state.size.height) - anchor->y;
        anchorLatLng = state.screenCoordinateToLatLng(*anchor, LatLng::Unwrapped);
    }

    transitionStart = clock();
    transitionDuration = duration;

    transitionFrameFn = std::make_shared<std::function<void(TimePoint)>>(
        [this, animated, animation, frame = std::move(frame), anchor, anchorLatLng](TimePoint now) {
            float t = 1.0f;
            if (animated) {
                t = float(std::chrono::duration<float>(now - transitionStart).count() /
                          std::chrono::duration<float>(transitionDuration).count());
            }
            // The last frame skips the easing and gets exactly 1.0, also when it comes late: 320
            // ms into a 300 ms transition t is 1.07. At 150 ms t is 0.5 and goes through the
            // curve.
            if (t >= 1.0f) {
                frame(1.0);
            } else {
                const util::UnitBezier easing = animation.easing.value_or(util::DEFAULT_TRANSITION_EASE);
                frame(easing.solve(t, 0.001));
            }
            // Runs after the frame has set centre, zoom and angles, and so overrides its centre to
            // bring the anchored coordinate back under its screen point.
            if (anchor) {
                state.moveLatLng(anchorLatLng, *anchor);
            }
            if (t < 1.0f) {
                if (animation.transitionFrameFn) {
                    animation.transitionFrameFn(t);
                }
                observer.onCameraIsChanging();
            } else {
                runFinish();
            }
        });

    transitionFinishFn = [this, animated, animation] {
        // The flags are cleared before the callbacks, so code called from them sees a camera at
        // rest. The caller's finish function runs before the observer's did-change notice.
        state.rotating = false;
        state.scaling = false;
        state.panning = false;
        if (animation.transitionFinishFn) {
            animation.transitionFinishFn();
        }
        observer.onCameraDidChange(animated ? MapObserver::CameraChangeMode::Animated
                                            : MapObserver::CameraChangeMode::Immediate);
    };

    if (!animated) {
        // An immediate change has a single frame, run here. It ends in runFinish, so the camera
        // has moved and the finish has been told before the caller gets control back.
        updateTransitions(clock());
    }
}

void Transform::runFinish() {
    // Both are taken out before the finish runs: it may start a new transition.
    std::function<void()> finish = std::move(transitionFinishFn);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly;
    // startTransition tests this member to see whether a transition is running.
    transitionFinishFn = nullptr;
    transitionFrameFn.reset();
    // With nothing running the function is empty and the call does nothing, so cancelTransitions
    // may be called at any time.
    if (finish) {
        finish();
    }
}

void Transform::updateTransitions(TimePoint now) {
    // A local reference keeps the frame function alive while it runs, even
    // when it ends the transition or starts a new one.
    std::shared_ptr<std::function<void(TimePoint)>> frame = transitionFrameFn;
    if (frame) {
        (*frame)(now);
    }
}

void Transform::cancelTransitions() {
    // The camera stays where the last frame left it and does not jump to the target, yet the
    // finish and did-change notices still go out.
    runFinish();
}

// MARK: queries

CameraOptions Transform::getCameraOptions(const EdgeInsets& insets) const {
    CameraOptions camera;
    // The centre is read at the middle of the same insets that are stored beside it, so the
    // options describe the present view when passed back to jumpTo.
    camera.center = getLatLng(insets);
    camera.insets = insets;
    camera.zoom = getZoom();
    camera.angle = state.angle;
    camera.pitch = state.pitch;
    return camera;
}

LatLng Transform::getLatLng(const EdgeInsets& insets) const {
    if (insets.isFlush()) {
        return state.getLatLng(LatLng::Unwrapped);
    }
    // Through insets the longitude comes back wrapped, whereas the flush case above returns it
    // unwrapped.
    return screenCoordinateToLatLng(insets.getCenter(uint16_t(state.size.width), uint16_t(state.size.height)));
}

ScreenCoordinate Transform::getScreenCoordinate(const EdgeInsets& insets) const {
    if (insets.isFlush()) {
        return {double(state.size.width) * 0.5, double(state.size.height) * 0.5};
    }
    // The result has y down; easeTo and flyTo flip it before handing it to the state.
    return insets.getCenter(uint16_t(state.size.width), uint16_t(state.size.height));
}

LatLng Transform::screenCoordinateToLatLng(const ScreenCoordinate& point) const {
    // In a viewport 600 high, a point 100 below the top has y = 500 for the state.
    const ScreenCoordinate flipped(point.x, double(state.size.height) - point.y);
    return state.screenCoordinateToLatLng(flipped, LatLng::Unwrapped).wrapped();
}

ScreenCoordinate Transform::latLngToScreenCoordinate(const LatLng& latLng) const {
    ScreenCoordinate point = state.latLngToScreenCoordinate(latLng);
    point.y = double(state.size.height) - point.y;
    return point;
}

} // namespace navgl
