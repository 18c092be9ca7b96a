/*
 * Evaluates a spherical harmonic model of the Earth's magnetic field at a position and decimal
 * year, and derives declination and the other elements from the field vector. A factory moves the
 * coefficients into the implementation, whose elements() does the calculation; the declination
 * calls take their answer from it. The calls for the current date first turn the replaceable clock
 * into a decimal year. That clock is shared between threads and is swapped and read atomically,
 * while a built model's members are const.
 */
#include "app/magnetic/geomagnetic_field.hpp"

#include "app/core/app_log.hpp"
#include "app/core/geo.hpp"
#include "engine/base/civil_date.hpp"

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/SphericalHarmonic1.hpp>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace qov::weather {

namespace {

// Reference radius of the geomagnetic reference field, metres.
constexpr double kReferenceRadiusMetres = 6371200.0;

double radToDeg(double r) { return r * 180.0 / M_PI; }

class QovGeomagneticFieldImpl final : public QovGeomagneticField {
public:
    QovGeomagneticFieldImpl(WmmCoefficients c, std::vector<float> geoidHeights)
        : coeffs_(std::move(c)),
          geoid_(std::move(geoidHeights)),
          harmonic_(coeffs_.g, coeffs_.h, coeffs_.degree, coeffs_.gDot, coeffs_.hDot, coeffs_.degree,
                    kReferenceRadiusMetres, GeographicLib::SphericalHarmonic1::SCHMIDT),
          earth_(GeographicLib::Geocentric::WGS84()) {}

    double declination(double lat, double lon, double h, double year) override {
        return elements(lat, lon, h, year).declinationDegrees;
    }

    // Unlike steerableDeclinationNow, this checks neither the model's years nor the field
    // strength; a NaN declination becomes 0, which leaves a bearing true.
    double declinationNow(double lat, double lon, double h) override {
        const double year = decimalYearFromTime(geomagneticNow());
        const MagneticElements e = elements(lat, lon, h, year);
        return std::isfinite(e.declinationDegrees) ? e.declinationDegrees : 0.0;
    }

    MagneticElements elements(double lat, double lon, double h, double year) const override {
        MagneticElements out;
        // NaN angles mark unusable input; the strengths keep their default 0, so callers must test
        // an angle.
        if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(h) || !std::isfinite(year)) {
            out.declinationDegrees = out.inclinationDegrees = std::nan("");
            return out;
        }
        // Geocentric expects latitudes within [-90, 90]; a value rounded just past a pole is taken
        // as the pole.
        if (lat > 90) lat = 90;
        if (lat < -90) lat = -90;
        // Earth-centred position and the rotation from local east-north-up.
        double X, Y, Z;
        // Forward fills the matrix only when the vector already has nine elements.
        std::vector<double> M(9);
        earth_.Forward(lat, lon, h, X, Y, Z, M);
        // The potential is a * V; the field is minus its gradient.
        double gx, gy, gz;
        // The first argument scales the secular variation added to the main coefficients: year
        // 2027.5 with epoch 2025 gives 2.5.
        harmonic_(year - coeffs_.epoch, X, Y, Z, gx, gy, gz);
        const double a = kReferenceRadiusMetres;
        // The gradient is in nT per metre, so the factor a brings it back to nT.
        const double bx = -a * gx, by = -a * gy, bz = -a * gz;
        // Local components: M's columns are east, north, up in the earth frame.
        const double east = M[0] * bx + M[3] * by + M[6] * bz;
        // M is stored row by row, so column k is elements k, k+3 and k+6. Multiplying by the
        // columns applies the transpose, which for a rotation is the inverse: earth frame to
        // local.
        const double north = M[1] * bx + M[4] * by + M[7] * bz;
        const double up = M[2] * bx + M[5] * by + M[8] * bz;
        out.northNanoTesla = north;
        out.eastNanoTesla = east;
        out.downNanoTesla = -up;
        out.horizontalNanoTesla = std::hypot(north, east);
        out.totalNanoTesla = std::hypot(out.horizontalNanoTesla, out.downNanoTesla);
        // atan2 keeps the quadrant: north 20000 and east -2000 give about -5.7 degrees, west of
        // true north.
        out.declinationDegrees = radToDeg(std::atan2(east, north));
        out.inclinationDegrees = radToDeg(std::atan2(out.downNanoTesla, out.horizontalNanoTesla));
        return out;
    }

    double epoch() const override { return coeffs_.epoch; }
    double validUntil() const override { return coeffs_.validUntil(); }
    std::string modelName() const override { return coeffs_.modelName; }

private:
    // Must stay declared before harmonic_: members are built in declaration order, and harmonic_
    // is made from these vectors, not from the constructor's moved-from argument.
    const WmmCoefficients coeffs_;       // the vectors the harmonic sum points into
    const std::vector<float> geoid_;     // geoid heights; kept for callers that want them
    const GeographicLib::SphericalHarmonic1 harmonic_;
    const GeographicLib::Geocentric earth_;
};

std::vector<float> readGeoidHeights(const std::string& path) {
    std::vector<float> heights;
    std::ifstream f(path);
    if (!f) return heights;
    std::string line;
    size_t lineNo = 0;
    while (std::getline(f, line)) {
        ++lineNo;
        const auto b = line.find_first_not_of(" \t\r");
        // A blank line ends the list; what follows it is not read.
        if (b == std::string::npos) break;
        const auto e = line.find_last_not_of(" \t\r") + 1;
        float v = 0;
        const auto r = std::from_chars(line.data() + b, line.data() + e, v);
        // The whole trimmed line must be consumed, so "12.5 m" is refused; from_chars accepts
        // "inf" and "nan", hence the finite test.
        if (r.ec != std::errc() || r.ptr != line.data() + e || !std::isfinite(v))
            throw MagneticModelError("geoid heights file " + path + ", line " + std::to_string(lineNo) +
                                     ": not a number");
        heights.push_back(v);
    }
    qov::warningFormatted("Size array:%zu", heights.size());
    return heights;
}

} // namespace

namespace {

// The clock, as an immutable snapshot: set on one thread, read on any.
std::shared_ptr<const std::function<std::time_t()>>& clockSlot() {
    static std::shared_ptr<const std::function<std::time_t()>> slot;
    return slot;
}

} // namespace

void setGeomagneticClock(std::function<std::time_t()> now) {
    std::shared_ptr<const std::function<std::time_t()>> next;
    // An empty function leaves the pointer null, which geomagneticNow reads as the system clock.
    if (now) next = std::make_shared<const std::function<std::time_t()>>(std::move(now));
    std::atomic_store(&clockSlot(), next);
}

std::time_t geomagneticNow() {
    // The local shared_ptr keeps the function alive during the call, even if another thread
    // replaces it meanwhile.
    const auto clock = std::atomic_load(&clockSlot());
    return clock ? (*clock)() : std::time(nullptr);
}

double QovGeomagneticField::steerableDeclinationNow(double lat, double lon, double h) const {
    // Read at each call, so that a clock set while the program runs counts
    // from the next bearing on.
    const double year = decimalYearFromTime(geomagneticNow());
    // An epoch of 2025 covers 2025.0 up to, but not including, 2030.0.
    if (!covers(year)) return std::nan("");
    const MagneticElements e = elements(lat, lon, h, year);
    // The negated >= also refuses a NaN strength.
    if (!std::isfinite(e.declinationDegrees) || !(e.horizontalNanoTesla >= kWeakHorizontalFieldNanoTesla))
        return std::nan("");
    return e.declinationDegrees;
}

bool QovGeomagneticField::isExpiredNow() const { return isExpired(decimalYearFromTime(geomagneticNow())); }

std::unique_ptr<QovGeomagneticField> createGeomagneticField(WmmCoefficients coefficients) {
    return std::make_unique<QovGeomagneticFieldImpl>(std::move(coefficients), std::vector<float>());
}

std::unique_ptr<QovGeomagneticField> createGeomagneticField(const std::string& coefficientFilePath,
                                                            const std::string& geoidFilePath) {
    WmmCoefficients c = readWmmCoefficientsFile(coefficientFilePath);
    std::vector<float> geoid = geoidFilePath.empty() ? std::vector<float>() : readGeoidHeights(geoidFilePath);
    return std::make_unique<QovGeomagneticFieldImpl>(std::move(c), std::move(geoid));
}

double decimalYearFromTime(std::time_t t) { return navgl::decimalYear(int64_t(t)); }

// A true bearing of 5 with declination 10 gives -5, wrapped to 355.
double magneticBearingDegrees(double trueBearing, double declination) {
    return geo::wrapDegrees360(trueBearing - declination);
}

} // namespace qov::weather
