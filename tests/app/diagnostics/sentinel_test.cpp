// Every routine run once with the user's storage root in place: the root,
// its store (the default waypoints included) and the fixed /tmp names of
// old are exactly as they were.

#include "app/diagnostics/file_selftests.hpp"
#include "app/diagnostics/nmea_selftest.hpp"
#include "app/diagnostics/store_selftests.hpp"
#include "app/diagnostics/test_host.hpp"
#include "app/diagnostics/test_navigation_dialog.hpp"
#include "app/net/server_settings.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/core/storage_root.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/tracks/file_track_store.hpp"
#include "tests/app/diagnostics/diag_test_support.hpp"
#include "tests/support/http_test_server.hpp"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <map>

using diagtest::Captured;
using diagtest::waitFor;

namespace {

// Every entry below the folder with its content hash ("dir" for folders).
std::map<QString, QByteArray> snapshot(const QString& folder) {
    // Keyed by the path relative to the folder and kept sorted, so two snapshots compare equal
    // whatever order the file system lists its entries in. Times are not recorded: a file
    // rewritten with the same bytes counts as unchanged.
    std::map<QString, QByteArray> out;
    // Hidden and system entries are included, so a leftover dot file is noticed too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Can never equal a hash, which has 64 hex digits, so a file replaced by a folder of the
        // same name is seen as a change.
        QByteArray value = "dir";
        if (info.isFile()) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            value = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
        out[QDir(folder).relativeFilePath(path)] = value;
    }
    return out;
}

// Existence and modification time of the fixed names the routines once used.
QStringList oldFixedPaths() {
    QStringList out;
    for (const char* name :
         {"/tmp/myhelp.txt", "/tmp/blah.zip", "/tmp/blah.txt.gz", "/tmp/mytrack.trk", "/tmp/test.bar",
          "/tmp/test.bar.gz", "/tmp/prtest.txt", "/tmp/prtest.txt.gz", "/tmp/libl.txt", "/tmp/libl.txt.gz"}) {
        const QFileInfo info(QString::fromLatin1(name));
        // A missing file is marked "-". Such files may already lie on the machine, so the test
        // compares before and after and does not demand that they be absent.
        out << QString::fromLatin1(name) + (info.exists() ? info.lastModified().toString(Qt::ISODateWithMs) : "-");
    }
    return out;
}

QStringList names(const std::vector<qov::TrackEntrySharedPtr>& entries) {
    QStringList out;
    for (const auto& e : entries) out << e->name();
    return out;
}

} // namespace

TEST(UserStorageRoot, AllRoutinesLeaveItUntouched) {
    diagtest::widgetsApp();
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    // An earlier test in the same process may have set up the context, so it is cleared before
    // this root is put in place. Both steps come before the store is used.
    qov::resetDeviceContextForTesting();
    ASSERT_TRUE(qov::prepareDeviceContext(user.filePath(QStringLiteral("root"))));

    // The user's own data in the process-wide store.
    qov::FileTrackStore& store = qov::FileTrackStore::instance();
    // The one waypoint goes into the default collection as well as the named one; the size of 1
    // checked at the very end rests on it.
    auto marks = std::make_shared<qov::PoiCollection>();
    marks->add(qov::makePoi(qov::PoiType::Generic, 59.9, 10.7, QStringLiteral("Home berth"), 0.0, QString()));
    store.writeWayPointCollection(store.defaultWayPointCollection(), marks);
    store.saveWayPointCollection(store.createWayPointCollectionEntry(QStringLiteral("Harbour marks")), marks);
    qov::Track track;
    track.append(qov::TrackPoint(59.9, 10.7, 2.0f, 0, 0.0f, 0.0f));
    track.append(qov::TrackPoint(59.91, 10.71, 2.0f, 60000, 0.0f, 0.0f));
    store.appendTrackSegment(store.createTrackEntry(QStringLiteral("Morning sail")), track, true);
    auto route = qov::makeEditableRoute(false);
    // Routes take the coordinates in the other order from makePoi() and TrackPoint above: the same
    // place is 10.7, 59.9 here and 59.9, 10.7 there.
    route->appendPointWithName(10.7, 59.9, QStringLiteral("Out"));
    route->appendPointWithName(10.8, 59.95, QStringLiteral("Back"));
    store.saveNewRoute(*route, QStringLiteral("Island loop"));

    const QString root = qov::storageRoot();
    // Taken after all the user's data is written and before the first routine runs, so any
    // difference later comes from the routines.
    const auto before = snapshot(root);
    const QStringList fixedBefore = oldFixedPaths();
    // Guards against an empty comparison: two snapshots of an empty folder would be equal as well.
    ASSERT_GT(before.size(), 5u);

    qovtest::HttpTestServer server;
    server.setHandler([](const qovtest::HttpTestServer::Request&) { return qovtest::HttpTestServer::Reply::ok("x"); });
    auto settings = std::make_shared<qov::ServerSettings>();
    const qov::ServerHost local{QStringLiteral("127.0.0.1:%1").arg(server.port()), false};
    // All three hosts lead to the local server, which must be in place before the download
    // routines below run.
    settings->serverHost = settings->tileHost = settings->testHost = local;
    qov::setServerSettings(settings);

    Captured c;
    {
        const QString fixtures = QStringLiteral(QOV_TEST_DATA_DIR "/diagnostics");
        qov::diag::testWaypointCollectionFile();
        qov::diag::testTrackFilesAndStore();
        qov::diag::testEditableRoute();
        qov::diag::testStreams();
        qov::diag::testSortedVectors();
        diagtest::StderrCapture quiet;
        qov::diag::testXmlFiles(fixtures);
        qov::diag::testGpxGzFile(fixtures);
        qov::diag::testRtreeWrapperSizes();

        // Declared before the host, so it is destroyed after it. The block ends the lives of host,
        // listener and parent before the root is compared.
        QWidget parent;
        qov::diag::TestOurClasses host;
        host.countingLimit = 1;
        host.runCountingTest(&parent);
        host.runUncancellableCountingTest(&parent);
        // Arranged before the box is opened, since the call that shows it does not return until
        // the box is closed. The second box needs an arrangement of its own.
        diagtest::whenModalShows([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        host.showInfoMessageBox(QStringLiteral("t"), QStringLiteral("x"), QString(), &parent);
        diagtest::whenModalShows([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        host.showQuestionMessageBox(QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("Sure"),
                                    QStringLiteral("Never"), &parent);
        host.testHttpUrlGetter();
        host.testFileDownloader();
        host.testMultipleFileDownloader();
        host.testMapDownloader();
        host.testMultiMapDownloader();
        host.testMapDownloadUtil(&parent);
        // The download routines return before their results are in. Waiting for the output of all
        // three kinds lets their work finish while the host still exists.
        ASSERT_TRUE(waitFor(
            [&] {
                const QString out = QString::fromStdString(c.out.str());
                return out.contains(QStringLiteral("Fetched url:")) && out.contains(QStringLiteral("File download")) &&
                       out.contains(QStringLiteral("allDownloadsFinished:"));
            },
            10000));
        EXPECT_EQ(QString::fromStdString(c.out.str()).count(QStringLiteral("refused:")), 3);

        qov::diag::testConfiguredNmeaReader();
        qov::diag::TestSerialPortReader listener;
        QUdpSocket probe;
        // Port 0 lets the system choose a free port. The probe is closed again before the reader
        // starts, as it would otherwise still hold that port.
        probe.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
        const int port = probe.localPort();
        probe.close();
        qov::diag::testUdpNmeaReader(listener, {2, QString(), port, 1});
        qov::diag::testUdpNmeaReader(listener, {2, QString(), port, 1});
        qov::diag::showTestNavigationDialog(&parent)->close();
        qovtest::runFor(300); // the readers run a moment: nothing they do may touch the root
    }
    // The readers are stopped and pending deletions carried out first, so nothing is still at work
    // while the root is compared.
    nmea::shutdownNmeaServices();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(qov::storageRoot(), root);
    EXPECT_TRUE(snapshot(root) == before);
    // The comparison above only says that something differs; these two loops name the entries.
    // This one finds new and changed ones, the next finds those that are gone. at() is reached
    // only for a path known to exist in the first snapshot.
    for (const auto& [path, hash] : snapshot(root))
        if (!before.count(path) || before.at(path) != hash) ADD_FAILURE() << "changed: " << path.toStdString();
    for (const auto& [path, hash] : before)
        if (!QFileInfo::exists(QDir(root).filePath(path))) ADD_FAILURE() << "gone: " << path.toStdString();
    EXPECT_EQ(oldFixedPaths(), fixedBefore);

    // The exact lists show that no collection, track or route of the routines was left among the
    // user's own.
    EXPECT_EQ(names(store.wayPointCollections()), (QStringList{"Default Way Points", "Harbour marks"}));
    EXPECT_EQ(names(store.tracks()), QStringList{"Morning sail"});
    EXPECT_EQ(names(store.routes()), QStringList{"Island loop"});
    const auto defaults = qov::PoiCollectionFile::instance().load(
        qov::alongRouteWaypointsPath(store.defaultWayPointCollection()->path()));
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->size(), 1);
}
