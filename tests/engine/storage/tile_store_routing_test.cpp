#include "engine/storage/tile_store.hpp"
#include "engine/util/compression.hpp"

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "file_source_fixture.hpp"

using namespace navgl;
using namespace navgl::test;
using Reason = Response::Error::Reason;
using namespace std::chrono_literals;

namespace {

class TileStoreRouting : public FileSourceTest {
protected:
    // Copies the GDAL-made part with renamed columns into the store "charts".
    void copyFixturePart(const std::string& part = "part_renamed.db", const std::string& key = "charts") {
        const auto result = copyParts({ { dataPath(part), "chart_part", "lvl", "col", "rw", "payload",
                                          tmp.file(key + ".db"), key, {}, {} } });
        ASSERT_TRUE(result.first) << result.second;
    }

    std::string plainTile(int z, int x, int y) {
        return readFileBytes(dataPath("mvt_plain/" + std::to_string(z) + "/" + std::to_string(x) + "/" +
                                      std::to_string(y) + ".pbf"));
    }

    // The store "local": a tile at 9/250/156, a damaged one at 8/125/78.
    // Returns a hybrid request for a tile it lacks, which goes online.
    Resource makeLocalStore() {
        {
            QovMbtiles store(tmp.file("local.db"), "local", false, "z", "x", "y", "tiledata");
            store.putTile(9, 250, 156, util::gzipCompress("tile"));
            store.putTile(8, 125, 78, "not gzip at all");
        }
        return tileResource(storeOptions(tmp.path(), "local", TileCacheOptions::Hybrid, 0, true), 9, 1, 1);
    }

    // The raw bytes of a row of a store, read with a connection of its own.
    std::optional<std::string> row(const std::string& key, int z, int x, int y) {
        QovMbtiles store(tmp.file(key + ".db"), key, true, "z", "x", "y", "tiledata");
        if (!store.hasTile(z, x, y)) return std::nullopt;
        std::string out;
        store.getTile(z, x, y, out);
        return out;
    }
};

void expectRedirect(const Response& r, int z, uint32_t x, uint32_t y) {
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.data);
    ASSERT_TRUE(r.tileRedirect);
    EXPECT_EQ(z, r.tileRedirect->target.z);
    EXPECT_EQ(x, r.tileRedirect->target.x);
    EXPECT_EQ(y, r.tileRedirect->target.y);
    EXPECT_EQ(TileRedirect::Plain, r.tileRedirect->flags);
}

void expectError(const Response& r, Reason reason, const std::string& message = {}) {
    ASSERT_TRUE(r.error);
    EXPECT_EQ(reason, r.error->reason);
    EXPECT_EQ(message, r.error->message);
    EXPECT_FALSE(r.data);
    EXPECT_FALSE(r.tileRedirect);
}

} // namespace

TEST_F(TileStoreRouting, FileOnlyFromACopiedGdalPart) {
    copyFixturePart();
    const auto options = storeOptions(tmp.path(), "charts", TileCacheOptions::FileOnly, 0, true);

    Response r = one(tileResource(options, 8, 135, 82));
    ASSERT_FALSE(r.error) << r.error->message;
    ASSERT_TRUE(r.data);
    EXPECT_EQ(plainTile(8, 135, 82), *r.data) << "stored gzip is inflated";

    // Below the stored zoom: the nearest stored ancestor.
    expectRedirect(one(tileResource(options, 10, 541, 331)), 8, 135, 82);
    expectRedirect(one(tileResource(options, 12, 2170, 1320)), 8, 135, 82);
    // Elsewhere in the world only zoom 0 is stored.
    expectRedirect(one(tileResource(options, 10, 3, 3)), 0, 0, 0);

    const auto fromZoom3 = storeOptions(tmp.path(), "charts", TileCacheOptions::FileOnly, 3, true);
    expectError(one(tileResource(fromZoom3, 10, 3, 3)), Reason::NotFoundInFileOnlyMode);
    EXPECT_EQ(0u, net->callCount()) << "file_only never goes online";
}

TEST_F(TileStoreRouting, RepackedGdalStoreIsReadAsItIs) {
    std::filesystem::copy_file(dataPath("store_xyz.db"), tmp.file("qovcharts.db"));
    const auto options = storeOptions(tmp.path(), "qovcharts", TileCacheOptions::FileOnly, 0, true);
    for (const auto& t : { std::array<int, 3>{ 8, 135, 83 }, std::array<int, 3>{ 0, 0, 0 } }) {
        const Response r = one(tileResource(options, int8_t(t[0]), t[1], t[2]));
        ASSERT_TRUE(r.data);
        EXPECT_EQ(plainTile(t[0], t[1], t[2]), *r.data);
    }
}

TEST_F(TileStoreRouting, KeyedPartIsUnscrambled) {
    copyFixturePart("part_keyed.db", "keyed");
    const auto options = storeOptions(tmp.path(), "keyed", TileCacheOptions::FileOnly, 0, true, fixtureKey());
    for (const auto& t : { std::array<int, 3>{ 8, 135, 82 }, std::array<int, 3>{ 4, 8, 5 } }) {
        const Response r = one(tileResource(options, int8_t(t[0]), t[1], t[2]));
        ASSERT_TRUE(r.data);
        EXPECT_EQ(plainTile(t[0], t[1], t[2]), *r.data);
    }
}

TEST_F(TileStoreRouting, ParentSearchDownToTheMinimumZoom) {
    {
        QovMbtiles store(tmp.file("deep.db"), "deep", false, "z", "x", "y", "tiledata");
        store.putTile(11, 1000, 625, util::gzipCompress("t"));
        store.putTile(9, 250, 156, util::gzipCompress("t"));
    }
    const auto options = storeOptions(tmp.path(), "deep", TileCacheOptions::FileOnly, 0, true);
    expectRedirect(one(tileResource(options, 14, 8000, 5000)), 11, 1000, 625);

    const auto atMin = storeOptions(tmp.path(), "deep", TileCacheOptions::FileOnly, 14, true);
    expectError(one(tileResource(atMin, 14, 8000, 5000)), Reason::NotFoundInFileOnlyMode);
    const auto above = storeOptions(tmp.path(), "deep", TileCacheOptions::FileOnly, 12, true);
    expectError(one(tileResource(above, 14, 8000, 5000)), Reason::NotFoundInFileOnlyMode);
}

TEST_F(TileStoreRouting, TmsRedirectGivesTheRowFromTheNorth) {
    {
        QovMbtiles store(tmp.file("tms.db"), "tms", false, "z", "x", "y", "tiledata");
        store.putTile(8, 135, 255 - 82, util::gzipCompress("t")); // TMS row of 8/135/82
    }
    const auto options = storeOptions(tmp.path(), "tms", TileCacheOptions::FileOnly, 0, true);
    // 10/541/331 counted from the north; the store holds TMS rows.
    const Resource r = tileResource(options, 10, 541, 331, Resource::TileScheme::TMS);
    ASSERT_EQ(1023 - 331, r.tileData->y);
    expectRedirect(one(r), 8, 135, 82);
}

TEST_F(TileStoreRouting, HybridWritesBackAndServesFromTheStore) {
    const auto key = fixtureKey();
    const auto options = storeOptions(tmp.path(), "hybrid", TileCacheOptions::Hybrid, 0, true, key);
    const Resource resource = tileResource(options, 5, 16, 10);
    const std::string plain = plainTile(5, 16, 10);
    {
        std::lock_guard<std::mutex> lock(net->mutex);
        net->automatic[resource.url] = dataResponse(xorBytes(plain, *key));
    }
    Response r = one(resource);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(plain, *r.data) << "the caller gets the unscrambled bytes";
    ASSERT_EQ(1u, net->callCount());
    const auto stored = row("hybrid", 5, 16, 10);
    ASSERT_TRUE(stored);
    EXPECT_EQ(xorBytes(plain, *key), util::gzipDecompress(*stored)) << "stored gzip'd and still scrambled";

    r = one(resource);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(plain, *r.data);
    EXPECT_EQ(1u, net->callCount()) << "the second request is served from the store";

    // A CacheOnly request of a hybrid source for a missing tile still goes online.
    auto req = source->request(tileResource(options, 5, 17, 10, Resource::TileScheme::XYZ, Resource::CacheOnly),
                               [](Response) {});
    expectNetworkCalls(2);
}

TEST_F(TileStoreRouting, HybridWritesNothingForRedirectsErrorsAndNotModified) {
    const auto options = storeOptions(tmp.path(), "hybrid", TileCacheOptions::Hybrid, 0, true);
    Response redirect = dataResponse("r");
    redirect.tileRedirect = TileRedirect{ { 3, 1, 1 }, TileRedirect::Missing };
    Response error = dataResponse("e");
    error.error = std::make_unique<Response::Error>(Reason::Server, "boom");
    Response notModified = dataResponse("n");
    notModified.notModified = true;
    int x = 0;
    for (const Response& answer : { redirect, error, notModified }) {
        const Resource resource = tileResource(options, 6, x++, 0);
        {
            std::lock_guard<std::mutex> lock(net->mutex);
            net->automatic[resource.url] = answer;
        }
        const Response r = one(resource);
        EXPECT_EQ(bool(answer.error), bool(r.error));
        EXPECT_EQ(answer.tileRedirect, r.tileRedirect);
        EXPECT_FALSE(row("hybrid", 6, x - 1, 0));
    }
}

TEST_F(TileStoreRouting, NetworkOnlyNeverTouchesTheStore) {
    const auto key = fixtureKey();
    const auto options = storeOptions(tmp.path(), "netonly", TileCacheOptions::NetworkOnly, 0, true, key);
    const Resource resource = tileResource(options, 2, 1, 1);
    {
        std::lock_guard<std::mutex> lock(net->mutex);
        net->automatic[resource.url] = dataResponse(xorBytes("payload", *key));
    }
    const Response r = one(resource);
    ASSERT_TRUE(r.data);
    EXPECT_EQ("payload", *r.data);
    EXPECT_FALSE(std::filesystem::exists(tmp.file("netonly.db")));
}

TEST_F(TileStoreRouting, DamagedTileAndBrokenStoresAreErrors) {
    {
        QovMbtiles store(tmp.file("damaged.db"), "damaged", false, "z", "x", "y", "tiledata");
        store.putTile(3, 4, 2, "not gzip at all");
    }
    const Response damaged = one(tileResource(storeOptions(tmp.path(), "damaged", TileCacheOptions::FileOnly, 0, true), 3, 4, 2));
    ASSERT_TRUE(damaged.error);
    EXPECT_EQ(Reason::Other, damaged.error->reason);
    EXPECT_FALSE(damaged.error->message.empty());
    EXPECT_FALSE(damaged.data);

    // A store that cannot be created: an error, and no network request even
    // in hybrid mode; the next request tries again.
    const auto missingFolder = storeOptions(tmp.file("no/such/folder"), "charts", TileCacheOptions::Hybrid, 0, true);
    expectError(one(tileResource(missingFolder, 3, 4, 2)), Reason::Other,
                "Tile store " + tmp.file("no/such/folder") + "/charts.db cannot be opened: SQLite error 14: unable to "
                "open database file");
    std::filesystem::create_directories(tmp.file("no/such/folder"));
    expectError(one(tileResource(storeOptions(tmp.file("no/such/folder"), "charts", TileCacheOptions::FileOnly, 0, true),
                                 3, 4, 2)),
                Reason::NotFoundInFileOnlyMode);

    // A store that does not open is an error naming it, not a missing tile.
    for (uint8_t mode : { TileCacheOptions::FileOnly, TileCacheOptions::Hybrid }) {
        const std::string key = "broken" + std::to_string(mode);
        std::filesystem::copy_file(dataPath("not_a_database.db"), tmp.file(key + ".db"));
        expectError(one(tileResource(storeOptions(tmp.path(), key, mode, 0, true), 3, 4, 2)), Reason::Other,
                    "Tile store " + tmp.file(key + ".db") + " cannot be opened: SQLite error 26: file is not a database");
    }
    // A hostile source key never reaches the SQL text.
    expectError(one(tileResource(storeOptions(tmp.path(), "x\";drop", TileCacheOptions::FileOnly, 0, true), 3, 4, 2)),
                Reason::Other, "Tile store " + tmp.file("x\";drop.db") + " cannot be opened: Invalid SQL identifier");
    EXPECT_EQ(0u, net->callCount());
}

// A stored vector tile that inflates beyond a tile's limit is an error for
// that tile alone; the tiles beside it still read.
TEST_F(TileStoreRouting, StoredTileOverTheInflateLimitIsRefused) {
    const std::string good = plainTile(3, 4, 2);
    {
        QovMbtiles store(tmp.file("bomb.db"), "bomb", false, "z", "x", "y", "tiledata");
        const std::string bomb = util::gzipCompress(std::string(std::size_t(64) << 20, '\0'));
        ASSERT_LT(bomb.size(), 128u * 1024u);
        store.putTile(3, 4, 3, bomb);
        store.putTile(3, 4, 2, util::gzipCompress(good));
    }
    const auto options = storeOptions(tmp.path(), "bomb", TileCacheOptions::FileOnly, 0, true);
    expectError(one(tileResource(options, 3, 4, 3)), Reason::Other, "inflated data over the limit of 4194304 bytes");
    const Response r = one(tileResource(options, 3, 4, 2));
    ASSERT_TRUE(r.data);
    EXPECT_EQ(good, *r.data);
}

TEST_F(TileStoreRouting, RawRasterTilesAreReadAsTheyAre) {
    {
        QovMbtiles store(tmp.file("raster.db"), "raster", false, "z", "x", "y", "tiledata");
        store.putTile(1, 1, 1, std::string("\x89PNG\0raw", 8));
    }
    const Response r = one(tileResource(storeOptions(tmp.path(), "raster", TileCacheOptions::FileOnly, 0, false), 1, 1, 1));
    ASSERT_TRUE(r.data);
    EXPECT_EQ(std::string("\x89PNG\0raw", 8), *r.data);
}

TEST_F(TileStoreRouting, DeletingTheStoreWhileAHybridAnswerIsPending) {
    const auto options = storeOptions(tmp.path(), "pending", TileCacheOptions::Hybrid, 0, true);
    std::vector<Response> answers;
    auto req = source->request(tileResource(options, 4, 8, 5), [&](Response r) { answers.push_back(std::move(r)); });
    ASSERT_TRUE(qovtest::waitFor([&] { return net->callCount() == 1; }));

    bool ok = false;
    std::string error = "untouched";
    source->deleteTilesInQovMbTilesCacheSync(
        std::make_shared<DefaultFileSource::TileStoreList>(
            DefaultFileSource::TileStoreList{ { tmp.file("pending.db"), "pending" } }),
        ok, error);
    EXPECT_TRUE(ok);
    EXPECT_EQ("untouched", error);

    // Answers are stored only when they read as vector tiles.
    const std::string late = plainTile(3, 4, 2);
    const std::string laterTile = plainTile(2, 2, 1);
    net->answer(0, dataResponse(late));
    ASSERT_TRUE(qovtest::waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(late, *answers[0].data);
    // The write-back found the re-created store by its path and table.
    const auto stored = row("pending", 4, 8, 5);
    ASSERT_TRUE(stored);
    EXPECT_EQ(late, util::gzipDecompress(*stored));

    // A second deletion while another answer is pending: the answer goes
    // into the store that replaced the deleted one.
    auto req2 = source->request(tileResource(options, 4, 8, 6), [&](Response r) { answers.push_back(std::move(r)); });
    ASSERT_TRUE(qovtest::waitFor([&] { return net->callCount() == 2; }));
    const auto first = deleteStores({ { tmp.file("pending.db"), "pending" } });
    EXPECT_TRUE(first.first) << first.second;
    net->answer(1, dataResponse(laterTile));
    ASSERT_TRUE(qovtest::waitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(laterTile, *answers[1].data);
    const auto later = row("pending", 4, 8, 6);
    ASSERT_TRUE(later);
    EXPECT_FALSE(row("pending", 4, 8, 5)) << "the deletion emptied the store";
}

// A store from outside with two rows at one position cannot be opened (its
// unique index cannot be made). The first tile asked of it is an error that
// names the store and why; the tiles after it are missing, in either mode,
// without a word each and without going online. Mended, it serves again.
TEST_F(TileStoreRouting, AStoreWithTwoTilesAtOnePositionIsNamedOnceThenMissing) {
    const std::string path = tmp.file("twice.db");
    const std::string tile = util::gzipCompress(plainTile(3, 4, 2));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        sqlite3_stmt* insert = nullptr;
        sqlite3_exec(db, "create table twice (z integer, x integer, y integer, tiledata blob)", nullptr, nullptr, nullptr);
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "insert into twice values (3, 4, ?, ?)", -1, &insert, nullptr));
        for (int y : { 2, 2, 3 }) {
            sqlite3_bind_int(insert, 1, y);
            sqlite3_bind_blob(insert, 2, tile.data(), int(tile.size()), SQLITE_TRANSIENT);
            EXPECT_EQ(SQLITE_DONE, sqlite3_step(insert));
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    const auto fileOnly = storeOptions(tmp.path(), "twice", TileCacheOptions::FileOnly, 0, true);
    const auto hybrid = storeOptions(tmp.path(), "twice", TileCacheOptions::Hybrid, 0, true);
    expectError(one(tileResource(fileOnly, 3, 4, 2)), Reason::Other,
                "Tile store " + path + " cannot be opened: more than one of its tiles share a zoom, column and row, "
                "so its unique index cannot be made");
    expectError(one(tileResource(fileOnly, 3, 4, 3)), Reason::NotFoundInFileOnlyMode);
    expectError(one(tileResource(hybrid, 3, 4, 2)), Reason::NotFoundInFileOnlyMode);
    EXPECT_EQ(0u, net->callCount());

    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    sqlite3_exec(db, "delete from twice where rowid = 1", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const Response r = one(tileResource(fileOnly, 3, 4, 2));
    ASSERT_FALSE(r.error) << r.error->message;
    ASSERT_TRUE(r.data);
    EXPECT_EQ(plainTile(3, 4, 2), *r.data);
}

// A row whose data is NULL is a stored tile with no bytes, as an empty blob
// is: present, so answered as an empty tile, never as missing (no ancestor,
// no trip online).
TEST_F(TileStoreRouting, ATileStoredAsNullIsAnEmptyTile) {
    for (const bool compressed : { false, true }) {
        SCOPED_TRACE(compressed);
        const std::string key = compressed ? "nullvector" : "nullraster";
        {
            QovMbtiles store(tmp.file(key + ".db"), key, false, "z", "x", "y", "tiledata");
            store.putTile(0, 0, 0, compressed ? util::gzipCompress(plainTile(3, 4, 2)) : std::string("\x89PNG", 4));
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(tmp.file(key + ".db").c_str(), &db));
        const std::string insert = "insert into " + key + " values (3, 4, 2, NULL), (3, 4, 3, x'')";
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr));
        sqlite3_close(db);
        for (const uint8_t mode : { TileCacheOptions::FileOnly, TileCacheOptions::Hybrid }) {
            const auto options = storeOptions(tmp.path(), key, mode, 0, compressed);
            for (const int y : { 2, 3 }) {
                SCOPED_TRACE(y);
                const Response r = one(tileResource(options, 3, 4, y));
                EXPECT_FALSE(r.error) << r.error->message;
                EXPECT_FALSE(r.tileRedirect);
                ASSERT_TRUE(r.data);
                EXPECT_EQ("", *r.data);
            }
        }
    }
    EXPECT_EQ(0u, net->callCount());
}

// A store that opened and then fails part-way (a page damaged after the first
// tiles were read, the file cut short while open): the first tile SQLite
// cannot read names the store and the cause, the tiles that fail after it are
// missing without a word each, in either mode and without going online, and
// the other tiles still read. Closed and put right, the store serves every
// tile again.
TEST_F(TileStoreRouting, AStoreThatFailsPartWayIsNamedOnceThenItsFailingTilesAreMissing) {
    // Tiles larger than a page, each of its own bytes, so that they spread
    // over the whole file.
    constexpr int kTiles = 32;
    const auto tileBytes = [](int i) {
        std::string bytes(3000, '\0');
        uint32_t state = 2654435761u * uint32_t(i + 1);
        for (char& c : bytes) {
            state = state * 1664525u + 1013904223u;
            c = char(state >> 24);
        }
        return bytes;
    };
    const struct {
        const char* what;
        std::function<void(const std::string& path)> damage;
        std::string cause;
    } cases[] = {
        {"a damaged page",
         [](const std::string& path) {
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             const auto size = std::filesystem::file_size(path);
             file.seekp(std::streamoff(size / 2));
             file << std::string(std::size_t(size / 3), '\xff');
         },
         "SQLite error 11: database disk image is malformed"},
        {"the file cut short",
         [](const std::string& path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         },
         "SQLite error 11: database disk image is malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key = std::string("partway") + char('a' + (&c - cases));
        const std::string path = tmp.file(key + ".db");
        const auto fill = [&] {
            std::filesystem::remove(path);
            QovMbtiles store(path, key, false, "z", "x", "y", "tiledata");
            for (int i = 0; i < kTiles; ++i) store.putTile(6, i, 0, tileBytes(i));
        };
        fill();
        const auto fileOnly = storeOptions(tmp.path(), key, TileCacheOptions::FileOnly, 0, false);
        const auto hybrid = storeOptions(tmp.path(), key, TileCacheOptions::Hybrid, 0, false);
        const Response first = one(tileResource(fileOnly, 6, 0, 0));
        ASSERT_TRUE(first.data);
        EXPECT_EQ(tileBytes(0), *first.data);

        c.damage(path);
        std::vector<std::string> told;
        int missing = 0;
        for (int i = 1; i < kTiles; ++i) {
            const Response r = one(tileResource(i % 2 ? fileOnly : hybrid, 6, i, 0));
            if (!r.error) continue;
            EXPECT_FALSE(r.data);
            if (r.error->message.empty()) {
                EXPECT_EQ(Reason::NotFoundInFileOnlyMode, r.error->reason);
                EXPECT_FALSE(told.empty()) << "a tile is missing before the store's failure was told";
                ++missing;
            } else {
                EXPECT_EQ(Reason::Other, r.error->reason);
                told.push_back(r.error->message);
            }
        }
        ASSERT_EQ(1u, told.size()) << ::testing::PrintToString(told);
        EXPECT_EQ("Tile store " + path + " cannot be read: " + c.cause, told[0]);
        EXPECT_GT(missing, 0);
        EXPECT_EQ(0u, net->callCount());

        // Closed, put right and opened again: every tile reads.
        std::promise<void> mended;
        source->releaseTileStores(
            std::make_shared<DefaultFileSource::TileStoreList>(DefaultFileSource::TileStoreList{ { path, key } }),
            [&] {
                fill();
                mended.set_value();
            });
        mended.get_future().get();
        for (int i = 0; i < kTiles; ++i) {
            const Response r = one(tileResource(fileOnly, 6, i, 0));
            ASSERT_FALSE(r.error) << i << ": " << r.error->message;
            ASSERT_TRUE(r.data);
            EXPECT_EQ(tileBytes(i), *r.data) << i;
        }
    }
}

// What the store itself answers (a tile, the ancestor that stands in for it,
// nothing down to the minimum zoom) is marked as read locally, so the tile's
// loader asks no further; an answer from the network or a failing read is not.
TEST_F(TileStoreRouting, AnswersReadFromTheStoreAreMarkedLocal) {
    const Resource online = makeLocalStore();
    expectLocalMarks(
        {
            { "stored tile", TileCacheOptions::FileOnly, 0, 9, 250, 156, true },
            { "stored tile of a hybrid source", TileCacheOptions::Hybrid, 0, 9, 250, 156, true },
            { "stored ancestor", TileCacheOptions::FileOnly, 0, 11, 1000, 625, true },
            { "nothing down to the minimum zoom", TileCacheOptions::FileOnly, 9, 10, 0, 0, true },
            { "damaged stored tile", TileCacheOptions::FileOnly, 0, 8, 125, 78, false },
            { "hybrid tile from the network", TileCacheOptions::Hybrid, 0, 9, 1, 1, false },
            { "network only", TileCacheOptions::NetworkOnly, 0, 9, 1, 1, false },
        },
        online, dataResponse(plainTile(8, 135, 82)),
        [&](uint8_t mode, int32_t minZoom) { return storeOptions(tmp.path(), "local", mode, minZoom, true); });
    EXPECT_EQ(2u, net->callCount()) << "only the answers from the network went online";
    // The network request reads the store as the cache request did; the
    // hybrid tile that came from the network is stored now.
    for (const auto& t : { std::array<int32_t, 2>{ 250, 156 }, std::array<int32_t, 2>{ 1, 1 } }) {
        const auto options = storeOptions(tmp.path(), "local", TileCacheOptions::Hybrid, 0, true);
        EXPECT_TRUE(one(tileResource(options, 9, t[0], t[1], Resource::TileScheme::XYZ, Resource::NetworkOnly)).local)
            << t[0];
    }
    EXPECT_EQ(2u, net->callCount());
}

// A request with a hand-off: the stored tile's bytes reach the hand-off on
// the file source's thread before the callback has its copy of the same
// answer; redirects, misses, damaged tiles and the network's answers go only
// to the callback.
TEST_F(TileStoreRouting, OnlyTilesReadFromTheStoreAreHandedOffAheadOfTheCallback) {
    const Resource online = makeLocalStore();
    {
        std::lock_guard<std::mutex> lock(net->mutex);
        net->automatic[online.url] = dataResponse(plainTile(8, 135, 82));
    }
    struct Case {
        const char* what;
        uint8_t mode;
        int32_t minZoom;
        int8_t z;
        int32_t x, y;
        bool handedOff;
    };
    const Case cases[] = {
        { "stored tile", TileCacheOptions::FileOnly, 0, 9, 250, 156, true },
        { "stored tile of a hybrid source", TileCacheOptions::Hybrid, 0, 9, 250, 156, true },
        { "stored ancestor", TileCacheOptions::FileOnly, 0, 11, 1000, 625, false },
        { "nothing down to the minimum zoom", TileCacheOptions::FileOnly, 9, 10, 0, 0, false },
        { "damaged stored tile", TileCacheOptions::FileOnly, 0, 8, 125, 78, false },
        { "hybrid tile from the network", TileCacheOptions::Hybrid, 0, 9, 1, 1, false },
    };
    const std::thread::id here = std::this_thread::get_id();
    for (const Case& c : cases) {
        const Resource resource = tileResource(storeOptions(tmp.path(), "local", c.mode, c.minZoom, true), c.z, c.x,
                                               c.y, Resource::TileScheme::XYZ, Resource::CacheOnly);
        std::mutex mutex;
        std::vector<std::shared_ptr<const std::string>> handed;
        bool elsewhere = true;
        std::vector<Response> answers;
        bool handedBeforeAnswer = false;
        auto request = source->requestWithLocalHandOff(
            resource,
            [&](const Response& r) {
                std::lock_guard<std::mutex> lock(mutex);
                handed.push_back(r.data);
                elsewhere = elsewhere && std::this_thread::get_id() != here;
            },
            [&](Response r) {
                std::lock_guard<std::mutex> lock(mutex);
                handedBeforeAnswer = !handed.empty();
                answers.push_back(std::move(r));
            });
        ASSERT_TRUE(qovtest::waitFor([&] { return !answers.empty(); })) << c.what;
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(c.handedOff ? 1u : 0u, handed.size()) << c.what;
        if (!c.handedOff) continue;
        EXPECT_TRUE(elsewhere) << c.what;
        EXPECT_TRUE(handedBeforeAnswer) << c.what;
        EXPECT_EQ(answers[0].data, handed[0]) << c.what << ": the very bytes the callback gets";
        EXPECT_EQ("tile", *handed[0]) << c.what;
    }
    EXPECT_EQ(1u, net->callCount());
}
