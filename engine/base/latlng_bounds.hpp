#pragma once

// A box of geographic coordinates: south-west and north-east corners in
// degrees, west not above east (the box does not wrap the antimeridian).

#include "engine/base/latlng.hpp"

#include <algorithm>

namespace navgl {

class LatLngBounds {
public:
    LatLngBounds() = default;

    // The smallest box holding both points.
    static LatLngBounds hull(const LatLng& a, const LatLng& b) {
        LatLngBounds box;
        box.sw = LatLng(std::min(a.latitude(), b.latitude()), std::min(a.longitude(), b.longitude()));
        box.ne = LatLng(std::max(a.latitude(), b.latitude()), std::max(a.longitude(), b.longitude()));
        return box;
    }

    double south() const { return sw.latitude(); }
    double west() const { return sw.longitude(); }
    double north() const { return ne.latitude(); }
    double east() const { return ne.longitude(); }
    LatLng southwest() const { return sw; }
    LatLng northeast() const { return ne; }

    friend bool operator==(const LatLngBounds& a, const LatLngBounds& b) { return a.sw == b.sw && a.ne == b.ne; }
    friend bool operator!=(const LatLngBounds& a, const LatLngBounds& b) { return !(a == b); }

private:
    LatLng sw;
    LatLng ne;
};

} // namespace navgl
