/*
 * Follows tide data from station JSON through the generated SQLite file and its reader to the
 * finished report. The fixture builds one database for its tests and gives each test a fresh
 * reader, report object and settable clock. A refused report is a null pointer plus a message on
 * stderr, which is why most calls go through a helper that captures that stream. Tests that alter
 * rows work on copies of the file, since the others depend on the shared one. The remaining tests
 * cover the number splitting, the UK height formula, tidal streams, unit conversion and the
 * builder's input checks.
 */
#include "tides/core/station.hpp"
#include "tides/db/report.hpp"
#include "tools/tidedb_build/astro.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include "tests/tides/tide_fixture.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <iterator>
#include <map>
#include <tuple>

using namespace tidedb;

namespace {

int64_t utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return tidecore::daysFromCivil(y, m, d) * 86400 + h * 3600 + mi * 60 + s;
}

// One generated database shared by the tests of this file.
class TideDbFixture : public ::testing::Test {
protected:
    // Runs once before the first test of the fixture, so the costly build is not repeated. What is
    // written to this file later is seen by the tests that follow.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        path = new std::string(QDir(dir->path()).filePath("tides.db").toStdString());
        const QString err = tidedbbuild::buildDatabase(tidetest::fixtureStationsJson(), QString::fromStdString(*path));
        ASSERT_TRUE(err.isEmpty()) << err.toStdString();
        // The builder refuses a reference to a missing station; a database
        // from elsewhere may still hold one.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path->c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "insert into stations (stationId, stationName, longitude, latitude, localTimeZone,"
                               " amplitudeUnits, stationType, referenceStationId, countryCode) values ('BADREF',"
                               " 'BADREF', 1.0, 1.0, 'UTC', 'meters', 'TH', 'NOSUCH', '')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir removes the folder, including the altered copies, which are
        // named by adding a suffix to this path.
        delete path;
        delete dir;
    }

    void SetUp() override {
        reader = std::make_shared<TideDbReaderSqlite>(*path);
        impl = std::make_shared<TideReportFromDbImpl>(reader);
        // The clock reads the member at the moment of the call, so a test can set now and ask
        // again with the same report object.
        impl->setClock([this] { return now; });
    }

    // The message on stderr is the only explanation of a null result, so it is returned through
    // err, which each call overwrites. The out argument is a unit code: 0 feet, 1 metres, 2
    // fathoms, 3 km/h, 4 knots. GoogleTest allows one stderr capture at a time, so this must not
    // be called while another is active.
    std::shared_ptr<StationPredictionVals> reportCapturing(const std::string& id, uint32_t days, int32_t out,
                                                           std::string& err, const std::string& port = "") {
        testing::internal::CaptureStderr();
        auto r = impl->report(id, days, out, port);
        err = testing::internal::GetCapturedStderr();
        return r;
    }

    static QTemporaryDir* dir;
    static std::string* path;
    std::shared_ptr<TideDbReaderSqlite> reader;
    std::shared_ptr<TideReportFromDbImpl> impl;
    // Reports reach back six hours from here, so by default they start at 06:00 on 5 March 2024.
    int64_t now = utc(2024, 3, 5, 12);
};
QTemporaryDir* TideDbFixture::dir = nullptr;
std::string* TideDbFixture::path = nullptr;

// Kinds 0 and 1 are high and low water. Slacks and the sun and moon events are left out, and the
// time order is kept.
std::vector<PredictionEvent> extremes(const StationPredictionVals& v) {
    std::vector<PredictionEvent> out;
    for (const auto& e : v.events)
        if (e.kind == 0 || e.kind == 1)
            out.push_back(e);
    return out;
}

} // namespace

TEST_F(TideDbFixture, ReaderRows) {
    auto row = reader->station("REF");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->stationId, "REF");
    EXPECT_EQ(row->stationName, "Reference Harbour");
    EXPECT_EQ(row->localTimeZone, "Europe/London");
    ASSERT_TRUE(row->datum);
    EXPECT_FLOAT_EQ(*row->datum, 2.0f);
    // An absent column value comes back as an empty pointer, which keeps "no offset" apart from an
    // offset of zero.
    EXPECT_FALSE(row->zoneOffset);
    EXPECT_EQ(row->countryCode, "GB");
    EXPECT_FALSE(reader->station("NOSUCH"));
    EXPECT_FALSE(reader->station("TNST")->datum);
    EXPECT_EQ(reader->station("TNST")->localTimeZone, ":"); // a lone colon stays
    EXPECT_FALSE(reader->constituent("NOSUCH"));
    EXPECT_FALSE(reader->constants("TNST")); // an empty pointer, not an empty vector
    EXPECT_EQ(reader->constants("REF")->size(), 7u);

    auto m2 = reader->constituent("M2");
    ASSERT_TRUE(m2);
    EXPECT_EQ(m2->startYear, 1970);
    EXPECT_EQ(m2->numberOfYears, 68);
    EXPECT_EQ(m2->nodeFactors.size(), 68u);
    EXPECT_EQ(m2->equilibriums.size(), 68u);
    EXPECT_NEAR(m2->speed, 28.9841042f, 1e-5);

    auto streams = reader->tidalStreams("STREAM");
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 2u);
    // The thirteen hours run from six before high water to six after it, so index 6 is the hour of
    // high water itself.
    EXPECT_DOUBLE_EQ((*streams)[0].hours[6].meanSpringRate, 12.34);
    // A rate that the table does not give is read as NaN, so it cannot be taken for still water.
    EXPECT_TRUE(std::isnan((*streams)[0].hours[11].meanNeapRate));
    EXPECT_FALSE(reader->tidalStreams("REF"));
    // The mean level is returned as a plain double, so a port without fortnightly rows answers NaN
    // and callers have to test for it.
    EXPECT_TRUE(std::isnan(reader->fortnightlyMeanLevel("UKPORT")));
    EXPECT_DOUBLE_EQ(reader->fortnightlyMeanLevel("UKSEAS"), 2.5);
    auto ranges = reader->meanRanges("UKPORT");
    ASSERT_TRUE(ranges);
    EXPECT_DOUBLE_EQ(ranges->meanSpringRange, 4.1);

    auto coeffs = reader->ukhoCoefficients(*reader->station("UKPORT"));
    ASSERT_TRUE(coeffs && coeffs->levelCorrections);
    EXPECT_DOUBLE_EQ(coeffs->meanLevel, 3.0);
    // Twelve monthly corrections counted from 0, so index 11 is December.
    EXPECT_DOUBLE_EQ((*coeffs->levelCorrections)[11], 0.12);
    EXPECT_FALSE(reader->ukhoCoefficients(*reader->station("UKSEAS"))->levelCorrections);
    // The daily table has a row for the leap day. A date past its end gives an empty answer and
    // does not throw.
    EXPECT_TRUE(reader->dailyTidalFactors(2024, 2, 29));
    EXPECT_FALSE(reader->dailyTidalFactors(2040, 1, 1));

    // The vector starts with one entry of its own, so the check can tell appending from replacing.
    std::vector<PredictionEvent> full{{5, 5, 5.0}};
    reader->fullPredictions(7, 1709640000, 1709684000, full);
    ASSERT_EQ(full.size(), 4u); // appended after what was there, both bounds included
    EXPECT_EQ(full[1].kind, 0); // event_type 1: high water
    EXPECT_DOUBLE_EQ(full[1].value, 3.21);
    EXPECT_EQ(full[2].kind, 1); // event_type 0: low water
    EXPECT_EQ(full[3].kind, 0); // event_type 2: high water
}

TEST(TideDbReader, SplitOnSpaces) {
    EXPECT_EQ(splitOnSpaces("1.5 2.25 "), (std::vector<float>{1.5f, 2.25f}));
    EXPECT_TRUE(splitOnSpaces("").empty());
    try {
        // Two spaces in a row enclose an empty element, and an empty element is an error rather
        // than something to skip.
        splitOnSpaces("1  2");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stof argument");
    }
    // 1e99 is a valid double but exceeds the largest float, about 3.4e38, so the range error
    // differs from the one for text that is no number.
    EXPECT_THROW(splitOnSpaces("1e99"), std::out_of_range);
    // Conversion stops at the first character that cannot belong to the number, so trailing text
    // is dropped without an error.
    EXPECT_EQ(splitOnSpaces("3abc"), (std::vector<float>{3.0f}));
}

// The edges of the cut: an element is what lies between two single
// spaces, one space at the end adds none, anything else left empty fails.
TEST(TideDbReader, SplitOnSpacesEdges) {
    // Only the space separates. Tabs and newlines before a number are skipped as leading white
    // space, so "\n2" reads as 2, but in "1\n2" there is a single element, whose conversion ends
    // at the newline with 1.
    const struct {
        const char* text;
        std::vector<float> want;
    } good[] = {{"7", {7.0f}},
                {"7 ", {7.0f}},
                {"+3 -2.5", {3.0f, -2.5f}},
                {"\t1.5 \n2", {1.5f, 2.0f}},
                {"1\n2", {1.0f}},
                {"0.25 0.5 0.75 1", {0.25f, 0.5f, 0.75f, 1.0f}}};
    for (const auto& c : good)
        EXPECT_EQ(splitOnSpaces(c.text), c.want) << '"' << c.text << '"';
    // A leading space leaves an empty first element, and of two closing spaces only the last is
    // forgiven. An x or a lone sign has no digits to convert.
    for (const char* bad : {" ", " 1", "1  ", "1 2  ", "1 x", "1 +", "  "})
        EXPECT_THROW(splitOnSpaces(bad), std::invalid_argument) << '"' << bad << '"';
}

TEST_F(TideDbFixture, SharedReader) {
    setSharedTideDbPath(*path);
    // The shared reader is kept once made, so a new path is only sure to count after a reset.
    resetSharedTideDbReader();
    auto a = sharedTideDbReader();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, sharedTideDbReader());
    resetSharedTideDbReader();
    auto b = sharedTideDbReader();
    // The first reader is still held in a, so its address cannot be reused, and unequal pointers
    // prove that a new one was made.
    EXPECT_NE(a, b);
    setSharedTideDbPath(*path + ".missing");
    resetSharedTideDbReader();
    // A missing file gives an empty pointer. The null check in makeTideReportFromDb passes that
    // on, so callers can test the report alone.
    EXPECT_FALSE(sharedTideDbReader());
    resetSharedTideDbReader();
    EXPECT_FALSE(makeTideReportFromDb(nullptr));
    EXPECT_TRUE(makeTideReportFromDb(b));
}

TEST_F(TideDbFixture, HarmonicReportAgreesWithEngineSeries) {
    std::string err;
    auto rep = reportCapturing("REF", 3, 1, err);
    ASSERT_TRUE(rep) << err;
    EXPECT_EQ(rep->timeZone, "Europe/London");
    EXPECT_EQ(rep->stationName, "Reference Harbour");
    EXPECT_TRUE(rep->bearings.empty());
    EXPECT_FALSE(rep->refStationInfo);
    const auto ex = extremes(*rep);
    ASSERT_GE(ex.size(), 10u);
    // Three days give 72 hourly samples, and each high or low adds one more.
    EXPECT_EQ(rep->samples.size(), 72u + ex.size());
    EXPECT_EQ(rep->samples.front().time, now - 21600);

    // The same station built directly from the astronomy, without the database.
    using namespace tidecore;
    SafeVector<Constituent> cs;
    struct C {
        const char* name;
        double amp, phase;
    } consts[] = {{"M2", 1.0, 100.0}, {"S2", 0.3, 140.0}, {"K1", 0.1, 200.0},
                  {"O1", 0.08, 180.0}, {"LDA2", 0.01, 90.0}, {"RHO1", 0.005, 10.0}};
    // Rebuilds the yearly tables for 1970 to 2037 straight from the astronomy functions. Agreement
    // then covers the whole way through the file: builder, stored text, reader and conversion to
    // engine types.
    for (const C& c : consts) {
        std::vector<float> args, nodes;
        for (int y = 1970; y <= 2037; ++y) {
            args.push_back(float(tideastro::yearArgument(c.name, y)));
            nodes.push_back(float(tideastro::yearNodeFactor(c.name, y)));
        }
        cs.push_back(Constituent(tideastro::speed(c.name), 1970, 68, args, nodes,
                                 Amplitude(Units::meters, c.amp), float(c.phase)));
    }
    ConstituentSet set(cs, PredictionValue(Units::meters, 2.0));
    // The station refers to the header, so the header has to be declared first and therefore
    // destroyed last.
    Dstr src("");
    StationHeader header(src, 0, Dstr("x"), Coordinates(50.0, -4.0), Dstr("UTC"), true, false);
    Station st(Dstr("x"), header, set, Dstr(""), CurrentBearing(), CurrentBearing(), MetaFieldVector());
    EventOrganizer org;
    // The window must be the report's own, six hours back and three days long, or the lists would
    // differ at their ends.
    st.collectEvents(Timestamp(now - 21600), Timestamp(now - 21600 + 3 * 86400), org, Station::allEvents);
    std::vector<TideEvent> engine;
    for (auto& e : org)
        engine.push_back(e.second);
    // Fatal, because the loop below indexes both lists together.
    ASSERT_EQ(engine.size(), rep->events.size());
    for (std::size_t i = 0; i < engine.size(); ++i) {
        EXPECT_EQ(int(engine[i].kind), rep->events[i].kind);
        // Two seconds are allowed because the reader hands out values such as the speed as floats,
        // while this station takes the speed directly.
        EXPECT_LE(std::llabs(engine[i].time.timet() - rep->events[i].time), 2);
        // Sun and moon events have no level in the engine, so there is nothing to compare with the
        // report's value.
        if (!engine[i].level.isNull()) {
            EXPECT_NEAR(engine[i].level.val(), rep->events[i].value, 1e-4);
        }
    }
    ASSERT_TRUE(rep->maxValue && rep->minValue);
    double hi = -1e9, lo = 1e9;
    for (const auto& e : ex) {
        hi = std::max(hi, e.value);
        lo = std::min(lo, e.value);
    }
    // Exact, because the report's highest value is the very number stored in one of its events,
    // not a separate calculation.
    EXPECT_EQ(*rep->maxValue, hi);
    EXPECT_EQ(*rep->minValue, lo);
}

TEST_F(TideDbFixture, GeneratedTablesFollowTheAstronomy) {
    // A pure M2 station: high waters where V + u - g = 0.
    std::string err;
    auto rep = reportCapturing("M2ONLY", 5, 1, err);
    ASSERT_TRUE(rep) << err;
    int highs = 0;
    for (const auto& e : extremes(*rep)) {
        // 2440587.5 is the Julian date of 1 January 1970, 00:00 UTC, and 86400 seconds make one
        // day.
        const double jd = double(e.time) / 86400.0 + 2440587.5;
        double f, u;
        tideastro::nodal("M2", jd, f, u);
        const double arg = tideastro::equilibriumV("M2", jd) + u - 77.0;
        // std::remainder folds the angle into -180 to 180, so 359.9 becomes -0.1 and counts as
        // close to zero. A low water is half a turn away from the high, hence the added 180.
        const double off = std::remainder(arg + (e.kind == 0 ? 0.0 : 180.0), 360.0);
        EXPECT_NEAR(off, 0.0, 0.6) << e.time; // about 75 s of M2
        // The tables hold the node factor of mid-year.
        EXPECT_NEAR(std::fabs(e.value), tideastro::yearNodeFactor("M2", 2024), 1e-5);
        EXPECT_NEAR(std::fabs(e.value), f, 2e-3);
        highs += e.kind == 0;
    }
    // Five days are 120 hours, and 120 / 12.42 is 9.7, so at least nine high waters fall into the
    // window.
    EXPECT_GE(highs, 9);
}

TEST_F(TideDbFixture, SubordinateReport) {
    std::string err;
    auto sub = reportCapturing("SUB", 2, 1, err);
    // Starting a day earlier and asking for four days makes the reference report extend 24 hours
    // past both ends of the subordinate one. Without that, an event near an edge could lack its
    // partner.
    now -= 86400; // reference events from a day earlier on
    auto ref = reportCapturing("REF", 4, 1, err);
    ASSERT_TRUE(ref && sub) << err;
    EXPECT_EQ(sub->stationName, "Subordinate Cove");
    const auto r = extremes(*ref);
    const auto s = extremes(*sub);
    ASSERT_GE(s.size(), 6u);
    int matched = 0;
    for (const auto& e : s)
        for (const auto& x : r)
            if (x.kind == e.kind && std::llabs(x.time + (e.kind == 0 ? 3600 : 1800) - e.time) <= 1) {
                ++matched;
                // The offsets differ by kind: a high is multiplied by 1.1, while a low has 0.1
                // added. A reference high of 3.0 becomes 3.3.
                EXPECT_NEAR(e.value, e.kind == 0 ? x.value * 1.1 : x.value + 0.1, 1e-6);
            }
    // Equal counts mean that the subordinate station has no event without a reference event behind
    // it.
    EXPECT_EQ(matched, int(s.size()));

    auto bad = reportCapturing("BADREF", 2, 1, err);
    EXPECT_FALSE(bad);
    EXPECT_EQ(err, "Could not find reference station NOSUCH in stations table\n");
}

TEST_F(TideDbFixture, CurrentReportAndUnits) {
    std::string err;
    auto kn = reportCapturing("CUR", 2, 4, err);
    auto kmh = reportCapturing("CUR", 2, 3, err);
    auto m = reportCapturing("CUR", 2, 1, err);
    ASSERT_TRUE(kn && kmh && m) << err;
    int slacks = 0;
    for (const auto& e : kn->events)
        slacks += e.kind == 2 || e.kind == 3;
    EXPECT_GE(slacks, 6);
    ASSERT_EQ(kn->samples.size(), kmh->samples.size());
    for (std::size_t i = 0; i < kn->samples.size(); ++i) {
        EXPECT_NEAR(kmh->samples[i].value, kn->samples[i].value * 1.852, 1e-9);
        EXPECT_EQ(m->samples[i].value, kn->samples[i].value); // code 1 leaves knots alone
    }
    // The datum of 0.1 knots plus the amplitude of 2.0 knots, scaled by the node factor of the
    // year.
    EXPECT_NEAR(*kn->maxValue, 0.1 + 2.0 * tideastro::yearNodeFactor("M2", 2024), 1e-4);

    auto metres = reportCapturing("REF", 1, 1, err);
    auto feet = reportCapturing("REF", 1, 0, err);
    auto fathoms = reportCapturing("REF", 1, 2, err);
    ASSERT_TRUE(metres && feet && fathoms);
    ASSERT_EQ(metres->samples.size(), feet->samples.size());
    // Every fifth sample is enough here, since one factor applies to the whole series.
    for (std::size_t i = 0; i < metres->samples.size(); i += 5) {
        EXPECT_NEAR(feet->samples[i].value, metres->samples[i].value / 0.3048, 1e-6);
        EXPECT_NEAR(fathoms->samples[i].value, metres->samples[i].value * 0.54681, 1e-9);
    }
}

TEST_F(TideDbFixture, RefusedStations) {
    std::string err;
    // The station exists but is of a type that this method does not predict, so its message
    // differs from the one for an unknown name.
    EXPECT_FALSE(reportCapturing("TNST", 2, 1, err));
    EXPECT_EQ(err, "This method should only be called for offline station TNST\n");
    EXPECT_FALSE(reportCapturing("NOSUCH", 2, 1, err));
    EXPECT_EQ(err, "Could not find station NOSUCH in stations table\n");
}

TEST_F(TideDbFixture, UkHarmonicSamplesAndEvents) {
    auto row = reader->station("UKPORT");
    // A first day starting at 21:00:00: five-minute samples to 23:59:59.
    now = utc(2024, 3, 6, 3);
    std::shared_ptr<StationPredictionVals> out;
    // The arguments after the row are days, unit code, hours to look back and whether stored
    // events may be used. The result goes into out, which stays null when the station is refused.
    impl->ukHarmonicReport(out, row, 1, 1, 6, false);
    ASSERT_TRUE(out);
    int64_t last = 0;
    bool hasFirst = false;
    for (const auto& s : out->samples) {
        last = std::max(last, s.time);
        hasFirst = hasFirst || s.time == utc(2024, 3, 5, 21);
    }
    EXPECT_TRUE(hasFirst);
    EXPECT_EQ(last, utc(2024, 3, 5, 23, 59, 59));

    // A whole day: 287 samples, the last at 23:49:59; highs and lows alternate.
    now = utc(2024, 3, 6, 6);
    // Cleared so that the result of the previous call cannot satisfy the next check.
    out.reset();
    impl->ukHarmonicReport(out, row, 3, 1, 6, false);
    ASSERT_TRUE(out);
    int64_t maxT = 0;
    for (const auto& s : out->samples)
        maxT = std::max(maxT, s.time);
    EXPECT_EQ(maxT, utc(2024, 3, 8, 23, 49, 59));
    auto coeffs = reader->ukhoCoefficients(*row);
    const auto ex = extremes(*out);
    ASSERT_GE(ex.size(), 8u);
    int sky = 0;
    for (const auto& e : out->events)
        if (e.kind >= 6) {
            ++sky;
            EXPECT_TRUE(std::isnan(e.value));
        }
    EXPECT_GE(sky, 6);
    for (std::size_t i = 0; i < ex.size(); ++i) {
        if (i) {
            // Two highs in a row would mean that a low between them was lost, or that one high was
            // listed twice, for instance at midnight where two days meet.
            EXPECT_NE(ex[i].kind, ex[i - 1].kind);
        }
        // The reported height must be what the formula gives at the reported time, not the height
        // of the nearest five-minute sample.
        EXPECT_NEAR(ex[i].value, impl->ukHeightAt(*row, *coeffs, ex[i].time), 1e-5);
        // Refined to the minute: no neighbour a minute away is more extreme.
        for (int64_t d : {-60, 60}) {
            const double h = impl->ukHeightAt(*row, *coeffs, ex[i].time + d);
            EXPECT_TRUE(ex[i].kind == 0 ? h <= ex[i].value + 1e-9 : h >= ex[i].value - 1e-9);
        }
    }
    ASSERT_TRUE(out->maxValue);
    std::shared_ptr<StationPredictionVals> ft;
    impl->ukHarmonicReport(ft, row, 3, 0, 6, false);
    ASSERT_TRUE(ft && ft->maxValue);
    // The UK report uses the factor 3.28084 as written, so the check multiplies by it and does not
    // divide by 0.3048.
    EXPECT_NEAR(*ft->maxValue, *out->maxValue * 3.28084, 1e-9);
}

TEST_F(TideDbFixture, UkRefusesTooFewSamplesAndMissingSeasonalRows) {
    auto row = reader->station("UKPORT");
    // Zero days leave no samples at all. At 05:57 the report starts at 23:57, three minutes before
    // midnight, which is less than one five-minute step.
    struct Case {
        uint32_t days;
        int64_t now;
    } cases[] = {{0, utc(2024, 3, 6, 6)}, {1, utc(2024, 3, 6, 5, 57)}};
    for (const Case& c : cases) {
        now = c.now;
        std::shared_ptr<StationPredictionVals> out;
        testing::internal::CaptureStderr();
        impl->ukHarmonicReport(out, row, c.days, 1, 6, false);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(out);
        EXPECT_EQ(err, "Too few samples to find high and low water for station UKPORT\n");
    }
    std::string err;
    EXPECT_FALSE(reportCapturing("UKNOSEAS", 2, 1, err));
    EXPECT_EQ(err, "Could not find seasonal constants m2_h for station UKNOSEAS in ukho_seasonal_constants\n");
    // A daily table that runs out ends the report after its last day.
    now = utc(2037, 12, 30, 6);
    auto shortRep = reportCapturing("UKPORT", 5, 1, err);
    // A report is returned and a message is printed as well, so text on stderr alone does not mean
    // failure.
    ASSERT_TRUE(shortRep);
    EXPECT_EQ(err, "Could not find daily constant for 2038-1-1\n");
}

TEST_F(TideDbFixture, UkSeasonalAndFortnightlyValues) {
    auto row = reader->station("UKSEAS");
    auto coeffs = reader->ukhoCoefficients(*row);
    ASSERT_TRUE(coeffs);
    const int64_t t = utc(2024, 5, 10, 7, 30);
    auto today = reader->dailyTidalFactors(2024, 5, 10);
    auto next = reader->dailyTidalFactors(2024, 5, 11);
    // A copy with the values for May filled in by hand. The call below gets the unchanged
    // coefficients, so it has to find the seasonal values by itself.
    UkhoStationRow c = *coeffs;
    c.m2_g = 104;
    c.m2_h = 1.4;
    // 07:30 is passed as 7.5 hours. 2.5 is this port's fortnightly mean level, used in place of
    // the fixed mean, and 0.0 stands because the port has no monthly level corrections.
    EXPECT_NEAR(impl->ukHeightAt(*row, *coeffs, t), today->harmonicHeight(*next, c, 7.5, 2.5, 0.0), 1e-12);
    std::string err;
    EXPECT_TRUE(reportCapturing("UKSEAS", 2, 1, err)) << err;
}

TEST(TideUkMethod, ShallowWaterTermsContinuousWhereSChangesSign) {
    DailyConstant today{300, 1.0, 10, 1.0, 50, 1.0, 80, 1.0};
    DailyConstant next{300 - 695.6, 1.0, 10, 1.0, 50 - 361, 1.0, 80 - 334.6, 1.0};
    // M2 turns 695.6 degrees a day, more than one full circle, yet the table holds reduced angles:
    // 300 - 695.6 = -395.6 becomes 324.4. The formula has to restore the lost turns, or the tide
    // would run at the wrong speed.
    next.M2_g = tideastro::reduce360(next.M2_g);
    next.K1_g = tideastro::reduce360(next.K1_g);
    next.O1_g = tideastro::reduce360(next.O1_g);
    UkhoStationRow c;
    c.m2_h = 2.0;
    c.s2_h = 0.6;
    c.f4_h = 0.01;
    c.f6_h = 0.02;
    c.f6_g = 30;
    int signChanges = 0;
    double prevS = 0, prev = today.harmonicHeight(next, c, 0.0, 3.0, 0.0);
    for (int minute = 1; minute < 24 * 60; ++minute) {
        const double x = minute / 60.0;
        const double h = today.harmonicHeight(next, c, x, 3.0, 0.0);
        // The two main terms change by at most about 0.022 in a minute, so a step of 0.05 can only
        // be a jump in the formula.
        EXPECT_LT(std::fabs(h - prev), 0.05) << "jump at " << x;
        // Track the semidiurnal cosine part to make sure S changed sign.
        const double S = 2.0 * std::cos((300 - 695.6 / 24 * x) * M_PI / 180) +
                         0.6 * std::cos((10 - 720.0 / 24 * x) * M_PI / 180);
        // The first minute is skipped because prevS is still its initial 0. S starts near 1.6, so
        // comparing the two would count a sign change that never happened.
        if (minute > 1 && (S > 0) != (prevS > 0))
            ++signChanges;
        prevS = S;
        prev = h;
    }
    // Without this the test could pass on a curve whose S never changes sign and so never reaches
    // the place it is about.
    EXPECT_GE(signChanges, 3);
}

// Heights of many instants at once are the heights one by one, for counts
// below, at and across the blocks the batch works in.
TEST(TideUkMethod, BatchHeightsAreTheSingleHeights) {
    const DailyConstant today{300, 1.01, 10, 0.98, 50, 1.02, 80, 0.97};
    const DailyConstant next{318, 1.02, 11, 0.99, 51, 1.01, 83, 0.98};
    UkhoStationRow c;
    c.m2_g = 150;
    c.m2_h = 1.6;
    c.s2_g = 190;
    c.s2_h = 0.55;
    c.k1_g = 90;
    c.k1_h = 0.08;
    c.o1_g = 330;
    c.o1_h = 0.07;
    c.f4_g = 20;
    c.f4_h = 0.01;
    c.f6_g = 40;
    c.f6_h = 0.005;
    // 63, 64 and 65 surround one block, and 200 = 3 * 64 + 8 ends in a partial one. 287 is the
    // number of samples in a whole day of the UK report.
    for (std::size_t n : {1u, 2u, 63u, 64u, 65u, 200u, 287u}) {
        // The results start at -1e9, a height that cannot occur, so an element that the batch
        // leaves out fails the comparison.
        std::vector<double> xs(n), got(n, -1e9);
        for (std::size_t i = 0; i < n; ++i)
            xs[i] = 24.0 * double(i) / double(n) + 0.01;
        today.harmonicHeights(next, c, xs.data(), n, 3.0, 0.05, got.data());
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(got[i], today.harmonicHeight(next, c, xs[i], 3.0, 0.05), 1e-12) << "n " << n << " i " << i;
    }
}

TEST_F(TideDbFixture, TidalStreams) {
    std::string err;
    now = utc(2024, 3, 6, 12);
    auto rep = reportCapturing("STREAM", 2, 4, err);
    ASSERT_TRUE(rep) << err;
    ASSERT_FALSE(rep->samples.empty());
    // Bearings are kept in a list of their own, matched to the samples by index, so the two must
    // stay equally long.
    EXPECT_EQ(rep->samples.size(), rep->bearings.size());
    EXPECT_TRUE(rep->events.empty());
    ASSERT_TRUE(rep->refStationInfo && rep->refStationInfo->referencePort);
    EXPECT_EQ(rep->refStationInfo->referencePort->stationId, "UKPORT");
    // All ports with stream data for this station are listed. The one in use is UKPORT, since no
    // port was asked for.
    EXPECT_EQ(rep->refStationInfo->referencePorts, (std::vector<std::string>{"UKPORT", "UKSEAS"}));
    ASSERT_TRUE(rep->maxValue && rep->minValue);
    auto kmh = reportCapturing("STREAM", 2, 3, err);
    ASSERT_TRUE(kmh);
    ASSERT_EQ(kmh->samples.size(), rep->samples.size());
    for (std::size_t i = 0; i < rep->samples.size(); ++i) {
        // A rate missing from the table stays NaN in both units, and NaN would fail any
        // comparison.
        if (std::isnan(rep->samples[i].value))
            continue;
        EXPECT_NEAR(kmh->samples[i].value, rep->samples[i].value * 1.852, 1e-9);
        EXPECT_EQ(kmh->bearings[i], rep->bearings[i]);
    }
    // The second port has no mean ranges; an unknown port has no row.
    EXPECT_FALSE(reportCapturing("STREAM", 2, 4, err, "UKSEAS"));
    EXPECT_FALSE(reportCapturing("STREAM", 2, 4, err, "NOPORT"));
}

TEST(TideStreams, ClassBoundariesAndSampleTimes) {
    TidalStreamStationPred row;
    // Each hour gets its index as bearing, so a sample shows which hour it came from. The spring
    // rate is 2.0 and the neap rate 1.0.
    for (int h = 0; h < 13; ++h)
        row.hours[std::size_t(h)] = {double(h), 2.0, 1.0};
    // The gap between the mean spring and neap ranges is split in three: t = (4.0 - 1.0) / 3.
    // Ranges up to 1 + 1 = 2 count as neap, those from 4 - 1 = 3 as spring, and those between take
    // the mean of both rates, so 2.5 gives 1.5. The limits themselves belong to neap and spring.
    StandardPortRefRange ranges{4.0, 1.0}; // t = 1
    const int64_t hw = 100000;
    struct Case {
        double range;
        double rate;
    } cases[] = {{2.0, 1.0}, {3.0, 2.0}, {2.5, 1.5}, {1.0, 1.0}, {5.0, 2.0}};
    for (const Case& c : cases) {
        HwLwTransition t{{1, hw - 20000, 0.0}, {0, hw, c.range}};
        std::vector<StreamSample> s;
        // Both flags are false, so no neighbouring high water cuts the window short, and the
        // neighbour arguments are simply t again.
        addTidalStreamSamples(false, t, t, false, t, row, ranges, s);
        // Thirteen hours with two samples each, half an hour before and after the full hour.
        // Elements 12 and 13 therefore enclose high water itself.
        ASSERT_EQ(s.size(), 26u);
        EXPECT_EQ(s.front().rate, c.rate) << c.range;
        EXPECT_EQ(s.front().time, hw - 6 * 3600 - 1800);
        EXPECT_EQ(s.back().time, hw + 6 * 3600 + 1800);
        EXPECT_EQ(s[12].time, hw - 1800);
        EXPECT_EQ(s[13].time, hw + 1800);
        EXPECT_EQ(s[12].bearing, 6.0);
    }
    // The window boundary between two high waters belongs to both.
    HwLwTransition a{{0, 0, 3.0}, {1, 20000, 0.0}};
    HwLwTransition b{{1, 30000, 0.0}, {0, 7 * 3600, 3.0}};
    std::vector<StreamSample> s;
    // Here the high waters are only seven hours apart, while each would claim six and a half hours
    // on both sides. They meet halfway, at 12600 s, and each call adds a sample there.
    addTidalStreamSamples(false, a, a, true, b, row, ranges, s);
    addTidalStreamSamples(true, a, b, false, b, row, ranges, s);
    int atBoundary = 0;
    for (const auto& x : s)
        atBoundary += x.time == 7 * 3600 / 2;
    EXPECT_EQ(atBoundary, 2);
}

TEST_F(TideDbFixture, PrecomputedEventsOnlyWhenAllowed) {
    auto row = reader->station("UKPRE");
    now = 1709650000;
    std::shared_ptr<StationPredictionVals> out;
    // The last argument allows stored events. The report then consists of the three rows of the
    // table, with no samples, because no curve was computed.
    impl->ukHarmonicReport(out, row, 1, 1, 12, true);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->samples.empty());
    ASSERT_EQ(out->events.size(), 3u);
    EXPECT_DOUBLE_EQ(*out->maxValue, 3.30);
    std::string err;
    // The ordinary entry point computes the same station, so stored events are used only by a
    // caller that asks for them.
    auto computed = reportCapturing("UKPRE", 1, 1, err);
    ASSERT_TRUE(computed) << err;
    EXPECT_FALSE(computed->samples.empty());
}

TEST(TideReportUnits, Conversion) {
    StationPredictionVals v;
    v.samples = {{0, 1.0}};
    // The fields are kind, time and value. Kind 6 has no height, and its NaN must come through the
    // conversion unchanged.
    v.events = {{0, 0, 2.0}, {6, 0, std::nan("")}, {1, 0, -1.0}};
    v.maxValue = std::make_shared<double>(2.0);
    StationPredictionVals w = v;
    w.convertUnits(1, 4); // a speed unit from metres: nothing
    EXPECT_EQ(w.samples[0].value, 1.0);
    w.convertUnits(4, 0); // a length unit from knots: nothing
    EXPECT_EQ(w.samples[0].value, 1.0);
    w.convertUnits(1, 1);
    EXPECT_EQ(w.samples[0].value, 1.0);
    w.convertUnits(1, 0);
    EXPECT_DOUBLE_EQ(w.samples[0].value, 3.28084);
    EXPECT_DOUBLE_EQ(w.events[0].value, 6.56168);
    EXPECT_TRUE(std::isnan(w.events[1].value));
    EXPECT_DOUBLE_EQ(*w.maxValue, 6.56168);
    // A missing minimum stays missing; the conversion must not follow the empty pointer.
    EXPECT_FALSE(w.minValue);
    // Codes 5 and 6 are miles an hour and centimetres a second: one knot is 1.15078 or 51.4444.
    // Converting between a length and a speed leaves the number as it is.
    EXPECT_DOUBLE_EQ(convertReportValue(1.0, 4, 6), 51.4444);
    EXPECT_DOUBLE_EQ(convertReportValue(1.0, 4, 5), 1.15078);
    EXPECT_DOUBLE_EQ(convertReportValue(1.0, 2, 5), 1.0);
}

// A damaged database gives an empty report with a message; the next report
// from a sound database still works.
TEST_F(TideDbFixture, CorruptDatabasesGiveEmptyReports) {
    // The message needs to hold only the telling part of the expected text, since it is searched
    // for inside what was printed. The station is not always the altered one: SUB also fails
    // through the rows of its reference REF.
    struct Case {
        const char* what;
        const char* sql; // applied to a copy; nullptr truncates the file
        const char* station;
        const char* message;
    } cases[] = {
        {"missing table", "drop table constants", "REF", "failed: SQLite error 1: SQL logic error"},
        {"NULL in a required column", "update stations set amplitudeUnits = NULL where stationId = 'REF'", "REF",
         "UNRECOGNIZED_UNITS"},
        {"text in a number list", "update constituents set node_factors = 'abc def' where name = 'M2'", "REF",
         "Tide report for station REF failed: constituent M2: damaged number in column node_factors"},
        {"text in the equilibriums", "update constituents set equilibriums = '1  2' where name = 'S2'", "REF",
         "constituent S2: damaged number in column equilibriums"},
        {"huge number in a list", "update constituents set node_factors = '1e99 ' || node_factors where name = 'K1'",
         "REF", "constituent K1: number out of range in column node_factors"},
        {"repeated constituent rows", "insert into constants select * from constants where stationId = 'REF'",
         "REF", "station REF: constituent M2 appears more than once in table constants"},
        {"text in a number column", "update constants set amplitude = 'abc'", "REF", "Could not find constants"},
        {"short yearly list", "update constituents set number_of_years = 90 where name = 'M2'", "REF",
         "incomplete yearly tables"},
        {"negative node factor", "update constituents set node_factors = '-1 ' || node_factors where name = 'S2'",
         "REF", "failed"},
        {"absurd offsets", "update stations set maxLevelMultiply = -2 where stationId = 'SUB'", "SUB",
         "ABSURD_OFFSETS"},
        {"bogus coordinates", "update stations set latitude = 95 where stationId = 'REF'", "REF",
         "BOGUS_COORDINATES"},
        {"missing UK table", "drop table ukho_daily_tidal_afs", "UKPORT", "SQLite error"},
        {"absurd time offset", "update stations set minTimeAdd = -9223372036854775808 where stationId = 'SUB'",
         "SUB", "time offset out of range"},
        {"absurd reference zone offset",
         "update stations set zoneOffset = -9223372036854775808 where stationId = 'REF'", "SUB",
         "time offset out of range"},
        {"absurd UK zone offset", "update stations set zoneOffset = 9223372036854775807 where stationId = 'UKPORT'",
         "UKPORT", "time offset out of range"},
        {"truncated file", nullptr, "REF", "SQLite error 11: database disk image is malformed"},
        // Values no tide has (real amplitudes reach some 8 m at Fundy).
        {"huge amplitude", "update constants set amplitude = 2.1e9 where stationId = 'REF' and constituent_name = 'M2'",
         "REF", "station REF: constituent M2 amplitude 2.1e+09 is outside 0 .. 30 meters"},
        {"infinite amplitude", "update constants set amplitude = 9e999 where stationId = 'REF' and constituent_name = 'S2'",
         "REF", "station REF: constituent S2 amplitude inf is outside 0 .. 30 meters"},
        {"negative amplitude", "update constants set amplitude = -1 where stationId = 'CUR'", "CUR",
         "station CUR: constituent M2 amplitude -1 is outside 0 .. 30 knots"},
        {"phase out of range", "update constants set epoch = 1e6 where stationId = 'REF' and constituent_name = 'K1'",
         "REF", "station REF: constituent K1 phase 1e+06 is outside -360 .. 720 degrees"},
        {"absurd speed", "update constituents set speed = 1e30 where name = 'M2'", "REF",
         "constituent M2: speed 1e+30 is outside 0 .. 400 degrees an hour"},
        {"infinite equilibrium", "update constituents set equilibriums = 'inf ' || equilibriums where name = 'O1'",
         "REF", "constituent O1: equilibrium argument inf is outside -360 .. 720 degrees"},
        {"self reference", "update stations set referenceStationId = 'SUB', datum = 1e30 where stationId = 'SUB'",
         "SUB", "station SUB names itself as its reference station"},
        {"circular reference", "update stations set referenceStationId = 'SUB' where stationId = 'REF'", "SUB",
         "station SUB: circular reference SUB -> REF -> SUB"},
        {"chain of subordinates", "update stations set referenceStationId = 'M2ONLY' where stationId = 'REF'", "SUB",
         "station SUB: its reference station REF is itself subordinate to M2ONLY"},
    };
    for (const Case& c : cases) {
        const std::string copy = *path + ".corrupt";
        // QFile::copy does not overwrite, so the copy left by the previous case has to go first.
        QFile::remove(QString::fromStdString(copy));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(*path), QString::fromStdString(copy)));
        if (c.sql) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.what;
            sqlite3_close(db);
        } else {
            QFile f(QString::fromStdString(copy));
            // Keeps the start of the file, so it still opens as a database, while the pages behind
            // the cut are gone. The failure then appears during a query and not when opening.
            ASSERT_TRUE(f.resize(20000));
        }
        // A new reader for each copy, made after the damage is done, so nothing read from a sound
        // file can hide it.
        auto r = std::make_shared<TideReportFromDbImpl>(std::make_shared<TideDbReaderSqlite>(copy));
        r->setClock([this] { return now; });
        testing::internal::CaptureStderr();
        auto rep = r->report(c.station, 3, 1, "");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(rep) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
    std::string err;
    // The shared database is untouched, and the failures above must not have left anything behind
    // that stops a sound report.
    EXPECT_TRUE(reportCapturing("REF", 1, 1, err));
}

// The largest real amplitudes and full-turn phases pass the bounds.
TEST_F(TideDbFixture, RealExtremesAreAccepted) {
    const std::string copy = *path + ".fundy";
    QFile::remove(QString::fromStdString(copy));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(*path), QString::fromStdString(copy)));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    // sqlite3_exec runs the four statements in turn. They go near the accepted limits without
    // crossing them: 8.1 m and 16 knots against 30, and phases of 0 and 359.9 degrees.
    ASSERT_EQ(sqlite3_exec(db,
                           "update constants set amplitude = 8.1 where stationId = 'REF' and constituent_name = 'M2';"
                           "update constants set epoch = 359.9 where stationId = 'REF' and constituent_name = 'S2';"
                           "update constants set epoch = 0 where stationId = 'REF' and constituent_name = 'K1';"
                           "update constants set amplitude = 16.0 where stationId = 'CUR'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto r = std::make_shared<TideReportFromDbImpl>(std::make_shared<TideDbReaderSqlite>(copy));
    r->setClock([this] { return now; });
    // SUB is included because it is computed from the constituents of REF, and so from the
    // enlarged amplitude.
    for (const char* station : {"REF", "CUR", "SUB"}) {
        testing::internal::CaptureStderr();
        auto rep = r->report(station, 2, 1, "");
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(rep) << station << ": " << err;
        ASSERT_TRUE(rep->maxValue) << station;
        EXPECT_LT(*rep->maxValue, 30.0) << station;
    }
}

// A report reads in one transaction and ends it whatever the outcome: a
// writer of the same file is kept out only while reads are open.
TEST_F(TideDbFixture, ReportsReleaseTheirReadTransaction) {
    const std::string copy = *path + ".locks";
    QFile::remove(QString::fromStdString(copy));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(*path), QString::fromStdString(copy)));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &writer), SQLITE_OK);
    // Dropped before the reader opens the copy. The UK station can then be looked up, but its
    // daily factors cannot, so the report fails after its reads have begun.
    ASSERT_EQ(sqlite3_exec(writer, "drop table ukho_daily_tidal_afs", nullptr, nullptr, nullptr), SQLITE_OK);
    // Returns SQLite's status so that callers can expect either success or SQLITE_BUSY. No busy
    // timeout is set on this connection, so a locked file is reported at once instead of being
    // waited for.
    auto write = [&] {
        return sqlite3_exec(writer, "update stations set stationName = stationName || 'x' where stationId = 'REF'",
                            nullptr, nullptr, nullptr);
    };
    auto copyReader = std::make_shared<TideDbReaderSqlite>(copy);
    TideReportFromDbImpl r(copyReader);
    r.setClock([this] { return now; });
    const struct {
        const char* what;
        const char* station;
        bool made;
    } cases[] = {{"a report", "REF", true},
                 {"an unknown station", "NOSUCH", false},
                 {"a query failing half way", "UKPORT", false},
                 {"a report after the failure", "SUB", true}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const bool made = bool(r.report(c.station, 2, 1, ""));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(made, c.made) << c.what;
        // A write that succeeds straight after the report proves that no read lock was left
        // behind, including after the two cases that gave no report.
        EXPECT_EQ(write(), SQLITE_OK) << c.what;
    }
    // Nested reads: the writer waits for the outermost end.
    copyReader->beginReads();
    copyReader->beginReads();
    // A deferred SQLite transaction takes its shared lock at the first read, so this query makes
    // sure that there is a lock to test. SQLITE_BUSY also depends on rollback journalling; in WAL
    // mode readers do not hold up a writer.
    ASSERT_TRUE(copyReader->station("REF"));
    EXPECT_EQ(write(), SQLITE_BUSY);
    copyReader->endReads();
    // The first endReads only undoes the inner beginReads, so the lock must still be held here.
    EXPECT_EQ(write(), SQLITE_BUSY);
    copyReader->endReads();
    EXPECT_EQ(write(), SQLITE_OK);
    copyReader->endReads(); // one end too many does nothing
    EXPECT_TRUE(copyReader->station("REF"));
    EXPECT_EQ(write(), SQLITE_OK);
    sqlite3_close(writer);
}

// Constituents are read once per database version: a change by another
// connection shows in the next read, inside a report's reads or not, and
// what a caller does with an answer does not change the next one.
TEST_F(TideDbFixture, ConstituentsFollowChangesOfTheDatabase) {
    const std::string copy = *path + ".changes";
    QFile::remove(QString::fromStdString(copy));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(*path), QString::fromStdString(copy)));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &writer), SQLITE_OK);
    auto setSpeed = [&](double v) {
        // std::to_string writes six decimals, which is exact for the 12.5 and 13.5 used below.
        const std::string sql = "update constituents set speed = " + std::to_string(v) + " where name = 'M2'";
        ASSERT_EQ(sqlite3_exec(writer, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    };
    TideDbReaderSqlite r(copy);
    auto first = r.constituent("M2");
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->speed, 28.9841042f, 1e-5);
    // Spoils the returned object on purpose. The next read must give the stored values, so a
    // caller must not be handed the reader's own kept copy.
    first->speed = 1.0f;
    first->nodeFactors.clear();
    auto again = r.constituent("M2");
    EXPECT_NEAR(again->speed, 28.9841042f, 1e-5);
    EXPECT_FALSE(again->nodeFactors.empty());

    setSpeed(12.5);
    EXPECT_FLOAT_EQ(r.constituent("M2")->speed, 12.5f);
    r.beginReads();
    EXPECT_FLOAT_EQ(r.constituent("M2")->speed, 12.5f);
    r.endReads();
    // The change is made between the read sections: during one, the writer would get SQLITE_BUSY.
    // The following beginReads must notice it and not serve the value kept from before.
    setSpeed(13.5);
    r.beginReads();
    EXPECT_FLOAT_EQ(r.constituent("M2")->speed, 13.5f);
    r.endReads();
    EXPECT_FALSE(r.constituent("NOSUCH"));
    sqlite3_close(writer);
}

TEST_F(TideDbFixture, ExpiredTablesGiveEmptyReport) {
    now = utc(2038, 2, 1);
    std::string err;
    EXPECT_FALSE(reportCapturing("REF", 2, 1, err));
    // The engine's own error text is passed on, so the message names the year that was asked for
    // beyond the tables.
    EXPECT_NE(err.find("Tide Fatal Error:  YEAR_NOT_IN_TABLE"), std::string::npos) << err;
    EXPECT_NE(err.find("The offending year was 2038."), std::string::npos);
}

// A window of many days is as long as asked, not cut short by a 32-bit
// product: 49711 days run past the tables and are refused.
TEST_F(TideDbFixture, LongWindowIsNotCutShort) {
    now = utc(2037, 11, 1);
    std::string err;
    // 49711 * 86400 is 4295030400, which exceeds 2^32 by 63104. In 32 bits the window would shrink
    // to about 17.5 hours, end within 2037 and produce a report where a refusal is due.
    EXPECT_FALSE(reportCapturing("REF", 49711, 1, err));
    EXPECT_NE(err.find("YEAR_NOT_IN_TABLE"), std::string::npos) << err;
}

// A report past the tables says so (lastReportOutsideTables), and the next
// good one clears it.
TEST_F(TideDbFixture, ReportPastTheTablesIsToldAsSuch) {
    ASSERT_EQ(std::make_pair(1970, 2037), impl->tableYears().value());
    std::string err;
    const struct {
        int64_t at;
        uint32_t days;
        bool outside;
    } cases[] = {
        {utc(2037, 6, 1), 2, false},
        {utc(2038, 1, 2), 2, true},  // after the last year
        {utc(2037, 12, 30), 5, true}, // a window that runs past it
        {utc(2030, 3, 1), 2, false},  // and a good one after the bad ones
    };
    // The order matters, because the flag belongs to the report object and lasts from one call to
    // the next. Only the good case after two bad ones shows that it is cleared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        now = c.at;
        const auto r = reportCapturing("REF", c.days, 1, err);
        EXPECT_EQ(c.outside, !r);
        EXPECT_EQ(c.outside, impl->lastReportOutsideTables()) << err;
    }
}

// The tables tidedb_build makes without a "years" entry reach 2100, each
// year's values those of the astronomy.
TEST(TideDbBuild, DefaultTablesReachTwentyOneHundred) {
    QTemporaryDir dir;
    const QString out = dir.filePath("t.db");
    // There is no "years" entry, so the builder has to choose the span of the tables.
    const char* json = R"JSON({"stations": [
    {"id": "REF", "latitude": 50.0, "longitude": -4.0, "units": "meters", "type": "TH", "datum": 2.0,
     "constituents": [{"name": "M2", "amplitude": 1.0, "phase": 100.0}, {"name": "S2", "amplitude": 0.3, "phase": 140.0},
                      {"name": "K1", "amplitude": 0.1, "phase": 200.0}]}]})JSON";
    ASSERT_EQ(QString(), tidedbbuild::buildDatabase(json, out));
    auto reader = std::make_shared<TideDbReaderSqlite>(out.toStdString());
    TideReportFromDbImpl impl(reader);
    const auto years = impl.tableYears();
    ASSERT_TRUE(years);
    EXPECT_EQ(1970, years->first);
    EXPECT_GE(years->second, 2100);
    const auto m2 = reader->constituent("M2");
    ASSERT_TRUE(m2);
    for (const int y : {1970, 2038, 2040, 2100}) {
        SCOPED_TRACE(y);
        // The tables are indexed from their first year, so 2100 is element 130. at() throws if the
        // list is shorter, where [] would read past its end.
        EXPECT_NEAR(tideastro::yearNodeFactor("M2", y), m2->nodeFactors.at(std::size_t(y - 1970)), 1e-6);
    }
    const auto daily = reader->dailyTidalFactors(2100, 12, 31);
    EXPECT_TRUE(daily);
    int64_t now = 0;
    // Captured by reference, so the assignment in the loop moves the clock of the existing report
    // object.
    impl.setClock([&] { return now; });
    // The first instant is 2^31 seconds after 1970, one more than a signed 32-bit time can hold.
    // The last leaves its seven days inside 2100.
    for (const int64_t at : {utc(2038, 1, 19, 3, 14, 8), utc(2040, 6, 1), utc(2100, 12, 20)}) {
        SCOPED_TRACE(at);
        now = at;
        const auto r = impl.report("REF", 7, 1, "");
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->events.empty());
        EXPECT_EQ(at - 21600, r->samples.front().time);
    }
}

// Bad input is refused as a whole, with a message that names the station or
// table row and the field; nothing is written, not even a temporary file.
TEST(TideDbBuild, HostileInputIsRefusedAndNothingIsWritten) {
    const std::string good = R"("id": "A", "latitude": 1, "longitude": 2, "units": "meters", "type": "TH")";
    // Station A is sound until the extra fields follow. Where a case repeats a key such as
    // latitude, the later value counts, so it replaces the good one. Station B is there so that a
    // reference to another station can be valid.
    const auto station = [&](const std::string& extra) {
        return "{\"stations\": [{" + good + extra + "}, {\"id\": \"B\", \"latitude\": 0, \"longitude\": 0}]}";
    };
    struct Case {
        std::string json;
        std::string message;
    } cases[] = {
        {"{}", "stations: expected a non-empty array of stations, got nothing"},
        {R"({"stations": null})", "stations: expected a non-empty array of stations, got null"},
        {R"({"stations": {}})", "stations: expected a non-empty array of stations, got {}"},
        {R"({"stations": "abc"})", "stations: expected a non-empty array of stations, got \"abc\""},
        {R"({"stations": []})", "stations: expected a non-empty array of stations, got []"},
        {R"({"stations": [7]})", "stations[0]: expected a station object, got 7"},
        {R"({"stations": [{"latitude": 1}]})", "stations[0]: id: expected a non-empty text, got nothing"},
        {R"({"stations": [{"id": "a\u001bb", "latitude": 1, "longitude": 1}]})",
         "stations[0]: id: expected a text without control characters"},
        {R"({"stations": [{"id": "A", "latitude": 1, "longitude": 1}, {"id": "A", "latitude": 1, "longitude": 1}]})",
         "station A: appears twice"},
        {station(R"(, "latitude": "north")"), "station A: latitude: expected a number from -90 to 90, got \"north\""},
        {R"({"stations": [{"id": "A", "longitude": []}]})", "station A: longitude: expected a number from -180 to 180, got []"},
        {R"({"stations": [{"id": "A", "longitude": 1}]})", "station A: latitude: expected a number from -90 to 90, got nothing"},
        {station(R"(, "latitude": 999)"), "station A: latitude: expected a number from -90 to 90, got 999"},
        {station(R"(, "type": "ZZ")"), "station A: type: expected one of TH"},
        {station(R"(, "units": "furlongs")"), "station A: units: expected one of feet"},
        {station(R"(, "name": 5)"), "station A: name: expected a text, got 5"},
        {station(R"(, "datum": "high")"), "station A: datum: expected a number"},
        {station(R"(, "minTimeAdd": 1e19)"), "station A: minTimeAdd: expected a whole number that fits a 64-bit integer, got 10000000000000000000"},
        {station(R"(, "maxTimeAdd": -1e300)"), "station A: maxTimeAdd: expected a whole number"},
        {station(R"(, "zoneOffset": 9.3e18)"), "station A: zoneOffset: expected a whole number"},
        {station(R"(, "referenceStationId": "A")"), "station A: referenceStationId: a station cannot be its own reference"},
        {station(R"(, "referenceStationId": "NOSUCH")"), "station A: referenceStationId: no station NOSUCH"},
        {station(R"(, "referenceStationId": 3)"), "station A: referenceStationId: expected a station id, got 3"},
        {station(R"(, "constituents": {"name": "M2"})"), "station A: constituents: expected an array of constituents"},
        {station(R"(, "constituents": [{"name": "ZZ9", "amplitude": 1, "phase": 0}])"),
         "station A: constituents[0]: unknown constituent ZZ9"},
        {station(R"(, "constituents": [{"name": "M2", "amplitude": 1, "phase": 0}, {"name": "M2", "amplitude": 2, "phase": 0}])"),
         "station A: constituents[1]: constituent M2 given twice"},
        {station(R"(, "constituents": [{"name": "M2", "amplitude": "big", "phase": 0}])"),
         "station A: constituents[0]: amplitude: expected a number, got \"big\""},
        {station(R"(, "ukho": [1])"), "station A: ukho: expected an object of UK coefficients"},
        {station(R"(, "ukho": {"m2_g": 1})"), "station A: ukho: m2_h: expected a number, got nothing"},
        {station("") + "", ""}, // sound: built
    };
    // Tables, on a sound station list.
    const std::string sound = station("");
    // Takes off the closing brace of the sound text, adds the table as a second key and closes the
    // object again, so only the table can be at fault.
    const auto withTable = [&](const std::string& table) {
        return sound.substr(0, sound.size() - 1) + ", " + table + "}";
    };
    const Case tableCases[] = {
        {withTable(R"("full_tide_predictions": [{"int_stationid": 1, "event_time": 1, "event_value": 1e19, "event_type": 1}])"),
         "full_tide_predictions row 0: event_value: expected a number whose hundredths fit a 64-bit integer, got 10000000000000000000"},
        {withTable(R"("full_tide_predictions": [{"int_stationid": 1, "event_time": "now", "event_value": 1, "event_type": 1}])"),
         "full_tide_predictions row 0: event_time: expected a whole number"},
        {withTable(R"("full_tide_predictions": {})"), "full_tide_predictions: expected an array of rows, got {}"},
        {withTable(R"("ukho_level_scs": [{"levelcorr_refid": 1, "months": [1, 2]}])"),
         "ukho_level_scs row 0: months: expected twelve monthly numbers"},
        {withTable(R"("ukho_seasonal_constants": [{"stationId": "A", "value_name": "x'; drop table stations; --", "months": [1,2,3,4,5,6,7,8,9,10,11,12]}])"),
         "ukho_seasonal_constants row 0: value_name: expected one of m2_g"},
        {withTable(R"("standard_port_refs_mean_ranges": [{"stationId": "A", "mean_spring_range": 1e17, "mean_neap_range": 1}])"),
         "standard_port_refs_mean_ranges row 0: mean_spring_range: expected a number whose hundredths fit"},
        {withTable(R"("ukho_streams_hourly_hw": [{"stationId": "A", "reference_port": "B", "hours": [[1, 1, 1]]}])"),
         "ukho_streams_hourly_hw row 0: hours: expected thirteen hours"},
        {withTable(R"("ukho_fortnightly_variations": [3])"), "ukho_fortnightly_variations row 0: expected an object, got 3"},
    };
    QTemporaryDir dir;
    const QString out = QDir(dir.path()).filePath("t.db");
    // Both lists go through one loop, so the table faults are also checked for leaving no file.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(tableCases), std::end(tableCases));
    for (const Case& c : all) {
        // The sound case leaves a database behind. Without removing it, the checks of the cases
        // after it would find a file that they did not write.
        QFile::remove(out);
        const QString err = tidedbbuild::buildDatabase(QByteArray::fromStdString(c.json), out);
        // An empty message marks the input that must be accepted. It shows that the refusals come
        // from the added field and not from the shared text.
        if (c.message.empty()) {
            EXPECT_TRUE(err.isEmpty()) << c.json << ": " << err.toStdString();
            EXPECT_TRUE(QFile::exists(out)) << c.json;
            continue;
        }
        EXPECT_NE(err.toStdString().find(c.message), std::string::npos) << c.json << "\n got: " << err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << c.json;
        // The listing includes hidden files, so a temporary or journal file that was left behind
        // would be noticed under any name.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << c.json;
    }

    // Every fault is listed, not only the first.
    const QString many = tidedbbuild::buildDatabase(
        R"({"stations": [{"id": "A", "latitude": 999, "longitude": "x", "type": "ZZ"}]})", out);
    // Latitude, longitude and type are all wrong, and three messages are separated by two line
    // breaks, with none at the end.
    EXPECT_EQ(many.count('\n'), 2) << many.toStdString();

    // An output folder that does not exist: refused with SQLite's reason.
    const QString missing = QDir(dir.path()).filePath("no/such/folder/t.db");
    const QString err = tidedbbuild::buildDatabase(QByteArray::fromStdString(sound), missing);
    EXPECT_NE(err.toStdString().find("cannot create"), std::string::npos) << err.toStdString();
    EXPECT_NE(err.toStdString().find("unable to open database file"), std::string::npos) << err.toStdString();
}

// A rise or set whose search ends a hair before the crossing is found once
// more by the search that starts after it: a UK harmonic report lists each
// rise and set once. Each day below held a sunrise or sunset at UKPORT that
// the search found twice, 15 s apart.
TEST_F(TideDbFixture, UkReportListsEachRiseAndSetOnce) {
    auto row = reader->station("UKPORT");
    ASSERT_TRUE(row);
    const int64_t days[] = {utc(2023, 2, 5), utc(2023, 8, 11), utc(2025, 4, 30)};
    for (const int64_t day : days) {
        // Four openings six hours apart make the search start at different distances from the rise
        // or set in question.
        for (int64_t hour = 0; hour < 24; hour += 6) {
            now = day + hour * 3600;
            SCOPED_TRACE("now " + std::to_string(now));
            std::shared_ptr<StationPredictionVals> out;
            impl->ukHarmonicReport(out, row, 2, 1, 6, false);
            ASSERT_TRUE(out);
            int sky = 0;
            for (std::size_t i = 0; i < out->events.size(); ++i) {
                const PredictionEvent& e = out->events[i];
                if (e.kind < 6) continue;
                ++sky;
                // Events are in time order, so the scan can stop at the first one a minute later.
                // A different kind within that minute is allowed, since the sun and moon can rise
                // or set almost together.
                for (std::size_t j = i + 1; j < out->events.size() && out->events[j].time - e.time < 60; ++j)
                    EXPECT_NE(out->events[j].kind, e.kind) << "kind " << e.kind << " at " << e.time << " and "
                                                           << out->events[j].time;
            }
            EXPECT_GE(sky, 2);
        }
    }
}

// A station's page opened at different times of day, or on the next day,
// lists the same events at the same second: every station type, opened at
// the times below, gives the same events (kind, time, level) and, for a
// tidal stream, samples at the same times (the hours around the port's high
// waters) over the span that every window holds.
TEST_F(TideDbFixture, ReportsOpenedAtAnyTimeGiveTheSameEvents) {
    const char* const stations[] = {"REF", "SUB", "CURMIX", "SUBCUR", "SUBCURI", "UKPORT", "UKSEAS", "STREAMEVEN"};
    const int64_t base = utc(2024, 3, 5, 12);
    // Seconds after 12:00:00: on the hour, a second or a few seconds on,
    // through the day, and the next morning.
    const int64_t opened[] = {0, 1, 7, 14, 59, 3600 + 17 * 60 + 41, 8 * 3600 + 5 * 60, 13 * 3600 + 42 * 60 + 29,
                              86400 + 3 * 3600 + 3 * 60 + 3};
    // Every window (six hours back, four days on) holds this span, from an
    // hour after the last opening (a tidal stream starts at the port's tide
    // of the opening, a UK station's sun and moon at its first tide) to
    // three days after the first.
    const int64_t from = base + opened[std::size(opened) - 1] + 3600, to = base + 3 * 86400;
    for (const char* station : stations) {
        SCOPED_TRACE(station);
        // (E or S, kind, time, level): no level is written as infinity; a
        // stream sample's rate is left out.
        using Item = std::tuple<char, int, int64_t, double>;
        // NaN is not equal to itself, so two identical events without a level would count as
        // different. Infinity compares equal and is no real level.
        auto level = [](double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; };
        std::vector<Item> first;
        for (const int64_t offset : opened) {
            SCOPED_TRACE("opened at 2024-03-05T12:00:00Z + " + std::to_string(offset) + " s");
            now = base + offset;
            std::string err;
            auto out = reportCapturing(station, 4, 1, err);
            ASSERT_TRUE(out) << err;
            std::vector<Item> seen;
            for (const PredictionEvent& e : out->events)
                if (e.time >= from && e.time < to)
                    seen.emplace_back('E', e.kind, e.time, level(e.value));
            // Only tidal streams have bearings. Samples of the other stations are spaced from the
            // moment of opening or the start of a day and would shift with it, so they are not
            // compared.
            if (!out->bearings.empty())
                for (const PredictionSample& s : out->samples)
                    if (s.time >= from && s.time < to)
                        seen.emplace_back('S', 0, s.time, 0.0);
            EXPECT_GE(seen.size(), 6u);
            // The list from the first opening is the standard for the later ones. Times and levels
            // must match it exactly, with no tolerance.
            if (first.empty()) {
                first = seen;
                continue;
            }
            EXPECT_EQ(seen.size(), first.size());
            // The size check above is not fatal, so the loop is limited to the shorter list.
            for (std::size_t i = 0; i < std::min(seen.size(), first.size()); ++i)
                if (seen[i] != first[i]) {
                    ADD_FAILURE() << "item " << i << ": " << std::get<0>(seen[i]) << " " << std::get<1>(seen[i])
                                  << " at " << std::get<2>(seen[i]) << " level " << std::get<3>(seen[i])
                                  << ", first opened: " << std::get<0>(first[i]) << " " << std::get<1>(first[i])
                                  << " at " << std::get<2>(first[i]) << " level " << std::get<3>(first[i]);
                    // One missing event shifts all that follow, so only the first difference is
                    // printed.
                    break;
                }
        }
    }
}
