/*
 * Exercises the shelf packer and the raster image operations that glyph and icon sheets can be
 * built from. A table drives fresh packers through placements, growth and refusals, and a longer
 * sequence follows one packer through reference counts, slot reuse and shrinking. The image part
 * checks resize, copy, clear and their exact error texts. Steps within a test build on each other,
 * so their order matters.
 */
#include "engine/symbols/shelf_pack.hpp"
#include "engine/util/image.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace navgl;

namespace {

struct Placed {
    int32_t x, y, w, h;
};

// Reports the slot size (maxw, maxh) and not the requested size, so the table can see when a low
// request takes a taller slot. A refused request becomes nullopt.
std::optional<Placed> pack(ShelfPack& packer, int32_t w, int32_t h) {
    Bin* bin = packer.packOne(w, h);
    if (!bin) return std::nullopt;
    return Placed{bin->x, bin->y, bin->maxw, bin->maxh};
}

} // namespace

TEST(ShelfPack, PlacesGrowsAndRefusesByTable) {
    struct Step {
        int32_t w, h;
        bool fits;
        // Ignored when fits is false; the extent below is compared either way.
        int32_t x, y, slotW, slotH; // expected slot
        int32_t width, height;      // packer extent afterwards
    };
    struct Case {
        const char* name;
        bool autoResize;
        std::vector<Step> steps;
    };
    // Waste is the unused slot area: 10x8 on a shelf 10 high loses 10 * 2 = 20. In the growth case
    // 100 exceeds 64 and the width becomes 200, twice the request. In the last case the 40-high
    // shelf leaves 24 rows, too few for 30.
    const std::vector<Case> cases = {
        {"one shelf, then a lower request onto it (waste 20)",
         false,
         {{10, 10, true, 0, 0, 10, 10, 64, 64},
          {10, 10, true, 10, 0, 10, 10, 64, 64},
          {10, 8, true, 20, 0, 10, 10, 64, 64}}},
        {"taller request opens a new shelf below", false,
         {{10, 10, true, 0, 0, 10, 10, 64, 64}, {10, 20, true, 0, 10, 10, 20, 64, 64}}},
        {"too wide without growth", false, {{100, 20, false, 0, 0, 0, 0, 64, 64}}},
        {"too wide with growth: width first", true, {{100, 20, true, 0, 0, 100, 20, 200, 64}}},
        {"square area grows in width, then height", true,
         {{64, 64, true, 0, 0, 64, 64, 64, 64},
          {64, 64, true, 64, 0, 64, 64, 128, 64},
          {64, 64, true, 0, 64, 64, 64, 128, 128}}},
        {"full area without growth refuses", false,
         {{64, 40, true, 0, 0, 64, 40, 64, 64}, {10, 30, false, 0, 0, 0, 0, 64, 64}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One packer serves all steps of a case, so each step starts from the shelves the earlier
        // ones left.
        ShelfPack packer(64, 64, c.autoResize);
        for (const Step& s : c.steps) {
            const auto placed = pack(packer, s.w, s.h);
            // Must stop the test on a mismatch, since the lines below dereference the result.
            ASSERT_EQ(placed.has_value(), s.fits);
            if (s.fits) {
                EXPECT_EQ(placed->x, s.x);
                EXPECT_EQ(placed->y, s.y);
                EXPECT_EQ(placed->w, s.slotW);
                EXPECT_EQ(placed->h, s.slotH);
            }
            EXPECT_EQ(packer.width(), s.width);
            EXPECT_EQ(packer.height(), s.height);
        }
    }
}

TEST(ShelfPack, FreedSlotsAreReusedAndShrinkFollowsShelves) {
    // Zero or negative sizes fall back to 64.
    ShelfPack packer(0, -3, true);
    EXPECT_EQ(packer.width(), 64);
    EXPECT_EQ(packer.height(), 64);
    packer.shrink(); // no shelf: unchanged
    EXPECT_EQ(packer.width(), 64);

    Bin* a = packer.packOne(12, 12);
    Bin* b = packer.packOne(20, 12);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(b->id, 2);
    // packOne already holds one reference, so the first ref gives 2 and two unrefs free the slot.
    EXPECT_EQ(packer.ref(*a), 2);
    EXPECT_EQ(packer.unref(*a), 1);
    EXPECT_EQ(packer.unref(*a), 0);
    EXPECT_EQ(packer.unref(*a), 0); // stays at zero

    // Same size: the freed slot at the same corner, with a fresh id.
    Bin* again = packer.packOne(12, 12);
    // The Bin object itself is reused: an old pointer now describes the new occupant, and only the
    // id tells them apart.
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->x, 0);
    EXPECT_EQ(again->id, 3);

    // A smaller request prefers the freed slot of least waste.
    packer.unref(*again);
    Bin* smaller = packer.packOne(10, 10);
    EXPECT_EQ(smaller, a);
    // w follows the request while maxw keeps the slot's 12, so the slot can later take a 12-wide
    // request again.
    EXPECT_EQ(smaller->w, 10);
    EXPECT_EQ(smaller->maxw, 12);

    packer.packOne(5, 30);
    packer.shrink();
    EXPECT_EQ(packer.width(), 32);  // widest used shelf: 12 + 20
    EXPECT_EQ(packer.height(), 42); // 12 + 30
}

TEST(ImageOperations, CopyClearResizeAndTheirErrors) {
    AlphaImage empty;
    AlphaImage other;
    // An empty area returns before the images are checked, so even two invalid images don't throw.
    EXPECT_NO_THROW(AlphaImage::copy(empty, other, {0, 0}, {0, 0}, Size(0, 5)));

    AlphaImage image;
    image.resize(Size(64, 64));
    ASSERT_TRUE(image.valid());
    for (std::size_t i = 0; i < image.bytes(); ++i) EXPECT_EQ(image.data[i], 0);

    // Grow keeps pixels in place.
    image.data[1 * 64 + 2] = 7;
    // The row stride changes with the width: pixel (2, 1) moves from index 66 to 102, and to 5 at
    // width 3.
    image.resize(Size(100, 70));
    EXPECT_EQ(image.data[1 * 100 + 2], 7);
    image.resize(Size(3, 2));
    EXPECT_EQ(image.data[1 * 3 + 2], 7);

    // Returns "no error" when nothing is thrown, so a missing exception fails the text comparison
    // too.
    const auto message = [](auto fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };

    AlphaImage big(Size(10, 10));
    AlphaImage small(Size(4, 4));
    // Columns 5 to 10 are asked for, but the last one is 9.
    EXPECT_EQ(message([&] { AlphaImage::clear(big, {5, 0}, Size(6, 1)); }),
              "out of range destination coordinates for image clear");
    EXPECT_EQ(message([&] { AlphaImage::clear(empty, {0, 0}, Size(1, 1)); }), "invalid destination for image clear");
    EXPECT_EQ(message([&] { AlphaImage::copy(empty, big, {0, 0}, {0, 0}, Size(1, 1)); }),
              "invalid source for image copy");
    EXPECT_EQ(message([&] { AlphaImage::copy(big, empty, {0, 0}, {0, 0}, Size(1, 1)); }),
              "invalid destination for image copy");
    EXPECT_EQ(message([&] { AlphaImage::copy(small, big, {1, 0}, {0, 0}, Size(4, 1)); }),
              "out of range source coordinates for image copy");
    EXPECT_EQ(message([&] { AlphaImage::copy(big, small, {0, 0}, {0, 3}, Size(2, 2)); }),
              "out of range destination coordinates for image copy");
    // Coordinates near the top of the unsigned range do not wrap around.
    EXPECT_EQ(message([&] { AlphaImage::copy(big, small, {0xFFFFFFFFu, 0}, {0, 0}, Size(2, 2)); }),
              "out of range source coordinates for image copy");
    // A 2x2 alpha image needs 4 bytes, one more than given.
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(message([&] { AlphaImage(Size(2, 2), bytes, 3); }), "mismatched image size");

    // A rectangle lands where it was asked and clear zeroes exactly it.
    for (std::size_t i = 0; i < small.bytes(); ++i) small.data[i] = uint8_t(i + 1);
    // Source pixels (1, 1) to (3, 3) land on (6, 6) to (8, 8); both corners and the row above are
    // checked.
    AlphaImage::copy(small, big, {1, 1}, {6, 6}, Size(3, 3));
    EXPECT_EQ(big.data[6 * 10 + 6], small.data[1 * 4 + 1]);
    EXPECT_EQ(big.data[8 * 10 + 8], small.data[3 * 4 + 3]);
    EXPECT_EQ(big.data[5 * 10 + 6], 0);
    AlphaImage::clear(big, {7, 7}, Size(2, 2));
    EXPECT_EQ(big.data[7 * 10 + 7], 0);
    EXPECT_EQ(big.data[6 * 10 + 6], small.data[5]);

    PremultipliedImage rgba(Size(2, 1));
    PremultipliedImage rgbaDst(Size(2, 1));
    // Four bytes a pixel: pixel 1 starts at byte 4, so its values run from 14 to 17.
    for (int i = 0; i < 8; ++i) rgba.data[i] = uint8_t(10 + i);
    PremultipliedImage::copy(rgba, rgbaDst, {1, 0}, {0, 0}, Size(1, 1));
    EXPECT_EQ(rgbaDst.data[0], 14);
    EXPECT_EQ(rgbaDst.data[3], 17);
}
