/*
 * Checks how a sprite sheet and its JSON index become images, first through the parser alone and
 * then through the loader that requests both parts. Generated sheets carry their own coordinates
 * as colours, so a cut-out image shows where it came from. The loader tests answer requests by
 * hand through a fake file source and record what reaches an observer. Errors arrive there
 * directly, while parsed images come later from a thread pool and have to be waited for.
 */
#include "engine/symbols/sprite_loader.hpp"
#include "engine/symbols/sprite_parser.hpp"

#include "engine/util/run_loop.hpp"
#include "engine/util/thread_pool.hpp"
#include "tests/support/fake_file_source.hpp"
#include "tests/engine/parser/test_support.hpp"

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace navgl;
using namespace std::chrono_literals;

namespace {

// A sheet whose pixel (x, y) is (x, y, 7, 255).
PremultipliedImage sheet(uint32_t w, uint32_t h) {
    PremultipliedImage image(Size(w, h));
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Coordinates fit a byte up to 255, enough for the sheets here. With alpha at 255,
            // premultiplied and plain colours are equal, so the PNG round trip keeps them exact.
            uint8_t* p = image.data.get() + (y * w + x) * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
            p[3] = 255;
        }
    }
    return image;
}

// Gives the exception's text, or "no error" if the call returns, so a call that wrongly succeeds
// fails the comparison.
std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(SpriteParser, ReadsIndexAtPixelRatioTwo) {
    test::LogCapture log;
    const std::string png = encodePNG(sheet(40, 20));
    // "note" is skipped without a warning because its value is no object. "edge" ends exactly at
    // the sheet's border, 39 + 1 = 40 and 19 + 1 = 20, and is still accepted.
    const auto images = parseSprite(png, R"({
        "anchor": {"x": 4, "y": 2, "width": 10, "height": 6, "pixelRatio": 2},
        "buoy": {"x": 20, "y": 0, "width": 20, "height": 20, "pixelRatio": 2, "sdf": true},
        "note": "not an image",
        "edge": {"x": 39, "y": 19, "width": 1, "height": 1}
    })");
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0]->getID(), "anchor");
    EXPECT_EQ(images[0]->getPixelRatio(), 2.0f);
    EXPECT_FALSE(images[0]->isSdf());
    // The size stays in sheet pixels; it is not divided by the pixel ratio of 2.
    EXPECT_EQ(images[0]->getImage().size, Size(10, 6));
    // The first two bytes are the sheet position of the image's top left pixel, here (4, 2).
    EXPECT_EQ(images[0]->getImage().data[0], 4);
    EXPECT_EQ(images[0]->getImage().data[1], 2);
    EXPECT_TRUE(images[1]->isSdf());
    EXPECT_EQ(images[2]->getImage().data[0], 39);
    EXPECT_TRUE(log.all().empty());
}

TEST(SpriteParser, BadMembersWarnAndBadMetricsAreLeftOut) {
    test::LogCapture log;
    const std::string png = encodePNG(sheet(40, 20));
    const auto images = parseSprite(png, R"({
        "zero": {"x": 0, "y": 0, "width": 0, "height": 10},
        "ratio-text": {"width": 2, "height": 2, "pixelRatio": "2"},
        "negative": {"x": -1, "width": 2, "height": 2},
        "huge-x": {"x": 70000, "width": 2, "height": 2},
        "sdf-number": {"width": 2, "height": 2, "sdf": 1},
        "past-edge": {"x": 39, "y": 0, "width": 2, "height": 1},
        "ratio-10": {"width": 1, "height": 1, "pixelRatio": 10},
        "ratio-10.5": {"width": 1, "height": 1, "pixelRatio": 10.5},
        "ratio-0": {"width": 1, "height": 1, "pixelRatio": 0},
        "too-big": {"width": 1025, "height": 1}
    })");
    std::vector<std::string> ids;
    for (const auto& image : images) ids.push_back(image->getID());
    // A member of the wrong type or range only falls back to its default, so "negative" and
    // "huge-x" are cut at x 0. A ratio of 10 is still allowed, while 10.5 and 0 drop the image.
    EXPECT_EQ(ids, (std::vector<std::string>{"ratio-text", "negative", "huge-x", "sdf-number", "ratio-10"}));
    EXPECT_EQ(images[0]->getPixelRatio(), 1.0f);
    EXPECT_FALSE(images[3]->isSdf());

    EXPECT_EQ(log.messages(EventSeverity::Warning, Event::Sprite),
              (std::vector<std::string>{"Value of 'pixelRatio' must be a number",
                                        "Value of 'x' must be an integer between 0 and 65535",
                                        "Value of 'x' must be an integer between 0 and 65535",
                                        "Value of 'sdf' must be a boolean"}));
    // The text reads width x height @ x,y, then the sheet size and ratio. "past-edge" fails
    // because 39 + 2 = 41 passes the 40 columns.
    EXPECT_EQ(log.messages(EventSeverity::Error, Event::Sprite),
              (std::vector<std::string>{
                  "Can't create sprite with invalid metrics: 0x10@0,0 in 40x20@1.000000x sprite",
                  "Can't create sprite with invalid metrics: 2x1@39,0 in 40x20@1.000000x sprite",
                  "Can't create sprite with invalid metrics: 1x1@0,0 in 40x20@10.500000x sprite",
                  "Can't create sprite with invalid metrics: 1x1@0,0 in 40x20@0.000000x sprite",
                  "Can't create sprite with invalid metrics: 1025x1@0,0 in 40x20@1.000000x sprite"}));
}

TEST(SpriteParser, WholeSpriteErrors) {
    const std::string png = encodePNG(sheet(4, 4));
    EXPECT_EQ(errorOf([&] { parseSprite("not a png", "{}"); }), "Unsupported image type");
    EXPECT_EQ(errorOf([&] { parseSprite(png, ""); }),
              "Failed to parse JSON: The document is empty. at offset 0");
    // Offset 6 is the closing brace, found where a value has to stand.
    EXPECT_EQ(errorOf([&] { parseSprite(png, "{\"a\": }"); }),
              "Failed to parse JSON: Invalid value. at offset 6");
    EXPECT_EQ(errorOf([&] { parseSprite(png, "[]"); }), "Sprite JSON root must be an object");
    // Deep nesting is read without recursion.
    EXPECT_EQ(errorOf([&] { parseSprite(png, std::string(100000, '[')); }).rfind("Failed to parse JSON: ", 0), 0u);

    // A sheet that claims a huge size is refused before its pixels are made:
    // a PNG header of 30000 × 30000 pixels with no image data.
    std::string header = encodePNG(sheet(1, 1));
    // PNG stores its numbers with the high byte first: 30000 is written as 00 00 75 30.
    const auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    // The signature takes bytes 0 to 7 and the chunk length 8 to 11; the type follows at 12, the
    // width at 16 and the height at 20.
    put32(16, 30000);
    put32(20, 30000);
    uint32_t crc = 0xFFFFFFFFu; // over the chunk type and data of IHDR
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= uint8_t(header[i]);
        // The bracket is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The checksum has to match the changed header, or a decoder that verifies it could reject the
    // chunk before the size is looked at.
    put32(29, ~crc);
    EXPECT_EQ(errorOf([&] { parseSprite(header, "{}"); }), "Sprite image is too large: 30000x30000");
    // A GIF whose reader reports 11308 x 241 and whose codec decodes onto
    // its logical screen of 11308 x 11300.
    const std::string gif("GIF87a,,$,,,,,,~\xf1\0BM\0\0\0\0\08\0<?x\0,i,,,\\1\nP\xb6N", 42);
    EXPECT_EQ(errorOf([&] { parseSprite(gif, "{}"); }), "Sprite image is too large: 11308x11300");
}

namespace {

struct SpriteObserver : SpriteLoaderObserver {
    // The images are owned by the parameter and die with this call, so only their count and ids
    // are kept.
    void onSpriteLoaded(std::vector<std::unique_ptr<style::Image>> images) override {
        loaded.push_back(images.size());
        for (auto& image : images) ids.push_back(image->getID());
    }
    void onSpriteError(std::exception_ptr error) override {
        // An exception_ptr can't be read directly; rethrowing it is the way to its message.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    }
    // One entry per call: {0} means a load that delivered no images, an empty vector means no
    // answer yet.
    std::vector<std::size_t> loaded;
    std::vector<std::string> ids;
    std::vector<std::string> errors;
};

Response errorResponse(Response::Error::Reason reason, const std::string& message) {
    Response r;
    r.error = std::make_unique<Response::Error>(reason, message);
    return r;
}

// Members are destroyed in reverse order, so the loader goes before the observer, file source and
// pool it was given, and the run loop goes last.
struct SpriteLoaderTest : testing::Test {
    SpriteLoaderTest() { loader.setObserver(&observer); }
    util::RunLoop loop;
    ThreadPool pool{1};
    test::FakeFileSource fileSource;
    SpriteObserver observer;
    SpriteLoader loader{2.0f};
    const std::string json = R"({"anchor": {"x": 0, "y": 0, "width": 2, "height": 2, "pixelRatio": 2}})";
};

} // namespace

TEST_F(SpriteLoaderTest, LoadsBothPartsAtRatioTwoWithTheKey) {
    // An empty URL makes no request and answers at once with no images.
    loader.load("", pool, fileSource, nullptr);
    EXPECT_EQ(observer.loaded, std::vector<std::size_t>{0});
    EXPECT_EQ(fileSource.requests.size(), 0u);

    const auto key = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0x5A, 0x13});
    loader.load("sprites/chart", pool, fileSource, key);
    // Both parts are requested together, with @2x in the name from the loader's ratio of 2.
    EXPECT_TRUE(fileSource.isPending("sprites/chart@2x.json"));
    EXPECT_TRUE(fileSource.isPending("sprites/chart@2x.png"));

    // Both answers come scrambled with the key.
    const auto scramble = [&](std::string text) {
        Response r = test::dataResponse(text);
        r.xorWithKey(*key);
        return r;
    };
    fileSource.respond("sprites/chart@2x.json", scramble(json));
    fileSource.respond("sprites/chart@2x.png", scramble(encodePNG(sheet(4, 4))));
    // Two entries are expected because the empty load above already recorded one.
    ASSERT_TRUE(qovtest::waitFor([&] { return observer.loaded.size() == 2; }));
    EXPECT_EQ(observer.ids, std::vector<std::string>{"anchor"});
    EXPECT_TRUE(observer.errors.empty());
}

TEST_F(SpriteLoaderTest, ErrorsAndGivingUpAnswerWithWhatExists) {
    loader.load("sprites/chart", pool, fileSource, nullptr);
    // Passing errors: reported, the sprite stays unloaded until the limit.
    for (int i = 1; i < SpriteLoader::maxFailures; ++i) {
        // The same request can be answered again and again, so each round counts as one more
        // failure of a request still open.
        fileSource.respond("sprites/chart@2x.png", errorResponse(Response::Error::Reason::Connection, "offline"));
    }
    EXPECT_TRUE(observer.loaded.empty());
    fileSource.respond("sprites/chart@2x.png", errorResponse(Response::Error::Reason::Connection, "offline"));
    // The failure that reaches the limit is reported like the others and also releases an empty
    // result, so a waiting observer gets an answer.
    EXPECT_EQ(observer.loaded, std::vector<std::size_t>{0});
    EXPECT_EQ(observer.errors.size(), std::size_t(SpriteLoader::maxFailures));
    EXPECT_EQ(observer.errors[0], "offline");

    // A later good answer still delivers the images.
    fileSource.respond("sprites/chart@2x.png", test::dataResponse(encodePNG(sheet(4, 4))));
    fileSource.respond("sprites/chart@2x.json", test::dataResponse(json));
    ASSERT_TRUE(qovtest::waitFor([&] { return observer.loaded.size() == 2; }));
    // The list is now {0, 1}: giving up did not cancel the requests.
    EXPECT_EQ(observer.loaded.back(), 1u);

    // No content for the index: the empty document fails to parse, for good.
    SpriteObserver second;
    // At ratio 1 the names carry no @ suffix.
    SpriteLoader other(1.0f);
    other.setObserver(&second);
    other.load("sprites/chart", pool, fileSource, nullptr);
    Response none;
    none.noContent = true;
    fileSource.respond("sprites/chart.json", none);
    fileSource.respond("sprites/chart.png", test::dataResponse(encodePNG(sheet(4, 4))));
    ASSERT_TRUE(qovtest::waitFor([&] { return !second.errors.empty(); }));
    EXPECT_EQ(second.errors[0], "Failed to parse JSON: The document is empty. at offset 0");
    // A parse failure gives the empty result at once, without counting up to maxFailures.
    EXPECT_EQ(second.loaded, std::vector<std::size_t>{0});
}

TEST_F(SpriteLoaderTest, NewLoadDropsTheOldAnswers) {
    loader.load("sprites/old", pool, fileSource, nullptr);
    fileSource.respond("sprites/old@2x.json", test::dataResponse(json));
    fileSource.respond("sprites/old@2x.png", test::dataResponse(encodePNG(sheet(4, 4))));
    // The parse is under way; a new load replaces it before its answer lands.
    loader.load("sprites/new", pool, fileSource, nullptr);
    // Starting a new load withdraws the old requests, even though they had been answered.
    EXPECT_FALSE(fileSource.isPending("sprites/old@2x.json"));
    qovtest::runFor(100ms); // nothing may be loaded from the old answers within the period
    EXPECT_TRUE(observer.loaded.empty());

    // NotFound is final: one such answer for the index gives the empty result without further
    // failures or any answer for the image.
    fileSource.respond("sprites/new@2x.json", errorResponse(Response::Error::Reason::NotFound, "gone"));
    EXPECT_EQ(observer.errors, std::vector<std::string>{"gone"});
    EXPECT_EQ(observer.loaded, std::vector<std::size_t>{0});
}
