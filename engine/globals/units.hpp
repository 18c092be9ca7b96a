#pragma once

// Engine units and value conversion: the user's unit choices as seven unit
// codes, distance and weather conversions, and the short number texts of chart
// labels. Values are single-precision floats.
//
// Distance codes: 0 foot "ft", 1 metre "m", 2 fathom "ftm", 3 kilometre "km",
// 4 statute mile "mi", 5 nautical mile "NM".
// Temperature: 0 Kelvin, 1 Fahrenheit, 2 Celsius. Speed: 0 m/s, 1 mph, 2 km/h,
// 3 knots. Pressure: 0 Pa, 1 hPa, 2 mmHg, 3 inHg. Precipitation: 0 kg/m²,
// 1 inches, 2 mm.
//
// Invalid codes are reported as one-line diagnostics on standard error and the
// value is left unchanged; nothing here throws.
//
// Thread safety: the unit codes are std::atomic values written on the GUI
// thread and read anywhere; every function may be called from any thread.

#include "engine/base/export.hpp"

#include <cstdint>
#include <string>

namespace navgl {

QOV_EXPORT void setHeightUnit(int32_t code);      // 0..2, default 1
QOV_EXPORT void setDepthUnit(int32_t code);       // 0..2, default 1
QOV_EXPORT void setLengthUnit(int32_t code);      // 3..5, default 3
QOV_EXPORT void setTemperatureUnit(int32_t code); // unchecked, default 2
QOV_EXPORT void setSpeedUnit(int32_t code);       // unchecked, default 2
QOV_EXPORT void setPressureUnit(int32_t code);    // unchecked, default 1
QOV_EXPORT void setPrecipitationUnit(int32_t code); // unchecked, default 2
QOV_EXPORT int32_t getHeightUnit();
QOV_EXPORT int32_t getDepthUnit();
QOV_EXPORT int32_t getLengthUnit();

QOV_EXPORT float convertFromFeet(float value, int32_t outputCode);
QOV_EXPORT float convertFromMetre(float value, int32_t outputCode);
QOV_EXPORT float convertFromFathom(float value, int32_t outputCode);
QOV_EXPORT float convertFromKilometre(float value, int32_t outputCode);
QOV_EXPORT float convertFromMile(float value, int32_t outputCode);
QOV_EXPORT float convertFromNauticalMile(float value, int32_t outputCode);
QOV_EXPORT float convertValueToUnit(float value, int32_t inputCode, int32_t outputCode);

// kind 0: to the height unit; 1: depth offset subtracted, to the height unit;
// 2: depth offset added, to the depth unit; 3: to the length unit.
QOV_EXPORT float convertToCurrentUnit(float value, int32_t inputCode, int32_t kind);

// Text conversions: the text's leading number (divided by `divisor` unless it
// is 1) converted to the current unit and formatted with formatCompactNumber,
// a depth (kind 2) with formatDepthNumber. A text that does not begin with a
// number comes back unchanged.
QOV_EXPORT std::string convertTextToCurrentUnit(const std::string& metres, int32_t kind, int32_t divisor);
QOV_EXPORT std::string kelvinTextToCurrentUnit(const std::string& kelvin, int32_t divisor);
// Degrees Fahrenheit plus 41, to the temperature unit.
QOV_EXPORT std::string offsetFahrenheitTextToCurrentUnit(const std::string& text);
QOV_EXPORT std::string windSpeedTextToCurrentUnit(const std::string& metresPerSecond, int32_t divisor);
QOV_EXPORT std::string pressureTextToCurrentUnit(const std::string& pascals, int32_t divisor);
QOV_EXPORT std::string precipitationTextToCurrentUnit(const std::string& kgPerSquareMetre, int32_t divisor);

// Short display text: 12.0 -> "12", 12.34 -> "12.3", 0.05 -> "0.05",
// 0.0042 -> "0.004", 0.000001 -> "0", -2.5 -> "-2.5", -0.7 -> "-0.7".
// Always '.' as the decimal separator.
QOV_EXPORT std::string formatCompactNumber(float value);
// A depth as a chart prints it, with one precision in every depth unit: to
// the nearest tenth, a whole number without ".0", never "-0" (12.04 -> "12",
// 12.96 -> "13", 4.46 -> "4.5", -0.03 -> "0", -0.35 -> "-0.4"). Whether a
// sounding dries is the sign of its depth, not of this text.
QOV_EXPORT std::string formatDepthNumber(float value);
QOV_EXPORT std::string unitAbbreviation(int32_t distanceCode); // "" for unknown codes
// The text's leading number (after white space), or `fallback`.
QOV_EXPORT float parseFloatOr(const std::string& text, float fallback);

} // namespace navgl
