#pragma once

// Latitude and longitude text: parsing what a user typed in one of three
// notations, and writing degrees-and-minutes or degrees-minutes-seconds.
// Values are signed decimal degrees, north and east positive. Hemisphere
// codes: 0 north or east, 1 south or west. Parse failures throw QovException
// with the user-facing message.

#include "engine/base/export.hpp"

#include <QString>

namespace qov {

// 0 "Degrees", 1 "Deg. Min. Sec.", 2 "Deg. Min.".
QOV_EXPORT int coordinateTypeCount();
QOV_EXPORT QString coordinateTypeName(int code);

QOV_EXPORT double degreeStringToDouble(const QString& text, bool isLatitude);
QOV_EXPORT double degreeMinuteStringToDouble(const QString& degrees, const QString& minutes, int hemisphere,
                                             bool isLatitude);
QOV_EXPORT double degreeMinuteSecondStringToDouble(const QString& degrees, const QString& minutes,
                                                   const QString& seconds, int hemisphere, bool isLatitude);

// 47.5 as a latitude: 47°30.000'N (minutes only) or 47°30'0.000"N.
// A value that rounds to zero at the thousandth shown reads N or E.
QOV_EXPORT QString degreesToDegreesMinSec(double value, bool minutesOnly, bool isLatitude);
// Six decimals ("54.500000"); a value that rounds to zero has no minus sign.
QOV_EXPORT QString degreesToDecimalText(double value);

} // namespace qov
