// Checking a tile store that came from outside before any of it is used.

#include "engine/base/qov_sqlite_part.hpp"
#include "engine/storage/default_file_source_impl.hpp"
#include "engine/storage/tile_store.hpp"
#include "engine/util/beside.hpp"
#include "engine/util/compression.hpp"
#include "engine/util/vector_tile_reader.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace navgl {

namespace {

// Closes the connection however the check ends.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

struct Query {
    sqlite3_stmt* stmt = nullptr;
    ~Query() { sqlite3_finalize(stmt); }
};

std::string text(sqlite3_stmt* stmt, int column) {
    const unsigned char* t = sqlite3_column_text(stmt, column);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}

// Whether the last call on the connection failed because another
// connection holds a lock on the file (past the busy wait).
bool heldByAnother(sqlite3* db) {
    const int code = sqlite3_errcode(db) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool isCompressed(std::string_view bytes) {
    if (bytes.size() < 2) return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    return (b0 == 0x1f && b1 == 0x8b) || (b0 == 0x78 && (b0 * 256 + b1) % 31 == 0);
}

bool looksLikeImage(std::string_view bytes) {
    return bytes.rfind("\x89PNG", 0) == 0 || bytes.rfind("\xff\xd8\xff", 0) == 0 ||
           (bytes.rfind("RIFF", 0) == 0 && bytes.size() > 12 && bytes.compare(8, 4, "WEBP") == 0);
}

} // namespace

namespace storage {

// Stored chart tiles may be scrambled with the chart style's key, which the
// store does not know: a compressed tile must then be one whole gzip or zlib
// stream (its check sum holds) that inflates to something, and plain or
// unscrambled tiles must read whole. A compressed tile is only inflated,
// never kept or read: whatever its bytes hold once inflated, it may be
// scrambled, so reading them could refuse nothing. A store holds tens of
// thousands of them.
std::optional<std::string> tileBytesProblem(std::string_view bytes, bool vector) {
    if (bytes.empty()) return std::string("is empty");
    if (vector) {
        if (isCompressed(bytes)) {
            std::size_t inflated = 0;
            const std::string problem = util::gzipProblem(bytes, vtile::maxTileBytes, inflated);
            if (!problem.empty()) return "is not a whole compressed tile: " + problem;
            if (inflated == 0) return std::string("inflates to nothing");
            return std::nullopt;
        }
        const std::string tile(bytes);
        try {
            if (vtile::readLayerTable(tile).empty()) return std::string("holds no layer");
        } catch (const std::exception& e) {
            return std::string("is not a vector tile: ") + e.what();
        }
        return storage::tileProblem(tile, true);
    }
    if (!looksLikeImage(bytes)) return std::nullopt; // scrambled, or a codec's own format
    if (auto problem = storage::tileProblem(std::string(bytes), false)) return "does not decode: " + *problem;
    return std::nullopt;
}

} // namespace storage

TileStoreLayout partLayout(const navglh::QovSqlitePart& part) {
    TileStoreLayout layout;
    layout.tableName = part.fromTableName;
    layout.zColumn = part.zColumn;
    layout.xColumn = part.xColumn;
    layout.yColumn = part.yColumn;
    layout.dataColumn = part.dataColumn;
    layout.vectorTiles = part.vectorTiles;
    return layout;
}

namespace {

// What the tiles of a store that SQLite opened show: its table and columns,
// a position held twice, and every tile, read in the table's order.
std::string tilesProblem(sqlite3* db, const TileStoreLayout& layout) {
    {
        Query q;
        const std::string sql = "PRAGMA table_info(\"" + layout.tableName + "\")";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q.stmt, nullptr) != SQLITE_OK) {
            if (heldByAnother(db)) return kTileStoreInUse;
            return "its table " + layout.tableName + " cannot be read";
        }
        std::set<std::string> columns;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) columns.insert(text(q.stmt, 1));
        if (rc != SQLITE_DONE && heldByAnother(db)) return kTileStoreInUse;
        if (columns.empty()) return "it holds no table " + layout.tableName;
        for (const std::string* name : {&layout.zColumn, &layout.xColumn, &layout.yColumn, &layout.dataColumn}) {
            if (!columns.count(*name)) return "its table " + layout.tableName + " has no column " + *name;
        }
    }
    {
        // The store that serves the chart keeps one tile a position (a
        // unique index): a second row at the same position cannot go in.
        Query q;
        const std::string position = "\"" + layout.zColumn + "\", \"" + layout.xColumn + "\", \"" + layout.yColumn + "\"";
        const std::string sql = "SELECT " + position + " FROM \"" + layout.tableName + "\" GROUP BY " + position +
                                " HAVING count(*) > 1 LIMIT 1";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q.stmt, nullptr) != SQLITE_OK) {
            if (heldByAnother(db)) return kTileStoreInUse;
            return "its table " + layout.tableName + " cannot be read";
        }
        const int rc = sqlite3_step(q.stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE && heldByAnother(db)) return kTileStoreInUse;
        if (rc == SQLITE_ROW) {
            return "it holds more than one tile at " + std::to_string(sqlite3_column_int64(q.stmt, 0)) + "/" +
                   std::to_string(sqlite3_column_int64(q.stmt, 1)) + "/" + std::to_string(sqlite3_column_int64(q.stmt, 2));
        }
    }
    Query q;
    const std::string sql = "SELECT \"" + layout.zColumn + "\", \"" + layout.xColumn + "\", \"" + layout.yColumn +
                            "\", \"" + layout.dataColumn + "\" FROM \"" + layout.tableName + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q.stmt, nullptr) != SQLITE_OK) {
        if (heldByAnother(db)) return kTileStoreInUse;
        return "its table " + layout.tableName + " cannot be read";
    }
    // Tiles are read in batches; while the helpers check one batch, the
    // next is read into the other. The first tile of a batch (in the order
    // read) with a problem is the one named, as when they are checked one by
    // one, and every batch before it has passed.
    struct Tile {
        int64_t z = 0, x = 0, y = 0;
        std::string bytes;
    };
    struct Batch {
        // The slots and their strings are used again batch after batch.
        std::vector<Tile> tiles = std::vector<Tile>(4096);
        std::size_t count = 0;
        std::vector<std::optional<std::string>> problems;
        std::atomic<std::size_t> next{ 0 };
    };
    Batch batches[2];
    const unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    const auto checkSome = [&layout](Batch& batch) noexcept {
        for (std::size_t i = batch.next++; i < batch.count; i = batch.next++) {
            try {
                batch.problems[i] = storage::tileBytesProblem(batch.tiles[i].bytes, layout.vectorTiles);
            } catch (const std::exception& e) {
                batch.problems[i] = std::string("could not be checked: ") + e.what();
            }
        }
    };
    // The helpers checking the batch handed over last, and that batch.
    std::vector<std::thread> helpers;
    struct JoinAll {
        std::vector<std::thread>& helpers;
        ~JoinAll() {
            for (auto& helper : helpers) {
                if (helper.joinable()) helper.join();
            }
        }
    } joinAll{ helpers };
    Batch* checking = nullptr;
    const auto finish = [&]() -> std::string {
        for (auto& helper : helpers) helper.join();
        helpers.clear();
        if (!checking) return {};
        Batch& batch = *checking;
        checking = nullptr;
        for (std::size_t i = 0; i < batch.count; ++i) {
            if (batch.problems[i]) {
                return "the tile " + std::to_string(batch.tiles[i].z) + "/" + std::to_string(batch.tiles[i].x) +
                       "/" + std::to_string(batch.tiles[i].y) + " " + *batch.problems[i];
            }
        }
        return {};
    };
    const auto handOver = [&](Batch& batch) {
        batch.problems.assign(batch.count, std::nullopt);
        batch.next = 0;
        checking = &batch;
        const unsigned wanted = unsigned(std::min<std::size_t>(threads, (batch.count + 7) / 8));
        try {
            for (unsigned t = 0; t < wanted; ++t) helpers.emplace_back(checkSome, std::ref(batch));
        } catch (const std::system_error&) {
            // Fewer threads than asked for: the reader's thread checks what is left.
        }
        if (helpers.empty()) checkSome(batch);
    };
    constexpr std::size_t batchBytes = std::size_t(16) << 20;
    Batch* filling = &batches[0];
    std::size_t held = 0;
    int64_t tiles = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(q.stmt, 3));
        const std::size_t size = data ? static_cast<std::size_t>(sqlite3_column_bytes(q.stmt, 3)) : 0u;
        Tile& tile = filling->tiles[filling->count++];
        tile.z = sqlite3_column_int64(q.stmt, 0);
        tile.x = sqlite3_column_int64(q.stmt, 1);
        tile.y = sqlite3_column_int64(q.stmt, 2);
        tile.bytes.assign(data ? data : "", size);
        held += size;
        ++tiles;
        if (filling->count == filling->tiles.size() || held >= batchBytes) {
            if (auto problem = finish(); !problem.empty()) return problem;
            handOver(*filling);
            filling = filling == &batches[0] ? &batches[1] : &batches[0];
            filling->count = 0;
            held = 0;
        }
    }
    if (auto problem = finish(); !problem.empty()) return problem;
    handOver(*filling);
    if (auto problem = finish(); !problem.empty()) return problem;
    if (rc != SQLITE_DONE) return heldByAnother(db) ? kTileStoreInUse : "its tiles cannot be read to the end";
    if (tiles == 0) return "it holds no tiles";
    return {};
}

} // namespace

std::string tileStoreProblem(const std::string& path, const TileStoreLayout& layout,
                             std::chrono::milliseconds lockWait) {
    for (const std::string* name : {&layout.tableName, &layout.zColumn, &layout.xColumn, &layout.yColumn,
                                    &layout.dataColumn}) {
        if (!isPlainSqlIdentifier(*name)) return "the table or column name " + *name + " is not a plain identifier";
    }
    Connection c;
    if (sqlite3_open_v2(path.c_str(), &c.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return "it does not open as an SQLite database";
    }
    // Both connections wait for a lock another connection holds (a writer's
    // transaction) before they give up on the store as one in use.
    const int waitMs = int(std::clamp<std::chrono::milliseconds::rep>(lockWait.count(), 0, 0x7fffffff));
    sqlite3_busy_timeout(c.db, waitMs);
    // SQLite's own check reads every page, and so does the reading of the
    // tiles: the two run side by side, and what SQLite's check finds is the
    // problem said, before anything the tiles show.
    const auto quickCheck = [&path, waitMs]() -> std::string {
        Connection own;
        Query q;
        if (sqlite3_open_v2(path.c_str(), &own.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            return "it is not an SQLite database";
        }
        sqlite3_busy_timeout(own.db, waitMs);
        if (sqlite3_prepare_v2(own.db, "PRAGMA quick_check", -1, &q.stmt, nullptr) != SQLITE_OK ||
            sqlite3_step(q.stmt) != SQLITE_ROW) {
            if (heldByAnother(own.db)) return kTileStoreInUse;
            return "it is not an SQLite database";
        }
        if (text(q.stmt, 0) != "ok") return "it fails the integrity check (" + text(q.stmt, 0) + ")";
        return {};
    };
    std::future<std::string> quick = util::runBeside(quickCheck);
    // (An asynchronous check is waited for however this ends.)
    const std::string tiles = tilesProblem(c.db, layout);
    const std::string found = quick.get();
    return found.empty() ? tiles : found;
}

} // namespace navgl
