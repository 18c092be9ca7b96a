// libFuzzer target over the tide database reader and the report made from
// what it reads. A database comes from a download or another program, so any
// cell may hold anything SQLite can store: the input is a list of edits to a
// small, sound database (the tide tests' fixture, whose schema and SQL are
// fixed here; the input only picks a column and a row and gives the value),
// after which one station's report is made. A report is either made or refused with a message; no
// failure leaves the report call. SQLite's own reading of a damaged file is
// not what is fuzzed here.
//
// Input: byte 0 picks the station, byte 1 the days (1 to 3) and the output
// units; then edits of the form
//   op (low 2 bits: 0 set a cell, 1 copy a row, 2 delete a row), column or
//   table index, row index, and for a cell a value kind (0 integer, 1 real,
//   2 text, 3 blob, 4 null) with 8 bytes (numbers) or a length byte and the
//   bytes (text, blob).

#include "tides/db/reader.hpp"
#include "tides/db/report.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/tide_stations.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tide tests' database fixture over a few years only: every input works
// on a copy of the whole database.
QByteArray baseJson() {
    QJsonObject root = QJsonDocument::fromJson(QByteArray(qovfuzz::kTideStationsJson)).object();
    root.insert(QStringLiteral("years"), QJsonArray{2023, 2025});
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

const char* const stations[] = {"REF", "SUB", "CUR", "UKPORT", "UKSEAS", "UKPRE", "STREAM"};
constexpr int64_t now = 1709640000; // 2024-03-05 12:00 UTC

using qovfuzz::fault;

struct Base {
    QTemporaryDir dir;
    QByteArray bytes;
    std::string workPath;
    std::vector<std::pair<std::string, std::string>> columns; // (table, column)
    std::vector<std::string> tables;
};

void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fault("cannot run", sql);
}

const Base& base() {
    static Base* b = [] {
        auto* out = new Base;
        if (!out->dir.isValid()) fault("no scratch folder");
        const QString path = QDir(out->dir.path()).filePath(QStringLiteral("base.db"));
        const QString err = tidedbbuild::buildDatabase(baseJson(), path);
        if (!err.isEmpty()) fault("cannot build the base database:", err.toStdString());
        sqlite3* db = nullptr;
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) fault("cannot open the base database");
        // One file, no journal beside it: the copy per input is the whole database.
        exec(db, "pragma journal_mode = delete");
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table' order by name", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            out->tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        }
        sqlite3_finalize(s);
        for (const std::string& table : out->tables) {
            sqlite3_prepare_v2(db, ("select name from pragma_table_info('" + table + "')").c_str(), -1, &s, nullptr);
            while (sqlite3_step(s) == SQLITE_ROW) {
                out->columns.emplace_back(table, reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) fault("cannot read the base database");
        out->bytes = file.readAll();
        out->workPath = QDir(out->dir.path()).filePath(QStringLiteral("work.db")).toStdString();
        return out;
    }();
    return *b;
}

struct Cursor {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint64_t eight() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
        return v;
    }
};

// Runs the statement with the row's offset bound first and the value (if
// any) second. A refused edit (a primary key repeated, say) is skipped.
void applyEdit(sqlite3* db, Cursor& in) {
    const Base& b = base();
    const uint8_t op = in.byte() % 4;
    const uint8_t which = in.byte();
    const int row = in.byte() % 32;
    sqlite3_stmt* s = nullptr;
    if (op == 1 || op == 2) {
        const std::string& table = b.tables[which % b.tables.size()];
        const std::string pick = "(select rowid from " + table + " limit 1 offset ?1)";
        const std::string sql = op == 1 ? "insert into " + table + " select * from " + table + " where rowid = " + pick
                                        : "delete from " + table + " where rowid = " + pick;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        sqlite3_bind_int(s, 1, row);
    } else {
        const auto& [table, column] = b.columns[which % b.columns.size()];
        const std::string sql = "update " + table + " set \"" + column + "\" = ?2 where rowid = (select rowid from " +
                                table + " limit 1 offset ?1)";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        sqlite3_bind_int(s, 1, row);
        const uint8_t kind = in.byte() % 5;
        switch (kind) {
        case 0:
            sqlite3_bind_int64(s, 2, int64_t(in.eight()));
            break;
        case 1: {
            const uint64_t bits = in.eight();
            double v;
            std::memcpy(&v, &bits, sizeof v);
            sqlite3_bind_double(s, 2, v);
            break;
        }
        case 2:
        case 3: {
            const bool blob = kind == 3;
            std::string bytes;
            for (int n = in.byte(); n > 0 && in.more(); --n) bytes += char(in.byte());
            if (blob) {
                sqlite3_bind_blob(s, 2, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_text(s, 2, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
            }
            break;
        }
        default:
            sqlite3_bind_null(s, 2);
        }
    }
    if (!s) fault("cannot prepare an edit");
    (void)sqlite3_step(s);
    sqlite3_finalize(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Base& b = base();
    Cursor in{data, size};
    const std::string station = stations[in.byte() % (sizeof stations / sizeof *stations)];
    const uint8_t shape = in.byte();
    const uint32_t days = 1 + shape % 3;
    const int32_t outputType = (shape / 3) % 4;
    {
        QFile file(QString::fromStdString(b.workPath));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(b.bytes) != b.bytes.size()) {
            fault("cannot write the database");
        }
    }
    {
        sqlite3* db = nullptr;
        if (sqlite3_open(b.workPath.c_str(), &db) != SQLITE_OK) fault("cannot open the database");
        // The edits need not survive a power cut: no journal file, no sync.
        exec(db, "pragma journal_mode = memory");
        exec(db, "pragma synchronous = off");
        exec(db, "begin");
        for (int edits = 0; in.more() && edits < 64; ++edits) applyEdit(db, in);
        exec(db, "commit");
        sqlite3_close(db);
    }
    auto reader = std::make_shared<tidedb::TideDbReaderSqlite>(b.workPath);
    tidedb::TideReportFromDbImpl report(reader);
    report.setClock([] { return now; });
    // Refusals are written to standard error.
    const qovfuzz::QuietStderr quiet;
    const auto vals = report.report(station, days, outputType, station == "STREAM" ? "UKPORT" : "");
    (void)report.tableYears();
    return 0;
}
