#include "tides/core/trig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using SinCos = void (*)(const double*, double*, double*, std::size_t);

// Both forms: the one picked for this processor and the portable one.
const SinCos forms[] = {tidecore::sinCos, tidecore::sinCosPortable};

// Allowed distance from the library functions: a few units in the last
// place of a value of magnitude one.
constexpr double tolerance = 4e-16;

void expectLikeLibrary(const std::vector<double>& x) {
    for (SinCos sinCos : forms) {
        std::vector<double> s(x.size(), -7.0), c(x.size(), -7.0);
        sinCos(x.data(), s.data(), c.data(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (std::isnan(std::sin(x[i]))) {
                EXPECT_TRUE(std::isnan(s[i]) && std::isnan(c[i])) << "x = " << x[i];
                continue;
            }
            EXPECT_NEAR(s[i], std::sin(x[i]), tolerance) << "x = " << x[i] << " (element " << i << ")";
            EXPECT_NEAR(c[i], std::cos(x[i]), tolerance) << "x = " << x[i] << " (element " << i << ")";
        }
    }
}

} // namespace

TEST(TideTrig, MatchesLibraryAtQuadrantEdgesAndSpecialAngles) {
    // Multiples of pi/4 (where the reduction changes quadrant and sign),
    // their neighbours, tiny and negative angles, the largest angles of a
    // year's harmonic sums, both sides of the limit of the fast path, and
    // angles the fast path does not take.
    std::vector<double> x = {0.0, -0.0, 1e-300, -1e-20, 1e-8, 0.5, -0.5, 1.0, 2.0, 3.0, -3.0,
                             18000.0, -18000.0, 123456.789, 999999.9, 1.0e6, -1.0e6, 1.5e6, 1e12,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (int k = -40; k <= 40; ++k) {
        const double a = k * M_PI / 4;
        x.push_back(a);
        x.push_back(std::nextafter(a, 1e9));
        x.push_back(std::nextafter(a, -1e9));
    }
    expectLikeLibrary(x);
}

TEST(TideTrig, EveryLengthAndBlockBoundary) {
    // Lengths around the internal block size, with an angle for the library
    // path in the middle of a block: its neighbours stay on the fast path
    // and every element is written.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> angle(-2.0e4, 2.0e4);
    for (std::size_t n : {0u, 1u, 2u, 3u, 37u, 63u, 64u, 65u, 128u, 130u, 1000u}) {
        std::vector<double> x(n);
        for (double& v : x)
            v = angle(random);
        if (n > 40)
            x[40] = 3.0e7;
        expectLikeLibrary(x);
    }
}

TEST(TideTrig, RandomAnglesOfAYear) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> angle(-2.0e4, 2.0e4);
    std::vector<double> x(20000);
    for (double& v : x)
        v = angle(random);
    expectLikeLibrary(x);
}
