/*
 * Converts weather quantities by way of each type's code 0 unit: a value is first brought to that
 * unit, then one of the four convertFrom functions takes it to the target. Codes index the suffix
 * table, the offered lists and the divisor arrays alike, so a new unit has to be added to all of
 * them under one code. The self-test at the end runs reference quantities through the same route.
 */
#include "app/core/weather_units.hpp"

#include "app/core/app_log.hpp"

#include <cmath>
#include <cstdio>

namespace qov {

namespace {

// Row is the unit type, column the unit code. nullptr fills out the types with three units, and
// getSuffixForUnit answers "Illegal" for it.
const char* const kSuffixes[4][4] = {
    {"K", "F", "C", nullptr},
    {"m/s", "mph", "kph", "knots"},
    {"pa", "millibars", "mmHG", "inchHG"},
    {"kg/m^2", "inches", "mm", nullptr},
};

// Codes by unit type, in the order they are offered. K, m/s and kg/m^2 are left out here but still
// convert.
const std::vector<int> kOffered[4] = {{0, 1, 2}, {1, 2, 3}, {0, 1, 2, 3}, {1, 2}};

} // namespace

double convertFromKelvin(double value, int toUnit) {
    switch (toUnit) {
    case 0: return value;
    case 1: return (value - 273.15) * 1.8 + 32.0;
    case 2: return value - 273.15;
    default: warningLine() << "Unhandled outputType " << toUnit << "in convertFromKelvin"; return value;
    }
}

double convertFromMetersPerSec(double value, int toUnit) {
    switch (toUnit) {
    case 0: return value;
    case 1: return value * 2.23694;
    case 2: return value * 3.6;
    case 3: return value * 1.94384;
    default: warningLine() << "Unhandled outputType " << toUnit << "in convertFromMetersPerSec"; return value;
    }
}

double convertFromPascal(double value, int toUnit) {
    switch (toUnit) {
    case 0: return value;
    case 1: return value * 0.01;
    case 2: return value * 0.00750062;
    case 3: return value * 0.0002953;
    default: warningLine() << "Unhandled outputType " << toUnit << "in convertFromPascal"; return value;
    }
}

double convertFromKilogramPerSqM(double value, int toUnit) {
    switch (toUnit) {
    case 0: return value;
    case 1: return value * 0.04;
    // One kilogram of water over a square metre stands one millimetre deep, so the number stays as
    // it is.
    case 2: return value;
    default: warningLine() << "Unhandled outputType " << toUnit << "in convertFromKilogramPerSqM"; return value;
    }
}

// With 18 kph to mph, 18 / 3.6 gives 5 m/s, and 5 * 2.23694 gives 11.1847. Equal source and target
// codes take the same two steps.
double convertValueAcrossUnits(double value, int fromUnit, int toUnit, int unitType) {
    switch (unitType) {
    case kTemperatureUnitType: {
        double k;
        // The offset comes off before the scaling: 212 F is 180 above freezing, 180 * 5 / 9 is
        // 100, and 373.15 K results.
        if (fromUnit == 0) k = value;
        else if (fromUnit == 1) k = (value - 32.0) * 5.0 / 9.0 + 273.15;
        else if (fromUnit == 2) k = value + 273.15;
        else return value;
        return convertFromKelvin(k, toUnit);
    }
    case kWindUnitType: {
        // These repeat the factors of convertFromMetersPerSec, which the division undoes; change
        // both together or a value will not survive a round trip.
        static const double divisors[4] = {1.0, 2.23694, 3.6, 1.94384};
        if (fromUnit < 0 || fromUnit > 3) {
            warningLine() << "Unhandled outputType " << toUnit << "in convertFromMetersPerSec";
            return value;
        }
        return convertFromMetersPerSec(value / divisors[fromUnit], toUnit);
    }
    case kPressureUnitType: {
        // Kept equal to the factors in convertFromPascal, for the same reason.
        static const double divisors[4] = {1.0, 0.01, 0.00750062, 0.0002953};
        if (fromUnit < 0 || fromUnit > 3) {
            warningLine() << "Unhandled outputType " << toUnit << "in convertPressureAcrossUnits";
            return value;
        }
        return convertFromPascal(value / divisors[fromUnit], toUnit);
    }
    case kPrecipitationUnitType: {
        static const double divisors[3] = {1.0, 0.04, 1.0};
        if (fromUnit < 0 || fromUnit > 2) {
            warningLine() << "Unhandled outputType " << toUnit << "in convertPrecipitationAcrossUnits";
            return value;
        }
        return convertFromKilogramPerSqM(value / divisors[fromUnit], toUnit);
    }
    default: warningLine() << "Unhandled unitType " << unitType << "in convertValueAcrossUnits"; return value;
    }
}

QString getSuffixForUnit(int unitCode, int unitType) {
    if (unitType < 0 || unitType > 3) {
        warningLine() << "Unhandled unitType " << unitType << "in getSuffixForUnit";
        return QStringLiteral("Illegal");
    }
    // The range test has to come first, since the null test reads the table.
    if (unitCode < 0 || unitCode > 3 || !kSuffixes[unitType][unitCode]) return QStringLiteral("Illegal");
    return QString::fromLatin1(kSuffixes[unitType][unitCode]);
}

int baseWeatherUnit(int unitType) { return unitType >= 0 && unitType <= 3 ? 0 : -1; }

// Callers must use the code in the pair, not its position: the first wind choice is code 1, mph.
// An unknown type gives an empty list.
std::vector<std::pair<int, QString>> weatherUnitChoices(int unitType) {
    std::vector<std::pair<int, QString>> choices;
    if (unitType < 0 || unitType > 3) return choices;
    for (int code : kOffered[unitType]) choices.emplace_back(code, getSuffixForUnit(code, unitType));
    return choices;
}

int testWeatherUnitConversions() {
    struct Row {
        double value;
        int from;
        int to;
        double expected;
    };
    // The same quantity in each unit of its type; every ordered pair is a row.
    struct Set {
        std::vector<std::pair<int, double>> values;
    };
    // The outer position is passed on as the unit type, so the order must follow WeatherUnitType.
    // Temperature has two sets, freezing and boiling water, because its conversion has an offset
    // as well as a scale.
    const std::vector<std::vector<Set>> sets = {
        {{{{2, 0.0}, {0, 273.15}, {1, 32.0}}}, {{{2, 100.0}, {0, 373.15}, {1, 212.0}}}},
        {{{{0, 5.0}, {1, 11.1847}, {2, 18.0}, {3, 9.71922}}}},
        {{{{0, 5.0}, {1, 0.05}, {2, 0.0375031}, {3, 0.0014765}}}},
        {{{{0, 5.0}, {2, 5.0}, {1, 0.2}}}},
    };
    int failed = 0;
    for (unsigned type = 0; type < sets.size(); ++type) {
        std::vector<Row> rows;
        for (const Set& set : sets[type]) {
            for (const auto& a : set.values) {
                for (const auto& b : set.values) {
                    // Three units give six rows, four give twelve.
                    if (a.first != b.first) rows.push_back({a.second, a.first, b.first, b.second});
                }
            }
        }
        for (unsigned i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            const double got = convertValueAcrossUnits(r.value, r.from, r.to, static_cast<int>(type));
            // The tolerance is absolute, in the target unit. A NaN result compares false and
            // counts as failed.
            if (std::fabs(got - r.expected) <= 1e-4) {
                warningFormatted("TEST PASSED:%u:%u", type, i);
            } else {
                ++failed;
                warningFormatted("TEST FAILED:%u:%u:mylog=%f, reflog=%f", type, i, got, r.expected);
            }
        }
    }
    return failed;
}

} // namespace qov
