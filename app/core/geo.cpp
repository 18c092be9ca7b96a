#include "app/core/geo.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qov::geo {

namespace {
constexpr double kDegToRad = 0.0174532925;
constexpr double kMetresPerDegree = 111195.18;
constexpr double kLatDegreesPer100m = 0.0009043716709129512;
constexpr double kEquatorMetresTimes180 = 20037508.342789244;
constexpr double kPi = 3.14159265358979323846;
} // namespace

double distanceMetres(double lat1, double lon1, double lat2, double lon2) {
    const double dx = std::cos(std::fabs(lat1) * kDegToRad) * (lon1 - lon2);
    const double dy = lat1 - lat2;
    return std::sqrt(dx * dx + dy * dy) * kMetresPerDegree;
}

bool samePosition(double lat1, double lon1, double lat2, double lon2) {
    return std::fabs(lat1 - lat2) <= 1e-5 && std::fabs(lon1 - lon2) <= 1e-5;
}

bool positionsFarApart(double lat1, double lon1, double lat2, double lon2) {
    return std::fabs(lat1 - lat2) >= 10.0 || std::fabs(lon1 - lon2) >= 10.0;
}

namespace {

// WGS84.
constexpr double kEquatorialRadius = 6378137.0;
constexpr double kFlattening = 1 / 298.257223563;
constexpr double kRad = kPi / 180.0;

struct Vec3 {
    double x, y, z;
};
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 scaled(const Vec3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
// Central angle between two unit vectors, well conditioned at any size.
double angleBetween(const Vec3& a, const Vec3& b) { return std::atan2(length(cross(a, b)), dot(a, b)); }

// Gauss's conformal sphere of the WGS84 ellipsoid about a latitude phi0: the
// ellipsoid is mapped conformally onto a sphere of radius R with a scale
// error of third order in the distance from phi0, so that within hundreds of
// kilometres of the centre geodesics are great circles and distances are
// central angles times R to better than a millimetre per kilometre.
// Formulas as in swisstopo, "Formulas and constants for the calculation of
// the Swiss conformal cylindrical projection" (the sphere of its first step):
//   R = a sqrt(1 - e^2) / (1 - e^2 sin^2 phi0),  alpha = sqrt(1 + e'^2 cos^4 phi0),
//   b0 = asin(sin phi0 / alpha),
//   K = ln tan(pi/4 + b0/2) - alpha (ln tan(pi/4 + phi0/2) - e atanh(e sin phi0)),
//   b = 2 atan(exp(alpha (ln tan(pi/4 + phi/2) - e atanh(e sin phi)) + K)) - pi/2,
//   l = alpha (lambda - lambda0).
class GaussSphere {
public:
    GaussSphere(double latitude0, double longitude0) : longitude0_(longitude0) {
        const double phi0 = latitude0 * kRad;
        const double s0 = std::sin(phi0), c0 = std::cos(phi0);
        radius_ = kEquatorialRadius * std::sqrt(1 - kE2) / (1 - kE2 * s0 * s0);
        alpha_ = std::sqrt(1 + kE2 / (1 - kE2) * c0 * c0 * c0 * c0);
        const double b0 = std::asin(s0 / alpha_);
        k_ = std::log(std::tan(kPi / 4 + b0 / 2)) - alpha_ * isometric(phi0);
    }
    double radiusMetres() const { return radius_; }

    Vec3 unit(double latitude, double longitude) const {
        const double phi = std::max(-90.0, std::min(90.0, latitude)) * kRad;
        const double b = 2 * std::atan(std::exp(alpha_ * isometric(phi) + k_)) - kPi / 2;
        // The short way round from the centre, so a leg across 180 degrees stays short.
        const double l = alpha_ * std::remainder(longitude - longitude0_, 360.0) * kRad;
        return {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
    }
    void position(const Vec3& v, double& latitude, double& longitude) const {
        const double b = std::atan2(v.z, std::hypot(v.x, v.y));
        const double q = (std::log(std::tan(kPi / 4 + b / 2)) - k_) / alpha_;
        // phi from its isometric latitude q; each step gains a factor e^2.
        double phi = b;
        for (int i = 0; i < 8; ++i) phi = 2 * std::atan(std::exp(q + kE * std::atanh(kE * std::sin(phi)))) - kPi / 2;
        latitude = phi / kRad;
        longitude = longitude0_ + std::atan2(v.y, v.x) / alpha_ / kRad;
        if (longitude > 180.0) longitude -= 360.0;
        if (longitude < -180.0) longitude += 360.0;
    }

private:
    static constexpr double kE2 = kFlattening * (2 - kFlattening);
    static inline const double kE = std::sqrt(kE2);
    static double isometric(double phi) { return std::log(std::tan(kPi / 4 + phi / 2)) - kE * std::atanh(kE * std::sin(phi)); }

    double longitude0_;
    double radius_ = 0, alpha_ = 1, k_ = 0;
};

bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

} // namespace

double ellipsoidDistanceMetres(double lat1, double lon1, double lat2, double lon2) {
    if (!finite(lat1, lon1) || !finite(lat2, lon2)) return std::nan("");
    if (lat1 == lat2 && lon1 == lon2) return 0;
    const GaussSphere sphere((lat1 + lat2) / 2, lon1);
    return sphere.radiusMetres() * angleBetween(sphere.unit(lat1, lon1), sphere.unit(lat2, lon2));
}

NearestPoint nearestPointOnSegment(double lat1, double lon1, double lat2, double lon2, double lat, double lon) {
    const double nan = std::nan("");
    if (!finite(lat1, lon1) || !finite(lat2, lon2) || !finite(lat, lon)) return {nan, nan, nan};
    double nLat = lat1, nLon = lon1;
    if (lat1 != lat2 || lon1 != lon2) {
        // On the conformal sphere about the point, then once more about the
        // foot found, where the leg must be straightest.
        double centreLat = lat, centreLon = lon;
        for (int pass = 0; pass < 2; ++pass) {
            const GaussSphere sphere(centreLat, centreLon);
            const Vec3 a = sphere.unit(lat1, lon1), b = sphere.unit(lat2, lon2), p = sphere.unit(lat, lon);
            const Vec3 normal = cross(a, b);
            const double normalLength = length(normal);
            if (!(normalLength > 1e-15)) break; // no single great circle: the start
            const Vec3 n = scaled(normal, 1 / normalLength);
            const Vec3 onCircle{p.x - dot(p, n) * n.x, p.y - dot(p, n) * n.y, p.z - dot(p, n) * n.z};
            const double footLength = length(onCircle);
            if (!(footLength > 1e-15)) break; // the point is the circle's pole: every point as near
            const Vec3 foot = scaled(onCircle, 1 / footLength);
            const double fromStart = std::atan2(dot(cross(a, foot), n), dot(a, foot));
            double t = fromStart / std::atan2(normalLength, dot(a, b));
            // Outside the leg the nearer end, whichever way round the circle.
            if (t < 0 || t > 1) t = angleBetween(p, a) <= angleBetween(p, b) ? 0 : 1;
            if (t <= 5e-6) {
                nLat = lat1;
                nLon = lon1;
                break;
            }
            if (t >= 0.999995) {
                nLat = lat2;
                nLon = lon2;
                break;
            }
            sphere.position(foot, nLat, nLon);
            centreLat = nLat;
            centreLon = nLon;
        }
    }
    return {ellipsoidDistanceMetres(nLat, nLon, lat, lon), nLat, nLon};
}

double planarBearingDegrees(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return 0;
    const double a = std::acos(dx / length) * 180.0 / kPi;
    return y1 > y2 ? 360.0 - a : a;
}

double mercatorBearingDegrees(double lat1, double lon1, double lat2, double lon2) {
    const auto p1 = latLonToWorldPixel(lat1, lon1, 18, 256);
    const auto p2 = latLonToWorldPixel(lat2, lon2, 18, 256);
    return planarBearingDegrees(-double(p1.second), p1.first, -double(p2.second), p2.first);
}

double angleDifferenceDegrees(double a, double b) {
    const double d = a - b;
    return d < 0 ? d + 360.0 : d;
}

double wrapDegrees360(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    return d >= 360.0 ? 0.0 : d; // -1e-17 + 360 rounds to 360
}

std::pair<int32_t, int32_t> latLonToWorldPixel(double latitude, double longitude, int zoom, int tileSize) {
    const double size = double(tileSize) * std::pow(2.0, zoom);
    const double lon = longitude > 180.0 ? longitude - 360.0 : longitude;
    const double x = (lon / 360.0 + 0.5) * size;
    const double y = (0.5 - std::log(std::tan(latitude * kPi / 360.0 + kPi / 4.0)) / (2.0 * kPi)) * size;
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
        cachedFactor = 100.0 / (std::cos(whole * kPi / 180.0) * kEquatorMetresTimes180 / 180.0);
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
