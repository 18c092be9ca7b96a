#pragma once

#include "engine/base/export.hpp"
#include "engine/util/range.hpp"

namespace navgl {
namespace util {

// Where `z` lies between the zoom stops of `range` for an exponential base:
// 0 at min, 1 at max, not clamped outside. 0 when min equals max.
QOV_EXPORT float interpolationFactor(float base, Range<float> range, float z);

} // namespace util
} // namespace navgl
