// The file source of the map as the real main window makes it, asked for an
// offline region against a loopback server: the region's style, its source
// description, tiles, glyphs and sprite are fetched and stored, the download
// ends complete, and a later status read from the store is precise. A region
// too large to hold is refused with its tile count, and a damaged region in
// the map's cache database hides none of the others.

#include "app/mainwin/map_view_layout.hpp"
#include "engine/storage/default_file_source.hpp"
#include "engine/storage/offline.hpp"
#include "engine/storage/offline_database.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_p.hpp"
#include "tests/support/http_test_server.hpp"

#include "tests/app/mainwin/window_test_support.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

// What the region's observer saw, on the file-source thread.
struct Seen {
    // Guards both vectors, which the observer fills on the file-source thread while the test reads
    // them on its own.
    std::mutex mutex;
    std::vector<navgl::OfflineRegionStatus> statuses;
    std::vector<std::string> errors;

    // Takes the lock itself, so a caller must not already hold it: std::mutex is not recursive.
    // Any error counts as an end, which lets a failed download stop the wait early. A lone
    // inactive status does not count, since the region is inactive before its download starts:
    // Inactive gives false, Inactive then Active gives false, Inactive, Active, Inactive gives
    // true.
    bool ended() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!errors.empty()) return true;
        return statuses.size() > 1 && statuses.back().downloadState == navgl::OfflineRegionDownloadState::Inactive;
    }
};

// The file source takes ownership of the observer, so the test cannot read results from it
// directly. Sharing Seen through a shared_ptr lets the test read them, and keeps the record alive
// for late calls if a failed ASSERT has already left the test body.
class Observer final : public navgl::OfflineRegionObserver {
public:
    explicit Observer(std::shared_ptr<Seen> seen_) : seen(std::move(seen_)) {}
    void statusChanged(navgl::OfflineRegionStatus status) override {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->statuses.push_back(status);
    }
    void responseError(navgl::Response::Error error) override {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->errors.push_back(error.message);
    }

private:
    std::shared_ptr<Seen> seen;
};

// An answer of a file-source callback, handed to the test's thread.
template <class T>
struct Answer {
    std::mutex mutex;
    bool arrived = false;
    std::exception_ptr error;
    std::optional<T> value;

    // All three fields change under one lock, so a thread that sees arrived as true also sees the
    // matching error and value. The tests then read error and value without locking, which relies
    // on set running just once for each Answer.
    void set(std::exception_ptr e, std::optional<T> v) {
        std::lock_guard<std::mutex> lock(mutex);
        error = e;
        value = std::move(v);
        arrived = true;
    }
    bool hasArrived() {
        std::lock_guard<std::mutex> lock(mutex);
        return arrived;
    }
};

class MainWindowOfflineRegionTest : public qovtest::WindowTest {
protected:
    MainWindowOfflineRegionTest() : WindowTest("shell_window_offline_region_test") {}

    // The base set-up comes first, then the window, whose map provides the file source that the
    // tests use.
    void SetUp() override {
        WindowTest::SetUp();
        startWindow(QSize(800, 600), Boxes::Recorded, false);
        // Replies are built per request, and whatever is not the style or the source description
        // gets a short text naming its path, such as "data /v/2/2/1.pbf". Tiles, glyphs, sprite
        // and GeoJSON are therefore not in their real formats: the tests depend on these being
        // stored, not parsed.
        server.setHandler([this](const HttpTestServer::Request& request) -> std::optional<Reply> {
            if (request.path == "/style.json") return Reply::ok(styleText());
            if (request.path == "/chart.json")
                return Reply::ok(R"({"tilejson":"2.2.0","minzoom":0,"maxzoom":2,"tiles":[")" +
                                 server.url("/v/{z}/{x}/{y}.pbf") + R"("]})");
            return Reply::ok("data " + request.path);
        });
    }

    // Reaches through the widget to the map's private part, so it may be called only after
    // startWindow has made the window.
    navgl::DefaultFileSource& fileSource() { return *window->mapWidget()->map->privatePart()->fileSource; }

    // Each part of the style causes a known number of requests. The vector source names a URL,
    // which costs one fetch for its description before any tile address is known; the GeoJSON
    // source is a single file. The symbol layer with its one font stack is what makes the glyph
    // ranges necessary, so a second font would change the totals the download test expects.
    std::string styleText() const {
        return R"({"version": 8,
            "glyphs": ")" + server.url("/fonts/{fontstack}/{range}.pbf") + R"(",
            "sprite": ")" + server.url("/sprite") + R"(",
            "sources": {
                "chart": {"type": "vector", "url": ")" + server.url("/chart.json") + R"("},
                "marks": {"type": "geojson", "data": ")" + server.url("/marks.json") + R"("}
            },
            "layers": [
                {"id": "names", "type": "symbol", "source": "chart", "source-layer": "n",
                 "layout": {"text-font": ["Sans"], "text-field": "x"}}
            ]})";
    }

    // Being a set, the result tells whether a path was asked for, but not how often or in what
    // order.
    std::set<std::string> requestedPaths() const {
        std::set<std::string> paths;
        for (const HttpTestServer::Request& request : server.requests()) paths.insert(request.path);
        return paths;
    }

    HttpTestServer server;
};

TEST_F(MainWindowOfflineRegionTest, TheWindowsMapDownloadsAnOfflineRegionToTheEnd) {
    const navgl::OfflineTilePyramidRegionDefinition definition(
        server.url("/style.json"), navgl::LatLngBounds::hull({54.15, 10.2}, {54.16, 10.21}), 0, 2, 1);

    auto created = std::make_shared<Answer<navgl::OfflineRegion>>();
    // The callback holds its own reference to the Answer. If the wait below times out and the test
    // returns, a late reply still writes to live memory.
    fileSource().createOfflineRegion(definition, {7},
                                     [created](std::exception_ptr e, std::optional<navgl::OfflineRegion> region) {
                                         created->set(e, std::move(region));
                                     });
    ASSERT_TRUE(qovtest::waitFor([&] { return created->hasArrived(); }, 20000));
    ASSERT_FALSE(created->error);
    ASSERT_TRUE(created->value);
    navgl::OfflineRegion& region = *created->value;

    auto seen = std::make_shared<Seen>();
    // The observer goes in before the download is activated, so that no status of the download is
    // missed.
    fileSource().setOfflineRegionObserver(region, std::make_unique<Observer>(seen));
    fileSource().setOfflineRegionDownloadState(region, navgl::OfflineRegionDownloadState::Active);
    ASSERT_TRUE(qovtest::waitFor([&] { return seen->ended(); }, 60000));

    {
        // The block limits how long the lock is held. Kept longer, it would stall an observer call
        // on the file-source thread, which also has to answer the status query below, and the
        // second lock in this function would deadlock.
        std::lock_guard<std::mutex> lock(seen->mutex);
        // The streamed message is evaluated only when the assertion fails, so front() is not
        // called on an empty vector.
        ASSERT_TRUE(seen->errors.empty()) << seen->errors.front();
        const navgl::OfflineRegionStatus& last = seen->statuses.back();
        EXPECT_EQ(last.downloadState, navgl::OfflineRegionDownloadState::Inactive);
        EXPECT_TRUE(last.requiredResourceCountIsPrecise);
        EXPECT_EQ(last.completedResourceCount, last.requiredResourceCount);
        // The style, the source description, the GeoJSON, 256 glyph ranges
        // of the one font stack, the sprite's image and index, and tiles.
        EXPECT_GT(last.requiredResourceCount, 1u + 1u + 1u + 256u + 2u);
        // The fixed resources add up to 261, and the remainder must be tiles. With one tile at
        // each zoom from 0 to 2, for example, 264 resources would leave 3 tiles.
        EXPECT_EQ(last.completedTileCount, last.requiredResourceCount - (1u + 1u + 1u + 256u + 2u));
    }
    const std::set<std::string> paths = requestedPaths();
    // The two glyph paths are the first and last of the 256 ranges, as 255 * 256 = 65280. The tile
    // follows from the bounds at zoom 2, four tiles across: longitude 10.2 gives (10.2 + 180) /
    // 360 * 4 = 2.11, so column 2, and latitude 54.15 gives about 1.28 in Web Mercator, so row 1.
    for (const char* path : {"/style.json", "/chart.json", "/marks.json", "/fonts/Sans/0-255.pbf",
                             "/fonts/Sans/65280-65535.pbf", "/sprite.png", "/sprite.json", "/v/2/2/1.pbf"})
        EXPECT_TRUE(paths.count(path)) << path;

    // Read back from the store once the download is over: the same figures.
    auto status = std::make_shared<Answer<navgl::OfflineRegionStatus>>();
    fileSource().getOfflineRegionStatus(region,
                                        [status](std::exception_ptr e, std::optional<navgl::OfflineRegionStatus> s) {
                                            status->set(e, s);
                                        });
    ASSERT_TRUE(qovtest::waitFor([&] { return status->hasArrived(); }, 20000));
    ASSERT_FALSE(status->error);
    ASSERT_TRUE(status->value);
    EXPECT_TRUE(status->value->requiredResourceCountIsPrecise);
    EXPECT_EQ(status->value->completedResourceCount, status->value->requiredResourceCount);
    std::lock_guard<std::mutex> lock(seen->mutex);
    EXPECT_EQ(status->value->requiredResourceCount, seen->statuses.back().requiredResourceCount);
}

} // namespace

namespace {

// The whole world down to zoom 22 covers (4^23 - 1) / 3 tiles of 512
// pixels: the download says so and stops, without building that cover.
TEST_F(MainWindowOfflineRegionTest, TheWindowsMapRefusesTheWholeWorldAtZoom22WithItsTileCount) {
    // Replaces the handler from SetUp. The source now reaches zoom 22, so its own limit does not
    // cut the region's range short, and the style has no layers, glyphs or sprite that could add
    // requests.
    server.setHandler([this](const HttpTestServer::Request& request) -> std::optional<Reply> {
        if (request.path == "/style.json")
            return Reply::ok(R"({"version": 8, "sources": {"chart": {"type": "vector", "url": ")" +
                             server.url("/chart.json") + R"("}}, "layers": []})");
        if (request.path == "/chart.json")
            return Reply::ok(R"({"tilejson":"2.2.0","minzoom":0,"maxzoom":22,"tiles":[")" +
                             server.url("/v/{z}/{x}/{y}.pbf") + R"("]})");
        return Reply::ok("data " + request.path);
    });
    const navgl::OfflineTilePyramidRegionDefinition definition(
        server.url("/style.json"), navgl::LatLngBounds::hull({-90, -180}, {90, 180}), 0, 22, 1);
    auto created = std::make_shared<Answer<navgl::OfflineRegion>>();
    fileSource().createOfflineRegion(definition, {},
                                     [created](std::exception_ptr e, std::optional<navgl::OfflineRegion> region) {
                                         created->set(e, std::move(region));
                                     });
    ASSERT_TRUE(qovtest::waitFor([&] { return created->hasArrived(); }, 20000));
    ASSERT_TRUE(created->value);
    auto seen = std::make_shared<Seen>();
    fileSource().setOfflineRegionObserver(*created->value, std::make_unique<Observer>(seen));
    fileSource().setOfflineRegionDownloadState(*created->value, navgl::OfflineRegionDownloadState::Active);
    ASSERT_TRUE(qovtest::waitFor([&] { return seen->ended(); }, 60000));
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        ASSERT_EQ(seen->errors.size(), 1u);
        // The sum of 4^z for z from 0 to 22 is (70368744177664 - 1) / 3 = 23456248059221, far
        // beyond 32 bits, so the exact figure also shows that the count did not wrap.
        EXPECT_EQ(seen->errors.front(), "The region covers 23456248059221 tiles, more than the 1000000 one region may hold");
    }
    // The earlier wait may have ended on the error alone, before the download was reported
    // inactive. Seen::ended stays true after an error, so the state is checked here without it.
    ASSERT_TRUE(qovtest::waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(seen->mutex);
            return seen->statuses.size() > 1 &&
                   seen->statuses.back().downloadState == navgl::OfflineRegionDownloadState::Inactive;
        },
        20000));
    // An exact match: the refusal comes after the source description is read and before a single
    // tile is requested.
    EXPECT_EQ(requestedPaths(), (std::set<std::string>{"/style.json", "/chart.json"}));
}

// The map's cache database in a file with a region whose definition was
// damaged between two good ones: the window's map lists the good two.
class MainWindowOfflineRegionListTest : public qovtest::WindowTest {
protected:
    // Unlike the other fixture, this one leaves the window unstarted, because the test must
    // prepare the database file first.
    MainWindowOfflineRegionListTest() : WindowTest("shell_window_offline_region_test") {}
};

TEST_F(MainWindowOfflineRegionListTest, TheWindowsMapListsItsRegionsPastADamagedOne) {
    const QString cache = dir.filePath(QStringLiteral("cache.sqlite"));
    const navgl::OfflineTilePyramidRegionDefinition definition(
        "http://127.0.0.1:1/style.json", navgl::LatLngBounds::hull({54.15, 10.2}, {54.16, 10.21}), 0, 2, 1);
    std::vector<int64_t> good;
    int64_t damaged = 0;
    {
        // The database object lives only in this block, so it is destroyed before the file is
        // opened again through plain SQLite.
        navgl::OfflineDatabase db(cache.toStdString(), 52428800);
        good.push_back(db.createRegion(definition, {1}).getID());
        damaged = db.createRegion(definition, {2}).getID();
        good.push_back(db.createRegion(definition, {3}).getID());
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(cache).constData(), &raw), SQLITE_OK);
    // The new text breaks off inside a JSON string, so it cannot be parsed. The row and its id
    // stay in place, which keeps the damaged region between the two good ones.
    const std::string sql =
        "UPDATE regions SET definition = '{\"style_url\": \"http' WHERE id = " + std::to_string(damaged);
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);

    // Set before startWindow, so that the window's map starts on the prepared file.
    cacheDatabasePath = cache;
    startWindow(QSize(800, 600), Boxes::Recorded, false);
    auto listed = std::make_shared<Answer<std::vector<navgl::OfflineRegion>>>();
    window->mapWidget()->map->privatePart()->fileSource->listOfflineRegions(
        [listed](std::exception_ptr e, std::optional<std::vector<navgl::OfflineRegion>> regions) {
            listed->set(e, std::move(regions));
        });
    ASSERT_TRUE(qovtest::waitFor([&] { return listed->hasArrived(); }, 20000));
    // One unreadable row must not turn the whole listing into an error.
    ASSERT_FALSE(listed->error);
    ASSERT_TRUE(listed->value);
    std::vector<int64_t> ids;
    for (const navgl::OfflineRegion& region : *listed->value) ids.push_back(region.getID());
    // Vectors compare by order as well as content: if the ids were 1, 2 and 3, the list would have
    // to be exactly 1, 3.
    EXPECT_EQ(ids, good);
}

} // namespace
