#pragma once

// Spherical (Web) Mercator: the Earth's radius the map projects on and the
// one formula from a latitude and longitude to the map's world square. The
// camera's projection, the markers and the application's drawing helpers
// all project through it.

#include "engine/base/geometry.hpp"
#include "engine/base/latlng.hpp"

#include <cmath>

namespace navgl {

// The sphere of the projection: the WGS84 equatorial radius.
constexpr double EARTH_RADIUS_M = 6378137.0;
// The equator of that sphere: the width of the map's world in metres.
constexpr double EARTH_CIRCUMFERENCE_M = 2 * M_PI * EARTH_RADIUS_M;
constexpr double DEG2RAD = 0.017453292519943295;
constexpr double RAD2DEG = 57.29577951308232;

// Position in a world `worldSize` units square: x grows eastwards from the
// 180th meridian, y southwards from the northern edge (LATITUDE_MAX), so
// (0, 0) lies at the world's middle. Unchecked: a longitude beyond +-180
// stays beyond the world's edge, a latitude past LATITUDE_MAX gives a y
// outside the square, the south pole an infinite y, a latitude beyond a
// pole or a NaN a NaN.
inline geometry::point<double> webMercatorWorldPoint(double latitude, double longitude, double worldSize) {
    return {worldSize * (180.0 + longitude) / 360.0,
            worldSize * (180.0 - RAD2DEG * std::log(std::tan(M_PI / 4 + latitude * M_PI / 360.0))) / 360.0};
}

} // namespace navgl
