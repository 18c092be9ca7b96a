/*
 * Validates a coordinate and optionally wraps its longitude.
 */
#include "engine/base/latlng.hpp"

#include <cmath>
#include <stdexcept>

namespace navgl {

LatLng::LatLng(double latitude, double longitude, WrapMode mode) : lat(latitude), lon(longitude) {
    if (std::isnan(lat)) throw std::domain_error("latitude must not be NaN");
    if (std::isnan(lon)) throw std::domain_error("longitude must not be NaN");
    if (std::abs(lat) > 90.0) throw std::domain_error("latitude must be between -90 and 90");
    if (std::isinf(lon)) throw std::domain_error("longitude must not be infinite");
    if (mode == Wrapped) {
        // The inner fmod keeps the sign, so 360 is added before the second: -190 gives -10, 350,
        // then 170; 180 becomes -180.
        double w = std::fmod(std::fmod(lon + 180.0, 360.0) + 360.0, 360.0) - 180.0;
        lon = w;
    }
}

} // namespace navgl
