#include "engine/base/latlng_bounds.hpp"

#include <algorithm>
#include <cmath>

namespace navgl {

namespace {

// Latitude of the top edge of tile row y at zoom z.
double rowLatitude(uint8_t z, uint32_t y) {
    const double n = M_PI - 2.0 * M_PI * double(y) / std::ldexp(1.0, z);
    return 57.29577951308232 * std::atan(0.5 * (std::exp(n) - std::exp(-n)));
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

} // namespace navgl
