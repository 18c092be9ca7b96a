/*
 * Drives DownloadAndUnzipWorker against a local HTTP server and checks both what it reports and
 * what it leaves on disk. A test sets a reply, passes a new worker to run, then compares the
 * queued reports, the count of finished signals and the files below the target folder. Small
 * subclasses replace single hooks of the worker to refuse a job, require a file or break an
 * install half-way. The rule behind most tests is that a job reports once, or not at all when
 * cancelled, and that a failed one leaves the target as it was. The last tests call the zip
 * functions directly, without a worker.
 */
#include "app/core/qov_exception.hpp"
#include "app/net/chart_archive.hpp"
#include "app/net/download_unzip_worker.hpp"
#include "app/net/zip_extract.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/net/net_test_util.hpp"
#include "tests/app/stations/worker_harness.hpp"
#include "tests/app/stations/zip_fixtures.hpp"
#include "tests/support/folder_tree.hpp"
#include "tests/support/http_test_server.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace {

using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

// One downloadAndUnzipFinished signal. A successful job has an empty text; a failed one carries
// the message that the tests compare.
struct Report {
    bool err;
    QString text;
};

// Runs one worker and returns every downloadAndUnzipFinished it made, with
// the count of finished signals in `finishedCount`.
std::vector<Report> run(qov::DownloadAndUnzipWorker* worker, int* finishedCount = nullptr,
                        const std::function<void()>& started = {}) {
    // The queued slot shares ownership of the list, so a report delivered late does not write into
    // a dead stack frame.
    auto reports = std::make_shared<std::vector<Report>>();
    QObject::connect(worker, &qov::DownloadAndUnzipWorker::downloadAndUnzipFinished, qApp,
                     [reports](bool err, const QString& text) { reports->push_back({err, text}); },
                     Qt::QueuedConnection);
    const int n = qovtest::runWorker(worker, 20000, started);
    if (finishedCount) *finishedCount = n;
    return *reports;
}

// Lists files relative to the folder and sorts them, since QDirIterator promises no order. Folders
// are left out, and a folder that does not exist gives the same empty list as an empty one; tests
// that care about folders use treeOf or QFileInfo instead.
QStringList filesBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Stops the job at its first hook: a false from preDownload ends it before a request is sent.
class Refusing : public qov::DownloadAndUnzipWorker {
public:
    using DownloadAndUnzipWorker::DownloadAndUnzipWorker;
    bool preDownload() override { return false; }
};

// Names top.top as a file the archive has to hold; an archive without it is refused as lacking it,
// even if it unpacks well.
class ExpectingTop : public qov::DownloadAndUnzipWorker {
public:
    using DownloadAndUnzipWorker::DownloadAndUnzipWorker;
    QStringList expectedFiles() const override { return {QStringLiteral("top.top")}; }
};

// A download whose n-th file (in the order the install moves them) is gone
// from the staging folder when the install begins: that file cannot go in.
class LosingOneFile : public ExpectingTop {
public:
    LosingOneFile(const QString& url, const QString& folder, int n) : ExpectingTop(url, folder), n(n) {}
    bool install(const QString& stagingFolder, const QStringList& files, QString* error) override {
        // value(n) gives an empty string for an index past the list, where operator[] would be out
        // of range.
        lost = files.value(n);
        QFile::remove(QDir(stagingFolder).filePath(lost));
        // The base install runs after the removal and still gets the full list, so it meets the
        // missing file in the middle of its own work, with the files before it already handled.
        return ExpectingTop::install(stagingFolder, files, error);
    }
    const int n;
    QString lost; // written on the worker's thread, read after it ended
};

class DownloadUnzip : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.prepared);
        // The folder is named but not made, so by default a worker has to create both "out" and
        // "cat". Tests that need an existing folder make it themselves.
        target = storage.file(QStringLiteral("out/cat"));
    }
    // Packs through a scratch file and returns the bytes, so a served body does not depend on what
    // later happens to that file.
    QByteArray zip(const qovtest::ZipEntries& entries) {
        return qovtest::makeZipBytes(storage.dir.path() + QStringLiteral("/scratch.zip"), entries);
    }
    std::string url(const std::string& path) { return server.url(path); }
    QString qurl(const std::string& path) { return QString::fromStdString(url(path)); }
    // Nothing but the storage root's own files: no temporary zip left over.
    QStringList rootLeftovers() {
        QStringList out;
        for (const QString& name : QDir(storage.root).entryList(QDir::Files | QDir::Hidden)) {
            if (name.endsWith(QLatin1String(".zip"))) out << name;
        }
        return out;
    }

    qov::test::TempStorage storage;
    HttpTestServer server;
    QString target;
};

TEST_F(DownloadUnzip, UnpacksTheArchiveAndReportsOnce) {
    server.setReply("/a.zip", Reply::ok(qovtest::toStd(zip({{"top.top", "key,value\nx.stn\nX\n"},
                                                             {"sub/x.stn", "id,name,lon,lat\n"}}))));
    int finished = 0;
    const auto reports = run(new ExpectingTop(qurl("/a.zip"), target), &finished);
    ASSERT_EQ(1u, reports.size());
    EXPECT_FALSE(reports[0].err);
    EXPECT_EQ(QString(), reports[0].text);
    EXPECT_EQ(1, finished);
    // The base worker keeps sub-folders, so sub/x.stn is installed; leaving such entries out
    // belongs to the catalogue downloader, not to this class.
    EXPECT_EQ(QStringList({"sub/x.stn", "top.top"}), filesBelow(target));
    EXPECT_EQ(QStringList(), rootLeftovers());
}

TEST_F(DownloadUnzip, RefusedPreDownloadSendsNothing) {
    int finished = 0;
    const auto reports = run(new Refusing(qurl("/a.zip"), target), &finished);
    ASSERT_EQ(1u, reports.size());
    EXPECT_TRUE(reports[0].err);
    EXPECT_EQ("Error in DownloadAndUnzipWorker::preDownload", reports[0].text);
    // finished arrives for refused, failed and cancelled jobs as well. A thread whose quit hangs
    // on that signal, as in the parallel test below, relies on it to end.
    EXPECT_EQ(1, finished);
    EXPECT_EQ(0u, server.requests().size());
}

TEST_F(DownloadUnzip, HttpFailureIsReportedOnceWithItsStatus) {
    server.setReply("/a.zip", Reply::withStatus(404, "no"));
    int finished = 0;
    const auto reports = run(new qov::DownloadAndUnzipWorker(qurl("/a.zip"), target), &finished);
    ASSERT_EQ(1u, reports.size());
    EXPECT_TRUE(reports[0].err);
    // The check covers the end of the text alone: the status has to be there, while the wording
    // before it is left open.
    EXPECT_TRUE(reports[0].text.endsWith(QLatin1String(" 404"))) << reports[0].text.toStdString();
    EXPECT_EQ(1, finished);
    EXPECT_EQ(QStringList(), filesBelow(target));
}

// Bodies that are no usable archive: each is refused with the unzip error
// and the reason, and leaves the target folder empty and nothing outside it.
TEST_F(DownloadUnzip, RefusesArchivesThatAreNotUsable) {
    // A zip keeps its directory at the end of the file, so the first half of this archive has
    // entry data but no directory, and cannot be read as a zip at all.
    const QByteArray good = zip({{"top.top", QByteArray(5000, 'k')}, {"b.stn", QByteArray(5000, 's')}});
    const QString notZip = QStringLiteral("The file is not a readable zip archive.");
    const QString outside = QStringLiteral("The archive holds an entry outside its folder: ");
    // reason is the part of the message after the fixed unzip prefix. In the entries that lead
    // outside, a good top.top comes first, so an empty target shows that the good entry was not
    // installed either. "only a folder" is reported as holding no files and not as lacking
    // top.top, which fixes the order of the two checks.
    struct Case {
        const char* name;
        QByteArray body;
        QString reason;
    } cases[] = {
        {"html page", "<html><body>Service unavailable</body></html>", notZip},
        {"empty body", "", notZip},
        {"zip cut in half", good.left(good.size() / 2), notZip},
        {"zip slip", zip({{"top.top", "k\n"}, {"../evil", "pwned"}}), outside + "../evil"},
        {"absolute entry", zip({{"top.top", "k\n"}, {"/tmp/evil-abs", "pwned"}}), outside + "/tmp/evil-abs"},
        {"dot-dot inside", zip({{"top.top", "k\n"}, {"a/../../evil2", "pwned"}}), outside + "a/../../evil2"},
        {"zip slip with backslashes", zip({{"top.top", "k\n"}, {"a\\..\\..\\evil2", "pwned"}}),
         outside + "a\\..\\..\\evil2"},
        {"backslash absolute", zip({{"top.top", "k\n"}, {"\\tmp\\evil-abs", "pwned"}}), outside + "\\tmp\\evil-abs"},
        {"drive letter", zip({{"top.top", "k\n"}, {"C:/evil", "pwned"}}), outside + "C:/evil"},
        {"no expected file", zip({{"other.txt", "x"}}), QStringLiteral("The archive lacks top.top.")},
        {"only a folder", zip({{"dir/", ""}}), QStringLiteral("The archive holds no files.")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own for each case keeps the replies apart on the one server.
        const std::string path = "/case" + std::to_string(index++) + ".zip";
        server.setReply(path, Reply::ok(qovtest::toStd(c.body)));
        int finished = 0;
        const auto reports = run(new ExpectingTop(qurl(path), target), &finished);
        ASSERT_EQ(1u, reports.size());
        EXPECT_TRUE(reports[0].err);
        EXPECT_EQ("An error occured during unzip. " + c.reason, reports[0].text) << reports[0].text.toStdString();
        EXPECT_EQ(1, finished);
        EXPECT_EQ(QStringList(), filesBelow(target));
        // Taken from the target out/cat, "../evil" would land here.
        EXPECT_FALSE(QFile::exists(storage.file("out/evil")));
        EXPECT_FALSE(QFile::exists(storage.file("evil2")));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil-abs")));
    }
    EXPECT_EQ(QStringList(), rootLeftovers());
}

// Archives over the unpacking limits, each with its exact refusal; a worker
// refusing one leaves the files of an earlier install in place; an archive
// at the limits still unpacks.
TEST_F(DownloadUnzip, ArchivesOverTheLimitsAreRefused) {
    // The three limits are 1048576 bytes for one entry, 3145728 bytes for all entries together,
    // and 5 entries. The messages below spell out the same numbers, so changing a limit means
    // changing its text.
    const qov::ZipLimits limits = qov::ZipLimits::sized(qint64(1) << 20, qint64(3) << 20, 5);
    // Inflates to 67108864 bytes, 64 times the limit for one entry, while the archive itself stays
    // small. The size of the download gives no hint, so the limit has to act on the unpacked
    // bytes.
    const QByteArray bomb = zip({{"top.top", QByteArray(64 << 20, '\0')}});
    ASSERT_LT(bomb.size(), 128 * 1024) << "a few KB of compressed zeros";
    // 921600 bytes, under the limit for one entry. Three of them make 2764800 and fit the total;
    // the fourth brings it to 3686400 and goes past 3145728, so this case can fail on the total
    // alone.
    const QByteArray part(900 * 1024, '\0');
    qovtest::ZipEntries six;
    // One byte each, so neither size limit is near and the count of 6 is what gets refused.
    for (int i = 0; i < 6; ++i) six.append({QStringLiteral("f%1").arg(i), "x"});
    struct Case {
        const char* name;
        QByteArray archive;
        QString message;
    } cases[] = {
        {"one entry inflates past its limit", bomb,
         QStringLiteral("The archive entry top.top unpacks to more than 1048576 bytes.")},
        {"entries together past the total", zip({{"top.top", part}, {"a", part}, {"b", part}, {"c", part}}),
         QStringLiteral("The archive unpacks to more than 3145728 bytes.")},
        {"more entries than allowed", zip(six), QStringLiteral("The archive holds 6 entries, more than the limit of 5.")},
    };
    const QString scratch = storage.file(QStringLiteral("scratch/limits"));
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = storage.dir.filePath(QStringLiteral("case%1.zip").arg(index++));
        qovtest::writeAll(path, c.archive);
        ASSERT_TRUE(QDir().mkpath(scratch));
        QStringList written;
        QString error;
        EXPECT_FALSE(qov::extractZipSafely(path, scratch, &written, &error, limits));
        EXPECT_EQ(c.message, error);
    }
    // At the limits exactly: unpacks.
    const QString edge = storage.dir.filePath(QStringLiteral("edge.zip"));
    // 1 << 20 is exactly the 1048576 bytes allowed for an entry, so a refusal has to start above
    // the limit and not at it. The second entry brings the total to 1048577 bytes in 2 entries,
    // well inside the other two limits.
    qovtest::writeAll(edge, zip({{"top.top", QByteArray(1 << 20, 'k')}, {"a", "b"}}));
    QStringList written;
    QString error;
    ASSERT_TRUE(QDir().mkpath(storage.file(QStringLiteral("scratch/edge"))));
    EXPECT_TRUE(qov::extractZipSafely(edge, storage.file(QStringLiteral("scratch/edge")), &written, &error, limits))
        << error.toStdString();

    // Through the worker: a good install, then the bomb; the good files stay.
    server.setReply("/good.zip", Reply::ok(qovtest::toStd(zip({{"top.top", "key,value\n"}}))));
    auto* first = new ExpectingTop(qurl("/good.zip"), target);
    // Set before run hands the worker over, so the limits are in place when the job starts.
    first->setZipLimits(limits);
    ASSERT_FALSE(run(first).at(0).err);
    server.setReply("/bomb.zip", Reply::ok(qovtest::toStd(bomb)));
    auto* second = new ExpectingTop(qurl("/bomb.zip"), target);
    second->setZipLimits(limits);
    const auto reports = run(second);
    ASSERT_EQ(1u, reports.size());
    EXPECT_TRUE(reports[0].err);
    EXPECT_EQ(QStringList({"top.top"}), filesBelow(target));
    // Comparing the content as well as the name shows that top.top is still the file of the first
    // job and not the start of the refused one, which has the same name.
    EXPECT_EQ("key,value\n", qovtest::readAll(QDir(target).filePath(QStringLiteral("top.top"))));
}

TEST_F(DownloadUnzip, BodyCutShortByThePeerIsADownloadError) {
    const QByteArray good = zip({{"top.top", QByteArray(20000, 'k')}});
    // The connection ends after a third of the body. The job has to notice this as a failed
    // download; the test asks for some text but does not fix its wording.
    server.setReply("/cut.zip", Reply::ok(qovtest::toStd(good)).truncated(good.size() / 3));
    const auto reports = run(new ExpectingTop(qurl("/cut.zip"), target));
    ASSERT_EQ(1u, reports.size());
    EXPECT_TRUE(reports[0].err);
    EXPECT_NE(QString(), reports[0].text);
    EXPECT_EQ(QStringList(), filesBelow(target));
}

TEST_F(DownloadUnzip, CancelledJobReportsNothingAndInstallsNothing) {
    server.setReply("/slow.zip", Reply::ok(qovtest::toStd(zip({{"top.top", "k\n"}}))).delay(1500));
    qov::DownloadAndUnzipWorker* worker = new ExpectingTop(qurl("/slow.zip"), target);
    int finished = 0;
    // run passes this callback on to be called once the job is under way. Waiting for the request
    // to reach the server places the cancel inside the 1500 ms delay, so it hits a download in
    // progress and not a job that has yet to begin.
    const auto reports = run(worker, &finished, [this, worker] {
        // Cancelled while the server holds the request.
        qovtest::waitFor([this] { return server.requestCount("/slow.zip") == 1; });
        worker->cancel();
    });
    // A cancelled job sends no report, not even an error, but still emits finished once so that
    // its thread can end.
    EXPECT_EQ(0u, reports.size());
    EXPECT_EQ(1, finished);
    EXPECT_EQ(QStringList(), filesBelow(target));
}

TEST_F(DownloadUnzip, ExistingFolderIsAcceptedAndFilesAreReplaced) {
    ASSERT_TRUE(QDir().mkpath(target));
    {
        // The braces close the file, and so flush "old" to disk, before the job replaces it.
        QFile old(target + "/top.top");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    server.setReply("/a.zip", Reply::ok(qovtest::toStd(zip({{"top.top", "new"}}))));
    const auto reports = run(new ExpectingTop(qurl("/a.zip"), target));
    ASSERT_EQ(1u, reports.size());
    EXPECT_FALSE(reports[0].err);
    QFile now(target + "/top.top");
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ("new", now.readAll());
}

// A file that cannot go in, at each place of the install in turn, over an
// earlier install (files replaced and new, one in a folder of its own) and
// into an empty folder: the job says which file, and the folder is byte for
// byte what it was, with no folder the install made, no journal and no
// staging folder left. Then the archive installs whole.
TEST_F(DownloadUnzip, AFileThatCannotGoInLeavesTheInstalledFilesAsTheyWere) {
    const qovtest::ZipEntries archive{{"top.top", "new top"}, {"b.stn", "new b"}, {"a.stn", "new a"},
                                      {"sub/deep/c.stn", "new c"}};
    server.setReply("/a.zip", Reply::ok(qovtest::toStd(zip(archive))));
    // The journal's path follows from the target folder alone, so the test can look for a leftover
    // without asking a worker.
    const QString journal = qov::DownloadAndUnzipWorker::installJournalPath(target);
    // Starts from an emptied folder each time. top.top and a.stn will be replaced by the archive,
    // b.stn and sub/deep/c.stn will be new, and other.txt has to survive because the archive does
    // not know it.
    const auto installOld = [this] {
        QDir(target).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(target));
        qovtest::writeAll(target + "/top.top", "old top");
        qovtest::writeAll(target + "/a.stn", "old a");
        qovtest::writeAll(target + "/other.txt", "not in the archive");
    };
    for (const bool earlierInstall : {true, false}) {
        QStringList named; // the file each job could not install
        for (int n = 0; n < archive.size(); ++n) {
            SCOPED_TRACE((earlierInstall ? "over an earlier install, file " : "into an empty folder, file ") +
                         std::to_string(n));
            if (earlierInstall) {
                installOld();
            } else {
                QDir(target).removeRecursively();
                ASSERT_TRUE(QDir().mkpath(target));
            }
            // Taken after the folder is set up and before the job runs, so it is the exact state
            // that a failed install has to restore.
            const qovtest::FolderTree before = qovtest::treeOf(target);
            const auto reports = run(new LosingOneFile(qurl("/a.zip"), target, n));
            ASSERT_EQ(1u, reports.size());
            EXPECT_TRUE(reports[0].err);
            // The file named, and why it did not go in: its staged copy is gone.
            const QString prefix = QStringLiteral("Could not install ") + target + QLatin1Char('/');
            const QString reason = QStringLiteral(": ") + QString::fromStdString(std::generic_category().message(ENOENT));
            const QString& text = reports[0].text;
            EXPECT_TRUE(text.startsWith(prefix) && text.endsWith(reason)) << text.toStdString();
            // Cuts the prefix and the reason off both ends, which leaves the relative path, for
            // example sub/deep/c.stn.
            named << text.mid(prefix.size(), text.size() - prefix.size() - reason.size());
            // The tree holds folders as well as file contents, so an empty "sub/" left by a
            // rolled-back install would show as a difference.
            EXPECT_EQ(qovtest::treeOf(target), before);
            EXPECT_FALSE(QFileInfo::exists(journal));
        }
        // Each file of the archive in turn, those that replace one and the new.
        named.sort();
        EXPECT_EQ(named, QStringList({"a.stn", "b.stn", "sub/deep/c.stn", "top.top"}));
    }

    // Nothing was left half-done: the archive goes in whole.
    installOld();
    const auto reports = run(new ExpectingTop(qurl("/a.zip"), target));
    ASSERT_EQ(1u, reports.size());
    EXPECT_FALSE(reports[0].err) << reports[0].text.toStdString();
    // Folder entries end in a slash and have no content. The parentheses around the tree are
    // needed: without them the preprocessor would split the macro's arguments at the commas inside
    // the braces.
    EXPECT_EQ(qovtest::treeOf(target), (qovtest::FolderTree{{"a.stn", "new a"},
                                                            {"b.stn", "new b"},
                                                            {"other.txt", "not in the archive"},
                                                            {"sub/", {}},
                                                            {"sub/deep/", {}},
                                                            {"sub/deep/c.stn", "new c"},
                                                            {"top.top", "new top"}}));
    EXPECT_FALSE(QFileInfo::exists(journal));
}

// A failed job removes the unzip folder it made itself, and only that: a
// folder that was there, or that holds anything, stays.
TEST_F(DownloadUnzip, AFailedJobLeavesNoFolderItMadeItself) {
    server.setReply("/page.zip", Reply::ok("<html>maintenance</html>"));
    const QString fresh = storage.file(QStringLiteral("new/parent/cat"));
    EXPECT_TRUE(run(new ExpectingTop(qurl("/page.zip"), fresh)).at(0).err);
    // Checking "new" and not just the last folder shows that the whole chain new/parent/cat was
    // taken away again.
    EXPECT_FALSE(QFileInfo::exists(storage.file(QStringLiteral("new"))));

    ASSERT_TRUE(QDir().mkpath(target));
    EXPECT_TRUE(run(new ExpectingTop(qurl("/page.zip"), target)).at(0).err);
    // This folder is as empty as the one above, but it was there before the job, and that is what
    // decides whether it stays.
    EXPECT_TRUE(QFileInfo(target).isDir());
}

// Two jobs at once: each downloads into a file of its own, so neither gets
// the other's archive.
TEST_F(DownloadUnzip, ParallelJobsKeepTheirOwnArchives) {
    // The delay keeps the first job waiting while the second downloads and unpacks, so the two
    // overlap and a shared temporary file would be overwritten.
    server.setReply("/one.zip", Reply::ok(qovtest::toStd(zip({{"top.top", "one"}}))).delay(300));
    server.setReply("/two.zip", Reply::ok(qovtest::toStd(zip({{"top.top", "two"}}))));
    const QString folderTwo = storage.file("out/two");
    auto* two = new ExpectingTop(qurl("/two.zip"), folderTwo);
    auto twoReports = std::make_shared<std::vector<Report>>();
    QObject::connect(two, &qov::DownloadAndUnzipWorker::downloadAndUnzipFinished, qApp,
                     [twoReports](bool err, const QString& t) { twoReports->push_back({err, t}); },
                     Qt::QueuedConnection);
    // The second worker is wired to a thread by hand because run handles one worker and does not
    // return until it is done. The worker moves to the thread before the start, so doWork runs
    // there; finished then ends the thread's event loop and schedules the worker's deletion.
    auto* thread = new QThread;
    two->moveToThread(thread);
    QObject::connect(thread, &QThread::started, two, &qov::DownloadAndUnzipWorker::doWork);
    QObject::connect(two, &qov::DownloadAndUnzipWorker::finished, thread, &QThread::quit);
    QObject::connect(two, &qov::DownloadAndUnzipWorker::finished, two, &QObject::deleteLater);
    // Starting the second thread from the callback puts its start inside the first job's run, not
    // before or after it.
    const auto reports = run(new ExpectingTop(qurl("/one.zip"), target), nullptr, [thread] { thread->start(); });
    // Deleting a QThread that is still running aborts the program, so the wait has to come before
    // the delete.
    thread->wait(10000);
    delete thread;
    // The second worker's report is queued to this thread. Once its thread has ended the event is
    // already posted, and this call delivers it before the size is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(1u, reports.size());
    ASSERT_EQ(1u, twoReports->size());
    QFile a(target + "/top.top"), b(folderTwo + "/top.top");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ("one", a.readAll());
    EXPECT_EQ("two", b.readAll());
}

// The path each name unpacks to: "\\" is a separator, "." and empty
// components go.
TEST(ZipEntryNames, SafeNamesUnpackToTheirCleanPath) {
    // relative is the cleaned path, and folderOnly tells that the name makes a folder and no file.
    // Dots inside a component stay, so "a.\\b..c" becomes "a./b..c". "." and "./" are accepted
    // with an empty path: they stand for the target folder itself.
    struct Case {
        const char* name;
        const char* relative;
        bool folderOnly;
    } cases[] = {
        {"top.top", "top.top", false},
        {"qovweather/qovweather3.db", "qovweather/qovweather3.db", false},
        {"files\\icon.png", "files/icon.png", false},
        {"./doc.kml", "doc.kml", false},
        {"a/./b//c.txt", "a/b/c.txt", false},
        {"a.\\b..c", "a./b..c", false},
        {"dir/", "dir", true},
        {"dir\\sub\\", "dir/sub", true},
        {"dir/.", "dir", true},
        {"./", "", true},
        {".", "", true},
    };
    for (const Case& c : cases) {
        QString relative;
        // Starts as the opposite of the expected value, so a call that forgets to set it fails.
        bool folderOnly = !c.folderOnly;
        ASSERT_TRUE(qov::zipEntryPath(QString::fromLatin1(c.name), &relative, &folderOnly)) << c.name;
        EXPECT_EQ(QString::fromLatin1(c.relative), relative) << c.name;
        EXPECT_EQ(c.folderOnly, folderOnly) << c.name;
    }
}

// The chart unpacker and the download unpacker are one: an archive written
// on Windows, with "." parts, unpacks to the same files through both, and one
// that climbs out with backslashes is refused by both, nothing written.
TEST(ZipEntryNames, ChartAndDownloadArchivesUnpackAlike) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("good.zip");
    // The first and third entries are two spellings of charts/a.db, so four entries give three
    // files, and that path is listed once.
    qovtest::writeAll(good, qovtest::makeZipBytes(dir.filePath("g.tmp"), {{"charts\\a.db", "A"},
                                                                           {"./charts/b.db", "B"},
                                                                           {"charts//a.db", "A2"},
                                                                           {"readme.txt", "R"}}));
    const QStringList expected{"charts/a.db", "charts/b.db", "readme.txt"};
    const QString chartOut = dir.filePath("chart"), downloadOut = dir.filePath("download");
    ASSERT_TRUE(QDir().mkpath(chartOut) && QDir().mkpath(downloadOut));
    // The two functions fail in different ways: unpackArchive returns the file list and throws
    // QovException, while extractZipSafely returns false and fills error. The refusal below is
    // therefore checked once in a catch block and once through the output string.
    EXPECT_EQ(expected, qov::unpackArchive(good, chartOut));
    QStringList written;
    QString error;
    ASSERT_TRUE(qov::extractZipSafely(good, downloadOut, &written, &error)) << error.toStdString();
    EXPECT_EQ(expected, written);
    for (const QString& folder : {chartOut, downloadOut}) {
        QFile a(folder + "/charts/a.db"), b(folder + "/charts/b.db");
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << folder.toStdString();
        EXPECT_EQ("A2", a.readAll()) << "the later spelling of one path wins";
        EXPECT_EQ("B", b.readAll());
        // Where a backslash is an ordinary character in file names, an unpacker that did not
        // convert it would leave a file with this literal name.
        EXPECT_FALSE(QFile::exists(folder + "/charts\\a.db"));
    }

    const QString evil = dir.filePath("evil.zip");
    // The harmless a.db comes before the refused name, so the empty folders checked at the end
    // show that the entries ahead of the bad one leave nothing behind either.
    qovtest::writeAll(evil, qovtest::makeZipBytes(dir.filePath("e.tmp"), {{"a.db", "A"}, {"x\\..\\..\\evil", "E"}}));
    const QString refused = QStringLiteral("The archive holds an entry outside its folder: x\\..\\..\\evil");
    const QString chartEvil = dir.filePath("out/chart"), downloadEvil = dir.filePath("out/download");
    ASSERT_TRUE(QDir().mkpath(chartEvil) && QDir().mkpath(downloadEvil));
    try {
        qov::unpackArchive(evil, chartEvil);
        ADD_FAILURE() << "the chart unpacker took a climbing name";
    } catch (const qov::QovException& e) {
        EXPECT_EQ(refused, e.message());
    }
    EXPECT_FALSE(qov::extractZipSafely(evil, downloadEvil, &written, &error));
    EXPECT_EQ(refused, error);
    for (const QString& folder : {chartEvil, downloadEvil})
        EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("evil")));
}

TEST(ZipEntryNames, UnsafeNamesAreRefused) {
    // A ".." component is refused wherever it stands, even if the path would stay inside:
    // "a\\..\\b" comes down to "b" and is still turned away. The empty name is refused too, unlike
    // "." in the table above.
    for (const char* bad : {"", "../evil", "/abs", "\\abs", "C:/x", "C:\\x", "a/../../b", "a\\..\\b", "..", "..\\x", "a\\.."}) {
        EXPECT_FALSE(qov::isSafeZipEntryName(QString::fromLatin1(bad))) << bad;
    }
    // "a..b" passes because its dots are part of a longer component and not a component of their
    // own.
    for (const char* good : {"top.top", "a/b.stn", "qovweather/qovweather3.db", "a..b"}) {
        EXPECT_TRUE(qov::isSafeZipEntryName(QString::fromLatin1(good))) << good;
    }
}

} // namespace
