#pragma once

// The maker's tile store: one table of a SQLite file, one row per tile
// (zoom, column, row, bytes), with a unique index over (zoom, column, row).
// Table and column names are given at opening, so the same class reads the
// system's own stores and downloaded chart parts laid out differently.

#include "engine/base/export.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace navglh {
struct QovSqlitePart;
}

namespace navgl {
namespace io {
namespace sqlite {

// Every failure of the wrapper; what() is always "SQLite error".
class QOV_EXPORT error : public std::exception {
public:
    explicit error(int code) : code(code) {}
    const char* what() const noexcept override;
    const int code;
};

class QOV_EXPORT Database {
public:
    // flags and vfs as for sqlite3_open_v2; throws `error` when opening fails.
    Database(const std::string& path, int flags, const char* vfs = nullptr);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const std::string& sql);
    void exec(const char* sql);

    sqlite3* handle() const { return db; }

private:
    sqlite3* db = nullptr;
};

class QOV_EXPORT Statement {
public:
    Statement(Database& db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void reset();
    Statement& bind(int index, int value);
    // The bytes are not copied: they must outlive the next step.
    Statement& bind(int index, const char* bytes, std::size_t length);
    // The text is copied.
    Statement& bindText(int index, const std::string& text);
    // true: a row is available; false: done.
    bool step();

    int columnInt(int column) const;
    int64_t columnInt64(int column) const;
    std::string columnBytes(int column) const;
    // The same bytes where SQLite holds them, until the next step or reset.
    std::string_view columnView(int column) const;

private:
    sqlite3_stmt* stmt = nullptr;
};

class QOV_EXPORT Transaction {
public:
    // BEGIN IMMEDIATE TRANSACTION
    explicit Transaction(Database& db);
    // Rolls back unless committed; never throws.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& db;
    bool needRollback = true;
};

} // namespace sqlite
} // namespace io

// true when `name` is a plain SQL identifier: [A-Za-z_][A-Za-z0-9_]*.
QOV_EXPORT bool isPlainSqlIdentifier(const std::string& name);

// A chart copy's tiles that would replace tiles another chart put into the
// target with other bytes: the first such chart, how many of its tiles and
// the first of them (zoom/column/row), and how many tiles of further charts.
struct TileOwnerClash {
    std::string chart; // empty: no clash
    int64_t tiles = 0;
    int32_t z = 0, x = 0, y = 0;
    int64_t otherTiles = 0;
};

// The chart stores record which chart put each tile in: the tile table's
// column "owner" holds a number that the table "<table>_charts" (id, chart)
// maps to the chart's key. Both are added by the first chart copy (the
// shipped demo chart's store has them); readers of the four tile columns
// never see them, and putTile records no owner. A tile without an owner
// (a store from before the record, a tile the map fetched and kept) belongs
// to no chart.
class QOV_EXPORT QovMbtilesDb {
public:
    virtual ~QovMbtilesDb();
    virtual bool hasTile(int32_t z, int32_t x, int32_t y) = 0;
    virtual void putTile(int32_t z, int32_t x, int32_t y, const std::string& data) = 0;
    // Leaves `out` alone when there is no such tile.
    virtual void getTile(int32_t z, int32_t x, int32_t y, std::string& out) = 0;
    virtual void deleteAllTiles() = 0;
    // Copies every row into `target` (a QovMbtiles) in one transaction on
    // the target; on failure the target keeps none of the rows.
    virtual void copyToOther(QovMbtilesDb& target) = 0;
    // The same for the chart `owner` (a non-empty key): every tile copied is
    // recorded as the chart's; a position that another chart's tile holds
    // with the same bytes is left to that chart.
    virtual void copyToOther(QovMbtilesDb& target, const std::string& owner) = 0;
    // Either of the two (`owner` empty: the first), where `mayCommit` is
    // asked once every row is in, before the target commits: false rolls
    // the copy back, and the call returns false.
    virtual bool copyToOther(QovMbtilesDb& target, const std::string& owner,
                             const std::function<bool()>& mayCommit) = 0;
    // Copies every row into a new store at `path` whose table is
    // `tableName` (the layout every store of this class has, the tiles
    // recorded as `owner`'s when it is not empty), as copyToOther would
    // into a store that holds no tiles: where this store's file is laid out
    // as a store, by copying the file whole and keeping only its tiles and
    // their index, the tiles the owner's by the owner column's default;
    // else row by row. Every read finds the same in either. The store is
    // built in the file storeBuildPath(path), written out and synced once,
    // then renamed over `path`: a reader finds the file that was there or
    // the whole new store. `mayCommit` as above (asked once the store is
    // built); when it says no, or anything fails, the file at `path` is
    // left as it was and the one beside it is removed.
    virtual bool copyToNewStore(const std::string& path, const std::string& tableName, const std::string& owner,
                                const std::function<bool()>& mayCommit) = 0;
    // What copying this store into `target` for `owner` would replace of
    // other charts' tiles (tiles with other bytes at the same position).
    // Reads only; the target is never written.
    virtual TileOwnerClash ownerClash(QovMbtilesDb& target, const std::string& owner) = 0;
    virtual int64_t tileCount() = 0;
    // Byte-for-byte comparison of path and table name.
    virtual bool matches(const std::string& path, const std::string& tableName) const = 0;
};

class QOV_EXPORT QovMbtiles final : public QovMbtilesDb {
public:
    // Throws io::sqlite::error when the file cannot be opened or (for
    // writing) the schema cannot be created, std::runtime_error saying so
    // when the unique index cannot be made because two rows share a
    // position, and std::invalid_argument when a table or column name is
    // not a plain SQL identifier.
    QovMbtiles(std::string path,
               std::string tableName,
               bool readOnly,
               std::string zColumn,
               std::string xColumn,
               std::string yColumn,
               std::string dataColumn);
    ~QovMbtiles() override;

    bool hasTile(int32_t z, int32_t x, int32_t y) override;
    void putTile(int32_t z, int32_t x, int32_t y, const std::string& data) override;
    void getTile(int32_t z, int32_t x, int32_t y, std::string& out) override;
    void deleteAllTiles() override;
    void copyToOther(QovMbtilesDb& target) override;
    void copyToOther(QovMbtilesDb& target, const std::string& owner) override;
    bool copyToOther(QovMbtilesDb& target, const std::string& owner,
                     const std::function<bool()>& mayCommit) override;
    bool copyToNewStore(const std::string& path, const std::string& tableName, const std::string& owner,
                        const std::function<bool()>& mayCommit) override;
    TileOwnerClash ownerClash(QovMbtilesDb& target, const std::string& owner) override;
    int64_t tileCount() override;
    bool matches(const std::string& path, const std::string& tableName) const override;

private:
    struct Names {
        std::string path, tableName, zColumn, xColumn, yColumn, dataColumn;
    };
    // `builtAside`: a store file of its own, being built (see copyToNewStore).
    QovMbtiles(Names names, bool readOnly, bool builtAside);
    io::sqlite::Statement& cached(std::unique_ptr<io::sqlite::Statement>&, const std::string& sql);
    static QovMbtiles& asTileStore(QovMbtilesDb& target);
    // Whether the store records owners: the tile table's owner column and
    // the table of charts.
    bool recordsOwners();
    bool hasOwnerColumn();
    // Adds the owner column and the chart table where missing (inside the
    // caller's transaction) and gives the chart's number.
    int ownerNumber(const std::string& owner);
    // The key of the chart that put the tile at (z, x, y) in, and its bytes
    // when `bytes` is given; false when no chart owns a tile there.
    bool tileOwner(int32_t z, int32_t x, int32_t y, std::string& chart, std::string* bytes);
    // `readAhead`: the rows are read on a thread of their own while they
    // are written (the source's connection is then the reader's).
    bool copyRows(QovMbtiles& target, const std::string& owner, const std::function<bool()>& mayCommit,
                  bool readAhead = false);
    // Every row of the table, in the table's order.
    void eachTile(const std::function<void(int32_t z, int32_t x, int32_t y, std::string_view bytes)>& visit);
    // The same, the rows read in batches on a thread of their own while the
    // rows read before are visited.
    void eachTileReadAhead(const std::function<void(int32_t z, int32_t x, int32_t y, std::string_view bytes)>& visit);
    void putTileBytes(int32_t z, int32_t x, int32_t y, std::string_view data);
    // What makes this store's file, copied whole, the store `targetTable`:
    // the objects to drop (every one but the tile table and its index), the
    // table's and columns' names as the file has them, and the index kept
    // (empty: made again). None when the file is laid out otherwise than a
    // store (other columns, types, keys, constraints, no unique index over
    // the position, another journal or encoding, a journal beside it).
    struct WholeCopy {
        std::string table;
        std::vector<std::string> columns;
        std::vector<std::string> tableIndexes, triggers, views, tables;
        std::string keptIndex;
    };
    std::optional<WholeCopy> wholeCopyPlan(const std::string& targetTable);
    // Whether every position is a 32-bit integer and every tile a blob, as
    // a copy row by row writes them.
    bool positionsAndTilesArePlain();
    // Builds the store at `aside` from this file copied whole, synced once;
    // false (nothing left at `aside`) when the file is not laid out for it.
    bool buildFromWholeFile(const std::string& aside, const std::string& targetTable, const std::string& owner);

    std::string path;
    std::string tableName;
    std::string zColumn;
    std::string xColumn;
    std::string yColumn;
    std::string dataColumn;
    // Quoted forms used in SQL text.
    std::string qTable, qZ, qX, qY, qData, qCharts;
    std::unique_ptr<io::sqlite::Database> db;
    // Destroyed in reverse order: count, read, insert, existence.
    std::unique_ptr<io::sqlite::Statement> existsStmt;
    std::unique_ptr<io::sqlite::Statement> insertStmt;
    std::unique_ptr<io::sqlite::Statement> readStmt;
    std::unique_ptr<io::sqlite::Statement> countStmt;
    std::unique_ptr<io::sqlite::Statement> ownerStmt;
    std::unique_ptr<io::sqlite::Statement> ownedInsertStmt;
};

QOV_EXPORT std::unique_ptr<QovMbtilesDb> makeQovMbtiles(const std::string& path,
                                                        const std::string& tableName,
                                                        bool readOnly,
                                                        const std::string& zColumn = "z",
                                                        const std::string& xColumn = "x",
                                                        const std::string& yColumn = "y",
                                                        const std::string& dataColumn = "tiledata");

// Whether a chart copy into the store (path, table) may build the store
// anew (QovMbtilesDb::copyToNewStore): nothing stands at `path`, or a
// regular file with no journal beside it whose only tables are the tile
// table without a tile, its index and an empty table of charts. Throws
// io::sqlite::error when the file does not read.
QOV_EXPORT bool holdsNoTiles(const std::string& path, const std::string& tableName);

// The file in which copyToNewStore builds the store at `storePath`, and
// the removal of one that a build left (a crash while it ran): a regular
// file only; throws io::sqlite::error when something else stands there or
// it cannot be removed.
QOV_EXPORT std::string storeBuildPath(const std::string& storePath);
QOV_EXPORT void removeUnfinishedStoreBuild(const std::string& storePath);

// How long the check of a store waits for a lock another connection holds.
inline constexpr std::chrono::milliseconds kTileStoreLockWait{ 5000 };
// What the check says of a store that another connection held locked for
// all of its wait. The store may well be sound: callers say it as a store
// that cannot be checked now, never as a damaged one.
inline constexpr const char kTileStoreInUse[] = "it is in use by another program";

// Where a tile store keeps its tiles, and what kind they are.
struct TileStoreLayout {
    std::string tableName;
    std::string zColumn = "z";
    std::string xColumn = "x";
    std::string yColumn = "y";
    std::string dataColumn = "tiledata";
    bool vectorTiles = true; // else images
};

// The layout of a downloaded chart part's own file (its table, columns and
// kind of tiles).
QOV_EXPORT TileStoreLayout partLayout(const navglh::QovSqlitePart& part);

// Why the SQLite file at `path` is not a sound store of tiles laid out as
// `layout`, or an empty text when it is one: it must open read-only, pass
// SQLite's quick check, hold the table with the four columns and at least
// one tile, at most one tile a position, and every tile must decode. A
// vector tile is either one whole gzip or zlib stream (its check sum holds)
// that inflates to at least a byte, or a plain tile with at least one layer
// that the reader takes whole: stored chart tiles are compressed and may be scrambled with the
// chart style's key, which the store does not know, so what a compressed
// tile inflates to is read only where it is not scrambled. A raster tile
// is not empty, and one with an image signature must decode. Reads every
// tile; the file is never written. A lock that another connection holds on
// the file is waited for up to `lockWait`; a store still locked then is
// said to be in use (kTileStoreInUse), which says nothing of the store
// itself.
QOV_EXPORT std::string tileStoreProblem(const std::string& path, const TileStoreLayout& layout,
                                        std::chrono::milliseconds lockWait = kTileStoreLockWait);

} // namespace navgl
