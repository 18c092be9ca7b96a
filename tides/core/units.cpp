/*
 * Carries out the unit rules for levels and checks positions and bearings when they are built. A
 * value without units (zulu) must be 0 and acts as a neutral start for sums: it takes the units of
 * the first value added. Strict operators require equal units, while comparisons and
 * addWithConversion convert a copy of the second operand through convert.
 */
#include "tides/core/units.hpp"

#include <cmath>
#include <cstring>

namespace tidecore {

const char* Units::name(PredictionUnits u) {
    // zulu is 4, equal to numUnits, and so has no name here. The table follows the order of the
    // enum values.
    TIDE_REQUIRE(int(u) >= 0 && int(u) < int(numUnits));
    static const char* const names[] = {"feet", "meters", "knots", "knots^2"};
    return names[int(u)];
}

Units::PredictionUnits Units::parse(const Dstr& text) {
    if (text == "feet" || text == "ft")
        return feet;
    if (text == "meters" || text == "m")
        return meters;
    if (text == "knots" || text == "kt")
        return knots;
    if (text == "knots^2" || text == "kt^2")
        return knotsSquared;
    Dstr details("The offending units were ");
    details += text;
    details += ".";
    Global::reportError(Global::UNRECOGNIZED_UNITS, details, Global::fatal);
    return zulu;
}

bool Units::isCurrent(PredictionUnits u) {
    TIDE_REQUIRE(u != zulu);
    return u == knots || u == knotsSquared;
}
bool Units::isKnotsSquared(PredictionUnits u) {
    TIDE_REQUIRE(u != zulu);
    return u == knotsSquared;
}
Units::PredictionUnits Units::unsquared(PredictionUnits u) {
    TIDE_REQUIRE(u != zulu);
    return u == knotsSquared ? knots : u;
}

PredictionValue::PredictionValue(UnitsT units, double value) : _value(value), _units(units) {
    // A number other than 0 must say what it measures; 0 may go without units.
    TIDE_REQUIRE(value == 0.0 || units != Units::zulu);
}

void PredictionValue::convert(UnitsT to) {
    // Converting to the units already held is reported as nonfatal and leaves the value alone, so
    // callers that may meet equal units compare them first.
    if (to == _units) {
        Global::reportError(Global::NO_CONVERSION, Global::nonfatal);
        return;
    }
    TIDE_REQUIRE(to != Units::zulu);
    if (_units == Units::zulu) {
        // Zero is the same in the units accepted here, so only the label changes.
        TIDE_REQUIRE(_value == 0.0);
    } else if (_units == Units::feet && to == Units::meters) {
        _value *= 0.3048;
    } else if (_units == Units::meters && to == Units::feet) {
        _value /= 0.3048;
    } else if (_units == Units::knots && to == Units::knotsSquared) {
        // Multiplying by the magnitude keeps the sign, which tells the direction of the current:
        // -3 knots becomes -9 knots^2.
        _value *= std::fabs(_value);
    } else if (_units == Units::knotsSquared && to == Units::knots) {
        // The root is taken of the magnitude and the sign put back, so -9 knots^2 gives -3 knots
        // instead of NaN.
        _value = _value < 0.0 ? -std::sqrt(-_value) : std::sqrt(_value);
    } else {
        Dstr details("From ");
        details += Units::name(_units);
        details += " to ";
        details += Units::name(to);
        Global::reportError(Global::IMPOSSIBLE_CONVERSION, details, Global::fatal);
    }
    _units = to;
}

PredictionValue PredictionValue::operator-() const {
    TIDE_REQUIRE(_value == 0.0 || _units != Units::zulu);
    PredictionValue r = *this;
    r._value = -_value;
    return r;
}
PredictionValue PredictionValue::abs() const {
    TIDE_REQUIRE(_value == 0.0 || _units != Units::zulu);
    PredictionValue r = *this;
    r._value = std::fabs(_value);
    return r;
}
PredictionValue PredictionValue::operator+(const PredictionValue& b) const {
    // Stricter than +=: a zero without units is not accepted next to a value that has units.
    TIDE_REQUIRE(_units == b._units);
    return PredictionValue(_units, _value + b._value);
}
PredictionValue PredictionValue::operator-(const PredictionValue& b) const {
    TIDE_REQUIRE(_units == b._units);
    return PredictionValue(_units, _value - b._value);
}
double PredictionValue::operator/(const PredictionValue& b) const {
    TIDE_REQUIRE(_units == b._units);
    return _value / b._value;
}

// Adding a zero without units changes nothing. When this value is the one without units, it
// becomes the addend, units included, so a sum can start from a default-constructed value.
PredictionValue& PredictionValue::operator+=(const PredictionValue& addend) {
    if (addend._units == Units::zulu) {
        TIDE_REQUIRE(addend._value == 0.0);
    } else if (_units == Units::zulu) {
        TIDE_REQUIRE(_value == 0.0);
        *this = addend;
    } else {
        TIDE_REQUIRE(_units == addend._units);
        _value += addend._value;
    }
    return *this;
}
PredictionValue& PredictionValue::operator-=(const PredictionValue& subtrahend) {
    if (subtrahend._units == Units::zulu) {
        TIDE_REQUIRE(subtrahend._value == 0.0);
    } else if (_units == Units::zulu) {
        TIDE_REQUIRE(_value == 0.0);
        *this = -subtrahend;
    } else {
        TIDE_REQUIRE(_units == subtrahend._units);
        _value -= subtrahend._value;
    }
    return *this;
}
// The addend is passed by value, so converting it leaves the caller's object as it was. With 1 m
// here and 1 ft added, the result is 1.3048 m.
void PredictionValue::addWithConversion(PredictionValue addend) {
    if (addend._units == Units::zulu) {
        TIDE_REQUIRE(addend._value == 0.0);
        return;
    }
    if (_units != Units::zulu && _units != addend._units)
        addend.convert(_units);
    *this += addend;
}

// Yields two plain numbers in this value's units without changing either operand. Comparing 1 m
// with 3 ft gives x = 1 and y = 0.9144. Units that have no conversion, such as feet and knots, end
// in the fatal report of convert.
void PredictionValue::commonValues(const PredictionValue& b, double& x, double& y) const {
    x = _value;
    y = b._value;
    if (_units == b._units)
        return;
    if (_units == Units::zulu || b._units == Units::zulu)
        return; // the value without units is 0 in any units
    PredictionValue c = b;
    c.convert(_units);
    y = c._value;
}
bool PredictionValue::operator>(const PredictionValue& b) const {
    double x, y;
    commonValues(b, x, y);
    return x > y;
}
bool PredictionValue::operator<=(const PredictionValue& b) const {
    double x, y;
    commonValues(b, x, y);
    return x <= y;
}
// Exact comparison of doubles: values that went through a conversion can differ in the last digits
// and then count as unequal.
bool PredictionValue::operator==(const PredictionValue& b) const {
    double x, y;
    commonValues(b, x, y);
    return x == y;
}
bool PredictionValue::operator!=(const PredictionValue& b) const {
    double x, y;
    commonValues(b, x, y);
    return x != y;
}

Coordinates::Coordinates(double latitude, double longitude) : _lat(latitude), _lng(longitude) {
    _isNull = false;
    if (longitude > 180.0 || latitude < -90.0 || latitude > 90.0 || longitude < -180.0) {
        std::string d = "The offending coordinates were (" + formatFixed6(latitude) + "," +
                        formatFixed6(longitude) + ").";
        Global::reportError(Global::BOGUS_COORDINATES, Dstr(d), Global::fatal);
    }
}
double Coordinates::lat() const {
    TIDE_REQUIRE(!_isNull);
    return _lat;
}
double Coordinates::lng() const {
    TIDE_REQUIRE(!_isNull);
    return _lng;
}

CurrentBearing::CurrentBearing(unsigned degrees, bool isTrue)
    : _degrees(uint16_t(degrees)), _isTrue(isTrue) {
    // Tests the full argument and not the stored 16 bits, in which 65536 would have turned into 0.
    TIDE_REQUIRE(degrees < 360);
    _isNull = false;
}
unsigned CurrentBearing::degrees() const {
    TIDE_REQUIRE(!_isNull);
    return _degrees;
}

CurrentBearing makeBearing(double degrees) {
    // The lower bound is -1 because truncation toward zero turns -0.5 into 0, a valid bearing. The
    // negated test also sends NaN to the null bearing.
    if (!(degrees > -1.0 && degrees < 360.0))
        return CurrentBearing();
    double t = std::trunc(degrees);
    if (t < 0.0 || t >= 360.0)
        return CurrentBearing();
    return CurrentBearing(unsigned(t), true);
}

Interval NullableInterval::val() const {
    TIDE_REQUIRE(!_isNull);
    return _interval;
}

} // namespace tidecore
