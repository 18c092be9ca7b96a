#pragma once

// Geographic and screen value types of the camera.
//
//   ScreenCoordinate   a point in logical pixels
//   EdgeInsets         the parts of the viewport covered by other things
//   ProjectedMeters    a position in Web-Mercator metres (northing, easting)
//   TileCoordinate     a point in units of tiles at some zoom
//
// EdgeInsets and ProjectedMeters validate themselves and throw
// std::domain_error rather than carry a NaN into the camera (as LatLng does).

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"
#include "engine/base/latlng.hpp"
#include "engine/base/latlng_bounds.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/base/web_mercator.hpp"

#include <cstdint>

namespace navgl {

// World size in pixels at zoom 0, and tile-local units per tile side.
constexpr double TILE_SIZE = 512.0;
constexpr int32_t TILE_EXTENT = 8192;
constexpr double MIN_ZOOM = 0.0;
constexpr double MAX_ZOOM = 25.5;

struct ScreenCoordinate {
    double x = 0;
    double y = 0;
    ScreenCoordinate() = default;
    ScreenCoordinate(double x_, double y_) : x(x_), y(y_) {}
    friend bool operator==(const ScreenCoordinate& a, const ScreenCoordinate& b) {
        return a.x == b.x && a.y == b.y;
    }
    friend bool operator!=(const ScreenCoordinate& a, const ScreenCoordinate& b) { return !(a == b); }
};

class QOV_EXPORT EdgeInsets {
public:
    EdgeInsets() = default;
    // Throws std::domain_error "top must not be NaN", "left must not be NaN",
    // "bottom must not be NaN" or "right must not be NaN" for the first NaN.
    // Infinite values are accepted.
    EdgeInsets(double top, double left, double bottom, double right);

    double top() const { return t; }
    double left() const { return l; }
    double bottom() const { return b; }
    double right() const { return r; }

    // Only when each value equals 0.
    bool isFlush() const { return t == 0 && l == 0 && b == 0 && r == 0; }
    // The centre of the part of a width x height viewport that the insets leave.
    ScreenCoordinate getCenter(uint16_t width, uint16_t height) const;

    friend bool operator==(const EdgeInsets& x, const EdgeInsets& y) {
        return x.t == y.t && x.l == y.l && x.b == y.b && x.r == y.r;
    }
    friend bool operator!=(const EdgeInsets& x, const EdgeInsets& y) { return !(x == y); }

private:
    double t = 0;
    double l = 0;
    double b = 0;
    double r = 0;
};

class QOV_EXPORT ProjectedMeters {
public:
    ProjectedMeters() = default;
    // Throws std::domain_error "northing must not be NaN" or "easting must not be NaN".
    ProjectedMeters(double northing, double easting);

    double northing() const { return n; }
    double easting() const { return e; }

    friend bool operator==(const ProjectedMeters& a, const ProjectedMeters& b) { return a.n == b.n && a.e == b.e; }
    friend bool operator!=(const ProjectedMeters& a, const ProjectedMeters& b) { return !(a == b); }

private:
    double n = 0;
    double e = 0;
};

// A point in units of tiles at zoom z.
struct QOV_EXPORT TileCoordinate {
    geometry::point<double> p;
    double z = 0;

    // The point of a world position p (zoom-0 units, 0..1 across the world)
    // in tile units of `id`, truncated and clamped to the 16-bit range.
    static GeometryCoordinate toGeometryCoordinate(const UnwrappedTileID& id, const geometry::point<double>& p);
};

} // namespace navgl
