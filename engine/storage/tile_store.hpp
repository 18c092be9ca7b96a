#pragma once

// The maker's tile store: one table of a SQLite file, one row per tile
// (zoom, column, row, bytes), with a unique index over (zoom, column, row).
// Table and column names are given at opening, so the same class reads the
// system's own stores and downloaded chart parts laid out differently.

#include "engine/base/export.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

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
    // flags as for sqlite3_open_v2; throws `error` when opening fails.
    Database(const std::string& path, int flags);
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
    // true: a row is available; false: done.
    bool step();

    int columnInt(int column) const;
    int64_t columnInt64(int column) const;
    std::string columnBytes(int column) const;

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
    virtual int64_t tileCount() = 0;
    // Byte-for-byte comparison of path and table name.
    virtual bool matches(const std::string& path, const std::string& tableName) const = 0;
};

class QOV_EXPORT QovMbtiles final : public QovMbtilesDb {
public:
    // Throws io::sqlite::error when the file cannot be opened or (for
    // writing) the schema cannot be created, and std::invalid_argument when
    // a table or column name is not a plain SQL identifier.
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
    int64_t tileCount() override;
    bool matches(const std::string& path, const std::string& tableName) const override;

private:
    io::sqlite::Statement& cached(std::unique_ptr<io::sqlite::Statement>&, const std::string& sql);

    std::string path;
    std::string tableName;
    std::string zColumn;
    std::string xColumn;
    std::string yColumn;
    std::string dataColumn;
    // Quoted forms used in SQL text.
    std::string qTable, qZ, qX, qY, qData;
    std::unique_ptr<io::sqlite::Database> db;
    // Destroyed in reverse order: count, read, insert, existence.
    std::unique_ptr<io::sqlite::Statement> existsStmt;
    std::unique_ptr<io::sqlite::Statement> insertStmt;
    std::unique_ptr<io::sqlite::Statement> readStmt;
    std::unique_ptr<io::sqlite::Statement> countStmt;
};

QOV_EXPORT std::unique_ptr<QovMbtilesDb> makeQovMbtiles(const std::string& path,
                                                        const std::string& tableName,
                                                        bool readOnly,
                                                        const std::string& zColumn = "z",
                                                        const std::string& xColumn = "x",
                                                        const std::string& yColumn = "y",
                                                        const std::string& dataColumn = "tiledata");

// Where a tile store keeps its tiles, and what kind they are.
struct TileStoreLayout {
    std::string tableName;
    std::string zColumn = "z";
    std::string xColumn = "x";
    std::string yColumn = "y";
    std::string dataColumn = "tiledata";
    bool vectorTiles = true; // else images
};

// Why the SQLite file at `path` is not a sound store of tiles laid out as
// `layout`, or an empty text when it is one: it must open read-only, pass
// SQLite's quick check, hold the table with the four columns and at least
// one tile, and every tile must decode. A vector tile is either one whole
// gzip or zlib stream (its check sum holds) that inflates to at least a
// byte, or a plain tile with at least one layer that the reader takes
// whole: stored chart tiles are compressed and may be scrambled with the
// chart style's key, which the store does not know, so what a compressed
// tile inflates to is read only where it is not scrambled. A raster tile
// is not empty, and one with an image signature must decode. Reads every
// tile; the file is never written.
QOV_EXPORT std::string tileStoreProblem(const std::string& path, const TileStoreLayout& layout);

} // namespace navgl
