/*
 * Exercises the bookkeeping kept beside the live tiles: a record of missing tiles, a map from
 * redirected tiles to their targets, and a size-limited cache that owns tiles no longer in use.
 * The two records share one eviction rule, so one test fills both with the same keys and compares
 * them. For the cache, fake tiles count their own destruction into a shared integer, which lets
 * the test follow ownership through add, take, resizing and clear.
 */
#include "engine/tiles/tile_cache.hpp"
#include "engine/tiles/tile_redirects.hpp"

#include "fake_tile.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using navgl::test::FakeTile;

TEST(MissingTiles, PlainAndMarkedKeys) {
    MissingTiles missing;
    missing.add(CanonicalTileID(12, 2201, 1343), false);
    EXPECT_TRUE(missing.contains(CanonicalTileID(12, 2201, 1343)));
    // A plain record matches by exact id: 13/4402/2686 is a child of the recorded tile (2201 x 2,
    // 1343 x 2) and 11/1100/671 its parent, and neither is hidden.
    EXPECT_FALSE(missing.contains(CanonicalTileID(13, 4402, 2686)));
    EXPECT_FALSE(missing.contains(CanonicalTileID(11, 1100, 671)));

    missing.add(CanonicalTileID(7, 64, 42), true);
    struct Case {
        CanonicalTileID id;
        bool hidden;
    };
    // A marked record stands for a whole zoom-7 cell. Deeper ids are reduced to their cell,
    // 10/512/336 divided by 8 giving 64/42; shallower ids are scaled up to their north-west cell,
    // 6/32/21 doubled giving 64/42 too.
    const Case cases[] = {
        {{7, 64, 42}, true}, {{10, 512, 336}, true}, {{14, 8200, 5400}, true},
        {{5, 16, 10}, false}, // its north-west cell is 7/64/40
        {{7, 64, 43}, false}, {{6, 32, 21}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(missing.contains(c.id), c.hidden) << toString(c.id);
    }
    missing.add(CanonicalTileID(7, 64, 40), true);
    EXPECT_TRUE(missing.contains(CanonicalTileID(5, 16, 10)));

    // A marked notice of another zoom is kept but matches nothing.
    MissingTiles other;
    other.add(CanonicalTileID(9, 300, 200), true);
    EXPECT_EQ(other.size(), 1u);
    EXPECT_FALSE(other.contains(CanonicalTileID(9, 300, 200)));
    EXPECT_FALSE(other.contains(CanonicalTileID(10, 600, 400)));
    EXPECT_EQ(MissingTiles::cellOf(CanonicalTileID(3, 1, 2)), CanonicalTileID(7, 16, 32));
}

TEST(RedirectedTiles, ExactAndNotChained) {
    RedirectedTiles redirects;
    redirects.add(CanonicalTileID(14, 8000, 5000), CanonicalTileID(11, 1000, 625));
    redirects.add(CanonicalTileID(11, 1000, 625), CanonicalTileID(10, 500, 312));
    // A lookup takes one step: the target 11/1000/625 has a redirect of its own to zoom 10, but it
    // is returned as it stands.
    EXPECT_EQ(redirects.find(CanonicalTileID(14, 8000, 5000)), CanonicalTileID(11, 1000, 625));
    EXPECT_FALSE(redirects.find(CanonicalTileID(15, 16000, 10000)));
    // A second redirect for the same tile replaces the first, so the size stays at 2.
    redirects.add(CanonicalTileID(14, 8000, 5000), CanonicalTileID(12, 2000, 1250));
    EXPECT_EQ(redirects.find(CanonicalTileID(14, 8000, 5000)), CanonicalTileID(12, 2000, 1250));
    EXPECT_EQ(redirects.size(), 2u);
    redirects.clear();
    EXPECT_FALSE(redirects.find(CanonicalTileID(14, 8000, 5000)));
}

TEST(TileRecords, EvictionDropsTheOldestQuarter) {
    MissingTiles missing;
    RedirectedTiles redirects;
    for (uint32_t i = 0; i < 1024; ++i) {
        missing.add(CanonicalTileID(12, i, 0), false);
        redirects.add(CanonicalTileID(12, i, 0), CanonicalTileID(11, i / 2, 0));
    }
    EXPECT_EQ(missing.size(), 1024u);
    missing.add(CanonicalTileID(12, 0, 1), false);
    redirects.add(CanonicalTileID(12, 0, 1), CanonicalTileID(11, 0, 0));
    // The add finds 1024 entries, drops the oldest quarter (256, x 0 to 255) and then inserts:
    // 1024 - 256 + 1 = 769. The oldest entry left is x 256.
    EXPECT_EQ(missing.size(), 769u);
    EXPECT_EQ(redirects.size(), 769u);
    EXPECT_FALSE(missing.contains(CanonicalTileID(12, 255, 0)));
    EXPECT_TRUE(missing.contains(CanonicalTileID(12, 256, 0)));
    EXPECT_FALSE(redirects.find(CanonicalTileID(12, 0, 0)));
    EXPECT_TRUE(redirects.find(CanonicalTileID(12, 1023, 0)));

    // At 1024 entries even a key already present evicts first.
    MissingTiles full;
    for (uint32_t i = 0; i < 1024; ++i) full.add(CanonicalTileID(12, i, 0), false);
    full.add(CanonicalTileID(12, 1000, 0), false);
    // The key x 1000 survives the eviction of x 0 to 255, so adding it again inserts nothing and
    // 768 remain, not 769.
    EXPECT_EQ(full.size(), 768u);
    EXPECT_TRUE(full.contains(CanonicalTileID(12, 1000, 0)));
}

TEST(TileCache, CapacityOrderAndRenderableOnly) {
    // Declared before the cache so that it outlives the tiles counting into it, even when a failed
    // ASSERT leaves the test early.
    int destroyed = 0;
    auto renderable = [&](uint32_t x) {
        auto tile = std::make_unique<FakeTile>(OverscaledTileID(10, x, 0), &destroyed);
        tile->makeRenderable();
        return tile;
    };
    TileCache cache;
    cache.add(OverscaledTileID(10, 0, 0), renderable(0)); // capacity 0
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(cache.count(), 0u);

    cache.setSize(34);
    for (uint32_t x = 0; x < 34; ++x) cache.add(OverscaledTileID(10, x, 0), renderable(x));
    EXPECT_EQ(cache.count(), 34u);
    // A tile still loading is destroyed, not cached.
    cache.add(OverscaledTileID(10, 40, 0), std::make_unique<FakeTile>(OverscaledTileID(10, 40, 0), &destroyed));
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(cache.has(OverscaledTileID(10, 40, 0)));

    cache.setSize(10);
    // Shrinking destroys the 34 - 10 = 24 oldest tiles, x 0 to 23, on top of the 2 counted before.
    EXPECT_EQ(destroyed, 26);
    EXPECT_FALSE(cache.has(OverscaledTileID(10, 23, 0)));
    EXPECT_TRUE(cache.has(OverscaledTileID(10, 24, 0)));

    // Taking and adding again makes a tile the newest.
    std::unique_ptr<Tile> t = cache.take(OverscaledTileID(10, 24, 0));
    ASSERT_TRUE(t);
    EXPECT_FALSE(cache.has(OverscaledTileID(10, 24, 0)));
    EXPECT_EQ(cache.count(), 9u);
    cache.add(OverscaledTileID(10, 24, 0), std::move(t));
    cache.add(OverscaledTileID(10, 50, 0), renderable(50));
    // Tile 24 went back in as the tenth and newest, so adding 50 pushes out 25, by then the
    // oldest.
    EXPECT_FALSE(cache.has(OverscaledTileID(10, 25, 0)));
    EXPECT_TRUE(cache.has(OverscaledTileID(10, 24, 0)));
    EXPECT_FALSE(cache.take(OverscaledTileID(10, 99, 0)));

    // Disabled: capacity 0, nothing dropped by setSize, nothing added.
    cache.setEnabled(false);
    cache.setSize(34);
    EXPECT_EQ(cache.getSize(), 0u);
    EXPECT_EQ(cache.count(), 10u);
    cache.add(OverscaledTileID(10, 60, 0), renderable(60));
    EXPECT_FALSE(cache.has(OverscaledTileID(10, 60, 0)));
    // Read after the refused tile 60, so that the difference covers just the ten tiles still
    // cached: 24, 26 to 33 and 50.
    const int before = destroyed;
    cache.clear();
    EXPECT_EQ(destroyed, before + 10);
}
