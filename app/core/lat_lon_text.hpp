#pragma once

// Latitude and longitude text: parsing what a user typed in one of three
// notations, and writing degrees-and-minutes or degrees-minutes-seconds.
// Values are signed decimal degrees, north and east positive. Hemisphere
// codes: 0 north or east, 1 south or west. Parse failures throw QovException
// with the user-facing message.

#include "engine/base/export.hpp"

#include <QString>

#include <optional>

namespace qov {

// 0 "Degrees", 1 "Deg. Min. Sec.", 2 "Deg. Min.".
QOV_EXPORT int coordinateTypeCount();
QOV_EXPORT QString coordinateTypeName(int code);

QOV_EXPORT double degreeStringToDouble(const QString& text, bool isLatitude);
QOV_EXPORT double degreeMinuteStringToDouble(const QString& degrees, const QString& minutes, int hemisphere,
                                             bool isLatitude);
QOV_EXPORT double degreeMinuteSecondStringToDouble(const QString& degrees, const QString& minutes,
                                                   const QString& seconds, int hemisphere, bool isLatitude);

// The magnitude of an angle in degrees, rounded once at `decimals` places
// of its last field (the minutes, or with seconds the seconds) and split
// into whole degrees, whole minutes (0 without seconds) and that last field
// in units of 10^-decimals: a last field that rounds up to 60 carries into
// the minutes, and minutes that reach 60 into the degrees (10.9999999
// with seconds at 3 places: 11, 0, 0). Nothing for a value that is not
// finite or too large to count (|value| of 10^9 degrees or more) or
// decimals outside 0..6.
struct SexagesimalParts {
    long long degrees = 0;
    long long minutes = 0;
    long long lastFieldUnits = 0;
    // Whether every field is 0 (no hemisphere of its own).
    bool isZero() const { return degrees == 0 && minutes == 0 && lastFieldUnits == 0; }
};
QOV_EXPORT std::optional<SexagesimalParts> splitDegrees(double value, bool withSeconds, int decimals);

// 47.5 as a latitude: 47°30.000'N (minutes only) or 47°30'0.000"N, the
// last field rounded at its third place with the carry (splitDegrees):
// 10.9999999 reads 11°0'0.000"N. A value that rounds to zero at the
// thousandth shown reads N or E; empty for a value splitDegrees refuses.
QOV_EXPORT QString degreesToDegreesMinSec(double value, bool minutesOnly, bool isLatitude);
// Six decimals ("54.500000"); a value that rounds to zero has no minus sign.
QOV_EXPORT QString degreesToDecimalText(double value);

} // namespace qov
