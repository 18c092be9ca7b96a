/*
 * Checks the astronomy behind the tide constituents against reference numbers and against itself.
 * Speeds are compared with a fixed table, lunar orbit angles and nodal corrections with
 * trigonometric series in the node longitude N. The yearly arguments are then tied back to the
 * speeds, so an error in either shows as a mismatch from one January to the next. Angles are in
 * degrees, instants are Julian dates and speeds are in degrees per hour.
 */
#include "tools/tidedb_build/astro.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tideastro;

namespace {
double sind(double d) { return std::sin(d * M_PI / 180.0); }
double cosd(double d) { return std::cos(d * M_PI / 180.0); }
// Wraps the difference into -180 to 180, so angles a whole turn apart count as equal: 359 against
// 1 gives -2, not 358.
double angleDiff(double a, double b) { return std::remainder(a - b, 360.0); }
} // namespace

TEST(TideAstro, SpeedsFromDoodsonNumbers) {
    struct Case {
        const char* name;
        double speed;
    } cases[] = {{"M2", 28.9841042}, {"S2", 30.0},        {"N2", 28.4397295},  {"K1", 15.0410686},
                 {"O1", 13.9430356}, {"P1", 14.9589314},  {"K2", 30.0821373},  {"Q1", 13.3986609},
                 {"M4", 57.9682084}, {"MS4", 58.9841042}, {"2MK3", 42.9271398}, {"L2", 29.5284789},
                 {"MF", 1.0980331},  {"MM", 0.5443747},   {"SA", 0.0410686},   {"M1", 14.4966939},
                 {"J1", 15.5854433}, {"OO1", 16.1391017}, {"T2", 29.9589333},  {"LAM2", 29.4556253},
                 {"RHO", 13.4715145}};
    for (const Case& c : cases)
        EXPECT_NEAR(speed(c.name), c.speed, 2e-6) << c.name;
    EXPECT_EQ(constituentNames().size(), 37u);
    EXPECT_FALSE(isKnown("XYZ"));
    // V grows at the constituent's speed.
    const double jd = julianDate(2010, 5, 5, 3.0);
    // Compares the raw difference, so V must not jump by 360 within this hour. A Julian date of
    // this size resolves about 5e-10 day, some 3e-7 degrees of M2, which the tolerance has to
    // cover.
    EXPECT_NEAR(equilibriumV("M2", jd + 1.0 / 24.0) - equilibriumV("M2", jd), speed("M2"), 1e-6);
}

TEST(TideAstro, LunarOrbitAngles) {
    double maxNu = 0, maxXi = 0, minI = 90, maxI = 0;
    for (int N = 0; N < 360; ++N) {
        const Orbit o = orbitAt(N);
        maxNu = std::max(maxNu, o.nu);
        maxXi = std::max(maxXi, o.xi);
        minI = std::min(minI, o.I);
        maxI = std::max(maxI, o.I);
        // Published series in the node longitude.
        EXPECT_NEAR(o.nu, 12.94 * sind(N) - 1.34 * sind(2 * N) + 0.19 * sind(3 * N), 0.05) << N;
        EXPECT_NEAR(o.xi, 11.87 * sind(N) - 1.34 * sind(2 * N) + 0.19 * sind(3 * N), 0.05) << N;
    }
    EXPECT_NEAR(minI, 23.452 - 5.145, 1e-6);
    EXPECT_NEAR(maxI, 23.452 + 5.145, 1e-6);
    EXPECT_NEAR(maxNu, 13.02, 0.05);
    EXPECT_NEAR(orbitAt(0).nu, 0.0, 1e-9);
}

TEST(TideAstro, NodeFactorsAgreeWithStandardSeries) {
    // Instants spread over one nodal cycle; compare with the usual series in N.
    for (int k = 0; k < 19; ++k) {
        // N moves about 19.3 degrees a year, so 19 yearly samples go nearly once round.
        const double jd = julianDate(2000 + k, 3, 1);
        const double N = reduce360(longitudesAt(jd).N);
        struct Series {
            const char* name;
            double f, u, ftol, utol;
        } s[] = {
            {"M2", 1.0004 - 0.0373 * cosd(N) + 0.0002 * cosd(2 * N), -2.14 * sind(N), 0.001, 0.05},
            {"K1", 1.0060 + 0.1150 * cosd(N) - 0.0088 * cosd(2 * N) + 0.0006 * cosd(3 * N),
             -8.86 * sind(N) + 0.68 * sind(2 * N) - 0.07 * sind(3 * N), 0.002, 0.1},
            {"O1", 1.0089 + 0.1871 * cosd(N) - 0.0147 * cosd(2 * N) + 0.0014 * cosd(3 * N),
             10.80 * sind(N) - 1.34 * sind(2 * N) + 0.19 * sind(3 * N), 0.002, 0.1},
            {"K2", 1.0241 + 0.2863 * cosd(N) + 0.0083 * cosd(2 * N) - 0.0015 * cosd(3 * N),
             -17.74 * sind(N) + 0.68 * sind(2 * N) - 0.04 * sind(3 * N), 0.003, 0.15},
            {"MF", 1.043 + 0.414 * cosd(N), -23.7 * sind(N) + 2.7 * sind(2 * N) - 0.4 * sind(3 * N), 0.01, 0.3},
            {"MM", 1.0 - 0.130 * cosd(N), 0.0, 0.003, 1e-9},
        };
        for (const Series& c : s) {
            double f, u;
            nodal(c.name, jd, f, u);
            EXPECT_NEAR(f, c.f, c.ftol) << c.name << " N=" << N;
            EXPECT_NEAR(angleDiff(u, c.u), 0.0, c.utol) << c.name << " N=" << N;
        }
        // Compound constituents follow their parts.
        double fm2, um2, fm4, um4, fk1, uk1, f2mk3, u2mk3;
        nodal("M2", jd, fm2, um2);
        nodal("M4", jd, fm4, um4);
        nodal("K1", jd, fk1, uk1);
        nodal("2MK3", jd, f2mk3, u2mk3);
        EXPECT_NEAR(fm4, fm2 * fm2, 1e-12);
        // Holds without wrapping only while u stays a small signed angle: reduced to 0 to 360, -2
        // would become 358 and the doubling would fail.
        EXPECT_NEAR(um4, 2 * um2, 1e-12);
        // K1 is subtracted in the angle, yet its factor still multiplies.
        EXPECT_NEAR(f2mk3, fm2 * fm2 * fk1, 1e-12);
        EXPECT_NEAR(u2mk3, 2 * um2 - uk1, 1e-12);
    }
}

TEST(TideAstro, YearTablesAreConsistent) {
    // Next year's argument is this year's advanced by one year of the speed,
    // give or take the yearly change of u.
    for (const char* name : {"M2", "K1", "O1", "S2", "N2", "MF"}) {
        for (int y : {1970, 1999, 2024, 2036}) {
            // Taken from the dates so leap years count: 8784 hours for 2024, 8760 for 1970.
            const double hours = (julianDate(y + 1, 1, 1) - julianDate(y, 1, 1)) * 24.0;
            const double predicted = yearArgument(name, y) + speed(name) * hours;
            // A year's 19.3 degrees of N shifts u by up to about 0.34 of its swing: roughly 3.6
            // for O1 (10.8), but 8 for MF (23.7).
            const double tol = std::string(name) == "MF" ? 9.0 : 5.0;
            EXPECT_NEAR(angleDiff(yearArgument(name, y + 1), predicted), 0.0, tol) << name << " " << y;
        }
    }
    EXPECT_NEAR(yearArgument("S2", 2020), 0.0, 1e-9);
    EXPECT_EQ(yearNodeFactor("S2", 2020), 1.0);
    // Equilibrium M2 high water: the mean moon over Greenwich gives V = 0.
    const Longitudes l = longitudesAt(julianDate(2015, 6, 1));
    const double lunarHourAngle = l.T + l.h - l.s;
    // M2 peaks twice per lunar day, hence the doubled hour angle, which may exceed a full turn.
    EXPECT_NEAR(angleDiff(equilibriumV("M2", julianDate(2015, 6, 1)), 2 * lunarHourAngle), 0.0, 1e-9);
}
