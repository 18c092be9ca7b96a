/*
 * Builds, combines and inverts column-major 4x4 matrices and applies them to vectors. Translate,
 * rotate and scale multiply on the right, so the step added last acts first on a vector given to
 * transformMat4. Results go through locals, or are written in an order that permits it, so that an
 * output may share storage with an input.
 */
#include "engine/camera/matrix.hpp"

#include <cmath>

namespace navgl {
namespace matrix {

void identity(mat4& out) {
    out = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Inverse by cofactors (the 2x2 sub-determinants of the upper and lower halves).
bool invert(mat4& out, const mat4& a) {
    // The whole input is read into locals before the first write, which is what lets out be a
    // itself.
    const double a00 = a[0], a01 = a[1], a02 = a[2], a03 = a[3];
    const double a10 = a[4], a11 = a[5], a12 = a[6], a13 = a[7];
    const double a20 = a[8], a21 = a[9], a22 = a[10], a23 = a[11];
    const double a30 = a[12], a31 = a[13], a32 = a[14], a33 = a[15];

    // b00 to b05 pair the rows of columns 0 and 1, b06 to b11 those of columns 2 and 3. The
    // determinant and the cofactors below reuse these twelve products.
    const double b00 = a00 * a11 - a01 * a10;
    const double b01 = a00 * a12 - a02 * a10;
    const double b02 = a00 * a13 - a03 * a10;
    const double b03 = a01 * a12 - a02 * a11;
    const double b04 = a01 * a13 - a03 * a11;
    const double b05 = a02 * a13 - a03 * a12;
    const double b06 = a20 * a31 - a21 * a30;
    const double b07 = a20 * a32 - a22 * a30;
    const double b08 = a20 * a33 - a23 * a30;
    const double b09 = a21 * a32 - a22 * a31;
    const double b10 = a21 * a33 - a23 * a31;
    const double b11 = a22 * a33 - a23 * a32;

    double det = b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;
    // Tested before out is written, so a caller keeps its old matrix on failure. A determinant
    // that is merely tiny passes and yields very large elements.
    if (det == 0) {
        return true;
    }
    det = 1.0 / det;

    out[0] = (a11 * b11 - a12 * b10 + a13 * b09) * det;
    out[1] = (a02 * b10 - a01 * b11 - a03 * b09) * det;
    out[2] = (a31 * b05 - a32 * b04 + a33 * b03) * det;
    out[3] = (a22 * b04 - a21 * b05 - a23 * b03) * det;
    out[4] = (a12 * b08 - a10 * b11 - a13 * b07) * det;
    out[5] = (a00 * b11 - a02 * b08 + a03 * b07) * det;
    out[6] = (a32 * b02 - a30 * b05 - a33 * b01) * det;
    out[7] = (a20 * b05 - a22 * b02 + a23 * b01) * det;
    out[8] = (a10 * b10 - a11 * b08 + a13 * b06) * det;
    out[9] = (a01 * b08 - a00 * b10 - a03 * b06) * det;
    out[10] = (a30 * b04 - a31 * b02 + a33 * b00) * det;
    out[11] = (a21 * b02 - a20 * b04 - a23 * b00) * det;
    out[12] = (a11 * b07 - a10 * b09 - a12 * b06) * det;
    out[13] = (a00 * b09 - a01 * b07 + a02 * b06) * det;
    out[14] = (a31 * b01 - a30 * b03 - a32 * b00) * det;
    out[15] = (a20 * b03 - a21 * b01 + a22 * b00) * det;
    return false;
}

// Maps the box to -1..1 on each axis, with z = -near going to -1. For left 0 and right 800, out[0]
// is 0.0025 and out[12] is -1, so x = 800 lands on 1. Opposite bounds must differ, or the
// divisions give infinities.
void ortho(mat4& out, double left, double right, double bottom, double top, double near, double far) {
    const double lr = 1.0 / (left - right);
    const double bt = 1.0 / (bottom - top);
    const double nf = 1.0 / (near - far);
    out = {};
    out[0] = -2 * lr;
    out[5] = -2 * bt;
    out[10] = 2 * nf;
    out[12] = (left + right) * lr;
    out[13] = (top + bottom) * bt;
    out[14] = (far + near) * nf;
    out[15] = 1;
}

// fovy is the full vertical angle in radians. The -1 in element 11 puts -z into w, so dividing by
// w shrinks distant points; z = -near then comes out as -1 and z = -far as 1.
void perspective(mat4& out, double fovy, double aspect, double near, double far) {
    const double f = 1.0 / std::tan(fovy / 2);
    const double nf = 1.0 / (near - far);
    out = {};
    out[0] = f / aspect;
    out[5] = f;
    out[10] = (far + near) * nf;
    out[11] = -1;
    out[14] = (2 * far * near) * nf;
}

void copy(mat4& out, const mat4& a) {
    out = a;
}

void translate(mat4& out, const mat4& a, double x, double y, double z) {
    // A translation leaves the first three columns as they are, so in place only the last column
    // needs work.
    if (&out != &a) {
        for (int i = 0; i < 12; ++i) out[i] = a[i];
    }
    for (int r = 0; r < 4; ++r) {
        // Row r reads only row r of a, and its old translation element is read before being
        // overwritten, so this works in place.
        out[12 + r] = a[r] * x + a[4 + r] * y + a[8 + r] * z + a[12 + r];
    }
}

namespace {
// Replaces columns i and j of a by c*col_i + s*col_j and c*col_j - s*col_i.
void rotateColumns(mat4& out, const mat4& a, int i, int j, double rad) {
    const double s = std::sin(rad);
    const double c = std::cos(rad);
    // The copy carries over the two columns that do not turn and keeps a intact until both new
    // columns are computed.
    mat4 r = a;
    for (int k = 0; k < 4; ++k) {
        const double ci = a[4 * i + k];
        const double cj = a[4 * j + k];
        r[4 * i + k] = ci * c + cj * s;
        r[4 * j + k] = cj * c - ci * s;
    }
    out = r;
}
} // namespace

void rotate_x(mat4& out, const mat4& a, double rad) {
    rotateColumns(out, a, 1, 2, rad);
}

void rotate_y(mat4& out, const mat4& a, double rad) {
    // Columns 0 and 2 become c*col0 - s*col2 and s*col0 + c*col2.
    rotateColumns(out, a, 0, 2, -rad);
}

void rotate_z(mat4& out, const mat4& a, double rad) {
    // A quarter turn of the identity makes column 0 equal (0, 1, 0, 0), so the x axis turns onto
    // the y axis.
    rotateColumns(out, a, 0, 1, rad);
}

void scale(mat4& out, const mat4& a, double x, double y, double z) {
    const double f[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 4; ++r) out[4 * c + r] = a[4 * c + r] * f[c];
    }
    // The translation column stays unscaled because the scaling acts before a does.
    for (int r = 12; r < 16; ++r) out[r] = a[r];
}

void multiply(mat4& out, const mat4& a, const mat4& b) {
    // An element of the product needs a row of a and a column of b, so writing straight into out
    // would spoil later elements if it were either input.
    mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            r[4 * c + row] = a[row] * b[4 * c] + a[4 + row] * b[4 * c + 1] + a[8 + row] * b[4 * c + 2] +
                             a[12 + row] * b[4 * c + 3];
        }
    }
    out = r;
}

void transformMat4(vec4& out, const vec4& a, const mat4& m) {
    // Read first because out may be a. The result is not divided by w; a caller that wants a
    // projected point must do that.
    const double x = a[0], y = a[1], z = a[2], w = a[3];
    for (int r = 0; r < 4; ++r) {
        out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
    }
}

} // namespace matrix
} // namespace navgl
