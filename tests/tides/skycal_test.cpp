#include "tides/core/skycal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace tidecore;

namespace {

struct Site {
    std::string name;
    double lat, lon;
    int64_t from, to;
    std::vector<std::pair<std::string, int64_t>> events;
};

struct Reference {
    std::vector<Site> sites;
    int64_t phasesFrom = 0, phasesTo = 0;
    std::vector<std::pair<std::string, int64_t>> phases;
};

// Reference values computed with PyEphem by make_sky_reference.py.
Reference loadReference() {
    Reference r;
    std::ifstream in(std::string(QOV_TEST_DATA_DIR) + "/tides/sky_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "site") {
            Site site;
            s >> site.name >> site.lat >> site.lon >> site.from >> site.to;
            r.sites.push_back(site);
        } else if (tag == "event") {
            std::string kind;
            int64_t t;
            s >> kind >> t;
            r.sites.back().events.push_back({kind, t});
        } else if (tag == "phases") {
            s >> r.phasesFrom >> r.phasesTo;
        } else if (tag == "phase") {
            std::string kind;
            int64_t t;
            s >> kind >> t;
            r.phases.push_back({kind, t});
        }
    }
    return r;
}

const char* kindName(TideEvent::Kind k) {
    switch (k) {
    case TideEvent::sunrise: return "sunrise";
    case TideEvent::sunset: return "sunset";
    case TideEvent::moonrise: return "moonrise";
    case TideEvent::moonset: return "moonset";
    case TideEvent::newMoon: return "new";
    case TideEvent::firstQuarter: return "first";
    case TideEvent::fullMoon: return "full";
    case TideEvent::lastQuarter: return "last";
    default: return "?";
    }
}

std::vector<std::pair<std::string, int64_t>> riseSets(const Site& site, Skycal::Body body) {
    std::vector<std::pair<std::string, int64_t>> out;
    const Coordinates pos(site.lat, site.lon);
    Timestamp t(site.from);
    const Timestamp end(site.to);
    TideEvent e;
    while (Skycal::nextRiseOrSet(t, pos, body, e, end) && e.time < end) {
        out.push_back({kindName(e.kind), e.time.timet()});
        t = e.time;
    }
    return out;
}

} // namespace

TEST(TideSkycal, RisesAndSetsAgreeWithReferenceEphemeris) {
    const Reference ref = loadReference();
    ASSERT_EQ(ref.sites.size(), 6u);
    for (const Site& site : ref.sites) {
        for (Skycal::Body body : {Skycal::sun, Skycal::moon}) {
            const bool moon = body == Skycal::moon;
            const int64_t tolerance = moon ? 300 : 120;
            std::vector<std::pair<std::string, int64_t>> expected;
            for (const auto& e : site.events)
                if ((e.first.rfind("moon", 0) == 0) == moon)
                    expected.push_back(e);
            const auto got = riseSets(site, body);
            ASSERT_EQ(got.size(), expected.size()) << site.name << (moon ? " moon" : " sun");
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].first, expected[i].first) << site.name;
                EXPECT_LE(std::llabs(got[i].second - expected[i].second), tolerance)
                    << site.name << " " << got[i].first << " at " << expected[i].second;
            }
        }
    }
}

TEST(TideSkycal, MoonPhasesAgreeWithReferenceEphemeris) {
    const Reference ref = loadReference();
    ASSERT_GE(ref.phases.size(), 48u);
    Timestamp t(ref.phasesFrom);
    TideEvent e;
    std::size_t i = 0;
    for (;;) {
        Skycal::nextMoonPhase(t, e);
        if (!(e.time < Timestamp(ref.phasesTo)))
            break;
        ASSERT_LT(i, ref.phases.size());
        EXPECT_EQ(kindName(e.kind), ref.phases[i].first);
        EXPECT_LE(std::llabs(e.time.timet() - ref.phases[i].second), 600) << ref.phases[i].second;
        t = e.time;
        ++i;
    }
    EXPECT_EQ(i, ref.phases.size());
}

TEST(TideSkycal, PhaseOrderAndRiseAfterStart) {
    // Just after a last quarter the next phase is the new moon.
    const double lq = Skycal::moonPhaseTime(1500, 3);
    TideEvent e;
    Skycal::nextMoonPhase(Timestamp::fromJulianDate(lq + 0.01), e);
    EXPECT_EQ(e.kind, TideEvent::newMoon);
    EXPECT_NEAR(e.time.jd(), Skycal::moonPhaseTime(1501, 0), 1e-4);
    // Between full moon and last quarter: that last quarter.
    Skycal::nextMoonPhase(Timestamp::fromJulianDate(Skycal::moonPhaseTime(1500, 2) + 0.5), e);
    EXPECT_EQ(e.kind, TideEvent::lastQuarter);

    // Starting exactly at a sunrise yields the following sunset.
    const Coordinates pos(50.37, -4.14);
    const Timestamp start(1709251200);
    TideEvent rise;
    ASSERT_TRUE(Skycal::nextRiseOrSet(start, pos, Skycal::sun, rise, start + Interval(86400)));
    ASSERT_EQ(rise.kind, TideEvent::sunrise);
    TideEvent next;
    ASSERT_TRUE(Skycal::nextRiseOrSet(rise.time, pos, Skycal::sun, next, start + Interval(2 * 86400)));
    EXPECT_EQ(next.kind, TideEvent::sunset);
    // The found instant lies on the -0.83 degree crossing within the precision.
    const double alt = Skycal::altitude(next.time.jd(), 50.37, -4.14 / -15.0, false);
    EXPECT_NEAR(alt, -0.83, 0.25);
}

TEST(TideSkycal, PolarDayEndsWithoutEvent) {
    // Midsummer above the Arctic circle: the sun neither rises nor sets; the
    // search stops at the caller's limit.
    const Coordinates pos(69.65, 18.96);
    const Timestamp start(1718064000); // 2024-06-11
    TideEvent e;
    EXPECT_FALSE(Skycal::nextRiseOrSet(start, pos, Skycal::sun, e, start + Interval(3 * 86400)));
    // Polar night likewise.
    EXPECT_FALSE(Skycal::nextRiseOrSet(Timestamp(1734566400), pos, Skycal::sun, e,
                                       Timestamp(1734566400 + 2 * 86400)));
}

TEST(TideSkycal, DeltaT) {
    EXPECT_NEAR(Skycal::deltaT(2010.0), 66.9, 0.5);
    EXPECT_NEAR(Skycal::deltaT(1990.0), 56.9, 0.5);
    EXPECT_NEAR(Skycal::deltaT(1950.0), 29.07, 0.01);
    EXPECT_NEAR(Skycal::deltaT(2005.0), 62.92 + 0.32217 * 5 + 0.005589 * 25, 1e-9);
    // The ranges meet without large steps.
    for (double y : {1600.0, 1700.0, 1800.0, 1860.0, 1900.0, 1920.0, 1941.0, 1961.0, 1986.0, 2005.0, 2050.0})
        EXPECT_NEAR(Skycal::deltaT(y - 1e-6), Skycal::deltaT(y), 2.5) << y;
}

// A rise or set in the last hours of a window is found: the last scan point
// before the window's end can lead its secant back to the crossing before,
// and the one that finds the crossing lies past the end. Each case's window
// once lost the event named; two-day windows, as the tide page asks for,
// sliding every six hours across the days around it, must each hold what
// one long search holds between their bounds.
TEST(TideSkycal, AWindowHoldsEveryRiseAndSetBeforeItsEnd) {
    struct Case {
        const char* name;
        double lat, lon;
        Skycal::Body body;
        int64_t windowFrom;          // two days from here
        const char* kind;            // the event at the window's end
        int64_t near;                // about when (UTC), within a minute
    };
    const Case cases[] = {
        // The first sunrise after the midnight sun, 26 minutes after the
        // sunset before it.
        {"Ny-Alesund", 78.928545, 11.938015, Skycal::sun, 1819152000 /* 2027-08-25 00:00 */, "sunrise",
         1819322898 /* 2027-08-26 23:28:18 */},
        {"Alert", 82.49, -62.31, Skycal::sun, 1803578400 /* 2027-02-25 18:00 */, "sunset",
         1803747536 /* 2027-02-27 16:58:56 */},
        {"Krysi Pass", 51.85, 178.11667, Skycal::moon, 1820404800 /* 2027-09-08 12:00 */, "moonset",
         1820576827 /* 2027-09-10 11:47:07 */},
    };
    constexpr int64_t kDay = 86400, kWindow = 2 * kDay, kEdge = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Site window{c.name, c.lat, c.lon, c.windowFrom, c.windowFrom + kWindow, {}};
        bool found = false;
        for (const auto& [kind, t] : riseSets(window, c.body))
            found = found || (kind == c.kind && std::llabs(t - c.near) <= 60);
        EXPECT_TRUE(found) << c.kind << " near " << c.near << " missing from its window";

        // The report keeps one event of a kind within a minute (a search
        // that starts a hair before a crossing finds it once more).
        auto once = [](std::vector<std::pair<std::string, int64_t>> events) {
            std::vector<std::pair<std::string, int64_t>> kept;
            for (const auto& e : events) {
                bool again = false;
                for (const auto& k : kept) again = again || (k.first == e.first && std::llabs(k.second - e.second) < 60);
                if (!again) kept.push_back(e);
            }
            return kept;
        };
        const Site all{c.name, c.lat, c.lon, c.windowFrom - 4 * kDay, c.windowFrom + 6 * kDay, {}};
        const auto reference = once(riseSets(all, c.body));
        for (int64_t from = c.windowFrom - 3 * kDay; from <= c.windowFrom + 3 * kDay; from += 6 * 3600) {
            const Site w{c.name, c.lat, c.lon, from, from + kWindow, {}};
            const auto got = once(riseSets(w, c.body));
            std::vector<std::pair<std::string, int64_t>> want;
            for (const auto& e : reference)
                if (e.second > from + kEdge && e.second < from + kWindow - kEdge) want.push_back(e);
            std::vector<std::pair<std::string, int64_t>> inner;
            for (const auto& e : got)
                if (e.second > from + kEdge && e.second < from + kWindow - kEdge) inner.push_back(e);
            if (inner.size() != want.size()) {
                ADD_FAILURE() << "window from " << from << ": " << inner.size() << " rises and sets, "
                              << want.size() << " in the long search";
                continue;
            }
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(inner[i].first, want[i].first) << "window from " << from;
                EXPECT_LE(std::llabs(inner[i].second - want[i].second), 30) << "window from " << from;
            }
        }
    }
}
