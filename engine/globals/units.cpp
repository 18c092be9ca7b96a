/*
 * Converts distances and weather values to the user's chosen units and writes them as short label
 * texts. A text conversion reads the leading number, divides it, passes it to a converter that
 * loads the chosen unit code, and formats the result. Distances go through one factor table
 * indexed by input and output code; the weather converters switch on their own code. The codes are
 * independent atomics, so a change affects later conversions only, and texts already made must be
 * made again.
 */
#include "engine/globals/units.hpp"
#include "engine/globals/testing.hpp"

#include "engine/globals/chart_settings.hpp"
#include "engine/globals/leading_number.hpp"

#include "engine/base/number_format.hpp"

#include <atomic>
#include <cmath>
#include <iostream>

namespace navgl {

namespace {

// These start-up codes are repeated in resetUnitsForTesting(); change both together.
std::atomic<int32_t> heightUnit{1};
std::atomic<int32_t> depthUnit{1};
std::atomic<int32_t> lengthUnit{3};
std::atomic<int32_t> temperatureUnit{2};
std::atomic<int32_t> speedUnit{2};
std::atomic<int32_t> pressureUnit{1};
std::atomic<int32_t> precipitationUnit{2};

void diagnostic(const std::string& text) {
    std::cerr.write(text.data(), std::streamsize(text.size()));
    std::cerr.flush();
}

std::string codeText(int32_t code) {
    return util::formatInteger(int64_t(code));
}

void unhandledOutput(int32_t code, const char* where) {
    diagnostic("Unhandled outputType " + codeText(code) + where + "\n");
}

// One cell of the distance table: unchanged, a whole-number factor applied in
// single precision, or a factor applied in double precision.
struct DistanceFactor {
    // Same returns the value untouched, Single multiplies as float, and Double multiplies as
    // double and rounds once to float at the end.
    enum Kind { Same, Single, Double } kind;
    double factor;
};

// The 1.0 is a placeholder, as a Same cell returns before its factor is read.
constexpr DistanceFactor S{DistanceFactor::Same, 1.0};
// Meant for whole factors such as 5280 or 1852, which a float holds exactly, so narrowing the
// factor loses nothing.
constexpr DistanceFactor f1(double v) { return {DistanceFactor::Single, v}; }
constexpr DistanceFactor fd(double v) { return {DistanceFactor::Double, v}; }

// The row is the input code and the column the output code: 10 fathoms to metres takes row 2,
// column 1 and gives 18.288. The two directions of a pair are separate rounded constants, so a
// round trip can drift: 6 ft becomes 0.99996 ftm, then 5.99976 ft.
constexpr DistanceFactor distanceTable[6][6] = {
    // to: ft, m, ftm, km, mi, NM
    {S, fd(0.3048), fd(0.16666), fd(0.0003048), fd(0.000189394), fd(0.000164579)},             // ft
    {fd(3.28084), S, fd(0.54681), fd(0.001), fd(0.000621371), fd(0.000539957)},                // m
    {f1(6), fd(1.8288), S, fd(0.0018288), fd(0.00113636364), fd(0.000987473002)},              // ftm
    {fd(3280.84), f1(1000), fd(546.806649), S, fd(0.621371), fd(0.539957)},                    // km
    {f1(5280), fd(1609.34), f1(880), fd(1.60934), S, fd(0.868976)},                            // mi
    {fd(6076.12), f1(1852), fd(1012.68591), fd(1.852), fd(1.15078), S},                        // NM
};

// Indexed by input code, in the same order as the table rows.
constexpr const char* distanceFunctionNames[6] = {
    "in convertFromFeet",      "in convertFromMetre", "in convertFromFathom",
    "in convertFromKilometre", "in convertFromMile",  "in convertFromNauticalMile",
};

float scaleDouble(float value, double factor) {
    return float(double(value) * factor);
}

// `from` is not checked here and must be 0 to 5: the named converters pass constants and
// convertValueToUnit() tests it first. A bad output code is reported and the value comes back
// unconverted.
float convertDistance(int from, float value, int32_t outputCode) {
    if (outputCode < 0 || outputCode > 5) {
        unhandledOutput(outputCode, distanceFunctionNames[from]);
        return value;
    }
    const DistanceFactor& cell = distanceTable[from][outputCode];
    switch (cell.kind) {
    case DistanceFactor::Same:
        return value;
    case DistanceFactor::Single:
        return value * float(cell.factor);
    case DistanceFactor::Double:
        break;
    }
    return scaleDouble(value, cell.factor);
}

// Both bounds are inclusive, and a rejected code leaves the earlier choice in force. This keeps
// the height, depth and length codes inside the distance table's columns.
void setChecked(std::atomic<int32_t>& unit, int32_t code, int32_t low, int32_t high, const char* name) {
    if (code < low || code > high) {
        diagnostic(std::string("Invalid unit type passed in ") + name + "." + codeText(code));
        return;
    }
    unit.store(code);
}

// Converts the leading number of `text` (divided by `divisor` unless it is 1)
// with `convert` and formats the result; a text without a number comes back
// unchanged. One that spells a value no unit can write ("nan", "inf") gives
// nothing, so that a label's unit goes with it (not "nanft").
template <class Convert>
std::string convertText(const std::string& text, int32_t divisor, Convert convert,
                        std::string (*format)(float) = formatCompactNumber) {
    // The spelled reader tells "nan" from a text without a number: "abc" comes back as it is,
    // while "nan" is read, fails the finite test and gives an empty text.
    const auto read = globals_detail::readLeadingFloatSpelled(text);
    if (!read) return text;
    if (!std::isfinite(*read)) return {};
    float value = *read;
    // For example "1234" with divisor 100 enters the converter as 12.34.
    if (divisor != 1) value = value / float(divisor);
    return format(convert(value));
}

// The code is loaded once, so the one reported is the one that was acted on. The arithmetic runs
// in double: 300 K gives 26.85 °C or 80.33 °F.
float fromKelvin(float kelvin) {
    const int32_t code = temperatureUnit.load();
    switch (code) {
    case 0: return kelvin;
    case 1: return float((double(kelvin) - 273.15) * 1.8 + 32.0);
    case 2: return float(double(kelvin) - 273.15);
    default:
        unhandledOutput(code, "in convertFromKelvin");
        return kelvin;
    }
}

// Removes the offset of 41 first, so 73 means 32 °F and gives 0 °C or 273.15 K. An unknown unit
// code yields Fahrenheit without a diagnostic.
float fromOffsetFahrenheit(float offsetFahrenheit) {
    const float fahrenheit = offsetFahrenheit - 41.0f;
    switch (temperatureUnit.load()) {
    case 1: return fahrenheit;
    case 2: return float((double(fahrenheit) - 32.0) * 0.5555555555555556);
    case 0: return float((double(fahrenheit) - 32.0) * 0.5555555555555556 + 273.15);
    default: return fahrenheit;
    }
}

// 10 m/s gives 22.3694 mph, 36 km/h or 19.4384 knots.
float fromMetresPerSecond(float speed) {
    const int32_t code = speedUnit.load();
    switch (code) {
    case 0: return speed;
    case 1: return scaleDouble(speed, 2.23694);
    case 2: return scaleDouble(speed, 3.6);
    case 3: return scaleDouble(speed, 1.94384);
    default:
        unhandledOutput(code, "in convertFromMetersPerSec");
        return speed;
    }
}

// 101325 Pa gives 1013.25 hPa. An unknown code returns pascals without a diagnostic.
float fromPascal(float pressure) {
    switch (pressureUnit.load()) {
    case 0: return pressure;
    case 1: return scaleDouble(pressure, 0.01);
    case 2: return scaleDouble(pressure, 0.00750062);
    case 3: return scaleDouble(pressure, 0.0002953);
    default: return pressure;
    }
}

// One kilogram of water per square metre stands one millimetre deep, so codes 0 and 2 both return
// the number unchanged.
float fromKilogramPerSquareMetre(float precipitation) {
    const int32_t code = precipitationUnit.load();
    switch (code) {
    case 0: return precipitation;
    case 1: return scaleDouble(precipitation, 0.04);
    case 2: return precipitation;
    default:
        unhandledOutput(code, "in convertFromKilogramPerSqM");
        return precipitation;
    }
}

} // namespace

void setHeightUnit(int32_t code) { setChecked(heightUnit, code, 0, 2, "setHeightUnit"); }
void setDepthUnit(int32_t code) { setChecked(depthUnit, code, 0, 2, "setDepthUnit"); }
void setLengthUnit(int32_t code) { setChecked(lengthUnit, code, 3, 5, "setLengthUnit"); }
// This setter and the next three store whatever they are given, so the converters need their
// default cases to cope with unknown codes.
void setTemperatureUnit(int32_t code) { temperatureUnit.store(code); }
void setSpeedUnit(int32_t code) { speedUnit.store(code); }
void setPressureUnit(int32_t code) { pressureUnit.store(code); }
void setPrecipitationUnit(int32_t code) { precipitationUnit.store(code); }
int32_t getHeightUnit() { return heightUnit.load(); }
int32_t getDepthUnit() { return depthUnit.load(); }
int32_t getLengthUnit() { return lengthUnit.load(); }

float convertFromFeet(float value, int32_t outputCode) { return convertDistance(0, value, outputCode); }
float convertFromMetre(float value, int32_t outputCode) { return convertDistance(1, value, outputCode); }
float convertFromFathom(float value, int32_t outputCode) { return convertDistance(2, value, outputCode); }
float convertFromKilometre(float value, int32_t outputCode) { return convertDistance(3, value, outputCode); }
float convertFromMile(float value, int32_t outputCode) { return convertDistance(4, value, outputCode); }
float convertFromNauticalMile(float value, int32_t outputCode) { return convertDistance(5, value, outputCode); }

// Guards the table row; convertDistance() then guards the column. When both codes are bad, only
// the input code is reported.
float convertValueToUnit(float value, int32_t inputCode, int32_t outputCode) {
    if (inputCode < 0 || inputCode > 5) {
        diagnostic("Unhandled inputType " + codeText(inputCode) + "in convertValueToUnit\n");
        return value;
    }
    return convertDistance(inputCode, value, outputCode);
}

float convertToCurrentUnit(float value, int32_t inputCode, int32_t kind) {
    switch (kind) {
    case 0:
        return convertValueToUnit(value, inputCode, heightUnit.load());
    case 1: {
        // The offset is applied before conversion, so it counts in the input unit: 10 m with
        // offset 2 becomes 8 m, then 26.24672 in feet.
        const double offset = getDepthOffset();
        if (offset != 0.0) value = float(double(value) - offset);
        return convertValueToUnit(value, inputCode, heightUnit.load());
    }
    case 2: {
        // Opposite sign to kind 1: 10 m with offset 2 becomes 12 m, then 6.56172 in fathoms.
        const double offset = getDepthOffset();
        if (offset != 0.0) value = float(double(value) + offset);
        return convertValueToUnit(value, inputCode, depthUnit.load());
    }
    case 3:
        return convertValueToUnit(value, inputCode, lengthUnit.load());
    default:
        diagnostic("Invalid unit type passed in convertToCurrentUnit." + codeText(kind));
        return value;
    }
}

std::string convertTextToCurrentUnit(const std::string& metres, int32_t kind, int32_t divisor) {
    // Input code 1 fixes the source unit as metres.
    return convertText(metres, divisor, [kind](float v) { return convertToCurrentUnit(v, 1, kind); },
                       kind == 2 ? formatDepthNumber : formatCompactNumber);
}

std::string kelvinTextToCurrentUnit(const std::string& kelvin, int32_t divisor) {
    return convertText(kelvin, divisor, fromKelvin);
}

std::string offsetFahrenheitTextToCurrentUnit(const std::string& text) {
    // Takes no divisor from the caller; passing 1 skips the division.
    return convertText(text, 1, fromOffsetFahrenheit);
}

std::string windSpeedTextToCurrentUnit(const std::string& metresPerSecond, int32_t divisor) {
    return convertText(metresPerSecond, divisor, fromMetresPerSecond);
}

std::string pressureTextToCurrentUnit(const std::string& pascals, int32_t divisor) {
    return convertText(pascals, divisor, fromPascal);
}

std::string precipitationTextToCurrentUnit(const std::string& kgPerSquareMetre, int32_t divisor) {
    return convertText(kgPerSquareMetre, divisor, fromKilogramPerSquareMetre);
}

std::string formatCompactNumber(float value) {
    // NaN must leave before the integer cast below, which is undefined for it.
    if (std::isnan(value)) return util::formatFixed(value, 1);
    // Beyond the 32-bit range a float has no fraction: its whole-number text.
    if (!(std::fabs(value) < 2147483648.0f)) return util::formatFixed(std::trunc(value), 0);

    // The cast drops the fraction towards zero, and the test above keeps it within range;
    // infinities have left there too.
    const int32_t whole = int32_t(value);
    const float fraction = std::fabs(value - float(whole));
    if (fraction >= 0.1f) return util::formatFixed(value, 1);
    // Beside a non-zero whole part, a fraction under 0.1 is dropped: 12.05 gives "12".
    if (whole != 0) return util::formatInteger(int64_t(whole));
    // From here the whole part is 0, and each step adds one decimal to reach the first significant
    // digit: 0.0042 passes the 0.001 test and gets three. The value itself is formatted, not the
    // absolute fraction, so the sign survives.
    if (fraction >= 0.01f) return util::formatFixed(value, 2);
    if (fraction >= 0.001f) return util::formatFixed(value, 3);
    if (fraction >= 0.0001f) return util::formatFixed(value, 4);
    if (fraction >= 0.00001f) return util::formatFixed(value, 5);
    return "0";
}

std::string formatDepthNumber(float value) {
    if (!std::isfinite(value)) return formatCompactNumber(value);
    // Rounding to whole tenths first lets the later tests see the carry: 12.96 becomes 130 tenths
    // and prints as "13".
    const double tenths = std::round(double(value) * 10.0);
    // Negative zero compares equal to 0.0, so -0.03 ends here and loses its sign.
    if (tenths == 0.0) return "0";
    if (std::fmod(tenths, 10.0) == 0.0) return util::formatFixed(tenths / 10.0, 0);
    return util::formatFixed(tenths / 10.0, 1);
}

std::string unitAbbreviation(int32_t distanceCode) {
    // Same order as the distance codes used by the factor table.
    static const char* const abbreviations[6] = {"ft", "m", "ftm", "km", "mi", "NM"};
    if (distanceCode < 0 || distanceCode > 5) return std::string();
    return abbreviations[distanceCode];
}

// Uses the stricter reader, so "nan", "inf" and numbers beyond float range also give the fallback.
float parseFloatOr(const std::string& text, float fallback) {
    const auto read = globals_detail::readLeadingFloat(text);
    return read ? *read : fallback;
}

namespace globals_detail {

void resetUnitsForTesting() {
    heightUnit.store(1);
    depthUnit.store(1);
    lengthUnit.store(3);
    temperatureUnit.store(2);
    speedUnit.store(2);
    pressureUnit.store(1);
    precipitationUnit.store(2);
}

} // namespace globals_detail

} // namespace navgl
