#pragma once

// Conversions between the base units (metres, metres per second, US gallons)
// and the units a user may choose. Header-only and free of Qt, so that the
// codecs below the settings layer can use them too.
//
// "Truncated to 2 decimals" means times 100, cut toward zero to a 64-bit
// integer, divided by 100: it never rounds. The speed conversions cut by
// truncateHundredths, so that a speed whose binary value lies a hair below
// a hundredth (1.15 knots through metres per second) keeps that hundredth.

#include <cmath>
#include <cstdint>

namespace qov {

constexpr double kMetresPerStatuteMile = 1609.344;
constexpr double kMetresPerNauticalMile = 1852.0;
constexpr double kMetresPerKilometre = 1000.0;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kFeetPerMetre = 3.2808399;
constexpr double kMetresPerFathom = 1.8288;
constexpr double kLitresPerUsGallon = 3.78541;

// Speed and distance unit codes: 0 kilometres (kph), 1 statute miles (mph),
// 2 nautical miles (knots).
enum DistanceUnitCode : int32_t { kKilometres = 0, kStatuteMiles = 1, kNauticalMiles = 2 };

// Cut toward zero to `decimals` places; NaN and infinities pass unchanged.
inline double truncateDecimals(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    if (std::fabs(scaled) >= 9.2e18) return value;
    return static_cast<double>(static_cast<int64_t>(scaled)) / scale;
}
inline double truncate2(double value) { return truncateDecimals(value, 2); }

// Relative errors a figure may carry from where it comes from: a double
// after a few operations (1150 m is 1.1499999999999999 km), and the six
// significant digits the settings keep (5.96 knots comes back as
// 3.06613 m/s, that is 5.959993 knots).
constexpr double kDoubleRelativeError = 1e-12;
constexpr double kSixDigitRelativeError = 5e-6;

// Cut toward zero to `decimals` places, as truncateDecimals, except that a
// value within `relativeError` of a step (that error times the value) reads
// as that step: 1150 m reads 1.15 km, 1149.99999 m still 1.14; 0.3 (stored
// as 0.29999999999999999) reads 0.3, not 0.29. Every figure the program
// shows cut to a number of decimals (distances, speeds, heights,
// temperatures, angles, nautical miles to 2 to 5 decimals) goes through it.
// Zero has no sign; NaN and infinities pass unchanged.
inline double truncateDecimalsNear(double value, int decimals, double relativeError = kDoubleRelativeError) {
    if (!std::isfinite(value)) return value;
    const double scale = std::pow(10.0, decimals);
    const double steps = value * scale;
    const double nearest = std::round(steps);
    if (std::fabs(steps - nearest) <= std::fabs(steps) * relativeError) return nearest / scale + 0.0;
    return truncateDecimals(value, decimals) + 0.0;
}

// truncateDecimalsNear to hundredths.
inline double truncateHundredths(double value, double relativeError = kDoubleRelativeError) {
    return truncateDecimalsNear(value, 2, relativeError);
}

inline double metresToKilometres(double m) { return truncateHundredths(m / kMetresPerKilometre); }
inline double metresToMiles(double m) { return truncateHundredths(m / kMetresPerStatuteMile); }
inline double metresToNauticalMiles(double m) { return truncateHundredths(m / kMetresPerNauticalMile); }
// Precision 2, 3 or 4 decimals; 5 for any other precision; cut by
// truncateDecimalsNear.
inline double metresToNauticalMilesTruncated(double m, int precision) {
    const int decimals = (precision >= 2 && precision <= 4) ? precision : 5;
    return truncateDecimalsNear(m / kMetresPerNauticalMile, decimals);
}
inline double metresToFeet(double m) { return m * kFeetPerMetre; }
inline double feetToMetres(double ft) { return ft / kFeetPerMetre; }
inline double metresToFathoms(double m) { return m / kMetresPerFathom; }
inline double fathomsToMetres(double fathoms) { return fathoms * kMetresPerFathom; }
inline float centimetresToMetres(float cm) {
    const float m = cm / 100.0f;
    if (!std::isfinite(m)) return m;
    return static_cast<float>(static_cast<int64_t>(m * 100.0f)) / 100.0f;
}

inline double metresPerSecondToKph(double v) {
    return truncateHundredths(v * kSecondsPerHour / kMetresPerKilometre);
}
inline double metresPerSecondToMph(double v) {
    return truncateHundredths(v * kSecondsPerHour / kMetresPerStatuteMile);
}
inline double metresPerSecondToKnots(double v) {
    return truncateHundredths(v * kSecondsPerHour / kMetresPerNauticalMile);
}
inline double kphToMetresPerSecond(double v) { return v * kMetresPerKilometre / kSecondsPerHour; }
inline double kmhToMetresPerSecond(double v) { return kphToMetresPerSecond(v); }
inline double knotsToMetresPerSecond(double v) { return v * kMetresPerNauticalMile / kSecondsPerHour; }

// Metres in one unit of distance: 1000, 1609.344 or 1852; 0 for another code.
inline double metresPerDistanceUnit(int unit) {
    switch (unit) {
    case kKilometres: return kMetresPerKilometre;
    case kStatuteMiles: return kMetresPerStatuteMile;
    case kNauticalMiles: return kMetresPerNauticalMile;
    default: return 0.0;
    }
}
// Speed in the user's unit to metres per second; 0 for another code.
inline double speedToMetresPerSecond(double v, int unit) {
    return v * metresPerDistanceUnit(unit) / kSecondsPerHour;
}
// Metres to km, statute or nautical miles, truncateHundredths; NaN for another code.
inline double metresToDistanceUnit(double m, int unit) {
    const double per = metresPerDistanceUnit(unit);
    if (per == 0.0) return std::nan("");
    return truncateHundredths(m / per);
}

inline double litresToGallons(double l) { return l / kLitresPerUsGallon; }
inline double gallonsToLitres(double gal) { return gal * kLitresPerUsGallon; }

} // namespace qov
