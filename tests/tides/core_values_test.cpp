/*
 * Checks the small value types of tidecore on their own, with no station or database behind them.
 * Each test builds its values by hand, so the tests can run in any order. Two kinds of failure are
 * told apart: a TideError carries a code and details, which expectTideError hands back for
 * comparison, while a TideAssertion is only checked for being thrown. Many expected texts are
 * compared in full, so a change of wording in a message shows here too.
 */
#include "tides/core/events.hpp"
#include "tides/core/settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tidecore;

namespace {

// Runs f and returns the TideError it throws by value, so the caller can look at code, details and
// text afterwards. An exception of another type passes through to gtest.
template <class F>
TideError expectTideError(F&& f) {
    try {
        f();
    } catch (const TideError& e) {
        return e;
    }
    // ADD_FAILURE records the failure and goes on; the fatal ASSERT macros can't be used in a
    // function that returns a value.
    ADD_FAILURE() << "no TideError thrown";
    // A code that no test here expects, so a comparison of the code fails as well.
    return TideError(Global::MKTIME_FAILED, "", "");
}

} // namespace

TEST(TideUnits, ConversionsAndParsing) {
    PredictionValue ft(Units::feet, 10.0);
    ft.convert(Units::meters);
    EXPECT_EQ(ft.Units(), Units::meters);
    EXPECT_NEAR(ft.val(), 3.048, 1e-12);
    ft.convert(Units::feet);
    EXPECT_NEAR(ft.val(), 10.0, 1e-12);

    PredictionValue kn(Units::knots, -2.0);
    // Squaring keeps the sign: -2 kt becomes -4, not 4, and the way back gives -2 again. A plain
    // square would lose the direction of the current.
    kn.convert(Units::knotsSquared);
    EXPECT_DOUBLE_EQ(kn.val(), -4.0);
    kn.convert(Units::knots);
    EXPECT_DOUBLE_EQ(kn.val(), -2.0);

    EXPECT_EQ(Units::parse("m"), Units::meters);
    EXPECT_EQ(Units::parse("kt^2"), Units::knotsSquared);
    EXPECT_EQ(Units::parse("ft"), Units::feet);
    TideError e = expectTideError([] { Units::parse("Feet"); });
    EXPECT_EQ(e.code(), Global::UNRECOGNIZED_UNITS);
    EXPECT_EQ(e.details(), "The offending units were Feet.");

    // A length can't become a speed; the details name the source unit first, then the target.
    e = expectTideError([] {
        PredictionValue v(Units::meters, 1.0);
        v.convert(Units::knots);
    });
    EXPECT_EQ(e.code(), Global::IMPOSSIBLE_CONVERSION);
    EXPECT_EQ(e.details(), "From meters to knots");
}

TEST(TideUnits, NoConversionIsReportedAndHarmless) {
    // The capture must start before convert(), because this report goes to stderr and is not
    // thrown.
    testing::internal::CaptureStderr();
    PredictionValue v(Units::feet, 1.5);
    v.convert(Units::feet);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.val(), 1.5);
    // rfind with position 0 matches only at the start of the text, so this is a prefix test.
    EXPECT_EQ(err.rfind("Tide Error:  NO_CONVERSION\n", 0), 0u) << err;
    EXPECT_EQ(err.find("Error details:"), std::string::npos);
}

TEST(TideUnits, ArithmeticAndComparisons) {
    PredictionValue empty;
    PredictionValue a(Units::feet, 1.5);
    PredictionValue s = empty;
    // A default-constructed value has no unit of its own: it takes over the unit of what is added,
    // and adding it to another value changes nothing.
    s += a;
    EXPECT_EQ(s.Units(), Units::feet);
    EXPECT_EQ(s.val(), 1.5);
    PredictionValue t = a;
    t += empty;
    EXPECT_EQ(t.val(), 1.5);
    PredictionValue c = empty;
    c.addWithConversion(a);
    EXPECT_EQ(c.Units(), Units::feet);

    PredictionValue m(Units::meters, 1.0);
    // The argument is converted to the unit of the target: 1 m + 0.3048 m.
    m.addWithConversion(PredictionValue(Units::feet, 1.0));
    EXPECT_NEAR(m.val(), 1.3048, 1e-12);

    // Comparison converts units: 0.5 m is about 1.64 ft, so 2.0 ft is greater and 1.6 ft is not.
    EXPECT_TRUE(PredictionValue(Units::feet, 2.0) > PredictionValue(Units::meters, 0.5));
    EXPECT_FALSE(PredictionValue(Units::feet, 1.6) > PredictionValue(Units::meters, 0.5));
    // Unlike addWithConversion, plain + refuses mixed units.
    EXPECT_THROW((void)(PredictionValue(Units::feet, 1.0) + PredictionValue(Units::meters, 1.0)),
                 TideAssertion);
}

TEST(TideUnits, CoordinatesAndBearings) {
    // The limits themselves are valid coordinates.
    EXPECT_NO_THROW(Coordinates(90.0, 180.0));
    TideError e = expectTideError([] { Coordinates(90.5, 0.0); });
    EXPECT_EQ(e.code(), Global::BOGUS_COORDINATES);
    EXPECT_EQ(e.details(), "The offending coordinates were (90.500000,0.000000).");
    EXPECT_THROW(Coordinates().lat(), TideAssertion);

    // Degrees are truncated, not rounded, so 359.9 stays below 360. Input outside the range gives
    // a null bearing and is not wrapped round to 0.
    EXPECT_EQ(makeBearing(359.9).degrees(), 359u);
    EXPECT_TRUE(makeBearing(360.0).isNull());
    EXPECT_TRUE(makeBearing(-10.0).isNull());
    EXPECT_TRUE(makeBearing(std::nan("")).isNull());
}

TEST(TideTime, JulianDatesYearsIntervals) {
    // Julian date 2440587.5 is midnight UTC at the start of 1970, where timet() is 0.
    EXPECT_EQ(Timestamp::fromJulianDate(2440587.5).timet(), 0);
    const Timestamp y2000(Year(2000));
    EXPECT_EQ(y2000.timet(), 946684800);
    EXPECT_EQ(Timestamp::fromJulianDate(y2000.jd()).timet(), 946684800);
    EXPECT_EQ(Timestamp(Year(1970)).timet(), 0);
    // Truncation may bring a round trip back one second early.
    EXPECT_LE(Timestamp::fromJulianDate(Timestamp(1).jd()).timet(), 1);
    EXPECT_GE(Timestamp::fromJulianDate(Timestamp(1).jd()).timet(), 0);

    // The last second of 1999 and the first of 2000, in UTC.
    EXPECT_EQ(Timestamp(946684799).year().val(), 1999u);
    EXPECT_EQ(Timestamp(946684800).year().val(), 2000u);
    // 1900 lies before the epoch, so its time is negative.
    EXPECT_EQ(Timestamp(Year(1900)).year().val(), 1900u);

    const Timestamp t(1000);
    EXPECT_EQ((t - t).s(), 0);
    EXPECT_EQ(((t + Interval(15)) - t).s(), 15);
    // Both results drop the fraction towards zero: -3.5 becomes -3, where rounding down would give
    // -4, and 3.5 becomes 3.
    EXPECT_EQ((Interval(-7) / 2).s(), -3);
    EXPECT_EQ((Interval(7) * 0.5).s(), 3);
    EXPECT_THROW((void)Timestamp().timet(), TideAssertion);
}

TEST(TideSupport, YearRangeAndDstr) {
    // Years 1 to 4000 are valid; these are the nearest values outside.
    for (unsigned bad : {0u, 4001u})
        EXPECT_EQ(expectTideError([bad] { Year y(bad); (void)y; }).code(), Global::YEAR_OUT_OF_RANGE);
    // Built outside the lambda, so that the error caught below can only come from the increment.
    Year y4000(4000);
    EXPECT_EQ(expectTideError([&] { ++y4000; }).code(), Global::YEAR_OUT_OF_RANGE);
    EXPECT_EQ(expectTideError([] { (void)(Year(1) - 1); }).code(), Global::YEAR_OUT_OF_RANGE);

    Dstr d;
    EXPECT_TRUE(d.isNull());
    d += "ab";
    EXPECT_EQ(d.length(), 2u);
    // Two characters and the terminator. The next append needs 5 bytes, but the buffer goes to 6,
    // twice its size.
    EXPECT_EQ(d.allocated(), 3u);
    d += "cd";
    EXPECT_EQ(d.allocated(), 6u);
    EXPECT_EQ(d.str(), "abcd");
    // Index 5 is past the length of 4 but still inside the 6 allocated bytes, and reads as a
    // terminator.
    EXPECT_EQ(d[5], '\0');
    Dstr e;
    // Appending an empty text still turns a null string into an empty one; the two states stay
    // distinct in the comparisons below.
    e += "";
    EXPECT_FALSE(e.isNull());
    EXPECT_EQ(e.length(), 0u);
    EXPECT_TRUE(Dstr() < Dstr("a"));
    // Null sorts before text but not before itself, as a strict ordering needs.
    EXPECT_FALSE(Dstr() < Dstr());
    EXPECT_TRUE(Dstr() == static_cast<const char*>(nullptr));
    EXPECT_FALSE(Dstr() == "");

    SafeVector<int> v(3);
    EXPECT_THROW(v[3], TideAssertion);
}

TEST(TideErrors, ReportTextAndFatalException) {
    const std::string text = Global::composeReport(
        Global::YEAR_NOT_IN_TABLE,
        Dstr("The years supported by the harmonics file are 1970 through 2037.\nThe offending year was 2038.\n"),
        Global::fatal);
    EXPECT_EQ(text,
              "Tide Fatal Error:  YEAR_NOT_IN_TABLE\nSome operation has been initiated that needs data for a year that is\n"
              "not supported by the harmonics file being used.\n\nError details:\n"
              "The years supported by the harmonics file are 1970 through 2037.\nThe offending year was 2038.\n\n");
    // Null details leave out the whole details section, heading included.
    EXPECT_EQ(Global::composeReport(Global::ABSURD_OFFSETS, Dstr(), Global::nonfatal).find("Error details"),
              std::string::npos);
    // A fatal report is thrown, and what() holds the same text that composeReport builds.
    TideError e = expectTideError([] { Global::reportError(Global::ABSURD_OFFSETS, Global::fatal); });
    EXPECT_EQ(std::string(e.what()), Global::composeReport(Global::ABSURD_OFFSETS, Dstr(), Global::fatal));
}

TEST(TideEvents, OrganizerDropsDuplicatesWithin59Seconds) {
    EXPECT_EQ(Global::duplicateEventInterval.s(), 59);
    // An event is dropped when one of the same kind is at most 59 s away, before or after: 59 and
    // -59 leave one event, 60 leaves two. A different kind is kept even at the same second.
    struct Case {
        int64_t gap;
        TideEvent::Kind second;
        std::size_t expected;
    } cases[] = {
        {59, TideEvent::sunrise, 1},
        {60, TideEvent::sunrise, 2},
        {-59, TideEvent::sunrise, 1},
        {0, TideEvent::maximum, 2},
        {120, TideEvent::sunrise, 2},
    };
    for (const Case& c : cases) {
        EventOrganizer org;
        TideEvent a;
        a.time = Timestamp(10000);
        a.kind = TideEvent::sunrise;
        org.add(a);
        TideEvent b;
        b.time = Timestamp(10000 + c.gap);
        b.kind = c.second;
        org.add(b);
        EXPECT_EQ(org.size(), c.expected) << c.gap;
        if (c.gap == 0) {
            EXPECT_EQ(std::next(org.begin())->second.kind, TideEvent::maximum); // insertion order kept
        }
    }
}

TEST(TideEvents, MinimumCurrentAndOffsets) {
    TideEvent e;
    e.kind = TideEvent::maximum;
    e.isCurrent = true;
    // A maximum below zero is a minimum current: the flow is at its weakest there while still
    // running in the negative direction. At 1.2 kt the same kind is an ordinary maximum.
    e.level = PredictionValue(Units::knots, -0.4);
    EXPECT_TRUE(e.isMinimumCurrent());
    e.level = PredictionValue(Units::knots, 1.2);
    EXPECT_FALSE(e.isMinimumCurrent());
    e.kind = TideEvent::minimum;
    e.isCurrent = false;
    EXPECT_FALSE(e.isMinimumCurrent());

    // A multiplier of 0 counts as not given and becomes 1; a negative one is an error.
    EXPECT_EQ(TimeLevelOffsets(Interval(0), PredictionValue(), 0.0).levelMultiply(), 1.0);
    EXPECT_EQ(TimeLevelOffsets(Interval(0), PredictionValue(), 0.5).levelMultiply(), 0.5);
    EXPECT_EQ(expectTideError([] { TimeLevelOffsets(Interval(0), PredictionValue(), -1.0); }).code(),
              Global::ABSURD_OFFSETS);
}

TEST(TideSettings, BuiltInTableAndChecks) {
    EXPECT_EQ(Global::settings()["ga"].doubleValue, 1.0);
    EXPECT_TRUE(Global::settings()["em"].textValue == "x");
    // Adding or removing a setting means changing this count.
    EXPECT_EQ(Global::settings().size(), 59u);

    // The letters may repeat and come in either case, but x must stand alone and an empty mask is
    // refused.
    for (const char* ok : {"x", "pSsMm", "mM", "S"})
        EXPECT_TRUE(isValidEventMask(ok)) << ok;
    for (const char* bad : {"", "xS", "q"})
        EXPECT_FALSE(isValidEventMask(bad)) << bad;

    // A copy, so the shared table keeps its value. checkConfigurable returns true for an offending
    // value: -180 is in the allowed list and gives false, 45 is not.
    Configurable gl = Global::settings()["gl"];
    gl.doubleValue = -180.0;
    EXPECT_FALSE(Settings::checkConfigurable(Dstr("ctx"), gl));
    gl.doubleValue = 45.0;
    EXPECT_TRUE(Settings::checkConfigurable(Dstr(), gl)); // no context: no report
    // With a context the same bad value is thrown as an error instead of returned.
    TideError e = expectTideError([&] { Settings::checkConfigurable(Dstr("ctx"), gl); });
    EXPECT_EQ(e.code(), Global::NUMBER_RANGE_ERROR);
    EXPECT_EQ(e.details(), "The offending input in ctx was '45.000000' (expecting one of the following:\n"
                           "-180 -150 -120 -90 -60 -30 0 30 60 90 120 150 360).");

    Configurable colour = Global::settings()["bg"];
    colour.textValue = "9abc";
    EXPECT_EQ(expectTideError([&] { Settings::checkConfigurable(Dstr("c"), colour); }).code(),
              Global::BADCOLORSPEC);
    // Null text is reported as NULL without quotes, unlike a real value.
    colour.textValue = Dstr();
    EXPECT_EQ(expectTideError([&] { Settings::checkConfigurable(Dstr("c"), colour); }).details(),
              "The offending input in c was NULL.");
    Configurable units = Global::settings()["u"];
    // The full word is refused as a unit setting; with a null context that shows only in the
    // return value.
    units.textValue = "feet";
    EXPECT_TRUE(Settings::checkConfigurable(Dstr(), units));
}
