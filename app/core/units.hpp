#pragma once

// Unit names, number, speed, fuel, duration and date text. Numbers are
// written in the C locale whatever the process locale is; display values are
// truncated, never rounded. Unknown unit codes give empty names, never errors.

#include "app/core/unit_conversions.hpp"
#include "engine/base/export.hpp"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qov {

// Speed units (following the distance unit): "kph", "mph", "knots".
QOV_EXPORT QString speedUnitName(int unit);
QOV_EXPORT bool isValidSpeedUnit(int unit);
// v in m/s in the unit, truncated to 2 decimals, 'f' 2 ("12.50"); a speed
// within its stored form's error of a hundredth reads as that hundredth
// (the default 1.28611 m/s reads 2.50 knots); empty for another code. Every
// speed the program shows is written by it.
QOV_EXPORT QString formatSpeed(double metresPerSecond, int unit);

// Fuel units: 0 "Liters", 1 "Gallons" (US).
QOV_EXPORT bool isValidFuelUnit(int unit);
QOV_EXPORT QString fuelUnitName(int unit);
QOV_EXPORT QString fuelRateUnitName(int unit);
QOV_EXPORT QStringList fuelUnitNames();
// Gallons per hour in the unit (litres for 0), 'f' 2.
QOV_EXPORT QString formatFuelRate(double gallonsPerHour, int unit);

// Colour schemes: 0 "Light", 1 "Dark".
QOV_EXPORT int colourSchemeCount();
QOV_EXPORT bool isValidColourScheme(int scheme);
QOV_EXPORT QString colourSchemeName(int scheme);

// "1:" and the denominator cut toward zero; empty for NaN.
QOV_EXPORT QString scaleText(float denominator);

// The angle truncated to 2 decimals by truncateHundredths, 'g' 6, and the
// degree sign.
QOV_EXPORT QString formatDegrees(double degrees);
// The bearing part of a label that gives a geodesic's initial bearing:
// formatDegrees(bearing) and the suffix, then, where the rhumb-line bearing
// (the one an autopilot steers) lies a degree or more from it the short way
// round, " great circle, rhumb " and that bearing with the suffix: "54.31°
// great circle, rhumb 88.29°". Closer bearings are one course to steer and
// give the first part alone ("47.56° M"), as does a NaN bearing.
QOV_EXPORT QString bearingPairText(double geodesicBearing, double rhumbBearing, const QString& suffix);

// `value` with `decimals` places, 'f' as QString::number rounds it ("1.23");
// a value that rounds to zero reads "0.00", never "-0.00". NaN and
// infinities as QString::number writes them. Every fixed-decimal number the
// application shows (depths, heights, speeds, tide tables and axes) is
// written by it.
QOV_EXPORT QString fixedText(double value, int decimals);

// A value for an entry field: rounded half away from zero to `decimals`
// places, written without an exponent and without trailing zeros (9.8,
// 164, 0.05; never "-0"); NaN and infinities as QString::number writes them.
QOV_EXPORT QString roundedEntryText(double value, int decimals);

// Time and date; "local" is the computer's time zone.
// Whether an ISO 8601 date and time names its zone: "Z", or an offset such
// as "+10:30" or "-03:30" after the date. A reader of times that are UTC
// unless they say otherwise appends "Z" to one that does not.
QOV_EXPORT bool isoDateTimeHasZone(const QString& text);
// An ISO 8601 date and time ("2024-06-01T12:00:00", with a fraction of the
// second, "Z" or an offset) as the instant it names, invalid when it is
// none; one without a zone is UTC. A leap second ("23:59:60Z") is read as
// the last second of its minute (see the definition for why).
QOV_EXPORT QDateTime isoDateTimeInstant(const QString& text);
QOV_EXPORT QString msecsToIsoDateTime(int64_t ms);
QOV_EXPORT QString formatIsoLocalTime(int64_t ms);
QOV_EXPORT QString formatDateYmd(int64_t ms);
QOV_EXPORT QString currentDateTimeText();
// Qt's default text form of a date and time ("Tue Dec 29 06:21:45 2026"),
// its day and month names English under any locale.
QOV_EXPORT QString textDateTime(const QDateTime& t);

struct UtcDateTimeParts {
    int32_t day = 0;
    int32_t month = 0;
    int32_t year = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};
QOV_EXPORT void currentUtcDateTimeParts(UtcDateTimeParts& parts);

// "hh:mm:ss", each field at least two digits; hours are not limited.
QOV_EXPORT QString formatDurationHms(uint64_t ms);
// Absolute: the local date and time of now + seconds, short locale format.
// Otherwise "42 min" or "2 hr 5 min".
QOV_EXPORT QString formatEta(int64_t seconds, bool absolute);

} // namespace qov
