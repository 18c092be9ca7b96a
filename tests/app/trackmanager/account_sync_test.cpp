// Account synchronisation against a server on 127.0.0.1: the object list,
// objects already held, downloads that fail or arrive cut short, and a
// forced sync that keeps the local copy until a whole one has arrived.

#include "app/trackmanager/account_sync.hpp"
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

// Runs SyncAllDataWorker against a local HTTP server and checks what lands in a FileTrackStore
// under a temporary folder. A test first seeds the store with localRoute and gives the server its
// replies, then calls sync, which drives the worker inside the application's event loop and hands
// back what its signals reported. The summary text, the requests the server saw and the store's
// routes are then compared with what was served. One test needs none of this and feeds text
// straight to parseSyncObjectList.
const char* const kRouteGpx =
    "<gpx><rte><name>From server</name><rtept lat=\"1\" lon=\"2\"/><rtept lat=\"1.1\" lon=\"2.1\"/></rte></gpx>";

// `results` counts syncFinished signals, so a test can demand exactly one; it stays 0 when the
// worker never reported.
struct Synced {
    int results = 0;
    bool err = false;
    QString summary;
    std::vector<QString> status;
};

class AccountSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<QCoreApplication>(argc, nullptr);
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<FileTrackStore>(dir.path() + "/importdb");
        server = std::make_unique<HttpTestServer>();
    }
    // The worker lives on the test's own thread, so its signals write to the local `s` without
    // locking.
    Synced sync(bool force, const std::string& listPath) {
        SyncAllDataWorker worker(force, QString::fromStdString(server->url(listPath)), store.get());
        Synced s;
        QObject::connect(&worker, &SyncAllDataWorker::syncFinished, [&s](bool err, QString text) {
            ++s.results;
            s.err = err;
            s.summary = text;
        });
        QObject::connect(&worker, &SyncAllDataWorker::syncStatusUpdate, [&s](QString t) { s.status.push_back(t); });
        QObject::connect(&worker, &SyncAllDataWorker::finished, app.get(),
                         [this] { QTimer::singleShot(0, app.get(), &QCoreApplication::quit); });
        // doWork waits for the event loop: a quit() that came before exec() would be lost, and the
        // loop would then run until the guard fires.
        QTimer::singleShot(0, &worker, &SyncAllDataWorker::doWork);
        // Ends the loop after 20 s if `finished` never comes. Being local, the timer is gone when
        // sync returns and cannot stop the loop of a second sync.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, app.get(), &QCoreApplication::quit);
        guard.start(20000);
        app->exec();
        return s;
    }
    // Each element is one field on a line of its own, not a whole record: three elements make one
    // object. The header ends its lines with CRLF and the fields with LF, so both endings are
    // exercised.
    std::string list(const std::vector<std::string>& records) {
        std::string text = "objects\r\nkind,key,url\r\n";
        for (const auto& r : records) text += r + "\n";
        return text;
    }
    // Stores a two-point route in the folder derived from `key`, the same key the served list
    // names, so the sync counts it as held. After the commit it has one segment, which the forced
    // sync test counts.
    TrackEntrySharedPtr localRoute(const QString& key) {
        auto entry = store->createEntry(store->entryFolder(0, key), "Local", 0, false);
        Track t;
        t.startTime = 5;
        t.append(TrackPoint(10, 20, 1, 0, 0, 0));
        t.append(TrackPoint(10.1, 20.1, 1, 1000, 0, 0));
        store->appendRouteSegment(entry, t);
        store->commitTempRoute(entry, IntVector(), nullptr, nullptr);
        return entry;
    }

    // QCoreApplication keeps a reference to argc, so it must be a member that outlives `app`.
    // Members are destroyed from the bottom up: the server goes first, then the store, and the
    // application after them.
    int argc = 0;
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir{testStorageRoot() + "/sync-XXXXXX"};
    std::unique_ptr<FileTrackStore> store;
    std::unique_ptr<HttpTestServer> server; // made once the application exists
};

} // namespace

TEST(SyncObjectList, RecordsFollowTheHeadersColumnCount) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<SyncUrlTriplet> expected;
    };
    // The commas of the second line set the record length. Two commas give three columns, so seven
    // lines make two records and the lone "waypoints" is dropped. Kinds match by case, so "Track"
    // gives -1; a fourth field is ignored, and columns that are absent leave key and url empty.
    const Case cases[] = {
        {"empty", "", {}},
        {"first line only", "objects\n", {}},
        {"three columns, seven lines",
         "x\nkind,key,url\ntrack\n1234.ten\nhttp://h/a\r\nroute\nr1\nhttp://h/b\nwaypoints\n",
         {{1, "1234.ten", "http://h/a"}, {0, "r1", "http://h/b"}}},
        {"capital T", "x\na,b,c,d\nTrack\nk\nu\nignored\n", {{-1, "k", "u"}}},
        {"one column", "x\nkind\nroute\nwaypoints", {{0, "", ""}, {2, "", ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSyncObjectList(QString::fromUtf8(c.text)), c.expected) << c.what;
}

TEST_F(AccountSyncTest, ImportsWhatIsMissingAndSkipsWhatIsHeld) {
    localRoute("held");
    server->setReply("/list", HttpTestServer::Reply::ok(list({"route", "held", server->url("/held.gpx"), "route",
                                                             "new1", server->url("/new.gpx"), "track", "77.ten",
                                                             server->url("/missing.gpx")})));
    server->setReply("/new.gpx", HttpTestServer::Reply::ok(kRouteGpx));
    Synced s = sync(false, "/list");
    ASSERT_EQ(s.results, 1);
    // An object that fails is only counted in the summary; the error flag stays clear because the
    // list itself arrived.
    EXPECT_FALSE(s.err);
    EXPECT_EQ(s.summary, "1 Success, 1 Ignored (Already Present), 1 Failed");
    ASSERT_GE(s.status.size(), 2u);
    EXPECT_EQ(s.status[0], "Fetching Objects To Sync...");
    // The number is the place in the list, skipped objects included: the held route is 1, the new
    // one 2, the missing track 3.
    EXPECT_EQ(s.status.back(), "Fetching object 3");
    for (const auto& r : server->requests()) EXPECT_NE(r.path, "/held.gpx");
    bool imported = false;
    for (const auto& e : store->routes()) imported |= e->name() == "From server";
    EXPECT_TRUE(imported);
}

// Forced: held objects are fetched again, but a copy that fails or arrives
// cut short never replaces the local one.
TEST_F(AccountSyncTest, AForcedSyncKeepsLocalDataUntilAWholeCopyArrives) {
    auto a = localRoute("a");
    auto b = localRoute("b");
    auto c = localRoute("c");
    server->setReply("/list", HttpTestServer::Reply::ok(list({"route", "a", server->url("/a.gpx"), "route", "b",
                                                             server->url("/b.gpx"), "route", "c",
                                                             server->url("/c.gpx")})));
    const std::string gpx = kRouteGpx;
    // Three ways to fail: a is cut during the transfer, b is a complete reply holding half a
    // document, so only reading the GPX can reveal it, and c is an error status.
    server->setReply("/a.gpx", HttpTestServer::Reply::ok(gpx).truncated(gpx.size() / 2));
    server->setReply("/b.gpx", HttpTestServer::Reply::ok(gpx.substr(0, gpx.size() / 2)));
    server->setReply("/c.gpx", HttpTestServer::Reply::withStatus(503));
    Synced s = sync(true, "/list");
    ASSERT_EQ(s.results, 1);
    EXPECT_EQ(s.summary, "0 Success, 0 Ignored (Already Present), 3 Failed");
    for (const auto& e : {a, b, c}) {
        // A fresh entry is built from the path, so the count does not come from the objects
        // localRoute returned.
        EXPECT_EQ(FileTrackEntry(e->path(), "", 0).segments().size(), 1u) << e->path().toStdString();
    }
    EXPECT_EQ(store->routes().size(), 3u);

    server->setReply("/a.gpx", HttpTestServer::Reply::ok(gpx));
    server->setReply("/list", HttpTestServer::Reply::ok(list({"route", "a", server->url("/a.gpx")})));
    Synced again = sync(true, "/list");
    EXPECT_EQ(again.summary, "1 Success, 0 Ignored (Already Present), 0 Failed");
}

TEST_F(AccountSyncTest, AFailedOrCutListImportsNothing) {
    server->setReply("/down", HttpTestServer::Reply::withStatus(500));
    Synced failed = sync(false, "/down");
    ASSERT_EQ(failed.results, 1);
    EXPECT_TRUE(failed.err);
    EXPECT_FALSE(failed.summary.isEmpty());

    const std::string text = list({"route", "r", server->url("/r.gpx")});
    // Five bytes less turns the last line's "/r.gpx" into "/r". That is still a record of three
    // fields, so the parser alone could not tell; the short transfer has to be what raises the
    // error.
    server->setReply("/cut", HttpTestServer::Reply::ok(text).truncated(text.size() - 5));
    server->setReply("/r.gpx", HttpTestServer::Reply::ok(kRouteGpx));
    Synced cut = sync(false, "/cut");
    ASSERT_EQ(cut.results, 1);
    EXPECT_TRUE(cut.err);
    EXPECT_TRUE(store->routes().empty());
}
