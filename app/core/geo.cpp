#include "app/core/geo.hpp"
#include "app/core/geodesy.hpp"

#include "engine/base/web_mercator.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qov::geo {

namespace {
constexpr double kLatDegreesPer100m = 0.0009043716709129512;
constexpr double kPi = 3.14159265358979323846;
// Half the equator of the map's sphere: 20037508.342789244 m.
constexpr double kHalfEquatorMetres = navgl::EARTH_RADIUS_M * kPi;
} // namespace

bool samePosition(double lat1, double lon1, double lat2, double lon2) {
    return std::fabs(lat1 - lat2) <= 1e-5 && std::fabs(std::remainder(lon1 - lon2, 360.0)) <= 1e-5;
}

bool positionsFarApart(double lat1, double lon1, double lat2, double lon2) {
    return std::fabs(lat1 - lat2) >= 10.0 || std::fabs(std::remainder(lon1 - lon2, 360.0)) >= 10.0;
}

double planarBearingDegrees(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return 0;
    const double a = std::acos(dx / length) * 180.0 / kPi;
    return y1 > y2 ? 360.0 - a : a;
}

double angleDifferenceDegrees(double a, double b) {
    const double d = a - b;
    return d < 0 ? d + 360.0 : d;
}

double wrapDegrees360(double degrees) { return geodesy::wrapDegrees360(degrees); }

std::pair<double, double> mercatorWorldFraction(double latitude, double longitude) {
    const navgl::geometry::point<double> p = navgl::webMercatorWorldPoint(latitude, longitude, 1.0);
    return {p.x, p.y};
}

std::pair<int32_t, int32_t> latLonToWorldPixel(double latitude, double longitude, int zoom, int tileSize) {
    const double size = double(tileSize) * std::pow(2.0, zoom);
    const double lon = longitude > 180.0 ? longitude - 360.0 : longitude;
    const std::pair<double, double> world = mercatorWorldFraction(latitude, lon);
    const double x = world.first * size;
    const double y = world.second * size;
    auto cut = [](double v) -> int32_t {
        if (!(v == v)) return 0;
        if (v >= double(INT32_MAX)) return INT32_MAX;
        if (v <= double(INT32_MIN)) return INT32_MIN;
        return int32_t(v);
    };
    return {cut(x), cut(y)};
}

Box boxAroundPoint(double longitude, double latitude, int halfHeight, int halfWidth) {
    // Per thread: route guidance asks from its worker thread.
    thread_local int cachedLatitude = INT_MIN;
    thread_local double cachedFactor = 0;
    const double dLat = halfHeight * kLatDegreesPer100m / 100.0;
    const int whole = std::isfinite(latitude) ? int(latitude) : 0;
    if (whole != cachedLatitude) {
        cachedFactor = 100.0 / (std::cos(whole * kPi / 180.0) * kHalfEquatorMetres / 180.0);
        cachedLatitude = whole;
    }
    const double dLon = halfWidth * cachedFactor / 100.0;
    return {longitude - dLon, latitude - dLat, longitude + dLon, latitude + dLat};
}

int findPointInRelationToVector(double x1, double y1, double x2, double y2, double px, double py) {
    const double c = (py - y1) * (x2 - x1) - (px - x1) * (y2 - y1);
    return c < 0 ? 1 : (c > 0 ? -1 : 0);
}

bool lineValueAtX(double x1, double y1, double x2, double y2, double x, double& value, double tolerance) {
    if (!(tolerance < std::fabs(x2 - x1))) return false;
    value = (x - x1) * ((y2 - y1) / (x2 - x1)) + y1;
    return true;
}

bool rectContainsPoint(int left, int top, int width, int height, int x, int y) {
    return left <= x && x < int64_t(left) + width && top <= y && y < int64_t(top) + height;
}

} // namespace qov::geo
