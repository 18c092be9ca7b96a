#include "app/core/app_options.hpp"
#include "app/stations/tide_graph.hpp"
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
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace QtCharts;

const int64_t kNow = 1711756800; // 2024-03-30 00:00 UTC

QStringList buttonNames(const QWidget* w) {
    QStringList out;
    for (const QPushButton* b : w->findChildren<QPushButton*>()) out << b->text();
    return out;
}

class TideGraph : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.prepared);
        qov::AppOptions::instance().setDepthUnit(1);
        QFile json(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        dbPath = dir.filePath("tides.db");
        ASSERT_EQ(QString(), tidedbbuild::buildDatabase(json.readAll(), dbPath));
        tidedb::setSharedTideDbPath(dbPath.toStdString());
        tidedb::resetSharedTideDbReader();
        qov::setTideGraphClock([] { return kNow; });
    }
    void TearDown() override {
        qov::setTideGraphClock({});
        tidedb::setSharedTideDbPath(std::string());
        tidedb::resetSharedTideDbReader();
        qov::AppOptions::instance().setDepthUnit(0);
    }
    qov::test::TempStorage storage;
    QTemporaryDir dir;
    QString dbPath;
};

QValueAxis* valueAxis(QChart* chart) {
    for (QAbstractAxis* a : chart->axes(Qt::Vertical)) return qobject_cast<QValueAxis*>(a);
    return nullptr;
}

QScatterSeries* markerSeries(QChart* chart) {
    for (QAbstractSeries* s : chart->series())
        if (auto* m = qobject_cast<QScatterSeries*>(s)) return m;
    return nullptr;
}

// Whether a pixel within `radius` of p has about the colour c.
bool colourNear(const QImage& img, QPoint p, QColor c, int radius = 2) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (!img.rect().contains(q)) continue;
            const QColor s = img.pixelColor(q);
            if (std::abs(s.red() - c.red()) < 40 && std::abs(s.green() - c.green()) < 40 &&
                std::abs(s.blue() - c.blue()) < 40)
                return true;
        }
    return false;
}

TEST_F(TideGraph, DrawsTheCurveAndEventMarkersAtTheirTimes) {
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        qovtest::TimeZoneScope scope(zone);
        qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
        graph.resize(900, 700);
        graph.show();
        QApplication::processEvents();
        const auto& texts = graph.texts();
        ASSERT_TRUE(texts.prediction);
        const auto& p = *texts.prediction;
        ASSERT_FALSE(p.samples.empty());
        // Two days from six hours before now.
        EXPECT_EQ(kNow - 21600, p.samples.front().time);
        // Brest is shown in Paris time (UTC+1 on 2024-03-30 00:00), whatever the computer's zone.
        EXPECT_EQ(3600 - (std::string(zone) == "UTC" ? 0 : 3600), texts.displayOffset);
        EXPECT_EQ("Brest", graph.chart()->title());
        QDateTimeAxis* time = nullptr;
        for (QAbstractAxis* a : graph.chart()->axes(Qt::Horizontal)) time = qobject_cast<QDateTimeAxis*>(a);
        ASSERT_NE(nullptr, time);
        EXPECT_EQ("Time in LST/LDT", time->titleText());
        QValueAxis* value = valueAxis(graph.chart());
        ASSERT_NE(nullptr, value);
        EXPECT_EQ("Height in Metre", value->titleText());
        ASSERT_TRUE(p.minValue && p.maxValue);
        EXPECT_DOUBLE_EQ(*p.minValue - 1.0, value->min());
        EXPECT_DOUBLE_EQ(*p.maxValue + (*p.maxValue - *p.minValue) / 2.0, value->max());
        ASSERT_EQ(static_cast<int>(p.events.size()), graph.eventTable()->rowCount());

        const QImage img = graph.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const std::string png = qovtest::outputPath(std::string("tide_graph_") +
                                                    (std::string(zone) == "UTC" ? "utc" : "berlin") + ".png");
        const QImage rgba = img.convertToFormat(QImage::Format_RGBA8888);
        EXPECT_TRUE(qovtest::writePng(png, rgba.width(), rgba.height(), rgba.constBits()));

        QAbstractSeries* curve = graph.chart()->series().front();
        QScatterSeries* markers = markerSeries(graph.chart());
        ASSERT_NE(nullptr, markers);
        auto toWidget = [&](QPointF v, QAbstractSeries* s) {
            const QPointF scene = graph.chart()->mapToScene(graph.chart()->mapToPosition(v, s));
            return graph.chartView()->mapTo(&graph, graph.chartView()->mapFromScene(scene));
        };
        // Each high and low water has a marker at its time and height.
        int checked = 0;
        for (const auto& e : p.events) {
            if (e.kind != 0 && e.kind != 1) continue;
            const QPoint at = toWidget(QPointF(graph.chartX(e.time), e.value), markers);
            EXPECT_TRUE(colourNear(img, at, markers->color())) << "event at " << e.time;
            ++checked;
        }
        EXPECT_GE(checked, 6);
        // The curve passes through its samples; the middle of the empty space above it is background.
        const auto& s = p.samples[p.samples.size() / 3];
        EXPECT_TRUE(colourNear(img, toWidget(QPointF(graph.chartX(s.time), s.value), curve),
                               static_cast<QXYSeries*>(curve)->color()));
        const QPoint empty = toWidget(QPointF(graph.chartX(s.time), value->max() - 0.2), curve);
        EXPECT_FALSE(colourNear(img, empty, static_cast<QXYSeries*>(curve)->color(), 0));
    }
}

TEST_F(TideGraph, ButtonsDaysAndDialog) {
    qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
    EXPECT_EQ(QStringList({"Daily", "Weekly", "Monthly", "Favorite"}), buttonNames(&graph));
    const int64_t twoDays = graph.texts().prediction->samples.back().time - graph.texts().prediction->samples.front().time;
    graph.loadPredictions(7);
    const int64_t sevenDays = graph.texts().prediction->samples.back().time - graph.texts().prediction->samples.front().time;
    EXPECT_NEAR(2 * 86400, twoDays, 3600);
    EXPECT_NEAR(7 * 86400, sevenDays, 3600);

    for (const char* id : {"GB_0001"}) {
        qov::TideGraphWidget gb(nullptr, id, nullptr);
        EXPECT_EQ(QStringList({"Daily", "Weekly", "Favorite"}), buttonNames(&gb)) << id;
    }
    for (const char* id : {"gb_0001", ""}) {
        qov::TideGraphWidget other(nullptr, id, nullptr);
        EXPECT_EQ(QStringList({"Daily", "Weekly", "Monthly", "Favorite"}), buttonNames(&other)) << id;
    }

    QWidget parent;
    parent.resize(1001, 801);
    QPointer<qov::TideGraphDialog> dialog = new qov::TideGraphDialog(&parent, "BREST");
    EXPECT_EQ("Tide Prediction", dialog->windowTitle());
    EXPECT_EQ(QSize(800, 640), dialog->minimumSize());
    EXPECT_EQ(QStringList({"Daily", "Weekly", "Monthly", "Favorite", "Cancel"}), buttonNames(dialog));
    dialog->show();
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Cancel") b->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(TideGraph, MissingDatabaseOrStationLeavesTheGraphEmpty) {
    {
        testing::internal::CaptureStderr();
        qov::TideGraphWidget graph(nullptr, "NOWHERE", nullptr);
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Could not find row for station:NOWHERE\n"));
        EXPECT_FALSE(graph.texts().prediction);
        EXPECT_EQ(0, graph.eventTable()->rowCount());
    }
    tidedb::setSharedTideDbPath(dir.filePath("missing.db").toStdString());
    tidedb::resetSharedTideDbReader();
    testing::internal::CaptureStderr();
    qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("Tide db could not be opened for station:BREST\n"));
    EXPECT_FALSE(graph.texts().prediction);
    EXPECT_TRUE(graph.chart()->series().isEmpty());
}

TEST_F(TideGraph, EventClickShowsTheNearestEventCallout) {
    qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
    const auto& e = graph.texts().prediction->events.front();
    graph.eventClicked(QPointF(graph.chartX(e.time) + 1000.0, 0));
    ASSERT_NE(nullptr, graph.clickCallout());
    EXPECT_TRUE(graph.clickCallout()->isVisible());
    EXPECT_EQ(qov::eventText(e, *graph.texts().row) + " at " + graph.texts().timeText(e.time),
              graph.clickCallout()->text());
    graph.lineHovered(QPointF(graph.chartX(e.time), 1.0), false, nullptr);
    EXPECT_FALSE(graph.hoverCallout()->isVisible());
    // A line call-out anchored to the curve outlives the curve's redrawing.
    QAbstractSeries* curve = graph.chart()->series().front();
    graph.lineClicked(QPointF(graph.chartX(e.time), 2.0), curve);
    EXPECT_TRUE(graph.clickCallout()->isVisible());
    graph.loadPredictions(2);
    EXPECT_FALSE(graph.clickCallout()->isVisible()) << "a new drawing hides the call-outs";
    graph.resize(600, 400);
    EXPECT_FALSE(graph.grab().isNull());
}

} // namespace
