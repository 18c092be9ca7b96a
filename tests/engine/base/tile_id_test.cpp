/*
 * Pins down the behaviour of the three tile identifiers: canonical (zoom, column, row), unwrapped
 * (with a world copy) and overscaled (with a zoom of its own at or above the canonical one). The
 * tests cover text forms, ordering, hashing, moves between zoom levels and the ranges the
 * constructors accept.
 */
#include "engine/base/tile_id.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <vector>

using namespace navgl;

TEST(TileID, TextForms) {
    EXPECT_EQ(toString(CanonicalTileID(7, 64, 42)), "7/64/42");
    EXPECT_EQ(toString(UnwrappedTileID(3, 1, 2)), "3/1/2+0");
    EXPECT_EQ(toString(UnwrappedTileID(-1, CanonicalTileID(3, 1, 2))), "3/1/2-1");
    // The arguments are overscaled zoom, wrap, then canonical zoom, column and row. The wrap is
    // missing from the text, so this tile and the next one print alike.
    EXPECT_EQ(toString(OverscaledTileID(6, 0, 4, 3, 5)), "4/3/5=>6");
    EXPECT_EQ(toString(OverscaledTileID(6, -3, 4, 3, 5)), "4/3/5=>6");
}

TEST(TileID, UnwrappedOrderAndText) {
    std::vector<UnwrappedTileID> ids = {{1, CanonicalTileID(1, 0, 0)},
                                        {-1, CanonicalTileID(1, 0, 0)},
                                        {0, CanonicalTileID(1, 0, 0)}};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(toString(ids[0]), "1/0/0-1");
    EXPECT_EQ(toString(ids[1]), "1/0/0+0");
    EXPECT_EQ(toString(ids[2]), "1/0/0+1");
}

TEST(TileID, UnwrappingColumnsOutsideTheWorld) {
    // Zoom 2 has four columns, so column -1 is column 3 one world to the west, and 9 = 2 * 4 + 1
    // is column 1 two worlds to the east. Rows do not wrap: -5 is clamped to 0.
    EXPECT_EQ(UnwrappedTileID(2, -1, 1), UnwrappedTileID(-1, CanonicalTileID(2, 3, 1)));
    EXPECT_EQ(UnwrappedTileID(2, 4, 1), UnwrappedTileID(1, CanonicalTileID(2, 0, 1)));
    EXPECT_EQ(UnwrappedTileID(2, 9, -5), UnwrappedTileID(2, CanonicalTileID(2, 1, 0)));
}

TEST(TileID, OverscaledOrderAndHash) {
    const OverscaledTileID a(5, 0, 4, 3, 5), b(6, 0, 4, 3, 5), c(5, 1, 4, 3, 5);
    EXPECT_NE(a, b);
    EXPECT_LT(a, b);
    EXPECT_LT(a, c);
    const std::hash<OverscaledTileID> h;
    EXPECT_NE(h(a), h(b));
    EXPECT_EQ(h(a), h(c)); // the wrap does not enter the hash
    EXPECT_NE(std::hash<UnwrappedTileID>()(a.toUnwrapped()), std::hash<UnwrappedTileID>()(c.toUnwrapped()));
    // a and c share a hash, so only the equality test keeps them apart in the set.
    std::unordered_set<OverscaledTileID> set{a, b, c};
    EXPECT_EQ(set.size(), 3u);
}

TEST(TileID, HashCombineStep) {
    // combine(0, 1) by hand: k = M, k ^= k >> 47, k *= M, seed = k * M + 0xe6546b64.
    const uint64_t m = 0xc6a4a7935bd1e995ULL;
    uint64_t k = m;
    k ^= k >> 47;
    k *= m;
    EXPECT_EQ(tile_hash::combine(0, 1), (0 ^ k) * m + 0xe6546b64ULL);
}

TEST(TileID, ParentsChildrenAndScaling) {
    const CanonicalTileID p(7, 64, 42);
    // A parent is found by shifting out the extra zoom levels: 512 >> 3 = 64 and 336 >> 3 = 42. On
    // the next line seven levels give 8200 >> 7 = 64 and 5400 >> 7 = 42.
    EXPECT_TRUE(CanonicalTileID(10, 512, 336).isChildOf(p));
    EXPECT_TRUE(CanonicalTileID(14, 8200, 5400).isChildOf(p));
    EXPECT_FALSE(CanonicalTileID(5, 16, 10).isChildOf(p));
    EXPECT_FALSE(p.isChildOf(p));
    EXPECT_EQ(CanonicalTileID(10, 513, 337).scaledTo(7), p);
    // Scaling a canonical tile to a deeper zoom returns it unchanged, since no single child could
    // stand for it.
    EXPECT_EQ(p.scaledTo(9), p);
    const auto kids = CanonicalTileID(1, 1, 0).children();
    EXPECT_EQ(kids[0], CanonicalTileID(2, 2, 0));
    EXPECT_EQ(kids[1], CanonicalTileID(2, 2, 1));
    EXPECT_EQ(kids[2], CanonicalTileID(2, 3, 0));
    EXPECT_EQ(kids[3], CanonicalTileID(2, 3, 1));

    const OverscaledTileID o(16, 2, 14, 8190, 5447);
    EXPECT_EQ(o.overscaleFactor(), 4u);
    // Down to the canonical zoom 14 only the overscaled zoom changes. Below it the tile itself
    // moves up: 8190 >> 1 = 4095 and 5447 >> 1 = 2723.
    EXPECT_EQ(o.scaledTo(15), OverscaledTileID(15, 2, 14, 8190, 5447));
    EXPECT_EQ(o.scaledTo(13), OverscaledTileID(13, 2, 13, 4095, 2723));
    EXPECT_TRUE(o.isChildOf(OverscaledTileID(14, 2, 14, 8190, 5447)));
    EXPECT_TRUE(o.isChildOf(OverscaledTileID(12, 2, 12, 2047, 1361)));
    EXPECT_FALSE(o.isChildOf(OverscaledTileID(12, 0, 12, 2047, 1361)));
}

TEST(TileID, OutOfRangeValuesAreRefused) {
    EXPECT_THROW(CanonicalTileID(2, 4, 0), std::domain_error);
    EXPECT_THROW(CanonicalTileID(33, 0, 0), std::domain_error);
    EXPECT_THROW(OverscaledTileID(3, 0, 4, 0, 0), std::domain_error);
    // The last column at zoom 32 is 2^32 - 1, so the column count of 2^32 does not fit in 32 bits
    // when the range is checked.
    EXPECT_NO_THROW(CanonicalTileID(32, 0xffffffffu, 0));
}
