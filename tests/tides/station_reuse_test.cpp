// A station remembers values and found extremes between queries. What it
// answers must not depend on what it was asked before: the same window
// after other windows, or after a change of units, gives exactly what a
// fresh station gives. The report series it fills is the one an event
// organizer gives for its samples and extremes.

#include "tide_test_util.hpp"

#include "tides/db/report_record.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tidetest;

namespace {

// The same six rows serve tides and currents; only the number before the unit differs, 0 for knots
// and 2.5 otherwise.
ConstituentSet mixedSet(UnitsT units) {
    return makeSet({{28.9841042, 1.1, 40.0, 1.02, 12.0},
                    {30.0, 0.35, 95.0, 1.0, 0.0},
                    {28.4397295, 0.22, 20.0, 0.98, 200.0},
                    {15.0410686, 0.12, 250.0, 1.05, 30.0},
                    {13.9430356, 0.09, 300.0, 0.97, 100.0},
                    {57.9682084, 0.06, 10.0, 1.04, 50.0}},
                   units == Units::knots ? 0.0 : 2.5, units);
}

// Events are kept as text, so a mismatch prints readably; levels stay doubles, so they can be
// compared exactly.
struct Answer {
    std::vector<std::string> events;
    std::vector<double> levels;
};

// Gives kind@seconds, followed by =level where the event has one. std::to_string prints six
// decimals, so a smaller difference in an event's level goes unseen here; the sampled levels are
// the stricter check.
std::string describe(const TideEvent& e) {
    std::string s = std::to_string(int(e.kind)) + "@" + std::to_string(e.time.timet());
    if (!e.level.isNull())
        s += "=" + std::to_string(e.level.val());
    return s;
}

// Puts both kinds of question to the station, events first and then a level every 30 minutes from
// a up to but not including b. Some callers ignore the answer and call this only to fill the
// station's memory.
Answer ask(Station& st, const Timestamp& a, const Timestamp& b) {
    Answer r;
    EventOrganizer org;
    st.collectEvents(a, b, org, Station::allEvents);
    for (const auto& e : org)
        r.events.push_back(describe(e.second));
    for (Timestamp t = a; t < b; t += Interval(1800))
        r.levels.push_back(st.levelAt(t).val());
    return r;
}

void expectSame(const Answer& fresh, const Answer& reused, const char* what) {
    EXPECT_EQ(fresh.events, reused.events) << what;
    // The size check keeps the loop inside both lists. A fatal failure here leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(fresh.levels.size(), reused.levels.size()) << what;
    for (std::size_t i = 0; i < fresh.levels.size(); ++i)
        EXPECT_EQ(fresh.levels[i], reused.levels[i]) << what << " sample " << i;
}

// The two sets of offsets differ in sign of time and in multiplier, so mixing them up changes the
// answer. Without slack offsets both intervals are null, which is the interpolated case in the
// table below.
Offsets someOffsets(UnitsT units, bool withSlackOffsets) {
    return Offsets(TimeLevelOffsets(Interval(2700), PredictionValue(units, 0.1), 1.1),
                   TimeLevelOffsets(Interval(-1500), PredictionValue(), 0.9),
                   withSlackOffsets ? NullableInterval(Interval(600)) : NullableInterval(),
                   withSlackOffsets ? NullableInterval(Interval(-900)) : NullableInterval());
}

} // namespace

TEST(TideStationReuse, AnswersDoNotDependOnEarlierQueries) {
    const Timestamp a = utc(2024, 6, 3, 5), b = utc(2024, 6, 6, 17);
    struct Case {
        const char* what;
        bool subordinate;
        UnitsT units;
        bool slackOffsets;
    } cases[] = {{"reference tide", false, Units::meters, false},
                 {"subordinate tide", true, Units::meters, false},
                 {"reference current", false, Units::knots, false},
                 {"subordinate current, interpolated slacks", true, Units::knots, false},
                 {"subordinate current, offset slacks", true, Units::knots, true}};
    for (const Case& c : cases) {
        // Every call builds a new station, so the expected answer comes from one that has never
        // been asked anything.
        auto make = [&] {
            return c.subordinate ? makeSubordinate(mixedSet(c.units), someOffsets(c.units, c.slackOffsets))
                                 : makeStation(mixedSet(c.units));
        };
        StationFixture fresh = make();
        const Answer expected = ask(*fresh.station, a, b);
        // Guards against a comparison of nearly empty lists, which would pass without proving
        // much.
        ASSERT_GT(expected.events.size(), 20u) << c.what;

        // The same station asked first around, after and inside the window.
        StationFixture reused = make();
        // The first query covers the whole window with days to spare, the second starts a day
        // after its end, and the third lies inside it: 40000 to 90000 s of the 302400 s between a
        // and b.
        ask(*reused.station, a - Interval(5 * 86400), b + Interval(2 * 86400));
        ask(*reused.station, b + Interval(86400), b + Interval(3 * 86400));
        ask(*reused.station, a + Interval(40000), a + Interval(90000));
        expectSame(expected, ask(*reused.station, a, b), c.what);
        // And asked again: the remembered answers are the same.
        expectSame(expected, ask(*reused.station, a, b), c.what);
    }
}

TEST(TideStationReuse, UnitsChangeAfterQueriesGivesFreshAnswers) {
    const Timestamp a = utc(2024, 11, 20), b = utc(2024, 11, 23, 12);
    for (bool subordinate : {false, true}) {
        auto make = [&] {
            return subordinate ? makeSubordinate(mixedSet(Units::meters), someOffsets(Units::meters, false))
                               : makeStation(mixedSet(Units::meters));
        };
        StationFixture fresh = make();
        // Here the units change before the first query, so nothing in metres can have been
        // remembered.
        fresh.station->setUnits(Units::feet);
        const Answer expected = ask(*fresh.station, a, b);

        StationFixture reused = make();
        const Answer metres = ask(*reused.station, a, b);
        // Here the change comes after a full query, so values and extremes remembered in metres
        // must not be used again.
        reused.station->setUnits(Units::feet);
        expectSame(expected, ask(*reused.station, a, b), subordinate ? "subordinate" : "reference");
        ASSERT_EQ(metres.levels.size(), expected.levels.size());
        // Fresh and reused would also agree if setUnits did nothing, so one sample is checked
        // against the metres: 3.048 m must read 10 ft. Sample 3 is 1.5 hours after a.
        EXPECT_NEAR(expected.levels[3], metres.levels[3] / 0.3048, 1e-9);
    }
}

TEST(TideStationReuse, ReportSeriesIsTheOrganizersSeries) {
    const Timestamp a = utc(2024, 2, 10, 3, 30), b = utc(2024, 2, 12, 9);
    // The last two steps are shorter than the 59 s limit, so samples are dropped: at 45 s those at
    // 0, 90 and 180 s stay, at 30 s those at 0, 60 and 120 s.
    for (int64_t stepSeconds : {3600, 600, 45, 30}) {
        for (bool subordinate : {false, true}) {
            StationFixture f = subordinate ? makeSubordinate(mixedSet(Units::meters), someOffsets(Units::meters, false))
                                           : makeStation(mixedSet(Units::meters));
            f.station->step = Interval(stepSeconds);
            // Samples and extremes through one organizer: a sample within 59 s
            // of the last one is dropped; at equal times the sample comes first.
            EventOrganizer org;
            // The samples must go in before the extremes, because the organizer keeps the order of
            // insertion at equal times.
            f.station->collectSamples(a, b, org);
            // A separate organizer, so that only maxima and minima are passed on; other kinds of
            // event have no place in the series.
            EventOrganizer events;
            f.station->collectEvents(a, b, events, Station::allEvents);
            for (const auto& e : events)
                if (e.second.kind == TideEvent::maximum || e.second.kind == TideEvent::minimum)
                    org.add(e.second);
            tidedb::StationPredictionVals vals;
            f.station->fillPredictionVals(vals, a, b);
            // Must be fatal, since the loop below indexes vals.samples by the organizer's count.
            ASSERT_EQ(vals.samples.size(), org.size()) << stepSeconds;
            std::size_t i = 0;
            for (const auto& e : org) {
                EXPECT_EQ(vals.samples[i].time, e.second.time.timet()) << stepSeconds << " " << i;
                EXPECT_EQ(vals.samples[i].value, e.second.level.val()) << stepSeconds << " " << i;
                ++i;
            }
        }
    }
}
