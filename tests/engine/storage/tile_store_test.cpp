#include "engine/storage/tile_store.hpp"

#include "engine/util/compression.hpp"
#include "engine/util/vector_tile_reader.hpp"
#include "temp_dir.hpp"
#include "tests/support/small_disk.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <map>
#include <vector>
#include <iterator>
#include <stdexcept>

using namespace navgl;
using navgl::test::TempDir;
using navgl::test::dataPath;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one statement with the sqlite3 C API directly and returns the first
// column of the first row as text (empty when none).
std::string query(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

int sqliteCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const io::sqlite::error& e) {
        EXPECT_STREQ("SQLite error", e.what());
        return e.code;
    }
    return SQLITE_OK;
}

} // namespace

TEST(TileStore, CreatesSchemaOnceAndStoresTiles) {
    TempDir tmp;
    const std::string path = tmp.file("charts.db");
    {
        QovMbtiles store(path, "charts", false, "z", "x", "y", "tiledata");
        EXPECT_EQ(0, store.tileCount());
        EXPECT_FALSE(store.hasTile(1, 0, 0));

        store.putTile(1, 0, 1, "first");
        store.putTile(1, 0, 1, "second");
        store.putTile(2, 3, 1, "");
        EXPECT_EQ(2, store.tileCount());

        std::string out = "untouched";
        store.getTile(5, 5, 5, out);
        EXPECT_EQ("untouched", out);
        store.getTile(1, 0, 1, out);
        EXPECT_EQ("second", out);

        // An empty tile is present and reads back empty.
        EXPECT_TRUE(store.hasTile(2, 3, 1));
        out = "x";
        store.getTile(2, 3, 1, out);
        EXPECT_EQ("", out);

        // Binary bytes survive unchanged.
        const std::string binary("\0\x1f\x8b\xff\n\r", 6);
        store.putTile(3, 1, 2, binary);
        store.getTile(3, 1, 2, out);
        EXPECT_EQ(binary, out);
    }
    EXPECT_EQ("1", query(path, "select count(*) from sqlite_master where type='index' and name='charts_index'"));
    // Opening again for writing changes nothing.
    QovMbtiles again(path, "charts", false, "z", "x", "y", "tiledata");
    EXPECT_EQ(3, again.tileCount());

    again.deleteAllTiles();
    EXPECT_EQ(0, again.tileCount());
}

// On a full disk every write fails with SQLite's own code and rolls back
// whole: the store opens afterwards, passes SQLite's check and holds the
// tiles it held before; once there is room the same writes go through.
TEST(TileStore, AFullDiskRollsBackEveryWriteAndLeavesTheStoreWhole) {
    qovtest::SmallDisk disk(2048);
    if (!disk.ok()) GTEST_SKIP() << disk.skipReason;
    const std::string path = disk.path().toStdString() + "/charts.db";
    const std::string tile(64 * 1024, 't');
    {
        QovMbtiles store(path, "charts", false, "z", "x", "y", "tiledata");
        for (int x = 0; x < 4; ++x) store.putTile(3, x, 0, tile);
    }
    TempDir tmp;
    const std::string partPath = tmp.file("part.db");
    {
        QovMbtiles part(partPath, "charts", false, "z", "x", "y", "tiledata");
        for (int x = 0; x < 8; ++x) part.putTile(5, x, 1, tile);
    }
    struct Case {
        const char* name;
        std::function<void(QovMbtiles& store)> write;
    };
    const Case cases[] = {
        {"one tile", [&](QovMbtiles& store) { store.putTile(4, 0, 0, std::string(512 * 1024, 'n')); }},
        {"a chart part", [&](QovMbtiles& store) {
             QovMbtiles part(partPath, "charts", true, "z", "x", "y", "tiledata");
             part.copyToOther(store, "CHART_1");
         }},
        {"every tile removed, then one", [&](QovMbtiles& store) {
             store.deleteAllTiles();
             store.putTile(4, 0, 0, std::string(512 * 1024, 'n'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk.fill();
        {
            QovMbtiles store(path, "charts", false, "z", "x", "y", "tiledata");
            bool threw = false;
            try {
                c.write(store);
            } catch (const io::sqlite::error& e) {
                threw = true;
                EXPECT_TRUE((e.code & 0xff) == SQLITE_FULL || (e.code & 0xff) == SQLITE_IOERR) << e.code;
            }
            EXPECT_TRUE(threw) << "a write on a full disk is never a success";
            EXPECT_EQ(4, store.tileCount());
        }
        disk.free();
        EXPECT_EQ("ok", query(path, "pragma integrity_check"));
        EXPECT_EQ("4", query(path, "select count(*) from charts where z = 3 and length(tiledata) = 65536"));
        EXPECT_EQ("4", query(path, "select count(*) from charts"));
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    }
    QovMbtiles store(path, "charts", false, "z", "x", "y", "tiledata");
    cases[1].write(store);
    EXPECT_EQ(12, store.tileCount());
}

TEST(TileStore, MatchesIsByteForByte) {
    TempDir tmp;
    const std::string path = tmp.file("a.db");
    QovMbtiles store(path, "Charts", false, "z", "x", "y", "tiledata");
    EXPECT_TRUE(store.matches(path, "Charts"));
    EXPECT_FALSE(store.matches(path, "charts"));
    EXPECT_FALSE(store.matches(tmp.path() + "//a.db", "Charts"));
    EXPECT_FALSE(store.matches(tmp.file("A.db"), "Charts"));
}

TEST(TileStore, ReadOnlyNeverChangesTheFile) {
    TempDir tmp;
    // A missing file cannot be opened read-only.
    EXPECT_EQ(SQLITE_CANTOPEN, sqliteCode([&] { QovMbtiles(tmp.file("none.db"), "t", true, "z", "x", "y", "d"); }));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("none.db")));

    // A read-only store without its table opens, and fails on first use.
    const std::string copy = tmp.file("part.db");
    std::filesystem::copy_file(dataPath("part_renamed.db"), copy);
    const std::string before = readAll(copy);
    QovMbtiles store(copy, "other_table", true, "z", "x", "y", "d");
    EXPECT_EQ(SQLITE_ERROR, sqliteCode([&] { store.hasTile(0, 0, 0); }));
    EXPECT_EQ(SQLITE_ERROR, sqliteCode([&] { store.tileCount(); }));
    EXPECT_EQ(before, readAll(copy));

    // Writing into a read-only store fails and leaves the file as it was.
    QovMbtiles part(copy, "chart_part", true, "lvl", "col", "rw", "payload");
    EXPECT_NE(SQLITE_OK, sqliteCode([&] { part.putTile(9, 9, 9, "x"); }));
    EXPECT_TRUE(part.hasTile(0, 0, 0)) << "the store stays usable after an error";
    EXPECT_EQ(before, readAll(copy));

    // Not a database at all.
    EXPECT_EQ(SQLITE_NOTADB, sqliteCode([&] {
                  QovMbtiles bad(dataPath("not_a_database.db"), "chart_part", true, "z", "x", "y", "d");
                  bad.hasTile(0, 0, 0);
              }));
}

TEST(TileStore, CopiesAPartWithOtherNames) {
    TempDir tmp;
    const std::string target = tmp.file("qovcharts.db");
    QovMbtiles store(target, "qovcharts", false, "z", "x", "y", "tiledata");
    store.putTile(8, 135, 82, "older");
    store.putTile(12, 1, 1, "kept");

    QovMbtiles part(dataPath("part_renamed.db"), "chart_part", true, "lvl", "col", "rw", "payload");
    const int64_t partTiles = part.tileCount();
    ASSERT_EQ(10, partTiles);
    part.copyToOther(store);

    EXPECT_EQ(partTiles + 1, store.tileCount());
    std::string tile;
    store.getTile(12, 1, 1, tile);
    EXPECT_EQ("kept", tile);
    store.getTile(8, 135, 82, tile);
    std::string fromPart;
    part.getTile(8, 135, 82, fromPart);
    EXPECT_EQ(fromPart, tile) << "rows with the same z, x, y are replaced";
    ASSERT_GE(tile.size(), 2u);
    EXPECT_EQ("\x1f\x8b", tile.substr(0, 2)) << "rows are copied unchanged (gzip)";
}

TEST(TileStore, FailedCopyLeavesTheTargetAsItWas) {
    TempDir tmp;
    const std::string target = tmp.file("qovcharts.db");
    QovMbtiles store(target, "qovcharts", false, "z", "x", "y", "tiledata");
    store.putTile(8, 135, 82, "older");
    // A target that refuses one row in the middle of the copy.
    ASSERT_EQ("", query(target, "create trigger refuse before insert on qovcharts when new.z = 5 "
                                "begin select raise(abort, 'refused'); end"));

    QovMbtiles part(dataPath("part_renamed.db"), "chart_part", true, "lvl", "col", "rw", "payload");
    EXPECT_NE(SQLITE_OK, sqliteCode([&] { part.copyToOther(store); }));
    EXPECT_EQ(1, store.tileCount());
    std::string tile;
    store.getTile(8, 135, 82, tile);
    EXPECT_EQ("older", tile);

    // A part without the named data column fails before any row is written.
    QovMbtiles broken(dataPath("part_missing_column.db"), "chart_part", true, "lvl", "col", "rw", "payload");
    EXPECT_EQ(SQLITE_ERROR, sqliteCode([&] { broken.copyToOther(store); }));
    EXPECT_EQ(1, store.tileCount());
    // And the target takes further writes afterwards (no transaction left open).
    store.putTile(1, 1, 1, "after");
    EXPECT_EQ(2, store.tileCount());
}

TEST(TileStore, RefusesIdentifiersThatAreNotPlain) {
    TempDir tmp;
    EXPECT_TRUE(isPlainSqlIdentifier("qovcharts"));
    EXPECT_TRUE(isPlainSqlIdentifier("_a1"));
    struct Case {
        std::string table, z, x, y, data;
    } hostile[] = {
        { "t; drop table x", "z", "x", "y", "d" },
        { "t", "z\"", "x", "y", "d" },
        { "t", "z", "x y", "y", "d" },
        { "t", "z", "x", "1y", "d" },
        { "t", "z", "x", "y", "" },
        { "", "z", "x", "y", "d" },
        { "t", "z", "x", "y", "d--" },
        { "t\xc3\xa9", "z", "x", "y", "d" },
        { std::string("t\0u", 3), "z", "x", "y", "d" },
    };
    for (const auto& c : hostile) {
        const std::string path = tmp.file("hostile.db");
        EXPECT_THROW(QovMbtiles(path, c.table, false, c.z, c.x, c.y, c.data), std::invalid_argument) << c.table;
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is opened for a refused name";
    }
    // Plain names that are SQL keywords work, because every name is quoted.
    QovMbtiles keywords(tmp.file("kw.db"), "select", false, "from", "where", "order", "table");
    keywords.putTile(1, 2, 3, "ok");
    EXPECT_TRUE(keywords.hasTile(1, 2, 3));
    EXPECT_EQ(1, keywords.tileCount());
}

namespace {

// A store of `count` tiles z/x/0 (x = 0, 1, ...) laid out with the default
// column names; `bytesOf(x)` gives each tile's bytes.
void writeStore(const std::string& path, int count, const std::function<std::string(int)>& bytesOf) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    sqlite3_exec(db, "create table tiles (z integer, x integer, y integer, tiledata blob); begin;", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into tiles values (14, ?, 0, ?)", -1, &insert, nullptr);
    for (int x = 0; x < count; ++x) {
        const std::string bytes = bytesOf(x);
        sqlite3_bind_int(insert, 1, x);
        sqlite3_bind_blob(insert, 2, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

// Every compressed tile is inflated whole; the first tile in the table's
// order that fails is the one named, however many tiles come before it.
TEST(TileStoreCheck, NamesTheFirstCompressedTileThatDoesNotInflate) {
    const std::string scrambled = util::gzipCompress(std::string(3000, '\x7f') + "no vector tile");
    std::string truncated = scrambled;
    truncated.resize(truncated.size() / 2);
    std::string badSum = scrambled;
    badSum[badSum.size() - 6] ^= 0x55; // the CRC-32 in the gzip trailer
    const std::string bomb = util::gzipCompress(std::string(vtile::maxTileBytes + 1, 'a'));
    const std::string nothing = util::gzipCompress(std::string());
    // About 6 KB each once compressed: a few hundred of them fill the
    // batches by their bytes rather than by their number.
    std::string noise(6000, '\0');
    uint32_t state = 1;
    for (char& c : noise) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    const std::string large = util::gzipCompress(noise);
    std::string largeBadSum = large;
    largeBadSum[largeBadSum.size() - 6] ^= 0x55;
    struct Case {
        const char* name;
        int count;
        std::map<int, std::string> bad; // x -> bytes
        std::string expected;           // empty: accepted
        const std::string* sound = nullptr; // the other tiles; the small scrambled one when null
    };
    const std::vector<Case> cases = {
        { "scrambled tiles only", 700, {}, "" },
        { "cut short in the first tile", 700, { { 0, truncated } }, "the tile 14/0/0 is not a whole compressed tile: decompression error" },
        { "a check sum past the first few hundred tiles", 700, { { 401, badSum }, { 402, truncated }, { 650, truncated } },
          "the tile 14/401/0 is not a whole compressed tile: incorrect data check" },
        { "over the size limit in the last tile", 700, { { 699, bomb } },
          "the tile 14/699/0 is not a whole compressed tile: inflated data over the limit of 4194304 bytes" },
        { "inflates to nothing", 3, { { 1, nothing } }, "the tile 14/1/0 inflates to nothing" },
        // Thousands of tiles: the next tiles are read while the first are checked.
        { "in the first thousands and after them", 9000, { { 4000, badSum }, { 4100, truncated }, { 8999, bomb } },
          "the tile 14/4000/0 is not a whole compressed tile: incorrect data check" },
        { "only after the first thousands", 9000, { { 4200, truncated }, { 8999, bomb } },
          "the tile 14/4200/0 is not a whole compressed tile: decompression error" },
        { "only in the last tile of thousands", 9000, { { 8999, nothing } }, "the tile 14/8999/0 inflates to nothing" },
        { "a plain tile that is no vector tile", 300, { { 257, std::string("\x7f\x7f\x7f", 3) } }, "the tile 14/257/0 is not a vector tile" },
        // Megabytes of large tiles: batches end by their bytes.
        { "large tiles only", 700, {}, "", &large },
        { "large tiles, in a later batch and after it", 700, { { 500, largeBadSum }, { 650, truncated } },
          "the tile 14/500/0 is not a whole compressed tile: incorrect data check", &large },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("chart.db");
        writeStore(path, c.count, [&](int x) {
            const auto bad = c.bad.find(x);
            return bad != c.bad.end() ? bad->second : c.sound ? *c.sound : scrambled;
        });
        TileStoreLayout layout;
        layout.tableName = "tiles";
        const std::string problem = tileStoreProblem(path, layout);
        if (c.expected.empty()) {
            EXPECT_EQ("", problem);
        } else {
            EXPECT_EQ(0u, problem.rfind(c.expected, 0)) << problem;
        }
    }
}

// A table whose rows a rowid does not name is read by one reader (a plain
// table's rows are split by rowid between two, whatever their rowids): the
// first tile in the table's order with a problem is still the one named, and
// a store without problems passes.
TEST(TileStoreCheck, TablesWithoutARowidAreReadWhole) {
    const std::string scrambled = util::gzipCompress(std::string(3000, '\x7f') + "no vector tile");
    std::string truncated = scrambled;
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* name;
        const char* reshape; // SQL that turns the written table into this kind of table
    };
    const Case cases[] = {
        { "a plain table", "" },
        { "a plain table with rowids at both ends of their range",
          "update tiles set rowid = -9223372036854775808 where x = 0; "
          "update tiles set rowid = 9223372036854775807 where x = 4999" },
        { "a view", "create table stored as select * from tiles; drop table tiles; "
                    "create view tiles as select * from stored" },
        { "without rowid", "create table stored (z integer, x integer, y integer, tiledata blob, "
                           "primary key (z, x, y)) without rowid; insert into stored select * from tiles; "
                           "drop table tiles; alter table stored rename to tiles" },
        { "a column named rowid", "alter table tiles add column rowid integer" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool damaged : { false, true }) {
            TempDir dir;
            const std::string path = dir.file("chart.db");
            writeStore(path, 5000, [&](int x) { return damaged && (x == 3000 || x == 4999) ? truncated : scrambled; });
            if (*c.reshape) {
                sqlite3* db = nullptr;
                ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
                char* error = nullptr;
                EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, c.reshape, nullptr, nullptr, &error)) << (error ? error : "");
                sqlite3_free(error);
                sqlite3_close(db);
            }
            // Only the plain tables' rows have a rowid to be split by.
            const bool plain = std::string(c.name).rfind("a plain table", 0) == 0;
            EXPECT_EQ(plain, !query(path, "select rowid from tiles where x = 1").empty());
            TileStoreLayout layout;
            layout.tableName = "tiles";
            const std::string problem = tileStoreProblem(path, layout);
            if (damaged) {
                EXPECT_EQ(0u, problem.rfind("the tile 14/3000/0 is not a whole compressed tile", 0)) << problem;
            } else {
                EXPECT_EQ("", problem);
            }
        }
    }
}

// The check's own inflating says what inflating the tile would fail with.
TEST(TileStoreCheck, InflateProblemsAreThoseOfInflating) {
    const std::string whole = util::gzipCompress(std::string(100000, 'x'));
    std::string cut = whole;
    cut.resize(cut.size() - 9);
    std::string badSum = whole;
    badSum[badSum.size() - 6] ^= 0x55;
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        { whole, 1u << 20 }, { whole, 99999 }, { whole, 100000 }, { cut, 1u << 20 },
        { badSum, 1u << 20 }, { "", 10 }, { "\x1f\x8b junk", 10 }, { util::compress("zlib too"), 100 },
    };
    for (const auto& [raw, limit] : cases) {
        std::string thrown;
        std::size_t size = 0;
        try {
            size = util::gzipDecompress(raw, limit).size();
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        std::size_t inflated = 0;
        EXPECT_EQ(thrown, util::gzipProblem(raw, limit, inflated)) << raw.size() << " bytes, limit " << limit;
        EXPECT_EQ(size, inflated);
    }
}

namespace {

// Every row of the query, its columns joined by '|' (blobs in hex).
std::vector<std::string> rows(const std::string& path, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                row += (c ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : "NULL");
            }
            out.push_back(row);
        }
    } else {
        out.push_back(std::string("error: ") + sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// The store as a reader finds it: its layout, its tiles with their owners,
// its charts.
std::vector<std::string> storeContent(const std::string& path, bool owners) {
    std::vector<std::string> all = rows(path, "select type, name, tbl_name, sql from sqlite_master order by name");
    for (const auto& row : rows(path, owners ? "select z, x, y, typeof(tiledata), hex(tiledata), owner from charts "
                                               "order by z, x, y"
                                             : "select z, x, y, typeof(tiledata), hex(tiledata) from charts "
                                               "order by z, x, y")) {
        all.push_back(row);
    }
    if (owners) {
        for (const auto& row : rows(path, "select id, chart from charts_charts order by id")) all.push_back(row);
    }
    all.push_back("page size " + query(path, "pragma page_size"));
    return all;
}

// Tiles of many sizes, some past a page, a few past many pages: more
// pages than a build holds back before it writes them; and an empty one.
std::string sizedTile(int x) {
    if (x == 7) return {};
    std::string bytes(std::size_t(200 + (x * 7919) % 9000 + (x % 97 == 0 ? 70000 : 0)), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((x * 31 + int(i) * 7) & 0xff);
    return bytes;
}

} // namespace

// A store built anew beside its path holds what a copy row by row into a
// store without tiles holds, laid out the same, and nothing is left beside
// it: for a chart's copy and for one without a chart, into no file, into a
// store the map opened empty, and over a file a build before left behind.
TEST(TileStore, AStoreBuiltAnewIsTheStoreACopyRowByRowMakes) {
    TempDir tmp;
    const std::string source = tmp.file("part.db");
    writeStore(source, 2500, sizedTile);
    QovMbtiles part(source, "tiles", true, "z", "x", "y", "tiledata");
    struct Case {
        const char* name;
        std::string owner;
        std::function<void(const std::string& path)> before;
    };
    const Case cases[] = {
        { "a chart into no file", "CHART_1", [](const std::string&) {} },
        { "no chart into no file", "", [](const std::string&) {} },
        { "a chart into the store the map opened",
          "CHART_1",
          [](const std::string& path) { QovMbtiles(path, "charts", false, "z", "x", "y", "tiledata"); } },
        { "over what a build left", "CHART_1",
          [](const std::string& path) { std::ofstream(path + ".installing") << "half a store"; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string byRows = tmp.file("rows.db");
        const std::string anew = tmp.file("anew.db");
        for (const std::string& path : { byRows, anew }) std::filesystem::remove(path);
        {
            QovMbtiles target(byRows, "charts", false, "z", "x", "y", "tiledata");
            if (c.owner.empty()) {
                part.copyToOther(target);
            } else {
                part.copyToOther(target, c.owner);
            }
        }
        c.before(anew);
        EXPECT_TRUE(part.copyToNewStore(anew, "charts", c.owner, {}));

        const auto expected = storeContent(byRows, !c.owner.empty());
        // The layout's rows (tile table and index; chart table, its index
        // and its chart), the tiles and the page size.
        ASSERT_EQ((c.owner.empty() ? 2u : 5u) + 2500u + 1u, expected.size()) << expected.front();
        EXPECT_EQ(expected, storeContent(anew, !c.owner.empty()));
        EXPECT_EQ("blob", query(anew, "select typeof(tiledata) from charts where x = 7")) << "an empty tile stays a tile";
        EXPECT_EQ("ok", query(anew, "pragma integrity_check"));
        EXPECT_EQ("delete", query(anew, "pragma journal_mode")) << "the store keeps SQLite's own journal";
        for (const char* beside : { ".installing", ".installing-journal", "-journal" }) {
            EXPECT_FALSE(std::filesystem::exists(anew + beside)) << beside;
        }
    }
}

// A build that may not commit, or that cannot start, leaves the path as it
// was and removes its file; a link where the build's file would go is never
// written through.
TEST(TileStore, AStoreBuiltAnewThatIsNotKeptLeavesThePathAsItWas) {
    TempDir tmp;
    const std::string source = tmp.file("part.db");
    writeStore(source, 300, sizedTile);
    QovMbtiles part(source, "tiles", true, "z", "x", "y", "tiledata");
    const std::string path = tmp.file("charts.db");
    {
        QovMbtiles empty(path, "charts", false, "z", "x", "y", "tiledata");
    }
    const std::string before = readAll(path);
    bool asked = false;
    EXPECT_FALSE(part.copyToNewStore(path, "charts", "CHART", [&] {
        asked = true;
        return false;
    }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(before, readAll(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".installing"));

    const std::string elsewhere = tmp.file("elsewhere");
    std::ofstream(elsewhere) << "not to be touched";
    std::filesystem::create_symlink(elsewhere, path + ".installing");
    EXPECT_EQ(SQLITE_CANTOPEN, sqliteCode([&] { part.copyToNewStore(path, "charts", "CHART", {}); }));
    EXPECT_EQ("not to be touched", readAll(elsewhere));
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".installing"));
    EXPECT_EQ(before, readAll(path));

    // A source that fails while it is read leaves nothing either: at once,
    // or after thousands of its rows were written.
    std::filesystem::remove(path + ".installing");
    QovMbtiles broken(dataPath("part_missing_column.db"), "chart_part", true, "lvl", "col", "rw", "payload");
    EXPECT_EQ(SQLITE_ERROR, sqliteCode([&] { broken.copyToNewStore(path, "charts", "CHART", {}); }));
    EXPECT_EQ(before, readAll(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".installing"));

    const std::string damaged = tmp.file("damaged.db");
    writeStore(damaged, 3000, sizedTile);
    {
        // The last pages, where the last rows are, made into junk.
        std::fstream file(damaged, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(-16384, std::ios::end);
        file << std::string(16384, '\xff');
    }
    QovMbtiles late(damaged, "tiles", true, "z", "x", "y", "tiledata");
    EXPECT_EQ(SQLITE_CORRUPT, sqliteCode([&] { late.copyToNewStore(path, "charts", "CHART", {}); }));
    EXPECT_EQ(before, readAll(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".installing"));
}

// Only a store that holds nothing a copy row by row would keep is built
// anew: no file, or the tile table without a tile, its index and an empty
// table of charts, with no journal beside it.
TEST(TileStore, OnlyAStoreWithoutTilesOrChartsIsBuiltAnew) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        bool anew;
    };
    const auto store = [](const std::string& path) { QovMbtiles(path, "charts", false, "z", "x", "y", "tiledata"); };
    const Case cases[] = {
        { "no file", [](const std::string&) {}, true },
        { "an empty file", [](const std::string& path) { std::ofstream(path).flush(); }, true },
        { "the store the map opens", store, true },
        { "with its empty table of charts",
          [&](const std::string& path) {
              store(path);
              query(path, "create table charts_charts (id integer primary key, chart text not null unique)");
          },
          true },
        { "a tile", [](const std::string& path) {
              QovMbtiles(path, "charts", false, "z", "x", "y", "tiledata").putTile(1, 0, 0, "t");
          }, false },
        { "a chart recorded",
          [&](const std::string& path) {
              store(path);
              query(path, "create table charts_charts (id integer primary key, chart text not null unique)");
              query(path, "insert into charts_charts (chart) values ('OTHER')");
          },
          false },
        { "another table",
          [&](const std::string& path) {
              store(path);
              QovMbtiles(path, "raster", false, "z", "x", "y", "tiledata");
          },
          false },
        { "a view", [&](const std::string& path) {
              store(path);
              query(path, "create view v as select 1");
          }, false },
        { "a journal beside it",
          [&](const std::string& path) {
              store(path);
              std::ofstream(path + "-journal") << "hot";
          },
          false },
        { "a link to a store",
          [&](const std::string& path) {
              store(path + ".real");
              std::filesystem::create_symlink(path + ".real", path);
          },
          false },
        { "a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string path = tmp.file("charts.db");
        c.make(path);
        EXPECT_EQ(c.anew, holdsNoTiles(path, "charts"));
    }
    TempDir tmp;
    const std::string junk = tmp.file("junk.db");
    std::ofstream(junk) << std::string(4096, 'j');
    EXPECT_EQ(SQLITE_NOTADB, sqliteCode([&] { holdsNoTiles(junk, "charts"); }));
}

namespace {

// What a reader of a chart store finds, whatever wrote its file: the tile
// table's columns and index, the other objects, every tile with its owner
// as the store's own calls and SQL see them, the charts, and the header
// values the store sets.
std::vector<std::string> readerView(const std::string& path) {
    std::vector<std::string> all;
    const auto add = [&](const std::vector<std::string>& more) { all.insert(all.end(), more.begin(), more.end()); };
    add(rows(path, "select cid, name, type, \"notnull\", pk from pragma_table_xinfo('charts')"));
    add(rows(path, "select name, \"unique\", origin, partial from pragma_index_list('charts')"));
    add(rows(path, "select cid, \"desc\", coll, key from pragma_index_xinfo('charts_index')"));
    add(rows(path, "select type, name, tbl_name from sqlite_master order by name"));
    add(rows(path, "select z, x, y, typeof(tiledata), hex(tiledata), quote(owner) from charts order by z, x, y"));
    add(rows(path, "select * from charts_charts order by id"));
    for (const char* header : { "pragma journal_mode", "pragma user_version", "pragma application_id",
                                "pragma encoding", "pragma integrity_check" }) {
        add(rows(path, header));
    }
    QovMbtiles store(path, "charts", true, "z", "x", "y", "tiledata");
    all.push_back("tiles " + std::to_string(store.tileCount()));
    for (int x : { 0, 7, 97, 1199, 5000 }) {
        std::string tile = "none";
        store.getTile(14, x, 0, tile);
        all.push_back(std::to_string(x) + (store.hasTile(14, x, 0) ? " has " : " lacks ") + std::to_string(tile.size()));
    }
    return all;
}

// A chart's file made by the statements.
void writeChart(const std::string& path, const std::vector<std::string>& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    for (const std::string& sql : statements) {
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sql << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
}

} // namespace

// The first chart into a store without tiles: a chart's file laid out as a
// store (whatever its names, and whatever else it carries) becomes the
// store copied whole, any other is copied row by row, and either way every
// reader finds the same: the layout, every tile and its chart, the charts,
// then a tile the map puts in (no chart's), a second chart's install beside
// the first, and the first chart's tiles removed and installed again. Of
// what the file brings beside its tiles nothing is left: its trigger (which
// would refuse every insert) never runs, its view and table are gone.
TEST(TileStore, AChartsFileCopiedWholeIsTheStoreACopyRowByRowMakes) {
    const auto chart = [](const std::string& table, const std::string& columns, const std::string& index,
                          std::vector<std::string> more = {}) {
        std::vector<std::string> sql = { "pragma page_size = 8192", "create table " + table + " (" + columns + ")" };
        if (!index.empty()) sql.push_back(index);
        sql.push_back("begin");
        sql.push_back("create table fill (n integer)");
        sql.push_back("with recursive c(n) as (select 0 union all select n + 1 from c where n < 1199) "
                      "insert into fill select n from c");
        sql.push_back("insert into " + table + " select 14, n, 0, case when n = 7 then x'' else "
                      "randomblob(200 + (n * 7919) % 9000 + (n % 97 = 0) * 70000) end from fill");
        sql.push_back("drop table fill");
        sql.push_back("commit");
        sql.insert(sql.end(), more.begin(), more.end());
        return sql;
    };
    const std::string plain = "z integer, x integer, y integer, tiledata blob";
    struct Case {
        const char* name;
        std::vector<std::string> sql;
        std::string table, z, x, y, data;
        bool whole;
        bool elsewhere = false; // the chart on another file system (memory), whose bytes the kernel may not copy
    };
    const Case cases[] = {
        { "the store's own names", chart("charts", plain, "create unique index charts_index on charts (z, x, y)"),
          "charts", "z", "x", "y", "tiledata", true },
        { "on another file system", chart("charts", plain, "create unique index charts_index on charts (z, x, y)"),
          "charts", "z", "x", "y", "tiledata", true, true },
        { "names of its own, quoted, its index made again",
          chart("\"chart_part\"", "[lvl] INTEGER, `col` integer, \"rw\" integer, payload BLOB",
                "create unique index part_key on chart_part (lvl, col, rw)"),
          "chart_part", "lvl", "col", "rw", "payload", true },
        { "a trigger, a view, a table and an index of its own",
          chart("charts", plain, "create unique index charts_index on charts (z, x, y)",
                { "create table notes (t text)", "create index notes_t on notes (t)",
                  "create index charts_data on charts (tiledata)", "create view few as select z from charts",
                  "create trigger refuse before insert on charts begin select raise(abort, 'the chart ran'); end",
                  "create trigger charts_charts after delete on notes begin delete from charts; end",
                  "analyze" }),
          "charts", "z", "x", "y", "tiledata", true },
        { "no unique index", chart("charts", plain, "create index charts_index on charts (z, x, y)"), "charts", "z",
          "x", "y", "tiledata", false },
        { "a constraint", chart("charts", plain + ", check (z < 15)", "create unique index k on charts (z, x, y)"),
          "charts", "z", "x", "y", "tiledata", false },
        { "a fifth column",
          chart("charts", plain, "create unique index k on charts (z, x, y)", { "alter table charts add extra text" }),
          "charts", "z", "x", "y", "tiledata", false },
        { "a position that is no integer",
          chart("charts", plain, "create unique index k on charts (z, x, y)", { "update charts set y = 0.5 where x = 3" }),
          "charts", "z", "x", "y", "tiledata", false },
        { "a tile that is text",
          chart("charts", plain, "create unique index k on charts (z, x, y)",
                { "update charts set tiledata = 'text' where x = 5" }),
          "charts", "z", "x", "y", "tiledata", false },
        { "in WAL", chart("charts", plain, "create unique index k on charts (z, x, y)", { "pragma journal_mode = wal" }),
          "charts", "z", "x", "y", "tiledata", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        std::string file = tmp.file("chart.db");
        struct Gone {
            std::string folder;
            ~Gone() {
                std::error_code ec;
                if (!folder.empty()) std::filesystem::remove_all(folder, ec);
            }
        } elsewhere;
        if (c.elsewhere) {
            std::string folder = "/dev/shm/navgl-storage-XXXXXX";
            if (!std::filesystem::is_directory("/dev/shm") || !mkdtemp(folder.data())) continue;
            elsewhere.folder = folder;
            file = folder + "/chart.db";
        }
        writeChart(file, c.sql);
        const std::string byRows = tmp.file("rows.db");
        const std::string anew = tmp.file("anew.db");
        {
            QovMbtiles part(file, c.table, true, c.z, c.x, c.y, c.data);
            QovMbtiles target(byRows, "charts", false, "z", "x", "y", "tiledata");
            part.copyToOther(target, "FIRST");
            EXPECT_TRUE(part.copyToNewStore(anew, "charts", "FIRST", [] { return true; }));
        }
        EXPECT_FALSE(std::filesystem::exists(anew + ".installing"));
        // Copied whole, the file keeps its page size, and the tiles it
        // brought are the chart's by the column's default.
        EXPECT_EQ(c.whole ? "8192" : "4096", query(anew, "pragma page_size"));
        EXPECT_EQ(c.whole ? "1" : "", query(anew, "select dflt_value from pragma_table_info('charts') where name = 'owner'"));
        const auto view = readerView(byRows);
        ASSERT_GT(view.size(), 1200u);
        EXPECT_EQ(view, readerView(anew));

        const std::string second = tmp.file("second.db");
        // A second chart: three tiles of the first one's bytes, one in a
        // place of its own, and one over the first one's with other bytes.
        writeChart(second, { "create table t (z integer, x integer, y integer, tiledata blob)",
                             "attach '" + byRows + "' as first",
                             "insert into t select z, x, y, tiledata from first.charts where x < 3",
                             "insert into t values (14, 5000, 0, x'0102'), (14, 1199, 0, x'03')" });
        for (const std::string& path : { byRows, anew }) {
            QovMbtiles store(path, "charts", false, "z", "x", "y", "tiledata");
            store.putTile(15, 1, 1, "from the network");
            QovMbtiles part(second, "t", true, "z", "x", "y", "tiledata");
            EXPECT_EQ(1, part.ownerClash(store, "SECOND").tiles) << "the first chart's 14/1199/0";
            query(second, "delete from t where x = 1199");
            part.copyToOther(store, "SECOND");
            query(second, "insert into t values (14, 1199, 0, x'03')");
        }
        EXPECT_EQ("NULL", rows(anew, "select quote(owner) from charts where z = 15").front());
        EXPECT_EQ("1", query(anew, "select owner from charts where x = 1")) << "the same bytes stay the first chart's";
        EXPECT_EQ("2", query(anew, "select owner from charts where x = 5000"));
        EXPECT_EQ(readerView(byRows), readerView(anew));

        for (const std::string& path : { byRows, anew }) {
            QovMbtiles store(path, "charts", false, "z", "x", "y", "tiledata");
            store.deleteAllTiles();
            QovMbtiles part(file, c.table, true, c.z, c.x, c.y, c.data);
            part.copyToOther(store, "FIRST");
        }
        EXPECT_EQ(readerView(byRows), readerView(anew));
    }
}

// A store from outside with two rows at one position could never be opened
// to serve its chart (its unique index cannot be made): the check names the
// position, before any tile that does not decode.
TEST(TileStoreCheck, NamesAPositionHeldByMoreThanOneTile) {
    const std::string tile = util::gzipCompress(std::string(3000, '\x7f') + "scrambled");
    TempDir dir;
    const std::string path = dir.file("chart.db");
    writeStore(path, 5, [&](int) { return tile; });
    TileStoreLayout layout;
    layout.tableName = "tiles";
    EXPECT_EQ("", tileStoreProblem(path, layout));
    query(path, "insert into tiles select z, x, y, tiledata from tiles where x = 3");
    EXPECT_EQ("6", query(path, "select count(*) from tiles"));
    EXPECT_EQ("it holds more than one tile at 14/3/0", tileStoreProblem(path, layout));
    query(path, "insert into tiles values (14, 7, 0, x'0a0b0c')");
    EXPECT_EQ("it holds more than one tile at 14/3/0", tileStoreProblem(path, layout));
}

// SQLite's own check reads the file while the tiles are read: what it finds
// is the problem named, before what the tiles show (here a tile that is no
// tile, and then no table at all).
TEST(TileStoreCheck, SQLitesOwnFindingComesBeforeTheTiles) {
    TempDir dir;
    const std::string path = dir.file("chart.db");
    writeStore(path, 3000, [](int x) { return x == 2999 ? std::string("\x0a\x0b\x0c") : util::gzipCompress(std::string(3000, '\x7f')); });
    TileStoreLayout layout;
    layout.tableName = "tiles";
    EXPECT_EQ(0u, tileStoreProblem(path, layout).rfind("the tile 14/2999/0 ", 0));
    query(path, "insert into tiles values (null, 1, 1, x'0a0b0c')");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        sqlite3_exec(db, "pragma writable_schema = on; update sqlite_master set sql = 'CREATE TABLE tiles (z integer "
                         "not null, x integer, y integer, tiledata blob)' where name = 'tiles'",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    EXPECT_EQ("it fails the integrity check (NULL value in tiles.z)", tileStoreProblem(path, layout));
    layout.tableName = "missing";
    EXPECT_EQ("it fails the integrity check (NULL value in tiles.z)", tileStoreProblem(path, layout));
}

namespace {

// A second connection to a store that keeps the locks its statements took
// until it goes (an open transaction is rolled back then).
class LockHolder {
public:
    LockHolder(const std::string& path, const std::string& sql) {
        EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        char* error = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error)) << (error ? error : "");
        sqlite3_free(error);
    }
    ~LockHolder() { sqlite3_close(db); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    int exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

private:
    sqlite3* db = nullptr;
};

// The default file system of SQLite with a sleep that says so: the
// connections opened while it is in place wait for a lock through it, so
// a test learns that a connection is waiting.
class SleepWatch {
public:
    SleepWatch() {
        base = sqlite3_vfs_find(nullptr);
        own = *base;
        // (The file system's own data stays: its files are opened through it.)
        own.zName = "navgl-sleep-watch";
        current = this;
        own.xSleep = [](sqlite3_vfs*, int microseconds) {
            SleepWatch* self = current;
            {
                std::lock_guard<std::mutex> lock(self->mutex);
                ++self->sleeps;
            }
            self->slept.notify_all();
            return self->base->xSleep(self->base, microseconds);
        };
        EXPECT_EQ(SQLITE_OK, sqlite3_vfs_register(&own, 1));
    }
    ~SleepWatch() {
        sqlite3_vfs_unregister(&own);
        sqlite3_vfs_register(base, 1);
        current = nullptr;
    }
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;
    // Whether a connection began to wait within the time-out.
    bool waitForASleep(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        return slept.wait_for(lock, timeout, [this] { return sleeps > 0; });
    }

private:
    static inline SleepWatch* current = nullptr;
    sqlite3_vfs* base = nullptr;
    sqlite3_vfs own{};
    std::mutex mutex;
    std::condition_variable slept;
    int sleeps = 0;
};

} // namespace

// A store another connection holds: a lock that keeps readers out past the
// wait makes the store one in use, never a damaged one; locks that let
// readers in change nothing of what the check finds.
TEST(TileStoreCheck, AStoreLockedByAnotherConnectionIsInUseNotDamaged) {
    const std::string tile = util::gzipCompress(std::string(3000, '\x7f') + "scrambled");
    const std::string noTile("\x0a\x0b\x0c", 3);
    struct Case {
        const char* name;
        bool writeAheadLog;
        bool badTile; // the tile 14/2/0 is no tile
        const char* hold;
        std::string expected; // its beginning; empty: accepted
    };
    const Case cases[] = {
        { "a writer's exclusive transaction", false, false, "begin exclusive", kTileStoreInUse },
        { "a writer's exclusive transaction over a damaged tile", false, true, "begin exclusive", kTileStoreInUse },
        { "exclusive locking mode after a write", false, false, "pragma locking_mode = exclusive; pragma user_version = 1",
          kTileStoreInUse },
        { "exclusive locking mode on a write-ahead log", true, false,
          "pragma locking_mode = exclusive; pragma user_version = 1", kTileStoreInUse },
        { "a writer that has only reserved the store", false, false,
          "begin immediate; insert into tiles values (14, 99, 0, x'00')", "" },
        { "a reserving writer over a damaged tile", false, true, "begin immediate", "the tile 14/2/0 is not a vector tile" },
        { "an exclusive transaction beside a write-ahead log", true, false,
          "begin exclusive; insert into tiles values (14, 99, 0, x'00')", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("chart.db");
        writeStore(path, 5, [&](int x) { return c.badTile && x == 2 ? noTile : tile; });
        if (c.writeAheadLog) {
            EXPECT_EQ("wal", query(path, "pragma journal_mode = wal"));
        }
        TileStoreLayout layout;
        layout.tableName = "tiles";
        {
            LockHolder holder(path, c.hold);
            const std::string problem = tileStoreProblem(path, layout, std::chrono::milliseconds(50));
            if (c.expected.empty()) {
                EXPECT_EQ("", problem);
            } else {
                EXPECT_EQ(0u, problem.rfind(c.expected, 0)) << problem;
            }
        }
        // Let go of, the same store is what it was before.
        const std::string after = tileStoreProblem(path, layout, std::chrono::milliseconds(50));
        if (c.badTile) {
            EXPECT_EQ(0u, after.rfind("the tile 14/2/0 is not a vector tile", 0)) << after;
        } else {
            EXPECT_EQ("", after);
        }
    }
}

// The check waits for a lock that another connection lets go of while it
// waits, and then reads the store as if it had never been held.
TEST(TileStoreCheck, WaitsForALockLetGoOf) {
    const std::string tile = util::gzipCompress(std::string(3000, '\x7f') + "scrambled");
    const struct {
        const char* name;
        const char* letGo;
        std::string expected;
    } cases[] = {
        { "the writer commits", "commit", "it holds more than one tile at 14/3/0" },
        { "the writer rolls back", "rollback", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("chart.db");
        writeStore(path, 5, [&](int) { return tile; });
        TileStoreLayout layout;
        layout.tableName = "tiles";
        SleepWatch watch;
        LockHolder holder(path, "begin exclusive; insert into tiles values (14, 3, 0, x'00')");
        auto problem = std::async(std::launch::async, [&] { return tileStoreProblem(path, layout, std::chrono::minutes(5)); });
        EXPECT_TRUE(watch.waitForASleep(std::chrono::seconds(60)));
        EXPECT_EQ(SQLITE_OK, holder.exec(c.letGo));
        EXPECT_EQ(c.expected, problem.get());
    }
}
