/*
 * Converts coordinates to world pixels or Mercator metres and back with closed spherical formulas,
 * keeping no state; the metre conversions clamp to the Mercator square, the pixel ones do not.
 */
#include "engine/camera/projection.hpp"

#include <algorithm>
#include <cmath>

namespace navgl {

namespace {
// Keeps 1 + s and 1 - s above zero, so the logarithm of their ratio stays finite.
constexpr double SINE_LIMIT = 1.0 - 1e-15;
// Northing is R / 2 * ln((1 + s) / (1 - s)), with s the sine of the latitude, hence half the
// radius.
constexpr double HALF_EARTH_RADIUS_M = 3189068.5;
} // namespace

geometry::point<double> Projection::project(const LatLng& c, double worldSize) {
    return webMercatorWorldPoint(c.latitude(), c.longitude(), worldSize);
}

LatLng Projection::unproject(const geometry::point<double>& p, double scale, LatLng::WrapMode mode) {
    const double ws = worldSize(scale);
    // Halfway down the world the exponent is 0, atan(1) is pi / 4 and the latitude is 90 - 90 = 0,
    // the equator.
    return LatLng(360.0 / M_PI * std::atan(std::exp((180.0 - p.y * 360.0 / ws) * DEG2RAD)) - 90.0,
                  p.x * 360.0 / ws - 180.0, mode);
}

double Projection::getMetersPerPixelAtLatitude(double latitude, double zoom) {
    const double lat = std::clamp(latitude, -LATITUDE_MAX, LATITUDE_MAX);
    const double z = std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
    // The cosine accounts for Mercator stretching: at latitude 60 a pixel covers half the metres
    // it does at the equator.
    return std::cos(lat * DEG2RAD) * EARTH_CIRCUMFERENCE_M / (std::exp2(z) * TILE_SIZE);
}

ProjectedMeters Projection::projectedMetersForLatLng(const LatLng& c) {
    const double lat = std::clamp(c.latitude(), -LATITUDE_MAX, LATITUDE_MAX);
    const double lon = std::clamp(c.longitude(), -180.0, 180.0);
    const double s = std::clamp(std::sin(lat * DEG2RAD), -SINE_LIMIT, SINE_LIMIT);
    return ProjectedMeters(HALF_EARTH_RADIUS_M * std::log((1 + s) / (1 - s)), lon * EARTH_RADIUS_M * DEG2RAD);
}

LatLng Projection::latLngForProjectedMeters(const ProjectedMeters& pm) {
    const double lat = std::clamp((2 * std::atan(std::exp(pm.northing() / EARTH_RADIUS_M)) - M_PI / 2) * RAD2DEG,
                                  -LATITUDE_MAX, LATITUDE_MAX);
    const double lon = std::clamp(RAD2DEG * pm.easting() / EARTH_RADIUS_M, -180.0, 180.0);
    return LatLng(lat, lon, LatLng::Unwrapped);
}

} // namespace navgl
