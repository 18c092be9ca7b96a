/*
 * Checks the 4x4 matrix functions against matrices written out by hand. Translation, rotation and
 * scaling are compared with a full multiplication on the right, inversion is checked through the
 * product with the original, and the two projections through points on the edges of their volume.
 * Matrices are column-major and act on column vectors.
 */
#include "engine/camera/matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;

namespace {

// An arbitrary invertible matrix that is not symmetric, so a product taken in the wrong order or a
// transposed result shows up.
mat4 sample() {
    return {2, 0.5, -1, 0.25, 1, 3, 0.5, -0.5, 0, -2, 4, 1, 5, 6, 7, 1};
}

void expectNear(const mat4& a, const mat4& b, double eps = 1e-12) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], eps) << "element " << i;
}

// Explicit matrices, column-major.
mat4 translation(double x, double y, double z) {
    // In column-major order the last four elements form the fourth column, which holds the offset.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}
// Each group of four is a column, so the sine with the minus sign, listed second, belongs to the
// upper right.
mat4 rotationX(double r) {
    const double c = std::cos(r), s = std::sin(r);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}
mat4 rotationY(double r) {
    const double c = std::cos(r), s = std::sin(r);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}
mat4 rotationZ(double r) {
    const double c = std::cos(r), s = std::sin(r);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

} // namespace

TEST(Matrix, OperationsPostMultiplyInPlace) {
    const mat4 a = sample();
    mat4 expected;
    mat4 m;

    matrix::multiply(expected, a, translation(3, -4, 5));
    m = a;
    // m is both input and output, so the function must not overwrite elements that it still has to
    // read.
    matrix::translate(m, m, 3, -4, 5);
    expectNear(m, expected);

    struct Rot {
        void (*op)(mat4&, const mat4&, double);
        mat4 (*explicitMatrix)(double);
    };
    // Pairs each in-place rotation with its written-out matrix, so that one loop covers the three
    // axes.
    for (const Rot& r : {Rot{matrix::rotate_x, rotationX}, Rot{matrix::rotate_y, rotationY},
                         Rot{matrix::rotate_z, rotationZ}}) {
        matrix::multiply(expected, a, r.explicitMatrix(0.7));
        m = a;
        r.op(m, m, 0.7);
        expectNear(m, expected);
    }

    const mat4 scaling = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    matrix::multiply(expected, a, scaling);
    m = a;
    matrix::scale(m, m, 2, 3, 4);
    expectNear(m, expected);

    // A point moved by a translation, as column vectors: out = m * v.
    vec4 v;
    // The fourth component is 1, so the offset applies in full: 1 + 10 = 11.
    matrix::transformMat4(v, {1, 2, 3, 1}, translation(10, 20, 30));
    EXPECT_EQ(v, (vec4{11, 22, 33, 1}));
}

TEST(Matrix, InvertAndSingular) {
    const mat4 a = sample();
    mat4 inv;
    // invert returns true when it fails, so false means that inv has been filled.
    ASSERT_FALSE(matrix::invert(inv, a));
    mat4 product;
    matrix::multiply(product, a, inv);
    mat4 id;
    matrix::identity(id);
    expectNear(product, id, 1e-12);

    mat4 singular = a;
    singular[4] = singular[5] = singular[6] = singular[7] = 0; // a zero column
    mat4 out;
    // The fill value makes a partial write visible: for a singular matrix the output has to stay
    // untouched.
    out.fill(42);
    EXPECT_TRUE(matrix::invert(out, singular));
    for (double v : out) EXPECT_EQ(v, 42);
}

TEST(Matrix, ProjectionsMapTheirVolumeToClipSpace) {
    mat4 o;
    // The arguments run left, right, bottom, top, near, far, so (200, 100) is the top right corner
    // and maps to (1, 1).
    matrix::ortho(o, 0, 200, 0, 100, -1, 1);
    vec4 v;
    matrix::transformMat4(v, {200, 100, 0, 1}, o);
    EXPECT_NEAR(v[0], 1, 1e-12);
    EXPECT_NEAR(v[1], 1, 1e-12);
    matrix::transformMat4(v, {0, 0, 0, 1}, o);
    EXPECT_NEAR(v[0], -1, 1e-12);
    EXPECT_NEAR(v[1], -1, 1e-12);

    mat4 p;
    matrix::perspective(p, M_PI / 2, 2, 1, 100);
    // On the near plane z = -1 maps to depth -1, the far plane to +1.
    matrix::transformMat4(v, {0, 0, -1, 1}, p);
    // transformMat4 leaves the result homogeneous, so clip coordinates are divided by the fourth
    // component before comparing.
    EXPECT_NEAR(v[2] / v[3], -1, 1e-12);
    matrix::transformMat4(v, {0, 0, -100, 1}, p);
    EXPECT_NEAR(v[2] / v[3], 1, 1e-12);
    // 90 degrees vertical field: y = -z lands on the top edge; aspect 2 halves x.
    matrix::transformMat4(v, {2, 1, -1, 1}, p);
    EXPECT_NEAR(v[0] / v[3], 1, 1e-12);
    EXPECT_NEAR(v[1] / v[3], 1, 1e-12);
}
