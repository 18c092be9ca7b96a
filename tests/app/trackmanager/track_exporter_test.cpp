// Sharing entries: folder export names and counts, and uploads against a
// server on 127.0.0.1, including a failed and a truncated reply.

#include "app/core/file_utils.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackmanager/track_exporter.hpp"
#include "tests/app/tracks/test_storage_root.hpp"
#include "tests/support/http_test_server.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qov;
using qovtest::HttpTestServer;

namespace {

// What one run of an exporter emitted. The two signals are counted, so a test can tell a missing
// or repeated one from a single one; err and message keep the last result.
struct Shared {
    int results = 0;
    bool err = false;
    QString message;
    int finished = 0;
};

// Points lie 0.001 degrees of latitude apart on one meridian, and their times count in
// milliseconds from startTime: point 2 is at 46.002 and 2000 ms.
Track line(int points) {
    Track t;
    t.startTime = 1000;
    for (int i = 0; i < points; ++i) t.append(TrackPoint(46 + i * 0.001, -2, 1.0f, i * 1000, 0, 1));
    return t;
}

// An accepted upload: status 0, the new-account flag and an info text. The upload test expects the
// flag to give the first line of the message and the info text its last.
const char* const kOk = "<r><mdff_status>0</mdff_status><mdff_isnew>1</mdff_isnew><mdff_info>See your mail</mdff_info></r>";

class TrackExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<QCoreApplication>(argc, nullptr);
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<FileTrackStore>(dir.path() + "/importdb");
    }
    // With points of 0 the entry exists but gets no segment, which is what the exporter reports as
    // EMPTY.
    TrackEntrySharedPtr track(const QString& name, int points) {
        auto e = store->createTrackEntry(name);
        if (points > 0) store->appendTrackSegment(e, line(points), true);
        return e;
    }
    // Asks a new FileTrackEntry over the entry's folder, not the object the test holds, so the
    // mark is found by way of the path.
    bool exported(const TrackEntrySharedPtr& e) { return FileTrackEntry(e->path(), "", 1).isExported(); }
    // Runs the exporter inside the event loop and returns what it emitted. Call it once per
    // exporter: the connections last as long as the exporter and refer to s, a local of this call.
    Shared run(TrackExporter& exporter) {
        QCoreApplication& loop = *app;
        Shared s;
        QObject::connect(&exporter, &TrackExporter::allTracksExported, [&s](bool err, QString message) {
            ++s.results;
            s.err = err;
            s.message = message;
        });
        QObject::connect(&exporter, &TrackExporter::finished, [&s, &loop] {
            ++s.finished;
            // Queued, so the code that emitted finished returns to the event loop before the loop
            // is told to quit.
            QTimer::singleShot(0, &loop, &QCoreApplication::quit);
        });
        // The work starts from within the loop. An exporter with nothing to do finishes at once,
        // and a quit that came before exec() would have no effect.
        QTimer::singleShot(0, &exporter, &TrackExporter::doWork);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QCoreApplication::quit);
        // An exporter that never finishes ends the loop after 20 s; the test then fails on its
        // signal counts instead of hanging.
        guard.start(20000);
        loop.exec();
        return s;
    }
    TrackExporter::Upload target(const HttpTestServer& server) {
        return {QString::fromStdString(server.url("/up")), "me@example.com", dir.path() + "/track.gpx.gz"};
    }
    // QCoreApplication keeps a reference to argc, so argc is declared before app and outlives it.
    // In the same way store is declared after dir and is destroyed before the folder is removed.
    int argc = 0;
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir{testStorageRoot() + "/exp-XXXXXX"};
    std::unique_ptr<FileTrackStore> store;
};

} // namespace

// A name is the entry's name, cleaned and cut to 16 characters, then a dash and the index. "Kiel &
// Förde <test>" keeps "Kiel & Förde <te", whose bracket becomes an underscore.
TEST(TrackExporterNames, ExportNamesNeverCollide) {
    EXPECT_EQ(TrackExporter::exportFileName("Trip 1", 0), "Trip 1-0.gpx");
    // Letters stay; what a file name cannot hold does not.
    EXPECT_EQ(TrackExporter::exportFileName(QString::fromUtf8("Kiel & Förde <test>"), 0),
              QString::fromUtf8("Kiel & Förde _te-0.gpx"));
    // Sixteen characters go in and sixteen come out: the leading dot, each reserved character and
    // the tab are replaced one for one, so nothing is cut.
    EXPECT_EQ(TrackExporter::exportFileName(QString::fromUtf8(".a/b\\c:d*e?f\"g|\t"), 1), "_a_b_c_d_e_f_g__-1.gpx");
    // The dash keeps these apart: Trip_1-10 and Trip_11-0 would both read Trip_110 without it.
    EXPECT_NE(TrackExporter::exportFileName("Trip_1", 10), TrackExporter::exportFileName("Trip_11", 0));
    // The index is added after the cut, so a long name cannot push it out.
    EXPECT_EQ(TrackExporter::exportFileName(QString(30, 'a'), 2), QString(16, 'a') + "-2.gpx");
}

TEST(TrackExporterNames, ControlsLineBreaksAndDirectionMarksNeverReachAFileName) {
    struct Case {
        QString name;
        QString expected;
    };
    // Given as UTF-16 units because a lone half has no valid UTF-8 form. In the row that uses them
    // a "b" stands between the two, so they form no pair and each becomes an underscore.
    const QChar highHalf(0xD83C), lowHalf(0xDF0A); // the two halves of U+1F30A
    // In the last row 15 letters and the pair make 17 UTF-16 units but 16 characters: the pair
    // stays and the "y" after it is dropped.
    const Case cases[] = {
        // A "…" of windows-1252 read as Latin-1 is the C1 line break U+0085.
        {QString::fromUtf8("Wait\u0085then"), "Wait_then-0.gpx"},
        {QString::fromUtf8("a\u0080b\u009Fc\u007Fd"), "a_b_c_d-0.gpx"},
        {QString::fromUtf8("line\u2028para\u2029"), "line_para_-0.gpx"},
        // Marks that turn the text round would show "exe.gpx" as "gpx.exe".
        {QString::fromUtf8("\u202Expg.exe"), "_xpg.exe-0.gpx"},
        {QString::fromUtf8("\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u061C"),
         "___________-0.gpx"},
        // Letters of any script, emoji and the joiners inside words and emoji
        // sequences stay.
        {QString::fromUtf8("מסלול ⛵ 🌊"), QString::fromUtf8("מסלול ⛵ 🌊-0.gpx")},
        {QString::fromUtf8("می\u200Cخواهم"), QString::fromUtf8("می\u200Cخواهم-0.gpx")},
        {QString::fromUtf8("👨\u200D👩"), QString::fromUtf8("👨\u200D👩-0.gpx")},
        // Half of a surrogate pair is no character.
        {QString("a") + highHalf + "b" + lowHalf, "a_b_-0.gpx"},
        // A pair at the limit is kept whole.
        {QString(15, 'x') + QString::fromUtf8("🌊") + "y", QString(15, 'x') + QString::fromUtf8("🌊-0.gpx")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackExporter::exportFileName(c.name, 0), c.expected) << c.name.toStdString();
}

TEST(TrackExporterNames, ACancelledPromptUploadsNothing) {
    // A valid stored address wins whatever the prompt gave. Otherwise the typed one counts only if
    // the prompt was accepted and the text is an address; an empty result stands for no upload.
    struct Case {
        const char* stored;
        bool accepted;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"me@example.com", false, "", "me@example.com"}, // valid: no prompt
        {"", false, "", ""},                             // cancelled: nothing
        {"old", false, "x@y.org", ""},
        {"", true, "not an address", ""},
        {"", true, "x@y.org", "x@y.org"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackExporter::uploadAddress(c.stored, c.accepted, c.typed), QString(c.expected)) << c.stored << c.typed;
}

TEST_F(TrackExporterTest, FolderExportWritesEachEntryAndCountsTheEmptyOnes) {
    std::vector<TrackEntrySharedPtr> list{track("Trip 1", 4), track("Trip 1", 6)};
    // Seven empty entries, because the message counts them all but names only the first five.
    for (int i = 0; i < 7; ++i) list.push_back(track(QString("empty %1").arg(i), 0));
    // Neither folder of this path exists yet, so the export has to create both.
    const QString out = dir.path() + "/exports/new";
    TrackExporter exporter(list, out);
    Shared s = run(exporter);
    ASSERT_EQ(s.results, 1);
    EXPECT_FALSE(s.err);
    EXPECT_EQ(s.finished, 1);
    EXPECT_TRUE(QFileInfo(out + "/Trip 1-0.gpx").isFile());
    EXPECT_TRUE(QFileInfo(out + "/Trip 1-1.gpx").isFile());
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(s.message.startsWith("2 files exported.\nExported in folder: ")) << s.message.toStdString();
    EXPECT_TRUE(s.message.contains("\n7 EMPTY ignored.\n"));
    EXPECT_TRUE(s.message.endsWith("\nEMPTY tracks:\nempty 0\nempty 1\nempty 2\nempty 3\nempty 4\n"))
        << s.message.toStdString();
    EXPECT_FALSE(exported(list[0])); // folder mode leaves the mark alone
}

TEST_F(TrackExporterTest, UploadsOneAfterTheOtherAndAFailedOneIsNeverShownAsDone) {
    HttpTestServer server;
    // Two replies serve four entries: the one already marked and the empty one must not reach the
    // server.
    server.setReplies("/up", {HttpTestServer::Reply::ok(kOk), HttpTestServer::Reply::withStatus(500, "no")});
    auto good = track("good", 5);
    auto already = track("already", 5);
    FileTrackEntry(already->path(), "", 1).setExported(true);
    auto empty = track("empty", 0);
    auto refused = track("refused", 5);
    TrackExporter exporter({good, already, empty, refused}, false, target(server));
    Shared s = run(exporter);
    ASSERT_EQ(s.results, 1);
    // One failed entry is enough to report an error, even though another was uploaded.
    EXPECT_TRUE(s.err);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    // The name sent differs from that of the local file, which target() calls track.gpx.gz.
    EXPECT_NE(requests[0].body.find("trk.gpx.gz"), std::string::npos);
    EXPECT_NE(requests[0].body.find("application/gzip"), std::string::npos);
    EXPECT_NE(requests[0].body.find("me@example.com"), std::string::npos);
    EXPECT_NE(requests[0].body.find(FileTrackEntry(good->path(), "", 1).dirName().toStdString()), std::string::npos);
    // The builder's site fields and the signature travel with every upload.
    for (const char* field : {"\"mproperyty\"", "\"track_source\"", "\"package\"", "\"sig\""})
        EXPECT_NE(requests[0].body.find(field), std::string::npos) << field;
    EXPECT_EQ(requests[0].body.find("Signing error"), std::string::npos);
    EXPECT_TRUE(exported(good));
    EXPECT_FALSE(exported(refused));
    const QString m = s.message;
    EXPECT_TRUE(m.startsWith(" A new account has been created for you and a password emailed to you.\n"
                             "1 uploaded successfully.\n1 ALREADY uploaded.\n1 failed to upload.\n1 EMPTY ignored.\n"
                             "\nFailed uploads:\nrefused\n"))
        << m.toStdString();
    EXPECT_TRUE(m.endsWith("\nEMPTY tracks:\nempty\n\nSee your mail\n")) << m.toStdString();
}

TEST_F(TrackExporterTest, RepliesThatAreCutShortOrRefusedClearTheMark) {
    HttpTestServer server;
    // Three ways to fail: a transfer cut short, a complete reply with a status other than 0, and a
    // status of 0 in XML that is never closed. The last shows that a readable status alone is not
    // enough.
    server.setReplies("/up", {HttpTestServer::Reply::ok(kOk).truncated(10),
                              HttpTestServer::Reply::ok("<r><mdff_status>3</mdff_status></r>"),
                              HttpTestServer::Reply::ok("<r><mdff_status>0")});
    auto cut = track("cut", 5);
    auto refused = track("refused", 5);
    auto broken = track("broken", 5);
    // The marks are set first, since the checks below would otherwise hold without the exporter
    // clearing anything.
    for (const auto& e : {cut, refused, broken}) FileTrackEntry(e->path(), "", 1).setExported(true);
    // The true forces the upload, so entries already marked are sent again instead of being
    // counted as ALREADY uploaded.
    TrackExporter exporter({cut, refused, broken}, true, target(server));
    Shared s = run(exporter);
    ASSERT_EQ(s.results, 1);
    EXPECT_TRUE(s.err);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests) {
        const size_t at = r.body.find("forcedreexport");
        ASSERT_NE(at, std::string::npos);
        // In a multipart body a blank line parts a field's headers from its value. Searching from
        // the field's name leaves out the fields before it.
        EXPECT_NE(r.body.find("\r\n\r\n1\r\n", at), std::string::npos);
    }
    EXPECT_FALSE(exported(cut));
    EXPECT_FALSE(exported(refused));
    EXPECT_FALSE(exported(broken));
    EXPECT_TRUE(s.message.startsWith("Nothing was uploaded.\n1 failed to upload.\n")) << s.message.toStdString();
    EXPECT_TRUE(s.message.endsWith("XML Parsing error for upload response.")) << s.message.toStdString();
}

TEST_F(TrackExporterTest, AnEmptySelectionOrACancelSendsNothing) {
    HttpTestServer server;
    TrackExporter none({}, false, target(server));
    // An empty selection still reports one result, without an error; a cancelled exporter below
    // only finishes and reports none.
    Shared s = run(none);
    EXPECT_EQ(s.message, "Nothing was uploaded.\n");
    EXPECT_FALSE(s.err);

    TrackExporter cancelled({track("t", 5)}, false, target(server));
    cancelled.cancel();
    Shared c = run(cancelled);
    EXPECT_EQ(c.results, 0);
    EXPECT_EQ(c.finished, 1);
    // Both exporters were given this server, so the check covers the two of them.
    EXPECT_TRUE(server.requests().empty());
}

// Exports one after the other into one folder: a later export never
// replaces an earlier file (of another entry, of another kind, or of a
// person), a name that is taken gets " (2)", and the box names each file.
TEST_F(TrackExporterTest, ALaterExportNeverReplacesAFileItDidNotWrite) {
    const QString out = dir.path() + "/exports";
    ASSERT_TRUE(QDir().mkpath(out));
    // A file that is missing or cannot be opened reads as an empty string, so the contains()
    // checks fail on it.
    auto contents = [&](const QString& name) {
        QFile f(out + "/" + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // A collection and a route of one name, then two passages whose names
    // agree in their first 16 characters.
    auto waypoints = store->createWayPointCollectionEntry("plan_gpx");
    auto collection = std::make_shared<PoiCollection>();
    collection->add(makePoi(PoiType::Generic, 54.3, 10.1, "HARBOUR", 0, ""));
    store->writeWayPointCollection(waypoints, collection);
    auto route = store->createRouteEntry("plan_gpx");
    store->appendRouteSegment(route, line(5));
    struct Step {
        TrackEntrySharedPtr entry;
        const char* expectedFile;
        const char* holds; // a text only this entry's file holds
    };
    // Both passages are cut to "Kiel-Fehmarn day". The user's file holds the plain name and the
    // link holds " (2)", so day 1 gets " (3)" and day 2 " (4)".
    const Step steps[] = {
        {waypoints, "plan_gpx-0.gpx", "HARBOUR"},
        {route, "plan_gpx-0 (2).gpx", "<rte>"},
        {track("Kiel-Fehmarn day 1", 4), "Kiel-Fehmarn day-0 (3).gpx", "day 1"},
        {track("Kiel-Fehmarn day 2", 4), "Kiel-Fehmarn day-0 (4).gpx", "day 2"},
    };
    // A file of the user's under the third step's name, and a link under
    // its first free one: neither is written through.
    {
        // The block closes the file, so its text is on disk before the first export runs.
        QFile mine(out + "/Kiel-Fehmarn day-0.gpx");
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
    }
    const QString aside = dir.path() + "/aside.txt";
    // The target does not exist. A test for existence that follows links would call this name
    // free, and writing to it would create aside.txt.
    ASSERT_TRUE(QFile::link(aside, out + "/Kiel-Fehmarn day-0 (2).gpx"));
    // Nor a hidden file of the user's, or a link, under the names a file is
    // written under before it takes its own.
    {
        QFile hidden(out + "/.Kiel-Fehmarn day-0.gpx.part");
        ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
        hidden.write("hidden");
    }
    const QString asideToo = dir.path() + "/aside-too.txt";
    ASSERT_TRUE(QFile::link(asideToo, out + "/.Kiel-Fehmarn day-0.gpx.part2"));
    for (const Step& step : steps) {
        // Each step has its own exporter with a single entry, so the index is 0 every time and
        // only the number in brackets can separate equal names.
        TrackExporter exporter({step.entry}, out);
        Shared s = run(exporter);
        ASSERT_EQ(s.results, 1);
        EXPECT_FALSE(s.err) << s.message.toStdString();
        // The line breaks on both sides make the file name fill a whole line of the message.
        EXPECT_TRUE(s.message.contains("\n" + QString(step.expectedFile) + "\n")) << s.message.toStdString();
        EXPECT_TRUE(contents(step.expectedFile).contains(step.holds)) << step.expectedFile;
    }
    // Every earlier file still holds what it held.
    EXPECT_TRUE(contents("plan_gpx-0.gpx").contains("HARBOUR"));
    EXPECT_FALSE(contents("plan_gpx-0.gpx").contains("<rte>"));
    EXPECT_TRUE(contents("Kiel-Fehmarn day-0 (3).gpx").contains("day 1"));
    EXPECT_EQ(contents("Kiel-Fehmarn day-0.gpx"), "mine");
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_EQ(contents(".Kiel-Fehmarn day-0.gpx.part"), "hidden");
    EXPECT_TRUE(QFileInfo(out + "/.Kiel-Fehmarn day-0.gpx.part2").isSymLink());
    // Four exports, the user's visible and hidden files and the two links make the eight names
    // counted below.
    EXPECT_FALSE(QFileInfo::exists(asideToo));
    // Nothing half-written is left behind.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 8);
}

