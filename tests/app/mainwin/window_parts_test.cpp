// The main window's parts against a small fake host, without the window:
// what each part shows and asks of its host, one fake for each of the
// window's part hosts. The chart's parts (chart screens, forecast overlays,
// station layers) share one host.

#include "app/core/app_options.hpp"
#include "app/net/map_index.hpp"
#include "app/mainwin/chart_parts_host.hpp"
#include "app/mainwin/chart_screens.hpp"
#include "app/mainwin/forecast_overlays.hpp"
#include "app/mainwin/live_modes.hpp"
#include "app/mainwin/process_start_up.hpp"
#include "app/mainwin/station_layers.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/mainwin/window_services.hpp"
#include "app/mainwin/window_start_up.hpp"
#include "app/stations/station_list_page.hpp"
#include "app/mainwin/start_up_download_prompter.hpp"
#include "app/mainwin/window_menus.hpp"
#include "app/mainwin/toolbar_keys.hpp"

#include "app/core/storage_root.hpp"
#include "app/core/app_options.hpp"
#include "app/weather/app_magnetic_model.hpp"
#include "app/magnetic/shared_magnetic_model.hpp"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "qtapi/qnav_map_settings.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/qt_test_helpers.hpp"
#include "tests/support/wait.hpp"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Records what the live modes ask of their window.
class FakeLiveModesHost : public qov::LiveModesHost {
public:
    qov::WindowHost& overlayHost() override { std::abort(); } // no overlay is made in these cases
    QWidget* hostWidget() override { return &widget; }
    qov::MapWindow* mapWidget() const override { return nullptr; }
    void addOverlayViewController(qov::OverlayViewController*) override {}
    bool removeOverlayViewController(qov::OverlayViewController*) override { return false; }
    void updateGeometry() override { ++layouts; }
    void report(const QString& title, const QString& text, bool isError) override {
        reports << title + QStringLiteral(": ") + text + (isError ? QStringLiteral(" (error)") : QString());
    }
    bool ask(const QString& title, const QString&) override {
        questions << title;
        return answer && answer(title);
    }
    void updateCrossHair() override { ++crossHairUpdates; }
    void enableClearControl(bool show) override { clearShown = show; }
    void updateRecordIcons() override { ++recordIcons; }
    void updateAutoFollowIcons() override { ++followIcons; }
    void retireChartOverlay(QObject*) override {}

    QWidget widget;
    int layouts = 0;
    int crossHairUpdates = 0;
    int recordIcons = 0;
    int followIcons = 0;
    bool clearShown = false;
    QStringList reports;
    QStringList questions;
    std::function<bool(const QString& title)> answer; // none: every question is declined
};

class LiveModesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qovtest::widgetsApp("shell_window_parts_test"); }
    void SetUp() override {
        live.createMyLocationLabel();
        live.createReadoutLabels();
    }
    FakeLiveModesHost host;
    qov::LiveModes live{host};
};

TEST_F(LiveModesTest, LabelsAreTheHostWidgetsChildrenAndStartHidden) {
    for (QLabel* label : {live.myLocationStatus(), live.speedReadout(), live.trackingStatus()}) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parentWidget(), &host.widget);
        EXPECT_TRUE(label->isHidden());
    }
    EXPECT_EQ(live.myLocationStatus()->text(), QStringLiteral("LOCATING..."));
    // Made once: a second call keeps the labels.
    QLabel* speed = live.speedReadout();
    live.createReadoutLabels();
    EXPECT_EQ(live.speedReadout(), speed);
    EXPECT_EQ(host.widget.findChildren<QLabel*>().size(), 3);
}

// What ran when the last session ended is offered mode by mode: a failure
// while one is offered is told once, the other is still offered, and
// neither is kept for the next start.
TEST_F(LiveModesTest, AFailureOfferingOneKeptModeStillOffersTheOther) {
    QTemporaryDir root;
    ASSERT_TRUE(qov::setUpStorageRoot(root.path()));
    const QString keptPath = root.path() + QStringLiteral("/livemodes.txt");
    struct Case {
        const char* failing;
        const char* failureLine;
    };
    const Case cases[] = {
        {"Anchor Watch", "LiveModes::offerKeptAnchorWatch failed: no answer"},
        {"Route Guidance", "LiveModes::offerKeptRouteGuidance failed: no answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        {
            QFile kept(keptPath);
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write("anchor 10.3 54.5 75\nroute 2\n10.3 54.5 HARBOUR\n10.4 54.6 CHANEND\n");
        }
        host.questions.clear();
        host.answer = [&](const QString& title) -> bool {
            if (title == QLatin1String(c.failing)) throw std::runtime_error("no answer");
            return false;
        };
        qovtest::LogCapture log;
        live.offerKeptLiveModes();
        EXPECT_EQ(host.questions, (QStringList{QStringLiteral("Anchor Watch"), QStringLiteral("Route Guidance")}));
        EXPECT_EQ(log.count(c.failureLine), 1u) << ::testing::PrintToString(log.messages());
        EXPECT_FALSE(QFileInfo::exists(keptPath));
    }
    host.answer = nullptr;
    qov::resetDeviceContextForTesting();
}

// With no live mode on, the status reads "SCAN." before a fix and is empty
// with one; the host lays out again only when the label changes.
TEST_F(LiveModesTest, TrackingStatusTextAndLayouts) {
    struct Step {
        bool visible, hasFix;
        const char* text;
        bool laidOut;
    };
    const Step steps[] = {
        {true, false, "SCAN.", true},  // shown
        {true, false, "SCAN.", false}, // nothing changed
        {true, true, "", true},        // a fix, no mode on: no words
        {false, true, "", true},       // hidden
        {false, false, "", false},     // still hidden
    };
    for (const Step& step : steps) {
        const int before = host.layouts;
        live.setUpTrackingStatusLabel(step.visible, step.hasFix);
        SCOPED_TRACE(step.text);
        EXPECT_EQ(live.trackingStatus()->isHidden(), !step.visible);
        EXPECT_EQ(live.trackingStatus()->text(), QString::fromLatin1(step.text));
        EXPECT_EQ(host.layouts != before, step.laidOut);
    }
}

// The course and speed read-out: shown with a valid fix, hidden without;
// its box widens with its text and the window lays it out again.
TEST_F(LiveModesTest, SpeedReadoutShowsAndWidens) {
    live.setSpeedFeedbackView(kNaN, kNaN, true, kNaN, kNaN);
    EXPECT_FALSE(live.speedReadout()->isHidden());
    EXPECT_TRUE(live.speedReadout()->text().startsWith(QStringLiteral("--") + QChar(0x00B0) + QStringLiteral(", --")))
        << live.speedReadout()->text().toStdString();
    EXPECT_GE(live.speedReadoutSize().width(), 180);
    EXPECT_EQ(live.speedReadoutSize().width(), std::max(180, live.speedReadout()->sizeHint().width()));
    EXPECT_GT(host.layouts, 0);

    const int layouts = host.layouts;
    live.setSpeedFeedbackView(kNaN, kNaN, false, kNaN, kNaN);
    EXPECT_TRUE(live.speedReadout()->isHidden());
    EXPECT_GT(host.layouts, layouts);
}

TEST_F(LiveModesTest, MyLocationLabelAndGpsFailure) {
    live.setMyLocLabel(QStringLiteral("LOCATING..."), true);
    EXPECT_FALSE(live.myLocationStatus()->isHidden());
    const int layouts = host.layouts;
    live.setMyLocLabel(QStringLiteral("FIX"), true);
    EXPECT_EQ(live.myLocationStatus()->text(), QStringLiteral("FIX"));
    EXPECT_EQ(host.layouts, layouts); // still shown: no new layout

    // The position source failed with no live mode on: the modes are told
    // to stop (the tool buttons refresh) and the user is told once.
    live.fatalGpsError(QStringLiteral("no port"));
    EXPECT_EQ(host.reports, QStringList{QStringLiteral("Error: no port (error)")});
    EXPECT_GE(host.recordIcons, 1);
    EXPECT_GE(host.followIcons, 1);

    // Clearing the own position hides the label and moves the cross-hair.
    live.clearMyLocation();
    EXPECT_TRUE(live.myLocationStatus()->isHidden());
    EXPECT_GT(host.crossHairUpdates, 0);
    EXPECT_TRUE(std::isnan(live.ownShipLongitude()));
}

// Records the menus the window's menus ask it to run. No entry is chosen,
// so no part is reached.
class FakeMenusHost : public qov::WindowMenusHost {
public:
    QWidget* hostWidget() override { return &widget; }
    qov::MapWindow* mapWidget() const override { return nullptr; }
    QToolButton* toolButton(int) const override { return nullptr; }
    void runMenu(QMenu& menu, const QPoint& globalPos) override {
        ran.push_back({entries(menu), globalPos, menu.parentWidget()});
    }
    void report(const QString&, const QString&, bool) override {}
    void restartMap() override {}
    qov::LiveModes& liveModes() const override { std::abort(); }
    qov::TrackScreens& trackScreens() const override { std::abort(); }
    qov::ChartScreens& chartScreens() const override { std::abort(); }
    qov::ForecastOverlays& forecastOverlays() const override { std::abort(); }
    qov::StationLayers& stationLayers() const override { std::abort(); }
    qov::WindowServices& services() const override { std::abort(); }

    // The menu's entries, a submenu's as "Menu/Entry".
    static QStringList entries(const QMenu& menu) {
        QStringList out;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator()) continue;
            if (QMenu* sub = action->menu()) {
                for (const QString& entry : entries(*sub)) out << action->text() + QLatin1Char('/') + entry;
            } else {
                out << action->text();
            }
        }
        return out;
    }
    struct Run {
        QStringList entries;
        QPoint globalPos;
        QWidget* parent;
    };
    QWidget widget;
    std::vector<Run> ran;
};

// The map's context menu is built on the host's widget and handed to the
// host's runner at the pointer's global position.
TEST(WindowMenusTest, ContextMenuRunsThroughTheHostAtThePointer) {
    qovtest::widgetsApp("shell_window_parts_test");
    FakeMenusHost host;
    host.widget.move(200, 100);
    qov::WindowMenus menus(host);
    EXPECT_TRUE(menus.showContextMenu(QPoint(30, 40)));
    ASSERT_EQ(host.ran.size(), 1u);
    EXPECT_EQ(host.ran[0].globalPos, host.widget.mapToGlobal(QPoint(30, 40)));
    EXPECT_EQ(host.ran[0].parent, &host.widget);
    EXPECT_EQ(host.ran[0].entries,
              (QStringList{QStringLiteral("Object Query"), QStringLiteral("New WayPoint/Under Pointer"),
                           QStringLiteral("New WayPoint/Enter Lat Lon Manually"),
                           QStringLiteral("New WayPoint/Current Location via GPS")}));
}

// Answers the offer's question and records what it asks.
class FakeDownloadPromptHost : public qov::DownloadPromptHost {
public:
    explicit FakeDownloadPromptHost(bool yes) : yes(yes) {}
    bool ask(const QString& title, const QString& text) override {
        asked << title + QStringLiteral(": ") + text;
        return yes;
    }
    void report(const QString& title, const QString& text, bool isError) override {
        reports << title + QStringLiteral(": ") + text + (isError ? QStringLiteral(" (error)") : QString());
    }
    void downloadGridAction() override { ++gridOpened; }
    void refreshMagneticModel() override { ++magneticRefreshed; }

    bool yes;
    QStringList asked;
    QStringList reports;
    int gridOpened = 0;
    int magneticRefreshed = 0;
};

// Makes `root` the storage root, with no chart installed; false when it
// cannot.
bool prepareRootWithoutCharts(const QTemporaryDir& root) {
    if (!root.isValid()) return false;
    qov::resetDeviceContextForTesting();
    if (!qov::prepareDeviceContext(root.path())) return false;
    qov::MapIndex::instance()->reload();
    return qov::MapIndex::instance()->count() == 0;
}

// The start-up offer asks only while no chart is installed; a yes opens the
// download grid, a no says where charts are downloaded later.
TEST(StartUpDownloadPrompterTest, AsksWithoutChartsAndActsOnTheAnswer) {
    QTemporaryDir root;
    ASSERT_TRUE(prepareRootWithoutCharts(root));
    const QString question = QStringLiteral(
        "Download Maps?: Download Maps? No maps installed on the device. Would you like to download maps?");
    const QString cancelled = QStringLiteral(
        "Download Cancelled: Download Cancelled - You must download map grid covering your cruising area to view "
        "details. To download maps at any time tap on download icon on top left or Search Charts in menu.");
    struct Case {
        bool yes;
        int gridOpened;
        QStringList reports;
    };
    const Case cases[] = {{true, 1, {}}, {false, 0, {cancelled}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yes ? "yes" : "no");
        FakeDownloadPromptHost host(c.yes);
        qov::StartUpDownloadPrompter prompter(&host);
        EXPECT_TRUE(prompter.run());
        EXPECT_EQ(host.asked, QStringList{question});
        EXPECT_EQ(host.gridOpened, c.gridOpened);
        EXPECT_EQ(host.reports, c.reports);
    }

    // With a chart installed nothing is asked.
    qov::MapIndex::instance()->addMap(QStringLiteral("DEMO_7_67_40"), QStringLiteral("Demo"));
    FakeDownloadPromptHost host(true);
    qov::StartUpDownloadPrompter prompter(&host);
    EXPECT_FALSE(prompter.run());
    EXPECT_TRUE(host.asked.isEmpty());
    EXPECT_EQ(host.gridOpened, 0);
    qov::MapIndex::instance()->clearAll();
    qov::resetDeviceContextForTesting();
}

// The offer takes the start's finding whether the storage root can be
// written: a root the start found read-only offers nothing, though the
// root itself can be written now; with no finding the offer probes.
TEST(StartUpDownloadPrompterTest, TakesTheStartsStorageFinding) {
    QTemporaryDir root;
    ASSERT_TRUE(prepareRootWithoutCharts(root));
    auto finding = [](const QString& words) {
        std::promise<QString> promise;
        promise.set_value(words);
        return promise.get_future().share();
    };
    const struct {
        const char* what;
        std::shared_future<QString> check;
        int questions;
    } cases[] = {
        {"found read-only", finding(QStringLiteral("The storage folder /r is read-only.")), 0},
        {"found writable", finding(QString()), 1},
        {"no finding", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDownloadPromptHost host(false);
        qov::StartUpDownloadPrompter prompter(&host, c.check);
        EXPECT_TRUE(prompter.run());
        EXPECT_EQ(host.asked.size(), c.questions);
    }
    qov::resetDeviceContextForTesting();
}

// A magnetic model past its validity is offered for refresh once per
// window, and only while bearings are to be shown magnetic; a storage root
// that cannot be written offers nothing at all.
TEST(StartUpDownloadPrompterTest, OffersAnExpiredMagneticModelsRefreshOnce) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qov::resetDeviceContextForTesting();
    ASSERT_TRUE(qov::prepareDeviceContext(root.path()));
    qov::AppOptions& options = qov::AppOptions::instance();
    ASSERT_TRUE(QDir().mkpath(options.geomagFolder()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QOV_SOURCE_DIR "/assets/geomag/WMM.COF"), options.wmmCoefficientsPath()));
    qov::MapIndex::instance()->addMap(QStringLiteral("DEMO_7_67_40"), QStringLiteral("Demo"));
    const std::time_t y2026 = 1782864000, y2038 = 2145916800; // 2026-07-01, 2038-01-01
    const QString question = QStringLiteral(
        "Magnetic Model Expired: The magnetic model WMM-2025 is valid until 2030.0: bearings are shown true "
        "(\u00b0 T) until it is refreshed. Refresh the magnetic model now?");
    struct Case {
        const char* what;
        std::time_t now;
        bool magnetic;
        bool yes;
        QStringList asked;
        int refreshed;
    };
    const Case cases[] = {
        {"expired, yes", y2038, true, true, {question}, 1},
        {"expired, no", y2038, true, false, {question}, 0},
        {"expired, bearings true", y2038, false, true, {}, 0},
        {"still valid", y2026, true, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qov::weather::setGeomagneticClock([&c] { return c.now; });
        qov::weather::resetSharedGeomagneticField();
        options.setShowMagneticBearing(c.magnetic);
        FakeDownloadPromptHost host(c.yes);
        qov::StartUpDownloadPrompter prompter(&host);
        EXPECT_FALSE(prompter.run()); // charts are there: no chart question
        EXPECT_EQ(host.asked, c.asked);
        EXPECT_EQ(host.magneticRefreshed, c.refreshed);
        // Once: a later run asks nothing more.
        prompter.run();
        EXPECT_EQ(host.asked, c.asked);
    }
    // Nothing can be saved: no offer, neither of charts nor of the model.
    qov::MapIndex::instance()->clearAll();
    qov::weather::setGeomagneticClock([&] { return y2038; });
    options.setShowMagneticBearing(true);
    qov::resetDeviceContextForTesting();
    FakeDownloadPromptHost host(true);
    qov::StartUpDownloadPrompter prompter(&host);
    EXPECT_TRUE(prompter.run());
    EXPECT_TRUE(host.asked.isEmpty());
    EXPECT_EQ(host.gridOpened + host.magneticRefreshed, 0);
    options.setShowMagneticBearing(false);
    qov::weather::setGeomagneticClock({});
    qov::weather::resetSharedGeomagneticField();
}

// Records what the chart's parts ask of their window; no map widget.
class FakeChartPartsHost : public qov::ChartPartsHost {
public:
    QWidget* hostWidget() override { return &widget; }
    qov::MapWindow* mapWidget() const override { return nullptr; }
    void addOverlayViewController(qov::OverlayViewController*) override { ++overlaysAdded; }
    bool removeOverlayViewController(qov::OverlayViewController*) override { return false; }
    void report(const QString& title, const QString& text, bool isError) override {
        calls << QStringLiteral("report ") + title + QStringLiteral(": ") + text + (isError ? " (error)" : "");
    }
    bool ask(const QString& title, const QString&) override {
        calls << QStringLiteral("ask ") + title;
        return answer;
    }
    void reloadChartStyle(bool announce) override {
        calls << (announce ? QStringLiteral("reload style, announced") : QStringLiteral("reload style"));
    }
    bool baseMapOnly() const override { return false; }
    bool installingShippedTides() const override { return installing; }
    void enableClearControl(bool show) override { calls << QStringLiteral("clear %1").arg(show); }
    QPushButton* downloadGridButton() const override { return nullptr; }
    void setEnableGridSource(bool enabled) override { calls << QStringLiteral("grid source %1").arg(enabled); }
    void restartMap() override { calls << QStringLiteral("restart map"); }
    void latlonToPixel(double, double, double& x, double& y) override { x = y = 0; }
    void refreshMagneticModel() override { calls << QStringLiteral("magnetic refresh"); }
    void chartLabelsChanged() override { calls << QStringLiteral("chart labels"); }

    QWidget widget;
    bool answer = false;
    bool installing = false;
    int overlaysAdded = 0;
    QStringList calls;
};

class ChartPartsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qovtest::widgetsApp("shell_window_parts_test"); }
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        qov::resetDeviceContextForTesting();
        ASSERT_TRUE(qov::prepareDeviceContext(root.path()));
    }
    void TearDown() override { qov::resetDeviceContextForTesting(); }
    QTemporaryDir root;
    FakeChartPartsHost host;
};

// Each part's calls that reach the window go to its host, and only there.
TEST_F(ChartPartsTest, PartsCallTheirHost) {
    qov::ChartScreens screens(host);
    qov::ForecastOverlays forecasts(host);
    qov::StationLayers stations(host);
    EXPECT_EQ(screens.hostWindow(), &host.widget);
    EXPECT_EQ(forecasts.hostWidget(), &host.widget);
    struct Case {
        const char* what;
        std::function<void()> call;
        QStringList calls;
    };
    const Case cases[] = {
        {"grid source", [&] { screens.setEnableGridSource(true); }, {"grid source 1"}},
        {"restart", [&] { screens.restartMap(); }, {"restart map"}},
        {"forecast error", [&] { forecasts.reportError("Weather", "No forecast"); }, {"report Weather: No forecast (error)"}},
        // Switching tides stores the choice and reloads the style, which the
        // window's listeners hear of.
        {"tides on", [&] { stations.enableOrDisableTideCurrents(true); }, {"reload style, announced"}},
        {"tides off", [&] { stations.enableOrDisableTideCurrents(false); }, {"reload style, announced"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.calls.clear();
        c.call();
        EXPECT_EQ(host.calls, c.calls);
    }
    EXPECT_FALSE(qov::AppOptions::instance().tideCurrentsEnabled());
    // While the shipped database is unpacked, switching tides on waits for it:
    // nothing is stored or downloaded.
    host.installing = true;
    host.calls.clear();
    stations.toggleTideCurrents();
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_FALSE(qov::AppOptions::instance().tideCurrentsEnabled());
}

// The station lists' "View On Map" belongs to the part built last, and goes
// with it: a list opened after the window closed finds no hook to a part
// that is gone.
TEST_F(ChartPartsTest, StationListsHookBelongsToTheLivingPart) {
    EXPECT_FALSE(qov::StationEntryListWidget::viewOnMapHook);
    {
        FakeChartPartsHost first;
        qov::StationLayers one(first);
        EXPECT_TRUE(qov::StationEntryListWidget::viewOnMapHook);
        {
            FakeChartPartsHost second;
            qov::StationLayers two(second);
            ASSERT_TRUE(qov::StationEntryListWidget::viewOnMapHook);
            // No map widget yet: the stations wait, nothing is shown or asked.
            qov::StationEntryListWidget::viewOnMapHook(std::make_shared<std::vector<qov::StationEntrySharedPtr>>());
            EXPECT_TRUE(second.calls.isEmpty());
            EXPECT_TRUE(first.calls.isEmpty());
        }
        // The first part no longer holds the hook once a later one took it.
        EXPECT_FALSE(qov::StationEntryListWidget::viewOnMapHook);
    }
    EXPECT_FALSE(qov::StationEntryListWidget::viewOnMapHook);
}

// The process start-up knows no window part: it registers no hook of one;
// the part registers its own when it is built.
TEST_F(ChartPartsTest, StartUpRegistersNoHookOfAPart) {
    qov::resetDeviceContextForTesting();
    qputenv("QOV_STORAGE_ROOT", root.path().toUtf8());
    qov::StationEntryListWidget::viewOnMapHook = nullptr;
    QNavMapSettings settings;
    qov::startProcess(settings);
    qunsetenv("QOV_STORAGE_ROOT");
    EXPECT_EQ(qov::storageRoot(), QDir(root.path()).absolutePath());
    EXPECT_FALSE(qov::StationEntryListWidget::viewOnMapHook);
    qov::StationLayers stations(host);
    EXPECT_TRUE(qov::StationEntryListWidget::viewOnMapHook);
}

// Records what the Settings dialog's buttons ask of their window.
class FakeServicesHost : public qov::WindowServicesHost {
public:
    QWidget* hostWidget() override { return &widget; }
    void restartMap() override { calls << QStringLiteral("restart map"); }
    void addLatLonBar() override { calls << QStringLiteral("lat/lon bar"); }
    void setZoomControlsVisiblity() override { calls << QStringLiteral("zoom controls"); }
    void chartLabelsChanged() override { calls << QStringLiteral("chart labels"); }
    void report(const QString& title, const QString& text, bool) override { calls << title + ": " + text; }
    qov::WindowStartUp& startUp() const override { std::abort(); } // no store job runs in these cases

    QWidget widget;
    QStringList calls;
};

// The buttons that change the map reach the window; those that need the
// Settings dialog's helpers do nothing without a dialog.
TEST(WindowServicesTest, ButtonsReachTheHostAndNothingRunsWithoutADialog) {
    qovtest::widgetsApp("shell_window_parts_test");
    FakeServicesHost host;
    qov::WindowServices services(host);
    struct Case {
        const char* what;
        std::function<void()> call;
        QStringList calls;
    };
    const Case cases[] = {
        {"restart", [&] { services.restartMap(); }, {"restart map"}},
        {"lat/lon bar", [&] { services.addLatLonBar(); }, {"lat/lon bar"}},
        {"zoom", [&] { services.setZoomControlsVisiblity(); }, {"zoom controls"}},
        {"chart labels", [&] { services.chartLabelsChanged(); }, {"chart labels"}},
        {"delete maps", [&] { services.deleteAllMaps(nullptr); }, {}},
        {"delete wind", [&] { services.deleteWindPredictions(nullptr); }, {}},
        {"base maps", [&] { services.refreshBaseMapSources(nullptr); }, {}},
        {"verify", [&] { services.verifyNetworkBaseMap(nullptr, "https://example.invalid/x", "x"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.calls.clear();
        c.call();
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_TRUE(host.widget.findChildren<QWidget*>().isEmpty());
    }
}

// Records what the start-up asks of its window; the parts it reaches are
// real ones on fake hosts.
class FakeStartUpHost : public qov::WindowStartUpHost {
public:
    QWidget* hostWidget() override { return &widget; }
    qov::MapWindow* mapWidget() const override { return nullptr; }
    void createAndAddChildViews() override { calls << QStringLiteral("child views"); }
    void restartMap() override { calls << QStringLiteral("restart map"); }
    void updateCrossHair() override {}
    void report(const QString& title, const QString& text, bool isError) override {
        calls << title + QStringLiteral(": ") + text + (isError ? QStringLiteral(" (error)") : QString());
    }
    qov::QovMapWidgetListener* styleListener() const override { return nullptr; }
    qov::ChartScreens& chartScreens() const override { return *screens; }
    qov::StationLayers& stationLayers() const override { return *stations; }
    qov::LiveModes& liveModes() const override { return *live; }

    QWidget widget;
    FakeChartPartsHost chartHost;
    FakeLiveModesHost liveHost;
    std::unique_ptr<qov::ChartScreens> screens = std::make_unique<qov::ChartScreens>(chartHost);
    std::unique_ptr<qov::StationLayers> stations = std::make_unique<qov::StationLayers>(chartHost);
    std::unique_ptr<qov::LiveModes> live = std::make_unique<qov::LiveModes>(liveHost);
    QStringList calls;
};

// A start-up that fails shows its first reason over the whole window, says
// it in the window's message box once control is back in the event loop,
// and withholds the download offer; a later reason changes nothing.
TEST_F(ChartPartsTest, FailedStartUpShowsAndReportsTheFirstReason) {
    FakeStartUpHost host;
    host.widget.resize(400, 300);
    qov::WindowStartUp startUp(host);
    const QString first = QStringLiteral("No OpenGL context could be created for the chart view.");
    startUp.failStartUp(first);
    startUp.failStartUp(QStringLiteral("A later reason"));
    EXPECT_EQ(startUp.startUpFailure(), first);
    QLabel* line = nullptr;
    for (QLabel* label : host.widget.findChildren<QLabel*>())
        if (label->text() == first) line = label;
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->geometry(), host.widget.rect());
    EXPECT_TRUE(host.calls.isEmpty()); // not inside the caller
    ASSERT_TRUE(qovtest::waitFor([&] { return !host.calls.isEmpty(); }));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("Error: ") + first + QStringLiteral(" (error)")});
    EXPECT_FALSE(host.screens->promptToDownloadIfNecessary());
}

// Records what the track screens ask of their window.
class FakeTrackScreensHost : public qov::TrackScreensHost {
public:
    qov::WindowHost& overlayHost() override { std::abort(); } // no overlay is made in these cases
    qov::MapWindow* mapWidget() const override { return nullptr; }
    void addOverlayViewController(qov::OverlayViewController*) override { calls << QStringLiteral("add overlay"); }
    bool removeOverlayViewController(qov::OverlayViewController*) override {
        calls << QStringLiteral("remove overlay");
        return true;
    }
    void updateGeometry() override { calls << QStringLiteral("layout"); }
    void enableClearControl(bool show) override { calls << QStringLiteral("clear %1").arg(show); }
    void clearAction() override { calls << QStringLiteral("clear"); }
    QToolButton* toolButton(int index) const override { return index == 3 ? measure : nullptr; }
    void report(const QString& title, const QString& text, bool) override { calls << title + ": " + text; }
    void retireChartOverlay(QObject*) override { calls << QStringLiteral("retire object"); }
    void retireChartOverlay(std::shared_ptr<void> overlay) override {
        calls << (overlay ? QStringLiteral("retire overlay") : QStringLiteral("retire nothing"));
    }
    void startRouteAssistance(qov::RouteAugmentedWithAssistanceSharedPtr) override {}
    void anchorAlarmActionBody(double, double, bool) override {}

    QToolButton* measure = nullptr;
    QStringList calls;
};

// With nothing shown, clearing asks the window for no layout and hands it
// nothing alive to retire; the Measure button shows the tool's state.
TEST(TrackScreensTest, ClearingNothingAndTheMeasureButton) {
    qovtest::widgetsApp("shell_window_parts_test");
    FakeTrackScreensHost host;
    QToolButton measure;
    host.measure = &measure;
    qov::TrackScreens screens(host);
    screens.clearWayPointsOverlay();
    EXPECT_TRUE(host.calls.isEmpty());
    screens.clearViewTracks();
    screens.clearPlayTracks();
    for (const QString& call : host.calls) EXPECT_NE(call, QStringLiteral("retire overlay"));
    EXPECT_EQ(host.calls.count(QStringLiteral("layout")), 0);
    screens.updateDistToolIcon();
    EXPECT_FALSE(measure.styleSheet().isEmpty());
}

// Along a row of buttons the arrows pass over those not shown and go round
// the ends; a key presses the button once (Space on its press, not again on
// its release; a held key not again); with no button shown there is nowhere
// to go.
TEST(ToolbarKeysTest, ArrowsSkipHiddenButtonsAndEachKeyPressesOnce) {
    qovtest::widgetsApp("shell_window_parts_test");
    QWidget window;
    window.setFocusPolicy(Qt::StrongFocus);
    std::vector<QAbstractButton*> row;
    std::vector<int> clicks(3, 0);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(QString::number(i), &window);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(10 + 60 * i, 10, 50, 50);
        QObject::connect(button, &QPushButton::clicked, [&clicks, i] { ++clicks[size_t(i)]; });
        row.push_back(button);
    }
    qov::ToolbarKeys keys(window, row);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    row[1]->hide();

    ASSERT_TRUE(keys.enter());
    EXPECT_EQ(QApplication::focusWidget(), row[0]);
    EXPECT_TRUE(keys.focusRing()->isVisible());
    QTest::keyClick(row[0], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), row[2]);
    QTest::keyClick(row[2], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), row[0]);
    QTest::keyClick(row[0], Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), row[2]);

    QTest::keyClick(row[2], Qt::Key_Space);
    QTest::keyClick(row[2], Qt::Key_Return);
    QTest::keyPress(row[2], Qt::Key_Enter);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(row[2], &held);
    EXPECT_EQ(clicks, (std::vector<int>{0, 0, 3}));

    QTest::keyClick(row[2], Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), &window);
    EXPECT_FALSE(keys.focusRing()->isVisible());

    row[0]->hide();
    row[2]->hide();
    EXPECT_FALSE(keys.enter());
}

} // namespace
