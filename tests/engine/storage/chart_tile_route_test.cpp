// Chart tiles of a hybrid source through the default file source with the
// real network side against the loopback HTTP server: tiles in the local
// store are read there without a request; a missing one is fetched once from
// the chart tile server by the address template, kept in the store and read
// there afterwards; an unreachable server leaves the stored tiles readable.

#include "engine/storage/map_service.hpp"
#include "engine/storage/online_file_source.hpp"
#include "tests/support/http_test_server.hpp"

#include "file_source_fixture.hpp"

using namespace navgl;
using namespace navgl::test;
using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

namespace {

const char kChartTiles[] = "mapsvc://charts/charts/{z}/{x}/{y}.pbf";

// Keeps the base fixture's run loop, folder and helpers but replaces its fakes: all three
// providers are empty, so the file source makes its real network side. Requests are therefore
// counted at the HTTP server and not in net, which stays unused.
class ChartTileRoute : public FileSourceTest {
protected:
    void SetUp() override {
        source = std::make_unique<DefaultFileSource>(":memory:", tmp.file("assets"), 52428800,
                                                     DefaultFileSource::Providers({}, {}, {}));
        // The source table has column names of its own, which the part maps to zoom, column, row
        // and data. The target, charts.db with the name charts, must agree with what storeOptions
        // builds for the options member, or the tests would look for their tiles in another store.
        const auto copied = copyParts({ { dataPath("part_renamed.db"), "chart_part", "lvl", "col", "rw", "payload",
                                          tmp.file("charts.db"), "charts", {}, {} } });
        // A fatal failure in SetUp keeps the test body from running against an empty store.
        ASSERT_TRUE(copied.first) << copied.second;
    }

    Resource chartTile(int8_t z, int32_t x, int32_t y) const {
        return tileResource(options, z, x, y, Resource::TileScheme::XYZ, Resource::All, kChartTiles);
    }

    std::string plainTile(int z, int x, int y) const {
        return readFileBytes(dataPath("mvt_plain/" + std::to_string(z) + "/" + std::to_string(x) + "/" +
                                      std::to_string(y) + ".pbf"));
    }

    TileCacheOptions options = storeOptions(tmp.path(), "charts", TileCacheOptions::Hybrid, 0, true);
    HttpTestServer server;
};

} // namespace

TEST(ChartTileURL, ChartTilesGoToTheChartTileServer) {
    struct Case {
        std::string url;
        std::string expected;
    };
    // The path put in starts with a slash, so the template has none before {path}:
    // /dodiradod/5/16/10.pbf lands right after /v2/charts.
    const std::string tpl = "https://tiles.example/v2/charts{path}";
    for (const Case& c : { Case{ "mapsvc://charts/dodiradod/5/16/10.pbf", "https://tiles.example/v2/charts/dodiradod/5/16/10.pbf" },
                           Case{ "mapsvc://charts/qovraster/3/1/2.png?v=2", "https://tiles.example/v2/charts/qovraster/3/1/2.png?v=2" },
                           Case{ "mapsvc://tiles/user.tileset/1/2/3.pbf", "mapsvc://tiles/user.tileset/1/2/3.pbf" },
                           Case{ "https://elsewhere.example/charts/1/2/3.pbf", "https://elsewhere.example/charts/1/2/3.pbf" } }) {
        EXPECT_EQ(c.expected, util::normalizeChartTileURL(tpl, c.url)) << c.url;
    }
    EXPECT_NE(std::string(defaultChartTileURLTemplate).find("{path}"), std::string::npos);
}

TEST_F(ChartTileRoute, StoredTilesStayLocalAndMissingOnesAreFetchedOnceAndKept) {
    source->setChartTileURLTemplate(server.baseURL() + "/charts{path}");
    const std::string fetched = plainTile(8, 135, 82);
    // The missing tile is a child of the stored one, as 270 / 2 = 135 and 164 / 2 = 82. A hybrid
    // source thus asks the server even though an ancestor is at hand. With the template above,
    // /charts plus /charts/9/270/164.pbf gives the doubled folder name.
    server.setReply("/charts/charts/9/270/164.pbf", Reply::ok(fetched));

    Response stored = one(chartTile(8, 135, 82));
    ASSERT_TRUE(stored.data) << (stored.error ? stored.error->message : "");
    EXPECT_EQ(plainTile(8, 135, 82), *stored.data);
    EXPECT_TRUE(server.requests().empty()) << "a stored tile needs no request";

    // Round 0 goes to the server and fills the store; round 1 must give the same bytes without
    // another request.
    for (int round = 0; round < 2; ++round) {
        const Response missing = one(chartTile(9, 270, 164));
        ASSERT_TRUE(missing.data) << round << ": " << (missing.error ? missing.error->message : "");
        EXPECT_EQ(fetched, *missing.data) << round;
    }
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(1u, server.requests().size()) << "the second time the store answers";
    EXPECT_EQ("/charts/charts/9/270/164.pbf", server.requests()[0].target);
}

TEST_F(ChartTileRoute, UnreachableServerLeavesTheStoredTilesReadable) {
    // Nothing listens on the discard port of the loopback interface.
    source->setChartTileURLTemplate("http://127.0.0.1:9/charts{path}");

    // The failed fetch comes first, so the read after it shows that the store still answers once
    // the network has failed.
    const Response missing = one(chartTile(9, 270, 164));
    ASSERT_TRUE(missing.error);
    // The error of the connection itself is handed on, neither turned into a missing tile nor
    // hidden behind the stored ancestor.
    EXPECT_EQ(Response::Error::Reason::Connection, missing.error->reason) << missing.error->message;
    const Response stored = one(chartTile(8, 135, 82));
    ASSERT_TRUE(stored.data) << (stored.error ? stored.error->message : "");
    EXPECT_EQ(plainTile(8, 135, 82), *stored.data);
}
