/*
 * Keeps one magnetic model for the process, lends it out as a raw pointer and uses a model to turn
 * true bearings into shown ones. The first successful load fills the holder; a failed one leaves
 * its message and the file's stamp there, which later calls compare before trying again. Reload
 * and reset destroy the held model, so pointers obtained earlier must not be used after them.
 */
#include "app/magnetic/shared_magnetic_model.hpp"

#include "app/core/app_log.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace qov::weather {

namespace {

struct Holder {
    std::unique_ptr<QovGeomagneticField> model;
    std::string error;
    // The file that failed, so that it is not read again until it changes.
    std::string failedPath;
    // Time and size mean something only while error is not empty.
    std::filesystem::file_time_type failedTime{};
    std::uintmax_t failedSize = 0;
};

Holder& holder() {
    static Holder h;
    return h;
}

// The error_code overloads report failure without throwing; t and size are to be used only when
// this returns true.
bool fileStamp(const std::string& path, std::filesystem::file_time_type& t, std::uintmax_t& size) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    t = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    size = std::filesystem::file_size(path, ec);
    return !ec;
}

// Turns exceptions into text, so callers see either a model or null with the reason in error.
std::unique_ptr<QovGeomagneticField> tryCreate(const std::string& cof, const std::string& geoid,
                                               std::string& error) {
    try {
        error.clear();
        return createGeomagneticField(cof, geoid);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error while reading the magnetic model";
    }
    return nullptr;
}

} // namespace

QovGeomagneticField* sharedGeomagneticField(const std::string& cof, const std::string& geoid) {
    Holder& h = holder();
    // Once a model exists the paths are no longer looked at, even if they differ.
    if (h.model) return h.model.get();
    std::filesystem::file_time_type t;
    std::uintmax_t size = 0;
    if (!fileStamp(cof, t, size)) return nullptr;
    if (!h.error.empty() && h.failedPath == cof && h.failedTime == t && h.failedSize == size) return nullptr;
    // The stamp was taken before this read, so a file replaced during it no longer matches and is
    // tried again.
    h.model = tryCreate(cof, geoid, h.error);
    if (!h.model) {
        h.failedPath = cof;
        h.failedTime = t;
        h.failedSize = size;
        qov::warningFormatted("Magnetic model refused: %s", h.error.c_str());
    }
    return h.model.get();
}

std::string reloadSharedGeomagneticField(const std::string& cof, const std::string& geoid) {
    Holder& h = holder();
    std::string error;
    // Built aside first: on failure the holder stays untouched.
    auto fresh = tryCreate(cof, geoid, error);
    if (!fresh) return error;
    h.model = std::move(fresh);
    h.error.clear();
    return {};
}

std::string sharedGeomagneticFieldError() { return holder().error; }

// Also forgets the recorded failure, so the same file may be read again.
void resetSharedGeomagneticField() { holder() = Holder(); }

ShownBearing showBearing(double trueBearing, double latitude, double longitude, QovGeomagneticField* model) {
    if (!model) return {magneticBearingDegrees(trueBearing, 0.0), ""};
    // Outside the model's years (past its validity, or a clock set before its
    // epoch) and where the horizontal field is too weak to steer by, the
    // bearing stays true, and says so.
    const double declination = model->steerableDeclinationNow(latitude, longitude, 0.0);
    // A declination of 0 only normalises the bearing: -10 is shown as 350 " T".
    if (!std::isfinite(declination)) return {magneticBearingDegrees(trueBearing, 0.0), " T"};
    return {magneticBearingDegrees(trueBearing, declination), " M"};
}

} // namespace qov::weather
