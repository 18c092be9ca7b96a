#include "engine/camera/geo.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace navgl {

namespace {

// Latitude of the top edge of tile row y at zoom z.
double rowLatitude(uint8_t z, uint32_t y) {
    const double n = M_PI - 2.0 * M_PI * double(y) / std::ldexp(1.0, z);
    return RAD2DEG * std::atan(0.5 * (std::exp(n) - std::exp(-n)));
}

// Longitude of the left edge of column x at zoom z.
double columnLongitude(uint8_t z, double x) {
    return x / std::ldexp(1.0, z) * 360.0 - 180.0;
}

} // namespace

LatLng tileNorthWest(const CanonicalTileID& id) {
    return LatLng(rowLatitude(id.z, id.y), columnLongitude(id.z, id.x));
}

LatLng tileNorthWest(const UnwrappedTileID& id) {
    const LatLng c = tileNorthWest(id.canonical);
    return LatLng(c.latitude(), c.longitude() + double(id.wrap) * 360.0);
}

LatLngBounds LatLngBounds::hull(const LatLng& a, const LatLng& b) {
    return LatLngBounds(LatLng(std::min(a.latitude(), b.latitude()), std::min(a.longitude(), b.longitude())),
                        LatLng(std::max(a.latitude(), b.latitude()), std::max(a.longitude(), b.longitude())));
}

LatLngBounds LatLngBounds::world() {
    return LatLngBounds(LatLng(-90, -180), LatLng(90, 180));
}

LatLngBounds::LatLngBounds(const CanonicalTileID& id)
    : sw(rowLatitude(id.z, id.y + 1), columnLongitude(id.z, id.x)),
      ne(rowLatitude(id.z, id.y), columnLongitude(id.z, double(id.x) + 1)) {}

LatLng LatLngBounds::constrain(const LatLng& c) const {
    if (contains(c)) {
        return c;
    }
    // Clamped by hand so that an inverted box gives its first bound, as a
    // plain min/max pair would, without tripping std::clamp's precondition.
    const double lat = std::max(south(), std::min(c.latitude(), north()));
    const double lon = std::max(west(), std::min(c.longitude(), east()));
    return LatLng(lat, lon);
}

EdgeInsets::EdgeInsets(double top, double left, double bottom, double right)
    : t(top), l(left), b(bottom), r(right) {
    if (std::isnan(t)) throw std::domain_error("top must not be NaN");
    if (std::isnan(l)) throw std::domain_error("left must not be NaN");
    if (std::isnan(b)) throw std::domain_error("bottom must not be NaN");
    if (std::isnan(r)) throw std::domain_error("right must not be NaN");
}

ScreenCoordinate EdgeInsets::getCenter(uint16_t width, uint16_t height) const {
    return {(double(width) - l - r) / 2.0 + l, (double(height) - t - b) / 2.0 + t};
}

ProjectedMeters::ProjectedMeters(double northing, double easting) : n(northing), e(easting) {
    if (std::isnan(n)) throw std::domain_error("northing must not be NaN");
    if (std::isnan(e)) throw std::domain_error("easting must not be NaN");
}

GeometryCoordinate TileCoordinate::toGeometryCoordinate(const UnwrappedTileID& id,
                                                       const geometry::point<double>& p) {
    const double scale = std::ldexp(1.0, id.canonical.z);
    auto clampUnit = [](double v) {
        // Truncate toward zero into 64 bits first; out-of-range doubles saturate.
        int64_t i;
        if (!(v > -9.2e18)) {
            i = INT64_MIN;
        } else if (!(v < 9.2e18)) {
            i = INT64_MAX;
        } else {
            i = int64_t(v);
        }
        return int16_t(std::max<int64_t>(-32768, std::min<int64_t>(i, 32767)));
    };
    const double x = (p.x * scale - double(id.canonical.x) - double(id.wrap) * scale) * TILE_EXTENT;
    const double y = (p.y * scale - double(id.canonical.y)) * TILE_EXTENT;
    return {clampUnit(x), clampUnit(y)};
}

} // namespace navgl
