/*
 * Builds 2D transforms as column-major 3x3 matrices. translate, rotate and scale multiply on the
 * right, so the step added last acts on a vector first. They work from a copy of the input, which
 * lets the output be the same matrix.
 */
#include "engine/symbols/matrix3.hpp"

#include <cmath>

namespace navgl {
namespace matrix3 {

void identity(mat3& out) { out = {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

void translate(mat3& out, const mat3& a, double x, double y) {
    const mat3 m = a;
    out = m;
    out[6] = x * m[0] + y * m[3] + m[6];
    out[7] = x * m[1] + y * m[4] + m[7];
    out[8] = x * m[2] + y * m[5] + m[8];
}

void rotate(mat3& out, const mat3& a, double angleRadians) {
    const mat3 m = a;
    const double s = std::sin(angleRadians);
    const double c = std::cos(angleRadians);
    out[0] = c * m[0] + s * m[3];
    out[1] = c * m[1] + s * m[4];
    out[2] = c * m[2] + s * m[5];
    out[3] = c * m[3] - s * m[0];
    out[4] = c * m[4] - s * m[1];
    out[5] = c * m[5] - s * m[2];
    out[6] = m[6];
    out[7] = m[7];
    out[8] = m[8];
}

void scale(mat3& out, const mat3& a, double x, double y) {
    const mat3 m = a;
    for (int i = 0; i < 3; ++i) {
        out[i] = x * m[i];
        out[3 + i] = y * m[3 + i];
        out[6 + i] = m[6 + i];
    }
}

// The translation counts only as far as z does: 1 applies it, 0 leaves it out. The components are
// read first, so out may be v.
void transformVec3(vec3f& out, const vec3f& v, const mat3& m) {
    const double x = v[0], y = v[1], z = v[2];
    out[0] = float(x * m[0] + y * m[3] + z * m[6]);
    out[1] = float(x * m[1] + y * m[4] + z * m[7]);
    out[2] = float(x * m[2] + y * m[5] + z * m[8]);
}

} // namespace matrix3
} // namespace navgl
