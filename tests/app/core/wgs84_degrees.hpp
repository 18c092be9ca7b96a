#pragma once

// Degrees for short distances north and east on the WGS84 ellipsoid, from its
// published radii of curvature at a latitude (W. Torge and J. Mueller,
// "Geodesy", 4th ed., 2012, section 4.1): the meridian's
// M = a (1 - e^2) / (1 - e^2 sin^2 phi)^(3/2) and the parallel's N cos phi,
// N = a / sqrt(1 - e^2 sin^2 phi). Over a few kilometres they give the
// geodesic distance to well under a millimetre.

#include <cmath>

namespace wgs84test {

constexpr double kA = 6378137.0;
constexpr double kF = 1 / 298.257223563;
constexpr double kE2 = kF * (2 - kF);
constexpr double kPi = 3.14159265358979323846;

inline double metresPerDegreeNorth(double latitude) {
    const double s = std::sin(latitude * kPi / 180);
    return kA * (1 - kE2) / std::pow(1 - kE2 * s * s, 1.5) * kPi / 180;
}

inline double metresPerDegreeEast(double latitude) {
    const double s = std::sin(latitude * kPi / 180);
    return kA / std::sqrt(1 - kE2 * s * s) * std::cos(latitude * kPi / 180) * kPi / 180;
}

inline double northDegrees(double latitude, double metres) { return metres / metresPerDegreeNorth(latitude); }
inline double eastDegrees(double latitude, double metres) { return metres / metresPerDegreeEast(latitude); }

} // namespace wgs84test
