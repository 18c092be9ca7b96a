/*
 * Runs the HTTP getter, the file downloader and the multiple file downloader against a local
 * server that can delay, cut, drip or drop its replies. Helpers connect to a worker's signals,
 * call doWork() and turn the event loop until finished arrives, leaving a plain record for the
 * test to compare. A recurring rule is that a request reports its end once and then finishes once,
 * whether it succeeds, fails or is cancelled. Time-outs and size limits come from shared server
 * settings, which tests replace before they start a request and the fixture drops afterwards.
 */
#include "app/net/http_getter.hpp"

#include "net_test_util.hpp"
#include "tests/support/gzip_bomb.hpp"

#include <QTemporaryDir>
#include <QDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qov;
using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

namespace {

// Both signal kinds add to the same `ends` count, so a getter that reported its end as text and
// again as data would show 2. `finishes` is kept apart because the wait depends on it.
struct GetResult {
    int ends = 0;
    int finishes = 0;
    QString text;
    QByteArray data;
    bool err = false;
    QString msg;
};

// Runs one getter to its end and records what it reported.
GetResult runGetter(HttpUrlGetter* getter) {
    GetResult r;
    // The slots are connected before doWork(), so an end reported from within that call is counted
    // too.
    QObject::connect(getter, &HttpUrlGetter::setUrlText, [&](QString, QString text, bool err, QString msg) {
        ++r.ends;
        r.text = text;
        r.err = err;
        r.msg = msg;
    });
    QObject::connect(getter, &HttpUrlGetter::setUrlData, [&](QString, QByteArray data, bool err, QString msg) {
        ++r.ends;
        r.data = data;
        r.err = err;
        r.msg = msg;
    });
    QObject::connect(getter, &HttpUrlGetter::finished, [&] { ++r.finishes; });
    getter->doWork();
    qovtest::waitFor([&] { return r.finishes > 0; });
    // A second end or finish still waiting in the event loop is delivered here, while `r` is
    // alive, and so shows up in the counts.
    qovtest::runPending();
    return r;
}

// The server is a member so that its address holds for the whole test; a test that needs another
// time-out calls useFakeServer() again with the same server.
class HttpGetterTest : public ::testing::Test {
protected:
    void SetUp() override { qovtest::useFakeServer(server); }
    void TearDown() override { setServerSettings(nullptr); }
    QString url(const std::string& target) { return QString::fromStdString(server.url(target)); }
    HttpTestServer server;
    QTemporaryDir dir;
};

} // namespace

TEST_F(HttpGetterTest, GetAndFormPost) {
    server.setReply("/a", Reply::ok("hello \xc3\xa9"));
    {
        HttpUrlGetter getter;
        getter.setUrlAndParams(url("/a"), {{"k", "v"}});
        const auto r = runGetter(&getter);
        EXPECT_EQ(1, r.ends);
        EXPECT_EQ(1, r.finishes);
        EXPECT_FALSE(r.err);
        EXPECT_EQ(QString::fromUtf8("hello \xc3\xa9"), r.text);
        EXPECT_EQ("GET", server.requests().back().method);
        EXPECT_EQ("/a", server.requests().back().target); // a GET sends none of its parameters
    }
    {
        HttpUrlGetter getter;
        getter.post = true;
        // The body keeps the order in which the parameters were given, "b" before "a". A space is
        // written as %20 and not as "+", and the value "&" as %26, since a bare one would start a
        // new parameter.
        getter.setUrlAndParams(url("/a"), {{"b", "x y"}, {"a", "&"}});
        runGetter(&getter);
        const auto req = server.requests().back();
        EXPECT_EQ("POST", req.method);
        EXPECT_EQ("application/x-www-form-urlencoded", req.header("content-type"));
        EXPECT_EQ("b=x%20y&a=%26", req.body);
    }
    {
        HttpUrlGetter getter;
        // Without parameters the POST has an empty body but must still carry the form content
        // type.
        getter.post = true;
        getter.url = url("/a");
        runGetter(&getter);
        EXPECT_EQ("", server.requests().back().body);
        EXPECT_EQ("application/x-www-form-urlencoded", server.requests().back().header("content-type"));
    }
}

TEST_F(HttpGetterTest, MultipartUploadPutsParametersFirst) {
    server.setReply("/up", Reply::ok("ok"));
    const QString file = dir.filePath("trk.gpx.gz");
    qovtest::writeAll(file, "GZDATA");
    HttpUrlGetter getter;
    getter.setUrlAndParams(url("/up"), {{"m", "0"}, {"sig", "s"}});
    // `post` is left unset: adding a file is enough to turn the request into a multipart POST.
    getter.addUploadFile(file, "trk.gpx.gz", "application/gzip", "rawfile");
    EXPECT_FALSE(runGetter(&getter).err);
    const auto req = server.requests().back();
    EXPECT_EQ("POST", req.method);
    EXPECT_NE(std::string::npos, req.header("content-type").find("multipart/form-data"));
    // A name that is missing gives npos, the largest value. Once `raw` is known to be found, m <
    // sig < raw therefore also proves that the other two are there.
    const auto m = req.body.find("name=\"m\"");
    const auto sig = req.body.find("name=\"sig\"");
    const auto raw = req.body.find("name=\"rawfile\"; filename=\"trk.gpx.gz\"");
    ASSERT_NE(std::string::npos, raw);
    EXPECT_LT(m, sig);
    EXPECT_LT(sig, raw);
    // The search starts at the file's own part, so the content must come after its header.
    EXPECT_NE(std::string::npos, req.body.find("GZDATA", raw));
}

TEST_F(HttpGetterTest, FailuresCarryTheStatusAndEndOnce) {
    // The two text fields pin down the message: a part it must contain and how it must end. An
    // empty `messagePart` is contained in any text, so for the cut body just the ending " 200" is
    // tested: a good status does not make an incomplete body a success.
    struct Case {
        const char* name;
        Reply reply;
        const char* messagePart;
        const char* ending; // the last characters of the message
    };
    // A reply without HTTP status (the connection dropped, as for a host
    // not found) says only the network's words, with no status after them.
    const std::vector<Case> cases = {
        {"no content", Reply::withStatus(204), " 204", " 204"},
        {"not modified", Reply::withStatus(304), " 304", " 304"},
        {"html error page", Reply::withStatus(500, "<html><body>Oops</body></html>"), " 500", " 500"},
        {"cut body", Reply::ok(std::string(5000, 'z')).truncated(100), "", " 200"},
        {"dropped", Reply::dropped(), "closed", "closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply("/f", c.reply);
        HttpUrlGetter getter(true);
        getter.url = url("/f");
        const auto r = runGetter(&getter);
        EXPECT_EQ(1, r.ends);
        EXPECT_EQ(1, r.finishes);
        EXPECT_TRUE(r.err);
        EXPECT_TRUE(r.msg.contains(QLatin1String(c.messagePart))) << r.msg.toStdString();
        EXPECT_TRUE(r.msg.endsWith(QLatin1String(c.ending))) << r.msg.toStdString();
        // Two spaces in a row would mean that a missing piece of the message had left a gap.
        EXPECT_FALSE(r.msg.contains(QLatin1String("  "))) << r.msg.toStdString();
    }
    // A raw getter hands over what it received also on failure.
    server.setReply("/f", Reply::withStatus(500, "<html>Oops</html>"));
    HttpUrlGetter raw(true);
    raw.url = url("/f");
    EXPECT_EQ("<html>Oops</html>", runGetter(&raw).data);
    // A text getter hands over no text on failure.
    HttpUrlGetter text;
    text.url = url("/f");
    EXPECT_EQ("", runGetter(&text).text);
}

TEST_F(HttpGetterTest, StalledServerTimesOut) {
    // The time-out of 300 is a tenth of the reply's delay of 3000, so the time-out comes first by
    // a wide margin.
    qovtest::useFakeServer(server, 300);
    server.setReply("/slow", Reply::ok("late").delay(3000));
    HttpUrlGetter getter;
    getter.url = url("/slow");
    // The reply would have come whole: an error saying "timed out" is the
    // time-out's.
    const auto r = runGetter(&getter);
    EXPECT_TRUE(r.err);
    EXPECT_EQ(1, r.ends);
    EXPECT_TRUE(r.msg.contains("timed out")) << r.msg.toStdString();
}

TEST_F(HttpGetterTest, CancelReportsOneFailureAndIsHarmlessBeforeStart) {
    // Cancelling a getter that was not started has no request to end and must simply return.
    HttpUrlGetter idle;
    idle.cancel();
    server.setReply("/slow", Reply::ok("late").delay(2000));
    HttpUrlGetter getter;
    getter.url = url("/slow");
    GetResult r;
    // The signals are connected by hand because runGetter() waits for the end, and the cancel has
    // to come before that.
    QObject::connect(&getter, &HttpUrlGetter::setUrlText, [&](QString, QString, bool err, QString) {
        ++r.ends;
        r.err = err;
    });
    QObject::connect(&getter, &HttpUrlGetter::finished, [&] { ++r.finishes; });
    getter.doWork();
    // Without this wait the cancel could come before the server has seen the request, and the test
    // would not cover a transfer that is broken off.
    qovtest::waitFor([&] { return server.requestCount("/slow") == 1; }); // the request is under way
    getter.cancel();
    qovtest::waitFor([&] { return r.finishes > 0; });
    // The connection itself must go away, not just the report of it; the server would otherwise
    // stay busy with its delayed reply.
    EXPECT_TRUE(qovtest::waitFor([&] { return server.openCount() == 0; }));
    qovtest::runFor(100); // nothing may be reported after the cancel within the period
    EXPECT_EQ(1, r.ends);
    EXPECT_EQ(1, r.finishes);
    EXPECT_TRUE(r.err);
}

namespace {

// The start values of the byte counts remain if no progress signal comes. Qt's network replies use
// -1 for an unknown total, so -2 stays distinct from that as well.
struct FileResult {
    int ends = 0;
    int finishes = 0;
    QString path;
    bool err = false;
    QString msg;
    qint64 lastBytes = -1;
    qint64 lastTotal = -2;
};

// Later progress signals overwrite earlier ones, so `lastBytes` and `lastTotal` hold the final
// report. The slots write to a local record, which is why the function returns only after finished
// was seen or the wait gave up.
FileResult runDownloader(FileDownloader* d) {
    FileResult r;
    QObject::connect(d, &FileDownloader::downloadFinished, [&](QString path, bool err, QString msg) {
        ++r.ends;
        r.path = path;
        r.err = err;
        r.msg = msg;
    });
    QObject::connect(d, &FileDownloader::finished, [&] { ++r.finishes; });
    QObject::connect(d, &HttpRequestBase::bytesReceived, [&](qint64 got, qint64 total) {
        r.lastBytes = got;
        r.lastTotal = total;
    });
    d->doWork();
    qovtest::waitFor([&] { return r.finishes > 0; });
    return r;
}

} // namespace

TEST_F(HttpGetterTest, FileDownloaderWritesOnlyWholeBodies) {
    const QString target = dir.filePath("part.bin");
    const std::string body(20000, 'b');
    server.setReply("/file", Reply::ok(body));
    {
        // The empty third argument means no parameters, so nothing is posted.
        FileDownloader d(url("/file"), target, {});
        const auto r = runDownloader(&d);
        EXPECT_FALSE(r.err) << r.msg.toStdString();
        EXPECT_EQ(target, r.path);
        EXPECT_EQ(QByteArray::fromStdString(body), qovtest::readAll(target));
        EXPECT_EQ(20000, r.lastBytes);
        EXPECT_EQ(20000, r.lastTotal);
    }
    // A cut body, an error page and a stall each leave the previous file alone.
    qovtest::useFakeServer(server, 300);
    // The three replies fail in different places: 4 of 11 bytes arrive, a whole body comes with
    // status 404, and nothing comes within the time-out of 300. The target must still hold the
    // 20000 bytes of the first download after each of them, so new content may not go into it
    // until the body is complete.
    for (const auto& reply : {Reply::ok("NEW-NEW-NEW").truncated(4), Reply::withStatus(404, "<html>no</html>"),
                              Reply::ok("late").delay(2000)}) {
        server.setReply("/file", reply);
        FileDownloader d(url("/file"), target, {});
        const auto r = runDownloader(&d);
        EXPECT_TRUE(r.err);
        EXPECT_EQ(1, r.ends);
        EXPECT_EQ(QByteArray::fromStdString(body), qovtest::readAll(target));
    }
    EXPECT_EQ(QStringList({"part.bin"}), QDir(dir.path()).entryList(QDir::Files)); // no temporary files left
}

TEST_F(HttpGetterTest, FileDownloaderUnopenableTarget) {
    // The parent folders do not exist and the downloader is not expected to make them.
    const QString target = dir.filePath("missing/folder/part.bin");
    FileDownloader d(url("/file"), target, {});
    const auto r = runDownloader(&d);
    EXPECT_TRUE(r.err);
    // The path is shown with the platform's separators. What follows the colon depends on the
    // system and is left open.
    EXPECT_TRUE(r.msg.startsWith("ErrorUnable to save the file " + QDir::toNativeSeparators(target) + ": "))
        << r.msg.toStdString();
    // The target is tried before the network: a file that cannot be opened must cost no request.
    EXPECT_EQ(0u, server.requests().size());
}

namespace {

// Events are kept as short strings in one list, so a single comparison checks their kind, order
// and number.
struct MultiLog {
    QStringList events;
    int finishes = 0;
    QList<QPair<int, int>> parts;
};

// The log is captured by reference and has to stay alive while the downloader can still signal.
// Errors are written as 0 or 1: "done b 1" is a failed file b, "all 0" a run without failure.
void watchMulti(MultipleFileDownloader* m, MultiLog& log) {
    QObject::connect(m, &MultipleFileDownloader::downloadStarting,
                     [&](QString path) { log.events << "start " + QFileInfo(path).fileName(); });
    QObject::connect(m, &MultipleFileDownloader::thisDownloadFinished, [&](QString path, bool err, QString) {
        log.events << QString("done %1 %2").arg(QFileInfo(path).fileName()).arg(err);
    });
    QObject::connect(m, &MultipleFileDownloader::allDownloadsFinished,
                     [&](bool err) { log.events << QString("all %1").arg(err); });
    QObject::connect(m, &MultipleFileDownloader::finished, [&] { ++log.finishes; });
    QObject::connect(m, &MultipleFileDownloader::partsProgress,
                     [&](int done, int total) { log.parts << qMakePair(done, total); });
}

} // namespace

TEST_F(HttpGetterTest, MultipleDownloaderRunsInOrderAndStopsAtFirstFailure) {
    server.setReply("/1", Reply::ok("one"));
    server.setReply("/2", Reply::withStatus(500));
    server.setReply("/3", Reply::ok("three"));
    {
        MultipleFileDownloader m;
        m.addFile(url("/1"), dir.filePath("a"), {});
        // Parameters turn this one file into a POST, while the first stays without any.
        m.addFile(url("/3"), dir.filePath("c"), {{"k", "v"}});
        MultiLog log;
        watchMulti(&m, log);
        m.doWork();
        qovtest::waitFor([&] { return log.finishes > 0; });
        EXPECT_EQ(QStringList({"start a", "done a 0", "start c", "done c 0", "all 0"}), log.events);
        // Progress counts the files that are done, so two files give 1 of 2 and then 2 of 2, with
        // no report at the start.
        EXPECT_EQ((QList<QPair<int, int>>{{1, 2}, {2, 2}}), log.parts);
        EXPECT_EQ("POST", server.requests().back().method);
        EXPECT_EQ("k=v", server.requests().back().body);
    }
    {
        MultipleFileDownloader m;
        m.addFile(url("/1"), dir.filePath("a"), {});
        // The server answers this one with 500. The run ends there with "all 1", and the third
        // file gets no start event.
        m.addFile(url("/2"), dir.filePath("b"), {});
        m.addFile(url("/3"), dir.filePath("c2"), {});
        MultiLog log;
        watchMulti(&m, log);
        m.doWork();
        qovtest::waitFor([&] { return log.finishes > 0; });
        qovtest::runPending();
        EXPECT_EQ(QStringList({"start a", "done a 0", "start b", "done b 1", "all 1"}), log.events);
        EXPECT_EQ(1, log.finishes);
        // The count is unsigned: one request gives 0, two give 1, and none would wrap round to a
        // huge number, so anything but exactly one fails.
        EXPECT_EQ(0u, server.requestCount("/3") - 1); // only the first run fetched it
    }
    {
        MultipleFileDownloader empty;
        MultiLog log;
        watchMulti(&empty, log);
        empty.doWork();
        // There is no wait before this check, so an empty list must report its end within doWork()
        // itself.
        EXPECT_EQ(QStringList({"all 0"}), log.events);
        EXPECT_EQ(1, log.finishes);
    }
}

TEST_F(HttpGetterTest, MultipleDownloaderCancelEndsWithFinishedOnly) {
    server.setReply("/slow", Reply::ok("x").delay(300));
    MultipleFileDownloader m;
    m.addFile(url("/slow"), dir.filePath("a"), {});
    m.addFile(url("/slow"), dir.filePath("b"), {});
    MultiLog log;
    watchMulti(&m, log);
    m.doWork();
    // The flag is set while the first reply is still held back by its delay, so the run has to
    // stop inside a transfer and not between two files.
    m.cancelled = true;
    qovtest::waitFor([&] { return log.finishes > 0; });
    EXPECT_TRUE(qovtest::waitFor([&] { return server.openCount() == 0; }));
    // 400 is longer than the reply's delay of 300, so a late answer that was still handled would
    // appear in the log.
    qovtest::runFor(400); // nothing may start or end after the cancel within the period
    // A cancelled run reports neither the end of its file nor the end of all; finished is the one
    // signal that tells the caller it is over.
    EXPECT_EQ(QStringList({"start a"}), log.events);
    EXPECT_EQ(1, log.finishes);
    EXPECT_EQ(1u, server.requests().size());
}

// Bodies over the settings' limits, for a reply held in memory and for one
// written to a file: each fails with the limit named, no more than the
// limit and one byte is taken in, the server could not send the rest, and a
// file downloaded before stays as it was.
namespace {

// One GET into `target` by a file downloader, or into memory by a raw
// getter: what it reported and the body bytes it said it took.
struct EitherResult {
    // `data` is filled for a transfer into memory alone; after a download the test has to read the
    // target file instead. `taken` is the last progress figure and stays 0 if none was reported.
    int ends = 0;
    bool err = false;
    QString msg;
    QByteArray data;
    qint64 taken = 0;
};

// The progress slot is connected here, before the helper starts the work, since GetResult has no
// byte count of its own. Both ways then yield the same record, so one table of cases can cover
// memory and file.
EitherResult runIntoFileOrMemory(const QString& url, const QString& target, bool toFile) {
    EitherResult out;
    if (toFile) {
        FileDownloader d(url, target, {});
        QObject::connect(&d, &HttpRequestBase::bytesReceived, [&](qint64 n, qint64) { out.taken = n; });
        const auto r = runDownloader(&d);
        out.ends = r.ends;
        out.err = r.err;
        out.msg = r.msg;
    } else {
        HttpUrlGetter getter(true);
        getter.url = url;
        QObject::connect(&getter, &HttpRequestBase::bytesReceived, [&](qint64 n, qint64) { out.taken = n; });
        const auto r = runGetter(&getter);
        out.ends = r.ends;
        out.err = r.err;
        out.msg = r.msg;
        out.data = r.data;
    }
    return out;
}

} // namespace

// A server that drips its body never times out; below the pace floor over a
// time-out period it is cut, in memory and into a file (the previous file
// stays), while a body that arrives at speed is whole.
TEST_F(HttpGetterTest, ADrippingServerIsCutForItsPace) {
    qovtest::useFakeServer(server, 300);
    // The settings are copied, changed and set again, so the server and the time-out of 300 chosen
    // just above are kept. Calling useFakeServer() after this point could lose the pace floor.
    auto settings = std::make_shared<ServerSettings>(*serverSettings());
    settings->minBytesPerSecond = 1000;
    setServerSettings(settings);
    const std::string body(20000, 'd');
    server.setReply("/drip", Reply::ok(body).dripped(1, 20));
    server.setReply("/fast", Reply::ok(body));
    const QString target = dir.filePath("kept.bin");
    qovtest::writeAll(target, "previous download");
    struct Case {
        const char* path;
        bool toFile;
        bool cut;
    };
    const Case cases[] = {
        {"/drip", false, true},
        {"/drip", true, true},
        {"/fast", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.toFile ? " to a file" : " in memory"));
        // The server adds up the bytes per path and "/drip" is asked for twice, so each run is
        // measured by the difference.
        const std::size_t sentBefore = server.bodyBytesSent(c.path);
        const EitherResult r = runIntoFileOrMemory(url(c.path), target, c.toFile);
        const bool err = r.err;
        const QString msg = r.msg;
        const QByteArray data = r.data;
        EXPECT_EQ(1, r.ends);
        if (c.toFile) {
            EXPECT_EQ("previous download", qovtest::readAll(target));
        }
        // The fast body passes under the same floor and time-out, so the cut is due to the pace
        // and not to the settings as such.
        EXPECT_EQ(c.cut, err) << msg.toStdString();
        if (c.cut) {
            EXPECT_TRUE(msg.startsWith("Request too slow: Slower than 1000 bytes a second: ")) << msg.toStdString();
            EXPECT_LT(server.bodyBytesSent(c.path) - sentBefore, body.size());
        } else {
            // This reads the body from memory, which fits the one case that is not cut. A case
            // that downloads to a file without a cut would need its own check, as `data` is empty
            // there.
            EXPECT_EQ(QByteArray::fromStdString(body), data);
        }
    }
    EXPECT_EQ(QStringList({"kept.bin"}), QDir(dir.path()).entryList(QDir::Files));
}

TEST_F(HttpGetterTest, BodiesOverTheLimitAreCutWhileTheyArrive) {
    constexpr qint64 limit = 256 * 1024;
    auto settings = std::make_shared<ServerSettings>(*serverSettings());
    // Memory and file transfers have separate limits; both get the same value so that one expected
    // message serves both.
    settings->maxReplyBytes = limit;
    settings->maxDownloadBytes = limit;
    setServerSettings(settings);
    // 300 MiB, far more than the limit of 256 KiB, so a client that reads on to the end is easy to
    // tell from one that stops.
    const std::size_t huge = std::size_t(300) << 20;
    // 256 MiB of zeros pack into less than 512 KiB. The limit has to hold for the unpacked bytes,
    // or a small transfer could still fill memory or disk.
    const std::string bomb = qovtest::gzipOfZeros(std::size_t(256) << 20);
    ASSERT_LT(bomb.size(), 512u * 1024u);
    struct Case {
        const char* name;
        Reply reply;
        // An announced length can be refused before any of the body is taken, hence 0. Otherwise
        // the overrun shows with the first byte too many, at 262144 + 1 = 262145.
        qint64 maxTaken;
    };
    const Case cases[] = {
        {"announced length over the limit", Reply::streamed(huge, true), 0},
        {"no length, body runs on", Reply::streamed(huge, false), limit + 1},
        {"gzip bomb", Reply::ok(bomb).header("Content-Encoding", "gzip"), limit + 1},
    };
    const QString target = dir.filePath("kept.bin");
    qovtest::writeAll(target, "previous download");
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool toFile : {false, true}) {
            // Each run gets a path of its own, so the server's byte count for it starts at zero
            // and needs no subtraction.
            const std::string path = "/big" + std::to_string(i++);
            server.setReply(path, c.reply);
            const EitherResult r = runIntoFileOrMemory(url(path), target, toFile);
            const qint64 taken = r.taken;
            const bool err = r.err;
            const QString msg = r.msg;
            if (toFile) {
                EXPECT_EQ("previous download", qovtest::readAll(target));
            } else {
                // Unlike an error page, which a raw getter hands over, a body cut at the limit is
                // not passed on at all.
                EXPECT_TRUE(r.data.isEmpty());
            }
            EXPECT_TRUE(err) << (toFile ? "file" : "memory");
            EXPECT_TRUE(msg.startsWith("Reply larger than the limit of 262144 bytes")) << msg.toStdString();
            EXPECT_LE(taken, c.maxTaken) << (toFile ? "file" : "memory");
            // This holds for the streamed replies. The server may send more than the client takes,
            // because buffers on the way fill up, so the bound is a generous 32 MiB out of 300
            // MiB.
            if (c.reply.streamBytes) {
                EXPECT_LT(server.bodyBytesSent(path), std::size_t(32) << 20);
            }
        }
    }
    EXPECT_EQ(QStringList({"kept.bin"}), QDir(dir.path()).entryList(QDir::Files));

    // A body at the limit still arrives whole.
    server.setReply("/fits", Reply::ok(std::string(std::size_t(limit), 'f')));
    // Exactly 262144 bytes must pass, which fixes the limit as the largest size allowed and not
    // the first one refused.
    HttpUrlGetter getter(true);
    getter.url = url("/fits");
    const auto r = runGetter(&getter);
    EXPECT_FALSE(r.err) << r.msg.toStdString();
    EXPECT_EQ(limit, r.data.size());
}
