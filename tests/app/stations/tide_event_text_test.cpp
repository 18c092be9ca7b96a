/*
 * Checks the words and times a tide graph shows: event texts, call-outs, table rows and the labels
 * of the time axis. Most tests build a prediction by hand, with times in seconds since 1970 UTC,
 * put it into a TideGraphTexts with a display zone, and compare the results with fixed texts or
 * with Qt's own conversion. The last test takes the longer path from a JSON fixture through a
 * built database and a report to the table. Units come from the process-wide AppOptions, which the
 * fixture sets before each test and resets after it.
 */
#include "app/core/app_options.hpp"
#include "app/stations/tide_event_text.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/stations/tz_scope.hpp"
#include "tides/db/reader.hpp"
#include "tides/db/report.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Built from the code point, so the expected texts do not depend on the encoding the compiler
// assumes for this source.
const QString kDeg = QString(QChar(0x00B0));

// Without directions both pointers stay null, which is how a station with unknown flood and ebb
// directions looks to eventText.
tidedb::StationRow rowOf(const char* type, bool directions) {
    tidedb::StationRow r;
    r.stationId = "S";
    r.stationType = type;
    if (directions) {
        r.floodDir = std::make_shared<double>(45.0);
        // The second decimal is there to be rounded away: the expected texts show 225.0.
        r.ebbDir = std::make_shared<double>(225.04);
    }
    return r;
}

// AppOptions is one object for the whole process, so a unit left changed by one test would alter
// the texts of the next.
class TideTexts : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, though TearDown still runs.
        ASSERT_TRUE(storage.prepared);
        qov::AppOptions::instance().setDepthUnit(1);     // metres
        qov::AppOptions::instance().setDistanceUnit(2);  // nautical miles
    }
    void TearDown() override {
        // Depth unit 0 is feet. The distance unit is set again too, because
        // SpeedUnitFollowsTheDistanceUnit leaves it at 1.
        qov::AppOptions::instance().setDepthUnit(0);
        qov::AppOptions::instance().setDistanceUnit(2);
    }
    // As a member it is created before SetUp and destroyed after TearDown, so every change of the
    // options happens while it exists.
    qov::test::TempStorage storage;
};

// For tide stations kind 0 is a high and kind 1 a low, written with the depth unit. For current
// stations the sign of the value picks flood or ebb, and a kind that disagrees with the sign gives
// "Min": kind 0 at -0.4 is "Min Ebb". The sign is taken before rounding, so -0.004 is still an ebb
// though it prints as 0.00. Kinds without a text, such as 15 and -1, give an empty string.
TEST_F(TideTexts, EventTextsByTypeAndStationKind) {
    const struct {
        const char* stationType;
        bool directions;
        int kind;
        double value;
        QString text;
    } cases[] = {
        {"TH", true, 0, 1.234, "1.23 m H"},
        {"TH", true, 1, 1.23, "1.23 m L"},
        // A level that rounds to zero has no sign.
        {"TH", true, 1, -0.004, "0.00 m L"},
        {"TH", true, 0, -0.0, "0.00 m H"},
        {"TH", true, 1, -0.006, "-0.01 m L"},
        {"CS", true, 1, -0.004, "Ebb (0.00 knots, 225.0 " + kDeg + " T) "},
        {"TH", true, 4, 0.0, "Mark Rising"},
        {"TH", true, 5, 0.0, "Mark Falling"},
        {"TH", true, 14, 2.5, "2.50 H"},
        {"CH", true, 14, 2.5, "2.50"},
        {"CN", true, 0, 1.25, "Flood (1.25 knots, 45.0 " + kDeg + " T) "},
        {"CN", true, 0, -0.4, "Min Ebb (-0.40 knots, 225.0 " + kDeg + " T) "},
        {"CS", true, 1, -1.5, "Ebb (-1.50 knots, 225.0 " + kDeg + " T) "},
        {"CS", true, 1, 0.3, "Min Flood (0.30 knots, 45.0 " + kDeg + " T) "},
        {"CH", false, 0, 1.25, "Flood (1.25 knots, ) "},
        {"CH", true, 4, 0.0, "Mark, Flood Begins"},
        {"CH", true, 5, 0.0, "Mark, Ebb Begins"},
        {"CH", true, 4, -0.1, "Mark, Ebb Decreasing"},
        {"CH", true, 5, 0.1, "Mark, Flood Decreasing"},
        {"CH", true, 2, 0.0, "Slack, Flood Begins"},
        {"TH", true, 3, 0.0, "Slack, Ebb Begins"},
        {"TH", true, 6, 0.0, "Sunrise"},
        {"CU", true, 10, 0.0, "New moon"},
        {"TH", true, 13, 0.0, "Last Quarter"},
        {"TH", true, 15, 1.0, ""},
        {"CH", true, -1, 1.0, ""},
    };
    for (const auto& c : cases) {
        // The fields are kind, time and value. The time can be 0 because eventText puts no time in
        // its result.
        const tidedb::PredictionEvent e{c.kind, 0, c.value};
        EXPECT_EQ(c.text, qov::eventText(e, rowOf(c.stationType, c.directions)))
            << c.stationType << " kind " << c.kind << " value " << c.value;
    }
}

TEST_F(TideTexts, SpeedUnitFollowsTheDistanceUnit) {
    qov::AppOptions::instance().setDistanceUnit(1);
    // With no direction known, the comma and the space after the unit remain and nothing follows
    // them.
    EXPECT_EQ("Flood (1.25 mph, ) ", qov::eventText({0, 0, 1.25}, rowOf("CN", false)));
    // Only the unit's name changes: 1.25 is printed as 1.25 in feet as well, so eventText converts
    // nothing and expects the value in the chosen unit.
    qov::AppOptions::instance().setDepthUnit(0);
    EXPECT_EQ("1.25 ft H", qov::eventText({0, 0, 1.25}, rowOf("TH", false)));
}

// A graph of two events and three stream samples, shown in UTC+1.
qov::TideGraphTexts streamGraph(const char* type) {
    auto p = std::make_shared<tidedb::StationPredictionVals>();
    const int64_t t0 = 1711756800; // 2024-03-30 00:00 UTC
    // An hour apart with uneven values, so that an interpolated rate tells which two samples it
    // came from.
    p->samples = {{t0, 1.0}, {t0 + 3600, 3.0}, {t0 + 7200, 2.0}};
    // One bearing for each sample, matched by index; both lists must keep the same length.
    p->bearings = {350.0, 10.0, 20.0};
    // Kinds 6 and 7 read as "Sunrise" and "Sunset"; their value is not shown.
    p->events = {{6, t0 + 1000, 0.0}, {7, t0 + 3000, 0.0}};
    qov::TideGraphTexts g;
    g.row = std::make_shared<tidedb::StationRow>(rowOf(type, true));
    g.prediction = p;
    // A fixed offset in seconds east of UTC, with no clock changes: t0 is shown as 01:00 am.
    g.displayZone = QTimeZone(3600);
    return g;
}

double chartX(const qov::TideGraphTexts& g, int64_t seconds) { return g.chartX(seconds); }

// Rate and bearing are interpolated between the samples on either side: at t0 + 900, a quarter of
// the way from 1.0 to 3.0, the rate is 1.50, and the bearing is 350 + 20 / 4 = 355. Before the
// first sample its values are used as they are; one second after the last sample both become
// "Unk".
TEST_F(TideTexts, CalloutTextsUndoTheDisplayShift) {
    // The display zone is UTC+1 in both passes, so the same texts must come out whatever zone the
    // computer is set to.
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        qovtest::TimeZoneScope scope(zone);
        const auto g = streamGraph("CU");
        const int64_t t0 = g.prediction->samples[0].time;
        const struct {
            int64_t at;
            QString text;
        } cases[] = {
            {t0 - 600, "1.00 knots, 350.0" + kDeg + " T at 03/30 12:50 am"},
            // 350 to 10 turns through north.
            {t0 + 1800, "2.00 knots, 0.0" + kDeg + " T at 03/30 01:30 am"},
            {t0 + 900, "1.50 knots, 355.0" + kDeg + " T at 03/30 01:15 am"},
            {t0 + 5400, "2.50 knots, 15.0" + kDeg + " T at 03/30 02:30 am"},
            {t0 + 7200, "2.00 knots, 20.0" + kDeg + " T at 03/30 03:00 am"},
            {t0 + 7201, "Unk knots, Unk" + kDeg + " T at 03/30 03:00 am"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.text, g.lineCalloutText(QPointF(chartX(g, c.at), 0.0))) << c.at - t0;

        // Equally close to both events: the first in the list.
        EXPECT_EQ("Sunrise at 03/30 01:16 am", g.nearestEventText(QPointF(chartX(g, t0 + 2000), 0)));
        // One second further on, the distances to the events at 1000 and 3000 are 1001 and 999
        // seconds, so the second event wins.
        EXPECT_EQ("Sunset at 03/30 01:50 am", g.nearestEventText(QPointF(chartX(g, t0 + 2001), 0)));

        const auto tide = streamGraph("TH");
        // A tide call-out takes its height from the y of the point: it reads 1.50 although the
        // sample at t0 is 1.0.
        EXPECT_EQ("1.50 m at 03/30 01:00 am", tide.lineCalloutText(QPointF(chartX(tide, t0), 1.5)));
        qov::TideGraphTexts none = tide;
        // A prediction that is present but has no events gives an empty text.
        none.prediction = std::make_shared<tidedb::StationPredictionVals>();
        EXPECT_EQ("", none.nearestEventText(QPointF(chartX(tide, t0), 0)));
    }
}

// For a tidal stream the rows are the three samples, not the two events of the prediction.
TEST_F(TideTexts, StreamTableListsSamples) {
    const auto g = streamGraph("CU");
    QTableWidget table;
    qov::fillEventTable(&table, g);
    // Fatal, because item() returns null for a row that does not exist and the lines below
    // dereference it.
    ASSERT_EQ(3, table.rowCount());
    EXPECT_EQ("03/30 01:00 am", table.item(0, 0)->text());
    // The table puts a space before the degree sign; the call-out text for the same sample does
    // not.
    EXPECT_EQ("1.00 knots, 350.0 " + kDeg + " T", table.item(0, 1)->text());
    EXPECT_EQ("Date-Time", table.horizontalHeaderItem(0)->text());
    EXPECT_EQ("Event", table.horizontalHeaderItem(1)->text());
}

// The text must end in "Z". Without it Qt::ISODate reads local time, and the result would change
// with the computer's zone.
int64_t utcSeconds(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch();
}

// Across a clock change of the station's zone the chart keeps running on
// the times themselves (x grows with every time, so the curve never folds
// back), while the table rows and call-outs show the station's clock on
// both sides of the change, in every zone of the computer; x -> time -> x
// comes back.
TEST_F(TideTexts, ChartTableAndCalloutsAgreeAcrossAClockChange) {
    // The format has neither a year nor an offset, so the two passes of a repeated hour give
    // identical texts and only the seconds tell them apart.
    const QString fmt = QStringLiteral("MM/dd hh:mm a");
    const struct {
        const char* stationZone;
        const char* computerZone;
        const char* change; // UTC
        int turn;           // seconds the station's clock moves at the change
    } cases[] = {
        {"Europe/Paris", "UTC", "2026-03-29T01:00:00Z", 3600},
        {"Europe/Paris", "UTC", "2026-10-25T01:00:00Z", -3600},
        {"Europe/Paris", "Europe/Berlin", "2026-03-29T01:00:00Z", 3600},
        {"America/New_York", "UTC", "2026-11-01T06:00:00Z", -3600},
        {"America/New_York", "Europe/Berlin", "2026-03-08T07:00:00Z", 3600},
        {"Europe/Berlin", "America/New_York", "2026-10-25T01:00:00Z", -3600},
        // Half-hour and three-quarter changes, seen from other zones.
        {"Australia/Lord_Howe", "Europe/Berlin", "2026-04-04T15:00:00Z", -1800},
        {"Australia/Lord_Howe", "Australia/Lord_Howe", "2026-10-03T15:30:00Z", 1800},
        {"Pacific/Chatham", "UTC", "2026-04-04T14:00:00Z", -3600},
        {"America/St_Johns", "Asia/Kathmandu", "2026-03-08T05:30:00Z", 3600},
        // Samoa skipped 2011-12-30 and moved a whole day.
        {"Pacific/Apia", "UTC", "2011-12-30T10:00:00Z", 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stationZone) + " on " + c.computerZone + " at " + c.change);
        qovtest::TimeZoneScope scope(c.computerZone);
        const int64_t change = utcSeconds(c.change);
        const QTimeZone zone(c.stationZone);
        ASSERT_TRUE(zone.isValid());
        auto p = std::make_shared<tidedb::StationPredictionVals>();
        // Ten-minute steps over three hours on each side, both ends included, give 37 times, with
        // the change itself at index 18.
        for (int64_t t = change - 3 * 3600; t <= change + 3 * 3600; t += 600) {
            p->samples.push_back({t, 1.0});
            // The value is the event's own index, so each event has a different text, "0.00 m H",
            // "1.00 m H" and so on, and a call-out for the wrong event is noticed.
            p->events.push_back({0, t, static_cast<double>(p->events.size())});
        }
        qov::TideGraphTexts g;
        g.row = std::make_shared<tidedb::StationRow>(rowOf("TH", false));
        g.prediction = p;
        g.displayZone = zone;
        // The last second before the change and the change itself must differ by the whole turn.
        // This also checks that the case agrees with the zone data in use.
        EXPECT_EQ(c.turn, g.zoneOffset(change) - g.zoneOffset(change - 1));

        QTableWidget table;
        qov::fillEventTable(&table, g);
        ASSERT_EQ(static_cast<int>(p->events.size()), table.rowCount());
        // Lower than any chart position, so the first comparison passes.
        double before = -1.0e300;
        for (size_t i = 0; i < p->events.size(); ++i) {
            const int64_t t = p->events[i].time;
            const double x = g.chartX(t);
            EXPECT_GT(x, before) << "at " << t - change;
            // Chart positions are milliseconds. The first event has no predecessor, so there the
            // constant is compared with itself.
            EXPECT_DOUBLE_EQ(600.0 * 1000.0, i ? x - before : 600.0 * 1000.0) << "ten minutes apart at " << t - change;
            before = x;
            const QString station = QLocale::c().toString(QDateTime::fromSecsSinceEpoch(t, zone), fmt);
            EXPECT_EQ(station, table.item(static_cast<int>(i), 0)->text()) << "at " << t - change;
            EXPECT_EQ("1.00 m at " + station, g.lineCalloutText(QPointF(x, 1.0)));
            EXPECT_EQ(t, g.secondsOfChartX(x));
            // A position anywhere inside a second maps back to that second: 999 milliseconds are
            // dropped, not rounded up.
            EXPECT_EQ(t, g.secondsOfChartX(x + 999.0));
            EXPECT_EQ(qov::eventText(p->events[i], *g.row) + " at " + station, g.nearestEventText(QPointF(x, 0)))
                << "at " << t - change;
            // The station's clock reads the same twice where it turned back.
            const std::vector<int64_t> times = g.timesOfReading(t + g.zoneOffset(t));
            EXPECT_NE(times.end(), std::find(times.begin(), times.end(), t)) << "at " << t - change;
            // With a turn of -3600 the readings repeat from an hour before the change up to an
            // hour after it, the end excluded. In Paris on 2026-10-25 both 00:00 and 01:00 UTC
            // read 02:00 am, so each of them yields two times.
            const bool repeated = c.turn < 0 && t >= change + c.turn && t < change - c.turn;
            EXPECT_EQ(repeated ? 2u : 1u, times.size()) << "at " << t - change;
        }
        // A reading inside the span the clock skips is shown at no time.
        if (c.turn > 0) {
            // Starts from the last reading before the jump and goes half the turn further. In
            // Paris that is 01:59:59 plus 1800 seconds, or 02:29:59, which the clock never shows
            // on that day.
            EXPECT_TRUE(g.timesOfReading(change - 1 + g.zoneOffset(change - 1) + c.turn / 2).empty());
        }
    }
}

// The time axis is labelled at round readings of the station's clock, each
// at its own time, across clock changes of every size and a skipped day;
// the times are those the zone database's offsets give (written here by
// hand), the same in every zone of the computer.
TEST_F(TideTexts, TimeAxisTicksAreRoundReadingsOfTheStationsClock) {
    struct Tick {
        const char* utc;
        const char* label;
    };
    // The step follows from the span: the two-day cases have a tick every six hours of the
    // station's clock, those of five and seven hours one every hour, and the week one at each
    // midnight. Between two ticks the real time can differ from the step, as with the six and a
    // half hours between 13:00 and 19:30 UTC at Lord Howe.
    const struct {
        const char* zone;
        const char* from; // UTC
        const char* to;
        std::vector<Tick> ticks;
    } cases[] = {
        // Lord Howe falls back half an hour (+11 to +10:30) at 04/05 02:00.
        {"Australia/Lord_Howe", "2026-04-04T06:00:00Z", "2026-04-06T06:00:00Z",
         {{"2026-04-04T07:00:00Z", "04/04 06:00 pm"}, {"2026-04-04T13:00:00Z", "04/05 12:00 am"},
          {"2026-04-04T19:30:00Z", "04/05 06:00 am"}, {"2026-04-05T01:30:00Z", "04/05 12:00 pm"},
          {"2026-04-05T07:30:00Z", "04/05 06:00 pm"}, {"2026-04-05T13:30:00Z", "04/06 12:00 am"},
          {"2026-04-05T19:30:00Z", "04/06 06:00 am"}, {"2026-04-06T01:30:00Z", "04/06 12:00 pm"}}},
        // ... and springs forward at 10/04 02:00 to 02:30: no 02:00 tick.
        {"Australia/Lord_Howe", "2026-10-03T12:00:00Z", "2026-10-03T19:00:00Z",
         {{"2026-10-03T12:30:00Z", "10/03 11:00 pm"}, {"2026-10-03T13:30:00Z", "10/04 12:00 am"},
          {"2026-10-03T14:30:00Z", "10/04 01:00 am"}, {"2026-10-03T16:00:00Z", "10/04 03:00 am"},
          {"2026-10-03T17:00:00Z", "10/04 04:00 am"}, {"2026-10-03T18:00:00Z", "10/04 05:00 am"},
          {"2026-10-03T19:00:00Z", "10/04 06:00 am"}}},
        // Chatham turns back from 03:45 (+13:45) to 02:45 (+12:45): 03:00
        // comes twice, and its tick is the first.
        {"Pacific/Chatham", "2026-04-04T12:00:00Z", "2026-04-04T17:00:00Z",
         {{"2026-04-04T12:15:00Z", "04/05 02:00 am"}, {"2026-04-04T13:15:00Z", "04/05 03:00 am"},
          {"2026-04-04T15:15:00Z", "04/05 04:00 am"}, {"2026-04-04T16:15:00Z", "04/05 05:00 am"}}},
        // Kathmandu, +5:45 all year.
        {"Asia/Kathmandu", "2026-03-29T00:00:00Z", "2026-03-31T00:00:00Z",
         {{"2026-03-29T00:15:00Z", "03/29 06:00 am"}, {"2026-03-29T06:15:00Z", "03/29 12:00 pm"},
          {"2026-03-29T12:15:00Z", "03/29 06:00 pm"}, {"2026-03-29T18:15:00Z", "03/30 12:00 am"},
          {"2026-03-30T00:15:00Z", "03/30 06:00 am"}, {"2026-03-30T06:15:00Z", "03/30 12:00 pm"},
          {"2026-03-30T12:15:00Z", "03/30 06:00 pm"}, {"2026-03-30T18:15:00Z", "03/31 12:00 am"}}},
        // St John's springs forward from -3:30 to -2:30: a 23-hour day.
        {"America/St_Johns", "2026-03-07T12:00:00Z", "2026-03-09T12:00:00Z",
         {{"2026-03-07T15:30:00Z", "03/07 12:00 pm"}, {"2026-03-07T21:30:00Z", "03/07 06:00 pm"},
          {"2026-03-08T03:30:00Z", "03/08 12:00 am"}, {"2026-03-08T08:30:00Z", "03/08 06:00 am"},
          {"2026-03-08T14:30:00Z", "03/08 12:00 pm"}, {"2026-03-08T20:30:00Z", "03/08 06:00 pm"},
          {"2026-03-09T02:30:00Z", "03/09 12:00 am"}, {"2026-03-09T08:30:00Z", "03/09 06:00 am"}}},
        // Berlin's 25-hour day.
        {"Europe/Berlin", "2026-10-24T12:00:00Z", "2026-10-26T12:00:00Z",
         {{"2026-10-24T16:00:00Z", "10/24 06:00 pm"}, {"2026-10-24T22:00:00Z", "10/25 12:00 am"},
          {"2026-10-25T05:00:00Z", "10/25 06:00 am"}, {"2026-10-25T11:00:00Z", "10/25 12:00 pm"},
          {"2026-10-25T17:00:00Z", "10/25 06:00 pm"}, {"2026-10-25T23:00:00Z", "10/26 12:00 am"},
          {"2026-10-26T05:00:00Z", "10/26 06:00 am"}, {"2026-10-26T11:00:00Z", "10/26 12:00 pm"}}},
        // A week at midnights across Samoa's skipped 12/30: both ends are ticks.
        {"Pacific/Apia", "2011-12-26T10:00:00Z", "2012-01-02T10:00:00Z",
         {{"2011-12-26T10:00:00Z", "12/26 12:00 am"}, {"2011-12-27T10:00:00Z", "12/27 12:00 am"},
          {"2011-12-28T10:00:00Z", "12/28 12:00 am"}, {"2011-12-29T10:00:00Z", "12/29 12:00 am"},
          {"2011-12-30T10:00:00Z", "12/31 12:00 am"}, {"2011-12-31T10:00:00Z", "01/01 12:00 am"},
          {"2012-01-01T10:00:00Z", "01/02 12:00 am"}, {"2012-01-02T10:00:00Z", "01/03 12:00 am"}}},
        // A fixed zone a quarter of an hour off the hour.
        {"UTC+05:45", "2026-03-29T00:00:00Z", "2026-03-29T05:00:00Z",
         {{"2026-03-29T00:15:00Z", "03/29 06:00 am"}, {"2026-03-29T01:15:00Z", "03/29 07:00 am"},
          {"2026-03-29T02:15:00Z", "03/29 08:00 am"}, {"2026-03-29T03:15:00Z", "03/29 09:00 am"},
          {"2026-03-29T04:15:00Z", "03/29 10:00 am"}}},
    };
    for (const char* computer : {"UTC", "America/New_York"}) {
        qovtest::TimeZoneScope scope(computer);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.zone) + " from " + c.from + " on " + computer);
            qov::TideGraphTexts g;
            // The quarter-hour case is built from its offset, 20700 seconds, to test a zone that
            // has no name in the zone database.
            g.displayZone = std::string(c.zone) == "UTC+05:45" ? QTimeZone(5 * 3600 + 45 * 60) : QTimeZone(c.zone);
            ASSERT_TRUE(g.displayZone.isValid());
            const std::vector<qov::TimeAxisTick> ticks = g.timeTicks(utcSeconds(c.from), utcSeconds(c.to));
            // Whole lists are compared, so a missing or extra tick fails as surely as a wrong one,
            // and the message prints both lists.
            std::vector<std::pair<int64_t, QString>> got, want;
            for (const auto& t : ticks) got.emplace_back(t.seconds, t.label);
            for (const auto& t : c.ticks) want.emplace_back(utcSeconds(t.utc), QString::fromLatin1(t.label));
            EXPECT_EQ(want, got);
        }
    }
}

// The step of the ticks grows with the span, so that a graph of two days,
// a week or a month has about eight; midnights of a longer span fall on the
// same days whichever hour it starts at.
TEST_F(TideTexts, TimeAxisTicksThinOutWithTheSpan) {
    qov::TideGraphTexts g;
    g.displayZone = QTimeZone("Europe/Paris");
    // 11:00 am in Paris, so the start is itself a tick for the hourly step but not for the longer
    // ones.
    const int64_t start = utcSeconds("2026-03-26T10:00:00Z");
    const struct {
        int64_t span;
        int64_t step; // between ticks away from clock changes
    } cases[] = {
        {3 * 3600, 3600},          {2 * 86400, 6 * 3600},       {7 * 86400, 86400},
        {30 * 86400, 4 * 86400},   {90 * 86400, 14 * 86400},    {-3600, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        const auto ticks = g.timeTicks(start, start + c.span);
        if (c.span < 0) {
            EXPECT_TRUE(ticks.empty()) << "an end before the start";
            continue;
        }
        ASSERT_GE(ticks.size(), 3u);
        EXPECT_LE(ticks.size(), 9u);
        for (size_t i = 1; i < ticks.size(); ++i) {
            // Paris changes its clock on 03/29 and 10/25: an hour either way.
            EXPECT_LE(std::llabs(ticks[i].seconds - ticks[i - 1].seconds - c.step), 3600) << ticks[i].label.toStdString();
            EXPECT_GT(ticks[i].seconds, ticks[i - 1].seconds);
        }
        for (const auto& t : ticks) {
            const QDateTime shown = QDateTime::fromSecsSinceEpoch(t.seconds, g.displayZone);
            EXPECT_EQ(0, shown.time().minute());
            // For a step of six hours the hour must be a multiple of 6. For a day or more the
            // divisor is 24, so only midnight passes; for an hourly step it is 1 and every hour
            // does.
            EXPECT_EQ(0, shown.time().hour() % std::min<int64_t>(24, c.step / 3600));
        }
        if (c.step >= 86400) {
            // Moving the start from 11:00 am to 04:00 pm on the same Paris day must not move the
            // first midnight shown.
            const auto later = g.timeTicks(start + 5 * 3600, start + 5 * 3600 + c.span);
            ASSERT_FALSE(later.empty());
            EXPECT_EQ(ticks.front().label, later.front().label);
        }
    }
}

// The event table of a two-day report from a database built from the Brest
// fixture: one row per event, the same texts in every zone of the computer.
TEST_F(TideTexts, EventTableFromOfflineDatabase) {
    // Declared first and so destroyed last, after the reader and the report that work on a
    // database inside it.
    QTemporaryDir dir;
    QFile json(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QString dbPath = dir.filePath("tides.db");
    // buildDatabase returns an error text, and an empty one means success.
    ASSERT_EQ(QString(), tidedbbuild::buildDatabase(json.readAll(), dbPath));
    auto reader = std::make_shared<tidedb::TideDbReaderSqlite>(dbPath.toStdString());
    tidedb::TideReportFromDbImpl report(reader);
    // With the clock fixed, the report covers the same two days whenever the test runs.
    report.setClock([] { return int64_t(1711756800); });
    const auto prediction = report.report("BREST", 2, 1, "");
    ASSERT_TRUE(prediction);
    ASSERT_FALSE(prediction->events.empty());

    qov::TideGraphTexts g;
    g.row = reader->station("BREST");
    g.prediction = prediction;
    g.displayZone = QTimeZone("Europe/Paris");
    QStringList first;
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        qovtest::TimeZoneScope scope(zone);
        QTableWidget table;
        qov::fillEventTable(&table, g);
        // Row r is compared with event r below, so the counts must agree before the loop may
        // index.
        ASSERT_EQ(static_cast<int>(prediction->events.size()), table.rowCount());
        QStringList texts;
        int highs = 0;
        for (int r = 0; r < table.rowCount(); ++r) {
            const auto& e = prediction->events[static_cast<size_t>(r)];
            EXPECT_EQ(QLocale::c().toString(QDateTime::fromSecsSinceEpoch(e.time, g.displayZone), "MM/dd hh:mm a"),
                      table.item(r, 0)->text());
            EXPECT_FALSE(table.item(r, 1)->flags() & Qt::ItemIsEditable);
            texts << table.item(r, 0)->text() + " " + table.item(r, 1)->text();
            if (e.kind == 0) {
                ++highs;
                EXPECT_EQ(QString::number(e.value, 'f', 2) + " m H", table.item(r, 1)->text());
            }
        }
        EXPECT_GE(highs, 3) << "two days hold three or four high waters";
        // The first pass keeps its texts and the second is compared with them, so a dependence on
        // the computer's zone shows up as a difference.
        if (first.isEmpty()) first = texts;
        else EXPECT_EQ(first, texts);
    }
}

} // namespace
