#include "app/core/geodesy.hpp"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>
#include <GeographicLib/Rhumb.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qov::geodesy {

namespace {

const GeographicLib::Geodesic& wgs84() { return GeographicLib::Geodesic::WGS84(); }

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegree = 3.14159265358979323846 / 180.0;
// The radius of the sphere the foot's walk estimates its steps on; the
// steps shrink whichever radius is used, this one only sets their pace.
constexpr double kWalkRadiusMetres = 6371008.8;

bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

double bearing360(double azimuth) {
    double b = std::fmod(azimuth, 360.0);
    if (b < 0) b += 360.0;
    return b >= 360.0 ? 0.0 : b;
}

} // namespace

Geodesic inverse(double lat1, double lon1, double lat2, double lon2) {
    if (!finite(lat1, lon1) || !finite(lat2, lon2)) return {kNan, kNan, kNan};
    double s = 0, azi1 = 0, azi2 = 0;
    wgs84().Inverse(lat1, lon1, lat2, lon2, s, azi1, azi2);
    if (s == 0) return {0, 0, 0};
    return {s, bearing360(azi1), bearing360(azi2)};
}

double distanceMetres(double lat1, double lon1, double lat2, double lon2) {
    if (!finite(lat1, lon1) || !finite(lat2, lon2)) return kNan;
    double s = 0;
    wgs84().Inverse(lat1, lon1, lat2, lon2, s);
    return s;
}

double bearingDegrees(double lat1, double lon1, double lat2, double lon2) {
    return inverse(lat1, lon1, lat2, lon2).initialBearingDegrees;
}

Position destination(double lat, double lon, double bearing, double metres) {
    if (!finite(lat, lon) || !finite(bearing, metres)) return {kNan, kNan};
    Position p;
    wgs84().Direct(lat, lon, bearing, metres, p.latitude, p.longitude);
    p.longitude = normalLongitude(p.longitude);
    return p;
}

Rhumb rhumbInverse(double lat1, double lon1, double lat2, double lon2) {
    if (!finite(lat1, lon1) || !finite(lat2, lon2)) return {kNan, kNan};
    double s = 0, azi = 0;
    GeographicLib::Rhumb::WGS84().Inverse(lat1, lon1, lat2, lon2, s, azi);
    if (s == 0) return {0, 0};
    return {s, bearing360(azi)};
}

Position rhumbDestination(double lat, double lon, double bearing, double metres) {
    if (!finite(lat, lon) || !finite(bearing, metres)) return {kNan, kNan};
    Position p;
    GeographicLib::Rhumb::WGS84().Direct(lat, lon, bearing, metres, p.latitude, p.longitude);
    p.longitude = normalLongitude(p.longitude);
    return p;
}

LegFoot footOnLeg(double latA, double lonA, double latB, double lonB, double lat, double lon) {
    if (!finite(latA, lonA) || !finite(latB, lonB) || !finite(lat, lon))
        return {kNan, kNan, kNan, {kNan, kNan}, kNan};
    double length = 0, aziA = 0, aziB = 0;
    wgs84().Inverse(latA, lonA, latB, lonB, length, aziA, aziB);
    LegFoot out;
    out.legLengthMetres = length;
    if (length == 0) {
        const Geodesic toPosition = inverse(latA, lonA, lat, lon);
        out.crossTrackMetres = toPosition.distanceMetres;
        out.foot = {latA, lonA};
        out.legBearingDegrees = 0;
        return out;
    }
    const GeographicLib::GeodesicLine line = wgs84().Line(latA, lonA, aziA);
    double along = 0, footLat = latA, footLon = lonA, footAzi = aziA;
    double toPosition = 0, aziToPosition = 0;
    for (int step = 0; step < 50; ++step) {
        line.Position(along, footLat, footLon, footAzi);
        double azi2 = 0;
        wgs84().Inverse(footLat, footLon, lat, lon, toPosition, aziToPosition, azi2);
        if (toPosition == 0) break;
        const double angle = (aziToPosition - footAzi) * kDegree;
        const double delta = toPosition / kWalkRadiusMetres;
        // Spherical right triangle: tan(along) = tan(delta) cos(angle).
        const double walk = kWalkRadiusMetres * std::atan2(std::sin(delta) * std::cos(angle), std::cos(delta));
        along += walk;
        if (std::fabs(walk) < 1e-6) {
            line.Position(along, footLat, footLon, footAzi);
            wgs84().Inverse(footLat, footLon, lat, lon, toPosition, aziToPosition, azi2);
            break;
        }
    }
    out.alongMetres = along;
    const double side = std::sin((aziToPosition - footAzi) * kDegree);
    out.crossTrackMetres = side < 0 ? -toPosition : toPosition;
    out.foot = {footLat, normalLongitude(footLon)};
    out.legBearingDegrees = bearing360(footAzi);
    return out;
}

Nearest nearestOnLeg(double latA, double lonA, double latB, double lonB, double lat, double lon) {
    const LegFoot f = footOnLeg(latA, lonA, latB, lonB, lat, lon);
    if (!std::isfinite(f.alongMetres)) return {kNan, kNan, {kNan, kNan}};
    const double toA = distanceMetres(latA, lonA, lat, lon);
    const double toB = distanceMetres(latB, lonB, lat, lon);
    // The foot unless an end is as near (a position on an end is that end,
    // at distance 0, not a foot a few nanometres off it).
    const double footDistance = std::fabs(f.crossTrackMetres);
    if (f.alongMetres > 0 && f.alongMetres < f.legLengthMetres && footDistance < std::min(toA, toB))
        return {footDistance, f.alongMetres, f.foot};
    if (toA <= toB) return {toA, 0, {latA, lonA}};
    return {toB, f.legLengthMetres, {latB, lonB}};
}

double normalLongitude(double longitude) {
    double l = std::remainder(longitude, 360.0);
    return l >= 180.0 ? l - 360.0 : l;
}

double unwrapLongitude(double longitude, double reference) {
    if (!finite(longitude, reference)) return kNan;
    return reference + std::remainder(longitude - reference, 360.0);
}

} // namespace qov::geodesy
