#pragma once

// Unit conversions and text helpers used by the NMEA and AIS code: the core's
// unit conversions, the same-place test, and texts as plain strings so that
// the codec needs no Qt. Distances and bearings come from app/core/geodesy.hpp.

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

// Degrees truncated towards zero to hundredths (qov::truncateHundredths: 0.29,
// stored as 0.28999999999999998, reads 0.29), shortest form of up to six
// significant digits, then the degree sign (UTF-8).
QOV_EXPORT std::string formatDegrees(double degrees);

// "hh:mm:ss", each part at least two digits; negative durations count as 0.
QOV_EXPORT std::string formatDurationHms(int64_t milliseconds);

} // namespace nmea
