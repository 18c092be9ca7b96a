/*
 * Builds the camera's inset and metre types with a NaN check, finds the middle of an inset
 * viewport, and turns world positions into 16-bit tile units.
 */
#include "engine/camera/geo.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace navgl {

EdgeInsets::EdgeInsets(double top, double left, double bottom, double right)
    : t(top), l(left), b(bottom), r(right) {
    if (std::isnan(t)) throw std::domain_error("top must not be NaN");
    if (std::isnan(l)) throw std::domain_error("left must not be NaN");
    if (std::isnan(b)) throw std::domain_error("bottom must not be NaN");
    if (std::isnan(r)) throw std::domain_error("right must not be NaN");
}

ScreenCoordinate EdgeInsets::getCenter(uint16_t width, uint16_t height) const {
    // Half of what the insets leave, shifted by the near inset. With a width of 400, left 100 and
    // right 0, x is (400 - 100) / 2 + 100 = 250.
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
        // The negated comparison also catches NaN, which ends as -32768. Converting NaN or an
        // out-of-range double to int64_t would be undefined.
        if (!(v > -9.2e18)) {
            i = INT64_MIN;
        } else if (!(v < 9.2e18)) {
            i = INT64_MAX;
        } else {
            i = int64_t(v);
        }
        return int16_t(std::max<int64_t>(-32768, std::min<int64_t>(i, 32767)));
    };
    // At z 1, canonical x 1 and wrap 0, p.x = 0.75 gives (1.5 - 1) * 8192 = 4096, the middle of
    // the tile.
    const double x = (p.x * scale - double(id.canonical.x) - double(id.wrap) * scale) * TILE_EXTENT;
    const double y = (p.y * scale - double(id.canonical.y)) * TILE_EXTENT;
    return {clampUnit(x), clampUnit(y)};
}

} // namespace navgl
