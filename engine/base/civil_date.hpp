#pragma once

// Dates of the proleptic Gregorian calendar (UTC) counted in days from
// 1970-01-01, after H. Hinnant, "chrono-Compatible Low-Level Date
// Algorithms" (days_from_civil, civil_from_days). Header only and free of
// any library, so that the tide engine, the NMEA readers and the magnetic
// model all count days the same way.

#include <cstdint>

namespace navgl {

// Rounds towards minus infinity (the quotient C++ gives rounds towards zero).
constexpr int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr bool isLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 28 to 31; 0 for a month outside 1 to 12.
constexpr int daysInMonth(int64_t year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// True when the month has the day (no 31 April, no 29 February of a common year).
constexpr bool isValidCivilDate(int64_t year, int month, int day) {
    return day >= 1 && day <= daysInMonth(year, month);
}

// Days from 1970-01-01 to the date (negative before it).
constexpr int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (int64_t(month) + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + int64_t(day) - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct CivilDate {
    int64_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
};

// The date `days` after 1970-01-01.
constexpr CivilDate civilFromDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = unsigned(doy - (153 * mp + 2) / 5 + 1);
    date.month = unsigned(mp < 10 ? mp + 3 : mp - 9);
    date.year = yoe + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

// 0 for 1 January, up to 365 for 31 December of a leap year.
constexpr int dayOfYear(int64_t year, unsigned month, unsigned day) {
    return int(daysFromCivil(year, month, day) - daysFromCivil(year, 1, 1));
}

// The year with its fraction: the time since 1 January 00:00 over the
// length of that year (365 or 366 days), for `unixSeconds` from 1970-01-01.
constexpr double decimalYear(int64_t unixSeconds) {
    const int64_t days = floorDiv(unixSeconds, 86400);
    const int64_t year = civilFromDays(days).year;
    const int64_t intoYear = unixSeconds - daysFromCivil(year, 1, 1) * 86400;
    return double(year) + double(intoYear) / ((isLeapYear(year) ? 366.0 : 365.0) * 86400.0);
}

// GPS week numbers roll over every 1024 weeks.
constexpr int64_t kGpsWeekRolloverDays = 1024 * 7;

} // namespace navgl
