#include "app/nmea/nav_support.hpp"

#include "engine/base/number_format.hpp"

#include <charconv>
#include <cmath>

namespace nmea {

bool samePosition(double lat1, double lon1, double lat2, double lon2) {
    return std::fabs(lat1 - lat2) <= 1e-5 && std::fabs(lon1 - lon2) <= 1e-5;
}

double distanceMetres(double lat1, double lon1, double lat2, double lon2) {
    double dx = std::cos(std::fabs(lat1) * 0.0174532925) * (lon1 - lon2);
    double dy = lat1 - lat2;
    return 111195.18 * std::sqrt(dx * dx + dy * dy);
}

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kWorld = 256.0 * 262144.0; // zoom 18

double mercX(double lon) { return (lon + 180.0) / 360.0 * kWorld; }
double mercY(double lat) {
    double s = std::sin(lat * kPi / 180.0);
    return (0.5 - std::log((1 + s) / (1 - s)) / (4 * kPi)) * kWorld;
}
} // namespace

double mercatorBearingDegrees(double lat1, double lon1, double lat2, double lon2) {
    double dx = mercX(lon2) - mercX(lon1);
    double dy = mercY(lat2) - mercY(lat1);
    if (dx == 0 && dy == 0) return 0;
    double b = std::atan2(dx, -dy) * 180.0 / kPi;
    if (b < 0) b += 360.0;
    if (b >= 360.0) b -= 360.0;
    return b;
}

std::string formatDegrees(double degrees) {
    double t = std::trunc(degrees * 100.0) / 100.0;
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
    return two(total / 3600) + ":" + two((total / 60) % 60) + ":" + two(total % 60);
}

} // namespace nmea
