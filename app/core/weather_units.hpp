#pragma once

// Weather quantities between their units. Unit types: 0 temperature
// (K, F, C), 1 wind speed (m/s, mph, kph, knots), 2 pressure (pa, millibars,
// mmHG, inchHG), 3 precipitation (kg/m^2, inches, mm). Code 0 is the base
// unit of every type. Unknown codes return the value unchanged and write a
// diagnostic line; they never throw.

#include "engine/base/export.hpp"

#include <QString>

#include <utility>
#include <vector>

namespace qov {

enum WeatherUnitType : int { kTemperatureUnitType = 0, kWindUnitType = 1, kPressureUnitType = 2, kPrecipitationUnitType = 3 };

QOV_EXPORT double convertValueAcrossUnits(double value, int fromUnit, int toUnit, int unitType);
QOV_EXPORT double convertFromKelvin(double value, int toUnit);
QOV_EXPORT double convertFromMetersPerSec(double value, int toUnit);
QOV_EXPORT double convertFromPascal(double value, int toUnit);
QOV_EXPORT double convertFromKilogramPerSqM(double value, int toUnit);

// The suffix shown next to values; "Illegal" outside the type's codes.
QOV_EXPORT QString getSuffixForUnit(int unitCode, int unitType);
QOV_EXPORT int baseWeatherUnit(int unitType);
// The (code, suffix) pairs offered to the user, in order.
QOV_EXPORT std::vector<std::pair<int, QString>> weatherUnitChoices(int unitType);

// The developer self-test: one "TEST PASSED" or "TEST FAILED" line per
// reference row on standard error; returns the number of failed rows.
QOV_EXPORT int testWeatherUnitConversions();

} // namespace qov
