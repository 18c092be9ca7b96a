#pragma once

// Distances, bearings, destinations and the foot of a position on a leg, on
// the WGS84 ellipsoid, through GeographicLib (C. F. F. Karney, "Algorithms
// for geodesics", J. Geodesy 87, 2013). Every distance and bearing the
// program shows, records or sends comes from here.
//
// Positions are latitude and longitude in decimal degrees; longitudes may lie
// anywhere (179.5 and -180.5 are the same meridian) and every pair is taken
// the short way round, across the 180th meridian where that is shorter.
// Bearings are degrees clockwise from true north in [0, 360). NaN in: NaN out.

#include <cstdint>
#include <vector>

namespace qov::geodesy {

struct Position {
    double latitude = 0;
    double longitude = 0;
};

// The geodesic between two positions.
struct Geodesic {
    double distanceMetres = 0;
    double initialBearingDegrees = 0; // at the first position
    double finalBearingDegrees = 0;   // at the second, the direction of travel
};
Geodesic inverse(double lat1, double lon1, double lat2, double lon2);

double distanceMetres(double lat1, double lon1, double lat2, double lon2);

// Faster than anything on the water (about 290 knots): a fix further from
// the one before it than this allows in the time between them is a jump of
// the receiver, not a move of the boat. A step of no time is never a jump.
constexpr double kReceiverJumpMetresPerSecond = 150.0;
inline bool isReceiverJump(double metres, int64_t stepMilliseconds) {
    return stepMilliseconds > 0 && metres > kReceiverJumpMetresPerSecond * double(stepMilliseconds) / 1000.0;
}
// Any finite angle brought into [0, 360), north as +0; NaN stays NaN.
double wrapDegrees360(double degrees);
// The initial bearing of the geodesic; 0 for equal positions.
double bearingDegrees(double lat1, double lon1, double lat2, double lon2);

// The position `metres` along the geodesic leaving at `bearingDegrees`, its
// longitude in [-180, 180).
Position destination(double lat, double lon, double bearingDegrees, double metres);

// The rhumb line (loxodrome) between two positions: constant bearing.
struct Rhumb {
    double distanceMetres = 0;
    double bearingDegrees = 0;
};
Rhumb rhumbInverse(double lat1, double lon1, double lat2, double lon2);
Position rhumbDestination(double lat, double lon, double bearingDegrees, double metres);

// A position against the geodesic leg from A to B, the leg taken the short
// way round.
struct LegFoot {
    double legLengthMetres = 0;
    // From A to the foot of the perpendicular from the position to the
    // geodesic through A and B; negative before A, past legLengthMetres
    // beyond B.
    double alongMetres = 0;
    // Geodesic distance from the foot to the position; positive when the
    // position lies to the right of the direction of travel A -> B.
    double crossTrackMetres = 0;
    Position foot;              // the foot itself
    double legBearingDegrees = 0; // the leg's direction at the foot
};
// The foot by the method of Baselga and Martinez-Llario ("Intersection and
// point-to-line solutions for geodesics on the ellipsoid", Stud. Geophys.
// Geod. 62, 2018): the geodesic's start walked along it by the spherical
// along-track distance until the walk falls below a micrometre. A leg of
// zero length gives A as the foot.
LegFoot footOnLeg(double latA, double lonA, double latB, double lonB, double lat, double lon);

// The point of the leg A-B nearest to the position: the foot when it falls
// within the leg and no end is as near, else the nearer end (exactly A or
// B; a position on an end is at distance 0).
struct Nearest {
    double distanceMetres = 0; // from the position
    double alongMetres = 0;    // from A, in [0, leg length]
    Position point;
};
Nearest nearestOnLeg(double latA, double lonA, double latB, double lonB, double lat, double lon);

// The geodesic from A to B as points for drawing it on a Web-Mercator map:
// no point of the geodesic lies further than `toleranceWorld` (a fraction of
// the map's width; a pixel at zoom z is 1 / (tile size * 2^z)) from the
// straight chords between consecutive points, as the map draws them. Starts
// with A as given and ends with B; every longitude follows on from the one
// before (across the 180th meridian beyond +-180, the short way). Latitudes
// are not cut: points beyond the map's limit are the caller's to mark.
std::vector<Position> drawnGeodesic(double latA, double lonA, double latB, double lonB, double toleranceWorld);
// True when the straight chord from A to B on the map is sure to stay
// within `toleranceWorld` of the geodesic (a short leg): drawnGeodesic
// gives A and B alone then. A quick bound, no geodesic solved.
bool chordWithinTolerance(double latA, double lonA, double latB, double lonB, double toleranceWorld);

// `longitude` moved by whole turns to within 180 degrees of `reference`
// (the one across 180 degrees, for drawing a line the short way on the
// map's world copies).
double unwrapLongitude(double longitude, double reference);
// The same meridian as `longitude`, in [-180, 180).
double normalLongitude(double longitude);

} // namespace qov::geodesy
