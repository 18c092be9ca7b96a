// The main window's live views under Xvfb: AIS targets from a TCP server on
// this machine on the window's map while AIS is on, a tap on a charted
// tide station opening it while tide and current predictions are on, the
// shipped tide database with its station layer on a fresh root, the
// events a subordinate current station's page lists, and the live track's
// leg after a jump of the GPS across the world.

#include "app/core/app_options.hpp"
#include "app/core/display_text.hpp"
#include "app/net/server_settings.hpp"
#include "app/nmeaui/gps_settings_item.hpp"
#include "app/nmeaui/nmea_instruments_ui.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "app/mainwin/chart_screens.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/core/storage_root.hpp"
#include "app/stations/station_list_page.hpp"
#include "app/stations/weather_db_paths.hpp"
#include "app/stations/station_map.hpp"
#include "app/stations/tide_graph.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/qnav_map.hpp"
#include "engine/globals/chart_settings.hpp"
#include "tests/app/mainwin/gps_fix_sentences.hpp"
#include "tests/app/nmea/ais_test_encoder.hpp"
#include "tests/app/nmea/loopback_tcp_peers.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/window_pixels.hpp"
#include "tests/app/stations/tz_scope.hpp"
#include "tides/db/reader.hpp"
#include "tides/db/report.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QTableWidget>
#include <QDateTime>
#include <QLocale>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QUdpSocket>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChartView>
#include <QtCharts/QXYSeries>

#include "tests/app/mainwin/window_test_support.hpp"
#include "tests/support/loopback_port.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace qov;

namespace {

const QString& kAssets = qovtest::kWindowAssets;

using qovtest::runPending;
using qovtest::waitFor;

// A class A position report (message 1) at the position.
std::string classAReport(int mmsi, double longitude, double latitude, int heading) {
    aistest::BitWriter w;
    w.u(1, 6); w.u(0, 2); w.u(uint64_t(mmsi), 30); w.u(0, 4); w.s(-128, 8);
    w.u(52, 10); w.u(0, 1); w.s(std::lround(longitude * 600000), 28); w.s(std::lround(latitude * 600000), 27);
    w.u(900, 12); w.u(uint64_t(heading), 9); w.u(10, 6);
    w.u(0, 2); w.u(0, 3); w.u(0, 1); w.u(0, 19);
    return aistest::vdmSentences(w, 0).front();
}

using qovtest::changedPixels;
using qovtest::rgbaOf;
using qovtest::savePng;

// A left press and release at the same point of the map widget.
void tapAt(QWidget* w, QPoint p) {
    QMouseEvent down(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

class MainWindowLiveTest : public qovtest::WindowTest {
protected:
    MainWindowLiveTest() : WindowTest("shell_window_live_test") {}
    void SetUp() override {
        WindowTest::SetUp();
        AppOptions& o = AppOptions::instance();
        o.setColourScheme(0);
        o.setTideCurrentsEnabled(false);
    }
    void TearDown() override {
        window.reset();
        AppOptions::instance().setTideCurrentsEnabled(false);
        tidedb::setSharedTideDbPath(std::string());
        tidedb::resetSharedTideDbReader();
        WindowTest::TearDown();
    }

    void start() {
        startWindow();
        watchStyle();
    }
    void watchStyle() {
        QObject::connect(window->mapWidget()->map, &QNavMap::mapChanged, [this](QNavMap::MapChange change) {
            if (change == QNavMap::MapChangeDidFinishLoadingStyle) ++styleLoads;
        });
    }
    // A frame of the window's map once every tile has drawn.
    QImage frame() {
        EXPECT_TRUE(waitUntilDrawn());
        return window->grabScreenshot();
    }
    // A left-button tap on the map at a point of the window.
    void tapMap(double x, double y) {
        QWidget* w = window->mapWidget();
        tapAt(w, w->mapFrom(window.get(), QPoint(int(std::lround(x)), int(std::lround(y)))));
    }
    // The same, then the prediction page it opens (null when none came).
    TideGraphDialog* tapForPage(double x, double y) {
        tapMap(x, y);
        TideGraphDialog* dialog = nullptr;
        EXPECT_TRUE(waitFor([&] { return (dialog = window->findChild<TideGraphDialog*>()) != nullptr; }, 5000));
        return dialog;
    }
    // The same on a station the layer draws at its row's place, which must
    // be the one found there (the station layer may come in after the
    // chart's tiles: the tide database is checked on a worker).
    TideGraphDialog* tapStationForPage(const tidedb::StationRow& row) {
        double x = 0, y = 0;
        std::shared_ptr<std::string> found;
        waitFor([&] {
            window->latlonToPixel(row.longitude, row.latitude, x, y);
            found = window->mapWidget()->map->getTideStationClicked(x, y);
            return bool(found);
        }, 10000);
        EXPECT_TRUE(found) << "no station drawn at " << x << "," << y;
        if (!found) return nullptr;
        EXPECT_EQ(*found, row.stationId);
        return tapForPage(x, y);
    }

    int styleLoads = 0;
};

} // namespace

TEST_F(MainWindowLiveTest, AisOnShowsTargetsFromATcpServerOnTheMapAndOffRemovesThem) {
    nmeatest::NmeaOptionsScope nmeaOptions;
    nmeatest::LoopbackTcpPeers ais;
    ASSERT_TRUE(ais.listening);
    std::vector<QTcpSocket*>& peers = ais.peers;
    nmeaOptions.setAis(ais.connection());

    start();
    QNavMap* map = window->mapWidget()->map;
    const QImage before = rgbaOf(frame());
    EXPECT_EQ(window->liveModes().aisView(), nullptr);

    window->liveModes().toggleAis();
    nmea::NmeaInstrumentsUI* view = window->liveModes().aisView();
    ASSERT_NE(view, nullptr);
    QPointer<QObject> watched(view);
    ASSERT_TRUE(waitFor([&] { return !peers.empty(); }, 10000));
    // The first target sits on the demo chart's centre, so the centring on
    // it leaves the view where it is.
    const std::vector<std::tuple<int, double, double, int>> targets = {
        {211000201, 10.30, 54.50, 90}, {211000202, 10.33, 54.51, 200}, {211000203, 10.27, 54.49, 511}};
    QByteArray lines;
    for (const auto& [mmsi, lon, lat, heading] : targets)
        lines += QByteArray::fromStdString(classAReport(mmsi, lon, lat, heading) + "\r\n");
    peers.front()->write(lines);
    peers.front()->flush();
    ASSERT_TRUE(waitFor([&] { return view->markerCount() == targets.size(); }, 10000)) << view->markerCount();
    EXPECT_NEAR(map->coordinate().first, 54.50, 1e-5);
    EXPECT_NEAR(map->coordinate().second, 10.30, 1e-5);

    const auto markersChanged = [&](const QImage& shot, bool shown) {
        for (const auto& [mmsi, lon, lat, heading] : targets) {
            double x = 0, y = 0;
            window->latlonToPixel(lon, lat, x, y);
            const int changed = changedPixels(before, shot, QPoint(int(x), int(y) - 6), 10);
            if (shown ? changed <= 5 : changed > 2) return false;
        }
        return true;
    };
    const QImage on = frameShowing([&](const QImage& f) { return markersChanged(f, true); });
    savePng(on, "shell_window_ais_on.png");
    for (const auto& [mmsi, lon, lat, heading] : targets) {
        double x = 0, y = 0;
        window->latlonToPixel(lon, lat, x, y);
        EXPECT_GT(changedPixels(before, on, QPoint(int(x), int(y) - 6), 10), 5) << "marker of " << mmsi;
    }

    window->liveModes().toggleAis();
    EXPECT_EQ(window->liveModes().aisView(), nullptr);
    ASSERT_TRUE(qovtest::waitForDestroyed(watched.data(), 5000)) << "the stopped view is deleted later";
    const QImage off = frameShowing([&](const QImage& f) { return markersChanged(f, false); });
    savePng(off, "shell_window_ais_off.png");
    for (const auto& [mmsi, lon, lat, heading] : targets) {
        double x = 0, y = 0;
        window->latlonToPixel(lon, lat, x, y);
        EXPECT_LE(changedPixels(before, off, QPoint(int(x), int(y) - 6), 10), 2) << "marker of " << mmsi << " gone";
    }
    EXPECT_TRUE(messages.empty()) << messageLines().join(QLatin1Char('\n')).toStdString();

    // On again: a new view, with its own marker group on the map.
    window->liveModes().toggleAis();
    ASSERT_NE(window->liveModes().aisView(), nullptr);
    EXPECT_TRUE(window->liveModes().aisView()->markerGroup());
    window->liveModes().toggleAis();
    EXPECT_EQ(window->liveModes().aisView(), nullptr);
    for (QTcpSocket* s : peers) s->deleteLater();
}

TEST_F(MainWindowLiveTest, MoreMenusStartNmeaAisOpensTheAisSettingsWhoseButtonStartsTheView) {
    nmeatest::NmeaOptionsScope nmeaOptions;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    start();
    // The More menu as built; the entry named `wanted` is chosen.
    QStringList entries;
    QString wanted;
    window->menuRunner = [&](QMenu& menu, const QPoint&) {
        entries.clear();
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) entries << action->text();
        for (QAction* action : menu.actions())
            if (action->text() == wanted) {
                action->trigger();
                break;
            }
    };
    auto settingsDialogs = [this] {
        std::vector<nmea::GpsSettingsItem*> open;
        for (nmea::GpsSettingsItem* d : window->findChildren<nmea::GpsSettingsItem*>())
            if (d->isVisible()) open.push_back(d);
        return open;
    };

    // Cancelled: nothing starts.
    wanted = QStringLiteral("Start NMEA/AIS");
    window->menus().moreButtonAction();
    ASSERT_EQ(entries.count(wanted), 1) << entries.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(entries.indexOf(wanted) + 1, entries.indexOf(QStringLiteral("Search Charts")));
    ASSERT_EQ(settingsDialogs().size(), 1u);
    settingsDialogs().front()->close();
    EXPECT_EQ(window->liveModes().aisView(), nullptr);
    EXPECT_TRUE(settingsDialogs().empty());

    // Chosen: a TCP connection to the server; the dialog's own button
    // stores it and starts the view, which connects.
    window->menus().moreButtonAction();
    ASSERT_EQ(settingsDialogs().size(), 1u);
    nmea::GpsSettingsItem* dialog = settingsDialogs().front();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("AIS Settings"));
    ASSERT_NE(dialog->acceptButton(), nullptr);
    EXPECT_EQ(dialog->acceptButton()->text(), QStringLiteral("Start NMEA/AIS"));
    dialog->providerBox()->setCurrentIndex(1);
    dialog->tcpButton()->setChecked(true);
    dialog->hostEdit()->setText(QStringLiteral("127.0.0.1"));
    dialog->portEdit()->setText(QString::number(server.serverPort()));
    QPointer<QObject> watchedDialog(dialog);
    dialog->acceptButton()->click();
    ASSERT_NE(window->liveModes().aisView(), nullptr) << messageLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(AppOptions::instance().aisConnection().type, 1);
    EXPECT_EQ(AppOptions::instance().aisConnection().number, int(server.serverPort()));
    EXPECT_TRUE(waitFor([&] { return server.hasPendingConnections(); }, 10000));
    EXPECT_TRUE(qovtest::waitForDestroyed(watchedDialog.data(), 5000)) << "the dialog closes";

    // While it runs the entry reads "Stop NMEA/AIS" and stops it at once.
    wanted = QStringLiteral("Stop NMEA/AIS");
    window->menus().moreButtonAction();
    EXPECT_EQ(entries.count(QStringLiteral("Start NMEA/AIS")), 0);
    EXPECT_EQ(entries.count(wanted), 1);
    EXPECT_EQ(window->liveModes().aisView(), nullptr);
    EXPECT_TRUE(settingsDialogs().empty());
    wanted.clear();
    window->menus().moreButtonAction();
    EXPECT_EQ(entries.count(QStringLiteral("Start NMEA/AIS")), 1);

    // A host name pasted with blanks round it is stored without them, and
    // the view connects by it.
    while (server.hasPendingConnections()) delete server.nextPendingConnection();
    wanted = QStringLiteral("Start NMEA/AIS");
    window->menus().moreButtonAction();
    ASSERT_EQ(settingsDialogs().size(), 1u);
    dialog = settingsDialogs().front();
    dialog->tcpButton()->setChecked(true);
    dialog->hostEdit()->setText(QStringLiteral(" localhost "));
    dialog->portEdit()->setText(QString::number(server.serverPort()));
    dialog->acceptButton()->click();
    ASSERT_NE(window->liveModes().aisView(), nullptr) << messageLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(AppOptions::instance().aisConnection().name, QStringLiteral("localhost"));
    EXPECT_TRUE(waitFor([&] { return server.hasPendingConnections(); }, 10000));
    window->liveModes().toggleAis();
    EXPECT_EQ(window->liveModes().aisView(), nullptr);
    EXPECT_TRUE(messages.empty()) << messageLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindowLiveTest, AisWithoutAConnectionInTheSettingsStopsAndSaysWhy) {
    // A connection that fails is retried behind a status line (the AIS
    // window test); one that is not set up at all ends the view.
    nmeatest::NmeaOptionsScope nmeaOptions;
    start();
    window->liveModes().toggleAis();
    ASSERT_TRUE(waitFor([this] { return window->liveModes().aisView() == nullptr; }, 15000));
    ASSERT_EQ(messageLines().size(), 1);
    EXPECT_EQ(messageLines().front(),
              QStringLiteral("Error: AIS/NMEA provider has not been setup. Please set it in settings."));
}

TEST_F(MainWindowLiveTest, AWindowDestroyedWithAisOnStopsItAndLeavesNothingBehind) {
    nmeatest::NmeaOptionsScope nmeaOptions;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    nmea::NmeaConnectionSummary c;
    c.type = nmea::TcpConnection;
    c.address = QStringLiteral("127.0.0.1");
    c.portOrBaud = server.serverPort();
    nmeaOptions.setAis(c);
    start();
    window->liveModes().toggleAis();
    QPointer<QObject> watched(window->liveModes().aisView());
    ASSERT_FALSE(watched.isNull());
    ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }, 10000));
    window.reset();
    EXPECT_TRUE(watched.isNull());
    runPending();
}

TEST_F(MainWindowLiveTest, WithTidesOnATapOnTheChartsTideStationOpensIt) {
    // The tide database (Brest) where the window looks for it.
    ASSERT_TRUE(prepareDeviceContext(root));
    const QString db = AppOptions::instance().tideDbPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(db).absolutePath()));
    QFile json(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    ASSERT_TRUE(tidedbbuild::buildDatabase(json.readAll(), db).isEmpty());
    tidedb::resetSharedTideDbReader();

    start();
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    EXPECT_EQ(window->stationLayers().tideStationTapHandler(), nullptr) << "tides are off";

    const int loadsBefore = styleLoads;
    window->stationLayers().enableOrDisableTideCurrents(true);
    TideStnClickController* handler = window->stationLayers().tideStationTapHandler();
    ASSERT_NE(handler, nullptr);
    const auto& overlays = window->mapWidget()->overlayViewControllers();
    EXPECT_EQ(std::count(overlays.begin(), overlays.end(), handler), 1);
    window->stationLayers().setUpTideCurrentsSource();
    EXPECT_EQ(window->stationLayers().tideStationTapHandler(), handler) << "one handler however often the source is set up";
    std::vector<std::string> opened;
    handler->ui.openGraph = [&](QWidget* parent, const QString& id) {
        EXPECT_EQ(parent, window.get());
        opened.push_back(id.toStdString());
    };
    handler->ui.showError = [&](QWidget*, const QString& title, const QString& text) {
        opened.push_back("error " + title.toStdString() + ": " + text.toStdString());
    };
    ASSERT_TRUE(waitFor([&] { return styleLoads > loadsBefore; }, 30000));

    // The station layer draws from the station tile store, which a test
    // machine does not have: the same layer over one station on the demo
    // chart's centre stands in for it.
    QNavMap* map = window->mapWidget()->map;
    map->removeLayer("qov_tides_lyr");
    const QByteArray station = QByteArrayLiteral(
        R"({"type": "Feature", "properties": {"tstnid": "BREST"}, "geometry": {"type": "Point", "coordinates": [10.30, 54.50]}})");
    map->addSource("stationsontest", {{"type", "geojson"}, {"data", station}});
    map->addLayer({{"id", "qov_tides_lyr"}, {"type", "circle"}, {"source", "stationsontest"},
                   {"paint", QVariantMap{{"circle-radius", 6}, {"circle-color", "#0000ff"}}}});
    const QImage shown = rgbaOf(frame());
    savePng(shown, "shell_window_tide_station.png");
    double x = 0, y = 0;
    window->latlonToPixel(10.30, 54.50, x, y);
    EXPECT_EQ(QColor(shown.pixel(int(x), int(y))), QColor(0, 0, 255));

    tapMap(int(x) + 3, int(y) - 3);
    EXPECT_EQ(opened, std::vector<std::string>{"BREST"});

    // Off: the handler leaves the map widget and the tap opens nothing.
    window->stationLayers().enableOrDisableTideCurrents(false);
    EXPECT_EQ(window->stationLayers().tideStationTapHandler(), nullptr);
    const auto& left = window->mapWidget()->overlayViewControllers();
    EXPECT_EQ(std::count(left.begin(), left.end(), handler), 0);
    runPending();
}

TEST_F(MainWindowLiveTest, ViewOnMapShowsTheStationsUntilClear) {
    start();
    auto stations = std::make_shared<std::vector<StationEntrySharedPtr>>();
    stations->push_back(makeStationEntry(QStringLiteral("ONL1"), QStringLiteral("Online Harbour"), 10.30, 54.50, 0));
    ASSERT_TRUE(StationEntryListWidget::viewOnMapHook);
    StationEntryListWidget::viewOnMapHook(stations);
    ASSERT_NE(window->stationLayers().stationEntryOverlay(), nullptr);
    EXPECT_EQ(window->stationLayers().stationEntryOverlay()->stationList()->size(), 1u);
    EXPECT_TRUE(window->clearControl()->isVisibleTo(window.get()));
    window->clearControl()->click();
    EXPECT_EQ(window->stationLayers().stationEntryOverlay(), nullptr);
    EXPECT_FALSE(window->clearControl()->isVisibleTo(window.get()));
}

// The object query reaches as far on screen at every zoom: the station
// tiles exist at zooms 8 and 11 only, and at zoom 15 (a zoom-11 tile drawn
// sixteen times its size) a query 150 px from LT Kiel lists no tide station,
// while a query on it lists the station.
TEST_F(MainWindowLiveTest, TheObjectQueryListsATideStationOnlyNearThePoint) {
    start();
    ASSERT_TRUE(AppOptions::instance().tideCurrentsEnabled());
    std::shared_ptr<tidedb::TideDbReader> reader = tidedb::sharedTideDbReader();
    ASSERT_TRUE(reader);
    std::shared_ptr<tidedb::StationRow> row = reader->station("ticon/ltkiel-9610050-deu-wsv");
    ASSERT_TRUE(row);
    QNavMap* map = window->mapWidget()->map;
    map->setCoordinateZoom(QNav::Coordinate(row->latitude, row->longitude), 15);
    savePng(rgbaOf(frame()), "shell_window_object_query_ltkiel_z15.png");
    double x = 0, y = 0, cx = 0, cy = 0;
    window->latlonToPixel(row->longitude, row->latitude, x, y);
    window->latlonToPixel(10.2875, 54.5365, cx, cy); // the chart's own tide symbol of the station

    // The tide stations the object query lists for a point of the window.
    const auto tideStationsListed = [&](double wx, double wy) {
        QWidget* w = window->mapWidget();
        window->chartScreens().objectQueryAction(w->mapFrom(window.get(), QPoint(int(std::lround(wx)),
                                                                                  int(std::lround(wy)))));
        QWidget* shown = nullptr;
        EXPECT_TRUE(waitFor([&] { return (shown = qovtest::shownWindow(QStringLiteral("Object Query Details"))); },
                            5000));
        QStringList stations;
        if (!shown) return stations;
        if (QListWidget* list = shown->findChild<QListWidget*>())
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text().startsWith(QLatin1String("TIDESTN"))) stations << list->item(i)->text();
        shown->close();
        EXPECT_TRUE(waitFor([] { return !qovtest::shownWindow(QStringLiteral("Object Query Details")); }, 5000));
        return stations;
    };
    const QStringList on = tideStationsListed(x, y);
    ASSERT_FALSE(on.isEmpty());
    EXPECT_TRUE(on.front().startsWith(QStringLiteral("TIDESTN (") + isolatedText(QStringLiteral("LT Kiel")) + ")"))
        << on.join('|').toStdString();
    // 150 px away, on the side away from the chart's own symbol.
    const double away = std::hypot(x - cx, y - cy) > 1 ? 1.0 / std::hypot(x - cx, y - cy) : 0.0;
    const double dx = away > 0 ? (x - cx) * away : 1.0, dy = away > 0 ? (y - cy) * away : 0.0;
    const QStringList off = tideStationsListed(x + 150 * dx, y + 150 * dy);
    EXPECT_TRUE(off.isEmpty()) << off.join('|').toStdString();
}

// The prediction page on a 640 x 480 window: the graph's titles and its
// time labels show whole (the chart elides what it has no room for), and the
// page lies on the window.
TEST_F(MainWindowLiveTest, OnASmallWindowThePredictionPageShowsTheGraphsLabelsWhole) {
    startWindow(QSize(640, 480));
    watchStyle();
    ASSERT_TRUE(AppOptions::instance().tideCurrentsEnabled());
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    std::shared_ptr<tidedb::TideDbReader> reader = tidedb::sharedTideDbReader();
    ASSERT_TRUE(reader);
    std::shared_ptr<tidedb::StationRow> row = reader->station("ticon/ltkiel-9610050-deu-wsv");
    ASSERT_TRUE(row);
    setTideGraphClock([] { return QDateTime(QDate(2026, 12, 27), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(); });
    frame();
    TideGraphDialog* dialog = tapStationForPage(*row);
    ASSERT_TRUE(dialog);
    TideGraphWidget* graph = dialog->graph();
    ASSERT_TRUE(graph && graph->texts().prediction);
    // The labels are laid out once the page is on the screen.
    ASSERT_TRUE(waitFor([&] { return dialog->isVisible() && graph->chart()->plotArea().height() > 0; }, 5000));
    runPending();
    const auto drawnTexts = [&] {
        QStringList texts;
        for (QGraphicsItem* item : graph->chartView()->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                texts << text->toPlainText();
        return texts;
    };
    const auto elided = [](const QStringList& texts) {
        QStringList cut;
        for (const QString& t : texts)
            if (t.contains(QLatin1String("...")) || t.contains(QChar(0x2026))) cut << t;
        return cut;
    };
    QStringList texts;
    EXPECT_TRUE(waitFor(
        [&] {
            texts = drawnTexts();
            return elided(texts).isEmpty() && texts.contains(QStringLiteral("Height in Feet"));
        },
        5000))
        << "cut: " << elided(texts).join('|').toStdString() << " of " << texts.join('|').toStdString();
    int twoLineTimes = 0;
    for (const QString& t : texts)
        if (t.contains(QLatin1String(":00 ")) && t.contains(QLatin1Char('/'))) ++twoLineTimes;
    EXPECT_GE(twoLineTimes, 2) << texts.join('|').toStdString();
    const QRect page(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    const QRect shown(window->mapToGlobal(QPoint(0, 0)), window->size());
    EXPECT_TRUE(shown.contains(page)) << page.width() << "x" << page.height();
    EXPECT_GE(graph->eventTable()->viewport()->height(), graph->eventTable()->verticalHeader()->defaultSectionSize())
        << "the event table keeps a row in sight";
    savePng(rgbaOf(window->grab().toImage()), "shell_window_tide_prediction_640x480.png");
    savePng(rgbaOf(dialog->grab().toImage()), "shell_window_tide_prediction_page_640x480.png");
    dialog->close();
    runPending();
}

TEST_F(MainWindowLiveTest, AFreshRootStartsWithTheShippedTidesAndAStationTapOpensItsPredictions) {
    // A fresh root and no network: the tide database and the station layer
    // come from the assets, and tides are on.
    start();
    EXPECT_TRUE(AppOptions::instance().tideCurrentsEnabled());
    ASSERT_NE(window->stationLayers().tideStationTapHandler(), nullptr);
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    const std::string id = "ticon/ltkiel-9610050-deu-wsv"; // Kiel lighthouse, inside the demo chart
    std::shared_ptr<tidedb::TideDbReader> reader = tidedb::sharedTideDbReader();
    ASSERT_TRUE(reader);
    std::shared_ptr<tidedb::StationRow> row = reader->station(id);
    ASSERT_TRUE(row);

    // The clock of the graph, and the report tide_report gives for it.
    const int64_t now = QDateTime(QDate(2026, 12, 27), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    setTideGraphClock([now] { return now; });
    QProcess report;
    report.start(QStringLiteral(QOV_TIDE_REPORT_PATH),
                 {QStringLiteral("--db"), AppOptions::instance().tideDbPath(), QStringLiteral("--station"),
                  QString::fromStdString(id), QStringLiteral("--from"),
                  QDateTime::fromSecsSinceEpoch(now - 21600, Qt::UTC).toString(Qt::ISODate),
                  QStringLiteral("--days"), QStringLiteral("2")});
    ASSERT_TRUE(report.waitForFinished(30000));
    ASSERT_EQ(report.exitCode(), 0) << report.readAllStandardError().toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(report.readAllStandardOutput()).object()["events"].toArray();

    QNavMap* map = window->mapWidget()->map;
    const QImage shown = rgbaOf(frame());
    savePng(shown, "shell_window_shipped_tide_stations.png");
    double x = 0, y = 0;
    window->latlonToPixel(row->longitude, row->latitude, x, y);
    // The station layer draws the station from the shipped tiles, with its id.
    std::shared_ptr<std::string> found = map->getTideStationClicked(x, y);
    ASSERT_TRUE(found) << "no station drawn at " << x << "," << y;
    EXPECT_EQ(*found, id);
    std::vector<FeatureProperties> drawn;
    const std::vector<std::string> layers{"qov_tides_lyr", "qov_currents_lyr"};
    map->featuresInsideRect(0, 0, float(shown.width()), float(shown.height()), &layers, drawn);
    EXPECT_GE(drawn.size(), 1u);
    // The chart's own tide symbol names the same station.
    double tx = 0, ty = 0;
    window->latlonToPixel(10.2875, 54.5365, tx, ty);
    std::shared_ptr<std::string> charted = map->getTideStationClicked(tx, ty);
    ASSERT_TRUE(charted);
    EXPECT_EQ(*charted, id);

    // A tap on the station opens its prediction page with the graph.
    TideGraphDialog* dialog = tapForPage(x, y);
    ASSERT_TRUE(dialog);
    TideGraphWidget* graph = dialog->graph();
    ASSERT_TRUE(graph && graph->texts().prediction);
    EXPECT_GT(graph->chart()->series().size(), 0);
    runPending();
    const QImage page = rgbaOf(dialog->grab().toImage());
    savePng(page, "shell_window_shipped_tide_prediction.png");

    // Its next high and low water agree with tide_report to the minute.
    const auto next = [now](const auto& events, auto kindOf, auto timeOf, int kind) {
        int64_t best = -1;
        for (const auto& e : events)
            if (kindOf(e) == kind && timeOf(e) >= now && (best < 0 || timeOf(e) < best)) best = timeOf(e);
        return best;
    };
    const auto pageKind = [](const tidedb::PredictionEvent& e) { return int(e.kind); };
    const auto pageTime = [](const tidedb::PredictionEvent& e) { return e.time; };
    const auto reportKind = [](const QJsonValue& e) {
        const QString k = e["kind"].toString();
        return k == QLatin1String("high") ? 0 : k == QLatin1String("low") ? 1 : -1;
    };
    const auto reportTime = [](const QJsonValue& e) {
        return QDateTime::fromString(e["time"].toString(), Qt::ISODate).toSecsSinceEpoch();
    };
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "high water" : "low water");
        const int64_t shownAt = next(graph->texts().prediction->events, pageKind, pageTime, kind);
        const int64_t reported = next(expected, reportKind, reportTime, kind);
        ASSERT_GE(shownAt, now);
        ASSERT_GE(reported, now);
        EXPECT_EQ(shownAt / 60, reported / 60);
        // The event table shows it as the page's clock text.
        QStringList rows;
        for (int r = 0; r < graph->eventTable()->rowCount(); ++r) rows << graph->eventTable()->item(r, 0)->text();
        EXPECT_TRUE(rows.contains(graph->texts().timeText(shownAt))) << rows.join(QLatin1Char('|')).toStdString();
    }

    // Favourites work on the shipped database: the page's Favorite button
    // keeps the station, and the menu's "Favorite Stations" lists and opens it.
    QPushButton* favourite = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Favorite")) favourite = b;
    ASSERT_NE(favourite, nullptr);
    QString said;
    // The prediction page may itself be modal: only the box is answered.
    qovtest::whenModalShows(
        [&said](QWidget* box) {
            said = static_cast<QMessageBox*>(box)->text();
            box->close();
        },
        [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
    favourite->click();
    ASSERT_TRUE(waitFor([] { return WeatherDbPaths::instance().favoritesFileExists(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return !said.isEmpty(); }, 10000));
    EXPECT_EQ(said, QStringLiteral("Add to favorites successfull."));
    dialog->close();
    window->menuRunner = [](QMenu& menu, const QPoint&) {
        EXPECT_TRUE(qovtest::triggerMenuEntry(menu, QStringLiteral("Favorite Stations")));
    };
    window->toolButton(5)->click();
    FavoriteStationsDialog* favourites = nullptr;
    ASSERT_TRUE(waitFor([&] { return (favourites = window->findChild<FavoriteStationsDialog*>()) != nullptr; }, 5000));
    StationEntryListWidget* list = favourites->favoritesPage();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->list()->count() == 1; }, 10000));
    EXPECT_EQ(list->stationList()->front()->stationId().toStdString(), id);
    list->stationEntryItemClicked(list->list()->item(0));
    TideGraphWidget* opened = nullptr;
    ASSERT_TRUE(waitFor([&] { return (opened = favourites->findChild<TideGraphWidget*>()) != nullptr; }, 5000));
    ASSERT_TRUE(opened->texts().prediction);
    EXPECT_EQ(next(opened->texts().prediction->events, pageKind, pageTime, 0),
              next(graph->texts().prediction->events, pageKind, pageTime, 0));
    favourites->close();

    // Zoomed out over Kiel Bay the layer shows its neighbours too, each
    // under its own id.
    map->setCoordinateZoom(QNav::Coordinate(54.45, 10.35), 9);
    const QImage bay = rgbaOf(frame());
    savePng(bay, "shell_window_shipped_tide_stations_z9.png");
    drawn.clear();
    map->featuresInsideRect(0, 0, float(bay.width()), float(bay.height()), &layers, drawn);
    std::set<std::string> ids;
    for (const FeatureProperties& f : drawn)
        for (const FeatureProperty& p : f.properties)
            if (p.first == "tstnid") ids.insert(p.second);
    EXPECT_GE(ids.size(), 5u);
    EXPECT_EQ(ids.count(id), 1u);
    setTideGraphClock({});
}

// A station's page opened at noon and again in the afternoon lists the
// events both windows hold at the same minutes: Kiel's sunset of 27
// December read "03:59 pm" on the page opened at noon UTC and "03:58 pm" on
// the one opened at 15:27:38 UTC, its search having begun elsewhere.
TEST_F(MainWindowLiveTest, AStationsPageOpenedAgainLaterListsTheSameTimes) {
    start();
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    std::shared_ptr<tidedb::TideDbReader> reader = tidedb::sharedTideDbReader();
    ASSERT_TRUE(reader);
    std::shared_ptr<tidedb::StationRow> row = reader->station("ticon/ltkiel-9610050-deu-wsv");
    ASSERT_TRUE(row);
    const int64_t noon = QDateTime(QDate(2026, 12, 27), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    const int64_t later = noon + 3 * 3600 + 27 * 60 + 38;
    // Both pages hold the events from six hours before the later opening
    // until two days after the first.
    const int64_t from = later - 21600, to = noon - 21600 + 2 * 86400;
    frame();
    std::vector<QStringList> listed;
    for (const int64_t now : {noon, later}) {
        setTideGraphClock([now] { return now; });
        TideGraphDialog* dialog = tapStationForPage(*row);
        ASSERT_TRUE(dialog);
        TideGraphWidget* graph = dialog->graph();
        ASSERT_TRUE(graph && graph->texts().prediction);
        runPending();
        // The rows of the event table, the time first, of the shared span.
        QStringList shownTimes;
        for (const tidedb::PredictionEvent& e : graph->texts().prediction->events)
            if (e.time >= from && e.time < to) shownTimes << graph->texts().timeText(e.time);
        QStringList rows;
        for (int r = 0; r < graph->eventTable()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < graph->eventTable()->columnCount(); ++c)
                if (QTableWidgetItem* item = graph->eventTable()->item(r, c)) cells << item->text();
            if (!cells.isEmpty() && shownTimes.contains(cells.front())) rows << cells.join(QLatin1Char(' '));
        }
        EXPECT_GE(rows.size(), 8) << rows.join(QLatin1Char('|')).toStdString();
        savePng(rgbaOf(dialog->grab().toImage()),
                now == noon ? "kiel-page-opened-at-noon.png" : "kiel-page-opened-at-15-27-38.png");
        listed.push_back(rows);
        // The page goes when closed: the next tap finds the next page.
        dialog->close();
        ASSERT_TRUE(qovtest::waitForDestroyed(dialog));
    }
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], listed[1]) << "noon: " << listed[0].join(QLatin1Char('|')).toStdString()
                                    << "\nlater: " << listed[1].join(QLatin1Char('|')).toStdString();
    setTideGraphClock({});
}

// A turned chart (heading up as a live position turns it, or turned by the
// API) answers a tap where it draws: a tap on the shipped station symbol
// opens the station's prediction page, not the object query.
TEST_F(MainWindowLiveTest, OnATurnedChartATapOnTheDrawnStationOpensItsPredictions) {
    start();
    ASSERT_NE(window->stationLayers().tideStationTapHandler(), nullptr);
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    const int64_t now = QDateTime(QDate(2026, 12, 27), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    setTideGraphClock([now] { return now; });
    QNavMap* map = window->mapWidget()->map;
    QWidget* w = window->mapWidget();
    struct Case {
        const char* station;
        double bearing;
        bool ownShip; // turned heading up by a position of the own ship, else by the API
        double zoom;
        double north, east; // the view's centre from the station, degrees
    };
    const Case cases[] = {
        {"kartverket/TOS", 45, true, 13, 0.004, -0.0048}, // Tromsø, the own ship 400 m north of it
        {"kartverket/TOS", 45, true, 14.6, 0.0012, -0.0015},
        {"ticon/ltkiel-9610050-deu-wsv", 45, true, 14, -0.004, 0.006},
        {"ticon/ltkiel-9610050-deu-wsv", 180, false, 14, -0.004, 0.006},
        {"ticon/ltkiel-9610050-deu-wsv", -60, false, 12.5, -0.01, 0.015},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.station) + " at bearing " + std::to_string(c.bearing) + " zoom " +
                     std::to_string(c.zoom));
        std::shared_ptr<tidedb::StationRow> row = tidedb::sharedTideDbReader()->station(c.station);
        ASSERT_TRUE(row);
        const QNav::Coordinate centre(row->latitude + c.north, row->longitude + c.east);
        map->setZoom(c.zoom);
        if (c.ownShip) {
            window->liveModes().setCurrentLocation(centre.second, centre.first, true, true, c.bearing, true);
        } else {
            map->setCoordinate(centre);
            window->mapWidget()->setBearingAndCompass(c.bearing);
        }
        ASSERT_NEAR(map->bearing(), c.bearing, 1e-6);
        const QImage shown = rgbaOf(frame());
        savePng(shown, "shell_window_turned_" + std::to_string(&c - cases) + "_tide_station.png");
        double x = 0, y = 0;
        window->latlonToPixel(row->longitude, row->latitude, x, y);
        const QPoint at = w->mapFrom(window.get(), QPoint(int(std::lround(x)), int(std::lround(y))));
        ASSERT_TRUE(w->rect().contains(at)) << at.x() << "," << at.y();
        tapAt(w, at);
        TideGraphDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = window->findChild<TideGraphDialog*>()) != nullptr; }, 5000))
            << "no prediction page";
        ASSERT_TRUE(dialog->graph() && dialog->graph()->texts().prediction);
        EXPECT_EQ(qovtest::shownWindow(QStringLiteral("Object Query Details")), nullptr);
        QPointer<TideGraphDialog> closing(dialog);
        dialog->close();
        ASSERT_TRUE(qovtest::waitForDestroyed(closing.data(), 5000));
    }
    setTideGraphClock({});
}

// At Honolulu the shipped layer draws each gauge once: NOAA's own station,
// without the second analyses of it that carried the same name at the same
// place, and no name twice. A tap opens it, and its low water of 12/27
// 02:03 pm (0.8 mm below the datum) reads "0.00 m L", not "-0.00 m L".
TEST_F(MainWindowLiveTest, AtHonoluluOneStationOfTheNameOpensAndALowWaterAtTheDatumReadsZero) {
    start();
    ASSERT_NE(window->stationLayers().tideStationTapHandler(), nullptr);
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    AppOptions& o = AppOptions::instance();
    const int depthUnit = o.depthUnit();
    o.setDepthUnit(1); // metres
    const int64_t now = QDateTime(QDate(2026, 12, 27), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    setTideGraphClock([now] { return now; });

    const std::string id = "noaa/1612340";
    std::shared_ptr<tidedb::StationRow> row = tidedb::sharedTideDbReader()->station(id);
    ASSERT_TRUE(row);
    QNavMap* map = window->mapWidget()->map;
    map->setCoordinateZoom(QNav::Coordinate(row->latitude, row->longitude), 13);
    const QImage shown = rgbaOf(frame());
    savePng(shown, "shell_window_honolulu_tide_stations.png");
    std::vector<FeatureProperties> drawn;
    const std::vector<std::string> layers{"qov_tides_lyr"};
    map->featuresInsideRect(0, 0, float(shown.width()), float(shown.height()), &layers, drawn);
    std::map<std::string, std::set<std::string>> idsByName;
    for (const FeatureProperties& f : drawn) {
        std::string name, sid;
        for (const FeatureProperty& p : f.properties) {
            if (p.first == "tstnname") name = p.second;
            if (p.first == "tstnid") sid = p.second;
        }
        idsByName[name].insert(sid);
    }
    EXPECT_EQ(idsByName["Honolulu"], std::set<std::string>{id});
    for (const auto& [name, ids] : idsByName) EXPECT_EQ(ids.size(), 1u) << name << " drawn " << ids.size() << " times";

    TideGraphDialog* dialog = tapStationForPage(*row);
    ASSERT_TRUE(dialog);
    TideGraphWidget* graph = dialog->graph();
    ASSERT_TRUE(graph && graph->texts().prediction);
    EXPECT_EQ(graph->chart()->title(), QStringLiteral("Honolulu"));
    QTableWidget* table = graph->eventTable();
    // The picture is taken once the event table has its rows.
    EXPECT_TRUE(waitFor(
        [&] {
            for (int r = 0; r < table->rowCount(); ++r)
                if (table->item(r, 0) && table->item(r, 0)->text() == QLatin1String("12/27 02:03 pm")) return true;
            return false;
        },
        5000));
    savePng(rgbaOf(dialog->grab().toImage()), "shell_window_honolulu_tide_prediction.png");
    QString atLowWater;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QString text = table->item(r, 1)->text();
        EXPECT_FALSE(text.contains(QLatin1String("-0.00"))) << text.toStdString();
        if (table->item(r, 0)->text() == QLatin1String("12/27 02:03 pm")) atLowWater = text;
    }
    EXPECT_EQ(atLowWater, QStringLiteral("0.00 m L"));
    dialog->close();
    setTideGraphClock({});
    o.setDepthUnit(depthUnit);
}

// Ny-Alesund tapped on the map two days before its midnight sun ends: the
// page's two days end at 08/27 02:00 am of the island's clock, and the
// table lists the first sunset (01:02 am) and the first sunrise after it
// (01:28 am), both in the last hour of the page.
TEST_F(MainWindowLiveTest, NyAlesundsPageListsTheFirstSunriseAfterTheMidnightSun) {
    start();
    ASSERT_NE(window->stationLayers().tideStationTapHandler(), nullptr);
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    const int64_t now = QDateTime(QDate(2027, 8, 25), QTime(6, 0), Qt::UTC).toSecsSinceEpoch();
    setTideGraphClock([now] { return now; });
    std::shared_ptr<tidedb::StationRow> row = tidedb::sharedTideDbReader()->station("kartverket/NYA");
    ASSERT_TRUE(row);
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(row->latitude, row->longitude), 13);
    TideGraphDialog* dialog = tapStationForPage(*row);
    ASSERT_TRUE(dialog);
    TideGraphWidget* graph = dialog->graph();
    ASSERT_TRUE(graph && graph->texts().prediction);
    QTableWidget* table = graph->eventTable();
    ASSERT_TRUE(waitFor([&] { return dialog->isVisible() && graph->chart()->plotArea().height() > 0; }, 5000));
    runPending(); // the time axis labelled for the laid-out width
    QStringList sun;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QString event = table->item(r, 1)->text();
        if (event == QLatin1String("Sunrise") || event == QLatin1String("Sunset"))
            sun << table->item(r, 0)->text() + QLatin1Char(' ') + event;
    }
    EXPECT_EQ(sun.join(QStringLiteral(" | ")).toStdString(), "08/27 01:02 am Sunset | 08/27 01:28 am Sunrise");
    // The last rows of the table in view.
    table->scrollToBottom();
    savePng(rgbaOf(dialog->grab().toImage()), "shell_window_ny_alesund_first_sunrise.png");
    dialog->close();
    setTideGraphClock({});
}

// A UK harmonic station of a downloaded tide database, opened as the object
// query opens it: its page lists each sunrise and sunset once. On each of
// these mornings the search for the sun's next rise or set once found a
// crossing twice, 15 s apart, and the table showed it on two rows.
TEST_F(MainWindowLiveTest, AUkStationsPageListsEachSunriseAndSunsetOnce) {
    ASSERT_TRUE(prepareDeviceContext(root));
    const QString db = AppOptions::instance().tideDbPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(db).absolutePath()));
    QFile json(QStringLiteral(QOV_TEST_DATA_DIR "/tides/stations.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    ASSERT_TRUE(tidedbbuild::buildDatabase(json.readAll(), db).isEmpty());
    tidedb::resetSharedTideDbReader();
    start();
    int64_t now = 0;
    setTideGraphClock([&now] { return now; });
    const QDate mornings[] = {QDate(2023, 2, 5), QDate(2023, 8, 11), QDate(2025, 4, 30)};
    bool pictured = false;
    for (const QDate& day : mornings) {
        for (int hour = 0; hour < 24; hour += 6) {
            now = QDateTime(day, QTime(hour, 0), Qt::UTC).toSecsSinceEpoch();
            SCOPED_TRACE(QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODate).toStdString());
            openStationPrediction(window.get(), "UKPORT");
            TideGraphDialog* dialog = nullptr;
            ASSERT_TRUE(waitFor([&] { return (dialog = window->findChild<TideGraphDialog*>()) != nullptr; }, 5000));
            TideGraphWidget* graph = dialog->graph();
            ASSERT_TRUE(graph && graph->texts().prediction);
            QTableWidget* table = graph->eventTable();
            std::set<QString> rows;
            int sun = 0;
            for (int r = 0; r < table->rowCount(); ++r) {
                const QString event = table->item(r, 1)->text();
                if (event != QLatin1String("Sunrise") && event != QLatin1String("Sunset")) continue;
                ++sun;
                const QString row = table->item(r, 0)->text() + QLatin1Char(' ') + event;
                EXPECT_TRUE(rows.insert(row).second) << row.toStdString() << " listed twice";
                if (!pictured && row == QLatin1String("02/05 07:34 am Sunrise")) table->scrollToItem(table->item(r, 0));
            }
            EXPECT_GE(sun, 1);
            if (!pictured && rows.count(QStringLiteral("02/05 07:34 am Sunrise"))) {
                ASSERT_TRUE(waitFor([&] { return dialog->isVisible() && graph->chart()->plotArea().height() > 0; }, 5000));
                runPending();
                savePng(rgbaOf(dialog->grab().toImage()), "shell_window_uk_station_sun_once.png");
                pictured = true;
            }
            QPointer<TideGraphDialog> closing(dialog);
            dialog->close();
            ASSERT_TRUE(qovtest::waitForDestroyed(closing.data(), 5000));
        }
    }
    EXPECT_TRUE(pictured);
    setTideGraphClock({});
}

// Lord Howe Island tapped on the map, the computer's clock in Berlin: the
// page keeps the island's clock across its half-hour fall-back of
// 2026-04-05 02:00 (+11 to +10:30). The time axis is labelled every six
// hours of that clock, six and a half hours apart across the change; the
// table shows the island's clock on both sides; the curve runs on unbroken.
TEST_F(MainWindowLiveTest, LordHowesPageKeepsTheIslandsClockAcrossItsHalfHourFallBack) {
    qovtest::TimeZoneScope computer("Europe/Berlin");
    start();
    ASSERT_NE(window->stationLayers().tideStationTapHandler(), nullptr);
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    const int64_t now = QDateTime(QDate(2026, 4, 4), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    const int64_t change = QDateTime(QDate(2026, 4, 4), QTime(15, 0), Qt::UTC).toSecsSinceEpoch();
    setTideGraphClock([now] { return now; });
    std::shared_ptr<tidedb::StationRow> row = tidedb::sharedTideDbReader()->station("ticon/lord_howe_island-57720-aus-bom");
    ASSERT_TRUE(row);
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(row->latitude, row->longitude), 13);
    savePng(rgbaOf(frame()), "shell_window_lord_howe_tide_stations.png");
    TideGraphDialog* dialog = tapStationForPage(*row);
    ASSERT_TRUE(dialog);
    TideGraphWidget* graph = dialog->graph();
    ASSERT_TRUE(graph && graph->texts().prediction);
    const auto& p = *graph->texts().prediction;
    EXPECT_EQ(graph->chart()->title(), QStringLiteral("Lord Howe Island"));
    ASSERT_LT(p.samples.front().time, change);
    ASSERT_GT(p.samples.back().time, change);

    // The island's clock, from its two offsets of that weekend.
    const auto island = [change](int64_t t) {
        return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(t + (t < change ? 39600 : 37800), Qt::UTC), "MM/dd hh:mm a");
    };
    QtCharts::QCategoryAxis* axis = nullptr;
    for (QtCharts::QAbstractAxis* a : graph->chart()->axes(Qt::Horizontal))
        if ((axis = qobject_cast<QtCharts::QCategoryAxis*>(a))) break;
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->titleText(), QStringLiteral("Time in LST/LDT"));
    // Each label is the date over the time, a round reading of the island's
    // clock, with the room it needs: as many labels as fit.
    const auto checkLabels = [&](const QStringList& labels) {
        ASSERT_GE(labels.size(), 2);
        const qreal room = graph->chart()->plotArea().width() / (labels.size() + 1);
        const QFontMetricsF metrics(axis->labelsFont());
        for (const QString& label : labels) {
            const int64_t at = static_cast<int64_t>(axis->endValue(label) / 1000.0);
            EXPECT_EQ(island(at), QString(label).replace(QStringLiteral("<br>"), QStringLiteral(" ")));
            EXPECT_EQ((at + (at < change ? 39600 : 37800)) % (6 * 3600), 0) << label.toStdString();
            for (const QString& line : label.split(QStringLiteral("<br>")))
                EXPECT_LT(metrics.horizontalAdvance(line), room) << line.toStdString();
        }
    };
    runPending();
    ASSERT_TRUE(waitFor([&] { return dialog->isVisible(); }, 5000));
    checkLabels(axis->categoriesLabels());
    // Given the room, a label every six hours; the one after the change
    // six and a half hours after midnight.
    dialog->resize(1200, 700);
    const QStringList want = {"04/04<br>06:00 pm", "04/05<br>12:00 am", "04/05<br>06:00 am", "04/05<br>12:00 pm",
                              "04/05<br>06:00 pm", "04/06<br>12:00 am", "04/06<br>06:00 am", "04/06<br>12:00 pm"};
    EXPECT_TRUE(waitFor([&] { return axis->categoriesLabels() == want; }, 5000))
        << axis->categoriesLabels().join(QLatin1Char('|')).toStdString();
    runPending(); // the chart's layout after the new labels
    checkLabels(axis->categoriesLabels());
    const int64_t midnight = QDateTime(QDate(2026, 4, 4), QTime(13, 0), Qt::UTC).toSecsSinceEpoch();
    EXPECT_EQ(static_cast<int64_t>(axis->endValue(QStringLiteral("04/05<br>06:00 am")) / 1000.0) - midnight,
              6 * 3600 + 1800);
    QTableWidget* table = graph->eventTable();
    ASSERT_EQ(table->rowCount(), static_cast<int>(p.events.size()));
    int before = 0, after = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        const int64_t t = p.events[static_cast<size_t>(r)].time;
        EXPECT_EQ(table->item(r, 0)->text(), island(t)) << r;
        ++(t < change ? before : after);
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 2);

    const QImage page = rgbaOf(dialog->grab().toImage());
    savePng(page, "shell_window_lord_howe_tide_fall_back.png");
    // The curve passes through the samples either side of the change, at
    // evenly spaced places: a quarter of an hour is as wide there as anywhere.
    auto* curve = qobject_cast<QtCharts::QXYSeries*>(graph->chart()->series().front());
    ASSERT_TRUE(curve);
    const auto toPage = [&](QPointF v) {
        const QPointF scene = graph->chart()->mapToScene(graph->chart()->mapToPosition(v, curve));
        return graph->chartView()->mapTo(dialog, graph->chartView()->mapFromScene(scene));
    };
    const auto near = [&](QPoint at) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QColor c = page.pixelColor(at + QPoint(dx, dy));
                const QColor w = curve->color();
                if (std::abs(c.red() - w.red()) < 40 && std::abs(c.green() - w.green()) < 40 &&
                    std::abs(c.blue() - w.blue()) < 40)
                    return true;
            }
        return false;
    };
    std::vector<double> xs;
    for (const auto& s : p.samples) {
        if (std::llabs(s.time - change) > 3600) continue;
        const QPoint at = toPage(QPointF(double(s.time) * 1000.0, s.value));
        EXPECT_TRUE(near(at)) << "sample at " << s.time - change << " s from the change";
        xs.push_back(toPage(QPointF(double(s.time) * 1000.0, s.value)).x());
    }
    ASSERT_GE(xs.size(), 3u);
    for (size_t i = 2; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], xs[1] - xs[0], 1.5);
    dialog->close();
    ASSERT_TRUE(qovtest::waitForDestroyed(dialog, 5000));
    setTideGraphClock({});
}

// Argentia, Newfoundland, tapped on the map: its page keeps Newfoundland's
// standard time (UTC - 3:30) in 2040, past the old 2037 tables; in 2140,
// beyond the tables, the page says so in words instead of staying blank.
TEST_F(MainWindowLiveTest, ArgentiasPageIsInNewfoundlandTimeIn2040AndSaysWhenPastTheTables) {
    start();
    ASSERT_NE(window->stationLayers().tideStationTapHandler(), nullptr);
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    const std::string id = "ticon/argentia-835-can-meds";
    std::shared_ptr<tidedb::StationRow> row = tidedb::sharedTideDbReader()->station(id);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->localTimeZone, "America/St_Johns");
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(row->latitude, row->longitude), 13);
    frame();
    const QTimeZone newfoundland(-12600);
    const struct {
        const char* what;
        int64_t now;
        bool graph;
    } cases[] = {
        {"2040", QDateTime(QDate(2040, 7, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(), true},
        {"2140", QDateTime(QDate(2140, 7, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t now = c.now;
        setTideGraphClock([now] { return now; });
        TideGraphDialog* dialog = tapStationForPage(*row);
        ASSERT_TRUE(dialog);
        TideGraphWidget* graph = dialog->graph();
        ASSERT_TRUE(graph);
        QLabel* notice = graph->noticeLabel();
        ASSERT_TRUE(notice);
        QTableWidget* table = graph->eventTable();
        if (c.graph) {
            ASSERT_TRUE(graph->texts().prediction);
            EXPECT_TRUE(notice->isHidden());
            ASSERT_GT(table->rowCount(), 0);
            const auto& first = graph->texts().prediction->events.front();
            EXPECT_EQ(QLocale::c().toString(QDateTime::fromSecsSinceEpoch(first.time, newfoundland), "MM/dd hh:mm a"),
                      table->item(0, 0)->text());
            QtCharts::QCategoryAxis* axis = nullptr;
            for (QtCharts::QAbstractAxis* a : graph->chart()->axes(Qt::Horizontal))
                if ((axis = qobject_cast<QtCharts::QCategoryAxis*>(a))) break;
            ASSERT_TRUE(axis);
            EXPECT_EQ(axis->titleText(), QStringLiteral("Time in LST(UTC - 3.5 hrs)"));
        } else {
            EXPECT_FALSE(graph->texts().prediction);
            EXPECT_EQ(table->rowCount(), 0);
            ASSERT_FALSE(notice->isHidden());
            EXPECT_EQ(notice->text(),
                      QStringLiteral("No tide predictions for 2140: the tide tables cover the years 1970 to 2100."));
        }
        ASSERT_TRUE(waitFor([&] { return dialog->isVisible() && (c.graph ? table->rowCount() > 0 : notice->isVisible()); }, 5000));
        const QImage page = rgbaOf(dialog->grab().toImage());
        savePng(page, std::string("shell_window_argentia_tide_page_") + c.what + ".png");
        // The notice's pale yellow band shows at the middle of its line, or
        // not at all.
        const QPoint corner = notice->mapTo(dialog, QPoint(4, 2));
        const QColor at = page.pixelColor(corner);
        EXPECT_EQ(!c.graph, at == QColor(0xff, 0xf3, 0xc4)) << at.name().toStdString() << " at " << corner.x() << "," << corner.y();
        dialog->close();
        ASSERT_TRUE(qovtest::waitForDestroyed(dialog, 5000));
    }
    setTideGraphClock({});
}

// With charts from local stores and the network (the default network mode),
// the window's map asks the chart tile server of the server settings for the
// chart tiles that its stores lack.
TEST_F(MainWindowLiveTest, ChartTilesMissingFromTheStoresAreAskedOfTheChartTileServer) {
    qovtest::HttpTestServer server;
    const ServerSettingsPtr before = serverSettings();
    auto changed = std::make_shared<ServerSettings>(*before);
    changed->tileHost = ServerHost{QString::fromStdString(server.baseURL().substr(std::string("http://").size())), false};
    setServerSettings(changed);
    AppOptions::instance().setNetworkMode(1);
    start();
    // Far from the shipped chart's cells: its store holds none of these.
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(41.0, -69.0), 9);
    auto chartRequests = [&] {
        std::size_t n = 0;
        for (const auto& request : server.requests()) n += request.path.rfind("/charts/", 0) == 0;
        return n;
    };
    const bool asked = waitFor([&] { return chartRequests() > 0; }, 20000);
    setServerSettings(before);
    ASSERT_TRUE(asked) << server.requests().size() << " requests, none for chart tiles";
    for (const auto& request : server.requests()) {
        if (request.path.rfind("/charts/", 0) != 0) continue;
        EXPECT_TRUE(request.path.rfind("/charts/dodiradod/", 0) == 0 || request.path.rfind("/charts/qovraster/", 0) == 0)
            << request.path;
    }
}

// Fort Point (`noaa/PCT0261`) is a subordinate current station of San
// Francisco Bay Entrance (`noaa/SFB1201`): its slack before flood comes
// 130 minutes before the reference's, its maximum flood 41 minutes before,
// its slack before ebb 62 minutes after and its maximum ebb 20 minutes
// after. The page a tap on it opens lists each of these events at the
// reference's time moved by that offset, on the station's own clock
// (Pacific daylight time in June), whatever the computer's zone.
TEST_F(MainWindowLiveTest, FortPointsCurrentPageListsTheReferenceEventsMovedByItsOwnOffsets) {
    // The computer's clock is half an hour off any whole-hour zone.
    qovtest::TimeZoneScope computerZone("Asia/Kolkata");
    start();
    ASSERT_NE(window->stationLayers().tideStationTapHandler(), nullptr);
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    const int64_t now = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    setTideGraphClock([now] { return now; });

    const std::string id = "noaa/PCT0261";
    std::shared_ptr<tidedb::TideDbReader> reader = tidedb::sharedTideDbReader();
    ASSERT_TRUE(reader);
    std::shared_ptr<tidedb::StationRow> row = reader->station(id);
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->referenceStationId);
    EXPECT_EQ(*row->referenceStationId, "noaa/SFB1201");

    // The page, opened by a tap on the station.
    QNavMap* map = window->mapWidget()->map;
    map->setCoordinateZoom(QNav::Coordinate(row->latitude, row->longitude), 14);
    const QImage shown = rgbaOf(frame());
    savePng(shown, "shell_window_fort_point_current_station.png");
    TideGraphDialog* dialog = tapStationForPage(*row);
    ASSERT_TRUE(dialog);
    TideGraphWidget* graph = dialog->graph();
    ASSERT_TRUE(graph && graph->texts().prediction);
    EXPECT_EQ(graph->chart()->title(), QStringLiteral("Fort Point"));
    QTableWidget* table = graph->eventTable();
    ASSERT_TRUE(waitFor([&] { return table->rowCount() > 0 && table->item(0, 0); }, 5000));
    runPending();
    savePng(rgbaOf(dialog->grab().toImage()), "shell_window_fort_point_current_prediction.png");

    // The four events of a current and Fort Point's offset of each, in
    // minutes (a flood's maximum is a kind-0 event of positive speed, an
    // ebb's a kind-1 event of negative speed).
    struct Kind {
        const char* what;
        const char* listedAs; // how the table's event column begins
        int kind;
        int sign;
        int offsetMinutes;
    };
    const Kind kinds[] = {
        {"slack before flood", "Slack, Flood Begins", 2, 0, -130},
        {"maximum flood", "Flood (", 0, 1, -41},
        {"slack before ebb", "Slack, Ebb Begins", 3, 0, 62},
        {"maximum ebb", "Ebb (", 1, -1, 20},
    };
    const auto kindOf = [&](const tidedb::PredictionEvent& e) -> const Kind* {
        for (const Kind& k : kinds)
            if (e.kind == k.kind && (k.sign == 0 || (k.sign > 0 ? e.value > 0 : e.value < 0))) return &k;
        return nullptr;
    };

    // What the table lists: its rows read back on the station's clock.
    const QTimeZone pacific("America/Los_Angeles");
    ASSERT_TRUE(pacific.isValid());
    struct Listed {
        const Kind* kind;
        int64_t time;
        QString text;
    };
    std::vector<Listed> listed;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QString when = table->item(r, 0)->text(), what = table->item(r, 1)->text();
        const Kind* kind = nullptr;
        for (const Kind& k : kinds)
            if (what.startsWith(QLatin1String(k.listedAs))) kind = &k;
        if (!kind) continue;
        // "MM/dd hh:mm am" of 2026.
        const QDateTime read =
            QLocale::c().toDateTime(QStringLiteral("2026/") + when, QStringLiteral("yyyy/MM/dd hh:mm ap"));
        ASSERT_TRUE(read.isValid()) << when.toStdString();
        listed.push_back({kind, QDateTime(read.date(), read.time(), pacific).toSecsSinceEpoch(), when + ' ' + what});
    }

    // The reference's events from a day before to a day after the page's,
    // each moved by Fort Point's offset of its kind.
    tidedb::TideReportFromDbImpl report(reader);
    report.setClock([now] { return now - 86400; });
    std::shared_ptr<tidedb::StationPredictionVals> reference = report.report("noaa/SFB1201", 4, 4, "");
    ASSERT_TRUE(reference);
    struct Moved {
        const Kind* kind;
        int64_t time;
    };
    std::vector<Moved> moved;
    for (const tidedb::PredictionEvent& e : reference->events)
        if (const Kind* k = kindOf(e)) moved.push_back({k, e.time + 60 * k->offsetMinutes});

    // Every event the page lists well inside its window (six hours back,
    // two days on) is a moved one of its kind within two minutes, and every
    // moved one there is listed.
    const int64_t first = now - 21600 + 3600, last = now - 21600 + 2 * 86400 - 3600;
    const auto within = [](int64_t a, int64_t b) { return std::llabs(a - b) <= 120; };
    std::map<std::string, int> listedOfKind;
    for (const Listed& l : listed) {
        if (l.time < first || l.time > last) continue;
        ++listedOfKind[l.kind->what];
        const bool matched = std::any_of(moved.begin(), moved.end(), [&](const Moved& m) {
            return m.kind == l.kind && within(m.time, l.time);
        });
        EXPECT_TRUE(matched) << l.text.toStdString() << ": no " << l.kind->what << " of the reference "
                             << l.kind->offsetMinutes << " min before or after";
    }
    for (const Moved& m : moved) {
        if (m.time < first || m.time > last) continue;
        const bool shown = std::any_of(listed.begin(), listed.end(), [&](const Listed& l) {
            return l.kind == m.kind && within(m.time, l.time);
        });
        EXPECT_TRUE(shown) << m.kind->what << " due at "
                           << QDateTime::fromSecsSinceEpoch(m.time, pacific).toString(Qt::ISODate).toStdString()
                           << " is not listed";
    }
    // Two days hold three or four of each.
    for (const Kind& k : kinds) EXPECT_GE(listedOfKind[k.what], 3) << k.what;
    dialog->close();
    setTideGraphClock({});
}

// Follow from a UDP GPS off Tromsø, course 045 at 12 kn: the chart turns
// heading up and moves on with every fix, and the own ship's marker and
// track edit the style as they go. A tap on the station symbol drawn after
// each fix opens the station's prediction page, never the object query.
TEST_F(MainWindowLiveTest, FollowingAGpsATapOnTheDrawnStationOpensItsPredictions) {
    const quint16 port = qovtest::freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    AppOptions::instance().setGpsConnection(2, QString(), port);
    start();
    ASSERT_NE(window->stationLayers().tideStationTapHandler(), nullptr);
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    const int64_t now = QDateTime(QDate(2026, 12, 27), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    setTideGraphClock([now] { return now; });
    std::shared_ptr<tidedb::StationRow> row = tidedb::sharedTideDbReader()->station("kartverket/TOS");
    ASSERT_TRUE(row);
    QNavMap* map = window->mapWidget()->map;
    map->setZoom(13);
    TrackManager& manager = TrackManager::instance();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(manager.isFollowing());

    QUdpSocket sender;
    // 6 m a second towards 045.
    const auto fix = [&](int i) {
        return qovtest::sendFixUntilTaken(sender, port, i == 0, i, 18.95 + 0.000110 * i, 69.65 + 0.0000381 * i, 12.0,
                                          45.0);
    };
    ASSERT_TRUE(fix(0));
    savePng(rgbaOf(frame()), "shell_window_follow_tromso_first_fix.png");
    QWidget* w = window->mapWidget();
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(fix(i));
        // Tapped on the frame drawn for this fix.
        const QImage shown = rgbaOf(window->grabScreenshot());
        if (i == 8) savePng(shown, "shell_window_follow_tromso.png");
        double x = 0, y = 0;
        window->latlonToPixel(row->longitude, row->latitude, x, y);
        const QPoint at = w->mapFrom(window.get(), QPoint(int(std::lround(x)), int(std::lround(y))));
        ASSERT_TRUE(w->rect().contains(at)) << at.x() << "," << at.y();
        tapAt(w, at);
        EXPECT_EQ(qovtest::shownWindow(QStringLiteral("Object Query Details")), nullptr)
            << "the tap missed the station, bearing " << map->bearing();
        while (QWidget* query = qovtest::shownWindow(QStringLiteral("Object Query Details"))) {
            query->close();
            runPending();
        }
        TideGraphDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = window->findChild<TideGraphDialog*>()) != nullptr; }, 5000));
        QPointer<TideGraphDialog> closing(dialog);
        dialog->close();
        ASSERT_TRUE(qovtest::waitForDestroyed(closing.data(), 5000));
    }
    EXPECT_NEAR(map->bearing(), 45.0, 5.0) << "heading up";
    window->liveModes().autoFollowActionBody(false);
    setTideGraphClock({});
}

namespace {

// Whether a pixel shows the live track's colour (0xFF1493), edges blended
// with the water included.
bool liveTrackPixel(QRgb c) { return qRed(c) > 200 && qGreen(c) < 140 && qBlue(c) > 100 && qBlue(c) < 200; }

} // namespace

// Follow from a UDP GPS in the western Baltic, then, a day later, fixes half
// a world away just west of the 180th meridian, moving east at 20 kn (a
// passage the day allows): the leg between them is drawn along its
// geodesic, 5 pixels wide all the way from the own ship, across the turned
// map, never a wider band.
TEST_F(MainWindowLiveTest, FollowingAGpsAcrossTheWorldDrawsTheDaysLegAsAFivePixelLine) {
    const quint16 port = qovtest::freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    AppOptions::instance().setGpsConnection(2, QString(), port);
    start();
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    QNavMap* map = window->mapWidget()->map;
    map->setZoom(13);
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(TrackManager::instance().isFollowing());

    QUdpSocket sender;
    const double fromLon = 10.3, fromLat = 54.5, toLat = 52.0;
    ASSERT_TRUE(qovtest::sendFixUntilTaken(sender, port, true, 0, fromLon, fromLat, 20.0, 90.0, "261226"));
    // 10 m a second towards 090.
    double toLon = 179.995;
    for (int i = 1; i <= 6; ++i) {
        toLon = 179.995 + 0.000165 * (i - 1);
        ASSERT_TRUE(qovtest::sendFixUntilTaken(sender, port, false, i, toLon, toLat, 20.0, 90.0)) << i;
    }
    // The line's edits reach the map a little after the fix that made
    // them: the frame once the leg runs off the screen.
    QImage shown;
    const auto legDrawn = [&] {
        shown = rgbaOf(frame());
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) count += liveTrackPixel(shown.pixel(x, y)) ? 1 : 0;
        return count >= 5 * shown.width() / 4;
    };
    EXPECT_TRUE(waitFor(legDrawn, 10000));
    savePng(shown, "shell_window_follow_jump_across_the_world.png");
    EXPECT_NEAR(map->bearing(), 90.0, 5.0) << "heading up";

    // Points of the drawn leg at chosen distances from the own ship; at
    // each, the line's pixels across it.
    const double values[4] = {fromLon, fromLat, toLon, toLat};
    const std::vector<double> leg = geodesicLine(values, 4, lineToleranceWorld(*window));
    ASSERT_GE(leg.size(), 4u);
    double shipX = 0, shipY = 0;
    window->latlonToPixel(toLon, toLat, shipX, shipY);
    const QPointF ship(shipX, shipY);
    for (const double away : {40.0, 120.0, 250.0}) {
        SCOPED_TRACE(away);
        QPointF at, before = ship;
        bool found = false;
        for (std::size_t k = leg.size() / 2; k-- > 0 && !found;) {
            double x = 0, y = 0;
            window->latlonToPixel(leg[2 * k], leg[2 * k + 1], x, y);
            const QPointF p(x, y);
            const double d = std::hypot(p.x() - ship.x(), p.y() - ship.y());
            if (d >= away) {
                // Along the chord from the point before, which stays
                // within a pixel of the geodesic.
                const double dBefore = std::hypot(before.x() - ship.x(), before.y() - ship.y());
                const double t = (away - dBefore) / (d - dBefore);
                at = before + (p - before) * t;
                before = p;
                found = true;
            } else {
                before = p;
            }
        }
        ASSERT_TRUE(found);
        ASSERT_TRUE(shown.rect().contains(at.toPoint())) << at.x() << "," << at.y();
        // `before` is now the chord's far end: the leg runs from `at` to it.
        const double dx = before.x() - at.x(), dy = before.y() - at.y();
        const double length = std::hypot(dx, dy);
        ASSERT_GT(length, 0.0);
        const QPointF across(-dy / length, dx / length);
        int inLine = 0;
        for (int s = -60; s <= 60; ++s) {
            const QPoint q = (at + across * s).toPoint();
            if (shown.rect().contains(q) && liveTrackPixel(shown.pixel(q))) ++inLine;
        }
        EXPECT_GE(inLine, 3) << "the leg is not drawn at " << at.x() << "," << at.y();
        EXPECT_LE(inLine, 8) << "the leg is drawn " << inLine << " pixels wide at " << at.x() << "," << at.y();
    }
    window->liveModes().autoFollowActionBody(false);
}

// Follow from a UDP GPS: four fixes a minute apart at 5 m/s towards 090,
// then one 4 km on a second later (a receiver's first good fix after a bad
// one, faster than anything on the water) and on from there. The line
// breaks at the jump: both pieces are drawn, nothing between them.
TEST_F(MainWindowLiveTest, FollowingAGpsThatJumpsDrawsNoLineAcrossTheJump) {
    const quint16 port = qovtest::freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    AppOptions::instance().setGpsConnection(2, QString(), port);
    start();
    ASSERT_TRUE(waitFor([this] { return styleLoads > 0 || window->mapWidget()->map->isFullyLoaded(); }, 30000));
    window->mapWidget()->map->setZoom(11);
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(TrackManager::instance().isFollowing());

    // About 300 m of longitude at 54.5 N, and 4 km.
    const double lat = 54.5, step = 0.0046, jump = 0.062;
    struct Fix {
        const char* time;
        double longitude;
    };
    const Fix fixes[] = {
        {"120000.00", 10.3},
        {"120100.00", 10.3 + step},
        {"120200.00", 10.3 + 2 * step},
        {"120300.00", 10.3 + 3 * step},
        {"120301.00", 10.3 + 3 * step + jump},
        {"120401.00", 10.3 + 4 * step + jump},
        {"120501.00", 10.3 + 5 * step + jump},
        {"120601.00", 10.3 + 6 * step + jump},
    };
    QUdpSocket sender;
    for (const Fix& f : fixes) {
        ASSERT_TRUE(qovtest::sendSentencesUntilTaken(sender, port, &f == fixes,
                                                     qovtest::fixSentencesAt(f.time, "271226", f.longitude, lat, 9.7),
                                                     f.longitude))
            << f.time;
    }
    const auto pixelAt = [&](double longitude) {
        double x = 0, y = 0;
        window->latlonToPixel(longitude, lat, x, y);
        return QPointF(x, y);
    };
    // Live-track pixels within `reach` of a point, across the line from A
    // to B.
    const auto strokeAcross = [](const QImage& image, QPointF a, QPointF b, double t, int reach) {
        const QPointF d = b - a;
        const double length = std::hypot(d.x(), d.y());
        const QPointF at = a + d * t, across(-d.y() / length, d.x() / length);
        int count = 0;
        for (int s = -reach; s <= reach; ++s) {
            const QPoint q = (at + across * s).toPoint();
            if (image.rect().contains(q) && liveTrackPixel(image.pixel(q))) ++count;
        }
        return count;
    };
    QImage shown;
    // Both pieces drawn: the frame that would show a chord across the jump
    // too (the chord comes with the fix after the jump, the second piece
    // after it).
    const auto bothPieces = [&] {
        shown = rgbaOf(frame());
        return strokeAcross(shown, pixelAt(fixes[1].longitude), pixelAt(fixes[2].longitude), 0.5, 8) >= 3 &&
               strokeAcross(shown, pixelAt(fixes[5].longitude), pixelAt(fixes[6].longitude), 0.5, 8) >= 3;
    };
    EXPECT_TRUE(waitFor(bothPieces, 10000));
    savePng(shown, "shell_window_follow_jump_breaks_the_line.png");
    const QPointF before = pixelAt(fixes[3].longitude), after = pixelAt(fixes[4].longitude);
    ASSERT_TRUE(shown.rect().contains(before.toPoint())) << before.x() << "," << before.y();
    ASSERT_TRUE(shown.rect().contains(after.toPoint())) << after.x() << "," << after.y();
    ASSERT_GT(std::hypot(after.x() - before.x(), after.y() - before.y()), 100.0) << "the jump's ends lie apart";
    for (const double t : {0.25, 0.5, 0.75}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(strokeAcross(shown, before, after, t, 12), 0) << "a line across the jump";
    }
    window->liveModes().autoFollowActionBody(false);
}
