/*
 * Computes the speed, the equilibrium argument V and the nodal corrections f and u of tidal
 * constituents. A name selects a table row of whole multipliers, which are applied to the mean
 * longitudes of a Julian date or to their rates. For f and u, the longitude N of the moon's node
 * is first turned into the orbit's position against the equator, and compound constituents combine
 * the results of simpler ones. Angles are in degrees, and an unknown name throws
 * std::invalid_argument. The year functions take V at the start of 1 January but f and u at 2
 * July.
 */
#include "tools/tidedb_build/astro.hpp"

#include "engine/base/civil_date.hpp"

#include <cmath>
#include <map>
#include <stdexcept>

namespace tideastro {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double rad = pi / 180.0;
// Obliquity and lunar inclination used by the classical nodal formulas.
constexpr double omega = 23.452;
constexpr double incl = 5.145;

// Each value selects a formula in basicNodal, except compound, which sends nodal to the row's
// factor list instead.
enum class Node { none, M2, O1, K1, K2, J1, OO1, MF, MM, L2, M1, compound };

struct Factor {
    const char* base;
    double power;
};

// The integers multiply the longitudes of the same names, so M2 with 2, -2, 2 means V = 2T - 2s +
// 2h. Rows are filled by position, so the field order must match the table.
struct Def {
    int T, s, h, p, N, p1;
    double c; // constant part of V, degrees
    Node node;
    std::vector<Factor> compound; // node factors as products of others
};

// A base named in a factor list must itself be a row with a basic node kind; a compound base would
// make basicNodal throw.
const std::map<std::string, Def>& table() {
    static const std::map<std::string, Def> t = {
        {"M2", {2, -2, 2, 0, 0, 0, 0, Node::M2, {}}},
        {"S2", {2, 0, 0, 0, 0, 0, 0, Node::none, {}}},
        {"N2", {2, -3, 2, 1, 0, 0, 0, Node::M2, {}}},
        {"K1", {1, 0, 1, 0, 0, 0, -90, Node::K1, {}}},
        {"M4", {4, -4, 4, 0, 0, 0, 0, Node::compound, {{"M2", 2}}}},
        {"O1", {1, -2, 1, 0, 0, 0, 90, Node::O1, {}}},
        {"M6", {6, -6, 6, 0, 0, 0, 0, Node::compound, {{"M2", 3}}}},
        {"MK3", {3, -2, 3, 0, 0, 0, -90, Node::compound, {{"M2", 1}, {"K1", 1}}}},
        {"S4", {4, 0, 0, 0, 0, 0, 0, Node::none, {}}},
        {"MN4", {4, -5, 4, 1, 0, 0, 0, Node::compound, {{"M2", 2}}}},
        {"NU2", {2, -3, 4, -1, 0, 0, 0, Node::M2, {}}},
        {"S6", {6, 0, 0, 0, 0, 0, 0, Node::none, {}}},
        {"MU2", {2, -4, 4, 0, 0, 0, 0, Node::M2, {}}},
        {"2N2", {2, -4, 2, 2, 0, 0, 0, Node::M2, {}}},
        {"OO1", {1, 2, 1, 0, 0, 0, -90, Node::OO1, {}}},
        {"LDA2", {2, -1, 0, 1, 0, 0, 180, Node::M2, {}}},
        {"S1", {1, 0, 0, 0, 0, 0, 0, Node::none, {}}},
        {"M1", {1, -1, 1, 1, 0, 0, -90, Node::M1, {}}},
        {"J1", {1, 1, 1, -1, 0, 0, -90, Node::J1, {}}},
        {"MM", {0, 1, 0, -1, 0, 0, 0, Node::MM, {}}},
        {"SSA", {0, 0, 2, 0, 0, 0, 0, Node::none, {}}},
        {"SA", {0, 0, 1, 0, 0, 0, 0, Node::none, {}}},
        {"MSF", {0, 2, -2, 0, 0, 0, 0, Node::compound, {{"M2", -1}}}},
        {"MF", {0, 2, 0, 0, 0, 0, 0, Node::MF, {}}},
        {"RHO1", {1, -3, 3, -1, 0, 0, 90, Node::O1, {}}},
        {"Q1", {1, -3, 1, 1, 0, 0, 90, Node::O1, {}}},
        {"T2", {2, 0, -1, 0, 0, 1, 0, Node::none, {}}},
        {"R2", {2, 0, 1, 0, 0, -1, 180, Node::none, {}}},
        {"2Q1", {1, -4, 1, 2, 0, 0, 90, Node::O1, {}}},
        {"P1", {1, 0, -1, 0, 0, 0, 90, Node::none, {}}},
        {"2SM2", {2, 2, -2, 0, 0, 0, 0, Node::compound, {{"M2", -1}}}},
        {"M3", {3, -3, 3, 0, 0, 0, 0, Node::compound, {{"M2", 1.5}}}},
        {"L2", {2, -1, 2, -1, 0, 0, 180, Node::L2, {}}},
        {"2MK3", {3, -4, 3, 0, 0, 0, 90, Node::compound, {{"M2", 2}, {"K1", -1}}}},
        {"K2", {2, 0, 2, 0, 0, 0, 0, Node::K2, {}}},
        {"M8", {8, -8, 8, 0, 0, 0, 0, Node::compound, {{"M2", 4}}}},
        {"MS4", {4, -2, 2, 0, 0, 0, 0, Node::compound, {{"M2", 1}}}},
    };
    return t;
}

// Resolves aliases first, so both spellings share one row. The returned reference stays valid
// because the table is static and never changed.
const Def& def(const std::string& name) {
    auto it = table().find(canonicalName(name));
    if (it == table().end())
        throw std::invalid_argument("unknown constituent " + name);
    return it->second;
}

// Rates of the mean longitudes, degrees per Julian century.
constexpr double rateS = 481267.88123421;
constexpr double rateH = 36000.76983;
constexpr double rateP = 4069.0137287;
constexpr double rateN = -1934.136261;
constexpr double rateP1 = 1.71946;
// Turns the rates per century into degrees per hour in speed.
constexpr double hoursPerCentury = 36525.0 * 24.0;

double sind(double d) { return std::sin(d * rad); }
double cosd(double d) { return std::cos(d * rad); }

// f and u of a basic node kind from the lunar orbit and the perigee.
void basicNodal(Node n, const Orbit& o, double p, double& f, double& u) {
    const double I = o.I;
    switch (n) {
    case Node::none:
        f = 1.0;
        u = 0.0;
        return;
    case Node::M2:
        f = std::pow(cosd(I / 2), 4) / 0.9154;
        u = 2 * o.xi - 2 * o.nu;
        return;
    case Node::O1:
        f = sind(I) * std::pow(cosd(I / 2), 2) / 0.3800;
        u = 2 * o.xi - o.nu;
        return;
    case Node::J1:
        f = sind(2 * I) / 0.7214;
        u = -o.nu;
        return;
    case Node::OO1:
        f = sind(I) * std::pow(sind(I / 2), 2) / 0.01640;
        u = -2 * o.xi - o.nu;
        return;
    case Node::MF:
        f = std::pow(sind(I), 2) / 0.1578;
        u = -2 * o.xi;
        return;
    case Node::MM:
        f = (2.0 / 3.0 - std::pow(sind(I), 2)) / 0.5021;
        u = 0.0;
        return;
    // K1 and K2 join a lunar part with a solar part that the node does not affect, hence the
    // constants added under the root and in the atan2.
    case Node::K1: {
        const double s2I = sind(2 * I);
        f = std::sqrt(0.8965 * s2I * s2I + 0.6001 * s2I * cosd(o.nu) + 0.1006);
        u = -std::atan2(s2I * sind(o.nu), s2I * cosd(o.nu) + 0.3347) / rad;
        return;
    }
    case Node::K2: {
        const double sI2 = std::pow(sind(I), 2);
        f = std::sqrt(19.0444 * sI2 * sI2 + 2.7702 * sI2 * cosd(2 * o.nu) + 0.0981);
        u = -std::atan2(sI2 * sind(2 * o.nu), sI2 * cosd(2 * o.nu) + 0.0727) / rad;
        return;
    }
    case Node::L2: {
        const double P = p - o.xi;
        const double t2 = std::pow(std::tan(I / 2 * rad), 2);
        const double invRa = std::sqrt(1 - 12 * t2 * cosd(2 * P) + 36 * t2 * t2);
        const double R = std::atan2(sind(2 * P), 1.0 / (6.0 * t2) - cosd(2 * P)) / rad;
        double fm2, um2;
        basicNodal(Node::M2, o, p, fm2, um2);
        f = fm2 * invRa;
        u = um2 - R;
        return;
    }
    case Node::M1: {
        // V carries p; u = Q - P - nu, where Q follows the quadrant of P.
        const double P = p - o.xi;
        // Both multipliers are positive for the possible values of I, so Q lies in the quadrant of
        // P. P is not reduced: at P = 400, Q is near 40 and u near -360, a whole turn that
        // reduce360 removes in yearArgument.
        const double Q = std::atan2((5 * cosd(I) - 1) * sind(P), (7 * cosd(I) + 1) * cosd(P)) / rad;
        double fo1, uo1;
        basicNodal(Node::O1, o, p, fo1, uo1);
        f = fo1 * std::sqrt(2.310 + 1.435 * cosd(2 * P));
        u = Q - P - o.nu;
        return;
    }
    case Node::compound:
        break;
    }
    throw std::logic_error("compound node factor");
}

} // namespace

// fmod keeps the sign of its argument, so negative remainders are lifted by one turn: -30 gives
// 330, and 725 gives 5.
double reduce360(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r < 0)
        r += 360.0;
    return r;
}

double julianDate(int year, int month, int day, double hours) {
    // Days from the civil date (proleptic Gregorian), then Julian date.
    const int64_t days = navgl::daysFromCivil(year, unsigned(month), unsigned(day));
    // 2440587.5 is the Julian date of 1970-01-01 at midnight. For 2000-01-01 at 12 hours, 10957
    // days give 2451545.0, the point where T is zero in longitudesAt.
    return double(days) + 2440587.5 + hours / 24.0;
}

Longitudes longitudesAt(double jd) {
    const double T = (jd - 2451545.0) / 36525.0;
    const double T2 = T * T, T3 = T2 * T;
    Longitudes l;
    // Julian days begin at noon; adding a half makes the fraction count from midnight. T is thus
    // 180 at midnight and 360 at noon.
    const double dayFraction = (jd + 0.5) - std::floor(jd + 0.5);
    l.T = 180.0 + 360.0 * dayFraction;
    // The longitudes are left unreduced and can span many turns or be negative; callers reduce
    // where it matters.
    l.s = 218.3164477 + rateS * T - 0.0015786 * T2 + T3 / 538841.0;
    l.h = 280.46646 + rateH * T + 0.0003032 * T2;
    l.p = 83.3532465 + rateP * T - 0.0103200 * T2 - T3 / 80053.0;
    l.N = 125.04452 + rateN * T + 0.0020708 * T2 + T3 / 450000.0;
    l.p1 = 282.93735 + rateP1 * T + 0.00046 * T2;
    return l;
}

Orbit orbitAt(double N) {
    // Equatorial frame, x toward the vernal equinox. The ecliptic pole, the
    // moon's ascending node on the ecliptic, and the orbit's pole (the
    // ecliptic pole turned by the lunar inclination about the node line).
    const double e[3] = {0.0, -sind(omega), cosd(omega)};
    const double n[3] = {cosd(N), sind(N) * cosd(omega), sind(N) * sind(omega)};
    const double nxe[3] = {n[1] * e[2] - n[2] * e[1], n[2] * e[0] - n[0] * e[2], n[0] * e[1] - n[1] * e[0]};
    double m[3];
    // Rotation of e about the unit vector n. The usual third term drops out because e and n are
    // perpendicular.
    for (int i = 0; i < 3; ++i)
        m[i] = e[i] * cosd(incl) + nxe[i] * sind(incl);
    Orbit o;
    // At N = 0 the two tilts add up to 28.597 degrees; at N = 180 they subtract to 18.307.
    o.I = std::acos(m[2]) / rad;
    // Ascending node of the orbit on the equator: z x m.
    double a[3] = {-m[1], m[0], 0.0};
    // Equals the sine of I, which is never zero in that range, so the divisions are defined.
    const double len = std::hypot(a[0], a[1]);
    a[0] /= len;
    a[1] /= len;
    o.nu = std::atan2(a[1], a[0]) / rad;
    // Arc along the orbit from that node to the node on the ecliptic.
    const double axn[3] = {a[1] * n[2] - a[2] * n[1], a[2] * n[0] - a[0] * n[2], a[0] * n[1] - a[1] * n[0]};
    const double sinArc = axn[0] * m[0] + axn[1] * m[1] + axn[2] * m[2];
    const double cosArc = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
    const double arc = std::atan2(sinArc, cosArc) / rad;
    double xi = N - arc;
    // The arc lies within half a turn of zero while N runs to 360, so the difference can be a turn
    // too large. At N = 350 the arc is about -8.3, the difference 358.3, and xi becomes about
    // -1.7.
    xi = std::remainder(xi, 360.0);
    o.xi = xi;
    return o;
}

// Built once from the table, so names come in the map's sorted order and aliases are left out.
const std::vector<std::string>& constituentNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& kv : table())
            v.push_back(kv.first);
        return v;
    }();
    return names;
}

std::string canonicalName(const std::string& name) {
    if (name == "LAM2")
        return "LDA2";
    if (name == "RHO")
        return "RHO1";
    return name;
}

bool isKnown(const std::string& name) { return table().count(canonicalName(name)) > 0; }

double speed(const std::string& name) {
    const Def& d = def(name);
    // T advances 15 degrees an hour. For M2 this gives 30 - 1.0159 = 28.9841 degrees per hour.
    return d.T * 15.0 + (d.s * rateS + d.h * rateH + d.p * rateP + d.N * rateN + d.p1 * rateP1) / hoursPerCentury;
}

double equilibriumV(const std::string& name, double jd) {
    const Def& d = def(name);
    const Longitudes l = longitudesAt(jd);
    return d.T * l.T + d.s * l.s + d.h * l.h + d.p * l.p + d.N * l.N + d.p1 * l.p1 + d.c;
}

void nodal(const std::string& name, double jd, double& f, double& u) {
    const Def& d = def(name);
    const Longitudes l = longitudesAt(jd);
    const Orbit o = orbitAt(reduce360(l.N));
    if (d.node != Node::compound) {
        basicNodal(d.node, o, l.p, f, u);
        return;
    }
    f = 1.0;
    u = 0.0;
    for (const Factor& c : d.compound) {
        double bf, bu;
        basicNodal(def(c.base).node, o, l.p, bf, bu);
        // A negative power still multiplies f but subtracts from u: 2MK3 takes f as M2 squared
        // times K1, and u as twice M2 minus K1.
        f *= std::pow(bf, std::fabs(c.power));
        u += c.power * bu;
    }
}

double yearArgument(const std::string& name, int year) {
    double f, u;
    nodal(name, julianDate(year, 7, 2), f, u);
    // V and u are each unreduced, so a single reduction of their sum is enough.
    return reduce360(equilibriumV(name, julianDate(year, 1, 1)) + u);
}

double yearNodeFactor(const std::string& name, int year) {
    double f, u;
    // Uses the same date as yearArgument, so f and u of a year describe the same orbit.
    nodal(name, julianDate(year, 7, 2), f, u);
    return f;
}

} // namespace tideastro
