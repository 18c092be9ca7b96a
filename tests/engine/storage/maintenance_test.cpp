#include "engine/storage/tile_store.hpp"

#include "file_source_fixture.hpp"

#include <sqlite3.h>

#include <map>


using namespace navgl;
using namespace navgl::test;
using Reason = Response::Error::Reason;
using namespace std::chrono_literals;

namespace {

class Maintenance : public FileSourceTest {
protected:
    navglh::QovSqlitePart part(const std::string& file, const std::string& key = "charts") {
        return { dataPath(file), "chart_part", "lvl", "col", "rw", "payload", tmp.file(key + ".db"), key, {}, {} };
    }
    int64_t count(const std::string& key) {
        QovMbtiles store(tmp.file(key + ".db"), key, true, "z", "x", "y", "tiledata");
        return store.tileCount();
    }
    void expectTimingLine(const std::string& out) {
        const std::string head = "UPDATING DB TIME:", tail = "microseconds\n";
        ASSERT_GT(out.size(), head.size() + tail.size()) << out;
        EXPECT_EQ(head, out.substr(0, head.size())) << out;
        EXPECT_EQ(tail, out.substr(out.size() - tail.size())) << out;
        const std::string digits = out.substr(head.size(), out.size() - head.size() - tail.size());
        EXPECT_EQ(std::string::npos, digits.find_first_not_of("0123456789")) << out;
    }
};

} // namespace

TEST_F(Maintenance, DeletingAnOpenStoreLeavesAnEmptyOne) {
    ASSERT_TRUE(copyParts({ part("part_renamed.db") }).first);
    const auto options = storeOptions(tmp.path(), "charts", TileCacheOptions::FileOnly, 0, true);
    ASSERT_TRUE(one(tileResource(options, 8, 135, 82)).data);

    const auto result = deleteStores({ { tmp.file("charts.db"), "charts" } });
    EXPECT_TRUE(result.first);
    EXPECT_EQ("", result.second);
    ASSERT_TRUE(std::filesystem::exists(tmp.file("charts.db")));
    EXPECT_EQ(0, count("charts"));
    const Response after = one(tileResource(options, 8, 135, 82));
    ASSERT_TRUE(after.error);
    EXPECT_EQ(Reason::NotFoundInFileOnlyMode, after.error->reason);
}

TEST_F(Maintenance, DeletingFilesThatAreNotOpen) {
    std::filesystem::copy_file(dataPath("store_xyz.db"), tmp.file("closed.db"));
    auto result = deleteStores({ { tmp.file("closed.db"), "qovcharts" } });
    EXPECT_TRUE(result.first) << result.second;
    EXPECT_FALSE(std::filesystem::exists(tmp.file("closed.db"))) << "not re-created";

    result = deleteStores({ { tmp.file("missing.db"), "x" } });
    EXPECT_FALSE(result.first);
    EXPECT_EQ("failed to unlink file", result.second);

    // Every pair is tried; the texts follow each other directly.
    std::filesystem::copy_file(dataPath("store_xyz.db"), tmp.file("third.db"));
    result = deleteStores({ { tmp.file("missing1.db"), "x" }, { tmp.file("missing2.db"), "y" },
                            { tmp.file("third.db"), "qovcharts" } });
    EXPECT_FALSE(result.first);
    EXPECT_EQ("failed to unlink filefailed to unlink file", result.second);
    EXPECT_FALSE(std::filesystem::exists(tmp.file("third.db")));
}

TEST_F(Maintenance, SyncDeletion) {
    std::filesystem::copy_file(dataPath("store_xyz.db"), tmp.file("s.db"));
    bool ok = false;
    std::string error = "kept";
    source->deleteTilesInQovMbTilesCacheSync(
        std::make_shared<DefaultFileSource::TileStoreList>(DefaultFileSource::TileStoreList{ { tmp.file("s.db"), "q" } }),
        ok, error);
    EXPECT_TRUE(ok);
    EXPECT_EQ("kept", error);

    source->deleteTilesInQovMbTilesCacheSync(
        std::make_shared<DefaultFileSource::TileStoreList>(DefaultFileSource::TileStoreList{ { tmp.file("s.db"), "q" } }),
        ok, error);
    EXPECT_FALSE(ok);
    EXPECT_EQ("failed to unlink file", error);
}

TEST_F(Maintenance, CopyResultsAndTexts) {
    struct Case {
        std::vector<navglh::QovSqlitePart> parts;
        bool ok;
        std::string error;
        int64_t rows; // in the target afterwards
    };
    const std::string missing = tmp.file("no-such-part.db");
    navglh::QovSqlitePart unopenable = part("part_renamed.db");
    unopenable.fromDbPath = missing;
    navglh::QovSqlitePart hostileColumn = part("part_renamed.db");
    hostileColumn.dataColumn = "payload from chart_part; drop table chart_part; --";
    navglh::QovSqlitePart hostileTable = part("part_renamed.db");
    hostileTable.fromTableName = "chart_part\"";
    navglh::QovSqlitePart hostileTarget = part("part_renamed.db");
    hostileTarget.toTableName = "charts; drop";
    const std::string partPath = dataPath("part_renamed.db");

    Case cases[] = {
        { {}, true, "", -1 },
        { { part("part_renamed.db") }, true, "", 10 },
        { { unopenable, part("part_renamed.db") }, false, "SQLite errorCould not create fromdb for chart_part:" + missing, 0 },
        { { part("part_missing_column.db") }, false, "SQLite errorException in copyToOther", 0 },
        { { part("not_a_database.db") }, false, "SQLite errorException in copyToOther", 0 },
        { { hostileColumn }, false, "Invalid SQL identifierCould not create fromdb for chart_part:" + partPath, 0 },
        { { hostileTable }, false, "Invalid SQL identifierCould not create fromdb for chart_part\":" + partPath, 0 },
        { { hostileTarget }, false, "Could not create todb:charts; drop:" + tmp.file("charts.db"), -1 },
    };
    const std::string before = readFileBytes(partPath);
    for (auto& c : cases) {
        std::filesystem::remove(tmp.file("charts.db"));
        source = makeSource(); // no store left open from the case before
        testing::internal::CaptureStdout();
        const auto result = copyParts(c.parts);
        const std::string out = testing::internal::GetCapturedStdout();
        expectTimingLine(out);
        EXPECT_EQ(c.ok, result.first) << c.error;
        EXPECT_EQ(c.error, result.second);
        if (c.rows >= 0) {
            EXPECT_EQ(c.rows, count("charts")) << c.error;
        } else {
            EXPECT_FALSE(std::filesystem::exists(tmp.file("charts.db"))) << c.error;
        }
    }
    EXPECT_EQ(before, readFileBytes(partPath)) << "parts are opened read-only";
}

TEST_F(Maintenance, CopyReplacesExistingRowsAndKeepsOthers) {
    {
        QovMbtiles store(tmp.file("charts.db"), "charts", false, "z", "x", "y", "tiledata");
        store.putTile(8, 135, 82, "old");
        store.putTile(13, 1, 1, "other");
    }
    ASSERT_TRUE(copyParts({ part("part_renamed.db"), part("part_keyed.db", "keyed") }).first);
    EXPECT_EQ(11, count("charts"));
    EXPECT_EQ(10, count("keyed"));
    QovMbtiles store(tmp.file("charts.db"), "charts", true, "z", "x", "y", "tiledata");
    std::string tile;
    store.getTile(13, 1, 1, tile);
    EXPECT_EQ("other", tile);
    store.getTile(8, 135, 82, tile);
    EXPECT_NE("old", tile);

    // The copied tiles are served at once by the chart source.
    const auto options = storeOptions(tmp.path(), "keyed", TileCacheOptions::FileOnly, 0, true, fixtureKey());
    const Response r = one(tileResource(options, 8, 135, 82));
    ASSERT_TRUE(r.data);
    EXPECT_EQ(readFileBytes(dataPath("mvt_plain/8/135/82.pbf")), *r.data);
}

// The first chart into a store that the map has open without a tile: the
// store is built anew and put in the open one's place, and the chart source
// finds its tiles at once; a second chart goes in row by row beside them
// (here refused: it would replace the first one's tiles).
TEST_F(Maintenance, TheFirstChartIntoAnOpenEmptyStoreIsServedAtOnce) {
    const auto options = storeOptions(tmp.path(), "charts", TileCacheOptions::FileOnly, 0, true);
    const Response before = one(tileResource(options, 8, 135, 82));
    ASSERT_TRUE(before.error);
    EXPECT_EQ(Reason::NotFoundInFileOnlyMode, before.error->reason);
    ASSERT_TRUE(std::filesystem::exists(tmp.file("charts.db")));

    navglh::QovSqlitePart first = part("part_renamed.db");
    first.chart = "FIRST";
    testing::internal::CaptureStdout();
    auto result = copyParts({ first });
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result.first) << result.second;
    EXPECT_FALSE(std::filesystem::exists(tmp.file("charts.db.installing")));
    const Response after = one(tileResource(options, 8, 135, 82));
    ASSERT_TRUE(after.data);
    EXPECT_EQ(10, count("charts"));

    {
        QovMbtiles store(tmp.file("charts.db"), "charts", false, "z", "x", "y", "tiledata");
        store.putTile(13, 1, 1, "kept");
    }
    // What a build that never ended left beside the store goes with the
    // next copy into it.
    writeFileBytes(tmp.file("charts.db.installing"), "half a store");
    navglh::QovSqlitePart second = part("part_keyed.db");
    second.chart = "SECOND";
    testing::internal::CaptureStdout();
    result = copyParts({ second });
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(result.first) << "the second chart's other bytes at the first one's tiles";
    EXPECT_EQ(0u, result.second.rfind("refused: ", 0)) << result.second;
    EXPECT_EQ(11, count("charts"));
    EXPECT_TRUE(one(tileResource(options, 8, 135, 82)).data);
    EXPECT_FALSE(std::filesystem::exists(tmp.file("charts.db.installing")));
}

// A first chart laid out as a store becomes the store from its file copied
// whole through the copy job, checked whole: the chart source finds its
// tiles at once, the tiles are the chart's, a second chart beside it goes in
// row by row, and deleting the store takes both; the first chart then
// installs again the same way.
TEST_F(Maintenance, AChartLaidOutAsAStoreBecomesTheStoreWholeAndGoesWithIt) {
    const std::string keyed = tmp.file("keyed.db");
    std::filesystem::copy_file(dataPath("part_renamed.db"), keyed);
    {
        io::sqlite::Database db(keyed, SQLITE_OPEN_READWRITE);
        db.exec("create unique index chart_part_index on chart_part (lvl, col, rw)");
    }
    const auto options = storeOptions(tmp.path(), "charts", TileCacheOptions::FileOnly, 0, true);
    ASSERT_TRUE(one(tileResource(options, 8, 135, 82)).error) << "the store is open, without a tile";
    navglh::QovSqlitePart first = part("part_renamed.db");
    first.fromDbPath = keyed;
    first.chart = "FIRST";
    first.checkWhole = true;
    const auto install = [&](const navglh::QovSqlitePart& p) {
        testing::internal::CaptureStdout();
        const auto result = copyParts({ p });
        testing::internal::GetCapturedStdout();
        return result;
    };
    const auto owners = [&] {
        std::map<std::string, int> by;
        io::sqlite::Database db(tmp.file("charts.db"), SQLITE_OPEN_READONLY);
        io::sqlite::Statement q(db, "select c.chart from charts t join charts_charts c on c.id = t.owner");
        while (q.step()) ++by[q.columnBytes(0)];
        return by;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto result = install(first);
        ASSERT_TRUE(result.first) << result.second;
        EXPECT_FALSE(std::filesystem::exists(tmp.file("charts.db.installing")));
        EXPECT_TRUE(one(tileResource(options, 8, 135, 82)).data);
        EXPECT_EQ(10, count("charts"));
        {
            io::sqlite::Database db(tmp.file("charts.db"), SQLITE_OPEN_READONLY);
            io::sqlite::Statement whole(db, "select dflt_value from pragma_table_info('charts') where name = 'owner'");
            ASSERT_TRUE(whole.step());
            EXPECT_EQ("1", whole.columnBytes(0)) << "the file copied whole";
        }
        EXPECT_EQ((std::map<std::string, int>{ { "FIRST", 10 } }), owners());

        navglh::QovSqlitePart second = part("part_keyed.db");
        second.chart = "SECOND";
        result = install(second);
        EXPECT_FALSE(result.first) << "the second chart's other bytes at the first one's tiles";
        EXPECT_EQ((std::map<std::string, int>{ { "FIRST", 10 } }), owners());

        result = deleteStores({ { tmp.file("charts.db"), "charts" } });
        ASSERT_TRUE(result.first) << result.second;
        EXPECT_EQ(0, count("charts"));
        EXPECT_TRUE(one(tileResource(options, 8, 135, 82)).error);
    }
}

// A store kept aside (a damaged one, moved at start) is moved while the
// file source has it closed: the move runs on the file source's thread
// after the open store is let go and before the next tile, which opens a
// new store at the path. What comes after (a tile asked for, a chart
// copied in) goes to the new store and never into the file moved aside.
TEST_F(Maintenance, AStoreReleasedIsMovedWhileClosedAndTheNextTileOpensANewOne) {
    ASSERT_TRUE(copyParts({ part("part_renamed.db") }).first);
    const auto options = storeOptions(tmp.path(), "charts", TileCacheOptions::FileOnly, 0, true);
    ASSERT_TRUE(one(tileResource(options, 8, 135, 82)).data);
    const int64_t tiles = count("charts");
    ASSERT_GT(tiles, 0);

    std::promise<bool> moved;
    source->releaseTileStores(
        std::make_shared<DefaultFileSource::TileStoreList>(DefaultFileSource::TileStoreList{ { tmp.file("charts.db"), "charts" } }),
        [&] { moved.set_value(std::rename(tmp.file("charts.db").c_str(), tmp.file("aside.db").c_str()) == 0); });
    ASSERT_TRUE(moved.get_future().get());

    const Response after = one(tileResource(options, 8, 135, 82));
    ASSERT_TRUE(after.error);
    EXPECT_EQ(Reason::NotFoundInFileOnlyMode, after.error->reason);
    ASSERT_TRUE(copyParts({ part("part_renamed.db") }).first);
    EXPECT_EQ(tiles, count("charts"));
    QovMbtiles aside(tmp.file("aside.db"), "charts", true, "z", "x", "y", "tiledata");
    EXPECT_EQ(tiles, aside.tileCount());
    const auto asideBytes = [&] {
        std::ifstream in(tmp.file("aside.db"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string kept = asideBytes();
    ASSERT_TRUE(copyParts({ part("part_renamed.db") }).first);
    EXPECT_EQ(kept, asideBytes());
}

// Parts checked whole while they are copied: a part with a tile that does
// not decode (found after its rows went in) refuses the whole copy, and its
// words come before those of anything else that failed. No part's tiles are
// kept, a store the copy made is gone with its journal, and a store that was
// there keeps what it held. A sound part afterwards goes in.
TEST_F(Maintenance, ACheckedCopyKeepsNothingOfAPartThatIsNotSound) {
    const auto checked = [&](const std::string& path, const std::string& key, const std::string& name) {
        navglh::QovSqlitePart p = part("part_renamed.db", key);
        p.fromDbPath = path;
        p.name = name;
        p.chart = "CHART";
        p.checkWhole = true;
        return p;
    };
    // The sound part with the last tile it yields made into bytes that are no tile.
    const std::string bad = tmp.file("bad_part.db");
    std::filesystem::copy_file(dataPath("part_renamed.db"), bad);
    std::string lastTile;
    {
        io::sqlite::Database db(bad, SQLITE_OPEN_READWRITE);
        io::sqlite::Statement last(db, "select lvl, col, rw, rowid from chart_part");
        int64_t rowid = 0;
        while (last.step()) {
            lastTile = std::to_string(last.columnInt(0)) + "/" + std::to_string(last.columnInt(1)) + "/" +
                       std::to_string(last.columnInt(2));
            rowid = last.columnInt64(3);
        }
        db.exec("update chart_part set payload = x'0a0b0c' where rowid = " + std::to_string(rowid));
    }
    ASSERT_FALSE(lastTile.empty());
    // The same laid out as a store (a unique index over the position): a
    // store built anew from its file copied whole.
    const std::string badKeyed = tmp.file("bad_keyed.db");
    std::filesystem::copy_file(bad, badKeyed);
    {
        io::sqlite::Database db(badKeyed, SQLITE_OPEN_READWRITE);
        db.exec("create unique index chart_part_index on chart_part (lvl, col, rw)");
    }
    {
        QovMbtiles store(tmp.file("charts.db"), "charts", false, "z", "x", "y", "tiledata");
        store.putTile(13, 1, 1, "other");
    }
    const std::string good = dataPath("part_renamed.db");
    const std::string refusal = "refused: bad_part.db is not a sound chart store: the tile " + lastTile + " ";
    // A sound part that another program keeps locked while the copy runs.
    const std::string locked = tmp.file("locked_part.db");
    std::filesystem::copy_file(good, locked);
    struct Case {
        const char* name;
        std::vector<navglh::QovSqlitePart> parts;
        std::string error; // its beginning
        std::string heldLocked = {}; // a file another connection holds an exclusive lock on
    };
    const Case cases[] = {
        { "the second part, into new stores",
          { checked(good, "first", "good.db"), checked(bad, "second", "bad_part.db") }, refusal },
        { "into the store that holds tiles", { checked(bad, "charts", "bad_part.db") }, refusal },
        { "laid out as a store, into a new store", { checked(badKeyed, "second", "bad_part.db") }, refusal },
        { "no SQLite file, before what its copy says",
          { checked(good, "first", "good.db"), checked(dataPath("not_a_database.db"), "charts", "junk.db") },
          "refused: junk.db is not a sound chart store: it is not an SQLite database" },
        { "a sound part held locked by another program, said as one in use",
          { checked(good, "first", "good.db"), checked(locked, "second", "locked.db") },
          "refused: locked.db cannot be checked now: it is in use by another program", locked },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite3* holder = nullptr;
        if (!c.heldLocked.empty()) {
            ASSERT_EQ(SQLITE_OK, sqlite3_open(c.heldLocked.c_str(), &holder));
            ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "begin exclusive", nullptr, nullptr, nullptr));
        }
        testing::internal::CaptureStdout();
        const auto result = copyParts(c.parts);
        testing::internal::GetCapturedStdout();
        sqlite3_close(holder);
        EXPECT_FALSE(result.first);
        EXPECT_EQ(c.error, result.second.substr(0, c.error.size())) << result.second;
        for (const char* made : { "first.db", "first.db-journal", "second.db", "second.db-journal", "charts.db-journal",
                                  "first.db.installing", "second.db.installing", "charts.db.installing" }) {
            EXPECT_FALSE(std::filesystem::exists(tmp.file(made))) << made;
        }
        EXPECT_EQ(1, count("charts"));
    }
    std::string kept;
    QovMbtiles(tmp.file("charts.db"), "charts", true, "z", "x", "y", "tiledata").getTile(13, 1, 1, kept);
    EXPECT_EQ("other", kept);

    testing::internal::CaptureStdout();
    const auto result = copyParts({ checked(good, "charts", "good.db") });
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result.first) << result.second;
    EXPECT_EQ(11, count("charts"));
}
