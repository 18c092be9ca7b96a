// The real main window under Xvfb, with its own message boxes and busy
// dialogs, against a loopback server in place of the vendor's: the Settings
// dialog's deletions and background map sources, a chart downloaded from the
// search results, the first chart chosen on the download grid into an
// emptied store, the station predictions and favourites, the downloads and
// fetches behind a busy dialog with Cancel, and the object query's station
// opener.

#include "app/core/app_options.hpp"
#include "app/net/background_sources.hpp"
#include "app/net/map_index.hpp"
#include "app/net/server_settings.hpp"
#include "app/netui/chart_search.hpp"
#include "app/nmeaui/gps_settings_item.hpp"
#include "app/objquery/object_query_dialog.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/core/storage_root.hpp"
#include "app/dialogs/options_dialog.hpp"
#include "app/stations/prediction_fetch.hpp"
#include "app/stations/prediction_page.hpp"
#include "app/stations/station_owners.hpp"
#include "app/stations/tide_db_download.hpp"
#include "app/net/download_unzip_worker.hpp"
#include "app/stations/tide_graph.hpp"
#include "app/stations/weather_db_paths.hpp"
#include "app/weather/grib_overlay_controller.hpp"
#include "qtapi/qnav_map.hpp"
#include "engine/storage/response_limits.hpp"
#include "engine/util/compression.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/app/net/net_test_util.hpp"
#include "engine/globals/download_grid.hpp"
#include "tests/engine/tiledata/vt_test_encoder.hpp"
#include "tests/app/stations/zip_fixtures.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/locked_folder.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/window_pixels.hpp"
#include "tides/db/reader.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <sqlite3.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "tests/app/mainwin/chart_colours.hpp"
#include "tests/app/mainwin/window_test_support.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace qov;
using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

namespace {

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    return qovtest::waitFor(condition, timeoutMs, qovtest::Deletes::Flush);
}
using qovtest::runFor;
using qovtest::runPending;

// What the screen shows, as the user sees it.
void saveScreen(const std::string& name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QImage shot = navgl::util::convertedOnThisThread(screen->grabWindow(0).toImage(), QImage::Format_RGBA8888);
    EXPECT_TRUE(qovtest::writePng(qovtest::outputPath(name), shot.width(), shot.height(), shot.constBits()));
}

std::string slug(const QString& text) {
    std::string out;
    for (QChar c : text.left(32)) out += c.isLetterOrNumber() ? char(c.toLower().toLatin1()) : '_';
    return out;
}

// Watches the screen: every message box is pictured once the screen shows
// it, then written down and answered (Yes to the titles in `yesTo`, else its
// default button); every busy dialog that shows is written down, and
// pictured once the screen shows it.
class ScreenWatch : public QObject {
public:
    struct Box {
        QString title, text;
        bool error;
        QRect frame; // where it showed on the screen
    };
    explicit ScreenWatch(std::string prefix) : prefix(std::move(prefix)) { qApp->installEventFilter(this); }
    ~ScreenWatch() override { qApp->removeEventFilter(this); }
    // A busy dialog may come and go before it is drawn: its showing counts.
    // What the screen shows is taken once a box or busy dialog has been
    // drawn onto its exposed window, when the loop next runs.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* busy = qobject_cast<QProgressDialog*>(object)) busyLabels.insert(busy->labelText());
        } else if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(object);
            QWidget* window = widget ? widget->window() : nullptr;
            if (window && (qobject_cast<QMessageBox*>(window) || qobject_cast<QProgressDialog*>(window)) &&
                !window->property("qovtestPicturing").toBool()) {
                window->setProperty("qovtestPicturing", true);
                QPointer<QWidget> target(window);
                QTimer::singleShot(0, this, [this, target] {
                    if (!target) return;
                    target->setProperty("qovtestPicturing", false);
                    picture(target);
                });
            }
        }
        return false;
    }
    QStringList boxTitles() const {
        QStringList out;
        for (const Box& b : boxes) out << b.title;
        return out;
    }
    bool sawBox(const QString& title) const { return boxTitles().contains(title); }
    QString textOf(const QString& title) const {
        for (const Box& b : boxes)
            if (b.title == title) return b.text;
        return QString();
    }
    bool sawBusy(const QString& label) const { return busyLabels.count(label) > 0; }
    QProgressDialog* visibleBusy() const {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }

    std::vector<Box> boxes;
    std::set<QString> yesTo;
    std::set<QString> busyLabels;

private:
    // The screen with the window drawn on it; false when the window is not
    // (or no longer) shown there.
    static bool shownOnScreen(QWidget* window) {
        return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
    }
    // What the screen shows; with `checkShown`, the part where `window`
    // lies must be the window as it draws itself: the picture is of the
    // window, not of what lay there before it came. (A busy dialog's bar
    // moves on between the two.)
    void saveScreenShowing(QWidget* window, const std::string& name, bool checkShown) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        const QImage shot =
            navgl::util::convertedOnThisThread(screen->grabWindow(0).toImage(), QImage::Format_RGBA8888);
        if (checkShown) {
            // Both in the screen's pixels; on a scaled screen the window's
            // place may round to either neighbouring pixel.
            const QImage own = navgl::util::convertedOnThisThread(window->grab().toImage(), QImage::Format_RGBA8888);
            const QPointF logical = window->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
            const QPoint at = (logical * window->devicePixelRatioF()).toPoint();
            qint64 best = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint from = at + QPoint(dx, dy);
                    qint64 same = 0;
                    for (int y = 0; y < own.height(); ++y)
                        for (int x = 0; x < own.width(); ++x)
                            same += shot.rect().contains(from + QPoint(x, y)) &&
                                    shot.pixel(from + QPoint(x, y)) == own.pixel(x, y);
                    best = std::max(best, same);
                }
            }
            EXPECT_GE(best * 100, qint64(own.width()) * own.height() * 95) << name << " does not show the window";
        }
        EXPECT_TRUE(qovtest::writePng(qovtest::outputPath(name), shot.width(), shot.height(), shot.constBits()));
    }
    void picture(QWidget* window) {
        if (!shownOnScreen(window)) return; // pictured when it is drawn again
        if (auto* busy = qobject_cast<QProgressDialog*>(window)) {
            const QString label = busy->labelText();
            busyLabels.insert(label);
            if (pictured.insert(label).second) saveScreenShowing(busy, prefix + "_busy_" + slug(label) + ".png", false);
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(window);
        // A later box may live where an answered one lived: the mark is on the box.
        if (!box || box->property("qovtestAnswered").toBool()) return;
        box->setProperty("qovtestAnswered", true);
        saveScreenShowing(box, prefix + "_box_" + slug(box->windowTitle()) + ".png", true);
        boxes.push_back({box->windowTitle(), box->text(), box->icon() == QMessageBox::Critical, box->frameGeometry()});
        QAbstractButton* choice = yesTo.count(box->windowTitle()) ? box->button(QMessageBox::Yes) : nullptr;
        if (!choice) choice = box->button(QMessageBox::No);
        if (!choice) choice = box->defaultButton();
        if (!choice && !box->buttons().isEmpty()) choice = box->buttons().first();
        QPointer<QMessageBox> target(box);
        QTimer::singleShot(0, [target, choice] {
            if (target && choice) choice->click();
        });
    }
    std::string prefix;
    std::set<QString> pictured;
};

// A drawn colour within 2 of a style colour in each channel.
bool nearColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// The store's tile count; -1 when it cannot be read.
int tileCount(const QString& path, const QString& table) {
    if (!QFileInfo::exists(path)) return 0;
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        const QByteArray sql = "SELECT count(*) FROM " + table.toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) == SQLITE_OK) {
            if (sqlite3_step(s) == SQLITE_ROW) count = sqlite3_column_int(s, 0);
        } else {
            count = 0; // a store made afresh has no table yet
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return count;
}

// The window harness makes the application before the fixture's server,
// which runs on Qt.
class MainWindowServicesTest : public qovtest::WindowTest {
protected:
    MainWindowServicesTest() : WindowTest("shell_window_services_test") {}
    void SetUp() override {
        WindowTest::SetUp();
        qovtest::useFakeServer(server, 20000);
    }
    void TearDown() override {
        window.reset();
        runPending(2000, qovtest::Deletes::Flush);
        setServerSettings(nullptr);
        navgl::setResponseLimits(nullptr);
        tidedb::setSharedTideDbPath(std::string());
        tidedb::resetSharedTideDbReader();
        WindowTest::TearDown();
    }

    // The window at 800 x 600 with its own boxes; the start-up offer to
    // download charts is declined.
    void start() {
        startWindow(QSize(800, 600), Boxes::Shown);
        // The start-up offer has been made (or found charts installed).
        ASSERT_TRUE(waitFor([this] { return window->chartScreens().downloadPromptOffered(); }, 10000));
        runPending();
    }
    // Opens the download grid and waits for the style it loads again, with
    // the grid's cells; false when the grid did not open or its style never
    // loaded.
    bool openGridAndWaitForItsStyle() {
        bool loaded = false;
        const auto watchLoad =
            QObject::connect(window->mapWidget()->map, &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
                if (change == QNavMap::MapChangeDidFinishLoadingStyle) loaded = true;
            });
        window->downloadGridButton()->click();
        const bool open = window->chartScreens().isDownloadGridOpen() && waitFor([&] { return loaded; }, 30000);
        QObject::disconnect(watchLoad);
        return open;
    }
    // Once every request the server took is answered (or its connection
    // gone), holds the loop for `ms`: no box may come of them.
    void expectNoAnswerWithin(int ms) {
        EXPECT_TRUE(waitFor([&] { return server.openCount() == 0; }, 20000));
        runFor(ms);
    }
    // The download grid opened on a tile server whose first answer for each
    // cell is `firstAnswer` (its retries answered at once) under `limits`:
    // the user is told once, in a box whose text begins with `textStart`,
    // and the grid finishes loading on the retries.
    void expectGridToldOnceAndLoaded(const navgl::ResponseLimits& limits, const Reply& firstAnswer,
                                     const std::string& watchPrefix, const std::string& png, const QString& textStart) {
        navgl::setResponseLimits(std::make_shared<navgl::ResponseLimits>(limits));
        const std::string tiles = server.url("/grid/{z}/{x}/{y}.pbf");
        auto asked = std::make_shared<std::map<std::string, int>>(); // on the server's thread only
        server.setHandler([asked, tiles, firstAnswer](const HttpTestServer::Request& request) -> std::optional<Reply> {
            if (request.target.find("grid_pbfs.json") != std::string::npos)
                return Reply::ok("{\"tilejson\":\"2.2.0\",\"minzoom\":0,\"maxzoom\":14,\"tiles\":[\"" + tiles + "\"]}");
            if (request.path.rfind("/grid/", 0) == 0) {
                if ((*asked)[request.path]++ == 0) return firstAnswer;
                return Reply::withStatus(204);
            }
            return std::nullopt;
        });
        start();
        ScreenWatch watch(watchPrefix);
        QNavMap* map = window->mapWidget()->map;
        window->downloadGridButton()->click();
        ASSERT_TRUE(window->chartScreens().isDownloadGridOpen());
        const auto cellAskedTwice = [&] {
            std::map<std::string, std::size_t> count;
            for (const auto& r : server.requests())
                if (r.path.rfind("/grid/", 0) == 0 && ++count[r.path] == 2) return true;
            return false;
        };
        ASSERT_TRUE(waitFor(cellAskedTwice, 30000));
        ASSERT_TRUE(waitFor([&] { return map->isFullyLoaded(); }, 30000));
        ASSERT_TRUE(waitFor([&] { return !watch.boxes.empty(); }, 10000));
        saveScreen(png);
        const ScreenWatch::Box& box = watch.boxes.front();
        EXPECT_EQ(box.title, QStringLiteral("Download Grid Error"));
        EXPECT_TRUE(box.text.startsWith(textStart)) << box.text.toStdString();
        // Every cell's retry is answered: nothing is still waiting on the server.
        EXPECT_TRUE(waitFor([&] { return server.openCount() == 0; }, 20000));
        EXPECT_EQ(watch.boxes.size(), 1u) << watch.boxTitles().join('|').toStdString();
        window->downloadGridButton()->click();
        runPending(2000, qovtest::Deletes::Flush);
    }
    // The vendor offers a chart of one vector part `name`: the demo chart's
    // store with `tile` at every one of its positions. False when the store
    // could not be made.
    bool offerStoreAtTheDemoPositions(const std::string& name, const QByteArray& tile) {
        const std::string url = server.url("/files/" + name);
        server.setReply("/stores/get_new_map_file_marine/",
                        Reply::ok("<m type=\"qovsqlite\"><db type=\"vector\" tablename=\"dodiradod\" zcol=\"z\" "
                                  "xcol=\"x\" ycol=\"y\" datacol=\"tiledata\"><part val=\"" + name + "\" tokenurl=\"" +
                                  url + "\"/></db></m>"));
        QTemporaryDir work;
        const QString path = work.filePath(QStringLiteral("part.db"));
        if (!QFile::copy(qovtest::kWindowAssets + "/charts/dodiradod.db", path)) return false;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        sqlite3* db = nullptr;
        sqlite3_stmt* update = nullptr;
        bool made = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                    sqlite3_prepare_v2(db, "UPDATE dodiradod SET tiledata = ?1", -1, &update, nullptr) == SQLITE_OK &&
                    sqlite3_bind_blob(update, 1, tile.constData(), tile.size(), SQLITE_TRANSIENT) == SQLITE_OK &&
                    sqlite3_step(update) == SQLITE_DONE;
        sqlite3_finalize(update);
        sqlite3_close(db);
        server.setReply("/files/" + name, Reply::ok(qovtest::readAll(path).toStdString()));
        return made;
    }
    // The chart server's part list names one archive of `entries` (built in
    // `folder`), which it serves too; false when the archive could not be made.
    bool offerChartArchive(const QString& folder, const std::string& name, const qovtest::ZipEntries& entries) {
        const QByteArray zip = qovtest::makeZipBytes(QDir(folder).filePath(QStringLiteral("build.zip")), entries);
        server.setReply("/files/" + name, Reply::ok(qovtest::toStd(zip)));
        server.setReply("/stores/get_new_map_file_marine/",
                        Reply::ok("<m usetoken=\"1\"><part val=\"" + name + "\" tokenurl=\"" +
                                  server.url("/files/" + name) + "\"/></m>"));
        return !zip.isEmpty();
    }
    // The box shown after the first `seen` ones; an empty one when none comes.
    static ScreenWatch::Box nextBox(ScreenWatch& watch, size_t seen) {
        return waitFor([&] { return watch.boxes.size() > seen; }, 30000) ? watch.boxes[seen] : ScreenWatch::Box{};
    }
    // A chart search result over the demo harbour that downloads the chart
    // `key`, shown on the map and tapped; false when its marker never showed.
    bool tapSearchResult(const QString& key, const QString& name) {
        auto result = std::make_shared<MapSearchResult>();
        result->setXCentroid(10.30);
        result->setYCentroid(54.50);
        result->setName(name);
        auto keys = std::make_shared<ChartKeyPairs>();
        keys->emplace_back(key, QStringLiteral("7_67_40"));
        result->setDownloadKeys(keys);
        auto results = std::make_shared<std::vector<std::shared_ptr<SearchResult>>>();
        results->push_back(result);
        window->chartScreens().addChartSearchResultsToMap(results);
        runPending();
        double x = 0, y = 0;
        window->latlonToPixel(10.30, 54.50, x, y);
        const auto markerShown = [&] {
            const QColor c = window->grabScreenshot().pixelColor(int(x), int(y));
            return c.red() > 200 && c.green() < 60 && c.blue() < 60;
        };
        if (!waitFor(markerShown, 5000)) return false;
        QWidget* map = window->mapWidget();
        const QPoint at = map->mapFrom(window.get(), QPoint(int(x), int(y)));
        QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, at, 20);
        return true;
    }
    // Runs the More (or Weather) menu and chooses the entry, also in a sub-menu.
    void choose(QToolButton* button, const QString& path) {
        const QStringList steps = path.split('/');
        bool found = false;
        window->menuRunner = [&](QMenu& menu, const QPoint&) {
            QMenu* at = &menu;
            for (int i = 0; i < steps.size() && at; ++i) {
                QAction* hit = nullptr;
                for (QAction* a : at->actions())
                    if (a->text().remove('&') == QString(steps[i]).remove('&')) hit = a;
                if (!hit) return;
                if (i + 1 < steps.size()) {
                    at = hit->menu();
                } else {
                    found = true;
                    hit->trigger();
                }
            }
        };
        if (button) button->click();
        else window->menus().moreButtonAction();
        window->menuRunner = nullptr;
        EXPECT_TRUE(found) << path.toStdString();
    }
    void chooseMore(const QString& path) { choose(nullptr, path); }
    void chooseWeather(const QString& path) { choose(window->toolButton(4), path); }

    OptionsDialog* openSettings() {
        chooseMore(QStringLiteral("Settings"));
        auto* dialog = window->findChild<OptionsDialog*>();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    static QPushButton* button(QWidget* parent, const QString& text) { return qovtest::buttonWithText(parent, text); }

    // A tide database with an online tide station "ONL1" ("Online Harbour")
    // beside the offline one "BREST".
    void installOnlineStation() {
        ASSERT_TRUE(prepareDeviceContext(root));
        QFile brest(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
        ASSERT_TRUE(brest.open(QIODevice::ReadOnly));
        QJsonObject doc = QJsonDocument::fromJson(brest.readAll()).object();
        QJsonArray stations = doc.value("stations").toArray();
        QJsonObject online = stations.at(0).toObject();
        online["id"] = "ONL1";
        online["name"] = "Online Harbour";
        online["type"] = "TN";
        stations.append(online);
        doc["stations"] = stations;
        // The root is prepared by the window; its tide database's place is known.
        ASSERT_FALSE(root.isEmpty());
        const QString db = root + QStringLiteral("/mgldir/qovweather/qovweather3.db");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(db).absolutePath()));
        ASSERT_TRUE(tidedbbuild::buildDatabase(QJsonDocument(doc).toJson(), db).isEmpty());
        tidedb::setSharedTideDbPath(db.toStdString());
        tidedb::resetSharedTideDbReader();
    }
    HttpTestServer server;
};

} // namespace

TEST_F(MainWindowServicesTest, SettingsDeletesAllMapsAndTheWindPredictions) {
    start();
    ScreenWatch watch("services_delete");
    AppOptions& o = AppOptions::instance();
    const QString charts = o.vectorChartStorePath();
    ASSERT_GT(MapIndex::instance()->count(), 0) << "the demo chart is installed";
    ASSERT_GT(tileCount(charts, AppOptions::vectorChartStoreName()), 0);
    // A cached forecast and a cached lake temperature; the other caches were never made.
    for (const QString& path : {o.weatherSourceStorePath(0), o.lakeTempStorePath(1)}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("cached tiles");
    }

    OptionsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    watch.yesTo.insert(QStringLiteral("Delete All Maps?"));
    button(dialog, QStringLiteral("Delete All"))->click();
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Deletion Successful")); }, 20000))
        << watch.boxTitles().join('|').toStdString();
    EXPECT_EQ(watch.boxTitles().mid(0, 2), QStringList({"Delete All Maps?", "Deletion Successful"}));
    EXPECT_EQ(watch.textOf("Deletion Successful"), QStringLiteral("All Maps deleted successfully."));
    EXPECT_TRUE(watch.sawBusy(QStringLiteral("Please wait while we delete downloaded maps...")));
    EXPECT_EQ(MapIndex::instance()->count(), 0);
    EXPECT_EQ(tileCount(charts, AppOptions::vectorChartStoreName()), 0);

    button(dialog, QStringLiteral("Wind Data"))->click();
    ASSERT_TRUE(waitFor([&] {
        return !QFileInfo::exists(o.weatherSourceStorePath(0)) && !QFileInfo::exists(o.lakeTempStorePath(1));
    }, 20000));
    EXPECT_TRUE(waitFor([&] { return watch.sawBusy(QStringLiteral("Please wait while we delete wind predictions...")) &&
                                     !watch.visibleBusy(); }, 20000));
    runFor(300); // no error box comes after the busy dialog
    EXPECT_TRUE(watch.sawBusy(QStringLiteral("Please wait while we delete wind predictions...")));
    for (const auto& box : watch.boxes)
        EXPECT_FALSE(box.error) << "no error for the caches that were never made: " << box.title.toStdString() << ": "
                                << box.text.toStdString();
    dialog->close();
}

// Delete All takes every chart, the demo chart with them; the next start
// installs the demo chart again, as a first start does, and shows it
// without offering a download.
TEST_F(MainWindowServicesTest, AfterDeleteAllTheNextStartShowsTheDemoChartAgain) {
    start();
    const QString charts = AppOptions::instance().vectorChartStorePath();
    {
        ScreenWatch watch("services_delete_all");
        OptionsDialog* dialog = openSettings();
        ASSERT_NE(dialog, nullptr);
        watch.yesTo.insert(QStringLiteral("Delete All Maps?"));
        button(dialog, QStringLiteral("Delete All"))->click();
        ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Deletion Successful")); }, 20000))
            << watch.boxTitles().join('|').toStdString();
        dialog->close();
    }
    ASSERT_EQ(MapIndex::instance()->count(), 0);
    ASSERT_EQ(tileCount(charts, AppOptions::vectorChartStoreName()), 0);
    window.reset();
    runPending(2000, qovtest::Deletes::Flush);

    ScreenWatch watch("services_restart");
    start();
    QStringList asked;
    window->questionAsker = [&asked](const QString& title, const QString&) {
        asked << title;
        return false;
    };
    EXPECT_EQ(MapIndex::instance()->count(), 1);
    EXPECT_GT(tileCount(charts, AppOptions::vectorChartStoreName()), 0);
    const QRgb land = qov::test::dayStyleColour(qovtest::kWindowAssets, QStringLiteral("@c_LANDA")).rgb();
    const QRgb water = qov::test::dayStyleColour(qovtest::kWindowAssets, QStringLiteral("@c_DEPDW")).rgb();
    QImage frame;
    EXPECT_TRUE(waitFor(
        [&] {
            frame = window->grabScreenshot();
            return !frame.isNull() && nearColour(frame.pixel(qov::test::demoLandPixel()), land) &&
                   nearColour(frame.pixel(qov::test::demoWaterPixel()), water);
        },
        30000))
        << "the demo chart's land and deep water";
    const QImage rgba = navgl::util::convertedOnThisThread(frame, QImage::Format_RGBA8888);
    EXPECT_TRUE(qovtest::writePng(qovtest::outputPath("services_restart_after_delete_all.png"), rgba.width(),
                                  rgba.height(), rgba.constBits()));
    ASSERT_TRUE(waitFor([&] { return window->chartScreens().downloadPromptOffered(); }, 5000));
    runFor(200); // no question or box may come after the offer within the period
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
    EXPECT_TRUE(watch.boxes.empty()) << watch.boxTitles().join('|').toStdString();
}

namespace {

// The download grid's cells of zoom 7 inside the tile z/x/y (z from 5 on;
// one cell a tile from zoom 7 up), each named by its cell and offered.
std::string gridCellsTile(int z, int x, int y) {
    vttest::LayerSpec layer;
    layer.name = "downloadgrid";
    layer.extent = 8192;
    layer.keys = {"dsn", "state"};
    layer.values = {vttest::RawValue::string("avail")};
    const int perSide = z >= 7 ? 1 : 1 << (7 - z);
    const int size = 8192 / perSide;
    for (int cx = 0; cx < perSide; ++cx) {
        for (int cy = 0; cy < perSide; ++cy) {
            const int column = z >= 7 ? x >> (z - 7) : x * perSide + cx;
            const int row = z >= 7 ? y >> (z - 7) : y * perSide + cy;
            const uint32_t value = uint32_t(layer.values.size());
            layer.values.push_back(vttest::RawValue::string("7_" + std::to_string(column) + "_" + std::to_string(row)));
            vttest::Geometry cell;
            const int32_t x0 = cx * size, y0 = cy * size;
            cell.ring({{x0, y0}, {x0, y0 + size}, {x0 + size, y0 + size}, {x0 + size, y0}});
            layer.features.push_back(vttest::FeatureSpec{uint64_t(value), 3, {0, value, 1, 0}, cell.out});
        }
    }
    return vttest::encodeTile({layer});
}

} // namespace

// After Delete All the chart store holds no tile: the first chart chosen on
// the download grid is fetched from the vendor and builds the store. A file
// laid out as a store (with a table of its own beside the tiles) becomes the
// store whole; one in another layout (the shipped store's, with its owner
// column and chart table) is copied row by row. Either way the chart is
// listed, its tiles are the chart's own and nothing else the file brought,
// nothing of the build is left beside the store, and the map draws the chart
// where the emptied store drew nothing.
TEST_F(MainWindowServicesTest, TheFirstChartIntoAnEmptiedStoreComesFromTheGridAndIsDrawn) {
    const std::string tiles = server.url("/grid/{z}/{x}/{y}.pbf");
    server.setHandler([tiles](const HttpTestServer::Request& request) -> std::optional<Reply> {
        if (request.target.find("grid_pbfs.json") != std::string::npos)
            return Reply::ok("{\"tilejson\":\"2.2.0\",\"minzoom\":5,\"maxzoom\":7,\"gridzoom\":7,\"tiles\":[\"" + tiles + "\"]}");
        if (request.path.rfind("/grid/", 0) != 0) return std::nullopt;
        const QStringList zxy = QString::fromStdString(request.path.substr(6)).remove(QStringLiteral(".pbf")).split('/');
        if (zxy.size() == 3 && zxy[0].toInt() >= 5) return Reply::ok(gridCellsTile(zxy[0].toInt(), zxy[1].toInt(), zxy[2].toInt()));
        return Reply::withStatus(204);
    });
    server.setReply("/stores/marine_dsn_to_map_id",
                    Reply::ok("<r><keydsn key=\"DEMO_7_67_40\" dsn=\"7_67_40\"/></r>"));
    const std::string fileUrl = server.url("/files/part.db");
    server.setReply("/stores/get_new_map_file_marine/",
                    Reply::ok("<m type=\"qovsqlite\"><db type=\"vector\" tablename=\"dodiradod\" zcol=\"z\" "
                              "xcol=\"x\" ycol=\"y\" datacol=\"tiledata\"><part val=\"part.db\" tokenurl=\"" +
                              fileUrl + "\"/></db></m>"));
    const QString shipped = qovtest::kWindowAssets + "/charts/dodiradod.db";
    // The demo chart's tiles in the store's own layout, and a table the
    // store has no use for.
    QTemporaryDir work;
    const QString laidOut = work.filePath(QStringLiteral("part.db"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(laidOut).constData(), &db), SQLITE_OK);
        const QByteArray sql = "ATTACH '" + QFile::encodeName(shipped) + "' AS demo;"
                               "CREATE TABLE dodiradod (z integer, x integer, y integer, tiledata blob);"
                               "CREATE UNIQUE INDEX dodiradod_index ON dodiradod (z, x, y);"
                               "INSERT INTO dodiradod SELECT z, x, y, tiledata FROM demo.dodiradod;"
                               "CREATE TABLE metadata (name text, value text);"
                               "INSERT INTO metadata VALUES ('name', 'demo');"
                               "DETACH demo;";
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    const int served = tileCount(shipped, AppOptions::vectorChartStoreName());
    ASSERT_GT(served, 1000);
    ASSERT_EQ(tileCount(laidOut, AppOptions::vectorChartStoreName()), served);

    start();
    ScreenWatch watch("services_first_chart");
    watch.yesTo.insert(QStringLiteral("Delete All Maps?"));
    const QString store = AppOptions::instance().vectorChartStorePath();
    QNavMap* map = window->mapWidget()->map;
    const QNav::Coordinate harbour(54.50, 10.30);
    // The harbour at zoom 12, fully drawn: a point of the 3 to 8 m band
    // clear of the soundings.
    const auto harbourView = [&] {
        map->setCoordinateZoom(harbour, 12);
        EXPECT_TRUE(waitFor([&] { return map->isFullyLoaded(); }, 30000));
        runPending();
        double x = 0, y = 0;
        window->latlonToPixel(10.255, 54.511, x, y);
        return QPoint(int(x), int(y));
    };
    const QRgb band = qov::test::dayStyleColour(qovtest::kWindowAssets, QStringLiteral("@c_DEPMS")).rgb();
    const auto isBand = [band](QRgb p) { return nearColour(p, band); };
    const struct {
        const char* what;
        QString file;
        const char* png;
    } cases[] = {
        {"a file laid out as the store becomes it whole", laidOut, "services_first_chart_whole.png"},
        {"the shipped store's layout is copied row by row", shipped, "services_first_chart_rows.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.setReply("/files/part.db", Reply::ok(qovtest::readAll(c.file).toStdString()));
        OptionsDialog* dialog = openSettings();
        ASSERT_NE(dialog, nullptr);
        const size_t boxesBefore = watch.boxes.size();
        button(dialog, QStringLiteral("Delete All"))->click();
        ASSERT_TRUE(waitFor([&] { return watch.boxes.size() >= boxesBefore + 2; }, 20000))
            << watch.boxTitles().join('|').toStdString();
        EXPECT_EQ(watch.boxes[boxesBefore + 1].title, QStringLiteral("Deletion Successful"));
        dialog->close();
        ASSERT_EQ(MapIndex::instance()->count(), 0);
        ASSERT_EQ(tileCount(store, AppOptions::vectorChartStoreName()), 0);
        const QPoint bandAt = harbourView();
        EXPECT_TRUE(waitFor([&] { return !isBand(window->grabScreenshot().pixel(bandAt)); }, 20000))
            << "no chart is drawn after Delete All";

        ASSERT_TRUE(openGridAndWaitForItsStyle());
        map->setCoordinateZoom(harbour, 7.5);
        ASSERT_TRUE(waitFor([&] { return map->isFullyLoaded(); }, 30000));
        double cx = 0, cy = 0;
        window->latlonToPixel(10.30, 54.50, cx, cy);
        QWidget* mapView = window->mapWidget();
        const QPoint at = mapView->mapFrom(window.get(), QPoint(int(cx), int(cy)));
        // A tap toggles the cell at once once the grid's cells are drawn;
        // until then it finds no cell.
        ASSERT_TRUE(waitFor(
            [&] {
                if (navgl::isQuadSelected("7_67_40")) return true;
                QTest::mousePress(mapView, Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseRelease(mapView, Qt::LeftButton, Qt::NoModifier, at, 20);
                return navgl::isQuadSelected("7_67_40");
            },
            20000));
        QPushButton* download = button(window.get(), QStringLiteral("Press To Download"));
        ASSERT_NE(download, nullptr);
        ASSERT_TRUE(waitFor([&] { return download->isVisible(); }, 5000));
        const size_t boxesBeforeDownload = watch.boxes.size();
        download->click();
        ASSERT_TRUE(waitFor([&] { return watch.boxes.size() > boxesBeforeDownload; }, 60000));
        EXPECT_EQ(watch.boxes[boxesBeforeDownload].title, QStringLiteral("Success"))
            << watch.boxes[boxesBeforeDownload].text.toStdString();
        EXPECT_TRUE(MapIndex::instance()->contains(QStringLiteral("DEMO_7_67_40")));

        // The store holds the chart's tiles, each the chart's own, and
        // nothing else the file brought; the build left nothing beside it.
        EXPECT_EQ(tileCount(store, AppOptions::vectorChartStoreName()), served);
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                      SQLITE_OK);
            const auto number = [db](const char* sql) {
                sqlite3_stmt* s = nullptr;
                int n = -1;
                if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
                    n = sqlite3_column_int(s, 0);
                sqlite3_finalize(s);
                return n;
            };
            EXPECT_EQ(number("SELECT count(*) FROM sqlite_master WHERE name = 'metadata'"), 0);
            EXPECT_EQ(number("SELECT count(*) FROM dodiradod WHERE owner = (SELECT id FROM dodiradod_charts "
                             "WHERE chart = 'DEMO_7_67_40')"),
                      served);
            sqlite3_close(db);
        }
        const QFileInfo storeInfo(store);
        for (const QString& name : storeInfo.dir().entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.startsWith(storeInfo.fileName() + QLatin1Char('.')))
                << "left beside the store: " << name.toStdString();

        // The window closes the grid; the chart is drawn.
        EXPECT_TRUE(waitFor([&] { return !window->chartScreens().isDownloadGridOpen(); }, 10000));
        harbourView();
        EXPECT_TRUE(waitFor([&] { return isBand(window->grabScreenshot().pixel(bandAt)); }, 20000))
            << "the downloaded chart's 3 to 8 m band";
        saveScreen(c.png);
        runPending(2000, qovtest::Deletes::Flush);
    }
}

// Settings -> "Setup GPS" with a port the network cannot have: the box says
// which ports are, and nothing is stored; a port that is not a number says
// that instead.
TEST_F(MainWindowServicesTest, SetupGpsWithPortZeroSaysWhichPortsThereAre) {
    start();
    ScreenWatch watch("services_gps_port");
    OptionsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    const int typeBefore = AppOptions::instance().gpsConnection().type;
    struct Case {
        const char* port;
        const char* text;
    } cases[] = {{"0", "Port must be a number from 1 to 65535."},
                 {"65536", "Port must be a number from 1 to 65535."},
                 {"x1", "Port must be a valid integer."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        button(dialog, QStringLiteral("Setup GPS"))->click();
        nmea::GpsSettingsItem* setup = dialog->findChild<nmea::GpsSettingsItem*>();
        ASSERT_NE(setup, nullptr);
        setup->providerBox()->setCurrentIndex(1);
        setup->tcpButton()->setChecked(true);
        setup->hostEdit()->setText(QStringLiteral("127.0.0.1"));
        setup->portEdit()->setText(QString::fromLatin1(c.port));
        const size_t before = watch.boxes.size();
        setup->acceptButton()->click();
        ASSERT_TRUE(waitFor([&] { return watch.boxes.size() > before; }, 5000));
        EXPECT_EQ(watch.boxes.back().title, QStringLiteral("Error"));
        EXPECT_EQ(watch.boxes.back().text, QString::fromLatin1(c.text));
        EXPECT_EQ(AppOptions::instance().gpsConnection().type, typeBefore);
        delete setup;
    }
    dialog->close();
}

// A screen of 1280 x 800 at a scale of 2.5 leaves the window 512 x 320
// (logical) pixels. Settings at its least width there stands each label
// over its control where the two do not fit side by side, and scrolls up
// and down only; widened, its rows stand side by side again.
TEST_F(MainWindowServicesTest, SettingsInANarrowWindowStacksItsRowsAndNeverScrollsSideways) {
    startWindow(QSize(512, 320), Boxes::Shown);
    ASSERT_TRUE(waitFor([this] { return window->chartScreens().downloadPromptOffered(); }, 10000));
    runPending();
    // Settings takes its least size from the window's when it opens: the
    // window first has the width asked of it.
    ASSERT_TRUE(waitFor([this] { return window->width() == 512; }, 5000)) << window->width();
    OptionsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->isVisible(); }, 5000));
    dialog->resize(dialog->minimumSize());
    runPending();
    EXPECT_EQ(dialog->width(), int(window->width() * 0.6));
    auto* scroll = dialog->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QWidget* content = scroll->widget();
    ASSERT_NE(content, nullptr);

    QLabel* baseMapLabel = nullptr;
    for (QLabel* label : content->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->text() == QStringLiteral("Select Base Map")) baseMapLabel = label;
    ASSERT_NE(baseMapLabel, nullptr);
    QComboBox* baseMap = nullptr;
    for (QComboBox* combo : content->findChildren<QComboBox*>(QString(), Qt::FindDirectChildrenOnly))
        if (combo->geometry().top() >= baseMapLabel->geometry().top() - 2 && !baseMap &&
            combo->geometry().top() <= baseMapLabel->geometry().bottom() + 12)
            baseMap = combo;
    ASSERT_NE(baseMap, nullptr);

    const auto expectFitsWithoutOverlap = [&] {
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(content->width(), scroll->viewport()->width());
        std::vector<QWidget*> shown;
        for (QWidget* w : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible()) shown.push_back(w);
        ASSERT_GT(shown.size(), 30u);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const QRect at = shown[i]->geometry();
            EXPECT_GE(at.left(), 0) << shown[i]->metaObject()->className();
            EXPECT_LE(at.right(), content->width() - 1) << shown[i]->metaObject()->className();
            EXPECT_GE(at.width(), std::min(shown[i]->minimumSizeHint().width(), content->width()))
                << shown[i]->metaObject()->className() << " squeezed";
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(at.intersects(shown[j]->geometry()))
                    << shown[i]->metaObject()->className() << " over " << shown[j]->metaObject()->className();
        }
    };
    {
        SCOPED_TRACE("least width");
        expectFitsWithoutOverlap();
        // The base-map list is wider than the row holds beside its label:
        // it stands under it.
        EXPECT_GE(baseMap->geometry().top(), baseMapLabel->geometry().bottom());
        const QImage shot = dialog->grab().toImage();
        qovtest::savePng(shot, "settings-narrow-window-rows-stacked.png");
        qovtest::savePng(content->grab().toImage(), "settings-narrow-window-every-row.png");
        // Text reaches into the right half of the page, none of it cut off
        // behind a scroll bar.
        EXPECT_GT(qovtest::darkPixels(shot.copy(QRect(scroll->mapTo(dialog, QPoint(scroll->width() / 2, 0)),
                                                      QSize(scroll->width() / 2 - 20, scroll->height() - 20)))),
                  50);
    }
    {
        SCOPED_TRACE("wide");
        dialog->resize(760, dialog->height());
        runPending();
        expectFitsWithoutOverlap();
        EXPECT_LT(baseMap->geometry().top(), baseMapLabel->geometry().bottom());
        EXPECT_GT(baseMap->geometry().left(), baseMapLabel->geometry().right());
        qovtest::savePng(dialog->grab().toImage(), "settings-wide-rows-side-by-side.png");
    }
    dialog->close();
}

// Settings -> "Setup GPS" with a baud rate that is not a number: the box
// of the GPS settings shows what was typed as typed, markup and all, and
// Enter closes it with nothing stored.
TEST_F(MainWindowServicesTest, SetupGpsSaysATypedBaudRateAsTyped) {
    start();
    OptionsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    const int typeBefore = AppOptions::instance().gpsConnection().type;
    button(dialog, QStringLiteral("Setup GPS"))->click();
    nmea::GpsSettingsItem* setup = dialog->findChild<nmea::GpsSettingsItem*>();
    ASSERT_NE(setup, nullptr);
    setup->providerBox()->setCurrentIndex(0);
    ASSERT_NE(setup->devicePathEdit(), nullptr);
    setup->devicePathEdit()->setText(QStringLiteral("/dev/ttyUSB0"));
    setup->deviceBaudEdit()->setText(QStringLiteral("<b>4800</b> & up"));
    bool answered = false;
    qovtest::whenModalShows(
        [&](QWidget* w) {
            answered = true;
            auto* box = qobject_cast<QMessageBox*>(w);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
            qovtest::expectBoxShowsTextAsTyped(*box,
                                               QStringLiteral("Baud rate needs to be a valid number.: <b>4800</b> & up"),
                                               "services_gps_settings_error_box_as_typed.png");
            QTest::keyClick(box, Qt::Key_Return);
        },
        [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
    QPointer<QObject> watched(setup);
    setup->acceptButton()->click();
    EXPECT_TRUE(answered);
    ASSERT_FALSE(watched.isNull()) << "the GPS settings stay open for a correction";
    EXPECT_EQ(AppOptions::instance().gpsConnection().type, typeBefore);
    delete setup;
    dialog->close();
}

// The download grid's source comes from the server: when it cannot be
// loaded, the open grid says so in words with the reason, once per opening,
// and its hint tells every later tap; a grid whose source loads says nothing.
TEST_F(MainWindowServicesTest, ADownloadGridWhoseSourceCannotBeLoadedSaysWhy) {
    const std::string tiles = server.url("/grid/{z}/{x}/{y}.pbf");
    enum class Serve { NotFound, NotTileJson, Nothing, CellsNotModified, Good };
    Serve serve = Serve::NotFound;
    server.setHandler([&serve, tiles](const HttpTestServer::Request& request) -> std::optional<Reply> {
        if (request.target.find("grid_pbfs.json") != std::string::npos) {
            switch (serve) {
            case Serve::NotFound: return Reply::withStatus(404, "gone");
            case Serve::NotTileJson: return Reply::ok("<html>a captive portal</html>");
            default:
                return Reply::ok("{\"tilejson\":\"2.2.0\",\"minzoom\":0,\"maxzoom\":14,\"tiles\":[\"" + tiles + "\"]}");
            }
        }
        if (request.path.rfind("/grid/", 0) == 0)
            return Reply::withStatus(serve == Serve::CellsNotModified ? 304 : 204);
        return std::nullopt;
    });
    start();
    ScreenWatch watch("services_grid");
    QNavMap* map = window->mapWidget()->map;
    const struct {
        const char* what;
        Serve serve;
        bool reachable;   // false: the chart server's port is closed
        const char* reason; // part of the text; empty: no box at all
    } cases[] = {
        {"the server has no grid", Serve::NotFound, true, "HTTP status code 404"},
        {"the answer is no grid", Serve::NotTileJson, true, ": "},
        {"no server at all", Serve::Nothing, false, ": "},
        {"cells answer not modified to a first request", Serve::CellsNotModified, true, "304"},
        {"a grid that loads", Serve::Good, true, ""},
    };
    const ServerSettingsPtr reachable = serverSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        serve = c.serve;
        if (!c.reachable) {
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
            const QString host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
            closed.close();
            auto settings = std::make_shared<ServerSettings>(*reachable);
            settings->serverHost = {host, false};
            setServerSettings(settings);
        } else {
            setServerSettings(reachable);
        }
        server.clearLog();
        const size_t boxesBefore = watch.boxes.size();
        ASSERT_TRUE(openGridAndWaitForItsStyle());
        QLabel* hint = nullptr;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && label->geometry().top() == 0 && label->height() == 44) hint = label;
        ASSERT_NE(hint, nullptr);
        if (*c.reason) {
            ASSERT_TRUE(waitFor([&] { return watch.boxes.size() > boxesBefore; }, 20000))
                << watch.boxTitles().join('|').toStdString();
            const ScreenWatch::Box& box = watch.boxes[boxesBefore];
            EXPECT_EQ(box.title, QStringLiteral("Download Grid Error"));
            EXPECT_TRUE(box.error);
            EXPECT_TRUE(box.text.startsWith(QStringLiteral("The download grid could not be loaded: ")))
                << box.text.toStdString();
            EXPECT_TRUE(box.text.contains(QLatin1String(c.reason))) << box.text.toStdString();
            EXPECT_GT(box.text.size(), QStringLiteral("The download grid could not be loaded: .").size() + 60)
                << "a reason in words: " << box.text.toStdString();
            EXPECT_EQ(hint->text(), QStringLiteral("The download grid could not be loaded"));
            if (c.serve == Serve::NotFound) saveScreen("services_grid_failed.png");
            if (c.serve == Serve::CellsNotModified) saveScreen("services_grid_cells_not_modified.png");
            // Taps and the engine's retries add no second box: the period
            // spans the engine's retries.
            QTest::mouseClick(window->mapWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
            runFor(1500);
            EXPECT_EQ(watch.boxes.size(), boxesBefore + 1) << watch.boxTitles().join('|').toStdString();
        } else {
            // The description and the cells the view needs are fetched; no word.
            ASSERT_TRUE(waitFor(
                [&] {
                    for (const auto& r : server.requests())
                        if (r.path.rfind("/grid/", 0) == 0) return true;
                    return false;
                },
                20000));
            ASSERT_TRUE(waitFor([&] { return map->isFullyLoaded(); }, 20000));
            runFor(500); // and no box may come of it within the period
            EXPECT_EQ(watch.boxes.size(), boxesBefore) << watch.boxTitles().join('|').toStdString();
            EXPECT_EQ(hint->text(), QStringLiteral("Tap on the tile to select"));
        }
        window->downloadGridButton()->click();
        ASSERT_FALSE(window->chartScreens().isDownloadGridOpen());
        // The closed grid goes (and takes its source off the map) before the
        // next one opens.
        ASSERT_TRUE(waitFor(
            [&] {
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !window->isGridSourceEnabled();
            },
            5000));
        runPending(2000, qovtest::Deletes::Flush);
    }
    setServerSettings(reachable);
}

// On a narrow window (a 640 x 480 screen at scale 1.5 holds 427 pixels
// across) the download grid's band says whole that the grid could not be
// loaded: no letter runs off either edge of the window; nor does its error
// box, which would take half the screen.
TEST_F(MainWindowServicesTest, ADownloadGridThatCannotLoadSaysSoWholeOnANarrowWindow) {
    server.setHandler([](const HttpTestServer::Request& request) -> std::optional<Reply> {
        if (request.target.find("grid_pbfs.json") != std::string::npos) return Reply::withStatus(404, "gone");
        return std::nullopt;
    });
    startWindow(QSize(420, 560), Boxes::Shown);
    ASSERT_TRUE(waitFor([this] { return window->chartScreens().downloadPromptOffered(); }, 10000));
    runPending();
    ScreenWatch watch("services_grid_narrow");
    ASSERT_TRUE(openGridAndWaitForItsStyle());
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Download Grid Error")); }, 20000))
        << watch.boxTitles().join('|').toStdString();
    // The box says it within the window's width, its text wrapped.
    QRect box;
    for (const ScreenWatch::Box& b : watch.boxes)
        if (b.title == QStringLiteral("Download Grid Error")) box = b.frame;
    const QRect shown = window->frameGeometry();
    EXPECT_LE(box.width(), shown.width());
    EXPECT_GE(box.left(), shown.left());
    EXPECT_LE(box.right(), shown.right());
    QLabel* hint = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && label->geometry().top() == 0 && label->height() == 44) hint = label;
    ASSERT_NE(hint, nullptr);
    ASSERT_EQ(hint->text(), QStringLiteral("The download grid could not be loaded"));
    // The hint's dark red letters on its white band, in device pixels.
    const auto isLetter = [](QRgb p) { return qRed(p) > qGreen(p) + 60 && qGreen(p) < 160; };
    QImage shot;
    int letters = 0, leftmost = 0, rightmost = 0;
    const auto look = [&] {
        shot = qovtest::rgbaOf(window->grab().toImage());
        const qreal ratio = shot.devicePixelRatio();
        letters = 0;
        leftmost = shot.width();
        rightmost = -1;
        for (int y = int(2 * ratio); y < int(42 * ratio); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (isLetter(shot.pixel(x, y))) {
                    ++letters;
                    leftmost = std::min(leftmost, x);
                    rightmost = std::max(rightmost, x);
                }
        return letters > 300;
    };
    EXPECT_TRUE(waitFor(look, 5000)) << letters << " letter pixels";
    qovtest::savePng(shot, "services_grid_failed_narrow.png");
    const int margin = int(std::ceil(3 * shot.devicePixelRatio()));
    EXPECT_GE(leftmost, margin) << "the words run off the left edge";
    EXPECT_LE(rightmost, shot.width() - 1 - margin) << "the words run off the right edge";
    window->downloadGridButton()->click();
    runPending(2000, qovtest::Deletes::Flush);
}

// A tile server that takes each first request and never answers it: the
// stalled transfers end, the user is told once why, and their retries are
// answered so the grid finishes loading.
TEST_F(MainWindowServicesTest, ADownloadGridWhoseTileServerStallsIsSaidOnceAndFinishesLoadingOnItsRetries) {
    navgl::ResponseLimits limits;
    limits.stallMs = 400;
    expectGridToldOnceAndLoaded(limits, Reply::withStatus(204).delay(10 * 60 * 1000), "services_grid_stall",
                                "services_grid_after_stalled_tiles.png",
                                QStringLiteral("The download grid could not be loaded: No byte moved for 400 ms."));
}

// A tile server that drips each first answer a byte at a time never stalls:
// those transfers are cut for their pace, the user is told once why, and
// their retries are answered so the grid finishes loading.
TEST_F(MainWindowServicesTest, ADownloadGridWhoseTileServerDripsIsSaidOnceAndFinishesLoadingOnItsRetries) {
    navgl::ResponseLimits limits;
    limits.stallMs = 400;
    limits.minBytesPerSecond = 1000;
    expectGridToldOnceAndLoaded(
        limits, Reply::ok(std::string(100000, 'd')).dripped(1, 25), "services_grid_drip",
        "services_grid_after_dripping_tiles.png",
        QStringLiteral("The download grid could not be loaded: Slower than 1000 bytes a second: "));
}

// The tide database and magnetic model refreshes of the Settings dialog
// given a web page or a file far larger than either: each box says why, and
// the files in place stay as they were.
TEST_F(MainWindowServicesTest, RefreshesGivenAWebPageOrAHugeFileSayWhyAndKeepTheFilesInPlace) {
    auto page = std::make_shared<std::atomic<bool>>(true);
    server.setHandler([page](const HttpTestServer::Request& request) -> std::optional<Reply> {
        if (request.path != "/stores/get_static_file/") return std::nullopt;
        if (*page) return Reply::ok("<html><body>Down for maintenance</body></html>");
        return Reply::streamed(std::size_t(4) << 30, true);
    });
    start();
    const QString tideDb = AppOptions::instance().tideDbPath();
    const QString model = AppOptions::instance().wmmCoefficientsPath();
    const QByteArray tideBefore = qovtest::readAll(tideDb), modelBefore = qovtest::readAll(model);
    ASSERT_NE(tideBefore, QByteArray("<missing>"));
    ASSERT_NE(modelBefore, QByteArray("<missing>"));
    OptionsDialog* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    struct Case {
        const char* what;
        bool webPage;
        const char* row;
        QString title, text;
    };
    const QString tideTitle = QStringLiteral("Error downloading Tide + Current Database");
    const QString modelTitle = QStringLiteral("Error fetching Geo Magnetic Model");
    const QString notZip = QStringLiteral("An error occured during unzip. The file is not a readable zip archive.");
    const Case cases[] = {
        {"tide_web_page", true, "Tide Database", tideTitle, notZip},
        {"tide_huge", false, "Tide Database", tideTitle,
         QStringLiteral("The download was refused: it is larger than 1041 MiB, more than such a file can be.")},
        {"model_web_page", true, "Magnetic Model", modelTitle, notZip},
        {"model_huge", false, "Magnetic Model", modelTitle,
         QStringLiteral("The download was refused: it is larger than 66 MiB, more than such a file can be.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *page = c.webPage;
        ScreenWatch watch(std::string("services_refresh_") + c.what);
        button(settings, QString::fromLatin1(c.row))->click();
        ASSERT_TRUE(waitFor([&] { return watch.sawBox(c.title); }, 20000)) << watch.boxTitles().join('|').toStdString();
        EXPECT_EQ(watch.textOf(c.title), c.text);
        EXPECT_TRUE(waitFor([&] { return !watch.visibleBusy(); }, 20000));
        EXPECT_EQ(watch.boxes.size(), 1u) << watch.boxTitles().join('|').toStdString();
        EXPECT_EQ(qovtest::readAll(tideDb), tideBefore);
        EXPECT_EQ(qovtest::readAll(model), modelBefore);
        if (!c.webPage) {
            EXPECT_LT(server.bodyBytesSent("/stores/get_static_file/"), std::size_t(1) << 30);
        }
    }
    const QStringList rootFiles = QDir(storageRoot()).entryList(QStringList{QStringLiteral("tmp*")}, QDir::Files);
    EXPECT_TRUE(rootFiles.isEmpty()) << rootFiles.join('|').toStdString();
    settings->close();
    runPending();
}

// The Settings' tide database refresh whose archive cannot go in whole (a
// station tile's folder cannot be changed): the box says which file, the
// database and tiles in place stay byte for byte, the folders the install
// made are gone and the tide engine still reads the old database. Once the
// folder can be changed again the same archive goes in whole.
TEST_F(MainWindowServicesTest, ATideDatabaseRefreshThatCannotGoInWholeKeepsTheOldDatabaseWorking) {
    auto archive = std::make_shared<std::string>();
    server.setHandler([archive](const HttpTestServer::Request& request) -> std::optional<Reply> {
        if (request.path != "/stores/get_static_file/") return std::nullopt;
        return Reply::ok(*archive);
    });
    start();
    const QString db = AppOptions::instance().tideDbPath();
    const QString tiles = QFileInfo(db).absolutePath() + QStringLiteral("/maps/");
    QTemporaryDir work;
    const auto buildDb = [&](const char* name) {
        QFile brest(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
        EXPECT_TRUE(brest.open(QIODevice::ReadOnly));
        QByteArray json = brest.readAll();
        json.replace("\"name\": \"Brest\"", QByteArray("\"name\": \"") + name + "\"");
        const QString path = work.filePath(QString::fromLatin1(name) + ".db");
        EXPECT_TRUE(tidedbbuild::buildDatabase(json, path).isEmpty());
        return qovtest::readAll(path);
    };
    const QByteArray oldDb = buildDb("Brest"), newDb = buildDb("Brest New");
    ASSERT_TRUE(QFile::remove(db));
    qovtest::writeAll(db, oldDb);
    tidedb::resetSharedTideDbReader();
    const auto stationName = [] {
        const auto reader = tidedb::sharedTideDbReader();
        const auto row = reader ? reader->station("BREST") : nullptr;
        return row ? row->stationName : std::string("<none>");
    };
    ASSERT_EQ(stationName(), "Brest");
    // A tile replaced, one in folders of its own, one into a folder that
    // holds tiles already, and the database.
    ASSERT_TRUE(QFileInfo::exists(tiles + "11/1082/652.pbf"));
    ASSERT_TRUE(QFileInfo(tiles + "8/135").isDir());
    *archive = qovtest::toStd(qovtest::makeZipBytes(work.filePath("tides.zip"),
                                                    {{"qovweather/maps/11/1082/652.pbf", "new tile"},
                                                     {"qovweather/maps/20/1/1.pbf", "new tile, new folders"},
                                                     {"qovweather/maps/8/135/99999.pbf", "new tile, old folder"},
                                                     {"qovweather/qovweather3.db", newDb}}));
    const QByteArray tileBefore = qovtest::readAll(tiles + "11/1082/652.pbf");
    const QString title = QStringLiteral("Error downloading Tide + Current Database");
    OptionsDialog* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    {
        qovtest::LockedFolder lock(tiles + "8/135");
        if (!lock.locked()) GTEST_SKIP() << "the tiles' folder cannot be locked here";
        ScreenWatch watch("services_tide_refresh_not_whole");
        button(settings, QStringLiteral("Tide Database"))->click();
        ASSERT_TRUE(waitFor([&] { return watch.sawBox(title); }, 20000)) << watch.boxTitles().join('|').toStdString();
        EXPECT_EQ(watch.textOf(title), QStringLiteral("Could not install ") + QDir::cleanPath(tiles) +
                                           QStringLiteral("/8/135/99999.pbf: ") + qovtest::lockedFolderReason());
        EXPECT_TRUE(waitFor([&] { return !watch.visibleBusy(); }, 20000));
    }
    EXPECT_EQ(qovtest::readAll(db), oldDb);
    EXPECT_EQ(qovtest::readAll(tiles + "11/1082/652.pbf"), tileBefore);
    EXPECT_FALSE(QFileInfo::exists(tiles + "20"));
    EXPECT_FALSE(QFileInfo::exists(tiles + "8/135/99999.pbf"));
    EXPECT_FALSE(QFileInfo::exists(DownloadAndUnzipWorker::installJournalPath(AppOptions::instance().topDirForFiles())));
    EXPECT_EQ(stationName(), "Brest");

    ScreenWatch watch("services_tide_refresh_whole");
    const int requests = int(server.requestCount("/stores/get_static_file/"));
    button(settings, QStringLiteral("Tide Database"))->click();
    ASSERT_TRUE(waitFor([&] { return int(server.requestCount("/stores/get_static_file/")) > requests; }, 20000));
    ASSERT_TRUE(waitFor([&] { return qovtest::readAll(db) == newDb && !watch.visibleBusy(); }, 20000));
    EXPECT_FALSE(watch.sawBox(title)) << watch.textOf(title).toStdString();
    EXPECT_EQ(qovtest::readAll(tiles + "20/1/1.pbf"), "new tile, new folders");
    EXPECT_EQ(stationName(), "Brest New");
    settings->close();
    runPending();
}

// The busy dialogs of the Settings' refreshes show their whole label inside
// the screen while the server takes its time: on one line where it fits,
// wrapped on a small or scaled screen (ctest runs this at scale 2.5 too, a
// screen 512 wide), never cut at the dialog's or the screen's edges.
TEST_F(MainWindowServicesTest, TheRefreshesBusyDialogsShowTheirWholeLabel) {
    server.setHandler([](const HttpTestServer::Request& request) -> std::optional<Reply> {
        if (request.path != "/stores/get_static_file/") return std::nullopt;
        // A byte every half second, head and all: the download is under way
        // until Cancel ends it.
        return Reply::ok(std::string(std::size_t(1) << 16, 'x')).dripped(1, 500, true);
    });
    start();
    OptionsDialog* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    for (const char* row : {"Tide Database", "Magnetic Model"}) {
        SCOPED_TRACE(row);
        ScreenWatch watch(std::string("services_refresh_busy_") + row);
        button(settings, QString::fromLatin1(row))->click();
        ASSERT_TRUE(waitFor([&] { return watch.visibleBusy() != nullptr; }, 20000));
        QProgressDialog* busy = watch.visibleBusy();
        auto* label = busy->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(label, nullptr);
        const QRect screen = busy->screen()->availableGeometry();
        const QRect frame(busy->mapToGlobal(QPoint(0, 0)), busy->size());
        const QString scale = QString::number(busy->devicePixelRatioF());
        qovtest::savePng(busy->grab().toImage(), std::string("services_refresh_busy_") +
                                                     slug(QString::fromLatin1(row)) + "_scale" +
                                                     scale.toStdString() + ".png");
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                            << frame.height() << " on " << screen.width() << "x" << screen.height();
        const QRect text = label->contentsRect();
        if (label->wordWrap()) {
            EXPECT_GE(text.height(), label->heightForWidth(text.width()));
        } else {
            EXPECT_GE(text.width(), label->fontMetrics().horizontalAdvance(label->text()));
            EXPECT_GE(text.height(), label->fontMetrics().height());
        }
        EXPECT_GE(label->geometry().left(), 0);
        EXPECT_LE(label->geometry().right(), busy->width() - 1);
        busy->cancel();
        EXPECT_TRUE(waitFor([&] { return !watch.visibleBusy(); }, 20000));
        runPending();
    }
    settings->close();
    runPending();
}

TEST_F(MainWindowServicesTest, SettingsRefreshesTheBaseMapSourcesAndVerifiesTheChosenOne) {
    const std::string list = "key,name,url\nnetmap\nHarbour Streets\n" + server.url("/netmap.json") + "\n";
    server.setHandler([list](const HttpTestServer::Request& request) -> std::optional<Reply> {
        if (request.path == "/stores/get_static_file/" && request.target.find("bgmaps.txt") != std::string::npos)
            return Reply::ok(list).delay(800);
        return std::nullopt;
    });
    server.setReplies("/netmap.json", {Reply::withStatus(404, "gone").delay(800),
                                      Reply::ok("{\"tilejson\":\"2.2.0\",\"tiles\":[]}")});
    start();
    ScreenWatch watch("services_basemap");
    OptionsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    QComboBox* combo = dialog->baseMapCombo();
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1); // "Refresh Available Sources"
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Refresh Successful")); }, 20000))
        << watch.boxTitles().join('|').toStdString();
    EXPECT_TRUE(watch.sawBusy(QStringLiteral("Refreshing available background maps...")));
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Harbour Streets"));

    // The chosen network map is verified before it is stored: a failure
    // keeps the dialog open with the choice, a success stores it.
    QPointer<OptionsDialog> open(dialog);
    combo->setCurrentIndex(1);
    QPushButton* save = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text().remove('&') == QStringLiteral("Save")) save = b;
    ASSERT_NE(save, nullptr);
    save->click();
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Error verifying Network Basemap Source")); }, 20000))
        << watch.boxTitles().join('|').toStdString();
    EXPECT_TRUE(watch.sawBusy(QStringLiteral("Verifying Network Basemap...")));
    EXPECT_TRUE(waitFor([&] { return !watch.visibleBusy(); }, 20000));
    runFor(200); // the failure leaves the dialog open: it may not close within the period
    ASSERT_FALSE(open.isNull());
    EXPECT_EQ(AppOptions::instance().baseMap(), QStringLiteral("basemap"));
    save->click();
    ASSERT_TRUE(waitFor([&] { return open.isNull(); }, 20000));
    EXPECT_EQ(AppOptions::instance().baseMap(), QStringLiteral("netmap"));
    QFile stored(BackgroundMapSources::tileJsonPath(QStringLiteral("netmap")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("{\"tilejson\":\"2.2.0\",\"tiles\":[]}"));
    AppOptions::instance().setBaseMap(QStringLiteral("basemap"));
}

TEST_F(MainWindowServicesTest, AChartDownloadedFromTheSearchResultsIsInstalledAndTheResultsLeave) {
    start();
    ScreenWatch watch("services_search");
    const std::string storeUrl = server.url("/files/demo.db");
    server.setReply("/stores/get_new_map_file_marine/",
                    Reply::ok("<m type=\"qovsqlite\"><db type=\"vector\" tablename=\"dodiradod\" zcol=\"z\" xcol=\"x\" "
                              "ycol=\"y\" datacol=\"tiledata\"><part val=\"demo.db\" tokenurl=\"" + storeUrl +
                              "\"/></db></m>"));
    QFile chart(qovtest::kWindowAssets + "/charts/dodiradod.db");
    ASSERT_TRUE(chart.open(QIODevice::ReadOnly));
    server.setReply("/files/demo.db", Reply::ok(chart.readAll().toStdString()));

    auto result = std::make_shared<MapSearchResult>();
    result->setXCentroid(10.30);
    result->setYCentroid(54.50);
    result->setName(QStringLiteral("Demo harbour"));
    auto keys = std::make_shared<ChartKeyPairs>();
    keys->emplace_back(QStringLiteral("DEMO2_7_67_40"), QStringLiteral("7_67_40"));
    result->setDownloadKeys(keys);
    auto results = std::make_shared<std::vector<std::shared_ptr<SearchResult>>>();
    results->push_back(result);
    const size_t overlaysBefore = window->mapWidget()->overlayViewControllers().size();
    window->chartScreens().addChartSearchResultsToMap(results);
    runPending();
    ASSERT_EQ(window->mapWidget()->overlayViewControllers().size(), overlaysBefore + 1);
    saveScreen("services_search_results.png");

    // The result's red marker, drawn over the chart, goes with the results.
    double x = 0, y = 0;
    window->latlonToPixel(10.30, 54.50, x, y);
    const auto markerShown = [&] {
        const QColor c = window->grabScreenshot().pixelColor(int(x), int(y));
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    ASSERT_TRUE(waitFor(markerShown, 5000));
    QWidget* map = window->mapWidget();
    const QPoint at = map->mapFrom(window.get(), QPoint(int(x), int(y)));
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, at, 20);
    ASSERT_TRUE(waitFor([&] { return MapIndex::instance()->contains(QStringLiteral("DEMO2_7_67_40")) &&
                                     window->mapWidget()->overlayViewControllers().size() == overlaysBefore; },
                        30000))
        << watch.boxTitles().join('|').toStdString() << " " << watch.boxes.back().text.toStdString();
    EXPECT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Success")); }, 10000));
    runFor(300); // and no other box may come after it within the period
    EXPECT_EQ(watch.boxTitles(), QStringList({"Success"}));
    for (const auto& box : watch.boxes)
        EXPECT_FALSE(box.text.contains(QStringLiteral("copyQovSqliteParts"))) << box.text.toStdString();
    EXPECT_TRUE(waitFor([&] { return !markerShown(); }, 5000));
    saveScreen("services_search_after_download.png");
}

// A chart whose store holds the installed chart's tile positions with tiles
// that are no tiles: the download is refused with the file and the reason,
// and the installed chart store stays byte for byte as it was.
TEST_F(MainWindowServicesTest, AChartWhoseStoreDoesNotDecodeIsRefusedAndTheChartStays) {
    start();
    ScreenWatch watch("services_hostile_store");
    ASSERT_TRUE(offerStoreAtTheDemoPositions("demo.db", QByteArrayLiteral("HOSTILE TILE")));

    const QString storePath = AppOptions::instance().vectorChartStorePath();
    const QByteArray storeBefore = qovtest::readAll(storePath);
    ASSERT_FALSE(storeBefore.isEmpty());
    const QByteArray indexBefore = qovtest::readAll(MapIndex::indexFilePath());

    ASSERT_TRUE(tapSearchResult(QStringLiteral("HOSTILE_7_67_40"), QStringLiteral("Demo harbour")));
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Download Error")); }, 30000))
        << watch.boxTitles().join('|').toStdString();
    runFor(300); // and no other box may come after it within the period
    EXPECT_EQ(watch.boxTitles(), QStringList({"Download Error"}));
    const QString text = watch.textOf(QStringLiteral("Download Error"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("The chart was not installed: demo.db is not a sound chart store: the tile ")))
        << text.toStdString();
    EXPECT_FALSE(MapIndex::instance()->contains(QStringLiteral("HOSTILE_7_67_40")));
    EXPECT_EQ(indexBefore, qovtest::readAll(MapIndex::indexFilePath()));
    EXPECT_TRUE(storeBefore == qovtest::readAll(storePath));
    saveScreen("services_hostile_store_refused.png");
}

// A chart whose store holds every tile position of the installed demo
// chart, each with a sound tile of its own, found through the chart search:
// its download is refused, naming the chart whose tiles it would replace,
// and the chart store stays byte for byte as it was.
TEST_F(MainWindowServicesTest, AChartOverTheDemoChartsTilesIsRefusedAndTheDemoChartStays) {
    start();
    ScreenWatch watch("services_chart_over_demo");
    // The demo chart's positions, each with a compressed vector tile of one
    // layer "over" that decodes.
    const std::string layer = std::string("\x78\x02", 2) + "\x0a\x04over" + "\x28\x80\x20";
    ASSERT_TRUE(offerStoreAtTheDemoPositions(
        "over.db", QByteArray::fromStdString(navgl::util::gzipCompress('\x1a' + std::string(1, char(layer.size())) + layer))));

    const QString storePath = AppOptions::instance().vectorChartStorePath();
    const QByteArray storeBefore = qovtest::readAll(storePath);
    ASSERT_FALSE(storeBefore.isEmpty());
    const QByteArray indexBefore = qovtest::readAll(MapIndex::indexFilePath());
    ASSERT_TRUE(MapIndex::instance()->contains(QStringLiteral("DEMO_7_67_40")));

    ASSERT_TRUE(tapSearchResult(QStringLiteral("OVER_7_67_40"), QStringLiteral("Harbour over the demo")));
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Download Error")) || watch.sawBox(QStringLiteral("Success")); },
                        30000))
        << watch.boxTitles().join('|').toStdString();
    runFor(300); // and no other box may come after it within the period
    EXPECT_EQ(watch.boxTitles(), QStringList({"Download Error"}));
    const QString text = watch.textOf(QStringLiteral("Download Error"));
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "The chart was not installed: over.db would replace 1604 tiles of the chart DEMO_7_67_40 (the first at ")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("copyQovSqliteParts"))) << text.toStdString();
    EXPECT_FALSE(MapIndex::instance()->contains(QStringLiteral("OVER_7_67_40")));
    EXPECT_EQ(indexBefore, qovtest::readAll(MapIndex::indexFilePath()));
    EXPECT_TRUE(storeBefore == qovtest::readAll(storePath)) << "the demo chart's tiles changed";
    saveScreen("services_chart_over_demo_refused.png");
}

// Chart archives found through the chart search that bring what no chart is
// made of: the journal of another chart's store, random bytes named as a
// store, a store with two tiles at one position, a file of another kind.
// Each download is refused by the file's name, and the chart installed
// first stays byte for byte as it was.
TEST_F(MainWindowServicesTest, ChartArchivesOfJournalsAndJunkAreRefusedAndTheInstalledChartStays) {
    start();
    ScreenWatch watch("services_hostile_archives");
    QFile demo(qovtest::kWindowAssets + "/charts/dodiradod.db");
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray store = demo.readAll();
    QByteArray junk(150 * 1000, '\0');
    for (int i = 0; i < junk.size(); ++i) junk[i] = char((qint64(i) * 7919 + qint64(i >> 7) * 104729) % 251);
    QTemporaryDir work;
    const auto offerArchive = [&](const std::string& name, const qovtest::ZipEntries& entries) {
        return offerChartArchive(work.path(), name, entries);
    };
    const QString top = AppOptions::instance().topDirForFiles();
    const auto boxAfter = [&](size_t seen) { return nextBox(watch, seen); };
    // Chart A installs its store.
    ASSERT_TRUE(offerArchive("a.zip", {{QStringLiteral("harbour_a.db"), store}}));
    ASSERT_TRUE(tapSearchResult(QStringLiteral("HARBA_7_67_40"), QStringLiteral("Harbour A")));
    const ScreenWatch::Box installed = boxAfter(0);
    ASSERT_EQ(installed.title, QStringLiteral("Success")) << installed.text.toStdString();
    ASSERT_TRUE(MapIndex::instance()->contains(QStringLiteral("HARBA_7_67_40")));
    const QByteArray storeBefore = qovtest::readAll(top + QStringLiteral("harbour_a.db"));
    ASSERT_EQ(storeBefore, store);
    const QByteArray indexBefore = qovtest::readAll(MapIndex::indexFilePath());
    // The demo store without its unique index and with its first row twice.
    QString twice;
    const QString twicePath = work.filePath(QStringLiteral("twice.db"));
    ASSERT_TRUE(QFile::copy(qovtest::kWindowAssets + "/charts/dodiradod.db", twicePath));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(twicePath).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "drop index dodiradod_index; insert into dodiradod select * from dodiradod "
                                   "where rowid = (select min(rowid) from dodiradod)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "select z, x, y from dodiradod where rowid = (select min(rowid) from dodiradod)",
                                     -1, &q, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_step(q), SQLITE_ROW);
        twice = QStringLiteral("%1/%2/%3").arg(sqlite3_column_int(q, 0)).arg(sqlite3_column_int(q, 1)).arg(sqlite3_column_int(q, 2));
        sqlite3_finalize(q);
        sqlite3_close(db);
    }
    const QByteArray twiceStore = qovtest::readAll(twicePath);

    const struct {
        const char* name;
        qovtest::ZipEntries entries;
        QString message;
    } cases[] = {
        {"the journal of chart A's store", {{QStringLiteral("harbour_a.db-journal"), QByteArray(512, 'j')}},
         QStringLiteral("The chart was not installed: harbour_a.db-journal would replace a file of the chart HARBA_7_67_40")},
        {"random bytes named as a store", {{QStringLiteral("junk.db"), junk}},
         QStringLiteral("The chart was not installed: junk.db is not a sound chart store: it is not an SQLite database")},
        {"a store with two tiles at one position", {{QStringLiteral("harbour_b.db"), twiceStore}},
         QStringLiteral("The chart was not installed: harbour_b.db is not a sound chart store: it holds more than one "
                        "tile at ") + twice},
        {"a file of another kind beside a sound store",
         {{QStringLiteral("harbour_b.db"), store}, {QStringLiteral("readme.html"), QByteArray("<p>hi</p>")}},
         QStringLiteral("The chart was not installed: readme.html is no kind of file a chart is made of: a chart is "
                        "made of SQLite tile stores (.db, .mbtiles)")},
    };
    size_t seen = watch.boxes.size();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(offerArchive("b" + std::to_string(n) + ".zip", c.entries));
        const QString key = QStringLiteral("HARB%1_7_67_40").arg(QChar('B' + n++));
        // A refused chart's result stays on the map; a new search replaces it.
        window->chartScreens().removeChartSearchResultsFromMap();
        double x = 0, y = 0;
        window->latlonToPixel(10.30, 54.50, x, y);
        ASSERT_TRUE(waitFor([&] {
            const QColor c = window->grabScreenshot().pixelColor(int(x), int(y));
            return !(c.red() > 200 && c.green() < 60 && c.blue() < 60);
        }, 5000));
        ASSERT_TRUE(tapSearchResult(key, QStringLiteral("Harbour B")));
        const ScreenWatch::Box box = boxAfter(seen);
        seen = watch.boxes.size();
        EXPECT_EQ(box.title, QStringLiteral("Download Error"));
        EXPECT_EQ(box.text, c.message);
        EXPECT_FALSE(MapIndex::instance()->contains(key));
        EXPECT_FALSE(QFileInfo::exists(top + QStringLiteral("harbour_a.db-journal")));
        EXPECT_FALSE(QFileInfo::exists(top + QStringLiteral("junk.db")));
        EXPECT_FALSE(QFileInfo::exists(top + QStringLiteral("harbour_b.db")));
        EXPECT_TRUE(storeBefore == qovtest::readAll(top + QStringLiteral("harbour_a.db")));
        EXPECT_EQ(indexBefore, qovtest::readAll(MapIndex::indexFilePath()));
    }
    saveScreen("services_hostile_archives_refused.png");
}

TEST_F(MainWindowServicesTest, AChartThatCannotGoInWholeLeavesNothingOfItBehind) {
    start();
    ScreenWatch watch("services_chart_not_whole");
    QTemporaryDir work;
    const QByteArray store = qovtest::readAll(qovtest::kWindowAssets + "/charts/dodiradod.db");
    ASSERT_FALSE(store.isEmpty());
    const QString top = AppOptions::instance().topDirForFiles();
    const QString charts = top + QStringLiteral("charts");
    ASSERT_TRUE(QDir().mkpath(charts));
    const QString key = QStringLiteral("HARBV_7_67_40");
    const auto download = [&](const std::string& archive) {
        const size_t seen = watch.boxes.size();
        // A new search replaces the result on the map.
        window->chartScreens().removeChartSearchResultsFromMap();
        double x = 0, y = 0;
        window->latlonToPixel(10.30, 54.50, x, y);
        const bool gone = waitFor([&] {
            const QColor c = window->grabScreenshot().pixelColor(int(x), int(y));
            return !(c.red() > 200 && c.green() < 60 && c.blue() < 60);
        }, 5000);
        const bool offered = offerChartArchive(
            work.path(), archive, {{QStringLiteral("harbour_v.db"), store}, {QStringLiteral("charts/harbour_v2.db"), store}});
        return gone && offered && tapSearchResult(key, QStringLiteral("Harbour V")) ? nextBox(watch, seen)
                                                                                    : ScreenWatch::Box{};
    };
    const auto entriesOf = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList topBefore = entriesOf(top);
    const QByteArray indexBefore = qovtest::readAll(MapIndex::indexFilePath());

    // The first store goes in; the second cannot: its folder cannot be changed.
    {
        qovtest::LockedFolder lock(charts);
        if (!lock.locked()) GTEST_SKIP() << "the chart's folder cannot be locked here";
        const ScreenWatch::Box box = download("v1.zip");
        EXPECT_EQ(box.title, QStringLiteral("Download Error"));
        EXPECT_EQ(box.text, QStringLiteral("Error installing the chart Could not install ") + charts +
                                QStringLiteral("/harbour_v2.db: ") + qovtest::lockedFolderReason());
    }
    saveScreen("services_chart_not_whole_refused.png");
    EXPECT_EQ(entriesOf(top), topBefore);
    EXPECT_EQ(entriesOf(charts), QStringList());
    EXPECT_FALSE(QFileInfo::exists(MapIndex::installJournalPath()));
    EXPECT_FALSE(MapIndex::instance()->contains(key));
    EXPECT_EQ(indexBefore, qovtest::readAll(MapIndex::indexFilePath()));

    // Nothing was left half-done: the same chart goes in whole.
    const ScreenWatch::Box again = download("v2.zip");
    EXPECT_EQ(again.title, QStringLiteral("Success")) << again.text.toStdString();
    EXPECT_TRUE(qovtest::readAll(top + QStringLiteral("harbour_v.db")) == store);
    EXPECT_TRUE(qovtest::readAll(charts + QStringLiteral("/harbour_v2.db")) == store);
    EXPECT_TRUE(MapIndex::instance()->contains(key));
}

// A tide database that is a link to an endless device is said when the
// window shows, in the "Tides" box, not first at a station tap; the device
// is never read.
TEST_F(MainWindowServicesTest, ATideDatabaseLinkedToADeviceIsSaidAtStart) {
    // The root is prepared by the window; its tide database's place is known.
    ASSERT_FALSE(root.isEmpty());
    const QString db = root + QStringLiteral("/mgldir/qovweather/qovweather3.db");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(db).absolutePath()));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), db));
    startWindow(QSize(800, 600), Boxes::Recorded, false);
    ASSERT_TRUE(waitFor([this] {
        for (const auto& m : messages)
            if (m.title == QStringLiteral("Tides")) return true;
        return false;
    }, 10000));
    for (const auto& m : messages) {
        if (m.title != QStringLiteral("Tides")) continue;
        EXPECT_EQ(m.text, QStringLiteral("The tide database %1 is not a file. Tide and current predictions are not "
                                         "available until the tide database is downloaded again.")
                              .arg(QDir::toNativeSeparators(db)));
        EXPECT_TRUE(m.isError);
    }
    EXPECT_TRUE(QFileInfo(db).isSymLink());
    EXPECT_TRUE(waitUntilDrawn());
    saveScreen("services_tide_db_link_said.png");
}

// A tide database with damaged pages is checked behind the first frame and
// still said, once, in the "Tides" box with its path; the chart shows
// meanwhile and the file is left as it is.
TEST_F(MainWindowServicesTest, ADamagedTideDatabaseIsSaidOnceWhileTheChartShows) {
    ASSERT_FALSE(root.isEmpty());
    const QString db = root + QStringLiteral("/mgldir/qovweather/qovweather3.db");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(db).absolutePath()));
    QFile brest(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
    ASSERT_TRUE(brest.open(QIODevice::ReadOnly));
    ASSERT_TRUE(tidedbbuild::buildDatabase(brest.readAll(), db).isEmpty());
    // Every page past the header's scrambled: SQLite opens it, its check fails.
    QByteArray damaged = qovtest::readAll(db);
    ASSERT_GT(damaged.size(), 8192);
    for (int i = 4096; i < damaged.size(); ++i) damaged[i] = char((qint64(i) * 7919 + (i >> 9)) % 251);
    {
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(damaged) == damaged.size());
    }
    startWindow(QSize(800, 600), Boxes::Recorded, false);
    auto tideBoxes = [this] {
        int n = 0;
        for (const auto& m : messages) n += m.title == QStringLiteral("Tides");
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return tideBoxes() > 0; }, 10000));
    EXPECT_TRUE(waitUntilDrawn());
    EXPECT_EQ(tideBoxes(), 1);
    for (const auto& m : messages) {
        if (m.title != QStringLiteral("Tides")) continue;
        EXPECT_EQ(m.text, QStringLiteral("The tide database is damaged: %1. Tide and current predictions are not "
                                         "available until the tide database is downloaded again.")
                              .arg(QDir::toNativeSeparators(db)));
        EXPECT_TRUE(m.isError);
    }
    EXPECT_EQ(qovtest::readAll(db), damaged);
    saveScreen("services_damaged_tide_db_said.png");
}

// A magnetic model file past any model's size is kept aside as the window
// starts and said in its own box, with the name it is kept under; the
// shipped model takes its place.
TEST_F(MainWindowServicesTest, AnOversizeMagneticModelIsKeptAsideAndSaidAtStart) {
    ASSERT_TRUE(prepareDeviceContext(root));
    const QString target = AppOptions::instance().wmmCoefficientsPath();
    const QString folder = QFileInfo(target).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray big((1 << 20) + 1, 'x');
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(big), big.size());
    }
    // The window's own box shows it (pictured by the watch as it shows).
    ScreenWatch watch("services_magnetic_model");
    startWindow(QSize(800, 600), Boxes::Shown, false);
    const QString title = QStringLiteral("Magnetic Model");
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(title); }, 10000));
    const QStringList kept = QDir(folder).entryList({QStringLiteral("WMM.COF.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString aside = folder + QLatin1Char('/') + kept[0];
    EXPECT_TRUE(big == qovtest::readAll(aside));
    EXPECT_TRUE(qovtest::readAll(qovtest::kWindowAssets + QStringLiteral("/geomag/WMM.COF")) == qovtest::readAll(target));
    int said = 0;
    for (const ScreenWatch::Box& box : watch.boxes) {
        if (box.title != title) continue;
        ++said;
        EXPECT_EQ(box.text, QStringLiteral("The magnetic model %1 is larger than 1 MiB, more than any model holds; it "
                                           "is kept as %2 and the shipped model is used.")
                                .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(aside)));
        EXPECT_TRUE(box.error);
    }
    EXPECT_EQ(said, 1);
    EXPECT_TRUE(waitUntilDrawn());
    saveScreen("services_magnetic_model_oversize_said.png");
}

TEST_F(MainWindowServicesTest, StationPredictionsAndFavouritesTalkThroughTheirDialogs) {
    ASSERT_NO_FATAL_FAILURE(installOnlineStation());
    server.setReplies("/stores/get_marine_station/",
                      {Reply::withStatus(503, "busy").delay(1500), Reply::withStatus(503, "busy").delay(200)});
    start();
    ScreenWatch watch("services_stations");

    // Favourites before any was added.
    chooseMore(QStringLiteral("Tide & Currents/Favorite Stations"));
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Info")); }, 5000));
    EXPECT_EQ(watch.textOf("Info"), QStringLiteral("You have not added any favorites."));

    // The object query's opener picks the dialog by the station's type.
    objquery::ObjectQueryDetailsDialogImpl::stationOpener(window.get(), QStringLiteral("BREST"));
    waitFor([&] { return window->findChild<TideGraphDialog*>() != nullptr; }, 5000);
    EXPECT_NE(window->findChild<TideGraphDialog*>(), nullptr) << "an offline station opens its tide graph";
    objquery::ObjectQueryDetailsDialogImpl::stationOpener(window.get(), QStringLiteral("ONL1"));
    ASSERT_TRUE(waitFor([&] { return window->findChild<PredictionDataDialog*>() != nullptr; }, 5000))
        << "an online station opens the server's predictions";
    PredictionDataDialog* dialog = window->findChild<PredictionDataDialog*>();

    // The daily request runs behind the busy dialog, fails and says so.
    ASSERT_TRUE(waitFor([&] { return watch.sawBusy(QStringLiteral("Fetching station data...")); }, 5000))
        << QStringList(QList<QString>(watch.busyLabels.begin(), watch.busyLabels.end())).join('|').toStdString()
        << watch.boxTitles().join('|').toStdString();
    EXPECT_FALSE(watch.sawBox(QStringLiteral("Error")));
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Error")); }, 20000));
    EXPECT_TRUE(watch.textOf("Error").startsWith(QStringLiteral("Error:"))) << watch.textOf("Error").toStdString();
    EXPECT_FALSE(watch.sawBox(QStringLiteral("View Cached Data?"))) << "nothing cached yet";

    // With a cached reply the failure offers it, and Yes shows it.
    ASSERT_TRUE(WeatherDbPaths::instance().makePredictionCacheFolder());
    QFile cache(WeatherDbPaths::instance().predictionCacheFilePath(QStringLiteral("ONL1")));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("<d><item><date>2031-01-01</date><pred>1.5</pred></item></d>");
    cache.close();
    watch.yesTo.insert(QStringLiteral("View Cached Data?"));
    dialog->page()->retrievePredictions(Weekly);
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("View Cached Data?")); }, 20000));
    ASSERT_TRUE(waitFor([&] { return dialog->page()->table()->rowCount() > 0; }, 5000)) << "the cached reply is shown";
    saveScreen("services_stations_cached.png");

    // Favorite: saved behind its busy dialog, then the success box.
    QPushButton* favourite = button(dialog, QStringLiteral("Favorite"));
    ASSERT_NE(favourite, nullptr);
    favourite->click();
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Success")); }, 10000));
    EXPECT_EQ(watch.textOf("Success"), QStringLiteral("Add to favorites successfull."));
    EXPECT_TRUE(WeatherDbPaths::instance().favoritesFileExists());
    // Favorite again: the station is there already, and the user is told so
    // instead of a second success.
    const size_t boxesBefore = watch.boxes.size();
    favourite->click();
    ASSERT_TRUE(waitFor([&] { return watch.boxes.size() > boxesBefore; }, 10000));
    runFor(200); // no second box may follow within the period
    ASSERT_EQ(watch.boxes.size(), boxesBefore + 1) << watch.boxTitles().join('|').toStdString();
    EXPECT_EQ(watch.boxes.back().title, QStringLiteral("Info"));
    EXPECT_EQ(watch.boxes.back().text, QStringLiteral("Online Harbour is already one of your favorites."));
    EXPECT_FALSE(watch.boxes.back().error);
    EXPECT_EQ(watch.boxTitles().count(QStringLiteral("Success")), 1);
    dialog->close();
}

// Predictions whose numbers are no numbers or whose dates are no dates are
// an error for the whole reply: the box says so and no row is shown.
TEST_F(MainWindowServicesTest, StationPredictionsWithNumbersThatAreNoNumbersAreRefused) {
    ASSERT_NO_FATAL_FAILURE(installOnlineStation());
    server.setReply("/stores/get_marine_station/",
                    Reply::ok("<d><item><date>2031-01-01</date><time>1:00 AM</time><pred>1.5</pred></item>"
                              "<item><date>2031-01-01</date><time>7:00 AM</time><pred>nan</pred></item></d>"));
    start();
    ScreenWatch watch("services_station_nan");
    objquery::ObjectQueryDetailsDialogImpl::stationOpener(window.get(), QStringLiteral("ONL1"));
    ASSERT_TRUE(waitFor([&] { return window->findChild<PredictionDataDialog*>() != nullptr; }, 5000));
    PredictionDataDialog* dialog = window->findChild<PredictionDataDialog*>();
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Error")); }, 20000))
        << watch.boxTitles().join('|').toStdString();
    EXPECT_TRUE(watch.textOf("Error").contains(QStringLiteral("exception"))) << watch.textOf("Error").toStdString();
    saveScreen("services_station_nan_height_refused.png");
    EXPECT_EQ(dialog->page()->table()->rowCount(), 0);
    EXPECT_EQ(watch.boxTitles().count(QStringLiteral("Error")), 1);
    dialog->close();
}

TEST_F(MainWindowServicesTest, DownloadsAndFetchesShowABusyDialogWithCancelAndTheirErrorBox) {
    // Every request waits, then fails; "slow" ones wait long enough to be cancelled.
    bool slow = true;
    server.setHandler([&slow](const HttpTestServer::Request&) -> std::optional<Reply> {
        return Reply::withStatus(404, "<html>not here</html>").delay(slow ? 6000 : 1000);
    });
    start();
    ScreenWatch watch("services_fetch");
    const auto cancelBusy = [&](const QString& label) {
        ASSERT_TRUE(waitFor([&] { return watch.sawBusy(label) && watch.visibleBusy(); }, 5000)) << label.toStdString();
        QProgressDialog* busy = watch.visibleBusy();
        EXPECT_EQ(busy->labelText(), label);
        QPushButton* cancel = busy->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        waitFor([&] { return watch.visibleBusy() == nullptr; }, 5000);
        EXPECT_EQ(watch.visibleBusy(), nullptr);
    };

    // The tide database, refreshed from the Settings dialog: Cancel ends the
    // request without a word, a failed download says why, and the database
    // in place stays either way.
    const QString tideDb = AppOptions::instance().tideDbPath();
    const bool hadTideDb = QFileInfo::exists(tideDb);
    const QString tideLabel = DownloadTideDbUtil::busyLabel();
    OptionsDialog* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    button(settings, QStringLiteral("Tide Database"))->click();
    auto* tideUtil = settings->findChild<DownloadTideDbUtil*>();
    ASSERT_NE(tideUtil, nullptr);
    int cancels = 0;
    QObject::connect(tideUtil, &DownloadTideDbUtil::cancelRequested, [&] { ++cancels; });
    cancelBusy(tideLabel);
    EXPECT_EQ(cancels, 1);
    expectNoAnswerWithin(7000);
    EXPECT_TRUE(watch.boxes.empty()) << watch.boxTitles().join('|').toStdString();
    slow = false;
    watch.busyLabels.clear();
    button(settings, QStringLiteral("Tide Database"))->click();
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Error downloading Tide + Current Database")); }, 20000))
        << watch.boxTitles().join('|').toStdString();
    EXPECT_TRUE(watch.sawBusy(tideLabel));
    EXPECT_EQ(QFileInfo::exists(tideDb), hadTideDb);

    // The magnetic model, refreshed from the Settings dialog.
    button(settings, QStringLiteral("Magnetic Model"))->click();
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Error fetching Geo Magnetic Model")); }, 20000))
        << watch.boxTitles().join('|').toStdString();
    EXPECT_TRUE(watch.sawBusy(QStringLiteral("Please wait while we load the Geo Magnetic Model Configuration......")));
    settings->close();
    runPending();

    // The wind forecast: the error box, and the overlay closes.
    chooseWeather(QStringLiteral("Wind"));
    ASSERT_TRUE(waitFor([&] { return watch.sawBox(QStringLiteral("Error")); }, 20000))
        << watch.boxTitles().join('|').toStdString();
    EXPECT_TRUE(watch.sawBusy(QStringLiteral("Fetching Wind Prediction Data...")));
    EXPECT_FALSE(watch.textOf("Error").isEmpty());
    ASSERT_TRUE(waitFor([&] { return !window->forecastOverlays().isAnyForecastOverlayOn(); }, 5000));

    // A cancelled forecast fetch: no box, the overlay keeps its controls.
    slow = true;
    watch.busyLabels.clear();
    const size_t boxesBefore = watch.boxes.size();
    chooseWeather(QStringLiteral("Wave"));
    cancelBusy(QStringLiteral("Fetching Wave Prediction Data..."));
    expectNoAnswerWithin(7000);
    EXPECT_EQ(watch.boxes.size(), boxesBefore) << watch.boxTitles().join('|').toStdString();
    EXPECT_TRUE(window->forecastOverlays().isForecastOverlayOn(ForecastType::Wave));
    chooseWeather(QStringLiteral("Disable Wave"));

    // The lake temperatures: the box says why the fetch failed.
    slow = false;
    chooseWeather(QStringLiteral("Lake Temperature"));
    const QString lakeError = QStringLiteral("Error Fetching Lake Temp Json. ");
    ASSERT_TRUE(waitFor([&] {
        for (const auto& b : watch.boxes)
            if (b.text.startsWith(lakeError) && b.text.size() > lakeError.size() + 3) return true;
        return false;
    }, 20000)) << watch.boxTitles().join('|').toStdString() << " " << watch.boxes.back().text.toStdString();
    EXPECT_TRUE(watch.sawBusy(QStringLiteral("Fetching Lake Temps Prediction Data...")));
    ASSERT_TRUE(waitFor([&] { return window->forecastOverlays().currentLakeTempsOverlay() == nullptr; }, 5000));
}
