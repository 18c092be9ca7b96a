/*
 * Runs SQL through Qt's SQLite driver and turns its errors into Exception. A Database owns one
 * named Qt connection, a Statement prepares its text on that connection, and a Query binds values,
 * steps with run() and reads the current row. The QSqlQuery, the last row id and the change count
 * live in the Statement, so Queries on one Statement share them and should not overlap. Bind
 * before the first run(), read columns only after run() gave true, and destroy Statements before
 * their Database.
 */
#include "engine/storage/sqlite.hpp"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <limits>

namespace navgl {
namespace sqlite {

namespace {

// Part of each connection's name, so that two openings on one thread differ.
std::atomic<uint64_t> openingCounter{ 0 };

// Qt hands the native code over as text: "19" becomes code 19, while an empty or non-numeric one
// becomes 0.
[[noreturn]] void raise(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    throw Exception(ok ? code : 0, error.text().toStdString());
}

void check(const QSqlError& error) {
    if (error.type() != QSqlError::NoError) {
        raise(error);
    }
}

// SQLite's SQLITE_CANTOPEN, also given when the driver itself is missing.
constexpr int32_t cannotOpen = 14;

// Qt's driver binds the parameters in the order they stand in the text and
// takes no notice of a "?N"'s number: "VALUES (?2, ?1)" would put each value
// in the other's column, and a number named twice would take a value of its
// own. A statement whose numbers are not 1, 2, 3... in the order they stand
// is refused before it can write a value where it does not belong. Quoted
// texts and names, and comments, are passed over.
void checkParameterOrder(const std::string& sql) {
    // The number the next parameter must bear. In "a = ?1 OR b = ?1" the second one meets expected
    // 2 and is refused.
    int expected = 1;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            // A doubled quote needs no case of its own: in 'it''s' the first text ends at the
            // second quote and the next character opens another.
            const std::size_t end = sql.find(close, i + 1);
            if (end == std::string::npos) return; // the driver refuses it
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            i = sql.find('\n', i);
            if (i == std::string::npos) return;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            i = sql.find("*/", i + 2);
            if (i == std::string::npos) return;
            // Steps from the "*" to the "/"; the loop's own ++i then leaves the comment.
            ++i;
        } else if (c == '?') {
            std::size_t end = i + 1;
            int number = 0;
            // Reading stops once the number reaches a million, so a long run of digits can't
            // overflow the int.
            while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9' && number < 1000000)
                number = number * 10 + (sql[end++] - '0');
            // A bare "?" has no digits and passes unchecked, but still takes a place: "?, ?2" is
            // accepted.
            if (end > i + 1 && number != expected) {
                throw Exception(0, "Parameter ?" + std::to_string(number) + " stands where ?" +
                                       std::to_string(expected) + " must: number the parameters in the order they stand.");
            }
            ++expected;
            i = end - 1;
        }
    }
}

} // namespace

// Holds just the connection's name; Qt keeps the connection itself in its registry, and
// connection() looks it up there at each use.
class Database::Impl {
public:
    Impl(const std::string& path, int flags) {
        // Qt drops an existing connection when another is added under its name, so a repeated name
        // would cut off a Database still in use.
        name = QString::number(reinterpret_cast<quintptr>(QThread::currentThread())) +
               QString::number(openingCounter.fetch_add(1));
        if (!QSqlDatabase::drivers().contains(QStringLiteral("QSQLITE"))) {
            throw Exception(cannotOpen, "SQLite driver not found.");
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        QString options = db.connectOptions();
        auto append = [&](const char* option) {
            if (!options.isEmpty()) options += ';';
            options += QLatin1String(option);
        };
        // ReadWrite and Create add no option. ReadOnly with SharedCache gives
        // "QSQLITE_OPEN_READONLY;QSQLITE_ENABLE_SHARED_CACHE".
        if (flags & ReadOnly) append("QSQLITE_OPEN_READONLY");
        if (flags & SharedCache) append("QSQLITE_ENABLE_SHARED_CACHE");
        db.setConnectOptions(options);
        db.setDatabaseName(QString::fromStdString(path));
        if (!db.open()) {
            // The destructor doesn't run when the constructor throws, so the name is removed here,
            // after the handle is let go: Qt wants no handle left at removeDatabase.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw Exception(cannotOpen, "Error opening the database.");
        }
    }

    ~Impl() {
        {
            // The inner block ends this handle's life before removeDatabase. Passing false keeps
            // the lookup from opening a closed connection.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QSqlDatabase connection() const { return QSqlDatabase::database(name, false); }

    QString name;
};

Database::Database(const std::string& path, int flags) : impl(std::make_unique<Impl>(path, flags)) {}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

void Database::setBusyTimeout(int64_t milliseconds) {
    // Keeps the low 31 bits, so the result is never negative: 5000 stays 5000, and -1 becomes
    // 2147483647.
    const int64_t value = milliseconds & 0x7fffffff;
    QSqlDatabase db = impl->connection();
    // Connect options take effect only on opening, hence the close. Closing also finalizes
    // statements already prepared on the connection, so prepare them after this call.
    if (db.isOpen()) db.close();
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(value));
    if (!db.open()) {
        throw Exception(cannotOpen, "Error opening the database.");
    }
}

std::string Database::connectOptions() const {
    return impl->connection().connectOptions().toStdString();
}

void Database::exec(const std::string& sql) {
    // The split goes by character and knows no quotes, so a statement passed here must hold no ";"
    // inside a text or a trigger body. When a part fails, the earlier ones have already run and
    // the later ones don't.
    const QStringList parts = QString::fromStdString(sql).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString part : parts) {
        // What is left after the last ";" of a text ending in ";\n"; there is no statement in it
        // to prepare.
        if (part == QLatin1String("\n")) continue;
        if (!part.endsWith(QLatin1Char(';'))) part += QLatin1Char(';');
        QSqlQuery query(impl->connection());
        query.setForwardOnly(true);
        if (!query.prepare(part)) raise(query.lastError());
        if (!query.exec()) raise(query.lastError());
    }
}

class Statement::Impl {
public:
    Impl(QSqlDatabase db, const std::string& sql) : query(db) {
        // Checked before preparing, so a misnumbered statement can't reach a bind.
        checkParameterOrder(sql);
        // Rows are read once, front to back, which spares Qt from caching those already passed.
        query.setForwardOnly(true);
        if (!query.prepare(QString::fromStdString(sql))) raise(query.lastError());
    }
    ~Impl() { query.clear(); }

    QSqlQuery query;
    int64_t lastInsertRowId = 0;
    int64_t changes = 0;
};

Statement::Statement(Database& db, const std::string& sql)
    : impl(std::make_unique<Impl>(db.impl->connection(), sql)) {}
Statement::~Statement() = default;

Query::Query(Statement& statement_) : statement(statement_) {}

Query::~Query() {
    // Resets the statement and frees its read lock while keeping it prepared, so another Query can
    // run it again. Without this, a SELECT left half-read could hold up writers.
    statement.impl->query.finish();
}

namespace {

void bindValue(QSqlQuery& query, int index, const QVariant& value,
               QSql::ParamType type = QSql::In) {
    // Callers count parameters from 1, Qt from 0.
    query.bindValue(index - 1, value, type);
    check(query.lastError());
}

// With `retain` false the array only points at the caller's memory, which must then stay alive and
// unchanged until the statement has run. The length check comes first because the cast to int
// would otherwise cut it.
QByteArray bytes(const char* data, std::size_t length, bool retain) {
    if (length > std::size_t(std::numeric_limits<int>::max())) {
        throw std::range_error("value too long");
    }
    return retain ? QByteArray(data, int(length)) : QByteArray::fromRawData(data, int(length));
}

} // namespace

void Query::bind(int index, std::nullptr_t) { bindValue(statement.impl->query, index, QVariant()); }
// Integers of every width go in as qlonglong, matching SQLite's signed 64-bit integers.
void Query::bind(int index, int8_t value) { bindValue(statement.impl->query, index, QVariant(qlonglong(value))); }
void Query::bind(int index, int16_t value) { bindValue(statement.impl->query, index, QVariant(qlonglong(value))); }
void Query::bind(int index, int32_t value) { bindValue(statement.impl->query, index, QVariant(qlonglong(value))); }
void Query::bind(int index, int64_t value) { bindValue(statement.impl->query, index, QVariant(qlonglong(value))); }
void Query::bind(int index, uint8_t value) { bindValue(statement.impl->query, index, QVariant(qlonglong(value))); }
void Query::bind(int index, uint16_t value) { bindValue(statement.impl->query, index, QVariant(qlonglong(value))); }
void Query::bind(int index, uint32_t value) { bindValue(statement.impl->query, index, QVariant(qlonglong(value))); }
void Query::bind(int index, uint64_t value) { bindValue(statement.impl->query, index, QVariant(qlonglong(value))); }
void Query::bind(int index, bool value) { bindValue(statement.impl->query, index, QVariant(qlonglong(value ? 1 : 0))); }

void Query::bind(int index, Timestamp value) {
    bind(index, int64_t(value.time_since_epoch().count()));
}

void Query::bind(int index, const std::optional<int64_t>& value) {
    // An absent value is bound as SQL NULL, which getOptionalInt64 reads back as absent.
    value ? bind(index, *value) : bind(index, nullptr);
}

void Query::bind(int index, const std::optional<Timestamp>& value) {
    value ? bind(index, *value) : bind(index, nullptr);
}

void Query::bind(int index, const std::optional<std::string>& value) {
    value ? bind(index, *value) : bind(index, nullptr);
}

void Query::bind(int index, const std::string& value, bool retain) {
    // Bound as a byte array with its length, so a zero byte inside the text doesn't end it.
    bindValue(statement.impl->query, index, QVariant(bytes(value.data(), value.size(), retain)));
}

void Query::bind(int index, const char* value, bool retain) {
    (void)retain;
    // The temporary string dies with this line, so its bytes are copied whatever `retain` says.
    // `value` must not be null.
    bind(index, std::string(value));
}

void Query::bindBlob(int index, const void* data, std::size_t length, bool retain) {
    bindValue(statement.impl->query, index, QVariant(bytes(static_cast<const char*>(data), length, retain)),
              QSql::ParamType(QSql::In | QSql::Binary));
}

void Query::bindBlob(int index, const std::vector<uint8_t>& value, bool retain) {
    bindBlob(index, value.data(), value.size(), retain);
}

// The first call executes the statement and moves to its first row; later calls move on. Once it
// has given false, another call executes the statement anew, so a reading loop must stop there.
bool Query::run() {
    QSqlQuery& query = statement.impl->query;
    // True only while a SELECT stands on a row.
    if (query.isActive() && query.isSelect() && query.isValid()) {
        return query.next();
    }
    query.setForwardOnly(true);
    if (!query.exec()) raise(query.lastError());
    bool ok = false;
    // Both results are kept at execution, so they describe that run until the statement is
    // executed again.
    const qlonglong id = query.lastInsertId().toLongLong(&ok);
    statement.impl->lastInsertRowId = ok ? id : 0;
    statement.impl->changes = query.numRowsAffected();
    return query.next();
}

namespace {

// Columns count from 0, unlike parameters.
QVariant column(QSqlQuery& query, int index) {
    QVariant value = query.value(index);
    check(query.lastError());
    return value;
}

// Whether a column's value is SQL NULL. The driver reads NULL as a null text
// variant and a zero-length blob as a null byte array (SQLite hands out no
// pointer for an empty blob), so a null byte array is an empty value, not a
// missing one: an empty body or entity tag reads back as it was stored.
bool isSqlNull(const QVariant& value) {
    return value.isNull() && value.userType() != QMetaType::QByteArray;
}

} // namespace

int64_t Query::getInt64(int c) { return column(statement.impl->query, c).toLongLong(); }
bool Query::getBool(int c) { return column(statement.impl->query, c).toBool(); }

std::optional<int64_t> Query::getOptionalInt64(int c) {
    const QVariant v = column(statement.impl->query, c);
    // Keeps NULL apart from a stored 0, which getInt64 would both give as 0.
    if (v.isNull()) return std::nullopt;
    return int64_t(v.toLongLong());
}

std::optional<Timestamp> Query::getOptionalTimestamp(int c) {
    const auto v = getOptionalInt64(c);
    if (!v) return std::nullopt;
    // The stored integer counts seconds from the clock's epoch.
    return Timestamp(Seconds(*v));
}

std::string Query::getString(int c) {
    // NULL gives an empty string here; getOptionalString tells the two apart. Building by size
    // keeps zero bytes.
    const QByteArray b = column(statement.impl->query, c).toByteArray();
    return std::string(b.constData(), std::size_t(b.size()));
}

std::optional<std::string> Query::getOptionalString(int c) {
    const QVariant v = column(statement.impl->query, c);
    if (isSqlNull(v)) return std::nullopt;
    const QByteArray b = v.toByteArray();
    return std::string(b.constData(), std::size_t(b.size()));
}

std::vector<uint8_t> Query::getBlob(int c) {
    const QByteArray b = column(statement.impl->query, c).toByteArray();
    return std::vector<uint8_t>(b.begin(), b.end());
}

int64_t Query::lastInsertRowId() const { return statement.impl->lastInsertRowId; }

uint64_t Query::changes() const {
    // Qt gives -1 when the count can't be told; cast directly, that would become a huge unsigned
    // number.
    const int64_t n = statement.impl->changes;
    return n < 0 ? 0 : uint64_t(n);
}

// If BEGIN throws, the object was never built and its destructor doesn't run, so no rollback is
// tried. `db` is held by reference and must outlive the transaction.
Transaction::Transaction(Database& db_, TransactionMode mode) : db(db_) {
    switch (mode) {
    case TransactionMode::Deferred: db.exec("BEGIN DEFERRED TRANSACTION"); break;
    case TransactionMode::Immediate: db.exec("BEGIN IMMEDIATE TRANSACTION"); break;
    case TransactionMode::Exclusive: db.exec("BEGIN EXCLUSIVE TRANSACTION"); break;
    }
}

Transaction::~Transaction() {
    if (needRollback) {
        // An exception leaving a destructor would end the program, and ROLLBACK can fail when
        // SQLite has already rolled back by itself after an error.
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    // Cleared before the statement runs: when COMMIT throws, the destructor stays out, and ending
    // the transaction is up to the caller, for instance with rollback().
    needRollback = false;
    db.exec("COMMIT TRANSACTION");
}

void Transaction::rollback() {
    // Cleared first so that a ROLLBACK that throws isn't tried again by the destructor.
    needRollback = false;
    db.exec("ROLLBACK TRANSACTION");
}

} // namespace sqlite
} // namespace navgl
