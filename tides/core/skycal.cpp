/*
 * Computes where the sun or moon stands for a place and moment, and from that the next rise, set
 * or moon phase. A rise or set search samples altitude(), which combines local sidereal time with
 * the body's right ascension and declination; a secant search closes in on the crossing and a
 * halving step settles it to a whole second. Moon phases take a separate path: a direct series per
 * phase, with no altitude involved. Times travel as Julian dates in days, angles in degrees, right
 * ascension and sidereal time in hours, and longitude in hours counted positive to the west. The
 * lunar series table is built on first use and then only read.
 */
#include "tides/core/skycal.hpp"

#include "tides/core/trig.hpp"

#include <cmath>
#include <cstdlib>

namespace tidecore {
namespace Skycal {

namespace {

constexpr double degToRad = 1.0 / 57.2957795130823;
// Hours to radians: 24 hours make a full circle, so the divisor is 12 / pi.
constexpr double hourToRad = 1.0 / 3.819718634;
constexpr double pi = 3.14159265358979323846;
// Altitude in degrees at which a body counts as rising or setting. The secant steps in
// nextRiseOrSet carry the same value as a literal 0.83, so the two have to change together.
constexpr double riseAltitude = -0.83;

double sind(double d) { return std::sin(d * degToRad); }
double cosd(double d) { return std::cos(d * degToRad); }

// Truncates toward zero, so the sign of d survives: 725 gives 5, but -400 gives -40. Results lie
// strictly between -360 and 360, which is enough for sines and cosines.
double reduce360(double d) { return d - 360.0 * std::trunc(d / 360.0); }

// Keeps the sign of x: -0.25 stays -0.25. localSiderealTime adds a day's worth of hours afterwards
// for that reason.
double fracPart(double x) { return x - std::trunc(x); }

// Expects a unit vector in equatorial axes; a z outside -1 to 1 would make asin return NaN. Gives
// ra in hours, shifted up from atan2's negative half, and dec in degrees. A vector along the pole
// has no right ascension and gets 0.
void raDecFromVector(double x, double y, double z, double& ra, double& dec) {
    double a = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x);
    while (a < 0.0)
        a += 2.0 * pi;
    ra = a / hourToRad;
    dec = std::asin(z) / degToRad;
}

// One periodic term of the lunar series: coefficient times sin (or cos) of
// d D + m M + mp M' + f F (the eccentricity factor to the power |m|).
struct Term {
    double coef;
    int d, m, mp, f;
};

// Longitude, degrees (sine terms).
const Term longitudeTerms[] = {
    {6.288750, 0, 0, 1, 0},   {1.274018, 2, 0, -1, 0},  {0.658309, 2, 0, 0, 0},
    {0.213616, 0, 0, 2, 0},   {-0.185596, 0, 1, 0, 0},  {-0.114336, 0, 0, 0, 2},
    {0.058793, 2, 0, -2, 0},  {0.057212, 2, -1, -1, 0}, {0.053320, 2, 0, 1, 0},
    {0.045874, 2, -1, 0, 0},  {0.041024, 0, -1, 1, 0},  {-0.034718, 1, 0, 0, 0},
    {-0.030465, 0, 1, 1, 0},  {0.015326, 2, 0, 0, -2},  {-0.012528, 0, 0, 1, 2},
    {-0.010980, 0, 0, -1, 2}, {0.010674, 4, 0, -1, 0},  {0.010034, 0, 0, 3, 0},
    {0.008548, 4, 0, -2, 0},  {-0.007910, 2, 1, -1, 0}, {-0.006783, 2, 1, 0, 0},
    {0.005162, -1, 0, 1, 0},  {0.005000, 1, 1, 0, 0},   {0.004049, 2, -1, 1, 0},
    {0.003996, 2, 0, 2, 0},   {0.003862, 4, 0, 0, 0},   {0.003665, 2, 0, -3, 0},
    {0.002695, 0, -1, 2, 0},  {0.002602, -2, 0, 1, -2}, {0.002396, 2, -1, -2, 0},
    {-0.002349, 1, 0, 1, 0},  {0.002249, 2, -2, 0, 0},  {-0.002125, 0, 1, 2, 0},
    {-0.002079, 0, 2, 0, 0},  {0.002059, 2, -2, -1, 0}, {-0.001773, 2, 0, 1, -2},
    {-0.001595, 2, 0, 0, 2},  {0.001220, 4, -1, -1, 0}, {-0.001110, 0, 0, 2, 2},
    {0.000892, -3, 0, 1, 0},  {-0.000811, 2, 1, 1, 0},  {0.000761, 4, -1, -2, 0},
    {0.000717, 0, -2, 1, 0},  {0.000704, -2, -2, 1, 0}, {0.000693, 2, 1, -2, 0},
    {0.000598, 2, -1, 0, -2}, {0.000550, 4, 0, 1, 0},   {0.000538, 0, 0, 4, 0},
    {0.000521, 4, -1, 0, 0},  {0.000486, -1, 0, 2, 0},
};

// Latitude, degrees (sine terms).
const Term latitudeTerms[] = {
    {5.128189, 0, 0, 0, 1},   {0.280606, 0, 0, 1, 1},   {0.277693, 0, 0, 1, -1},
    {0.173238, 2, 0, 0, -1},  {0.055413, 2, 0, -1, 1},  {0.046272, 2, 0, -1, -1},
    {0.032573, 2, 0, 0, 1},   {0.017198, 0, 0, 2, 1},   {0.009267, 2, 0, 1, -1},
    {0.008823, 0, 0, 2, -1},  {0.008247, 2, -1, 0, -1}, {0.004323, 2, 0, -2, -1},
    {0.004200, 2, 0, 1, 1},   {0.003372, -2, -1, 0, 1}, {0.002472, 2, -1, -1, 1},
    {0.002222, 2, -1, 0, 1},  {0.002072, 2, -1, -1, -1}, {0.001877, 0, -1, 1, 1},
    {0.001828, 4, 0, -1, -1}, {-0.001803, 0, 1, 0, 1}, {-0.001750, 0, 0, 0, 3},
    {0.001570, 0, -1, 1, -1}, {-0.001487, 1, 0, 0, 1}, {-0.001481, 0, 1, 1, 1},
    {0.001417, 0, -1, -1, 1}, {0.001350, 0, -1, 0, 1}, {0.001330, -1, 0, 0, 1},
    {0.001106, 0, 0, 3, 1},   {0.001020, 4, 0, 0, -1},  {0.000833, 4, 0, -1, 1},
    {0.000781, 0, 0, 1, -3},  {0.000670, 4, 0, -2, 1},  {0.000606, 2, 0, 0, -3},
    {0.000597, 2, 0, 2, -1},  {0.000492, 2, -1, 1, -1}, {0.000450, -2, 0, 2, -1},
    {0.000439, 0, 0, 3, -1},  {0.000423, 2, 0, 2, 1},   {0.000422, 2, 0, -3, -1},
    {-0.000367, 2, 1, -1, 1}, {-0.000353, 2, 1, 0, 1},  {0.000331, 4, 0, 0, 1},
    {0.000317, 2, -1, 1, 1},  {0.000306, 2, -2, 0, -1}, {-0.000283, 0, 0, 1, 3},
};

// Horizontal parallax, degrees (cosine terms).
const Term parallaxTerms[] = {
    {0.051818, 0, 0, 1, 0},   {0.009531, 2, 0, -1, 0},  {0.007843, 2, 0, 0, 0},
    {0.002824, 0, 0, 2, 0},   {0.000857, 2, 0, 1, 0},   {0.000533, 2, -1, 0, 0},
    {0.000401, 2, -1, -1, 0}, {0.000320, 0, -1, 1, 0},  {-0.000271, 1, 0, 0, 0},
    {-0.000264, 0, 1, 1, 0},  {-0.000198, 0, 0, -1, 2}, {0.000173, 0, 0, 3, 0},
    {0.000167, 4, 0, -1, 0},  {-0.000111, 0, 1, 0, 0},  {0.000103, 4, 0, -2, 0},
    {-0.000084, -2, 0, 2, 0}, {-0.000083, 2, 1, 0, 0},  {0.000079, 2, 0, 2, 0},
    {0.000072, 4, 0, 0, 0},   {0.000064, 2, -1, 1, 0},  {-0.000063, 2, 1, -1, 0},
    {0.000041, 1, 1, 0, 0},   {0.000035, 0, -1, 2, 0},  {-0.000033, -2, 0, 3, 0},
    {-0.000030, 1, 0, 1, 0},  {-0.000029, -2, 0, 0, 2}, {-0.000029, 0, 1, 2, 0},
    {0.000026, 2, -2, 0, 0},  {-0.000023, -2, 0, 1, 2}, {0.000019, 4, -1, -1, 0},
};

// The terms of the three series as numbers, built once: multipliers of the
// four arguments and the power of the eccentricity factor of each term.
struct SeriesTables {
    static constexpr std::size_t NL = sizeof longitudeTerms / sizeof longitudeTerms[0];
    static constexpr std::size_t NB = sizeof latitudeTerms / sizeof latitudeTerms[0];
    static constexpr std::size_t NP = sizeof parallaxTerms / sizeof parallaxTerms[0];
    // The three series lie end to end in the order longitude, latitude, parallax. With 50, 45 and
    // 30 rows, latitude fills indexes 50 to 94 and parallax 95 to 124. lunarSeries sums by these
    // ranges, so the filling order in the constructor must match.
    static constexpr std::size_t N = NL + NB + NP;
    double coef[N], d[N], m[N], mp[N], f[N];
    // 1 for the power of the eccentricity factor of the term, 0 for the others.
    double e0[N], e1[N], e2[N];
    SeriesTables() {
        std::size_t k = 0;
        auto take = [&](const Term& t) {
            coef[k] = t.coef;
            d[k] = t.d;
            m[k] = t.m;
            mp[k] = t.mp;
            f[k] = t.f;
            // The sign of m matters for the angle but not for the eccentricity factor, so the
            // power is |m|. Only powers 0, 1 and 2 have a flag: a row with |m| of 3 would get
            // three zeros and drop out of its sum.
            const int power = t.m < 0 ? -t.m : t.m;
            e0[k] = power == 0;
            e1[k] = power == 1;
            e2[k] = power == 2;
            ++k;
        };
        for (const Term& t : longitudeTerms)
            take(t);
        for (const Term& t : latitudeTerms)
            take(t);
        for (const Term& t : parallaxTerms)
            take(t);
    }
};

// The three lunar series at once: the sines and cosines of all their
// arguments in one batch.
void lunarSeries(double D, double M, double Mp, double F, double e, double& lonSum, double& latSum,
                 double& parSum) {
    // Initialised once, on the first call, and shared by later calls.
    static const SeriesTables tables;
    using T = SeriesTables;
    double x[T::N], sines[T::N], cosines[T::N], factor[T::N];
    const double ee = e * e;
    for (std::size_t i = 0; i < T::N; ++i) {
        // The row {0.057212, 2, -1, -1, 0} gives the angle 2D - M - Mp, and its factor below is
        // 0.057212 * e because |m| is 1. The angle is turned into radians here, after the sum in
        // degrees.
        x[i] = (tables.d[i] * D + tables.m[i] * M + tables.mp[i] * Mp + tables.f[i] * F) * degToRad;
        // Exactly 1, e or e * e: the other two products are zero.
        factor[i] = tables.coef[i] * (tables.e0[i] + tables.e1[i] * e + tables.e2[i] * ee);
    }
    sinCos(x, sines, cosines, T::N);
    lonSum = latSum = parSum = 0.0;
    for (std::size_t i = 0; i < T::NL; ++i)
        lonSum += factor[i] * sines[i];
    for (std::size_t i = T::NL; i < T::NL + T::NB; ++i)
        latSum += factor[i] * sines[i];
    // Parallax is the one series summed over cosines; the two before it use sines.
    for (std::size_t i = T::NL + T::NB; i < T::N; ++i)
        parSum += factor[i] * cosines[i];
}

// Coefficients run from the constant term upward: {a, b, c} gives a + b*t + c*t*t. An empty list
// gives 0.
double poly(double t, std::initializer_list<double> c) {
    double r = 0.0, p = 1.0;
    for (double k : c) {
        r += k * p;
        p *= t;
    }
    return r;
}

} // namespace

// Takes a decimal year and returns seconds, which moonPositionAt divides by 86400 to shift its
// date. The tests after the first check only an upper bound, so they rely on running in ascending
// order. For 2010 the 2005 to 2050 branch has t = 10 and gives 62.92 + 3.2217 + 0.5589, about
// 66.70 s.
double deltaT(double y) {
    if (y < -500.0 || y >= 2150.0) {
        const double u = (y - 1820.0) / 100.0;
        return -20.0 + 32.0 * u * u;
    }
    if (y < 500.0) {
        const double u = y / 100.0;
        return poly(u, {10583.6, -1014.41, 33.78311, -5.952053, -0.1798452, 0.022174192, 0.0090316521});
    }
    if (y < 1600.0) {
        const double u = (y - 1000.0) / 100.0;
        return poly(u, {1574.2, -556.01, 71.23472, 0.319781, -0.8503463, -0.005050998, 0.0083572073});
    }
    if (y < 1700.0) {
        const double t = y - 1600.0;
        return poly(t, {120.0, -0.9808, -0.01532, 1.0 / 7129.0});
    }
    if (y < 1800.0) {
        const double t = y - 1700.0;
        return poly(t, {8.83, 0.1603, -0.0059285, 0.00013336, -1.0 / 1174000.0});
    }
    if (y < 1860.0) {
        const double t = y - 1800.0;
        return poly(t, {13.72, -0.332447, 0.0068612, 0.0041116, -0.00037436, 0.0000121272,
                        -0.0000001699, 0.000000000875});
    }
    if (y < 1900.0) {
        const double t = y - 1860.0;
        return poly(t, {7.62, 0.5737, -0.251754, 0.01680668, -0.0004473624, 1.0 / 233174.0});
    }
    if (y < 1920.0) {
        const double t = y - 1900.0;
        return poly(t, {-2.79, 1.494119, -0.0598939, 0.0061966, -0.000197});
    }
    if (y < 1941.0) {
        const double t = y - 1920.0;
        return poly(t, {21.20, 0.84493, -0.076100, 0.0020936});
    }
    if (y < 1961.0) {
        // The origin lies inside the span, not at its start, so t is negative for the earlier
        // years: 1941 gives -9. The next two spans do the same with 1975 and 2000.
        const double t = y - 1950.0;
        return poly(t, {29.07, 0.407, -1.0 / 233.0, 1.0 / 2547.0});
    }
    if (y < 1986.0) {
        const double t = y - 1975.0;
        return poly(t, {45.45, 1.067, -1.0 / 260.0, -1.0 / 718.0});
    }
    if (y < 2005.0) {
        const double t = y - 2000.0;
        return poly(t, {63.86, 0.3345, -0.060374, 0.0017275, 0.000651814, 0.00002373599});
    }
    if (y < 2050.0) {
        const double t = y - 2000.0;
        return poly(t, {62.92, 0.32217, 0.005589});
    }
    // The last term fades to zero at 2150, where this meets the parabola of the first branch. At
    // 2050 it gives -20 + 169.28 - 56.28 = 93.0, matching the end of the branch before it.
    const double u = (y - 1820.0) / 100.0;
    return -20.0 + 32.0 * u * u - 0.5628 * (2150.0 - y);
}

// Local sidereal time in hours, wrapped to the 0 to 24 range. At Julian date 2451545.0 and
// longitude 0 it gives about 18.697.
double localSiderealTime(double jd, double longitudeHoursWest) {
    const double j = std::trunc(jd);
    double midnight, u;
    // Julian days begin at noon, so midnight falls on a half. The polynomial below holds for
    // midnight, hence the split into the preceding midnight and the day fraction u since then.
    // 2451545.0 gives 2451544.5 and u = 0.5; 2451545.75 gives 2451545.5 and u = 0.25.
    if (jd - j < 0.5) {
        midnight = j - 0.5;
        u = jd - j + 0.5;
    } else {
        midnight = j + 0.5;
        u = jd - j - 0.5;
    }
    const double T = (midnight - 2451545.0) / 36525.0;
    double g = (24110.54841 + 8640184.812866 * T + 0.093104 * T * T - 0.0000062 * T * T * T) / 86400.0;
    g = fracPart(g);
    // g is a fraction of a day. The elapsed part u is stretched because sidereal time runs faster
    // than solar time, and western longitudes lag behind Greenwich.
    double s = g + u * 1.0027379093 - longitudeHoursWest / 24.0;
    s = fracPart(s) * 24.0;
    if (s < 0.0)
        s += 24.0;
    return s;
}

// A short series for the sun's ecliptic longitude, with its latitude taken as zero, then a
// rotation by the obliquity eps. The vector has unit length by construction, so it needs no
// scaling before raDecFromVector. No observer's place enters, unlike for the moon.
void sunPosition(double jd, double& ra, double& dec) {
    const double n = jd - 2451545.0;
    const double L = 280.46 + 0.9856474 * n;
    const double g = 357.528 + 0.9856003 * n;
    const double lambda = L + 1.915 * sind(g) + 0.02 * sind(2.0 * g);
    const double eps = 23.439 - 0.0000004 * n;
    const double x = cosd(lambda);
    const double y = sind(lambda) * cosd(eps);
    const double z = sind(lambda) * sind(eps);
    raDecFromVector(x, y, z, ra, dec);
}

namespace {

// The moon's position for a local sidereal time already known.
void moonPositionAt(double jd, double latitude, double lst, double& ra, double& dec, double* eclLongitude,
                    double* eclLatitude, double* parallax) {
    const double year = (jd - 2451545.0) / 365.2425 + 2000.0;
    const double jdT = jd + deltaT(year) / 86400.0;
    // Centuries from the 1900 epoch, which the lunar polynomials below expect. The obliquity
    // further down uses Tb, counted from 2451545.0; the two are not interchangeable.
    const double T = (jdT - 2415020.0) / 36525.0;
    const double T2 = T * T, T3 = T2 * T;

    double Lp = reduce360(270.434164 + 481267.8831 * T - 0.001133 * T2 + 0.0000019 * T3);
    double M = reduce360(358.475833 + 35999.0498 * T - 0.00015 * T2 - 0.0000033 * T3);
    double Mp = reduce360(296.104608 + 477198.8491 * T + 0.009192 * T2 + 0.0000144 * T3);
    double D = reduce360(350.737486 + 445267.1142 * T - 0.001436 * T2 + 0.0000019 * T3);
    double F = reduce360(11.250889 + 483202.0251 * T - 0.003211 * T2 - 0.0000003 * T3);
    const double N = reduce360(259.183275 - 1934.142 * T + 0.002078 * T2 + 0.0000022 * T3);

    // The sines and cosines of the slow arguments in one batch.
    enum { A, B, NODE, NODE2, slowCount };
    double slowX[slowCount], slowS[slowCount], slowC[slowCount];
    slowX[A] = (51.2 + 20.2 * T) * degToRad;
    slowX[B] = (346.56 + 132.87 * T - 0.0091731 * T2) * degToRad;
    slowX[NODE] = N * degToRad;
    slowX[NODE2] = (N + 275.05 - 2.3 * T) * degToRad;
    sinCos(slowX, slowS, slowC, slowCount);

    // These small corrections change the arguments themselves, so they must all be applied before
    // lunarSeries runs. Each touches its own subset: a leaves F alone, while M receives nothing
    // but a.
    const double a = slowS[A];
    Lp += 0.000233 * a;
    M -= 0.001778 * a;
    Mp += 0.000817 * a;
    D += 0.002011 * a;
    const double b = 0.003964 * slowS[B];
    Lp += b;
    Mp += b;
    D += b;
    F += b;
    const double c = slowS[NODE];
    Lp += 0.001964 * c;
    Mp += 0.002541 * c;
    D += 0.001964 * c;
    F += -0.024691 * c - 0.004328 * slowS[NODE2];
    // Eccentricity factor, slightly below 1: T = 1 gives about 0.997497. lunarSeries multiplies a
    // term by it once for each unit of |m|.
    const double e = 1.0 - 0.002495 * T - 0.00000752 * T2;

    double longitudeSeries, latitudeSeries, parallaxSeries;
    lunarSeries(D, M, Mp, F, e, longitudeSeries, latitudeSeries, parallaxSeries);
    const double lambda = Lp + longitudeSeries;
    const double beta = latitudeSeries * (1.0 - 0.0004664 * slowC[NODE] - 0.0000754 * slowC[NODE2]);
    const double pllx = 0.950724 + parallaxSeries;
    if (eclLongitude)
        *eclLongitude = reduce360(lambda);
    if (eclLatitude)
        *eclLatitude = beta;
    if (parallax)
        *parallax = pllx;

    const double Tb = (jdT - 2451545.0) / 36525.0;
    const double eps = 23.439291 - 0.0130042 * Tb - 0.00000016 * Tb * Tb;

    // The sines and cosines of the position in one batch.
    enum { PARALLAX, BETA, LAMBDA, EPS, PHI, THETA, count };
    double px[count], ps[count], pc[count];
    px[PARALLAX] = pllx * degToRad;
    px[BETA] = beta * degToRad;
    px[LAMBDA] = lambda * degToRad;
    px[EPS] = eps * degToRad;
    px[PHI] = latitude * degToRad;
    px[THETA] = lst * hourToRad;
    sinCos(px, ps, pc, count);

    // Distance in equatorial Earth radii, the unit the observer's vector below also uses. A
    // parallax of 0.950724 degrees gives about 60.3.
    const double r = 1.0 / ps[PARALLAX];
    // Ecliptic longitude and latitude turned into equatorial axes by a rotation through eps about
    // the x axis.
    double x = r * pc[BETA] * pc[LAMBDA];
    double y = r * (pc[EPS] * pc[BETA] * ps[LAMBDA] - ps[EPS] * ps[BETA]);
    double z = r * (ps[EPS] * pc[BETA] * ps[LAMBDA] + pc[EPS] * ps[BETA]);

    const double cp = pc[PHI], sp = ps[PHI];
    // The observer's position on a flattened Earth. At the equator C is 1; at a pole S * sp comes
    // to about 0.99665, the shorter polar radius.
    const double C = 1.0 / std::sqrt(cp * cp + (0.996647187 * sp) * (0.996647187 * sp));
    const double S = 0.9933056153550129 * C;
    // Moves the origin from the Earth's centre to the observer. The sidereal time serves as the
    // observer's right ascension, so both vectors share the same axes. The moon is near enough for
    // this to shift its direction by up to about a degree.
    x -= C * cp * pc[THETA];
    y -= C * cp * ps[THETA];
    z -= S * sp;
    // The shift changes the length, and raDecFromVector takes the asin of z, so the vector is
    // scaled back to 1.
    const double len = std::sqrt(x * x + y * y + z * z);
    raDecFromVector(x / len, y / len, z / len, ra, dec);
}

} // namespace

// Altitude in degrees of the body's centre, with no refraction added; riseAltitude accounts for
// that. It is the function both root searches sample, and each moon sample runs the whole lunar
// series.
double altitude(double jd, double latitude, double longitudeHoursWest, bool moon) {
    double ra, dec;
    const double lst = localSiderealTime(jd, longitudeHoursWest);
    if (moon)
        moonPositionAt(jd, latitude, lst, ra, dec, nullptr, nullptr, nullptr);
    else
        sunPosition(jd, ra, dec);
    // The hour angle may fall outside -12 to 12 hours; only its cosine is used, so it needs no
    // wrapping.
    const double ha = lst - ra;
    const double ax[3] = {latitude * degToRad, dec * degToRad, ha * hourToRad};
    double as[3], ac[3];
    sinCos(ax, as, ac, 3);
    const double x = as[0] * as[1] + ac[0] * ac[1] * ac[2];
    // Rounding can push x just beyond 1 or -1 when the body is near the zenith or nadir, and asin
    // would then return NaN.
    return std::asin(x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x)) / degToRad;
}

namespace {

// The secant search stops within 15 s of a rise or set, at a place that
// depends on the scan point it started from, and so on the start of the
// search. The first whole second at or past the crossing (the body's upper
// limb at the horizon, with refraction) is the same from every start: it is
// found by halving the four minutes around the search's answer. A crossing
// those minutes do not hold keeps the search's answer. The search's next
// step, `estimate`, nearly always lies within a second of the crossing: the
// second it falls in and its neighbour then tell it at once.
template <class Altitude>
Timestamp firstSecondPast(const Timestamp& found, const Timestamp& estimate, bool rising, Altitude&& alt) {
    // True once the body has reached the horizon in the wanted direction: at or above riseAltitude
    // for a rise, at or below it for a set. Over the window it should turn from false to true
    // once.
    auto past = [&](int64_t s) {
        const double a = alt(Timestamp(s).jd()) - riseAltitude;
        return rising ? a >= 0.0 : a <= 0.0;
    };
    const int64_t e = estimate.timet();
    // An estimate two minutes or more from the found time is ignored. Otherwise e is the answer if
    // it is past and e - 1 is not, and e + 1 if e is not past but e + 1 is. Anything else falls
    // through to the halving.
    if (std::llabs(e - found.timet()) < 120) {
        if (past(e)) {
            if (!past(e - 1))
                return Timestamp(e);
        } else if (past(e + 1)) {
            return Timestamp(e + 1);
        }
    }
    int64_t lo = found.timet() - 120, hi = found.timet() + 120;
    if (past(lo) || !past(hi))
        return found;
    // Throughout the loop lo is not past the crossing and hi is, so hi ends as the first past
    // second. The 240 s window shrinks to one second in at most 8 halvings.
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (past(mid))
            hi = mid;
        else
            lo = mid;
    }
    return Timestamp(hi);
}

} // namespace

// Finds the next crossing opposite to the body's present state: a rise if it is below the horizon
// at the start, otherwise a set. Returns false, leaving event untouched, if none is accepted by
// limit. The position must not be null.
bool nextRiseOrSet(const Timestamp& t, const Coordinates& position, Body body, TideEvent& event,
                   const Timestamp& limit) {
    TIDE_REQUIRE(!position.isNull());
    const double lat = position.lat();
    // Degrees east become hours west: -75 gives 5.
    const double lngHours = position.lng() / -15.0;
    const bool moon = body == Skycal::moon;
    auto alt = [&](double jd) { return altitude(jd, lat, lngHours, moon); };

    // Starting one tolerance after t keeps a crossing at or before that point from being the
    // answer. A0, the altitude here, fixes the wanted direction for the whole search.
    const double start = t.jd() + Global::eventToleranceDays;
    const double A0 = alt(start);
    const double lastJd = limit.jd();
    constexpr double scanStep = 0.16666666666666666;
    // How far a secant search may lead from its scan point.
    constexpr double reach = 0.5;

    // A crossing just before the limit can lie beyond the reach of every
    // scan point up to the limit (from the last one the secant may run back
    // to the crossing before it): the scan goes on for a reach past the
    // limit, so that every crossing before the limit is found as an
    // unbounded scan would find it. The first one accepted after the limit
    // ends the search.
    for (double h = start; h <= lastJd + reach; h += scanStep) {
        const double r = h == start ? A0 : alt(h);
        // A second sample 0.002 day (172.8 s) on gives the first slope, in degrees per day. With r
        // = -10 and m = -9.5 the slope is 250, so v = 8.67 / 250, a step of about 50 minutes.
        double o = h + 0.002;
        double m = alt(o);
        double slope = (m - r) / 0.002;
        if (slope == 0.0)
            continue;
        double v = -(m + 0.83) / slope;
        bool abandoned = false;
        int steps = 0;
        // v is the step still to be taken from o. The loop stops once that step is below the
        // tolerance, so o + v is a better guess than o and is passed on as the estimate. A level
        // slope, a twelfth step without success or a drift beyond reach gives up on this scan
        // point only.
        while (std::fabs(v) >= Global::eventToleranceDays) {
            if (steps == 12) {
                abandoned = true;
                break;
            }
            ++steps;
            o += v;
            if (std::fabs(o - h) > reach) {
                abandoned = true;
                break;
            }
            const double w = alt(o);
            slope = (w - m) / v;
            if (slope == 0.0) {
                abandoned = true;
                break;
            }
            v = -(w + 0.83) / slope;
            m = w;
        }
        // Only a crossing after the start can be the answer: the altitude
        // that tells its direction is computed for those alone.
        if (abandoned || !(o >= 0.0 && o > start))
            continue;
        // m still holds the altitude at o, so one more sample a second earlier is enough to tell
        // rising from setting.
        const double l = alt(o - 1.0 / 86400.0);
        const bool rising = m > l;
        const bool wantRise = A0 < riseAltitude;
        if (rising == wantRise) {
            // The limit is compared with the secant's o, before the time is settled to a whole
            // second.
            if (o > lastJd)
                return false;
            event.time = firstSecondPast(Timestamp::fromJulianDate(o), Timestamp::fromJulianDate(o + v), rising, alt);
            event.kind = moon ? (rising ? TideEvent::moonrise : TideEvent::moonset)
                              : (rising ? TideEvent::sunrise : TideEvent::sunset);
            return true;
        }
    }
    return false;
}

// Julian date of a phase: 0 new moon, 1 first quarter, 2 full moon, 3 last quarter. Lunation 0 is
// the new moon near 2415020.76, and each phase adds a quarter to k, so lunation 0 with phase 2 has
// k = 0.5 and a mean time 14.765 days later. A periodic correction in days is then added.
double moonPhaseTime(int lunation, int phase) {
    const double k = double(lunation) + 0.25 * double(phase);
    const double T = k / 1236.85;
    const double T2 = T * T, T3 = T2 * T;
    const double jd = 2415020.75933 + 29.53058868 * k + 0.0001178 * T2 - 0.000000155 * T3 +
                      0.00033 * sind(166.56 + 132.87 * T - 0.009173 * T2);
    const double M = 359.2242 + 29.10535608 * k - 0.0000333 * T2 - 0.00000347 * T3;
    const double Mp = 306.0253 + 385.81691806 * k + 0.0107306 * T2 + 0.00001236 * T3;
    const double F = 21.2964 + 390.67050646 * k - 0.0016528 * T2 - 0.00000239 * T3;
    double corr;
    // New and full moon share one set of coefficients and the quarters another. The quarters also
    // differ by a small offset of equal size and opposite sign; a phase other than 0, 1 or 2 takes
    // the last-quarter sign.
    if (phase == 0 || phase == 2) {
        corr = (0.1734 - 0.000393 * T) * sind(M) + 0.0021 * sind(2 * M) - 0.4068 * sind(Mp) +
               0.0161 * sind(2 * Mp) - 0.0004 * sind(3 * Mp) + 0.0104 * sind(2 * F) -
               0.0051 * sind(M + Mp) - 0.0074 * sind(M - Mp) + 0.0004 * sind(2 * F + M) -
               0.0004 * sind(2 * F - M) - 0.0006 * sind(2 * F + Mp) + 0.001 * sind(2 * F - Mp) +
               0.0005 * sind(M + 2 * Mp);
    } else {
        corr = (0.1721 - 0.0004 * T) * sind(M) + 0.0021 * sind(2 * M) - 0.628 * sind(Mp) +
               0.0089 * sind(2 * Mp) - 0.0004 * sind(3 * Mp) + 0.0079 * sind(2 * F) -
               0.0119 * sind(M + Mp) - 0.0047 * sind(M - Mp) + 0.0003 * sind(2 * F + M) -
               0.0004 * sind(2 * F - M) - 0.0006 * sind(2 * F + Mp) + 0.0021 * sind(2 * F - Mp) +
               0.0003 * sind(M + 2 * Mp) + 0.0004 * sind(M - 2 * Mp) - 0.0003 * sind(2 * M + Mp);
        if (phase == 1)
            corr += 0.0028 - 0.0004 * cosd(M) + 0.0003 * cosd(Mp);
        else
            corr += -0.0028 + 0.0004 * cosd(M) - 0.0003 * cosd(Mp);
    }
    return jd + corr;
}

void nextMoonPhase(const Timestamp& t, TideEvent& event) {
    // One second past t, so that a phase falling exactly on t is not returned for it.
    const double jd = t.jd() + 1.0 / 86400.0;
    // Starts about two lunations early on purpose, because the loop below can only move forward.
    // For 2451545.0 the quotient is about 1236.83, so k starts at 1234 and two advances bring it
    // to 1236.
    int k = int(std::trunc((jd - 2415020.5) / 29.5307 - 2.0));
    double last = moonPhaseTime(k, 0);
    double next = moonPhaseTime(k + 1, 0);
    int advances = 0;
    while (!(jd < next)) {
        // The count is raised inside the check, so the bound of five advances depends on this
        // expression being evaluated.
        TIDE_REQUIRE(++advances <= 5);
        ++k;
        last = next;
        next = moonPhaseTime(k + 1, 0);
    }
    // Together with the loop's exit this gives last <= jd < next: jd lies within lunation k, and
    // the phases of k plus the next new moon cover every case.
    TIDE_REQUIRE(last <= jd);
    const double fq = moonPhaseTime(k, 1);
    const double fm = moonPhaseTime(k, 2);
    const double lq = moonPhaseTime(k, 3);
    double when;
    TideEvent::Kind kind;
    // Tested in time order, so the first phase later than jd wins. For 2451545.0 the last quarter
    // of lunation 1236 is already over, and the answer is the new moon of 1237, already computed
    // as next.
    if (jd < fq) {
        when = fq;
        kind = TideEvent::firstQuarter;
    } else if (jd < fm) {
        when = fm;
        kind = TideEvent::fullMoon;
    } else if (jd < lq) {
        when = lq;
        kind = TideEvent::lastQuarter;
    } else {
        when = next;
        kind = TideEvent::newMoon;
    }
    event.time = Timestamp::fromJulianDate(when);
    event.kind = kind;
}

} // namespace Skycal
} // namespace tidecore
