#include "engine/storage/tile_store.hpp"

#include <sqlite3.h>

#include <climits>
#include <functional>
#include <stdexcept>

namespace navgl {
namespace io {
namespace sqlite {

const char* error::what() const noexcept {
    return "SQLite error";
}

Database::Database(const std::string& path, int flags) {
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db); // a handle may come back even when opening failed
        db = nullptr;
        throw error(rc);
    }
    // A double-quoted name that names no column must be an error, never a
    // string literal: names come from downloaded part lists.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

Database::~Database() {
    sqlite3_close(db);
}

void Database::exec(const std::string& sql) {
    exec(sql.c_str());
}

void Database::exec(const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        throw error(rc);
    }
}

Statement::Statement(Database& db, const std::string& sql) {
    const int rc = sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        throw error(rc);
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt);
}

void Statement::reset() {
    const int rc = sqlite3_reset(stmt);
    if (rc != SQLITE_OK) {
        throw error(rc);
    }
}

Statement& Statement::bind(int index, int value) {
    const int rc = sqlite3_bind_int(stmt, index, value);
    if (rc != SQLITE_OK) {
        throw error(rc);
    }
    return *this;
}

Statement& Statement::bind(int index, const char* bytes, std::size_t length) {
    if (length > static_cast<std::size_t>(INT_MAX)) {
        throw error(SQLITE_TOOBIG);
    }
    const int rc = sqlite3_bind_blob(stmt, index, bytes, static_cast<int>(length), SQLITE_STATIC);
    if (rc != SQLITE_OK) {
        throw error(rc);
    }
    return *this;
}

Statement& Statement::bindText(int index, const std::string& text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        throw error(SQLITE_TOOBIG);
    }
    const int rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) {
        throw error(rc);
    }
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE || rc == SQLITE_OK) return false;
    throw error(rc);
}

int Statement::columnInt(int column) const {
    return sqlite3_column_int(stmt, column);
}

int64_t Statement::columnInt64(int column) const {
    return sqlite3_column_int64(stmt, column);
}

std::string Statement::columnBytes(int column) const {
    // Length first, then the bytes, as SQLite asks.
    const int length = sqlite3_column_bytes(stmt, column);
    const void* bytes = sqlite3_column_blob(stmt, column);
    if (!bytes || length <= 0) {
        return {};
    }
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

Transaction::Transaction(Database& db_) : db(db_) {
    db.exec("BEGIN IMMEDIATE TRANSACTION");
}

Transaction::~Transaction() {
    if (needRollback) {
        needRollback = false;
        try {
            db.exec("ROLLBACK TRANSACTION");
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    db.exec("COMMIT TRANSACTION");
    needRollback = false;
}

} // namespace sqlite
} // namespace io

bool isPlainSqlIdentifier(const std::string& name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!(letter || (i > 0 && digit))) return false;
    }
    return true;
}

namespace {

std::string quoted(const std::string& identifier) {
    if (!isPlainSqlIdentifier(identifier)) {
        throw std::invalid_argument("Invalid SQL identifier");
    }
    return "\"" + identifier + "\"";
}

} // namespace

QovMbtilesDb::~QovMbtilesDb() = default;

QovMbtiles::QovMbtiles(std::string path_,
                       std::string tableName_,
                       bool readOnly,
                       std::string zColumn_,
                       std::string xColumn_,
                       std::string yColumn_,
                       std::string dataColumn_)
    : path(std::move(path_)),
      tableName(std::move(tableName_)),
      zColumn(std::move(zColumn_)),
      xColumn(std::move(xColumn_)),
      yColumn(std::move(yColumn_)),
      dataColumn(std::move(dataColumn_)),
      qTable(quoted(tableName)),
      qZ(quoted(zColumn)),
      qX(quoted(xColumn)),
      qY(quoted(yColumn)),
      qData(quoted(dataColumn)),
      qCharts(quoted(tableName + "_charts")) {
    db = std::make_unique<io::sqlite::Database>(
        path, readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    if (!readOnly) {
        db->exec("create table if not exists " + qTable + " (" + qZ + " integer, " + qX + " integer, " +
                 qY + " integer, " + qData + " blob);");
        try {
            db->exec("create unique index if not exists " + quoted(tableName + "_index") + "  on " + qTable +
                     " (" + qZ + ", " + qX + " , " + qY + ");");
        } catch (const io::sqlite::error& e) {
            if ((e.code & 0xff) != SQLITE_CONSTRAINT) throw;
            throw std::runtime_error("more than one of its tiles share a zoom, column and row, so its unique index "
                                     "cannot be made");
        }
    }
}

QovMbtiles::~QovMbtiles() = default;

io::sqlite::Statement& QovMbtiles::cached(std::unique_ptr<io::sqlite::Statement>& slot,
                                           const std::string& sql) {
    if (!slot) {
        slot = std::make_unique<io::sqlite::Statement>(*db, sql);
    }
    slot->reset();
    return *slot;
}

namespace {

// Resets the statement on every way out, so that the next call starts clean.
struct ResetOnExit {
    io::sqlite::Statement& stmt;
    ~ResetOnExit() {
        try {
            stmt.reset();
        } catch (...) {
        }
    }
};

} // namespace

bool QovMbtiles::hasTile(int32_t z, int32_t x, int32_t y) {
    auto& stmt = cached(existsStmt, "select " + qZ + " from " + qTable + " where " + qZ + "=? and " + qX +
                                        "=? and " + qY + "=?");
    ResetOnExit guard{ stmt };
    stmt.bind(1, z).bind(2, x).bind(3, y);
    return stmt.step();
}

void QovMbtiles::putTile(int32_t z, int32_t x, int32_t y, const std::string& data) {
    auto& stmt = cached(insertStmt, "insert or replace into  " + qTable + " (" + qZ + ", " + qX + ", " + qY +
                                        ", " + qData + ") VALUES(?, ?, ?, ?)");
    ResetOnExit guard{ stmt };
    stmt.bind(1, z).bind(2, x).bind(3, y).bind(4, data.data(), data.size());
    while (stmt.step()) {
    }
}

void QovMbtiles::getTile(int32_t z, int32_t x, int32_t y, std::string& out) {
    auto& stmt = cached(readStmt, "select " + qData + " from " + qTable + " where " + qZ + "=? and " + qX +
                                      "=? and " + qY + "=?");
    ResetOnExit guard{ stmt };
    stmt.bind(1, z).bind(2, x).bind(3, y);
    if (stmt.step()) {
        out = stmt.columnBytes(0);
    }
}

void QovMbtiles::deleteAllTiles() {
    io::sqlite::Transaction transaction(*db);
    db->exec("delete from " + qTable);
    transaction.commit();
}

QovMbtiles& QovMbtiles::asTileStore(QovMbtilesDb& target) {
    auto* other = dynamic_cast<QovMbtiles*>(&target);
    if (!other) {
        throw std::invalid_argument("copy target is not a tile store");
    }
    return *other;
}

void QovMbtiles::copyToOther(QovMbtilesDb& target) {
    copyRows(asTileStore(target), std::string(), {});
}

void QovMbtiles::copyToOther(QovMbtilesDb& target, const std::string& owner) {
    if (owner.empty()) {
        throw std::invalid_argument("a chart copy without its chart");
    }
    copyRows(asTileStore(target), owner, {});
}

bool QovMbtiles::copyToOther(QovMbtilesDb& target, const std::string& owner,
                             const std::function<bool()>& mayCommit) {
    return copyRows(asTileStore(target), owner, mayCommit);
}

void QovMbtiles::eachTile(const std::function<void(int32_t, int32_t, int32_t, const std::string&)>& visit) {
    io::sqlite::Statement query(*db, "select " + qZ + ", " + qX + ", " + qY + ", " + qData + " from " + qTable);
    while (query.step()) {
        visit(query.columnInt(0), query.columnInt(1), query.columnInt(2), query.columnBytes(3));
    }
}

bool QovMbtiles::copyRows(QovMbtiles& other, const std::string& owner, const std::function<bool()>& mayCommit) {
    io::sqlite::Transaction transaction(*other.db);
    const int number = owner.empty() ? 0 : other.ownerNumber(owner);
    // A position is left to another chart only where the store records one.
    bool otherCharts = false;
    if (!owner.empty()) {
        io::sqlite::Statement others(*other.db, "select exists (select 1 from " + other.qCharts + " where id != ?1)");
        others.bind(1, number);
        otherCharts = others.step() && others.columnInt(0) != 0;
    }
    std::string holder;
    std::string held;
    eachTile([&](int32_t z, int32_t x, int32_t y, const std::string& bytes) {
        if (owner.empty()) {
            other.putTile(z, x, y, bytes);
            return;
        }
        // Another chart's tile of the same bytes stays that chart's.
        if (otherCharts && other.tileOwner(z, x, y, holder, &held) && holder != owner && held == bytes) {
            return;
        }
        auto& insert = other.cached(other.ownedInsertStmt, "insert or replace into " + other.qTable + " (" + other.qZ +
                                                              ", " + other.qX + ", " + other.qY + ", " + other.qData +
                                                              ", \"owner\") VALUES(?, ?, ?, ?, ?)");
        ResetOnExit guard{ insert };
        insert.bind(1, z).bind(2, x).bind(3, y).bind(4, bytes.data(), bytes.size()).bind(5, number);
        while (insert.step()) {
        }
    });
    if (mayCommit && !mayCommit()) {
        return false; // the transaction rolls back
    }
    transaction.commit();
    return true;
}

bool QovMbtiles::hasOwnerColumn() {
    io::sqlite::Statement columns(*db, "select count(*) from pragma_table_info(?1) where name = 'owner'");
    columns.bindText(1, tableName);
    return columns.step() && columns.columnInt(0) > 0;
}

bool QovMbtiles::recordsOwners() {
    if (!hasOwnerColumn()) {
        return false;
    }
    io::sqlite::Statement tables(*db, "select count(*) from sqlite_master where type = 'table' and name = ?1");
    tables.bindText(1, tableName + "_charts");
    return tables.step() && tables.columnInt(0) > 0;
}

int QovMbtiles::ownerNumber(const std::string& owner) {
    if (!recordsOwners()) {
        if (!hasOwnerColumn()) {
            db->exec("alter table " + qTable + " add column \"owner\" integer");
        }
        db->exec("create table if not exists " + qCharts + " (id integer primary key, chart text not null unique)");
        // The statements that name the column are made again.
        ownerStmt.reset();
        ownedInsertStmt.reset();
    }
    io::sqlite::Statement add(*db, "insert or ignore into " + qCharts + " (chart) values (?1)");
    add.bindText(1, owner);
    add.step();
    io::sqlite::Statement find(*db, "select id from " + qCharts + " where chart = ?1");
    find.bindText(1, owner);
    if (!find.step()) {
        throw io::sqlite::error(SQLITE_INTERNAL);
    }
    return find.columnInt(0);
}

bool QovMbtiles::tileOwner(int32_t z, int32_t x, int32_t y, std::string& chart, std::string* bytes) {
    auto& stmt = cached(ownerStmt, "select c.chart, t." + qData + " from " + qTable + " t join " + qCharts +
                                       " c on c.id = t.\"owner\" where t." + qZ + "=? and t." + qX + "=? and t." +
                                       qY + "=?");
    ResetOnExit guard{ stmt };
    stmt.bind(1, z).bind(2, x).bind(3, y);
    if (!stmt.step()) {
        return false;
    }
    chart = stmt.columnBytes(0);
    if (bytes) {
        *bytes = stmt.columnBytes(1);
    }
    return true;
}

TileOwnerClash QovMbtiles::ownerClash(QovMbtilesDb& target, const std::string& owner) {
    QovMbtiles& other = asTileStore(target);
    TileOwnerClash clash;
    if (!other.recordsOwners()) {
        return clash;
    }
    std::string holder;
    std::string held;
    eachTile([&](int32_t z, int32_t x, int32_t y, const std::string& bytes) {
        if (!other.tileOwner(z, x, y, holder, &held) || holder == owner || held == bytes) {
            return;
        }
        if (clash.chart.empty()) {
            clash.chart = holder;
            clash.z = z;
            clash.x = x;
            clash.y = y;
        }
        if (holder == clash.chart) {
            ++clash.tiles;
        } else {
            ++clash.otherTiles;
        }
    });
    return clash;
}

int64_t QovMbtiles::tileCount() {
    auto& stmt = cached(countStmt, "select count(*) from " + qTable);
    ResetOnExit guard{ stmt };
    return stmt.step() ? stmt.columnInt64(0) : 0;
}

bool QovMbtiles::matches(const std::string& path_, const std::string& tableName_) const {
    return path == path_ && tableName == tableName_;
}

std::unique_ptr<QovMbtilesDb> makeQovMbtiles(const std::string& path,
                                             const std::string& tableName,
                                             bool readOnly,
                                             const std::string& zColumn,
                                             const std::string& xColumn,
                                             const std::string& yColumn,
                                             const std::string& dataColumn) {
    return std::make_unique<QovMbtiles>(path, tableName, readOnly, zColumn, xColumn, yColumn, dataColumn);
}

} // namespace navgl
