// Tile life cycles with the real worker on a thread pool: request, parse,
// layout, placement, renderable, with the correlation ids; style changes,
// cancellation and failures while a tile is on the worker; chart routing.

#include "tests/engine/tileworker/tile_worker_support.hpp"

#include "engine/geojson/geojson.hpp"
#include "engine/geojson/tiler.hpp"
#include "engine/renderer/fill_bucket.hpp"
#include "engine/sources/geojson_source.hpp"
#include "engine/tiledata/vector_tile_data.hpp"
#include "engine/symbols/image_manager.hpp"
#include "engine/tileworker/geometry_tile_worker.hpp"
#include "engine/tileworker/vector_tile.hpp"
#include "tests/engine/tiles/fake_tile.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>
#include <protozero/pbf_writer.hpp>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace navgl;
using namespace navgl::test;

namespace {

class GeometryTileTest : public ::testing::Test {
protected:
    GeometryTileTest() {
        auto hooks = std::make_shared<TileWorkerHooks>();
        hooks->chartBuilders = charts;
        hooks->symbolLayouts = [this](const BucketParameters&, const LayoutGroup& group,
                                      std::unique_ptr<GeometryTileLayer>, GlyphDependencies& glyphs,
                                      ImageDependencies& images) -> std::unique_ptr<TileSymbolLayout> {
            for (const auto& [font, ids] : glyphNeeds) glyphs[font].insert(ids.begin(), ids.end());
            images.insert(imageNeeds.begin(), imageNeeds.end());
            std::vector<std::string> ids;
            for (const auto& member : group) ids.push_back(member.impl->id);
            const bool clears = clearing.count(group.front().impl->id) != 0;
            auto layout = std::make_unique<FakeTileSymbolLayout>(ids, clears, prepared);
            layout->placements = placements;
            layout->images = preparedImages;
            return layout;
        };
        parameters.workerScheduler = &pool;
        parameters.fileSource = &fileSource;
        parameters.workerHooks = hooks;
    }

    std::unique_ptr<VectorTile> vectorTile(OverscaledTileID id = OverscaledTileID(14, 0, 14, 8190, 5447)) {
        Tileset tileset({"https://tiles.example/{z}/{x}/{y}.pbf"});
        auto tile = std::make_unique<VectorTile>(id, "charts", parameters, tileset);
        tile->setObserver(&observer);
        return tile;
    }

    std::unique_ptr<GeoJSONTile> geojsonTile(const std::string& text, OverscaledTileID id = OverscaledTileID(0, 0, 0)) {
        std::string error;
        auto document = geojson::parse(text, error);
        EXPECT_TRUE(document) << error;
        geojson::GeoJSONTiler tiler(*document);
        auto features = tiler.getTile(id.canonical.z, id.canonical.x, id.canonical.y);
        auto tile = std::make_unique<GeoJSONTile>(id, "marks", parameters, std::move(features));
        tile->setObserver(&observer);
        return tile;
    }

    bool waitUntilComplete(GeometryTile& tile) {
        return render.runUntil([&] { return tile.isComplete(); });
    }

    ManualScheduler render;
    ThreadPool pool{2};
    TransformState state;
    TileParameters parameters{1.0f, 0, state};
    TileFileSource fileSource;
    std::shared_ptr<RecordingChartBuilders> charts = std::make_shared<RecordingChartBuilders>();
    std::shared_ptr<int> prepared = std::make_shared<int>(0);
    RecordingObserver observer;
    // What the symbol layouts made by the next layout pass ask for and do.
    GlyphDependencies glyphNeeds{{{"Noto Sans"}, {GlyphID('A')}}};
    ImageDependencies imageNeeds;
    std::set<std::string> clearing;
    std::shared_ptr<FakeTileSymbolLayout::Placements> placements = std::make_shared<FakeTileSymbolLayout::Placements>();
    std::shared_ptr<ImageMap> preparedImages = std::make_shared<ImageMap>();
};

const char* polygonDocument =
    R"({"type":"FeatureCollection","features":[)"
    R"({"type":"Feature","properties":{"depth":5},"geometry":{"type":"Polygon","coordinates":[[[-40,-30],[40,-30],[40,30],[-40,30],[-40,-30]]]}},)"
    R"({"type":"Feature","properties":{"depth":"deep"},"geometry":{"type":"Polygon","coordinates":[[[-20,-10],[20,-10],[20,10],[-20,10],[-20,-10]]]}},)"
    R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[[[-10,-5],[10,-5],[10,5],[-10,5],[-10,-5]]]}})"
    R"(]})";

TEST_F(GeometryTileTest, VectorTileGoesFromRequestToRenderableWithCorrelationIds) {
    auto tile = vectorTile();
    ASSERT_EQ(fileSource.requests.size(), 1u);
    EXPECT_EQ(fileSource.requests[0]->resource.loadingMethod, Resource::LoadingMethod::CacheOnly);

    tile->setLayers({fillLayer("land", "charts", "areas"), fillLayer("other-source", "weather", "areas")});
    EXPECT_EQ(tile->currentCorrelationID(), 1u);
    tile->setPlacementConfig(PlacementConfig{});
    EXPECT_EQ(tile->currentCorrelationID(), 2u);
    fileSource.answer(0, dataResponse(readTestFile("tiledata/charts_8192.mvt")));
    EXPECT_TRUE(tile->hasTriedCache());
    EXPECT_EQ(tile->currentCorrelationID(), 3u);
    EXPECT_TRUE(tile->isPending());

    ASSERT_TRUE(waitUntilComplete(*tile));
    EXPECT_TRUE(tile->isRenderable());
    auto* bucket = dynamic_cast<FillBucket*>(tile->getBucket("land"));
    ASSERT_NE(bucket, nullptr);
    EXPECT_TRUE(bucket->hasData());
    EXPECT_EQ(tile->getBucket("other-source"), nullptr);
    ASSERT_NE(tile->getData(), nullptr);
    EXPECT_NE(tile->getCollisionTile(), nullptr);
    EXPECT_TRUE(observer.errors.empty());
    EXPECT_GE(observer.changes, 2); // layout and placement results
}

TEST_F(GeometryTileTest, OnlyTheAnswerToTheNewestInputClearsPending) {
    auto tile = vectorTile();
    charts->hold = true;
    auto entered = charts->entered.get_future();
    tile->setPlacementConfig(PlacementConfig{});
    tile->setLayers({lineLayer("__comp__depths", "charts", "areas")});
    fileSource.answer(0, dataResponse(readTestFile("tiledata/charts_8192.mvt")));
    entered.wait(); // the worker is inside the layout of correlation id 3

    // A style change while the tile is on the worker.
    tile->setLayers({fillLayer("land", "charts", "areas")});
    EXPECT_EQ(tile->currentCorrelationID(), 4u);
    charts->release.set_value();

    // The first pass's answers (id 3) arrive and leave the tile pending.
    ASSERT_TRUE(render.runUntil([&] { return tile->getBucket("__comp__depths") != nullptr; }));
    ASSERT_TRUE(render.runUntil([&] { return tile->getCollisionTile() != nullptr; }));
    ASSERT_TRUE(waitUntilComplete(*tile));
    EXPECT_EQ(tile->getBucket("__comp__depths"), nullptr);
    EXPECT_NE(tile->getBucket("land"), nullptr);
}

// A local store's answer goes to the worker from the thread that read it:
// the tile is laid out, and complete, before its own thread reads the same
// answer, which then neither lays it out again nor reports its error twice.
TEST_F(GeometryTileTest, LocalAnswerHandedToTheWorkerIsLaidOutOnceBeforeTheTileReadsIt) {
    auto tile = vectorTile();
    ASSERT_TRUE(fileSource.requests[0]->handOff);
    charts->hold = true;
    auto entered = charts->entered.get_future();
    tile->setPlacementConfig(PlacementConfig{});
    tile->setLayers({lineLayer("__comp__depths", "charts", "areas"), fillLayer("land", "charts", "areas")});
    const uint64_t lastInput = tile->currentCorrelationID();
    Response local = dataResponse(readTestFile("tiledata/charts_8192.mvt"));
    local.local = true;
    std::thread reader([&] { fileSource.requests[0]->handOff(local); });
    reader.join();
    // The worker lays it out while this thread has run nothing.
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    charts->release.set_value();
    ASSERT_TRUE(waitUntilComplete(*tile));
    EXPECT_FALSE(tile->hasTriedCache());
    EXPECT_NE(tile->getBucket("land"), nullptr);
    EXPECT_NE(tile->getBucket("__comp__depths"), nullptr);

    fileSource.answer(0, local);
    EXPECT_TRUE(tile->hasTriedCache());
    EXPECT_EQ(tile->currentCorrelationID(), lastInput + 1) << "the hand-off was one input, and nothing more went";
    EXPECT_TRUE(tile->isComplete());
    {
        std::lock_guard<std::mutex> lock(charts->mutex);
        EXPECT_EQ(charts->routes, std::vector<std::string>{"composite-line"});
    }
    EXPECT_TRUE(observer.errors.empty());

    // A damaged tile is one error.
    auto damaged = vectorTile(OverscaledTileID(14, 0, 14, 8191, 5447));
    damaged->setPlacementConfig(PlacementConfig{});
    damaged->setLayers({fillLayer("land", "charts", "areas")});
    Response garbage = dataResponse(std::make_shared<const std::string>("\x1a\xff\xff\x0f garbage"));
    garbage.local = true;
    fileSource.requests[1]->handOff(garbage);
    ASSERT_TRUE(render.runUntil([&] { return !observer.errors.empty(); }));
    fileSource.answer(1, garbage);
    ASSERT_TRUE(waitUntilComplete(*damaged));
    EXPECT_FALSE(damaged->isRenderable());
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_EQ(observer.errors[0].reason, TileErrorWorker);
}

namespace {

std::size_t areaCount(const GeometryTileData* data) {
    if (!data) return 0;
    auto layer = data->getLayer("areas");
    return layer ? layer->featureCount() : 0;
}

} // namespace

// Data handed to the worker from the file source's thread is the tile's next
// input: whichever of its layout and the tile's own reading of the answer
// comes first, and whatever the tile sent meanwhile, the tile is complete
// only once the answer to its newest input, with that data, is in. A tile
// laid out already (a reload) shows its earlier layout until then.
TEST_F(GeometryTileTest, HandedOffDataKeepsTheTilePendingUntilItsLayoutIsIn) {
    const auto earlier = readTestFile("tiledata/dense.mvt");
    Response local = dataResponse(readTestFile("tiledata/charts_8192.mvt"));
    local.local = true;
    const std::size_t localAreas = areaCount(VectorTileData(local.data).clone().get());
    ASSERT_NE(localAreas, areaCount(VectorTileData(earlier).clone().get())) << "the two tiles tell apart";
    struct Case {
        const char* what;
        bool reload;        // laid out from other data first
        bool layersBetween; // the style changes after the hand-off, before the answer is read
        bool layoutFirst;   // the worker's answer comes before the tile reads the store's
    };
    const Case cases[] = {
        {"answer before the layout", false, false, false},
        {"layout before the answer", false, false, true},
        {"reload, answer before the layout", true, false, false},
        {"reload, layout before the answer", true, false, true},
        {"layers changed between", false, true, false},
        {"reload, layers changed between", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        charts->entered = std::promise<void>();
        charts->release = std::promise<void>();
        auto tile = vectorTile();
        const std::size_t request = fileSource.requests.size() - 1;
        ASSERT_TRUE(fileSource.requests[request]->handOff);
        tile->setPlacementConfig(PlacementConfig{});
        tile->setLayers({lineLayer("__comp__depths", "charts", "areas")});
        if (c.reload) {
            tile->setData(earlier);
            ASSERT_TRUE(waitUntilComplete(*tile));
        }
        const Bucket* shown = tile->getBucket("__comp__depths");
        const uint64_t before = tile->currentCorrelationID();

        charts->hold = !c.layoutFirst;
        auto entered = charts->entered.get_future();
        std::thread reader([&] { fileSource.requests[request]->handOff(local); });
        reader.join();
        EXPECT_EQ(tile->currentCorrelationID(), before + 1) << "the hand-off is the tile's next input";
        if (c.layersBetween) {
            tile->setLayers({lineLayer("__comp__depths", "charts", "areas"), fillLayer("land", "charts", "areas")});
        }
        if (c.layoutFirst) {
            ASSERT_TRUE(render.runUntil([&] { return tile->getBucket("__comp__depths") != shown; }));
            fileSource.answer(request, local);
            EXPECT_TRUE(tile->isComplete()) << "its layout is in already";
        } else {
            ASSERT_EQ(entered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            fileSource.answer(request, local);
            EXPECT_FALSE(tile->isComplete()) << "its layout is still on the worker";
            EXPECT_EQ(tile->getBucket("__comp__depths"), shown);
            charts->release.set_value();
            // Complete with the answer to the hand-off, unless the style changed
            // since: then only with the newest layers (the worker may lay out both
            // inputs in one pass).
            ASSERT_TRUE(render.runUntil([&] { return tile->getBucket("__comp__depths") != shown; }));
            if (c.layersBetween) {
                EXPECT_TRUE(!tile->isComplete() || tile->getBucket("land"));
            } else {
                EXPECT_TRUE(tile->isComplete());
            }
            ASSERT_TRUE(waitUntilComplete(*tile));
        }
        EXPECT_TRUE(tile->hasTriedCache());
        EXPECT_TRUE(tile->isRenderable());
        EXPECT_EQ(areaCount(tile->getData()), localAreas) << "the handed-off data is laid out";
        EXPECT_NE(tile->getBucket("__comp__depths"), nullptr);
        EXPECT_EQ(tile->getBucket("land") != nullptr, c.layersBetween);
        EXPECT_EQ(tile->currentCorrelationID(), before + (c.layersBetween ? 2 : 1));
    }
    // A hand-off that comes after its tile went reaches nothing.
    const int changes = observer.changes;
    auto dropped = vectorTile();
    dropped->setLayers({lineLayer("__comp__depths", "charts", "areas")});
    const auto handOff = fileSource.requests.back()->handOff;
    dropped.reset();
    handOff(local);
    EXPECT_EQ(observer.changes, changes);
    EXPECT_TRUE(observer.errors.empty());
}

TEST_F(GeometryTileTest, CancelledTileGetsNoAnswerFromThePassUnderWay) {
    auto tile = vectorTile();
    charts->hold = true;
    auto entered = charts->entered.get_future();
    tile->setPlacementConfig(PlacementConfig{});
    tile->setLayers({lineLayer("__comp__depths", "charts", "areas"), fillLayer("land", "charts", "areas")});
    fileSource.answer(0, dataResponse(readTestFile("tiledata/charts_8192.mvt")));
    const int changesBefore = observer.changes; // the cache answer's notice
    entered.wait();
    tile->cancel();
    charts->release.set_value();
    render.runFor(std::chrono::milliseconds(300)); // nothing may reach the cancelled tile within the period
    EXPECT_FALSE(tile->isLoaded());
    EXPECT_FALSE(tile->isRenderable());
    EXPECT_EQ(observer.changes, changesBefore);
    EXPECT_TRUE(observer.errors.empty());
}

TEST_F(GeometryTileTest, DestroyingATileWhileItsWorkerRunsWaitsAndDropsTheAnswers) {
    auto tile = vectorTile();
    charts->hold = true;
    auto entered = charts->entered.get_future();
    tile->setLayers({lineLayer("__comp__depths", "charts", "areas")});
    fileSource.answer(0, dataResponse(readTestFile("tiledata/charts_8192.mvt")));
    const int changesBefore = observer.changes;
    entered.wait();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // paced: the destruction starts waiting first
        charts->release.set_value();
    });
    tile.reset();
    releaser.join();
    render.runFor(std::chrono::milliseconds(100)); // nothing may reach the destroyed tile within the period
    EXPECT_EQ(observer.changes, changesBefore);
}

TEST_F(GeometryTileTest, WorkerThatThrowsReportsTheErrorAndTakesTheNextRequest) {
    // One failure in the first pass (Idle), one in a coalesced pass.
    for (bool coalesced : {false, true}) {
        SCOPED_TRACE(coalesced ? "coalesced pass" : "first pass");
        observer = RecordingObserver();
        charts = std::make_shared<RecordingChartBuilders>();
        auto hooks = std::make_shared<TileWorkerHooks>(*parameters.workerHooks);
        hooks->chartBuilders = charts;
        parameters.workerHooks = hooks;
        auto tile = vectorTile();
        tile->setPlacementConfig(PlacementConfig{});
        fileSource.answer(fileSource.requests.size() - 1, dataResponse(readTestFile("tiledata/charts_8192.mvt")));
        if (coalesced) {
            charts->hold = true;
            auto entered = charts->entered.get_future();
            tile->setLayers({lineLayer("__comp__a", "charts", "areas")});
            entered.wait();
            charts->throws = true; // the owed pass below fails
            tile->setLayers({lineLayer("__comp__b", "charts", "areas")});
            charts->release.set_value();
        } else {
            charts->throws = true;
            tile->setLayers({lineLayer("__comp__a", "charts", "areas")});
        }
        ASSERT_TRUE(render.runUntil([&] { return !observer.errors.empty(); }));
        EXPECT_EQ(observer.errors[0].message, "chart builder failed");
        EXPECT_EQ(observer.errors[0].reason, TileErrorWorker);
        EXPECT_TRUE(tile->isComplete()); // the error answered the newest input

        tile->setLayers({fillLayer("land", "charts", "areas")});
        ASSERT_TRUE(waitUntilComplete(*tile));
        EXPECT_NE(tile->getBucket("land"), nullptr);
        EXPECT_EQ(observer.errors.size(), 1u);
    }
}

TEST_F(GeometryTileTest, CorruptTileIsAnErrorTileReportedOnce) {
    auto tile = vectorTile();
    tile->setLayers({fillLayer("land", "charts", "areas"), fillLayer("water", "charts", "areas"),
                     fillLayer("depths", "charts", "depths")});
    tile->setPlacementConfig(PlacementConfig{});
    fileSource.answer(0, dataResponse(std::make_shared<const std::string>("\x1a\xff\xff\x0f garbage")));
    ASSERT_TRUE(waitUntilComplete(*tile));
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_EQ(observer.errors[0].reason, TileErrorWorker);
    EXPECT_TRUE(tile->isLoaded());
    // Not renderable: the pyramid keeps showing the parent.
    EXPECT_FALSE(tile->isRenderable());
    render.runFor(std::chrono::milliseconds(100)); // nothing may be reported again within the period
    EXPECT_EQ(observer.errors.size(), 1u);
}

// One layer that cannot be read (a feature whose tag names a key the layer
// does not have) beside sound ones: the layer is left out and said once, however
// many style layers read it, the others are drawn, and the tile is no error tile.
TEST_F(GeometryTileTest, ALayerThatCannotBeReadIsLeftOutAndTheOthersAreDrawn) {
    std::string bytes = *readTestFile("tiledata/charts_8192.mvt");
    {
        std::string feature;
        protozero::pbf_writer f(feature);
        const uint32_t oddTags[] = {0};
        f.add_packed_uint32(2, std::begin(oddTags), std::end(oddTags));
        std::string layer;
        protozero::pbf_writer l(layer);
        l.add_string(1, "depths");
        l.add_message(2, feature);
        protozero::pbf_writer tile(bytes);
        tile.add_message(3, layer);
    }
    qovtest::LogCapture log;
    auto tile = vectorTile();
    tile->setLayers({fillLayer("land", "charts", "areas"), fillLayer("depths", "charts", "depths"),
                     lineLayer("depth-lines", "charts", "depths")});
    tile->setPlacementConfig(PlacementConfig{});
    fileSource.answer(0, dataResponse(std::make_shared<const std::string>(bytes)));
    ASSERT_TRUE(waitUntilComplete(*tile));
    EXPECT_TRUE(observer.errors.empty());
    EXPECT_TRUE(tile->isRenderable());
    auto* land = dynamic_cast<FillBucket*>(tile->getBucket("land"));
    ASSERT_NE(land, nullptr);
    EXPECT_TRUE(land->hasData());
    EXPECT_EQ(tile->getBucket("depths"), nullptr);
    EXPECT_EQ(tile->getBucket("depth-lines"), nullptr);
    std::size_t said = 0;
    std::string lines;
    for (const std::string& line : log.messages()) {
        lines += line + "|";
        said += line.rfind("Layer depths of tile ", 0) == 0 &&
                line.find(" left out: malformed vector tile: feature tag refers to a missing key") != std::string::npos;
    }
    EXPECT_EQ(said, 1u) << lines;
}

TEST_F(GeometryTileTest, AnswersWithoutDataLeaveTheTileLoadedWithoutBuckets) {
    struct Case {
        const char* name;
        Response response;
        bool loaded;
    };
    Response notFound;
    notFound.error = std::make_unique<Response::Error>(Response::Error::Reason::NotFound, "no tile");
    Response noContent;
    noContent.noContent = true;
    Response server;
    server.error = std::make_unique<Response::Error>(Response::Error::Reason::Server, "HTTP 500");
    Response missing;
    missing.tileRedirect = TileRedirect{{13, 4095, 2723}, TileRedirect::Missing};

    std::vector<Case> cases;
    cases.push_back({"no content", noContent, true});
    cases.push_back({"server error", server, true});
    cases.push_back({"missing notice", missing, true});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        observer = RecordingObserver();
        auto tile = vectorTile();
        tile->setLayers({fillLayer("land", "charts", "areas")});
        tile->setPlacementConfig(PlacementConfig{});
        fileSource.answer(fileSource.requests.size() - 1, c.response);
        EXPECT_TRUE(render.runUntil([&] { return tile->isLoaded() == c.loaded; }));
        render.runFor(std::chrono::milliseconds(100)); // nothing more comes
        EXPECT_EQ(tile->isLoaded(), c.loaded);
        // Nothing more comes for the tile: a still image waits no longer.
        EXPECT_EQ(tile->isComplete(), c.loaded);
        EXPECT_FALSE(tile->isRenderable() && tile->getBucket("land"));
    }
    EXPECT_EQ(observer.errors.size(), 0u); // the missing notice is no error
}

TEST_F(GeometryTileTest, RequiredTileAsksTheNetworkAfterTheCacheAnswer) {
    auto tile = vectorTile();
    tile->setNecessity(TileNecessity::Required);
    ASSERT_EQ(fileSource.requests.size(), 1u); // the cache lookup is still in flight
    Response notFound;
    notFound.error = std::make_unique<Response::Error>(Response::Error::Reason::NotFound);
    notFound.etag = "v1";
    fileSource.answer(0, notFound);
    ASSERT_EQ(fileSource.requests.size(), 2u);
    EXPECT_EQ(fileSource.requests[1]->resource.loadingMethod, Resource::LoadingMethod::NetworkOnly);
    EXPECT_EQ(fileSource.requests[1]->resource.priorEtag, std::optional<std::string>("v1"));
    tile->setNecessity(TileNecessity::Optional);
    EXPECT_TRUE(fileSource.requests[1]->cancelled);
    tile->setNecessity(TileNecessity::Required);
    EXPECT_EQ(fileSource.requests.size(), 3u);
}

// A cache answer that a local tile store or folder gave is all the tile
// gets: the network request would read the same place again. Any other
// cache answer is followed by the network request, so a required tile
// reads the store once and a remote tile is still asked for.
TEST_F(GeometryTileTest, RequiredTileAsksTheNetworkOnlyAfterAnAnswerNotReadLocally) {
    struct Case {
        const char* name;
        Response response;
        bool network;
    };
    Response stored = dataResponse(readTestFile("tiledata/charts_8192.mvt"));
    stored.local = true;
    Response ancestor;
    ancestor.tileRedirect = TileRedirect{{13, 4095, 2723}, TileRedirect::Plain};
    ancestor.local = true;
    Response missing;
    missing.error = std::make_unique<Response::Error>(Response::Error::Reason::NotFoundInFileOnlyMode);
    missing.local = true;
    Response cached = dataResponse(readTestFile("tiledata/charts_8192.mvt"));
    Response notFound;
    notFound.error = std::make_unique<Response::Error>(Response::Error::Reason::NotFound);
    Response failed;
    failed.error = std::make_unique<Response::Error>(Response::Error::Reason::Other, "store cannot be read");

    std::vector<Case> cases;
    cases.push_back({"stored tile", stored, false});
    cases.push_back({"stored ancestor", ancestor, false});
    cases.push_back({"nothing stored in file-only mode", missing, false});
    cases.push_back({"cached remote tile", cached, true});
    cases.push_back({"not in the cache", notFound, true});
    cases.push_back({"failed read", failed, true});
    for (auto& c : cases) {
        for (const bool requiredFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (requiredFirst ? ", required before the answer" : ", required after it"));
            const std::size_t before = fileSource.requests.size();
            auto tile = vectorTile();
            tile->setLayers({fillLayer("land", "charts", "areas")});
            if (requiredFirst) tile->setNecessity(TileNecessity::Required);
            ASSERT_EQ(fileSource.requests.size(), before + 1);
            fileSource.answer(before, c.response);
            if (!requiredFirst) tile->setNecessity(TileNecessity::Required);
            EXPECT_EQ(fileSource.requests.size(), before + (c.network ? 2u : 1u));
            // Dropped and required again, the tile asks for nothing more
            // after a local answer.
            tile->setNecessity(TileNecessity::Optional);
            tile->setNecessity(TileNecessity::Required);
            EXPECT_EQ(fileSource.requests.size(), before + (c.network ? 3u : 1u));
            EXPECT_TRUE(tile->hasTriedCache());
        }
    }
}

TEST_F(GeometryTileTest, SetLayersKeepsOnlyTheLayersTheTileDraws) {
    auto withZoom = [](const std::string& id, float minZoom, float maxZoom) {
        auto impl = makeMutable<style::FillLayer::Impl>(id, "charts");
        impl->sourceLayer = "areas";
        impl->minZoom = minZoom;
        impl->maxZoom = maxZoom;
        return Immutable<style::Layer::Impl>(std::move(impl));
    };
    auto hidden = makeMutable<style::FillLayer::Impl>("hidden", "charts");
    hidden->sourceLayer = "areas";
    hidden->visibility = style::VisibilityType::None;

    auto tile = vectorTile();
    tile->setLayers({withZoom("min15.5", 15.5f, 24), withZoom("max14", 0, 14), withZoom("min14.5", 14.5f, 24),
                     withZoom("max14.2", 0, 14.2f), Immutable<style::Layer::Impl>(std::move(hidden)),
                     fillLayer("elsewhere", "weather", "areas")});
    tile->setPlacementConfig(PlacementConfig{});
    fileSource.answer(0, dataResponse(readTestFile("tiledata/charts_8192.mvt")));
    ASSERT_TRUE(waitUntilComplete(*tile));
    for (const char* id : {"min15.5", "max14", "hidden", "elsewhere"}) EXPECT_EQ(tile->getBucket(id), nullptr) << id;
    for (const char* id : {"min14.5", "max14.2"}) EXPECT_NE(tile->getBucket(id), nullptr) << id;
}

TEST_F(GeometryTileTest, PlacementConfigsDifferingOnlyInDistancesCountBelow25Degrees) {
    const float degree = float(1 / 57.29577951308232);
    for (float pitch : {20.0f, 30.0f}) {
        PlacementConfig a;
        a.pitch = pitch * degree;
        a.cameraToCenterDistance = 100;
        PlacementConfig b = a;
        b.cameraToCenterDistance = 200;
        EXPECT_EQ(samePlacement(a, b), pitch < 25) << pitch;
        auto tile = vectorTile();
        tile->setPlacementConfig(a);
        tile->setPlacementConfig(b);
        EXPECT_EQ(tile->currentCorrelationID(), pitch < 25 ? 1u : 2u) << pitch;
    }
}

TEST_F(GeometryTileTest, ChartRoutesAreChosenByTheLeadersTypeAndMarker) {
    struct Case {
        style::LayerType type;
        const char* id;
        std::optional<ChartRoute> route;
    };
    const std::vector<Case> cases{
        {style::LayerType::Line, "__carc__lights", ChartRoute::Instruction},
        {style::LayerType::Fill, "__carc__lights", std::nullopt},
        {style::LayerType::Line, "lights__carc__", std::nullopt},
        {style::LayerType::Fill, "__comp__grid__cells", ChartRoute::DownloadGrid},
        {style::LayerType::Fill, "__comp__depths", ChartRoute::CompositeFill},
        {style::LayerType::Line, "__comp__depths", ChartRoute::CompositeLine},
        {style::LayerType::Line, "__ihmap__wind", ChartRoute::Heatmap},
        {style::LayerType::Symbol, "__ihmap__wind", std::nullopt},
        {style::LayerType::Line, "__COMP__depths", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(chartRouteFor(c.type, c.id), c.route) << c.id;
}

TEST_F(GeometryTileTest, ChartRoutingSkipsFeaturesWithMissingOrWrongAttributes) {
    // Three features: depth 5, depth "deep" (wrong type) and no depth.
    auto tile = geojsonTile(polygonDocument);
    // Distinct source layers keep the layers in groups of their own (a
    // GeoJSON tile answers every name with its one layer); "shallow" shares
    // the layout of "__comp__depths" and so its bucket.
    tile->setLayers({fillLayer("__comp__depths", "marks", "a"), fillLayer("shallow", "marks", "a"),
                     fillLayer("__carc__plain", "marks", "b"), lineLayer("__carc__sectors", "marks", "c"),
                     fillLayer("__comp__grid__cells", "marks", "d")});
    tile->setPlacementConfig(PlacementConfig{});
    ASSERT_TRUE(waitUntilComplete(*tile));

    auto* composite = dynamic_cast<CountingBucket*>(tile->getBucket("__comp__depths"));
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->features, 1);
    EXPECT_EQ(tile->getBucket("shallow"), composite);
    // No feature carries "sector" and "colour": no instruction bucket.
    EXPECT_EQ(tile->getBucket("__carc__sectors"), nullptr);
    // A fill layer with the arc marker is a standard fill.
    EXPECT_NE(dynamic_cast<FillBucket*>(tile->getBucket("__carc__plain")), nullptr);
    auto* grid = dynamic_cast<CountingBucket*>(tile->getBucket("__comp__grid__cells"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->features, 3);
    EXPECT_TRUE(observer.errors.empty());
}

TEST_F(GeometryTileTest, GeoJSONTileIsLaidOutFromOurTiler) {
    auto tile = geojsonTile(polygonDocument);
    tile->setLayers({fillLayer("area", "marks", "whatever")});
    tile->setPlacementConfig(PlacementConfig{});
    ASSERT_TRUE(waitUntilComplete(*tile));
    auto* bucket = dynamic_cast<FillBucket*>(tile->getBucket("area"));
    ASSERT_NE(bucket, nullptr);
    EXPECT_TRUE(bucket->hasData());

    std::vector<Feature> features;
    SourceQueryOptions options;
    options.sourceLayers = std::vector<std::string>{"not-a-layer"};
    tile->querySourceFeatures(features, options);
    EXPECT_EQ(features.size(), 3u);
    features.clear();
    tile->querySourceFeatures(features, SourceQueryOptions{});
    EXPECT_EQ(features.size(), 3u);

    tile->updateData(geojson::TileFeatures{});
    ASSERT_TRUE(waitUntilComplete(*tile));
    EXPECT_EQ(tile->getBucket("area"), nullptr);
}

namespace {

// A source's data that cuts from a real tiler and records who asked.
class RecordingGeoJSONData : public style::GeoJSONData {
public:
    explicit RecordingGeoJSONData(const std::string& text) {
        std::string error;
        auto document = geojson::parse(text, error);
        EXPECT_TRUE(document) << error;
        tiler = std::make_unique<geojson::GeoJSONTiler>(*document);
    }
    geojson::TileFeatures getTile(uint8_t z, uint32_t x, uint32_t y) override {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
        return tiler->getTile(z, x, y);
    }
    std::vector<std::thread::id> askedFrom() {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }

private:
    std::mutex mutex;
    std::unique_ptr<geojson::GeoJSONTiler> tiler;
    std::vector<std::thread::id> threads;
};

} // namespace

// A tile made from a source's data asks for its features on the worker, once,
// and then lets the data go; the render thread only passes the data on.
TEST_F(GeometryTileTest, GeoJSONTileCutsItsFeaturesOnTheWorkerOnce) {
    auto data = std::make_shared<RecordingGeoJSONData>(polygonDocument);
    std::weak_ptr<RecordingGeoJSONData> watch = data;
    auto tile = std::make_unique<GeoJSONTile>(OverscaledTileID(0, 0, 0), "marks", parameters, data);
    tile->setObserver(&observer);
    tile->setLayers({fillLayer("area", "marks", "")});
    tile->setPlacementConfig(PlacementConfig{});
    ASSERT_TRUE(waitUntilComplete(*tile));
    auto* bucket = dynamic_cast<FillBucket*>(tile->getBucket("area"));
    ASSERT_NE(bucket, nullptr);
    EXPECT_TRUE(bucket->hasData());

    std::vector<Feature> features;
    tile->querySourceFeatures(features, SourceQueryOptions{});
    EXPECT_EQ(features.size(), 3u); // the cut features, shared with the worker's copy
    const auto asked = data->askedFrom();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0], std::this_thread::get_id());
    data.reset();
    EXPECT_TRUE(watch.expired()) << "the tile keeps only its own features";

    // Data that no layer uses is never cut; new data is.
    auto unused = std::make_shared<RecordingGeoJSONData>(polygonDocument);
    tile->setLayers({});
    tile->updateData(unused);
    ASSERT_TRUE(waitUntilComplete(*tile));
    EXPECT_TRUE(unused->askedFrom().empty());
    auto empty = std::make_shared<RecordingGeoJSONData>(R"({"type":"FeatureCollection","features":[]})");
    tile->updateData(empty);
    tile->setLayers({fillLayer("area", "marks", "")});
    ASSERT_TRUE(waitUntilComplete(*tile));
    EXPECT_EQ(tile->getBucket("area"), nullptr);
    EXPECT_EQ(empty->askedFrom().size(), 1u);
    EXPECT_TRUE(unused->askedFrom().empty());
    features.clear();
    tile->querySourceFeatures(features, SourceQueryOptions{});
    EXPECT_TRUE(features.empty());
}

namespace {

// Two areas in the north-west tile of zoom 1 and a mark far from it, in the
// south-east tile; %s and %s stand for the first area's depth and the mark's
// longitude.
std::string twoAreasAndAMark(const std::string& depth, const std::string& markLon) {
    return std::string(R"({"type":"FeatureCollection","features":[)"
                       R"({"type":"Feature","properties":{"depth":)") + depth +
           R"(},"geometry":{"type":"Polygon","coordinates":[[[-150,40],[-100,40],[-100,70],[-150,70],[-150,40]]]}},)"
           R"({"type":"Feature","properties":{"name":"b"},"geometry":{"type":"Polygon","coordinates":[[[-90,20],[-60,20],[-60,50],[-90,50],[-90,20]]]}},)"
           R"({"type":"Feature","properties":{"name":"mark"},"geometry":{"type":"Point","coordinates":[)" + markLon +
           R"(,-60]}}]})";
}

std::shared_ptr<style::GeoJSONData> sourceData(const std::string& text) {
    std::string error;
    auto document = geojson::parse(text, error);
    EXPECT_TRUE(document) << error;
    geojson::TilerOptions options;
    options.buffer = 2048;
    return std::make_shared<style::GeoJSONVTData>(std::make_shared<const GeoJSON>(std::move(*document)), options);
}

} // namespace

// New source data that gives a tile the features it was laid out with keeps
// the tile's buckets and symbols and completes the tile at once; a change of
// the tile's own features, or a layout still owed when the data comes, lays
// it out again.
TEST_F(GeometryTileTest, DataWithTheFeaturesLaidOutKeepsTheLayout) {
    glyphNeeds.clear(); // placement needs nothing to arrive
    struct Case {
        const char* name;
        std::string document;
        bool layersChangedFirst;
        bool kept;
    };
    const Case cases[] = {
        {"the same document", twoAreasAndAMark("5", "135"), false, true},
        {"a change in another tile", twoAreasAndAMark("5", "140"), false, true},
        {"a property of the tile's own", twoAreasAndAMark("6", "135"), false, false},
        {"a feature of the tile's own moved", twoAreasAndAMark("5", "135").replace(
                                                   twoAreasAndAMark("5", "135").find("-150,40],[-100,40]"), 18,
                                                   "-151,40],[-100,40]"),
         false, false},
        {"layers changed just before", twoAreasAndAMark("5", "135"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tile = std::make_unique<GeoJSONTile>(OverscaledTileID(1, 0, 0), "marks", parameters,
                                                  sourceData(twoAreasAndAMark("5", "135")));
        tile->setObserver(&observer);
        tile->setLayers({fillLayer("area", "marks", ""), symbolLayer("labels", "marks", "")});
        tile->setPlacementConfig(PlacementConfig{});
        ASSERT_TRUE(waitUntilComplete(*tile));
        Bucket* before = tile->getBucket("area");
        ASSERT_NE(before, nullptr);
        const int preparedBefore = *prepared;
        const uint64_t idBefore = tile->currentCorrelationID();

        if (c.layersChangedFirst) tile->setLayers({fillLayer("area", "marks", ""), symbolLayer("labels", "marks", "")});
        tile->updateData(sourceData(c.document));
        EXPECT_TRUE(tile->isPending());
        ASSERT_TRUE(waitUntilComplete(*tile));
        EXPECT_GT(tile->currentCorrelationID(), idBefore);
        EXPECT_EQ(tile->getBucket("area") == before, c.kept);
        EXPECT_EQ(*prepared == preparedBefore, c.kept);
        ASSERT_NE(tile->getBucket("area"), nullptr);
        std::vector<Feature> features;
        tile->querySourceFeatures(features, SourceQueryOptions{});
        EXPECT_EQ(features.size(), 2u);
        EXPECT_TRUE(observer.errors.empty());
    }
}

// Updates racing with the worker: data sent while a pass runs or is owed,
// the same data twice in a row, then the tile's own change last. The tile
// completes only with the newest input laid out.
TEST_F(GeometryTileTest, UpdatesRacingWithTheWorkerEndWithTheNewestData) {
    glyphNeeds.clear();
    auto tile = std::make_unique<GeoJSONTile>(OverscaledTileID(1, 0, 0), "marks", parameters,
                                              sourceData(twoAreasAndAMark("5", "135")));
    tile->setObserver(&observer);
    tile->setLayers({fillLayer("deep", "marks", "")});
    tile->setPlacementConfig(PlacementConfig{});
    ASSERT_TRUE(waitUntilComplete(*tile));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string depth = std::to_string(round % 3);
        tile->updateData(sourceData(twoAreasAndAMark("5", "135")));
        tile->updateData(sourceData(twoAreasAndAMark("5", "135")));
        tile->setLayers({fillLayer("deep", "marks", "")});
        tile->updateData(sourceData(twoAreasAndAMark(depth, "135")));
        ASSERT_TRUE(waitUntilComplete(*tile));
        std::vector<Feature> features;
        tile->querySourceFeatures(features, SourceQueryOptions{});
        ASSERT_EQ(features.size(), 2u);
        std::optional<Value> value;
        for (const auto& f : features) {
            if (auto depth = f.properties.get("depth")) value = depth;
        }
        ASSERT_TRUE(value);
        EXPECT_TRUE(*value == Value(uint64_t(round % 3))) << "the newest data is the one laid out";
        EXPECT_NE(tile->getBucket("deep"), nullptr);
    }
    EXPECT_TRUE(observer.errors.empty());
}

namespace {

Immutable<style::Image::Impl> squareImage(const std::string& id, uint32_t side) {
    return makeMutable<style::Image::Impl>(id, PremultipliedImage(Size(side, side)), 1.0f);
}

} // namespace

// New data carries the images its tile asked for last, as they are when the
// data is sent: a layout that needs no others takes them without asking the
// render thread and waiting for its answer; one that needs more asks.
TEST_F(GeometryTileTest, NewDataBringsTheImagesItsTileAskedFor) {
    glyphNeeds.clear();
    struct Case {
        const char* name;
        ImageDependencies needs;
        uint32_t buoySide; // of the images the second layout was prepared with
    };
    const Case cases[] = {
        {"the same images", {"buoy"}, 3},    // those sent with the data
        {"one image more", {"buoy", "light"}, 4}, // the answer, given later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageManager images;
        images.addImage(squareImage("buoy", 2));
        images.addImage(squareImage("light", 2));
        images.setLoaded(true);
        parameters.imageManager = &images;
        imageNeeds = {"buoy"};
        auto tile = std::make_unique<GeoJSONTile>(OverscaledTileID(1, 0, 0), "marks", parameters,
                                                  sourceData(twoAreasAndAMark("5", "135")));
        tile->setObserver(&observer);
        tile->setLayers({symbolLayer("labels", "marks", "")});
        tile->setPlacementConfig(PlacementConfig{});
        ASSERT_TRUE(waitUntilComplete(*tile));
        ASSERT_EQ(preparedImages->count("buoy"), 1u);
        EXPECT_EQ(preparedImages->at("buoy")->image.size.width, 2u);

        imageNeeds = c.needs;
        images.updateImage(squareImage("buoy", 3));
        tile->updateData(sourceData(twoAreasAndAMark("6", "135")));
        images.updateImage(squareImage("buoy", 4)); // before the render thread answers anything
        ASSERT_TRUE(waitUntilComplete(*tile));
        ASSERT_EQ(preparedImages->count("buoy"), 1u);
        EXPECT_EQ(preparedImages->at("buoy")->image.size.width, c.buoySide);
        EXPECT_EQ(preparedImages->size(), c.needs.size());
        tile.reset();
        parameters.imageManager = nullptr;
    }
}

// A layout whose placement can follow at once reaches the tile together
// with it: the first answer the tile takes makes it renderable and complete,
// its lines and its symbols from the same pass.
TEST_F(GeometryTileTest, LayoutAndItsPlacementArriveTogether) {
    glyphNeeds.clear();
    auto tile = geojsonTile(polygonDocument);
    tile->setPlacementConfig(PlacementConfig{}); // first, so that the first layout with layers can place
    tile->setLayers({fillLayer("area", "marks", ""), symbolLayer("labels", "marks", "")});
    ASSERT_TRUE(render.runUntil([&] { return tile->isRenderable(); }));
    EXPECT_FALSE(tile->isPending());
    EXPECT_TRUE(tile->isComplete());
    EXPECT_NE(tile->getBucket("area"), nullptr);
    EXPECT_NE(tile->getBucket(*symbolLayer("labels", "marks", "")), nullptr);
    EXPECT_NE(tile->getCollisionTile(), nullptr);
}

TEST_F(GeometryTileTest, PlacementWaitsForGlyphsThenPreparesOnce) {
    auto tile = geojsonTile(polygonDocument);
    tile->setLayers({symbolLayer("labels-bottom", "marks", "a"), symbolLayer("labels-top", "marks", "b")});
    tile->setPlacementConfig(PlacementConfig{});
    ASSERT_TRUE(render.runUntil([&] { return tile->isRenderable(); }));
    render.runFor(std::chrono::milliseconds(100)); // nothing may be placed without the glyph within the period
    EXPECT_TRUE(tile->isPending()); // the glyph is still missing
    EXPECT_EQ(tile->getCollisionTile(), nullptr);

    GlyphMap glyphs;
    glyphs[{"Noto Sans"}][GlyphID('A')] = std::make_shared<const Glyph>();
    glyphs[{"Noto Sans"}][GlyphID('B')] = std::make_shared<const Glyph>(); // never asked for
    tile->onGlyphsAvailable(glyphs);
    ASSERT_TRUE(waitUntilComplete(*tile));
    EXPECT_EQ(*prepared, 2);
    EXPECT_TRUE(tile->hasGlyphAtlasImage());
    EXPECT_NE(tile->getBucket(*symbolLayer("labels-top", "marks", "b")), nullptr);
    EXPECT_EQ(tile->getBucket("labels-top"), nullptr); // not a non-symbol bucket

    // A new camera only places again: no preparation, no atlas.
    PlacementConfig pitched;
    pitched.angle = 1;
    tile->setPlacementConfig(pitched);
    ASSERT_TRUE(waitUntilComplete(*tile));
    EXPECT_EQ(*prepared, 2);
}

} // namespace

namespace {

TEST_F(GeometryTileTest, ImageAnswerToAnOvertakenRequestIsDropped) {
    glyphNeeds.clear();
    imageNeeds = {"buoy"};
    auto tile = geojsonTile(polygonDocument);
    tile->setPlacementConfig(PlacementConfig{});
    tile->setLayers({symbolLayer("marks", "marks", "a")});
    ASSERT_TRUE(render.runUntil([&] { return tile->isRenderable(); }));
    tile->setLayers({symbolLayer("marks", "marks", "a")}); // a second layout asks again
    render.runFor(std::chrono::milliseconds(100));

    ImageMap images;
    tile->onImagesAvailable(images, 1); // the first request's answer
    render.runFor(std::chrono::milliseconds(100)); // nothing may come of the overtaken answer within the period
    EXPECT_EQ(tile->getCollisionTile(), nullptr);
    tile->onImagesAvailable(images, 2);
    ASSERT_TRUE(waitUntilComplete(*tile));
    EXPECT_NE(tile->getCollisionTile(), nullptr);
    EXPECT_NE(tile->getBucket(*symbolLayer("marks", "marks", "a")), nullptr);
}

TEST_F(GeometryTileTest, ClearCollisionCacheStartsLaterLayoutsOnAnEmptyIndex) {
    glyphNeeds.clear();
    for (bool clears : {false, true}) {
        SCOPED_TRACE(clears ? "top layer clears" : "no clearing");
        clearing.clear();
        if (clears) clearing.insert("top");
        placements->clear();
        auto tile = geojsonTile(polygonDocument);
        tile->setPlacementConfig(PlacementConfig{});
        tile->setLayers({symbolLayer("bottom", "marks", "a"), symbolLayer("top", "marks", "b")});
        ASSERT_TRUE(waitUntilComplete(*tile));
        // The topmost layout is placed first.
        ASSERT_EQ(placements->size(), 2u);
        EXPECT_EQ((*placements)[0].first, "top");
        EXPECT_EQ((*placements)[1].first, "bottom");
        EXPECT_EQ((*placements)[0].second != (*placements)[1].second, clears);
        EXPECT_EQ(tile->getCollisionTile() == (*placements)[1].second, true);
    }
}

} // namespace

namespace {

TEST_F(GeometryTileTest, TileStateEdges) {
    auto tile = vectorTile();
    EXPECT_EQ(tile->collisionYStretch(), 1.0f);

    // Data before any layers: no pass, nothing sent.
    fileSource.answer(0, dataResponse(readTestFile("tiledata/charts_8192.mvt")));
    render.runFor(std::chrono::milliseconds(100)); // nothing may be sent within the period
    EXPECT_FALSE(tile->isLoaded());
    EXPECT_EQ(tile->getData(), nullptr);

    tile->setLayers({lineLayer("__comp__coast", "charts", "areas")});
    tile->setPlacementConfig(PlacementConfig{});
    ASSERT_TRUE(waitUntilComplete(*tile));
    auto* bucket = dynamic_cast<CountingBucket*>(tile->getBucket("__comp__coast"));
    ASSERT_NE(bucket, nullptr);
    tile->upload(unusedContext());
    tile->upload(unusedContext());
    EXPECT_EQ(bucket->uploads, 1);
    // A new layout brings new buckets: the next frame sends them.
    tile->setLayers({lineLayer("__comp__coast", "charts", "areas"), lineLayer("__comp__shore", "charts", "areas")});
    ASSERT_TRUE(waitUntilComplete(*tile));
    auto* relaid = dynamic_cast<CountingBucket*>(tile->getBucket("__comp__shore"));
    ASSERT_NE(relaid, nullptr);
    tile->upload(unusedContext());
    tile->upload(unusedContext());
    EXPECT_EQ(relaid->uploads, 1);

    qovtest::LogCapture log;
    std::vector<Feature> features;
    tile->querySourceFeatures(features, SourceQueryOptions{});
    EXPECT_TRUE(features.empty());
    EXPECT_EQ(log.count("At least one sourceLayer required"), 1u);
    SourceQueryOptions named;
    named.sourceLayers = std::vector<std::string>{"areas", "absent"};
    tile->querySourceFeatures(features, named);
    EXPECT_FALSE(features.empty());
    named.sourceLayers = std::vector<std::string>{};
    features.clear();
    tile->querySourceFeatures(features, named);
    EXPECT_TRUE(features.empty());
    EXPECT_EQ(log.count("At least one sourceLayer required"), 1u);
}

} // namespace
