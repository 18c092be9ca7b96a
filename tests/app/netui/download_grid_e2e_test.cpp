// End to end on the map: the download grid is drawn over the demo harbour,
// a tap selects its cell, the button converts it to a chart key on the fake
// vendor server, the chart is downloaded behind the progress dialog and
// installed into the chart store, and the map then draws the chart. Runs on
// an offscreen GL surface.

#include "app/core/app_options.hpp"
#include "app/net/map_downloader.hpp"
#include "app/net/map_index.hpp"
#include "app/netui/download_grid.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/download_grid.hpp"
#include "engine/util/compression.hpp"
#include "engine/util/log.hpp"
#include "net_ui_fixture.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/qtapi/offscreen_map.hpp"
#include "tests/engine/tiledata/vt_test_encoder.hpp"
#include "tests/support/gl_test_context.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/window_pixels.hpp"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int W = 512;
constexpr int H = 512;
const QString kAssets = QStringLiteral(QOV_ASSETS_DIR);
const QNav::Coordinate kHarbour(54.50, 10.30);
const char* const kTileKey = "0x7A,0x1F,0xB3,0x4D,0xE6,0x08,0x9C,0x31";
const char* const kDescriptionKey = "0x3B,0xA7,0x0D,0xC1,0x5E,0x86,0x12,0xD8";

// The grid's description and tiles come from the vendor (the grid source
// keeps no cache).
std::string gridDescriptionUrl;

void publishSources(bool gridEnabled) {
    navgl::addToTmpParsedSourceUpdates("charts", "dodiradod", "asset://styles/dodiradod.json", false, 1, "",
                                       kTileKey, kDescriptionKey);
    navgl::addToTmpParsedSourceUpdates("qovweather", "qovweather", "asset://styles/qovweather.json", false, 1, "",
                                       "", kDescriptionKey);
    navgl::addToTmpParsedSourceUpdates("downloadgrid", "downloadgrid", gridDescriptionUrl, !gridEnabled, 0, "", "",
                                       "");
    navgl::commitTmpParsedSourceUpdates();
}

// The grid tile of zoom 5 over the harbour: 4 by 4 cells of zoom 7, in
// the order of their cell index (column by column), each named by its cell
// and offered for download.
std::string gridTile() {
    vttest::LayerSpec layer;
    layer.name = "downloadgrid";
    layer.extent = 8192;
    layer.keys = {"dsn", "state"};
    layer.values = {vttest::RawValue::string("avail")};
    for (int cx = 0; cx < 4; ++cx) {
        for (int cy = 0; cy < 4; ++cy) {
            const uint32_t value = uint32_t(layer.values.size());
            layer.values.push_back(vttest::RawValue::string("7_" + std::to_string(64 + cx) + "_" + std::to_string(40 + cy)));
            vttest::Geometry cell;
            const int32_t x0 = cx * 2048, y0 = cy * 2048;
            cell.ring({{x0, y0}, {x0, y0 + 2048}, {x0 + 2048, y0 + 2048}, {x0 + 2048, y0}});
            layer.features.push_back(vttest::FeatureSpec{uint64_t(value), 3, {0, value, 1, 0}, cell.out});
        }
    }
    return vttest::encodeTile({layer});
}

// A grid tile of the grid's zoom: a single cell.
std::string oneCellTile(const std::string& dsn) {
    vttest::LayerSpec layer;
    layer.name = "downloadgrid";
    layer.extent = 8192;
    layer.keys = {"dsn", "state"};
    layer.values = {vttest::RawValue::string(dsn), vttest::RawValue::string("avail")};
    vttest::Geometry cell;
    cell.ring({{0, 0}, {0, 8192}, {8192, 8192}, {8192, 0}});
    layer.features.push_back(vttest::FeatureSpec{1, 3, {0, 0, 1, 1}, cell.out});
    return vttest::encodeTile({layer});
}

// The main window's part: the map, its sources and its style.
class MapHost : public qovtest::FakeHost {
public:
    MapHost(QNavMap& map, QString style) : map(map), style(std::move(style)) {}
    bool handleGridClick(double x, double y) override {
        FakeHost::handleGridClick(x, y);
        return map.handleGridClick(x, y);
    }
    void setEnableGridSource(bool enabled) override {
        FakeHost::setEnableGridSource(enabled);
        publishSources(enabled);
    }
    void restartMap() override {
        FakeHost::restartMap();
        map.setStyleJson(style);
    }
    QNavMap& map;
    QString style;
};

class MapInstaller : public qov::ChartStoreInstaller {
public:
    explicit MapInstaller(QNavMap& map) : map(map) {}
    void copyQovSqliteParts(std::shared_ptr<navglh::QovSqlitePartList> parts, Callback callback) override {
        // The map's file source copies on its own thread and calls back there.
        QMetaObject::invokeMethod(&map, [this, parts, callback] { map.copyQovSqliteParts((void*)&parts, callback); },
                                  Qt::BlockingQueuedConnection);
    }
    QNavMap& map;
};

// The map's warnings and errors, one line each on standard error.
class StderrLog : public navgl::Log::Observer {
public:
    bool onRecord(navgl::EventSeverity severity, navgl::Event event, int64_t code, const std::string& msg) override {
        if (severity == navgl::EventSeverity::Warning || severity == navgl::EventSeverity::Error)
            std::cerr << "map: " << navgl::Log::formatLine(event, code, msg) << "\n";
        return true;
    }
};

} // namespace

class DownloadGridOnTheMap : public qovtest::NetUiTest {};

TEST_F(DownloadGridOnTheMap, SelectDownloadAndSeeTheChartDrawn) {
    qovtest::GlTestContext gl;
    ASSERT_TRUE(gl.error().empty()) << gl.error();
    navgl::Log::setObserver(std::make_unique<StderrLog>());
    // Nothing on the device yet.
    qov::MapIndex::instance()->clearAll();
    const QString top = qov::MapIndex::topDir();
    ASSERT_FALSE(top.isEmpty());
    QDir().mkpath(top);
    QFile::remove(qov::AppOptions::instance().vectorChartStorePath());
    navgl::setTopDirForFiles(top.toStdString());
    gridDescriptionUrl = server.url("/grid.json");
    server.setReply("/grid.json", qovtest::HttpTestServer::Reply::ok(
                                      "{\"tilejson\": \"2.2.0\", \"name\": \"downloadgrid\", \"scheme\": \"xyz\", "
                                      "\"tiles\": [\"" + server.url("/grid/{z}/{x}/{y}.pbf") +
                                      "\"], \"minzoom\": 3, \"maxzoom\": 7, \"gridzoom\": 7}"));
    server.setReply("/grid/5/16/10.pbf", qovtest::HttpTestServer::Reply::ok(gridTile()));
    server.setReply("/grid/7/67/40.pbf", qovtest::HttpTestServer::Reply::ok(oneCellTile("7_67_40")));
    navgl::clearSelectedQuads();

    const QString style = qovtest::readStyleFile(kAssets + "/styles/plain/nautical-v6.json");
    ASSERT_FALSE(style.isEmpty());

    auto view = std::make_unique<qovtest::OffscreenMap>(QSize(W, H), work.filePath("cache.sqlite"), kAssets);
    QNavMap* map = view->map.get();
    publishSources(false);
    MapHost host(*map, style);
    host.window.show();
    auto installer = std::make_shared<MapInstaller>(*map);
    qov::setChartStoreInstaller(installer);

    // With a zoom, the camera goes to the harbour first (a style that has
    // just loaded puts it where the style says).
    auto render = [&](int limitMs, double zoom) {
        qovtest::runPending();
        if (zoom > 0) map->setCoordinateZoom(kHarbour, zoom);
        qovtest::waitFor(
            [&] {
                view->renderOnce();
                return map->isFullyLoaded();
            },
            limitMs);
        return qovtest::rgbaOf(view->image());
    };

    // The vendor: the cell's chart key, its part list, the chart store.
    server.setReply("/stores/marine_dsn_to_map_id",
                    qovtest::HttpTestServer::Reply::ok("<r><keydsn key=\"DEMO_7_67_40\" dsn=\"7_67_40\"/></r>"));
    const std::string storeUrl = server.url("/files/demo.db");
    server.setReply("/stores/get_new_map_file_marine/",
                    qovtest::HttpTestServer::Reply::ok(
                        "<m type=\"qovsqlite\"><db type=\"vector\" tablename=\"dodiradod\" zcol=\"z\" xcol=\"x\" "
                        "ycol=\"y\" datacol=\"tiledata\"><part val=\"demo.db\" tokenurl=\"" + storeUrl +
                        "\"/></db></m>"));
    server.setReply("/files/demo.db",
                    qovtest::HttpTestServer::Reply::ok(qovtest::readAll(kAssets + "/charts/dodiradod.db").toStdString()));

    qovtest::ModalAnswerer answers;
    host.restartMap();
    const QImage before = render(5000, 12);
    qovtest::savePng(before, "download_grid_before.png");

    // The grid over the harbour at the grid's zoom: one cell per tile.
    auto grid = std::make_unique<qov::DownloadGridController>(&host);
    grid->layoutBand(QRect(0, 0, 800, 600), 0);
    qovtest::savePng(render(5000, 7), "download_grid_open.png");

    const QPointF cell = map->pixelForCoordinate(kHarbour);
    EXPECT_TRUE(grid->onTap(cell.x(), cell.y()));
    EXPECT_TRUE(navgl::isQuadSelected("7_67_40"));
    EXPECT_FALSE(grid->hint()->isVisible());
    ASSERT_TRUE(grid->button()->isVisible());
    const QImage selected = render(2000, 0);
    qovtest::savePng(selected, "download_grid_selected.png");
    const QColor mark = selected.pixelColor(int(cell.x()), int(cell.y()));
    EXPECT_GT(mark.blue(), mark.red() + 60) << "the selected cell is drawn blue";

    bool sawProgress = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (auto* dialog : host.window.findChildren<QProgressDialog*>())
            if (dialog->isVisible() && dialog->windowTitle() == "Downloading ") sawProgress = true;
    });
    watch.start(2);
    grid->button()->click();
    ASSERT_TRUE(qovtest::waitFor([&] { return host.successfulDownloads > 0 || (!answers.boxes.empty() && answers.boxes.back().error); }, 30000));
    watch.stop();
    ASSERT_EQ(answers.titles(), QStringList({"Success"})) << (answers.boxes.empty() ? "" : answers.boxes.back().text.toStdString());
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(qov::MapIndex::instance()->contains("DEMO_7_67_40"));

    // The main window closes the grid and rebuilds the sources.
    grid.reset();
    EXPECT_EQ(host.gridSource, std::vector<bool>({true, false}));
    const QImage after = render(10000, 12);
    qovtest::savePng(after, "download_grid_after.png");

    // Where there was no chart, the harbour's depth bands are drawn now.
    const QPointF band = map->pixelForCoordinate(QNav::Coordinate(54.508, 10.27));
    ASSERT_TRUE(QRectF(0, 0, W, H).contains(band));
    const QColor was = before.pixelColor(int(band.x()), int(band.y()));
    const QColor now = after.pixelColor(int(band.x()), int(band.y()));
    EXPECT_NE(was, now) << "rgb(" << now.red() << "," << now.green() << "," << now.blue() << ")";

    qov::setChartStoreInstaller(nullptr);
    gl.context()->makeCurrent(gl.context()->surface());
    view.reset();
    navgl::setTopDirForFiles(std::string());
    navgl::clearSelectedQuads();
    publishSources(false);
}
