/*
 * Checks how the image manager answers requests and packs patterns, and how one-shot glyph and
 * icon atlases are laid out. The helper images carry their own coordinates and id in the pixels,
 * so a byte read back from an atlas tells which image, row and column it came from. Requests go in
 * through a recording requestor, and the order of adding images, asking and setting the loaded
 * flag decides whether an answer comes at once or later. Pattern checks build on one another,
 * since each depends on the slots taken or freed before it.
 */
#include "engine/symbols/image_manager.hpp"
#include "engine/symbols/tile_atlases.hpp"

#include "tests/engine/parser/test_support.hpp"

#include <gtest/gtest.h>

using namespace navgl;

namespace {

// An image whose pixel (x, y) is (x, y, id byte, 255).
Immutable<style::Image::Impl> makeImage(const std::string& id, uint32_t w, uint32_t h, float ratio = 1) {
    // Coordinates are stored as single bytes, so they are unique only up to 256 pixels a side. An
    // empty id gives a blue byte of 0 instead of reading its first character.
    PremultipliedImage pixels(Size(w, h));
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = pixels.data.get() + (y * w + x) * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(id.empty() ? 0 : id[0]);
            p[3] = 255;
        }
    }
    return makeMutable<style::Image::Impl>(id, std::move(pixels), ratio);
}

// Returns the first of a pixel's four bytes, without a bounds check. In a 64-wide atlas, pixel (5,
// 1) starts at byte (64 + 5) × 4 = 276.
const uint8_t* at(const PremultipliedImage& image, uint32_t x, uint32_t y) {
    return image.data.get() + (std::size_t(y) * image.size.width + x) * 4;
}

// Records each answer with its correlation number, so a test can count the answers as well as read
// them.
struct Requestor : ImageRequestor {
    void onImagesAvailable(ImageMap images, uint64_t id) override {
        answers.push_back({std::move(images), id});
    }
    std::vector<std::pair<ImageMap, uint64_t>> answers;
};

} // namespace

TEST(ImageManager, AnswersWaitingTilesWithTheirNewestRequest) {
    ImageManager manager;
    manager.addImage(makeImage("runtime", 2, 2));

    // Everything present before the sprite: answered at once.
    Requestor a;
    manager.getImages(a, {{"runtime"}, 1});
    ASSERT_EQ(a.answers.size(), 1u);
    EXPECT_EQ(a.answers[0].second, 1u);
    EXPECT_EQ(a.answers[0].first.count("runtime"), 1u);

    // One missing: waits for the sprite. A repeated request replaces the
    // waiting one, so the newest correlation number is answered.
    Requestor b;
    // The sprite is not loaded yet and "sprite-icon" is absent, so the request has to be held
    // rather than answered with one image.
    manager.getImages(b, {{"runtime", "sprite-icon"}, 5});
    manager.getImages(b, {{"runtime", "sprite-icon", "other"}, 6});
    EXPECT_TRUE(b.answers.empty());
    manager.addImage(makeImage("sprite-icon", 3, 3));
    manager.setLoaded(true);
    ASSERT_EQ(b.answers.size(), 1u);
    EXPECT_EQ(b.answers[0].second, 6u);
    EXPECT_EQ(b.answers[0].first.size(), 2u); // "other" is missing for good
    EXPECT_EQ(b.answers[0].first.count("other"), 0u);

    manager.setLoaded(true); // nobody waits any more
    EXPECT_EQ(b.answers.size(), 1u);

    // A removed requestor is never answered.
    manager.setLoaded(false);
    // The flag was set back to false first; otherwise the request for "missing" would not be left
    // waiting and removing the requestor would prove nothing.
    Requestor c;
    manager.getImages(c, {{"missing"}, 9});
    manager.removeRequestor(c);
    manager.setLoaded(true);
    EXPECT_TRUE(c.answers.empty());

    // Adding an id twice keeps the first; update replaces it.
    manager.addImage(makeImage("runtime", 5, 5));
    // The two versions differ only in size, 2 against 5, so the width shows which one is held.
    EXPECT_EQ(manager.getImage("runtime")->image.size.width, 2u);
    manager.updateImage(makeImage("runtime", 5, 5));
    EXPECT_EQ(manager.getImage("runtime")->image.size.width, 5u);
    EXPECT_EQ(manager.getImage("nothing"), nullptr);
}

TEST(ImageManager, PatternAtlasPaddingReuseAndGrowth) {
    ImageManager manager;
    manager.addImage(makeImage("a", 10, 10, 2));
    manager.addImage(makeImage("b", 10, 10));
    manager.addImage(makeImage("wide", 100, 30));

    EXPECT_FALSE(manager.getPattern("none"));
    const auto pos = manager.getPattern("a");
    ASSERT_TRUE(pos);
    // The rectangle is x, y, width and height without the one-pixel frame: the slot is 12 × 12 at
    // (0, 0), the image itself starts at (1, 1).
    EXPECT_EQ(pos->textureRect, (std::array<uint16_t, 4>{{1, 1, 10, 10}}));
    EXPECT_EQ(pos->pixelRatio, 2);
    EXPECT_EQ(manager.getPixelSize(), Size(64, 64));

    // The reference is kept and read again after "a" is removed, so the clearing is seen through
    // the same image.
    const PremultipliedImage& atlas = manager.getAtlasImage();
    ASSERT_EQ(atlas.size, Size(64, 64));
    EXPECT_EQ(at(atlas, 1, 1)[0], 0);
    // Atlas pixel (5, 1) is image pixel (4, 0), hence a red byte of 4.
    EXPECT_EQ(at(atlas, 5, 1)[0], 4);
    // Frame row above holds the last row; frame column at x = 11 the first column.
    EXPECT_EQ(at(atlas, 3, 0)[1], 9);
    // The frame wraps around so that repeated patterns filter without a seam: row 11, below the
    // image, repeats image row 0, and column 0 repeats image column 9.
    EXPECT_EQ(at(atlas, 3, 11)[1], 0);
    EXPECT_EQ(at(atlas, 11, 4)[0], 0);
    EXPECT_EQ(at(atlas, 0, 4)[0], 9);
    EXPECT_EQ(at(atlas, 0, 0)[3], 0); // corners stay empty

    // Asked again: packed once.
    const uint64_t revision = manager.atlasRevision();
    EXPECT_EQ(manager.getPattern("a")->textureRect, pos->textureRect);
    EXPECT_EQ(manager.atlasRevision(), revision);

    // Removing clears the slot; the next pattern of that size reuses it.
    manager.removeImage("a");
    // Helper images have alpha 255 throughout, so alpha 0 here can only mean the slot was wiped.
    EXPECT_EQ(at(atlas, 5, 1)[3], 0);
    const auto reused = manager.getPattern("b");
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->textureRect, (std::array<uint16_t, 4>{{1, 1, 10, 10}}));
    // The rectangle alone would also fit the old contents; the blue byte shows that the pixels of
    // "b" were copied in.
    EXPECT_EQ(at(manager.getAtlasImage(), 1, 1)[2], 'b');

    ImageManager fresh;
    fresh.addImage(makeImage("wide", 100, 30));
    ASSERT_TRUE(fresh.getPattern("wide"));
    // With its frame the image needs 102 × 32, too wide for 64. The expected width is 2 × 102 =
    // 204, while the height of 64 already suffices and stays.
    EXPECT_EQ(fresh.getPixelSize(), Size(204, 64));
    EXPECT_EQ(fresh.getAtlasImage().size, Size(204, 64));

    test::LogCapture log;
    fresh.dumpDebugLogs();
    EXPECT_EQ(log.messages(EventSeverity::Info, Event::General),
              std::vector<std::string>{"ImageManager::loaded: 0"});
}

TEST(TileAtlases, GlyphAndIconAtlasLayout) {
    // Builds a glyph whose bitmap is 6 pixels larger each way than its metrics; a zero width or
    // height leaves the bitmap empty. Bytes run from 1 to 200, so a 0 in the atlas cannot come
    // from a bitmap.
    const auto glyph = [](GlyphID id, uint32_t w, uint32_t h) {
        auto g = std::make_shared<Glyph>();
        g->id = id;
        g->metrics = {w, h, 1, -2, 7};
        if (w && h) {
            g->bitmap = AlphaImage(Size(w + 6, h + 6));
            for (std::size_t i = 0; i < g->bitmap.bytes(); ++i) g->bitmap.data[i] = uint8_t(1 + i % 200);
        }
        return std::shared_ptr<const Glyph>(g);
    };
    const FontStack stack{"Noto Sans Regular"};

    // Empty: a 64 × 64 zero image, an empty position map per font stack.
    GlyphMap emptyMap;
    emptyMap[stack][32] = glyph(32, 0, 0);
    emptyMap[stack][33] = std::nullopt;
    const GlyphAtlas empty = makeGlyphAtlas(emptyMap);
    EXPECT_EQ(empty.image.size, Size(64, 64));
    ASSERT_EQ(empty.positions.count(stack), 1u);
    EXPECT_TRUE(empty.positions.at(stack).empty());

    GlyphMap one;
    one[stack][65] = glyph(65, 10, 12);
    one[stack][66] = std::nullopt;
    const GlyphAtlas single = makeGlyphAtlas(one);
    // 10 + 6 for the bitmap margin + 2 for the frame gives 18, and 12 + 6 + 2 gives 20. Unlike a
    // pattern's rectangle, the glyph rectangle below includes the frame.
    EXPECT_EQ(single.image.size, Size(18, 20));
    const GlyphPosition& a = single.positions.at(stack).at(65);
    EXPECT_EQ(a.rect, (std::array<uint16_t, 4>{{0, 0, 18, 20}}));
    EXPECT_EQ(a.metrics, (GlyphMetrics{10, 12, 1, -2, 7}));
    EXPECT_EQ(single.positions.at(stack).count(66), 0u);
    EXPECT_EQ(single.image.data[0], 0);                // frame
    EXPECT_EQ(single.image.data[1 * 18 + 1], 1);       // bitmap's first byte at (1, 1)

    one[stack][67] = glyph(67, 10, 12);
    const GlyphAtlas two = makeGlyphAtlas(one);
    EXPECT_EQ(two.image.size, Size(36, 20));
    // The second glyph starts where the first slot ends, at x = 18.
    EXPECT_EQ(two.positions.at(stack).at(67).rect, (std::array<uint16_t, 4>{{18, 0, 18, 20}}));

    ImageMap images;
    images.emplace("icon", makeImage("icon", 20, 10, 2));
    const ImageAtlas icons = makeImageAtlas(images);
    EXPECT_EQ(icons.image.size, Size(22, 12));
    EXPECT_EQ(icons.positions.at("icon").textureRect, (std::array<uint16_t, 4>{{1, 1, 20, 10}}));
    EXPECT_EQ(icons.positions.at("icon").pixelRatio, 2);
    EXPECT_EQ(at(icons.image, 0, 0)[3], 0);
    // The icon begins at (1, 1), so atlas x = 4 holds image column 3.
    EXPECT_EQ(at(icons.image, 4, 1)[0], 3);
}
