#pragma once

// A geographic coordinate in degrees.

#include "engine/base/export.hpp"

namespace navgl {

// Latitude of the Web-Mercator square's edge, atan(sinh(pi)) in degrees: the
// map shows no latitude north or south of it.
constexpr double LATITUDE_MAX = 85.0511287798066;

class QOV_EXPORT LatLng {
public:
    enum WrapMode : bool { Unwrapped = false, Wrapped = true };

    LatLng() = default;
    // Throws std::domain_error "latitude must not be NaN", "longitude must not be
    // NaN", "latitude must be between -90 and 90" or "longitude must not be
    // infinite". With Wrapped the longitude is brought into [-180, 180).
    LatLng(double latitude, double longitude, WrapMode mode = Unwrapped);

    double latitude() const { return lat; }
    double longitude() const { return lon; }

    LatLng wrapped() const { return LatLng(lat, lon, Wrapped); }

    friend bool operator==(const LatLng& a, const LatLng& b) { return a.lat == b.lat && a.lon == b.lon; }
    friend bool operator!=(const LatLng& a, const LatLng& b) { return !(a == b); }

private:
    double lat = 0;
    double lon = 0;
};

} // namespace navgl
