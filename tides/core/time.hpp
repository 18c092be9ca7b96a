/*
 * Keeps instants and spans as two separate types over a 64-bit count of seconds, so that the
 * compiler rejects adding two instants. Subtracting two instants gives a span, and a span moves an
 * instant. An instant can be null; a span cannot and starts at zero.
 */
#pragma once

// Engine instants and spans, in whole seconds, always UTC.

#include "engine/base/civil_date.hpp"
#include "tides/core/support.hpp"

#include <cstdint>

namespace tidecore {

class Interval {
public:
    constexpr Interval() = default;
    constexpr explicit Interval(int64_t seconds) : _s(seconds) {}
    constexpr int64_t s() const { return _s; }

    Interval abs() const { return Interval(_s < 0 ? -_s : _s); }
    Interval operator-() const { return Interval(-_s); }
    Interval operator+(Interval o) const { return Interval(_s + o._s); }
    Interval operator-(Interval o) const { return Interval(_s - o._s); }
    // Product truncated toward zero.
    Interval operator*(double x) const { return Interval(int64_t(double(_s) * x)); }
    Interval& operator*=(unsigned n) {
        _s *= int64_t(n);
        return *this;
    }
    // Integer division, truncated toward zero: -7 s / 2 is -3 s. The divisor must not be 0.
    Interval operator/(int64_t n) const { return Interval(_s / n); }
    // The ratio of two spans as a plain number, with its fraction kept: 90 s / 60 s is 1.5.
    double operator/(Interval o) const { return double(_s) / double(o._s); }

    bool operator<(Interval o) const { return _s < o._s; }
    bool operator>(Interval o) const { return _s > o._s; }
    bool operator<=(Interval o) const { return _s <= o._s; }
    bool operator>=(Interval o) const { return _s >= o._s; }
    bool operator==(Interval o) const { return _s == o._s; }
    bool operator!=(Interval o) const { return _s != o._s; }

private:
    int64_t _s = 0;
};

// Starts null through the base class; the value constructors clear the flag.
class Timestamp : public Nullable {
public:
    // Julian date of 1970-01-01 00:00 UTC. Julian days begin at noon, hence the half.
    static constexpr double julianEpoch = 2440587.5;

    Timestamp() = default; // null
    explicit Timestamp(int64_t secondsSince1970) : _s(secondsSince1970) { _isNull = false; }
    // From a Julian date (days, UT); TIMESTAMP_OVERFLOW when out of range.
    static Timestamp fromJulianDate(double jd);
    // 00:00:00 UTC on 1 January of the year.
    explicit Timestamp(Year y);

    double jd() const;
    Year year() const;
    int64_t timet() const;

    Interval operator-(const Timestamp& o) const;
    Timestamp operator+(Interval i) const;
    Timestamp operator-(Interval i) const;
    Timestamp& operator+=(Interval i);
    Timestamp& operator-=(Interval i);

    bool operator<(const Timestamp& o) const;
    // The remaining comparisons are built from < and ==, and so inherit their requirement that
    // both sides are non-null.
    bool operator>(const Timestamp& o) const { return o < *this; }
    bool operator<=(const Timestamp& o) const { return !(o < *this); }
    bool operator>=(const Timestamp& o) const { return !(*this < o); }
    bool operator==(const Timestamp& o) const;
    bool operator!=(const Timestamp& o) const { return !(*this == o); }

private:
    int64_t _s = 0;
};

// Proleptic Gregorian calendar helpers (UTC), shared by the engine and the
// database reports.
using navgl::daysFromCivil;
using navgl::floorDiv;
// Unpacks the calendar date into separate variables for callers; day 0 is 1 January 1970.
inline void civilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
    const navgl::CivilDate date = navgl::civilFromDays(days);
    y = date.year;
    m = date.month;
    d = date.day;
}

} // namespace tidecore
