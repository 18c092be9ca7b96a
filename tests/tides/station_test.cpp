/*
 * Checks the tide engine against curves simple enough to solve by hand. Stations are built from
 * one or a few cosine terms, events are collected over a window, and their times and levels are
 * compared with closed-form instants, a brute-force scan or a reference station. The terms keep a
 * yearly argument of 0, so phases count from the start of the year, and a window must lie in the
 * same year as the origin y0 it is measured from. The event mask is process-wide state, which the
 * mask test changes and puts back.
 */
#include "tide_test_util.hpp"

#include "tides/core/settings.hpp"
#include "tides/core/skycal.hpp"
#include "tides/db/report_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

using namespace tidetest;

namespace {

// Degrees an hour, so one cycle takes 360 / 28.9841042 = 12.4206 hours, about 44714 seconds, and
// highs and lows are 6.21 hours apart. The minimum event counts in the tests follow from this.
constexpr double m2Speed = 28.9841042;

// Seconds since the start of `year` at which M2 (node 1, argument 0) with
// this epoch has phase `phaseDeg`, the n-th such instant.
double analyticTime(double epochDeg, double phaseDeg, int n) {
    // A term peaks where speed times hours equals its epoch; the phase and n whole turns lead from
    // there to the other instants. With epoch 77 and n 0, phase 0 gives 77 / 28.9841042 * 3600 =
    // 9563.9 s and phase 180 gives the following low at 31920.9 s.
    return (epochDeg + phaseDeg + 360.0 * n) / m2Speed * 3600.0;
}

std::vector<TideEvent> eventsOf(Station& st, const Timestamp& a, const Timestamp& b,
                                Station::TideEventsFilter filter) {
    EventOrganizer org;
    st.collectEvents(a, b, org, filter);
    // Iterating the organizer yields the events in time order. The tests depend on that when they
    // compare neighbours or take the first event.
    std::vector<TideEvent> out;
    for (auto& e : org)
        out.push_back(e.second);
    return out;
}

} // namespace

TEST(TideStation, SingleM2ExtremesMatchAnalyticTimes) {
    const double epoch = 77.0, amp = 1.2, datum = 3.0;
    StationFixture f = makeStation(makeSet({{m2Speed, amp, epoch}}, datum), false);
    const Timestamp y0 = utc(2020, 1, 1);
    const Timestamp a = utc(2020, 5, 1), b = utc(2020, 5, 4);
    const auto events = eventsOf(*f.station, a, b, Station::extremesOnly);
    // 72 hours divided by 6.21 hours between turns is 11.6, so a three-day window holds at least
    // eleven wherever it starts.
    ASSERT_GE(events.size(), 11u);
    for (const TideEvent& e : events) {
        const double since = double((e.time - y0).s());
        const double phase = e.kind == TideEvent::maximum ? 0.0 : 180.0;
        // Rounds to the nearest whole cycle, so the event is compared with the closest analytic
        // instant of its own kind. An error of more than half a cycle would pick another n, which
        // is why the alternation of kinds is checked separately below.
        const int n = int(std::lround((since - analyticTime(epoch, phase, 0)) / (360.0 / m2Speed * 3600.0)));
        const double expected = analyticTime(epoch, phase, n);
        EXPECT_LE(std::fabs(since - expected), 15.0) << e.kind;
        // The level tolerance fits the 15 s allowed in time: the curve turns 0.12 degrees in 15 s,
        // which lowers a 1.2 m peak by less than 3e-6 m.
        EXPECT_NEAR(e.level.val(), e.kind == TideEvent::maximum ? datum + amp : datum - amp, 1e-5);
        // A reference station applies no offsets, so there is no earlier time to remember and the
        // field stays null.
        EXPECT_TRUE(e.uncorrectedEventTime.isNull());
    }
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_NE(events[i].kind, events[i - 1].kind);
}

TEST(TideStation, CurrentGivesSlackAtZeroCrossings) {
    const double epoch = 10.0;
    // The units of the set make this a current: knots lead to isCurrent, and with it to slack
    // water at the zero crossings.
    StationFixture f = makeStation(makeSet({{m2Speed, 2.0, epoch}}, 0.0, Units::knots), false);
    EXPECT_TRUE(f.station->isCurrent);
    const Timestamp y0 = utc(2021, 1, 1);
    const auto events = eventsOf(*f.station, utc(2021, 7, 1), utc(2021, 7, 3), Station::tideEventsOnly);
    int slacks = 0;
    for (const TideEvent& e : events) {
        if (e.kind != TideEvent::slackFloodBegins && e.kind != TideEvent::slackEbbBegins)
            continue;
        ++slacks;
        // Falling through zero at phase 90, rising at phase 270.
        const double phase = e.kind == TideEvent::slackEbbBegins ? 90.0 : 270.0;
        const double since = double((e.time - y0).s());
        const int n = int(std::lround((since - analyticTime(epoch, phase, 0)) / (360.0 / m2Speed * 3600.0)));
        EXPECT_LE(std::fabs(since - analyticTime(epoch, phase, n)), 15.0);
        // Near a crossing a 2-knot curve changes by about 0.0042 knots in 15 s, so 0.01 covers the
        // time tolerance above.
        EXPECT_NEAR(e.level.val(), 0.0, 0.01);
        EXPECT_TRUE(e.isCurrent);
    }
    EXPECT_GE(slacks, 6);
    // A tide station never yields slack water.
    StationFixture tide = makeStation(makeSet({{m2Speed, 2.0, epoch}}, 0.0), false);
    // With a datum of 0 this curve crosses zero just as often as the current did. Only its units
    // differ, so the check shows that slacks depend on the kind of station and not on the shape of
    // the curve.
    for (const TideEvent& e : eventsOf(*tide.station, utc(2021, 7, 1), utc(2021, 7, 3), Station::allEvents))
        EXPECT_TRUE(e.kind != TideEvent::slackFloodBegins && e.kind != TideEvent::slackEbbBegins);
}

TEST(TideStation, RandomStationsMatchBruteForceScan) {
    // The last speed is twice the first, so that term distorts the main tide the same way in each
    // cycle, while the others drift against it.
    const double speeds[] = {28.9841042, 30.0, 28.4397295, 15.0410686, 13.9430356, 57.9682084};
    for (unsigned seed = 1; seed <= 5; ++seed) {
        // A fixed seed makes a failure repeatable, and the messages below print it. The
        // generator's sequence is set by the C++ standard, but the distribution's is not, so the
        // terms may differ between standard libraries.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> phase(0.0, 360.0);
        std::vector<Term> terms{{speeds[0], 1.0, phase(rng)}};
        std::uniform_real_distribution<double> amp(0.05, 0.35);
        for (int i = 1; i < 6; ++i)
            terms.push_back({speeds[i], amp(rng), phase(rng)});
        StationFixture f = makeStation(makeSet(terms, 1.0), false);
        const Timestamp a = utc(2015, 3, 10), b = utc(2015, 3, 13);
        const auto found = eventsOf(*f.station, a, b, Station::extremesOnly);

        // Brute force: level every 10 s, turning points of the samples.
        std::vector<std::pair<int64_t, TideEvent::Kind>> scan;
        // Starting one step before the window lets the sample at a itself be judged as a turning
        // point. The loop stops before b, which gives the scan the same half-open window as the
        // engine.
        double prev = f.station->levelAt(a - Interval(10)).val();
        double cur = f.station->levelAt(a).val();
        for (Timestamp t = a; t < b; t += Interval(10)) {
            const double next = f.station->levelAt(t + Interval(10)).val();
            // Strict on one side and not on the other, so a flat top counts once: in 1.0, 1.2,
            // 1.2, 1.0 the first 1.2 is taken and the second is not, since it no longer exceeds
            // its predecessor.
            if (cur > prev && cur >= next)
                scan.push_back({t.timet(), TideEvent::maximum});
            else if (cur < prev && cur <= next)
                scan.push_back({t.timet(), TideEvent::minimum});
            prev = cur;
            cur = next;
        }
        // Must be fatal, because the loop below uses an index of found to read scan.
        ASSERT_EQ(found.size(), scan.size()) << "seed " << seed;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].kind, scan[i].second);
            // The 10 s grid can put the scanned turn up to about 10 s from the true one, and the
            // other tests grant the search 15 s, which together make 25.
            EXPECT_LE(std::llabs(found[i].time.timet() - scan[i].first), 25) << "seed " << seed;
        }
    }
}

TEST(TideStation, WindowsFiltersAndSamples) {
    StationFixture f = makeStation(makeSet({{m2Speed, 1.0, 0.0}}, 0.0), true);
    Station& st = *f.station;
    const Timestamp a = utc(2022, 6, 1);
    EXPECT_TRUE(eventsOf(st, a, a, Station::allEvents).empty());

    // Half-open window: an extreme at the start is included, one at the end not.
    const auto ev = eventsOf(st, a, a + Interval(86400), Station::extremesOnly);
    ASSERT_FALSE(ev.empty());
    const Timestamp first = ev.front().time;
    EXPECT_EQ(eventsOf(st, first - Interval(60), first + Interval(16), Station::extremesOnly).size(), 1u);
    // An event exactly at the end is left to the window that starts there, so adjoining windows
    // list it once between them. This also needs the event to keep the same second for different
    // window starts.
    EXPECT_TRUE(eventsOf(st, first - Interval(60), first, Station::extremesOnly).empty());
    EventOrganizer samples;
    st.collectSamples(a, a + Interval(7200), samples);
    // Samples are an hour apart from the start: a and a + 3600 s are inside, while a + 7200 s is
    // the excluded end.
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples.begin()->first, a);

    // Sun and moon events only with allEvents, without level.
    int sunMoon = 0;
    for (const TideEvent& e : eventsOf(st, a, a + Interval(3 * 86400), Station::allEvents))
        if (e.isSunOrMoonEvent()) {
            ++sunMoon;
            EXPECT_TRUE(e.level.isNull());
        }
    // Three days hold about twelve rises and sets. The moon's come some 50 minutes later each day,
    // so a window can miss one or two of them.
    EXPECT_GE(sunMoon, 10);
    for (const TideEvent& e : eventsOf(st, a, a + Interval(3 * 86400), Station::tideEventsOnly))
        EXPECT_FALSE(e.isSunOrMoonEvent());

    // The report series: hourly samples plus extremes; highest and lowest.
    tidedb::StationPredictionVals vals;
    st.fillPredictionVals(vals, a, a + Interval(86400));
    int extremes = 0;
    for (const auto& e : vals.events)
        extremes += e.kind == 0 || e.kind == 1;
    // Each high and low joins the hourly points, so a drawn curve reaches its peaks. A day with
    // four extremes gives 24 + 4 = 28 samples.
    EXPECT_EQ(vals.samples.size(), 24u + extremes);
    // Not a strict comparison: an extreme may fall on the same second as an hourly sample.
    for (std::size_t i = 1; i < vals.samples.size(); ++i)
        EXPECT_LE(vals.samples[i - 1].time, vals.samples[i].time);
    ASSERT_TRUE(vals.maxValue && vals.minValue);
    EXPECT_NEAR(*vals.maxValue, 1.0, 1e-5);
    EXPECT_NEAR(*vals.minValue, -1.0, 1e-5);
    for (const auto& e : vals.events)
        if (e.kind >= 6 && e.kind <= 13) {
            // The report stores levels as plain doubles, so an event whose engine level is null
            // arrives here as NaN.
            EXPECT_TRUE(std::isnan(e.value));
        }

    // setUnits: a tide station in meters asked for feet.
    const double m = st.levelAt(a).val();
    st.setUnits(Units::feet);
    EXPECT_NEAR(st.levelAt(a).val(), m / 0.3048, 1e-9);
    EXPECT_EQ(st.levelAt(a).Units(), Units::feet);
}

TEST(TideStation, CurveWithoutTurningPointsEnds) {
    // Only a constituent of speed 0: no extremum exists; the search gives up.
    StationFixture f = makeStation(makeSet({{0.0, 1.0, 0.0}}, 0.0), false);
    // The level is 1.0 at any time, because a speed of 0 keeps the cosine at its start. The
    // station also has no coordinates, so allEvents cannot add sun or moon events to the empty
    // result.
    EXPECT_TRUE(eventsOf(*f.station, utc(2020, 1, 5), utc(2020, 1, 9), Station::allEvents).empty());
}

TEST(TideStation, ExpiredTableThrowsFromPrediction) {
    StationFixture f = makeStation(makeSet({{m2Speed, 1.0, 0.0}}, 0.0), true);
    try {
        EventOrganizer org;
        // The default tables start in 1970 and span 68 years, so 2037 is the last one. The window
        // starts inside them and runs out of them, which has to raise an error and not return the
        // part that could be computed.
        f.station->collectEvents(utc(2037, 12, 30), utc(2038, 1, 3), org, Station::allEvents);
        FAIL() << "no error";
    } catch (const TideError& e) {
        EXPECT_EQ(e.code(), Global::YEAR_NOT_IN_TABLE);
        EXPECT_NE(std::string(e.what()).find("The offending year was 2038."), std::string::npos);
    }
}

// A 12-hour curve with high water 2.0 m at 10:00 and low water 0.5 m at 16:00
// on 2020-06-15.
static ConstituentSet workedExampleSet() {
    const Timestamp y0 = utc(2020, 1, 1);
    const double hours = double((utc(2020, 6, 15, 10) - y0).s()) / 3600.0;
    // 10:00 on 15 June 2020 is 3994 hours into the year, and 30 * 3994 reduced by full turns is
    // 300 degrees. With that epoch the argument is 0 at 10:00, giving 1.25 + 0.75 = 2.0 m, and 180
    // degrees six hours later, giving 0.5 m.
    const double epoch = std::fmod(30.0 * hours, 360.0);
    return makeSet({{30.0, 0.75, epoch}}, 1.25);
}

TEST(TideSubordinate, WorkedInterpolationExample) {
    ConstituentSet set = workedExampleSet();
    // The first set of offsets belongs to high water and the second to low water: the high moves
    // from 10:00 to 11:00 unchanged, the low from 16:00 to 18:00.
    Offsets off(TimeLevelOffsets(Interval(3600), PredictionValue(Units::meters, 0.0), 1.0),
                TimeLevelOffsets(Interval(7200), PredictionValue(Units::meters, 0.1), 0.8),
                NullableInterval(), NullableInterval());
    StationFixture f = makeSubordinate(set, off);
    const auto ev = eventsOf(*f.station, utc(2020, 6, 15, 7), utc(2020, 6, 15, 20), Station::extremesOnly);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, TideEvent::maximum);
    EXPECT_LE(std::llabs((ev[0].time - utc(2020, 6, 15, 11)).s()), 15);
    EXPECT_NEAR(ev[0].level.val(), 2.0, 1e-5);
    EXPECT_EQ(ev[1].kind, TideEvent::minimum);
    EXPECT_LE(std::llabs((ev[1].time - utc(2020, 6, 15, 18)).s()), 15);
    // The multiplier comes before the added level: 0.5 * 0.8 + 0.1 = 0.5. In the other order the
    // result would be 0.48.
    EXPECT_NEAR(ev[1].level.val(), 0.5 * 0.8 + 0.1, 1e-5);
    // A corrected event keeps the reference station's time beside its own, here 16:00 for the low
    // reported at 18:00.
    EXPECT_LE(std::llabs((ev[1].uncorrectedEventTime - utc(2020, 6, 15, 16)).s()), 15);

    // 14:30 is halfway between the corrected turns at 11:00 and 18:00, so it maps to 13:00 at the
    // reference, halfway between 10:00 and 16:00. The level there is midway between high and low,
    // and so is the corrected one: (2.0 + 0.5) / 2 = 1.25.
    EXPECT_NEAR(f.station->levelAt(utc(2020, 6, 15, 14, 30)).val(), 1.25, 1e-3);
    // At a corrected event the interpolation returns its corrected level.
    EXPECT_NEAR(f.station->levelAt(ev[1].time).val(), ev[1].level.val(), 1e-9);
}

TEST(TideSubordinate, ZeroOffsetsAndTimeWindow) {
    ConstituentSet set = workedExampleSet();
    StationFixture ref = makeStation(set, false);
    StationFixture same = makeSubordinate(set, Offsets());
    const Timestamp a = utc(2020, 6, 15), b = utc(2020, 6, 17);
    const auto r = eventsOf(*ref.station, a, b, Station::extremesOnly);
    const auto s = eventsOf(*same.station, a, b, Station::extremesOnly);
    ASSERT_EQ(r.size(), s.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        // Exact equality: offsets that change nothing must not cost even a second against the
        // reference station.
        EXPECT_EQ(r[i].time, s[i].time);
        EXPECT_NEAR(r[i].level.val(), s[i].level.val(), 1e-12);
        EXPECT_NEAR(same.station->levelAt(s[i].time).val(), r[i].level.val(), 1e-9);
    }

    Offsets off(TimeLevelOffsets(Interval(3600), PredictionValue(), 1.0),
                TimeLevelOffsets(Interval(-1800), PredictionValue(), 1.0), NullableInterval(),
                NullableInterval());
    StationFixture sh = makeSubordinate(set, off);
    const auto e = eventsOf(*sh.station, utc(2020, 6, 15, 6), utc(2020, 6, 15, 20), Station::extremesOnly);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_LE(std::llabs((e[0].time - utc(2020, 6, 15, 11)).s()), 15);
    EXPECT_LE(std::llabs((e[1].time - utc(2020, 6, 15, 15, 30)).s()), 15);
    // An event moved into the window by its offset is found although the
    // reference event lies before the window.
    const auto moved = eventsOf(*sh.station, utc(2020, 6, 15, 10, 30), utc(2020, 6, 15, 12), Station::extremesOnly);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].kind, TideEvent::maximum);

    // Level offsets in feet applied to levels in meters are converted first.
    Offsets feet(TimeLevelOffsets(Interval(0), PredictionValue(Units::feet, 1.0), 1.0),
                 TimeLevelOffsets(Interval(0), PredictionValue(Units::feet, 1.0), 1.0),
                 NullableInterval(), NullableInterval());
    StationFixture ft = makeSubordinate(set, feet);
    const auto fe = eventsOf(*ft.station, a, b, Station::extremesOnly);
    ASSERT_EQ(fe.size(), r.size());
    // The first event is the low at 04:00: 0.5 m plus one foot gives 0.8048 m. Adding the bare
    // number would give 1.5.
    EXPECT_NEAR(fe[0].level.val(), r[0].level.val() + 0.3048, 1e-9);
}

TEST(TideSubordinate, CurrentSlacksWithAndWithoutOffsets) {
    ConstituentSet set = makeSet({{m2Speed, 2.0, 33.0}}, 0.0, Units::knots);
    StationFixture ref = makeStation(set, false);
    const Timestamp a = utc(2019, 4, 2), b = utc(2019, 4, 3);
    auto slacksOf = [](const std::vector<TideEvent>& ev) {
        std::vector<TideEvent> s;
        for (const auto& e : ev)
            if (e.kind == TideEvent::slackFloodBegins || e.kind == TideEvent::slackEbbBegins)
                s.push_back(e);
        return s;
    };
    // The reference list reaches a day further on both sides, because an offset can carry a slack
    // into the window from outside it.
    const auto rs = slacksOf(eventsOf(*ref.station, a - Interval(86400), b + Interval(86400), Station::tideEventsOnly));

    // The last two offsets are for the start of flood and the start of ebb. Opposite signs and
    // different sizes reveal a swap of the two.
    Offsets withSlack(TimeLevelOffsets(), TimeLevelOffsets(), NullableInterval(Interval(600)),
                      NullableInterval(Interval(-900)));
    StationFixture sub = makeSubordinate(set, withSlack);
    const auto ss = slacksOf(eventsOf(*sub.station, a, b, Station::allEvents));
    ASSERT_GE(ss.size(), 3u);
    for (const auto& e : ss) {
        const Interval shift(e.kind == TideEvent::slackFloodBegins ? 600 : -900);
        bool matched = false;
        // The match is exact, since a whole-second shift is added to a whole-second reference
        // time.
        for (const auto& r : rs)
            matched = matched || (r.kind == e.kind && r.time + shift == e.time);
        EXPECT_TRUE(matched);
        EXPECT_EQ(e.uncorrectedEventTime + shift, e.time);
    }

    // Without slack offsets the slacks are interpolated between the corrected
    // extremes: with zero time offsets they fall on the reference slacks.
    StationFixture interp = makeSubordinate(set, Offsets());
    const auto is = slacksOf(eventsOf(*interp.station, a, b, Station::allEvents));
    ASSERT_GE(is.size(), 3u);
    for (const auto& e : is) {
        bool matched = false;
        for (const auto& r : rs)
            matched = matched || (r.kind == e.kind && std::llabs((r.time - e.time).s()) <= 30);
        EXPECT_TRUE(matched) << e.time.timet();
        // An interpolated slack is found on the corrected curve and not moved from a reference
        // slack, so it has no uncorrected time.
        EXPECT_TRUE(e.uncorrectedEventTime.isNull());
    }
}

TEST(TideStation, EventMaskSelectsSunAndMoonEvents) {
    StationFixture f = makeStation(makeSet({{m2Speed, 1.0, 0.0}}, 0.0), true);
    // A reference into the global settings, so each assignment takes effect at once for the whole
    // process. The loop uses only non-fatal checks; a fatal one would return before the mask is
    // restored and change the events seen by later tests.
    Dstr& mask = Global::settings()["em"].textValue;
    const Dstr saved = mask;
    struct Case {
        const char* mask;
        bool sun, moonRiseSet, phases;
    } cases[] = {{"x", true, true, true}, {"Ss", false, true, true}, {"p", true, true, false},
                 {"SsMmp", false, false, false}};
    for (const Case& c : cases) {
        mask = c.mask;
        bool sun = false, moon = false, phase = false;
        // Moon phases are about 7.4 days apart, so these sixteen days hold at least two, and a
        // missing phase can only come from the mask.
        for (const TideEvent& e : eventsOf(*f.station, utc(2024, 3, 20), utc(2024, 4, 5), Station::allEvents)) {
            sun = sun || e.kind == TideEvent::sunrise || e.kind == TideEvent::sunset;
            moon = moon || e.kind == TideEvent::moonrise || e.kind == TideEvent::moonset;
            phase = phase || (e.kind >= TideEvent::newMoon && e.kind <= TideEvent::lastQuarter);
        }
        EXPECT_EQ(sun, c.sun) << c.mask;
        EXPECT_EQ(moon, c.moonRiseSet) << c.mask;
        EXPECT_EQ(phase, c.phases) << c.mask;
    }
    mask = saved;
}

TEST(TideStation, HydraulicCurrentInKnotsSquared) {
    StationFixture f = makeStation(makeSet({{m2Speed, 4.0, 0.0}}, 0.5, Units::knotsSquared), false);
    EXPECT_TRUE(f.station->isCurrent);
    const Timestamp y0 = utc(2016, 1, 1);
    const Timestamp t = utc(2016, 2, 3, 4, 5, 6);
    // The terms add up in knots squared. The root is taken with the sign kept, and only then is
    // the datum added, in plain knots: a sum of 4 gives 2.0 + 0.5 = 2.5 knots, a sum of -4 gives
    // -2.0 + 0.5 = -1.5.
    const double c = 4.0 * std::cos(Speed(m2Speed).radiansPerSecond() * double((t - y0).s()));
    const PredictionValue v = f.station->levelAt(t);
    EXPECT_EQ(v.Units(), Units::knots);
    EXPECT_NEAR(v.val(), (c < 0 ? -std::sqrt(-c) : std::sqrt(c)) + 0.5, 1e-9);
    // A copy predicts the same.
    std::unique_ptr<Station> copy = f.station->copy();
    EXPECT_EQ(copy->levelAt(t).val(), v.val());
}

// An event does not move with the start of the window it is predicted in
// (the time a station's page is opened): from each start below, the high
// and low waters of a single M2 tide, the slacks of a single M2 current,
// and the sunrises, sunsets, moonrises and moonsets of the station's place
// fall on the same second, the first whole second at or past the analytic
// turn or crossing, or past the body's rise or set.
TEST(TideStation, EventsAreTheSameFromEveryStart) {
    const double epoch = 77.0;
    StationFixture tide = makeStation(makeSet({{m2Speed, 1.2, epoch}}, 3.0), true);
    StationFixture current = makeStation(makeSet({{m2Speed, 2.0, epoch}}, 0.0, Units::knots), false);
    const Timestamp y0 = utc(2020, 1, 1);
    const Timestamp from = utc(2020, 5, 2), to = utc(2020, 5, 4); // within every window below
    const int64_t starts[] = {0, 1, 7, 14, 59, 3600 + 17 * 60 + 41, 8 * 3600 + 5 * 60, 13 * 3600 + 42 * 60 + 29,
                              21 * 3600 + 59 * 60 + 53};
    std::vector<std::pair<int, int64_t>> first;
    for (const int64_t offset : starts) {
        SCOPED_TRACE("window from 2020-05-01 + " + std::to_string(offset) + " s");
        const Timestamp a = utc(2020, 5, 1) + Interval(offset), b = a + Interval(4 * 86400);
        std::vector<std::pair<int, int64_t>> seen;
        int tideEvents = 0, sky = 0;
        for (StationFixture* f : {&tide, &current}) {
            for (const TideEvent& e : eventsOf(*f->station, a, b, Station::allEvents)) {
                if (e.time < from || !(e.time < to))
                    continue;
                seen.emplace_back(int(e.kind), e.time.timet());
                // Stays negative for events without an analytic instant here: the current's own
                // maxima and minima, and the sun and moon.
                double phase = -1;
                if (e.kind == TideEvent::maximum && f == &tide)
                    phase = 0.0;
                else if (e.kind == TideEvent::minimum && f == &tide)
                    phase = 180.0;
                else if (e.kind == TideEvent::slackEbbBegins)
                    phase = 90.0;
                else if (e.kind == TideEvent::slackFloodBegins)
                    phase = 270.0;
                if (phase >= 0) {
                    ++tideEvents;
                    const double since = double((e.time - y0).s());
                    const int n = int(std::lround((since - analyticTime(epoch, phase, 0)) / (360.0 / m2Speed * 3600.0)));
                    // Seconds from the analytic instant to the reported one. It must lie from 0 up
                    // to 1: a turn at 9563.86 s is reported at 9564, so past is 0.14. The margin
                    // of 1e-3 covers floating-point rounding.
                    const double past = since - analyticTime(epoch, phase, n);
                    EXPECT_GE(past, -1e-3) << e.kind << " at " << e.time.timet();
                    EXPECT_LT(past, 1.0 + 1e-3) << e.kind << " at " << e.time.timet();
                }
                if (e.kind >= TideEvent::sunrise && e.kind <= TideEvent::moonset) {
                    ++sky;
                    // The upper limb (refraction included) at -0.83 degrees:
                    // the second before is on the other side of it.
                    const bool moon = e.kind == TideEvent::moonrise || e.kind == TideEvent::moonset;
                    const bool rising = e.kind == TideEvent::sunrise || e.kind == TideEvent::moonrise;
                    // The longitude is given in hours west, so the fixture's -4 degrees become 4 /
                    // 15.
                    const double at = Skycal::altitude(e.time.jd(), 50.0, 4.0 / 15.0, moon) + 0.83;
                    const double before = Skycal::altitude((e.time - Interval(1)).jd(), 50.0, 4.0 / 15.0, moon) + 0.83;
                    EXPECT_TRUE(rising ? before < 0 && at >= 0 : before > 0 && at <= 0) << e.kind << " at " << e.time.timet();
                }
            }
        }
        // Two days hold at least seven extremes of the tide and seven slacks of the current, since
        // 48 / 6.21 is 7.7.
        EXPECT_GE(tideEvents, 14);
        EXPECT_GE(sky, 6);
        // Sorts by kind and then time, so the comparison does not depend on the order in which
        // events were collected.
        std::sort(seen.begin(), seen.end());
        if (first.empty())
            first = seen;
        else
            EXPECT_EQ(seen, first);
    }
}
