/*
 * Small helpers without shared state: the position test is handed on to the core, and angles and
 * durations are turned into plain std::string text.
 */
#include "app/nmea/nav_support.hpp"

#include "app/core/geo.hpp"
#include "app/core/unit_conversions.hpp"
#include "engine/base/number_format.hpp"

#include <charconv>
#include <cmath>

namespace nmea {

bool samePosition(double lat1, double lon1, double lat2, double lon2) {
    return qov::geo::samePosition(lat1, lon1, lat2, lon2);
}

std::string formatDegrees(double degrees) {
    const double t = qov::truncateHundredths(degrees);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::general, 6);
    std::string s(buf, res.ptr);
    return s + "\xC2\xB0";
}

std::string formatDurationHms(int64_t ms) {
    if (ms < 0) ms = 0;
    int64_t total = ms / 1000;
    auto two = [](int64_t v) {
        std::string s = navgl::util::formatInteger(v);
        return s.size() < 2 ? "0" + s : s;
    };
    // Hours are not wrapped at 24, minutes and seconds are at 60: 90061000 ms is 90061 s and gives
    // "25:01:01".
    return two(total / 3600) + ":" + two((total / 60) % 60) + ":" + two(total % 60);
}

} // namespace nmea
