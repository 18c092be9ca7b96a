/*
 * Checks how the list of background map sources is parsed, stored, reloaded and fetched, and how
 * one source's tile JSON is saved. The sources live in one shared instance whose list file lies in
 * the device's storage folder, so the fixture points that folder at a temporary one and reloads
 * before a test starts. Tests then write a list file and reload, or hand text to the instance, and
 * compare the keys in order. The last test runs the two network workers against a local HTTP
 * server and looks for the same effects on the list and on disk.
 */
#include "app/net/background_sources.hpp"

#include "app/core/qov_exception.hpp"
#include "app/core/storage_root.hpp"
#include "net_test_util.hpp"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qov;
using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

namespace {

class BackgroundSourcesTest : public ::testing::Test {
protected:
    // The storage folder must be in place before reload(), since the list file is looked up below
    // it. The instance outlives a test, so without the reload it could still hold the entries of
    // the test before.
    void SetUp() override {
        resetDeviceContextForTesting();
        ASSERT_TRUE(prepareDeviceContext(root.path()));
        BackgroundMapSources::instance().reload();
    }
    void TearDown() override {
        setServerSettings(nullptr);
        resetDeviceContextForTesting();
    }
    void store(const QByteArray& text) {
        BackgroundMapSources::makeFolder();
        qovtest::writeAll(BackgroundMapSources::listFilePath(), text);
        BackgroundMapSources::instance().reload();
    }
    QStringList keys() const {
        QStringList out;
        for (const auto& s : BackgroundMapSources::instance().entries()) out << s.key;
        return out;
    }
    QTemporaryDir root;
};

} // namespace

TEST_F(BackgroundSourcesTest, ParsesRecordsOfHeaderWidth) {
    // The header has three fields, so a record is three lines. Seven lines follow it here: two
    // whole records and a lone "k3".
    auto three = BackgroundMapSources::parse("key,name,url\nk1\nN1\nhttp://a\nk2\n\nhttp://b\nk3\r\n");
    ASSERT_EQ(2u, three.size()); // the cut-short third record is dropped
    EXPECT_EQ("k1", three[0].key);
    EXPECT_EQ("N1", three[0].name);
    EXPECT_EQ("http://a", three[0].url);
    EXPECT_EQ("", three[1].name); // an empty name line still counts
    // Four header fields make the fourth line of a record count though it is not used. With a
    // fixed width of three, the second key would come out as "extra" and not "k2". The CRLF ends
    // must not stay in the values either.
    auto four = BackgroundMapSources::parse("a,b,c,d\r\nk1\r\nN1\r\nu1\r\nextra\r\nk2\r\nN2\r\nu2\r\nx\r\n");
    ASSERT_EQ(2u, four.size());
    EXPECT_EQ("k2", four[1].key);
    EXPECT_EQ("u2", four[1].url);
    EXPECT_TRUE(BackgroundMapSources::parse("key,name,url\n").empty());
    EXPECT_TRUE(BackgroundMapSources::parse("").empty());
    EXPECT_EQ(QString::fromUtf8("K\xc3\xb8ge"), BackgroundMapSources::parse("k,n\nk\nK\xc3\xb8ge\n")[0].name);
}

TEST_F(BackgroundSourcesTest, BuiltInEntriesAroundTheStoredList) {
    EXPECT_EQ(QStringList({"basemap", "refresh_avail_sources"}), keys());
    // A stored "basemap" takes the place of the built-in one, so the key appears once, with the
    // stored name.
    store("k,n,u\nbasemap\nOffline\n\nosm\nOSM\nhttp://o\n");
    EXPECT_EQ(QStringList({"basemap", "osm", "refresh_avail_sources"}), keys());
    EXPECT_EQ("Offline", BackgroundMapSources::instance().at(0).name);
    // Keys are compared with their case: "Basemap" does not replace "basemap" and both are listed.
    store("k,n,u\nBasemap\nB\n\n");
    EXPECT_EQ(QStringList({"basemap", "Basemap", "refresh_avail_sources"}), keys());
    store("k,n,u\n");
    EXPECT_EQ(QStringList({"basemap", "refresh_avail_sources"}), keys());
    EXPECT_EQ("Refresh Available Sources", BackgroundMapSources::instance().at(1).name);
}

TEST_F(BackgroundSourcesTest, UrlsAndDescriptions) {
    store("k,n,u\nosm\nOSM\nhttp://o/tiles.json\nq\nQ\nhttp://o/t.json?style=dark\n");
    auto& sources = BackgroundMapSources::instance();
    EXPECT_EQ("", sources.networkUrl("missing"));
    // The random number is joined with "?" here, and with "&" for the address below that already
    // has a query.
    EXPECT_TRUE(QString::fromStdString(sources.networkUrl("osm")).contains(QRegularExpression("^http://o/tiles\\.json\\?rand=\\d+$")));
    EXPECT_TRUE(QString::fromStdString(sources.networkUrl("q"))
                    .contains(QRegularExpression("^http://o/t\\.json\\?style=dark&rand=\\d+$")));
    EXPECT_EQ("file://" + QDir::toNativeSeparators(root.path() + "/bgsources/osm.json").toStdString(),
              sources.tileJsonFileUrl("osm"));
    sources.saveTileJson("{\"tiles\":[]}", "osm");
    EXPECT_EQ("{\"tiles\":[]}", qovtest::readAll(BackgroundMapSources::tileJsonPath("osm")));
    // A key becomes a file name, so one that is empty or holds a separator or ".." must not reach
    // the disk: saving throws, while asking for the URL gives an empty string.
    for (const char* bad : {"../x", "a/b", "..", "a\\b", ""}) {
        EXPECT_THROW(sources.saveTileJson("{}", QString::fromUtf8(bad)), QovException) << bad;
        EXPECT_EQ("", sources.tileJsonFileUrl(bad));
    }
}

TEST_F(BackgroundSourcesTest, UpdateFromText) {
    auto& sources = BackgroundMapSources::instance();
    bool error = false;
    QString message;
    // A header without records counts as a failure, and nothing is written, so a bad reply cannot
    // wipe out a stored list.
    sources.updateFromText("k,n,u\n", error, message);
    EXPECT_TRUE(error);
    EXPECT_EQ("Unable to parse list of available background map sources.", message);
    EXPECT_FALSE(QFile::exists(BackgroundMapSources::listFilePath()));
    // The same two variables are passed again, which shows that a success resets the error and
    // message left by the failure.
    sources.updateFromText("k,n,u\nosm\nOSM\nhttp://o\n", error, message);
    EXPECT_FALSE(error);
    EXPECT_EQ("", message);
    EXPECT_EQ(QStringList({"basemap", "osm", "refresh_avail_sources"}), keys());
    EXPECT_EQ("k,n,u\nosm\nOSM\nhttp://o\n", qovtest::readAll(BackgroundMapSources::listFilePath()));
}

TEST_F(BackgroundSourcesTest, RefreshAndVerifyAgainstTheFakeServer) {
    HttpTestServer server;
    qovtest::useFakeServer(server);
    // Starts a worker and waits for its finished signal, counting the results on the way. The
    // cancel flag is set after doWork(), so it meets a request that has already been started.
    auto run = [](auto* worker, auto signal, bool cancel) {
        int results = 0, finishes = 0;
        bool err = false;
        QString msg;
        QObject::connect(worker, signal, [&](bool e, QString m) {
            ++results;
            err = e;
            msg = m;
        });
        QObject::connect(worker, &std::remove_pointer_t<decltype(worker)>::finished, [&] { ++finishes; });
        worker->doWork();
        if (cancel) worker->cancelled = true;
        qovtest::waitFor([&] { return finishes > 0; });
        return std::make_tuple(results, err, msg);
    };
    // The delay keeps the reply away until the cancel flag of the first run is set.
    server.setReply("/stores/get_static_file/", Reply::ok("k,n,u\nosm\nOSM\nhttp://o\n").delay(100));
    {
        BaseMapSourcesFromNetwork w;
        EXPECT_EQ(0, std::get<0>(run(&w, &BaseMapSourcesFromNetwork::baseSourcesFromNetwork, true)));
        EXPECT_EQ(QStringList({"basemap", "refresh_avail_sources"}), keys());
    }
    {
        BaseMapSourcesFromNetwork w;
        const auto r = run(&w, &BaseMapSourcesFromNetwork::baseSourcesFromNetwork, false);
        EXPECT_EQ(1, std::get<0>(r));
        EXPECT_FALSE(std::get<1>(r));
        EXPECT_EQ(QStringList({"basemap", "osm", "refresh_avail_sources"}), keys());
        EXPECT_NE(std::string::npos, server.requests().back().target.find("f=bgmaps.txt"));
    }
    server.setReply("/osm.json", Reply::ok("{\"tilejson\":\"2.0.0\"}"));
    {
        GetTileJsonOverNetwork w(QString::fromStdString(server.url("/osm.json")), "osm");
        const auto r = run(&w, &GetTileJsonOverNetwork::savedTileJsonFromNetwork, false);
        EXPECT_FALSE(std::get<1>(r));
        EXPECT_EQ("{\"tilejson\":\"2.0.0\"}", qovtest::readAll(BackgroundMapSources::tileJsonPath("osm")));
    }
    {
        // The address is the one that just succeeded, so the key alone makes this run fail. The
        // refusal to save must arrive as an error result of the worker, not as an exception.
        GetTileJsonOverNetwork w(QString::fromStdString(server.url("/osm.json")), "../../evil");
        const auto r = run(&w, &GetTileJsonOverNetwork::savedTileJsonFromNetwork, false);
        EXPECT_TRUE(std::get<1>(r));
        EXPECT_TRUE(std::get<2>(r).startsWith("An error occurred verifying Network Map JSON."));
    }
}
