// Raster tiles: images decoded on the worker pool, answers matched to the
// newest input, undecodable images as worker errors.

#include "tests/engine/tileworker/tile_worker_support.hpp"

#include "engine/tileworker/raster_tile.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace navgl::test;

namespace {

// Feeds raster tiles images, or a file source answer, and checks their state flags, bucket and
// reported errors. Decoding runs on a pool of one thread, and each test waits by running `render`
// until the tile reaches a given state. The tile is a local of the test, so it is gone before the
// fixture's pool, file source and observer, to which it holds plain pointers.
class RasterTileTest : public ::testing::Test {
protected:
    RasterTileTest() {
        parameters.workerScheduler = &pool;
        parameters.fileSource = &fileSource;
    }
    std::unique_ptr<RasterTile> tile() {
        auto t = std::make_unique<RasterTile>(OverscaledTileID(3, 0, 3, 1, 2), parameters,
                                              Tileset({"https://tiles.example/{z}/{x}/{y}.png"}));
        t->setObserver(&observer);
        return t;
    }
    static std::shared_ptr<const std::string> png(uint32_t width, uint32_t height) {
        PremultipliedImage image({width, height});
        // Opaque white in every pixel, so the tests can tell one image from another by its width
        // only.
        for (std::size_t i = 0; i < image.bytes(); ++i) image.data[i] = 0xff;
        return std::make_shared<const std::string>(encodePNG(image));
    }

    ManualScheduler render;
    ThreadPool pool{1};
    TransformState state;
    TileParameters parameters{1.0f, 0, state};
    TileFileSource fileSource;
    RecordingObserver observer;
};

TEST_F(RasterTileTest, OnlyTheNewestImageClearsPending) {
    auto t = tile();
    t->setData(png(4, 4));
    // Sent before `render` has run, so two answers are outstanding and the first is already out of
    // date when it arrives.
    t->setData(png(8, 8));
    ASSERT_TRUE(render.runUntil([&] { return t->isLoaded(); }));
    EXPECT_TRUE(t->isRenderable());
    EXPECT_TRUE(t->isPending()); // the answer to the first image
    ASSERT_TRUE(render.runUntil([&] { return t->isComplete(); }));
    auto* bucket = dynamic_cast<RasterBucket*>(t->getBucket("any"));
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(bucket->image->size.width, 8u);
}

TEST_F(RasterTileTest, UndecodableImageIsAWorkerErrorAndKeepsTheLastImage) {
    auto t = tile();
    t->setData(png(4, 4));
    ASSERT_TRUE(render.runUntil([&] { return t->isComplete(); }));
    t->setData(std::make_shared<const std::string>("not an image"));
    // Both conditions matter: the failed answer must be reported and must also end the pending
    // state, or the tile would never be complete.
    ASSERT_TRUE(render.runUntil([&] { return !observer.errors.empty() && t->isComplete(); }));
    EXPECT_EQ(observer.errors[0].reason, TileErrorWorker);
    EXPECT_EQ(observer.errors[0].message, "Unsupported image type");
    EXPECT_TRUE(t->isRenderable());
    EXPECT_NE(t->getBucket("any"), nullptr);
}

TEST_F(RasterTileTest, ATileWhoseHeaderDeclaresAHugeImageIsRefusedBeforeDecoding) {
    // A server's few bytes that declare 20000 x 20000 pixels (1.6 GB decoded).
    auto t = tile();
    t->setData(png(4, 4));
    ASSERT_TRUE(render.runUntil([&] { return t->isComplete(); }));
    // A binary PPM header gives width, height and largest sample, then three bytes a pixel:
    // 1,200,000,000 bytes are declared and 64 follow.
    t->setData(std::make_shared<const std::string>("P6\n20000 20000\n255\n" + std::string(64, '\x7f')));
    ASSERT_TRUE(render.runUntil([&] { return !observer.errors.empty() && t->isComplete(); }));
    EXPECT_EQ(observer.errors[0].reason, TileErrorWorker);
    EXPECT_EQ(observer.errors[0].message, "Image is too large: 20000x20000");
    auto* bucket = dynamic_cast<RasterBucket*>(t->getBucket("any"));
    ASSERT_NE(bucket, nullptr);
    // Width 4 is the first image, so the refusal left the earlier bucket in place.
    EXPECT_EQ(bucket->image->size.width, 4u);
}

TEST_F(RasterTileTest, AnswerWithoutContentLeavesTheTileLoadedAndComplete) {
    auto t = tile();
    // Nothing but construction has happened yet, so the constructor itself sends the request.
    ASSERT_EQ(fileSource.requests.size(), 1u);
    Response noContent;
    noContent.noContent = true;
    fileSource.answer(0, noContent);
    ASSERT_TRUE(render.runUntil([&] { return t->isComplete(); }));
    EXPECT_FALSE(t->isRenderable());
    EXPECT_EQ(t->getBucket("any"), nullptr);
    EXPECT_TRUE(observer.errors.empty());
}

} // namespace
