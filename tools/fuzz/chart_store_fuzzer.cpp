// libFuzzer target over the chart stores, SQLite files that a damaged disk,
// another program or a chart server may have written:
//   0 an installed store (table "charts": z, x, y, tiledata) whose tiles the
//     map requests from it through the default file source, file only, with
//     its tiles stored plain or gzip
//   1 a downloaded chart part (table "chart_part": lvl, col, rw, payload)
//     copied, checked whole, into a store that holds a tile of another chart
//     or (bit 3) into a store without tiles, which is built anew (from the
//     part's file copied whole when the part is laid out as a store)
//   2 (bit 4 of byte 0) one tile: the rest of the input, inflated as the
//     whole check inflates a compressed tile and through zlib alone, with the
//     tile limit or (bit 5) a limit of 1000 bytes
//
// Input: byte 0: bit 0 the reader, bit 1 gzip-stored tiles for 0 and vector
// tiles for 1 (else images), bit 2 a unique index over the key columns of the
// input's table, bit 3 for 1 a store without tiles. Then rows, each four kind bytes (their remainder by 5: text,
// blob, integer, real, null; see sqlite_cells.hpp) and four cells, each a
// little-endian 16-bit length and that many bytes (fewer at the input's end).
//
// Besides the sanitizers it checks:
// - 0: every answer is data, no content, a redirect or an error with a
//   message; a gzip store answers at most a tile's bytes; a plain store
//   answers the tile at a position that one row alone holds with that row's
//   bytes;
// - 2: both give the same verdict, word for word, and the same size;
// - 1: a refused copy says why and leaves every row of the store as it was;
//   a copy that passes was of a part that passes the whole check, and leaves
//   the other chart's tile as it was and every tile of the part in the store,
//   the bytes of a position the part holds once being that row's; a store
//   built anew holds every row as a copy row by row into an empty store
//   writes it.

#include "engine/base/qov_sqlite_part.hpp"
#include "engine/storage/resource.hpp"
#include "engine/storage/response.hpp"
#include "engine/storage/tile_store.hpp"
#include "engine/util/compression.hpp"
#include "engine/util/vector_tile_reader.hpp"
#include "tools/fuzz/file_source.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/scratch.hpp"
#include "tools/fuzz/sqlite_cells.hpp"

#include <QCoreApplication>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using qovfuzz::fault;
using qovfuzz::scratch;

std::string pathOf(const char* name) { return qovfuzz::scratchPath(name); }

const char* const kStoreTable = "charts";
const char* const kPartTable = "chart_part";
const char* const kOtherChart = "K1";
// The other chart's tile in the store the parts are copied into.
const int kOtherZ = 13, kOtherX = 1, kOtherY = 1;
const std::string kOtherBytes = "other";

qovfuzz::OfflineFileSource& files() {
    static auto* s = new qovfuzz::OfflineFileSource();
    return *s;
}

struct Database {
    explicit Database(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            fault("cannot open", path);
        }
        // The target's own writes wait for no disk: the files read are the same.
        exec("PRAGMA synchronous = OFF");
    }
    ~Database() { sqlite3_close(db); }
    void exec(const std::string& sql) {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fault("cannot run", sql);
    }
    sqlite3* db = nullptr;
};

struct Statement {
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fault("cannot prepare", sql);
    }
    ~Statement() { sqlite3_finalize(stmt); }
    std::string bytes(int column) const {
        const void* b = sqlite3_column_blob(stmt, column);
        return b ? std::string(static_cast<const char*>(b), std::size_t(sqlite3_column_bytes(stmt, column)))
                 : std::string();
    }
    sqlite3_stmt* stmt = nullptr;
};

struct Cell {
    int kind;
    std::string bytes;
};
using Row = std::vector<Cell>;

std::vector<Row> rowsOf(const uint8_t* data, std::size_t size) {
    std::vector<Row> rows;
    std::size_t at = 0;
    while (at + 4 <= size && rows.size() < 64) {
        Row row;
        const uint8_t* kinds = data + at;
        at += 4;
        for (int c = 0; c < 4; ++c) {
            std::size_t length = 0;
            if (at + 2 <= size) length = std::size_t(data[at]) | std::size_t(data[at + 1]) << 8;
            at = std::min(size, at + 2);
            length = std::min(length, size - at);
            row.push_back({kinds[c] % 5, std::string(reinterpret_cast<const char*>(data) + at, length)});
            at += length;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The input's table, made at `path` with the given names; rows the schema
// refuses are left out.
void makeTable(const std::string& path, const char* table, const char* const columns[4], bool unique,
               const std::vector<Row>& rows) {
    Database d(path);
    const std::string t = table;
    d.exec("CREATE TABLE " + t + " (" + columns[0] + " integer, " + columns[1] + " integer, " + columns[2] +
           " integer, " + columns[3] + " blob)");
    if (unique) {
        d.exec("CREATE UNIQUE INDEX " + t + "_index ON " + t + " (" + columns[0] + ", " + columns[1] + ", " +
               columns[2] + ")");
    }
    // One transaction: a row refused undoes only its own insert.
    d.exec("BEGIN");
    {
        Statement insert(d.db, "INSERT INTO " + t + " VALUES (?1, ?2, ?3, ?4)");
        for (const Row& row : rows) {
            for (int c = 0; c < 4; ++c) qovfuzz::bindCell(insert.stmt, c + 1, row[std::size_t(c)].kind, row[std::size_t(c)].bytes);
            (void)sqlite3_step(insert.stmt);
            sqlite3_reset(insert.stmt);
            sqlite3_clear_bindings(insert.stmt);
        }
    }
    d.exec("COMMIT");
}

using Key = std::tuple<int64_t, int64_t, int64_t>;

// The tiles of a table: how many rows hold each position, and the bytes of
// the last. A lookup finds the rows whose three key cells are integers; a
// copy reads every row's key cells as 32-bit numbers (0 for a cell that is
// none), as `copyRows` does.
struct Tiles {
    std::map<Key, int> count;
    std::map<Key, std::string> bytes;
};

enum class KeysAs { Looked, Copied };

Tiles tilesOf(const std::string& path, const char* table, const char* const columns[4], KeysAs keys) {
    Database d(path);
    Statement select(d.db, std::string("SELECT ") + columns[0] + ", " + columns[1] + ", " + columns[2] + ", " +
                               columns[3] + ", typeof(" + columns[0] + ") || typeof(" + columns[1] + ") || typeof(" +
                               columns[2] + ") FROM " + table);
    Tiles tiles;
    while (sqlite3_step(select.stmt) == SQLITE_ROW) {
        Key key;
        if (keys == KeysAs::Copied) {
            key = Key{sqlite3_column_int(select.stmt, 0), sqlite3_column_int(select.stmt, 1),
                      sqlite3_column_int(select.stmt, 2)};
        } else {
            if (select.bytes(4) != "integerintegerinteger") continue;
            key = Key{sqlite3_column_int64(select.stmt, 0), sqlite3_column_int64(select.stmt, 1),
                      sqlite3_column_int64(select.stmt, 2)};
        }
        ++tiles.count[key];
        tiles.bytes[key] = select.bytes(3);
    }
    return tiles;
}

// Every row of a store as it stands, for comparing before and after.
std::vector<std::string> storeRows(const std::string& path) {
    Database d(path);
    Statement select(d.db, "SELECT quote(z) || ' ' || quote(x) || ' ' || quote(y) || ' ' || quote(tiledata) || ' ' || "
                           "quote(owner) FROM charts ORDER BY 1");
    std::vector<std::string> rows;
    while (sqlite3_step(select.stmt) == SQLITE_ROW) rows.push_back(select.bytes(0));
    return rows;
}

// The file source's store at the path closed, the files at the paths
// removed and `make` run while it is closed.
void whileStoresClosed(const std::vector<std::string>& paths, const std::function<void()>& make) {
    auto list = std::make_shared<navgl::DefaultFileSource::TileStoreList>();
    list->emplace_back(pathOf("charts.db"), kStoreTable);
    std::promise<void> done;
    files().source->releaseTileStores(list, [&] {
        for (const std::string& path : paths) {
            for (const char* suffix : {"", "-journal"}) std::remove((path + suffix).c_str());
        }
        make();
        done.set_value();
    });
    done.get_future().get();
}

navgl::Response answer(const navgl::Resource& resource) { return qovfuzz::answerOf(*files().source, resource); }

const char* const kStoreColumns[4] = {"z", "x", "y", "tiledata"};
const char* const kPartColumns[4] = {"lvl", "col", "rw", "payload"};

void installedStore(const std::vector<Row>& rows, bool gzip, bool unique) {
    const std::string path = pathOf("charts.db");
    whileStoresClosed({path}, [&] { makeTable(path, kStoreTable, kStoreColumns, unique, rows); });
    const Tiles tiles = tilesOf(path, kStoreTable, kStoreColumns, KeysAs::Looked);
    auto cache = std::make_shared<navgl::CacheType::QovSqliteCache>(
        navgl::CacheType::QovSqliteCache{path, kStoreTable, gzip});
    const navgl::TileCacheOptions options(pathOf("charts"), gzip ? ".pbf" : ".png", navgl::TileCacheOptions::FileOnly,
                                          0, nullptr, cache);
    int asked = 0;
    // A store that will not open, or that SQLite cannot read part-way, is
    // told once by the file source (which lives across runs), by the first
    // tile's error; the tiles after it, in this run or a later one, are
    // missing (an error of no text).
    static bool storeFailureTold = false;
    for (const auto& [key, count] : tiles.count) {
        const auto [z, x, y] = key;
        // Positions a map can ask for.
        if (z < 0 || z > 22 || x < 0 || y < 0 || x >= (int64_t(1) << z) || y >= (int64_t(1) << z)) continue;
        if (++asked > 8) break;
        const navgl::Response r =
            answer(navgl::Resource::tile("http://charts.example.test/{z}/{x}/{y}.pbf", 1, int32_t(x), int32_t(y),
                                         int8_t(z), navgl::Resource::TileScheme::XYZ, navgl::Resource::All, options));
        if (r.error && r.error->message.empty() &&
            !(storeFailureTold && r.error->reason == navgl::Response::Error::Reason::NotFoundInFileOnlyMode))
            fault("a store's tile answered an error without a message");
        if (r.error && r.error->message.rfind("Tile store ", 0) == 0) storeFailureTold = true;
        if (!r.error && !r.data && !r.noContent && !r.tileRedirect) fault("a store's tile answered nothing");
        if (!r.data) continue;
        if (gzip && r.data->size() > navgl::vtile::maxTileBytes) fault("a store's tile answered beyond the tile limit");
        if (!gzip && count == 1 && *r.data != tiles.bytes.at(key)) fault("a plain store's tile answered other bytes");
    }
}

void copiedPart(const std::vector<Row>& rows, bool vectorTiles, bool unique, bool intoEmpty) {
    const std::string store = pathOf("charts.db"), part = pathOf("part.db");
    whileStoresClosed({store, part}, [&] {
        makeTable(part, kPartTable, kPartColumns, unique, rows);
        Database d(store);
        if (intoEmpty) {
            d.exec("CREATE TABLE charts (z integer, x integer, y integer, tiledata blob)");
            d.exec("CREATE UNIQUE INDEX charts_index ON charts (z, x, y)");
            return;
        }
        d.exec("CREATE TABLE charts (z integer, x integer, y integer, tiledata blob, owner integer)");
        d.exec("CREATE UNIQUE INDEX charts_index ON charts (z, x, y)");
        d.exec("CREATE TABLE charts_charts (id integer primary key, chart text not null unique)");
        d.exec(std::string("INSERT INTO charts_charts VALUES (1, '") + kOtherChart + "')");
        d.exec("INSERT INTO charts VALUES (" + std::to_string(kOtherZ) + ", " + std::to_string(kOtherX) + ", " +
               std::to_string(kOtherY) + ", '" + kOtherBytes + "', 1)");
    });
    const std::vector<std::string> before = intoEmpty ? std::vector<std::string>() : storeRows(store);

    navglh::QovSqlitePart p;
    p.fromDbPath = part;
    p.fromTableName = kPartTable;
    p.zColumn = kPartColumns[0];
    p.xColumn = kPartColumns[1];
    p.yColumn = kPartColumns[2];
    p.dataColumn = kPartColumns[3];
    p.toDbPath = store;
    p.toTableName = kStoreTable;
    p.chart = "K2";
    p.name = "part.db";
    p.checkWhole = true;
    p.vectorTiles = vectorTiles;
    auto list = std::make_shared<navglh::QovSqlitePartList>();
    list->push_back(std::make_shared<navglh::QovSqlitePart>(p));
    std::promise<std::pair<bool, std::string>> done;
    files().source->copyQovSqliteParts(list, [&](bool ok, std::string error) { done.set_value({ok, error}); });
    const auto [ok, error] = done.get_future().get();

    // Read while the file source holds the store open: its copy has ended.
    if (!ok) {
        if (error.empty()) fault("a refused copy says nothing");
        if (intoEmpty) {
            Database d(store);
            Statement count(d.db, "SELECT count(*) FROM charts");
            if (sqlite3_step(count.stmt) != SQLITE_ROW || sqlite3_column_int(count.stmt, 0) != 0) {
                fault("a refused copy left tiles in a store that held none");
            }
        } else if (storeRows(store) != before) {
            fault("a refused copy changed the store");
        }
        return;
    }
    if (intoEmpty) {
        const std::string reference = pathOf("reference.db");
        std::remove(reference.c_str());
        {
            navgl::QovMbtiles built(reference, kStoreTable, false, "z", "x", "y", "tiledata");
            navgl::QovMbtiles from(part, kPartTable, true, kPartColumns[0], kPartColumns[1], kPartColumns[2],
                                   kPartColumns[3]);
            from.copyToOther(built, p.chart);
        }
        if (storeRows(store) != storeRows(reference)) fault("a store built anew differs from a copy row by row");
    }
    const std::string problem = navgl::tileStoreProblem(part, navgl::partLayout(p));
    if (!problem.empty()) fault("a part that fails the whole check was copied:", problem);
    const Tiles copied = tilesOf(part, kPartTable, kPartColumns, KeysAs::Copied);
    const Tiles held = tilesOf(store, kStoreTable, kStoreColumns, KeysAs::Looked);
    const Key other{kOtherZ, kOtherX, kOtherY};
    if (!intoEmpty && (!held.bytes.count(other) || held.bytes.at(other) != kOtherBytes)) {
        fault("a copy changed another chart's tile");
    }
    for (const auto& [key, count] : copied.count) {
        if (!held.bytes.count(key)) fault("a copied tile is missing from the store");
        if ((intoEmpty || key != other) && count == 1 && held.bytes.at(key) != copied.bytes.at(key)) {
            fault("a copied tile holds other bytes in the store");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 16) {
        const std::string_view tile(reinterpret_cast<const char*>(data + 1), size - 1);
        const std::size_t limit = (data[0] & 32) ? 1000 : navgl::vtile::maxTileBytes;
        std::size_t inflated = 0, throughZlib = 0;
        const std::string problem = navgl::util::gzipProblem(tile, limit, inflated);
        const std::string zlibProblem = navgl::util::gzipProblemThroughZlib(tile, limit, throughZlib);
        if (problem != zlibProblem || inflated != throughZlib) {
            fault("the check's inflating says", "\"" + problem + "\" (" + std::to_string(inflated) +
                  " bytes), zlib \"" + zlibProblem + "\" (" + std::to_string(throughZlib) + " bytes)");
        }
        return 0;
    }
    qovfuzz::coreApplicationWithQuietOutput("chart_store_fuzzer");
    // Refused stores are told on standard error.
    const qovfuzz::QuietStderr quiet;
    const std::vector<Row> rows = rowsOf(data + 1, size - 1);
    const bool flag = (data[0] & 2) != 0, unique = (data[0] & 4) != 0;
    if ((data[0] & 1) == 0) {
        installedStore(rows, flag, unique);
    } else {
        copiedPart(rows, flag, unique, (data[0] & 8) != 0);
    }
    return 0;
}
