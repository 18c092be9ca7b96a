#pragma once

// The engine's handle for one map: its camera, its style and its
// annotations. Every change ends in an update that hands one immutable
// snapshot (UpdateParameters) to the renderer frontend; what the renderer
// and the style report comes back to the owner through one MapObserver.
//
// The map and everything it owns belong to the thread that made it; only
// the snapshots leave it.

#include "engine/annotation/annotation.hpp"
#include "engine/base/export.hpp"
#include "engine/base/latlng_bounds.hpp"
#include "engine/camera/camera_modes.hpp"
#include "engine/camera/camera_options.hpp"
#include "engine/camera/map_observer.hpp"
#include "engine/camera/transform_state.hpp"
#include "engine/map/update_parameters.hpp"
#include "engine/util/exception.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace navgl {

class FileSource;
class Scheduler;

namespace style {
class Image;
class Style;
} // namespace style

namespace util {
// A call that the map's state does not allow.
class QOV_EXPORT MisuseException : public Exception {
public:
    using Exception::Exception;
};
} // namespace util

// Null on success.
using StillImageCallback = std::function<void(std::exception_ptr)>;

class QOV_EXPORT Map {
public:
    // Throws std::runtime_error "failed to resize: size is empty" for a zero
    // width or height.
    Map(RendererFrontend& frontend, MapObserver& observer, Size size, float pixelRatio, FileSource& fileSource,
        Scheduler& scheduler, MapMode mode = MapMode::Continuous,
        ConstrainMode constrainMode = ConstrainMode::HeightOnly, ViewportMode viewportMode = ViewportMode::Default);
    ~Map();
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    // Still images: the callback gets null once the first full frame is
    // drawn, or the error that stopped it.
    void renderStill(StillImageCallback callback);
    void renderStill(const CameraOptions& camera, uint32_t debugOptions, StillImageCallback callback);
    void triggerRepaint();

    // Style
    style::Style& getStyle();
    const style::Style& getStyle() const;
    void setStyle(std::unique_ptr<style::Style> style);

    // Camera
    void cancelTransitions();
    void setGestureInProgress(bool inProgress);
    bool isGestureInProgress() const;
    bool isRotating() const;
    bool isScaling() const;
    bool isPanning() const;

    void jumpTo(const CameraOptions& camera);
    void easeTo(const CameraOptions& camera, const AnimationOptions& animation);
    void flyTo(const CameraOptions& camera, const AnimationOptions& animation);
    void moveBy(const ScreenCoordinate& offset, const AnimationOptions& animation = {});
    CameraOptions getCameraOptions(const EdgeInsets& insets = {}) const;

    void setLatLng(const LatLng& latLng, const AnimationOptions& animation = {});
    void setLatLng(const LatLng& latLng, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation = {});
    void setLatLng(const LatLng& latLng, const EdgeInsets& insets, const AnimationOptions& animation = {});
    LatLng getLatLng(const EdgeInsets& insets = {}) const;
    void resetPosition(const EdgeInsets& insets = {});

    void setLatLngZoom(const LatLng& latLng, double zoom, const AnimationOptions& animation = {});
    void setLatLngZoom(const LatLng& latLng, double zoom, const EdgeInsets& insets,
                       const AnimationOptions& animation = {});
    void setZoom(double zoom, const AnimationOptions& animation = {});
    void setZoom(double zoom, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation = {});
    void setZoom(double zoom, const EdgeInsets& insets, const AnimationOptions& animation = {});
    double getZoom() const;
    void resetZoom();

    // Degrees.
    void setBearing(double degrees, const AnimationOptions& animation = {});
    void setBearing(double degrees, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation = {});
    void setBearing(double degrees, const EdgeInsets& insets, const AnimationOptions& animation = {});
    double getBearing() const;
    void resetNorth(const AnimationOptions& animation = {});
    void rotateBy(const ScreenCoordinate& first, const ScreenCoordinate& second,
                  const AnimationOptions& animation = {});

    void setPitch(double degrees, const AnimationOptions& animation = {});
    void setPitch(double degrees, std::optional<ScreenCoordinate> anchor, const AnimationOptions& animation = {});
    double getPitch() const;

    // Throws std::runtime_error "failed to set bounds: bounds are invalid".
    void setLatLngBounds(std::optional<LatLngBounds> bounds);
    std::optional<LatLngBounds> getLatLngBounds() const;
    void setMinZoom(double zoom);
    double getMinZoom() const;
    void setMaxZoom(double zoom);
    double getMaxZoom() const;
    void setMinPitch(double degrees);
    double getMinPitch() const;
    void setMaxPitch(double degrees);
    double getMaxPitch() const;

    CameraOptions cameraForLatLngBounds(const LatLngBounds& bounds, const EdgeInsets& insets,
                                        std::optional<double> bearing = std::nullopt) const;
    CameraOptions cameraForLatLngs(const std::vector<LatLng>& points, const EdgeInsets& insets,
                                   std::optional<double> bearing = std::nullopt) const;
    LatLngBounds latLngBoundsForCamera(const CameraOptions& camera) const;

    // Size
    void setSize(Size size);
    Size getSize() const;
    float getPixelRatio() const;
    // The device pixels per logical pixel of the display the map is shown
    // on (a window moved to a screen of another scale). The next frame is
    // drawn at the new ratio by a renderer made anew for it: its programs,
    // tiles and symbol layouts are made for one ratio; the style's sprite
    // is fetched again for it. Camera, style, images and annotations stay.
    // Throws std::invalid_argument "pixel ratio must be finite and above 0"
    // for any other value.
    void setPixelRatio(float ratio);

    void setNorthOrientation(NorthOrientation orientation);
    NorthOrientation getNorthOrientation() const;
    void setConstrainMode(ConstrainMode mode);
    ConstrainMode getConstrainMode() const;
    void setViewportMode(ViewportMode mode);
    ViewportMode getViewportMode() const;

    // Projection; points are y down from the top left. pixelForLatLng puts
    // the position on the world copy nearest the map's centre;
    // pixelForLatLngAsGiven on the copy its longitude names, a longitude
    // beyond +-180 on a copy east or west of the main world (190 is 10
    // degrees east of 180), as a line across the 180th meridian given with
    // unwrapped longitudes is drawn.
    ScreenCoordinate pixelForLatLng(const LatLng& latLng) const;
    ScreenCoordinate pixelForLatLngAsGiven(const LatLng& latLng) const;
    LatLng latLngForPixel(const ScreenCoordinate& point) const;

    // Annotations
    void addAnnotationImage(std::unique_ptr<style::Image> image);
    void removeAnnotationImage(const std::string& id);
    double getTopOffsetPixelsForAnnotationImage(const std::string& id);
    // Throws std::domain_error for a point whose coordinate is not valid.
    AnnotationID addAnnotation(const Annotation& annotation);
    // An update with a coordinate that is not valid throws std::domain_error
    // and keeps the annotation as it was.
    void updateAnnotation(AnnotationID id, const Annotation& annotation);
    void removeAnnotation(AnnotationID id);

    // Debug
    void setDebug(uint32_t debugOptions);
    uint32_t getDebug() const;
    void setPrefetchZoomDelta(uint8_t delta);
    uint8_t getPrefetchZoomDelta() const;
    bool isFullyLoaded() const;
    void dumpDebugLogs() const;

    // The camera state as the next snapshot will copy it.
    const TransformState& getTransformState() const;

    class Impl;

private:
    const std::unique_ptr<Impl> impl;
};

} // namespace navgl
