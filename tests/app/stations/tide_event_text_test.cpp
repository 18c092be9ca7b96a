#include "app/core/app_options.hpp"
#include "app/stations/tide_event_text.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/stations/tz_scope.hpp"
#include "tides/db/reader.hpp"
#include "tides/db/report.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QDateTime>
#include <QTimeZone>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kDeg = QString(QChar(0x00B0));

tidedb::StationRow rowOf(const char* type, bool directions) {
    tidedb::StationRow r;
    r.stationId = "S";
    r.stationType = type;
    if (directions) {
        r.floodDir = std::make_shared<double>(45.0);
        r.ebbDir = std::make_shared<double>(225.04);
    }
    return r;
}

class TideTexts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.prepared);
        qov::AppOptions::instance().setDepthUnit(1);     // metres
        qov::AppOptions::instance().setDistanceUnit(2);  // nautical miles
    }
    void TearDown() override {
        qov::AppOptions::instance().setDepthUnit(0);
        qov::AppOptions::instance().setDistanceUnit(2);
    }
    qov::test::TempStorage storage;
};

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
        const tidedb::PredictionEvent e{c.kind, 0, c.value};
        EXPECT_EQ(c.text, qov::eventText(e, rowOf(c.stationType, c.directions)))
            << c.stationType << " kind " << c.kind << " value " << c.value;
    }
}

TEST_F(TideTexts, SpeedUnitFollowsTheDistanceUnit) {
    qov::AppOptions::instance().setDistanceUnit(1);
    EXPECT_EQ("Flood (1.25 mph, ) ", qov::eventText({0, 0, 1.25}, rowOf("CN", false)));
    qov::AppOptions::instance().setDepthUnit(0);
    EXPECT_EQ("1.25 ft H", qov::eventText({0, 0, 1.25}, rowOf("TH", false)));
}

// A graph of two events and three stream samples, shown in UTC+1.
qov::TideGraphTexts streamGraph(const char* type) {
    auto p = std::make_shared<tidedb::StationPredictionVals>();
    const int64_t t0 = 1711756800; // 2024-03-30 00:00 UTC
    p->samples = {{t0, 1.0}, {t0 + 3600, 3.0}, {t0 + 7200, 2.0}};
    p->bearings = {350.0, 10.0, 20.0};
    p->events = {{6, t0 + 1000, 0.0}, {7, t0 + 3000, 0.0}};
    qov::TideGraphTexts g;
    g.row = std::make_shared<tidedb::StationRow>(rowOf(type, true));
    g.prediction = p;
    g.displayZone = QTimeZone(3600);
    return g;
}

double chartX(const qov::TideGraphTexts& g, int64_t seconds) { return g.chartX(seconds); }

TEST_F(TideTexts, CalloutTextsUndoTheDisplayShift) {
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
        EXPECT_EQ("Sunset at 03/30 01:50 am", g.nearestEventText(QPointF(chartX(g, t0 + 2001), 0)));

        const auto tide = streamGraph("TH");
        EXPECT_EQ("1.50 m at 03/30 01:00 am", tide.lineCalloutText(QPointF(chartX(tide, t0), 1.5)));
        qov::TideGraphTexts none = tide;
        none.prediction = std::make_shared<tidedb::StationPredictionVals>();
        EXPECT_EQ("", none.nearestEventText(QPointF(chartX(tide, t0), 0)));
    }
}

TEST_F(TideTexts, StreamTableListsSamples) {
    const auto g = streamGraph("CU");
    QTableWidget table;
    qov::fillEventTable(&table, g);
    ASSERT_EQ(3, table.rowCount());
    EXPECT_EQ("03/30 01:00 am", table.item(0, 0)->text());
    EXPECT_EQ("1.00 knots, 350.0 " + kDeg + " T", table.item(0, 1)->text());
    EXPECT_EQ("Date-Time", table.horizontalHeaderItem(0)->text());
    EXPECT_EQ("Event", table.horizontalHeaderItem(1)->text());
}

int64_t utcSeconds(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch();
}

// Across a clock change of the station's zone, every time keeps its place on
// the chart: the date-time axis (which formats in the computer's zone) shows
// at a sample's x the clock of the station that its table row and call-outs
// show, on both sides of the change, and x -> time -> x comes back.
TEST_F(TideTexts, ChartTableAndCalloutsAgreeAcrossAClockChange) {
    const QString fmt = QStringLiteral("MM/dd hh:mm a");
    const struct {
        const char* stationZone;
        const char* computerZone;
        const char* change; // UTC
        int turn;           // seconds the chart's shift moves (the station's clock less the computer's)
    } cases[] = {
        {"Europe/Paris", "UTC", "2026-03-29T01:00:00Z", 3600},
        {"Europe/Paris", "UTC", "2026-10-25T01:00:00Z", -3600},
        {"Europe/Paris", "Europe/Berlin", "2026-03-29T01:00:00Z", 0},
        {"America/New_York", "UTC", "2026-11-01T06:00:00Z", -3600},
        {"America/New_York", "Europe/Berlin", "2026-03-08T07:00:00Z", 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stationZone) + " on " + c.computerZone + " at " + c.change);
        qovtest::TimeZoneScope scope(c.computerZone);
        const int64_t change = utcSeconds(c.change);
        const QTimeZone zone(c.stationZone);
        ASSERT_TRUE(zone.isValid());
        auto p = std::make_shared<tidedb::StationPredictionVals>();
        for (int64_t t = change - 3 * 3600; t <= change + 3 * 3600; t += 600) {
            p->samples.push_back({t, 1.0});
            p->events.push_back({0, t, static_cast<double>(p->events.size())});
        }
        qov::TideGraphTexts g;
        g.row = std::make_shared<tidedb::StationRow>(rowOf("TH", false));
        g.prediction = p;
        g.displayZone = zone;
        EXPECT_EQ(c.turn, g.displayOffset(change) - g.displayOffset(change - 1));

        QTableWidget table;
        qov::fillEventTable(&table, g);
        ASSERT_EQ(static_cast<int>(p->events.size()), table.rowCount());
        for (size_t i = 0; i < p->events.size(); ++i) {
            const int64_t t = p->events[i].time;
            const double x = g.chartX(t);
            const QString axis = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(x), Qt::LocalTime).toString(fmt);
            const QString station = QDateTime::fromSecsSinceEpoch(t, zone).toString(fmt);
            EXPECT_EQ(station, axis) << "at " << t - change;
            EXPECT_EQ(station, table.item(static_cast<int>(i), 0)->text()) << "at " << t - change;
            EXPECT_EQ("1.00 m at " + station, g.lineCalloutText(QPointF(x, 1.0)));
            const std::vector<int64_t> times = g.timesOfChartX(x);
            EXPECT_NE(times.end(), std::find(times.begin(), times.end(), t)) << "at " << t - change;
            EXPECT_DOUBLE_EQ(x, g.chartX(g.secondsOfChartX(x))) << "at " << t - change;
            // Where the clock turned back, an x holds two times an hour apart,
            // the earlier one first; its nearest event is the earlier one.
            const bool repeated = c.turn < 0 && t >= change + c.turn && t < change - c.turn;
            EXPECT_EQ(repeated ? 2u : 1u, times.size()) << "at " << t - change;
            const size_t nearest = repeated && t >= change ? i - 6 : i;
            EXPECT_EQ(qov::eventText(p->events[nearest], *g.row) + " at " + station, g.nearestEventText(QPointF(x, 0)))
                << "at " << t - change;
        }
        // Inside a skipped hour x stands for the moment of the change.
        if (c.turn > 0) {
            const double skipped = g.chartX(change - 1) + 1000.0 + 1800 * 1000.0;
            EXPECT_EQ(change, g.secondsOfChartX(skipped));
        }
    }
}

// The event table of a two-day report from a database built from the Brest
// fixture: one row per event, the same texts in every zone of the computer.
TEST_F(TideTexts, EventTableFromOfflineDatabase) {
    QTemporaryDir dir;
    QFile json(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QString dbPath = dir.filePath("tides.db");
    ASSERT_EQ(QString(), tidedbbuild::buildDatabase(json.readAll(), dbPath));
    auto reader = std::make_shared<tidedb::TideDbReaderSqlite>(dbPath.toStdString());
    tidedb::TideReportFromDbImpl report(reader);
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
        ASSERT_EQ(static_cast<int>(prediction->events.size()), table.rowCount());
        QStringList texts;
        int highs = 0;
        for (int r = 0; r < table.rowCount(); ++r) {
            const auto& e = prediction->events[static_cast<size_t>(r)];
            EXPECT_EQ(QDateTime::fromSecsSinceEpoch(e.time, g.displayZone).toString("MM/dd hh:mm a"),
                      table.item(r, 0)->text());
            EXPECT_FALSE(table.item(r, 1)->flags() & Qt::ItemIsEditable);
            texts << table.item(r, 0)->text() + " " + table.item(r, 1)->text();
            if (e.kind == 0) {
                ++highs;
                EXPECT_EQ(QString::number(e.value, 'f', 2) + " m H", table.item(r, 1)->text());
            }
        }
        EXPECT_GE(highs, 3) << "two days hold three or four high waters";
        if (first.isEmpty()) first = texts;
        else EXPECT_EQ(first, texts);
    }
}

} // namespace
