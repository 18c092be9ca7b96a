// Checking a tile store that came from outside before any of it is used.

#include "engine/storage/default_file_source_impl.hpp"
#include "engine/storage/tile_store.hpp"
#include "engine/util/compression.hpp"
#include "engine/util/vector_tile_reader.hpp"

#include <sqlite3.h>

#include <set>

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

bool isCompressed(const std::string& bytes) {
    if (bytes.size() < 2) return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    return (b0 == 0x1f && b1 == 0x8b) || (b0 == 0x78 && (b0 * 256 + b1) % 31 == 0);
}

} // namespace

std::string tileStoreProblem(const std::string& path, const TileStoreLayout& layout) {
    for (const std::string* name : {&layout.tableName, &layout.zColumn, &layout.xColumn, &layout.yColumn,
                                    &layout.dataColumn}) {
        if (!isPlainSqlIdentifier(*name)) return "the table or column name " + *name + " is not a plain identifier";
    }
    Connection c;
    if (sqlite3_open_v2(path.c_str(), &c.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return "it does not open as an SQLite database";
    }
    {
        Query q;
        if (sqlite3_prepare_v2(c.db, "PRAGMA quick_check", -1, &q.stmt, nullptr) != SQLITE_OK ||
            sqlite3_step(q.stmt) != SQLITE_ROW) {
            return "it is not an SQLite database";
        }
        if (text(q.stmt, 0) != "ok") return "it fails the integrity check (" + text(q.stmt, 0) + ")";
    }
    {
        Query q;
        const std::string sql = "PRAGMA table_info(\"" + layout.tableName + "\")";
        if (sqlite3_prepare_v2(c.db, sql.c_str(), -1, &q.stmt, nullptr) != SQLITE_OK) {
            return "its table " + layout.tableName + " cannot be read";
        }
        std::set<std::string> columns;
        while (sqlite3_step(q.stmt) == SQLITE_ROW) columns.insert(text(q.stmt, 1));
        if (columns.empty()) return "it holds no table " + layout.tableName;
        for (const std::string* name : {&layout.zColumn, &layout.xColumn, &layout.yColumn, &layout.dataColumn}) {
            if (!columns.count(*name)) return "its table " + layout.tableName + " has no column " + *name;
        }
    }
    Query q;
    const std::string sql = "SELECT \"" + layout.zColumn + "\", \"" + layout.xColumn + "\", \"" + layout.yColumn +
                            "\", \"" + layout.dataColumn + "\" FROM \"" + layout.tableName + "\"";
    if (sqlite3_prepare_v2(c.db, sql.c_str(), -1, &q.stmt, nullptr) != SQLITE_OK) {
        return "its table " + layout.tableName + " cannot be read";
    }
    int64_t tiles = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(q.stmt, 3));
        std::string bytes(data ? data : "", data ? static_cast<std::size_t>(sqlite3_column_bytes(q.stmt, 3)) : 0u);
        const std::string where = "the tile " + std::to_string(sqlite3_column_int64(q.stmt, 0)) + "/" +
                                  std::to_string(sqlite3_column_int64(q.stmt, 1)) + "/" +
                                  std::to_string(sqlite3_column_int64(q.stmt, 2));
        if (layout.vectorTiles) {
            try {
                if (isCompressed(bytes)) bytes = util::gzipDecompress(bytes, vtile::maxTileBytes);
                if (vtile::readLayerTable(bytes).empty()) return where + " holds no layer";
            } catch (const std::exception& e) {
                return where + " is not a vector tile: " + e.what();
            }
        }
        if (auto problem = storage::tileProblem(bytes, layout.vectorTiles)) return where + " does not decode: " + *problem;
        ++tiles;
    }
    if (rc != SQLITE_DONE) return "its tiles cannot be read to the end";
    if (tiles == 0) return "it holds no tiles";
    return {};
}

} // namespace navgl
