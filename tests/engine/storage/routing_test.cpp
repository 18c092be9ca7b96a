#include "file_source_fixture.hpp"

using namespace navgl;
using namespace navgl::test;
using Reason = Response::Error::Reason;
using namespace std::chrono_literals;

namespace {

class Routing : public FileSourceTest {};

Response stored(const std::string& data, bool mustRevalidate, std::optional<Timestamp> expires) {
    Response r = dataResponse(data);
    r.mustRevalidate = mustRevalidate;
    r.expires = expires;
    r.etag = "\"v1\"";
    r.modified = util::now() - std::chrono::hours(1);
    return r;
}

} // namespace

TEST_F(Routing, FrontSettings) {
    EXPECT_TRUE(source->supportsCacheOnlyRequests());
    EXPECT_EQ(defaultMapServiceAPIBaseURL, source->getAPIBaseURL());
    EXPECT_EQ("", source->getAccessToken());
    source->setAPIBaseURL("https://elsewhere.test");
    source->setAccessToken("secret");
    EXPECT_EQ("https://elsewhere.test", source->getAPIBaseURL());
    EXPECT_EQ("secret", source->getAccessToken());
}

TEST_F(Routing, AssetTileGoesToTheAssetsEvenWithAStore) {
    writeFileBytes(tmp.file("assets/tiles/1/0/0.pbf"), "asset tile");
    const auto options = storeOptions(tmp.path(), "charts", TileCacheOptions::FileOnly, 0, true);
    const Response r = one(tileResource(options, 1, 0, 0, Resource::TileScheme::XYZ, Resource::All,
                                        "asset://tiles/{z}/{x}/{y}.pbf"));
    ASSERT_TRUE(r.data);
    EXPECT_EQ("asset tile", *r.data);
    EXPECT_FALSE(std::filesystem::exists(tmp.file("charts.db")));
    EXPECT_EQ(0u, net->callCount());
}

TEST_F(Routing, OnlyTilesUseTheTileStoreAndTheFolderCache) {
    const auto options = storeOptions(tmp.path(), "charts", TileCacheOptions::FileOnly, 0, true);
    Resource style = Resource::style("http://host.test/style.json");
    style.tileCacheOptions = options;
    Resource glyphs = Resource::glyphs("http://host.test/{fontstack}/{range}.pbf", { "A" }, { 0, 255 });
    glyphs.tileCacheOptions = folderOptions(tmp.file("weather"), TileCacheOptions::FileOnly, 0);
    auto styleRequest = source->request(style, [](Response) {});
    auto glyphsRequest = source->request(glyphs, [](Response) {});
    expectNetworkCalls(2);
    ASSERT_EQ(2u, net->callCount());
    EXPECT_EQ("http://host.test/style.json", net->resource(0).url);
    EXPECT_EQ("http://host.test/A/0-255.pbf", net->resource(1).url);
    EXPECT_FALSE(std::filesystem::exists(tmp.file("charts.db")));

    // A tile without tile-cache options goes to the database and the network.
    auto tileRequest = source->request(
        Resource::tile("http://tiles.test/{z}/{x}/{y}.pbf", 1, 0, 0, 0, Resource::TileScheme::XYZ), [](Response) {});
    expectNetworkCalls(3);
    ASSERT_EQ(3u, net->callCount());
    EXPECT_EQ("http://tiles.test/0/0/0.pbf", net->resource(2).url);
}

TEST_F(Routing, FileURLIsAnsweredWhateverTheLoadingMethod) {
    writeFileBytes(tmp.file("local.txt"), "local");
    Resource r = Resource::style("file://" + tmp.file("local.txt"));
    r.loadingMethod = Resource::None;
    const Response answer = one(r);
    ASSERT_TRUE(answer.data);
    EXPECT_EQ("local", *answer.data);
}

TEST_F(Routing, CacheOnlyAnswersExactlyOnce) {
    const std::string url = "http://host.test/a.json";
    Resource r = Resource::style(url);
    r.loadingMethod = Resource::CacheOnly;

    auto answers = collect(r, 1);
    ASSERT_EQ(1u, answers.size());
    EXPECT_TRUE(answers[0].noContent);
    ASSERT_TRUE(answers[0].error);
    EXPECT_EQ(Reason::NotFound, answers[0].error->reason);
    EXPECT_EQ("Not found in offline database", answers[0].error->message);
    EXPECT_FALSE(answers[0].data);

    {
        std::lock_guard<std::mutex> lock(db->mutex);
        db->stored[url] = stored("old", true, util::now() - std::chrono::seconds(10));
    }
    answers = collect(r, 1);
    ASSERT_EQ(1u, answers.size());
    ASSERT_TRUE(answers[0].error);
    EXPECT_EQ(Reason::NotFound, answers[0].error->reason);
    EXPECT_EQ("Cached resource is unusable", answers[0].error->message);
    ASSERT_TRUE(answers[0].data);
    EXPECT_EQ("old", *answers[0].data);
    EXPECT_EQ("\"v1\"", answers[0].etag);

    {
        std::lock_guard<std::mutex> lock(db->mutex);
        db->stored[url] = stored("fresh", true, util::now() + std::chrono::hours(1));
    }
    answers = collect(r, 1);
    ASSERT_EQ(1u, answers.size());
    EXPECT_FALSE(answers[0].error);
    EXPECT_EQ("fresh", *answers[0].data);
    EXPECT_EQ(0u, net->callCount());
}

TEST_F(Routing, AllAnswersFromTheDatabaseThenOnline) {
    const std::string url = "http://host.test/b.json";
    {
        std::lock_guard<std::mutex> lock(db->mutex);
        db->stored[url] = stored("cached", false, std::nullopt);
    }
    std::vector<Response> answers;
    auto req = source->request(Resource::source(url), [&](Response r) { answers.push_back(std::move(r)); });
    ASSERT_TRUE(qovtest::waitFor([&] { return answers.size() == 1 && net->callCount() == 1; }));
    EXPECT_EQ("cached", *answers[0].data);
    const Resource online = net->resource(0);
    EXPECT_EQ("\"v1\"", online.priorEtag);
    ASSERT_TRUE(online.priorData);
    EXPECT_EQ("cached", *online.priorData);
    EXPECT_TRUE(online.priorModified);

    Response fresh = dataResponse("fresh");
    net->answer(0, fresh);
    ASSERT_TRUE(qovtest::waitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ("fresh", *answers[1].data);
    std::lock_guard<std::mutex> lock(db->mutex);
    ASSERT_EQ(1u, db->puts.size()) << "online answers are stored before they are passed on";
    EXPECT_EQ("fresh", *db->stored[url].data);
}

TEST_F(Routing, AllWithAnExpiredMustRevalidateCopyWaitsForTheNetwork) {
    const std::string url = "http://host.test/c.json";
    {
        std::lock_guard<std::mutex> lock(db->mutex);
        db->stored[url] = stored("stale", true, util::now() - std::chrono::seconds(1));
    }
    std::vector<Response> answers;
    auto req = source->request(Resource::source(url), [&](Response r) { answers.push_back(std::move(r)); });
    expectNetworkCalls(1);
    qovtest::runFor(30ms); // nothing may be answered before the network within the period
    EXPECT_TRUE(answers.empty());
    ASSERT_EQ(1u, net->callCount());
    EXPECT_EQ("\"v1\"", net->resource(0).priorEtag);
}

TEST_F(Routing, NoLoadingMethodMeansNoAnswer) {
    Resource r = Resource::style("http://host.test/none.json");
    r.loadingMethod = Resource::None;
    EXPECT_TRUE(collect(r, 0, 30ms).empty());
    EXPECT_EQ(0u, net->callCount());
}

TEST_F(Routing, MapServiceSourceWithoutTokenIsAnError) {
    const Response r = one(Resource::source("mapsvc://user.tileset"));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(Reason::Other, r.error->reason);
    EXPECT_EQ("You must provide a map-service API access token for map-service tile sources", r.error->message);

    // The thread keeps serving; with a token the request goes online.
    source->setAccessToken("tok");
    auto req = source->request(Resource::source("mapsvc://user.tileset"), [](Response) {});
    expectNetworkCalls(1);
}

TEST_F(Routing, DestroyedHandleGetsNothing) {
    int calls = 0;
    auto req = source->request(Resource::source("http://host.test/d.json"), [&](Response) { ++calls; });
    ASSERT_TRUE(qovtest::waitFor([&] { return net->callCount() == 1; }));
    req.reset();
    // The cancel message destroys the inner request.
    ASSERT_TRUE(qovtest::waitFor([&] { return net->droppedCount() == 1; }));
    net->answer(0, dataResponse("late"));
    qovtest::runFor(30ms); // nothing may reach the destroyed handle within the period
    EXPECT_EQ(0, calls);

    // Destroyed right after the request returned.
    for (int i = 0; i < 10; ++i) {
        source->request(Resource::source("http://host.test/e.json"), [&](Response) { ++calls; });
    }
    qovtest::runFor(30ms); // nothing may reach the destroyed handles within the period
    EXPECT_EQ(0, calls);
}

TEST_F(Routing, PausedSourceAnswersAfterResume) {
    source->pause();
    std::vector<Response> answers;
    Resource r = Resource::style("http://host.test/p.json");
    r.loadingMethod = Resource::CacheOnly;
    auto req = source->request(r, [&](Response x) { answers.push_back(std::move(x)); });
    qovtest::runFor(30ms); // nothing may be answered while paused within the period
    EXPECT_TRUE(answers.empty());
    source->resume();
    EXPECT_TRUE(qovtest::waitFor([&] { return answers.size() == 1; }));
}

TEST_F(Routing, DestroyingTheSourceWithPendingRequests) {
    writeFileBytes(tmp.file("assets/x.json"), "x");
    int calls = 0;
    std::vector<std::unique_ptr<AsyncRequest>> requests;
    for (int i = 0; i < 20; ++i) {
        requests.push_back(source->request(Resource::source("http://host.test/f.json"), [&](Response) { ++calls; }));
        requests.push_back(source->request(Resource::style("asset://x.json"), [&](Response) { ++calls; }));
    }
    source.reset();
    if (net->callCount() > 0) {
        net->answer(0, dataResponse("late")); // the inner request is gone: dropped
    }
    qovtest::runFor(50ms); // nothing may reach the requests within the period
    EXPECT_EQ(0, calls);
    requests.clear(); // cancel hooks reach a closed mailbox
}

TEST_F(Routing, RequestRightAfterConstructionFindsTheDatabase) {
    {
        std::lock_guard<std::mutex> lock(db->mutex);
        db->stored["http://host.test/early.json"] = stored("early", false, std::nullopt);
    }
    source = makeSource();
    Resource r = Resource::style("http://host.test/early.json");
    r.loadingMethod = Resource::CacheOnly;
    const Response answer = one(r);
    EXPECT_FALSE(answer.error);
    ASSERT_TRUE(answer.data);
    EXPECT_EQ("early", *answer.data);
}
