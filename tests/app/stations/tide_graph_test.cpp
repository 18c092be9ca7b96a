/*
 * Opens tide graph widgets and their dialog on small databases built in a temporary directory, and
 * compares the chart, the event table, the call-outs and the labels with the prediction behind
 * them. The widget gets only a station id; the database path, the shared reader, the clock, the
 * units and the error reporter are process-wide, so a test sets them before it creates a widget.
 * After the database path or the file changes, the shared reader has to be reset. A widget loads a
 * prediction as it is constructed, and loadPredictions replaces it for another number of days.
 * Several tests also write the drawn graph to a PNG file.
 */
#include "app/core/app_options.hpp"
#include "app/stations/tide_graph.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/stations/tz_scope.hpp"
#include "tests/support/png_dump.hpp"
#include "tides/db/reader.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <quazip.h>
#include <quazipfile.h>
#include <QLabel>
#include <QSet>
#include <cmath>
#include <map>

#include <sqlite3.h>

#include <gtest/gtest.h>

// It must stand in the global namespace, outside the unnamed one below: gtest finds PrintTo by
// argument-dependent lookup, and QString lives in the global namespace.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace QtCharts;

// Paris goes to summer time on 2024-03-31 at 01:00 UTC, so a two-day graph from this clock already
// crosses a clock change.
const int64_t kNow = 1711756800; // 2024-03-30 00:00 UTC

// findChildren descends into nested widgets and keeps the order of the children, so callers
// compare order as well as names, and a dialog's list includes the buttons of the graph inside it.
QStringList buttonNames(const QWidget* w) {
    QStringList out;
    for (const QPushButton* b : w->findChildren<QPushButton*>()) out << b->text();
    return out;
}

// Gives every test a database made from the Brest fixture and a fixed clock. Tests that need other
// stations build a second database in `dir` and redirect the shared path to it.
class TideGraph : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.prepared);
        qov::AppOptions::instance().setDepthUnit(1);
        QFile json(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        dbPath = dir.filePath("tides.db");
        // An empty text means the build succeeded; anything else is the error and stops the test
        // here.
        ASSERT_EQ(QString(), tidedbbuild::buildDatabase(json.readAll(), dbPath));
        tidedb::setSharedTideDbPath(dbPath.toStdString());
        // Drops a reader left from an earlier path, so that the next use opens the database just
        // set.
        tidedb::resetSharedTideDbReader();
        qov::setTideGraphClock([] { return kNow; });
    }
    void TearDown() override {
        // An empty function removes the test clock. Path and reader are cleared here too, before
        // `dir` is destroyed with the fixture, so no later test finds a path to a deleted file.
        qov::setTideGraphClock({});
        tidedb::setSharedTideDbPath(std::string());
        tidedb::resetSharedTideDbReader();
        qov::AppOptions::instance().setDepthUnit(0);
    }
    qov::test::TempStorage storage;
    QTemporaryDir dir;
    QString dbPath;
};

// Returns in the first pass of the loop, so only the first vertical axis counts. The result is
// null if there is none or if it is not a value axis.
QValueAxis* valueAxis(QChart* chart) {
    for (QAbstractAxis* a : chart->axes(Qt::Vertical)) return qobject_cast<QValueAxis*>(a);
    return nullptr;
}

// The curve is not a scatter series, so the first series that passes the cast holds the event
// markers.
QScatterSeries* markerSeries(QChart* chart) {
    for (QAbstractSeries* s : chart->series())
        if (auto* m = qobject_cast<QScatterSeries*>(s)) return m;
    return nullptr;
}

// Whether a pixel within `radius` of p has about the colour c.
bool colourNear(const QImage& img, QPoint p, QColor c, int radius = 2) {
    // Searches a square of side 2 * radius + 1, 25 pixels by default, since rounding can put a
    // point a pixel or two off. A radius of 0 tests p alone.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            // A point near the edge reaches outside the image, where pixelColor has no valid pixel
            // to return.
            if (!img.rect().contains(q)) continue;
            const QColor s = img.pixelColor(q);
            // Each channel may differ by up to 39, which allows for edges blended with the
            // background by smoothing.
            if (std::abs(s.red() - c.red()) < 40 && std::abs(s.green() - c.green()) < 40 &&
                std::abs(s.blue() - c.blue()) < 40)
                return true;
        }
    return false;
}

TEST_F(TideGraph, DrawsTheCurveAndEventMarkersAtTheirTimes) {
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        // Set before the widget is created, so that construction, loading and drawing all run in
        // the zone under test.
        qovtest::TimeZoneScope scope(zone);
        qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
        graph.resize(900, 700);
        // The chart needs its final layout before values can be mapped to pixels, hence showing
        // the widget and handling the pending events first.
        graph.show();
        QApplication::processEvents();
        const auto& texts = graph.texts();
        ASSERT_TRUE(texts.prediction);
        // Refers into the prediction the widget holds, so it stays valid only while this graph
        // does not load another.
        const auto& p = *texts.prediction;
        ASSERT_FALSE(p.samples.empty());
        // Two days from six hours before now.
        EXPECT_EQ(kNow - 21600, p.samples.front().time);
        // Brest is shown in Paris time (UTC+1 on 2024-03-30 00:00), whatever the computer's zone.
        EXPECT_EQ(3600, texts.zoneOffset(kNow));
        EXPECT_EQ("Brest", graph.chart()->title());
        QCategoryAxis* time = nullptr;
        for (QAbstractAxis* a : graph.chart()->axes(Qt::Horizontal)) time = qobject_cast<QCategoryAxis*>(a);
        ASSERT_NE(nullptr, time);
        EXPECT_EQ("Time in LST/LDT", time->titleText());
        QValueAxis* value = valueAxis(graph.chart());
        ASSERT_NE(nullptr, value);
        EXPECT_EQ("Height in Metre", value->titleText());
        ASSERT_TRUE(p.minValue && p.maxValue);
        EXPECT_DOUBLE_EQ(*p.minValue - 1.0, value->min());
        // The axis leaves one unit below the lowest value and half the range above the highest.
        // Heights from 1 to 7 would give an axis from 0 to 10. The space on top is the one tested
        // for background below.
        EXPECT_DOUBLE_EQ(*p.maxValue + (*p.maxValue - *p.minValue) / 2.0, value->max());
        ASSERT_EQ(static_cast<int>(p.events.size()), graph.eventTable()->rowCount());

        const QImage img = navgl::util::convertedOnThisThread(graph.grab().toImage(), QImage::Format_ARGB32);
        // One name for each zone, so the second pass does not overwrite the picture of the first.
        const std::string png = qovtest::outputPath(std::string("tide_graph_") +
                                                    (std::string(zone) == "UTC" ? "utc" : "berlin") + ".png");
        // writePng gets a size and a pointer but no row length. At four bytes a pixel the rows of
        // a QImage have no padding, so the data is one unbroken block.
        const QImage rgba = navgl::util::convertedOnThisThread(img, QImage::Format_RGBA8888);
        EXPECT_TRUE(qovtest::writePng(png, rgba.width(), rgba.height(), rgba.constBits()));

        // The widget adds the curve first, and the tests rely on finding it at the front of the
        // series list.
        QAbstractSeries* curve = graph.chart()->series().front();
        QScatterSeries* markers = markerSeries(graph.chart());
        ASSERT_NE(nullptr, markers);
        // Goes from chart values to the chart item, to the scene, to the view and then to the
        // widget, because the picture was taken of the whole widget and not of the chart alone.
        auto toWidget = [&](QPointF v, QAbstractSeries* s) {
            const QPointF scene = graph.chart()->mapToScene(graph.chart()->mapToPosition(v, s));
            return graph.chartView()->mapTo(&graph, graph.chartView()->mapFromScene(scene));
        };
        // Each high and low water has a marker at its time and height.
        int checked = 0;
        for (const auto& e : p.events) {
            // Sun, moon and other kinds are passed over; only highs (0) and lows (1) have a height
            // of their own to look for.
            if (e.kind != 0 && e.kind != 1) continue;
            const QPoint at = toWidget(QPointF(graph.chartX(e.time), e.value), markers);
            EXPECT_TRUE(colourNear(img, at, markers->color())) << "event at " << e.time;
            ++checked;
        }
        // Without this count the loop would also pass if the prediction held no high or low water
        // at all.
        EXPECT_GE(checked, 6);
        // The curve passes through its samples; the middle of the empty space above it is background.
        const auto& s = p.samples[p.samples.size() / 3];
        // A sample a third of the way along, away from both ends of the plot.
        EXPECT_TRUE(colourNear(img, toWidget(QPointF(graph.chartX(s.time), s.value), curve),
                               static_cast<QXYSeries*>(curve)->color()));
        // Just under the upper edge of the axis, half a range above the highest water, where the
        // curve cannot come. Exactly this pixel is tested, so no neighbour can match by chance.
        const QPoint empty = toWidget(QPointF(graph.chartX(s.time), value->max() - 0.2), curve);
        EXPECT_FALSE(colourNear(img, empty, static_cast<QXYSeries*>(curve)->color(), 0));
    }
}

TEST_F(TideGraph, ReportUnitsAndHeightAxisFollowTheSettings) {
    // The report's units code: the depth unit for a tide station; km/h (3),
    // mph (5) or knots (4) by the distance unit for a current station.
    tidedb::StationRow tide, current;
    // The type is the only field filled in, so the choice of units must depend on nothing else in
    // the row.
    tide.stationType = "TH";
    current.stationType = "CH";
    const struct {
        int depthUnit, distanceUnit, tideCode, currentCode;
        const char* height;
    } cases[] = {
        {0, 0, 0, 3, "Height in Feet"},
        {1, 1, 1, 5, "Height in Metre"},
        {2, 2, 2, 4, "Height in Fathom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // The units are set before the widget is made, because the axis title is written while it
        // loads.
        qov::AppOptions::instance().setDepthUnit(c.depthUnit);
        qov::AppOptions::instance().setDistanceUnit(c.distanceUnit);
        EXPECT_EQ(c.tideCode, qov::predictionUnitsForStation(tide));
        EXPECT_EQ(c.currentCode, qov::predictionUnitsForStation(current));
        qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
        QValueAxis* value = valueAxis(graph.chart());
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(c.height, value->titleText());
    }
    // The fixture's TearDown restores only the depth unit, so the distance unit is put back here.
    qov::AppOptions::instance().setDistanceUnit(2);
}

TEST_F(TideGraph, ButtonsDaysAndDialog) {
    qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
    EXPECT_EQ(QStringList({"Daily", "Weekly", "Monthly", "Favorite"}), buttonNames(&graph));
    // Reads the first and last sample at once instead of keeping a reference, since the next
    // loadPredictions replaces the prediction.
    const int64_t twoDays = graph.texts().prediction->samples.back().time - graph.texts().prediction->samples.front().time;
    graph.loadPredictions(7);
    const int64_t sevenDays = graph.texts().prediction->samples.back().time - graph.texts().prediction->samples.front().time;
    // The last sample need not fall on the very end of the span, so the length may be off by up to
    // an hour.
    EXPECT_NEAR(2 * 86400, twoDays, 3600);
    EXPECT_NEAR(7 * 86400, sevenDays, 3600);
    graph.loadPredictions(30);
    const int64_t thirtyDays = graph.texts().prediction->samples.back().time - graph.texts().prediction->samples.front().time;
    EXPECT_NEAR(30 * 86400, thirtyDays, 3600);
    graph.resize(1200, 700);
    const QImage month = navgl::util::convertedOnThisThread(graph.grab().toImage(), QImage::Format_RGBA8888);
    EXPECT_TRUE(qovtest::writePng(qovtest::outputPath("tide_graph_month.png"), month.width(), month.height(),
                                  month.constBits()));

    // An id that starts with "GB_" gets no "Monthly" button.
    for (const char* id : {"GB_0001"}) {
        qov::TideGraphWidget gb(nullptr, id, nullptr);
        EXPECT_EQ(QStringList({"Daily", "Weekly", "Favorite"}), buttonNames(&gb)) << id;
    }
    // The prefix is matched with its case, so "gb_0001" gets all four buttons. So does an empty
    // id, which also shows that the buttons do not depend on a station being found.
    for (const char* id : {"gb_0001", ""}) {
        qov::TideGraphWidget other(nullptr, id, nullptr);
        EXPECT_EQ(QStringList({"Daily", "Weekly", "Monthly", "Favorite"}), buttonNames(&other)) << id;
    }

    QWidget parent;
    // Odd sizes show the rounding: the dialog asks for four fifths of the parent, 800.8 by 640.8,
    // and the fractions are dropped.
    parent.resize(1001, 801);
    // QPointer becomes null when the dialog is deleted, which is what the end of this test looks
    // for.
    QPointer<qov::TideGraphDialog> dialog = new qov::TideGraphDialog(&parent, "BREST");
    EXPECT_EQ("Tide Prediction", dialog->windowTitle());
    EXPECT_EQ(QSize(800, 640), dialog->minimumSize());
    EXPECT_EQ(QStringList({"Daily", "Weekly", "Monthly", "Favorite", "Cancel"}), buttonNames(dialog));
    dialog->show();
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Cancel") b->click();
    // A closed dialog is deleted through a posted event, which ordinary event processing would not
    // deliver at this point, so it is sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(TideGraph, MissingDatabaseOrStationLeavesTheGraphEmpty) {
    {
        // The block ends the first capture and destroys the first widget before the shared
        // database is changed; gtest allows only one capture of stderr at a time.
        testing::internal::CaptureStderr();
        qov::TideGraphWidget graph(nullptr, "NOWHERE", nullptr);
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Could not find row for station:NOWHERE\n"));
        EXPECT_FALSE(graph.texts().prediction);
        // The database is readable here and only the row is absent, so the widget is created
        // normally and its table is simply empty.
        EXPECT_EQ(0, graph.eventTable()->rowCount());
    }
    // The path names a file that was never created. The reset makes the widget try to open it
    // instead of going on with the Brest reader.
    tidedb::setSharedTideDbPath(dir.filePath("missing.db").toStdString());
    tidedb::resetSharedTideDbReader();
    testing::internal::CaptureStderr();
    qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("Tide db could not be opened for station:BREST\n"));
    EXPECT_FALSE(graph.texts().prediction);
    // When the database does not open, not even an empty curve is added, so code that takes the
    // first series must check for one.
    EXPECT_TRUE(graph.chart()->series().isEmpty());
}

TEST_F(TideGraph, EventClickShowsTheNearestEventCallout) {
    qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
    // A copy: loadPredictions below replaces the prediction the event lives in.
    const auto e = graph.texts().prediction->events.front();
    // A thousand milliseconds is one second past the event, so the click does not hit it exactly
    // and the nearest one has to be searched for.
    graph.eventClicked(QPointF(graph.chartX(e.time) + 1000.0, 0));
    ASSERT_NE(nullptr, graph.clickCallout());
    EXPECT_TRUE(graph.clickCallout()->isVisible());
    EXPECT_EQ(qov::eventText(e, *graph.texts().row) + " at " + graph.texts().timeText(e.time),
              graph.clickCallout()->text());
    // A hover that ends (state false) hides the hover call-out, even with no series given.
    graph.lineHovered(QPointF(graph.chartX(e.time), 1.0), false, nullptr);
    EXPECT_FALSE(graph.hoverCallout()->isVisible());
    // A line call-out anchored to the curve outlives the curve's redrawing.
    QAbstractSeries* curve = graph.chart()->series().front();
    graph.lineClicked(QPointF(graph.chartX(e.time), 2.0), curve);
    EXPECT_TRUE(graph.clickCallout()->isVisible());
    graph.loadPredictions(2);
    EXPECT_FALSE(graph.clickCallout()->isVisible()) << "a new drawing hides the call-outs";
    // Laying out and painting again makes use of the call-out's anchor after the curve it was tied
    // to has been replaced.
    graph.resize(600, 400);
    EXPECT_FALSE(graph.grab().isNull());

    // A shown call-out follows its anchor when the graph is resized.
    graph.show();
    graph.eventClicked(QPointF(graph.chartX(e.time), 0));
    ASSERT_TRUE(graph.clickCallout()->isVisible());
    auto anchored = [&] {
        // The call-out sits 10 pixels to the right of its anchor and 50 above it. The wanted place
        // is worked out anew at each call, so the same check serves before and after resizing.
        const QPointF want = graph.chart()->mapToPosition(QPointF(graph.chartX(e.time), 0), nullptr) + QPointF(10, -50);
        return (graph.clickCallout()->pos() - want).manhattanLength() < 0.5;
    };
    EXPECT_TRUE(anchored());
    graph.resize(1100, 800);
    // The new size reaches the chart through events, and the grab forces a drawing; only then is
    // the position compared again.
    QApplication::processEvents();
    graph.grab();
    EXPECT_TRUE(anchored()) << graph.clickCallout()->pos().x() << "," << graph.clickCallout()->pos().y();
}

// Null when the chart has no category axis, so callers assert the result before use.
QCategoryAxis* timeAxis(QChart* chart) {
    for (QAbstractAxis* a : chart->axes(Qt::Horizontal))
        if (auto* t = qobject_cast<QCategoryAxis*>(a)) return t;
    return nullptr;
}

// The labelled ticks of a time axis: seconds since 1970 UTC and label (its
// date and time on two lines, read here as one).
std::vector<std::pair<int64_t, QString>> axisTicks(QCategoryAxis* axis) {
    std::vector<std::pair<int64_t, QString>> out;
    // A category axis finds a category by its label, so two ticks with the same text could not be
    // told apart here.
    for (const QString& label : axis->categoriesLabels()) {
        EXPECT_EQ(1, label.count(QStringLiteral("<br>"))) << label.toStdString();
        // The end value of a category is where its tick stands, in milliseconds. The label is
        // copied first because replace() changes the string it is called on.
        out.emplace_back(static_cast<int64_t>(std::floor(axis->endValue(label) / 1000.0)),
                         QString(label).replace(QStringLiteral("<br>"), QStringLiteral(" ")));
    }
    return out;
}

// A week from 2026-03-26 crosses the change to summer time in Paris
// (2026-03-29 01:00 UTC): the time axis, the table and the call-outs show
// the same Paris clock on both sides of it, in every zone of the computer,
// and the curve and the event markers stand at their times.
TEST_F(TideGraph, WeekAcrossTheClockChangeKeepsChartAndTableTogether) {
    const int64_t start = 1774483200; // 2026-03-26 00:00 UTC
    const int64_t change = 1774746000; // 2026-03-29 01:00 UTC
    // The fixture's TearDown removes this clock again, so it need not be reset here.
    qov::setTideGraphClock([] { return start; });
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        qovtest::TimeZoneScope scope(zone);
        qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
        graph.loadPredictions(7);
        const auto& texts = graph.texts();
        ASSERT_TRUE(texts.prediction);
        const auto& p = *texts.prediction;
        // These two make sure the week really has samples on both sides of the change; otherwise
        // the rest would prove nothing about it.
        ASSERT_LT(p.samples.front().time, change);
        ASSERT_GT(p.samples.back().time, change);
        const QTimeZone paris("Europe/Paris");

        auto* curve = qobject_cast<QXYSeries*>(graph.chart()->series().front());
        ASSERT_NE(nullptr, curve);
        // One curve point for each sample, so index i means the same moment in both lists below.
        ASSERT_EQ(static_cast<int>(p.samples.size()), curve->count());
        for (size_t i = 0; i < p.samples.size(); ++i)
            ASSERT_DOUBLE_EQ(double(p.samples[i].time) * 1000.0, curve->at(static_cast<int>(i)).x()) << "sample " << i;
        // A tick at every Paris midnight of the week (from 03/25 07:00 pm),
        // 24 hours apart but 23 over the short day of 03/29; midnight is
        // 23:00 UTC before the change and 22:00 UTC after it.
        QCategoryAxis* axis = timeAxis(graph.chart());
        ASSERT_NE(nullptr, axis);
        const auto ticks = axisTicks(axis);
        ASSERT_EQ(7u, ticks.size());
        for (size_t i = 0; i < ticks.size(); ++i) {
            const QDate day = QDate(2026, 3, 26).addDays(qint64(i));
            // Takes the day's midnight as if in UTC and subtracts the offset of Paris. The
            // midnight of 03/29 still uses 3600, because the clock changes two hours later; from
            // 03/30 on it is 7200, so that day starts at 22:00 UTC on 03/29.
            const int64_t midnight = QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() -
                                     (day >= QDate(2026, 3, 30) ? 7200 : 3600);
            EXPECT_EQ(midnight, ticks[i].first) << i;
            EXPECT_EQ(QLocale::c().toString(day, "MM/dd") + " 12:00 am", ticks[i].second);
        }
        // The axis ends at the first and last sample, not at the outermost ticks, so the curve
        // fills the whole width.
        EXPECT_DOUBLE_EQ(double(p.samples.front().time) * 1000.0, axis->min());
        EXPECT_DOUBLE_EQ(double(p.samples.back().time) * 1000.0, axis->max());
        QScatterSeries* markers = markerSeries(graph.chart());
        ASSERT_NE(nullptr, markers);
        ASSERT_EQ(static_cast<int>(p.events.size()), markers->count());
        ASSERT_EQ(static_cast<int>(p.events.size()), graph.eventTable()->rowCount());
        int before = 0, after = 0;
        // Marker r, event r and table row r belong together; the loop checks that all three keep
        // the order of the prediction.
        for (int r = 0; r < markers->count(); ++r) {
            const QPointF at = markers->at(r);
            const QString row = graph.eventTable()->item(r, 0)->text();
            EXPECT_DOUBLE_EQ(double(p.events[static_cast<size_t>(r)].time) * 1000.0, at.x()) << "event " << r;
            EXPECT_EQ(QLocale::c().toString(QDateTime::fromSecsSinceEpoch(p.events[static_cast<size_t>(r)].time, paris), "MM/dd hh:mm a"),
                      row);
            // Clicks exactly on the marker, so the call-out must repeat the two cells of its table
            // row, event first and time second.
            graph.eventClicked(at);
            EXPECT_EQ(graph.eventTable()->item(r, 1)->text() + " at " + row, graph.clickCallout()->text());
            (p.events[static_cast<size_t>(r)].time < change ? before : after) += 1;
        }
        // Guards against a week in which nearly all events lie on one side, which would leave the
        // other clock untested.
        EXPECT_GT(before, 4);
        EXPECT_GT(after, 4);

        graph.resize(1200, 700);
        const QImage img = navgl::util::convertedOnThisThread(graph.grab().toImage(), QImage::Format_RGBA8888);
        const std::string name = std::string("tide_graph_week_clock_change_") +
                                 (std::string(zone) == "UTC" ? "utc" : std::string(zone) == "Europe/Berlin" ? "berlin" : "new_york") +
                                 ".png";
        EXPECT_TRUE(qovtest::writePng(qovtest::outputPath(name), img.width(), img.height(), img.constBits()));
    }
}

// UK harmonic, tidal-stream and Canadian stations keep a fixed zone, seconds
// east of UTC; the time axis names it, and the table and call-outs show it.
TEST_F(TideGraph, FixedZoneStationsShowOneZoneEverywhere) {
    // UKPORT and UKPLAIN differ only in the zone offset, so the second shows that a missing offset
    // means 0. STREAM has no offset either, but refers to UKPORT, whose zone it must show.
    const char* json = R"JSON({
  "years": [2025, 2027],
  "stations": [
    {"id": "UKPORT", "name": "UK Port", "latitude": 50.8, "longitude": -1.1, "units": "meters",
     "type": "TU", "datum": 3.0, "zoneOffset": 3600,
     "ukho": {"m2_g": 150, "m2_h": 1.6, "s2_g": 190, "s2_h": 0.55, "k1_g": 90, "k1_h": 0.08,
              "o1_g": 330, "o1_h": 0.07, "f4_g": 20, "f4_h": 0.01, "f6_g": 40, "f6_h": 0.005}},
    {"id": "UKPLAIN", "name": "UK Plain", "latitude": 50.8, "longitude": -1.1, "units": "meters",
     "type": "TU", "datum": 3.0,
     "ukho": {"m2_g": 150, "m2_h": 1.6, "s2_g": 190, "s2_h": 0.55, "k1_g": 90, "k1_h": 0.08,
              "o1_g": 330, "o1_h": 0.07, "f4_g": 20, "f4_h": 0.01, "f6_g": 40, "f6_h": 0.005}},
    {"id": "STREAM", "name": "Stream Point", "latitude": 50.7, "longitude": -1.2, "units": "knots",
     "type": "CU"},
    {"id": "HALIFAX", "name": "Halifax", "latitude": 44.66, "longitude": -63.58, "units": "meters",
     "type": "TH", "datum": 1.0, "countryCode": "CA", "zoneOffset": -14400,
     "constituents": [{"name": "M2", "amplitude": 0.63, "phase": 340.0},
                      {"name": "S2", "amplitude": 0.15, "phase": 20.0}]}
  ],
  "standard_port_refs_mean_ranges": [{"stationId": "UKPORT", "mean_spring_range": 4.1, "mean_neap_range": 1.9}],
  "ukho_streams_hourly_hw": [
    {"stationId": "STREAM", "reference_port": "UKPORT",
     "hours": [[10, 1.0, 0.5], [20, 1.2, 0.6], [30, 1.4, 0.7], [40, 1.6, 0.8], [50, 1.8, 0.9],
               [60, 2.0, 1.0], [70, 2.3, 1.1], [80, 2.0, 1.0], [90, 1.8, 0.9], [100, 1.6, 0.8],
               [110, 1.4, 0.7], [120, 1.2, 0.6], [130, 1.0, 0.5]]}]
})JSON";
    const QString fixedDb = dir.filePath("fixed.db");
    ASSERT_EQ(QString(), tidedbbuild::buildDatabase(json, fixedDb));
    // Takes the place of the Brest database from the fixture; the widgets made below read the new
    // path.
    tidedb::setSharedTideDbPath(fixedDb.toStdString());
    tidedb::resetSharedTideDbReader();
    qov::setTideGraphClock([] { return int64_t(1774483200); }); // 2026-03-26 00:00 UTC
    const struct {
        const char* id;
        int zone;
        const char* title;
    } cases[] = {
        {"UKPORT", 3600, "Time in LST(UTC + 1.0 hrs)"},
        {"UKPLAIN", 0, "Time in LST(UTC + 0.0 hrs)"},
        // A tidal stream takes the zone of its reference port.
        {"STREAM", 3600, "Time in LST(UTC + 1.0 hrs)"},
        {"HALIFAX", -14400, "Time in LST(UTC - 4.0 hrs)"},
    };
    for (const char* computer : {"UTC", "Europe/Berlin"}) {
        qovtest::TimeZoneScope scope(computer);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.id) + " on " + computer);
            qov::TideGraphWidget graph(nullptr, c.id, nullptr);
            graph.loadPredictions(7);
            const auto& texts = graph.texts();
            ASSERT_TRUE(texts.prediction);
            // The moment is 2026-03-29 01:00 UTC, when clocks in Europe go forward. A fixed zone
            // must still give its plain offset there.
            EXPECT_EQ(c.zone, texts.displayZone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(1774746000, Qt::UTC)));
            QCategoryAxis* axis = timeAxis(graph.chart());
            ASSERT_NE(nullptr, axis);
            EXPECT_EQ(c.title, axis->titleText());
            const QTimeZone zone(c.zone);
            // A week at midnights of the fixed zone, 24 hours apart.
            const auto ticks = axisTicks(axis);
            ASSERT_GE(ticks.size(), 6u);
            for (size_t i = 0; i < ticks.size(); ++i) {
                // Adding the offset turns the time into the station's clock, and a whole number of
                // days is midnight. For Halifax midnight is 04:00 UTC: 14400 - 14400 leaves 0.
                EXPECT_EQ(0, (ticks[i].first + c.zone) % 86400) << ticks[i].second.toStdString();
                EXPECT_EQ(QLocale::c().toString(QDateTime::fromSecsSinceEpoch(ticks[i].first, zone), "MM/dd hh:mm a"), ticks[i].second);
            }
            auto* curve = qobject_cast<QXYSeries*>(graph.chart()->series().front());
            ASSERT_NE(nullptr, curve);
            const auto& samples = texts.prediction->samples;
            ASSERT_EQ(static_cast<int>(samples.size()), curve->count());
            ASSERT_GT(graph.eventTable()->rowCount(), 0);
            const bool stream = std::string(c.id) == "STREAM";
            // Samples 0, 41, 82 and so on spread the checks over the whole week without comparing
            // each one.
            for (size_t i = 0; i < samples.size(); i += 41) {
                const QString shown = QLocale::c().toString(QDateTime::fromSecsSinceEpoch(samples[i].time, zone), "MM/dd hh:mm a");
                const QPointF at = curve->at(static_cast<int>(i));
                EXPECT_DOUBLE_EQ(double(samples[i].time) * 1000.0, at.x()) << "sample " << i;
                EXPECT_TRUE(graph.texts().lineCalloutText(at).endsWith(" at " + shown)) << "sample " << i;
                // The table of a stream lists samples, so row i is sample i; for tide stations the
                // rows are events and are checked after the loop.
                if (stream) {
                    EXPECT_EQ(shown, graph.eventTable()->item(static_cast<int>(i), 0)->text());
                }
            }
            if (!stream) {
                const auto& e = texts.prediction->events.front();
                EXPECT_EQ(QLocale::c().toString(QDateTime::fromSecsSinceEpoch(e.time, zone), "MM/dd hh:mm a"),
                          graph.eventTable()->item(0, 0)->text());
                // Only the end is compared, as the text in front depends on the event's kind and
                // value, which this test leaves open.
                EXPECT_TRUE(graph.texts().nearestEventText(QPointF(graph.chartX(e.time), 0))
                                .endsWith(" at " + graph.eventTable()->item(0, 0)->text()));
            }
        }
    }
}

// A fixed-zone station without an offset of its own keeps the winter clock
// of the zone its package names, in summer and in winter and whatever the
// computer's zone: Irish law makes summer time the standard and winter a
// daylight saving of -1 hour, yet a tide table for Dublin keeps GMT, as one
// for Portsmouth does.
TEST_F(TideGraph, FixedZoneStationsKeepTheWinterClockOfTheirZone) {
    // None of these stations has a zoneOffset; the tide stations name a zone instead, and KISH
    // names neither but refers to DUBLIN. Waitangi adds a zone that is neither on a whole nor on a
    // half hour.
    const char* json = R"JSON({
  "years": [2025, 2027],
  "stations": [
    {"id": "DUBLIN", "name": "Dublin", "latitude": 53.35, "longitude": -6.22, "units": "meters",
     "type": "TU", "datum": 2.5, "timezone": "Europe/Dublin",
     "ukho": {"m2_g": 320, "m2_h": 1.3, "s2_g": 5, "s2_h": 0.4, "k1_g": 180, "k1_h": 0.1,
              "o1_g": 30, "o1_h": 0.1, "f4_g": 20, "f4_h": 0.01, "f6_g": 40, "f6_h": 0.005}},
    {"id": "PORTSMOUTH", "name": "Portsmouth", "latitude": 50.8, "longitude": -1.1, "units": "meters",
     "type": "TU", "datum": 3.0, "timezone": "Europe/London",
     "ukho": {"m2_g": 150, "m2_h": 1.6, "s2_g": 190, "s2_h": 0.55, "k1_g": 90, "k1_h": 0.08,
              "o1_g": 330, "o1_h": 0.07, "f4_g": 20, "f4_h": 0.01, "f6_g": 40, "f6_h": 0.005}},
    {"id": "KISH", "name": "Kish Bank", "latitude": 53.3, "longitude": -5.9, "units": "knots", "type": "CU"},
    {"id": "CHATHAM", "name": "Waitangi", "latitude": -43.95, "longitude": -176.56, "units": "meters",
     "type": "TU", "datum": 1.0, "timezone": "Pacific/Chatham",
     "ukho": {"m2_g": 150, "m2_h": 0.5, "s2_g": 190, "s2_h": 0.1, "k1_g": 90, "k1_h": 0.05,
              "o1_g": 330, "o1_h": 0.04, "f4_g": 20, "f4_h": 0.01, "f6_g": 40, "f6_h": 0.005}}
  ],
  "standard_port_refs_mean_ranges": [{"stationId": "DUBLIN", "mean_spring_range": 3.4, "mean_neap_range": 1.8}],
  "ukho_streams_hourly_hw": [
    {"stationId": "KISH", "reference_port": "DUBLIN",
     "hours": [[10, 1.0, 0.5], [20, 1.2, 0.6], [30, 1.4, 0.7], [40, 1.6, 0.8], [50, 1.8, 0.9],
               [60, 2.0, 1.0], [70, 2.3, 1.1], [80, 2.0, 1.0], [90, 1.8, 0.9], [100, 1.6, 0.8],
               [110, 1.4, 0.7], [120, 1.2, 0.6], [130, 1.0, 0.5]]}]
})JSON";
    const QString db = dir.filePath("winter.db");
    ASSERT_EQ(QString(), tidedbbuild::buildDatabase(json, db));
    tidedb::setSharedTideDbPath(db.toStdString());
    tidedb::resetSharedTideDbReader();
    // For Waitangi 45900 seconds are 12.75 hours, which the title shows with one decimal as 12.8,
    // while the table keeps the exact 12:45.
    const struct {
        const char* id;
        int zone;
        const char* title;
    } cases[] = {
        {"DUBLIN", 0, "Time in LST(UTC + 0.0 hrs)"},
        {"PORTSMOUTH", 0, "Time in LST(UTC + 0.0 hrs)"},
        // A tidal stream takes the winter clock of its reference port's zone.
        {"KISH", 0, "Time in LST(UTC + 0.0 hrs)"},
        {"CHATHAM", 45900, "Time in LST(UTC + 12.8 hrs)"},
    };
    // 15 January and 15 July 2026, 00:00 UTC.
    for (const int64_t now : {int64_t(1768435200), int64_t(1784073600)}) {
        // Captured by value, so the clock does not refer to the loop variable.
        qov::setTideGraphClock([now] { return now; });
        // Includes the zones of two of the stations themselves: the computer's own daylight saving
        // must not leak into the result even where the names match.
        for (const char* computer : {"UTC", "Europe/Dublin", "Pacific/Chatham"}) {
            qovtest::TimeZoneScope scope(computer);
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.id) + " on " + computer + " at " + std::to_string(now));
                qov::TideGraphWidget graph(nullptr, c.id, nullptr);
                graph.loadPredictions(2);
                const auto& texts = graph.texts();
                ASSERT_TRUE(texts.prediction);
                // 183 days after January is July, and after July it is January, so each graph is
                // asked about both seasons and not only the one it was opened in.
                for (const int64_t t : {now, now + 183 * 86400})
                    EXPECT_EQ(c.zone, texts.displayZone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(t, Qt::UTC)));
                QCategoryAxis* axis = timeAxis(graph.chart());
                ASSERT_NE(nullptr, axis);
                EXPECT_EQ(c.title, axis->titleText());
                ASSERT_GT(graph.eventTable()->rowCount(), 0);
                // The first table row is a sample for the stream and an event for the tide
                // stations.
                const int64_t first = std::string(c.id) == "KISH" ? texts.prediction->samples.front().time
                                                                  : texts.prediction->events.front().time;
                EXPECT_EQ(QLocale::c().toString(QDateTime::fromSecsSinceEpoch(first, QTimeZone(c.zone)), "MM/dd hh:mm a"),
                          graph.eventTable()->item(0, 0)->text());
            }
        }
    }
}

// The shipped database, unpacked from the program's archive into `dir`;
// empty when that fails.
QString unpackShippedDatabase(const QTemporaryDir& dir) {
    QuaZip zip(QStringLiteral(QOV_SOURCE_DIR "/assets/tides/qovweather3.zip"));
    // Besides opening the archive this selects the entry; the QuaZipFile below reads whichever
    // entry is current.
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(QStringLiteral("qovweather/qovweather3.db"))) return {};
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly)) return {};
    const QString path = dir.filePath(QStringLiteral("shipped.db"));
    QFile out(path);
    // The entry is read into memory whole and written in one call, which returns -1 on failure.
    // The file is closed when the function returns, so the caller finds it complete.
    if (!out.open(QIODevice::WriteOnly) || out.write(entry.readAll()) < 0) return {};
    return path;
}

// Every station of the shipped database names a zone the system knows, and
// the page of one station of every country shows that zone: Canadian tide
// stations its standard time all year, the others its local time with the
// clock changes. July: daylight saving in the north, none in the south.
TEST_F(TideGraph, ShippedStationsShowTheirPackagesZoneOneOfEveryCountry) {
    const QString shipped = unpackShippedDatabase(dir);
    ASSERT_FALSE(shipped.isEmpty());
    tidedb::setSharedTideDbPath(shipped.toStdString());
    tidedb::resetSharedTideDbReader();
    // A clock in July puts the graphs of northern zones in daylight saving, so a station wrongly
    // kept on standard time is noticed.
    const int64_t now = 1782907200; // 2026-07-01 12:00 UTC
    qov::setTideGraphClock([now] { return now; });
    sqlite3* db = nullptr;
    // A connection of the test's own, read-only, so listing the stations does not pass through the
    // reader being tested.
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(shipped.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr));
    struct Station {
        std::string id, type, zone;
    };
    std::map<std::string, Station> byCountry; // the first harmonic tide station of each country
    std::set<std::string> zones, countries;
    sqlite3_stmt* st = nullptr;
    // The comparison yields 1 or 0 in SQLite, so sorting it downwards puts the harmonic tide
    // stations first, and the id makes the choice within a country the same on each run.
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "select stationId, stationType, localTimeZone, countryCode from stations "
                                                "order by stationType = 'TH' desc, stationId",
                                            -1, &st, nullptr));
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto text = [st](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
        zones.insert(text(2));
        countries.insert(text(3));
        // emplace leaves an existing key alone, so the first row of each country stays. A country
        // without a "TH" station is then represented by its first station of another type.
        byCountry.emplace(text(3), Station{text(0), text(1), text(2)});
    }
    // The statement goes before the connection, since sqlite3_close refuses to close while one is
    // still open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    for (const std::string& z : zones) EXPECT_TRUE(QTimeZone(QByteArray::fromStdString(z)).isValid()) << z;
    EXPECT_EQ(countries.size(), byCountry.size());
    // Guards against a nearly empty database, for which the loop below would pass without checking
    // much.
    ASSERT_GT(byCountry.size(), 100u);
    // Canada is the only country expected to have a fixed zone here, and only for type "TH";
    // without this station that branch would not run.
    ASSERT_TRUE(byCountry.count("CA") && byCountry.at("CA").type == "TH");
    qovtest::TimeZoneScope scope("Europe/Berlin"); // the computer's own zone plays no part
    for (const auto& [country, station] : byCountry) {
        SCOPED_TRACE(country + " " + station.id + " " + station.zone);
        qov::TideGraphWidget graph(nullptr, QString::fromStdString(station.id), nullptr);
        const auto& texts = graph.texts();
        ASSERT_TRUE(texts.prediction);
        const QTimeZone package(QByteArray::fromStdString(station.zone));
        const QDateTime at = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
        const bool fixed = country == "CA" && station.type == "TH";
        // The standard offset at that time is made into a fixed zone, which then has no clock
        // changes; the other stations keep the named zone with all of them.
        const QTimeZone expected = fixed ? QTimeZone(package.standardTimeOffset(at)) : package;
        // The second time falls on 2026-12-31, so summer and winter offsets are both compared.
        for (const int64_t t : {now, now + 183 * 86400}) {
            const QDateTime when = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
            EXPECT_EQ(expected.offsetFromUtc(when), texts.displayZone.offsetFromUtc(when)) << t;
        }
        ASSERT_FALSE(texts.prediction->events.empty());
        ASSERT_GT(graph.eventTable()->rowCount(), 0);
        EXPECT_EQ(QLocale::c().toString(QDateTime::fromSecsSinceEpoch(texts.prediction->events.front().time, expected), "MM/dd hh:mm a"),
                  graph.eventTable()->item(0, 0)->text());
        if (fixed) {
            const int u = package.standardTimeOffset(at);
            // The sign is written apart from the number, with a space between, so the hours come
            // from the absolute value: -12600 gives "UTC - 3.5 hrs".
            EXPECT_EQ(QStringLiteral("Time in LST(UTC %1 %2 hrs)")
                          .arg(u < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                          .arg(QString::number(std::abs(u) / 3600.0, 'f', 1)),
                      timeAxis(graph.chart())->titleText());
        }
    }
    // Argentia, Newfoundland: standard time, three and a half hours behind UTC.
    qov::TideGraphWidget argentia(nullptr, QStringLiteral("ticon/argentia-835-can-meds"), nullptr);
    EXPECT_EQ(QStringLiteral("Time in LST(UTC - 3.5 hrs)"), timeAxis(argentia.chart())->titleText());
    EXPECT_EQ(-12600, argentia.texts().displayZone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(now, Qt::UTC)));
}

// A date the tide tables do not reach is told on the page, in words that
// name the years they cover; a date inside them shows its graph again.
TEST_F(TideGraph, ADatePastTheTablesIsToldOnThePage) {
    // The tables cover only 2030 to 2040, so dates on either side can be reached by moving the
    // clock.
    const char* json = R"JSON({"years": [2030, 2040], "stations": [
    {"id": "REF", "latitude": 50.0, "longitude": -4.0, "units": "meters", "type": "TH", "datum": 2.0,
     "timezone": "Europe/London",
     "constituents": [{"name": "M2", "amplitude": 1.0, "phase": 100.0}, {"name": "S2", "amplitude": 0.3, "phase": 140.0}]}]})JSON";
    const QString path = dir.filePath("short.db");
    ASSERT_EQ(QString(), tidedbbuild::buildDatabase(json, path));
    tidedb::setSharedTideDbPath(path.toStdString());
    tidedb::resetSharedTideDbReader();
    int64_t now = 0;
    // Captured by reference: assigning `now` in the loop moves the clock for the one widget that
    // all cases share.
    qov::setTideGraphClock([&now] { return now; });
    // The first two cases put the clock at the start of 2041 and of 2029. The third starts on
    // 2040-12-18, inside the tables, but 30 days lead into January 2041, so the end of the span
    // counts too. The last, 2040-01-01, comes after the failures to show that the notice goes away
    // again.
    const struct {
        const char* what;
        int64_t at;
        int days;
        const char* notice; // empty: the graph shows
    } cases[] = {
        {"after the last year", 2240611200, 2, "No tide predictions for 2041: the tide tables cover the years 2030 to 2040."},
        {"before the first", 1861920000, 2, "No tide predictions for 2029: the tide tables cover the years 2030 to 2040."},
        {"a month that runs past the end", 2239401600, 30, "No tide predictions for 2041: the tide tables cover the years 2030 to 2040."},
        {"inside", 2208988800, 2, ""},
    };
    // Created while the clock still reads 1970, far before the tables, so the widget must also
    // survive a first load that finds no prediction.
    qov::TideGraphWidget graph(nullptr, "REF", nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now = c.at;
        graph.loadPredictions(c.days);
        QLabel* notice = graph.noticeLabel();
        ASSERT_NE(nullptr, notice);
        // The graph is never shown, so isVisible() would be false for each label. isHidden() tells
        // whether the label itself has been hidden, whatever its parent's state.
        EXPECT_EQ(QString::fromUtf8(c.notice), notice->isHidden() ? QString() : notice->text());
        if (!*c.notice) {
            ASSERT_TRUE(graph.texts().prediction);
            EXPECT_GT(graph.eventTable()->rowCount(), 0);
        }
    }
}

// Drops a table of the database behind the shared reader, which opens it
// again: its next query of that table fails.
void dropTable(const QString& dbPath, const char* table) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(dbPath.toUtf8().constData(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, (std::string("drop table ") + table).c_str(), nullptr, nullptr, nullptr));
    sqlite3_close(db);
    tidedb::resetSharedTideDbReader();
}

// A failed query is told as "Tide Db Query Error", never thrown, and leaves
// the graph as it was.
TEST_F(TideGraph, FailedQueriesAreToldAndLeaveTheGraph) {
    std::vector<std::string> told;
    // Replaces the way errors are told to the user, so the test collects them as "title: text" in
    // `told`.
    qov::setTideGraphErrorReporter([&](QWidget*, const QString& title, const QString& text) {
        told.push_back(title.toStdString() + ": " + text.toStdString());
    });
    qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
    ASSERT_TRUE(graph.texts().prediction);
    ASSERT_TRUE(told.empty());
    // Holds the prediction itself, not a copy of its values, so the comparisons below show that
    // the graph still has the very same object.
    const auto shown = graph.texts().prediction;
    const int rows = graph.eventTable()->rowCount();

    // The report itself gives nothing when its tables fail: the graph stays.
    dropTable(dbPath, "constants");
    EXPECT_NO_THROW(graph.loadPredictions(7));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(shown, graph.texts().prediction);

    // The station's own row cannot be read: told, for a load and for "Favorite".
    dropTable(dbPath, "stations");
    // Both actions go through the same checks: one message, the old prediction and an unchanged
    // number of rows.
    for (const std::function<void()>& action : std::vector<std::function<void()>>{
             [&] { graph.loadPredictions(7); }, [&] { graph.addStationToFavorites(); }}) {
        told.clear();
        EXPECT_NO_THROW(action());
        ASSERT_EQ(1u, told.size());
        // Searching backwards from position 0 can only match at the start, so this tests the
        // beginning of the message and leaves the detail after the bracket open.
        EXPECT_EQ(0u, told[0].rfind("Tide Db Query Error: Could not read station : BREST (", 0)) << told[0];
        EXPECT_EQ(shown, graph.texts().prediction);
        EXPECT_EQ(rows, graph.eventTable()->rowCount());
    }
    told.clear();
    // A widget made while the query fails has no earlier graph to keep: it reports once from its
    // constructor and stays without a prediction.
    qov::TideGraphWidget later(nullptr, "BREST", nullptr);
    EXPECT_EQ(1u, told.size());
    EXPECT_FALSE(later.texts().prediction);
    // The reporter refers to `told`, a local variable, so it is removed before the test returns.
    qov::setTideGraphErrorReporter({});
}

} // namespace
