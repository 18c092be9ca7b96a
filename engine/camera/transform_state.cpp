/*
 * Keeps a map camera as a scale plus a centre offset in world pixels, and converts between
 * coordinates, tiles and screen points. A camera move goes through setLatLngZoom, which clamps and
 * projects, then setScalePoint, which applies constrain and stores the result. Since x and y are
 * measured at the current scale, they have to change together with it and the two cached factors.
 * Screen conversions rest on coordinatePointMatrix, applied one way and inverted the other, so a
 * change to getProjMatrix affects both.
 */
#include "engine/camera/transform_state.hpp"

#include "engine/camera/projection.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace navgl {

namespace {
// Keeps the latitude formula in setLatLngZoom finite at the poles: a sine of exactly 1 would
// divide by zero, while this limit holds the logarithm near 35.2.
constexpr double SINE_LIMIT = 1.0 - 1e-15;

geometry::point<double> operator+(geometry::point<double> a, geometry::point<double> b) {
    return {a.x + b.x, a.y + b.y};
}
geometry::point<double> operator-(geometry::point<double> a, geometry::point<double> b) {
    return {a.x - b.x, a.y - b.y};
}
} // namespace

TransformState::TransformState(ConstrainMode constrainMode_, ViewportMode viewportMode_)
    : constrainMode(constrainMode_), viewportMode(viewportMode_) {}

void TransformState::refreshScaleCaches() {
    degreeScale = scale * TILE_SIZE / 360.0;
    radianScale = scale * TILE_SIZE / (2 * M_PI);
}

double TransformState::getNorthOrientationAngle() const {
    switch (orientation) {
    case NorthOrientation::Rightwards: return M_PI / 2;
    case NorthOrientation::Downwards: return M_PI;
    case NorthOrientation::Leftwards: return -M_PI / 2;
    case NorthOrientation::Upwards: break;
    }
    return 0;
}

// The distance at which the viewport's height just fills the field of view. With the default angle
// the half-angle's tangent is 1/3, so a height of 600 gives 900.
float TransformState::getCameraToCenterDistance() const {
    return float(0.5 * double(size.height) / std::tan(fieldOfView / 2.0));
}

bool TransformState::rotatedNorth() const {
    return orientation == NorthOrientation::Rightwards || orientation == NorthOrientation::Leftwards;
}

double TransformState::pixelX() const {
    return (double(size.width) - scale * TILE_SIZE) / 2 + x;
}

double TransformState::pixelY() const {
    return (double(size.height) - scale * TILE_SIZE) / 2 + y;
}

double TransformState::getZoom() const {
    return scaleZoom(scale);
}

uint8_t TransformState::getIntegerZoom() const {
    return uint8_t(int(getZoom()));
}

double TransformState::getZoomFraction() const {
    return getZoom() - getIntegerZoom();
}

double TransformState::zoomScale(double zoom) {
    return std::exp2(zoom);
}

double TransformState::scaleZoom(double s) {
    return std::log2(s);
}

// Inverts the Mercator formula of setLatLngZoom. The two have to stay exact inverses, because
// setLatLngBounds and moveLatLng read the centre here and write it back there.
LatLng TransformState::getLatLng(LatLng::WrapMode mode) const {
    return LatLng((2 * std::atan(std::exp(y / radianScale)) - M_PI / 2) * RAD2DEG, -x / degreeScale, mode);
}

// The crossing test sees the raw value and the clamp comes after it, so -3 is stored as zoom 0.
// The camera isn't moved; the limit acts at the next setLatLngZoom.
void TransformState::setMinZoom(double zoom) {
    if (zoom <= getMaxZoom()) {
        minScale = zoomScale(std::clamp(zoom, MIN_ZOOM, MAX_ZOOM));
    }
}

// Runs constrain on copies, so the viewport's demand is included: with minScale 1 and a 1024 by
// 600 viewport the scale becomes 2 and the minimum zoom 1.
double TransformState::getMinZoom() const {
    double s = minScale;
    double cx = x;
    double cy = y;
    constrain(s, cx, cy);
    return scaleZoom(s);
}

void TransformState::setMaxZoom(double zoom) {
    if (zoom >= getMinZoom()) {
        maxScale = zoomScale(std::clamp(zoom, MIN_ZOOM, MAX_ZOOM));
    }
}

double TransformState::getMaxZoom() const {
    return scaleZoom(maxScale);
}

void TransformState::setMinPitch(double value) {
    if (value <= maxPitch) {
        minPitch = value;
    }
}

void TransformState::setMaxPitch(double value) {
    if (value >= minPitch) {
        maxPitch = value;
    }
}

void TransformState::setLatLngBounds(std::optional<LatLngBounds> newBounds) {
    if (newBounds != bounds) {
        bounds = newBounds;
        // Re-applying the current centre and zoom makes new bounds take effect at once.
        setLatLngZoom(getLatLng(LatLng::Unwrapped), getZoom());
    }
}

void TransformState::getProjMatrix(mat4& projMatrix, uint16_t nearZ) const {
    if (size.isEmpty()) {
        return;
    }
    const double fov = getFieldOfView();
    const double p = getPitch();
    const double distance = getCameraToCenterDistance();

    // The law of sines, in the triangle of camera, centre and the ground point at the top of the
    // view, gives the far plane. It needs pitch plus half the field of view below 90 degrees. At
    // height 600, pitch 0 gives 900 * 1.01 = 909 and 60 degrees about 2151.
    const double halfFov = fov / 2.0;
    const double groundAngle = M_PI / 2.0 + p;
    const double topHalfSurfaceDistance = std::sin(halfFov) * distance / std::sin(M_PI - groundAngle - halfFov);
    const double furthestDistance = std::cos(M_PI / 2 - p) * topHalfSurfaceDistance + distance;
    const double farZ = furthestDistance * 1.01;

    matrix::perspective(projMatrix, fov, double(size.width) / double(size.height), nearZ, farZ);
    // A point goes through these steps in reverse: centring first, then rotation, pitch and the
    // move away from the camera. World y grows southwards and clip y upwards, hence the -1.
    matrix::scale(projMatrix, projMatrix, 1, viewportMode == ViewportMode::FlippedY ? 1 : -1, 1);
    matrix::translate(projMatrix, projMatrix, 0, 0, -distance);

    switch (orientation) {
    case NorthOrientation::Upwards: matrix::rotate_x(projMatrix, projMatrix, p); break;
    case NorthOrientation::Rightwards: matrix::rotate_y(projMatrix, projMatrix, p); break;
    case NorthOrientation::Downwards: matrix::rotate_x(projMatrix, projMatrix, -p); break;
    case NorthOrientation::Leftwards: matrix::rotate_y(projMatrix, projMatrix, -p); break;
    }

    matrix::rotate_z(projMatrix, projMatrix, double(getAngle()) + getNorthOrientationAngle());

    const float halfWidth = float(size.width) / 2.0f;
    const float halfHeight = float(size.height) / 2.0f;
    // Puts the camera's centre at the origin, so that rotation and pitch turn about it.
    matrix::translate(projMatrix, projMatrix, pixelX() - halfWidth, pixelY() - halfHeight, 0);
    matrix::scale(projMatrix, projMatrix, 1, 1,
                  1.0 / Projection::getMetersPerPixelAtLatitude(getLatLng(LatLng::Unwrapped).latitude(), getZoom()));
}

void TransformState::matrixFor(mat4& matrix, const UnwrappedTileID& tileID) const {
    const uint8_t z = tileID.canonical.z;
    const double s = scale * TILE_SIZE / std::ldexp(1.0, z);
    // Shifted as unsigned because wrap can be negative. Wrap -1 at z 2 with x 3 gives -4 + 3 = -1,
    // the column just left of the world's edge.
    const int64_t col = int64_t(uint64_t(int64_t(tileID.wrap)) << z) + int64_t(tileID.canonical.x);
    matrix::identity(matrix);
    matrix::translate(matrix, matrix, double(col) * s, double(tileID.canonical.y) * s, 0);
    matrix::scale(matrix, matrix, s / TILE_EXTENT, s / TILE_EXTENT, 1);
}

mat4 TransformState::getPixelMatrix() const {
    mat4 m;
    matrix::identity(m);
    matrix::scale(m, m, double(size.width) * 0.5, -double(size.height) * 0.5, 1);
    matrix::translate(m, m, 1, -1, 0);
    return m;
}

mat4 TransformState::coordinatePointMatrix() const {
    mat4 proj;
    matrix::identity(proj);
    getProjMatrix(proj);
    matrix::scale(proj, proj, TILE_SIZE, TILE_SIZE, 1);
    matrix::multiply(proj, getPixelMatrix(), proj);
    return proj;
}

float TransformState::getCameraToTileDistance(const UnwrappedTileID& tileID) const {
    mat4 tileMatrix;
    matrixFor(tileMatrix, tileID);
    mat4 proj;
    matrix::identity(proj);
    getProjMatrix(proj);
    matrix::multiply(proj, proj, tileMatrix);
    vec4 v;
    matrix::transformMat4(v, {256, 256, 0, 1}, proj);
    return float(v[3]);
}

ScreenCoordinate TransformState::latLngToScreenCoordinate(const LatLng& coordinate) const {
    if (size.isEmpty()) {
        return {};
    }
    const geometry::point<double> p = Projection::project(coordinate, scale * TILE_SIZE);
    vec4 v;
    matrix::transformMat4(v, {p.x / TILE_SIZE, p.y / TILE_SIZE, 0, 1}, coordinatePointMatrix());
    return {v[0] / v[3], double(size.height) - v[1] / v[3]};
}

TileCoordinate TransformState::screenCoordinateToTileCoordinate(const ScreenCoordinate& point, uint8_t zoom) const {
    if (size.isEmpty()) {
        return {{0, 0}, 0};
    }
    mat4 inverted;
    if (matrix::invert(inverted, coordinatePointMatrix())) {
        throw std::runtime_error("failed to invert coordinatePointMatrix");
    }
    const double flippedY = double(size.height) - point.y;

    // Unprojects the point at depths 0 and 1 to get a line, then finds where it meets the ground
    // plane z = 0. With z0 = 3 and z1 = -1, t is 0.75; equal depths use 0 instead of dividing by
    // zero.
    vec4 c0;
    vec4 c1;
    matrix::transformMat4(c0, {point.x, flippedY, 0, 1}, inverted);
    matrix::transformMat4(c1, {point.x, flippedY, 1, 1}, inverted);
    const double w0 = c0[3];
    const double w1 = c1[3];
    const geometry::point<double> p0{c0[0] / w0, c0[1] / w0};
    const geometry::point<double> p1{c1[0] / w1, c1[1] / w1};
    const double z0 = c0[2] / w0;
    const double z1 = c1[2] / w1;

    const double t = z0 == z1 ? 0 : (0 - z0) / (z1 - z0);
    // The inverse yields tiles at the camera's own zoom. At scale 8 the world spans 8 of them, and
    // zoom 0 multiplies by 1/8 to bring that to 1.
    const double factor = std::ldexp(1.0, zoom) / scale;
    return {{(p0.x * (1 - t) + p1.x * t) * factor, (p0.y * (1 - t) + p1.y * t) * factor}, double(zoom)};
}

LatLng TransformState::screenCoordinateToLatLng(const ScreenCoordinate& point, LatLng::WrapMode mode) const {
    const TileCoordinate c = screenCoordinateToTileCoordinate(point, 0);
    return Projection::unproject(c.p, 1.0 / TILE_SIZE, mode);
}

void TransformState::setLatLngZoom(const LatLng& latLng, double zoom) {
    const LatLng constrained = bounds ? bounds->constrain(latLng) : latLng;

    double newScale = std::max(std::min(zoomScale(zoom), maxScale), minScale);
    scale = newScale;
    // The projection below reads both factors, so they have to match the new scale first.
    // Longitude 90 at scale 1 gives x = -128.
    refreshScaleCaches();

    const double f = std::clamp(std::sin(constrained.latitude() * DEG2RAD), -SINE_LIMIT, SINE_LIMIT);
    const geometry::point<double> point{-constrained.longitude() * degreeScale,
                                        0.5 * radianScale * std::log((1 + f) / (1 - f))};
    setScalePoint(newScale, point);
}

void TransformState::setScalePoint(double newScale, const geometry::point<double>& point) {
    double s = newScale;
    double cx = point.x;
    double cy = point.y;
    constrain(s, cx, cy);
    scale = s;
    x = cx;
    y = cy;
    // constrain may have raised the scale, so the factors are computed again.
    refreshScaleCaches();
}

// Shifts the centre by the gap between the target and the ground now under the anchor: with 300
// under it, the target at 340 and the centre at 500, the new centre is 540. Bounds and constraints
// still apply and can stop the move short.
void TransformState::moveLatLng(const LatLng& latLng, const ScreenCoordinate& anchor) {
    const double ws = scale * TILE_SIZE;
    const geometry::point<double> centre = Projection::project(getLatLng(LatLng::Unwrapped), ws);
    const geometry::point<double> target = Projection::project(latLng, ws);
    const geometry::point<double> under =
        Projection::project(screenCoordinateToLatLng(anchor, LatLng::Unwrapped), ws);
    setLatLngZoom(Projection::unproject(centre + target - under, scale, LatLng::Unwrapped), getZoom());
}

void TransformState::constrain(double& s, double& cx, double& cy) const {
    // Done in every mode, and first: a world at least as large as both viewport sides keeps the
    // limits below from going negative. With s = 2 and w = 512 the limit is (1024 - 512) / 2 =
    // 256.
    s = std::max({s, double(size.width) / TILE_SIZE, double(size.height) / TILE_SIZE});

    if (constrainMode == ConstrainMode::WidthAndHeight) {
        // With north sideways, the viewport's height runs along the world's x axis.
        const double w = rotatedNorth() ? size.height : size.width;
        const double limit = (s * TILE_SIZE - w) / 2;
        cx = std::max(-limit, std::min(cx, limit));
    }
    if (constrainMode != ConstrainMode::None) {
        const double h = rotatedNorth() ? size.width : size.height;
        const double limit = (s * TILE_SIZE - h) / 2;
        cy = std::max(-limit, std::min(cy, limit));
    }
}

// Angle and pitch are compared as floats, so a difference below float precision counts as the same
// view. Limits, bounds and constrain mode are left out.
bool sameView(const TransformState& a, const TransformState& b) {
    return a.getSize() == b.getSize() && a.pixelX() == b.pixelX() && a.pixelY() == b.pixelY() &&
           a.getScale() == b.getScale() && a.getAngle() == b.getAngle() && a.getPitch() == b.getPitch() &&
           a.getFieldOfView() == b.getFieldOfView() && a.getNorthOrientation() == b.getNorthOrientation() &&
           a.getViewportMode() == b.getViewportMode() && a.isChanging() == b.isChanging();
}

} // namespace navgl
