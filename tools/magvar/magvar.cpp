// magvar LAT LON DATE [ALT_KM] [--cof FILE]
//
// Prints the magnetic declination, inclination and field intensity of the
// World Magnetic Model at a place and date as one JSON object, so the values
// can be compared with an official calculator. DATE is a decimal year
// (2025.5) or a calendar date (2025-07-02, read as 00:00 UTC). Without --cof
// the model shipped in the assets folder is used ($QOV_APP_ASSETS_DIR or the
// source tree's assets).

#include "app/magnetic/geomagnetic_field.hpp"
#include "engine/base/text_escape.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace qov::weather;

namespace {

// Returns 2 so that main can end with it directly, which keeps a bad command line apart from a
// model failure, which exits with 1. An empty reason prints the synopsis alone, as --help does.
int usage(const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "magvar: %s\n", why.c_str());
    std::fprintf(stderr, "usage: magvar LAT LON DATE [ALT_KM] [--cof FILE]\n");
    return 2;
}

// The whole text must be one finite number: from_chars stops at the first character it cannot use,
// so "12.5x" leaves r.ptr short of the end. It ignores the locale but takes no leading plus, hence
// the skip; it also reads "nan" and "inf", which isfinite turns away.
bool parseNumber(const std::string& s, double& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

bool parseDate(const std::string& s, double& year) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // Exactly three conversions mean a date with nothing after it: "2025-07-02x" fills tail and
    // gives four. "2025.5" stops after one and is read as a decimal year below.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3) {
        if (y < 1900 || y > 2200 || m < 1 || m > 12 || d < 1 || d > 31) return false;
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        // timegm reads the fields as UTC, whatever the local time zone, and carries surplus days
        // into the next month: 2025-02-30 comes back as 2 March, so its day no longer matches.
        const std::time_t t = timegm(&tm);
        std::tm back{};
        gmtime_r(&t, &back);
        if (back.tm_mday != d) return false; // 2025-02-30
        year = decimalYearFromTime(t);
        return true;
    }
    return parseNumber(s, year) && year >= 1900 && year <= 2200;
}

std::string defaultCof() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("QOV_APP_ASSETS_DIR"); dir && *dir)
        return std::string(dir) + "/geomag/WMM.COF";
    return std::string(QOV_SOURCE_ASSETS_DIR) + "/geomag/WMM.COF";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> pos;
    std::string cof;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cof") {
            if (i + 1 >= argc) return usage("--cof: a file name is missing");
            cof = argv[++i];
        } else if (a == "-h" || a == "--help") {
            return usage("");
        } else {
            // Only exact option names are taken out above, so a negative coordinate such as -33.9
            // lands here as a value.
            pos.push_back(a);
        }
    }
    if (pos.size() < 3 || pos.size() > 4) return usage("expected LAT LON DATE [ALT_KM]");
    double lat = 0, lon = 0, year = 0, altKm = 0;
    // The range is tested only once the text has parsed.
    if (!parseNumber(pos[0], lat) || lat < -90 || lat > 90)
        return usage("LAT: expected degrees from -90 to 90, got '" + pos[0] + "'");
    if (!parseNumber(pos[1], lon) || lon < -360 || lon > 360)
        return usage("LON: expected degrees from -360 to 360, got '" + pos[1] + "'");
    if (!parseDate(pos[2], year))
        return usage("DATE: expected a decimal year or YYYY-MM-DD from 1900 to 2200, got '" + pos[2] + "'");
    if (pos.size() == 4 && (!parseNumber(pos[3], altKm) || altKm < -10 || altKm > 1000))
        return usage("ALT_KM: expected kilometres from -10 to 1000, got '" + pos[3] + "'");
    if (cof.empty()) cof = defaultCof();

    try {
        auto model = createGeomagneticField(cof, std::string());
        // The altitude is typed and printed in kilometres but passed on in metres: 1.5 becomes
        // 1500.
        const MagneticElements e = model->elements(lat, lon, altKm * 1000.0, year);
        // The model name's %s has no quotes around it because jsonStringLiteral supplies them.
        std::printf("{\"model\":%s,\"decimal_year\":%.6f,\"latitude\":%.6f,\"longitude\":%.6f,"
                    "\"altitude_km\":%.3f,\"declination_deg\":%.4f,\"inclination_deg\":%.4f,"
                    "\"horizontal_nT\":%.1f,\"north_nT\":%.1f,\"east_nT\":%.1f,\"down_nT\":%.1f,"
                    "\"total_nT\":%.1f,\"expired\":%s}\n",
                    navgl::util::jsonStringLiteral(model->modelName()).c_str(), year, lat, lon, altKm,
                    e.declinationDegrees, e.inclinationDegrees, e.horizontalNanoTesla, e.northNanoTesla,
                    e.eastNanoTesla, e.downNanoTesla, e.totalNanoTesla, model->isExpired(year) ? "true" : "false");
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "magvar: %s\n", ex.what());
        return 1;
    }
    return 0;
}
