#pragma once

// 4x4 matrices and 4-vectors of doubles for projections and tile matrices.
//
// Matrices are column-major: element 4 * column + row, so elements 12, 13
// and 14 hold the translation. Every operation may write into one of its
// inputs ("out" may be the same object as "a").

#include "engine/base/export.hpp"

#include <array>

namespace navgl {

using mat4 = std::array<double, 16>;
using vec4 = std::array<double, 4>;

namespace matrix {

QOV_EXPORT void identity(mat4& out);
// Returns true, leaving `out` untouched, when `a` is singular (determinant
// exactly 0); otherwise writes the inverse and returns false.
QOV_EXPORT bool invert(mat4& out, const mat4& a);
QOV_EXPORT void ortho(mat4& out, double left, double right, double bottom, double top, double near,
                      double far);
QOV_EXPORT void perspective(mat4& out, double fovy, double aspect, double near, double far);
QOV_EXPORT void copy(mat4& out, const mat4& a);
// out = a * translation(x, y, z)
QOV_EXPORT void translate(mat4& out, const mat4& a, double x, double y, double z);
// out = a * rotation about one axis (radians)
QOV_EXPORT void rotate_x(mat4& out, const mat4& a, double rad);
QOV_EXPORT void rotate_y(mat4& out, const mat4& a, double rad);
QOV_EXPORT void rotate_z(mat4& out, const mat4& a, double rad);
// out = a * scaling(x, y, z)
QOV_EXPORT void scale(mat4& out, const mat4& a, double x, double y, double z);
// out = a * b
QOV_EXPORT void multiply(mat4& out, const mat4& a, const mat4& b);
// out = m * a
QOV_EXPORT void transformMat4(vec4& out, const vec4& a, const mat4& m);

} // namespace matrix
} // namespace navgl
