/*
 * Keeps map tiles in an SQLite table keyed by zoom, column and row, and builds, copies and
 * compares such stores. Thin wrappers own the database handle, the prepared statements and the
 * transactions, and turn SQLite result codes into exceptions. Copying into an existing store goes
 * row by row in one transaction. A new store is built in a file beside its target, from a byte
 * copy of a matching source or else row by row, then synced and renamed into place. A store may
 * also record which chart a tile belongs to, through an owner column and a table of charts.
 */
#include "engine/storage/tile_store.hpp"

#include "engine/storage/batched_writes_vfs.hpp"
#include "engine/util/beside.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace navgl {
namespace io {
namespace sqlite {

// The text is fixed; what went wrong is in the code member, which the handlers below read to tell
// failures apart.
const char* error::what() const noexcept {
    return "SQLite error";
}

Database::Database(const std::string& path, int flags, const char* vfs) {
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, vfs);
    // The destructor does not run for an object whose constructor throws, so the handle has to be
    // closed here.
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
    // sqlite3_close refuses to close while a prepared statement is left, so each Statement must be
    // destroyed before its Database.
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

// A name that does not exist already fails here, in the prepare, and not at the first step.
// Callers that probe a foreign file rely on that error.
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

// sqlite3_reset reports the failure of the last step once more, so this throws after a failed step
// although the statement is reset all the same. Bindings survive a reset.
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

// SQLITE_STATIC makes SQLite keep the pointer and not a copy, so the bytes must stay alive and
// unchanged until the last step. The pointer stays bound after a reset; the next use has to bind
// again before it steps.
Statement& Statement::bind(int index, const char* bytes, std::size_t length) {
    // SQLite takes the length as an int: 2147483648 would turn negative in the cast.
    if (length > static_cast<std::size_t>(INT_MAX)) {
        throw error(SQLITE_TOOBIG);
    }
    // No bytes at all are an empty blob, never NULL.
    const int rc = sqlite3_bind_blob(stmt, index, bytes ? bytes : "", static_cast<int>(length), SQLITE_STATIC);
    if (rc != SQLITE_OK) {
        throw error(rc);
    }
    return *this;
}

// Unlike the blob overload this has SQLite copy the text, so a temporary such as tableName +
// "_charts" may be passed.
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

// True means a row is ready to be read, false that the statement has finished. Any other code,
// SQLITE_BUSY included, is thrown at once without another try.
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

// The view points into SQLite's own memory and holds until the next step, reset or destruction of
// the statement. A null and an empty blob both come back as a view whose data pointer is null, so
// a caller cannot tell them apart.
std::string_view Statement::columnView(int column) const {
    // Length first, then the bytes, as SQLite asks.
    const int length = sqlite3_column_bytes(stmt, column);
    const void* bytes = sqlite3_column_blob(stmt, column);
    if (!bytes || length <= 0) {
        return {};
    }
    return std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

std::string Statement::columnBytes(int column) const {
    return std::string(columnView(column));
}

// IMMEDIATE takes the write lock at the start, so another writer shows up here and not halfway
// through the changes. If BEGIN throws, the destructor does not run and no rollback is tried.
Transaction::Transaction(Database& db_) : db(db_) {
    db.exec("BEGIN IMMEDIATE TRANSACTION");
}

// An exception must not leave a destructor, and ROLLBACK fails when SQLite has already rolled back
// on its own after a serious error, so errors are dropped here.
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
    // Cleared after COMMIT has succeeded; when it throws, the destructor still rolls back.
    needRollback = false;
}

} // namespace sqlite
} // namespace io

// Accepts ASCII letters, underscores and, after the first character, digits: "tiles_2" passes,
// "2tiles" fails at its first character and "a-b" at the hyphen. The ranges are compared directly,
// so the locale plays no part.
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

// The names end up inside SQL text, where a parameter cannot stand for an identifier. Quoting lets
// a keyword such as "order" serve as a name. The suffixes "_index" and "_charts" use accepted
// characters, so derived names pass whenever the table name does.
std::string quoted(const std::string& identifier) {
    if (!isPlainSqlIdentifier(identifier)) {
        throw std::invalid_argument("Invalid SQL identifier");
    }
    return "\"" + identifier + "\"";
}

// Any name, as a quoted identifier: names read from a file from outside.
std::string quotedName(const std::string& name) {
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// The store's tile table and its unique index, as every store makes them
// (the names quoted).
void createTileTable(io::sqlite::Database& db, const std::string& qTable, const std::string& qIndex,
                     const std::string& qZ, const std::string& qX, const std::string& qY, const std::string& qData) {
    db.exec("create table if not exists " + qTable + " (" + qZ + " integer, " + qX + " integer, " + qY +
            " integer, " + qData + " blob);");
    try {
        // The "insert or replace" statements depend on this index: without it a second tile at the
        // same position would become a second row instead of replacing the first.
        db.exec("create unique index if not exists " + qIndex + "  on " + qTable + " (" + qZ + ", " + qX + " , " +
                qY + ");");
    } catch (const io::sqlite::error& e) {
        // The low byte is the primary result code: an extended code such as
        // SQLITE_CONSTRAINT_UNIQUE, 2067, gives 2067 & 0xff = 19, which is SQLITE_CONSTRAINT.
        // Existing rows with the same position end up here.
        if ((e.code & 0xff) != SQLITE_CONSTRAINT) throw;
        throw std::runtime_error("more than one of its tiles share a zoom, column and row, so its unique index "
                                 "cannot be made");
    }
}

// The id is the number written to the owner column. The unique constraint lets "insert or ignore"
// leave a known chart with its number; it also brings an index whose name starts with
// sqlite_autoindex_, which holdsNoTiles accepts.
std::string chartTableSql(const std::string& qCharts) {
    return "create table if not exists " + qCharts + " (id integer primary key, chart text not null unique)";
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
    : QovMbtiles(Names{ std::move(path_), std::move(tableName_), std::move(zColumn_), std::move(xColumn_),
                        std::move(yColumn_), std::move(dataColumn_) },
                 readOnly, false) {}

// The names are checked by quoted() in the initialiser list, so a bad one throws before a file is
// opened or created. The quoted forms are made from the members and not from the moved-from
// arguments, so the plain names have to be declared before them in the class.
QovMbtiles::QovMbtiles(Names names, bool readOnly, bool builtAside)
    : path(std::move(names.path)),
      tableName(std::move(names.tableName)),
      zColumn(std::move(names.zColumn)),
      xColumn(std::move(names.xColumn)),
      yColumn(std::move(names.yColumn)),
      dataColumn(std::move(names.dataColumn)),
      qTable(quoted(tableName)),
      qZ(quoted(zColumn)),
      qX(quoted(xColumn)),
      qY(quoted(yColumn)),
      qData(quoted(dataColumn)),
      qCharts(quoted(tableName + "_charts")) {
    db = std::make_unique<io::sqlite::Database>(
        path, readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE),
        builtAside ? storage::batchedWritesVfs() : nullptr);
    if (builtAside) {
        // A file no one else opens, removed unless it is whole: no journal,
        // and no sync but the one its builder asks for once it is written.
        db->exec("PRAGMA journal_mode=OFF");
        db->exec("PRAGMA synchronous=OFF");
    }
    // A read-only store makes neither file nor table; a missing table shows up when the first
    // query on it is prepared.
    if (!readOnly) {
        createTileTable(*db, qTable, quoted(tableName + "_index"), qZ, qX, qY, qData);
    }
}

QovMbtiles::~QovMbtiles() = default;

// Prepares the statement on first use and afterwards hands out the same one, reset. The SQL is
// looked at just that first time, so a slot must be emptied when its text has to change, as
// ownerNumber does.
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
    // A statement left in the middle of its rows keeps its read open, and SQLite refuses to bind
    // to it. After a failed step the reset throws that same error again; it is dropped because the
    // first exception is already on its way.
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
    putTileBytes(z, x, y, data);
}

// A tile already at the position is replaced. In a store with an owner column it also loses its
// chart, since the new row has a null owner.
void QovMbtiles::putTileBytes(int32_t z, int32_t x, int32_t y, std::string_view data) {
    // The column is looked up just when the statement is made, not for each tile. ownerNumber
    // empties this slot when it adds the column, so the choice between the two texts stays right.
    if (!insertStmt) {
        // A tile put in belongs to no chart, whatever the owner column's
        // default (a store built from a chart's file gives the chart's
        // number to the tiles that came with it).
        cached(insertStmt, hasOwnerColumn() ? "insert or replace into  " + qTable + " (" + qZ + ", " + qX + ", " +
                                                  qY + ", " + qData + ", \"owner\") VALUES(?, ?, ?, ?, NULL)"
                                            : "insert or replace into  " + qTable + " (" + qZ + ", " + qX + ", " +
                                                  qY + ", " + qData + ") VALUES(?, ?, ?, ?)");
    }
    // The slot is filled by now, so the SQL argument goes unused and the call merely resets the
    // statement.
    auto& stmt = cached(insertStmt, std::string());
    ResetOnExit guard{ stmt };
    stmt.bind(1, z).bind(2, x).bind(3, y).bind(4, data.data(), data.size());
    while (stmt.step()) {
    }
}

// When there is no such tile, out keeps what it held before, so a caller that must know the
// difference clears it first or asks hasTile.
void QovMbtiles::getTile(int32_t z, int32_t x, int32_t y, std::string& out) {
    auto& stmt = cached(readStmt, "select " + qData + " from " + qTable + " where " + qZ + "=? and " + qX +
                                      "=? and " + qY + "=?");
    ResetOnExit guard{ stmt };
    stmt.bind(1, z).bind(2, x).bind(3, y);
    if (stmt.step()) {
        out = stmt.columnBytes(0);
    }
}

// Removes the rows alone; the table, its index and the recorded charts stay.
void QovMbtiles::deleteAllTiles() {
    io::sqlite::Transaction transaction(*db);
    db->exec("delete from " + qTable);
    transaction.commit();
}

QovMbtiles& QovMbtiles::asTileStore(QovMbtilesDb& target) {
    // The pointer form of the cast yields null for another kind of store, where the reference form
    // would throw std::bad_cast.
    auto* other = dynamic_cast<QovMbtiles*>(&target);
    if (!other) {
        throw std::invalid_argument("copy target is not a tile store");
    }
    return *other;
}

void QovMbtiles::copyToOther(QovMbtilesDb& target) {
    copyRows(asTileStore(target), std::string(), {});
}

// copyRows reads an empty owner as "no chart", so an empty one is refused here before it could
// pass as a plain copy.
void QovMbtiles::copyToOther(QovMbtilesDb& target, const std::string& owner) {
    if (owner.empty()) {
        throw std::invalid_argument("a chart copy without its chart");
    }
    copyRows(asTileStore(target), owner, {});
}

// An empty owner is let through here and copies the tiles without a chart. The result is false
// when mayCommit said no, in which case nothing is committed.
bool QovMbtiles::copyToOther(QovMbtilesDb& target, const std::string& owner,
                             const std::function<bool()>& mayCommit) {
    return copyRows(asTileStore(target), owner, mayCommit);
}

// Uses a statement of its own and not a cached one, so the visitor may call other methods of this
// store in between. The bytes given to the visitor hold for the length of that call.
void QovMbtiles::eachTile(const std::function<void(int32_t, int32_t, int32_t, std::string_view)>& visit) {
    io::sqlite::Statement query(*db, "select " + qZ + ", " + qX + ", " + qY + ", " + qData + " from " + qTable);
    while (query.step()) {
        visit(query.columnInt(0), query.columnInt(1), query.columnInt(2), query.columnView(3));
    }
}

// Same visits as eachTile, in the same order and on the calling thread, while a second thread
// reads ahead. Two batches pass back and forth: the reader fills one as the visitor works through
// the other. The filled flag says whose turn a batch is, and the mutex guards the flags, not the
// rows. Here too the bytes hold just for the call, as a row's buffer is used again.
void QovMbtiles::eachTileReadAhead(const std::function<void(int32_t, int32_t, int32_t, std::string_view)>& visit) {
    struct Row {
        int32_t z = 0, x = 0, y = 0;
        std::string bytes; // kept from batch to batch, so rarely allocated
    };
    struct Batch {
        std::vector<Row> rows;
        std::size_t count = 0;
        bool filled = false; // ready for the visitor
    };
    // A batch closes at 1024 rows or once it holds 4 MiB. The size is checked before a row is
    // read, so the last tile may carry a batch past the limit.
    constexpr std::size_t kBatchRows = 1024;
    constexpr std::size_t kBatchBytes = std::size_t(4) << 20;
    Batch batches[2];
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    int last = -1; // the batch that holds the last rows
    std::exception_ptr failure;
    const std::string sql = "select " + qZ + ", " + qX + ", " + qY + ", " + qData + " from " + qTable;
    // Runs on the second thread, where an escaping exception would end the program; whatever is
    // thrown is stored in failure and rethrown by the visiting side.
    const auto read = [&]() noexcept {
        try {
            io::sqlite::Statement query(*db, sql);
            for (int i = 0;; i ^= 1) {
                Batch& batch = batches[i];
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    // Once filled is false the batch belongs to the reader, which can then write
                    // its rows without holding the lock. A stop is noticed here, between batches.
                    changed.wait(lock, [&] { return stop || !batch.filled; });
                    if (stop) return;
                }
                batch.count = 0;
                std::size_t bytes = 0;
                bool more = true;
                // The limits are tested before step(), so no row is stepped over and lost. With
                // exactly 1024 rows the first batch ends with more still true, and the second
                // comes out empty and is marked as the last.
                while (batch.count < kBatchRows && bytes < kBatchBytes && (more = query.step())) {
                    // The vector grows but does not shrink, so that the strings keep their memory;
                    // count, not rows.size(), says how many rows are valid.
                    if (batch.rows.size() == batch.count) batch.rows.emplace_back();
                    Row& row = batch.rows[batch.count++];
                    row.z = query.columnInt(0);
                    row.x = query.columnInt(1);
                    row.y = query.columnInt(2);
                    const std::string_view data = query.columnView(3);
                    // An empty tile comes as a view with a null pointer, which is replaced before
                    // it reaches assign.
                    row.bytes.assign(data.data() ? data.data() : "", data.size());
                    bytes += data.size();
                }
                {
                    // Both values are set under one lock, so the visitor cannot see the last batch
                    // as filled without also learning that it is the last.
                    std::lock_guard<std::mutex> lock(mutex);
                    batch.filled = true;
                    if (!more) last = i;
                }
                changed.notify_all();
                if (!more) return;
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                failure = std::current_exception();
            }
            changed.notify_all();
        }
    };
    std::thread reader;
    try {
        reader = std::thread(read);
    } catch (const std::system_error&) {
        eachTile(visit); // no thread to be had: one row after the other
        return;
    }
    // The reader ends however the visits end.
    struct Join {
        std::thread& reader;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        // Declared after everything the reader uses, so it is destroyed first and joins while the
        // batches and the mutex still exist. Without the join, a visitor that throws would destroy
        // a running std::thread, which ends the program. The stop flag wakes a reader waiting for
        // a free batch.
        ~Join() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            changed.notify_all();
            reader.join();
        }
    } join{ reader, mutex, changed, stop };
    for (int i = 0;; i ^= 1) {
        Batch& batch = batches[i];
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return batch.filled || failure; });
            // The rows before a failure were visited, as when they are read
            // one by one.
            if (!batch.filled) std::rethrow_exception(failure);
        }
        for (std::size_t r = 0; r < batch.count; ++r) {
            const Row& row = batch.rows[r];
            visit(row.z, row.x, row.y, row.bytes);
        }
        bool end = false;
        {
            // Whether this was the end is read under the same lock that hands the batch back. The
            // reader sets last to i only when it fills batch i, and it cannot refill it before
            // this point, so last == i refers to the rows just visited.
            std::lock_guard<std::mutex> lock(mutex);
            batch.filled = false;
            end = last == i;
        }
        changed.notify_all();
        if (end) return;
    }
}

// Writes each tile of this store into the other inside one transaction there. With an owner the
// tiles are marked with that chart's number, and a tile already there is replaced unless another
// chart holds the same bytes. Returns false when mayCommit refuses.
bool QovMbtiles::copyRows(QovMbtiles& other, const std::string& owner, const std::function<bool()>& mayCommit,
                          bool readAhead) {
    io::sqlite::Transaction transaction(*other.db);
    // Asked for inside the transaction, so in a store that keeps its journal the owner column and
    // the chart's entry are taken back along with the tiles. It must also come before the
    // statements below, which name the column and the chart table.
    const int number = owner.empty() ? 0 : other.ownerNumber(owner);
    // A position is left to another chart only where the store records one.
    bool otherCharts = false;
    // When no other chart is recorded, the lookup of each tile's holder can be left out, which
    // spares one query per row.
    if (!owner.empty()) {
        io::sqlite::Statement others(*other.db, "select exists (select 1 from " + other.qCharts + " where id != ?1)");
        others.bind(1, number);
        otherCharts = others.step() && others.columnInt(0) != 0;
    }
    std::string holder;
    std::string held;
    const std::string ownedInsert = owner.empty() ? std::string()
                                                  : "insert or replace into " + other.qTable + " (" + other.qZ + ", " +
                                                        other.qX + ", " + other.qY + ", " + other.qData +
                                                        ", \"owner\") VALUES(?, ?, ?, ?, ?)";
    const auto visit = [&](int32_t z, int32_t x, int32_t y, std::string_view bytes) {
        if (owner.empty()) {
            other.putTileBytes(z, x, y, bytes);
            return;
        }
        // Another chart's tile of the same bytes stays that chart's.
        if (otherCharts && other.tileOwner(z, x, y, holder, &held) && holder != owner && held == bytes) {
            return;
        }
        auto& insert = other.cached(other.ownedInsertStmt, ownedInsert);
        ResetOnExit guard{ insert };
        insert.bind(1, z).bind(2, x).bind(3, y).bind(4, bytes.data(), bytes.size()).bind(5, number);
        while (insert.step()) {
        }
    };
    if (readAhead) {
        eachTileReadAhead(visit);
    } else {
        eachTile(visit);
    }
    // Asked after the last row and before COMMIT, the final moment at which the copy can still be
    // called off. An empty function counts as consent.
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

// Both the column and the chart table are needed, because the join in tileOwner names both and
// would not prepare with one missing.
bool QovMbtiles::recordsOwners() {
    if (!hasOwnerColumn()) {
        return false;
    }
    io::sqlite::Statement tables(*db, "select count(*) from sqlite_master where type = 'table' and name = ?1");
    tables.bindText(1, tableName + "_charts");
    return tables.step() && tables.columnInt(0) > 0;
}

// Returns the number of the chart, adding the column, the chart table and the entry as needed. In
// an empty chart table the first chart gets 1 and a second one 2; asking again for the first gives
// 1 again. A store with just one of the two parts is completed.
int QovMbtiles::ownerNumber(const std::string& owner) {
    if (!recordsOwners()) {
        if (!hasOwnerColumn()) {
            db->exec("alter table " + qTable + " add column \"owner\" integer");
        }
        db->exec(chartTableSql(qCharts));
        // The statements that name the column are made again.
        ownerStmt.reset();
        ownedInsertStmt.reset();
        insertStmt.reset();
    }
    // Ignored when the chart is already known, so the number is read back by name below and not
    // taken from the insert.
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

// The inner join drops tiles whose owner is null or unknown, so the result is false both for a
// missing tile and for one without a chart; chart and bytes then keep their old values. Pass a
// null bytes pointer when the tile's data is not wanted.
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

namespace {

// Removes the file at `path` when it is a regular one; anything else
// standing there (a link, a folder) is not written through.
void removeRegularFile(const std::string& path) {
    struct stat info {};
    // lstat looks at the name itself and not at what a link points to. A missing file is fine, as
    // there is nothing to remove; other failures throw.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return;
        throw io::sqlite::error(SQLITE_IOERR);
    }
    if (!S_ISREG(info.st_mode) || ::unlink(path.c_str()) != 0) {
        throw io::sqlite::error(SQLITE_CANTOPEN);
    }
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Writes out what SQLite wrote to the database file and syncs it.
void syncDatabaseFile(io::sqlite::Database& db) {
    // The build runs with synchronous off, so SQLite syncs nothing itself. This gets SQLite's own
    // file object and calls its sync method, which goes through whatever VFS the database was
    // opened with. A file object without methods is not open and counts as a failed sync.
    sqlite3_file* file = nullptr;
    int rc = sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc == SQLITE_OK && (!file || !file->pMethods)) rc = SQLITE_IOERR_FSYNC;
    if (rc == SQLITE_OK) rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK) throw io::sqlite::error(rc);
}

// Syncs the folder that holds `path`, so that a rename in it lasts.
void syncFolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // "maps/a.db" gives "maps", "/a.db" gives "/" and a bare "a.db" gives ".", the current folder.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw io::sqlite::error(SQLITE_IOERR_DIR_FSYNC);
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) throw io::sqlite::error(SQLITE_IOERR_DIR_FSYNC);
}

// Closes a descriptor however the copy ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies the regular file `from` whole into the new file `to` (nothing may
// stand there; a link is never followed), the kernel moving the bytes where
// it can, else read and write; the disk's writing of each piece starts as
// it is copied, so a sync after finds most of it written. Throws
// io::sqlite::error when a file does not open or a read or write fails.
void copyFileWhole(const std::string& from, const std::string& to) {
    Descriptor in{ ::open(from.c_str(), O_RDONLY | O_CLOEXEC) };
    struct stat info {};
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) throw io::sqlite::error(SQLITE_CANTOPEN);
    Descriptor out{ ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644) };
    if (out.fd < 0) throw io::sqlite::error(SQLITE_CANTOPEN);
    constexpr std::size_t kPiece = std::size_t(8) << 20;
    // Starts with the kernel's copy and falls back for good once that is refused. Null offsets
    // make copy_file_range move both file positions, which is why read and write can carry on in
    // the middle of the file.
    bool kernelCopy = true;
    std::vector<char> buffer;
    off_t copied = 0;
    for (;;) {
        ssize_t n = -1;
        if (kernelCopy) {
#ifdef __linux__
            n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, kPiece, 0);
            if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
                          errno == EPERM || errno == ETXTBSY)) {
                kernelCopy = false; // both files stand where the copy got to
                continue;
            }
#else
            kernelCopy = false;
            continue;
#endif
        } else {
            if (buffer.empty()) buffer.resize(std::size_t(1) << 20);
            n = ::read(in.fd, buffer.data(), buffer.size());
            // A write may take fewer bytes than it was given, so the rest is written until the
            // whole piece is out. An interrupted write is tried again.
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out.fd, buffer.data() + done, std::size_t(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) throw io::sqlite::error(SQLITE_IOERR_WRITE);
                done += w;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw io::sqlite::error(SQLITE_IOERR_READ);
        // Zero bytes mean the end of the input; this is the one way out of the loop without an
        // exception.
        if (n == 0) break;
#ifdef __linux__
        ::sync_file_range(out.fd, copied, n, SYNC_FILE_RANGE_WRITE);
#endif
        copied += n;
    }
    // Closed by hand because a close can report a late write error, which the destructor would
    // drop. Setting fd to -1 keeps Descriptor from closing the number a second time, when it may
    // already belong to another file.
    if (::close(out.fd) != 0) {
        out.fd = -1;
        throw io::sqlite::error(SQLITE_IOERR_CLOSE);
    }
    out.fd = -1;
}

std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

// Whether the text that made a table says no more than its name, its
// columns' names and their types: only those words, and no sign but
// brackets, commas and quotes. A constraint, a default, a collation or a
// table option needs a word of its own.
bool onlyNamesAndTypes(const std::string& sql, const std::vector<std::string>& words) {
    // Walks the text word by word, ignoring case. "z integer, x integer" passes; "z integer
    // default 0" stops at the word default, and a comment stops at its first sign. A name with a
    // space or a hyphen also fails, which merely leads to the copy row by row.
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        const auto wordChar = [](char w) {
            return (w >= 'a' && w <= 'z') || (w >= 'A' && w <= 'Z') || (w >= '0' && w <= '9') || w == '_';
        };
        if (wordChar(c)) {
            std::size_t end = i;
            while (end < sql.size() && wordChar(sql[end])) ++end;
            const std::string word = lowered(sql.substr(i, end - i));
            if (std::find(words.begin(), words.end(), word) == words.end()) return false;
            i = end;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '(' || c == ')' || c == ',' ||
                   c == '"' || c == '`' || c == '[' || c == ']') {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// Decides whether the file can become the store by a byte copy, and lists what must be dropped or
// renamed afterwards. No plan is no error: the caller then copies the rows. The checks are strict
// because a byte copy carries over everything in the file, not just the tiles.
std::optional<QovMbtiles::WholeCopy> QovMbtiles::wholeCopyPlan(const std::string& targetTable) {
    // A journal or write-ahead log beside the file may hold changes that the file itself lacks, or
    // that must be undone, so its bytes alone would not be the database.
    for (const char* beside : { "-journal", "-wal", "-shm" }) {
        if (pathExists(path + beside)) return std::nullopt;
    }
    {
        // A file in the rollback journal's format, as the store's is.
        unsigned char header[20] = {};
        Descriptor file{ ::open(path.c_str(), O_RDONLY | O_CLOEXEC) };
        if (file.fd < 0 || ::pread(file.fd, header, sizeof header, 0) != ssize_t(sizeof header) ||
            header[18] != 1 || header[19] != 1) {
            return std::nullopt;
        }
    }
    const auto single = [&](const std::string& sql) {
        io::sqlite::Statement q(*db, sql);
        return q.step() ? q.columnBytes(0) : std::string();
    };
    // Both settings are stored in the file, so a byte copy would carry them into the new store.
    if (single("pragma encoding") != "UTF-8" || single("pragma auto_vacuum") != "0") return std::nullopt;

    WholeCopy plan;
    std::string tableSql;
    {
        io::sqlite::Statement objects(*db, "select type, name, tbl_name, sql from sqlite_master");
        while (objects.step()) {
            const std::string type = objects.columnBytes(0);
            const std::string name = objects.columnBytes(1);
            const std::string of = objects.columnBytes(2);
            // SQLite compares names without regard to ASCII case, hence lowered(). The plan keeps
            // the spelling found in the file, since the later exact comparisons decide whether a
            // rename is needed.
            if (type == "table" && lowered(name) == lowered(tableName)) {
                plan.table = name;
                tableSql = objects.columnBytes(3);
            } else if (type == "index" && lowered(of) == lowered(tableName)) {
                if (name.rfind("sqlite_autoindex_", 0) == 0) return std::nullopt; // a constraint of the table
                plan.tableIndexes.push_back(name);
            } else if (type == "trigger") {
                plan.triggers.push_back(name);
            } else if (type == "view") {
                plan.views.push_back(name);
            } else if (type == "table") {
                plan.tables.push_back(name);
            }
            // Indexes of other tables go with their tables.
        }
    }
    if (plan.table.empty()) return std::nullopt;
    {
        io::sqlite::Statement list(*db, "select type, ncol, wr, strict from pragma_table_list(?1)");
        list.bindText(1, plan.table);
        if (!list.step() || list.columnBytes(0) != "table" || list.columnInt(1) != 4 || list.columnInt(2) != 0 ||
            list.columnInt(3) != 0) {
            return std::nullopt;
        }
    }
    // The four columns in the store's order with the store's types, plain:
    // nothing hidden or computed, no key, no default, no constraint.
    const std::string* const names[] = { &zColumn, &xColumn, &yColumn, &dataColumn };
    const char* const types[] = { "integer", "integer", "integer", "blob" };
    std::vector<std::string> words = { "create", "table", "integer", "blob", lowered(plan.table) };
    {
        io::sqlite::Statement columns(*db, "select name, type, \"notnull\", dflt_value is null, pk, hidden "
                                           "from pragma_table_xinfo(?1) order by cid");
        columns.bindText(1, plan.table);
        int i = 0;
        for (; columns.step(); ++i) {
            // Leaves before a fifth column could index past the end of names and types; the check
            // after the loop catches tables with fewer than four.
            if (i >= 4) return std::nullopt;
            const std::string name = columns.columnBytes(0);
            if (lowered(name) != lowered(*names[i]) || lowered(columns.columnBytes(1)) != types[i] ||
                columns.columnInt(2) != 0 || columns.columnInt(3) != 1 || columns.columnInt(4) != 0 ||
                columns.columnInt(5) != 0) {
                return std::nullopt;
            }
            plan.columns.push_back(name);
            words.push_back(lowered(name));
        }
        if (i != 4) return std::nullopt;
    }
    if (!onlyNamesAndTypes(tableSql, words)) return std::nullopt;
    // An index over the three position columns, unique and whole, in the
    // store's order and collation: the store's own, named as the store
    // names it, or one to make again.
    bool keyed = false;
    for (const std::string& index : plan.tableIndexes) {
        io::sqlite::Statement about(*db, "select \"unique\", origin, partial from pragma_index_list(?1) where name = ?2");
        about.bindText(1, plan.table).bindText(2, index);
        // Wanted is a unique index made by its own "create index" statement and without a where
        // clause; a partial one would not rule out duplicates among the rows it skips.
        if (!about.step() || about.columnInt(0) != 1 || about.columnBytes(1) != "c" || about.columnInt(2) != 0) {
            continue;
        }
        io::sqlite::Statement keys(*db, "select cid, \"desc\", coll, key from pragma_index_xinfo(?1) order by seqno");
        keys.bindText(1, index);
        std::vector<std::string> seen;
        while (keys.step()) {
            // Each entry reads column, descending, collation, key. "0 0 BINARY 1" is the first
            // column, ascending, as a key, and "-1 0 BINARY 0" is the row id SQLite appends. An
            // index over x, y, z would begin with "1 0 BINARY 1" and not match.
            seen.push_back(std::to_string(keys.columnInt(0)) + " " + std::to_string(keys.columnInt(1)) + " " +
                           keys.columnBytes(2) + " " + std::to_string(keys.columnInt(3)));
        }
        if (seen == std::vector<std::string>{ "0 0 BINARY 1", "1 0 BINARY 1", "2 0 BINARY 1", "-1 0 BINARY 0" }) {
            keyed = true;
            // An index that fits but has another name still proves the positions unique; it is
            // dropped later and made again under the store's name.
            if (index == targetTable + "_index") plan.keptIndex = index;
        }
    }
    if (!keyed) return std::nullopt;
    return plan;
}

// True when a byte copy gives the same tiles as a copy row by row. Reading a text position '5' as
// an int gives 5, and 4294967296 keeps its low 32 bits and becomes 0, so such rows must go through
// the row copy.
bool QovMbtiles::positionsAndTilesArePlain() {
    // What a copy row by row would change: a position that is no 32-bit
    // integer, tile bytes that are no blob (a text, a null). typeof reads
    // no tile's bytes.
    std::string sql = "select exists (select 1 from " + qTable + " where not (";
    for (const std::string* column : { &qZ, &qX, &qY }) {
        sql += "typeof(" + *column + ") = 'integer' and " + *column + " between -2147483648 and 2147483647 and ";
    }
    sql += "typeof(" + qData + ") = 'blob'))";
    io::sqlite::Statement any(*db, sql);
    return any.step() && any.columnInt(0) == 0;
}

// Tries to make the new store out of a byte copy of this file. False means that it does not fit
// and that nothing is left at aside, so the caller can copy the rows there. When the copying
// itself fails, this throws and leaves the clearing up to copyToNewStore.
bool QovMbtiles::buildFromWholeFile(const std::string& aside, const std::string& targetTable,
                                    const std::string& owner) {
    // The file stays as it is read while it is copied.
    db->exec("BEGIN");
    // Ends the read transaction on every way out, so the row copy that may follow on the same
    // connection starts outside of it.
    struct EndRead {
        io::sqlite::Database& db;
        ~EndRead() {
            try {
                db.exec("COMMIT");
            } catch (...) {
            }
        }
    } endRead{ *db };
    // What SQLite cannot read here, the copy row by row says.
    std::optional<WholeCopy> plan;
    try {
        plan = wholeCopyPlan(targetTable);
    } catch (const io::sqlite::error&) {
        return false;
    }
    if (!plan) return false;
    bool plain = false;
    {
        // The check of the rows runs here while the bytes are copied beside it. An SQLite error in
        // the check just leaves plain false, so control still reaches get(), which waits for the
        // copy and passes on its exception.
        std::future<void> copy = util::runBeside([&] { copyFileWhole(path, aside); });
        try {
            plain = positionsAndTilesArePlain();
        } catch (const io::sqlite::error&) {
        }
        copy.get();
    }
    if (!plain) {
        removeRegularFile(aside);
        return false;
    }
    try {
        io::sqlite::Database built(aside, SQLITE_OPEN_READWRITE);
        built.exec("PRAGMA journal_mode=OFF");
        built.exec("PRAGMA synchronous=OFF");
        built.exec("BEGIN IMMEDIATE");
        // Nothing of the chart's file but its tiles and their index is
        // kept: its triggers go first, so that none of them ever runs here.
        for (const std::string& name : plan->triggers) built.exec("drop trigger if exists " + quotedName(name));
        // Views, like the triggers, go before any rename: renaming a table or column makes SQLite
        // go through the views and triggers of the schema, and one that no longer resolves can
        // make it fail.
        for (const std::string& name : plan->views) built.exec("drop view if exists " + quotedName(name));
        for (const std::string& name : plan->tables) built.exec("drop table if exists " + quotedName(name));
        for (const std::string& name : plan->tableIndexes) {
            if (name != plan->keptIndex) built.exec("drop index if exists " + quotedName(name));
        }
        const std::string qTarget = quoted(targetTable);
        if (plan->table != targetTable) built.exec("alter table " + quotedName(plan->table) + " rename to " + qTarget);
        const char* const ours[] = { "z", "x", "y", "tiledata" };
        for (std::size_t i = 0; i < 4; ++i) {
            // For example zoom_level, tile_column, tile_row and tile_data become z, x, y and
            // tiledata. A new name that another column still bears makes SQLite fail, and the
            // handler below falls back to the rows.
            if (plan->columns[i] != ours[i]) {
                built.exec("alter table " + qTarget + " rename column " + quotedName(plan->columns[i]) + " to " +
                           quoted(ours[i]));
            }
        }
        // The table exists by now, so this adds at most the index, when none was kept.
        createTileTable(built, qTarget, quoted(targetTable + "_index"), "\"z\"", "\"x\"", "\"y\"",
                        "\"tiledata\"");
        if (!owner.empty()) {
            // The chart's tiles are the chart's: the column's default, so no
            // row is written again. The chart is the first of the store.
            built.exec("alter table " + qTarget + " add column \"owner\" integer default 1");
            const std::string qCharts = quoted(targetTable + "_charts");
            built.exec(chartTableSql(qCharts));
            io::sqlite::Statement add(built, "insert into " + qCharts + " (id, chart) values (1, ?1)");
            add.bindText(1, owner);
            add.step();
        }
        // These two numbers came along in the copied header; a store built row by row has zeros
        // there.
        built.exec("PRAGMA user_version = 0");
        built.exec("PRAGMA application_id = 0");
        built.exec("COMMIT");
        syncDatabaseFile(built);
    } catch (const io::sqlite::error& e) {
        // Something of the file's own that SQLite will not drop or rename
        // (a table of a module it lacks, say): the rows are copied instead.
        removeRegularFile(aside);
        // The database is already closed here, as the try block has been left. A full disk or a
        // failing one would stop the row copy as well, so these are passed on. The low byte also
        // covers extended codes: SQLITE_IOERR_FSYNC, 1034, gives 10, which is SQLITE_IOERR.
        if ((e.code & 0xff) == SQLITE_IOERR || (e.code & 0xff) == SQLITE_FULL) throw;
        return false;
    }
    return true;
}

// The name stays in the folder of the store, so the later rename does not cross file systems,
// which rename cannot do.
std::string storeBuildPath(const std::string& storePath) {
    return storePath + ".installing";
}

// Clears what an interrupted build left behind, since copyFileWhole refuses to write to a name
// already taken. A link or folder at one of these names throws.
void removeUnfinishedStoreBuild(const std::string& storePath) {
    removeRegularFile(storeBuildPath(storePath));
    removeRegularFile(storeBuildPath(storePath) + "-journal");
}

// Builds the store aside and puts it at target when mayCommit agrees, or when there is no
// mayCommit. Until the rename the old file at target is untouched, so a refusal or failure before
// that leaves it in use.
bool QovMbtiles::copyToNewStore(const std::string& target, const std::string& targetTable, const std::string& owner,
                                const std::function<bool()>& mayCommit) {
    const std::string aside = storeBuildPath(target);
    removeUnfinishedStoreBuild(target);
    bool committed = false;
    try {
        // A chart's file laid out as the store is becomes the store whole;
        // any other is copied row by row.
        if (buildFromWholeFile(aside, targetTable, owner)) {
            // The whole copy is already complete and synced here; on a refusal it is unlinked
            // below.
            committed = !mayCommit || mayCommit();
        } else {
            QovMbtiles built(Names{ aside, targetTable, "z", "x", "y", "tiledata" }, false, true);
            // Reading ahead suits this case because the source and the new store are separate
            // databases, so one thread reads while the other writes.
            committed = copyRows(built, owner, mayCommit, true);
            if (committed) {
                syncDatabaseFile(*built.db);
            }
        }
        if (committed) {
            // The database is closed at the end of the blocks above and its content synced before,
            // so the name moves to a finished file. The rename replaces an old store in one step:
            // whoever opens target gets the old file or the new one, not a part.
            if (::rename(aside.c_str(), target.c_str()) != 0) {
                throw io::sqlite::error(SQLITE_CANTOPEN);
            }
            syncFolderOf(target);
        }
    } catch (...) {
        // Once the rename has succeeded nothing stands at aside, so this concerns failures before
        // it. The original exception goes on to the caller.
        if (pathExists(aside)) {
            ::unlink(aside.c_str());
        }
        throw;
    }
    if (!committed) {
        ::unlink(aside.c_str());
    }
    return committed;
}

// True when the path has no file, or a database with nothing but this store's own tables and
// indexes, and those tables empty. An unknown table, view or trigger makes it false, as does a
// journal beside the path. Throws when the table name is not plain or SQLite cannot read the file.
bool holdsNoTiles(const std::string& path, const std::string& tableName) {
    struct stat info {};
    for (const char* journal : { "-journal", "-wal", "-shm" }) {
        if (pathExists(path + journal)) return false;
    }
    if (::lstat(path.c_str(), &info) != 0) {
        // Only a file known to be missing counts as empty; one that cannot be examined, for lack
        // of permission say, does not.
        return errno == ENOENT;
    }
    if (!S_ISREG(info.st_mode)) return false;
    const std::string table = quoted(tableName);
    io::sqlite::Database db(path, SQLITE_OPEN_READONLY);
    io::sqlite::Statement objects(db, "select type, name, tbl_name from sqlite_master");
    const std::string chartTable = tableName + "_charts";
    bool tiles = false;
    bool charts = false;
    while (objects.step()) {
        const std::string type = objects.columnBytes(0);
        const std::string name = objects.columnBytes(1);
        const std::string of = objects.columnBytes(2);
        if (type == "table" && name == tableName) {
            tiles = true;
        } else if (type == "table" && name == chartTable) {
            charts = true;
        } else if (type != "index" || !((name == tableName + "_index" && of == tableName) ||
                                         (name.rfind("sqlite_autoindex_", 0) == 0 && of == chartTable))) {
            return false;
        }
    }
    if (tiles) {
        io::sqlite::Statement any(db, "select exists (select 1 from " + table + ")");
        if (any.step() && any.columnInt(0) != 0) return false;
    }
    // A recorded chart counts as content even when the store has no tile of it left.
    if (charts) {
        io::sqlite::Statement known(db, "select exists (select 1 from " + quoted(tableName + "_charts") + ")");
        if (known.step() && known.columnInt(0) != 0) return false;
    }
    return true;
}

// Looks for tiles of this store that another chart holds in the target with different bytes, and
// writes nothing. Equal bytes are no clash, matching copyRows, which leaves such tiles to their
// chart. A target without recorded owners returns at once, before tileOwner would need the chart
// table.
TileOwnerClash QovMbtiles::ownerClash(QovMbtilesDb& target, const std::string& owner) {
    QovMbtiles& other = asTileStore(target);
    TileOwnerClash clash;
    if (!other.recordsOwners()) {
        return clash;
    }
    std::string holder;
    std::string held;
    eachTile([&](int32_t z, int32_t x, int32_t y, std::string_view bytes) {
        if (!other.tileOwner(z, x, y, holder, &held) || holder == owner || held == bytes) {
            return;
        }
        // The first clash names the chart and the position. If the clashing tiles are held by A, B
        // and A in turn, chart is A at the first position, tiles goes up by two and otherTiles by
        // one.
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

// Compares the path as text, so two spellings of one file, such as "a.db" and "./a.db", do not
// match.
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
