/*
 * Checks the 3 × 3 matrix helpers, including calls where the output is also an input, which work
 * only if inputs are read before they are overwritten.
 */
#include "engine/symbols/matrix3.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;

TEST(Matrix3, RotateScaleTranslateAndTransform) {
    matrix3::mat3 m;
    matrix3::identity(m);
    EXPECT_EQ(m, (matrix3::mat3{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    matrix3::mat3 r;
    matrix3::rotate(r, m, M_PI / 2);
    matrix3::vec3f v{1, 0, 0};
    matrix3::vec3f out;
    matrix3::transformVec3(out, v, r);
    EXPECT_NEAR(out[0], 0, 1e-6);
    EXPECT_NEAR(out[1], 1, 1e-6);
    EXPECT_NEAR(out[2], 0, 1e-6);

    // In place, as the light position does it.
    matrix3::rotate(m, m, M_PI / 2);
    EXPECT_EQ(m, r);
    matrix3::transformVec3(v, v, m);
    EXPECT_EQ(v, out);

    // z passes a rotation about z unchanged.
    matrix3::vec3f z{0.25f, -2, 3};
    matrix3::transformVec3(z, z, r);
    EXPECT_FLOAT_EQ(z[2], 3);

    const matrix3::mat3 a{1, 2, 3, 4, 5, 6, 7, 8, 9};
    matrix3::mat3 s;
    matrix3::scale(s, a, 2, 3);
    // Scaling multiplies the first stored triple by 2 and the second by 3; translating changes
    // only the last, for example 2 × 1 + 3 × 4 + 7 = 21.
    EXPECT_EQ(s, (matrix3::mat3{2, 4, 6, 12, 15, 18, 7, 8, 9}));
    matrix3::mat3 t;
    matrix3::translate(t, a, 2, 3);
    EXPECT_EQ(t, (matrix3::mat3{1, 2, 3, 4, 5, 6, 2 + 12 + 7, 4 + 15 + 8, 6 + 18 + 9}));
}
