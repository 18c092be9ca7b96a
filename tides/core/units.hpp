#pragma once

// Levels with units, station positions, current directions and optional
// intervals. Arithmetic between values requires equal units; conversions
// exist only between feet and meters and between knots and knots squared.

#include "tides/core/time.hpp"

#include <cstdint>

namespace tidecore {

struct Units {
    enum PredictionUnits : int32_t { feet = 0, meters = 1, knots = 2, knotsSquared = 3, zulu = 4 };
    static constexpr unsigned numUnits = 4;

    static const char* name(PredictionUnits u);
    // Exact spellings "feet"/"ft", "meters"/"m", "knots"/"kt", "knots^2"/"kt^2";
    // anything else is UNRECOGNIZED_UNITS.
    static PredictionUnits parse(const Dstr& text);
    static bool isCurrent(PredictionUnits u);
    static bool isKnotsSquared(PredictionUnits u);
    static PredictionUnits unsquared(PredictionUnits u);
};
using UnitsT = Units::PredictionUnits;

class PredictionValue {
public:
    PredictionValue() = default;
    PredictionValue(UnitsT units, double value);

    double val() const { return _value; }
    UnitsT Units() const { return _units; }
    // Converts in place (NO_CONVERSION when already in `to`).
    void Units(UnitsT to) { convert(to); }
    void convert(UnitsT to);

    PredictionValue operator-() const;
    PredictionValue abs() const;
    PredictionValue operator+(const PredictionValue& b) const;
    PredictionValue operator-(const PredictionValue& b) const;
    double operator/(const PredictionValue& b) const;
    PredictionValue operator/(double x) const { return PredictionValue(_units, _value / x); }
    PredictionValue operator*(double x) const { return PredictionValue(_units, _value * x); }

    // Strict addition and subtraction (no conversion).
    PredictionValue& operator+=(const PredictionValue& addend);
    PredictionValue& operator-=(const PredictionValue& subtrahend);
    // Addition with conversion of the addend to this value's units.
    void addWithConversion(PredictionValue addend);

    bool operator>(const PredictionValue& b) const;
    bool operator<(const PredictionValue& b) const { return b > *this; }
    bool operator<=(const PredictionValue& b) const;
    bool operator>=(const PredictionValue& b) const { return b <= *this; }
    bool operator==(const PredictionValue& b) const;
    bool operator!=(const PredictionValue& b) const;

protected:
    double _value = 0.0;
    UnitsT _units = Units::zulu;

private:
    // The two operands brought to common units for a comparison.
    void commonValues(const PredictionValue& b, double& x, double& y) const;
};

class Coordinates : public Nullable {
public:
    Coordinates() = default;
    // Out-of-range values are BOGUS_COORDINATES (the bounds are allowed).
    Coordinates(double latitude, double longitude);
    double lat() const;
    double lng() const;

private:
    double _lat = 0.0;
    double _lng = 0.0;
};

class CurrentBearing : public Nullable {
public:
    CurrentBearing() = default;
    // degrees must be 0 to 359; see makeBearing for the checked form.
    CurrentBearing(unsigned degrees, bool isTrue);
    unsigned degrees() const;
    bool isTrue() const { return _isTrue; }

private:
    uint16_t _degrees = 0;
    bool _isTrue = false;
};

// A bearing from a database direction: truncated toward zero to whole
// degrees; outside 0 to 359 (or NaN) gives a null bearing.
CurrentBearing makeBearing(double degrees);

class NullableInterval : public Nullable {
public:
    NullableInterval() = default;
    NullableInterval(Interval i) : _interval(i) { _isNull = false; }
    Interval val() const;

private:
    Interval _interval;
};

} // namespace tidecore
