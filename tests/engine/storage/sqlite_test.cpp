// The SQLite access layer over Qt SQL.

#include "engine/storage/sqlite.hpp"

#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <optional>
#include <utility>

namespace navgl {
namespace {

using namespace navgl::sqlite;

// Expects a query that yields at least one row, as SELECT COUNT(*) does even on an empty table:
// run() returning true means a row is ready, and column 0 is then read from it.
int64_t count(Database& db, const char* sql) {
    Statement stmt(db, sql);
    Query q(stmt);
    EXPECT_TRUE(q.run());
    return q.getInt64(0);
}

// Covers scripts with and without a closing semicolon: the first exec runs three statements and
// leaves two rows, the second adds one row, which makes three.
TEST(SQLiteLayer, ExecRunsEveryStatementOfAScriptOnce) {
    Database db(":memory:", ReadWrite | Create);
    db.exec("CREATE TABLE t (a INTEGER, b TEXT);\nINSERT INTO t VALUES (1, 'x');\nINSERT INTO t VALUES (2, NULL);\n");
    db.exec("INSERT INTO t VALUES (3, 'y')");
    EXPECT_EQ(3, count(db, "SELECT COUNT(*) FROM t"));
    // Statements already run stay when a later one fails.
    EXPECT_THROW(db.exec("INSERT INTO t VALUES (4, 'z'); INSERT INTO nowhere VALUES (1)"), Exception);
    // Undoing the whole failed script would give 3 here; the fourth row shows that each statement
    // took effect by itself.
    EXPECT_EQ(4, count(db, "SELECT COUNT(*) FROM t"));
}

// One prepared Statement serves several Query objects in turn. Each Query sits in its own block,
// so it is gone before the next one binds to the same statement. run() answers true while a row is
// ready and false once there is none, hence false for INSERT and UPDATE.
TEST(SQLiteLayer, BindRunAndRead) {
    Database db(":memory:", ReadWrite | Create);
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, s TEXT, b BLOB)");
    Statement insert(db, "INSERT INTO t (n, s, b) VALUES (?1, ?2, ?3)");
    {
        Query q(insert);
        // A narrow signed type must keep its sign: the value reads back as -5, not as 251.
        q.bind(1, int8_t(-5));
        q.bind(2, std::string("text"));
        // The leading zero byte shows that the length comes from the vector and not from a
        // terminator.
        q.bindBlob(3, std::vector<uint8_t>{ 0, 1, 255 });
        EXPECT_FALSE(q.run());
        // The INSERT names no id, so SQLite numbers the INTEGER PRIMARY KEY itself: 1 here, 2 for
        // the next row.
        EXPECT_EQ(1, q.lastInsertRowId());
        EXPECT_EQ(1u, q.changes());
    }
    {
        Query q(insert);
        // An empty optional of either type and a plain nullptr all have to arrive as NULL.
        q.bind(1, std::optional<int64_t>());
        q.bind(2, std::optional<std::string>());
        q.bind(3, nullptr);
        q.run();
        EXPECT_EQ(2, q.lastInsertRowId());
    }
    Statement select(db, "SELECT n, s, b FROM t ORDER BY id");
    Query q(select);
    ASSERT_TRUE(q.run());
    EXPECT_EQ(-5, q.getInt64(0));
    EXPECT_EQ("text", q.getString(1));
    EXPECT_EQ((std::vector<uint8_t>{ 0, 1, 255 }), q.getBlob(2));
    ASSERT_TRUE(q.run());
    // For a NULL column the optional getter gives nothing while the plain one gives 0, so only the
    // optional getter can tell NULL from a stored zero.
    EXPECT_FALSE(q.getOptionalInt64(0));
    EXPECT_EQ(0, q.getInt64(0));
    EXPECT_FALSE(q.getOptionalString(1));
    EXPECT_FALSE(q.run());

    // Matches just the second row. Once its n is 7 the same statement finds nothing, so the second
    // run must report 0 changes and not the 1 left from the first.
    Statement update(db, "UPDATE t SET n = 7 WHERE n IS NULL");
    {
        Query u(update);
        EXPECT_FALSE(u.run());
        EXPECT_EQ(1u, u.changes());
    }
    {
        Query u(update);
        EXPECT_FALSE(u.run());
        EXPECT_EQ(0u, u.changes());
    }
}

// Empty text and blobs are values, not NULL, however they were written: bound
// through the layer, as text or as a blob, or by SQL literals of another writer.
TEST(SQLiteLayer, EmptyValuesReadBackAsEmptyAndNullAsAbsent) {
    Database db(":memory:", ReadWrite | Create);
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT, b BLOB)");
    struct Case {
        const char* name;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        { "absent", std::nullopt },
        { "empty", std::string() },
        { "one NUL byte", std::string(1, '\0') },
        { "text", std::string("\"e1\"") },
    };
    Statement insert(db, "INSERT INTO t (id, s, b) VALUES (?1, ?2, ?3)");
    // Ids follow the order of the cases, 1 to 4. The reading loop starts again from 0 and walks
    // the same array, so each case meets its own row.
    int64_t id = 0;
    for (const auto& c : cases) {
        Query q(insert);
        q.bind(1, ++id);
        q.bind(2, c.value);
        if (c.value) {
            // For the empty case the size is 0 but the value exists, so it must be stored as a
            // blob of no bytes. The data belongs to the cases array, which outlives the query.
            q.bindBlob(3, c.value->data(), c.value->size(), false);
        } else {
            q.bind(3, nullptr);
        }
        q.run();
    }
    // Ids 100 and 101 stay clear of the bound rows 1 to 4.
    db.exec("INSERT INTO t (id, s, b) VALUES (100, '', x'')");
    db.exec("INSERT INTO t (id, s, b) VALUES (101, NULL, NULL)");

    Statement select(db, "SELECT s, b FROM t WHERE id = ?1");
    id = 0;
    for (const auto& c : cases) {
        Query q(select);
        q.bind(1, ++id);
        ASSERT_TRUE(q.run()) << c.name;
        // Comparing optionals checks presence and content together: a NULL read as "" fails, and
        // so does a single NUL byte cut to an empty string.
        EXPECT_EQ(c.value, q.getOptionalString(0)) << c.name << " as text";
        EXPECT_EQ(c.value, q.getOptionalString(1)) << c.name << " as a blob";
    }
    for (const auto& [row, expected] : { std::make_pair(int64_t(100), std::optional<std::string>("")),
                                         std::make_pair(int64_t(101), std::optional<std::string>()) }) {
        Query q(select);
        q.bind(1, row);
        ASSERT_TRUE(q.run()) << row;
        EXPECT_EQ(expected, q.getOptionalString(0)) << "literal row " << row;
        EXPECT_EQ(expected, q.getOptionalString(1)) << "literal row " << row;
        // Holds for both rows: the plain getter turns the NULL of row 101 into the same empty
        // string that row 100 really stores.
        EXPECT_EQ("", q.getString(1));
    }
}

TEST(SQLiteLayer, TransactionsRollBackUnlessCommitted) {
    Database db(":memory:", ReadWrite | Create);
    db.exec("CREATE TABLE t (a INTEGER)");
    {
        // Leaves its block without commit(), so the destructor undoes the insert and the count
        // after it is 0.
        Transaction t(db, TransactionMode::Immediate);
        db.exec("INSERT INTO t VALUES (1)");
    }
    EXPECT_EQ(0, count(db, "SELECT COUNT(*) FROM t"));
    {
        Transaction t(db);
        db.exec("INSERT INTO t VALUES (1)");
        // After a commit the destructor must leave the work alone, so the row is still there once
        // the block ends.
        t.commit();
    }
    EXPECT_EQ(1, count(db, "SELECT COUNT(*) FROM t"));
}

TEST(SQLiteLayer, ErrorsCarryTheDriverCode) {
    Database db(":memory:", ReadWrite | Create);
    try {
        // Preparing is enough to fail, since SQLite resolves table names then; no Query is needed.
        Statement bad(db, "SELECT * FROM missing");
        FAIL() << "prepared a query on a missing table";
    } catch (const Exception& ex) {
        // SQLite's general error code, SQLITE_ERROR; the message is what names the missing table.
        EXPECT_EQ(1, ex.code);
        EXPECT_NE(std::string::npos, std::string(ex.what()).find("missing")) << ex.what();
    }

    test::TempDir tmp;
    const std::string path = tmp.file("not-a-db");
    { std::ofstream(path) << std::string(4096, 'x'); }
    try {
        Database notDb(path, ReadWrite);
        // SQLite may put off reading the file until the first statement, so a query follows the
        // open; the error may come from either line.
        notDb.exec("SELECT * FROM sqlite_master");
        FAIL() << "read a file that is not a database";
    } catch (const Exception& ex) {
        // SQLITE_NOTADB, the code for a file whose header is not that of a database.
        EXPECT_EQ(26, ex.code);
    }
}

// The driver binds in the order the parameters stand, whatever their
// numbers: a statement numbered otherwise would write each value into
// another's place, so it is refused when prepared.
TEST(SQLiteLayer, ParametersNumberedOutOfTheirOrderAreRefused) {
    Database db(":memory:", ReadWrite | Create);
    db.exec("CREATE TABLE t (a TEXT, b TEXT, c TEXT)");
    const struct {
        const char* sql;
        const char* refusal; // empty when the statement is taken
    } cases[] = {
        {"INSERT INTO t (b, a) VALUES (?2, ?1)", "Parameter ?2 stands where ?1 must"},
        {"INSERT INTO t (a, b, c) VALUES (?1, ?2, ?1)", "Parameter ?1 stands where ?3 must"},
        {"INSERT INTO t (a, b) VALUES (?1, ?3)", "Parameter ?3 stands where ?2 must"},
        {"INSERT INTO t (a, b) VALUES (?, ?1)", "Parameter ?1 stands where ?2 must"},
        {"INSERT INTO t (a, b, c) VALUES (?1, ?2, ?3)", ""},
        {"INSERT INTO t (a, b) VALUES (?, ?)", ""},
        {"INSERT INTO t (a, b, c) VALUES (?1, '?3 it''s', ?2) -- ?9\n", ""},
        {"INSERT INTO t (\"a\", [b]) /* ?7 */ VALUES (?1, ?2)", ""},
    };
    // Every number must equal its position: in (?, ?1) the bare ? takes place 1, so ?1 stands
    // second, where ?2 must. Question marks inside quoted text and comments do not count, so '?3
    // it''s' and -- ?9 leave ?1 and ?2 in order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            Statement statement(db, c.sql);
            // Reached only when the statement was accepted, so this fails for a case that names a
            // refusal.
            EXPECT_STREQ("", c.refusal);
        } catch (const Exception& ex) {
            // Needed beside the search below: find("") succeeds in any message, so a wrongly
            // refused statement would otherwise pass.
            EXPECT_NE(std::string(c.refusal), "") << ex.what();
            EXPECT_NE(std::string::npos, std::string(ex.what()).find(c.refusal)) << ex.what();
        }
    }
    // A statement taken binds each value to its own place.
    Statement insert(db, "INSERT INTO t (a, b, c) VALUES (?1, '?3', ?2)");
    {
        Query q(insert);
        q.bind(1, std::string("one"));
        q.bind(2, std::string("two"));
        q.run();
    }
    Statement select(db, "SELECT a, b, c FROM t");
    Query q(select);
    // The loop above only prepared its statements, so the single row is the one just inserted.
    ASSERT_TRUE(q.run());
    EXPECT_EQ("one", q.getString(0));
    // The quoted ?3 is stored as text and takes no value, so the second bound value lands in
    // column c.
    EXPECT_EQ("?3", q.getString(1));
    EXPECT_EQ("two", q.getString(2));
}

TEST(SQLiteLayer, OpenFlagsBecomeConnectOptions) {
    test::TempDir tmp;
    const std::string path = tmp.file("a.db");
    {
        Database db(path, ReadWrite | Create);
        db.exec("CREATE TABLE t (a INTEGER)");
        // Opening for reading and writing with creation adds no connect option.
        EXPECT_EQ("", db.connectOptions());
        // A timeout beyond the range of a 32-bit int is capped at 2147483647 and not wrapped to a
        // negative number.
        db.setBusyTimeout(std::numeric_limits<int64_t>::max());
        EXPECT_EQ("QSQLITE_BUSY_TIMEOUT=2147483647", db.connectOptions());
    }
    // The block above has closed its connection and left the file and its table, so a read-only
    // open has something to find.
    Database ro(path, ReadOnly);
    EXPECT_EQ("QSQLITE_OPEN_READONLY", ro.connectOptions());
    EXPECT_THROW(ro.exec("INSERT INTO t VALUES (1)"), Exception);
    Database shared(path, ReadOnly | SharedCache);
    // Several flags become options joined by a semicolon.
    EXPECT_EQ("QSQLITE_OPEN_READONLY;QSQLITE_ENABLE_SHARED_CACHE", shared.connectOptions());
}

} // namespace
} // namespace navgl
