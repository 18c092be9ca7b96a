#pragma once

// The camera of one map as a plain value: centre, zoom, rotation, pitch,
// viewport size and their limits, with the projections between coordinates,
// screen points and tiles.
//
// Units: the world is 512 * scale pixels square (scale = 2^zoom); x and y are
// the centre's offset in world pixels, x = -longitude * degreeScale and y
// growing northwards; angles are radians (angle = -bearing).
//
// Screen points taken or returned here count from the bottom-left corner of
// the viewport with y pointing up. The camera controller (Transform) turns
// them into the top-left, y-down points of the map API.

#include "engine/base/export.hpp"
#include "engine/base/latlng.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/camera/camera_modes.hpp"
#include "engine/camera/geo.hpp"
#include "engine/camera/matrix.hpp"
#include "engine/util/size.hpp"

#include <cstdint>
#include <cmath>
#include <optional>

namespace navgl {

class Transform;

class QOV_EXPORT TransformState {
public:
    explicit TransformState(ConstrainMode constrainMode = ConstrainMode::HeightOnly,
                            ViewportMode viewportMode = ViewportMode::Default);

    // Matrices. `getProjMatrix` leaves the matrix untouched on an empty viewport.
    void getProjMatrix(mat4& matrix, uint16_t nearZ = 1) const;
    // The model matrix of one tile: tile units (0..8192) to world pixels.
    void matrixFor(mat4& matrix, const UnwrappedTileID& tileID) const;
    // Projection (near plane 1) scaled by 512 in x and y, premultiplied by the pixel matrix.
    mat4 coordinatePointMatrix() const;
    // Clip space to top-down screen pixels.
    mat4 getPixelMatrix() const;

    Size getSize() const { return size; }
    ConstrainMode getConstrainMode() const { return constrainMode; }
    ViewportMode getViewportMode() const { return viewportMode; }
    NorthOrientation getNorthOrientation() const { return orientation; }
    double getNorthOrientationAngle() const;

    float getFieldOfView() const { return float(fieldOfView); }
    float getCameraToCenterDistance() const;
    float getPitch() const { return float(pitch); }
    float getAngle() const { return float(angle); }
    // The w of tile point (256, 256, 0, 1) after the tile matrix and the projection.
    float getCameraToTileDistance(const UnwrappedTileID& tileID) const;

    // The centre, built with the given wrap mode.
    LatLng getLatLng(LatLng::WrapMode mode = LatLng::Unwrapped) const;
    double pixelX() const;
    double pixelY() const;

    double getZoom() const;
    uint8_t getIntegerZoom() const;
    double getZoomFraction() const;
    double getScale() const { return scale; }

    // Zoom limits. getMinZoom never lies below the zoom at which the world
    // fills the viewport. The setters ignore a value that would cross the
    // opposite limit and clamp to [0, 25.5].
    void setMinZoom(double zoom);
    double getMinZoom() const;
    void setMaxZoom(double zoom);
    double getMaxZoom() const;

    // Pitch limits (radians); a value that would cross the other limit is ignored.
    void setMinPitch(double pitch);
    double getMinPitch() const { return minPitch; }
    void setMaxPitch(double pitch);
    double getMaxPitch() const { return maxPitch; }

    void setLatLngBounds(std::optional<LatLngBounds> bounds);
    std::optional<LatLngBounds> getLatLngBounds() const { return bounds; }

    bool isRotating() const { return rotating; }
    bool isScaling() const { return scaling; }
    bool isPanning() const { return panning; }
    bool isGestureInProgress() const { return gestureInProgress; }
    bool isChanging() const { return rotating || scaling || panning || gestureInProgress; }
    bool rotatedNorth() const;

    // Conversions (bottom-up screen points).
    ScreenCoordinate latLngToScreenCoordinate(const LatLng& coordinate) const;
    // Throws std::runtime_error "failed to invert coordinatePointMatrix".
    TileCoordinate screenCoordinateToTileCoordinate(const ScreenCoordinate& point, uint8_t zoom) const;
    LatLng screenCoordinateToLatLng(const ScreenCoordinate& point,
                                    LatLng::WrapMode mode = LatLng::Unwrapped) const;

    // Camera moves: centre and zoom (bounds, zoom limits and constraints apply).
    void setLatLngZoom(const LatLng& coordinate, double zoom);
    void setScalePoint(double scale, const geometry::point<double>& point);
    // Moves the camera so that `coordinate` lies under the screen point `anchor`.
    void moveLatLng(const LatLng& coordinate, const ScreenCoordinate& anchor);
    // Keeps the world covering the viewport and the centre inside it, as the
    // constrain mode says.
    void constrain(double& scale, double& x, double& y) const;

    static double zoomScale(double zoom);
    static double scaleZoom(double scale);

private:
    friend class Transform;

    void refreshScaleCaches();

    std::optional<LatLngBounds> bounds;
    double minScale = 1;
    double maxScale = 4194304;
    double minPitch = 0;
    double maxPitch = 1.0471975511965976;
    NorthOrientation orientation = NorthOrientation::Upwards;
    Size size;
    ConstrainMode constrainMode;
    ViewportMode viewportMode;

    bool rotating = false;
    bool scaling = false;
    bool panning = false;
    bool gestureInProgress = false;

    double x = 0;
    double y = 0;
    double angle = 0;
    double scale = 1;
    double fieldOfView = 0.6435011087932844;
    double pitch = 0;

    // Always scale * 512 / 360 and scale * 512 / (2 pi).
    double degreeScale = 512.0 / 360.0;
    double radianScale = 512.0 / (2 * M_PI);
};

// The same view: size, centre, scale, angle, pitch, field of view, north
// orientation, viewport mode and whether a gesture or animation is running.
QOV_EXPORT bool sameView(const TransformState& a, const TransformState& b);

} // namespace navgl
