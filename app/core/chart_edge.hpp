#pragma once

// Where the chart ends: the chart (Web Mercator) shows latitudes up to
// navgl::LATITUDE_MAX (85.0511 degrees) north and south. A position beyond
// (a waypoint, an AIS target, the boat, an anchor) is drawn at the edge on
// its side, while everything measured from it keeps the true position.

#include "engine/base/latlng.hpp"

#include <cmath>

namespace qov {

inline bool isBeyondTheChart(double latitude) { return std::fabs(latitude) > navgl::LATITUDE_MAX; }

// The latitude the map shows a position at: its own on the chart, the
// chart's edge on its side beyond it. The edge is taken cut to hundredths of
// a degree (85.05), a latitude the chart still shows and the map can centre
// on.
inline double latitudeOnTheChart(double latitude) {
    if (!isBeyondTheChart(latitude)) return latitude;
    const double edge = std::floor(navgl::LATITUDE_MAX * 100) / 100;
    return std::copysign(edge, latitude);
}

} // namespace qov
