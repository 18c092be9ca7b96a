#pragma once

// The projection the GeoJSON cutter and the clusterer work in: spherical
// Mercator onto the unit square, x eastwards from the 180th meridian, y
// southwards from the northern edge (about 85.05 degrees north). A latitude
// beyond either edge is held at it.

#include <cmath>

namespace navgl {
namespace geojson {

inline double projectX(double lon) { return lon / 360.0 + 0.5; }

inline double projectY(double lat) {
    constexpr double pi = 3.14159265358979323846;
    double s = std::sin(lat * pi / 180.0);
    double y = 0.5 - 0.25 * std::log((1 + s) / (1 - s)) / pi;
    return y < 0 ? 0 : y > 1 ? 1 : y;
}

} // namespace geojson
} // namespace navgl
