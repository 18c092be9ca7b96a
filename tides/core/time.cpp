#include "tides/core/time.hpp"

#include <cmath>

namespace tidecore {

Year::Year(unsigned y) : _year(uint16_t(y & 0xffffu)) {
    if (_year == 0 || _year > 4000)
        Global::reportError(Global::YEAR_OUT_OF_RANGE, Global::fatal);
}

Year Year::operator-(unsigned n) const {
    if (n >= _year)
        Global::reportError(Global::YEAR_OUT_OF_RANGE, Global::fatal);
    return Year(unsigned(_year) - n);
}

Year& Year::operator++() {
    *this = Year(unsigned(_year) + 1);
    return *this;
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (int64_t(m) + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + int64_t(d) - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = unsigned(doy - (153 * mp + 2) / 5 + 1);
    m = unsigned(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

Timestamp Timestamp::fromJulianDate(double jd) {
    double secs = (jd - julianEpoch) * 86400.0;
    if (!(std::fabs(secs) < 9.2e18))
        Global::reportError(Global::TIMESTAMP_OVERFLOW, Global::fatal);
    Timestamp t{int64_t(secs)};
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
