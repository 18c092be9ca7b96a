#pragma once

// Small numeric helpers on positions (latitude, longitude in decimal
// degrees): the same place, a planar bearing, world pixel positions, a box
// around a point, the side of a line and a value read off a line. Distances
// and bearings between positions are in app/core/geodesy.hpp.

#include <cstdint>
#include <utility>

namespace qov::geo {

// Both coordinates within 1e-5 degrees, the longitudes compared the short
// way round (179.999999 and -179.999999 are the same place).
bool samePosition(double lat1, double lon1, double lat2, double lon2);

// 10 degrees or more apart in latitude or in longitude (the short way round).
bool positionsFarApart(double lat1, double lon1, double lat2, double lon2);

// Degrees in [0, 360) of the direction from (x1, y1) to (x2, y2) measured
// from the x axis towards y; 0 for equal points.
double planarBearingDegrees(double x1, double y1, double x2, double y2);

// a - b, plus 360 when that is negative (inputs in [0, 360)).
double angleDifferenceDegrees(double a, double b);
// Any finite angle brought into [0, 360), north as +0; NaN stays NaN.
double wrapDegrees360(double degrees);

// Web-Mercator position as a fraction of the world's width, x from the
// 180th meridian west, y from the top: (0.5, 0.5) at (0, 0). A longitude
// beyond +-180 stays beyond the world's edge; a latitude past the
// projection's limit gives a y outside [0, 1] (or no finite one at a pole):
// navgl::webMercatorWorldPoint in a world 1 wide.
std::pair<double, double> mercatorWorldFraction(double latitude, double longitude);

// Web-Mercator world pixel (x, y) at a zoom for square tiles of `tileSize`
// pixels, each cut toward zero.
std::pair<int32_t, int32_t> latLonToWorldPixel(double latitude, double longitude, int zoom, int tileSize);

struct Box {
    double west = 0, south = 0, east = 0, north = 0;
};

// A box of the given half-height and half-width (metres) around a point.
// Keeps the longitude factor of the last whole latitude it used, per thread.
Box boxAroundPoint(double longitude, double latitude, int halfHeightMetres, int halfWidthMetres);

// 1 when (px, py) lies to the right of the direction (x1, y1) -> (x2, y2)
// (x to the right, y up), -1 to the left, 0 on the line.
int findPointInRelationToVector(double x1, double y1, double x2, double y2, double px, double py);

// The value at x of the line through (x1, y1) and (x2, y2); false (and
// `value` untouched) when |x2 - x1| is not above the tolerance.
bool lineValueAtX(double x1, double y1, double x2, double y2, double x, double& value, double tolerance);

// left <= x < left + width and top <= y < top + height.
bool rectContainsPoint(int left, int top, int width, int height, int x, int y);

} // namespace qov::geo
