#pragma once

// Independent figures for the route-guidance tests from GeographicLib's
// geodesic solver on the WGS84 ellipsoid (C. F. F. Karney, "Algorithms for
// geodesics", J. Geodesy 87, 2013): distances, destinations, rhumb-line
// bearings, points along a leg, and the point of a geodesic leg nearest to a
// position found by searching the leg itself.

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>
#include <GeographicLib/Rhumb.hpp>

#include <cmath>

namespace geodesicoracle {

inline const GeographicLib::Geodesic& wgs84() { return GeographicLib::Geodesic::WGS84(); }

inline double distance(double lat1, double lon1, double lat2, double lon2) {
    double s = 0;
    wgs84().Inverse(lat1, lon1, lat2, lon2, s);
    return s;
}

struct Position {
    double latitude = 0, longitude = 0, azimuth = 0; // azimuth of travel on arrival
};

inline Position destination(double lat, double lon, double azimuthDegrees, double metres) {
    Position p;
    wgs84().Direct(lat, lon, azimuthDegrees, metres, p.latitude, p.longitude, p.azimuth);
    return p;
}

// The constant bearing of the rhumb line, in [0, 360).
inline double rhumbBearing(double lat1, double lon1, double lat2, double lon2) {
    double s = 0, azimuth = 0;
    GeographicLib::Rhumb::WGS84().Inverse(lat1, lon1, lat2, lon2, s, azimuth);
    return azimuth < 0 ? azimuth + 360 : azimuth;
}

// The initial bearing of the geodesic, in [0, 360).
inline double bearing(double lat1, double lon1, double lat2, double lon2) {
    double s = 0, azimuth1 = 0, azimuth2 = 0;
    wgs84().Inverse(lat1, lon1, lat2, lon2, s, azimuth1, azimuth2);
    return azimuth1 < 0 ? azimuth1 + 360 : azimuth1;
}

// The point `fraction` of the way along the geodesic from A to B, with the
// leg's direction there.
inline Position alongLeg(double latA, double lonA, double latB, double lonB, double fraction) {
    double length = 0, azimuth = 0, azimuthB = 0;
    wgs84().Inverse(latA, lonA, latB, lonB, length, azimuth, azimuthB);
    return destination(latA, lonA, azimuth, fraction * length);
}

struct Foot {
    double distanceMetres = 0; // from the position to the foot
    double alongMetres = 0;    // from the leg's start to the foot
    double latitude = 0, longitude = 0;
};

// The point of the geodesic from A to B nearest to P: a golden-section
// search of the distance from P over the leg, which has one minimum for a
// position near the leg.
inline Foot nearestOnLeg(double latA, double lonA, double latB, double lonB, double lat, double lon) {
    double length = 0, azimuth = 0, azimuthB = 0;
    wgs84().Inverse(latA, lonA, latB, lonB, length, azimuth, azimuthB);
    const GeographicLib::GeodesicLine line = wgs84().Line(latA, lonA, azimuth);
    auto at = [&](double s) {
        Foot f;
        f.alongMetres = s;
        line.Position(s, f.latitude, f.longitude);
        f.distanceMetres = distance(lat, lon, f.latitude, f.longitude);
        return f;
    };
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double lo = 0, hi = length;
    double x1 = hi - golden * (hi - lo), x2 = lo + golden * (hi - lo);
    Foot f1 = at(x1), f2 = at(x2);
    while (hi - lo > 1e-6) {
        if (f1.distanceMetres < f2.distanceMetres) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - golden * (hi - lo);
            f1 = at(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + golden * (hi - lo);
            f2 = at(x2);
        }
    }
    Foot best = at((lo + hi) / 2);
    for (const Foot& end : {at(0), at(length)})
        if (end.distanceMetres < best.distanceMetres) best = end;
    return best;
}

} // namespace geodesicoracle
