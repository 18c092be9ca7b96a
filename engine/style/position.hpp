#pragma once

// The light's position: spherical coordinates as given in the style, with
// their Cartesian form computed when the position is made.

#include "engine/base/export.hpp"

#include <array>

namespace navgl {
namespace style {

class QOV_EXPORT Position {
public:
    Position() = default;
    // radial, azimuthal (degrees), polar (degrees)
    explicit Position(const std::array<float, 3>& spherical);

    std::array<float, 3> getSpherical() const { return {{radial, azimuthal, polar}}; }

    float radial = 0.0f;
    float azimuthal = 0.0f;
    float polar = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend bool operator==(const Position& a, const Position& b) {
        return a.radial == b.radial && a.azimuthal == b.azimuthal && a.polar == b.polar;
    }
    friend bool operator!=(const Position& a, const Position& b) { return !(a == b); }
};

} // namespace style
} // namespace navgl
