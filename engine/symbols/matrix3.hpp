#pragma once

// 3×3 matrices of doubles in column-major order (columns (m0, m1, m2),
// (m3, m4, m5), (m6, m7, m8)). Every operation reads all of its inputs before
// writing, so the output may be the same object as an input.

#include "engine/base/export.hpp"

#include <array>

namespace navgl {
namespace matrix3 {

using mat3 = std::array<double, 9>;
using vec3f = std::array<float, 3>;

QOV_EXPORT void identity(mat3& out);
QOV_EXPORT void translate(mat3& out, const mat3& a, double x, double y);
QOV_EXPORT void rotate(mat3& out, const mat3& a, double angleRadians);
QOV_EXPORT void scale(mat3& out, const mat3& a, double x, double y);
// Sums in double and stores the results as floats.
QOV_EXPORT void transformVec3(vec3f& out, const vec3f& v, const mat3& m);

} // namespace matrix3
} // namespace navgl
