// Stations on the real map widget under Xvfb: opening a station by its
// identifier from a database made by the builder, taps on charted stations,
// and the markers of a station list with taps on them.

#include "app/core/app_options.hpp"
#include "app/stations/station_map.hpp"
#include "app/stations/tide_graph.hpp"
#include "qtapi/marker_group.hpp"
#include "tests/app/shell/map_test_support.hpp"
#include "tides/db/reader.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qov;

namespace {

// One background layer, with the shipped glyphs for the markers' labels.
QString labelledStyle(const QString& colour) {
    return QStringLiteral(R"({"version": 8, "glyphs": "asset://styles/glyphs/{fontstack}/{range}.pbf",
        "sources": {}, "layers": [
        {"id": "background", "type": "background", "paint": {"background-color": "%1"}}]})")
        .arg(colour);
}

// Brest (offline, "TH") and an online "TN" station.
QString buildDb(const QTemporaryDir& dir) {
    QFile json(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
    if (!json.open(QIODevice::ReadOnly)) return QString();
    QJsonObject doc = QJsonDocument::fromJson(json.readAll()).object();
    QJsonArray stations = doc.value("stations").toArray();
    stations.append(QJsonObject{{"id", "ONL1"}, {"name", "Online Harbour"}, {"latitude", 47.5},
                                {"longitude", -3.25}, {"type", "TN"}, {"units", "meters"}});
    doc.insert("stations", stations);
    const QString path = dir.filePath("tides.db");
    if (!tidedbbuild::buildDatabase(QJsonDocument(doc).toJson(), path).isEmpty()) return QString();
    return path;
}

struct Opened {
    std::vector<std::string> events;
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

class StationMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        maptest::app();
        ASSERT_TRUE(dir.isValid());
        dbPath = buildDb(dir);
        ASSERT_FALSE(dbPath.isEmpty());
        useDb(dbPath.toStdString());
        oldTides = AppOptions::instance().tideCurrentsEnabled();
        AppOptions::instance().setTideCurrentsEnabled(true);
    }
    void TearDown() override {
        AppOptions::instance().setTideCurrentsEnabled(oldTides);
        useDb(std::string());
    }
    static void useDb(const std::string& path) {
        tidedb::setSharedTideDbPath(path);
        tidedb::resetSharedTideDbReader();
    }
    QTemporaryDir dir;
    QString dbPath;
    bool oldTides = false;
    Opened opened;
};

void click(QWidget* w, QPoint press, QPoint release, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent down(QEvent::MouseButtonPress, press, w->mapToGlobal(press), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, release, w->mapToGlobal(release), button, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

} // namespace

TEST_F(StationMapTest, OpeningAStationByItsIdentifier) {
    QWidget parent;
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
        opened.events.clear();
        openStationPrediction(&parent, c.id, opened.ui());
        EXPECT_EQ(opened.events, std::vector<std::string>{c.event}) << c.id;
    }
    for (auto [type, code] : std::vector<std::pair<std::string, int>>{
             {"TN", 0}, {"CN", 1}, {"AN", 2}, {"TH", -1}, {"CU", -1}, {"", -1}, {"tn", -1}})
        EXPECT_EQ(isOnlineStationType(type), code) << type;
}

TEST_F(StationMapTest, NoDatabaseAndAFailingQueryAreToldNotThrown) {
    QWidget parent;
    useDb((dir.path() + "/missing/tides.db").toStdString());
    openStationPrediction(&parent, "BREST", opened.ui());
    EXPECT_EQ(opened.events, std::vector<std::string>{
                                 "error Tide Station Db Error: Tide Station Database is not available or could not "
                                 "be open."});

    // A database whose stations table went away: the query fails.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "drop table stations", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    useDb(dbPath.toStdString());
    opened.events.clear();
    EXPECT_NO_THROW(openStationPrediction(&parent, "BREST", opened.ui()));
    ASSERT_EQ(opened.events.size(), 1u);
    EXPECT_EQ(opened.events[0].rfind("error Tide Db Query Error: Could not read station : BREST", 0), 0u)
        << opened.events[0];
}

TEST_F(StationMapTest, TheStandardOpeningShowsTheTideGraphDialog) {
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    openStationPrediction(&parent, "BREST");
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
    map.setCoordinateZoom({48.383, -4.495}, 10);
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
    EXPECT_EQ(frame.pixelColor(200, 150), QColor(0, 0, 255));

    auto* controller = new TideStnClickController(&harness.window(), &harness.window());
    controller->ui = opened.ui();
    EXPECT_FALSE(controller->onTap(230, 150)) << "away from the station";
    AppOptions::instance().setTideCurrentsEnabled(false);
    EXPECT_FALSE(controller->onTap(200, 150)) << "predictions switched off";
    AppOptions::instance().setTideCurrentsEnabled(true);
    EXPECT_TRUE(opened.events.empty());
    EXPECT_FALSE(controller->layoutBand(QRect(0, 0, 400, 300), 0).first);

    // Through the map widget: a tap reaches the controller.
    harness.window().addOverlayViewController(controller);
    click(&harness.window(), QPoint(206, 144), QPoint(206, 144));
    EXPECT_EQ(opened.events, std::vector<std::string>{"graph BREST"});
    harness.window().removeOverlayViewController(controller);
    delete controller;
}

TEST_F(StationMapTest, StationListMarkersAndTapsOnThem) {
    maptest::MapHarness harness(480, 360);
    ASSERT_TRUE(harness.hasMap());
    ASSERT_TRUE(harness.loadStyle(labelledStyle("#d0e8ff")));
    harness.map().setCoordinateZoom({48.0, -4.0}, 7);
    auto overlay = std::make_unique<StationEntryOverlay>(&harness.window(), &harness.window());
    overlay->ui = opened.ui();
    EXPECT_EQ(harness.window().mouseDelegates.back(), overlay.get());

    auto list = std::make_shared<std::vector<StationEntrySharedPtr>>();
    list->push_back(makeStationEntry("BREST", "Brest", -4.495, 48.383, 0));
    list->push_back(makeStationEntry("ONL1", "Race Current", -3.6, 47.8, 1));
    list->push_back(nullptr);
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
        EXPECT_EQ(file.substr(file.size() - std::string(icon).size()), icon);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(file))) << file;
    }

    ASSERT_TRUE(harness.waitUntilLoaded());
    auto above = [&](double lon, double lat) {
        const QPointF p = harness.map().pixelForCoordinate({lat, lon});
        return QPoint(int(p.x()), int(p.y()) - 6);
    };
    const QPoint marks[] = {above(-4.495, 48.383), above(-3.6, 47.8), above(-4.4, 47.6)};
    // The markers reach the map through the overlay's throttle, which tells
    // nobody when it runs: the frame is taken once they show.
    QImage frame;
    qovtest::waitFor([&] {
        frame = harness.grab();
        for (const QPoint& p : marks)
            if (!frame.rect().contains(p) || frame.pixelColor(p) == QColor("#d0e8ff")) return false;
        return true;
    });
    harness.save(frame, "station-map-list-markers.png");
    for (const QPoint& p : {above(-4.495, 48.383), above(-3.6, 47.8), above(-4.4, 47.6)}) {
        ASSERT_TRUE(frame.rect().contains(p)) << p.x() << "," << p.y();
        EXPECT_NE(frame.pixelColor(p), QColor("#d0e8ff")) << "an icon is drawn at " << p.x() << "," << p.y();
    }
    EXPECT_EQ(frame.pixelColor(10, 10), QColor("#d0e8ff"));

    struct Case {
        const char* what;
        QPoint press, release;
        Qt::MouseButton button;
        std::vector<std::string> events;
    };
    const QPoint brest = above(-4.495, 48.383);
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
    overlay->setStations(nullptr);
    ASSERT_TRUE(overlay->markerGroup());
    EXPECT_TRUE(overlay->markerGroup()->getUserMarkersV().empty());
    opened.events.clear();
    // Gone from the map once the throttled redraw has run.
    qovtest::waitFor([&] { return harness.grab().pixelColor(brest) == QColor("#d0e8ff"); });
    click(&harness.window(), brest, brest);
    EXPECT_TRUE(opened.events.empty());

    overlay.reset();
    EXPECT_TRUE(harness.window().mouseDelegates.empty());
}
