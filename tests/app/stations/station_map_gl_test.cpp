// Stations on the real map widget under Xvfb: opening a station by its
// identifier from a database made by the builder, taps on charted stations,
// the markers of a station list with taps on them, and the numbers of the
// graph a tap opens.

#include "app/core/app_options.hpp"
#include "app/stations/station_map.hpp"
#include "app/stations/tide_graph.hpp"
#include "qtapi/marker_group.hpp"
#include "tests/app/shell/map_test_support.hpp"
#include "tides/db/reader.hpp"
#include "tides/db/report.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QtCharts/QCategoryAxis>

#include <sqlite3.h>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qov;

namespace {

// One background layer, with the shipped glyphs for the markers' labels.
QString labelledStyle(const QString& colour) {
    // The single flat colour lets the tests tell a drawn marker from bare map by one pixel. Only
    // %1 is replaced here; {fontstack} and {range} stay in the text for the map to fill in when it
    // loads glyphs.
    return QStringLiteral(R"({"version": 8, "glyphs": "asset://styles/glyphs/{fontstack}/{range}.pbf",
        "sources": {}, "layers": [
        {"id": "background", "type": "background", "paint": {"background-color": "%1"}}]})")
        .arg(colour);
}

// Brest (offline, "TH") and an online "TN" station.
QString buildDb(const QTemporaryDir& dir) {
    QFile json(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
    // An empty path tells SetUp that the database could not be made.
    if (!json.open(QIODevice::ReadOnly)) return QString();
    QJsonObject doc = QJsonDocument::fromJson(json.readAll()).object();
    QJsonArray stations = doc.value("stations").toArray();
    // The second station is added to the Brest document before the build, so one database answers
    // both the offline and the online case.
    stations.append(QJsonObject{{"id", "ONL1"}, {"name", "Online Harbour"}, {"latitude", 47.5},
                                {"longitude", -3.25}, {"type", "TN"}, {"units", "meters"}});
    doc.insert("stations", stations);
    const QString path = dir.filePath("tides.db");
    // The builder returns an error text, empty on success, while this function returns a path,
    // empty on failure; the test is turned round accordingly.
    if (!tidedbbuild::buildDatabase(QJsonDocument(doc).toJson(), path).isEmpty()) return QString();
    return path;
}

// Stands in for the dialogs: the callbacks write down what would have been shown, as one line of
// text per call, so a test can compare the outcome and the number of calls at once.
struct Opened {
    std::vector<std::string> events;
    // The callbacks keep a pointer to this object, so it must outlive whatever holds the returned
    // value. In the tests it is a fixture member, which outlasts the controllers and overlays made
    // in a test body.
    StationOpenUi ui() {
        StationOpenUi u;
        u.showError = [this](QWidget*, const QString& title, const QString& text) {
            events.push_back("error " + title.toStdString() + ": " + text.toStdString());
        };
        u.openOnline = [this](QWidget*, const StationEntrySharedPtr& s) {
            events.push_back("online " + s->stationId().toStdString() + " " + s->stationName().toStdString() +
                             " type " + std::to_string(s->catalogType()) + " at " +
                             QString::number(s->longitude()).toStdString() + " " +
                             QString::number(s->latitude()).toStdString());
        };
        u.openGraph = [this](QWidget*, const QString& id) { events.push_back("graph " + id.toStdString()); };
        return u;
    }
};

// Gives each test its own database and switches tide predictions on. Both settings belong to the
// whole process, so TearDown puts the option back and clears the path.
class StationMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        maptest::app();
        ASSERT_TRUE(dir.isValid());
        dbPath = buildDb(dir);
        ASSERT_FALSE(dbPath.isEmpty());
        useDb(dbPath.toStdString());
        // The former value is read before the option is switched on, so that TearDown can restore
        // it.
        oldTides = AppOptions::instance().tideCurrentsEnabled();
        AppOptions::instance().setTideCurrentsEnabled(true);
    }
    void TearDown() override {
        AppOptions::instance().setTideCurrentsEnabled(oldTides);
        useDb(std::string());
    }
    // The two calls belong together: the path alone would leave a reader in use that was opened on
    // the former file.
    static void useDb(const std::string& path) {
        tidedb::setSharedTideDbPath(path);
        tidedb::resetSharedTideDbReader();
    }
    QTemporaryDir dir;
    QString dbPath;
    bool oldTides = false;
    Opened opened;
};

// Sends a press and a release straight to the widget. The events are handled before sendEvent
// returns, so a test can read the recorded events right after the call. Separate points allow a
// small drag, which the marker test uses to find the limit of a tap.
void click(QWidget* w, QPoint press, QPoint release, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent down(QEvent::MouseButtonPress, press, w->mapToGlobal(press), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    // On release Qt reports the buttons still held down, which is none, while the event names the
    // button that was let go.
    QMouseEvent up(QEvent::MouseButtonRelease, release, w->mapToGlobal(release), button, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

} // namespace

TEST_F(StationMapTest, OpeningAStationByItsIdentifier) {
    QWidget parent;
    // Each row pairs an identifier with the one event it must cause: a station with offline data
    // opens the graph, a "TN" station the online page, and an unknown identifier an error. Name
    // and position in the online event come from the database, as the call passes the identifier
    // only.
    struct Case {
        const char* id;
        const char* event;
    };
    const Case cases[] = {
        {"BREST", "graph BREST"},
        {"ONL1", "online ONL1 Online Harbour type 0 at -3.25 47.5"},
        {"NOWHERE", "error Tide Db Query Error: Could not find row for station : NOWHERE"},
    };
    for (const Case& c : cases) {
        // The recorder adds to its list, so events of the previous row must go before the exact
        // comparison.
        opened.events.clear();
        openStationPrediction(&parent, c.id, opened.ui());
        EXPECT_EQ(opened.events, std::vector<std::string>{c.event}) << c.id;
    }
    // Three types are served online, with codes 0 to 2; others give -1. The last row shows that
    // lower case does not match.
    for (auto [type, code] : std::vector<std::pair<std::string, int>>{
             {"TN", 0}, {"CN", 1}, {"AN", 2}, {"TH", -1}, {"CU", -1}, {"", -1}, {"tn", -1}})
        EXPECT_EQ(isOnlineStationType(type), code) << type;
}

TEST_F(StationMapTest, NoDatabaseAndAFailingQueryAreToldNotThrown) {
    QWidget parent;
    // The folder is missing as well as the file, so SQLite could not even create an empty database
    // there.
    useDb((dir.path() + "/missing/tides.db").toStdString());
    openStationPrediction(&parent, "BREST", opened.ui());
    EXPECT_EQ(opened.events, std::vector<std::string>{
                                 "error Tide Station Db Error: Tide Station Database is not available or could not "
                                 "be open."});

    // A database whose stations table went away: the query fails.
    sqlite3* db = nullptr;
    // A second connection removes the table from the file itself. It is closed before useDb drops
    // the old reader, so the next query runs on the changed database.
    ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "drop table stations", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    useDb(dbPath.toStdString());
    opened.events.clear();
    EXPECT_NO_THROW(openStationPrediction(&parent, "BREST", opened.ui()));
    ASSERT_EQ(opened.events.size(), 1u);
    // Finding the text at position 0 means the event starts with it; the details after the
    // identifier are left open.
    EXPECT_EQ(opened.events[0].rfind("error Tide Db Query Error: Could not read station : BREST", 0), 0u)
        << opened.events[0];
}

TEST_F(StationMapTest, TheStandardOpeningShowsTheTideGraphDialog) {
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    // Without the third argument the call uses its own dialogs, in contrast to the recorded
    // callbacks of the other cases.
    openStationPrediction(&parent, "BREST");
    // The dialog is found as a child of the widget passed in, which also shows who owns it.
    auto* dialog = parent.findChild<TideGraphDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->close();
    QApplication::processEvents();
}

TEST_F(StationMapTest, ATapOnAChartedStationOpensIt) {
    maptest::MapHarness harness(400, 300);
    ASSERT_TRUE(harness.hasMap());
    ASSERT_TRUE(harness.loadStyle(maptest::backgroundStyle("#ffffff")));
    QNavMap& map = harness.map();
    // The map is centred on the station, which puts it in the middle of the 400 by 300 window, at
    // pixel (200, 150). The taps below count from there.
    map.setCoordinateZoom({48.383, -4.495}, 10);
    // GeoJSON wants longitude before latitude, the reverse of the map's own coordinates. The
    // station's identifier travels in the tstnid property.
    auto point = [](const char* id, double lon, double lat) {
        return QByteArray(R"({"type": "Feature", "properties": {"tstnid": ")") + id +
               R"("}, "geometry": {"type": "Point", "coordinates": [)" + QByteArray::number(lon) + ", " +
               QByteArray::number(lat) + "]}}";
    };
    map.addSource("tides", {{"type", "geojson"}, {"data", point("BREST", -4.495, 48.383)}});
    map.addLayer({{"id", "qov_tides_lyr"}, {"type", "circle"}, {"source", "tides"},
                  {"paint", QVariantMap{{"circle-radius", 6}, {"circle-color", "#0000ff"}}}});
    ASSERT_TRUE(harness.waitUntilLoaded());
    const QImage frame = harness.grab();
    harness.save(frame, "station-map-charted-station.png");
    // Makes sure the circle is drawn where the taps assume it, so a miss further down cannot be
    // blamed on a map that was not ready.
    EXPECT_EQ(frame.pixelColor(200, 150), QColor(0, 0, 255));

    auto* controller = new TideStnClickController(&harness.window(), &harness.window());
    controller->ui = opened.ui();
    // A tap 30 pixels to the side returns false and must not open anything.
    EXPECT_FALSE(controller->onTap(230, 150)) << "away from the station";
    // The next tap is on the station itself, so only the option can make it fail. It is switched
    // on again for the tap through the widget.
    AppOptions::instance().setTideCurrentsEnabled(false);
    EXPECT_FALSE(controller->onTap(200, 150)) << "predictions switched off";
    AppOptions::instance().setTideCurrentsEnabled(true);
    EXPECT_TRUE(opened.events.empty());
    EXPECT_FALSE(controller->layoutBand(QRect(0, 0, 400, 300), 0).first);

    // Through the map widget: a tap reaches the controller.
    harness.window().addOverlayViewController(controller);
    // The point is 6 pixels right of and 6 above the centre, about 8.5 in a straight line. That is
    // outside the circle of radius 6, so a near miss still counts as a tap on the station.
    click(&harness.window(), QPoint(206, 144), QPoint(206, 144));
    EXPECT_EQ(opened.events, std::vector<std::string>{"graph BREST"});
    // The window must forget the controller before it is deleted, or it would keep a pointer to a
    // dead object.
    harness.window().removeOverlayViewController(controller);
    delete controller;
}

TEST_F(StationMapTest, StationListMarkersAndTapsOnThem) {
    maptest::MapHarness harness(480, 360);
    ASSERT_TRUE(harness.hasMap());
    ASSERT_TRUE(harness.loadStyle(labelledStyle("#d0e8ff")));
    harness.map().setCoordinateZoom({48.0, -4.0}, 7);
    // Held by a unique_ptr so that the overlay can be destroyed while the window lives on, which
    // the last check needs.
    auto overlay = std::make_unique<StationEntryOverlay>(&harness.window(), &harness.window());
    overlay->ui = opened.ui();
    // The overlay adds itself to the window's mouse delegates when it is built; that is how clicks
    // on the window reach it.
    EXPECT_EQ(harness.window().mouseDelegates.back(), overlay.get());

    auto list = std::make_shared<std::vector<StationEntrySharedPtr>>();
    list->push_back(makeStationEntry("BREST", "Brest", -4.495, 48.383, 0));
    // The list's name and type differ on purpose from the database's "Online Harbour" of type 0.
    // The tap below must report the database's values, so only the identifier counts when a
    // station is opened.
    list->push_back(makeStationEntry("ONL1", "Race Current", -3.6, 47.8, 1));
    // A null entry is skipped: four entries go in, and three markers and three stations come out,
    // which keeps the two lists in step.
    list->push_back(nullptr);
    // This identifier is not in the database, so its marker is drawn but a tap on it ends in an
    // error.
    list->push_back(makeStationEntry("NOWHERE", "Active", -4.4, 47.6, 2));
    overlay->setStations(list);
    ASSERT_TRUE(overlay->markerGroup());
    auto& markers = overlay->markerGroup()->getUserMarkersV();
    ASSERT_EQ(markers.size(), 3u);
    ASSERT_EQ(overlay->stationList()->size(), 3u);
    auto first = std::static_pointer_cast<navglh::UserMarker>(markers[0]);
    EXPECT_EQ(first->text, "Brest");
    EXPECT_FLOAT_EQ(first->pixelRatio, 2.0f);
    EXPECT_FLOAT_EQ(first->angle, 0.0f);
    EXPECT_EQ(first->anchorKind, 0);
    for (auto [type, icon] : std::vector<std::pair<int, const char*>>{
             {0, "/styles/naut_images/imak/tide.png"}, {1, "/styles/naut_images/imak/current.png"},
             {2, "/styles/naut_images/imak/actcurr.png"}}) {
        const std::string file = overlay->iconFileFor(type);
        // Only the end of the path is compared, since the folder in front depends on where the
        // resources are installed.
        EXPECT_EQ(file.substr(file.size() - std::string(icon).size()), icon);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(file))) << file;
    }

    ASSERT_TRUE(harness.waitUntilLoaded());
    // Gives the pixel 6 above a station's position, a spot covered by its icon. It takes longitude
    // first and swaps the order for the map.
    auto above = [&](double lon, double lat) {
        const QPointF p = harness.map().pixelForCoordinate({lat, lon});
        return QPoint(int(p.x()), int(p.y()) - 6);
    };
    const QPoint marks[] = {above(-4.495, 48.383), above(-3.6, 47.8), above(-4.4, 47.6)};
    // The markers reach the map through the overlay's throttle, which tells
    // nobody when it runs: the frame is taken once they show.
    QImage frame;
    // The frame is kept from the last round of the wait, so the saved image and the checks below
    // use the picture that satisfied the condition.
    qovtest::waitFor([&] {
        frame = harness.grab();
        for (const QPoint& p : marks)
            if (!frame.rect().contains(p) || frame.pixelColor(p) == QColor("#d0e8ff")) return false;
        return true;
    });
    harness.save(frame, "station-map-list-markers.png");
    // Repeats the condition of the wait, because the wait can also end by running out of time;
    // here a failure names the marker that is missing.
    for (const QPoint& p : {above(-4.495, 48.383), above(-3.6, 47.8), above(-4.4, 47.6)}) {
        ASSERT_TRUE(frame.rect().contains(p)) << p.x() << "," << p.y();
        EXPECT_NE(frame.pixelColor(p), QColor("#d0e8ff")) << "an icon is drawn at " << p.x() << "," << p.y();
    }
    // A corner away from the markers still shows the background, so the differing pixels above are
    // not due to a change of the whole picture.
    EXPECT_EQ(frame.pixelColor(10, 10), QColor("#d0e8ff"));

    struct Case {
        const char* what;
        QPoint press, release;
        Qt::MouseButton button;
        std::vector<std::string> events;
    };
    const QPoint brest = above(-4.495, 48.383);
    // The limit of a tap is measured per axis. A release 6 pixels lower opens nothing, yet one 5
    // right and 5 up does, although that is about 7.1 pixels in a straight line.
    const Case cases[] = {
        {"right button", brest, brest, Qt::RightButton, {}},
        {"moved 6 px", brest, brest + QPoint(0, 6), Qt::LeftButton, {}},
        {"open water", QPoint(10, 10), QPoint(10, 10), Qt::LeftButton, {}},
        {"left tap", brest, brest, Qt::LeftButton, {"graph BREST"}},
        {"left tap, released 5 px away", brest, brest + QPoint(5, -5), Qt::LeftButton, {"graph BREST"}},
        {"an online station", above(-3.6, 47.8), above(-3.6, 47.8), Qt::LeftButton,
         {"online ONL1 Online Harbour type 0 at -3.25 47.5"}},
        {"a station the database lacks", above(-4.4, 47.6), above(-4.4, 47.6), Qt::LeftButton,
         {"error Tide Db Query Error: Could not find row for station : NOWHERE"}},
    };
    for (const Case& c : cases) {
        // Rows that expect no event rely on this: a leftover from the row before would look like
        // an opened station.
        opened.events.clear();
        click(&harness.window(), c.press, c.release, c.button);
        EXPECT_EQ(opened.events, c.events) << c.what;
    }

    // A second list replaces the first; an empty one leaves an empty group.
    auto second = std::make_shared<std::vector<StationEntrySharedPtr>>();
    second->push_back(makeStationEntry("ONL1", "Elsewhere", -3.0, 48.5, 0));
    overlay->setStations(second);
    ASSERT_EQ(overlay->markerGroup()->getUserMarkersV().size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<navglh::UserMarker>(overlay->markerGroup()->getUserMarkersV()[0])->text,
              "Elsewhere");
    // A null list is accepted like an empty one: the marker group stays present with no markers in
    // it, so code that asks for the group does not meet a null.
    overlay->setStations(nullptr);
    ASSERT_TRUE(overlay->markerGroup());
    EXPECT_TRUE(overlay->markerGroup()->getUserMarkersV().empty());
    opened.events.clear();
    // Gone from the map once the throttled redraw has run.
    qovtest::waitFor([&] { return harness.grab().pixelColor(brest) == QColor("#d0e8ff"); });
    // Taps the place where Brest used to be: once its marker is gone, the position alone must not
    // open the station.
    click(&harness.window(), brest, brest);
    EXPECT_TRUE(opened.events.empty());

    // Destroying the overlay must take it out of the window's delegates, or the next click would
    // reach a deleted object.
    overlay.reset();
    EXPECT_TRUE(harness.window().mouseDelegates.empty());
}

namespace {

// A station of one constituent, M2 of 1 m: its high and low waters are its
// datum plus and minus the M2 node factor.
QJsonObject m2Station(const char* id, double lon, double datum) {
    // With one constituent of phase 0 the tide is a single cosine around the datum, so a test can
    // place the low water wherever it wants by choosing the datum.
    return QJsonObject{{"id", id}, {"name", id}, {"latitude", 54.4}, {"longitude", lon}, {"timezone", "UTC"},
                       {"units", "meters"}, {"type", "TH"}, {"datum", datum},
                       {"constituents", QJsonArray{QJsonObject{{"name", "M2"}, {"amplitude", 1.0}, {"phase", 0.0}}}}};
}

// Returns the builder's error text, empty on success. The two stations share a latitude and lie
// 0.2 degrees apart, so they can be tapped separately on one map.
QString buildM2Db(const QString& path, double zeroLowDatum, double zeroTickDatum) {
    const QJsonObject doc{{"stations", QJsonArray{m2Station("ZEROLOW", 10.2, zeroLowDatum),
                                                  m2Station("ZEROTICK", 10.4, zeroTickDatum)}}};
    return tidedbbuild::buildDatabase(QJsonDocument(doc).toJson(), path);
}

} // namespace

// Values that round to zero read "0.00", never "-0.00": in the event table of
// a graph opened by a tap on the map (low waters 3 mm below the datum) and on
// its height axis (the lowest tick, a metre below the lowest low water, 3 mm
// below zero).
TEST_F(StationMapTest, AGraphOpenedFromTheMapWritesNoMinusZero) {
    // A fixed time makes the first report and the later graphs cover the same two days, so the
    // factor measured from one holds for the other.
    const int64_t now = 1798372800; // 2026-12-27 12:00 UTC
    setTideGraphClock([now] { return now; });
    // The depth unit is a setting of the whole process; it is kept here and put back at the end.
    const int depthUnit = AppOptions::instance().depthUnit();
    AppOptions::instance().setDepthUnit(1); // metres
    // The node factor of M2 over the graph's two days, from a first database.
    ASSERT_EQ(buildM2Db(dir.filePath("m2.db"), 0.0, 0.0), QString());
    useDb(dir.filePath("m2.db").toStdString());
    tidedb::TideReportFromDbImpl report(tidedb::sharedTideDbReader());
    report.setClock([now] { return now; });
    std::shared_ptr<tidedb::StationPredictionVals> plain = report.report("ZEROLOW", 2, 1, "");
    ASSERT_TRUE(plain && plain->minValue);
    // With a datum of 0 the lowest low water is minus the factor, so changing the sign gives the
    // factor.
    const double factor = -*plain->minValue;
    // A factor near zero would mean that the report held no real tide, and the datums built from
    // it would prove nothing.
    ASSERT_GT(factor, 0.8);
    // For a factor of 1.02 the datums are 1.017 and 2.017. The first station's low water is 1.017
    // - 1.02 = -0.003. The second's is 0.997, and the tick one metre below it is again -0.003.
    // Printed plainly to two decimals, both would read "-0.00".
    ASSERT_EQ(buildM2Db(dir.filePath("zero.db"), factor - 0.003, factor + 1.0 - 0.003), QString());
    useDb(dir.filePath("zero.db").toStdString());

    maptest::MapHarness harness(400, 300);
    ASSERT_TRUE(harness.hasMap());
    ASSERT_TRUE(harness.loadStyle(maptest::backgroundStyle("#ffffff")));
    QNavMap& map = harness.map();
    // Centred halfway between the stations at 10.2 and 10.4, so that both are in view for their
    // taps.
    map.setCoordinateZoom({54.4, 10.3}, 10);
    auto point = [](const char* id, double lon) {
        return QByteArray(R"({"type": "Feature", "properties": {"tstnid": ")") + id +
               R"("}, "geometry": {"type": "Point", "coordinates": [)" + QByteArray::number(lon) + ", 54.4]}}";
    };
    map.addSource("tides", {{"type", "geojson"},
                            {"data", QByteArray(R"({"type": "FeatureCollection", "features": [)") +
                                         point("ZEROLOW", 10.2) + ", " + point("ZEROTICK", 10.4) + "]}"}});
    map.addLayer({{"id", "qov_tides_lyr"}, {"type", "circle"}, {"source", "tides"},
                  {"paint", QVariantMap{{"circle-radius", 6}, {"circle-color", "#0000ff"}}}});
    ASSERT_TRUE(harness.waitUntilLoaded());
    // The controller keeps its standard dialogs here, since the test reads the texts of the real
    // graph.
    auto* controller = new TideStnClickController(&harness.window(), &harness.window());
    harness.window().addOverlayViewController(controller);

    // A tap on a station, and the graph dialog it opens.
    auto open = [&](double lon) -> TideGraphDialog* {
        // The position is worked out from the map and rounded to the nearest whole pixel, as mouse
        // events carry integer points.
        const QPointF p = map.pixelForCoordinate({54.4, lon});
        const QPoint at(int(std::lround(p.x())), int(std::lround(p.y())));
        click(&harness.window(), at, at);
        TideGraphDialog* dialog = nullptr;
        // Waits until a graph dialog is a child of the window and keeps the pointer in the same
        // step; it stays null if the time runs out. An earlier dialog would be found just as well,
        // so that one must be gone before the next call.
        qovtest::waitFor([&] { return (dialog = harness.window().findChild<TideGraphDialog*>()) != nullptr; }, 2000);
        return dialog;
    };
    // A chart may have several vertical axes; the written height labels are on the category axis.
    const auto axisLabels = [](TideGraphWidget* graph) {
        for (QtCharts::QAbstractAxis* a : graph->chart()->axes(Qt::Vertical))
            if (auto* c = qobject_cast<QtCharts::QCategoryAxis*>(a)) return c->categoriesLabels();
        return QStringList();
    };

    TideGraphDialog* low = open(10.2);
    ASSERT_TRUE(low);
    TideGraphWidget* graph = low->graph();
    ASSERT_TRUE(graph && graph->texts().prediction);
    QTableWidget* table = graph->eventTable();
    int lows = 0;
    // Column 1 holds the height with its unit and mark, so a text ending in " L" is a low water.
    for (int r = 0; r < table->rowCount(); ++r) {
        const QString text = table->item(r, 1)->text();
        EXPECT_FALSE(text.contains(QLatin1String("-0.00"))) << text.toStdString();
        if (text.endsWith(QLatin1String(" L"))) {
            ++lows;
            EXPECT_EQ(text, QStringLiteral("0.00 m L"));
        }
    }
    // M2 has a period of about 12.42 hours, so 48 hours hold at least three low waters. The count
    // also keeps the loop from passing on an empty table.
    EXPECT_GE(lows, 3);
    low->resize(700, 600);
    harness.save(low->grab().toImage(), "station-map-graph-zero-low-water.png");
    for (const QString& label : axisLabels(graph)) EXPECT_NE(label, QStringLiteral("-0.00"));
    // Closing deletes the dialog; the next tap opens a new one.
    QPointer<TideGraphDialog> closing(low);
    low->close();
    qovtest::waitForDestroyed(closing, 2000);
    ASSERT_TRUE(closing.isNull());

    TideGraphDialog* tick = open(10.4);
    ASSERT_TRUE(tick);
    ASSERT_TRUE(tick->graph()->texts().prediction);
    const QStringList labels = axisLabels(tick->graph());
    // The fatal check comes before front(), which needs a list that is not empty.
    ASSERT_EQ(labels.size(), 5);
    EXPECT_EQ(labels.front(), QStringLiteral("0.00"));
    // The axis really reaches below zero, so the "0.00" above was made from a slightly negative
    // height and not from an exact zero.
    EXPECT_LT(tick->graph()->chart()->axes(Qt::Vertical).front()->property("min").toDouble(), 0.0);
    tick->resize(700, 600);
    harness.save(tick->grab().toImage(), "station-map-graph-zero-tick.png");
    closing = tick;
    tick->close();
    EXPECT_TRUE(qovtest::waitForDestroyed(closing, 2000));

    // Undoes the set-up in a safe order: the window drops the controller before it is deleted,
    // then the real clock and the former depth unit come back for later tests.
    harness.window().removeOverlayViewController(controller);
    delete controller;
    setTideGraphClock(nullptr);
    AppOptions::instance().setDepthUnit(depthUnit);
}
