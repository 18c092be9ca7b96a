/*
 * Turns calendar years and Julian dates into whole seconds since 1970 and back, and does the
 * arithmetic between instants and spans. The operations on an instant require it to be non-null
 * before they read its seconds.
 */
#include "tides/core/time.hpp"

#include <cmath>

namespace tidecore {

Year::Year(unsigned y) : _year(uint16_t(y & 0xffffu)) {
    if (_year == 0 || _year > 4000)
        Global::reportError(Global::YEAR_OUT_OF_RANGE, Global::fatal);
}

Year Year::operator-(unsigned n) const {
    // Tested before subtracting because the unsigned difference would wrap and the constructor's
    // mask could make it a valid year: 5 - 65000 would come out as 541.
    if (n >= _year)
        Global::reportError(Global::YEAR_OUT_OF_RANGE, Global::fatal);
    return Year(unsigned(_year) - n);
}

Year& Year::operator++() {
    *this = Year(unsigned(_year) + 1);
    return *this;
}

Timestamp Timestamp::fromJulianDate(double jd) {
    double secs = (jd - julianEpoch) * 86400.0;
    // Written as a negated "less than" so that NaN is reported too; the bound lies below 2^63,
    // which keeps the cast defined.
    if (!(std::fabs(secs) < 9.2e18))
        Global::reportError(Global::TIMESTAMP_OVERFLOW, Global::fatal);
    Timestamp t{int64_t(secs)};
    // The round trip may differ by about two seconds, which leaves room for the dropped fraction
    // and the rounding of jd.
    if (std::fabs(jd - t.jd()) > 2.3e-5)
        Global::reportError(Global::TIMESTAMP_OVERFLOW, Global::fatal);
    return t;
}

Timestamp::Timestamp(Year y) {
    _s = daysFromCivil(int64_t(y.val()), 1, 1) * 86400;
    _isNull = false;
}

double Timestamp::jd() const {
    TIDE_REQUIRE(!_isNull);
    return double(_s) / 86400.0 + julianEpoch;
}

Year Timestamp::year() const {
    TIDE_REQUIRE(!_isNull);
    int64_t y;
    unsigned m, d;
    // Floor division puts instants before 1970 in the right day: -1 s is day -1, 31 December 1969,
    // where truncation would give day 0.
    civilFromDays(floorDiv(_s, 86400), y, m, d);
    if (y < 1 || y > 4000)
        Global::reportError(Global::YEAR_OUT_OF_RANGE, Global::fatal);
    return Year(unsigned(y));
}

int64_t Timestamp::timet() const {
    TIDE_REQUIRE(!_isNull);
    return _s;
}

Interval Timestamp::operator-(const Timestamp& o) const {
    TIDE_REQUIRE(!_isNull && !o._isNull);
    return Interval(_s - o._s);
}
Timestamp Timestamp::operator+(Interval i) const {
    TIDE_REQUIRE(!_isNull);
    return Timestamp(_s + i.s());
}
Timestamp Timestamp::operator-(Interval i) const {
    TIDE_REQUIRE(!_isNull);
    return Timestamp(_s - i.s());
}
Timestamp& Timestamp::operator+=(Interval i) {
    TIDE_REQUIRE(!_isNull);
    _s += i.s();
    return *this;
}
Timestamp& Timestamp::operator-=(Interval i) {
    TIDE_REQUIRE(!_isNull);
    _s -= i.s();
    return *this;
}
bool Timestamp::operator<(const Timestamp& o) const {
    TIDE_REQUIRE(!_isNull && !o._isNull);
    return _s < o._s;
}
bool Timestamp::operator==(const Timestamp& o) const {
    TIDE_REQUIRE(!_isNull && !o._isNull);
    return _s == o._s;
}

} // namespace tidecore
