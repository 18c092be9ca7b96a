/*
 * Checks the geomagnetic model for its numbers, its limits and its handling of files. The numbers
 * are compared with two independent calculations: a closed formula for a small dipole table, and a
 * plain numerical evaluation of the full coefficient file. Other tests feed damaged, oversized or
 * missing files and expect either a particular error or the model already in use. The clock and
 * the shared model are process-wide, so tests that change them set them back at the end.
 */
#include "app/magnetic/geomagnetic_field.hpp"
#include "app/magnetic/shared_magnetic_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
#include <string>
#include <unistd.h>
#include <utility>

using namespace qov::weather;

namespace {

constexpr double kPi = 3.14159265358979323846;
double rad(double d) { return d * kPi / 180.0; }
double deg(double r) { return r * 180.0 / kPi; }

// A file that cannot be opened gives an empty string, not an error; the checks on the contents
// have to notice.
std::string readFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Geodetic (WGS-84) to geocentric spherical: radius in km and geocentric latitude.
void geodeticToSpherical(double latDeg, double heightKm, double& rKm, double& latcRad) {
    // e2 is the squared eccentricity and Rc, below, the distance along the vertical from the
    // surface to the polar axis. On the equator at height 0 this gives r = 6378.137 and latitude
    // 0; at a pole, r is about 6356.752.
    const double A = 6378.137, f = 1 / 298.257223563, e2 = f * (2 - f);
    const double s = std::sin(rad(latDeg)), c = std::cos(rad(latDeg));
    const double Rc = A / std::sqrt(1 - e2 * s * s);
    const double p = (Rc + heightKm) * c, z = (Rc * (1 - e2) + heightKm) * s;
    rKm = std::hypot(p, z);
    latcRad = std::asin(z / rKm);
}

// Spherical field components (north, east, down) turned into the geodetic frame; D in degrees.
double declinationFromSpherical(double Xs, double Ys, double Zs, double latcRad, double latDeg) {
    // The geocentric vertical is tilted against the geodetic one by psi, which mixes the north and
    // down components and leaves east as it is. On the equator psi is 0 and X equals Xs. atan2
    // keeps the quadrant, so the result is positive to the east and may pass 90 degrees.
    const double psi = latcRad - rad(latDeg);
    const double X = Xs * std::cos(psi) - Zs * std::sin(psi);
    return deg(std::atan2(Ys, X));
}

// A second, plain evaluation of a coefficient table: the potential summed
// directly with Schmidt functions from their recurrence, differentiated
// numerically. Nothing is shared with the code under test.
struct PlainModel {
    double epoch = 0;
    // Highest degree found in the table; it sets how far potential() runs the recurrence.
    int N = 0;
    std::map<std::pair<int, int>, std::array<double, 4>> terms; // g, h, gdot, hdot

    // Takes only the epoch from the header and reads up to the first line containing "9999". Lines
    // that do not start with six numbers are passed over silently, so the caller has to check N to
    // know that the table was read.
    static PlainModel read(const std::string& text) {
        PlainModel m;
        std::istringstream in(text);
        std::string line;
        std::getline(in, line);
        std::istringstream(line) >> m.epoch;
        while (std::getline(in, line)) {
            if (line.find("9999") != std::string::npos) break;
            std::istringstream ls(line);
            int n, mm;
            std::array<double, 4> t{};
            if (ls >> n >> mm >> t[0] >> t[1] >> t[2] >> t[3]) {
                m.terms[{n, mm}] = t;
                m.N = std::max(m.N, n);
            }
        }
        return m;
    }

    // Sums the potential in nT km, so that its derivatives per km are nT. theta is the angle from
    // the north pole and lambda the longitude, both in radians. The functions P are rebuilt at
    // each call, which is slow but keeps the code plain.
    double potential(double rKm, double theta, double lambda, double year) const {
        const double a = 6371.2, x = std::cos(theta), s = std::sin(theta);
        std::map<std::pair<int, int>, double> P;
        P[{0, 0}] = 1;
        for (int mm = 0; mm <= N; ++mm) {
            // Order 1 needs its own case: the general step would bring in a factor sqrt(1/2) that
            // the Schmidt normalisation does not have there. Each diagonal term must exist before
            // the inner loop, which climbs from it in degree.
            if (mm == 1) P[{1, 1}] = s;
            else if (mm >= 2) P[{mm, mm}] = std::sqrt((2.0 * mm - 1) / (2.0 * mm)) * s * P[{mm - 1, mm - 1}];
            for (int n = mm + 1; n <= N; ++n) {
                // Just above the diagonal there is no term two degrees lower, so it counts as
                // zero. For order 0 the recurrence gives P(1,0) = x and then P(2,0) = (3 * x * x -
                // 1) / 2.
                const double prev2 = n - 2 >= mm ? P[{n - 2, mm}] : 0.0;
                P[{n, mm}] = ((2.0 * n - 1) * x * P[{n - 1, mm}] -
                              std::sqrt(double(n - 1 + mm) * double(n - 1 - mm)) * prev2) /
                             std::sqrt(double(n + mm) * double(n - mm));
            }
        }
        double V = 0;
        for (const auto& [key, t] : terms) {
            const auto [n, mm] = key;
            // Coefficients drift linearly from the epoch: in the dipole table, g(1,0) at 2021.5 is
            // -29000 + 1.5 * 10 = -28985.
            const double dt = year - epoch;
            const double g = t[0] + dt * t[2], h = t[1] + dt * t[3];
            V += a * std::pow(a / rKm, n + 1) * (g * std::cos(mm * lambda) + h * std::sin(mm * lambda)) * P[{n, mm}];
        }
        return V;
    }

    // Gets the field from central differences of the potential. The field is the negative
    // gradient; since north runs against theta and down against r, the signs cancel for Xs and Zs
    // and stay for Ys. The latitude must keep off the geographic poles, where sin(theta) in the
    // divisor becomes zero.
    double declination(double latDeg, double lonDeg, double heightKm, double year) const {
        double r, latc;
        geodeticToSpherical(latDeg, heightKm, r, latc);
        const double theta = kPi / 2 - latc, lambda = rad(lonDeg);
        // Steps in radians for the two angles and in km for the radius; they limit how closely the
        // result can agree with an exact derivative.
        const double dth = 1e-6, dl = 1e-6, dr = 1e-4;
        const double Xs = (potential(r, theta + dth, lambda, year) - potential(r, theta - dth, lambda, year)) / (2 * dth) / r;
        const double Ys = -(potential(r, theta, lambda + dl, year) - potential(r, theta, lambda - dl, year)) / (2 * dl) /
                          (r * std::sin(theta));
        const double Zs = (potential(r + dr, theta, lambda, year) - potential(r - dr, theta, lambda, year)) / (2 * dr);
        return declinationFromSpherical(Xs, Ys, Zs, latc, latDeg);
    }
};

// Degree 1 only, so the field has a closed formula. The epoch 2020.0 also gives the expiry test
// its limit, and the name DIPOLE lets the shared model test tell it from the full model.
const char* kDipole =
    "    2020.0            DIPOLE     01/01/2020\n"
    "  1  0  -29000.0       0.0       10.0        0.0\n"
    "  1  1   -1500.0    4500.0        8.0      -20.0\n"
    "999999999999999999999999999999999999999999999999\n"
    "999999999999999999999999999999999999999999999999\n";

// The text with line `n` (from 1) replaced, or two lines swapped.
std::string withLine(const std::string& text, int n, const std::string& line) {
    std::istringstream in(text);
    std::string out, l;
    // A number past the last line changes nothing. Each line, the last one included, ends in a
    // newline in the result.
    for (int i = 1; std::getline(in, l); ++i) out += (i == n ? line : l) + "\n";
    return out;
}
// Lines count from 1 and both must exist, as the indices are not checked.
std::string swapLines(const std::string& text, int a, int b) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::swap(lines[size_t(a - 1)], lines[size_t(b - 1)]);
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

std::string writeTemp(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the path is returned. An existing file of that name is overwritten.
    std::ofstream(path) << text;
    return path;
}

} // namespace

// The fraction is the time since 1 January divided by the length of that year. 2 July 2020 at noon
// is 183 days and 43200 seconds into a year of 366 * 86400 = 31622400 seconds. 1900 and 2100 have
// 365 days and 2000 has 366, which catches a leap rule that looks only at division by four.
TEST(MagneticModel, DecimalYearFromTime) {
    struct Case { int y, mo, d, h; double expected; };
    const Case cases[] = {
        {2020, 1, 1, 0, 2020.0},
        {2020, 7, 2, 12, 2020 + (183 * 86400.0 + 43200) / 31622400.0},
        {1900, 12, 31, 0, 1900 + 364 * 86400.0 / 31536000.0},
        {2100, 12, 31, 0, 2100 + 364 * 86400.0 / 31536000.0},
        {2000, 12, 31, 0, 2000 + 365 * 86400.0 / 31622400.0},
    };
    for (const Case& c : cases) {
        std::tm tm{};
        tm.tm_year = c.y - 1900;
        tm.tm_mon = c.mo - 1;
        tm.tm_mday = c.d;
        tm.tm_hour = c.h;
        // timegm reads the fields as UTC, so the local zone of the machine does not shift the
        // result.
        EXPECT_DOUBLE_EQ(decimalYearFromTime(timegm(&tm)), c.expected) << c.y << "-" << c.mo << "-" << c.d;
    }
}

TEST(MagneticModel, TiltedDipoleHasItsClosedFormDeclination) {
    auto model = createGeomagneticField(parseWmmCoefficients(kDipole));
    // The numbers of kDipole written out again; a change to that table has to be made here as
    // well.
    const double g10 = -29000, g11 = -1500, h11 = 4500, g10d = 10, g11d = 8, h11d = -20;
    const struct { double lat, lon, hKm, year; } points[] = {
        {0, 0, 0, 2020.0},   {45, 10, 0, 2021.5},   {-33.9, 151.2, 0.5, 2023.0},
        {70, -150, 0, 2024.9}, {-80, 60, 10, 2020.2}, {12.5, -179.9, 0, 2022.0},
    };
    for (const auto& p : points) {
        const double dt = p.year - 2020.0;
        const double G10 = g10 + dt * g10d, G11 = g11 + dt * g11d, H11 = h11 + dt * h11d;
        double r, latc;
        geodeticToSpherical(p.lat, p.hKm, r, latc);
        // For degree 1 the potential falls with the square of the radius, so the field components
        // fall with its cube. The derivative along the radius also gives the factor 2 in Zs.
        const double th = kPi / 2 - latc, l = rad(p.lon), q3 = std::pow(6371.2 / r, 3);
        const double Xs = q3 * (-G10 * std::sin(th) + (G11 * std::cos(l) + H11 * std::sin(l)) * std::cos(th));
        const double Ys = q3 * (G11 * std::sin(l) - H11 * std::cos(l));
        const double Zs = -2 * q3 * (G10 * std::cos(th) + (G11 * std::cos(l) + H11 * std::sin(l)) * std::sin(th));
        const double expected = declinationFromSpherical(Xs, Ys, Zs, latc, p.lat);
        // The table above has heights in km while the model takes metres.
        EXPECT_NEAR(model->declination(p.lat, p.lon, p.hKm * 1000, p.year), expected, 1e-9)
            << p.lat << "," << p.lon;
    }
}

TEST(MagneticModel, Wmm2025AgreesWithAPlainSecondEvaluation) {
    const std::string text = readFile(QOV_WMM_COF);
    auto model = createGeomagneticField(QOV_WMM_COF, "");
    const PlainModel plain = PlainModel::read(text);
    // Stops the test if the plain reader did not reach degree 12, because a comparison with a
    // shorter sum would say nothing about the model.
    ASSERT_EQ(plain.N, 12);
    EXPECT_EQ(model->modelName(), "WMM-2025");
    EXPECT_DOUBLE_EQ(model->epoch(), 2025.0);
    EXPECT_DOUBLE_EQ(model->validUntil(), 2030.0);
    const struct { double lat, lon, hKm, year; } places[] = {
        {50.37, -4.14, 0, 2025.0},   // Plymouth
        {59.91, 10.75, 0, 2026.9},   // Oslo
        {-33.86, 151.21, 0, 2027.5}, // Sydney
        {21.3, -157.86, 0, 2025.3},  // Honolulu
        {80, 0, 0, 2028.0},          {-70, 120, 5, 2029.9}, {0, 0, 100, 2025.5},
    };
    for (const auto& p : places) {
        const double ours = model->declination(p.lat, p.lon, p.hKm * 1000, p.year);
        // Two limits tell the size of a disagreement: when only the second check fails, the
        // results differ by more than 1e-5 but no more than 0.1 degrees.
        EXPECT_NEAR(ours, plain.declination(p.lat, p.lon, p.hKm, p.year), 0.1) << p.lat << "," << p.lon;
        EXPECT_NEAR(ours, plain.declination(p.lat, p.lon, p.hKm, p.year), 1e-5) << p.lat << "," << p.lon;
    }
    // Plymouth lies west of the agonic line in 2025, Sydney east of it.
    EXPECT_LT(model->declination(50.37, -4.14, 0, 2025.0), 0.0);
    EXPECT_GT(model->declination(-33.86, 151.21, 0, 2025.0), 10.0);
}

// The validity is the epoch plus five years, with the end excluded: for 2020.0 the model is good
// at 2024.99 and expired at exactly 2025.0.
TEST(MagneticModel, ExpiryFollowsTheFiveYearValidity) {
    auto model = createGeomagneticField(parseWmmCoefficients(kDipole));
    EXPECT_FALSE(model->isExpired(2024.99));
    EXPECT_TRUE(model->isExpired(2025.0));
    EXPECT_TRUE(model->isExpiredNow()); // 2020 model, run after 2025
}

// The model gives a declination only for the years it describes: a clock
// before its epoch (never set, a flat battery) or past its validity gives
// none, and a clock set while the program runs counts at the next call.
TEST(MagneticModel, DeclinationOnlyForTheYearsTheModelCovers) {
    // The model is created once, before any of the clocks is set, so each pass shows that the time
    // is read at the call and not kept from creation. The covered years include their start and
    // exclude their end.
    auto model = createGeomagneticField(QOV_WMM_COF, "");
    const struct { std::time_t now; bool covered; const char* what; } clocks[] = {
        {0, false, "1970, a clock never set"},
        {946684800, false, "2000, a flat clock battery"},
        {1735689599, false, "2024-12-31 23:59:59, a second before the epoch"},
        {1735689600, true, "2025-01-01 00:00, the epoch"},
        {1798761600, true, "2027-01-01"},
        {1893455999, true, "2029-12-31 23:59:59"},
        {1893456000, false, "2030-01-01 00:00, the end of its validity"},
    };
    for (const auto& c : clocks) {
        setGeomagneticClock([now = c.now] { return now; });
        const double d = model->steerableDeclinationNow(58, -145, 0);
        EXPECT_EQ(model->covers(decimalYearFromTime(c.now)), c.covered) << c.what;
        EXPECT_EQ(std::isfinite(d), c.covered) << c.what << ": " << d;
        // Without a usable declination the bearing comes back unchanged and is marked " T" for
        // true; with one it is marked " M" for magnetic.
        const ShownBearing shown = showBearing(100.0, 58, -145, model.get());
        EXPECT_STREQ(shown.suffix, c.covered ? " M" : " T") << c.what;
        if (!c.covered) {
            EXPECT_DOUBLE_EQ(shown.degrees, 100.0) << c.what;
        }
    }
    // Removes the clock set in the loop, which would otherwise stay at the start of 2030. Later
    // tests that expect " M" from the current time would then get " T".
    setGeomagneticClock({});
}

// The magnetic bearing is the true one less the declination, brought into 0 up to but not
// including 360: 355 + 12 = 367 becomes 7, and 10 - 15 = -5 becomes 355. In the last case the
// difference is a tiny negative number, and adding 360 to it rounds to exactly 360, which must
// still come out as 0.
TEST(MagneticModel, MagneticBearingsStayInOneTurn) {
    const struct { double trueDeg, decl, expected; } cases[] = {
        {355, -12, 7},   {10, 15, 355}, {0, 0, 0},      {359.5, -0.5, 0},
        {180, 180, 0},   {90, -370, 100}, {0, 1e-17, 0},
    };
    for (const auto& c : cases) {
        const double b = magneticBearingDegrees(c.trueDeg, c.decl);
        EXPECT_NEAR(b, c.expected, 1e-9) << c.trueDeg << " " << c.decl;
        EXPECT_GE(b, 0.0);
        EXPECT_LT(b, 360.0);
    }
}

TEST(MagneticModel, DamagedCoefficientFilesAreRefused) {
    const std::string good = readFile(QOV_WMM_COF);
    // The good file without its header line, used to put a header with name and epoch exchanged
    // before sound coefficients.
    const std::string body = good.substr(good.find('\n') + 1);
    const struct { std::string text, message; } cases[] = {
        {"", "expected the model's epoch and name"},
        {"WMM-2025 2025.0\n" + body, "expected the model's epoch and name"},
        {"    2025.0 WMM-2025\n", "not terminated"},
        {"    2025.0 WMM-2025\n999999999999\n", "no coefficients"},
        {"    2025.0 WMM-2025\n  1  0  abc 0 0 0\n999999\n", "not a number"},
        {"    2025.0 WMM-2025\n  1  0  -29351,8 0 0 0\n999999\n", "not a number"},
        {"    2025.0 WMM-2025\n  1  0  -29351.8 0 0\n999999\n", "expected n, m, g, h, dg and dh"},
        {"    2025.0 WMM-2025\n  1  2  1 0 0 0\n999999\n", "out of range"},
        {"    2025.0 WMM-2025\n  1  0  1 5 0 0\n999999\n", "zonal term"},
        {"    2025.0 WMM-2025\n  1  0  1 0 0 0\n  1  0  1 0 0 0\n999999\n", "given twice"},
        {"    2025.0 WMM-2025\n  1  0  1 0 0 0\n999999\n", "terms are missing"},
        {"    2025.0 WMM-2025\n  1  0  1e999 0 0 0\n999999\n", "not a number"},
        {"<html><body>Not found</body></html>\n", "expected the model's epoch and name"},
        // Files that parse but are no model of the Earth's field.
        {withLine(good, 2, "  1  0  -293518.0       0.0       12.0        0.0"),
         "magnetic model coefficients, line 1: implausible main field: g(1,0) is -293518 nT, not between -33000 and "
         "-25000"},
        {withLine(good, 2, "  1  0   29351.8       0.0       12.0        0.0"), "g(1,0) is 29351 nT"},
        {withLine(good, 2, "  1  0  -54681999999.8       0.0       12.0        0.0"), "g(1,0) is -54681999999 nT"},
        {withLine(good, 16, "  5  0  -22225.0       0.0        0.6        0.0"),
         "line 1: implausible main field at degree 5 order 0"},
        {withLine(good, 3, "  1  1   -1410.8    4545.4        9.7    -2150.0"),
         "line 1: implausible secular variation at degree 1 order 1"},
        {swapLines(good, 4, 5), "line 4: expected degree 2 order 0"},
        {withLine(good, 92, "99999999999999999999999x999999999999999999999999"),
         "line 92: the terminator line is damaged"},
        {good + "  1  0  -29351.8       0.0       12.0        0.0\n", "line 94: text after the terminator"},
        {withLine(good, 1, "    2025.0            WMM-2020     11/13/2024"),
         "line 1: the model name \"WMM-2020\" does not fit the epoch"},
        {withLine(good, 1, "    2025.0            WMM-2025     13/45/2024"), "line 1: the release date is not MM/DD/YYYY"},
        {withLine(good, 1, "    2025.0            WMM-2025     11/13/2010"),
         "line 1: the release date lies far from the epoch"},
    };
    for (const auto& c : cases) {
        try {
            parseWmmCoefficients(c.text);
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 40);
        } catch (const MagneticModelError& e) {
            // Only a part of the message has to match. The field value is shown in whole nT, cut
            // and not rounded, so 29351.8 reads 29351; the value -54681999999 is beyond 32 bits
            // and must still be printed in full.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(parseWmmCoefficients(good).degree, 12); // and a good one still reads
    // A missing coefficient file is an error here, unlike a missing geoid file.
    EXPECT_THROW(createGeomagneticField("/nonexistent/WMM.COF", ""), MagneticModelError);
}

// A coefficient file is a few kilobytes: one that never ends (a link to
// /dev/zero) or a good one with 2 MiB of blanks after it is refused unread.
TEST(MagneticModel, CoefficientFilesPastTheSizeCapAreRefused) {
    const std::string endless = ::testing::TempDir() + "endless_WMM.COF";
    ::unlink(endless.c_str());
    // symlink fails if the name exists, hence the removal of a link left by an interrupted run
    // just before. Without the link the test has no endless file, so it stops here.
    ASSERT_EQ(::symlink("/dev/zero", endless.c_str()), 0);
    // 2 << 20 is 2097152 blanks, which alone is twice the limit of 1 MiB.
    const std::string padded = writeTemp("padded_WMM.COF", readFile(QOV_WMM_COF) + std::string(2 << 20, ' '));
    for (const std::string& path : {endless, padded}) {
        try {
            // A reader that tried to take in the whole file first would never return from the
            // endless one.
            createGeomagneticField(path, "");
            ADD_FAILURE() << "accepted: " << path;
        } catch (const MagneticModelError& e) {
            EXPECT_NE(std::string(e.what()).find("the magnetic model coefficients file is larger than 1 MiB"),
                      std::string::npos)
                << e.what();
        }
    }
    ::unlink(endless.c_str());
}

TEST(MagneticModel, GeoidFileIsOptionalButMustBeNumbers) {
    const std::string cof = writeTemp("geo_WMM.COF", kDipole);
    EXPECT_NO_THROW(createGeomagneticField(cof, "/nonexistent/geoidarr.txt"));
    // Capturing starts after the call with the missing file, so that only the output of the next
    // load is compared. The text is matched in full: the count of numbers read, and nothing else
    // on stderr.
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(createGeomagneticField(cof, writeTemp("geoid_ok.txt", "1.5\n-2.25\n3\n")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Size array:3\n");
    EXPECT_THROW(createGeomagneticField(cof, writeTemp("geoid_bad.txt", "1.5\nnorth\n3\n")), MagneticModelError);
}

// Walks the shared model through its states: no file, a damaged file, a good file, a failed reload
// and a successful one. The steps build on each other and must stay in this order.
TEST(MagneticModel, SharedModelAppearsWithItsFileAndSurvivesABadRefresh) {
    resetSharedGeomagneticField();
    const std::string dir = ::testing::TempDir();
    const std::string cof = dir + "shared_WMM.COF";
    // A file left by an earlier run would make the model appear at once and spoil the first check.
    std::remove(cof.c_str());
    EXPECT_EQ(sharedGeomagneticField(cof, ""), nullptr);
    const ShownBearing plain = showBearing(123.0, 50, -4, nullptr);
    EXPECT_DOUBLE_EQ(plain.degrees, 123.0);
    // With no model at all the suffix is empty, which differs from the " T" given when a model
    // exists but has no declination to offer.
    EXPECT_STREQ(plain.suffix, "");

    std::ofstream(cof) << "garbage\n";
    // A failed load gives null and keeps its reason for sharedGeomagneticFieldError(). It must not
    // block later attempts: the next call finds the repaired file under the same path.
    EXPECT_EQ(sharedGeomagneticField(cof, ""), nullptr);
    EXPECT_NE(sharedGeomagneticFieldError().find("epoch"), std::string::npos);

    std::ofstream(cof) << readFile(QOV_WMM_COF);
    QovGeomagneticField* model = sharedGeomagneticField(cof, "");
    ASSERT_NE(model, nullptr);
    // The same pointer again: a loaded model is reused and not built anew at each call.
    EXPECT_EQ(sharedGeomagneticField(cof, ""), model);
    const ShownBearing m = showBearing(123.0, 50.37, -4.14, model);
    EXPECT_STREQ(m.suffix, " M");
    EXPECT_NEAR(m.degrees, magneticBearingDegrees(123.0, model->declinationNow(50.37, -4.14, 0)), 1e-12);

    // A damaged refresh keeps the model in use.
    const std::string bad = writeTemp("shared_bad.COF", "    2025.0 WMM\n  1 0 x 0 0 0\n999999\n");
    // The reload reports through its return value: the error text on failure, an empty string on
    // success.
    EXPECT_NE(reloadSharedGeomagneticField(bad, ""), "");
    EXPECT_EQ(sharedGeomagneticField(cof, ""), model);
    EXPECT_EQ(reloadSharedGeomagneticField(writeTemp("shared_dip.COF", kDipole), ""), "");
    ASSERT_NE(sharedGeomagneticField(cof, ""), nullptr);
    // The path still names the full model's file, yet the dipole comes back: once a model is held,
    // the path is not read again. The test asks for the model anew here and no longer uses the
    // pointer from before the reload.
    EXPECT_EQ(sharedGeomagneticField(cof, "")->modelName(), "DIPOLE");
    resetSharedGeomagneticField();
}

// Where the horizontal field is weaker than a compass can follow (around both
// magnetic poles and at the geographic north pole) no declination is given,
// and bearings there stay true and say so. Field strengths from a separate
// evaluation of the coefficients at the start of 2027.
TEST(MagneticModel, NoDeclinationWhereTheHorizontalFieldIsTooWeakToSteerBy) {
    // The expected declinations belong to this date; they drift from year to year, so the real
    // clock would move them out of the tolerance.
    setGeomagneticClock([] { return std::time_t(1798761600); }); // 2027-01-01 00:00 UTC
    auto model = createGeomagneticField(QOV_WMM_COF, "");
    // The places are far from the limit on both sides: the strongest field refused has 1798 nT,
    // while the south geographic pole with 16822 nT is accepted. Longitudes +180 and -180 are the
    // same meridian and must give the same value.
    const struct { double lat, lon; bool steerable; double declination; const char* what; } places[] = {
        {89.999, 0, false, 0, "north pole, H 1798 nT"},
        {89.9, 179.99, false, 0, "north pole across 180, H 1748 nT"},
        {86, 140, false, 0, "north magnetic pole, H 172 nT"},
        {-64, 136, false, 0, "south magnetic pole, H 362 nT"},
        {-89.999, 0, true, -31.8274, "south pole, H 16822 nT"},
        {52, 180, true, 1.7063, "Aleutians at +180"},
        {52, -180, true, 1.7063, "Aleutians at -180"},
        {0, 180, true, 9.9919, "equator at 180"},
    };
    for (const auto& p : places) {
        const double d = model->steerableDeclinationNow(p.lat, p.lon, 0);
        const ShownBearing shown = showBearing(100.0, p.lat, p.lon, model.get());
        if (p.steerable) {
            EXPECT_NEAR(d, p.declination, 0.01) << p.what;
            EXPECT_STREQ(shown.suffix, " M") << p.what;
            EXPECT_NEAR(shown.degrees, magneticBearingDegrees(100.0, p.declination), 0.01) << p.what;
        } else {
            // NaN stands for no answer, since 0 would be a valid declination.
            EXPECT_TRUE(std::isnan(d)) << p.what << ": " << d;
            EXPECT_STREQ(shown.suffix, " T") << p.what;
            EXPECT_DOUBLE_EQ(shown.degrees, 100.0) << p.what;
        }
    }
    // A position that is not a number gives no declination either, rather than a value that looks
    // usable.
    EXPECT_TRUE(std::isnan(model->steerableDeclinationNow(std::nan(""), 0, 0)));
    setGeomagneticClock({});
}
