#pragma once

// A small SQLite access layer over Qt SQL and its "QSQLITE" driver, for the
// offline database: a connection, prepared statements, queries that bind
// parameters and read columns, transactions, and one exception type.
// Everything here belongs to the thread that opened the connection.

#include "engine/base/export.hpp"
#include "engine/util/chrono.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QSqlQuery;

namespace navgl {
namespace sqlite {

enum OpenFlag : int {
    ReadOnly = 0x00000001,
    ReadWrite = 0x00000002,
    Create = 0x00000004,
    SharedCache = 0x00020000,
};

class QOV_EXPORT Exception : public std::runtime_error {
public:
    Exception(int32_t code_, const std::string& message) : std::runtime_error(message), code(code_) {}
    const int32_t code;
};

class Statement;
class Query;

class QOV_EXPORT Database {
public:
    // Throws Exception code 14 "SQLite driver not found." or "Error opening
    // the database.".
    Database(const std::string& path, int flags);
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Reopens the connection with the timeout: an in-memory database starts
    // empty again, so call it right after opening.
    void setBusyTimeout(int64_t milliseconds);
    // One or more statements separated by ";".
    void exec(const std::string& sql);

    // The connect options in use.
    std::string connectOptions() const;

    class Impl;

private:
    friend class Statement;
    std::unique_ptr<Impl> impl;
};

class QOV_EXPORT Statement {
public:
    Statement(Database& db, const std::string& sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    class Impl;

private:
    friend class Query;
    std::unique_ptr<Impl> impl;
};

class QOV_EXPORT Query {
public:
    explicit Query(Statement& statement);
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    // Parameters count from 1, in the order they stand in the statement's
    // text whatever number a "?N" gives them: a statement numbers them in
    // that order and names each once.
    void bind(int index, std::nullptr_t);
    void bind(int index, int8_t value);
    void bind(int index, int16_t value);
    void bind(int index, int32_t value);
    void bind(int index, int64_t value);
    void bind(int index, uint8_t value);
    void bind(int index, uint16_t value);
    void bind(int index, uint32_t value);
    void bind(int index, uint64_t value);
    void bind(int index, bool value);
    void bind(int index, Timestamp value);
    void bind(int index, const std::optional<int64_t>& value);
    void bind(int index, const std::optional<Timestamp>& value);
    void bind(int index, const std::optional<std::string>& value);
    // Throws std::range_error "value too long" beyond 2147483647 bytes.
    void bind(int index, const std::string& value, bool retain = true);
    void bind(int index, const char* value, bool retain = true);
    void bindBlob(int index, const void* data, std::size_t length, bool retain = true);
    void bindBlob(int index, const std::vector<uint8_t>& value, bool retain = true);

    // Steps to the next row; a statement without rows runs once and gives false.
    bool run();

    int64_t getInt64(int column);
    bool getBool(int column);
    std::optional<int64_t> getOptionalInt64(int column);
    std::optional<Timestamp> getOptionalTimestamp(int column);
    std::string getString(int column);
    // Absent only for SQL NULL: an empty text or blob reads as an empty string.
    std::optional<std::string> getOptionalString(int column);
    std::vector<uint8_t> getBlob(int column);

    int64_t lastInsertRowId() const;
    uint64_t changes() const;

private:
    Statement& statement;
};

enum class TransactionMode { Deferred = 0, Immediate = 1, Exclusive = 2 };

class QOV_EXPORT Transaction {
public:
    explicit Transaction(Database& db, TransactionMode mode = TransactionMode::Deferred);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Rolls back unless committed or rolled back before.
    ~Transaction();

    void commit();
    void rollback();

private:
    Database& db;
    bool needRollback = true;
};

} // namespace sqlite
} // namespace navgl
