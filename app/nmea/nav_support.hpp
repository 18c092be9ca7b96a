#pragma once

// Unit conversions, distances and text helpers used by the NMEA and AIS code:
// the core's unit conversions and geographic helpers, and texts as plain
// strings so that the codec needs no Qt.

#include "app/core/unit_conversions.hpp"
#include "engine/base/export.hpp"

#include <cstdint>
#include <string>

namespace nmea {

// The application core's unit conversions.
using qov::fathomsToMetres;
using qov::feetToMetres;
using qov::kmhToMetresPerSecond;
using qov::knotsToMetresPerSecond;

// True when both coordinate differences are at most 1e-5 degrees.
QOV_EXPORT bool samePosition(double lat1, double lon1, double lat2, double lon2);

// Flat-earth distance in metres (degrees in).
QOV_EXPORT double distanceMetres(double lat1, double lon1, double lat2, double lon2);

// Bearing in [0, 360) from north between the two positions' Web Mercator
// coordinates; 0 when both are equal.
QOV_EXPORT double mercatorBearingDegrees(double lat1, double lon1, double lat2, double lon2);

// Degrees truncated towards zero to hundredths, shortest form of up to six
// significant digits, then the degree sign (UTF-8).
QOV_EXPORT std::string formatDegrees(double degrees);

// "hh:mm:ss", each part at least two digits; negative durations count as 0.
QOV_EXPORT std::string formatDurationHms(int64_t milliseconds);

} // namespace nmea
