#pragma once

// Numbers as fixed-point text with six decimals ("1.500000"), independent of
// the C locale.

#include "engine/base/export.hpp"

#include <string>

namespace navgl {
namespace util {

QOV_EXPORT std::string toString(double value);
QOV_EXPORT std::string toString(float value);

} // namespace util
} // namespace navgl
