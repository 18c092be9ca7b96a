/*
 * Converts the light's spherical position to Cartesian form once, on construction.
 */
#include "engine/style/position.hpp"

#include <cmath>

namespace navgl {
namespace style {

Position::Position(const std::array<float, 3>& spherical)
    : radial(spherical[0]), azimuthal(spherical[1]), polar(spherical[2]) {
    constexpr double degToRad = M_PI / 180.0;
    // An azimuth of 0 points up, compass-wise.
    const float a = static_cast<float>(static_cast<double>(azimuthal + 90.0f) * degToRad);
    const float p = static_cast<float>(static_cast<double>(polar) * degToRad);
    // Example: radial 1, azimuth 0 and polar 90 give a and p of 90 degrees, so y is 1 and x and z
    // are 0 up to rounding.
    x = std::sin(p) * (std::cos(a) * radial);
    y = std::sin(p) * (std::sin(a) * radial);
    z = std::cos(p) * radial;
}

} // namespace style
} // namespace navgl
