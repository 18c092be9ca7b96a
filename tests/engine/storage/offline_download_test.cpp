// Offline regions through the default file source, downloading from a
// loopback server: a whole region with its precise status, the tile-count
// limit, tiles that are gone for good, and a database that cannot open.

#include "engine/storage/default_file_source.hpp"
#include "engine/storage/offline_database.hpp"
#include "engine/storage/offline_download.hpp"
#include "engine/storage/sqlite.hpp"
#include "engine/storage_offline/offline_style_reader.hpp"
#include "engine/util/run_loop.hpp"

#include "fakes.hpp"
#include "tests/support/fake_file_source.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace navgl {
namespace {

using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

// What an observer saw, shared with the test thread.
struct Seen {
    // Guards the three lists below. The observer fills them while the test thread waits or reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<OfflineRegionStatus> statuses;
    std::vector<Response::Error> errors;
    std::vector<uint64_t> limits;

    // The condition is evaluated with the mutex held, so it may read the lists but must not lock
    // again. Returns the condition's last value, which is false if the time runs out first.
    bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, done);
    }
    // Takes no lock, because it is meant to be called from a waitFor condition. A single Inactive
    // status does not count as the end; at least one other status has to come before it.
    bool finished() {
        return statuses.size() > 1 && statuses.back().downloadState == OfflineRegionDownloadState::Inactive;
    }
};

// The observer itself is given away to the source or download, so the test cannot look into it
// afterwards. What it records goes into a shared Seen, which stays alive for the test even when
// the observer is destroyed. Each callback appends under the lock and then wakes the waiting
// thread.
class Observer final : public OfflineRegionObserver {
public:
    explicit Observer(std::shared_ptr<Seen> seen_) : seen(std::move(seen_)) {}
    void statusChanged(OfflineRegionStatus status) override {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->statuses.push_back(status);
        seen->changed.notify_all();
    }
    void responseError(Response::Error error) override {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->errors.push_back(error);
        seen->changed.notify_all();
    }
    void tileCountLimitExceeded(uint64_t limit) override {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->limits.push_back(limit);
        seen->changed.notify_all();
    }

private:
    std::shared_ptr<Seen> seen;
};

// Blocks until the callback has set the promise. The thread's run loop does not turn meanwhile, so
// the callback has to run on another thread or before the call returns. A promise hands out its
// future once; a second wait on the same one would throw.
template <class T>
std::pair<std::exception_ptr, std::optional<T>> wait(std::promise<std::pair<std::exception_ptr, std::optional<T>>>& p) {
    return p.get_future().get();
}

class OfflineRegionTest : public ::testing::Test {
protected:
    OfflineRegionTest() : loop(util::RunLoop::Type::New) {
        // The style is read when a request arrives, not here, so a test can build it from the
        // server's URLs after construction. It has to be set before the download starts. Paths
        // without a rule of their own are answered with "data " and the path, which lets a test
        // tell which document it received.
        server.setHandler([this](const HttpTestServer::Request& req) -> std::optional<Reply> {
            if (req.path == "/style.json") return Reply::ok(style);
            if (req.path == "/chart.json")
                return Reply::ok(R"({"tilejson":"2.2.0","minzoom":0,"maxzoom":3,"tiles":[")" +
                                 server.url("/v/{z}/{x}/{y}.pbf") + R"("]})");
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (req.path.rfind("/gone/", 0) == 0) return Reply::withStatus(404);
            return Reply::ok("data " + req.path);
        });
    }

    void start() { start(DefaultFileSource::Providers({}, {}, offlineStyleReader())); }
    // Fills in the style reader when the caller gave none, so a test can replace just the
    // database. That database lives in memory and starts empty with each new source.
    void start(DefaultFileSource::Providers providers) {
        if (!providers.styleReader) providers.styleReader = offlineStyleReader();
        source = std::make_unique<DefaultFileSource>(":memory:", "/nonexistent-assets", 52428800, std::move(providers));
    }

    // The callback captures the local promise by reference. This works because the function does
    // not return before the callback has delivered its result.
    OfflineRegion create(const OfflineTilePyramidRegionDefinition& def) {
        std::promise<std::pair<std::exception_ptr, std::optional<OfflineRegion>>> done;
        source->createOfflineRegion(def, { 7 }, [&](std::exception_ptr e, std::optional<OfflineRegion> r) {
            done.set_value({ e, std::move(r) });
        });
        auto result = wait(done);
        EXPECT_FALSE(result.first);
        return std::move(*result.second);
    }

    // Passes the error on instead of checking it, since some tests expect the query to fail.
    std::pair<std::exception_ptr, std::optional<OfflineRegionStatus>> status(OfflineRegion& region) {
        std::promise<std::pair<std::exception_ptr, std::optional<OfflineRegionStatus>>> done;
        source->getOfflineRegionStatus(region, [&](std::exception_ptr e, std::optional<OfflineRegionStatus> s) {
            done.set_value({ e, s });
        });
        return wait(done);
    }

    // Each call starts an empty record, so a second run is not mixed up with the statuses of the
    // first. Call it before activating the region, or the first statuses are missed.
    std::shared_ptr<Seen> observe(OfflineRegion& region) {
        auto seen = std::make_shared<Seen>();
        source->setOfflineRegionObserver(region, std::make_unique<Observer>(seen));
        return seen;
    }

    // The box is a hundredth of a degree across and lies inside a single tile at each of the zooms
    // 0 to 3, which keeps the expected counts small: four vector tiles for the default range.
    OfflineTilePyramidRegionDefinition smallRegion(double maxZoom = 3) {
        return OfflineTilePyramidRegionDefinition(server.url("/style.json"),
                                                  LatLngBounds::hull({ 54.15, 10.2 }, { 54.16, 10.21 }), 0, maxZoom, 1);
    }

    util::RunLoop loop;
    HttpTestServer server;
    std::string style;
    // Declared last and therefore destroyed first, while the server and the run loop still exist.
    std::unique_ptr<DefaultFileSource> source;
};

TEST_F(OfflineRegionTest, RegionDownloadsCompletelyWithAPreciseStatus) {
    // Mixes the ways a style can name its resources: a vector source described by a separate
    // document, a raster source with its tiles listed in place, and GeoJSON. The symbol layer is
    // there for its font, which brings in the glyph ranges.
    style = R"({"version": 8,
        "glyphs": ")" + server.url("/fonts/{fontstack}/{range}.pbf") + R"(",
        "sprite": ")" + server.url("/sprite") + R"(",
        "sources": {
            "chart": {"type": "vector", "url": ")" + server.url("/chart.json") + R"("},
            "relief": {"type": "raster", "tileSize": 256, "minzoom": 0, "maxzoom": 3,
                       "tiles": [")" + server.url("/r/{z}/{x}/{y}.png") + R"("]},
            "marks": {"type": "geojson", "data": ")" + server.url("/marks.json") + R"("}
        },
        "layers": [
            {"id": "names", "type": "symbol", "source": "chart", "source-layer": "n",
             "layout": {"text-font": ["Sans"], "text-field": "x"}}
        ]})";
    start();
    OfflineRegion region = create(smallRegion());
    auto seen = observe(region);
    // The observer is already in place here, so the first status it sees is the Active one checked
    // below.
    source->setOfflineRegionDownloadState(region, OfflineRegionDownloadState::Active);
    ASSERT_TRUE(seen->waitFor([&] { return seen->finished(); })) << seen->statuses.size();

    // Style, source description, 4 vector tiles (zoom 0..3), 3 raster tiles
    // of 256 pixels (zoom 1..3), the GeoJSON, 256 glyph ranges, 2 sprites.
    const uint64_t required = 1 + 1 + 4 + 3 + 1 + 256 + 2;
    // Copied out under the lock, so the checks after the block need not hold it. The required
    // total adds up to 268.
    OfflineRegionStatus last;
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        last = seen->statuses.back();
        EXPECT_EQ(OfflineRegionDownloadState::Active, seen->statuses.front().downloadState);
        EXPECT_TRUE(seen->errors.empty());
        // Imprecise until the source description arrived.
        bool sawImprecise = false;
        // The vector source's zoom range and tile addresses stand in its description, so its tiles
        // cannot be counted before that arrives. One imprecise status along the way is enough.
        for (const auto& s : seen->statuses) sawImprecise = sawImprecise || !s.requiredResourceCountIsPrecise;
        EXPECT_TRUE(sawImprecise);
    }
    EXPECT_TRUE(last.requiredResourceCountIsPrecise);
    EXPECT_EQ(required, last.requiredResourceCount);
    EXPECT_EQ(required, last.completedResourceCount);
    // Four vector and three raster tiles; the other 261 resources are not tiles.
    EXPECT_EQ(7u, last.completedTileCount);
    EXPECT_GT(last.completedTileSize, 0u);
    // Longitude 10.2 falls at 190.2 / 360 * 2 = 1.06 and the box lies north of the equator, hence
    // column 1, row 0. A count of one also shows that the tile was not fetched twice.
    EXPECT_EQ(1u, server.requestCount("/r/1/1/0.png"));
    // The last of the 256 glyph ranges: 255 * 256 = 65280.
    EXPECT_EQ(1u, server.requestCount("/fonts/Sans/65280-65535.pbf"));

    // The direct query has to agree with what the observer was told last.
    auto [error, inactive] = status(region);
    ASSERT_FALSE(error);
    ASSERT_TRUE(inactive);
    EXPECT_EQ(OfflineRegionDownloadState::Inactive, inactive->downloadState);
    EXPECT_TRUE(inactive->requiredResourceCountIsPrecise);
    EXPECT_EQ(required, inactive->requiredResourceCount);
    EXPECT_EQ(required, inactive->completedResourceCount);

    // Everything is stored: a second run asks the network for nothing.
    const std::size_t requestsBefore = server.requests().size();
    source->setOfflineRegionDownloadState(region, OfflineRegionDownloadState::Inactive);
    // With the old record, finished() would be true at once because of the first run's final
    // status, and the wait would prove nothing.
    auto again = observe(region);
    source->setOfflineRegionDownloadState(region, OfflineRegionDownloadState::Active);
    ASSERT_TRUE(again->waitFor([&] { return again->finished(); }));
    EXPECT_EQ(requestsBefore, server.requests().size());
    EXPECT_EQ(required, again->statuses.back().completedResourceCount);

    // Deleting the region ends its download and removes it.
    std::promise<std::exception_ptr> deleted;
    source->deleteOfflineRegion(std::move(region), [&](std::exception_ptr e) { deleted.set_value(e); });
    // Waits for the deletion to be reported before listing, so the empty list below cannot depend
    // on timing.
    EXPECT_FALSE(deleted.get_future().get());
    std::promise<std::pair<std::exception_ptr, std::optional<std::vector<OfflineRegion>>>> listed;
    source->listOfflineRegions([&](std::exception_ptr e, std::optional<std::vector<OfflineRegion>> r) {
        listed.set_value({ e, std::move(r) });
    });
    auto list = wait(listed);
    ASSERT_TRUE(list.second);
    EXPECT_TRUE(list.second->empty());
}

TEST_F(OfflineRegionTest, TileCountLimitStopsTheDownload) {
    style = R"({"version": 8, "sources": {"chart": {"type": "vector", "minzoom": 0, "maxzoom": 3,
                "tiles": ["mapsvc://tiles/sea/{z}/{x}/{y}.pbf"]}}, "layers": []})";
    start();
    source->setAPIBaseURL(server.baseURL());
    source->setAccessToken("token");
    source->setOfflineMapServiceTileCountLimit(0);
    OfflineRegion region = create(smallRegion());
    auto seen = observe(region);
    source->setOfflineRegionDownloadState(region, OfflineRegionDownloadState::Active);
    ASSERT_TRUE(seen->waitFor([&] { return seen->finished(); }));
    // Taken after the wait, not before: waitFor locks the same mutex, which is not recursive.
    std::lock_guard<std::mutex> lock(seen->mutex);
    // The limit is reported once, although all four tiles lie beyond it.
    EXPECT_EQ((std::vector<uint64_t>{ 0 }), seen->limits);
    EXPECT_EQ(1u, seen->statuses.back().completedResourceCount); // the style only
    // The style and four tiles. The tiles stay in the required count even though the download has
    // stopped, so completed and required differ at the end.
    EXPECT_EQ(5u, seen->statuses.back().requiredResourceCount);
    for (const auto& r : server.requests()) EXPECT_EQ(std::string::npos, r.path.find("/v4/")) << r.target;
}

// A region whose tile cover cannot be held: the whole world down to zoom 22
// covers (4^23 - 1) / 3 tiles of 512 pixels. The download stops at once and
// says how many; nothing past the style is asked for.
TEST_F(OfflineRegionTest, TheWholeWorldAtZoom22IsRefusedWithItsTileCount) {
    style = R"({"version": 8, "sources": {"chart": {"type": "vector", "minzoom": 0, "maxzoom": 22,
                "tiles": [")" + server.url("/v/{z}/{x}/{y}.pbf") + R"("]}}, "layers": []})";
    start();
    OfflineRegion region = create(OfflineTilePyramidRegionDefinition(
        server.url("/style.json"), LatLngBounds::hull({ -90, -180 }, { 90, 180 }), 0, 22, 1));
    auto seen = observe(region);
    source->setOfflineRegionDownloadState(region, OfflineRegionDownloadState::Active);
    ASSERT_TRUE(seen->waitFor([&] { return seen->finished(); }));
    std::lock_guard<std::mutex> lock(seen->mutex);
    ASSERT_EQ(1u, seen->errors.size());
    EXPECT_EQ(Response::Error::Reason::Other, seen->errors.front().reason);
    // The count needs more than 32 bits, so a narrower type anywhere on its way would show up as a
    // wrong number in this message.
    EXPECT_EQ("The region covers 23456248059221 tiles, more than the 1000000 one region may hold",
              seen->errors.front().message);
    EXPECT_EQ(OfflineRegionDownloadState::Inactive, seen->statuses.back().downloadState);
    for (const auto& r : server.requests()) EXPECT_EQ("/style.json", r.path);
}

// The limit holds for all tiled sources of the style together: two sources
// of four tiles each fit a limit of eight, not one of seven, and the refusal
// comes before a tile is asked for.
TEST(OfflineDownloadTileLimit, CountsEveryTiledSourceTogether) {
    // Drives OfflineDownload directly, without DefaultFileSource. The network is a fake that the
    // test answers itself, which fixes the moment the style arrives.
    util::RunLoop loop(util::RunLoop::Type::New);
    const std::string styleText = R"({"version": 8, "sources": {
        "a": {"type": "vector", "minzoom": 0, "maxzoom": 3, "tiles": ["http://a/{z}/{x}/{y}.pbf"]},
        "b": {"type": "vector", "minzoom": 0, "maxzoom": 3, "tiles": ["http://b/{z}/{x}/{y}.pbf"]}},
        "layers": []})";
    const OfflineTilePyramidRegionDefinition def("http://s/style.json",
                                                 LatLngBounds::hull({ 54.15, 10.2 }, { 54.16, 10.21 }), 0, 3, 1);
    // Both sources have this range and tile size, so each adds four tiles and the style needs
    // eight in all.
    ASSERT_EQ(4u, def.tileCount(offline_source_type::Vector, 512, 0, 3));
    struct Case {
        uint64_t limit;
        std::string error; // empty: the tiles are asked for
    };
    // The limit is inclusive: eight tiles pass a limit of 8 and fail one of 7.
    for (const Case& c : { Case{ 8, "" }, Case{ 7, "The region covers 8 tiles, more than the 7 one region may hold" } }) {
        SCOPED_TRACE(c.limit);
        // A fresh database for each case; otherwise the style stored in the first round could be
        // answered without the network in the second.
        OfflineDatabase db(":memory:", 52428800);
        const OfflineRegion region = db.createRegion(def, {});
        test::FakeFileSource network;
        // Declared after the database and the network it is given, so it is destroyed before them.
        OfflineDownload download(region.getID(), def, db, network, offlineStyleReader());
        download.setTileLimit(c.limit);
        auto seen = std::make_shared<Seen>();
        download.setObserver(std::make_unique<Observer>(seen));
        download.setState(OfflineRegionDownloadState::Active);
        // Nothing but the style can be asked for yet, so it is request 0, which is answered below.
        ASSERT_TRUE(qovtest::waitFor([&] { return network.requests.size() == 1; }));
        Response style;
        style.data = std::make_shared<const std::string>(styleText);
        network.answer(0, style);
        if (c.error.empty()) {
            // The style and eight tiles. The tiles are left unanswered, as it matters here only
            // that they are asked for.
            ASSERT_TRUE(qovtest::waitFor([&] { return network.requests.size() == 9; }));
            EXPECT_TRUE(seen->errors.empty());
            EXPECT_EQ(1u + 8u, download.getStatus().requiredResourceCount);
        } else {
            // Checked without waiting: the refusal is reported before answer() returns.
            ASSERT_EQ(1u, seen->errors.size());
            EXPECT_EQ(c.error, seen->errors.front().message);
            EXPECT_EQ(OfflineRegionDownloadState::Inactive, download.getStatus().downloadState);
            // Gives queued work the chance to run, so a tile request made late would still be
            // noticed.
            qovtest::runPending();
            EXPECT_EQ(1u, network.requests.size());
        }
    }
}

TEST_F(OfflineRegionTest, TilesGoneForGoodDoNotStallTheDownload) {
    style = R"({"version": 8, "sources": {"old": {"type": "raster", "tileSize": 256, "minzoom": 0, "maxzoom": 5,
                "tiles": [")" + server.url("/gone/{z}/{x}/{y}.png") + R"("]}}, "layers": []})";
    start();
    const auto def = OfflineTilePyramidRegionDefinition(server.url("/style.json"),
                                                        LatLngBounds::hull({ 0, 0 }, { 40, 40 }), 0, 4, 1);
    const uint32_t tiles = def.tileCount(offline_source_type::Raster, 256, 0, 5);
    // More than the 20 transfers the online file source runs at once. The failed tiles have to
    // make room for the rest, or the wait below would time out.
    ASSERT_GT(tiles, 20u);
    OfflineRegion region = create(def);
    auto seen = observe(region);
    source->setOfflineRegionDownloadState(region, OfflineRegionDownloadState::Active);
    ASSERT_TRUE(seen->waitFor([&] { return seen->finished(); }));
    std::lock_guard<std::mutex> lock(seen->mutex);
    // One error for each tile: a failed tile is neither passed over in silence nor reported twice.
    EXPECT_EQ(tiles, seen->errors.size());
    EXPECT_EQ(Response::Error::Reason::Other, seen->errors.front().reason);
    // A tile that is gone counts as completed. Without that, completed would stay at 1, for the
    // style, and never reach the required count that ends the download.
    EXPECT_EQ(1u + tiles, seen->statuses.back().completedResourceCount);
    EXPECT_EQ(1u + tiles, seen->statuses.back().requiredResourceCount);
}

TEST_F(OfflineRegionTest, UnknownRegionsAnswerWithTheDatabaseError) {
    start();
    // Built by hand with an id the empty database does not hold; the definition given here does
    // not help the query.
    OfflineRegion ghost(4242, smallRegion(), {});
    auto [error, result] = status(ghost);
    ASSERT_TRUE(error);
    EXPECT_FALSE(result);
    try {
        std::rethrow_exception(error);
    } catch (const std::runtime_error& ex) {
        // The same message decodeOfflineRegionDefinition gives for text it cannot read; a missing
        // region is reported in the same way.
        EXPECT_STREQ("Malformed offline region definition", ex.what());
    }
    // Observing has no callback for its own result, so the failure arrives through the observer's
    // responseError.
    auto seen = observe(ghost);
    ASSERT_TRUE(seen->waitFor([&] { return !seen->errors.empty(); }));
}

// A cache that opens but fails on each read and write, as opposed to one that cannot be opened.
class ThrowingDatabase final : public OfflineResourceCache {
public:
    std::optional<Response> get(const Resource&) override { throw std::runtime_error("disk on fire"); }
    std::pair<bool, uint64_t> put(const Resource&, const Response&) override { throw std::runtime_error("disk on fire"); }
};

TEST_F(OfflineRegionTest, WithoutAWorkingDatabaseEveryCallbackGetsAnError) {
    // Variant 0 fails while opening the database, variant 1 on each use of it. Callers must see
    // the same behaviour in both.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        DefaultFileSource::Providers providers({}, {}, offlineStyleReader());
        if (variant == 0) {
            // The return type is spelled out because the body only throws, and void would be
            // deduced from it.
            providers.offline = [](const std::string&, uint64_t) -> std::unique_ptr<OfflineResourceCache> {
                throw sqlite::Exception(14, "Error opening the database.");
            };
        } else {
            providers.offline = [](const std::string&, uint64_t) { return std::make_unique<ThrowingDatabase>(); };
        }
        start(std::move(providers));

        // Requests go on to the network without the cache.
        std::vector<Response> answers;
        // The answers are kept without a lock, so this relies on the callback running on the test
        // thread while it waits.
        auto req = source->request(Resource::style(server.url("/doc.json")), [&](Response r) { answers.push_back(r); });
        ASSERT_TRUE(qovtest::waitFor([&] { return !answers.empty(); }));
        // Exactly one answer: the cache failure must not reach the caller as an additional,
        // earlier response.
        ASSERT_EQ(1u, answers.size());
        ASSERT_FALSE(answers.back().error);
        EXPECT_EQ("data /doc.json", *answers.back().data);
        // Cache-only requests get an error.
        answers.clear();
        // The same address was just fetched successfully, but the response could not be stored, so
        // a request limited to the cache finds nothing.
        Resource cached = Resource::style(server.url("/doc.json"));
        cached.loadingMethod = Resource::CacheOnly;
        auto req2 = source->request(cached, [&](Response r) { answers.push_back(r); });
        ASSERT_TRUE(qovtest::waitFor([&] { return !answers.empty(); }));
        ASSERT_TRUE(answers.back().error);
        EXPECT_EQ(Response::Error::Reason::NotFound, answers.back().error->reason);

        std::promise<std::pair<std::exception_ptr, std::optional<OfflineRegion>>> created;
        source->createOfflineRegion(smallRegion(), {}, [&](std::exception_ptr e, std::optional<OfflineRegion> r) {
            created.set_value({ e, std::move(r) });
        });
        auto result = wait(created);
        EXPECT_TRUE(result.first);
        EXPECT_FALSE(result.second);
        OfflineRegion ghost(1, smallRegion(), {});
        EXPECT_TRUE(status(ghost).first);
        std::promise<std::exception_ptr> deleted;
        // Comes last for this region, because the call takes it over.
        source->deleteOfflineRegion(std::move(ghost), [&](std::exception_ptr e) { deleted.set_value(e); });
        EXPECT_TRUE(deleted.get_future().get());
        // Ends this variant's source while the answers and promises captured by its callbacks are
        // still in scope.
        source.reset();
    }
}

} // namespace
} // namespace navgl
