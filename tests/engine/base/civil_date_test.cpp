/*
 * Checks the conversions between calendar dates and day numbers counted from 1 January 1970, and
 * the helpers around them. A table of chosen dates goes through both directions, then a walk over
 * more than nine centuries compares each day with QDate. The remaining tests cover impossible
 * dates, the fractional year of a Unix time and division that rounds down for negative numbers.
 * The tests share no state and can run in any order.
 */
#include "engine/base/civil_date.hpp"

#include <gtest/gtest.h>

#include <QDate>

namespace {

struct DayCase {
    int64_t year;
    unsigned month, day;
    // Negative before 1970: 31 December 1969 is -1.
    int64_t daysSince1970;
    // Counted from 0, so 1 January is 0 and 31 December is 364, or 365 in a leap year.
    int dayOfYear;
    bool leapYear;
};

// Day numbers as any calendar tool gives them.
const DayCase kDays[] = {
    {1970, 1, 1, 0, 0, false},          {1969, 12, 31, -1, 364, false},
    {1900, 2, 28, -25509, 58, false},   {1900, 3, 1, -25508, 59, false},
    {2000, 2, 29, 11016, 59, true},     {2000, 3, 1, 11017, 60, true},
    {2038, 1, 19, 24855, 18, false},    {2038, 1, 20, 24856, 19, false},
    {2100, 2, 28, 47540, 58, false},    {2100, 3, 1, 47541, 59, false},
    {1600, 2, 29, -135081, 59, true},   {2024, 12, 31, 20088, 365, true},
    {2023, 12, 31, 19722, 364, false},  {1, 1, 1, -719162, 0, false},
};

TEST(CivilDate, NamedDatesAcrossLeapAndCenturyYears) {
    for (const DayCase& c : kDays) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        EXPECT_EQ(c.daysSince1970, navgl::daysFromCivil(c.year, c.month, c.day));
        const navgl::CivilDate back = navgl::civilFromDays(c.daysSince1970);
        EXPECT_EQ(c.year, back.year);
        EXPECT_EQ(c.month, back.month);
        EXPECT_EQ(c.day, back.day);
        EXPECT_EQ(c.dayOfYear, navgl::dayOfYear(c.year, c.month, c.day));
        EXPECT_EQ(c.leapYear, navgl::isLeapYear(c.year));
    }
}

TEST(CivilDate, EveryDayAgreesWithQtsCalendar) {
    // Qt's own Gregorian calendar as the outside reference, day by day from
    // 1582 to 2500: every leap rule and every month end is met.
    const int64_t qtEpoch = QDate(1970, 1, 1).toJulianDay();
    // 15 October 1582 is the first day of the Gregorian calendar.
    for (QDate d(1582, 10, 15); d.year() <= 2500; d = d.addDays(1)) {
        const int64_t days = navgl::daysFromCivil(d.year(), unsigned(d.month()), unsigned(d.day()));
        // ASSERT ends the test at the first wrong day, as one error in a rule could otherwise fail
        // on a great many days.
        ASSERT_EQ(d.toJulianDay() - qtEpoch, days) << d.toString(Qt::ISODate).toStdString();
        const navgl::CivilDate back = navgl::civilFromDays(days);
        ASSERT_EQ(d.year(), back.year);
        ASSERT_EQ(unsigned(d.month()), back.month);
        ASSERT_EQ(unsigned(d.day()), back.day);
        // Qt counts the days of a year from 1.
        ASSERT_EQ(d.dayOfYear() - 1, navgl::dayOfYear(d.year(), unsigned(d.month()), unsigned(d.day())));
        ASSERT_EQ(d.daysInMonth(), navgl::daysInMonth(d.year(), d.month()));
    }
}

TEST(CivilDate, MonthEndsAndImpossibleDays) {
    struct Case {
        int64_t year;
        int month, day;
        bool valid;
    };
    const Case cases[] = {
        {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2100, 2, 29, false}, {2026, 4, 31, false}, {2026, 12, 31, true}, {2026, 1, 0, false},
        {2026, 0, 1, false},  {2026, 13, 1, false}, {2026, 6, 30, true},  {2026, 6, 31, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, navgl::isValidCivilDate(c.year, c.month, c.day))
            << c.year << "-" << c.month << "-" << c.day;
    // A month outside 1 to 12 has no days.
    EXPECT_EQ(0, navgl::daysInMonth(2026, 13));
}

TEST(CivilDate, DecimalYearRunsOverTheWholeYear) {
    struct Case {
        int64_t unixSeconds;
        double year;
    };
    // The fraction is the time gone by over the length of that very year: noon on 29 February 2000
    // is 59.5 days of 366. The last entry is one second short of 2025.
    const Case cases[] = {
        {0, 1970.0},                                              // the epoch
        {-86400, 1969.0 + 364.0 / 365.0},                         // the day before it
        {11016LL * 86400 + 43200, 2000.0 + 59.5 / 366.0},         // noon of 29 February 2000
        {24855LL * 86400 + 11648, 2038.0 + (18 + 11648 / 86400.0) / 365.0}, // 2^31 s
        {47541LL * 86400, 2100.0 + 59.0 / 365.0},                 // 1 March of a common century year
        {20088LL * 86400 + 86399, 2024.0 + (365 * 86400.0 + 86399) / (366 * 86400.0)},
    };
    // Doubles near 2000 lie about 2.3e-13 apart, so this leaves room for only a few rounding
    // steps.
    for (const Case& c : cases) EXPECT_NEAR(c.year, navgl::decimalYear(c.unixSeconds), 1e-12) << c.unixSeconds;
}

TEST(CivilDate, FloorDivisionRoundsDown) {
    // Plain integer division rounds towards zero and would give 0 here, putting the last second of
    // 1969 into 1970.
    EXPECT_EQ(-1, navgl::floorDiv(-1, 86400));
    EXPECT_EQ(-1, navgl::floorDiv(-86400, 86400));
    EXPECT_EQ(-2, navgl::floorDiv(-86401, 86400));
    EXPECT_EQ(0, navgl::floorDiv(86399, 86400));
    EXPECT_EQ(1, navgl::floorDiv(86400, 86400));
}

} // namespace
