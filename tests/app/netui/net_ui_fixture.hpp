/*
 * Lets the chart download screens run in a test without a real main window, user or server. The
 * fixture points the storage at a fresh temporary directory and the network at a local server, the
 * fake host notes each call in public members for the test to inspect, and the answerer clicks
 * boxes away from a timer. Charts are built on demand: a key becomes a tile store, the store
 * becomes a zip archive, and the server hands out first its size and then its bytes. Both stages
 * are cached as files in a second temporary directory, so repeated requests for a key see the same
 * bytes.
 */
#pragma once

// Helpers of the chart download screen tests: a main window stand-in that
// records what the screens ask of it, an answerer of the modal boxes the
// screens open, and a fake vendor server that delivers zip charts.

#include "app/net/map_index.hpp"
#include "app/netui/chart_screens_host.hpp"
#include "app/netui/chart_search.hpp"
#include "app/core/storage_root.hpp"
#include "tests/app/net/net_test_util.hpp"
#include "engine/storage/tile_store.hpp"
#include "engine/util/compression.hpp"

#include <quazip.h>
#include <quazipfile.h>

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qovtest {

// Holds no logic of a real window beyond the coordinate check and the marker hit test. Counters
// and lists start empty and grow for the life of the object, so a test compares against totals.
class FakeHost : public qov::ChartScreensHost {
public:
    FakeHost() { window.resize(800, 600); }
    QWidget* hostWindow() override { return &window; }
    // The click is recorded before the hook runs, so a hook can already find it in gridClicks.
    bool handleGridClick(double x, double y) override {
        gridClicks.push_back({x, y});
        if (onGridClick) onGridClick(x, y);
        return true;
    }
    void setEnableGridSource(bool enabled) override { gridSource.push_back(enabled); }
    void restartMap() override { ++restarts; }
    void postSuccessfulDownload() override { ++successfulDownloads; }
    void setMapCenter(double latitude, double longitude) override {
        // Throws before anything is recorded. A latitude of exactly 90 or -90 passes, and a
        // longitude need only be finite, so 200 is accepted.
        if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90)
            throw std::invalid_argument("coordinate out of range");
        centres.push_back({latitude, longitude});
    }
    void addChartSearchResultsToMap(qov::SearchResultsSharedPtr results) override { shown.push_back(results); }
    void removeChartSearchResultsFromMap() override { ++removals; }
    void addSearchResultMarkers(const qov::SearchResultsSharedPtr& results) override { markers = results; }
    void removeSearchResultMarkers() override { markers.reset(); }
    // Markers at (10 + 100 i, 50), 8 pixels either way.
    int searchResultMarkerAt(int x, int y) override {
        if (!markers) return -1;
        // Marker 1 sits at (110, 50), so (118, 42) still hits it and (119, 50) gives -1. The
        // markers are 100 pixels apart, so no point can hit two.
        for (std::size_t i = 0; i < markers->size(); ++i)
            if (std::abs(x - (10 + 100 * int(i))) <= 8 && std::abs(y - 50) <= 8) return int(i);
        return -1;
    }
    void searchCharts() override { ++searches; }
    void addMarineListTxtArgs(const QString& id, const QString& name, const QString& url) override {
        marineArgs = QStringList{id, name, url};
    }

    QWidget window;
    std::function<void(double, double)> onGridClick;
    std::vector<QPointF> gridClicks;
    std::vector<bool> gridSource;
    int restarts = 0;
    int successfulDownloads = 0;
    std::vector<QPointF> centres; // (lat, lon)
    std::vector<qov::SearchResultsSharedPtr> shown;
    int removals = 0;
    qov::SearchResultsSharedPtr markers;
    int searches = 0;
    QStringList marineArgs;
};

// Answers every message box and text input as it shows: records its title
// and text, says Yes to questions unless told otherwise.
class ModalAnswerer {
public:
    struct Box {
        QString title;
        QString text;
        bool error;
    };
    ModalAnswerer() {
        // exec() of a modal box blocks its caller but keeps the event loop turning, so a timer can
        // still reach the box.
        timer.setInterval(5);
        // The lambda holds a bare this. The timer is a member and dies with the object, so it
        // cannot fire afterwards.
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }
    std::vector<Box> boxes;
    bool answerYes = true;
    QString inputText;
    bool cancelInput = false;

    QStringList titles() const {
        QStringList out;
        for (const Box& b : boxes) out << b.title;
        return out;
    }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // Boxes live on the stack: a later one may reuse the address.
            if (box->property("qovtestAnswered").toBool()) return;
            // Marked before the click, since another poll may meet the same box before it has
            // closed. The mark belongs to the object, not the address, so a new box starts without
            // it.
            box->setProperty("qovtestAnswered", true);
            boxes.push_back({box->windowTitle(), box->text(), box->icon() == QMessageBox::Critical});
            // Boxes without the wanted Yes or No button fall back to Ok, then to their first
            // button. A box without buttons is recorded and left open.
            QAbstractButton* button = box->button(answerYes ? QMessageBox::Yes : QMessageBox::No);
            if (!button) button = box->button(QMessageBox::Ok);
            if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
            if (button) button->click();
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            // Input dialogs are not added to boxes; a test sees their effect through what the
            // screen does next.
            if (cancelInput) {
                input->reject();
            } else {
                input->setTextValue(inputText);
                input->accept();
            }
        }
    }
    QTimer timer;
};

// A storage root of its own and the fake server for every host.
class NetUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // The device context outlives a single test, so the old one is dropped before the new root
        // is set. The map index is a shared instance as well and is reloaded once that root is in
        // place.
        qov::resetDeviceContextForTesting();
        ASSERT_TRUE(qov::prepareDeviceContext(root.path()));
        qov::MapIndex::instance()->reload();
        useFakeServer(server, 5000);
    }
    void TearDown() override {
        // Pending events run while the server settings and the storage root still stand, because
        // leftover work may need both.
        runPending();
        qov::setServerSettings(nullptr);
        qov::resetDeviceContextForTesting();
    }

    // Charts by key: a part list of one part, the part a zip archive of
    // "charts/<key>.db". Keys in `failing` get a 404 for their part.
    void serveZipCharts() {
        // The handler reads failing and delayMs at each request, so a test can change them after
        // this call.
        server.setHandler([this](const HttpTestServer::Request& req) -> std::optional<HttpTestServer::Reply> {
            if (req.path != "/stores/get_new_map_file_marine/") return std::nullopt;
            const QUrlQuery q(QString::fromStdString(req.body));
            const QString key = q.queryItemValue("r");
            const QByteArray zip = zipOf(key);
            // The size announced here must equal the length of the part sent later. It does,
            // because zipOf returns the cached archive for a key it has already built.
            if (q.queryItemValue("f") == "map.xml")
                return HttpTestServer::Reply::ok("<map size=\"" + std::to_string(zip.size()) +
                                                 "\"><part val=\"p0\"/></map>");
            // Checked after the part list has been answered, so a failing key still gets its list
            // and breaks at the download of the part.
            if (failing.contains(key)) return HttpTestServer::Reply::withStatus(404, "<html>gone</html>");
            return HttpTestServer::Reply::ok(zip.toStdString()).delay(delayMs);
        });
    }
    // The chart's store: one vector tile at 1/2/3 whose one layer is named
    // after the key.
    QByteArray chartStoreOf(const QString& key) {
        const QString path = QDir(work.path()).filePath(key + ".db");
        if (!QFile::exists(path)) {
            const std::string name = key.toStdString();
            // The name length, and on the next line the layer length, are each written as one
            // byte, which is a valid protobuf length only up to 127. The key "US_0" gives a layer
            // of 2 + 1 + 1 + 4 + 3 = 11 bytes; a key may have at most 120.
            const std::string layer = std::string("\x78\x02", 2) + "\x0a" + char(name.size()) + name + "\x28\x80\x20";
            const std::string tile = navgl::util::gzipCompress('\x1a' + std::string(1, char(layer.size())) + layer);
            auto db = navgl::makeQovMbtiles(path.toStdString(), "tiles", false);
            db->putTile(1, 2, 3, tile);
        }
        return readAll(path);
    }
    QByteArray zipOf(const QString& key) {
        const QString path = QDir(work.path()).filePath(key + ".zip");
        if (!QFile::exists(path)) {
            const QByteArray store = chartStoreOf(key);
            QuaZip zip(path);
            zip.open(QuaZip::mdCreate);
            QuaZipFile f(&zip);
            f.open(QIODevice::WriteOnly, QuaZipNewInfo("charts/" + key + ".db"));
            f.write(store);
            f.close();
            // A zip gets its central directory on closing, so the file must be closed before it is
            // read back.
            zip.close();
        }
        return readAll(path);
    }
    // charts(2) gives ("US_0", "7_0_40") and ("US_1", "7_1_40").
    static qov::ChartKeyPairs charts(int n, const QString& prefix = QStringLiteral("US_")) {
        qov::ChartKeyPairs out;
        for (int i = 0; i < n; ++i) out.emplace_back(prefix + QString::number(i), QStringLiteral("7_%1_40").arg(i));
        return out;
    }

    QTemporaryDir root;
    // Kept apart from root, so the server's own files never show up in the storage under test.
    QTemporaryDir work;
    HttpTestServer server;
    QSet<QString> failing;
    int delayMs = 0;
};

} // namespace qovtest
