// Render sources over a pyramid of real tiles: the switch of downloaded
// chart cells to file-only loading, file-only misses, error reports,
// loading state, and GeoJSON sources that follow their data.

#include "tests/engine/tiledata/vt_test_encoder.hpp"
#include "tests/engine/tiles/fake_tile.hpp"
#include "tests/engine/tileworker/tile_worker_support.hpp"
#include "tests/support/log_capture.hpp"

#include "engine/globals/chart_settings.hpp"
#include "engine/globals/download_grid.hpp"
#include "engine/sources/tile_source.hpp"
#include "engine/tileworker/render_image_source.hpp"
#include "engine/tileworker/render_tile_sources.hpp"
#include "engine/tileworker/vector_tile.hpp"
#include "engine/util/vector_tile_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace navgl;
using namespace navgl::test;

namespace {

// Drives render sources through update() with a chosen camera and checks what their tiles request,
// what the pyramid holds and what the source's observer is told. Vector and raster tiles ask a
// fake file source, which the tests answer by index; GeoJSON tiles are made from the data in the
// source's description. Tile work runs on a pool, and the tests wait for it by running `render`
// until a condition holds. After tiles have loaded or failed, another update() is needed before
// the pyramid chooses again what to draw or fetch.
struct SourceLog : RenderSourceObserver {
    void onTileChanged(RenderSource&, const OverscaledTileID&) override { ++changes; }
    void onTileError(RenderSource&, const OverscaledTileID& id, std::exception_ptr error) override {
        errors.push_back(toString(id));
        try {
            // Rethrowing a null exception_ptr is undefined, so an error without an exception adds
            // an id but no message, and the two lists can differ in length.
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            messages.push_back(e.what());
        }
    }
    int changes = 0;
    std::vector<std::string> errors;
    std::vector<std::string> messages;
};

// The id and the key are separate arguments because the download rule is tested with keys that
// differ from the id. Any type other than Vector gives a raster source, so GeoJSON and image
// sources have to be built directly.
Immutable<style::Source::Impl> tileSource(style::SourceType type, const std::string& id, const std::string& key,
                                          style::SourceMode mode) {
    Tileset tileset({"https://tiles.example/{z}/{x}/{y}"});
    if (type == style::SourceType::Vector) {
        auto vector = makeMutable<style::VectorSource::Impl>(id);
        vector->tileset = tileset;
        vector->sourceKey = key;
        vector->mode = mode;
        // The description is filled in while still mutable; after this move it can only be read.
        return Immutable<style::Source::Impl>(std::move(vector));
    }
    auto raster = makeMutable<style::RasterSource::Impl>(id, uint16_t(256));
    raster->tileset = tileset;
    raster->sourceKey = key;
    raster->mode = mode;
    return Immutable<style::Source::Impl>(std::move(raster));
}

// Keeps one downloaded cell, 7_24_49, for each test. The cell set and the top directory are global
// to the process, so the constructor clears the set before adding to it and the destructor resets
// both; otherwise one test's cells would decide the loading mode in another.
class RenderTileSourcesTest : public ::testing::Test {
protected:
    RenderTileSourcesTest() {
        setTopDirForFiles("/tmp/qov-tiles-test");
        clearDownloadedDsns();
        addDownloadedDsn("7_24_49");
        parameters.workerScheduler = &pool;
        parameters.fileSource = &fileSource;
    }
    ~RenderTileSourcesTest() override {
        clearDownloadedDsns();
        setTopDirForFiles("");
    }

    ManualScheduler render;
    ThreadPool pool{2};
    TransformState state;
    TileParameters parameters{1.0f, 0, state};
    TileFileSource fileSource;
};

// Checks the mode chosen for a single tile without building a render source. The switch to
// file-only depends on the source type, its key, its own mode and the tile's place in the
// downloaded cells.
TEST_F(RenderTileSourcesTest, DownloadedChartCellsLoadFileOnly) {
    using style::SourceMode;
    using style::SourceType;
    struct Case {
        SourceType type;
        const char* id;
        const char* key;
        SourceMode mode;
        CanonicalTileID tile;
        uint8_t expected;
    };
    // Cells are named zoom_x_y at zoom 7. A zoom 10 tile is divided by 8: 197 / 8 = 24 and 398 / 8
    // = 49 give the stored cell 7_24_49, while 200 / 8 = 25 falls outside it. A zoom 5 tile is
    // multiplied by 4: 6 and 12 give 7_24_48, which is not stored yet.
    const std::vector<Case> cases{
        {SourceType::Vector, "dodiradod", "dodiradod", SourceMode::Hybrid, {10, 197, 398}, TileCacheOptions::FileOnly},
        {SourceType::Vector, "dodiradod", "dodiradod", SourceMode::Hybrid, {10, 200, 398}, TileCacheOptions::Hybrid},
        // Above zoom 7 the north-west zoom-7 descendant decides: 7_24_48.
        {SourceType::Vector, "dodiradod", "dodiradod", SourceMode::Hybrid, {5, 6, 12}, TileCacheOptions::Hybrid},
        {SourceType::Vector, "dodiradod", "dodiradod", SourceMode::NetworkOnly, {10, 197, 398},
         TileCacheOptions::NetworkOnly},
        {SourceType::Vector, "dodiradod", "dodiradod", SourceMode::FileOnly, {10, 197, 398},
         TileCacheOptions::FileOnly},
        {SourceType::Vector, "dodiradod", "charts2", SourceMode::Hybrid, {10, 197, 398}, TileCacheOptions::Hybrid},
        {SourceType::Raster, "raster", "qovraster", SourceMode::Hybrid, {10, 197, 398}, TileCacheOptions::FileOnly},
        {SourceType::Raster, "raster", "dodiradod", SourceMode::Hybrid, {10, 197, 398}, TileCacheOptions::Hybrid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + toString(c.tile));
        const auto impl = tileSource(c.type, c.id, c.key, c.mode);
        const auto options = tileCacheOptionsForTile(*impl, c.tile);
        ASSERT_TRUE(options);
        EXPECT_EQ(int(options->mode), int(c.expected));
        // The source's own record keeps its mode.
        EXPECT_EQ(int(impl->makeTileCacheOptions()->mode), int(c.mode));
    }
    // Now the deciding cell of tile 5/6/12 is stored, so the tile turns file-only, although it
    // covers 16 cells of zoom 7 and only two of them have been added.
    addDownloadedDsn("7_24_48");
    const auto impl = tileSource(SourceType::Vector, "dodiradod", "dodiradod", SourceMode::Hybrid);
    EXPECT_EQ(int(tileCacheOptionsForTile(*impl, {5, 6, 12})->mode), int(TileCacheOptions::FileOnly));
}

TEST_F(RenderTileSourcesTest, VectorSourceBuildsTilesThatAskTheirOwnRecord) {
    // The camera on the east edge of cell 7_24_49 at zoom 10: columns 199
    // (inside) and 200 (outside).
    const double lon = 200.0 / 1024 * 360 - 180;
    // The inverse of the Web Mercator row formula. Row 398.5 is the middle of row 398, which lies
    // in cell row 49, and gives a latitude of about 37.0° N. The longitude, 200 / 1024 of the way
    // round, is about 109.7° W.
    const double n = M_PI * (1 - 2 * 398.5 / 1024);
    const double lat = std::atan(std::sinh(n)) * 180 / M_PI;
    const TransformState camera = cameraAt({512, 512}, lat, lon, 10);
    TileParameters frame{1.0f, 0, camera};
    frame.workerScheduler = &pool;
    frame.fileSource = &fileSource;

    const auto impl = tileSource(style::SourceType::Vector, "dodiradod", "dodiradod", style::SourceMode::Hybrid);
    RenderVectorSource source(impl);
    SourceLog log;
    source.setObserver(&log);
    // With no tiles yet there is nothing to wait for, so the source counts as loaded; the update
    // below creates tiles with open requests and turns that to false.
    EXPECT_TRUE(source.isLoaded());
    source.update(impl, {}, true, false, frame);
    ASSERT_FALSE(source.getTilePyramid().tiles.empty());
    EXPECT_FALSE(source.isLoaded());
    int fileOnly = 0, hybrid = 0;
    for (const auto& request : fileSource.requests) {
        const auto& data = *request->resource.tileData;
        const uint8_t mode = request->resource.tileCacheOptions->mode;
        // Integer division by 8 takes a zoom 10 tile to its zoom 7 cell: column 199 gives 24,
        // column 200 gives 25.
        const bool inside = data.x / 8 == 24 && data.y / 8 == 49;
        EXPECT_EQ(int(mode), int(inside ? TileCacheOptions::FileOnly : TileCacheOptions::Hybrid))
            << data.x << "/" << data.y;
        (inside ? fileOnly : hybrid)++;
    }
    // Both sides of the edge must have been requested, or the loop above would have checked only
    // one of the two modes.
    EXPECT_GT(fileOnly, 0);
    EXPECT_GT(hybrid, 0);
    // The file-only choice is made for each tile's request; the shared description must stay
    // hybrid, or tiles outside the cell would stop using the network too.
    EXPECT_EQ(int(impl->makeTileCacheOptions()->mode), int(TileCacheOptions::Hybrid));

    // A file-only miss becomes a missing tile; other errors are reported.
    Tile& first = *source.getTilePyramid().tiles.begin()->second;
    // The error is handed in directly, without an answer from the file source. This error code
    // only marks the canonical tile as missing; the connection error below is passed on to the
    // observer instead.
    source.onTileError(first, std::make_exception_ptr(std::runtime_error("not stored")),
                       TileErrorNotFoundInFileOnlyMode);
    EXPECT_TRUE(source.getTilePyramid().missing.contains(first.id.canonical));
    EXPECT_TRUE(log.errors.empty());
    source.onTileError(first, std::make_exception_ptr(std::runtime_error("offline")), TileErrorConnection);
    EXPECT_EQ(log.errors, std::vector<std::string>{toString(first.id)});

    // An update without a tileset leaves the pyramid as it is.
    const std::size_t tiles = source.getTilePyramid().tiles.size();
    // A description with the same id whose tileset was never set. Both the tiles and the record of
    // missing tiles must survive it.
    source.update(Immutable<style::Source::Impl>(makeMutable<style::VectorSource::Impl>("dodiradod")), {}, true,
                  false, frame);
    EXPECT_EQ(source.getTilePyramid().tiles.size(), tiles);
    EXPECT_TRUE(source.getTilePyramid().missing.contains(first.id.canonical));
}

// A display of another ratio: a tileset whose template holds the ratio
// token names other tiles above ratio 1, so a move across 1 fetches them
// anew (and only such a move); one without the token keeps its tiles.
TEST_F(RenderTileSourcesTest, ANewDisplayRatioFetchesTilesAnewOnlyWhereTheTemplateNamesIt) {
    struct Case {
        const char* urlTemplate;
        bool named;
    };
    for (const Case& c : {Case{"https://tiles.example/{z}/{x}/{y}{ratio}.png", true},
                          Case{"https://tiles.example/{z}/{x}/{y}.png", false}}) {
        SCOPED_TRACE(c.urlTemplate);
        // Each template has its own file source, so its request count starts at zero. It is
        // declared before the render source and therefore outlives the tiles that use it.
        TileFileSource files;
        auto raster = makeMutable<style::RasterSource::Impl>("raster", uint16_t(256));
        raster->tileset = Tileset({c.urlTemplate});
        const Immutable<style::Source::Impl> impl(std::move(raster));
        RenderRasterSource source(impl);
        const TransformState camera = cameraAt({512, 512}, 0, 0, 2);
        struct Step {
            float ratio;
            bool fetchedAnew;
            bool dense; // asked for in the "@2x" form
        };
        // The steps build on each other with one source. From 1 to 2 the ratio crosses 1 and
        // fetches anew; from 2 to 1.5 both are above 1 and name the same tiles; back to 1 crosses
        // again. Without the token only the first step fetches.
        const Step steps[] = {{1.0f, true, false}, {2.0f, c.named, c.named}, {1.5f, false, c.named},
                              {1.0f, c.named, false}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.ratio);
            TileParameters frame{step.ratio, 0, camera};
            frame.workerScheduler = &pool;
            frame.fileSource = &files;
            // Taken before the update, so that the difference counts this step's requests alone.
            const std::size_t asked = files.requests.size();
            source.update(impl, {}, true, true, frame);
            const std::size_t tiles = source.getTilePyramid().tiles.size();
            ASSERT_GT(tiles, 0u);
            // One request for each tile in the pyramid, or none at all: a partial refetch would
            // fail here.
            EXPECT_EQ(files.requests.size() - asked, step.fetchedAnew ? tiles : 0u);
            for (std::size_t i = asked; i < files.requests.size(); ++i) {
                const std::string& url = files.requests[i]->resource.url;
                EXPECT_EQ(url.find("@2x") != std::string::npos, step.dense) << url;
            }
        }
    }
}

} // namespace

namespace {

// Point i lies at longitude -10 + i and latitude 10 - i, so eight points run from (-10, 10) to
// (-3, 3). The first four are the same for each count from four up, which makes a larger
// collection a true superset.
GeoJSON points(int count) {
    FeatureCollection collection;
    for (int i = 0; i < count; ++i) {
        Feature feature;
        feature.geometry = geometry::point<double>(-10.0 + i, 10.0 - i);
        collection.push_back(feature);
    }
    return GeoJSON(collection);
}

// Follows one source from no data to four points, to eight points and back to no data. Changed
// data must reach the existing tiles, and tiles exist only while there is data.
TEST_F(RenderTileSourcesTest, GeoJSONSourceRefreshesItsTilesInPlaceWhenTheDataChanges) {
    style::GeoJSONOptions options;
    // Below the camera's zoom of 3, so the canonical zoom of the tiles must stop at 2.
    options.maxzoom = 2;
    const TransformState camera = cameraAt({512, 512}, 0, 0, 3);
    TileParameters frame{1.0f, 0, camera};
    // No file source is set, as these tiles get their content from the source's data.
    frame.workerScheduler = &pool;

    style::GeoJSONSource::Impl empty("marks", options);
    RenderGeoJSONSource source(Immutable<style::GeoJSONSource::Impl>(makeMutable<style::GeoJSONSource::Impl>("marks", options)));
    source.update(Immutable<style::GeoJSONSource::Impl>(makeMutable<style::GeoJSONSource::Impl>("marks", options)),
                  {}, true, false, frame);
    EXPECT_TRUE(source.getTilePyramid().tiles.empty());
    EXPECT_TRUE(source.isLoaded());

    const Immutable<style::GeoJSONSource::Impl> first = makeMutable<style::GeoJSONSource::Impl>(empty, points(4));
    source.update(first, {}, true, false, frame);
    // A reference to the pyramid's own map, so the later checks see what each update has done to
    // it.
    auto& tiles = source.getTilePyramid().tiles;
    ASSERT_FALSE(tiles.empty());
    // Addresses kept only for comparison: equal addresses after the next update show that the tile
    // objects were kept.
    std::vector<Tile*> before;
    for (auto& entry : tiles) {
        EXPECT_LE(entry.first.canonical.z, 2);
        before.push_back(entry.second.get());
    }
    ASSERT_TRUE(render.runUntil([&] { return source.isLoaded(); }));

    // Sums over the tiles, so a point held by two tiles would count twice. The checks therefore
    // compare one sum with another and not with the number of points.
    auto featureCount = [&] {
        std::size_t n = 0;
        for (auto& entry : tiles) {
            std::vector<Feature> features;
            entry.second->querySourceFeatures(features, SourceQueryOptions{});
            n += features.size();
        }
        return n;
    };
    const std::size_t firstCount = featureCount();
    EXPECT_GT(firstCount, 0u);

    const Immutable<style::GeoJSONSource::Impl> second = makeMutable<style::GeoJSONSource::Impl>(empty, points(8));
    // The camera and options are unchanged, so the new data is the only reason for the tiles to do
    // any work.
    source.update(second, {}, true, false, frame);
    std::vector<Tile*> after;
    for (auto& entry : tiles) after.push_back(entry.second.get());
    EXPECT_EQ(after, before); // refreshed, not recreated
    // Counting before the tiles have finished with the second data could still find the features
    // of the first.
    ASSERT_TRUE(render.runUntil([&] { return source.isLoaded(); }));
    EXPECT_GT(featureCount(), firstCount);

    // Data gone: no tiles.
    source.update(Immutable<style::GeoJSONSource::Impl>(makeMutable<style::GeoJSONSource::Impl>("marks", options)),
                  {}, true, false, frame);
    EXPECT_TRUE(tiles.empty());
    EXPECT_TRUE(source.isLoaded());
}

} // namespace

namespace {

// All four descriptions are passed as the same base type, so the factory has to choose by the kind
// of source each one records. The casts check the class that was really built.
TEST(CreateRenderSource, EachSourceTypeGetsItsRenderSource) {
    auto vector = createRenderSource(tileSource(style::SourceType::Vector, "v", "v", style::SourceMode::NetworkOnly));
    auto raster = createRenderSource(tileSource(style::SourceType::Raster, "r", "r", style::SourceMode::NetworkOnly));
    auto geojson = createRenderSource(
        Immutable<style::Source::Impl>(makeMutable<style::GeoJSONSource::Impl>("g", style::GeoJSONOptions{})));
    auto image = createRenderSource(Immutable<style::Source::Impl>(
        makeMutable<style::ImageSource::Impl>("i", style::ImageCorners{})));
    EXPECT_NE(dynamic_cast<RenderVectorSource*>(vector.get()), nullptr);
    EXPECT_NE(dynamic_cast<RenderRasterSource*>(raster.get()), nullptr);
    EXPECT_NE(dynamic_cast<RenderGeoJSONSource*>(geojson.get()), nullptr);
    EXPECT_NE(dynamic_cast<RenderImageSource*>(image.get()), nullptr);
    EXPECT_EQ(vector->id, "v");
    // A new image source stays disabled until an update gives it something to draw.
    EXPECT_FALSE(image->isEnabled());
}

} // namespace

namespace {

// Four undecodable tiles at zoom 1 are each reported once, and the zoom 0 tile above them is
// fetched and drawn in their place. It takes three updates: one to request the four, one to ask
// for the parent after they fail, and one to choose the parent for drawing.
TEST_F(RenderTileSourcesTest, CorruptTilesAreReportedOnceAndTheirParentIsShown) {
    const TransformState camera = cameraAt({512, 512}, 0, 0, 1);
    TileParameters frame{1.0f, 0, camera};
    frame.workerScheduler = &pool;
    frame.fileSource = &fileSource;
    auto sourceImpl = makeMutable<style::VectorSource::Impl>("charts");
    // The range must reach down to zoom 0, or there would be no parent to fall back to.
    sourceImpl->tileset = Tileset({"https://tiles.example/{z}/{x}/{y}.pbf"}, ZoomRange{0, 1});
    const Immutable<style::Source::Impl> impl(std::move(sourceImpl));
    const LayerImpls layers{fillLayer("areas", "charts", "areas")};

    RenderVectorSource source(impl);
    SourceLog log;
    source.setObserver(&log);
    source.update(impl, layers, true, false, frame);
    const std::size_t ideal = fileSource.requests.size();
    // At zoom 1 the world is 2 x 2 tiles, and a camera at its centre sees all four.
    ASSERT_EQ(ideal, 4u);
    for (std::size_t i = 0; i < ideal; ++i) {
        // The file source answers successfully, so the errors come from reading the content and
        // not from loading it.
        fileSource.answer(i, dataResponse(std::make_shared<const std::string>("\x1a\x7f not a tile")));
    }
    ASSERT_TRUE(render.runUntil([&] { return log.errors.size() == ideal && source.isLoaded(); }));

    // The error tiles are loaded but not drawable: their parent is fetched.
    // (The required tiles also asked the network after their cache answer.)
    source.update(impl, layers, true, false, frame);
    std::optional<std::size_t> parentRequest;
    // The parent is looked for by its zoom and not taken from the next index, because further
    // requests of the zoom 1 tiles may come before it.
    for (std::size_t i = ideal; i < fileSource.requests.size(); ++i) {
        if (fileSource.requests[i]->resource.tileData->z == 0) parentRequest = i;
    }
    ASSERT_TRUE(parentRequest);
    fileSource.answer(*parentRequest, dataResponse(readTestFile("tiledata/charts_8192.mvt")));
    ASSERT_TRUE(render.runUntil([&] { return source.isLoaded(); }));
    source.update(impl, layers, true, false, frame);

    const auto renderTiles = source.getRenderTiles();
    ASSERT_FALSE(renderTiles.empty());
    // The check for an empty list comes first, since this loop would pass without looking at
    // anything.
    for (const RenderTile& tile : renderTiles) EXPECT_EQ(tile.tile.id.canonical, CanonicalTileID(0, 0, 0));
    render.runFor(std::chrono::milliseconds(100)); // nothing may be reported again within the period
    EXPECT_EQ(log.errors.size(), ideal); // each corrupt tile once

    // The parent's features answer source queries; a raster source has none.
    SourceQueryOptions options;
    // Names the layer inside the vector tile; the style layer that draws it happens to have the
    // same name.
    options.sourceLayers = std::vector<std::string>{"areas"};
    EXPECT_FALSE(source.querySourceFeatures(options).empty());
    RenderRasterSource raster(tileSource(style::SourceType::Raster, "r", "r", style::SourceMode::NetworkOnly));
    EXPECT_TRUE(raster.querySourceFeatures(options).empty());
    EXPECT_TRUE(raster.queryRenderedFeatures({{10, 10}}, camera, {}, {}).empty());
}

// A tile over the feature limit of one tile (2 million points took 23 s and
// 11.7 GB) is refused before it is laid out, with one log line; the tiles
// beside it are drawn.
TEST_F(RenderTileSourcesTest, ATileOverTheLimitsIsRefusedOnceAndTheRestDraw) {
    // Zoom 1 over the centre of the world again needs exactly four tiles, so one can be refused
    // while three are left to draw.
    const TransformState camera = cameraAt({512, 512}, 0, 0, 1);
    TileParameters frame{1.0f, 0, camera};
    frame.workerScheduler = &pool;
    frame.fileSource = &fileSource;
    auto sourceImpl = makeMutable<style::VectorSource::Impl>("charts");
    sourceImpl->tileset = Tileset({"https://tiles.example/{z}/{x}/{y}.pbf"}, ZoomRange{0, 1});
    const Immutable<style::Source::Impl> impl(std::move(sourceImpl));
    const LayerImpls layers{fillLayer("areas", "charts", "areas")};

    vttest::LayerSpec points;
    points.name = "areas";
    // One feature more than allowed: the message checked at the end gives the limit as 200000, so
    // this is 200001 copies of a single point.
    points.features.assign(vtile::maxTileFeatures + 1,
                           vttest::FeatureSpec{std::nullopt, 1, {}, vttest::Geometry().moveTo({{1, 1}}).out});
    const auto huge = std::make_shared<const std::string>(vttest::encodeTile({points}));

    RenderVectorSource source(impl);
    SourceLog log;
    source.setObserver(&log);
    source.update(impl, layers, true, false, frame);
    ASSERT_EQ(fileSource.requests.size(), 4u);
    // Notes which tile will get the oversized answer. The requests are for zoom 1, so the zoom is
    // fixed here; the fallback 0/0/0 has another zoom and could not match a tile in the loop
    // below.
    const CanonicalTileID refused = fileSource.requests[0]->resource.tileData
                                        ? CanonicalTileID(1, uint32_t(fileSource.requests[0]->resource.tileData->x),
                                                          uint32_t(fileSource.requests[0]->resource.tileData->y))
                                        : CanonicalTileID(0, 0, 0);
    // Only request 0 gets the oversized tile, while the other three get a tile that can be drawn.
    fileSource.answer(0, dataResponse(huge));
    for (std::size_t i = 1; i < 4; ++i) fileSource.answer(i, dataResponse(readTestFile("tiledata/charts_8192.mvt")));
    ASSERT_TRUE(render.runUntil([&] { return log.errors.size() == 1 && source.isLoaded(); }));
    render.runFor(std::chrono::milliseconds(100)); // nothing may be reported again within the period
    // The pyramid has to choose again now that three tiles have loaded and one has failed.
    source.update(impl, layers, true, false, frame);

    std::size_t drawn = 0;
    for (const RenderTile& tile : source.getRenderTiles()) {
        // Only zoom 1 is counted, so a parent standing in for the refused tile would not change
        // the result: 4 tiles less 1 refused leaves 3.
        if (tile.tile.id.canonical.z == 1) {
            EXPECT_NE(tile.tile.id.canonical, refused);
            ++drawn;
        }
    }
    EXPECT_EQ(drawn, 3u) << "the other tiles draw";
    // Told once, with the reason; the map's renderer logs what it is told.
    EXPECT_EQ(log.errors.size(), 1u);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].find("more than the limit of 200000 features"), std::string::npos) << log.messages[0];
}

} // namespace

namespace {

// At camera zoom 18.5 the tiles keep the canonical zoom 16 and are overscaled to 18, the whole
// part of the camera's zoom. One such tile covers 4 x 4 tiles of zoom 18.
TEST(RenderAnnotationSource, TilesStopAtZoom16WhateverTheCamera) {
    const TransformState camera = cameraAt({512, 512}, 54.5, 10.2, 18.5);
    const TileParameters frame{1.0f, 0, camera};
    const auto impl = tileSource(style::SourceType::Vector, "com.qov.annotations", "annotations",
                                 style::SourceMode::NetworkOnly);
    // Filled by the callback through a reference, so it is declared before the source and outlives
    // it.
    std::vector<OverscaledTileID> made;
    // The source makes its tiles through this callback, so the test can record each id and return
    // a fake tile. The frame therefore sets neither a worker scheduler nor a file source.
    RenderAnnotationSource source(impl, [&](const OverscaledTileID& id, const TileParameters&) {
        made.push_back(id);
        return std::make_unique<FakeTile>(id);
    });
    source.update(impl, {}, true, false, frame);
    ASSERT_FALSE(made.empty());
    for (const auto& id : made) {
        EXPECT_EQ(id.canonical.z, 16) << toString(id);
        EXPECT_EQ(id.overscaledZ, 18) << toString(id);
    }
}

} // namespace
