#include "app/core/geodesy.hpp"

#include "engine/base/web_mercator.hpp"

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

} // namespace

double wrapDegrees360(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    // -1e-17 + 360 rounds to 360; -0 (of -0 or -360) would read "-0".
    return d >= 360.0 || d == 0.0 ? 0.0 : d;
}

Geodesic inverse(double lat1, double lon1, double lat2, double lon2) {
    if (!finite(lat1, lon1) || !finite(lat2, lon2)) return {kNan, kNan, kNan};
    double s = 0, azi1 = 0, azi2 = 0;
    wgs84().Inverse(lat1, lon1, lat2, lon2, s, azi1, azi2);
    if (s == 0) return {0, 0, 0};
    return {s, wrapDegrees360(azi1), wrapDegrees360(azi2)};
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
    return {s, wrapDegrees360(azi)};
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
    out.legBearingDegrees = wrapDegrees360(footAzi);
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

namespace {

// Web-Mercator world coordinates (the map's width is 1), the latitude held
// short of the poles where the projection has no finite value.
using WorldPoint = navgl::geometry::point<double>;
WorldPoint world(double lat, double lon) {
    const double limited = std::max(-89.999, std::min(89.999, lat));
    return navgl::webMercatorWorldPoint(limited, lon, 1.0);
}

// Splits the geodesic between s0 and s1 (metres from its start) until its
// middle is within the tolerance of the chord; appends the points after s0
// up to and including s1.
void appendGeodesicPart(const GeographicLib::GeodesicLine& line, double lonShift, double s0, const Position& p0,
                        double s1, const Position& p1, double tolerance, int depth, std::vector<Position>& out) {
    const double sm = (s0 + s1) / 2;
    Position pm;
    double azi = 0, unused = 0;
    line.GenPosition(false, sm,
                     GeographicLib::GeodesicLine::LATITUDE | GeographicLib::GeodesicLine::LONGITUDE |
                         GeographicLib::GeodesicLine::LONG_UNROLL,
                     pm.latitude, pm.longitude, azi, unused, unused, unused, unused, unused);
    pm.longitude += lonShift;
    const WorldPoint a = world(p0.latitude, p0.longitude), b = world(p1.latitude, p1.longitude),
                     m = world(pm.latitude, pm.longitude);
    // How far the geodesic's middle lies from the chord (the map's scale
    // changes along a leg, so not from the chord's own middle).
    const double cx = b.x - a.x, cy = b.y - a.y, chord2 = cx * cx + cy * cy;
    double t = chord2 > 0 ? ((m.x - a.x) * cx + (m.y - a.y) * cy) / chord2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    const double dx = m.x - (a.x + t * cx), dy = m.y - (a.y + t * cy);
    if (depth < 24 && dx * dx + dy * dy > tolerance * tolerance) {
        appendGeodesicPart(line, lonShift, s0, p0, sm, pm, tolerance, depth + 1, out);
        appendGeodesicPart(line, lonShift, sm, pm, s1, p1, tolerance, depth + 1, out);
        return;
    }
    out.push_back(p1);
}

} // namespace

bool chordWithinTolerance(double latA, double lonA, double latB, double lonB, double toleranceWorld) {
    // The geodesic's bearing turns by at most tan(latitude) / R a metre, so
    // it leaves the straight line on the map by at most
    // length^2 tan(latitude) / (8 R) metres; doubled here for the ellipsoid
    // and the map's scale along the leg, with the length over-estimated
    // (degrees of longitude counted as of latitude). No geodesic is solved:
    // the many short legs of a long route cost a sine and a cosine each.
    const double highest = std::min(89.0, std::max(std::fabs(latA), std::fabs(latB))) * kDegree;
    const double sine = std::sin(highest), cosine = std::cos(highest);
    const double roughMetres = 111319.5 * std::hypot(latB - latA, std::remainder(lonB - lonA, 360.0));
    if (!(roughMetres < 200000.0)) return false;
    const double bendMetres = roughMetres * roughMetres * sine / (4.0 * kWalkRadiusMetres);
    return bendMetres < toleranceWorld * navgl::EARTH_CIRCUMFERENCE_M * cosine * cosine;
}

std::vector<Position> drawnGeodesic(double latA, double lonA, double latB, double lonB, double toleranceWorld) {
    std::vector<Position> out;
    if (!finite(latA, lonA) || !finite(latB, lonB)) return out;
    const Position a{latA, lonA};
    out.push_back(a);
    const Position b{latB, unwrapLongitude(lonB, lonA)};
    const double tolerance = std::max(toleranceWorld, 1e-12);
    if (chordWithinTolerance(latA, lonA, latB, b.longitude, tolerance)) {
        out.push_back(b);
        return out;
    }
    const GeographicLib::GeodesicLine line =
        wgs84().InverseLine(latA, lonA, latB, lonB,
                            GeographicLib::Geodesic::LATITUDE | GeographicLib::Geodesic::LONGITUDE |
                                GeographicLib::Geodesic::DISTANCE_IN);
    const double length = line.Distance();
    if (!(length > 0)) {
        out.push_back(b);
        return out;
    }
    // The unrolled longitudes run on from the line's own start.
    double startLat = 0, startLon = 0, azi = 0, unused = 0;
    line.GenPosition(false, 0.0,
                     GeographicLib::GeodesicLine::LATITUDE | GeographicLib::GeodesicLine::LONGITUDE |
                         GeographicLib::GeodesicLine::LONG_UNROLL,
                     startLat, startLon, azi, unused, unused, unused, unused, unused);
    const double lonShift = lonA - startLon;
    // A long leg, or one across the equator (where its bend on the map
    // turns the other way), in quarters first: the test at a chord's middle
    // alone could miss a bend that is not there, an S or a leg over a pole.
    const int parts = (length > 500000.0 || (latA < 0) != (latB < 0)) ? 4 : 1;
    Position previous = a;
    double sPrevious = 0;
    for (int q = 1; q <= parts; ++q) {
        const double s = length * q / parts;
        Position p;
        line.GenPosition(false, s,
                         GeographicLib::GeodesicLine::LATITUDE | GeographicLib::GeodesicLine::LONGITUDE |
                             GeographicLib::GeodesicLine::LONG_UNROLL,
                         p.latitude, p.longitude, azi, unused, unused, unused, unused, unused);
        p.longitude += lonShift;
        // B as given, on the world copy where the line arrives.
        if (q == parts) p = {latB, unwrapLongitude(lonB, p.longitude)};
        appendGeodesicPart(line, lonShift, sPrevious, previous, s, p, tolerance, 0, out);
        previous = p;
        sPrevious = s;
    }
    return out;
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
