#pragma once

// The Euclidean distance of two tile points in single precision, as the
// label geometry measures lines.

#include "engine/base/geometry.hpp"

#include <cmath>

namespace navgl {

inline float tileDistance(const GeometryCoordinate& a, const GeometryCoordinate& b) {
    const float dx = float(b.x) - float(a.x), dy = float(b.y) - float(a.y);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace navgl
