/*
 * Drives chart downloads end to end against a local fake server and compares what ends up on disk,
 * in the tile stores and in the chart index. The shared fixture gives a test its own storage root
 * and a table of replies keyed by request, which the server's thread reads under a lock while the
 * test's thread runs the event loop. Small builders make stores and archives whose tiles carry a
 * readable name, and readers bring that name back out, so a check can say whose tile is installed.
 * The tests outside the fixture call the file check and the unpackers directly, with neither
 * server nor index.
 */
#include "app/net/map_downloader.hpp"

#include "app/core/app_options.hpp"
#include "app/core/qov_exception.hpp"
#include "app/net/chart_archive.hpp"
#include "app/net/chart_files.hpp"
#include "app/net/map_index.hpp"
#include "app/net/zip_extract.hpp"
#include "app/core/storage_root.hpp"
#include "engine/storage/default_file_source.hpp"
#include "engine/storage/tile_store.hpp"
#include "engine/util/compression.hpp"
#include "engine/util/vector_tile_reader.hpp"
#include "net_test_util.hpp"

#include <quazip.h>
#include <quazipfile.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <QPointer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>

using namespace qov;
using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

namespace {

// The engine's file source does the copying, as the map does in the application.
class FileSourceInstaller : public ChartStoreInstaller {
public:
    // The in-memory database keeps the file source's own storage out of the test's folders, so it
    // cannot show up in a listing of installed files.
    FileSourceInstaller()
        : source(":memory:", "/nonexistent-assets", 52428800, navgl::DefaultFileSource::Providers({}, {}, {})) {}
    void copyQovSqliteParts(std::shared_ptr<navglh::QovSqlitePartList> parts, Callback callback) override {
        source.copyQovSqliteParts(std::move(parts), std::move(callback));
    }
    navgl::DefaultFileSource source;
};

// A gzip-compressed vector tile of one empty layer named `name`.
std::string vectorTile(const std::string& name) {
    // Both length fields below are written as a single byte, and a protobuf length in one byte
    // goes up to 127. The layer is 7 bytes longer than its name, so a name may have at most 120
    // characters. For "tile-A", 6 characters, the layer has 13 bytes and the tile 15 before
    // compression.
    std::string layer = "\x78\x02";                                  // version 2
    layer += '\x0a' + std::string(1, char(name.size())) + name;      // name
    layer += "\x28\x80\x20";                                        // extent 4096
    const std::string tile = '\x1a' + std::string(1, char(layer.size())) + layer;
    return navgl::util::gzipCompress(tile);
}

// A one-pixel PNG that carries `name` as its text.
std::string imageTile(const std::string& name) {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The text is stored inside the PNG itself, so it survives the trip through the store and
    // tileOf can read it back from the decoded image.
    image.setText("name", QString::fromStdString(name));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A tile store with one tile (1,2,3) named `data`: a vector tile, or an
// image for a raster store.
QByteArray tileStoreBytes(const QString& folder, const std::string& table, const std::string& data,
                          const std::string& zcol = "z", bool raster = false) {
    // The tile's name becomes part of the file name, so it must be usable as one: table "tiles"
    // and data "tile-A" give tilestile-A.mbt. A file left by an earlier call with the same
    // arguments is removed, so the store starts out empty.
    const QString path = QDir(folder).filePath(QString::fromStdString(table + data) + ".mbt");
    QFile::remove(path);
    {
        // The inner scope ends db's life before the file is read back below; read earlier, the
        // bytes might not yet be the finished store. The third argument is false wherever this
        // code writes tiles and true where it only reads them.
        auto db = navgl::makeQovMbtiles(path.toStdString(), table, false, zcol);
        db->putTile(1, 2, 3, raster ? imageTile(data) : vectorTile(data));
    }
    return qovtest::readAll(path);
}

// Packs the entries in the order given and returns the archive's bytes. The file build.zip is
// reused from call to call, so a caller must keep the returned bytes and not the path.
QByteArray zipBytes(const QString& folder, const std::vector<std::pair<QString, QByteArray>>& entries) {
    const QString path = QDir(folder).filePath("build.zip");
    QFile::remove(path);
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    for (const auto& e : entries) {
        QuaZipFile f(&zip);
        f.open(QIODevice::WriteOnly, QuaZipNewInfo(e.first));
        f.write(e.second);
        // An entry has to be closed before the next one is opened on the same archive, and the
        // archive itself before it is read, because closing it is what writes the zip directory at
        // its end.
        f.close();
    }
    zip.close();
    return qovtest::readAll(path);
}

// The name of the tile (1,2,3) of a store made by tileStoreBytes.
std::string tileOf(const QString& path, const std::string& table) {
    // This text remains the answer when getTile leaves its output untouched. It then falls through
    // both decoding attempts below and is returned as it stands, so a missing tile reads
    // differently from a store that fails to open.
    std::string out = "<none>";
    try {
        auto db = navgl::makeQovMbtiles(path.toStdString(), table, true);
        db->getTile(1, 2, 3, out);
    } catch (...) {
        return "<unreadable>";
    }
    // A PNG is not gzip data, so a raster tile fails here, and the swallowed exception lets the
    // image attempt follow. Bytes that are neither kind are returned raw, which makes a failed
    // comparison show what was really stored.
    try {
        const auto layers = navgl::vtile::readLayerTable(navgl::util::gzipDecompress(out));
        if (layers.size() == 1) return layers.begin()->first;
    } catch (...) {
    }
    const QImage image = QImage::fromData(QByteArray::fromStdString(out), "PNG");
    if (!image.isNull()) return image.text("name").toStdString();
    return out;
}

// What one download reported. The signals are counted rather than flagged, so that a second
// finished or a second completion makes a test fail. The starting value of lastParts cannot be
// mistaken for a progress report of zero parts.
struct ChartRun {
    QStringList status;
    QStringList errors;
    int done = 0;
    int finishes = 0;
    QPair<int, int> lastParts{-1, -1};
    qint64 bytes = 0;
};

class MapDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the old context goes first, then the context is prepared on this
        // test's folder, and only then is the index reloaded. The index is a single shared
        // instance, so without the reload it could still hold the charts of an earlier test.
        resetDeviceContextForTesting();
        ASSERT_TRUE(prepareDeviceContext(root.path()));
        MapIndex::instance()->reload();
        qovtest::useFakeServer(server, 1500);
        installer = std::make_shared<FileSourceInstaller>();
        setChartStoreInstaller(installer);
        // Answers the chart endpoint from the replies table; for other paths it gives no answer of
        // its own, and the tests register those with setReply. The key is built from the posted
        // form: r=US_A and f=map.xml with no p give "list:US_A::map.xml", and f=p0 gives
        // "part:US_A::p0". An unknown key is answered with 404 and named in the body, which helps
        // to find a misspelt offer.
        server.setHandler([this](const HttpTestServer::Request& req) -> std::optional<Reply> {
            if (req.path != "/stores/get_new_map_file_marine/") return std::nullopt;
            const QUrlQuery q(QString::fromStdString(req.body));
            const QString f = q.queryItemValue("f");
            const QString r = q.queryItemValue("r");
            const std::string key = (f == "map.xml" ? "list:" : "part:") + r.toStdString() + ":" +
                                    q.queryItemValue("p").toStdString() + ":" + f.toStdString();
            std::lock_guard<std::mutex> lock(repliesMutex);
            auto it = replies.find(key);
            if (it == replies.end()) return Reply::withStatus(404, "<html>missing " + key + "</html>");
            return it->second;
        });
    }
    void TearDown() override {
        // Installer, server settings and device context are set for the whole process, while the
        // server and the folders die with the fixture. They are cleared here so that the next test
        // does not meet leftovers of this one.
        setChartStoreInstaller(nullptr);
        setServerSettings(nullptr);
        resetDeviceContextForTesting();
    }

    // Runs one download to its end and returns what it signalled. With cancelAtOnce the cancel
    // comes straight after doWork, before the event loop has run again, so no reply can have been
    // handled by then.
    ChartRun download(const QString& key, const QString& dsn, bool cancelAtOnce = false) {
        ChartRun run;
        auto* d = new MapDownloader(key, dsn);
        QObject::connect(d, &MapDownloader::statusUpdate, [&](QString s) { run.status << s; });
        QObject::connect(d, &MapDownloader::errorUpdate, [&](QString e, int) { run.errors << e; });
        QObject::connect(d, &MapDownloader::allFilesDownloaded, [&](QString) { ++run.done; });
        QObject::connect(d, &MapDownloader::partsProgress, [&](int a, int b) { run.lastParts = {a, b}; });
        // Keeps the highest figure, so a later report with a lower count does not hide that bytes
        // arrived.
        QObject::connect(d, &MapDownloader::bytesProgress, [&](qint64 got, qint64) { run.bytes = std::max(run.bytes, got); });
        QObject::connect(d, &MapDownloader::finished, [&] { ++run.finishes; });
        QObject::connect(d, &MapDownloader::finished, d, &QObject::deleteLater);
        // The deletion requested on finished may already have happened by the time the first wait
        // returns. The QPointer is null in that case, where a plain pointer would dangle.
        const QPointer<MapDownloader> downloader(d);
        d->doWork();
        if (cancelAtOnce) d->cancel();
        qovtest::waitFor([&] { return run.finishes > 0; });
        // The lambdas above hold references to run, so the downloader has to be gone before run
        // leaves this function; a late signal would otherwise write to a dead object.
        EXPECT_TRUE(qovtest::waitForDestroyed(downloader.data()));
        return run;
    }

    QString top() const { return MapIndex::topDir(); }

    // A type-0 chart whose archive holds charts/<name>.db with one tile.
    void offerZipChart(const std::string& key, const QString& name, const std::string& tile) {
        // The archive is cut in two at half its size, and the second part takes the rest, so an
        // odd size loses nothing: 1001 bytes become 500 and 501. The list states the size of the
        // whole archive, not of a part.
        const QByteArray zip = zipBytes(work.path(), {{"charts/" + name + ".db", tileStoreBytes(work.path(), "tiles", tile)}});
        const int half = zip.size() / 2;
        offer("list:" + key + "::map.xml",
              Reply::ok("<map size=\"" + std::to_string(zip.size()) + "\"><part val=\"p0\"/><part val=\"p1\"/></map>"));
        offer("part:" + key + "::p0", Reply::ok(zip.left(half).toStdString()));
        offer("part:" + key + "::p1", Reply::ok(zip.mid(half).toStdString()));
    }

    // The replies are read by the server thread's handler.
    void offer(const std::string& key, Reply reply) {
        std::lock_guard<std::mutex> lock(repliesMutex);
        replies[key] = std::move(reply);
    }
    void offerOnly(std::map<std::string, Reply> all) {
        // Replaces the whole table, so replies offered for an earlier case cannot answer a later
        // one; a request that is not listed here gets the 404.
        std::lock_guard<std::mutex> lock(repliesMutex);
        replies = std::move(all);
    }
    void delayReply(const std::string& key, int ms) {
        // The delay belongs to the stored reply. The reply must be offered first, since an unknown
        // key would create a default one, and offering the same key again drops the delay.
        std::lock_guard<std::mutex> lock(repliesMutex);
        replies[key].delay(ms);
    }

    QStringList installedFiles() const {
        // Lists everything below the storage root, not just the charts, so temporary files left by
        // a download show up as well. The iterator promises no order, hence the sort: without it
        // two equal states could compare as different.
        QStringList out;
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(root.path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    // The storage root is what the application sees, and work is scratch space for building stores
    // and archives. They are separate folders so that test material never appears among the
    // installed files.
    QTemporaryDir root;
    QTemporaryDir work;
    HttpTestServer server;
    std::mutex repliesMutex;
    std::map<std::string, Reply> replies;
    std::shared_ptr<FileSourceInstaller> installer;
};

} // namespace

// The plain path from start to end: the list is fetched, two halves are joined into one archive,
// its file is unpacked under the top folder, and the chart is entered in the index under the given
// name.
TEST_F(MapDownloaderTest, PlainPartsAreJoinedUnpackedAndRecorded) {
    offerZipChart("US_A", "US_A", "tile-A");
    const ChartRun run = download("US_A", "7_24_49");
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join("|").toStdString();
    EXPECT_EQ(1, run.done);
    EXPECT_EQ(1, run.finishes);
    EXPECT_EQ("tile-A", tileOf(top() + "charts/US_A.db", "tiles"));
    ASSERT_TRUE(MapIndex::instance()->contains("US_A"));
    EXPECT_EQ("7_24_49", MapIndex::instance()->entries()[0].name);
    EXPECT_TRUE(run.status.contains("Downloading: p0"));
    EXPECT_TRUE(run.status.contains("Successfully downloaded p1"));
    // The last progress report counts both parts of the list as done, 2 of 2.
    EXPECT_EQ((QPair<int, int>{2, 2}), run.lastParts);
    EXPECT_GT(run.bytes, 0);
    EXPECT_EQ("", MapIndex::tmpFolderPath(false));
    EXPECT_FALSE(QFile::exists(MapIndex::mapZipPath()));
    // The part requests are signed form posts naming the part.
    const auto reqs = server.requests();
    // One request for the list and one for each of the two parts, in that order. This has to be an
    // ASSERT, because the lines below index into the log.
    ASSERT_EQ(3u, reqs.size());
    const QUrlQuery list(QString::fromStdString(reqs[0].body));
    EXPECT_EQ("1", list.queryItemValue("tokenurls"));
    EXPECT_EQ("1", list.queryItemValue("qovsqlite"));
    const QUrlQuery part(QString::fromStdString(reqs[1].body));
    EXPECT_EQ("p0", part.queryItemValue("f"));
    EXPECT_FALSE(part.hasQueryItem("tokenurls"));
    // The signature is expected to be the last field of the form, so a field added to the request
    // has to go before it.
    EXPECT_EQ("sig", part.queryItems().back().first);
}

TEST_F(MapDownloaderTest, MultipartArchivesFromTokenUrls) {
    // Two archives in one list, the second sent in two pieces. Pieces are joined only within their
    // own multipart element, and the files of both archives land under the same top folder with
    // their relative paths kept.
    const QByteArray one = zipBytes(work.path(), {{"a/one.db", tileStoreBytes(work.path(), "tiles", "first archive")}});
    const QByteArray two = zipBytes(work.path(), {{"b/two.db", tileStoreBytes(work.path(), "tiles", "second archive")},
                                                  {"three.db", tileStoreBytes(work.path(), "tiles", "3")}});
    server.setReply("/tok/one", Reply::ok(one.toStdString()));
    // The first piece ends after 10 bytes, inside the 30-byte header that opens a zip entry.
    // Neither piece is an archive by itself, so the test passes only if they are joined in the
    // listed order before unpacking.
    server.setReply("/tok/two0", Reply::ok(two.left(10).toStdString()));
    server.setReply("/tok/two1", Reply::ok(two.mid(10).toStdString()));
    const std::string base = server.baseURL();
    offer("list:US_M::map.xml", Reply::ok(
        "<m type=\"multipartzip\" usetoken=\"1\">"
        "<multipart val=\"one\"><part val=\"x\" tokenurl=\"" + base + "/tok/one\"/></multipart>"
        "<multipart val=\"two\"><part val=\"0\" tokenurl=\"" + base + "/tok/two0\"/>"
        "<part val=\"1\" tokenurl=\"" + base + "/tok/two1\"/></multipart></m>"));
    const ChartRun run = download("US_M", "m");
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join("|").toStdString();
    EXPECT_EQ(1, run.done);
    EXPECT_EQ("first archive", tileOf(top() + "a/one.db", "tiles"));
    EXPECT_EQ("second archive", tileOf(top() + "b/two.db", "tiles"));
    EXPECT_EQ("3", tileOf(top() + "three.db", "tiles"));
    // The address from the list is fetched exactly once, with no second try after a success.
    EXPECT_EQ(1u, server.requestCount("/tok/two1"));
    EXPECT_TRUE(MapIndex::instance()->contains("US_M"));
}

TEST_F(MapDownloaderTest, SqlitePartsGoIntoTheTileStores) {
    // The two stores differ from the application's own in table name, and the first also in its
    // zoom column. The names used here must match tablename and zcol in the list below, since the
    // copy finds the tiles through them.
    server.setReply("/db/v", Reply::ok(tileStoreBytes(work.path(), "vt", "vector-tile", "zoom").toStdString()));
    server.setReply("/db/r", Reply::ok(tileStoreBytes(work.path(), "rt", "raster-tile", "z", true).toStdString()));
    const std::string base = server.baseURL();
    offer("list:US_S::map.xml", Reply::ok(
        "<m type=\"qovsqlite\">"
        "<db type=\"vector\" tablename=\"vt\" zcol=\"zoom\" xcol=\"x\" ycol=\"y\" datacol=\"tiledata\">"
        "<part val=\"v.db\" tokenurl=\"" + base + "/db/v\"/></db>"
        "<db type=\"vector\" tablename=\"skipped\" zcol=\"z\" xcol=\"x\" ycol=\"y\" datacol=\"d\"/>"
        "<db type=\"raster\" tablename=\"rt\" zcol=\"z\" xcol=\"x\" ycol=\"y\" datacol=\"tiledata\">"
        "<part val=\"r.db\" tokenurl=\"" + base + "/db/r\"/></db></m>"));
    const ChartRun run = download("US_S", "s");
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join("|").toStdString();
    EXPECT_EQ(1, run.done);
    // The number after the name keeps downloaded files apart even if two parts have the same name.
    // The db element without parts uses up no number: the raster part is 1 and not 2, although it
    // stands in the third element.
    EXPECT_TRUE(run.status.contains("Downloading: v.db___0"));
    EXPECT_TRUE(run.status.contains("Downloading: r.db___1"));
    EXPECT_TRUE(run.status.contains("Updating map database..."));
    const AppOptions& options = AppOptions::instance();
    // The type of the db element decides where the tiles go: vector tiles into the dodiradod table
    // of the vector store, raster tiles into the qovraster table of the raster store, whatever the
    // table was called in the download.
    EXPECT_EQ("vector-tile", tileOf(options.vectorChartStorePath(), "dodiradod"));
    EXPECT_EQ("raster-tile", tileOf(options.rasterChartStorePath(), "qovraster"));
    EXPECT_TRUE(MapIndex::instance()->contains("US_S"));
}

// Reads part lists without any download. The first half holds lists that are accepted, with their
// odd cases; the loop holds lists that must throw, with a piece of the message each has to carry.
TEST_F(MapDownloaderTest, PartListReading) {
    EXPECT_EQ("No such chart", parseMapPartList("<error>No such chart</error>")->errorMessage);
    EXPECT_EQ("Empty Error Tag.", parseMapPartList("<r><error/></r>")->errorMessage);
    EXPECT_EQ("", parseMapPartList("<r><error><b>x</b></error><part val=\"a\"/></r>")->errorMessage);
    // The value "true" does not switch tokens on; the lists in this file that use tokens say "1".
    EXPECT_FALSE(parseMapPartList("<r usetoken=\"true\"/>")->useToken);
    // A chart marked as not existing yields no parts, even though the list names one.
    EXPECT_TRUE(parseMapPartList("<r partnotexists=\"1\"><part val=\"a\"/></r>")->parts.isEmpty());
    auto sql = parseMapPartList("<r type=\"qovsqlite\"><db type=\"other\" tablename=\"t\" zcol=\"z\" xcol=\"x\" "
                                "ycol=\"y\" datacol=\"d\"><part val=\"a\" tokenurl=\"http://h/a\"/></db></r>");
    ASSERT_EQ(1u, sql->sqliteParts.size());
    EXPECT_EQ("", sql->sqliteParts[0]->targetStore);
    // The file name is made from the part's name and its number in the list, so the first part "a"
    // becomes a___0.
    EXPECT_EQ("a___0", sql->sqliteParts[0]->fileName);
    struct Bad {
        const char* xml;
        const char* message;
    };
    // The cases cover text that is no XML, a size with trailing letters, part and archive names
    // that would leave the download folder, a token list with an address missing on one part, and
    // table or column names that are not plain identifiers. Such names are refused while the list
    // is read, before they can reach an SQL statement.
    for (const Bad& bad : std::vector<Bad>{
             {"<r", "Map Parts XML could not be parsed"},
             {"<r size=\"12x\"/>", "stringToLongLong parse error:12x"},
             {"<r><part val=\"../evil\"/></r>", "outside the download folder: ../evil"},
             {"<r type=\"multipartzip\"><multipart val=\"a/b\"><part val=\"x\"/></multipart></r>", "outside"},
             {"<r usetoken=\"1\"><part val=\"a\" tokenurl=\"u\"/><part val=\"b\"/></r>", "download address"},
             {"<r type=\"qovsqlite\"><db type=\"vector\" tablename=\"t; DROP TABLE dodiradod\" zcol=\"z\" xcol=\"x\" "
              "ycol=\"y\" datacol=\"d\"><part val=\"a\" tokenurl=\"u\"/></db></r>",
              "not a plain identifier: t; DROP TABLE dodiradod"},
             {"<r type=\"qovsqlite\"><db type=\"vector\" tablename=\"t\" zcol=\"z\" xcol=\"x\" ycol=\"y\" "
              "datacol=\"d]\"><part val=\"a\" tokenurl=\"u\"/></db></r>",
              "not a plain identifier: d]"},
         }) {
        try {
            parseMapPartList(QString::fromUtf8(bad.xml));
            // Reached only if the list was accepted; a refusal jumps straight to the handler.
            ADD_FAILURE() << bad.xml;
        } catch (const QovException& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(bad.message))) << e.message().toStdString();
        }
    }
}

TEST_F(MapDownloaderTest, RefusedDownloadsInstallNothingAndKeepThePreviousChart) {
    offerZipChart("US_A", "US_A", "previous");
    ASSERT_EQ(1, download("US_A", "a").done);
    // The state to come back to, taken after a first chart is installed. A refused download has to
    // leave both the files and the index exactly like this, so a half-finished update of an
    // existing chart is noticed too.
    const QStringList before = installedFiles();
    const QByteArray indexBefore = qovtest::readAll(MapIndex::indexFilePath());

    const QByteArray goodZip = zipBytes(work.path(), {{"charts/US_A.db", "replacement"}});
    // The harmless entry stands before the one that climbs out of the folder. If unpacking went
    // straight into place, fine.txt would be left behind and the comparison of installed files
    // would show it.
    const QByteArray slipZip = zipBytes(work.path(), {{"fine.txt", "ok"}, {"../../escaped.txt", "evil"}});
    const std::string base = server.baseURL();
    // The table name carries a second SQL statement. The server does offer a real store at this
    // address, so the refusal must come from the name and not from a failed download.
    const std::string hostileDb =
        "<m type=\"qovsqlite\"><db type=\"vector\" tablename=\"tiles; DROP TABLE dodiradod\" zcol=\"z\" xcol=\"x\" "
        "ycol=\"y\" datacol=\"tiledata\"><part val=\"v.db\" tokenurl=\"" + base + "/db/v\"/></db></m>";
    // One refused download: the complete set of replies the server gives, and a piece of the
    // message the user must see.
    struct Case {
        const char* name;
        std::map<std::string, Reply> replies;
        const char* message;
    };
    // Each case stops the download at a different point. The HTML page served as an archive comes
    // with a success status, so only the unpacking can turn it down. The hash case sends a
    // well-formed archive, and its expected message ties the refusal to the sha256 attribute of
    // the list.
    const std::vector<Case> cases = {
        {"truncated archive",
         {{"list:US_A::map.xml", Reply::ok("<m><part val=\"z\"/></m>")},
          {"part:US_A::z", Reply::ok(goodZip.toStdString()).truncated(goodZip.size() / 2)}},
         ""},
        {"stalled server",
         {{"list:US_A::map.xml", Reply::ok("<m><part val=\"z\"/></m>")},
          {"part:US_A::z", Reply::ok(goodZip.toStdString()).delay(4000)}},
         "timed out"},
        {"html error page as part list",
         {{"list:US_A::map.xml", Reply::withStatus(502, "<html><body>Bad gateway</body></html>")}},
         "Error ocurred during maps part list download "},
        {"html page as archive",
         {{"list:US_A::map.xml", Reply::ok("<m><part val=\"z\"/></m>")},
          {"part:US_A::z", Reply::ok("<html><body>Please log in</body></html>")}},
         "Error unzipping "},
        {"zip slip", {{"list:US_A::map.xml", Reply::ok("<m><part val=\"z\"/></m>")}, {"part:US_A::z", Reply::ok(slipZip.toStdString())}},
         "outside its folder: ../../escaped.txt"},
        {"part name leaving the folder", {{"list:US_A::map.xml", Reply::ok("<m><part val=\"../../z\"/></m>")}},
         "Part list got corrupted during download "},
        {"hostile table name", {{"list:US_A::map.xml", Reply::ok(hostileDb)}}, "not a plain identifier"},
        {"no parts", {{"list:US_A::map.xml", Reply::ok("<m/>")}}, "Error unzipping "},
        {"chart not offered", {{"list:US_A::map.xml", Reply::ok("<m partnotexists=\"1\"/>")}}, "not available"},
        {"hash mismatch",
         {{"list:US_A::map.xml", Reply::ok("<m><part val=\"z\" sha256=\"00\"/></m>")},
          {"part:US_A::z", Reply::ok(goodZip.toStdString())}},
         "does not match the part list: z"},
        {"server error element", {{"list:US_A::map.xml", Reply::ok("<error>Chart withdrawn</error>")}}, "Chart withdrawn"},
    };
    server.setReply("/db/v", Reply::ok(tileStoreBytes(work.path(), "tiles", "hostile").toStdString()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offerOnly(c.replies);
        // The key is that of the installed chart but the name is new, "b" instead of "a". If a
        // refused download touched the index entry, the byte comparison of the index file below
        // would fail.
        const ChartRun run = download("US_A", "b");
        EXPECT_EQ(0, run.done);
        // The failure must be reported once, not once per stage that notices it. The ASSERT also
        // guards the access to errors[0] in the next check.
        ASSERT_EQ(1, run.errors.size()) << run.errors.join("|").toStdString();
        EXPECT_TRUE(run.errors[0].contains(QString::fromUtf8(c.message))) << run.errors[0].toStdString();
        EXPECT_EQ(1, run.finishes);
        EXPECT_EQ(before, installedFiles());
        EXPECT_EQ("previous", tileOf(top() + "charts/US_A.db", "tiles"));
        EXPECT_EQ(indexBefore, qovtest::readAll(MapIndex::indexFilePath()));
        EXPECT_EQ(1, MapIndex::instance()->count());
    }
    // The entry's path climbs upwards, so one check looks beside the storage root and the other at
    // everything below it.
    EXPECT_FALSE(QFile::exists(QDir(root.path()).filePath("../escaped.txt")));
    EXPECT_EQ(0, installedFiles().filter("escaped").size());
}

// Archives that would replace what the program or another chart owns, or
// bring a store that is no sound tile store: each is refused naming the file
// and why, and every installed file stays byte for byte as it was. Then the
// chart's own update and a new chart install.
TEST_F(MapDownloaderTest, HostileArchivesReplaceNothingInstalled) {
    const AppOptions& options = AppOptions::instance();
    // The folder is filled with four things that a chart archive must not touch: a file recorded
    // for another chart, the vector store with a tile in it, the tide database, and a chart file
    // that no record lists.
    offerZipChart("US_A", "US_A", "chart-A");
    ASSERT_EQ(1, download("US_A", "a").done);
    {
        auto store = navgl::makeQovMbtiles(options.vectorChartStorePath().toStdString(), "dodiradod", false);
        store->putTile(1, 2, 3, vectorTile("demo"));
    }
    QDir().mkpath(QFileInfo(options.tideDbPath()).absolutePath());
    // Plain text is enough here, because the file is only compared byte for byte. Its folder is
    // created first, since writing the file needs it to exist.
    qovtest::writeAll(options.tideDbPath(), "the shipped tide database");
    // A chart installed before the record of chart files was kept.
    qovtest::writeAll(top() + "charts/US_OLD.db", tileStoreBytes(work.path(), "tiles", "old"));
    auto snapshot = [this] {
        // Maps each relative path to the file's content, so that one comparison finds files that
        // were added, removed or changed.
        std::map<QString, QByteArray> out;
        for (const QString& f : installedFiles()) out[f] = qovtest::readAll(QDir(root.path()).filePath(f));
        return out;
    };
    const auto before = snapshot();

    // A well-formed store with no tiles. Nothing is wrong with its content, so an archive that
    // brings it under a protected name has to be refused for the name.
    const QByteArray emptyChartStore = [&] {
        const QString path = work.filePath("empty.db");
        { navgl::makeQovMbtiles(path.toStdString(), "dodiradod", false); }
        return qovtest::readAll(path);
    }();
    // The 100 bytes at the start of the file, where SQLite keeps its header, stay intact. The file
    // still passes for a database at first sight, and the damage shows when its table is read.
    QByteArray damaged = tileStoreBytes(work.path(), "tiles", "damaged");
    damaged.replace(4096, 100, QByteArray(100, '\x5a')); // the first table page's header
    // Twenty entries of 1 MiB of zeros: each passes on its own, the whole
    // inflates a thousand times.
    std::vector<std::pair<QString, QByteArray>> smallBomb;
    for (int i = 0; i < 20; ++i) smallBomb.push_back({QStringLiteral("charts/z%1.db").arg(i), QByteArray(1 << 20, '\0')});
    QByteArray noise(300 * 1000, '\0');
    // The bytes are computed, not drawn at random, so each run has the same input: byte 0 is 0 and
    // byte 1 is 7919 % 251 = 138. The qint64 is needed, because 299999 * 7919 is about 2.4 billion
    // and would overflow a 32-bit int.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((qint64(i) * 7919 + qint64(i >> 7) * 104729) % 251);
    const std::string base = server.baseURL();
    const std::string sqliteList =
        "<m type=\"qovsqlite\"><db type=\"vector\" tablename=\"dodiradod\" zcol=\"z\" xcol=\"x\" ycol=\"y\" "
        "datacol=\"tiledata\"><part val=\"hostile.db\" tokenurl=\"" + base + "/db/hostile\"/></db></m>";
    // A store with the right table and columns whose one tile is plain text. A check of the layout
    // alone would accept it; the tiles themselves have to be looked at.
    const QByteArray hostileTiles = [&] {
        const QString path = work.filePath("hostile.db");
        {
            auto db = navgl::makeQovMbtiles(path.toStdString(), "dodiradod", false);
            db->putTile(1, 2, 3, "HOSTILE TILE");
        }
        return qovtest::readAll(path);
    }();
    server.setReply("/db/hostile", Reply::ok(hostileTiles.toStdString()));
    const QString deepName = QString("a/").repeated(40) + "notes.txt";
    // One archive that must be refused. The message is the beginning of the expected text, because
    // some endings depend on a compression ratio or on the reason the store check gives.
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> entries; // empty: the SQLite part list
        const char* message;
    };
    // In several cases a sound charts/US_H.db stands beside the forbidden entry, so one bad entry
    // must hold back the whole archive. The name in capitals must be recognised as the vector
    // store's journal, because on a file system that ignores case it would be the same file.
    const std::vector<Case> cases = {
        {"the vector chart store", {{"dodiradod.db", emptyChartStore}},
         "The chart was not installed: dodiradod.db would replace the vector chart store"},
        {"the tide database", {{"charts/US_H.db", tileStoreBytes(work.path(), "tiles", "h")},
                               {"qovweather/qovweather3.db", emptyChartStore}},
         "The chart was not installed: qovweather/qovweather3.db would replace the tide database"},
        {"the store's journal, in capitals", {{"DODIRADOD.db-journal", "x"}},
         "The chart was not installed: DODIRADOD.db-journal would replace the vector chart store"},
        {"a folder through the tide database's", {{"qovweather/maps/x.png", "x"}},
         "The chart was not installed: qovweather/maps/x.png would replace the tide database"},
        {"another chart's file", {{"charts/US_A.db", tileStoreBytes(work.path(), "tiles", "h")}},
         "The chart was not installed: charts/US_A.db would replace a file of the chart US_A"},
        {"a file no chart's record lists", {{"charts/US_OLD.db", tileStoreBytes(work.path(), "tiles", "h")}},
         "The chart was not installed: charts/US_OLD.db would replace a file this chart did not install"},
        {"a damaged store", {{"charts/US_H.db", damaged}},
         "The chart was not installed: charts/US_H.db is not a sound chart store: "},
        {"a store of tiles that are no tiles", {}, "The chart was not installed: hostile.db is not a sound chart store: the tile 1/2/3 "},
        {"a bomb", {{"charts/US_H.db", QByteArray(8 << 20, '\0')}},
         "Error unzipping the map. The archive entry charts/US_H.db unpacks to 10"}, // some thousand times
        {"a bomb of small entries", smallBomb, "Error unzipping the map. The archive unpacks to 10"},
        {"another chart's store's journal", {{"charts/US_A.db-journal", "played back into US_A"}},
         "The chart was not installed: charts/US_A.db-journal would replace a file of the chart US_A"},
        {"a journal of a store not yet there", {{"charts/US_H.db", tileStoreBytes(work.path(), "tiles", "h")},
                                                 {"charts/US_H.db-wal", "x"}},
         "The chart was not installed: charts/US_H.db-wal is the journal of a store, which no chart brings"},
        // Every name is judged before any store is opened (a store is read
        // with the journal beside it): what a later name is refused for is
        // said, whatever the store before it holds.
        {"a damaged store, then its journal", {{"charts/US_H.db", damaged}, {"charts/US_H.db-journal", "x"}},
         "The chart was not installed: charts/US_H.db-journal is the journal of a store, which no chart brings"},
        {"random bytes as a store, then another chart's file", {{"charts/US_H.db", noise},
                                                               {"charts/US_A.db", tileStoreBytes(work.path(), "tiles", "h")}},
         "The chart was not installed: charts/US_A.db would replace a file of the chart US_A"},
        {"the base map's cache", {{"basemap.db", tileStoreBytes(work.path(), "tiles", "h")}},
         "The chart was not installed: basemap.db would replace a cache of the map engine"},
        {"the download grid's cache", {{"downloadgrid.db", tileStoreBytes(work.path(), "tiles", "h")}},
         "The chart was not installed: downloadgrid.db would replace a cache of the map engine"},
        {"a file of another kind", {{"charts/US_H.db", tileStoreBytes(work.path(), "tiles", "h")}, {"notes.txt", "x"}},
         "The chart was not installed: notes.txt is no kind of file a chart is made of"},
        // Each folder on the way is looked at once, however deep.
        {"a file forty folders deep", {{deepName, "x"}},
         "The chart was not installed: a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/"
         "notes.txt is no kind of file a chart is made of"},
        {"random bytes named as a store", {{"junk.db", noise}},
         "The chart was not installed: junk.db is not a sound chart store: it is not an SQLite database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without entries takes the other way in: its store is offered as an SQLite part
        // and would be copied into the vector store, not unpacked as a file.
        if (c.entries.empty()) {
            offerOnly({{"list:US_H::map.xml", Reply::ok(sqliteList)}});
        } else {
            const QByteArray zip = zipBytes(work.path(), c.entries);
            offerOnly({{"list:US_H::map.xml", Reply::ok("<m><part val=\"z\"/></m>")},
                       {"part:US_H::z", Reply::ok(zip.toStdString())}});
        }
        // The cases all use the key US_H, which is not installed yet, so no file in the folder
        // counts as its own.
        const ChartRun run = download("US_H", "h");
        EXPECT_EQ(0, run.done);
        ASSERT_EQ(1, run.errors.size()) << run.errors.join("|").toStdString();
        EXPECT_TRUE(run.errors[0].startsWith(QString::fromUtf8(c.message))) << run.errors[0].toStdString();
        const auto after = snapshot();
        // The message after the stream operator is built only when the check fails, so the
        // comparison by name costs nothing in a normal run. A leading minus marks a file that is
        // gone.
        EXPECT_TRUE(before == after) << [&] {
            // The files added, gone or changed, so that a failure says which.
            std::string changed;
            for (const auto& [name, bytes] : after) {
                const auto it = before.find(name);
                if (it == before.end() || it->second != bytes) changed += " " + name.toStdString();
            }
            for (const auto& entry : before)
                if (!after.count(entry.first)) changed += " -" + entry.first.toStdString();
            return changed;
        }();
        EXPECT_FALSE(MapIndex::instance()->contains("US_H"));
    }
    EXPECT_EQ("demo", tileOf(options.vectorChartStorePath(), "dodiradod"));
    EXPECT_EQ("the shipped tide database", qovtest::readAll(options.tideDbPath()));

    // The chart's own update replaces its file; a new chart adds its own.
    offerZipChart("US_A", "US_A", "chart-A2");
    EXPECT_EQ(1, download("US_A", "a").done);
    EXPECT_EQ("chart-A2", tileOf(top() + "charts/US_A.db", "tiles"));
    offerZipChart("US_H", "US_H", "chart-H");
    EXPECT_EQ(1, download("US_H", "h").done);
    EXPECT_EQ("chart-H", tileOf(top() + "charts/US_H.db", "tiles"));
    // The record lists the files a chart brought, relative to the top folder. The refusals above
    // that name a chart depend on such a record.
    EXPECT_EQ(QStringList({"charts/US_H.db"}), recordedChartFiles("US_H"));
    // The chart installed before the record updates its own file.
    MapIndex::instance()->addMap("US_OLD", "old");
    // US_OLD is now in the index but has no record of its files. Its update may replace
    // charts/US_OLD.db, the very file that US_H was refused above, and the download leaves the new
    // tile in place.
    offerZipChart("US_OLD", "US_OLD", "old-2");
    EXPECT_EQ(1, download("US_OLD", "old").done);
    EXPECT_EQ("old-2", tileOf(top() + "charts/US_OLD.db", "tiles"));
}

namespace {

// One tile for a test store, addressed in the order z, x, y that putTile and the messages such as
// 5/1/2 use.
struct Tile {
    int z, x, y;
    std::string name; // the vector tile's one layer
};

// A chart part in the vector chart store's layout holding the tiles.
QByteArray partStoreBytes(const QString& folder, const std::vector<Tile>& tiles) {
    // One fixed file name serves every call, so the old file is removed first; tiles of the
    // previous part would otherwise be served again with the new one.
    const QString path = QDir(folder).filePath("part.mbt");
    QFile::remove(path);
    {
        auto db = navgl::makeQovMbtiles(path.toStdString(), "tiles", false);
        for (const Tile& t : tiles) db->putTile(t.z, t.x, t.y, vectorTile(t.name));
    }
    return qovtest::readAll(path);
}

// The layer name of the tile at (z, x, y) of the vector chart store, or "<none>".
std::string chartTileAt(int z, int x, int y) {
    // Opens the store anew for each look, so the answer comes from the file and not from a
    // connection kept from before. Unlike tileOf it takes a position and does not try images, and
    // it keeps a missing tile, an unreadable one and a tile of several layers apart.
    std::string bytes;
    try {
        auto db = navgl::makeQovMbtiles(AppOptions::instance().vectorChartStorePath().toStdString(), "dodiradod", true);
        db->getTile(z, x, y, bytes);
        if (bytes.empty()) return "<none>";
        const auto layers = navgl::vtile::readLayerTable(navgl::util::gzipDecompress(bytes));
        return layers.size() == 1 ? layers.begin()->first : "<several>";
    } catch (...) {
        return "<unreadable>";
    }
}

} // namespace

// A store that another program holds locked for all of the check's wait is
// said to be in use, not damaged; let go of, the same store is judged as it
// is, and a damaged one is still said to be damaged.
TEST(ChartFileKind, AStoreHeldLockedIsInUseNotDamaged) {
    QTemporaryDir work;
    // Writes the bytes out as a file the check can open, and fails the test if not all of them
    // were written.
    const auto storeOf = [&](const QString& name, const QByteArray& bytes) {
        const QString path = work.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    };
    const QString sound = storeOf("sound.db", tileStoreBytes(work.path(), "tiles", "sound"));
    const QString damaged = [&] {
        const QString path = work.filePath("damaged.db");
        // The store is built in place. db goes out of scope when the lambda returns, so the file
        // is finished before the loop below checks it.
        auto db = navgl::makeQovMbtiles(path.toStdString(), "tiles", false);
        db->putTile(1, 2, 3, "\x89PNG, no image"); // neither a vector tile nor an image
        return path;
    }();
    // The same sound file is judged twice, first under the lock and then without it. This shows
    // that the first answer came from the lock and that the check left no lasting verdict or
    // change behind.
    const struct {
        const char* name;
        QString path;
        bool locked;
        QString problem; // its beginning; empty: none
    } cases[] = {
        {"a sound store held locked", sound, true, "sound.db cannot be checked now: it is in use by another program"},
        {"the sound store let go of", sound, false, ""},
        {"a damaged store", damaged, false, "damaged.db is not a sound chart store: the tile 1/2/3 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite3* holder = nullptr;
        if (c.locked) {
            ASSERT_EQ(SQLITE_OK, sqlite3_open(QFile::encodeName(c.path).constData(), &holder));
            // The exclusive transaction is opened on a second connection and held while the check
            // runs, which stands for another program at work on the file. The check has to give up
            // with its own message and not report the failed read as damage.
            ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "begin exclusive", nullptr, nullptr, nullptr));
        }
        const QString problem = chartFileKindProblem(QFileInfo(c.path).fileName(), c.path);
        // Closing the connection rolls the open transaction back and frees the lock for the next
        // case. In the cases without a lock holder is still null, and sqlite3_close does nothing
        // with a null handle.
        sqlite3_close(holder);
        if (c.problem.isEmpty()) {
            EXPECT_EQ(QString(), problem);
        } else {
            EXPECT_TRUE(problem.startsWith(c.problem)) << problem.toStdString();
        }
    }
}

// Charts share the vector chart store, one tile per position. A chart's copy
// fills empty positions, positions its own chart holds and those of tiles
// no chart owns (kept from the network); it never replaces a tile of another
// chart. A copy that would is refused before any tile moves, saying which
// part, which chart and how many of its tiles, and the store stays byte for
// byte as it was, even when an earlier part of the list would have gone in.
// Then what may go in: the chart's own update, a new chart over empty and
// unowned positions, and a position another chart holds with the same bytes
// (that tile stays the other chart's).
TEST_F(MapDownloaderTest, ChartCopiesNeverReplaceAnotherChartsTiles) {
    const std::string base = server.baseURL();
    // Counts the parts served over the whole test, so that each one gets an address of its own:
    // /db/1, /db/2 and so on. A reply registered for an earlier case is then never taken for a new
    // one.
    int served = 0;
    // A qovsqlite chart of the named parts, each a vector store.
    auto offerParts = [&](const std::string& key, const std::vector<std::pair<std::string, std::vector<Tile>>>& parts) {
        std::string list = "<m type=\"qovsqlite\">";
        for (const auto& part : parts) {
            const std::string url = "/db/" + std::to_string(++served);
            server.setReply(url, Reply::ok(partStoreBytes(work.path(), part.second).toStdString()));
            list += "<db type=\"vector\" tablename=\"tiles\" zcol=\"z\" xcol=\"x\" ycol=\"y\" datacol=\"tiledata\">"
                    "<part val=\"" + part.first + "\" tokenurl=\"" + base + url + "\"/></db>";
        }
        // The list of this chart is the only one left on the chart endpoint. The stores stay
        // registered under their own addresses, which offerOnly does not touch.
        offerOnly({{"list:" + key + "::map.xml", Reply::ok(list + "</m>")}});
    };
    const QString store = AppOptions::instance().vectorChartStorePath();
    offerParts("US_A", {{"a.db", {{5, 1, 1, "A"}, {5, 1, 2, "A"}}}});
    ASSERT_EQ(1, download("US_A", "a").done);
    {
        // A tile the map fetched and kept: no chart's.
        auto db = navgl::makeQovMbtiles(store.toStdString(), "dodiradod", false);
        // Written straight into the store and not through a download, so no chart is recorded as
        // the owner of this position.
        db->putTile(5, 9, 9, vectorTile("fetched"));
    }
    // Taken after the fetched tile went in, so that the refused copies below are measured against
    // a store holding both owned and unowned tiles.
    const QByteArray storeBefore = qovtest::readAll(store);
    const QByteArray indexBefore = qovtest::readAll(MapIndex::indexFilePath());

    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<Tile>>> parts;
        const char* message;
    };
    // US_A owns 5/1/1 and 5/1/2. The first case hits one of them and one empty position, so it
    // counts 1 tile; the second hits both and names 5/1/1 as the first. In the third the list's
    // first part would be fine alone, so all parts must be checked before the first is copied.
    const std::vector<Case> refused = {
        {"one tile of the chart", {{"h.db", {{5, 1, 2, "H"}, {6, 0, 0, "H"}}}},
         "The chart was not installed: h.db would replace 1 tile of the chart US_A (the first at 5/1/2)"},
        {"every tile of the chart, with sound tiles", {{"h.db", {{5, 1, 1, "H"}, {5, 1, 2, "H"}}}},
         "The chart was not installed: h.db would replace 2 tiles of the chart US_A (the first at 5/1/1)"},
        {"the second part, after one of new positions only",
         {{"new.db", {{6, 0, 0, "H"}, {6, 0, 1, "H"}}}, {"over.db", {{5, 1, 1, "H"}}}},
         "The chart was not installed: over.db would replace 1 tile of the chart US_A (the first at 5/1/1)"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        offerParts("US_H", c.parts);
        const ChartRun run = download("US_H", "h");
        EXPECT_EQ(0, run.done);
        ASSERT_EQ(1, run.errors.size()) << run.errors.join("|").toStdString();
        EXPECT_EQ(QString::fromUtf8(c.message), run.errors[0]);
        // Compared inside EXPECT_TRUE so that a failure prints a short sentence and not two whole
        // databases.
        EXPECT_TRUE(storeBefore == qovtest::readAll(store)) << "the chart store changed";
        EXPECT_EQ(indexBefore, qovtest::readAll(MapIndex::indexFilePath()));
        EXPECT_FALSE(MapIndex::instance()->contains("US_H"));
    }
    EXPECT_EQ("A", chartTileAt(5, 1, 1));
    // This position was offered in the first and third case, each time beside a tile that led to a
    // refusal. It is still empty, so no copy went in partway.
    EXPECT_EQ("<none>", chartTileAt(6, 0, 0));

    // The chart's own update replaces its tiles.
    offerParts("US_A", {{"a.db", {{5, 1, 1, "A2"}}}});
    ASSERT_EQ(1, download("US_A", "a").done);
    EXPECT_EQ("A2", chartTileAt(5, 1, 1));
    // A new chart: an empty position, the fetched tile, and a tile of the
    // same bytes as the chart US_A's, which stays US_A's.
    offerParts("US_B", {{"b.db", {{7, 0, 0, "B"}, {5, 9, 9, "B"}, {5, 1, 2, "A"}}}});
    const ChartRun newChart = download("US_B", "b");
    EXPECT_EQ(1, newChart.done) << newChart.errors.join("|").toStdString();
    EXPECT_EQ("B", chartTileAt(7, 0, 0));
    EXPECT_EQ("B", chartTileAt(5, 9, 9));
    // This is the proof that US_B did not take over 5/1/2 by bringing identical bytes: had the
    // position changed hands, this update would be refused as replacing a tile of US_B.
    offerParts("US_A", {{"a.db", {{5, 1, 2, "A3"}}}});
    EXPECT_EQ(1, download("US_A", "a").done);
    EXPECT_EQ("A3", chartTileAt(5, 1, 2));
    // The fetched tile's place is US_B's now.
    offerParts("US_C", {{"c.db", {{5, 9, 9, "C"}, {7, 0, 0, "C"}, {5, 1, 1, "C"}}}});
    const ChartRun third = download("US_C", "c");
    ASSERT_EQ(1, third.errors.size());
    EXPECT_EQ("The chart was not installed: c.db would replace 2 tiles of the chart US_B (the first at 5/9/9) and 1 "
              "of other charts",
              third.errors[0]);
    EXPECT_EQ("B", chartTileAt(5, 9, 9));
}

TEST_F(MapDownloaderTest, CancelBeforeThePartListDownloadsNothing) {
    offerZipChart("US_A", "US_A", "tile");
    // The delay keeps the list unanswered while the cancel comes in; with a quick server the test
    // would depend on timing.
    delayReply("list:US_A::map.xml", 200);
    const ChartRun run = download("US_A", "a", true);
    // A cancelled download is neither a success nor an error, but finished still comes, once.
    // Callers that wait for finished to clean up depend on that.
    EXPECT_EQ(0, run.done);
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_EQ(1, run.finishes);
    // The one request is the one for the list, which was already out; no part may be asked for
    // afterwards.
    EXPECT_EQ(1u, server.requests().size());
    EXPECT_FALSE(MapIndex::instance()->contains("US_A"));
    EXPECT_EQ("", MapIndex::tmpFolderPath(false));
}

namespace {

// The same record for a download of several charts. The progress reports are all kept, because
// their order is checked and not just the last one.
struct MultiRun {
    QStringList status;
    QStringList errors;
    int done = 0;
    int finishes = 0;
    QList<QPair<int, int>> charts;
};

} // namespace

TEST_F(MapDownloaderTest, MultiChartDownloadRunsInOrderAndStopsAtFirstFailure) {
    // Keys and file names differ on purpose, US_1 against charts/one.db, so a mix-up of the two
    // would be noticed. The list of US_2 fails with status 500 and serves the second half of the
    // test.
    offerZipChart("US_1", "one", "1");
    offer("list:US_2::map.xml", Reply::withStatus(500));
    offerZipChart("US_3", "three", "3");
    auto runMulti = [&](std::vector<std::pair<QString, QString>> charts) {
        MultiRun run;
        auto* m = new MultiMapDownloader(charts);
        QObject::connect(m, &MultiMapDownloader::multiStatusUpdate, [&](QString s) { run.status << s; });
        QObject::connect(m, &MultiMapDownloader::multiErrorUpdate, [&](QString e, int) { run.errors << e; });
        QObject::connect(m, &MultiMapDownloader::multiAllMapsDownloaded, [&](QString) { ++run.done; });
        QObject::connect(m, &MultiMapDownloader::chartsProgress, [&](int a, int b) { run.charts << qMakePair(a, b); });
        QObject::connect(m, &MultiMapDownloader::finished, [&] { ++run.finishes; });
        QObject::connect(m, &MultiMapDownloader::finished, m, &QObject::deleteLater);
        // As in the fixture's download, the object is watched through a QPointer and must be
        // destroyed before run is returned, because the lambdas write into run.
        const QPointer<MultiMapDownloader> downloader(m);
        m->doWork();
        qovtest::waitFor([&] { return run.finishes > 0; });
        EXPECT_TRUE(qovtest::waitForDestroyed(downloader.data()));
        return run;
    };
    // An empty list ends at once with finished and no status message, so a caller waiting for the
    // end is not left hanging.
    const MultiRun empty = runMulti({});
    EXPECT_EQ(1, empty.finishes);
    EXPECT_TRUE(empty.status.isEmpty());

    const MultiRun all = runMulti({{"US_1", "1_1_1"}, {"US_3", "3_3_3"}});
    EXPECT_EQ(1, all.done);
    EXPECT_EQ(1, all.finishes);
    EXPECT_EQ("Downloading  1_1_1", all.status.first());
    EXPECT_TRUE(all.status.contains("Downloading  3_3_3"));
    // Progress counts charts from 1 and comes once for each chart: 1 of 2, then 2 of 2.
    EXPECT_EQ((QList<QPair<int, int>>{{1, 2}, {2, 2}}), all.charts);
    EXPECT_EQ("3", tileOf(top() + "charts/three.db", "tiles"));

    // The index and the request log still hold the run before. Without clearing both, the checks
    // below would find US_1 installed and requests for US_3 that belong to the earlier run.
    MapIndex::instance()->clearAll();
    server.clearLog();
    const MultiRun failing = runMulti({{"US_1", "1_1_1"}, {"US_2", "2_2_2"}, {"US_3", "3_3_3"}});
    EXPECT_EQ(0, failing.done);
    EXPECT_EQ(1, failing.errors.size());
    EXPECT_EQ(1, failing.finishes);
    // The chart that was finished before the failure stays installed; the failure stops what
    // follows and does not undo what came before.
    EXPECT_TRUE(MapIndex::instance()->contains("US_1"));
    EXPECT_FALSE(MapIndex::instance()->contains("US_2"));
    EXPECT_FALSE(failing.status.contains("Downloading  3_3_3"));
    for (const auto& req : server.requests()) {
        // The request log is searched too, because a missing status message alone would not prove
        // that the third chart was never asked for.
        EXPECT_FALSE(QString::fromStdString(req.body).contains("r=US_3"));
    }
}

TEST_F(MapDownloaderTest, MultiChartCancelEndsWithFinishedOnly) {
    offerZipChart("US_1", "one", "1");
    // Holds the first part back long enough for the cancel to arrive while that request is open.
    delayReply("part:US_1::p0", 300);
    MultiRun run;
    auto* m = new MultiMapDownloader({{"US_1", "a"}, {"US_3", "b"}});
    QObject::connect(m, &MultiMapDownloader::multiErrorUpdate, [&](QString e, int) { run.errors << e; });
    QObject::connect(m, &MultiMapDownloader::multiAllMapsDownloaded, [&](QString) { ++run.done; });
    QObject::connect(m, &MultiMapDownloader::finished, [&] { ++run.finishes; });
    QObject::connect(m, &MultiMapDownloader::finished, m, &QObject::deleteLater);
    m->doWork();
    // Two requests mean that the list has been answered and the first part is on its way.
    // Cancelling at this point tests the stop in the middle of a chart, unlike the cancel before
    // the list above.
    qovtest::waitFor([&] { return server.requestCount("/stores/get_new_map_file_marine/") >= 2; });
    m->cancel();
    qovtest::waitFor([&] { return run.finishes > 0; });
    // The part in flight is answered (or dropped): nothing comes after it.
    EXPECT_TRUE(qovtest::waitFor([&] { return server.openCount() == 0; }));
    qovtest::runFor(500); // nothing may come of the cancelled job within the period
    // Counted after the quiet period, so that a second finished, a late error or a late completion
    // would be caught here.
    EXPECT_EQ(1, run.finishes);
    EXPECT_EQ(0, run.done);
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_FALSE(MapIndex::instance()->contains("US_1"));
    EXPECT_EQ(2u, server.requests().size()); // the list and the part in flight; nothing after
}

TEST_F(MapDownloaderTest, MultiChartWorkerOnItsOwnThread) {
    offerZipChart("US_1", "one", "1");
    // The second chart comes as an SQLite part, so the run on a separate thread covers both ways
    // of installing: unpacking an archive and copying into the shared store.
    server.setReply("/db/v", Reply::ok(tileStoreBytes(work.path(), "vt", "threaded").toStdString()));
    offer("list:US_S::map.xml", Reply::ok(
        "<m type=\"qovsqlite\"><db type=\"vector\" tablename=\"vt\" zcol=\"z\" xcol=\"x\" ycol=\"y\" datacol=\"tiledata\">"
        "<part val=\"v.db\" tokenurl=\"" + server.baseURL() + "/db/v\"/></db></m>"));
    auto runThreaded = [&](bool cancelEarly) {
        MultiRun run;
        auto* thread = new QThread();
        auto* m = new MultiMapDownloader({{"US_1", "a"}, {"US_S", "s"}});
        // The object moves before the thread starts, and doWork is called through the started
        // signal, so the job itself runs on the new thread and not on the test's.
        m->moveToThread(thread);
        // The context object belongs to the test's thread. Signals sent from the worker are
        // therefore queued, and the lambdas run here, one after the other; without it they would
        // run on the worker's thread and change run while the test reads it.
        QObject context;
        QObject::connect(m, &MultiMapDownloader::multiStatusUpdate, &context, [&](QString s) { run.status << s; });
        QObject::connect(m, &MultiMapDownloader::multiErrorUpdate, &context, [&](QString e, int) { run.errors << e; });
        QObject::connect(m, &MultiMapDownloader::multiAllMapsDownloaded, &context, [&](QString) { ++run.done; });
        QObject::connect(m, &MultiMapDownloader::finished, &context, [&] { ++run.finishes; });
        QObject::connect(thread, &QThread::started, m, &MultiMapDownloader::doWork);
        // The clean-up is a chain: the end of the job quits the thread and marks the worker for
        // deletion, and the end of the thread deletes the thread object. Its destroyed signal is
        // what the test waits for.
        QObject::connect(m, &MultiMapDownloader::finished, thread, &QThread::quit);
        QObject::connect(m, &MultiMapDownloader::finished, m, &QObject::deleteLater);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        bool threadGone = false;
        QObject::connect(thread, &QObject::destroyed, &context, [&] { threadGone = true; });
        thread->start(QThread::InheritPriority);
        if (cancelEarly) {
            // The first status message shows that the job is really under way; an earlier cancel
            // would test something else. The call then comes from the test's thread while the
            // worker is busy on its own.
            qovtest::waitFor([&] { return !run.status.isEmpty(); });
            m->cancel();
        }
        EXPECT_TRUE(qovtest::waitFor([&] { return threadGone; }));
        // Signals queued to this thread may still be waiting when the thread object is gone. They
        // are delivered now, while context and run are alive, so that the counts are complete.
        qovtest::runPending();
        return run;
    };
    const MultiRun all = runThreaded(false);
    EXPECT_EQ(1, all.done);
    EXPECT_EQ(1, all.finishes);
    EXPECT_TRUE(all.errors.isEmpty()) << all.errors.join("|").toStdString();
    EXPECT_EQ("threaded", tileOf(AppOptions::instance().vectorChartStorePath(), "dodiradod"));
    EXPECT_TRUE(MapIndex::instance()->contains("US_S"));

    MapIndex::instance()->clearAll();
    // The first run has installed US_1, so the index is cleared above, and the part is delayed so
    // that the cancel arrives before the chart can be installed again.
    delayReply("part:US_1::p0", 300);
    const MultiRun cancelled = runThreaded(true);
    EXPECT_EQ(0, cancelled.done);
    EXPECT_EQ(1, cancelled.finishes);
    EXPECT_FALSE(MapIndex::instance()->contains("US_1"));
}

// Chart archives over the unpacking limits: each refused with its message,
// nothing left behind of the entry over the limit; one at the limits unpacks.
TEST(ChartArchive, ArchivesOverTheLimitsAreRefused) {
    QTemporaryDir dir;
    // The limits are 1 MiB for one entry, 3 MiB for the whole archive and 5 entries, small enough
    // to cross each of them with little data.
    const qov::ZipLimits limits = qov::ZipLimits::sized(qint64(1) << 20, qint64(3) << 20, 5);
    // At 921600 bytes the part stays below the entry limit of 1048576. Three of them make 2764800
    // and still fit into 3145728, but the fourth brings the sum to 3686400, so only the limit on
    // the total can refuse that archive.
    const QByteArray part(900 * 1024, '\0');
    std::vector<std::pair<QString, QByteArray>> six;
    for (int i = 0; i < 6; ++i) six.push_back({QStringLiteral("f%1.db").arg(i), "x"});
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> entries;
        QString message;
    };
    std::vector<Case> cases = {
        {"one entry inflates past its limit", {{"a.db", QByteArray(64 << 20, '\0')}},
         QStringLiteral("The archive entry a.db unpacks to more than 1048576 bytes.")},
        {"entries together past the total", {{"a.db", part}, {"b.db", part}, {"c.db", part}, {"d.db", part}},
         QStringLiteral("The archive unpacks to more than 3145728 bytes.")},
        {"more entries than allowed", six, QStringLiteral("The archive holds 6 entries, more than the limit of 5.")},
    };
    {
        // As many entries as a plain zip directory can count: said as a
        // count, not as an archive without files.
        std::vector<std::pair<QString, QByteArray>> many;
        // The end record of a plain zip holds its entry count in 16 bits, so 65535 is the largest
        // number it can state.
        for (int i = 0; i < 65535; ++i) many.push_back({QStringLiteral("e%1").arg(i), QByteArray()});
        cases.push_back({"65,535 entries", many,
                         QStringLiteral("The archive holds 65535 entries, more than the limit of 5.")});
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QStringLiteral("case%1.zip").arg(n));
        qovtest::writeAll(archive, zipBytes(dir.path(), c.entries));
        // The number is raised here, after its second use, so that the archive and the output
        // folder of one case share it.
        const QString out = dir.filePath(QStringLiteral("out%1").arg(n++));
        QDir().mkpath(out);
        try {
            qov::unpackArchive(archive, out, limits);
            ADD_FAILURE() << "unpacked";
        } catch (const qov::QovException& e) {
            EXPECT_EQ(c.message, e.message());
        }
        // The size is checked and not just the existence, because in the case of the total a.db is
        // within its own limit and may rightly have been written before the sum was passed.
        EXPECT_FALSE(QFile::exists(QDir(out).filePath("a.db")) && QFileInfo(QDir(out).filePath("a.db")).size() > (1 << 20));
    }
    const QString edge = dir.filePath("edge.zip");
    // The first entry has exactly 1048576 bytes, so a file of just the allowed size must still
    // pass. The names come back in the order of the archive.
    qovtest::writeAll(edge, zipBytes(dir.path(), {{"a.db", QByteArray(1 << 20, 'k')}, {"b.db", "b"}}));
    QDir().mkpath(dir.filePath("edge"));
    EXPECT_EQ(qov::unpackArchive(edge, dir.filePath("edge"), limits), QStringList({"a.db", "b.db"}));
}

namespace {

// Sets the unpacked size that the archive declares for its first entry, in
// the local header and in the central directory.
QByteArray withDeclaredSize(QByteArray zip, quint32 size) {
    // Writes the four bytes lowest first, as zip headers store numbers: 1000 is 0x3E8 and becomes
    // E8 03 00 00. The archive is a copy, so the caller's bytes do not change.
    auto put = [&zip, size](int at) {
        for (int i = 0; i < 4; ++i) zip[at + i] = char((size >> (8 * i)) & 0xff);
    };
    // The unpacked size lies 22 bytes into the local header and 24 bytes into the directory entry.
    // Both are changed so that they agree; an unpacker that compares them would otherwise refuse
    // the archive for another reason. The search takes the first match, so the packed data must
    // not happen to contain the same four bytes.
    put(zip.indexOf(QByteArray("PK\x03\x04", 4)) + 22);
    put(zip.indexOf(QByteArray("PK\x01\x02", 4)) + 24);
    return zip;
}

QStringList filesBelow(const QString& folder) {
    QStringList out;
    // Hidden files are included here, so a temporary file with a leading dot would count as left
    // behind. Empty folders are not reported.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

} // namespace

// Archives whose directory gives them away are refused before a byte is
// written, by both unpackers: an entry or the whole over the limits, a ratio
// no real data reaches, more than the free space less the reserve. An entry
// that unpacks past its declared size stops there and leaves nothing.
TEST(ChartArchive, BombsAreRefusedBeforeAnythingIsWritten) {
    QTemporaryDir dir;
    QByteArray noise(600 * 1000, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((qint64(i) * 7919 + qint64(i >> 7) * 104729) % 251);
    // The entry limit is 16 MiB, so the 8 MiB of zeros below pass it, and the refusal has to come
    // from their compression ratio.
    qov::ZipLimits small = qov::ZipLimits::sized(qint64(16) << 20, qint64(32) << 20, 5);
    qov::ZipLimits tinyDisk = small;
    tinyDisk.reserveBytes = 1000000;
    // The free space is given by this function and not by the real disk, so the outcome is the
    // same on any machine. With 1000000 bytes free and 1000000 kept in reserve, nothing is left to
    // unpack into.
    tinyDisk.freeBytes = [](const QString&) { return qint64(1000000); };
    struct Case {
        const char* name;
        QByteArray zip;
        qov::ZipLimits limits;
        QString message; // the start of it
    };
    // For the free space case the need is the 600000 bytes of the entry plus the reserve, 1600000
    // in all, which the message rounds to 2 MB. In the last case the headers promise 1000 bytes
    // while the data holds 600000, so the directory looks harmless and the stop has to come during
    // unpacking.
    const std::vector<Case> cases = {
        {"an entry past the entry limit", zipBytes(dir.path(), {{"a.db", QByteArray(20 << 20, '\0')}}), small,
         QStringLiteral("The archive entry a.db unpacks to more than 16777216 bytes.")},
        {"a ratio no chart store reaches", zipBytes(dir.path(), {{"a.db", QByteArray(8 << 20, '\0')}}), small,
         QStringLiteral("The archive entry a.db unpacks to 10")}, // some thousand times its packed size
        {"more than the free space", zipBytes(dir.path(), {{"a.db", noise}}), tinyDisk,
         QStringLiteral("The archive cannot be unpacked: not enough free disk space: 2 MB needed, 1 MB free.")},
        {"an entry past its declared size", withDeclaredSize(zipBytes(dir.path(), {{"a.db", noise}}), 1000), small,
         QStringLiteral("The archive entry a.db unpacks past its declared size of 1000 bytes.")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QStringLiteral("bomb%1.zip").arg(n));
        qovtest::writeAll(archive, c.zip);
        const QString out = dir.filePath(QStringLiteral("chart%1").arg(n));
        const QString other = dir.filePath(QStringLiteral("download%1").arg(n++));
        QDir().mkpath(out);
        QDir().mkpath(other);
        QString chartError;
        try {
            qov::unpackArchive(archive, out, c.limits);
            ADD_FAILURE() << "unpacked";
        } catch (const qov::QovException& e) {
            chartError = e.message();
        }
        QString downloadError;
        // The second unpacker reports by its return value and a message and does not throw. Both
        // get the same archive and the same limits and must give the same reason, in separate
        // folders so that leftovers can be told apart.
        EXPECT_FALSE(qov::extractZipSafely(archive, other, nullptr, &downloadError, c.limits));
        for (const QString& error : {chartError, downloadError}) {
            EXPECT_TRUE(error.startsWith(c.message)) << error.toStdString();
            EXPECT_FALSE(error.isEmpty());
        }
        EXPECT_EQ(QStringList(), filesBelow(out));
        EXPECT_EQ(QStringList(), filesBelow(other));
    }
    // The same archive on a disk with room unpacks.
    const QString fits = dir.filePath("fits.zip");
    qovtest::writeAll(fits, zipBytes(dir.path(), {{"a.db", noise}}));
    qov::ZipLimits roomy = tinyDisk;
    // Exactly the 600000 bytes needed plus the reserve of 1000000. The boundary itself is enough,
    // and one byte less would be too little.
    roomy.freeBytes = [](const QString&) { return qint64(1600000); };
    QDir().mkpath(dir.filePath("fits"));
    EXPECT_EQ(qov::unpackArchive(fits, dir.filePath("fits"), roomy), QStringList({"a.db"}));
    // The content is compared as well, so the entry has come through whole and not merely under
    // the right name.
    EXPECT_EQ(noise, qovtest::readAll(dir.filePath("fits/a.db")));
}
