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
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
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

// Why a query of the table could not be made: another connection's lock, or
// the table itself.
std::string tableUnreadable(sqlite3* db, const TileStoreLayout& layout) {
    return heldByAnother(db) ? std::string(kTileStoreInUse) : "its table " + layout.tableName + " cannot be read";
}

// What the table of a store that SQLite opened shows: whether it is there
// with the four columns.
std::string tableProblem(sqlite3* db, const TileStoreLayout& layout) {
    Query q;
    const std::string sql = "PRAGMA table_info(\"" + layout.tableName + "\")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q.stmt, nullptr) != SQLITE_OK) {
        return tableUnreadable(db, layout);
    }
    std::set<std::string> columns;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) columns.insert(text(q.stmt, 1));
    if (rc != SQLITE_DONE && heldByAnother(db)) return kTileStoreInUse;
    if (columns.empty()) return "it holds no table " + layout.tableName;
    for (const std::string* name : {&layout.zColumn, &layout.xColumn, &layout.yColumn, &layout.dataColumn}) {
        if (!columns.count(*name)) return "its table " + layout.tableName + " has no column " + *name;
    }
    return {};
}

// A position held twice: the store that serves the chart keeps one tile a
// position (a unique index), so a second row at the same position cannot go
// in.
std::string duplicateProblem(sqlite3* db, const TileStoreLayout& layout) {
    Query q;
    const std::string position = "\"" + layout.zColumn + "\", \"" + layout.xColumn + "\", \"" + layout.yColumn + "\"";
    const std::string sql = "SELECT " + position + " FROM \"" + layout.tableName + "\" GROUP BY " + position +
                            " HAVING count(*) > 1 LIMIT 1";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q.stmt, nullptr) != SQLITE_OK) {
        return tableUnreadable(db, layout);
    }
    const int rc = sqlite3_step(q.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && heldByAnother(db)) return kTileStoreInUse;
    if (rc == SQLITE_ROW) {
        return "it holds more than one tile at " + std::to_string(sqlite3_column_int64(q.stmt, 0)) + "/" +
               std::to_string(sqlite3_column_int64(q.stmt, 1)) + "/" + std::to_string(sqlite3_column_int64(q.stmt, 2));
    }
    return {};
}

// The rows of a table from the first rowid to the last, both included.
struct RowRange {
    int64_t first = 0;
    int64_t last = 0;
};

// The first and last rowid of a table whose rows a rowid names (a plain
// table, none of whose columns takes one of the rowid's names), or none.
std::optional<RowRange> rowidSpan(sqlite3* db, const TileStoreLayout& layout) {
    // The number a query of the table's name gives, or none.
    const auto numberOf = [db, &layout](const char* sql) -> std::optional<int> {
        Query q;
        if (sqlite3_prepare_v2(db, sql, -1, &q.stmt, nullptr) != SQLITE_OK ||
            sqlite3_bind_text(q.stmt, 1, layout.tableName.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_step(q.stmt) != SQLITE_ROW) {
            return std::nullopt;
        }
        return sqlite3_column_int(q.stmt, 0);
    };
    if (numberOf("SELECT type = 'table' AND wr = 0 FROM pragma_table_list(?1)") != 1 ||
        numberOf("SELECT count(*) FROM pragma_table_xinfo(?1) "
                 "WHERE lower(name) IN ('rowid', '_rowid_', 'oid')") != 0) {
        return std::nullopt;
    }
    Query q;
    const std::string sql = "SELECT min(rowid), max(rowid) FROM \"" + layout.tableName + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q.stmt, nullptr) != SQLITE_OK || sqlite3_step(q.stmt) != SQLITE_ROW ||
        sqlite3_column_type(q.stmt, 0) != SQLITE_INTEGER || sqlite3_column_type(q.stmt, 1) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return RowRange{ sqlite3_column_int64(q.stmt, 0), sqlite3_column_int64(q.stmt, 1) };
}

// Every tile of the table, or of its rows in `rows`, read in the table's
// order and checked on `helperCount` threads beside the reader; `tiles`
// counts the rows read.
std::string tilesProblem(sqlite3* db, const TileStoreLayout& layout, const std::optional<RowRange>& rows,
                         unsigned helperCount, int64_t& tiles) {
    Query q;
    const std::string sql = "SELECT \"" + layout.zColumn + "\", \"" + layout.xColumn + "\", \"" + layout.yColumn +
                            "\", \"" + layout.dataColumn + "\" FROM \"" + layout.tableName + "\"" +
                            (rows ? " WHERE rowid BETWEEN ?1 AND ?2" : "");
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q.stmt, nullptr) != SQLITE_OK ||
        (rows && (sqlite3_bind_int64(q.stmt, 1, rows->first) != SQLITE_OK ||
                  sqlite3_bind_int64(q.stmt, 2, rows->last) != SQLITE_OK))) {
        return tableUnreadable(db, layout);
    }
    // Tiles are read in batches; while the helpers check one batch, the
    // next is read into the other. The first tile of a batch (in the order
    // read) with a problem is the one named, as when they are checked one by
    // one, and every batch before it has passed. A batch keeps its tiles'
    // bytes end to end in one buffer of about a megabyte, used again batch
    // after batch: copied tile by tile into buffers of their own, the bytes
    // cost the reader, which every helper waits for, twice the time SQLite
    // takes to read them.
    struct Tile {
        int64_t z = 0, x = 0, y = 0;
        std::size_t offset = 0, size = 0;
    };
    struct Batch {
        std::string bytes;
        std::vector<Tile> tiles;
        std::vector<std::optional<std::string>> problems;
        std::atomic<std::size_t> next{ 0 };
    };
    constexpr std::size_t batchBytes = std::size_t(1) << 20;
    constexpr std::size_t batchTiles = 4096;
    Batch batches[2];
    for (Batch& batch : batches) {
        batch.bytes.reserve(batchBytes);
        batch.tiles.reserve(batchTiles);
    }
    const auto checkSome = [&layout](Batch& batch) noexcept {
        for (std::size_t i = batch.next++; i < batch.tiles.size(); i = batch.next++) {
            const Tile& tile = batch.tiles[i];
            try {
                batch.problems[i] = storage::tileBytesProblem(
                    std::string_view(batch.bytes.data() + tile.offset, tile.size), layout.vectorTiles);
            } catch (const std::exception& e) {
                batch.problems[i] = std::string("could not be checked: ") + e.what();
            }
        }
    };
    // The helpers are made once for the whole read, at the first batch; each
    // batch handed over wakes them all, and the reader waits for the last of
    // them before it looks at the batch's problems or fills it again.
    struct Helpers {
        std::mutex mutex;
        std::condition_variable handedOver;
        std::condition_variable done;
        Batch* batch = nullptr;
        unsigned round = 0;
        unsigned busy = 0;
        bool stop = false;
        std::vector<std::thread> threads;
        ~Helpers() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            handedOver.notify_all();
            for (auto& thread : threads) thread.join();
        }
    } helpers;
    const auto help = [&helpers, &checkSome]() noexcept {
        unsigned seen = 0;
        for (;;) {
            Batch* batch = nullptr;
            {
                std::unique_lock<std::mutex> lock(helpers.mutex);
                helpers.handedOver.wait(lock, [&] { return helpers.stop || helpers.round != seen; });
                if (helpers.stop) return;
                seen = helpers.round;
                batch = helpers.batch;
            }
            checkSome(*batch);
            std::lock_guard<std::mutex> lock(helpers.mutex);
            if (--helpers.busy == 0) helpers.done.notify_one();
        }
    };
    Batch* checking = nullptr;
    const auto finish = [&]() -> std::string {
        {
            std::unique_lock<std::mutex> lock(helpers.mutex);
            helpers.done.wait(lock, [&] { return helpers.busy == 0; });
        }
        if (!checking) return {};
        const Batch& batch = *checking;
        checking = nullptr;
        for (std::size_t i = 0; i < batch.tiles.size(); ++i) {
            if (batch.problems[i]) {
                const Tile& tile = batch.tiles[i];
                return "the tile " + std::to_string(tile.z) + "/" + std::to_string(tile.x) + "/" +
                       std::to_string(tile.y) + " " + *batch.problems[i];
            }
        }
        return {};
    };
    bool helpersMade = false;
    const auto handOver = [&](Batch& batch) {
        batch.problems.assign(batch.tiles.size(), std::nullopt);
        batch.next = 0;
        checking = &batch;
        if (!helpersMade) {
            // Made at the first batch, as many as it has work for (a small
            // store has one batch).
            helpersMade = true;
            const auto wanted = unsigned(std::min<std::size_t>(helperCount, (batch.tiles.size() + 7) / 8));
            try {
                for (unsigned t = 0; t < wanted; ++t) helpers.threads.emplace_back(help);
            } catch (const std::system_error&) {
                // Fewer threads than asked for: the reader's thread checks what is left.
            }
        }
        if (helpers.threads.empty()) {
            checkSome(batch);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(helpers.mutex);
            helpers.batch = &batch;
            helpers.busy = unsigned(helpers.threads.size());
            ++helpers.round;
        }
        helpers.handedOver.notify_all();
    };
    Batch* filling = &batches[0];
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(q.stmt, 3));
        const std::size_t size = data ? static_cast<std::size_t>(sqlite3_column_bytes(q.stmt, 3)) : 0u;
        Tile tile;
        tile.z = sqlite3_column_int64(q.stmt, 0);
        tile.x = sqlite3_column_int64(q.stmt, 1);
        tile.y = sqlite3_column_int64(q.stmt, 2);
        tile.offset = filling->bytes.size();
        tile.size = size;
        if (size > 0) filling->bytes.append(data, size);
        filling->tiles.push_back(tile);
        ++tiles;
        if (filling->tiles.size() == batchTiles || filling->bytes.size() >= batchBytes) {
            if (auto problem = finish(); !problem.empty()) return problem;
            handOver(*filling);
            filling = filling == &batches[0] ? &batches[1] : &batches[0];
            filling->tiles.clear();
            filling->bytes.clear();
        }
    }
    if (auto problem = finish(); !problem.empty()) return problem;
    handOver(*filling);
    if (auto problem = finish(); !problem.empty()) return problem;
    if (rc != SQLITE_DONE) return heldByAnother(db) ? kTileStoreInUse : "its tiles cannot be read to the end";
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
    // Every connection waits for a lock another connection holds (a writer's
    // transaction) before it gives up on the store as one in use.
    const int waitMs = int(std::clamp<std::chrono::milliseconds::rep>(lockWait.count(), 0, 0x7fffffff));
    sqlite3_busy_timeout(c.db, waitMs);
    // SQLite's own check reads every page, and so does the reading of the
    // tiles; the search for a position held twice reads the table's index.
    // The three run side by side, each on a connection of its own, and the
    // problem said is the first of: what SQLite's check finds, the table's,
    // a position held twice, a tile's.
    const auto ownConnection = [&path, waitMs](Connection& own) {
        if (sqlite3_open_v2(path.c_str(), &own.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return false;
        sqlite3_busy_timeout(own.db, waitMs);
        return true;
    };
    const auto quickCheck = [&ownConnection]() -> std::string {
        Connection own;
        Query q;
        if (!ownConnection(own)) return "it is not an SQLite database";
        if (sqlite3_prepare_v2(own.db, "PRAGMA quick_check", -1, &q.stmt, nullptr) != SQLITE_OK ||
            sqlite3_step(q.stmt) != SQLITE_ROW) {
            if (heldByAnother(own.db)) return kTileStoreInUse;
            return "it is not an SQLite database";
        }
        if (text(q.stmt, 0) != "ok") return "it fails the integrity check (" + text(q.stmt, 0) + ")";
        return {};
    };
    const auto positionsCheck = [&ownConnection, &layout]() -> std::string {
        Connection own;
        if (!ownConnection(own)) return "it does not open as an SQLite database";
        return duplicateProblem(own.db, layout);
    };
    // (The asynchronous checks are waited for however this ends.)
    std::future<std::string> quick = util::runBeside(quickCheck);
    std::future<std::string> positions = util::runBeside(positionsCheck);
    const std::string table = tableProblem(c.db, layout);
    std::string tiles;
    if (table.empty()) {
        // Where the rows can be split by rowid, two readers each read half
        // of them, the later half on a connection of its own: the reading
        // is what the checking waits for. The earlier half's problem comes
        // first, as the table's order has it.
        const unsigned helpers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
        const std::optional<RowRange> span = rowidSpan(c.db, layout);
        int64_t count = 0;
        if (span && span->last > span->first) {
            // (Rowids may span the whole 64-bit range: the halving does not overflow.)
            const int64_t middle =
                span->first + int64_t((uint64_t(span->last) - uint64_t(span->first)) / 2);
            int64_t laterCount = 0;
            std::future<std::string> later = util::runBeside([&]() -> std::string {
                Connection own;
                if (!ownConnection(own)) return "it does not open as an SQLite database";
                return tilesProblem(own.db, layout, RowRange{ middle + 1, span->last }, helpers / 2, laterCount);
            });
            tiles = tilesProblem(c.db, layout, RowRange{ span->first, middle }, helpers - helpers / 2, count);
            const std::string laterProblem = later.get();
            if (tiles.empty()) tiles = laterProblem;
            count += laterCount;
        } else {
            tiles = tilesProblem(c.db, layout, std::nullopt, helpers, count);
        }
        if (tiles.empty() && count == 0) tiles = "it holds no tiles";
    }
    const std::string found = quick.get();
    const std::string twice = positions.get();
    if (!found.empty()) return found;
    if (!table.empty()) return table;
    if (!twice.empty()) return twice;
    return tiles;
}

} // namespace navgl
