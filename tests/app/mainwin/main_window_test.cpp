// The real main window under Xvfb: start-up on the demo chart, the manual
// layout at 800 x 600, the toolbar and menus, the saved view, the live-mode
// read-outs, a start-up that cannot load its style, and shutdown.

#include "app/core/app_options.hpp"
#include "app/core/display_text.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/map_state.hpp"
#include "app/core/streams.hpp"
#include "app/guidance/anchor_watch.hpp"
#include "app/dialogs/small_widgets.hpp"
#include "app/trackmanager/live_mode_keeper.hpp"
#include "app/net/map_downloader.hpp"
#include "app/net/map_index.hpp"
#include "app/nmea/nmea0183.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/mainwin/toolbar_keys.hpp"
#include "app/objquery/feature_icon.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/mainwin/first_start.hpp"
#include "app/stations/tide_db_download.hpp"
#include "app/core/storage_root.hpp"
#include "app/tracks/entry_kinds.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackscreens/basic_stats_dialog.hpp"
#include "app/trackscreens/route_manager_dialog.hpp"
#include "app/trackmanager/track_exporter.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "app/tracks/track_store.hpp"
#include "app/magnetic/shared_magnetic_model.hpp"
#include "app/magnetic/geomagnetic_field.hpp"
#include "engine/base/nearby_feature.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/base/qov_sqlite_part.hpp"
#include "engine/storage/tile_store.hpp"
#include "engine/util/compression.hpp"
#include "engine/util/log.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/guidance/route_edge_index.hpp"
#include "app/overlays/distance_bearing_tool.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/route_assistance_banner.hpp"
#include "app/overlays/bubble_view.hpp"
#include "app/overlays/waypoint_entry_dialogs.hpp"
#include "app/overlays/waypoint_overlays.hpp"
#include "app/tracks/route_assistance.hpp"
#include "qtapi/marker_layer_types.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/app/mainwin/gps_fix_sentences.hpp"
#include "tests/app/mainwin/recorded_track_export.hpp"
#include "tests/app/stations/tz_scope.hpp"
#include "tests/support/comma_locale.hpp"
#include "tests/support/damaged_files.hpp"
#include "tests/support/gpx_schema.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/small_disk.hpp"
#include "tests/support/window_pixels.hpp"

#include <protozero/pbf_reader.hpp>
#include <protozero/pbf_writer.hpp>

#include <QRegularExpression>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDialog>
#include <QProgressDialog>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QLocale>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QLineEdit>
#include <QMessageBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QTextLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QPalette>
#include <QToolButton>
#include <QUdpSocket>

#include "tests/app/mainwin/window_test_support.hpp"
#include "tests/support/loopback_port.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>

#include <cmath>
#include <cstdio>
#include <limits>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace qov;

namespace {

const QString& kAssets = qovtest::kWindowAssets;

using qovtest::runFor;
using qovtest::runPending;
using qovtest::shownWindow;
using qovtest::waitFor;

QRect corners(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }

// The Clear button's place: its left, top and bottom fixed, at least 80 + 4
// pixels wide and wider when its text in the style's font needs it.
::testing::AssertionResult clearButtonAt(const QPushButton* clear, int left, int top, int bottom) {
    const QRect g = clear->geometry();
    const int text = QFontMetrics(clear->font()).horizontalAdvance(clear->text());
    if (g.left() == left && g.top() == top && g.bottom() == bottom && g.width() >= 84 && g.width() >= text + 4)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << g.left() << "," << g.top() << " " << g.width() << "x"
                                         << g.height() << " for a text of " << text << " pixels";
}

// A band of overlay widgets at the top of the map.
class Band : public OverlayViewControllerDefaultImpl {
public:
    Band(bool push, int height) : push(push), height(height) {}
    std::pair<bool, int> layoutBand(const QRect&, int) override { return {push, height}; }
    bool push;
    int height;
};

// The widget saved as a PNG in the test output folder under `name`; the
// number of pixels of `box` that differ from the one inside its top-left
// corner (its background).
int savedInkInBox(QWidget& widget, const QRect& box, const std::string& name) {
    const QImage shot = navgl::util::convertedOnThisThread(widget.grab().toImage(), QImage::Format_RGBA8888);
    qovtest::writePng(qovtest::outputPath(name), shot.width(), shot.height(), shot.constBits());
    const QRgb background = shot.pixel(box.left() + 1, box.top() + 1);
    int drawn = 0;
    for (int x = box.left(); x < box.right(); ++x)
        for (int y = box.top(); y < box.bottom(); ++y)
            if (shot.pixel(x, y) != background) ++drawn;
    return drawn;
}

// The green pixels of an anchor circle within 120 pixels of the anchor.
int anchorCircleGreenPixels(const QImage& frame, const QPoint& anchorPixel) {
    int n = 0;
    for (int y = anchorPixel.y() - 120; y <= anchorPixel.y() + 120; ++y)
        for (int x = anchorPixel.x() - 120; x <= anchorPixel.x() + 120; ++x) {
            if (!frame.valid(x, y)) continue;
            const QColor c = frame.pixelColor(x, y);
            if (c.green() > 200 && c.red() < 80 && c.blue() < 80) ++n;
        }
    return n;
}

// What a crash left kept for the next start, in the storage root.
bool writeKeptLiveModes(const QString& root, const char* bytes) {
    QFile kept(root + QStringLiteral("/livemodes.txt"));
    return QDir().mkpath(root) && kept.open(QIODevice::WriteOnly) && kept.write(bytes) == qint64(std::strlen(bytes));
}

// The shipped chart store and the chart index at their places in the
// storage root, writable as a user's own copies are.
bool installShippedChartStore(const QString& store) {
    if (!QDir().mkpath(QFileInfo(store).absolutePath()) ||
        !QFile::copy(kAssets + QStringLiteral("/charts/dodiradod.db"), store) ||
        !QFile::copy(kAssets + QStringLiteral("/charts/mymaps.txt"), MapIndex::indexFilePath()))
        return false;
    for (const QString& f : {store, MapIndex::indexFilePath()})
        QFile::setPermissions(f, QFile::permissions(f) | QFileDevice::WriteOwner);
    return true;
}

class MainWindowTest : public qovtest::WindowTest {
protected:
    MainWindowTest() : WindowTest("shell_window_test") {}
    void SetUp() override {
        WindowTest::SetUp();
        AppOptions& o = AppOptions::instance();
        o.setColourScheme(0);
        o.setDistanceUnit(2);
        o.setDepthUnit(1);
    }

    // The window at 800 x 600, shown, with its map and child views, and
    // (unless told not to wait) the shipped data of a first start in place;
    // `constructed` sees the window before it is shown.
    void start(const std::function<void()>& constructed = {}, bool waitForShippedData = true) {
        startWindow(QSize(800, 600), Boxes::Recorded, waitForShippedData, constructed);
        runPending();
    }
    bool waitForStyle(int timeoutMs = 30000) {
        return waitFor([this] { return styleLoaded; }, timeoutMs);
    }
    void watchStyle() {
        QObject::connect(window->mapWidget()->map, &QNavMap::mapChanged, [this](QNavMap::MapChange change) {
            if (change == QNavMap::MapChangeDidFinishLoadingStyle) styleLoaded = true;
        });
    }

    // Runs the entry of the next menu (or of one of its sub-menus) with this text.
    static bool trigger(QMenu& menu, const QString& text) { return qovtest::triggerMenuEntry(menu, text); }
    void chooseNext(const QString& text) {
        window->menuRunner = [this, text](QMenu& menu, const QPoint&) {
            menus.push_back(describe(menu));
            trigger(menu, text);
        };
    }

    // Opens Settings from the More menu, lets `change` fill in the entries
    // and presses Save; false when the dialog did not open or stayed open.
    bool saveSettings(const std::function<void(OptionsDialog&)>& change) {
        chooseNext(QStringLiteral("Settings"));
        window->toolButton(5)->click();
        QPointer<OptionsDialog> dialog = window->findChild<OptionsDialog*>();
        if (!dialog || !dialog->isVisible()) return false;
        change(*dialog);
        QPushButton* save = qovtest::buttonWithText(dialog, QStringLiteral("Save"));
        if (!save) return false;
        save->click();
        return !dialog || !dialog->isVisible();
    }

    std::vector<Message>& said = messages;
    QStringList& asked = questions;
    bool styleLoaded = false;
};

} // namespace

// A chart download ends by copying its databases into the tile stores: the
// window's map is the store that takes them, from the download worker's
// thread, and none is left once the window is gone.
TEST_F(MainWindowTest, DownloadedChartDatabasesAreCopiedThroughTheWindowsMap) {
    setChartStoreInstaller(nullptr);
    start();
    const std::shared_ptr<ChartStoreInstaller> store = chartStoreInstaller();
    ASSERT_TRUE(store) << "the window installs no chart store";
    const std::string from = dir.filePath(QStringLiteral("part.mbt")).toStdString();
    const std::string to = dir.filePath(QStringLiteral("store.mbt")).toStdString();
    navgl::makeQovMbtiles(from, "chart_part", false)->putTile(1, 2, 3, "chart tile");
    auto part = std::make_shared<navglh::QovSqlitePart>();
    part->fromDbPath = from;
    part->fromTableName = "chart_part";
    part->zColumn = "z";
    part->xColumn = "x";
    part->yColumn = "y";
    part->dataColumn = "tiledata";
    part->toDbPath = to;
    part->toTableName = "tiles";
    auto parts = std::make_shared<navglh::QovSqlitePartList>(navglh::QovSqlitePartList{part});
    std::atomic<int> answers{0};
    std::atomic<bool> ok{false};
    std::string error;
    QThread worker;
    worker.start();
    QObject onWorker;
    onWorker.moveToThread(&worker);
    QMetaObject::invokeMethod(&onWorker, [&] {
        store->copyQovSqliteParts(parts, [&](bool result, std::string text) {
            error = std::move(text);
            ok = result;
            ++answers;
        });
    });
    ASSERT_TRUE(waitFor([&] { return answers.load() > 0; }, 10000));
    worker.quit();
    worker.wait();
    EXPECT_TRUE(ok.load()) << error;
    std::string copied;
    navgl::makeQovMbtiles(to, "tiles", true)->getTile(1, 2, 3, copied);
    EXPECT_EQ(copied, "chart tile");

    window.reset();
    EXPECT_FALSE(chartStoreInstaller());
}

TEST_F(MainWindowTest, TheLayoutAt800x600PlacesEveryControlWhereItBelongs) {
    start();
    MapWindow* map = window->mapWidget();
    EXPECT_EQ(map->geometry(), corners(0, 0, 799, 599));
    EXPECT_EQ(window->downloadGridButton()->geometry(), corners(5, 5, 44, 44));
    EXPECT_EQ(window->downloadGridButton()->iconSize(), QSize(40, 40));
    EXPECT_EQ(map->compassButton->geometry(), corners(755, 5, 794, 44));
    const int toolX[6] = {5, 63, 121, 179, 237, 295};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(window->toolButton(i)->geometry(), corners(toolX[i], 542, toolX[i] + 52, 594)) << i;
    EXPECT_TRUE(clearButtonAt(window->clearControl(), 5, 497, 536));
    EXPECT_TRUE(window->clearControl()->isHidden());
    EXPECT_EQ(window->myLocationControl()->geometry(), corners(715, 525, 754, 564));
    EXPECT_EQ(window->myLocationStatus()->geometry(), corners(675, 570, 794, 594));
    EXPECT_TRUE(window->myLocationStatus()->isHidden());
    // Zoom controls are off in the settings: hidden and not placed.
    EXPECT_TRUE(map->zoomInButton->isHidden());
    EXPECT_TRUE(map->zoomOutButton->isHidden());

    AppOptions::instance().setShowZoomControls(true);
    window->setZoomControlsVisiblity();
    runPending();
    EXPECT_EQ(map->zoomInButton->geometry(), corners(755, 50, 794, 89));
    EXPECT_EQ(map->zoomOutButton->geometry(), corners(755, 90, 794, 129));

    // The speed read-out lifts the Clear button; the status lifts the
    // my-location stack.
    window->liveModes().setSpeedFeedbackView(2.0, 45.0, true, 54.5, 10.3);
    window->liveModes().setUpTrackingStatusLabel(true, false);
    runPending();
    EXPECT_EQ(window->speedReadout()->geometry(), corners(5, 512, 184, 536));
    EXPECT_TRUE(clearButtonAt(window->clearControl(), 5, 467, 506));
    EXPECT_EQ(window->trackingStatus()->geometry(), corners(675, 570, 794, 594));
    EXPECT_EQ(window->myLocationControl()->geometry(), corners(715, 495, 754, 534));
    EXPECT_EQ(window->myLocationStatus()->geometry(), corners(675, 540, 794, 564));
    window->liveModes().setSpeedFeedbackView(NAN, NAN, false, NAN, NAN);
    window->liveModes().setUpTrackingStatusLabel(false, false);
    runPending();
    EXPECT_TRUE(clearButtonAt(window->clearControl(), 5, 497, 536));
    EXPECT_EQ(window->myLocationControl()->geometry(), corners(715, 525, 754, 564));

    // A band that pushes the controls down moves them by its height; one
    // that does not leaves them at the top.
    Band quiet(false, 30), pushing(true, 60);
    window->addOverlayViewController(&quiet);
    runPending();
    EXPECT_EQ(window->downloadGridButton()->geometry(), corners(5, 5, 44, 44));
    window->addOverlayViewController(&pushing);
    runPending();
    EXPECT_EQ(window->downloadGridButton()->geometry(), corners(5, 95, 44, 134));
    EXPECT_EQ(map->compassButton->geometry(), corners(755, 95, 794, 134));
    EXPECT_EQ(map->zoomInButton->geometry(), corners(755, 140, 794, 179));
    EXPECT_TRUE(window->removeOverlayViewController(&pushing));
    EXPECT_FALSE(window->removeOverlayViewController(&pushing));
    EXPECT_TRUE(window->removeOverlayViewController(&quiet));
    runPending();
    EXPECT_EQ(window->downloadGridButton()->geometry(), corners(5, 5, 44, 44));
    AppOptions::instance().setShowZoomControls(false);
}

// A long reason for refused sentences never covers the toolbar: the status
// wraps within the room right of the "More" button and grows upwards, every
// word of it shown, and the button looks as it did without it.
// A hand-edited options file with values the Settings refuse (a negative
// anchor radius, a cruising speed of 0, a depth offset that is no number)
// starts on their defaults and reads on past them: Settings opens on the
// defaults and saves unchanged, with no refusal to mend first.
TEST_F(MainWindowTest, AnOptionsFileWithValuesTheSettingsRefuseStartsOnTheDefaults) {
    AppOptions& options = AppOptions::instance();
    const AppOptionValues defaults;
    options.setAnchorAlarmRadius(defaults.anchorAlarmRadius);
    options.setCruisingSpeed(defaults.cruisingSpeed);
    options.setDepthOffset(defaults.depthOffset);
    options.setExportToDisk(false);
    ASSERT_TRUE(prepareDeviceContext(root));
    writeTextToFile(options.optionsFilePath(),
                    QStringLiteral("<options tos=\"1\" acr=\"-20\" cs=\"0\" do=\"nan\" exportfile=\"1\" />"));
    options.loadOptions();
    EXPECT_TRUE(options.exportToDisk());
    start();
    // A refusal would be a modal box: read and closed as it shows.
    QStringList boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&boxes] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        boxes << box->text();
        box->accept();
    });
    answer.start(20);
    EXPECT_TRUE(saveSettings([](OptionsDialog&) {}));
    answer.stop();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_TRUE(said.empty());
    if (auto* open = window->findChild<OptionsDialog*>(); open && open->isVisible()) open->close();
    EXPECT_EQ(options.anchorAlarmRadius(), defaults.anchorAlarmRadius);
    EXPECT_EQ(options.cruisingSpeed(), defaults.cruisingSpeed);
    EXPECT_EQ(options.depthOffset(), defaults.depthOffset);
    EXPECT_TRUE(options.exportToDisk());
    ASSERT_TRUE(waitUntilDrawn());
    qovtest::savePng(window->grab().toImage(), "shell_window_options_file_refused_values_saved.png");
}

TEST_F(MainWindowTest, ALongTrackingStatusWrapsBesideTheToolbar) {
    start();
    runPending();
    QToolButton* more = window->toolButton(5);
    ASSERT_NE(more, nullptr);
    ASSERT_EQ(more->text(), QStringLiteral("More"));
    const QImage before = window->grab().toImage();

    TrackManager::instance().onInputRefused(QStringLiteral(
        "sentences refused: AIS sentence out of order, part 2 of 3 came before part 1 of the message"));
    window->liveModes().setUpTrackingStatusLabel(true, false);
    runPending();
    QLabel* status = window->trackingStatus();
    ASSERT_TRUE(status->text().startsWith(QStringLiteral("SCAN. sentences refused: AIS sentence out of order")));
    ASSERT_TRUE(status->isVisible());
    const QRect g = status->geometry();
    EXPECT_GT(g.left(), more->geometry().right()) << "the status covers the More button";
    EXPECT_EQ(g.right(), 794);
    EXPECT_EQ(g.bottom(), 594);
    EXPECT_GT(g.height(), 25) << "the text wraps";
    EXPECT_GE(g.height(), status->heightForWidth(g.width())) << "every line shown";
    // The my-location stack stands above it.
    EXPECT_LT(window->myLocationControl()->geometry().bottom(), g.top());

    const QImage after = window->grab().toImage();
    qovtest::writePng(qovtest::outputPath("shell_window_long_tracking_status.png"), after.width(), after.height(),
                      navgl::util::convertedOnThisThread(after, QImage::Format_RGBA8888).constBits());
    // What a person sees: the More button's pixels unchanged, and the
    // status's dark red words on its white ground right of it.
    const QRect button = more->geometry();
    int changed = 0;
    for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x) changed += before.pixel(x, y) != after.pixel(x, y);
    EXPECT_EQ(changed, 0) << "pixels of the More button changed";
    int ink = 0, white = 0;
    for (int y = g.top() + 2; y < g.bottom() - 1; ++y)
        for (int x = g.left() + 2; x < g.right() - 1; ++x) {
            const QColor c = after.pixelColor(x, y);
            ink += c.red() > 90 && c.green() < 60 && c.blue() < 60;
            white += c == Qt::white;
        }
    EXPECT_GT(ink, 200) << "no words in the status";
    EXPECT_GT(white, g.width() * g.height() / 2) << "the status's ground";

    // A short status is back at its usual place and size.
    TrackManager::instance().onInputRefused(QString());
    window->liveModes().setUpTrackingStatusLabel(true, false);
    runPending();
    EXPECT_EQ(window->trackingStatus()->text(), QStringLiteral("SCAN."));
    EXPECT_EQ(window->trackingStatus()->geometry(), corners(675, 570, 794, 594));
    window->liveModes().setUpTrackingStatusLabel(false, false);
}

TEST_F(MainWindowTest, TheToolbarAndTheMenusOfferWhatIsBuilt) {
    start();
    const char* texts[6] = {"Rec", "Follow", "Routes", "Measure", "Weather", "More"};
    for (int i = 0; i < 6; ++i) {
        QToolButton* button = window->toolButton(i);
        EXPECT_EQ(button->text(), QString::fromLatin1(texts[i]));
        EXPECT_EQ(button->iconSize(), QSize(35, 35));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(button->icon().isNull()) << texts[i];
        EXPECT_EQ(button->styleSheet(), QStringLiteral("color:#000000;border:1px solid #000000;border-radius:2px;background-color:#FFFFFF;"));
    }
    EXPECT_EQ(MapViewLayout::toolButtonStyleSheet(1.6, true),
              QStringLiteral("color:#000000;border:2px solid #000000;border-radius:3px;background-color:#00FF00;"));
    EXPECT_FALSE(window->downloadGridButton()->icon().isNull());

    window->toolButton(5)->click();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], (QStringList{"Settings", "-", "Auto Route", "-", "New Route", "-", "New WayPoint>Under Pointer|-|Enter Lat Lon Manually|-|Current Location via GPS", "-", "Start NMEA/AIS", "-", "Search Charts", "-",
                                     "Tide && Currents>Disable|-|Favorite Stations", "-", "Disable Fishing AI", "-",
                                     "Set Anchor Alarm", "-", "Help/About Us"}));

    // Disabling the fishing layers drops them from the next style load and
    // turns the entry round.
    chooseNext(QStringLiteral("Disable Fishing AI"));
    window->toolButton(5)->click();
    EXPECT_TRUE(AppOptions::instance().fishingAiDisabled());
    EXPECT_TRUE(navgl::isStyleLayerIDToRemove("fishing_break_line"));
    EXPECT_TRUE(navgl::isStyleLayerIDToRemove("fishing_break_point"));
    window->toolButton(5)->click();
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_TRUE(menus[2].contains(QStringLiteral("Enable Fishing AI")));
    chooseNext(QStringLiteral("Enable Fishing AI"));
    window->toolButton(5)->click();
    EXPECT_FALSE(AppOptions::instance().fishingAiDisabled());
    EXPECT_FALSE(navgl::isStyleLayerIDToRemove("fishing_break_line"));

    // The Weather menu: the six forecast types, the lake temperatures and
    // the settings; the context menu starts with the object query when
    // nothing records.
    const size_t before = menus.size();
    window->toolButton(4)->click();
    ASSERT_EQ(menus.size(), before + 1);
    EXPECT_EQ(menus.back(), (QStringList{"Wind", "-", "Wave", "-", "Precipitation", "-", "Pressure(MSL)", "-",
                                         "Air Temperature", "-", "Gust", "-", "Lake Temperature", "-",
                                         "Weather Settings"}));
    EXPECT_TRUE(window->menus().showContextMenu(QPoint(100, 100)));
    ASSERT_EQ(menus.size(), before + 2);
    EXPECT_EQ(menus.back(),
              (QStringList{"Object Query", "-", "New WayPoint>Under Pointer|-|Enter Lat Lon Manually|-|Current Location via GPS"}));
}

// On a dark desktop (light text on dark windows, as a dark palette or a dark
// style sheet of the desktop gives) the toolbar's labels stay dark on the
// white faces the window gives its buttons.
TEST_F(MainWindowTest, OnADarkDesktopTheToolbarsLabelsStayDarkOnTheirWhiteFaces) {
    // The application's palette comes back for the tests after this one.
    struct PaletteBack {
        QPalette palette;
        ~PaletteBack() { QApplication::setPalette(palette); }
    } const back{QApplication::palette()};
    QPalette dark(QColor(0x20, 0x21, 0x24), QColor(0x20, 0x21, 0x24));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(role, QColor(0xE8, 0xEA, 0xED));
    dark.setColor(QPalette::Base, QColor(0x30, 0x31, 0x34));
    QApplication::setPalette(dark);
    start();
    for (int i = 0; i < 6; ++i) {
        QToolButton* button = window->toolButton(i);
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(button->text().toStdString());
        const QImage face = qovtest::rgbaOf(button->grab().toImage());
        const qreal ratio = button->devicePixelRatioF();
        // The label's row, under the icon and inside the border.
        int darkest = 255;
        for (int y = int((button->height() - 13) * ratio); y < int((button->height() - 3) * ratio); ++y)
            for (int x = int(3 * ratio); x < int((button->width() - 3) * ratio); ++x)
                darkest = std::min(darkest, qGray(face.pixel(x, y)));
        EXPECT_LT(darkest, 80) << "the label is drawn in a dark ink";
        qovtest::savePng(face, "shell_window_dark_desktop_button_" + std::to_string(i) + ".png");
    }
}

TEST_F(MainWindowTest, TheSavedViewComesBackAndEachCloseSavesIt) {
    ASSERT_TRUE(prepareDeviceContext(root));
    MapIndex::instance()->reload();
    PersistentMapStateSharedPtr state = AppOptions::instance().persistentMapState();
    state->latitude = 54.51;
    state->longitude = 10.28;
    state->zoom = 12.5;
    state->bearing = 90;
    state->pitch = 30;
    AppOptions::instance().saveMapState();
    start();
    QNavMap* map = window->mapWidget()->map;
    EXPECT_NEAR(map->coordinate().first, 54.51, 1e-6);
    EXPECT_NEAR(map->coordinate().second, 10.28, 1e-6);
    EXPECT_NEAR(map->zoom(), 12.5, 1e-9);
    EXPECT_NEAR(map->bearing(), 90, 1e-9);
    EXPECT_NEAR(map->pitch(), 30, 1e-9);
    EXPECT_NEAR(window->mapWidget()->compassButton->rotation(), -90, 1e-9);

    map->setZoom(13.25);
    QCloseEvent first, second;
    QApplication::sendEvent(window.get(), &first);
    EXPECT_TRUE(first.isAccepted());
    QFile saved(AppOptions::instance().mapStatePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray once = saved.readAll();
    saved.close();
    EXPECT_TRUE(once.contains("z=\"13.25\"")) << once.toStdString();
    QApplication::sendEvent(window.get(), &second);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), once);
}

TEST_F(MainWindowTest, AFirstStartShowsTheDemoChartWithoutADownloadOffer) {
    // The shipped tide database is installed too, behind the chart: the
    // window is made (and shown) before it is in, with a busy line over the
    // map, and tides come on once it is.
    ASSERT_FALSE(AppOptions::instance().tideCurrentsEnabled());
    bool installing = false, busyLineShown = false, databaseThere = true;
    QString busyText;
    start([&] {
        installing = window->startUp().installingShippedTides();
        if (QLabel* line = window->startUp().shippedTidesBusyLine()) {
            busyLineShown = line->isVisibleTo(window.get());
            busyText = line->text();
        }
        databaseThere = QFileInfo::exists(AppOptions::instance().tideDbPath());
    });
    EXPECT_TRUE(installing);
    EXPECT_TRUE(busyLineShown);
    EXPECT_EQ(busyText, QStringLiteral("Installing the tide and current stations..."));
    EXPECT_FALSE(databaseThere) << "the window does not wait for the tide database";
    EXPECT_TRUE(AppOptions::instance().tideCurrentsEnabled());
    EXPECT_EQ(checkTideDatabase(AppOptions::instance().tideDbPath()), QString());
    EXPECT_EQ(window->startUp().shippedTidesBusyLine(), nullptr);
    EXPECT_NE(window->stationLayers().tideStationTapHandler(), nullptr) << "the stations answer taps once they are in";
    watchStyle();
    QNavMap* map = window->mapWidget()->map;
    // The view of the demo chart's description, and the chart installed.
    EXPECT_NEAR(map->coordinate().first, 54.50, 1e-6);
    EXPECT_NEAR(map->coordinate().second, 10.30, 1e-6);
    EXPECT_NEAR(map->zoom(), 11, 1e-9);
    EXPECT_EQ(MapIndex::instance()->count(), 1);
    ASSERT_TRUE(QFileInfo::exists(AppOptions::instance().vectorChartStorePath()));
    ASSERT_TRUE(waitFor([this] { return window->chartScreens().downloadPromptOffered(); }, 5000));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(window->startUp().startUpFailure().isEmpty());
    const QImage frame = window->grabScreenshot();
    ASSERT_FALSE(frame.isNull());
    const QImage rgba = navgl::util::convertedOnThisThread(frame, QImage::Format_RGBA8888);
    EXPECT_TRUE(qovtest::writePng(qovtest::outputPath("shell_window_first_start.png"), rgba.width(), rgba.height(),
                                  rgba.constBits()));
}

TEST_F(MainWindowTest, WithoutChartsTheDownloadOfferComesOnceASecondAfterStartUp) {
    ASSERT_TRUE(prepareDeviceContext(root));
    // No chart listed, and a store holding tiles of a download that was cut
    // short before its index entry: the demo chart does not go over them.
    MapIndex::instance()->clearAll();
    const QString store = AppOptions::instance().vectorChartStorePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store).absolutePath()));
    navgl::makeQovMbtiles(store.toStdString(), AppOptions::vectorChartStoreName().toStdString(), false)
        ->putTile(7, 1, 1, "tile");
    // Not at once: once the start-up has done what it does as the map is
    // first set up, and what it queued then, nothing is asked yet.
    enum class Seen { NotYet, Quiet, Asked } atStartUp = Seen::NotYet;
    start(
        [this, &atStartUp] {
            QObject::connect(window->mapWidget(), &MapWindow::glInitialized, window.get(), [this, &atStartUp] {
                QTimer::singleShot(0, window.get(), [this, &atStartUp] {
                    const bool offered = !asked.isEmpty() || window->chartScreens().downloadPromptOffered();
                    atStartUp = offered ? Seen::Asked : Seen::Quiet;
                });
            });
        },
        false);
    EXPECT_EQ(atStartUp, Seen::Quiet);
    ASSERT_TRUE(waitFor([this] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Download Maps?")});
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].title, QStringLiteral("Download Cancelled"));
    EXPECT_FALSE(said[0].isError);
    EXPECT_FALSE(window->chartScreens().promptToDownloadIfNecessary());
    EXPECT_EQ(asked.size(), 1);
}

// A start after a crash and a damaged disk: the chart index cut off mid-file
// is said to be damaged (not taken for "no maps"), kept aside, and the store
// that holds the charts is not replaced by the demo chart; what an
// interrupted chart install (its work folder) and an interrupted import (a
// route folder no index lists) left is cleared, a listed route is kept.
TEST_F(MainWindowTest, AtStartADamagedChartIndexIsSaidAndWhatACrashLeftIsCleared) {
    ASSERT_TRUE(prepareDeviceContext(root));
    const QString store = AppOptions::instance().vectorChartStorePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store).absolutePath()));
    navgl::makeQovMbtiles(store.toStdString(), AppOptions::vectorChartStoreName().toStdString(), false)
        ->putTile(7, 1, 1, "tile");
    const QByteArray cut = QByteArrayLiteral("<table><entry key=\"US_7_24_49\" value=\"\"><![CDATA[7_2");
    {
        QFile index(MapIndex::indexFilePath());
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write(cut);
    }
    const QString work = MapIndex::tmpFolderPath(true);
    ASSERT_FALSE(work.isEmpty());
    {
        QFile part(work + QStringLiteral("chart.db"));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("half a chart");
    }
    QString listed;
    {
        FileTrackStore tracks(FileTrackStore::defaultFolder());
        listed = tracks.createRouteEntry(QStringLiteral("Kept"))->path();
        tracks.recordAll(storageKindCode(StorageKind::Routes), {{QFileInfo(listed).fileName(), QStringLiteral("Kept")}});
    }
    const QString unlisted = QFileInfo(listed).absolutePath() + QStringLiteral("/1700000000000.tdir");
    ASSERT_TRUE(QDir().mkpath(unlisted));

    start({}, false);
    ASSERT_TRUE(waitFor([this] { return !said.empty(); }, 5000));
    EXPECT_TRUE(asked.isEmpty()) << "no download offer for a damaged index";
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].title, QStringLiteral("Chart Index"));
    EXPECT_TRUE(said[0].isError);
    EXPECT_TRUE(said[0].text.startsWith(QStringLiteral("The chart index could not be read ("))) << said[0].text.toStdString();
    const QStringList aside = QDir(root).entryList({QStringLiteral("mymaps.txt.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(said[0].text.contains(aside.front())) << said[0].text.toStdString();
    QFile kept(root + QLatin1Char('/') + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), cut);
    EXPECT_EQ(MapIndex::instance()->count(), 0) << "the demo chart did not go over the store";
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(unlisted));
    EXPECT_TRUE(QFileInfo::exists(listed));
}

// A start with the routes' index linked to a device that never ends: the
// start reads no more than its cap, says so in a box that names the file
// and where it is kept aside (the link itself, as it was), and the route
// folders stay where they are.
TEST_F(MainWindowTest, AtStartATrackIndexPastItsCapIsSaidKeptAsideAndItsRoutesStay) {
    ASSERT_TRUE(prepareDeviceContext(root));
    QString route;
    QString index;
    {
        FileTrackStore tracks(FileTrackStore::defaultFolder());
        const TrackEntrySharedPtr entry = tracks.createRouteEntry(QStringLiteral("Kept"));
        Track track;
        track.startTime = 1000;
        track.append(TrackPoint(54.3, 10.1, 1.0f, 0, 0, 1));
        track.append(TrackPoint(54.4, 10.2, 1.0f, 1000, 0, 1));
        tracks.appendRouteSegment(entry, track);
        tracks.recordAll(storageKindCode(StorageKind::Routes), {{QFileInfo(entry->path()).fileName(), entry->name()}});
        route = entry->path();
        index = FileTrackStore::defaultFolder() + QStringLiteral("/myroutes.txt");
    }
    ASSERT_TRUE(QFile::remove(index));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), index));

    start({}, false);
    auto told = [this] {
        for (const Message& m : said)
            if (m.title == QStringLiteral("Routes and Tracks")) return m;
        return Message{};
    };
    ASSERT_TRUE(waitFor([&] { return !told().title.isEmpty(); }, 10000));
    const Message box = told();
    EXPECT_TRUE(box.isError);
    const QStringList aside =
        QDir(FileTrackStore::defaultFolder()).entryList({QStringLiteral("myroutes.txt.damaged-*")}, QDir::System);
    ASSERT_EQ(aside.size(), 1);
    const QString kept = FileTrackStore::defaultFolder() + QLatin1Char('/') + aside.front();
    EXPECT_EQ(box.text, QStringLiteral("The list of routes could not be read whole: ") + index +
                            QStringLiteral(" could not be read (the file is larger than 32 MiB); it is kept as ") +
                            kept + QStringLiteral(". The routes it listed are missing from the Route Manager; their "
                                                  "folders in ") +
                            FileTrackStore::defaultFolder() + QStringLiteral("/routedb are kept."));
    EXPECT_EQ(QFileInfo(kept).symLinkTarget(), QStringLiteral("/dev/zero"));
    EXPECT_EQ(FileTrackEntry(route, QString(), 0).segments().size(), 1u);
}

// A start with a chart store whose pages a disk fault overwrote: the check
// at start (on a worker) says it is damaged, not empty; the store is kept
// aside byte for byte, and the demo chart does not go over it.
TEST_F(MainWindowTest, AtStartAChartStoreWithRandomPagesIsSaidDamagedAndKeptAside) {
    ASSERT_TRUE(prepareDeviceContext(root));
    const QString store = AppOptions::instance().vectorChartStorePath();
    ASSERT_TRUE(installShippedChartStore(store));
    const QByteArray damaged = qovtest::overwriteSqlitePages(store);
    ASSERT_FALSE(damaged.isNull());

    start({}, false);
    ASSERT_TRUE(waitFor([this] { return !said.empty(); }, 10000));
    EXPECT_TRUE(asked.isEmpty());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].title, QStringLiteral("Chart Store"));
    EXPECT_TRUE(said[0].isError);
    EXPECT_TRUE(said[0].text.startsWith(QStringLiteral("The chart store ") + QDir::toNativeSeparators(store) +
                                        QStringLiteral(" is damaged (")))
        << said[0].text.toStdString();
    const QStringList aside =
        QDir(QFileInfo(store).absolutePath()).entryList({QFileInfo(store).fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(said[0].text.contains(aside.front())) << said[0].text.toStdString();
    QFile kept(QFileInfo(store).absolutePath() + QLatin1Char('/') + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    QFile now(store);
    EXPECT_TRUE(!now.open(QIODevice::ReadOnly) || now.readAll() != damaged);
    EXPECT_GT(MapIndex::instance()->count(), 0) << "the index still lists the charts";
}

// The checks that read every page of the chart stores and the tide database
// wait for the chart: no frame drawn before the map is first fully drawn
// shares the processors with them, and they start (and still say what they
// find) once it is.
TEST_F(MainWindowTest, TheStoreChecksStartOnceTheChartIsFullyDrawn) {
    ASSERT_TRUE(prepareDeviceContext(root));
    const QString db = root + QStringLiteral("/mgldir/qovweather/qovweather3.db");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(db).absolutePath()));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), db));
    int framesBeforeFull = 0, framesWithChecks = 0;
    bool fullyDrawn = false, startedWhenFull = false;
    start([&] {
        // Connected after the start-up's own handlers, so each frame's
        // notice finds the checks as the start-up left them.
        QObject::connect(window->mapWidget(), &qov::MapWindow::glInitialized, [&] {
            QObject::connect(window->mapWidget()->map, &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
                if (fullyDrawn) return;
                if (change == QNavMap::MapChangeDidFinishRenderingMapFullyRendered) {
                    fullyDrawn = true;
                    startedWhenFull = window->startUp().storeChecksStarted();
                } else if (change == QNavMap::MapChangeDidFinishRenderingFrame ||
                           change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered) {
                    ++framesBeforeFull;
                    framesWithChecks += window->startUp().storeChecksStarted();
                }
            });
        });
    }, false);
    // The map's notices are queued: the one of the full map may follow the
    // moment the map says it is loaded.
    EXPECT_TRUE(waitUntilDrawn());
    ASSERT_TRUE(waitFor([&] { return fullyDrawn; }, 20000));
    EXPECT_GT(framesBeforeFull, 0);
    EXPECT_EQ(framesWithChecks, 0) << "of " << framesBeforeFull << " frames";
    EXPECT_TRUE(startedWhenFull);
    EXPECT_TRUE(waitFor([this] {
        for (const auto& m : messages)
            if (m.title == QStringLiteral("Tides")) return true;
        return false;
    }, 10000));
}

// A start after a kill during a chart copy: the store holds pages of the cut
// write and its journal. Whether the map reads the store before the check
// at start or after, the journal is rolled back: the store is not said to
// be damaged nor moved aside, and its charts stay with their tiles.
TEST_F(MainWindowTest, AtStartAStoreWithAWriteCutShortKeepsItsChartsAndIsNotSaidDamaged) {
    ASSERT_TRUE(prepareDeviceContext(root));
    const QString store = AppOptions::instance().vectorChartStorePath();
    const QString table = AppOptions::vectorChartStoreName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store).absolutePath()));
    const QString demo = dir.filePath(QStringLiteral("demo.db"));
    ASSERT_TRUE(QFile::copy(kAssets + QStringLiteral("/charts/dodiradod.db"), demo));
    QFile::setPermissions(demo, QFile::permissions(demo) | QFileDevice::WriteOwner);
    ASSERT_TRUE(qovtest::copyWithWriteCutShort(demo, store, table));
    ASSERT_TRUE(QFile::copy(kAssets + QStringLiteral("/charts/mymaps.txt"), MapIndex::indexFilePath()));
    QFile::setPermissions(MapIndex::indexFilePath(), QFile::permissions(MapIndex::indexFilePath()) | QFileDevice::WriteOwner);
    std::string demoTile;
    navgl::makeQovMbtiles(demo.toStdString(), table.toStdString(), true)->getTile(8, 135, 81, demoTile);
    ASSERT_FALSE(demoTile.empty());

    start({}, false);
    ASSERT_TRUE(waitFor([this] { return window->startUp().chartStoreChecksDone() > 0; }, 20000));
    runPending();
    EXPECT_TRUE(said.empty()) << said.front().title.toStdString() << ": " << said.front().text.toStdString();
    EXPECT_TRUE(QDir(QFileInfo(store).absolutePath())
                    .entryList({QFileInfo(store).fileName() + QStringLiteral(".damaged-*")}, QDir::Files)
                    .isEmpty());
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-journal")));
    std::string tile;
    navgl::makeQovMbtiles(store.toStdString(), table.toStdString(), true)->getTile(8, 135, 81, tile);
    EXPECT_TRUE(tile == demoTile) << "the store has its tiles from before the cut write";
    EXPECT_EQ(MapIndex::instance()->count(), 1);
}

TEST_F(MainWindowTest, AStyleThatIsMissingOrBrokenIsReportedAndLeavesNoOverlayOrOfferBehind) {
    const struct {
        const char* name;
        const char* styleText; // null: no style file
        const char* reason;
    } cases[] = {
        {"missing", nullptr, "chart style is missing"},
        {"broken", "{\"version\": 8, \"sources\": [", "could not be loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assets with the demo chart and, at most, a broken chart style.
        QTemporaryDir assets;
        ASSERT_TRUE(QDir().mkpath(assets.filePath(QStringLiteral("charts"))));
        ASSERT_TRUE(QDir().mkpath(assets.filePath(QStringLiteral("styles"))));
        for (const char* file : {"charts/dodiradod.db", "charts/mymaps.txt", "styles/dodiradod.json"})
            ASSERT_TRUE(QFile::copy(kAssets + QLatin1Char('/') + QLatin1String(file), assets.filePath(QLatin1String(file))));
        if (c.styleText) {
            QFile style(assets.filePath(QStringLiteral("styles/nautical-v6.json")));
            ASSERT_TRUE(style.open(QIODevice::WriteOnly));
            style.write(c.styleText);
        }
        qputenv("QOV_APP_ASSETS_DIR", assets.path().toUtf8());
        resetDeviceContextForTesting();
        QTemporaryDir caseRoot;
        qputenv("QOV_STORAGE_ROOT", caseRoot.path().toUtf8());
        ASSERT_TRUE(prepareDeviceContext(caseRoot.path()));
        MapIndex::instance()->reload();
        MapIndex::instance()->clearAll(); // no charts: the offer would come
        said.clear();
        asked.clear();
        // Tides switched on without their database (these assets ship none)
        // are switched off at start-up.
        AppOptions::instance().setTideCurrentsEnabled(true);
        start();
        EXPECT_FALSE(AppOptions::instance().tideCurrentsEnabled());
        ASSERT_TRUE(waitFor([this] { return !said.empty(); }, 20000));
        EXPECT_TRUE(window->startUp().startUpFailure().contains(QLatin1String(c.reason))) << window->startUp().startUpFailure().toStdString();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].title, QStringLiteral("Error"));
        EXPECT_TRUE(said[0].isError);
        EXPECT_TRUE(said[0].text.contains(QStringLiteral("nautical-v6.json")));
        // The offer to download charts would come a second after the start:
        // the period outlasts it, and none may come.
        runFor(1500);
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_TRUE(window->mapWidget()->overlayViewControllers().empty());
        // Restarting reports nothing new: the first reason stays the one shown.
        window->restartMap();
        runPending();
        runFor(200); // no second message may come within the period
        EXPECT_EQ(said.size(), 1u);
        window.reset();
    }
}

TEST_F(MainWindowTest, CentreRequestsOutsideTheGlobeAreRefused) {
    start();
    QNavMap* map = window->mapWidget()->map;
    const QNav::Coordinate before = map->coordinate();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double lon, lat;
    } refused[] = {{nan, 10}, {10, nan}, {inf, 10}, {10, 95}, {10, -inf}};
    for (const auto& c : refused) {
        EXPECT_NO_THROW(window->setCenterCoordinate(c.lon, c.lat));
        EXPECT_EQ(map->coordinate(), before) << c.lon << "," << c.lat;
    }
    // Keys pressed on the window reach the map widget's key handling.
    const double zoom = map->zoom();
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    QApplication::sendEvent(window.get(), &plus);
    EXPECT_NEAR(map->zoom(), zoom + 0.25, 1e-9);
    EXPECT_TRUE(plus.isAccepted());

    window->setCenterCoordinate(-70.0, 42.0);
    double lon = 0, lat = 0;
    window->getCenterCoordinate(lon, lat);
    EXPECT_NEAR(lat, 42.0, 1e-9);
    EXPECT_NEAR(lon, -70.0, 1e-9);
}

TEST_F(MainWindowTest, LiveModeReadOutsFollowTheTrackManagersModes) {
    start();
    // A GPS connection on a local UDP port, so no set-up dialog is asked for.
    const int port = qovtest::freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    AppOptions::instance().setGpsConnection(2, QString(), port);
    TrackManager& manager = TrackManager::instance();

    window->liveModes().recordActionBody(false);
    ASSERT_TRUE(manager.isRecording()) << (said.empty() ? std::string() : said.back().text.toStdString());
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(manager.isFollowing());
    EXPECT_TRUE(window->liveModes().isRealtimeModeSetUp());
    EXPECT_EQ(window->toolButton(0)->text(), QStringLiteral("Stop"));
    EXPECT_EQ(window->toolButton(1)->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(window->toolButton(0)->styleSheet().contains(QStringLiteral("#00FF00")));
    EXPECT_FALSE(window->trackingStatus()->isHidden());
    window->liveModes().setUpTrackingStatusLabel(true, true);
    EXPECT_EQ(window->trackingStatus()->text(), QStringLiteral("REC/FOLLOW"));
    // Three modes at once: the status widens leftwards to show its words
    // whole and still ends at the window's edge.
    window->liveModes().anchorAlarmActionBody(10.3, 54.5, false);
    ASSERT_TRUE(manager.isAnchorWatchOn());
    window->liveModes().setUpTrackingStatusLabel(true, true);
    EXPECT_EQ(window->trackingStatus()->text(), QStringLiteral("ANCHOR/REC/FOLLOW"));
    runPending();
    const QRect status = window->trackingStatus()->geometry();
    EXPECT_EQ(status.right(), 794);
    EXPECT_GE(status.width(),
              window->trackingStatus()->fontMetrics().horizontalAdvance(window->trackingStatus()->text()));
    window->liveModes().anchorAlarmActionBody(NAN, NAN, true);
    ASSERT_FALSE(manager.isAnchorWatchOn());
    window->liveModes().setUpTrackingStatusLabel(true, true);
    runPending();
    EXPECT_EQ(window->trackingStatus()->geometry(), corners(675, 570, 794, 594)) << "back to its usual width";

    // A fix without heading or speed keeps the units.
    window->liveModes().setSpeedFeedbackView(NAN, NAN, true, 54.5, 10.3);
    const QString unit = AppOptions::instance().speedUnitLabel();
    EXPECT_EQ(window->speedReadout()->text(), QStringLiteral("--") + QChar(0x00B0) + QStringLiteral(", -- ") + unit);
    window->liveModes().setSpeedFeedbackView(5.0, 45.678, true, 54.5, 10.3);
    EXPECT_EQ(window->speedReadout()->text(), QStringLiteral("45.68") + QChar(0x00B0) + QStringLiteral(", ") +
                                                  AppOptions::instance().formatSpeedValue(5.0) + QStringLiteral(" ") + unit);

    // Magnetic bearings with the model the first start installed: true
    // minus the declination there, marked " M".
    AppOptions::instance().setShowMagneticBearing(true);
    window->liveModes().setSpeedFeedbackView(5.0, 45.678, true, 54.5, 10.3);
    const QString magnetic = window->speedReadout()->text();
    EXPECT_TRUE(magnetic.endsWith(QStringLiteral(" M, ") + AppOptions::instance().formatSpeedValue(5.0) +
                                  QStringLiteral(" ") + unit))
        << magnetic.toStdString();
    EXPECT_FALSE(magnetic.startsWith(QStringLiteral("45.68"))) << magnetic.toStdString();
    // Without the model's coefficients the heading stays true and unmarked.
    weather::resetSharedGeomagneticField();
    ASSERT_TRUE(QFile::remove(AppOptions::instance().wmmCoefficientsPath()));
    window->liveModes().setSpeedFeedbackView(5.0, 45.678, true, 54.5, 10.3);
    EXPECT_EQ(window->speedReadout()->text(), QStringLiteral("45.68") + QChar(0x00B0) + QStringLiteral(", ") +
                                                  AppOptions::instance().formatSpeedValue(5.0) + QStringLiteral(" ") + unit);
    AppOptions::instance().setShowMagneticBearing(false);

    // Stopping one mode keeps the read-outs of the other; the last one
    // removes them.
    window->liveModes().recordActionBody(false);
    EXPECT_FALSE(manager.isRecording());
    EXPECT_TRUE(window->liveModes().isRealtimeModeSetUp());
    EXPECT_FALSE(window->trackingStatus()->isHidden());
    EXPECT_EQ(window->toolButton(0)->text(), QStringLiteral("Rec"));
    window->liveModes().autoFollowActionBody(false);
    EXPECT_FALSE(manager.isFollowing());
    EXPECT_FALSE(window->liveModes().isRealtimeModeSetUp());
    EXPECT_TRUE(window->trackingStatus()->isHidden());
    EXPECT_TRUE(window->speedReadout()->isHidden());
    EXPECT_EQ(window->toolButton(1)->text(), QStringLiteral("Follow"));

    // One fix asked for by the my-location button: a second tap while it
    // runs changes nothing; a failed request says so and hides the label.
    said.clear();
    window->myLocationControl()->click();
    EXPECT_FALSE(window->myLocationStatus()->isHidden());
    EXPECT_EQ(window->myLocationStatus()->text(), QStringLiteral("LOCATING..."));
    EXPECT_FALSE(window->clearControl()->isHidden());
    window->myLocationControl()->click();
    EXPECT_TRUE(said.empty());
    window->liveModes().currentLocationIsAvailable(NAN, NAN, NAN, NAN, 0, true, QStringLiteral("No fix in time."));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].title, QStringLiteral("Gps Error"));
    EXPECT_TRUE(window->myLocationStatus()->isHidden());
    window->clearAction();
    EXPECT_TRUE(window->clearControl()->isHidden());

    // Route assistance: a second start changes nothing; while it runs both
    // menus offer to stop it, first.
    RouteAugmentedWithAssistanceSharedPtr route = makeRouteAugmentedWithAssistance();
    route->editableRoute().appendPoint(10.30, 54.50);
    route->editableRoute().appendPoint(10.31, 54.52);
    window->liveModes().startRouteAssistance(route);
    ASSERT_TRUE(manager.isRouteAssistanceOn());
    RouteAssistanceService* service = manager.routeAssistanceService();
    window->liveModes().startRouteAssistance(makeRouteAugmentedWithAssistance());
    EXPECT_EQ(manager.routeAssistanceService(), service);
    window->liveModes().setUpTrackingStatusLabel(true, true);
    EXPECT_EQ(window->trackingStatus()->text(), QStringLiteral("ASSIST"));
    menus.clear();
    EXPECT_TRUE(window->menus().showContextMenu(QPoint(100, 100)));
    window->toolButton(5)->click();
    ASSERT_EQ(menus.size(), 2u);
    for (const QStringList& menu : menus) {
        ASSERT_GE(menu.size(), 2);
        EXPECT_EQ(menu[0], QStringLiteral("Stop Route Assistance"));
        EXPECT_EQ(menu[1], QStringLiteral("-"));
    }
    window->liveModes().stopRouteAssistance();
    EXPECT_FALSE(manager.isRouteAssistanceOn());
    EXPECT_FALSE(window->liveModes().isRealtimeModeSetUp());

    // A fatal GPS error stops every mode and then says why.
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(manager.isFollowing());
    said.clear();
    window->liveModes().fatalGpsError(QStringLiteral("The GPS went away."));
    EXPECT_FALSE(manager.isFollowing());
    EXPECT_FALSE(window->liveModes().isRealtimeModeSetUp());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].title, QStringLiteral("Error"));
    EXPECT_EQ(said[0].text, QStringLiteral("The GPS went away."));
}

TEST_F(MainWindowTest, ShutdownSavesTheViewAndTheOpenSegmentAndStopsTheReaders) {
    start();
    const int port = qovtest::freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    AppOptions::instance().setGpsConnection(2, QString(), port);
    TrackManager& manager = TrackManager::instance();
    window->liveModes().recordActionBody(false);
    ASSERT_TRUE(manager.isRecording());
    ASSERT_GT(nmea::NmeaServiceRegistry::instance().size(), 0u);
    TrackEntrySharedPtr entry = manager.recordingEntry();
    ASSERT_TRUE(entry);
    const auto filesOf = [&] {
        QStringList files;
        QDirIterator it(entry->path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        return files;
    };
    const int filesBefore = filesOf().size();
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 5; ++i) manager.onLocation(10.30 + i * 0.001, 54.50, 0, 2.0, now + i * 1000);
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(54.52, 10.31), 12.75);

    window.reset(); // no close event: the destructor still keeps the view
    EXPECT_FALSE(manager.isRecording());
    EXPECT_EQ(nmea::NmeaServiceRegistry::instance().size(), 0u);
    EXPECT_GT(filesOf().size(), filesBefore);
    QFile saved(AppOptions::instance().mapStatePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.contains("z=\"12.75\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("lat=\"54.52\"")) << text.toStdString();
}

// A storage root on a full or read-only disk is said at start; a recorded
// segment that cannot be written is said once until one is written again.
TEST_F(MainWindowTest, AFullOrReadOnlyStorageIsSaidAtStartAndAFailedSegmentOnce) {
    qovtest::SmallDisk disk(8192);
    if (!disk.ok()) GTEST_SKIP() << disk.skipReason;
    resetDeviceContextForTesting();
    qputenv("QOV_STORAGE_ROOT", (disk.path() + "/root").toUtf8());
    start(); // a first start that can write
    // Nothing but the shipped tide database, which needs more than this
    // disk holds, is said.
    ASSERT_TRUE(waitFor([this] { return !said.empty(); }, 5000));
    ASSERT_EQ(said.size(), 1u) << said.back().text.toStdString();
    EXPECT_EQ(said.front().title, "Tides");
    EXPECT_TRUE(said.front().text.startsWith("The tide database was not installed: ")) << said.front().text.toStdString();
    struct Case {
        const char* name;
        bool readOnly;
        const char* words;
    };
    for (const Case& c : {Case{"full", false, "is full"}, Case{"read-only", true, "is read-only"}}) {
        SCOPED_TRACE(c.name);
        window.reset();
        said.clear();
        if (c.readOnly) {
            ASSERT_TRUE(disk.setReadOnly(true));
        } else {
            disk.fill();
        }
        resetDeviceContextForTesting();
        start();
        ASSERT_TRUE(waitFor([this] { return !said.empty(); }, 5000));
        EXPECT_EQ(said.front().title, "Storage");
        EXPECT_TRUE(said.front().text.contains(c.words)) << said.front().text.toStdString();
        EXPECT_TRUE(said.front().isError);
        if (c.readOnly) {
            ASSERT_TRUE(disk.setReadOnly(false));
        } else {
            disk.free();
        }
    }
    said.clear();
    SaveTrackInBackground& saver = TrackManager::instance().saver();
    const QString full = "The disk is full: /x/1.trk could not be saved.";
    for (bool ok : {false, false, true, false}) emit saver.trackSaved(ok, ok ? QString() : full);
    runPending();
    ASSERT_EQ(said.size(), 2u) << "once, and again after a segment was written";
    EXPECT_EQ(said[0].title, "Record Error");
    EXPECT_EQ(said[0].text, full + " The track is kept in memory and saved as soon as it can be written.");
    window.reset();
}

// A first start on a nearly full disk: the storage can still be written, so
// nothing says the disk is full, but the shipped tide database and demo
// chart do not fit; each install that failed is said, not only logged.
TEST_F(MainWindowTest, AFirstStartOnANearlyFullDiskSaysWhatWasNotInstalled) {
    qovtest::SmallDisk disk(4096);
    if (!disk.ok()) GTEST_SKIP() << disk.skipReason;
    resetDeviceContextForTesting();
    qputenv("QOV_STORAGE_ROOT", (disk.path() + "/root").toUtf8());
    disk.fill(256 * 1024);
    start();
    auto saidWith = [this](const char* title, const char* words) {
        return std::count_if(said.begin(), said.end(), [&](const auto& s) {
            return s.title == QLatin1String(title) && s.isError && s.text.startsWith(QLatin1String(words));
        });
    };
    ASSERT_TRUE(waitFor([&] {
        return saidWith("Tides", "The tide database was not installed: ") > 0 &&
               saidWith("Chart Store", "The demo chart was not installed: ") > 0;
    }, 10000)) << (said.empty() ? std::string("nothing said") : said.front().text.toStdString());
    EXPECT_EQ(saidWith("Tides", "The tide database was not installed: "), 1);
    EXPECT_EQ(saidWith("Chart Store", "The demo chart was not installed: "), 1);
    const auto chart = std::find_if(said.begin(), said.end(), [](const auto& s) { return s.title == "Chart Store"; });
    ASSERT_NE(chart, said.end());
    EXPECT_TRUE(chart->text.contains(QLatin1String("not enough free disk space"))) << chart->text.toStdString();
    EXPECT_EQ(saidWith("Storage", ""), 0) << "a disk with room for small files is not said to be full";
    EXPECT_FALSE(QFileInfo::exists(AppOptions::instance().tideDbPath()));
    window.reset();
    disk.free();
}

// With the clock past the shipped model's validity (2038 against 2030.0) the
// course is not shown as magnetic: it reads true, marked " T", and the
// refresh of the model is offered once. A clock before the model's epoch (one
// never set reads 1970) reads true as well, and magnetic again once set right.
TEST_F(MainWindowTest, AnExpiredMagneticModelShowsTheCourseTrueAndOffersItsRefreshOnce) {
    const std::time_t y2038 = 2145916800; // 2038-01-01 00:00 UTC
    start([&] {
        weather::setGeomagneticClock([y2038] { return y2038; });
        weather::resetSharedGeomagneticField();
        AppOptions::instance().setShowMagneticBearing(true);
    });
    ASSERT_TRUE(waitFor([this] { return asked.contains(QStringLiteral("Magnetic Model Expired")); }, 10000))
        << asked.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(asked.count(QStringLiteral("Magnetic Model Expired")), 1);
    EXPECT_FALSE(window->chartScreens().promptToDownloadIfNecessary()); // made once per window
    EXPECT_EQ(asked.count(QStringLiteral("Magnetic Model Expired")), 1);
    window->liveModes().recordActionBody(false);
    const QString unit = AppOptions::instance().speedUnitLabel();
    const QString speed = AppOptions::instance().formatSpeedValue(5.0);
    const struct {
        const char* what;
        std::time_t now;
        QString shown; // empty: magnetic, marked " M", not the true value
    } cases[] = {
        {"2038", y2038, QStringLiteral("45.68\u00b0 T, ") + speed + QStringLiteral(" ") + unit},
        {"2100", 4102444800, QStringLiteral("45.68\u00b0 T, ") + speed + QStringLiteral(" ") + unit},
        {"2027, inside the validity", 1798761600, QString()},
        {"1970, a clock never set", 0, QStringLiteral("45.68\u00b0 T, ") + speed + QStringLiteral(" ") + unit},
        {"2027 again, the clock set right", 1798761600, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::time_t now = c.now;
        weather::setGeomagneticClock([now] { return now; });
        window->liveModes().setSpeedFeedbackView(5.0, 45.678, true, 54.5, 10.3);
        const QString text = window->speedReadout()->text();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(text.contains(QStringLiteral("\u00b0 M, "))) << text.toStdString();
            EXPECT_FALSE(text.startsWith(QStringLiteral("45.68"))) << text.toStdString();
        } else {
            EXPECT_EQ(text, c.shown);
        }
    }
    weather::setGeomagneticClock([y2038] { return y2038; });
    window->liveModes().setSpeedFeedbackView(5.0, 45.678, true, 54.5, 10.3);
    runPending();
    QLabel* readout = window->speedReadout();
    ASSERT_FALSE(readout->isHidden());
    // The read-out's text is drawn: some pixel of its box differs from its
    // background at the left end.
    EXPECT_GT(savedInkInBox(*window, readout->geometry(), "shell_window_expired_magnetic_course_true.png"), 20);
    window->liveModes().recordActionBody(false);
    AppOptions::instance().setShowMagneticBearing(false);
    weather::setGeomagneticClock({});
    weather::resetSharedGeomagneticField();
    window.reset();
}

// Near the magnetic poles and at the geographic north pole the horizontal
// field is too weak for a compass: the course reads true, marked " T",
// rather than turned by a declination that swings with every mile. Across
// 180 degrees it stays magnetic.
TEST_F(MainWindowTest, WhereTheFieldIsTooWeakToSteerByTheCourseReadsTrue) {
    const std::time_t y2027 = 1798761600; // 2027-01-01 00:00 UTC
    start([&] {
        weather::setGeomagneticClock([y2027] { return y2027; });
        weather::resetSharedGeomagneticField();
        AppOptions::instance().setShowMagneticBearing(true);
    });
    const QString tail = QStringLiteral(", ") + AppOptions::instance().formatSpeedValue(5.0) + QStringLiteral(" ") +
                         AppOptions::instance().speedUnitLabel();
    const struct {
        const char* what;
        double lat, lon;
        QString shown; // empty: magnetic, marked " M", not the true value
    } cases[] = {
        {"north magnetic pole", 86, 140, QStringLiteral("45.68\u00b0 T") + tail},
        {"north pole", 89.95, -179.99, QStringLiteral("45.68\u00b0 T") + tail},
        {"south magnetic pole", -64, 136, QStringLiteral("45.68\u00b0 T") + tail},
        {"Aleutians at 180", 52, 180, QString()},
        {"Fiji across 180", -17, -179.9, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->liveModes().setSpeedFeedbackView(5.0, 45.678, true, c.lat, c.lon);
        const QString text = window->speedReadout()->text();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(text.contains(QStringLiteral("\u00b0 M, "))) << text.toStdString();
            EXPECT_FALSE(text.startsWith(QStringLiteral("45.68"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("nan")) || text.startsWith(QStringLiteral("-")))
                << text.toStdString();
        } else {
            EXPECT_EQ(text, c.shown);
        }
    }
    window->liveModes().setSpeedFeedbackView(5.0, 45.678, true, 86, 140);
    runPending();
    QLabel* readout = window->speedReadout();
    ASSERT_FALSE(readout->isHidden());
    // The read-out's text is drawn inside its box.
    EXPECT_GT(savedInkInBox(*window, readout->geometry(), "shell_window_weak_field_course_true.png"), 20);
    AppOptions::instance().setShowMagneticBearing(false);
    weather::setGeomagneticClock({});
    weather::resetSharedGeomagneticField();
    window.reset();
}

// A storage folder that cannot be made (QOV_STORAGE_ROOT below a file, or a
// home folder that cannot be written): the storage message comes alone,
// names the folder tried and the remedy, and nothing that could not be saved
// is offered; no folder is made at the file system's root.
TEST_F(MainWindowTest, AStorageFolderThatCannotBeMadeIsSaidAloneWithTheFolderAndTheRemedy) {
    QFile blocker(dir.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray home = qgetenv("HOME"), dataHome = qgetenv("XDG_DATA_HOME");
    const struct {
        const char* what;
        QString storageRoot, home, tried;
    } cases[] = {
        {"QOV_STORAGE_ROOT", blocker.fileName() + QStringLiteral("/root"), QString::fromLocal8Bit(home),
         blocker.fileName() + QStringLiteral("/root")},
        {"home", QString(), blocker.fileName() + QStringLiteral("/home"),
         blocker.fileName() + QStringLiteral("/home/.harborvault_")},
    };
    const bool rootFolderBefore = QFileInfo::exists(QStringLiteral("/mgldir"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window.reset();
        said.clear();
        asked.clear();
        resetDeviceContextForTesting();
        if (c.storageRoot.isEmpty()) qunsetenv("QOV_STORAGE_ROOT");
        else qputenv("QOV_STORAGE_ROOT", c.storageRoot.toLocal8Bit());
        qputenv("HOME", c.home.toLocal8Bit());
        qunsetenv("XDG_DATA_HOME");
        start({}, false);
        ASSERT_TRUE(waitFor([this] { return !said.empty(); }, 10000));
        window->chartScreens().promptToDownloadIfNecessary(); // the offer, whether or not it ran yet
        runPending();
        EXPECT_TRUE(asked.isEmpty()) << asked.join(QStringLiteral("; ")).toStdString();
        ASSERT_EQ(said.size(), 1u) << said.back().title.toStdString() << ": " << said.back().text.toStdString();
        EXPECT_EQ(said.front().title, QStringLiteral("Storage"));
        EXPECT_TRUE(said.front().isError);
        EXPECT_EQ(said.front().text,
                  QStringLiteral("No storage folder could be set up (tried %1): nothing can be saved. Set "
                                 "QOV_STORAGE_ROOT to a writable folder, or start with a writable home folder.")
                      .arg(c.tried));
        EXPECT_TRUE(AppOptions::instance().topDirForFiles().isEmpty());
        EXPECT_TRUE(AppOptions::instance().optionsFilePath().isEmpty());
        EXPECT_EQ(rootFolderBefore, QFileInfo::exists(QStringLiteral("/mgldir")));
    }
    window.reset();
    if (home.isEmpty()) qunsetenv("HOME");
    else qputenv("HOME", home);
    if (!dataHome.isEmpty()) qputenv("XDG_DATA_HOME", dataHome);
}

// Settings saved on a full disk: the box says so in words, with a blank
// after its first sentence, and the dialog stays open for another try.
TEST_F(MainWindowTest, SettingsSavedOnAFullDiskSayWhy) {
    qovtest::SmallDisk disk(8192);
    if (!disk.ok()) GTEST_SKIP() << disk.skipReason;
    resetDeviceContextForTesting();
    qputenv("QOV_STORAGE_ROOT", (disk.path() + "/root").toUtf8());
    start();
    said.clear();
    chooseNext(QStringLiteral("Settings"));
    window->toolButton(5)->click();
    OptionsDialog* dialog = window->findChild<OptionsDialog*>();
    ASSERT_TRUE(dialog);
    QStringList boxes; // the dialog's own error box, answered at once
    dialog->errorReporter = [&boxes](QWidget*, const QString& message) { boxes << message; };
    dialog->checkBox(QStringLiteral("Display Zoom Controls"))->setChecked(true);
    disk.fill();
    EXPECT_FALSE(dialog->applyAndClose());
    disk.free();
    ASSERT_EQ(boxes.size(), 1);
    const QString text = boxes.front();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The settings could not be saved. Error writing file: "))) << text.toStdString();
    // The settings file is a few KiB: said as such, never as an MB.
    EXPECT_TRUE(text.contains(QRegularExpression(
        QStringLiteral(" \\(not enough free disk space: [1-9][0-9]* (bytes|KiB) needed, 0 bytes free\\)"))))
        << text.toStdString();
    EXPECT_TRUE(dialog->isVisible());
    AppOptions::instance().setShowZoomControls(false);
    window.reset();
}

// A menu switch that is a setting ("Disable Fishing AI") takes effect at
// once; an options file that cannot be written (a folder stands at its
// path) is said, not passed over.
TEST_F(MainWindowTest, AMenuSwitchWhoseSettingCannotBeWrittenSaysSo) {
    start();
    const QString path = AppOptions::instance().optionsFilePath();
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    said.clear();
    chooseNext(QStringLiteral("Disable Fishing AI"));
    window->toolButton(5)->click();
    EXPECT_TRUE(AppOptions::instance().fishingAiDisabled());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].isError);
    EXPECT_TRUE(said[0].text.startsWith(QStringLiteral("The settings could not be saved. "))) << said[0].text.toStdString();

    ASSERT_TRUE(QDir(path).removeRecursively());
    chooseNext(QStringLiteral("Enable Fishing AI"));
    window->toolButton(5)->click();
    EXPECT_FALSE(AppOptions::instance().fishingAiDisabled());
    EXPECT_EQ(said.size(), 1u);
    EXPECT_TRUE(QFileInfo(path).isFile());
}

TEST_F(MainWindowTest, TheSettingsDialogFromTheMoreMenuRebuildsTheMapAndShowsTheZoomControls) {
    start();
    int reloads = 0;
    QObject::connect(window.get(), &MapViewLayout::onStyleReloaded, [&reloads] { ++reloads; });
    chooseNext(QStringLiteral("Settings"));
    window->toolButton(5)->click();
    OptionsDialog* dialog = window->findChild<OptionsDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(dialog->checkBox(QStringLiteral("Display Zoom Controls")));
    dialog->checkBox(QStringLiteral("Display Zoom Controls"))->setChecked(true);
    dialog->metricCombo()->setCurrentIndex(AppOptions::instance().distanceUnit() == 0 ? 1 : 0);
    ASSERT_TRUE(dialog->applyAndClose());
    EXPECT_EQ(reloads, 1); // the distance unit needs the map rebuilt
    EXPECT_FALSE(window->mapWidget()->zoomInButton->isHidden());
    runPending();
    EXPECT_EQ(window->mapWidget()->zoomInButton->geometry(), corners(755, 50, 794, 89));
    AppOptions::instance().setShowZoomControls(false);
}

namespace {

class CountingListener : public QovMapWidgetListener {
public:
    void onStyleFinishedLoading() override { ++loads; }
    int loads = 0;
};

} // namespace

TEST_F(MainWindowTest, TheEmbeddedWidgetIsTheBaseMapOnlyWindowAndTellsItsHostOfEachStyle) {
    CountingListener host;
    std::unique_ptr<QovMapWidget> widget(QovMapWidget::createQovMapWidget(&host, QString()));
    ASSERT_TRUE(widget);
    auto* embedded = dynamic_cast<MapViewLayout*>(widget.get());
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->mode(), BaseMapOnlyMode);
    embedded->resize(800, 600);
    embedded->show();
    ASSERT_TRUE(waitFor([&] { return embedded->downloadGridButton() != nullptr; }, 20000));
    ASSERT_TRUE(waitFor([&] { return host.loads >= 1; }, 30000));
    runPending();
    EXPECT_TRUE(embedded->downloadGridButton()->isHidden());
    EXPECT_TRUE(embedded->myLocationControl()->isHidden());
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(embedded->toolButton(i)->isHidden()) << i;
    EXPECT_TRUE(embedded->mapWidget()->compassButton->isHidden());

    // Pausing stops drawing; resuming looks at the base-map choice again.
    embedded->pause();
    EXPECT_TRUE(embedded->mapWidget()->paused);
    navgl::setEnableForeignBaseMap(true);
    embedded->resume();
    EXPECT_FALSE(embedded->mapWidget()->paused);
    EXPECT_FALSE(navgl::isForeignBaseMapEnabled()); // the built-in base map is in use
    const int before = host.loads;
    embedded->restartMap();
    ASSERT_TRUE(waitFor([&] { return host.loads > before; }, 30000));
}

// A host's JSON that names a member twice is refused as JSON that does not
// read; the same source named once is added.
TEST_F(MainWindowTest, TheEmbeddedWidgetRefusesJsonThatNamesAMemberTwice) {
    CountingListener host;
    std::unique_ptr<QovMapWidget> widget(QovMapWidget::createQovMapWidget(&host, QString()));
    ASSERT_TRUE(widget);
    auto* embedded = dynamic_cast<MapViewLayout*>(widget.get());
    ASSERT_TRUE(embedded);
    embedded->resize(800, 600);
    embedded->show();
    ASSERT_TRUE(waitFor([&] { return host.loads >= 1; }, 30000));
    runPending();
    widget->addSource(
        R"({"id": "twice", "type": "geojson", "data": {"type": "Point", "type": "Point", "coordinates": [1, 2]}})");
    widget->addSource(R"({"id": "once", "type": "geojson", "data": {"type": "Point", "coordinates": [1, 2]}})");
    QNavMap* map = embedded->mapWidget()->map;
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->sourceExists("twice"));
    EXPECT_TRUE(map->sourceExists("once"));
}

// The embedded widget's settings object restarts the map through the window
// when a change needs it, and not when nothing changed.
TEST_F(MainWindowTest, TheEmbeddedWidgetsSettingsRestartTheMapOnlyForAChangeThatNeedsIt) {
    CountingListener host;
    std::unique_ptr<QovMapWidget> widget(QovMapWidget::createQovMapWidget(&host, QString()));
    ASSERT_TRUE(widget);
    auto* embedded = dynamic_cast<MapViewLayout*>(widget.get());
    ASSERT_TRUE(embedded);
    int reloads = 0;
    QObject::connect(embedded, &MapViewLayout::onStyleReloaded, [&reloads] { ++reloads; });
    embedded->resize(800, 600);
    embedded->show();
    ASSERT_TRUE(waitFor([&] { return host.loads >= 1; }, 30000));
    runPending();
    AppOptions::instance().setDepthUnit(0); // feet

    const int atStart = reloads;
    std::unique_ptr<QovMapWidgetOpts> same = embedded->getQovMapWidgetOpts();
    ASSERT_TRUE(same);
    same->setDepthUnit(QStringLiteral("feet"));
    same->apply();
    EXPECT_EQ(reloads, atStart);

    const int loadsBefore = host.loads;
    std::unique_ptr<QovMapWidgetOpts> fathoms = embedded->getQovMapWidgetOpts();
    fathoms->setDepthUnit(QStringLiteral("fathom"));
    fathoms->apply();
    EXPECT_EQ(AppOptions::instance().depthUnit(), 2);
    EXPECT_EQ(reloads, atStart + 1);
    EXPECT_TRUE(waitFor([&] { return host.loads > loadsBefore; }, 30000));
}

TEST_F(MainWindowTest, TidesSwitchOnAtOnceWhenTheirDatabaseIsThereAndOffAgain) {
    ASSERT_TRUE(prepareDeviceContext(root));
    const QString db = AppOptions::instance().tideDbPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(db).absolutePath()));
    {
        // A database of the tide tables' kind, with no station: the start
        // finds nothing to say of it.
        QSqlDatabase tides = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tides"));
        tides.setDatabaseName(db);
        ASSERT_TRUE(tides.open());
        QSqlQuery q(tides);
        for (const char* table : {"stations", "constituents", "constants"})
            ASSERT_TRUE(q.exec(QStringLiteral("create table %1 (id integer)").arg(QLatin1String(table))));
        tides.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tides"));
    start();
    int reloads = 0;
    QObject::connect(window.get(), &MapViewLayout::onStyleReloaded, [&reloads] { ++reloads; });
    const auto tideSourceDisabled = [] {
        for (const auto& update : *navgl::getParsedSourceUpdates())
            if (update.sourceID == "qovweather") return update.disabled;
        return false;
    };
    EXPECT_TRUE(tideSourceDisabled());

    chooseNext(QStringLiteral("Enable"));
    window->toolButton(5)->click();
    EXPECT_TRUE(AppOptions::instance().tideCurrentsEnabled());
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(tideSourceDisabled());
    EXPECT_TRUE(said.empty());

    chooseNext(QStringLiteral("Disable"));
    window->toolButton(5)->click();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_TRUE(menus[1].contains(QStringLiteral("Tide && Currents>Disable|-|Favorite Stations")));
    EXPECT_FALSE(AppOptions::instance().tideCurrentsEnabled());
    EXPECT_EQ(reloads, 2);
    EXPECT_TRUE(tideSourceDisabled());
}

TEST_F(MainWindowTest, TheAssetsFolderIsTheEnvironmentsOrBesideTheProgram) {
    const struct {
        const char* value; // null: unset
        QString expected;
    } cases[] = {
        {nullptr, QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources")},
        {"", QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources")},
        {QOV_SOURCE_DIR "/assets", kAssets},
    };
    for (const auto& c : cases) {
        if (c.value) qputenv("QOV_APP_ASSETS_DIR", QByteArray(c.value));
        else qunsetenv("QOV_APP_ASSETS_DIR");
        QNavMapSettings settings;
        MapViewLayout made(settings, nullptr, FullApplicationMode);
        EXPECT_EQ(settings.assetPath(), c.expected) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(made.windowTitle(), QStringLiteral("Seabrim"));
        EXPECT_EQ(getMapViewLayoutInstance(), &made);
    }
}

namespace {

void closeShown(const QString& title) {
    while (QWidget* widget = shownWindow(title)) {
        widget->close();
        runPending();
    }
}

// Answers the modal dialogs that open while it lives, but those titled as
// one to leave: keeps their titles and rejects them.
class ModalCloser {
public:
    explicit ModalCloser(const QString& leave = QString()) {
        QObject::connect(&timer, &QTimer::timeout, [this, leave] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A store job's busy dialog comes and goes on its own; cancelling
            // it would cancel the job under test.
            if (dialog && dialog->windowTitle() != leave && !qobject_cast<QProgressDialog*>(dialog)) {
                titles << dialog->windowTitle();
                dialog->reject();
            }
        });
        timer.start(50);
    }
    QStringList titles;

private:
    QTimer timer;
};

// Reads each message box as it shows ("title: text"), pictures it under
// `png` when one is named, and accepts it.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(const char* png = nullptr) {
        QObject::connect(&timer, &QTimer::timeout, [this, png] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
            if (png) {
                const QImage shot = navgl::util::convertedOnThisThread(box->grab().toImage(), QImage::Format_RGBA8888);
                EXPECT_TRUE(qovtest::writePng(qovtest::outputPath(png), shot.width(), shot.height(), shot.constBits()));
            }
            box->accept();
        });
        timer.start(20);
    }
    QStringList boxes;

private:
    QTimer timer;
};

void saveWindow(MapViewLayout& window, const char* name) {
    const QImage frame = navgl::util::convertedOnThisThread(window.grab().toImage(), QImage::Format_RGBA8888);
    EXPECT_TRUE(qovtest::writePng(qovtest::outputPath(name), frame.width(), frame.height(), frame.constBits()));
}

void tapAt(QWidget* widget, const QPoint& at) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at, 20);
    runPending();
}

} // namespace

TEST_F(MainWindowTest, TheMenuEntriesOpenTheScreensTheyName) {
    start();
    // "Routes" opens the route manager over the window.
    window->toolButton(2)->click();
    ASSERT_TRUE(waitFor([] { return shownWindow(QStringLiteral("Route Manager")) != nullptr; }, 5000));
    saveWindow(*window, "shell_window_route_manager.png");
    closeShown(QStringLiteral("Route Manager"));

    // "Search Charts" asks for the text to search for; cancelling searches nothing.
    {
        ModalCloser closer;
        chooseNext(QStringLiteral("Search Charts"));
        window->toolButton(5)->click();
        ASSERT_TRUE(waitFor([&] { return !closer.titles.isEmpty(); }, 5000));
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Search Marine Charts")});
    }
    window->menuRunner = [this](QMenu& menu, const QPoint&) { menus.push_back(describe(menu)); };

    // While recording, both menus start with "Current Stats", which opens
    // the statistics of the track being recorded.
    const int port = qovtest::freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    AppOptions::instance().setGpsConnection(2, QString(), port);
    TrackManager& manager = TrackManager::instance();
    window->liveModes().recordActionBody(false);
    ASSERT_TRUE(manager.isRecording());
    menus.clear();
    EXPECT_TRUE(window->menus().showContextMenu(QPoint(100, 100)));
    window->toolButton(5)->click();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0], (QStringList{"Current Stats", "-", "Object Query", "-",
                                     "New WayPoint>Under Pointer|-|Enter Lat Lon Manually|-|Current Location via GPS"}));
    EXPECT_EQ(menus[1].mid(0, 2), (QStringList{"Current Stats", "-"}));
    {
        ModalCloser closer(QStringLiteral("Stats/Summary")); // a box about the empty track, should one come
        chooseNext(QStringLiteral("Current Stats"));
        window->toolButton(5)->click();
        ASSERT_TRUE(waitFor([&] { return shownWindow(QStringLiteral("Stats/Summary")) || !closer.titles.isEmpty(); },
                            10000));
        EXPECT_NE(shownWindow(QStringLiteral("Stats/Summary")), nullptr) << closer.titles.join(',').toStdString();
        saveWindow(*window, "shell_window_current_stats.png");
        closeShown(QStringLiteral("Stats/Summary"));
    }
    window->liveModes().recordActionBody(false);
    EXPECT_FALSE(manager.isRecording());
}

namespace {

// Takes the addresses the program hands the desktop to open, in place of
// the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// "Help/About Us" from the More menu: a click on a link of the page opens
// its address in the desktop's browser.
TEST_F(MainWindowTest, TheAboutPagesLinksOpenInTheBrowser) {
    start();
    UrlCatcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    chooseNext(QStringLiteral("Help/About Us"));
    window->toolButton(5)->click();
    auto* about = dynamic_cast<AboutDialog*>(shownWindow(QStringLiteral("Seabrim Help/About Us")));
    ASSERT_NE(about, nullptr);
    QTextBrowser* page = about->textView();
    const struct {
        const char* text;
        const char* url;
    } links[] = {
        {"our help page", "https://seabrim.example.org/help"},
        {"here to update/view", "https://seabrim.example.org/app"},
        {"terms of use", "https://seabrim.example.org/terms"},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.text);
        const QTextCursor found = page->document()->find(QString::fromLatin1(link.text));
        ASSERT_FALSE(found.isNull());
        QTextCursor middle(page->document());
        middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
        page->setTextCursor(middle);
        page->ensureCursorVisible();
        const int before = browser.urls.size();
        QTest::mouseClick(page->viewport(), Qt::LeftButton, Qt::NoModifier, page->cursorRect(middle).center());
        ASSERT_TRUE(waitFor([&] { return browser.urls.size() > before; }, 5000));
        EXPECT_EQ(browser.urls.last(), QUrl(QString::fromLatin1(link.url)));
    }
    saveWindow(*window, "shell_window_about_page.png");
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    closeShown(QStringLiteral("Seabrim Help/About Us"));
}

// "Enter Lat Lon Manually" on a computer that writes decimal commas: a
// latitude typed with a comma is refused with the way to type it and the
// entry stays as typed; typed with a point, the waypoint is saved.
TEST_F(MainWindowTest, AWaypointTypedWithADecimalCommaIsRefusedWithTheWayToTypeIt) {
    qovtest::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.missing();
    start();
    chooseNext(QStringLiteral("Enter Lat Lon Manually"));
    window->toolButton(5)->click();
    QPointer<PoiInfoEntry> entry = window->findChild<PoiInfoEntry*>();
    ASSERT_FALSE(entry.isNull());
    ASSERT_TRUE(waitFor([&] { return entry->isVisible(); }, 5000));
    entry->coordinateTypeBox()->setCurrentIndex(0);
    entry->latitudeRow()->degrees->setText(QStringLiteral("54,3"));
    entry->longitudeRow()->degrees->setText(QStringLiteral("10.15"));
    entry->nameEdit()->setText(QStringLiteral("Kiel"));

    // The refusal is a modal box: read, pictured and closed as it shows.
    MessageBoxAnswerer answer("shell_window_waypoint_decimal_comma_refused.png");
    QStringList& boxes = answer.boxes;
    QPushButton* save = qovtest::buttonWithText(entry, QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    save->click();
    ASSERT_TRUE(waitFor([&] { return !boxes.isEmpty(); }, 5000));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Error Parsing Coordinates: Error Parsing Degree:stringToDouble parse "
                                                "error:54,3 Type a point, not a comma: 54.3.")});
    ASSERT_FALSE(entry.isNull());
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->latitudeRow()->degrees->text(), QStringLiteral("54,3"));

    entry->latitudeRow()->degrees->setText(QStringLiteral("54.3"));
    save->click();
    EXPECT_TRUE(qovtest::waitForDestroyed(entry.data(), 5000));
    EXPECT_EQ(boxes.size(), 1);
}

// "Enter Lat Lon Manually" with the digits of the person's own script
// (Arabic-Indic, Persian, the full-width ones of an East Asian input method):
// the waypoint is saved where the digits say, and its call-out stands over
// that point of the chart. The Settings read such a radius as well.
TEST_F(MainWindowTest, AWaypointTypedInTheDigitsOfAnyScriptIsSavedWhereTheySay) {
    start();
    const struct {
        const char* name;
        int type; // 0 degrees, 2 degrees and minutes
        QString latitude[2], longitude[2];
    } rows[] = {
        {"arabic-indic-and-persian", 0,
         {QString::fromUtf8("\u0665\u0664\u066B\u0665"), QString()},
         {QString::fromUtf8("\u06F1\u06F0\u066B\u06F3"), QString()}},
        {"full-width", 2,
         {QString::fromUtf8("\uFF15\uFF14"), QString::fromUtf8("\uFF13\uFF10")},
         {QString::fromUtf8("\uFF11\uFF10"), QString::fromUtf8("\uFF11\uFF18\uFF0E\uFF10")}},
    };
    // A refusal is a modal box: read and closed as it shows.
    MessageBoxAnswerer answer;
    QStringList& boxes = answer.boxes;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        chooseNext(QStringLiteral("Enter Lat Lon Manually"));
        window->toolButton(5)->click();
        QPointer<PoiInfoEntry> entry = window->findChild<PoiInfoEntry*>();
        ASSERT_FALSE(entry.isNull());
        ASSERT_TRUE(waitFor([&] { return entry->isVisible(); }, 5000));
        entry->coordinateTypeBox()->setCurrentIndex(row.type);
        entry->latitudeRow()->degrees->setText(row.latitude[0]);
        entry->latitudeRow()->minutes->setText(row.latitude[1]);
        entry->longitudeRow()->degrees->setText(row.longitude[0]);
        entry->longitudeRow()->minutes->setText(row.longitude[1]);
        entry->latitudeRow()->first->setChecked(true);  // north
        entry->longitudeRow()->first->setChecked(true); // east
        entry->nameEdit()->setText(QStringLiteral("Kiel"));
        QPushButton* save = qovtest::buttonWithText(entry, QStringLiteral("Save"));
        ASSERT_NE(save, nullptr);
        save->click();
        ASSERT_TRUE(qovtest::waitForDestroyed(entry.data(), 5000)) << boxes.join('\n').toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

        // The call-out of the new waypoint stands over 54.5 N 10.3 E: its
        // box (40 pixels of offset and 10 of pointer above the point) is
        // drawn there, as the call-out of a waypoint placed there is.
        ASSERT_TRUE(waitFor([this] { return window->trackScreens().getWayPointsOverlay() != nullptr; }, 10000));
        BubbleView* bubble = window->trackScreens().getWayPointsOverlay()->bubble()->view();
        ASSERT_TRUE(waitFor([&] { return bubble->isVisible() && window->mapWidget()->map->isFullyLoaded(); }, 10000));
        EXPECT_TRUE(bubble->text().startsWith(QStringLiteral("Kiel"))) << bubble->text().toStdString();
        const auto boxPixel = [&] {
            const QPoint p = pixelOf(10.3, 54.5);
            return window->grab().toImage().pixel(p.x(), p.y() - 56) | 0xFF000000u;
        };
        EXPECT_TRUE(waitFor([&] { return boxPixel() == 0xFFE0FFFFu; }, 5000))
            << "the call-out is not over 54.5 N 10.3 E: " << std::hex << boxPixel();
        qovtest::savePng(window->grab().toImage(), std::string("waypoint-typed-in-") + row.name + "-digits.png");
        window->trackScreens().clearWayPointsOverlay();
    }

    ASSERT_TRUE(saveSettings([](OptionsDialog& dialog) {
        dialog.anchorRadiusEntry()->lineEdit()->setText(QString::fromUtf8("\u06F1\u06F2\u06F0")); // Persian 120
    }));
    EXPECT_EQ(AppOptions::instance().anchorAlarmRadius(), 120.0);
}

// A waypoint typed at the pole with the map zoomed out: the map stops at the
// chart's edge, and the new waypoint's call-out, saying where it truly is,
// stands on the screen.
TEST_F(MainWindowTest, AWaypointTypedAtThePoleZoomedOutIsCalledOutOnTheScreen) {
    start();
    window->setZoom(9);
    chooseNext(QStringLiteral("Enter Lat Lon Manually"));
    window->toolButton(5)->click();
    QPointer<PoiInfoEntry> entry = window->findChild<PoiInfoEntry*>();
    ASSERT_FALSE(entry.isNull());
    entry->coordinateTypeBox()->setCurrentIndex(0);
    entry->latitudeRow()->degrees->setText(QStringLiteral("90"));
    entry->longitudeRow()->degrees->setText(QStringLiteral("10"));
    entry->nameEdit()->setText(QStringLiteral("Pole"));
    QPushButton* save = qovtest::buttonWithText(entry, QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    save->click();
    ASSERT_TRUE(waitFor([this] { return window->trackScreens().getWayPointsOverlay() != nullptr; }, 10000));
    BubbleView* view = window->trackScreens().getWayPointsOverlay()->bubble()->view();
    ASSERT_TRUE(view->isVisible());
    EXPECT_TRUE(view->text().startsWith(isolatedText(QStringLiteral("Pole")) +
                                        QStringLiteral(": beyond what the chart shows, at 90")))
        << view->text().toStdString();
    ASSERT_TRUE(waitUntilDrawn());
    // The window's frame with the call-out drawn on it, as the screen shows it.
    QImage shown = navgl::util::convertedOnThisThread(window->grab().toImage(), QImage::Format_RGBA8888);
    {
        QPainter painter(&shown);
        view->render(&painter, view->mapTo(window.get(), QPoint(0, 0)), QRegion(), QWidget::DrawChildren);
    }
    EXPECT_TRUE(qovtest::writePng(qovtest::outputPath("shell_window_waypoint_at_the_pole_zoomed_out.png"),
                                  shown.width(), shown.height(), shown.constBits()));
    const QRect box = view->hitRectangle();
    EXPECT_TRUE(view->rect().contains(box)) << "the call-out's box at " << box.x() << "," << box.y();
    EXPECT_TRUE(said.empty());
}

namespace {

// Where the text's characters at these logical positions stand from the left
// once laid out on one line as a widget of that font and direction draws it.
std::vector<qreal> visualXOf(const QString& text, const QFont& font, Qt::LayoutDirection direction,
                             const std::vector<int>& positions) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1 << 20);
    layout.endLayout();
    std::vector<qreal> xs;
    for (const int at : positions) xs.push_back(line.cursorToX(at));
    return xs;
}

// The text after `name`, in its reading order once laid out: each piece
// (found in turn after the name) left of the next, a piece's first two
// characters left to right.
void expectInOrderAfter(const QString& text, const QString& name, const QFont& font, Qt::LayoutDirection direction,
                        const QStringList& pieces) {
    int from = text.indexOf(name);
    ASSERT_GE(from, 0) << text.toStdString();
    from += name.size();
    std::vector<int> at;
    for (const QString& piece : pieces) {
        from = text.indexOf(piece, from);
        ASSERT_GE(from, 0) << piece.toStdString() << " in " << text.toStdString();
        at.push_back(from);
        at.push_back(from + 1);
    }
    const std::vector<qreal> x = visualXOf(text, font, direction, at);
    for (std::size_t k = 1; k < x.size(); ++k)
        EXPECT_LT(x[k - 1], x[k]) << "piece " << k / 2 << " of " << text.toStdString();
}

} // namespace

// Waypoints beyond the chart named from outside in Hebrew and with a
// right-to-left override they never close: the call-out and the list keep
// the program's words and the position's figures after the name, in their
// reading order.
TEST_F(MainWindowTest, AWaypointNameWrittenRightToLeftLeavesTheWordsAndFiguresAfterItInOrder) {
    start();
    AppOptions::instance().setCoordinateType(0);
    const QString names[] = {QString::fromUtf16(u"Buoy\u202e 7"), QString::fromUtf16(u"\u05de\u05e6\u05d5\u05e3 7"),
                             QString::fromUtf16(u"\u0645\u064a\u0646\u0627\u0621")};
    auto collection = std::make_shared<PoiCollection>();
    for (const QString& name : names) collection->add(std::make_shared<PoiGeneric>(88.0, -40.0, name, ""));
    window->trackScreens().addWayPointsOverlay(collection, WayPointsOverlayArg::SelectFirstWaypoint, nullptr);
    const std::shared_ptr<WayPointsOverlay> overlay = window->trackScreens().getWayPointsOverlay();
    ASSERT_TRUE(overlay);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        if (i > 0) overlay->nextButton()->click();
        ASSERT_EQ(overlay->currentIndex(), i);
        BubbleView* view = overlay->bubble()->view();
        ASSERT_TRUE(view->isVisible());
        expectInOrderAfter(view->text(), names[i], view->QWidget::font(), view->layoutDirection(),
                           {QStringLiteral("beyond"), QStringLiteral("88"), QStringLiteral("-40")});
        if (i == 0) {
            ASSERT_TRUE(waitUntilDrawn());
            QImage shown = navgl::util::convertedOnThisThread(window->grab().toImage(), QImage::Format_RGBA8888);
            {
                QPainter painter(&shown);
                view->render(&painter, view->mapTo(window.get(), QPoint(0, 0)), QRegion(), QWidget::DrawChildren);
            }
            EXPECT_TRUE(qovtest::writePng(qovtest::outputPath("waypoint-callout-name-with-an-open-override.png"),
                                          shown.width(), shown.height(), shown.constBits()));
        }
    }
    overlay->listButton()->click();
    ASSERT_TRUE(waitFor([] { return qovtest::shownWindow(QStringLiteral("Way Points Text List")) != nullptr; }, 5000));
    QWidget* listWindow = qovtest::shownWindow(QStringLiteral("Way Points Text List"));
    auto* list = listWindow->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectInOrderAfter(list->item(i)->text(), names[i], list->font(), list->layoutDirection(),
                           {QStringLiteral("88"), QStringLiteral("-40"), QStringLiteral("beyond")});
    }
    qovtest::savePng(qovtest::rgbaOf(listWindow->grab().toImage()), "waypoint-list-names-written-right-to-left.png");
    listWindow->close();
}

TEST_F(MainWindowTest, TheDownloadButtonOpensTheGridWhoseTapsReachTheMap) {
    start();
    watchStyle();
    QPushButton* download = window->downloadGridButton();
    styleLoaded = false;
    download->click();
    runPending();
    ASSERT_TRUE(window->chartScreens().isDownloadGridOpen());
    // The grid restarts the map with its source.
    ASSERT_TRUE(waitForStyle());
    EXPECT_TRUE(waitFor([this] { return window->isGridSourceEnabled(); }, 10000));
    runPending();
    EXPECT_TRUE(window->isGridSourceEnabled());
    // The hint, or in its place the word that the grid (whose server this
    // test has not) could not be loaded, once that failure is in.
    QLabel* hint = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && (label->text() == QStringLiteral("Tap on the tile to select") ||
                                   label->text() == QStringLiteral("The download grid could not be loaded")))
            hint = label;
    ASSERT_NE(hint, nullptr);
    QPushButton* press = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Press To Download")) press = button;
    ASSERT_NE(press, nullptr);
    EXPECT_FALSE(press->isVisible());

    // A tap goes to the grid, which hands it to the map (the cells come from
    // the grid server, which the test has not: nothing gets selected); no
    // object query opens while the grid is up.
    EXPECT_TRUE(window->chartScreens().handleGridClick(400, 300));
    tapAt(window->mapWidget(), QPoint(400, 300));
    runFor(300); // no query may open within the period
    EXPECT_EQ(shownWindow(QStringLiteral("Object Query Details")), nullptr);
    runPending(); // the grid's cells never all load: the server the test has not
    saveWindow(*window, "shell_window_download_grid.png");
    // The grid's widgets sit over the map.
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.pixelColor(hint->geometry().center() + QPoint(0, hint->height() / 2 - 2)), QColor(Qt::white));

    // The button again closes the grid.
    download->click();
    runPending();
    EXPECT_FALSE(window->chartScreens().isDownloadGridOpen());
    QPointer<QLabel> hintGone(hint);
    EXPECT_TRUE(waitFor(
        [&] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return hintGone.isNull();
        },
        3000));
    EXPECT_FALSE(window->isGridSourceEnabled());
}

TEST_F(MainWindowTest, ATapOrTheContextMenuOnTheDemoChartListsTheDepthArea) {
    start();
    QNavMap* map = window->mapWidget()->map;
    // Open water south of the harbour, away from the channel and the buoys.
    double x = 0, y = 0;
    window->latlonToPixel(10.33, 54.49, x, y);
    const QPoint at{int(x), int(y)};
    ASSERT_TRUE(window->rect().contains(at));
    ASSERT_TRUE(qovtest::waitForChartObjectAt(*map, at, "DEPARE"));

    const auto listedTexts = [](QWidget* dialog) {
        QStringList texts;
        auto* list = dialog->findChild<QListWidget*>();
        for (int i = 0; list && i < list->count(); ++i) texts << list->item(i)->text();
        return texts;
    };
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "tap" : "context menu");
        if (way == 0) {
            tapAt(window->mapWidget(), at);
        } else {
            chooseNext(QStringLiteral("Object Query"));
            EXPECT_TRUE(window->menus().showContextMenu(at));
        }
        ASSERT_TRUE(waitFor([] { return shownWindow(QStringLiteral("Object Query Details")) != nullptr; }, 5000));
        QWidget* dialog = shownWindow(QStringLiteral("Object Query Details"));
        const QStringList texts = listedTexts(dialog);
        EXPECT_FALSE(texts.filter(QStringLiteral("[Depth area]")).isEmpty()) << texts.join('|').toStdString();
        if (way == 0) {
            saveWindow(*window, "shell_window_object_query.png");
            const QImage shot = navgl::util::convertedOnThisThread(dialog->grab().toImage(), QImage::Format_RGBA8888);
            EXPECT_TRUE(qovtest::writePng(qovtest::outputPath("shell_window_object_query_dialog.png"), shot.width(),
                                          shot.height(), shot.constBits()));
        }
        closeShown(QStringLiteral("Object Query Details"));
    }

    // A drag is no tap: no query.
    QTest::mousePress(window->mapWidget(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(window->mapWidget(), at + QPoint(40, 40));
    QTest::mouseRelease(window->mapWidget(), Qt::LeftButton, Qt::NoModifier, at + QPoint(40, 40));
    runPending();
    runFor(200); // no query may open within the period
    EXPECT_EQ(shownWindow(QStringLiteral("Object Query Details")), nullptr);
}

// The object query shows each charted object with the symbol the chart
// draws for it: a lateral buoy its can, the anchorage area its sample (the
// dashed outline round the anchor), each the picture of the symbol file its
// "imak" names, read from the scrambled file.
TEST_F(MainWindowTest, TheObjectQueryShowsTheSymbolsOfTheDemoChartsBuoyAndAnchorage) {
    start();
    QNavMap* map = window->mapWidget()->map;
    struct SymbolCase {
        const char* what;
        QNav::Coordinate at;
        const char* cls;
        const char* symbol;
        QPoint probe;    // a pixel of the symbol's own colour
        QColor colour;
    };
    const std::vector<SymbolCase> cases = {
        // R1, the first port-hand can of the channel.
        {"buoy", QNav::Coordinate(54.505, 10.2945), "BOYLAT", "boylat_2_3", QPoint(16, 24), QColor(0xE0, 0x20, 0x20)},
        // Inside the anchorage, away from its charted point.
        {"anchorage", QNav::Coordinate(54.452, 10.335), "ACHARE", "anchorage_area", QPoint(16, 14),
         QColor(0xC0, 0x45, 0xD1)},
    };
    for (const SymbolCase& c : cases) {
        SCOPED_TRACE(c.what);
        map->setCoordinateZoom(c.at, 14);
        double x = 0, y = 0;
        window->latlonToPixel(c.at.second, c.at.first, x, y);
        const QPoint at{int(std::lround(x)), int(std::lround(y))};
        ASSERT_TRUE(window->mapWidget()->rect().contains(at));
        ASSERT_TRUE(qovtest::waitForChartObjectAt(*map, at, c.cls));
        chooseNext(QStringLiteral("Object Query"));
        EXPECT_TRUE(window->menus().showContextMenu(at));
        ASSERT_TRUE(waitFor([] { return shownWindow(QStringLiteral("Object Query Details")) != nullptr; }, 5000));
        QWidget* dialog = shownWindow(QStringLiteral("Object Query Details"));
        auto* list = dialog->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        QListWidgetItem* entry = nullptr;
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) {
            texts << list->item(i)->text();
            if (!entry && list->item(i)->text().startsWith(QLatin1String(c.cls) + " (")) entry = list->item(i);
        }
        ASSERT_NE(entry, nullptr) << texts.join('|').toStdString();
        ASSERT_FALSE(entry->icon().isNull()) << entry->text().toStdString();
        const QImage shown = entry->icon().pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
        QImage symbol;
        ASSERT_TRUE(qov::objquery::readNamedSymbol(kAssets, c.symbol, symbol));
        EXPECT_EQ(shown, symbol.convertToFormat(QImage::Format_ARGB32)) << "the entry shows its symbol file";
        EXPECT_EQ(QColor::fromRgba(shown.pixel(c.probe)), c.colour);
        // The icon is drawn in the entry's row.
        const QImage shot = dialog->grab().toImage();
        qovtest::savePng(shot, std::string("shell_window_object_query_") + c.what + ".png");
        const QRect row =
            list->visualItemRect(entry).translated(list->viewport()->mapTo(dialog, QPoint(0, 0)));
        int coloured = 0;
        for (int py = row.top(); py <= row.bottom(); ++py)
            for (int px = row.left(); px < row.left() + 60 && px <= row.right(); ++px)
                coloured += QColor(shot.pixel(px, py)) == c.colour;
        EXPECT_GT(coloured, 4) << "the symbol's colour in its row";
        closeShown(QStringLiteral("Object Query Details"));
    }
}

// Beyond the charts, up by the pole, no chart tile is loaded at the point:
// the query lists the one entry that says so, "ERRORD (Data from any map
// source not loaded at this point.)  [ERRORD]" (the acronym, the message in
// parentheses, two blanks and the class's long name, which the class list
// does not give, so the acronym again), without an icon.
TEST_F(MainWindowTest, ATapBeyondTheChartsListsTheOneEntryThatSaysNoDataIsLoaded) {
    start();
    QNavMap* map = window->mapWidget()->map;
    map->setCoordinateZoom(QNav::Coordinate(84.9, 10.3), 4);
    double x = 0, y = 0;
    window->latlonToPixel(10.3, 84.9, x, y);
    const QPoint at{int(x), int(y)};
    ASSERT_TRUE(window->mapWidget()->rect().contains(at));
    ASSERT_TRUE(waitFor(
        [&] {
            navgl::FeaturesAtPoint found;
            map->findFeaturesAtPoint(at.x(), at.y(), "charts", &found, false);
            return found.error && found.features.size() == 1;
        },
        30000));
    tapAt(window->mapWidget(), at);
    ASSERT_TRUE(waitFor([] { return shownWindow(QStringLiteral("Object Query Details")) != nullptr; }, 5000));
    QWidget* dialog = shownWindow(QStringLiteral("Object Query Details"));
    auto* list = dialog->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(),
              QStringLiteral("ERRORD (Data from any map source not loaded at this point.)  [ERRORD]"));
    EXPECT_TRUE(list->item(0)->icon().isNull());
    // The entry's text is drawn in its row.
    const QImage shot = dialog->grab().toImage();
    qovtest::savePng(shot, "shell_window_object_query_beyond_the_charts.png");
    const QRect row = list->visualItemRect(list->item(0)).translated(list->viewport()->mapTo(dialog, QPoint(0, 0)));
    EXPECT_GT(qovtest::darkPixels(shot.copy(row)), 100);
    closeShown(QStringLiteral("Object Query Details"));
}

namespace {

// The demo chart's tile of zoom z holding (latitude, longitude).
std::pair<int, int> tileOf(int z, double latitude, double longitude) {
    const double n = std::ldexp(1.0, z);
    const double lat = latitude * M_PI / 180;
    return {int(std::floor((longitude + 180) / 360 * n)),
            int(std::floor((1 - std::asinh(std::tan(lat)) / M_PI) / 2 * n))};
}

// A chart tile as the demo chart's store holds it (the vector tile
// scrambled with the chart source's key, then gzipped) and back.
std::string chartTileBytes(const std::string& stored, const std::vector<uint8_t>& key) {
    std::string tile = navgl::util::gzipDecompress(stored);
    for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = char(uint8_t(tile[i]) ^ key[i % key.size()]);
    return tile;
}
std::string storedChartTile(std::string tile, const std::vector<uint8_t>& key) {
    for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = char(uint8_t(tile[i]) ^ key[i % key.size()]);
    return navgl::util::gzipCompress(tile);
}

// The tile with the layer `name` damaged: a feature whose tags do not come
// in pairs is added to it, so the layer cannot be read while its name and
// every other layer can.
std::string withDamagedLayer(const std::string& tile, const std::string& name) {
    std::string out;
    protozero::pbf_writer writer(out);
    protozero::pbf_reader reader(tile);
    while (reader.next()) {
        if (reader.tag() != 3) {
            reader.skip();
            continue;
        }
        const protozero::data_view message = reader.get_view();
        std::string layer(message.data(), message.size());
        protozero::pbf_reader fields(message);
        bool named = false;
        while (fields.next()) {
            if (fields.tag() == 1) named = fields.get_string() == name;
            else fields.skip();
        }
        if (named) {
            std::string feature;
            protozero::pbf_writer f(feature);
            const uint32_t oddTags[] = {0};
            f.add_packed_uint32(2, std::begin(oddTags), std::end(oddTags));
            protozero::pbf_writer l(layer);
            l.add_message(2, feature);
        }
        writer.add_message(3, layer);
    }
    return out;
}

} // namespace

// The object query over damaged chart tiles. Where a tile's depth-area
// layer cannot be read beside its sound buoy layer, the tile is drawn
// without it and the query lists the buoy and leaves the depth areas out;
// where no tile can be read at all, it lists no charted object; neither says
// an error, and the window goes on.
TEST_F(MainWindowTest, TheObjectQueryOverDamagedTilesListsWhatCanBeReadAndSaysNoError) {
    ASSERT_TRUE(prepareDeviceContext(root));
    const QString store = AppOptions::instance().vectorChartStorePath();
    ASSERT_TRUE(installShippedChartStore(store));
    const auto key = navgl::parseByteListText(AppOptions::instance().chartTileKey().toStdString());
    ASSERT_TRUE(key && !key->empty());
    // R1, the first port-hand can of the channel, over a depth area: its
    // tiles of zoom 13 and beyond have the depth-area layer damaged. The
    // anchorage, a tile's width east at zoom 13: every tile over it, of
    // every zoom (so that no sound tile of a lower zoom stands in for it),
    // is damaged whole.
    const QNav::Coordinate buoy(54.505, 10.2945), anchorage(54.452, 10.335);
    {
        auto tiles = navgl::makeQovMbtiles(store.toStdString(), AppOptions::vectorChartStoreName().toStdString(), false);
        for (int z = 8; z <= 16; ++z) {
            const auto [bx, by] = tileOf(z, buoy.first, buoy.second);
            const auto [ax, ay] = tileOf(z, anchorage.first, anchorage.second);
            if (z >= 13) {
                ASSERT_NE(bx, ax);
                std::string stored;
                tiles->getTile(z, bx, by, stored);
                ASSERT_FALSE(stored.empty()) << "zoom " << z;
                const std::string tile = chartTileBytes(stored, *key);
                const std::string damaged = withDamagedLayer(tile, "layer_depare");
                ASSERT_GT(damaged.size(), tile.size()) << "zoom " << z << ": the tile has a depth-area layer";
                tiles->putTile(z, bx, by, storedChartTile(damaged, *key));
            }
            // A layer whose message ends inside its name: no layer can be read.
            ASSERT_TRUE(tiles->hasTile(z, ax, ay)) << "zoom " << z;
            tiles->putTile(z, ax, ay, storedChartTile(std::string("\x1a\x05\x0a\x09layer", 8), *key));
        }
    }
    start();
    QNavMap* map = window->mapWidget()->map;
    const auto queryAt = [&](const QNav::Coordinate& at) {
        map->setCoordinateZoom(at, 14);
        EXPECT_TRUE(waitUntilSettled());
        return pixelOf(at.second, at.first);
    };
    const auto tapAndList = [&](const QPoint& at) {
        tapAt(window->mapWidget(), at);
        QStringList texts;
        if (!waitFor([] { return shownWindow(QStringLiteral("Object Query Details")) != nullptr; }, 5000)) return texts;
        auto* list = shownWindow(QStringLiteral("Object Query Details"))->findChild<QListWidget*>();
        for (int i = 0; list && i < list->count(); ++i) texts << list->item(i)->text();
        closeShown(QStringLiteral("Object Query Details"));
        return texts;
    };

    const QPoint atBuoy = queryAt(buoy);
    ASSERT_TRUE(qovtest::waitForChartObjectAt(*map, atBuoy, "BOYLAT"));
    navgl::FeaturesAtPoint found;
    map->findFeaturesAtPoint(atBuoy.x(), atBuoy.y(), "charts", &found, false);
    EXPECT_FALSE(found.error) << found.errorMessage;
    QStringList classes;
    for (const auto& feature : found.features) classes << QString::fromStdString(feature->className());
    EXPECT_FALSE(classes.contains(QStringLiteral("DEPARE"))) << classes.join('|').toStdString();
    saveWindow(*window, "shell_window_object_query_damaged_layer.png");
    const QStringList listed = tapAndList(atBuoy);
    EXPECT_FALSE(listed.filter(QStringLiteral("BOYLAT (")).isEmpty()) << listed.join('|').toStdString();
    EXPECT_TRUE(listed.filter(QStringLiteral("[Depth area]")).isEmpty()) << listed.join('|').toStdString();

    // Nothing of the chart can be read there: the only entry is the one
    // that says no data is loaded at the point.
    const QPoint atAnchorage = queryAt(anchorage);
    const QStringList none = tapAndList(atAnchorage);
    EXPECT_EQ(none, QStringList{QStringLiteral("ERRORD (Data from any map source not loaded at this point.)  [ERRORD]")});
    EXPECT_TRUE(said.empty()) << messageLines().join('|').toStdString();

    // The window goes on: back at the buoy, the query lists it again.
    const QPoint again = queryAt(buoy);
    ASSERT_TRUE(qovtest::waitForChartObjectAt(*map, again, "BOYLAT"));
    EXPECT_FALSE(tapAndList(again).filter(QStringLiteral("BOYLAT (")).isEmpty());
    EXPECT_TRUE(said.empty()) << messageLines().join('|').toStdString();
}

namespace {

double lumaOf(QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); }

// Width in pixels of the dark figure drawn around the point, or 0.
int figureWidthAt(const QImage& shot, const QPoint& at) {
    int left = -1, right = -1;
    for (int y = at.y() - 10; y <= at.y() + 10; ++y) {
        for (int x = at.x() - 30; x <= at.x() + 30; ++x) {
            if (!shot.rect().contains(x, y) || lumaOf(shot.pixel(x, y)) > 60) continue;
            left = left < 0 ? x : std::min(left, x);
            right = std::max(right, x);
        }
    }
    return left < 0 ? 0 : right - left + 1;
}

// The first and last columns of the pixels of a colour in the band of rows
// [top, top + 14) to the right of x, or {-1, -1}.
std::pair<int, int> textColumns(const QImage& shot, int x, int top, QColor colour) {
    int left = -1, right = -1;
    for (int y = top; y < top + 14; ++y) {
        for (int xx = x + 8; xx < x + 200; ++xx) {
            if (!shot.rect().contains(xx, y)) continue;
            const QColor c = shot.pixelColor(xx, y);
            if (std::max({std::abs(c.red() - colour.red()), std::abs(c.green() - colour.green()),
                          std::abs(c.blue() - colour.blue())}) > 60)
                continue;
            left = left < 0 ? xx : std::min(left, xx);
            right = std::max(right, xx);
        }
    }
    return {left, right};
}

// The longest run of dark pixels in one row of the band under a figure drawn
// at the point (a drying height's bar), in pixels.
int barUnder(const QImage& shot, const QPoint& at) {
    int longest = 0;
    for (int y = at.y() + 3; y <= at.y() + 14; ++y) {
        int run = 0;
        for (int x = at.x() - 20; x <= at.x() + 20; ++x) {
            run = shot.rect().contains(x, y) && lumaOf(shot.pixel(x, y)) <= 60 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

} // namespace

// The drying height of the intertidal band (-1.4 m charted) is drawn with its
// bar; with a depth offset of +1.5 m it reads 0.1 and is no longer drying:
// the depth after the offset decides.
TEST_F(MainWindowTest, ADepthOffsetDecidesWhichSoundingsAreDrawnAsDrying) {
    start();
    QNavMap* map = window->mapWidget()->map;
    const QNav::Coordinate drying(54.5275, 10.24);
    // Off the centre, clear of the cross-hair.
    const QNav::Coordinate centre(54.5275, 10.25);
    const auto figureAndBar = [&](int& width, int& bar) {
        double x = 0, y = 0;
        window->latlonToPixel(drying.second, drying.first, x, y);
        const QImage shot = navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGB32);
        width = figureWidthAt(shot, QPoint(int(x), int(y)));
        bar = barUnder(shot, QPoint(int(x), int(y)));
    };
    int width = 0, bar = 0;
    map->setCoordinateZoom(centre, 13);
    ASSERT_TRUE(waitFor([&] { figureAndBar(width, bar); return width > 0; }, 30000));
    EXPECT_TRUE(waitUntilDrawn());
    EXPECT_TRUE(waitUntilSettled());
    figureAndBar(width, bar);
    saveWindow(*window, "shell_window_drying_height.png");
    EXPECT_GE(bar, 10) << "the drying height's bar (figure " << width << " px)";

    AppOptions::instance().setDepthOffset(1.5f);
    window->restartMap();
    map = window->mapWidget()->map;
    map->setCoordinateZoom(centre, 13);
    ASSERT_TRUE(waitFor([&] { figureAndBar(width, bar); return width > 0; }, 30000));
    EXPECT_TRUE(waitUntilDrawn());
    EXPECT_TRUE(waitUntilSettled());
    figureAndBar(width, bar);
    saveWindow(*window, "shell_window_drying_height_offset.png");
    EXPECT_GT(width, 0);
    EXPECT_LT(bar, 6) << "0.1 m after the offset drawn as drying (figure " << width << " px)";
    AppOptions::instance().setDepthOffset(0.0f);
}

TEST_F(MainWindowTest, TheDemoChartReadsInTheChosenDepthUnitAndTheDarkSchemeStaysDark) {
    start();
    QNavMap* map = window->mapWidget()->map;
    // A sounding of 4.5 m, shallower than the safety depth: black, three
    // glyphs in metres ("4.5"), four in feet ("14.8").
    const QNav::Coordinate sounding(54.5075, 10.24);
    const auto widthNow = [&] {
        double x = 0, y = 0;
        window->latlonToPixel(sounding.second, sounding.first, x, y);
        return figureWidthAt(navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGB32),
                             QPoint(int(x), int(y)));
    };
    map->setCoordinateZoom(sounding, 13);
    ASSERT_TRUE(waitFor([&] { return widthNow() > 0; }, 30000));
    EXPECT_TRUE(waitUntilDrawn());
    // Labels are placed and faded in after the tiles are in (the cross-hair
    // alone already gives a width): the figure is read once the map has
    // nothing left to draw.
    EXPECT_TRUE(waitUntilSettled());
    const int metres = widthNow();
    saveWindow(*window, "shell_window_soundings_metres.png");

    AppOptions::instance().setDepthUnit(0);
    window->restartMap();
    map = window->mapWidget()->map;
    map->setCoordinateZoom(sounding, 13);
    ASSERT_TRUE(waitFor([&] { return widthNow() > metres + 3; }, 30000)) << "metres " << metres << ", now "
                                                                          << widthNow();
    saveWindow(*window, "shell_window_soundings_feet.png");
    EXPECT_GE(metres, 10);
    EXPECT_LE(metres, 28) << "a figure with trailing zeros";

    // The two lights of the pier head, both described in feet at harbour
    // zooms, one line under the other: "Fl WRG 3s 19.7ft 6M" (about 100 px)
    // over "F G 13.1ft 3M" (about 65 px).
    double lx = 0, ly = 0;
    for (int zoom : {12, 13}) {
        SCOPED_TRACE(zoom);
        map->setCoordinateZoom(QNav::Coordinate(54.531, 10.316), zoom);
        window->latlonToPixel(10.316, 54.531, lx, ly);
        std::pair<int, int> first, second;
        const auto described = [&] {
            const QImage shot = navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGB32);
            first = textColumns(shot, int(lx), int(ly) - 2, QColor(0xC0, 0x45, 0xD1));
            second = textColumns(shot, int(lx), int(ly) + 16, QColor(0xC0, 0x45, 0xD1));
            return first.second - first.first >= 95 && second.second - second.first >= 60;
        };
        EXPECT_TRUE(waitFor(described, 30000)) << "widths " << first.second - first.first << " and "
                                                 << second.second - second.first;
        EXPECT_GT(first.second - first.first, second.second - second.first);
        saveWindow(*window, ("shell_window_lights_feet_z" + std::to_string(zoom) + ".png").c_str());
    }

    // The light of the pier head, queried on the map: height in feet, with
    // its unit, and range.
    map->setCoordinateZoom(QNav::Coordinate(54.531, 10.316), 14);
    window->latlonToPixel(10.316, 54.531, lx, ly);
    std::string lightText;
    ASSERT_TRUE(waitFor(
        [&] {
            navgl::FeaturesAtPoint found;
            map->findFeaturesAtPoint(lx, ly, "charts", &found, false);
            for (const auto& feature : found.features)
                if (feature && feature->className() == "LIGHTS" && feature->formattedText().rfind("Fl WRG", 0) == 0)
                    lightText = feature->formattedText();
            return !lightText.empty();
        },
        30000));
    EXPECT_EQ(lightText, "Fl WRG 3s 19.7ft 6M");
    // A tap there opens the object query and writes nothing on standard
    // error: its lines go to the engine log's debug level.
    testing::internal::CaptureStderr();
    tapAt(window->mapWidget(), QPoint(int(lx), int(ly)));
    const bool shown = waitFor([] { return shownWindow(QStringLiteral("Object Query Details")) != nullptr; }, 5000);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shown);
    EXPECT_EQ(printed.find("Fl WRG"), std::string::npos) << printed;
    closeShown(QStringLiteral("Object Query Details"));
    AppOptions::instance().setDepthUnit(1);

    // The "Dark" scheme: nothing on the chart brighter than the dusk
    // palette's brightest colour (#D8D8D8, the text).
    AppOptions::instance().setColourScheme(1);
    window->restartMap();
    map = window->mapWidget()->map;
    map->setCoordinateZoom(QNav::Coordinate(54.52, 10.30), 12);
    const auto darkEnough = [&](int& brightest) {
        const QImage shot = navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGB32);
        brightest = 0;
        bool chart = false;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                brightest = std::max(brightest, int(lumaOf(shot.pixel(x, y)) + 0.5));
                chart = chart || shot.pixel(x, y) == qRgb(0x3A, 0x6A, 0x93); // dusk very shallow water
            }
        return chart;
    };
    int brightest = 0;
    ASSERT_TRUE(waitFor([&] { return darkEnough(brightest); }, 30000));
    EXPECT_TRUE(waitUntilDrawn());
    darkEnough(brightest);
    saveWindow(*window, "shell_window_dark_scheme.png");
    EXPECT_LE(brightest, 217);
    AppOptions::instance().setColourScheme(0);
}

namespace {

// The ink a control adds over the chart: of every pixel within `box` that
// differs between the chart alone (`under`) and the window with the control
// (`over`), the highest contrast of the control's pixel against the chart's
// beneath it; 1 when nothing was drawn.
double inkContrast(const QImage& under, const QImage& over, const QRect& box) {
    double best = 1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (under.valid(x, y) && over.valid(x, y) && under.pixel(x, y) != over.pixel(x, y))
                best = std::max(best, qovtest::contrastRatio(over.pixel(x, y), under.pixel(x, y)));
    return best;
}

bool isMagenta(QRgb c) { return qRed(c) - qGreen(c) > 40 && qBlue(c) - qGreen(c) > 40; }

QImage windowFrame(MapViewLayout& window) {
    return navgl::util::convertedOnThisThread(window.grab().toImage(), QImage::Format_RGB32);
}

} // namespace

// Opened larger than its screen (a screen of 640 x 480, or one scaled by 2
// where 800 x 600 are 1600 x 1200 pixels), the window is cut to the screen:
// the toolbar along its bottom edge is in sight.
TEST_F(MainWindowTest, AWindowLargerThanTheScreenOpensCutToIt) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    startWindow(area.size() + QSize(400, 300));
    runPending();
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on " << area.width()
        << "x" << area.height();
    QToolButton* more = window->toolButton(5);
    ASSERT_TRUE(more);
    EXPECT_TRUE(area.contains(QRect(more->mapToGlobal(QPoint(0, 0)), more->size())));
    ASSERT_TRUE(waitUntilDrawn());
    const QImage frame = windowFrame(*window);
    qovtest::savePng(frame, "shell_window_cut_to_the_screen.png");
    EXPECT_LE(frame.width(), area.width());
    EXPECT_LE(frame.height(), area.height());
    // The More button's white face, inside its border.
    const QPoint face = more->geometry().topLeft() + QPoint(4, 4);
    ASSERT_TRUE(frame.valid(face));
    EXPECT_EQ(QColor(frame.pixel(face)).name(), QStringLiteral("#ffffff"));
}

// In the "Dark" scheme what is drawn straight on the chart reads against it:
// the Clear button's 20 pt text, the cross-hair's ticks and the my-location
// button's ring by at least 3:1
// over the chart beneath, the light descriptions' 10 px text by 4.5:1 over
// its halo.
TEST_F(MainWindowTest, InTheDarkSchemeClearTheCrossHairAndTheLightDescriptionsRead) {
    AppOptions::instance().setColourScheme(1);
    start();
    QNavMap* map = window->mapWidget()->map;
    // Deep water under the centre and the bottom-left corner; the pier
    // head's lights up to the right.
    map->setCoordinateZoom(QNav::Coordinate(54.5255, 10.300), 13);
    const QPoint light = pixelOf(10.316, 54.531);
    const QRect label(light.x() + 8, light.y() - 12, 110, 40);
    const auto magentaPixels = [&label](const QImage& frame) {
        int n = 0;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x) n += frame.valid(x, y) && isMagenta(frame.pixel(x, y));
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return magentaPixels(windowFrame(*window)) >= 40; }, 30000));
    EXPECT_TRUE(waitUntilSettled());
    const QImage plain = windowFrame(*window);

    QRgb text = qRgb(0, 0, 0), halo = qRgb(255, 255, 255);
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x) {
            const QRgb c = plain.pixel(x, y);
            if (isMagenta(c) && qGray(c) > qGray(text)) text = c;
            if (qGray(c) < qGray(halo)) halo = c;
        }
    EXPECT_GE(qovtest::contrastRatio(text, halo), 4.5)
        << QColor(text).name().toStdString() << " over " << QColor(halo).name().toStdString();

    // The chart alone is the map's own frame, without the widgets over it.
    window->enableClearControl(true);
    runPending();
    const QImage chart = navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGB32);
    const QImage withClear = windowFrame(*window);
    qovtest::savePng(withClear, "shell_window_dark_scheme_clear_cross_hair_lights.png");
    ASSERT_EQ(chart.size(), withClear.size());
    // Its text, inside the border.
    EXPECT_GE(inkContrast(chart, withClear, window->clearControl()->geometry().adjusted(3, 3, -3, -3)), 3.0);
    QWidget* crossHair = window->crossHairView();
    ASSERT_TRUE(crossHair && crossHair->isVisible());
    EXPECT_GE(inkContrast(chart, withClear, crossHair->geometry()), 3.0);
    // The my-location button's ring and ticks, in its left quarter (the blue
    // dot at its centre is left out): its dark day ink would vanish on the
    // dusk chart.
    QPushButton* myLocation = window->myLocationControl();
    ASSERT_TRUE(myLocation && myLocation->isVisible());
    const auto ringBand = [](const QRect& button) { return QRect(button.left(), button.top(), button.width() / 4, button.height()); };
    EXPECT_GE(inkContrast(chart, withClear, ringBand(myLocation->geometry())), 3.0);
    window->enableClearControl(false);

    // Back to the day scheme, the button takes its day ink again: dark on the
    // light chart.
    AppOptions::instance().setColourScheme(0);
    window->restartMap();
    map = window->mapWidget()->map;
    map->setCoordinateZoom(QNav::Coordinate(54.5255, 10.300), 13);
    ASSERT_TRUE(waitUntilSettled());
    const QImage dayChart = navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGB32);
    const QImage day = windowFrame(*window);
    qovtest::savePng(day, "shell_window_day_scheme_my_location.png");
    EXPECT_GE(inkContrast(dayChart, day, ringBand(window->myLocationControl()->geometry())), 3.0);
}

// The menus by keyboard: F10 opens More as its button does, the menu key
// and Shift+F10 the map's context menu at the cross-hair; once each, so the
// context menu event that follows the menu key opens no second one.
TEST_F(MainWindowTest, F10AndTheMenuKeyOpenTheMenusWithoutTheMouse) {
    start();
    struct Opened {
        QStringList entries;
        QPoint at;
    };
    std::vector<Opened> opened;
    window->menuRunner = [&opened](QMenu& menu, const QPoint& at) { opened.push_back({describe(menu), at}); };
    window->toolButton(5)->click();
    ASSERT_EQ(opened.size(), 1u);
    const Opened more = opened.front();
    ASSERT_EQ(more.entries.value(0), QStringLiteral("Settings"));
    const QPoint centre = window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));

    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool context;
    } keys[] = {
        {"F10", Qt::Key_F10, Qt::NoModifier, false},
        {"menu key", Qt::Key_Menu, Qt::NoModifier, true},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, true},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        opened.clear();
        QTest::keyClick(window.get(), k.key, k.modifiers);
        if (k.key == Qt::Key_Menu) {
            QContextMenuEvent followUp(QContextMenuEvent::Keyboard, window->mapFromGlobal(centre), centre);
            QApplication::sendEvent(window.get(), &followUp);
        }
        ASSERT_EQ(opened.size(), 1u);
        if (k.context) {
            EXPECT_EQ(opened[0].entries.value(0), QStringLiteral("Object Query"));
            EXPECT_EQ(opened[0].at, centre);
        } else {
            EXPECT_EQ(opened[0].entries, more.entries);
            EXPECT_EQ(opened[0].at, more.at);
        }
    }
}

// A menu a key opens shows with its first entry chosen, so Return takes it
// at once; one opened by a click shows with none chosen. The window's own
// menu runner (a modal menu) runs them; each shown menu is read and closed.
TEST_F(MainWindowTest, AMenuAKeyOpensShowsItsFirstEntryChosen) {
    start();
    // The window's own runner, which the fixture replaces with a recorder.
    window->menuRunner = [](QMenu& menu, const QPoint& at) { menu.exec(at); };
    const struct {
        const char* what;
        std::function<void()> open;
        QString chosen; // empty: none
    } cases[] = {
        {"F10", [this] { QTest::keyClick(window.get(), Qt::Key_F10); }, QStringLiteral("Settings")},
        {"Shift+F10", [this] { QTest::keyClick(window.get(), Qt::Key_F10, Qt::ShiftModifier); },
         QStringLiteral("Object Query")},
        {"a click on More", [this] { window->toolButton(5)->click(); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool shown = false;
        QString chosen;
        QElapsedTimer waited;
        waited.start();
        // Reads the menu once it shows: for a key, once an entry is chosen
        // (or 5 s have gone by); for a click, as it shows.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            if (!c.chosen.isEmpty() && !menu->activeAction() && waited.elapsed() < 5000) return;
            shown = true;
            chosen = menu->activeAction() ? menu->activeAction()->text() : QString();
            menu->close();
        });
        poll.start(10);
        c.open();
        poll.stop();
        EXPECT_TRUE(shown);
        EXPECT_EQ(chosen, c.chosen);
    }
}

// The toolbar by keyboard: F6 puts the focus on its first button with a ring
// around it, Left and Right move along the row and round its ends, Return
// presses the button, Escape gives the keys back to the window and its map.
TEST_F(MainWindowTest, F6MovesIntoTheToolbarWhereTheArrowsAndReturnWorkIt) {
    start();
    window->activateWindow();
    window->setFocus();
    ASSERT_TRUE(waitFor([this] { return QApplication::focusWidget() == window.get(); }, 5000));
    const auto press = [](Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    };
    const QFrame* ring = window->toolbarKeyboard() ? window->toolbarKeyboard()->focusRing() : nullptr;
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->isVisible());

    press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), window->toolButton(0));
    const struct {
        Qt::Key key;
        int focused;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}, {Qt::Key_Left, 0}, {Qt::Key_Left, 5},
                 {Qt::Key_Right, 0}, {Qt::Key_Right, 1}, {Qt::Key_Right, 2}};
    for (const auto& step : steps) {
        press(step.key);
        ASSERT_EQ(QApplication::focusWidget(), window->toolButton(step.focused));
        EXPECT_TRUE(ring->isVisible());
        EXPECT_TRUE(ring->geometry().contains(window->toolButton(step.focused)->geometry()));
    }
    runPending();
    const QImage frame = windowFrame(*window);
    qovtest::savePng(frame, "shell_window_toolbar_focus_on_routes.png");
    // The ring's blue around the button, on none of the others.
    const QRect routes = window->toolButton(2)->geometry();
    EXPECT_EQ(QColor(frame.pixel(routes.center().x(), routes.top() - 2)).name(), QStringLiteral("#0078d7"));
    EXPECT_NE(QColor(frame.pixel(window->toolButton(1)->geometry().center().x(), routes.top() - 2)).name(),
              QStringLiteral("#0078d7"));

    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return shownWindow(QStringLiteral("Route Manager")) != nullptr; }, 5000));
    closeShown(QStringLiteral("Route Manager"));
    window->activateWindow();
    window->toolButton(2)->setFocus();
    ASSERT_TRUE(waitFor([this] { return QApplication::focusWidget() == window->toolButton(2); }, 5000));
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), window.get());
    EXPECT_FALSE(ring->isVisible());
    // Back with the map: the arrows pan again.
    const QNav::Coordinate centre = window->mapWidget()->map->coordinate();
    press(Qt::Key_Left);
    EXPECT_TRUE(waitFor([&] { return window->mapWidget()->map->coordinate() != centre; }, 5000));
}

// The screens the toolbar and its menus open go by keyboard alone: Tab
// reaches every control that takes the focus, Escape closes the screen, and
// Enter in Settings' e-mail entry presses Save.
TEST_F(MainWindowTest, TheScreensOfTheToolbarGoByTabEscapeAndEnter) {
    start();
    const auto pressInFocus = [](Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    };
    const auto activated = [](QWidget* screen) {
        screen->activateWindow();
        return waitFor([screen] { return QApplication::activeWindow() == screen && QApplication::focusWidget(); }, 5000);
    };
    const struct {
        const char* title;
        int button;      // the toolbar button that opens it, or its menu
        const char* entry; // the menu's entry, or none
    } screens[] = {
        {"Settings", 5, "Settings"},
        {"Route Manager", 2, nullptr},
        {"Weather Settings", 4, "Weather Settings"},
        {"Seabrim Help/About Us", 5, "Help/About Us"},
    };
    for (const auto& c : screens) {
        SCOPED_TRACE(c.title);
        const QString title = QString::fromLatin1(c.title);
        if (c.entry) chooseNext(QString::fromLatin1(c.entry));
        window->toolButton(c.button)->click();
        QPointer<QWidget> screen = shownWindow(title);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(activated(screen));
        // Every control a user works, and whatever else takes the focus.
        QSet<QWidget*> focusable;
        for (QWidget* w : screen->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(screen) || !w->isEnabled() || w->focusProxy() || qobject_cast<QScrollBar*>(w)) continue;
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                                 qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTabBar*>(w) ||
                                 qobject_cast<QAbstractSlider*>(w);
            if (control || (w->focusPolicy() & Qt::TabFocus)) focusable.insert(w);
        }
        ASSERT_FALSE(focusable.isEmpty());
        QSet<QWidget*> reached;
        for (int i = 0; i < 2 * focusable.size() + 4; ++i) {
            pressInFocus(Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
        }
        QStringList missed;
        for (QWidget* w : focusable)
            if (!reached.contains(w)) missed << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        EXPECT_TRUE(missed.isEmpty()) << missed.join(QStringLiteral(", ")).toStdString();
        pressInFocus(Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return !screen || !screen->isVisible(); }, 5000));
        closeShown(title);
    }

    // Enter in a line edit presses the default button: Settings saves and
    // closes with the address typed.
    chooseNext(QStringLiteral("Settings"));
    window->toolButton(5)->click();
    QPointer<OptionsDialog> dialog = qobject_cast<OptionsDialog*>(shownWindow(QStringLiteral("Settings")));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(activated(dialog));
    QLineEdit* email = dialog->emailEdit();
    ASSERT_TRUE(email);
    email->setFocus();
    QTest::keyClicks(email, QStringLiteral("skipper@example.org"));
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return !dialog || !dialog->isVisible(); }, 5000));
    EXPECT_EQ(AppOptions::instance().email(), QStringLiteral("skipper@example.org"));
}

namespace {

// Every log line of the engine, from whichever thread writes it.
class LockedLog : public navgl::Log::Observer {
public:
    explicit LockedLog(std::shared_ptr<std::pair<std::mutex, std::vector<std::string>>> lines) : lines_(std::move(lines)) {}
    bool onRecord(navgl::EventSeverity, navgl::Event, int64_t, const std::string& msg) override {
        std::lock_guard<std::mutex> lock(lines_->first);
        lines_->second.push_back(msg);
        return true;
    }

private:
    std::shared_ptr<std::pair<std::mutex, std::vector<std::string>>> lines_;
};

} // namespace

// A chart store whose zoom-9 tiles are zip bombs (64 MiB of zeros each, in a
// few KB): each is refused with one log line, and the window goes on drawing
// the rest: the chart from its zoom-8 tiles over the base map.
TEST_F(MainWindowTest, ChartTilesThatExplodeAreRefusedOnceAndTheRestDraws) {
    ASSERT_TRUE(prepareDeviceContext(root));
    const QString store = AppOptions::instance().vectorChartStorePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store).path()));
    ASSERT_TRUE(QFile::copy(qovtest::kWindowAssets + QStringLiteral("/charts/dodiradod.db"), store));
    ASSERT_TRUE(QFile::copy(qovtest::kWindowAssets + QStringLiteral("/charts/mymaps.txt"), MapIndex::indexFilePath()));
    QFile(store).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile(MapIndex::indexFilePath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    MapIndex::instance()->reload();
    const std::string bomb = navgl::util::gzipCompress(std::string(std::size_t(64) << 20, '\0'));
    ASSERT_LT(bomb.size(), 128u * 1024u);
    int bombed = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bomb"));
        db.setDatabaseName(store);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("update dodiradod set tiledata = ? where z = 9")));
        q.addBindValue(QByteArray::fromStdString(bomb));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        bombed = q.numRowsAffected();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bomb"));
    ASSERT_GT(bombed, 0);
    PersistentMapStateSharedPtr state = AppOptions::instance().persistentMapState();
    state->latitude = 54.50;
    state->longitude = 10.30;
    state->zoom = 11;
    state->bearing = 0;
    state->pitch = 0;
    AppOptions::instance().saveMapState();

    auto lines = std::make_shared<std::pair<std::mutex, std::vector<std::string>>>();
    navgl::Log::setObserver(std::make_unique<LockedLog>(lines));
    auto refusals = [&lines] {
        std::lock_guard<std::mutex> lock(lines->first);
        std::vector<std::string> out;
        for (const auto& l : lines->second)
            if (l.find("inflated data over the limit of 4194304 bytes") != std::string::npos) out.push_back(l);
        return out;
    };
    start();
    EXPECT_TRUE(waitFor([&] { return !refusals().empty(); }, 20000)) << "the bombed tiles were asked for";
    // The chart's fairway differs from the base map's sea once the chart draws.
    auto chartDrawn = [this] {
        const QImage frame = window->grabScreenshot();
        return !frame.isNull() && frame.pixelColor(400, 200) != frame.pixelColor(700, 100);
    };
    EXPECT_TRUE(waitFor(chartDrawn, 15000));
    EXPECT_TRUE(waitUntilDrawn());
    const QImage shot = navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGBA8888);
    navgl::Log::removeObserver();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(qovtest::writePng(qovtest::outputPath("shell_window_exploding_chart_tiles.png"), shot.width(),
                                  shot.height(), shot.constBits()));

    const auto refused = refusals();
    const std::set<std::string> distinct(refused.begin(), refused.end());
    EXPECT_EQ(distinct.size(), refused.size()) << "each tile refused with one line";
    // Only the bombed tile (9/270/163, the one zoom-9 tile of the store), at
    // the zoom levels it is overscaled to while the view settles.
    EXPECT_EQ(bombed, 1);
    for (const auto& line : refused) {
        EXPECT_EQ(line.rfind("Failed to load tile 9/270/163=>", 0), 0u) << line;
    }
    // The chart draws from the tiles beside the refused one: its fairway and
    // its bay stand out from the base map's sea around the chart.
    const QColor baseSea = shot.pixelColor(700, 100);
    EXPECT_NE(shot.pixelColor(400, 200), baseSea) << "chart fairway";
    EXPECT_NE(shot.pixelColor(300, 400), baseSea) << "chart bay";
}

namespace {

// Opens the route manager from the toolbar and imports `files` of `folder`
// through its "Load GPX/KML" chooser, typed in as a person picks them. Each
// box that follows is handed to `onBox` (while it shows), its title and text
// kept in `boxes`, and then closed; the titles of the choosers shown go to
// `chooserTitles`. `readyToType`, when given, is asked at each look at the
// chooser (on its folder) until it says the names may be typed. Returns the
// route manager, or null on a failure.
RouteManagerDialog* importThroughRouteManager(MapViewLayout& window, const QString& folder, const QStringList& files,
                                              QStringList& boxes, QStringList& chooserTitles,
                                              const std::function<void(QMessageBox*)>& onBox = {},
                                              const std::function<bool(QFileDialog*)>& readyToType = {}) {
    window.toolButton(2)->click();
    if (!waitFor([] { return shownWindow(QStringLiteral("Route Manager")) != nullptr; }, 5000)) return nullptr;
    auto* manager = qobject_cast<RouteManagerDialog*>(shownWindow(QStringLiteral("Route Manager")));
    QPushButton* load = manager ? qovtest::buttonWithText(manager, QStringLiteral("Load GPX/KML")) : nullptr;
    if (!load) return nullptr;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
            if (QDir(chooser->directory()).absolutePath() != QDir(folder).absolutePath()) chooser->setDirectory(folder);
            if (readyToType && !readyToType(chooser)) return;
            chooserTitles << chooser->windowTitle();
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) return;
            name->setText(QLatin1Char('"') + files.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
            QMetaObject::invokeMethod(chooser, "accept");
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (onBox) onBox(box);
            boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
            box->accept();
        }
    });
    answer.start(50);
    QTimer::singleShot(0, load, &QPushButton::click);
    if (!waitFor([&] { return !boxes.isEmpty(); }, 30000)) return nullptr;
    return manager;
}

} // namespace

// "Load GPX/KML" in the route manager takes several files at once: they are
// imported in one job, the box says what was stored, and the routes tab
// lists every route.
TEST_F(MainWindowTest, LoadGpxKmlImportsSeveralChosenFilesInOneGo) {
    start();
    const QString folder = dir.filePath(QStringLiteral("gpx"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList names = {QStringLiteral("Batch Alpha"), QStringLiteral("Batch Bravo"), QStringLiteral("Batch Charlie")};
    QStringList files;
    for (int i = 0; i < names.size(); ++i) {
        files << QStringLiteral("leg%1.gpx").arg(i);
        QFile f(folder + QLatin1Char('/') + files.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<gpx><rte><name>" + names[i].toUtf8() + "</name><rtept lat=\"46." + QByteArray::number(i) +
                "\" lon=\"-2.1\"/><rtept lat=\"46.5\" lon=\"-2.4\"/></rte></gpx>");
    }
    // The chooser gets the three files typed in as a person picks them; the
    // box that follows is read and closed.
    QStringList chooserTitles;
    QStringList boxes;
    RouteManagerDialog* manager = importThroughRouteManager(*window, folder, files, boxes, chooserTitles);
    ASSERT_NE(manager, nullptr) << chooserTitles.join(',').toStdString();
    EXPECT_EQ(chooserTitles, QStringList{QStringLiteral("Open GPX/KML")});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Successful Import: Imported 3 routes.")});
    QListWidget* list = manager->routesTab()->list();
    waitFor([&] { return list->count() >= int(names.size()); }, 10000);
    QStringList listed;
    for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
    for (const QString& name : names) EXPECT_TRUE(listed.contains(name)) << name.toStdString();
    const QImage shot = navgl::util::convertedOnThisThread(manager->grab().toImage(), QImage::Format_RGBA8888);
    EXPECT_TRUE(qovtest::writePng(qovtest::outputPath("shell_window_import_several_files.png"), shot.width(),
                                  shot.height(), shot.constBits()));
    closeShown(QStringLiteral("Route Manager"));
}

namespace {

// What Share -> Export writes for `entries` into a folder of its own: the
// text of each file, in name order, and the paths in `paths`.
QStringList exportedTexts(const std::vector<TrackEntrySharedPtr>& entries, QTemporaryDir& out,
                          QStringList* paths = nullptr) {
    TrackExporter exporter(entries, out.path());
    exporter.doWork();
    QStringList texts;
    for (const QString& name : QDir(out.path()).entryList({QStringLiteral("*.gpx")}, QDir::Files, QDir::Name)) {
        QFile gpx(out.filePath(name));
        texts << (gpx.open(QIODevice::ReadOnly) ? QString::fromUtf8(gpx.readAll()) : QString());
        if (paths) *paths << out.filePath(name);
    }
    return texts;
}

// Writes `bytes` as the file `name` in `folder`, made when missing.
bool writeFileIn(const QString& folder, const QString& name, const QByteArray& bytes) {
    QFile file(folder + QLatin1Char('/') + name);
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Loads `files` of `folder` through the route manager, whose one box must
// say `said` and whose Routes tab must list `rows` rows, each drawn with its
// name (the picture saved as `png`). Returns the route manager, or null
// (with the failure said).
RouteManagerDialog* importAndSeeRows(MapViewLayout& window, const QString& folder, const QStringList& files,
                                     const QString& said, int rows, const char* png) {
    QStringList chooserTitles;
    QStringList boxes;
    RouteManagerDialog* manager = importThroughRouteManager(window, folder, files, boxes, chooserTitles);
    if (!manager) {
        ADD_FAILURE() << "no route manager: " << chooserTitles.join(',').toStdString();
        return nullptr;
    }
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Successful Import: ") + said});
    QListWidget* list = manager->routesTab()->list();
    if (!waitFor([&] { return list->count() == rows; }, 10000)) {
        ADD_FAILURE() << list->count() << " rows listed, not " << rows;
        return nullptr;
    }
    const QImage shot = qovtest::rgbaOf(manager->grab().toImage());
    qovtest::savePng(shot, png);
    for (int i = 0; i < rows; ++i) {
        const QRect row = list->visualItemRect(list->item(i)).translated(list->viewport()->mapTo(manager, QPoint(0, 0)));
        EXPECT_GT(qovtest::darkPixels(shot.copy(row)), 20) << list->item(i)->text().toStdString();
    }
    return manager;
}

// What Share -> Export writes for the `count` entries under Routes, each file
// passing the GPX 1.1 schema: the texts joined, the paths in `paths`; empty
// (with the failure said) otherwise.
QString exportedRoutesAsValidGpx(std::size_t count, QTemporaryDir& out, QStringList* paths) {
    const std::vector<TrackEntrySharedPtr> routes = RouteMangerTabCommon::storeEntries(entryTypeCode(EntryType::Route));
    if (routes.size() != count || !out.isValid()) {
        ADD_FAILURE() << routes.size() << " entries under Routes, not " << count;
        return {};
    }
    const QStringList texts = exportedTexts(routes, out, paths);
    EXPECT_EQ(std::size_t(texts.size()), count);
    for (const QString& path : *paths) {
        qovtest::expectValidGpx11(path);
        if (::testing::Test::HasFatalFailure()) return {};
    }
    return texts.join(QString());
}

} // namespace

// Names typed in the chooser go to the import whatever filter it shows: a
// GPX route and a KML file of waypoints typed together while the GPX filter
// lists only the route are both imported, the box counts what each brought
// and the store lists both.
TEST_F(MainWindowTest, LoadGpxKmlImportsTypedFilesOfBothKindsUnderTheGpxFilter) {
    start();
    const QString folder = dir.filePath(QStringLiteral("mixed"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("passage.gpx"),
                            "<gpx><rte><name>Passage</name><rtept lat=\"46.1\" lon=\"-2.1\"/>"
                            "<rtept lat=\"46.5\" lon=\"-2.4\"/></rte></gpx>"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("marks.kml"),
                            "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
                            "<Placemark><name>Buoy</name><Point><coordinates>-2.2,46.2</coordinates></Point></Placemark>"
                            "<Placemark><name>Rock</name><Point><coordinates>-2.3,46.3</coordinates></Point></Placemark>"
                            "</Document></kml>"));
    // The names are typed once the dialog lists its folder, as a person
    // sees it: the GPX filter shows the route alone. The picture shows them
    // typed.
    QString filter;
    QStringList listed;
    const auto listedUnderItsFilter = [&](QFileDialog* chooser) {
        auto* view = chooser->findChild<QListView*>(QStringLiteral("listView"));
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!view || !view->model() || !name) return false;
        QStringList names;
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            names << view->model()->index(r, 0, view->rootIndex()).data().toString();
        // The folder is read on a thread of the dialog's own.
        if (!names.contains(QStringLiteral("passage.gpx"))) return false;
        filter = chooser->selectedNameFilter();
        listed = names;
        name->setText(QStringLiteral("\"passage.gpx\" \"marks.kml\""));
        qovtest::savePng(qovtest::rgbaOf(chooser->grab().toImage()), "shell_window_import_typed_kinds_chooser.png");
        return true;
    };
    QStringList chooserTitles;
    QStringList boxes;
    RouteManagerDialog* manager =
        importThroughRouteManager(*window, folder, {QStringLiteral("passage.gpx"), QStringLiteral("marks.kml")}, boxes,
                                  chooserTitles, {}, listedUnderItsFilter);
    ASSERT_NE(manager, nullptr) << chooserTitles.join(',').toStdString();
    EXPECT_TRUE(filter.startsWith(QLatin1String("GPX ("))) << filter.toStdString();
    EXPECT_EQ(listed.join('|').toStdString(), "passage.gpx") << "the filter hides the KML file";
    EXPECT_EQ(boxes.join('|').toStdString(), "Successful Import: Imported 1 route, 2 waypoints.");
    // The store holds the route and a collection of the two waypoints.
    const std::vector<TrackEntrySharedPtr> routes = RouteMangerTabCommon::storeEntries(entryTypeCode(EntryType::Route));
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0]->name(), QStringLiteral("Passage"));
    QStringList waypoints;
    QString collection;
    for (const TrackEntrySharedPtr& e : RouteMangerTabCommon::storeEntries(entryTypeCode(EntryType::WayPointCollection))) {
        const PoiCollectionSharedPtr pois = FileTrackEntry(e->path(), e->name(), e->type()).loadAlongRoute();
        if (!pois || pois->size() == 0) continue;
        collection = e->name();
        for (const PoiSharedPtr& poi : pois->pois) waypoints << poi->name();
    }
    EXPECT_EQ(collection.toStdString(), "marks_kml");
    EXPECT_EQ(waypoints.join('|').toStdString(), "Buoy|Rock");
    // Both tabs list and draw what came in.
    QListWidget* routeRows = manager->routesTab()->list();
    QListWidget* collectionRows = manager->wayPointsTab()->list();
    ASSERT_TRUE(waitFor(
        [&] { return routeRows->count() == 1 && !collectionRows->findItems(collection, Qt::MatchExactly).isEmpty(); },
        10000));
    EXPECT_EQ(routeRows->item(0)->text(), QStringLiteral("Passage"));
    const QImage shot = qovtest::rgbaOf(manager->grab().toImage());
    qovtest::savePng(shot, "shell_window_import_typed_kinds_routes.png");
    const QRect row =
        routeRows->visualItemRect(routeRows->item(0)).translated(routeRows->viewport()->mapTo(manager, QPoint(0, 0)));
    EXPECT_GT(qovtest::darkPixels(shot.copy(row)), 20);
    closeShown(QStringLiteral("Route Manager"));
}

// The program ended after the shipped tide database went into place and
// before tides were switched on: the next start switches them on, and the
// window opens with the stations' database in place and nothing left of
// the install.
TEST_F(MainWindowTest, ATideInstallEndedBeforeTidesWentOnEndsWithTidesOnAtTheNextStart) {
    ASSERT_TRUE(prepareDeviceContext(root));
    ShippedTideDatabase plan;
    QString error;
    ASSERT_TRUE(planShippedTideDatabase(qovtest::kWindowAssets, plan, error)) << error.toStdString();
    ASSERT_TRUE(installShippedTideDatabase(plan).copied);
    ASSERT_FALSE(AppOptions::instance().tideCurrentsEnabled());
    ASSERT_TRUE(AppOptions::instance().trySave());
    root = qovtest::useWindowTestRoot(dir);
    start();
    EXPECT_TRUE(AppOptions::instance().tideCurrentsEnabled());
    EXPECT_EQ(checkTideDatabase(AppOptions::instance().tideDbPath()), QString());
    EXPECT_FALSE(QFileInfo::exists(AppOptions::instance().topDirForFiles() + QStringLiteral("tides-install.pending")));
}

// The window's own boxes, over a narrow window, show a long file name whole:
// it breaks where the line ends, within the window's width.
TEST_F(MainWindowTest, AMessageWithALongFileNameShowsItWholeOverANarrowWindow) {
    startWindow(QSize(420, 500), Boxes::Shown);
    runPending();
    ASSERT_TRUE(waitFor([this] { return window->width() == 420; }, 5000)) << window->width();
    const QString text = QStringLiteral("Could not write ") + dir.path() + QStringLiteral("/") +
                         QString(80, QLatin1Char('n')) + QStringLiteral(".gpx");
    bool answered = false;
    qovtest::whenModalShows([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        answered = true;
        qovtest::expectBoxShowsWholeText(*box, text, window->width(), "shell_window_box_long_file_name.png");
        QTest::keyClick(box, Qt::Key_Escape);
    });
    window->messageReporter(QStringLiteral("Export Error"), text, true);
    EXPECT_TRUE(answered);
}

// A web page saved under a KML name is refused with its element named: the
// box draws every character of "<html>", as much ink as the text drawn
// plainly in the label's font.
TEST_F(MainWindowTest, AFileThatIsNotWhatItsNameSaysIsRefusedWithItsElementShown) {
    start();
    const QString folder = dir.filePath(QStringLiteral("kml"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("passage.kml"),
                            "<html><head><title>Not found</title></head><body>Gone</body></html>\n"));
    QStringList chooserTitles;
    QStringList boxes;
    QImage label;
    QFont font;
    RouteManagerDialog* manager =
        importThroughRouteManager(*window, folder, {QStringLiteral("passage.kml")}, boxes, chooserTitles, [&](QMessageBox* box) {
            if (auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                label = qovtest::rgbaOf(text->grab().toImage());
                font = text->font();
            }
            qovtest::savePng(box->grab().toImage(), "shell_window_import_not_kml_refused.png");
        });
    ASSERT_NE(manager, nullptr) << chooserTitles.join(',').toStdString();
    const QString said = QStringLiteral("This is not a KML file: its document is <html>.");
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Error Loading GPX/KML: ") + said});
    ASSERT_FALSE(label.isNull());
    QImage plain(QFontMetrics(font).horizontalAdvance(said) + 8, QFontMetrics(font).height() + 8, QImage::Format_RGBA8888);
    plain.fill(Qt::white);
    {
        QPainter painter(&plain);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(4, 4 + QFontMetrics(font).ascent(), said);
    }
    const int drawn = qovtest::darkPixels(label);
    const int wanted = qovtest::darkPixels(plain);
    EXPECT_GT(drawn, wanted * 95 / 100) << drawn << " of " << wanted;
    EXPECT_LT(drawn, wanted * 105 / 100) << drawn << " of " << wanted;
    EXPECT_TRUE(RouteMangerTabCommon::storeEntries(entryTypeCode(EntryType::Route)).empty()) << "nothing half-made stays";
    closeShown(QStringLiteral("Route Manager"));
}

// A passage that a logger wrote as one segment over five weeks, longer than
// a point's time offset reaches, and a KML mark drawn as a LinearRing of its
// own, loaded through the route manager: the box says what came in, and
// Share -> Export writes GPX 1.1 the schema passes with every time of the
// passage as the file gave it, the landfall keeping its name, and the
// ring's four points.
TEST_F(MainWindowTest, ALongPassageKeepsItsTimesAndARingComesInAsALine) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    start();
    const QString folder = dir.filePath(QStringLiteral("passage"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("crossing.gpx"),
                            "<?xml version=\"1.0\"?>\n"
                            "<gpx version=\"1.1\" creator=\"logger\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                            "<trk><name>Crossing</name><trkseg>"
                            "<trkpt lat=\"28.1\" lon=\"-16.2\"><time>2024-01-01T12:00:00Z</time></trkpt>"
                            "<trkpt lat=\"20\" lon=\"-40\"><time>2024-01-20T12:00:00Z</time></trkpt>"
                            "<trkpt lat=\"14.6\" lon=\"-61\"><time>2024-02-05T12:00:00Z</time><name>Landfall</name>"
                            "</trkpt>"
                            "<trkpt lat=\"14.7\" lon=\"-61.1\"><time>2024-02-05T13:30:00Z</time></trkpt>"
                            "</trkseg></trk></gpx>\n"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("mooring.kml"),
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                            "<Placemark><name>Mooring field</name><LinearRing><coordinates>10.5,54.5 10.6,54.5 "
                            "10.6,54.6 10.5,54.5</coordinates></LinearRing></Placemark></kml>\n"));
    RouteManagerDialog* manager =
        importAndSeeRows(*window, folder, {QStringLiteral("crossing.gpx"), QStringLiteral("mooring.kml")},
                         QStringLiteral("Imported 1 route, 1 track. The routes and tracks hold 3 segments. "
                                        "The track is listed under Routes."),
                         2, "shell_window_import_long_passage_and_ring.png");
    ASSERT_TRUE(manager);

    QTemporaryDir out;
    QStringList paths;
    const QString all = exportedRoutesAsValidGpx(2, out, &paths);
    ASSERT_FALSE(all.isEmpty());
    for (const char* t : {"2024-01-01T12:00:00Z", "2024-01-20T12:00:00Z", "2024-02-05T12:00:00Z", "2024-02-05T13:30:00Z"})
        EXPECT_TRUE(all.contains(QStringLiteral("<time>") + QLatin1String(t) + QStringLiteral("</time>")))
            << t << "\n" << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("<name><![CDATA[Landfall]]></name>"))) << all.toStdString();
    EXPECT_EQ(all.count(QStringLiteral("lon=\"-61.00000000\"")), 1) << all.toStdString();
    EXPECT_EQ(all.count(QStringLiteral("lat=\"54.50000000\" lon=\"10.50000000\"")), 2) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("lat=\"54.60000000\" lon=\"10.60000000\""))) << all.toStdString();
    closeShown(QStringLiteral("Route Manager"));
}

// Names an imported file brings that end a CDATA section or hold a carriage
// return, loaded through the route manager: Share -> Export writes GPX 1.1
// the schema passes, each name with every character it had.
TEST_F(MainWindowTest, ImportedNamesThatEndACdataSectionLeaveAsValidGpx) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    start();
    const QString folder = dir.filePath(QStringLiteral("cdata"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("names.gpx"),
                            "<?xml version=\"1.0\"?>\n"
                            "<gpx version=\"1.1\" creator=\"logger\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                            "<rte><name>Leg ]]&gt; one</name>"
                            "<rtept lat=\"54.3\" lon=\"10.1\"><name>a]]]]&gt;b&#13;c</name></rtept>"
                            "<rtept lat=\"54.4\" lon=\"10.2\"><name><![CDATA[x]]]]><![CDATA[>y]]></name></rtept>"
                            "</rte>"
                            "<trk><name>Run ]]&gt;</name><trkseg>"
                            "<trkpt lat=\"54.5\" lon=\"10.3\"><time>2024-01-01T12:00:00Z</time></trkpt>"
                            "<trkpt lat=\"54.6\" lon=\"10.4\"><time>2024-01-01T12:01:00Z</time></trkpt>"
                            "<trkpt lat=\"54.7\" lon=\"10.5\"><time>2024-01-01T12:02:00Z</time></trkpt>"
                            "</trkseg></trk></gpx>\n"));
    RouteManagerDialog* manager =
        importAndSeeRows(*window, folder, {QStringLiteral("names.gpx")},
                         QStringLiteral("Imported 1 route, 1 track. The track is listed under Routes."), 2,
                         "shell_window_import_cdata_names.png");
    ASSERT_TRUE(manager);

    QTemporaryDir out;
    QStringList paths;
    const QString all = exportedRoutesAsValidGpx(2, out, &paths);
    ASSERT_FALSE(all.isEmpty());
    for (const char* name : {"Leg ]]]]><![CDATA[> one", "Run ]]]]><![CDATA[>", "x]]]]><![CDATA[>y"})
        EXPECT_TRUE(all.contains(QStringLiteral("<name><![CDATA[") + QLatin1String(name) + QStringLiteral("]]></name>")))
            << name << "\n" << all.toStdString();
    closeShown(QStringLiteral("Route Manager"));
}

// Files in another encoding than they say, loaded through the route
// manager: a GPX that an older program wrote in Latin-1 without saying so is
// refused with a box that names the byte that is no UTF-8, and nothing is
// stored; one of UTF-8 text after its byte order mark under a declaration of
// ISO-8859-1 comes in with its letters as written.
TEST_F(MainWindowTest, FilesInAnotherEncodingThanTheySayAreRefusedWithTheByteOrReadByTheirMark) {
    start();
    const QString folder = dir.filePath(QStringLiteral("latin1"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("marks.gpx"),
                            "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                            "<wpt lat=\"54.3\" lon=\"10.1\"><name>Caf\xe9 pier</name></wpt></gpx>\n"));
    const int collectionType = entryTypeCode(EntryType::WayPointCollection);
    const std::size_t collectionsBefore = RouteMangerTabCommon::storeEntries(collectionType).size();
    QStringList chooserTitles;
    QStringList boxes;
    RouteManagerDialog* manager =
        importThroughRouteManager(*window, folder, {QStringLiteral("marks.gpx")}, boxes, chooserTitles);
    ASSERT_NE(manager, nullptr) << chooserTitles.join(',').toStdString();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Error Loading GPX/KML: not well-formed (invalid token): byte 0xE9 is "
                                                "not UTF-8, and the document declares no other encoding at line 2")});
    EXPECT_EQ(RouteMangerTabCommon::storeEntries(collectionType).size(), collectionsBefore);
    closeShown(QStringLiteral("Route Manager"));

    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("marked.gpx"),
                            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                            "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                            "<wpt lat=\"54.3\" lon=\"10.1\"><name>\xc3\x86r\xc3\xb8 pier</name></wpt></gpx>\r\n"));
    boxes.clear();
    ASSERT_NE(importThroughRouteManager(*window, folder, {QStringLiteral("marked.gpx")}, boxes, chooserTitles), nullptr);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Successful Import: Imported 1 waypoint.")});
    QStringList names;
    for (const TrackEntrySharedPtr& e : RouteMangerTabCommon::storeEntries(collectionType)) {
        const PoiCollectionSharedPtr pois = FileTrackEntry(e->path(), e->name(), e->type()).loadAlongRoute();
        if (pois)
            for (const PoiSharedPtr& poi : pois->pois) names << poi->name();
    }
    EXPECT_TRUE(names.contains(QString::fromUtf8("\xc3\x86r\xc3\xb8 pier"))) << names.join('|').toStdString();
    closeShown(QStringLiteral("Route Manager"));
}

// A GPX time without a zone is UTC: a file imported through the route
// manager on a computer in New Zealand exports with the times it holds, to
// the millisecond.
TEST_F(MainWindowTest, ImportedTimesWithoutAZoneKeepTheirHourOnAComputerFarEast) {
    qovtest::TimeZoneScope zone("Pacific/Auckland");
    start();
    const QString folder = dir.filePath(QStringLiteral("gpx"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("logger.gpx"),
                            "<?xml version=\"1.0\"?>\n"
                            "<gpx version=\"1.1\" creator=\"logger\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                            "<trk><name>Logger run</name><trkseg>"
                            "<trkpt lat=\"-36.84\" lon=\"174.76\"><time>2024-06-01T12:00:00</time></trkpt>"
                            "<trkpt lat=\"-36.83\" lon=\"174.77\"><time>2024-06-01T12:10:30.5</time></trkpt>"
                            "</trkseg></trk></gpx>\n"));
    QStringList chooserTitles;
    QStringList boxes;
    RouteManagerDialog* manager =
        importThroughRouteManager(*window, folder, {QStringLiteral("logger.gpx")}, boxes, chooserTitles);
    ASSERT_NE(manager, nullptr) << chooserTitles.join(',').toStdString();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Successful Import: Imported 1 track. The track is listed under Routes.")});
    QListWidget* list = manager->routesTab()->list();
    ASSERT_TRUE(waitFor([&] { return list->count() == 1; }, 10000));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Logger run"));
    // The row is drawn with its name.
    const QImage shot = qovtest::rgbaOf(manager->grab().toImage());
    qovtest::savePng(shot, "shell_window_import_unzoned_times.png");
    const QRect row = list->visualItemRect(list->item(0)).translated(list->viewport()->mapTo(manager, QPoint(0, 0)));
    EXPECT_GT(qovtest::darkPixels(shot.copy(row)), 20);

    const std::vector<TrackEntrySharedPtr> routes = RouteMangerTabCommon::storeEntries(entryTypeCode(EntryType::Route));
    ASSERT_EQ(routes.size(), 1u);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QStringList written = exportedTexts(routes, out);
    ASSERT_EQ(written.size(), 1);
    const QString& text = written.front();
    EXPECT_TRUE(text.contains(QLatin1String("<time>2024-06-01T12:00:00Z</time>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("<time>2024-06-01T12:10:30.500Z</time>"))) << text.toStdString();
    closeShown(QStringLiteral("Route Manager"));
}

// Files as other programs write them, loaded together through the route
// manager: a GPX declared "utf8" whose logger wrote elevations no decimal
// reader keeps whole, and a KML line whose tuples stand apart by ", ". The
// box says what came in, the line keeps its two points, and Share -> Export
// writes both as GPX 1.1 that the schema passes.
TEST_F(MainWindowTest, FilesOfOtherProgramsComeInAndLeaveAsValidGpx) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    start();
    const QString folder = dir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("logger.gpx"),
                            "<?xml version=\"1.0\" encoding=\"utf8\"?>\n"
                            "<gpx version=\"1.1\" creator=\"logger\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                            "<trk><name>Caf\xc3\xa9 run</name><trkseg>"
                            "<trkpt lat=\"54.1\" lon=\"10.1\"><ele>1.5e18</ele><time>2024-06-01T12:00:00Z</time></trkpt>"
                            "<trkpt lat=\"54.2\" lon=\"10.2\"><ele>3e30</ele><time>2024-06-01T12:00:10Z</time></trkpt>"
                            "</trkseg></trk></gpx>\n"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("legs.kml"),
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                            "<Placemark><name>Sound</name><LineString><coordinates>10.5,54.5, 10.6,54.6"
                            "</coordinates></LineString></Placemark></kml>\n"));
    // Both rows are drawn with their names.
    ASSERT_TRUE(importAndSeeRows(*window, folder, {QStringLiteral("logger.gpx"), QStringLiteral("legs.kml")},
                                 QStringLiteral("Imported 1 route, 1 track. The track is listed under Routes."), 2,
                                 "shell_window_import_other_programs.png"));

    QTemporaryDir out;
    QStringList paths;
    const QString all = exportedRoutesAsValidGpx(2, out, &paths);
    ASSERT_FALSE(all.isEmpty());
    EXPECT_TRUE(all.contains(QString::fromUtf8("<name><![CDATA[Café run]]></name>"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("<ele>1499999942100385792.00000</ele>"))) << all.toStdString();
    EXPECT_EQ(all.count(QStringLiteral("<ele>")), 1) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("lat=\"54.50000000\" lon=\"10.50000000\""))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("lat=\"54.60000000\" lon=\"10.60000000\""))) << all.toStdString();
    closeShown(QStringLiteral("Route Manager"));
}

// A chart plotter's route loaded through the route manager: its points carry
// extensions of the plotter's own with names inside them, prefixed and in
// the document's namespace, and one point names itself twice. Share ->
// Export writes each point with its own name, and gpsbabel reads the same
// names in the same order.
TEST_F(MainWindowTest, APlottersRouteKeepsItsPointNamesThroughImportAndExport) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    start();
    const QString folder = dir.filePath(QStringLiteral("plotter"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("plotter.gpx"),
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<gpx version=\"1.1\" creator=\"Plotter\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                            "xmlns:ocp=\"urn:plotter\">\n<rte><name>Harbour run</name>\n"
                            "<rtept lat=\"54.30\" lon=\"10.10\"><name>Start</name><sym>Flag</sym><extensions>"
                            "<ocp:a><ocp:b><ocp:name>deep</ocp:name></ocp:b></ocp:a></extensions></rtept>\n"
                            "<rtept lat=\"54.40\" lon=\"10.30\"><name>Bell</name><extensions><plain><name>inherited</name>"
                            "</plain></extensions></rtept>\n"
                            "<rtept lat=\"54.45\" lon=\"10.40\"><extensions><plain><name>Ghost</name></plain></extensions>"
                            "</rtept>\n"
                            "<rtept lat=\"54.50\" lon=\"10.50\"><name>First</name><name>Second</name></rtept>\n"
                            "<rtept lat=\"54.55\" lon=\"10.60\"><name>Last</name></rtept>\n</rte>\n</gpx>\n"));
    ASSERT_TRUE(importAndSeeRows(*window, folder, {QStringLiteral("plotter.gpx")}, QStringLiteral("Imported 1 route."), 1,
                                 "shell_window_import_plotter_route.png"));
    QTemporaryDir out;
    QStringList paths;
    const QString all = exportedRoutesAsValidGpx(1, out, &paths);
    ASSERT_FALSE(all.isEmpty());
    QStringList names;
    const QRegularExpression point(QStringLiteral("<rtept [^>]*>(?:<ele>[^<]*</ele>)?<name><!\\[CDATA\\[([^\\]]*)\\]\\]>"));
    for (auto it = point.globalMatch(all); it.hasNext();) names << it.next().captured(1);
    EXPECT_EQ(names.join(',').toStdString(), "Start,Bell,,Second,Last") << all.toStdString();
    closeShown(QStringLiteral("Route Manager"));

    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty()) GTEST_SKIP() << "gpsbabel is not installed (Debian package gpsbabel)";
    QProcess babel;
    babel.setProcessEnvironment(qovtest::cLocaleEnvironment());
    babel.start(gpsbabel, {QStringLiteral("-r"), QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"),
                           paths.value(0), QStringLiteral("-o"), QStringLiteral("unicsv"), QStringLiteral("-F"),
                           QStringLiteral("-")});
    ASSERT_TRUE(babel.waitForFinished(60000));
    ASSERT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
    const QStringList rows = QString::fromUtf8(babel.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QStringList babelNames;
    for (const QString& row : rows.mid(1)) babelNames << row.section(',', 3).remove('"').trimmed();
    // gpsbabel names an unnamed route point itself.
    ASSERT_EQ(babelNames.size(), 5) << rows.join('\n').toStdString();
    babelNames[2].clear();
    EXPECT_EQ(babelNames.join(',').toStdString(), "Start,Bell,,Second,Last");
}

// A KML placemark whose Point has no coordinates, loaded through the route
// manager beside one that has them: the box counts one waypoint, and the
// collection holds that one alone, none at 0°, 0°.
TEST_F(MainWindowTest, AKmlPointWithoutCoordinatesIsNoWaypoint) {
    start();
    const QString folder = dir.filePath(QStringLiteral("ghost"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("marks.kml"),
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                            "<Document><Placemark><name>Ghost</name><Point><altitudeMode>absolute</altitudeMode></Point>"
                            "</Placemark><Placemark><name>Pier</name><Point><coordinates>10.55,54.55</coordinates>"
                            "</Point></Placemark></Document></kml>\n"));
    const int collectionType = entryTypeCode(EntryType::WayPointCollection);
    const std::size_t collectionsBefore = RouteMangerTabCommon::storeEntries(collectionType).size();
    QStringList chooserTitles;
    QStringList boxes;
    ASSERT_NE(importThroughRouteManager(*window, folder, {QStringLiteral("marks.kml")}, boxes, chooserTitles), nullptr)
        << chooserTitles.join(',').toStdString();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Successful Import: Imported 1 waypoint.")});
    const std::vector<TrackEntrySharedPtr> collections = RouteMangerTabCommon::storeEntries(collectionType);
    ASSERT_EQ(collections.size(), collectionsBefore + 1);
    PoiCollectionSharedPtr marks;
    for (const TrackEntrySharedPtr& e : collections)
        if (e->name() == QLatin1String("marks_kml"))
            marks = FileTrackEntry(e->path(), e->name(), e->type()).loadAlongRoute();
    ASSERT_TRUE(marks);
    ASSERT_EQ(marks->size(), 1);
    EXPECT_EQ(marks->at(0)->name(), QStringLiteral("Pier"));
    EXPECT_DOUBLE_EQ(marks->at(0)->latitude(), 54.55);
    closeShown(QStringLiteral("Route Manager"));
}

// What other writers leave in their files, imported through the route
// manager: a KML whose tuples each end in a comma (a mark and a line), and
// a GPX 1.0 logger's track through a leap second with an empty segment.
// Both come in whole, the rows are drawn with their names, and Share ->
// Export writes GPX 1.1 the schema passes, the leap second as the last
// second of its minute.
TEST_F(MainWindowTest, TrailingCommasAndLeapSecondsOfOtherWritersComeInWhole) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    start();
    const QString folder = dir.filePath(QStringLiteral("writers"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("marks.kml"),
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                            "<Document><Folder><Placemark><name>Pier</name><Point><coordinates>10.55,54.55,"
                            "</coordinates></Point></Placemark><Placemark><name>Channel</name><LineString>"
                            "<coordinates>10.5,54.5,0, 10.6,54.6,0, 10.7,54.62,0,</coordinates></LineString>"
                            "</Placemark></Folder></Document></kml>\n"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("night.gpx"),
                            "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" creator=\"logger\" "
                            "xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><name>New year</name><trkseg>"
                            "<trkpt lat=\"54.3\" lon=\"10.2\"><time>2016-12-31T23:59:59Z</time><speed>2</speed></trkpt>"
                            "<trkpt lat=\"54.31\" lon=\"10.21\"><time>2016-12-31T23:59:60Z</time></trkpt>"
                            "<trkpt lat=\"54.32\" lon=\"10.22\"><time>2017-01-01T00:00:00Z</time></trkpt>"
                            "</trkseg><trkseg></trkseg></trk></gpx>\n"));
    RouteManagerDialog* manager =
        importAndSeeRows(*window, folder, {QStringLiteral("marks.kml"), QStringLiteral("night.gpx")},
                         QStringLiteral("Imported 1 route, 1 track, 1 waypoint. The track is listed under Routes."), 2,
                         "shell_window_import_trailing_commas_leap_second.png");
    ASSERT_TRUE(manager);
    QListWidget* list = manager->routesTab()->list();
    QStringList names{list->item(0)->text(), list->item(1)->text()};
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Channel"), QStringLiteral("New year")}));

    QTemporaryDir out;
    QStringList paths;
    const QString all = exportedRoutesAsValidGpx(2, out, &paths);
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.count(QStringLiteral("<trkpt ")) + all.count(QStringLiteral("<rtept ")), 6) << all.toStdString();
    // The empty segment is none: the track leaves as one part, a route.
    EXPECT_EQ(all.count(QStringLiteral("<trkseg>")), 0) << all.toStdString();
    EXPECT_EQ(all.count(QStringLiteral("<time>2016-12-31T23:59:59Z</time>")), 2) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("<time>2017-01-01T00:00:00Z</time>"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("lat=\"54.62000000\" lon=\"10.70000000\""))) << all.toStdString();
    closeShown(QStringLiteral("Route Manager"));

    // gpsbabel reads both exports whole: the mark, the line and the track.
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty()) GTEST_SKIP() << "gpsbabel is not installed (Debian package gpsbabel)";
    QStringList babelTimes;
    int babelPoints = 0;
    for (const QString& path : paths) {
        QProcess babel;
        babel.setProcessEnvironment(qovtest::cLocaleEnvironment());
        babel.start(gpsbabel, {QStringLiteral("-w"), QStringLiteral("-r"), QStringLiteral("-i"), QStringLiteral("gpx"),
                               QStringLiteral("-f"), path, QStringLiteral("-o"), QStringLiteral("gpx"),
                               QStringLiteral("-F"), QStringLiteral("-")});
        ASSERT_TRUE(babel.waitForFinished(60000));
        ASSERT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
        const QString again = QString::fromUtf8(babel.readAllStandardOutput());
        babelPoints += again.count(QStringLiteral("<wpt ")) + again.count(QStringLiteral("<rtept "));
        for (const char* t : {"2016-12-31T23:59:59Z", "2017-01-01T00:00:00Z"})
            babelTimes << QString::number(again.count(QLatin1String(t)));
    }
    EXPECT_EQ(babelPoints, 7);
    babelTimes.sort();
    EXPECT_EQ(babelTimes.join(','), QStringLiteral("0,0,1,2"));
}

// The child side of the crash test below: the window on the given root
// with the chart at 30°, an anchor watch at (10.3, 54.5) with a 75 m
// radius, and a fix heading 180° that turns the chart; "READY" once the
// view autosave and the live modes' record are on disk, then it runs until
// it is killed.
TEST(WindowCrash, DISABLED_ChildWithAnAnchorWatchAndGuidance) {
    const QString root = QString::fromUtf8(qgetenv("QOV_WINDOW_CRASH_ROOT"));
    ASSERT_FALSE(root.isEmpty()) << "only run as the crash test's child";
    qovtest::windowTestApplication("shell_window_test");
    resetDeviceContextForTesting();
    qputenv("QOV_STORAGE_ROOT", root.toUtf8());
    qputenv("QOV_APP_ASSETS_DIR", kAssets.toUtf8());
    AppOptions& options = AppOptions::instance();
    options.setBaseMap(QStringLiteral("basemap"));
    options.setNetworkMode(0);
    options.setBoolFlags(0);
    options.setShowZoomControls(false);
    options.setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    options.setAnchorAlarmRadius(75);
    options.save();
    QNavMapSettings settings;
    auto window = std::make_unique<MapViewLayout>(settings, nullptr, FullApplicationMode);
    window->messageReporter = [](const QString&, const QString&, bool) {};
    window->questionAsker = [](const QString&, const QString&) { return false; };
    window->resize(800, 600);
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->mapWidget()->map && window->downloadGridButton(); }, 20000));
    window->mapWidget()->setBearingAndCompass(30);
    window->liveModes().anchorAlarmActionBody(10.3, 54.5, false);
    ASSERT_TRUE(TrackManager::instance().isAnchorWatchOn());
    // Route guidance on a route of three points, one unnamed.
    KeptRouteGuidance plan;
    plan.points = {{10.30, 54.50, "HARBOUR"}, {10.31, 54.51, ""}, {10.32, 54.52, "CHANEND"}};
    window->liveModes().startRouteAssistance(plan.rebuild());
    ASSERT_TRUE(TrackManager::instance().isRouteAssistanceOn());
    window->liveModes().setCurrentLocation(10.3, 54.5, true, true, 180, true);
    ASSERT_NEAR(window->mapWidget()->map->bearing(), 180, 1e-6);
    auto savedView = [&] {
        QFile file(options.mapStatePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The autosave writes once the view at the fix has been still a while.
    ASSERT_TRUE(waitFor([&] { return savedView().contains("lat=\"54.5\""); }, 60000)) << savedView().toStdString();
    const KeptLiveModes kept = LiveModeKeeper().read();
    ASSERT_TRUE(kept.anchor && kept.route);
    std::printf("READY\n");
    std::fflush(stdout);
    QApplication::exec();
}

// Killed (kill -9) during an anchor watch and route guidance on a chart the
// fix turned to 180°: the next start opens the chart at the bearing from
// before, says that each mode was on and, asked to, starts them again: the
// watch at the same anchor position with the same radius, drawn on the
// chart, and guidance on the same route.
TEST_F(MainWindowTest, AStartAfterAKillDuringAnAnchorWatchAndGuidanceOffersBothAgain) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QOV_WINDOW_CRASH_ROOT", root);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=WindowCrash.DISABLED_ChildWithAnAnchorWatchAndGuidance", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains("READY") && child.state() == QProcess::Running && clock.elapsed() < 120000) {
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_TRUE(output.contains("READY")) << output.toStdString();

    // The view on disk holds the bearing from before the watch turned it.
    QFile saved(root + QStringLiteral("/persstate.db"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << saved.fileName().toStdString();
    PersistentMapState view;
    view.fromXmlText(QString::fromUtf8(saved.readAll()));
    EXPECT_NEAR(view.bearing, 30, 1e-6);
    EXPECT_NEAR(view.latitude, 54.5, 1e-3);
    // The start reads it as a start does.
    *AppOptions::instance().persistentMapState() = view;

    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    ASSERT_EQ(AppOptions::instance().anchorAlarmRadius(), 50.0) << "this process's own settings";
    answer = [](const QString&) { return true; };
    start();
    TrackManager& manager = TrackManager::instance();
    ASSERT_TRUE(waitFor([&] { return manager.isAnchorWatchOn() && manager.isRouteAssistanceOn(); }, 10000))
        << questions.join("|").toStdString();
    ASSERT_EQ(questions, (QStringList{QStringLiteral("Anchor Watch"), QStringLiteral("Route Guidance")}));
    EXPECT_EQ(questionTexts[1], QStringLiteral("Seabrim ended while route guidance ran (3 points, to CHANEND). "
                                               "Start route guidance again on the same route?"));
    EXPECT_NE(window->liveModes().routeAssistanceObject(), nullptr) << "the guidance banner is up";
    EXPECT_TRUE(questionTexts[0].startsWith(QStringLiteral("Seabrim ended while the anchor watch was on (anchor at ")))
        << questionTexts[0].toStdString();
    // The radius reads in the chosen unit (nautical miles: feet), as the
    // circle's label does.
    EXPECT_TRUE(questionTexts[0].endsWith(QStringLiteral(", radius 246.06 ft). Start the anchor watch again?")))
        << questionTexts[0].toStdString();
    double lon = 0, lat = 0;
    ASSERT_TRUE(manager.anchorWatcher() && manager.anchorWatcher()->anchorPosition(lon, lat));
    EXPECT_DOUBLE_EQ(lon, 10.3);
    EXPECT_DOUBLE_EQ(lat, 54.5);
    EXPECT_EQ(AppOptions::instance().anchorAlarmRadius(), 75.0);
    EXPECT_NEAR(window->mapWidget()->map->bearing(), 30, 1e-6);

    // The anchor circle (green) is on the chart around the anchor; it goes
    // when the watch is ended.
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(54.5, 10.3), 15);
    const QPoint anchorPixel = pixelOf(10.3, 54.5);
    auto greenPixels = [&](const QImage& frame) { return anchorCircleGreenPixels(frame, anchorPixel); };
    const QImage watching = frameShowing([&](const QImage& frame) { return greenPixels(frame) > 100; });
    qovtest::savePng(watching, "restart-after-kill-anchor-watch.png");
    EXPECT_GT(greenPixels(watching), 100);
    EXPECT_EQ(anchorMarkerText(), QStringLiteral("Anchor (246.06 ft)"));
    window->liveModes().anchorAlarmActionBody(NAN, NAN, true);
    ASSERT_FALSE(manager.isAnchorWatchOn());
    EXPECT_TRUE(LiveModeKeeper().read().route) << "guidance still runs and is kept";
    window->liveModes().stopRouteAssistance();
    runPending(2000, qovtest::Deletes::Flush); // the overlay's deferred deletion
    const QImage ended = frameShowing([&](const QImage& frame) { return greenPixels(frame) == 0; });
    EXPECT_EQ(greenPixels(ended), 0);
    // Ended by the user: nothing is offered at the next start.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/livemodes.txt")));
}

// What a crash left kept, with a route point off the globe: the anchor watch
// read before it is offered and runs again; the damaged guidance is not
// offered.
TEST_F(MainWindowTest, AKeptRouteWithAPointOffTheGlobeIsNotOfferedAndTheAnchorWatchStillIs) {
    ASSERT_TRUE(writeKeptLiveModes(root, "anchor 10.3 54.5 75\nroute 2\n1e300 -1e300 FARAWAY\n10.4 54.6 CHANEND\n"));
    // The watch runs on a GPS connection.
    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    answer = [](const QString&) { return true; };
    start();
    TrackManager& manager = TrackManager::instance();
    ASSERT_TRUE(waitFor([&] { return manager.isAnchorWatchOn(); }, 10000)) << questions.join("|").toStdString();
    runPending();
    EXPECT_EQ(questions, QStringList{QStringLiteral("Anchor Watch")});
    EXPECT_FALSE(manager.isRouteAssistanceOn());
    double lon = 0, lat = 0;
    ASSERT_TRUE(manager.anchorWatcher() && manager.anchorWatcher()->anchorPosition(lon, lat));
    EXPECT_DOUBLE_EQ(lon, 10.3);
    EXPECT_DOUBLE_EQ(lat, 54.5);

    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(54.5, 10.3), 15);
    const QPoint anchorPixel = pixelOf(10.3, 54.5);
    auto greenPixels = [&](const QImage& frame) { return anchorCircleGreenPixels(frame, anchorPixel); };
    const QImage watching = frameShowing([&](const QImage& frame) { return greenPixels(frame) > 100; });
    qovtest::savePng(watching, "restart-anchor-watch-without-damaged-guidance.png");
    EXPECT_GT(greenPixels(watching), 100);
    window->liveModes().anchorAlarmActionBody(NAN, NAN, true);
    ASSERT_FALSE(manager.isAnchorWatchOn());
}

// The window closed under the start's first question (a logout, a
// termination signal: the box ends unanswered): nothing was declined, so
// both modes stay kept for the next start, and the second is not asked
// behind the closed window.
TEST_F(MainWindowTest, AKeptModeWhoseQuestionTheWindowsCloseEndedIsKeptForTheNextStart) {
    const char* keptText = "anchor 10.3 54.5 75\nroute 2\n10.3 54.5 HARBOUR\n10.32 54.52 CHANEND\n";
    ASSERT_TRUE(writeKeptLiveModes(root, keptText));
    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    answer = [this](const QString&) {
        window->closeWithoutAsking();
        return false;
    };
    start();
    ASSERT_TRUE(waitFor([&] { return !questions.isEmpty() && !window->isVisible(); }, 10000));
    runPending();
    EXPECT_EQ(questions, QStringList{QStringLiteral("Anchor Watch")});
    const KeptLiveModes kept = LiveModeKeeper().read();
    ASSERT_TRUE(kept.anchor) << "the anchor watch is offered again";
    EXPECT_DOUBLE_EQ(kept.anchor->longitude, 10.3);
    EXPECT_DOUBLE_EQ(kept.anchor->radiusMetres, 75);
    ASSERT_TRUE(kept.route) << "route guidance is offered again";
    EXPECT_EQ(kept.route->destination(), QStringLiteral("CHANEND"));
    EXPECT_FALSE(TrackManager::instance().isAnchorWatchOn());
}

// A failure while the kept anchor watch is offered again (here the question
// itself fails): it is told once, and route guidance is still offered and
// runs, its banner over the chart.
TEST_F(MainWindowTest, AFailureOfferingTheKeptAnchorWatchStillOffersRouteGuidance) {
    ASSERT_TRUE(writeKeptLiveModes(root, "anchor 10.3 54.5 75\nroute 2\n10.3 54.5 HARBOUR\n10.32 54.52 CHANEND\n"));
    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    answer = [](const QString& title) -> bool {
        if (title == QLatin1String("Anchor Watch")) throw std::runtime_error("no answer");
        return true;
    };
    qovtest::LogCapture log;
    start();
    TrackManager& manager = TrackManager::instance();
    ASSERT_TRUE(waitFor([&] { return manager.isRouteAssistanceOn(); }, 10000)) << questions.join("|").toStdString();
    EXPECT_EQ(questions, (QStringList{QStringLiteral("Anchor Watch"), QStringLiteral("Route Guidance")}));
    EXPECT_EQ(log.count("LiveModes::offerKeptAnchorWatch failed: no answer"), 1u);
    EXPECT_FALSE(manager.isAnchorWatchOn());
    ASSERT_NE(window->liveModes().routeAssistanceObject(), nullptr) << "the guidance banner is up";
    qovtest::savePng(qovtest::rgbaOf(window->grabScreenshot()), "restart-guidance-after-failed-anchor-offer.png");
    window->liveModes().stopRouteAssistance();
}

// A kept anchor watch with a radius of zero or below is damage: it is not
// offered and the settings' radius stays; the guidance kept with it is.
TEST_F(MainWindowTest, AKeptAnchorWatchWithNoRadiusAboveZeroIsNotOffered) {
    ASSERT_TRUE(writeKeptLiveModes(root, "route 2\n10.3 54.5 HARBOUR\n10.32 54.52 CHANEND\nanchor 10.3 54.5 -50\n"));
    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    answer = [](const QString&) { return true; };
    start();
    TrackManager& manager = TrackManager::instance();
    ASSERT_TRUE(waitFor([&] { return manager.isRouteAssistanceOn(); }, 10000)) << questions.join("|").toStdString();
    runPending();
    EXPECT_EQ(questions, QStringList{QStringLiteral("Route Guidance")});
    EXPECT_FALSE(manager.isAnchorWatchOn());
    EXPECT_EQ(AppOptions::instance().anchorAlarmRadius(), 50.0);
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(54.5, 10.3), 15);
    const QPoint anchorPixel = pixelOf(10.3, 54.5);
    ASSERT_TRUE(waitUntilDrawn());
    const QImage shown = qovtest::rgbaOf(window->grabScreenshot());
    qovtest::savePng(shown, "restart-without-anchor-watch-of-no-radius.png");
    EXPECT_EQ(anchorCircleGreenPixels(shown, anchorPixel), 0);
    window->liveModes().stopRouteAssistance();
}

// Waypoints shown while route guidance runs: their buttons stand below the
// banner's cross-track line, which stays readable over the chart.
TEST_F(MainWindowTest, WaypointButtonsShownDuringGuidanceLeaveTheCrossTrackLineFree) {
    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    start();
    KeptRouteGuidance plan;
    plan.points = {{10.30, 54.50, "HARBOUR"}, {10.32, 54.50, "CHANEND"}};
    window->liveModes().startRouteAssistance(plan.rebuild());
    auto* banner = qobject_cast<RouteAssistanceUI*>(window->liveModes().routeAssistanceObject());
    ASSERT_NE(banner, nullptr);
    // A fix north of the leg.
    ASSERT_TRUE(waitFor(
        [&] {
            TrackManager::instance().onLocation(10.31, 54.5003, 0, 2, QDateTime::currentMSecsSinceEpoch());
            return banner->crossTrackLabel()->isVisible();
        },
        10000));
    auto points = std::make_shared<PoiCollection>();
    for (const auto& p : plan.points) points->add(std::make_shared<PoiGeneric>(p.latitude, p.longitude, p.name, ""));
    window->trackScreens().addWayPointsOverlay(points, WayPointsOverlayArg::SelectNoWaypoint, nullptr);
    const std::shared_ptr<WayPointsOverlay> waypoints = window->trackScreens().getWayPointsOverlay();
    ASSERT_NE(waypoints, nullptr);
    QLabel* line = banner->crossTrackLabel();
    const auto clear = [&] {
        for (QPushButton* b : {waypoints->previousButton(), waypoints->nextButton(), waypoints->listButton()})
            if (b->isVisible() && b->geometry().intersects(line->geometry())) return false;
        return true;
    };
    // Once the window has laid the buttons out.
    ASSERT_TRUE(waitFor([&] { return waypoints->listButton()->geometry().size() == QSize(35, 35); }, 5000));
    runPending();
    EXPECT_TRUE(waypoints->listButton()->isVisible());
    EXPECT_TRUE(clear()) << "the list button at " << waypoints->listButton()->geometry().top();
    // On the screen the line shows as the label draws it.
    const QImage shown = navgl::util::convertedOnThisThread(window->grab().toImage(), QImage::Format_RGB32);
    qovtest::savePng(shown, "guidance-cross-track-line-with-waypoint-buttons.png");
    const QImage own = navgl::util::convertedOnThisThread(line->grab().toImage(), QImage::Format_RGB32);
    const QRect at = line->geometry();
    int same = 0;
    for (int y = 0; y < at.height(); ++y)
        for (int x = 0; x < at.width(); ++x) same += shown.pixel(at.x() + x, at.y() + y) == own.pixel(x, y);
    EXPECT_GT(same, at.width() * at.height() * 95 / 100);
    window->trackScreens().clearWayPointsOverlay();
    window->liveModes().stopRouteAssistance();
}

// Escape over the chart closes the waypoint's call-out, as a tap beside it
// does.
TEST_F(MainWindowTest, EscapeClosesTheWaypointCallOut) {
    start();
    auto points = std::make_shared<PoiCollection>();
    points->add(std::make_shared<PoiGeneric>(54.5, 10.3, "WP 12", ""));
    window->trackScreens().addWayPointsOverlay(points, WayPointsOverlayArg::SelectFirstWaypoint, nullptr);
    const std::shared_ptr<WayPointsOverlay> waypoints = window->trackScreens().getWayPointsOverlay();
    ASSERT_NE(waypoints, nullptr);
    BubbleView* bubble = waypoints->bubble()->view();
    ASSERT_TRUE(waitFor([&] { return bubble->isVisible() && window->mapWidget()->map->isFullyLoaded(); }, 10000));
    // Inside the box: 40 pixels of offset and 10 of pointer above the point.
    const auto boxPixel = [&] {
        const QPoint p = pixelOf(10.3, 54.5);
        return window->grab().toImage().pixel(p.x(), p.y() - 56) | 0xFF000000u;
    };
    ASSERT_TRUE(waitFor([&] { return boxPixel() == 0xFFE0FFFFu; }, 5000));
    qovtest::savePng(window->grab().toImage(), "waypoint-call-out-before-escape.png");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(bubble->isVisible());
    qovtest::savePng(window->grab().toImage(), "waypoint-call-out-after-escape.png");
    EXPECT_NE(boxPixel(), 0xFFE0FFFFu);
    window->trackScreens().clearWayPointsOverlay();
}

// A radius and a distance unit saved in the Settings while the anchor watch
// runs: the watch alarms on that radius from its next fix, and the circle,
// its label and what is kept for a start after a crash say the same.
TEST_F(MainWindowTest, ARadiusAndUnitSavedInTheSettingsReachTheRunningAnchorWatchsCircleAndLabel) {
    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    ASSERT_EQ(AppOptions::instance().anchorAlarmRadius(), 50.0);
    start();
    TrackManager& manager = TrackManager::instance();
    window->liveModes().anchorAlarmActionBody(10.3, 54.5, false);
    ASSERT_TRUE(manager.isAnchorWatchOn());
    auto* overlay = qobject_cast<AnchorAlarmOverlay*>(window->liveModes().anchorOverlayObject());
    ASSERT_TRUE(overlay && overlay->anchorMarker());
    auto label = [overlay] { return std::dynamic_pointer_cast<navglh::UserMarker>(overlay->anchorMarker())->text; };
    EXPECT_EQ(label(), "Anchor (164.04 ft)") << "nautical miles: feet";

    ASSERT_TRUE(saveSettings([](OptionsDialog& dialog) {
        dialog.anchorRadiusEntry()->lineEdit()->setText(QStringLiteral("100")); // in the depth unit, metres
        dialog.metricCombo()->setCurrentIndex(0); // kilometres
    }));
    ASSERT_EQ(AppOptions::instance().anchorAlarmRadius(), 100.0);
    EXPECT_EQ(label(), "Anchor (100.00 m)");
    ASSERT_TRUE(LiveModeKeeper().read().anchor);
    EXPECT_EQ(LiveModeKeeper().read().anchor->radiusMetres, 100.0) << "a restart offers the radius in use";

    // The circle on the chart is the one of 100 m, none is left at 50 m.
    QNavMap* map = window->mapWidget()->map;
    map->setCoordinateZoom(QNav::Coordinate(54.5, 10.3), 16.5);
    auto greenAcross = [&](const QImage& frame, double metresNorth) {
        const QPoint top = pixelOf(10.3, 54.5 + metresNorth / 111194.9);
        int n = 0;
        for (int y = top.y() - 8; y <= top.y() + 8; ++y) {
            if (!frame.valid(top.x(), y)) continue;
            const QColor c = frame.pixelColor(top.x(), y);
            if (c.green() > 200 && c.red() < 80 && c.blue() < 80) ++n;
        }
        return n;
    };
    const QImage frame =
        frameShowing([&](const QImage& f) { return greenAcross(f, 100.0) >= 3 && greenAcross(f, 50.0) == 0; });
    qovtest::savePng(frame, "anchor-circle-radius-saved-in-settings.png");
    EXPECT_GE(greenAcross(frame, 100.0), 3);
    EXPECT_EQ(greenAcross(frame, 50.0), 0);

    window->liveModes().anchorAlarmActionBody(NAN, NAN, true);
    EXPECT_FALSE(manager.isAnchorWatchOn());
    AppOptions::instance().setAnchorAlarmRadius(50.0);
}

// A route on view keeps to the units of the Settings: saved with another
// distance unit, its leg labels read in that unit at once.
TEST_F(MainWindowTest, ARouteOnViewLabelsItsLegsInTheDistanceUnitSavedInTheSettings) {
    start();
    QNavMap* map = window->mapWidget()->map;
    map->setCoordinateZoom(QNav::Coordinate(54.497, 10.3), 13);
    auto route = std::make_shared<SimplifiedTrack>();
    for (const double longitude : {10.27, 10.33}) {
        route->coordinates.push_back(longitude);
        route->coordinates.push_back(54.497);
    }
    route->legDistances.push_back(3872.f);
    route->legBearings.push_back(90.f);
    window->trackScreens().addSimplifiedTrackArray(std::make_shared<std::vector<SimplifiedTrackSharedPtr>>(1, route));
    const std::shared_ptr<SimplifiedTrackOverlay>& viewed = window->trackScreens().simplifiedTrackOverlay();
    ASSERT_TRUE(viewed && viewed->line());
    auto distanceOfTheLeg = [&viewed] {
        const std::vector<std::string> labels = viewed->line()->getLabels();
        return labels.size() == 1 ? labels[0].substr(0, labels[0].find(',')) : std::string("no single label");
    };
    ASSERT_EQ(distanceOfTheLeg(), "2.09 nmi");
    // The band along the leg, across the window.
    const QPoint middle = pixelOf(10.3, 54.497);
    const QRect band(0, middle.y() - 14, 800, 28);
    // The label's white letters (the line is black, the chart's blues and
    // greys darker than white).
    auto lettersIn = [&band](const QImage& frame) {
        std::vector<bool> white;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const QRgb p = frame.valid(x, y) ? frame.pixel(x, y) : 0;
                white.push_back(qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235);
            }
        return white;
    };
    ASSERT_TRUE(waitUntilSettled());
    const QImage inNauticalMiles = qovtest::rgbaOf(window->grabScreenshot());
    qovtest::savePng(inNauticalMiles, "route-view-labels-in-nautical-miles.png");
    const std::vector<bool> before = lettersIn(inNauticalMiles);
    ASSERT_GT(std::count(before.begin(), before.end(), true), 200) << "the label in nautical miles is drawn";

    ASSERT_TRUE(saveSettings([](OptionsDialog& dialog) { dialog.metricCombo()->setCurrentIndex(0); })); // kilometres
    ASSERT_EQ(AppOptions::instance().distanceUnit(), 0);
    EXPECT_EQ(distanceOfTheLeg(), "3.87 km");

    // The label drawn anew: about as many letter pixels as before, a good
    // part of them in other places ("3.87 km" where "2.09 nmi" was).
    auto count = [](const std::vector<bool>& letters) { return int(std::count(letters.begin(), letters.end(), true)); };
    auto differing = [&](const std::vector<bool>& now) {
        int n = 0;
        for (size_t i = 0; i < now.size(); ++i) n += now[i] != before[i];
        return n;
    };
    const QImage relabelled = frameShowing([&](const QImage& f) {
        const std::vector<bool> now = lettersIn(f);
        return count(now) > count(before) * 8 / 10 && differing(now) > 100;
    });
    qovtest::savePng(relabelled, "route-view-labels-in-kilometres.png");
    const std::vector<bool> now = lettersIn(relabelled);
    EXPECT_GT(count(now), count(before) * 8 / 10) << "the label is drawn";
    EXPECT_GT(differing(now), 100) << "of " << count(now) << " letter pixels";
}

namespace {

// Each recorded point takes the receiver's own speed while it lives (no
// speed is worked out across a step of the clock), so the statistics show
// their time.
struct SensorSpeedScope {
    SensorSpeedScope() { AppOptions::instance().setUseRawSpeedFromSensor(true); }
    ~SensorSpeedScope() { AppOptions::instance().setUseRawSpeedFromSensor(false); }
};

// Points the GPS at a free UDP port on loopback and gives the port; 0 when
// none is free.
int gpsOnLoopbackUdp() {
    const int port = qovtest::freeLoopbackUdpPort();
    if (port != 0) AppOptions::instance().setGpsConnection(2, QString(), port);
    return port;
}

// Starts recording through the window's own action.
void startRecording(MapViewLayout& window) {
    window.liveModes().recordActionBody(false);
    ASSERT_TRUE(TrackManager::instance().isRecording());
}

// Opens "Current Stats" of the recording, expects its Time figure to read
// `expected` and to be drawn (ink in the value's box, saved as `png`), and
// closes it. Call it inside ASSERT_NO_FATAL_FAILURE.
void expectCurrentStatsTime(MapViewLayout& window, const QString& expected, const char* png) {
    window.trackScreens().showCurrentTrackStats();
    BasicStatsDialog* stats = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            stats = qobject_cast<BasicStatsDialog*>(shownWindow(QStringLiteral("Stats/Summary")));
            return stats != nullptr;
        },
        10000));
    QLabel* time = stats->figureValue(QStringLiteral("Time"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), expected);
    const QImage shot = qovtest::rgbaOf(stats->grab().toImage());
    qovtest::savePng(shot, png);
    EXPECT_GT(qovtest::darkPixels(shot.copy(QRect(time->mapTo(stats, QPoint(0, 0)), time->size()))), 20);
    closeShown(QStringLiteral("Stats/Summary"));
}

} // namespace

// A receiver reset to yesterday's date in the middle of a recording: the
// statistics of the track count the 30 s sailed, not the day the clock
// stepped back.
TEST_F(MainWindowTest, CurrentStatsOfARecordingWhoseReceiverStepsBackADayCountTheTimeSailed) {
    const int port = gpsOnLoopbackUdp();
    ASSERT_NE(port, 0);
    SensorSpeedScope sensorSpeed;
    start();
    ASSERT_NO_FATAL_FAILURE(startRecording(*window));
    QUdpSocket sender;
    const struct {
        int second;
        const char* date;
    } fixes[] = {{10, "271226"}, {20, "271226"}, {30, "271226"}, {40, "261226"}, {50, "261226"}};
    double longitude = 10.30;
    for (const auto& f : fixes) {
        ASSERT_TRUE(qovtest::sendFixUntilTaken(sender, quint16(port), &f == fixes, f.second, longitude, 54.50, 6.0,
                                               90.0, f.date))
            << f.second;
        longitude += 0.0005;
    }
    ASSERT_NO_FATAL_FAILURE(expectCurrentStatsTime(*window, QStringLiteral("00:00:30"),
                                                   "shell_window_stats_receiver_stepped_back.png"));
    window->liveModes().recordActionBody(false);
    EXPECT_FALSE(TrackManager::instance().isRecording());
}

// A receiver reset to a date forty days back in the middle of a recording
// (further back than a segment's time offsets reach, so its fixes start a
// segment of their own): the exported track keeps the fixes in the order
// they were recorded, the reset ones last.
TEST_F(MainWindowTest, ARecordingWhoseReceiverIsResetWeeksBackExportsItsFixesInTheOrderRecorded) {
    const int port = gpsOnLoopbackUdp();
    ASSERT_NE(port, 0);
    start();
    ASSERT_NO_FATAL_FAILURE(startRecording(*window));
    const TrackEntrySharedPtr entry = TrackManager::instance().recordingEntry();
    ASSERT_TRUE(entry);
    QUdpSocket sender;
    const struct {
        int second;
        const char* date;
    } fixes[] = {{10, "271226"}, {20, "271226"}, {30, "171126"}, {40, "171126"}};
    double longitude = 10.30;
    for (const auto& f : fixes) {
        ASSERT_TRUE(qovtest::sendFixUntilTaken(sender, quint16(port), &f == fixes, f.second, longitude, 54.50, 6.0,
                                               90.0, f.date))
            << f.second;
        longitude += 0.0005;
    }
    qovtest::savePng(windowFrame(*window), "shell_window_recording_receiver_reset_weeks_back.png");
    QByteArray exported;
    ASSERT_NO_FATAL_FAILURE(qovtest::stopRecordingAndExportGpx(*window, entry, exported));
    const QStringList times = qovtest::exportedPointTimes(exported);
    EXPECT_EQ(times.join(QLatin1Char(' ')).toStdString(),
              "2026-12-27T12:00:10Z 2026-12-27T12:00:20Z 2026-11-17T12:00:30Z 2026-11-17T12:00:40Z");
}

// A receiver whose RMC reaches the window before the GGA of the same fix
// (each in a datagram of its own): every point recorded from an RMC takes
// its GGA's altitude, and the export writes it.
TEST_F(MainWindowTest, ARecordedFixTakesTheAltitudeOfAGgaThatCameAfterItsRmc) {
    const int port = gpsOnLoopbackUdp();
    ASSERT_NE(port, 0);
    start();
    ASSERT_NO_FATAL_FAILURE(startRecording(*window));
    const TrackEntrySharedPtr entry = TrackManager::instance().recordingEntry();
    ASSERT_TRUE(entry);
    QUdpSocket sender;
    const int fixes = 3;
    double longitude = 10.30;
    for (int i = 0; i < fixes; ++i) {
        const std::string sentences = qovtest::fixSentences(10 + i, longitude, 54.50);
        const std::size_t rmcEnd = sentences.find("\r\n") + 2;
        ASSERT_TRUE(qovtest::sendSentencesUntilTaken(sender, quint16(port), i == 0, sentences.substr(0, rmcEnd),
                                                     longitude))
            << "RMC " << i;
        const QByteArray gga = QByteArray::fromStdString(sentences.substr(rmcEnd));
        ASSERT_EQ(sender.writeDatagram(gga, QHostAddress::LocalHost, quint16(port)), gga.size());
        ASSERT_TRUE(waitFor(
            [] {
                const std::shared_ptr<GpsLocationFix> fix = TrackManager::instance().lastFix();
                return fix && fix->altitude == 3.0;
            },
            10000))
            << "GGA " << i;
        longitude += 0.0005;
    }
    qovtest::savePng(windowFrame(*window), "shell_window_recording_rmc_then_gga.png");
    QByteArray exported;
    ASSERT_NO_FATAL_FAILURE(qovtest::stopRecordingAndExportGpx(*window, entry, exported));
    EXPECT_EQ(exported.count("<trkpt"), fixes) << exported.toStdString();
    EXPECT_EQ(exported.count("<ele>3.000000</ele>"), fixes) << exported.toStdString();
}

// A receiver of 20 fixes a second whose fixes come in a burst while the
// window is busy (its first frames at start-up, a slow frame): every fix of
// the burst is recorded, in the order sent, and the export writes them all.
TEST_F(MainWindowTest, FixesThatComeWhileTheWindowIsBusyAreAllRecordedInOrder) {
    const int port = gpsOnLoopbackUdp();
    ASSERT_NE(port, 0);
    start();
    ASSERT_NO_FATAL_FAILURE(startRecording(*window));
    const TrackEntrySharedPtr entry = TrackManager::instance().recordingEntry();
    ASSERT_TRUE(entry);
    QUdpSocket sender;
    const double firstLongitude = 10.30;
    ASSERT_TRUE(qovtest::sendFixUntilTaken(sender, quint16(port), true, 9, firstLongitude, 54.50));
    QString error;
    const auto reader = nmea::startNmeaService(2, QString(), port, 0, &error);
    ASSERT_TRUE(reader) << error.toStdString();
    std::atomic<int> decoded{0};
    const QMetaObject::Connection counting = QObject::connect(
        reader.get(), &nmea::NmeaReaderService::gpsLocationReceived, reader.get(),
        [&decoded](double, double, double, double, qint64) { ++decoded; }, Qt::DirectConnection);

    // Three seconds of fixes, an RMC and a GGA each, 7 m apart, sent while
    // the GUI thread turns no event until the reader has decoded them all.
    constexpr int kFixes = 60;
    const auto longitudeOf = [&](int k) { return firstLongitude + 0.0001 * (k + 1); };
    for (int k = 0; k < kFixes; ++k) {
        const int ms = 10000 + 50 * k;
        char time[16];
        std::snprintf(time, sizeof time, "1200%02d.%02d", ms / 1000, (ms % 1000) / 10);
        const QByteArray datagram =
            QByteArray::fromStdString(qovtest::fixSentencesAt(time, "271226", longitudeOf(k), 54.50));
        ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress::LocalHost, quint16(port)), datagram.size()) << k;
    }
    QElapsedTimer held;
    held.start();
    while (decoded.load() < 2 * kFixes && held.elapsed() < 20000) std::this_thread::yield();
    QObject::disconnect(counting);
    ASSERT_EQ(decoded.load(), 2 * kFixes) << "the reader did not decode the burst";

    ASSERT_TRUE(waitFor(
        [&] {
            const std::shared_ptr<GpsLocationFix> fix = TrackManager::instance().lastFix();
            return fix && std::abs(fix->longitude - longitudeOf(kFixes - 1)) < 1e-7;
        },
        10000));
    qovtest::savePng(windowFrame(*window), "shell_window_recording_burst_while_busy.png");
    QByteArray exported;
    ASSERT_NO_FATAL_FAILURE(qovtest::stopRecordingAndExportGpx(*window, entry, exported));
    std::vector<double> longitudes;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("<trkpt[^>]*lon=\"([-0-9.]+)\"")).globalMatch(QString::fromUtf8(exported));
    while (it.hasNext()) longitudes.push_back(it.next().captured(1).toDouble());
    ASSERT_EQ(longitudes.size(), std::size_t(kFixes + 1)) << exported.toStdString();
    EXPECT_NEAR(longitudes.front(), firstLongitude, 1e-6);
    for (int k = 0; k < kFixes; ++k) EXPECT_NEAR(longitudes[std::size_t(k + 1)], longitudeOf(k), 1e-6) << k;
    EXPECT_EQ(exported.count("<ele>3.000000</ele>"), kFixes + 1);
}

// A receiver that moves its date on two seconds after midnight, over the
// new year, on a computer in the first zone to see it: the statistics count
// the six seconds sailed, not a day more, and the exported points carry the
// new year's UTC times.
TEST_F(MainWindowTest, ARecordingOverTheNewYearFromAReceiverWhoseDateComesLateCountsTheTimeSailed) {
    qovtest::TimeZoneScope zone("Pacific/Kiritimati");
    const int port = gpsOnLoopbackUdp();
    ASSERT_NE(port, 0);
    SensorSpeedScope sensorSpeed;
    start();
    ASSERT_NO_FATAL_FAILURE(startRecording(*window));
    const TrackEntrySharedPtr entry = TrackManager::instance().recordingEntry();
    ASSERT_TRUE(entry);
    QUdpSocket sender;
    const struct {
        const char* time;
        const char* date;
    } fixes[] = {{"235957.00", "311226"}, {"235958.00", "311226"}, {"235959.00", "311226"}, {"000000.00", "311226"},
                 {"000001.00", "311226"}, {"000002.00", "010127"}, {"000003.00", "010127"}};
    double longitude = 10.30;
    for (const auto& f : fixes) {
        ASSERT_TRUE(qovtest::sendSentencesUntilTaken(sender, quint16(port), &f == fixes,
                                                     qovtest::fixSentencesAt(f.time, f.date, longitude, 54.50),
                                                     longitude))
            << f.time;
        longitude += 0.0005;
    }
    ASSERT_NO_FATAL_FAILURE(expectCurrentStatsTime(*window, QStringLiteral("00:00:06"),
                                                   "shell_window_stats_over_the_new_year_late_date.png"));

    QByteArray exported;
    ASSERT_NO_FATAL_FAILURE(qovtest::stopRecordingAndExportGpx(*window, entry, exported));
    const QStringList times = qovtest::exportedPointTimes(exported);
    EXPECT_EQ(times, (QStringList{"2026-12-31T23:59:57Z", "2026-12-31T23:59:58Z", "2026-12-31T23:59:59Z",
                                  "2027-01-01T00:00:00Z", "2027-01-01T00:00:01Z", "2027-01-01T00:00:02Z",
                                  "2027-01-01T00:00:03Z"}));
}

// The GPS reader's computer clock six hours behind the receiver's while it
// lives (readers made meanwhile read it; the clock runs on).
struct GpsReaderClockBehindScope {
    explicit GpsReaderClockBehindScope(const QDateTime& receiverNow) {
        const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
        const qint64 clockAt = receiverNow.toMSecsSinceEpoch() - 6 * 3'600'000LL;
        nmea::NmeaServiceRegistry::instance().setClock(
            [startedAt, clockAt] { return int64_t(clockAt + QDateTime::currentMSecsSinceEpoch() - startedAt); });
    }
    ~GpsReaderClockBehindScope() { nmea::NmeaServiceRegistry::instance().setClock({}); }
};

// A receiver that sends each fix's GGA before its RMC, to a computer whose
// clock is six hours behind: the GGA that comes before any RMC is the same
// fix as the RMC after it, so the recording has one point a fix, each at
// the receiver's time with the RMC's speed, and none six hours away.
TEST_F(MainWindowTest, ARecordingFromAReceiverThatSendsItsGgaFirstHasNoPointAtTheComputersClock) {
    GpsReaderClockBehindScope clock(QDateTime(QDate(2026, 12, 27), QTime(12, 0, 10), Qt::UTC));
    const int port = gpsOnLoopbackUdp();
    ASSERT_NE(port, 0);
    SensorSpeedScope sensorSpeed; // tells the RMC's fix from its GGA's
    start();
    ASSERT_NO_FATAL_FAILURE(startRecording(*window));
    const TrackEntrySharedPtr entry = TrackManager::instance().recordingEntry();
    ASSERT_TRUE(entry);
    QUdpSocket sender;
    double longitude = 10.30;
    // Each sentence in a datagram of its own, taken before the next is sent,
    // so that neither goes unseen.
    const double rmcSpeed = 6.0 * 1852.0 / 3600.0;
    for (int second = 10; second <= 30; second += 10) {
        const std::string sentences = qovtest::fixSentences(second, longitude, 54.50);
        const std::size_t rmcEnd = sentences.find("\r\n") + 2;
        ASSERT_TRUE(
            qovtest::sendSentencesUntilTaken(sender, quint16(port), second == 10, sentences.substr(rmcEnd), longitude))
            << "GGA " << second;
        const QByteArray rmc = QByteArray::fromStdString(sentences.substr(0, rmcEnd));
        ASSERT_EQ(sender.writeDatagram(rmc, QHostAddress::LocalHost, quint16(port)), rmc.size());
        // The RMC is taken when the speed it carries is the fix's.
        ASSERT_TRUE(waitFor(
            [&] {
                const std::shared_ptr<GpsLocationFix> fix = TrackManager::instance().lastFix();
                return fix && std::abs(fix->longitude - longitude) < 1e-7 && std::abs(fix->speed - rmcSpeed) < 1e-6;
            },
            10000))
            << "RMC " << second;
        longitude += 0.0005;
    }
    qovtest::savePng(windowFrame(*window), "shell_window_recording_gga_first_clock_behind.png");
    // Each point, recorded from its fix's GGA, has the speed its RMC told.
    TrackManager::instance().copyCurrentSegment();
    const auto recorded = TrackManager::instance().currentSegmentCopy();
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->points.size(), 3u);
    for (const TrackPoint& point : recorded->points) EXPECT_NEAR(point.speed, rmcSpeed, 1e-4);
    QByteArray exported;
    ASSERT_NO_FATAL_FAILURE(qovtest::stopRecordingAndExportGpx(*window, entry, exported));
    const QStringList times = qovtest::exportedPointTimes(exported);
    EXPECT_EQ(times.join(QLatin1Char(' ')).toStdString(),
              "2026-12-27T12:00:10Z 2026-12-27T12:00:20Z 2026-12-27T12:00:30Z");
}

// Two hours recorded over the night Berlin's clocks go forward (a fix every
// 10 s, 00:20 to 02:20 UTC on 28 March 2027), on a computer in that zone: the
// statistics read two hours, while recording and once stored, although the
// wall clock moved three and the fixes fill two segment files: the leg and
// the time between the files count as between any two fixes.
TEST_F(MainWindowTest, StatsOfATwoHourRecordingOverAClockChangeReadTwoHours) {
    qovtest::TimeZoneScope zone("Europe/Berlin");
    const int port = gpsOnLoopbackUdp();
    ASSERT_NE(port, 0);
    SensorSpeedScope sensorSpeed;
    start();
    ASSERT_NO_FATAL_FAILURE(startRecording(*window));
    const TrackEntrySharedPtr entry = TrackManager::instance().recordingEntry();
    ASSERT_TRUE(entry);
    QUdpSocket sender;
    const int fixes = 721;
    const int64_t first = QDateTime(QDate(2027, 3, 28), QTime(0, 20), Qt::UTC).toMSecsSinceEpoch();
    double longitude = 10.30;
    for (int i = 0; i < fixes; ++i) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(first + int64_t(i) * 10000, Qt::UTC);
        const std::string time = QLocale::c().toString(at, QStringLiteral("HHmmss.00")).toStdString();
        const std::string date = QLocale::c().toString(at, QStringLiteral("ddMMyy")).toStdString();
        // 6 knots: some 31 m in 10 s, eastward.
        ASSERT_TRUE(qovtest::sendSentencesUntilTaken(sender, quint16(port), i == 0,
                                                     qovtest::fixSentencesAt(time, date, longitude, 54.50), longitude))
            << time;
        longitude += 0.00048;
    }
    ASSERT_GE(FileTrackEntry(entry->path(), entry->name(), entry->type()).segments().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(expectCurrentStatsTime(*window, QStringLiteral("02:00:00"),
                                                   "shell_window_stats_two_hours_over_berlin_spring_change.png"));

    QByteArray exported;
    ASSERT_NO_FATAL_FAILURE(qovtest::stopRecordingAndExportGpx(*window, entry, exported));
    EXPECT_EQ(exported.count("<trkpt"), fixes);
    EXPECT_TRUE(exported.contains("<time>2027-03-28T00:20:00Z</time>"));
    EXPECT_TRUE(exported.contains("<time>2027-03-28T02:20:00Z</time>"));
    const FileTrackEntry files(entry->path(), entry->name(), entry->type());
    EXPECT_EQ(files.segments().size(), 2u);
    ASSERT_TRUE(files.hasCompleteAnalysis());
    EXPECT_EQ(files.completeAnalysis()->duration, 2 * 3600 * 1000);
}

// A stored track whose analysis file holds counts no track can have (as a
// damaged disk leaves it): its Stats say that the analysis is damaged
// rather than show those figures, and Re-Analyze makes them again from the
// track's own points.
TEST_F(MainWindowTest, StatsOfATrackWhoseAnalysisFileIsDamagedSaySoAndReAnalyzeMakesThemAgain) {
    start();
    const QString folder = dir.filePath(QStringLiteral("damaged-analysis"));
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("log.gpx"),
                            "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Evening log"
                            "</name><trkseg>"
                            "<trkpt lat=\"46.10\" lon=\"-2.10\"><time>2024-06-01T12:00:00Z</time></trkpt>"
                            "<trkpt lat=\"46.11\" lon=\"-2.10\"><time>2024-06-01T12:05:00Z</time></trkpt>"
                            "<trkpt lat=\"46.12\" lon=\"-2.10\"><time>2024-06-01T12:10:00Z</time></trkpt>"
                            "</trkseg></trk></gpx>"));
    QStringList chooserTitles;
    QStringList boxes;
    RouteManagerDialog* manager =
        importThroughRouteManager(*window, folder, {QStringLiteral("log.gpx")}, boxes, chooserTitles);
    ASSERT_NE(manager, nullptr) << chooserTitles.join(',').toStdString();
    TrackEntrySharedPtr entry;
    for (const TrackEntrySharedPtr& e : FileTrackStore::instance().routes()) {
        if (e->name() == QStringLiteral("Evening log")) entry = e;
    }
    ASSERT_TRUE(entry) << boxes.join(',').toStdString();
    {
        FileOutputStream out(entry->path() + QStringLiteral("/trk.comp"), true);
        out.open("w");
        out.writeDouble(1852.0);
        out.writeLongLong(INT64_MAX); // speed samples
        out.writeLongLong(INT64_MAX); // milliseconds
        for (const double v : {2.5, 3.0, 0.0, 0.0}) out.writeDouble(v);
        out.close();
    }
    // An imported track is listed under Routes, as the import box says.
    QListWidget* list = manager->routesTab()->list();
    ASSERT_TRUE(waitFor(
        [&] {
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->text() == QStringLiteral("Evening log")) {
                    list->setCurrentRow(i);
                    return true;
                }
            }
            return false;
        },
        10000));

    QStringList said;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !said.isEmpty()) return;
        said << box->windowTitle() + QStringLiteral(": ") + box->text();
        qovtest::expectBoxShowsTextAsTyped(*box, box->text(), "shell_window_stats_damaged_analysis.png");
        box->accept();
    });
    answer.start(50);
    QPushButton* stats = qovtest::buttonWithText(manager->routesTab(), QStringLiteral("Stats"));
    ASSERT_NE(stats, nullptr);
    stats->click();
    ASSERT_TRUE(waitFor([&] { return !said.isEmpty() || shownWindow(QStringLiteral("Stats/Summary")); }, 10000));
    EXPECT_EQ(shownWindow(QStringLiteral("Stats/Summary")), nullptr);
    EXPECT_EQ(said, QStringList{QStringLiteral("Error analyzing selected tracks.: Error analyzing selected tracks.:"
                                               "The track's analysis file is damaged")});
    answer.stop();

    manager->routesTab()->showStatsSelectedItems(true); // "More" -> "Re-Analyze"
    BasicStatsDialog* figures = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            figures = qobject_cast<BasicStatsDialog*>(shownWindow(QStringLiteral("Stats/Summary")));
            return figures != nullptr;
        },
        10000));
    // The two legs due north make 0.02 degrees of the meridian at 46.11 N:
    // 2,223.1 m on the ellipsoid (its radius of curvature there, 6,368,604
    // m), not the damaged file's 1,852 m.
    QLabel* distance = figures->figureValue(QStringLiteral("Distance"));
    ASSERT_NE(distance, nullptr);
    const AppOptions& options = AppOptions::instance();
    EXPECT_EQ(distance->text(), options.formatDistanceValue(2223.1) + QLatin1Char(' ') + options.distanceUnitLabel());
    EXPECT_NE(options.formatDistanceValue(2223.1), options.formatDistanceValue(1852.0));
    const QImage shot = qovtest::rgbaOf(figures->grab().toImage());
    qovtest::savePng(shot, "shell_window_stats_damaged_analysis_made_again.png");
    EXPECT_GT(qovtest::darkPixels(shot.copy(QRect(distance->mapTo(figures, QPoint(0, 0)), distance->size()))), 20);
    closeShown(QStringLiteral("Stats/Summary"));
    closeShown(QStringLiteral("Route Manager"));
}

// The "Load GPX/KML" chooser lists a ".gxz" file beside a ".gpx" one, and
// the chosen file is imported.
TEST_F(MainWindowTest, TheImportChooserListsAGxzFileAndImportsIt) {
    start();
    const QString folder = dir.filePath(QStringLiteral("gxz"));
    const QByteArray gpx = "<?xml version=\"1.0\"?>\n"
                           "<gpx version=\"1.1\" creator=\"logger\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                           "<trk><name>Packed run</name><trkseg>"
                           "<trkpt lat=\"46.10\" lon=\"-2.10\"><time>2024-06-01T12:00:00Z</time></trkpt>"
                           "<trkpt lat=\"46.11\" lon=\"-2.11\"><time>2024-06-01T12:10:00Z</time></trkpt>"
                           "</trkseg></trk></gpx>\n";
    ASSERT_TRUE(writeFileIn(folder, QStringLiteral("plain.gpx"), gpx));
    {
        FileOutputStream packed(folder + QStringLiteral("/packed.gxz"), true);
        ASSERT_NE(packed.open("w"), nullptr);
        ASSERT_EQ(packed.writeByteArray(gpx.constData(), gpx.size()), gpx.size());
        packed.close();
    }
    window->toolButton(2)->click();
    ASSERT_TRUE(waitFor([] { return shownWindow(QStringLiteral("Route Manager")) != nullptr; }, 5000));
    auto* manager = qobject_cast<RouteManagerDialog*>(shownWindow(QStringLiteral("Route Manager")));
    ASSERT_NE(manager, nullptr);
    QPushButton* load = qovtest::buttonWithText(manager, QStringLiteral("Load GPX/KML"));
    ASSERT_NE(load, nullptr);
    QStringList listed, boxes;
    bool chosen = false;
    int packedInk = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
            if (chosen) return;
            chooser->setDirectory(folder);
            auto* view = chooser->findChild<QListView*>(QStringLiteral("listView"));
            if (!view || !view->model()) return;
            QStringList names;
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                names << view->model()->index(r, 0, view->rootIndex()).data().toString();
            // The folder is read on a thread of the dialog's own: asked
            // again until its files are in.
            if (!names.contains(QStringLiteral("plain.gpx"))) return;
            listed = names;
            const QImage shot = qovtest::rgbaOf(chooser->grab().toImage());
            qovtest::savePng(shot, "shell_window_import_chooser_gxz.png");
            // The row of the packed file is drawn in the view the dialog shows.
            for (QAbstractItemView* shown : chooser->findChildren<QAbstractItemView*>()) {
                if (!shown->isVisible() || shown->model() != view->model()) continue;
                const int at = names.indexOf(QStringLiteral("packed.gxz"));
                const QModelIndex packed = view->model()->index(at, 0, shown->rootIndex());
                if (!packed.isValid()) continue;
                const QRect row =
                    shown->visualRect(packed).translated(shown->viewport()->mapTo(chooser, QPoint(0, 0)));
                packedInk = std::max(packedInk, qovtest::darkPixels(shot.copy(row)));
            }
            chosen = true;
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name) name->setText(QStringLiteral("packed.gxz"));
            QMetaObject::invokeMethod(chooser, "accept");
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
            box->accept();
        }
    });
    answer.start(50);
    QTimer::singleShot(0, load, &QPushButton::click);
    ASSERT_TRUE(waitFor([&] { return !boxes.isEmpty(); }, 30000));
    EXPECT_TRUE(listed.contains(QStringLiteral("packed.gxz"))) << listed.join(',').toStdString();
    EXPECT_GT(packedInk, 20) << "the packed file's row is drawn";
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Successful Import: Imported 1 track. The track is listed under Routes.")});
    QListWidget* list = manager->routesTab()->list();
    ASSERT_TRUE(waitFor([&] { return list->count() == 1; }, 10000));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Packed run"));
    closeShown(QStringLiteral("Route Manager"));
}

using qovtest::pixelsChangedIn;

namespace {

// A route of one leg due east off the harbour, "Start" to "Buoy", ready for
// guidance (the edge index installed by the caller).
RouteAugmentedWithAssistanceSharedPtr startToBuoyRoute() {
    RouteAugmentedWithAssistanceSharedPtr route = makeRouteAugmentedWithAssistance();
    route->editableRoute().appendPointWithName(10.27, 54.497, QStringLiteral("Start"));
    route->editableRoute().appendPointWithName(10.33, 54.497, QStringLiteral("Buoy"));
    route->editableRoute().enableEdgeData();
    route->buildEdgeIndex();
    route->computeAssistDistances();
    route->buildWaypointIdentifiers();
    return route;
}

} // namespace

// Guided along a route, the boat on its first leg: Settings saved with
// kilometres and magnetic bearings rewrites the banner's distance, its
// cross-track line and the followed route's leg labels at once, the bearing
// marked true until guidance has turned it magnetic, which follows by
// itself with no new fix.
TEST_F(MainWindowTest, TheGuidanceBannerFollowsTheUnitAndBearingReferenceSavedInTheSettings) {
    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    // The model the first start installs, on a date it holds for.
    const std::time_t y2027 = 1798761600; // 2027-01-01 00:00 UTC
    start([&] {
        weather::setGeomagneticClock([y2027] { return y2027; });
        weather::resetSharedGeomagneticField();
    });
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(54.497, 10.3), 13);
    installRouteEdgeIndex();
    window->liveModes().startRouteAssistance(startToBuoyRoute());
    auto* banner = qobject_cast<RouteAssistanceUI*>(window->liveModes().routeAssistanceObject());
    ASSERT_TRUE(banner && banner->routeLine());
    TrackManager& manager = TrackManager::instance();
    // A little north of the leg, going east.
    manager.onLocation(10.28, 54.4971, NAN, 3.0, QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(waitFor([&] { return banner->secondLabel()->text().endsWith(QStringLiteral(" to Buoy")); }, 5000))
        << banner->secondLabel()->text().toStdString();
    const auto legLabel = [&] {
        const std::vector<std::string> labels = banner->routeLine()->getLabels();
        return labels.empty() ? std::string("none") : labels.front();
    };
    EXPECT_TRUE(banner->secondLabel()->text().contains(QStringLiteral(" nautical miles, ")))
        << banner->secondLabel()->text().toStdString();
    EXPECT_FALSE(banner->secondLabel()->text().contains(QStringLiteral(" M to ")));
    EXPECT_TRUE(banner->crossTrackLabel()->text().contains(QStringLiteral(" feet, steer ")))
        << banner->crossTrackLabel()->text().toStdString();
    EXPECT_NE(legLabel().find(" nmi"), std::string::npos) << legLabel();
    ASSERT_TRUE(waitUntilSettled());
    const QImage before = qovtest::rgbaOf(window->grab().toImage());
    qovtest::savePng(before, "guidance-banner-in-nautical-miles-true.png");

    ASSERT_TRUE(saveSettings([](OptionsDialog& dialog) {
        dialog.metricCombo()->setCurrentIndex(0); // kilometres
        dialog.checkBox(QStringLiteral("Show Magnetic Bearing"))->setChecked(true);
    }));
    const QString atOnce = banner->secondLabel()->text();
    EXPECT_TRUE(atOnce.contains(QStringLiteral(" kilo metres, "))) << atOnce.toStdString();
    EXPECT_TRUE(atOnce.endsWith(QStringLiteral(" T to Buoy")) || atOnce.endsWith(QStringLiteral(" M to Buoy")))
        << atOnce.toStdString();
    EXPECT_TRUE(banner->crossTrackLabel()->text().contains(QStringLiteral(" metres, steer ")))
        << banner->crossTrackLabel()->text().toStdString();
    EXPECT_NE(legLabel().find(" km"), std::string::npos) << legLabel();
    EXPECT_TRUE(waitFor([&] { return banner->secondLabel()->text().endsWith(QStringLiteral(" M to Buoy")); }, 5000))
        << banner->secondLabel()->text().toStdString();

    ASSERT_TRUE(waitUntilSettled());
    const QImage after = qovtest::rgbaOf(window->grab().toImage());
    qovtest::savePng(after, "guidance-banner-in-kilometres-magnetic.png");
    EXPECT_GT(pixelsChangedIn(before, after, banner->secondLabel()->geometry()), 100) << "the detail drawn anew";
    EXPECT_GT(pixelsChangedIn(before, after, banner->crossTrackLabel()->geometry()), 30) << "the cross-track line";
    window->liveModes().stopRouteAssistance();
    AppOptions::instance().setShowMagneticBearing(false);
    weather::setGeomagneticClock({});
    weather::resetSharedGeomagneticField();
}

// A waypoint whose name reads as markup (a route shared as a file) is shown
// on the guidance banner as it is written, as a screen reader reads it too.
TEST_F(MainWindowTest, TheGuidanceBannerShowsAWaypointNameAsItIsWritten) {
    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    start();
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(54.497, 10.3), 13);
    installRouteEdgeIndex();
    const QString name = QStringLiteral("<h1>Buoy</h1> <img src=\"/dev/zero\"> <i>7</i>");
    RouteAugmentedWithAssistanceSharedPtr route = makeRouteAugmentedWithAssistance();
    route->editableRoute().appendPointWithName(10.27, 54.497, QStringLiteral("<b>Start</b>"));
    route->editableRoute().appendPointWithName(10.33, 54.497, name);
    route->editableRoute().enableEdgeData();
    route->buildEdgeIndex();
    route->computeAssistDistances();
    route->buildWaypointIdentifiers();
    window->liveModes().startRouteAssistance(route);
    auto* banner = qobject_cast<RouteAssistanceUI*>(window->liveModes().routeAssistanceObject());
    ASSERT_NE(banner, nullptr);
    TrackManager::instance().onLocation(10.28, 54.4971, NAN, 3.0, QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(waitFor([&] { return banner->secondLabel()->text().endsWith(QStringLiteral(" to ") + name); }, 5000))
        << banner->secondLabel()->text().toStdString();
    const auto shown = [](QLabel* label) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(label);
        return reader ? reader->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(shown(banner->firstLabel()).toStdString(), banner->firstLabel()->text().toStdString());
    EXPECT_TRUE(shown(banner->secondLabel()).endsWith(QStringLiteral(" to ") + name))
        << shown(banner->secondLabel()).toStdString();
    ASSERT_TRUE(waitUntilSettled());
    qovtest::savePng(qovtest::rgbaOf(window->grab().toImage()), "guidance-banner-markup-name.png");
    window->liveModes().stopRouteAssistance();
}

// Guided along a leg between two long names, the autopilot hears the same
// origin and destination in every sentence and at every fix, however the
// range, bearing and closing velocity change their widths: a name that
// changed would read as a new destination.
TEST_F(MainWindowTest, TheAutopilotHearsOneNameForEachWaypointAlongTheLeg) {
    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    QUdpSocket autopilot;
    ASSERT_TRUE(autopilot.bind(QHostAddress(QHostAddress::LocalHost), 0));
    AppOptions::instance().setAutoPilotConnection(3, QStringLiteral("127.0.0.1"), autopilot.localPort());
    AppOptions::instance().setAutoPilotSentenceEnabled(4, true);
    start();
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(54.497, 10.3), 13);
    installRouteEdgeIndex();
    RouteAugmentedWithAssistanceSharedPtr route = makeRouteAugmentedWithAssistance();
    route->editableRoute().appendPointWithName(10.27, 54.497, QStringLiteral("Start \u00c6r\u00f8 Harbour"));
    route->editableRoute().appendPointWithName(10.33, 54.497, QStringLiteral("F\u00f6rde, Mitte * Light Buoy"));
    route->editableRoute().enableEdgeData();
    route->buildEdgeIndex();
    route->computeAssistDistances();
    route->buildWaypointIdentifiers();
    window->liveModes().startRouteAssistance(route);

    // North of the leg going east, a fix every 200 ms, each 15 m on and at
    // another speed; the autopilot hears at most one group a second.
    QByteArray received;
    double lon = 10.28;
    int fix = 0;
    const bool heard = waitFor(
        [&] {
            const double speeds[] = {3.0, 7.7, 0.4, 12.3};
            TrackManager::instance().onLocation(lon, 54.4971 + 0.00003 * (fix % 3), 85.0 + 10 * (fix % 2),
                                                speeds[fix % 4], QDateTime::currentMSecsSinceEpoch());
            lon += 15 / (111320 * std::cos(54.497 * M_PI / 180));
            ++fix;
            qovtest::runFor(200);
            while (autopilot.hasPendingDatagrams()) {
                QByteArray datagram(int(autopilot.pendingDatagramSize()), '\0');
                autopilot.readDatagram(datagram.data(), datagram.size());
                received += datagram;
            }
            return received.count("RMB") >= 4;
        },
        20000);
    window->liveModes().stopRouteAssistance();
    ASSERT_TRUE(heard) << received.toStdString();

    std::set<std::string> origins, destinations;
    for (const QByteArray& line : received.split('\n')) {
        if (line.isEmpty()) continue;
        ASSERT_TRUE(line.endsWith('\r')) << line.toStdString();
        EXPECT_LE(line.size() + 1, 82) << line.toStdString();
        const nmea0183::Sentence s = nmea0183::parse(line.chopped(1).toStdString());
        if (const auto* rmb = std::get_if<nmea0183::Rmb>(&s.body)) {
            origins.insert(rmb->originId);
            destinations.insert(rmb->destinationId);
        } else if (const auto* apb = std::get_if<nmea0183::Apb>(&s.body)) {
            destinations.insert(apb->destinationId);
        } else if (const auto* bwc = std::get_if<nmea0183::Bwc>(&s.body)) {
            destinations.insert(bwc->waypointId);
        }
    }
    ASSERT_EQ(origins.size(), 1u) << received.toStdString();
    ASSERT_EQ(destinations.size(), 1u) << received.toStdString();
    // Both cut alike, to what the widest RMB of this leg leaves them.
    EXPECT_EQ(origins.begin()->substr(0, 4), "Star") << received.toStdString();
    EXPECT_EQ(destinations.begin()->substr(0, 4), "Ford") << received.toStdString();
}

// Magnetic bearings chosen but no model to turn them (its coefficient file
// missing, or one that does not read): guidance shows the true bearing and
// marks it true, never " M".
TEST_F(MainWindowTest, WithoutAMagneticModelTheGuidanceBannerMarksItsBearingTrue) {
    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    start([] { AppOptions::instance().setShowMagneticBearing(true); });
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(54.497, 10.3), 13);
    installRouteEdgeIndex();
    TrackManager& manager = TrackManager::instance();
    const QString path = AppOptions::instance().wmmCoefficientsPath();
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a file that does not read" : "no file");
        weather::resetSharedGeomagneticField();
        QFile::remove(path);
        if (damaged) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("<html><body>Not found</body></html>\n");
        }
        window->liveModes().startRouteAssistance(startToBuoyRoute());
        auto* banner = qobject_cast<RouteAssistanceUI*>(window->liveModes().routeAssistanceObject());
        ASSERT_TRUE(banner);
        // A little north of the leg, going east: the bearing to the buoy,
        // true, is a little south of east.
        manager.onLocation(10.28, 54.4971, NAN, 3.0, QDateTime::currentMSecsSinceEpoch());
        ASSERT_TRUE(waitFor([&] { return banner->secondLabel()->text().endsWith(QStringLiteral(" to Buoy")); }, 5000))
            << banner->secondLabel()->text().toStdString();
        const QString detail = banner->secondLabel()->text();
        EXPECT_TRUE(detail.endsWith(QStringLiteral("\u00b0 T to Buoy"))) << detail.toStdString();
        EXPECT_FALSE(detail.contains(QStringLiteral(" M"))) << detail.toStdString();
        // The figure is the true bearing (about 90.1), not one turned by the
        // declination there (some 4 degrees east).
        const QRegularExpressionMatch figure =
            QRegularExpression(QStringLiteral("([0-9.]+)\u00b0")).match(detail);
        ASSERT_TRUE(figure.hasMatch()) << detail.toStdString();
        EXPECT_NEAR(figure.captured(1).toDouble(), 90.1, 0.2) << detail.toStdString();
        if (!damaged) {
            ASSERT_TRUE(waitUntilSettled());
            const QImage shot = qovtest::rgbaOf(window->grab().toImage());
            qovtest::savePng(shot, "guidance-banner-without-a-magnetic-model-true.png");
            EXPECT_GT(qovtest::darkPixels(shot.copy(banner->secondLabel()->geometry())), 100) << "the detail is drawn";
        }
        window->liveModes().stopRouteAssistance();
    }
    AppOptions::instance().setShowMagneticBearing(false);
    weather::resetSharedGeomagneticField();
}

// The measuring tool on: Settings saved with kilometres and magnetic
// bearings labels it in them at once, no endpoint moved.
TEST_F(MainWindowTest, TheMeasuringToolFollowsTheUnitAndBearingReferenceSavedInTheSettings) {
    start();
    setDeclinationSourceOverride([] { return DeclinationSource([](double, double) { return 5.0; }); });
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(54.497, 10.3), 13);
    window->toolButton(3)->click(); // "Measure"
    auto* tool = dynamic_cast<DistanceBearingViewController*>(window->trackScreens().distanceToolOverlay());
    ASSERT_TRUE(tool && tool->view());
    DistanceBearingView& view = *tool->view();
    ASSERT_TRUE(view.labelText().contains(QStringLiteral(" nmi, 90\u00b0"))) << view.labelText().toStdString();
    ASSERT_TRUE(view.labelText().endsWith(QStringLiteral("90\u00b0"))) << view.labelText().toStdString();
    // The call-out above the labelled endpoint, in window pixels.
    const QPoint end = view.mapTo(window.get(), view.endpointPixel(1));
    const QRect callout(end.x() - 90, end.y() - 50, 180, 40);
    ASSERT_TRUE(waitUntilSettled());
    const QImage before = qovtest::rgbaOf(window->grab().toImage());
    qovtest::savePng(before, "measuring-tool-in-nautical-miles-true.png");

    ASSERT_TRUE(saveSettings([](OptionsDialog& dialog) {
        dialog.metricCombo()->setCurrentIndex(0);
        dialog.checkBox(QStringLiteral("Show Magnetic Bearing"))->setChecked(true);
    }));
    EXPECT_TRUE(view.labelText().contains(QStringLiteral(" km, 85\u00b0 M"))) << view.labelText().toStdString();
    const QImage after = qovtest::windowChangedIn(*window, before, callout, 100);
    EXPECT_GT(pixelsChangedIn(before, after, callout), 100) << "the label drawn anew";
    qovtest::savePng(after, "measuring-tool-in-kilometres-magnetic.png");
    window->toolButton(3)->click();
    setDeclinationSourceOverride({});
    AppOptions::instance().setShowMagneticBearing(false);
}

// The measuring tool's balloon with its endpoint at the screen's edges: the
// box stays whole on the screen, moved sideways at the left and right and
// under the point at the top, its pointer still on the point.
TEST_F(MainWindowTest, TheMeasuringToolsBalloonStaysWholeAtTheScreensEdges) {
    start();
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(54.497, 10.3), 13);
    window->toolButton(3)->click(); // "Measure"
    auto* tool = dynamic_cast<DistanceBearingViewController*>(window->trackScreens().distanceToolOverlay());
    ASSERT_TRUE(tool && tool->view());
    DistanceBearingView& view = *tool->view();
    QWidget* widget = window->mapWidget();
    const int w = widget->width(), h = widget->height();
    const struct {
        QPoint to;
        bool below;
        const char* png;
    } cases[] = {
        {{w - 6, h / 2}, false, "measuring-tool-balloon-at-the-right-edge.png"},
        {{6, h / 2 + 40}, false, "measuring-tool-balloon-at-the-left-edge.png"},
        {{w / 2, 6}, true, "measuring-tool-balloon-at-the-top.png"},
        {{w - 20, 20}, true, "measuring-tool-balloon-in-the-top-right-corner.png"},
    };
    for (const auto& c : cases) {
        // Drag the labelled endpoint there, as the user does.
        const QPoint from = view.endpointPixel(view.labelledEndpoint());
        for (auto [type, p] : {std::make_pair(QEvent::MouseButtonPress, from),
                               std::make_pair(QEvent::MouseMove, (from + c.to) / 2),
                               std::make_pair(QEvent::MouseMove, c.to),
                               std::make_pair(QEvent::MouseButtonRelease, c.to)}) {
            QMouseEvent event(type, QPointF(p), widget->mapToGlobal(p), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &event);
        }
        ASSERT_EQ(view.endpointPixel(view.labelledEndpoint()), c.to) << c.png;
        view.repaint();
        ASSERT_TRUE(waitUntilSettled());
        const QImage shot = qovtest::rgbaOf(window->grab().toImage());
        qovtest::savePng(shot, c.png);
        // The balloon's box, in the tool's own pixels: the rows its fill
        // spans wide (the pointer's rows hold a few pixels).
        const QPoint origin = view.mapTo(window.get(), QPoint(0, 0));
        const auto at = [&](int x, int y) { return shot.pixel(origin.x() + x, origin.y() + y) | 0xFF000000u; };
        QRect fill;
        for (int y = 0; y < view.height(); ++y) {
            QRect row;
            for (int x = 0; x < view.width(); ++x)
                if (at(x, y) == 0xFFE0FFFFu) row |= QRect(x, y, 1, 1);
            if (row.width() > 40) fill |= row;
        }
        ASSERT_FALSE(fill.isEmpty()) << c.png;
        EXPECT_GT(fill.width(), 120) << c.png;
        // Whole: its dark outline drawn on the screen on every side.
        const auto outlined = [&](QPoint p, QPoint step) {
            for (int i = 1; i <= 4; ++i) {
                const QPoint q = p + step * i;
                if (!view.rect().contains(q)) return false;
                if (qGray(at(q.x(), q.y())) < 80) return true;
            }
            return false;
        };
        const QPoint middle = fill.center();
        EXPECT_TRUE(outlined({fill.right(), middle.y()}, {1, 0})) << c.png << ": cut on the right";
        EXPECT_TRUE(outlined({fill.left(), middle.y()}, {-1, 0})) << c.png << ": cut on the left";
        // Along the top and the bottom, away from the pointer's foot.
        for (const int x : {fill.left() + fill.width() / 4, fill.left() + 3 * fill.width() / 4}) {
            const bool foot = std::abs(x - c.to.x()) < 12;
            if (!foot || c.below) {
                EXPECT_TRUE(outlined({x, fill.bottom()}, {0, 1})) << c.png << ": cut at the bottom";
            }
            if (!foot || !c.below) {
                EXPECT_TRUE(outlined({x, fill.top()}, {0, -1})) << c.png << ": cut at the top";
            }
        }
        // Over or under the point, the pointer between them.
        if (c.below) {
            EXPECT_GT(fill.top(), c.to.y()) << c.png;
        } else {
            EXPECT_LT(fill.bottom(), c.to.y()) << c.png;
        }
        EXPECT_LE(std::min(std::abs(fill.top() - c.to.y()), std::abs(fill.bottom() - c.to.y())), 16) << c.png;
    }
    window->toolButton(3)->click();
}

// The course and speed read-out of a live mode: Settings saved with
// kilometres writes it in km/h at once, before the next fix.
TEST_F(MainWindowTest, TheSpeedReadoutFollowsTheUnitSavedInTheSettings) {
    AppOptions::instance().setGpsConnection(2, QString(), qovtest::freeLoopbackUdpPort());
    start();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(TrackManager::instance().isFollowing());
    window->liveModes().setSpeedFeedbackView(5.0, 45.678, true, 54.5, 10.3);
    QLabel* readout = window->speedReadout();
    ASSERT_EQ(readout->text(), QStringLiteral("45.68\u00b0, 9.71 knots"));
    // Laid out in its place over the chart, left of the tool buttons' row.
    ASSERT_TRUE(waitFor([&] { return readout->geometry().bottom() > 300; }, 5000)) << readout->geometry().top();
    const QImage before = qovtest::rgbaOf(window->grab().toImage());
    qovtest::savePng(before, "speed-readout-in-knots.png");

    ASSERT_TRUE(saveSettings([](OptionsDialog& dialog) { dialog.metricCombo()->setCurrentIndex(0); }));
    EXPECT_EQ(readout->text(), QStringLiteral("45.68\u00b0, 18.00 kph"));
    const QImage after = qovtest::windowChangedIn(*window, before, readout->geometry(), 30);
    EXPECT_GT(pixelsChangedIn(before, after, readout->geometry()), 30) << "the read-out drawn anew";
    qovtest::savePng(after, "speed-readout-in-kph.png");
    window->liveModes().autoFollowActionBody(true);
}

// The port beacon at the basin's mouth stands 0.0008 degrees east of a tile
// border at zoom 14 (10.283203 E, the west edge of column 8660), some 18 px
// at that zoom; the tile west of it holds only a 10 px margin past the
// border. A tap 5 px west of the border, 23 px from the beacon, is within the
// query's 32 px and lists the beacon with its symbol, as a tap east of the
// border does.
TEST_F(MainWindowTest, ATapAcrossATileBorderFromABeaconListsTheBeacon) {
    start();
    QNavMap* map = window->mapWidget()->map;
    map->setCoordinateZoom(QNav::Coordinate(54.5305, 10.2836), 14);
    ASSERT_TRUE(waitUntilSettled());
    const QPoint beacon = pixelOf(10.284, 54.5305);
    const QPoint border = pixelOf(8660 * 360.0 / 16384 - 180, 54.5305);
    ASSERT_NEAR(beacon.x() - border.x(), 18, 1);
    const QImage chart = qovtest::rgbaOf(window->grabScreenshot());
    qovtest::savePng(chart, "shell_window_beacon_by_a_tile_border.png");
    // The beacon's red post is drawn above its charted point.
    bool red = false;
    for (int y = beacon.y() - 24; y < beacon.y() && !red; ++y)
        for (int x = beacon.x() - 3; x <= beacon.x() + 3 && !red; ++x) {
            const QColor c = chart.pixelColor(x, y);
            red = c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_TRUE(red) << "the beacon is drawn where the test taps beside it";

    for (const int dx : {-5, 5}) {
        SCOPED_TRACE(dx < 0 ? "west of the border" : "east of the border");
        const QPoint at(border.x() + dx, beacon.y());
        tapAt(window->mapWidget(), window->mapWidget()->mapFrom(window.get(), at));
        QWidget* shown = nullptr;
        ASSERT_TRUE(waitFor([&] { return (shown = shownWindow(QStringLiteral("Object Query Details"))); }, 5000));
        QListWidget* list = shown->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        QListWidgetItem* found = nullptr;
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) {
            texts << list->item(i)->text();
            if (list->item(i)->text() ==
                QStringLiteral("BCNLAT (port-hand lateral mark : stake, pole, perch, post : red)  [Beacon, lateral]"))
                found = list->item(i);
        }
        EXPECT_EQ(texts.filter(QStringLiteral("COALNE")).size(), 1) << "the shore in both tiles, listed once";
        ASSERT_NE(found, nullptr) << texts.join(QLatin1Char('|')).toStdString();
        // Its entry shows the beacon's symbol: red pixels in the icon's place.
        runPending();
        const QImage dialog = qovtest::rgbaOf(shown->grab().toImage());
        qovtest::savePng(dialog, dx < 0 ? "shell_window_beacon_query_west_of_border.png"
                               : "shell_window_beacon_query_east_of_border.png");
        const QRect entry =
            list->visualItemRect(found).translated(list->viewport()->mapTo(shown, QPoint()));
        int redPixels = 0;
        for (int y = entry.top(); y <= entry.bottom(); ++y)
            for (int x = entry.left(); x < entry.left() + 40; ++x) {
                const QColor c = dialog.pixelColor(x, y);
                redPixels += c.red() > 180 && c.green() < 80 && c.blue() < 80;
            }
        EXPECT_GT(redPixels, 10);
        shown->close();
        ASSERT_TRUE(waitFor([] { return !shownWindow(QStringLiteral("Object Query Details")); }, 5000));
    }
}

// A chart whose values are careless or hostile (tests/data/charts, made by
// tools/chart_fixtures/make_hostile_chart.sh): a tap among its marks lists
// them as written, markup as its characters, a light's height spelled "nan"
// as no height, and a value of 30000 letters without a blank wrapped at the
// list's width, so that every other entry still reads on the list's lines.
TEST_F(MainWindowTest, ATapOnAChartOfHostileValuesListsThemAsWrittenAndReadable) {
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/mgldir")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QOV_SOURCE_DIR "/tests/data/charts/hostile_chart.db"),
                            root + QStringLiteral("/mgldir/dodiradod.db")));
    start();
    QNavMap* map = window->mapWidget()->map;
    map->setCoordinateZoom(QNav::Coordinate(54.450, 10.230), 15);
    ASSERT_TRUE(waitUntilSettled());
    const QPoint marks = pixelOf(10.230, 54.450);
    ASSERT_TRUE(qovtest::waitForChartObjectAt(*map, marks, "XYZARE", 20000));
    qovtest::savePng(qovtest::rgbaOf(window->grabScreenshot()), "shell_window_hostile_chart.png");

    tapAt(window->mapWidget(), window->mapWidget()->mapFrom(window.get(), marks));
    QWidget* shown = nullptr;
    ASSERT_TRUE(waitFor([&] { return (shown = shownWindow(QStringLiteral("Object Query Details"))); }, 5000));
    QListWidget* list = shown->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text().remove(QChar(0x200B));
    // The chart's values each set apart in their lines.
    const QString markup = QStringLiteral("XYZARE (") +
                           isolatedText(QStringLiteral("<b>bold</b> <a href='x'>link</a> &amp; <img src=x>")) +
                           QStringLiteral(")  [XYZARE]");
    EXPECT_EQ(texts, (QStringList{markup,
                                  QStringLiteral("LIGHTS (") + isolatedText(QStringLiteral("Fl R 3s 9M")) +
                                      QStringLiteral(")  [Light]"),
                                  QStringLiteral("BOYLAT (") + isolatedText(QString(30000, QLatin1Char('A'))) +
                                      QStringLiteral(")  [Buoy, lateral]"),
                                  QStringLiteral("DEPARE (20.00 m - 50.00 m)  [Depth area]")}))
        << texts.join(QLatin1Char('|')).left(400).toStdString();
    ASSERT_EQ(list->count(), 4);

    // Every entry within the list's width, none side-scrolled; the entry
    // after the long one on the list's own lines and in view once scrolled to.
    runPending();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_LE(list->visualItemRect(list->item(i)).width(), list->viewport()->width()) << i;
    list->scrollToItem(list->item(3));
    runPending();
    const QImage dialog = qovtest::rgbaOf(shown->grab().toImage());
    qovtest::savePng(dialog, "shell_window_hostile_chart_query.png");
    const QRect area = list->visualItemRect(list->item(3)).translated(list->viewport()->mapTo(shown, QPoint()));
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left() + 40; x < area.left() + 300 && x < dialog.width(); ++x)
            dark += qGray(dialog.pixel(x, y)) < 96;
    EXPECT_GT(dark, 100) << "the depth area's line reads beside its icon";
    shown->close();
    ASSERT_TRUE(waitFor([] { return !shownWindow(QStringLiteral("Object Query Details")); }, 5000));
}

// The same chart's mark whose value opens a right-to-left override and never
// closes it, in a dredged area named in Hebrew: a tap lists both with the
// program's separators, figures and class names after each value in their
// reading order, as the list draws them.
TEST_F(MainWindowTest, ATapOnChartValuesWrittenRightToLeftLeavesTheWordsAndFiguresAfterThemInOrder) {
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/mgldir")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QOV_SOURCE_DIR "/tests/data/charts/hostile_chart.db"),
                            root + QStringLiteral("/mgldir/dodiradod.db")));
    start();
    QNavMap* map = window->mapWidget()->map;
    map->setCoordinateZoom(QNav::Coordinate(54.450, 10.235), 15);
    ASSERT_TRUE(waitUntilSettled());
    const QPoint mark = pixelOf(10.235, 54.450);
    ASSERT_TRUE(qovtest::waitForChartObjectAt(*map, mark, "XYZARE", 20000));

    tapAt(window->mapWidget(), window->mapWidget()->mapFrom(window.get(), mark));
    QWidget* shown = nullptr;
    ASSERT_TRUE(waitFor([&] { return (shown = shownWindow(QStringLiteral("Object Query Details"))); }, 5000));
    QListWidget* list = shown->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    const QString opened = QString::fromUtf16(u"Buoy\u202e 7");
    const QString hebrew = QString::fromUtf16(u"\u05de\u05e2\u05d2\u05df 7");
    const struct {
        const char* what;
        QString value, line;
        QStringList after; // what follows the value, in reading order
    } entries[] = {
        {"the mark", opened,
         QStringLiteral("XYZARE (") + isolatedText(opened) + QStringLiteral(" : ") +
             isolatedText(QStringLiteral("north")) + QStringLiteral(")  [XYZARE]"),
         {QStringLiteral(":"), QStringLiteral("north"), QStringLiteral(")"), QStringLiteral("[XYZARE")}},
        {"the dredged area", hebrew,
         QStringLiteral("DRGARE (") + isolatedText(hebrew) + QStringLiteral(" : 4.50 m)  [Dredged area]"),
         {QStringLiteral(":"), QStringLiteral("4.50"), QStringLiteral("m)"), QStringLiteral("[Dredged")}},
    };
    runPending();
    const QImage dialog = qovtest::rgbaOf(shown->grab().toImage());
    qovtest::savePng(dialog, "shell_window_query_values_written_right_to_left.png");
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    for (const auto& e : entries) {
        SCOPED_TRACE(e.what);
        QListWidgetItem* item = nullptr;
        for (int i = 0; i < list->count() && !item; ++i)
            if (list->item(i)->text().contains(e.value)) item = list->item(i);
        ASSERT_NE(item, nullptr) << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(item->text().remove(QChar(0x200B)).toStdU16String(), e.line.toStdU16String());
        expectInOrderAfter(item->text(), e.value, item->font(), list->layoutDirection(), e.after);
        // The entry is drawn: its line reads beside its place for the icon.
        const QRect area = list->visualItemRect(item).translated(list->viewport()->mapTo(shown, QPoint()));
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left() + 40; x < area.left() + 300 && x < dialog.width(); ++x)
                dark += qGray(dialog.pixel(x, y)) < 96;
        EXPECT_GT(dark, 100);
    }
    shown->close();
    ASSERT_TRUE(waitFor([] { return !shownWindow(QStringLiteral("Object Query Details")); }, 5000));
}

#include "main_window_test.moc"
