/*
 * Tests the chart index, the record of which files belong to which chart, and the conversion of
 * chart names to chart keys. The index tests share one singleton, so their fixture points storage
 * at a fresh temporary folder and reloads before the body runs. They then change the index and
 * read the file it wrote, or write a file by hand, call reload() and look at what came in. The
 * converter tests check the reply parser alone and then the whole request against a loopback
 * server, where results arrive through signals and the event loop has to run.
 */
#include "app/net/dsn_converter.hpp"
#include "app/net/map_index.hpp"
#include "app/net/chart_files.hpp"

#include "app/core/qov_exception.hpp"
#include "app/core/storage_root.hpp"
#include "net_test_util.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace qov;
using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

namespace {

class MapIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // MapIndex::instance() outlives a test, so its entries would carry over; the reload below,
        // made once the context names the new folder, replaces them with what that folder holds,
        // which is nothing.
        resetDeviceContextForTesting();
        ASSERT_TRUE(prepareDeviceContext(root.path()));
        MapIndex::instance()->reload();
    }
    void TearDown() override { resetDeviceContextForTesting(); }
    QTemporaryDir root;
};

} // namespace

TEST_F(MapIndexTest, RoundTripKeepsEveryTextAndKeyOrder) {
    auto* index = MapIndex::instance();
    EXPECT_EQ(0, index->count());
    index->addMap("US_7_24_50", "7_24_50");
    // The key needs escaping as an attribute, and the "]]>" in the name would end a CDATA section
    // early if written as it stands.
    index->addMap("A\"<&'key", "name ]]> with <tags> & \xc3\xa9");
    index->addMap("US_7_24_49", "7_24_49");
    index->addMap("US_7_24_49", "changed"); // an existing key keeps its name
    const QString text = QString::fromUtf8(qovtest::readAll(MapIndex::indexFilePath()));
    EXPECT_TRUE(text.startsWith("<table>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<entry key=\"US_7_24_49\" value=\"\"><![CDATA[7_24_49]]></entry>")) << text.toStdString();

    index->reload();
    const auto entries = index->entries();
    ASSERT_EQ(3u, entries.size());
    // Entries come in key order, not in order of adding: "A" sorts before "US", and 49 before 50
    // although 50 went in first.
    EXPECT_EQ("A\"<&'key", entries[0].key);
    EXPECT_EQ(QString::fromUtf8("name ]]> with <tags> & \xc3\xa9"), entries[0].name);
    EXPECT_EQ("US_7_24_49", entries[1].key);
    EXPECT_EQ("7_24_49", entries[1].name);
    EXPECT_EQ("", entries[1].value);
    EXPECT_EQ("US_7_24_50", entries[2].key);
    EXPECT_TRUE(index->contains("US_7_24_50"));
    EXPECT_FALSE(index->contains("US_7_24_5"));
}

TEST_F(MapIndexTest, LoadsForeignAndBrokenFiles) {
    auto* index = MapIndex::instance();
    // The earlier layout, and a root that is not "table", still load.
    qovtest::writeAll(MapIndex::indexFilePath(),
                      "<maps><entry  key=\"K1\"  value=\"v\"  ><![CDATA[n1]]></entry><x><entry key=\"K1\">n2</entry>"
                      "<entry key=\"K2\"/></x></maps>");
    // Three entries go in and two come out: K1 stands twice, the second time one level deeper and
    // with plain text for CDATA.
    index->reload();
    auto entries = index->entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("n2", entries[0].name); // a later entry replaces an earlier one
    // The whole entry is replaced: the later K1 has no value attribute, so the earlier "v" does
    // not survive.
    EXPECT_EQ("", entries[0].value);
    EXPECT_EQ("", entries[1].name);

    qovtest::writeAll(MapIndex::indexFilePath(), "<table><entry key=\"a\"></table>");
    index->reload();
    EXPECT_EQ(0, index->count());
    EXPECT_NE("", index->takeLoadProblem());
}

TEST_F(MapIndexTest, TextsXmlCannotHoldAreLeftOutWhenSaved) {
    // Character references read from an index another program wrote give
    // characters that XML cannot hold; the next save must still write a file
    // that reads.
    const struct {
        const char* what;
        const char* entry;
        // Expected after a save and a second load, as key, name, value. U+0001 between "US" and
        // "_1" falls out, for example, and leaves "US_1".
        MapIndexEntry read;
    } cases[] = {
        {"key", "<entry key=\"US&#1;_1\" value=\"\"><![CDATA[n]]></entry>", {"US_1", "n", ""}},
        {"value", "<entry key=\"US_1\" value=\"v&#x1F;&#xFFFE;\"><![CDATA[n]]></entry>", {"US_1", "n", "v"}},
        {"name", "<entry key=\"US_1\" value=\"\">a&#8;b</entry>", {"US_1", "ab", ""}},
    };
    auto* index = MapIndex::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qovtest::writeAll(MapIndex::indexFilePath(), QByteArray("<table>") + c.entry + "</table>");
        index->reload();
        ASSERT_EQ(1, index->count());
        // Adding a second chart rewrites the file with the odd entry in it, so the reload that
        // follows reads the index's own output.
        ASSERT_NO_THROW(index->addMap("US_2", "n2"));
        index->reload();
        EXPECT_EQ("", index->takeLoadProblem());
        const auto entries = index->entries();
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ(c.read.key, entries[0].key);
        EXPECT_EQ(c.read.name, entries[0].name);
        EXPECT_EQ(c.read.value, entries[0].value);
        EXPECT_EQ("US_2", entries[1].key);
    }
}

TEST_F(MapIndexTest, TheRecordOfChartFilesReadsOnlyWhatIsARecord) {
    const struct {
        const char* what;
        QByteArray record;
        QStringList filesOfA;
    } cases[] = {
        {"sound", R"({"A":["charts/a.db","charts/b.mbtiles"],"B":["x.db"]})", {"charts/a.db", "charts/b.mbtiles"}},
        {"no list", R"({"A":"charts/a.db"})", {}},
        {"no object", R"(["charts/a.db"])", {}},
        {"a chart named twice", R"({"A":["charts/a.db"],"B":[],"A":["charts/b.db"]})", {}},
        {"cut short", R"({"A":["charts/a.db")", {}},
        {"a file also under the empty name", R"({"":["charts/a.db"],"A":["charts/a.db"]})", {"charts/a.db"}},
        {"a chart named after a byte order mark", "{\"\xEF\xBB\xBF" "A\":[\"charts/a.db\"]}", {"charts/a.db"}},
        {"a chart named with and without a byte order mark",
         "{\"\xEF\xBB\xBF" "A\":[\"charts/a.db\"],\"A\":[\"charts/b.db\"]}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qovtest::writeAll(MapIndex::mapsFolderPath() + "chartfiles.json", c.record);
        EXPECT_EQ(c.filesOfA, recordedChartFiles("A"));
        // The lookup the other way, from file to chart. A file listed under both the empty name
        // and "A" belongs to "A". A byte order mark in front of a name does not count, so having
        // both spellings is the same as naming the chart twice.
        EXPECT_EQ(c.filesOfA.isEmpty() ? "" : "A", chartOfFile("charts/a.db"));
        // What is added reads back, with what the record held.
        recordChartFiles("A", {"charts/./new.db"});
        // The added path is cleaned, "charts/./new.db" to "charts/new.db", and goes after the
        // files already held. Where nothing could be read for A, the list starts again with this
        // one file.
        EXPECT_EQ(c.filesOfA + QStringList{"charts/new.db"}, recordedChartFiles("A"));
    }
}

TEST_F(MapIndexTest, FailedSaveThrowsAndKeepsTheEntry) {
    auto* index = MapIndex::instance();
    ASSERT_TRUE(QDir().mkpath(MapIndex::indexFilePath())); // a folder where the file belongs
    // The entry goes into memory although the save fails, so a caller that catches the exception
    // still finds the chart listed.
    EXPECT_THROW(index->addMap("K", "n"), QovException);
    EXPECT_TRUE(index->contains("K"));
}

TEST_F(MapIndexTest, ClearAllAndFolders) {
    auto* index = MapIndex::instance();
    index->addMap("K", "n");
    const auto stores = index->clearAll();
    ASSERT_EQ(2u, stores->size());
    EXPECT_EQ("dodiradod", (*stores)[0].second);
    EXPECT_EQ("qovraster", (*stores)[1].second);
    EXPECT_TRUE(QString::fromStdString((*stores)[0].first).endsWith("dodiradod.db"));
    EXPECT_EQ("<table></table>", qovtest::readAll(MapIndex::indexFilePath()));

    // With false the call only looks, and gives empty text while there is no folder. With true it
    // makes the folder, or empties one that exists, so files from an earlier call do not last
    // through the next.
    EXPECT_EQ("", MapIndex::tmpFolderPath(false));
    const QString tmp = MapIndex::tmpFolderPath(true);
    ASSERT_FALSE(tmp.isEmpty());
    EXPECT_TRUE(tmp.endsWith(QDir::separator()));
    qovtest::writeAll(tmp + "old", "x");
    EXPECT_EQ(tmp, MapIndex::tmpFolderPath(true));
    EXPECT_FALSE(QFile::exists(tmp + "old"));
    MapIndex::deleteTmpFolder();
    EXPECT_EQ("", MapIndex::tmpFolderPath(false));
    EXPECT_TRUE(MapIndex::mapZipPath().endsWith(QDir::separator() + QStringLiteral("map.zip")));
}

TEST(DsnAnswer, PairsAndErrors) {
    const auto pairs = parseDsnToMapkeyAnswer(
        "<keydsn key=\"ROOT\" dsn=\"r\"><keydsn key=\"US_1\" dsn=\"1\"/><x><keydsn key=\"US_2\" dsn=\"2\"/></x>"
        "<keydsn key=\"\" dsn=\"3\"/><keydsn key=\"US_4\"/><keydsn key=\"US_1\" dsn=\"1\"/></keydsn>");
    // Pairs come from different depths below the root, in document order and with repeats. The
    // root's own pair, the one with an empty key and the one without dsn are dropped, which leaves
    // three of six.
    const ChartKeyPairs expected{{"US_1", "1"}, {"US_2", "2"}, {"US_1", "1"}};
    EXPECT_EQ(expected, pairs);
    EXPECT_TRUE(parseDsnToMapkeyAnswer("<r/>").empty());
    try {
        parseDsnToMapkeyAnswer("");
        FAIL();
    } catch (const QovException& e) {
        EXPECT_EQ("DsnToMapkeyConverter::XML is empty.", e.message());
    }
    try {
        parseDsnToMapkeyAnswer("<html>");
        FAIL();
    } catch (const QovException& e) {
        EXPECT_EQ("DsnToMapkeyConverter::XML could not be parsed<html>", e.message());
    }
}

namespace {

// Results and finishes are counted apart because a cancelled conversion finishes without a result.
struct ConvertResult {
    int results = 0;
    int finishes = 0;
    bool err = false;
    QString msg;
    ChartKeyPairs pairs;
};

// Runs one conversion to its end. The signals are connected before doWork() so that none is
// missed, and after the first finish the pending events are run as well, so a second result or
// finish would show in the counts.
ConvertResult convert(DsnToMapkeyConverter& c, bool cancelFirst = false) {
    ConvertResult r;
    QObject::connect(&c, &DsnToMapkeyConverter::dsnToMapkeyConverted,
                     [&](bool err, QString msg, std::vector<std::pair<QString, QString>> pairs) {
                         ++r.results;
                         r.err = err;
                         r.msg = msg;
                         r.pairs = pairs;
                     });
    QObject::connect(&c, &DsnToMapkeyConverter::finished, [&] { ++r.finishes; });
    c.doWork();
    if (cancelFirst) c.cancel();
    qovtest::waitFor([&] { return r.finishes > 0; });
    qovtest::runPending();
    return r;
}

} // namespace

TEST(DsnConverter, AgainstTheFakeServer) {
    HttpTestServer server;
    qovtest::useFakeServer(server);
    server.setReply("/stores/marine_dsn_to_map_id",
                    Reply::ok("<r><keydsn key=\"US_7_24_49\" dsn=\"7_24_49\"/></r>").delay(100));
    {
        // Two names are asked and the server answers for one; the pairs are what it sent, and the
        // name left over is no error.
        DsnToMapkeyConverter c({"7_24_49", "7_24_50"});
        const auto r = convert(c);
        EXPECT_EQ(1, r.results);
        EXPECT_FALSE(r.err);
        EXPECT_EQ((ChartKeyPairs{{"US_7_24_49", "7_24_49"}}), r.pairs);
        const auto req = server.requests().back();
        EXPECT_EQ("POST", req.method);
        const QUrlQuery body(QString::fromStdString(req.body));
        EXPECT_EQ(QStringList({"7_24_49", "7_24_50"}), body.allQueryItemValues("dsn"));
        EXPECT_EQ("sig", body.queryItems().back().first);
    }
    {
        DsnToMapkeyConverter c({"x"});
        // Cancelled right after doWork(), while the reply is still held back 100 ms.
        const auto r = convert(c, true);
        EXPECT_EQ(0, r.results);
        EXPECT_EQ(1, r.finishes);
    }
    server.setReply("/stores/marine_dsn_to_map_id", Reply::withStatus(503, "<html>busy</html>"));
    {
        // An empty list of names is still sent: the message carries the status of the reply.
        DsnToMapkeyConverter c({});
        const auto r = convert(c);
        EXPECT_TRUE(r.err);
        EXPECT_TRUE(r.msg.endsWith(" 503"));
        EXPECT_TRUE(r.pairs.empty());
    }
    server.setReply("/stores/marine_dsn_to_map_id", Reply::ok("not xml"));
    {
        DsnToMapkeyConverter c({});
        EXPECT_EQ("DsnToMapkeyConverter::XML could not be parsednot xml", convert(c).msg);
    }
    // The server is local to this test, so the settings that point at it have to go too.
    setServerSettings(nullptr);
}

// A damaged index is not an empty one: it lists nothing, is kept aside as it
// was (the next download never writes over it) and says why, once. Cut off
// mid-file, a link to a device that never ends, and one past the size cap.
TEST_F(MapIndexTest, ADamagedIndexIsKeptAsideAndSaidOnce) {
    // The cut at half length falls right behind the first entry: 67 of 135 bytes keep the opening
    // of the table and one complete entry. Still the index must list nothing, not the part that
    // could be read.
    const QByteArray whole = "<table><entry key=\"US_7_24_49\" value=\"\"><![CDATA[7_24_49]]></entry>"
                             "<entry key=\"US_7_24_50\" value=\"\"><![CDATA[7_24_50]]></entry></table>";
    const struct {
        const char* name;
        QByteArray bytes; // empty: a link to /dev/zero
        const char* problem;
    } cases[] = {
        {"CutShort", whole.left(whole.size() / 2), "at line 1"},
        {"Endless", QByteArray(), "the file is larger than 16 MiB"},
        {"TooLarge", "<table>" + QByteArray(17 << 20, ' ') + "</table>", "the file is larger than 16 MiB"},
    };
    auto* index = MapIndex::instance();
    const QString path = MapIndex::indexFilePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the index and the copies set aside by the case before, since exactly one copy is
        // expected below. QDir::System is needed to list a link to a device.
        for (const QString& old : QDir(root.path()).entryList({"mymaps.txt*"}, QDir::Files | QDir::System))
            QFile::remove(root.path() + "/" + old);
        if (c.bytes.isEmpty()) {
            ASSERT_TRUE(QFile::link("/dev/zero", path));
        } else {
            qovtest::writeAll(path, c.bytes);
        }
        index->reload();
        EXPECT_EQ(0, index->count());
        const QString problem = index->takeLoadProblem();
        EXPECT_TRUE(problem.startsWith("The chart index could not be read (")) << problem.toStdString();
        EXPECT_TRUE(problem.contains(c.problem)) << problem.toStdString();
        EXPECT_TRUE(index->takeLoadProblem().isEmpty()) << "said once";
        const QStringList aside = QDir(root.path()).entryList({"mymaps.txt.damaged-*"}, QDir::Files | QDir::System);
        ASSERT_EQ(1, aside.size());
        EXPECT_TRUE(problem.contains(aside.front())) << problem.toStdString();
        const QString kept = root.path() + "/" + aside.front();
        if (c.bytes.isEmpty()) {
            EXPECT_EQ("/dev/zero", QFileInfo(kept).symLinkTarget());
        } else {
            EXPECT_EQ(c.bytes, qovtest::readAll(kept)) << "kept as it was";
        }
        // The next download starts a new index beside it.
        index->addMap("US_7_24_51", "7_24_51");
        index->reload();
        EXPECT_EQ(1, index->count());
        EXPECT_TRUE(index->takeLoadProblem().isEmpty());
        // Not for the link, where reading to the end would never finish.
        if (!c.bytes.isEmpty()) { EXPECT_EQ(c.bytes, qovtest::readAll(kept)); }
    }
}
