#pragma once

// Stand-in for the shared geographic helpers of the settings layer
// (samePosition, positionsFarApart, distanceMetres, latLonToWorldPixel,
// planarBearingDegrees, mercatorBearingDegrees),
// which are not built yet. The change that brings them removes this header
// and points its users at the real ones; the formulas are the same.

#include <cmath>
#include <cstdint>
#include <utility>

namespace qov {
namespace geo_stand_in {

// Both coordinates within 1e-5 degrees.
inline bool samePosition(double lat1, double lon1, double lat2, double lon2) {
    return std::fabs(lat1 - lat2) <= 1e-5 && std::fabs(lon1 - lon2) <= 1e-5;
}

// 10 degrees or more apart in latitude or longitude.
inline bool positionsFarApart(double lat1, double lon1, double lat2, double lon2) {
    return std::fabs(lat1 - lat2) >= 10.0 || std::fabs(lon1 - lon2) >= 10.0;
}

// Flat-earth distance in metres, the cosine taken at the first latitude.
inline double distanceMetres(double lat1, double lon1, double lat2, double lon2) {
    const double dx = std::cos(std::fabs(lat1) * 0.0174532925) * (lon1 - lon2);
    const double dy = lat1 - lat2;
    return std::sqrt(dx * dx + dy * dy) * 111195.18;
}

// Spherical Web Mercator world pixel (x, y) for tiles of tileSize pixels.
inline std::pair<int32_t, int32_t> latLonToWorldPixel(double latitude, double longitude, int zoom, int tileSize) {
    constexpr double kPi = 3.14159265358979323846;
    const double size = tileSize * std::pow(2.0, zoom);
    const double lon = longitude > 180.0 ? longitude - 360.0 : longitude;
    const double x = (lon / 360.0 + 0.5) * size;
    const double y = (0.5 - std::log(std::tan(latitude * kPi / 360.0 + kPi / 4.0)) / (2.0 * kPi)) * size;
    return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

// Degrees in [0, 360) of the direction from (x1, y1) to (x2, y2); 0 for equal points.
inline double planarBearingDegrees(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0) return 0.0;
    const double a = std::acos(dx / length) * 180.0 / 3.14159265358979323846;
    return y1 > y2 ? 360.0 - a : a;
}

// Degrees clockwise from north between the two positions' Web Mercator
// positions at zoom 18; 0 for equal positions.
inline double mercatorBearingDegrees(double lat1, double lon1, double lat2, double lon2) {
    const auto p1 = latLonToWorldPixel(lat1, lon1, 18, 256);
    const auto p2 = latLonToWorldPixel(lat2, lon2, 18, 256);
    return planarBearingDegrees(-static_cast<double>(p1.second), p1.first, -static_cast<double>(p2.second), p2.first);
}

} // namespace geo_stand_in
} // namespace qov
