/*
 * Checks how the request builder turns the server settings and lists of key and value pairs into
 * URLs and signed parameter lists. Signing sorts the pairs by key and then by value, takes a
 * digest over the configured prefix and the sorted text, and puts the result last as "sig". Track
 * uploads differ: their fields stay unsorted while the signature is worked out. The builder is one
 * shared object that follows the settings in force, so the fixture installs its own before a test
 * and withdraws them after.
 */
#include "app/net/request_builder.hpp"

#include "app/core/storage_root.hpp"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include "tests/support/wait.hpp"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace qov;

namespace {

QStringList keysOf(const ParamPairs& list) {
    QStringList keys;
    for (const auto& p : list) keys << p.first;
    return keys;
}

// Gives the first match. The marker text keeps a missing key apart from one sent with an empty
// value, a difference the checks of the request lists depend on.
QString valueOf(const ParamPairs& list, const QString& key) {
    for (const auto& p : list)
        if (p.first == key) return p.second;
    return QStringLiteral("<absent>");
}

class RequestBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Four different hosts, and https for the tiles alone, so a URL shows by its host and
        // scheme which setting it was built from.
        auto s = std::make_shared<ServerSettings>();
        s->serverHost = {QStringLiteral("srv.test"), false};
        s->tileHost = {QStringLiteral("tile.test"), true};
        s->routingHost = {QStringLiteral("route.test"), false};
        s->testHost = {QStringLiteral("t.test"), false};
        setServerSettings(s);
    }
    void TearDown() override { setServerSettings(nullptr); }
    ServerRequestBuilder& b = ServerRequestBuilder::instance();
};

} // namespace

TEST_F(RequestBuilderTest, UrlFormAndEncoding) {
    const ServerHost host{QStringLiteral("h.test"), false};
    EXPECT_EQ("http://h.test/p", b.buildUrl(host, QStringLiteral("/p"), {}));
    EXPECT_EQ("http://h.test/", b.buildUrl(host, QString(), {}));
    EXPECT_EQ("https://h.test/?a=1", b.buildUrl({QStringLiteral("h.test"), true}, QString(), {{"a", "1"}}));
    // A key may repeat and the order given is kept. The letter behind "K" is two bytes in UTF-8
    // and so two escapes, the space is %20 and not "+", and "&" and "=" inside a value are escaped
    // because they would otherwise split it.
    const QString url = b.buildUrl(host, QStringLiteral("/q"), {{"k", QString::fromUtf8("K\xc3\xb8ge Bugt")}, {"k", "&="}});
    EXPECT_EQ("http://h.test/q?k=K%C3%B8ge%20Bugt&k=%26%3D", url);
}

TEST_F(RequestBuilderTest, SortOrderAndSignatureExamples) {
    ParamPairs list{{"render", "x"}, {"rand", "x"}, {"r", "x"}};
    // Called for its side effect: signatureOf() sorts the list it is handed. "rand" comes before
    // "render" because "a" is less than "e".
    ServerRequestBuilder::signatureOf(QStringLiteral("P"), list);
    EXPECT_EQ(QStringList({"r", "rand", "render"}), keysOf(list));

    // Upper case first; the digest covers prefix + key value pairs without separators.
    ParamPairs upper{{"app", "z"}, {"MAX_FILE_SIZE", "y"}, {"Action", "x"}};
    const QString sig = ServerRequestBuilder::signatureOf(ServerSettings::defaultSigningPrefix(), upper);
    EXPECT_EQ(QStringList({"Action", "MAX_FILE_SIZE", "app"}), keysOf(upper));
    EXPECT_EQ("a32e1a60603ab0bc071a5daa3319d035", sig);
    EXPECT_EQ(28, ServerSettings::defaultSigningPrefix().size());

    // Two "dsn" pairs go out as A then B; the signature is over unencoded text.
    ParamPairs dsn{{"dsn", "B"}, {"render", "vector"}, {"dsn", "A"}};
    // Equal keys are ordered by value, so B, vector, A is signed as PREFIXdsnAdsnBrendervector.
    EXPECT_EQ("2c65801bd5cab2d8d3a62b53bada5d6f", ServerRequestBuilder::signatureOf(QStringLiteral("PREFIX"), dsn));
    EXPECT_EQ("A", dsn[0].second);
    ParamPairs nonAscii{{"fname", QString::fromUtf8("K\xc3\xb8ge Bugt")}};
    EXPECT_EQ("2a1cac078dd44ebda1e0dc5d1059f1a5", ServerRequestBuilder::signatureOf(QStringLiteral("PREFIX"), nonAscii));
}

TEST_F(RequestBuilderTest, SigningUsesTheConfiguredSecret) {
    // A copy of the settings in force, so the hosts stay and only the prefix changes.
    auto s = std::make_shared<ServerSettings>(*serverSettings());
    s->signingPrefix = QStringLiteral("PREFIX");
    setServerSettings(s);
    ParamPairs list{{"render", "vector"}, {"dsn", "B"}, {"dsn", "A"}};
    b.sign(list);
    ASSERT_EQ(4u, list.size());
    // The same digest as in the example of the test before: the order in which pairs are added
    // does not matter, since signing sorts them first.
    EXPECT_EQ(ParamPair("sig", "2c65801bd5cab2d8d3a62b53bada5d6f"), list.back());
}

TEST_F(RequestBuilderTest, AddParamIfNotEmpty) {
    ParamPairs list;
    ServerRequestBuilder::addParamIfNotEmpty(list, "a", "");
    EXPECT_TRUE(list.empty());
    ServerRequestBuilder::addParamIfNotEmpty(list, "a", " ");
    EXPECT_EQ(1u, list.size());
}

TEST_F(RequestBuilderTest, CommonListOfChartFiles) {
    // The empty second argument leaves "n" out altogether, and true asks for the two flags checked
    // next.
    auto list = b.mapFileParams(QStringLiteral("US_7_24_49"), QString(), true);
    EXPECT_EQ("1", valueOf(*list, "qovsqlite"));
    EXPECT_EQ("1", valueOf(*list, "tokenurls"));
    EXPECT_EQ("map.xml", valueOf(*list, "f"));
    EXPECT_EQ("US_7_24_49", valueOf(*list, "r"));
    EXPECT_EQ("<absent>", valueOf(*list, "n"));
    EXPECT_EQ("sig", list->back().first);
    EXPECT_EQ(32, list->back().second.size());
    // The signature is taken off because it stands behind the sorted pairs and would break the
    // order checked here: "tokenurls" sorts after "sig".
    ParamPairs withoutSig(list->begin(), list->end() - 1);
    EXPECT_TRUE(std::is_sorted(withoutSig.begin(), withoutSig.end(), ServerRequestBuilder::lessByKeyThenValue));

    auto part = b.commonParams("K", "Map.xml", "grp", "3", false);
    EXPECT_EQ("<absent>", valueOf(*part, "qovsqlite"));
    EXPECT_EQ("<absent>", valueOf(*part, "tokenurls"));
    EXPECT_EQ("grp", valueOf(*part, "p"));
    EXPECT_EQ("3", valueOf(*part, "n"));

    auto first = b.commonParams("K", "f", "", "", false);
    // "rand" is the time in ms: the next request comes in a later one.
    const qint64 then = QDateTime::currentMSecsSinceEpoch();
    // The clock is read after the first list is made, so once it has moved on the second "rand"
    // must differ.
    qovtest::waitFor([then] { return QDateTime::currentMSecsSinceEpoch() > then + 1; });
    auto second = b.commonParams("K", "f", "", "", false);
    EXPECT_NE(valueOf(*first, "rand"), valueOf(*second, "rand"));
    EXPECT_NE(first->back().second, second->back().second);
}

TEST_F(RequestBuilderTest, CatalogueUrls) {
    EXPECT_EQ("http://srv.test/stores/get_new_map_file_marine/", b.mapFileUrl());
    EXPECT_EQ("http://srv.test/stores/marine_dsn_to_map_id", b.dsnToMapIdUrl());
    EXPECT_EQ("http://srv.test/stores/searchmarine", b.chartSearchUrl());
    EXPECT_EQ("http://srv.test/stores/get_marine_station/", b.stationUrl());
    EXPECT_EQ("http://srv.test/stores/upload_tracks_to_account", b.trackUploadUrl());
    EXPECT_EQ("http://t.test/static_html/s/infile.txt", b.syncTestUrl());
    EXPECT_EQ("https://tile.test/weather/wind/qov_predtiles.json", b.gribTilesetJsonUrl(0));
    EXPECT_EQ("https://tile.test/weather/pptg/qov_predtiles.json", b.gribTilesetJsonUrl(5));
    // An index past the tilesets gives the bare host instead of a path.
    EXPECT_EQ("https://tile.test", b.gribTilesetJsonUrl(6));
    EXPECT_EQ("https://tile.test/weather/surface_temperature_vector/myinfo.json", b.lakeTemperatureJsonUrl(1));
    EXPECT_EQ("https://tile.test/charts{path}", b.chartTileUrlTemplate());

    const QUrl bg(b.backgroundSourcesListUrl());
    EXPECT_EQ("srv.test", bg.host());
    EXPECT_EQ("/stores/get_static_file/", bg.path());
    const QUrlQuery q(bg);
    EXPECT_EQ("bgmaps.txt", q.queryItemValue("f"));
    QStringList keys;
    for (const auto& item : q.queryItems()) keys << item.first;
    // Unlike the posted lists, this query is not sorted and carries no signature.
    EXPECT_EQ(QStringList({"i", "f", "lang", "rand", "platform", "device", "app", "render"}), keys);
    EXPECT_EQ("t.test", QUrl(b.mapListUrl()).host());

    EXPECT_EQ("cancurrstns.zip", QUrlQuery(QUrl(b.stationCatalogueUrl(1, 1))).queryItemValue("f"));
    EXPECT_EQ("austidestns.zip", QUrlQuery(QUrl(b.tideCatalogueUrl(24))).queryItemValue("f"));
    // queryItemValue() gives empty text for a missing key too, so hasQueryItem() has to show that
    // "f" is there. With 0 as first argument, below, there is no URL at all.
    EXPECT_TRUE(QUrlQuery(QUrl(b.stationCatalogueUrl(5, 0))).hasQueryItem("f"));
    EXPECT_EQ("", QUrlQuery(QUrl(b.stationCatalogueUrl(5, 0))).queryItemValue("f"));
    EXPECT_EQ("", b.stationCatalogueUrl(0, 3));

    EXPECT_EQ("Malaysia/South China Sea", ServerRequestBuilder::regionName(29));
    EXPECT_EQ("Russia(RR)", ServerRequestBuilder::regionName(43));
    // Numbers just outside the names, on either side, give empty text; 43 is the last that has
    // one.
    EXPECT_EQ("", ServerRequestBuilder::regionName(-1));
    EXPECT_EQ("", ServerRequestBuilder::regionName(44));
}

TEST_F(RequestBuilderTest, RequestLists) {
    auto dsn = b.dsnToMapIdParams({"B", "", "A"});
    QStringList dsnValues;
    for (const auto& p : *dsn)
        if (p.first == "dsn") dsnValues << p.second;
    EXPECT_EQ(QStringList({"A", "B"}), dsnValues); // sorted with the other pairs, empty names dropped
    QStringList dsnKeys = keysOf(*dsn);
    // Taken out so the comparison holds whether or not the list carries an "i".
    dsnKeys.removeAll("i");
    EXPECT_EQ(QStringList({"app", "dsn", "dsn", "lang", "platform", "rand", "render", "sig"}), dsnKeys);
    EXPECT_EQ("sig", dsn->back().first);
    EXPECT_EQ("<absent>", valueOf(*b.dsnToMapIdParams({}), "dsn"));

    EXPECT_EQ("<absent>", valueOf(*b.chartSearchParams(""), "fname"));
    EXPECT_EQ("1", valueOf(*b.chartSearchParams("x"), "intelligent"));

    auto active = b.activeCurrentStationParams("S1");
    // The two station requests treat dates differently: here the keys are missing, while the tide
    // request with empty dates still sends both keys with empty values.
    EXPECT_EQ("<absent>", valueOf(*active, "begindate"));
    EXPECT_EQ("<absent>", valueOf(*active, "enddate"));
    auto tide = b.tidePredictionParams("S1", "", "");
    EXPECT_EQ("", valueOf(*tide, "begindate"));
    EXPECT_EQ("", valueOf(*tide, "enddate"));
    EXPECT_EQ("tideprediction", valueOf(*tide, "stationinfo"));
}

TEST_F(RequestBuilderTest, AutoRouteLeg) {
    // Longitude comes before latitude in the arguments. False and 0.0 add nothing to the query;
    // true and 0.5 further down add "disablerectrc" and "depoffset".
    const QUrl url(b.autoRouteUrl(-70.5, 41.25, -70.0, 41.5, 3.0, false, 0.0));
    EXPECT_EQ("route.test", url.host());
    EXPECT_EQ("/waterrouting", url.path());
    const auto items = QUrlQuery(url).queryItems();
    QStringList keys;
    for (const auto& item : items) keys << item.first;
    EXPECT_EQ(QStringList({"srclon", "srclat", "destlon", "destlat", "mindepth", "of", "ts", "token"}), keys);
    const QUrlQuery q(url);
    EXPECT_EQ("-70.500000", q.queryItemValue("srclon"));
    const QString token = q.queryItemValue("token");
    // Sixteen bytes in base64 take 22 characters once the two padding signs are dropped. Without
    // "=", "+" and "/" the token can stand in a query unescaped.
    EXPECT_EQ(22, token.size());
    EXPECT_FALSE(token.contains(QRegularExpression("[=+/]")));
    // Latitude first in the token's message.
    EXPECT_EQ(token, b.autoRouteToken(q.queryItemValue("ts"), "41.250000", "-70.500000", "41.500000", "-70.000000",
                                      "3.000000"));
    // The time is read back from the URL because it is part of the token. Longitude first gives
    // another token, so the two calls together pin the order.
    EXPECT_NE(token, b.autoRouteToken(q.queryItemValue("ts"), "-70.500000", "41.250000", "-70.000000", "41.500000",
                                      "3.000000"));

    const QUrlQuery withExtras(QUrl(b.autoRouteUrl(1, 2, 3, 4, 5, true, 0.5)));
    EXPECT_EQ("0.500000", withExtras.queryItemValue("depoffset"));
    EXPECT_EQ("1", withExtras.queryItemValue("disablerectrc"));
}

TEST_F(RequestBuilderTest, TrackUploadKeepsFieldOrderAndSignsExtraPair) {
    auto fields = b.trackUploadParams("a@b.c", false, "");
    EXPECT_EQ("<absent>", valueOf(*fields, "uuid"));
    EXPECT_EQ("MAX_FILE_SIZE", (*fields)[1].first);
    EXPECT_EQ("Action", (*fields)[7].first);
    EXPECT_EQ("0", valueOf(*fields, "forcedreexport"));
    const ParamPairs extra{{"rawfile", "trk.gpx.gz"}};
    // The extra pair counts in the signature but is not added to the fields.
    const ParamPair sig = b.signUploadParams(*fields, extra);
    EXPECT_EQ("sig", sig.first);
    EXPECT_EQ("m", (*fields)[0].first); // the fields themselves stay unsorted
    // signatureOf() sorts what it gets, so a copy is used to keep the field order.
    ParamPairs copy = *fields;
    copy.push_back(extra[0]);
    EXPECT_EQ(sig.second, ServerRequestBuilder::signatureOf(serverSettings()->signingPrefix, copy));
    EXPECT_NE(sig.second, b.signUploadParams(*fields, {}).second);
}

TEST_F(RequestBuilderTest, TrackUploadSendsTheSiteFieldsInTheServersOrder) {
    QTemporaryDir root;
    resetDeviceContextForTesting();
    ASSERT_TRUE(prepareDeviceContext(root.path()));
    ASSERT_FALSE(installId().isEmpty());
    auto s = std::make_shared<ServerSettings>(*serverSettings());
    s->siteWord = QStringLiteral("site-x");
    s->trackSource = QStringLiteral("1234567890");
    setServerSettings(s);
    const auto fields = b.trackUploadParams("a@b.c", true, "trk_1");
    EXPECT_EQ(keysOf(*fields), QStringList({"m", "MAX_FILE_SIZE", "emailaddr", "emailonly", "mproperyty", "batchend",
                                            "extension", "Action", "track_source", "uuid", "platform", "app", "device",
                                            "lang", "i", "package", "rand", "forcedreexport"}));
    EXPECT_EQ("site-x", valueOf(*fields, "mproperyty"));
    EXPECT_EQ("1234567890", valueOf(*fields, "track_source"));
    EXPECT_EQ("trk_1", valueOf(*fields, "uuid"));
    EXPECT_EQ("", valueOf(*fields, "device"));
    EXPECT_EQ(installId(), valueOf(*fields, "i"));
    EXPECT_FALSE(valueOf(*fields, "package").isEmpty());
    EXPECT_EQ("1", valueOf(*fields, "forcedreexport"));
    // The signature covers every field: another dir key signs differently.
    const ParamPairs file{{"rawfile", "trk.gpx.gz"}};
    auto other = *fields;
    // Place 9 is "uuid" in the order listed above; a field put in before it would move the index.
    other[9].second = "trk_2";
    EXPECT_NE(b.signUploadParams(*fields, file).second, b.signUploadParams(other, file).second);
    resetDeviceContextForTesting();
}
