#include "fake_tile.hpp"

#include "engine/tiles/tile_pyramid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace navgl;
using navgl::test::cameraAt;
using navgl::test::FakeTile;
using style::SourceType;

namespace {

struct RedirectLog : TileObserver {
    void onTileRedirected(Tile&, const CanonicalTileID& id, bool missing, bool) override {
        notices.push_back(toString(id) + (missing ? " missing" : ""));
    }
    std::vector<std::string> notices;
};

// A pyramid driven by a scripted camera over scripted tiles.
struct Harness {
    Harness() { pyramid.setObserver(&observer); }

    void update(const TransformState& state, SourceType type = SourceType::Vector, Range<uint8_t> zooms = {0, 22},
                bool needsRendering = true, bool needsRelayout = false, uint32_t debug = 0) {
        const TileParameters parameters{1.0f, debug, state};
        pyramid.update(layers, needsRendering, needsRelayout, parameters, type, 512, zooms,
                       [this](const OverscaledTileID& id) {
                           created.push_back(toString(id) + (id.wrap ? "@" + std::to_string(id.wrap) : ""));
                           return std::make_unique<FakeTile>(id, &destroyed);
                       });
    }
    FakeTile* tile(const OverscaledTileID& id) {
        auto it = pyramid.tiles.find(id);
        return it == pyramid.tiles.end() ? nullptr : static_cast<FakeTile*>(it->second.get());
    }
    FakeTile& at(uint8_t z, uint32_t x, uint32_t y, uint8_t oz = 255) {
        FakeTile* t = tile(OverscaledTileID(oz == 255 ? z : oz, 0, z, x, y));
        EXPECT_NE(t, nullptr) << int(z) << "/" << x << "/" << y;
        return *t;
    }
    std::vector<std::string> rendered() const {
        std::vector<std::string> out;
        for (const RenderTile& r : pyramid.renderTiles) out.push_back(toString(r.id) + " " + toString(r.tile.id));
        return out;
    }
    std::vector<std::string> takeCreated() {
        std::vector<std::string> out;
        out.swap(created);
        return out;
    }

    LayerImpls layers;
    RedirectLog observer;
    TilePyramid pyramid;
    std::vector<std::string> created;
    int destroyed = 0;
};

struct Pyramid : ::testing::Test, Harness {};

// 512 x 512 at zoom 3 around (0, 0) shows the four tiles around the centre.
const TransformState zoom3 = cameraAt({512, 512}, 0, 0, 3);
const std::vector<std::string> zoom3Ideal{"3/3/3=>3", "3/3/4=>3", "3/4/3=>3", "3/4/4=>3"};

} // namespace

TEST_F(Pyramid, IdealTilesThenParentsWhileLoading) {
    update(zoom3);
    EXPECT_EQ(takeCreated(), zoom3Ideal);
    EXPECT_TRUE(pyramid.renderTiles.empty());
    EXPECT_EQ(at(3, 3, 3).necessities, (std::vector<TileNecessity>{TileNecessity::Required}));
    EXPECT_EQ(at(3, 3, 3).layerUpdates, 1);

    // No parent is asked for before the ideal tile tried its cache.
    update(zoom3);
    EXPECT_TRUE(takeCreated().empty());

    at(3, 3, 3).setTriedCache();
    at(3, 4, 4).makeLoadedEmpty();
    update(zoom3);
    EXPECT_EQ(takeCreated(), (std::vector<std::string>{"2/1/1=>2", "2/2/2=>2"}));
    // A parent is optional until the tile below it loaded without data.
    EXPECT_EQ(at(2, 1, 1).necessities, (std::vector<TileNecessity>{TileNecessity::Optional}));
    EXPECT_EQ(at(2, 2, 2).necessities, (std::vector<TileNecessity>{TileNecessity::Required}));

    at(2, 1, 1).makeRenderable();
    update(zoom3);
    EXPECT_EQ(rendered(), (std::vector<std::string>{"2/1/1+0 2/1/1=>2"}));

    // The ideal tile itself, once renderable, replaces the parent.
    at(3, 3, 3).makeRenderable();
    update(zoom3);
    EXPECT_EQ(rendered(), (std::vector<std::string>{"3/3/3+0 3/3/3=>3"}));
    EXPECT_TRUE(takeCreated().empty());
}

TEST_F(Pyramid, ChildrenShownWhileParentLoads) {
    update(zoom3);
    for (uint32_t x : {3u, 4u})
        for (uint32_t y : {3u, 4u}) at(3, x, y).makeRenderable();
    update(zoom3);
    EXPECT_EQ(pyramid.renderTiles.size(), 4u);

    // Zooming out to 2: the zoom-2 tiles load, their renderable children draw.
    const TransformState zoom2 = cameraAt({512, 512}, 0, 0, 2);
    takeCreated();
    update(zoom2);
    EXPECT_EQ(takeCreated(), (std::vector<std::string>{"2/1/1=>2", "2/1/2=>2", "2/2/1=>2", "2/2/2=>2"}));
    std::vector<std::string> r = rendered();
    std::sort(r.begin(), r.end());
    EXPECT_EQ(r, (std::vector<std::string>{"3/3/3+0 3/3/3=>3", "3/3/4+0 3/3/4=>3", "3/4/3+0 3/4/3=>3",
                                           "3/4/4+0 3/4/4=>3"}));
    // Children are kept as optional; none was created for the purpose.
    EXPECT_EQ(at(3, 3, 3).necessities.back(), TileNecessity::Optional);
}

TEST_F(Pyramid, RedirectsAndMissingTiles) {
    update(zoom3);
    // 3/3/3 is to be drawn from 1/0/0; 3/4/4 does not exist.
    at(3, 3, 3).notifyRedirect(CanonicalTileID(1, 0, 0), false, false);
    at(3, 4, 4).notifyRedirect(CanonicalTileID(3, 4, 4), true, false);
    // A redirect to a deeper tile would need a negative overscale: refused.
    at(3, 3, 4).notifyRedirect(CanonicalTileID(5, 12, 16), false, false);
    EXPECT_EQ(observer.notices, (std::vector<std::string>{"1/0/0", "3/4/4 missing", "5/12/16"}));
    takeCreated();

    update(zoom3);
    EXPECT_EQ(takeCreated(), (std::vector<std::string>{"1/0/0=>3"}));
    EXPECT_TRUE(tile(OverscaledTileID(3, 0, 1, 0, 0)));
    EXPECT_FALSE(tile(OverscaledTileID(3, 0, 3, 4, 4))); // gone: not renderable, destroyed
    EXPECT_TRUE(tile(OverscaledTileID(3, 0, 3, 3, 4)));

    at(1, 0, 0, 3).makeRenderable();
    update(zoom3);
    EXPECT_EQ(rendered(), (std::vector<std::string>{"1/0/0+0 1/0/0=>3"}));

    // Four siblings redirected to one target: four render tiles of one tile.
    for (uint32_t x : {3u, 4u})
        for (uint32_t y : {3u, 4u}) pyramid.redirects.add(CanonicalTileID(3, x, y), CanonicalTileID(1, 0, 1));
    update(zoom3);
    at(1, 0, 1, 3).makeRenderable();
    update(zoom3);
    EXPECT_EQ(rendered(), (std::vector<std::string>(4, "1/0/1+0 1/0/1=>3")));

    // A new tileset forgets every record: the missing tile is asked for again.
    pyramid.clearAll();
    update(zoom3);
    EXPECT_NE(std::find(created.begin(), created.end(), "3/4/4=>3"), created.end());
}

TEST_F(Pyramid, MarkedCellAndMarkTileMissing) {
    const TransformState zoom10 = cameraAt({256, 256}, 40, 0, 10);
    update(zoom10);
    const CanonicalTileID first = pyramid.tiles.begin()->first.canonical;
    pyramid.onTileRedirect(*pyramid.tiles.begin()->second, MissingTiles::cellOf(first), true, true);
    update(zoom10);
    for (const auto& entry : pyramid.tiles) {
        EXPECT_NE(MissingTiles::cellOf(entry.first.canonical), MissingTiles::cellOf(first));
    }
    pyramid.markTileMissing(*pyramid.tiles.begin()->second);
    EXPECT_TRUE(pyramid.missing.contains(pyramid.tiles.begin()->first.canonical));
}

TEST_F(Pyramid, CacheSizeEvictionAndRevival) {
    // Half a screen per zoom level: a 1024 x 768 viewport reports zoom 1 as
    // its least zoom (the world must fill its width), so zooms 1 to 23 are
    // 23 levels x 2 x 1.5 x 0.5 = 34.5 tiles.
    {
        Transform camera(MapObserver::nullObserver());
        camera.resize({1024, 768});
        camera.setMaxZoom(23);
        update(camera.getState());
        EXPECT_EQ(pyramid.cache.getSize(), 34u);
        update(cameraAt({1024, 768}, 0, 0, 3)); // zooms 1 to 22
        EXPECT_EQ(pyramid.cache.getSize(), 33u);
    }
    pyramid.clearAll();
    destroyed = 0;

    update(zoom3);
    for (auto& entry : pyramid.tiles) static_cast<FakeTile&>(*entry.second).makeRenderable();
    at(3, 3, 3).necessities.clear();
    takeCreated();

    // Far away: the renderable tiles go to the cache as optional.
    const TransformState away = cameraAt({512, 512}, 60, 100, 3);
    update(away);
    EXPECT_FALSE(tile(OverscaledTileID(3, 3, 3)));
    EXPECT_TRUE(pyramid.cache.has(OverscaledTileID(3, 3, 3)));
    EXPECT_EQ(destroyed, 0);

    // Back again: revived from the cache, not created, no set-up calls.
    takeCreated();
    update(zoom3);
    EXPECT_TRUE(takeCreated().empty());
    EXPECT_EQ(rendered().size(), 4u);
    EXPECT_EQ(at(3, 3, 3).layerUpdates, 1);
    EXPECT_EQ(at(3, 3, 3).necessities,
              (std::vector<TileNecessity>{TileNecessity::Optional, TileNecessity::Required}));

    // The annotation source keeps no cache; its tiles are destroyed.
    Harness other;
    other.update(zoom3, SourceType::Annotations);
    for (auto& entry : other.pyramid.tiles) static_cast<FakeTile&>(*entry.second).makeRenderable();
    other.update(away, SourceType::Annotations);
    EXPECT_EQ(other.pyramid.cache.getSize(), 0u);
    EXPECT_EQ(other.destroyed, 4);
}

TEST_F(Pyramid, NotRenderingAndRelayout) {
    update(zoom3);
    at(3, 3, 3).makeRenderable();
    update(zoom3, SourceType::Vector, {0, 22}, false);
    EXPECT_TRUE(pyramid.tiles.empty());
    EXPECT_TRUE(pyramid.renderTiles.empty());
    EXPECT_EQ(destroyed, 3); // the three still loading
    EXPECT_TRUE(pyramid.cache.has(OverscaledTileID(3, 3, 3)));

    update(zoom3, SourceType::Vector, {0, 22}, false, true);
    EXPECT_EQ(destroyed, 4); // the cache was cleared
    EXPECT_FALSE(pyramid.cache.has(OverscaledTileID(3, 3, 3)));

    // A relayout hands the layers to every retained tile again.
    update(zoom3);
    const int before = at(3, 3, 3).layerUpdates;
    update(zoom3, SourceType::Vector, {0, 22}, true, true);
    EXPECT_EQ(at(3, 3, 3).layerUpdates, before + 1);
}

TEST_F(Pyramid, ZoomRangeLimits) {
    // Below the minimum zoom nothing is asked for and nothing drawn.
    update(zoom3, SourceType::Vector, {5, 14});
    EXPECT_TRUE(pyramid.tiles.empty());

    // Above the maximum: vector sources use overscaled ids, raster sources
    // the maximum-zoom tiles themselves.
    const TransformState zoom6 = cameraAt({256, 256}, 10, 10, 6.2);
    update(zoom6, SourceType::Vector, {0, 4});
    for (const auto& entry : pyramid.tiles) {
        EXPECT_EQ(entry.first.overscaledZ, 6);
        EXPECT_EQ(entry.first.canonical.z, 4);
    }
    Harness raster;
    raster.update(zoom6, SourceType::Raster, {0, 4});
    ASSERT_FALSE(raster.pyramid.tiles.empty());
    for (const auto& entry : raster.pyramid.tiles) {
        EXPECT_EQ(entry.first.overscaledZ, 4);
        EXPECT_EQ(entry.first.canonical.z, 4);
    }
}

TEST_F(Pyramid, PlacementHandOver) {
    const TransformState pitched = cameraAt({512, 512}, 0, 0, 3, 30, 45);
    update(pitched, SourceType::Vector, {0, 22}, true, false, MapDebugOptions::Collision);
    ASSERT_FALSE(pyramid.tiles.empty());
    for (const auto& entry : pyramid.tiles) {
        const auto& config = *static_cast<FakeTile&>(*entry.second).placement;
        EXPECT_FLOAT_EQ(config.angle, pitched.getAngle());
        EXPECT_FLOAT_EQ(config.pitch, pitched.getPitch());
        EXPECT_FLOAT_EQ(config.cameraToCenterDistance, pitched.getCameraToCenterDistance());
        EXPECT_FLOAT_EQ(config.cameraToTileDistance,
                        pitched.getCameraToTileDistance(entry.first.toUnwrapped()));
        EXPECT_TRUE(config.debug);
    }
}

TEST_F(Pyramid, QueriesAndFindRenderTile) {
    update(zoom3);
    for (auto& entry : pyramid.tiles) static_cast<FakeTile&>(*entry.second).makeRenderable();
    update(zoom3);

    // A point in the top-left quarter of the screen (y down) lies in 3/3/3.
    const FeaturesByLayer result = pyramid.queryRenderedFeatures({{128, 128}}, zoom3, {}, {});
    EXPECT_EQ(result.at("queried").size(), 1u);
    ASSERT_EQ(at(3, 3, 3).queries.size(), 1u);
        // 128 pixels up and left of the tile's south-east corner: 3/4 of the way.
    EXPECT_EQ(at(3, 3, 3).queries[0], (GeometryCoordinates{{6144, 6144}}));
    EXPECT_TRUE(at(3, 4, 4).queries.empty());
    EXPECT_TRUE(pyramid.queryRenderedFeatures({}, zoom3, {}, {}).empty());

    EXPECT_EQ(pyramid.findRenderTile(4, 3, 3), &at(3, 4, 3));
    EXPECT_EQ(pyramid.findRenderTile(0, 0, 3), nullptr);
    EXPECT_EQ(pyramid.querySourceFeatures({}).size(), 0u);
}
