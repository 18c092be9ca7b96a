// Image sources: pixels given directly or loaded and decoded from a URL.

#include "engine/sources/image_source.hpp"

#include "tests/support/fake_file_source.hpp"
#include "tests/engine/sources/recording_observer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace navgl;
using namespace navgl::style;
using navgl::test::FakeFileSource;
using navgl::test::RecordingObserver;
using Strings = std::vector<std::string>;

namespace {

// Checks how an image source gets its pixels: set directly, fetched and decoded from a URL, or
// absent. Most tests set a URL and a RecordingObserver, call loadDescription with a
// FakeFileSource, then answer the stored request by index, so the moment of the answer is under
// the test's control. The observer's call list pins which notices go out and in what order, while
// impl().getImage() shows the resulting pixels. Arguments of LatLng are latitude then longitude,
// so these corners run clockwise from the north-west.
ImageCorners corners() { return {LatLng(1, 0), LatLng(1, 1), LatLng(0, 1), LatLng(0, 0)}; }

// Fills colour and alpha bytes alike with 0x80, so no colour exceeds its alpha and the image is
// valid premultiplied data.
PremultipliedImage pixels(uint32_t w, uint32_t h) {
    PremultipliedImage image(Size(w, h));
    std::fill(image.data.get(), image.data.get() + image.bytes(), uint8_t(0x80));
    return image;
}

} // namespace

TEST(ImageSource, WithoutUrlLoadsAtOnce) {
    FakeFileSource fs;
    ImageSource source("i", corners());
    EXPECT_FALSE(source.isLoaded());
    // With no URL there is nothing to wait for: the source is loaded when this returns, even
    // though it still has no image.
    source.loadDescription(fs);
    EXPECT_TRUE(source.isLoaded());
    EXPECT_TRUE(fs.requests.empty());
    EXPECT_EQ(source.impl().getImage(), nullptr);
    EXPECT_EQ(source.getCoordinates(), corners());
}

TEST(ImageSource, LoadsAndDecodesFromUrl) {
    FakeFileSource fs;
    RecordingObserver observer;
    ImageSource source("i", corners());
    source.setURL("https://example.org/overlay.png");
    source.setObserver(&observer);
    source.loadDescription(fs);
    ASSERT_EQ(fs.requests.size(), 1u);
    const Resource& r = fs.requests[0]->resource;
    EXPECT_EQ(r.kind, Resource::Image);
    EXPECT_EQ(r.loadingMethod, Resource::All);
    EXPECT_FALSE(r.tileData);
    EXPECT_FALSE(r.tileCacheOptions);
    fs.respond(0, FakeFileSource::fixture("two_pixels.png"));
    // Only "loaded" is sent here; a tile source loaded from a URL sends "loaded" and then
    // "changed".
    EXPECT_EQ(observer.calls, (Strings{"loaded"}));
    auto image = source.impl().getImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size.width, 2u);
    EXPECT_EQ(image->size.height, 1u);
    // Red opaque, then blue at half alpha, premultiplied.
    EXPECT_EQ(image->data[0], 255);
    EXPECT_EQ(image->data[3], 255);
    // Pixels take four bytes each, so index 7 is the alpha of the second pixel and index 6 its
    // blue. Full blue at alpha 128 premultiplies to 255 * 128 / 255 = 128, with one step allowed
    // for rounding.
    EXPECT_EQ(image->data[7], 128);
    EXPECT_NEAR(image->data[6], 128, 1);
}

// An answer that arrives but cannot be decoded still ends the loading: the error goes out first,
// then "loaded", and the image stays null.
TEST(ImageSource, UndecodableAnswerReportsAnErrorThenLoads) {
    FakeFileSource fs;
    RecordingObserver observer;
    ImageSource source("i", corners());
    source.setURL("https://example.org/overlay.png");
    source.setObserver(&observer);
    source.loadDescription(fs);
    fs.respond(0, FakeFileSource::data("this is no image"));
    EXPECT_EQ(observer.calls, (Strings{"error", "loaded"}));
    EXPECT_EQ(observer.lastError, "Unsupported image type");
    EXPECT_TRUE(source.isLoaded());
    EXPECT_EQ(source.impl().getImage(), nullptr);
}

// Unlike undecodable bytes, a failed or empty response leaves the source unloaded, so the error is
// the only notice.
TEST(ImageSource, TransportFailuresLeaveItUnloaded) {
    struct Case {
        Response response;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({FakeFileSource::error("timeout"), "timeout"});
    cases.push_back({FakeFileSource::noContent(), "unexpectedly empty image url"});
    for (const auto& c : cases) {
        FakeFileSource fs;
        RecordingObserver observer;
        ImageSource source("i", corners());
        source.setURL("https://example.org/overlay.png");
        source.setObserver(&observer);
        source.loadDescription(fs);
        fs.respond(0, c.response);
        EXPECT_EQ(observer.calls, (Strings{"error"}));
        EXPECT_EQ(observer.lastError, c.message);
        EXPECT_FALSE(source.isLoaded());
    }
}

TEST(ImageSource, SetImageCancelsThePendingRequestAndForgetsTheUrl) {
    FakeFileSource fs;
    RecordingObserver observer;
    ImageSource source("i", corners());
    source.setURL("https://example.org/overlay.png");
    source.setObserver(&observer);
    source.loadDescription(fs);
    // Pixels given directly win over the download in flight: the request is cancelled, the URL is
    // cleared and the source counts as loaded at once.
    source.setImage(pixels(4, 2));
    EXPECT_TRUE(fs.requests[0]->cancelled);
    EXPECT_FALSE(source.getURL());
    EXPECT_TRUE(source.isLoaded());
    EXPECT_EQ(observer.calls, (Strings{"changed"}));
    // The late answer must not replace the new pixels. The fixture is 2 wide and the given image
    // 4, so the width below tells which one survived.
    fs.respond(0, FakeFileSource::fixture("two_pixels.png"));
    EXPECT_EQ(observer.calls, (Strings{"changed"}));
    EXPECT_EQ(source.impl().getImage()->size.width, 4u);
    // With the URL gone, loading again has nothing to fetch, and the request count stays at 1.
    source.loadDescription(fs);
    EXPECT_EQ(fs.requests.size(), 1u);
}

TEST(ImageSource, MovingTheCornersKeepsTheSamePixels) {
    ImageSource source("i", corners());
    source.setImage(pixels(2, 2));
    auto before = source.impl().getImage();
    ImageCorners moved{LatLng(2, 0), LatLng(2, 2), LatLng(0, 2), LatLng(0, 0)};
    source.setCoordinates(moved);
    // Compares the image pointers, not the bytes: moving the corners must hand on the same image
    // rather than a copy.
    EXPECT_EQ(source.impl().getImage(), before);
    EXPECT_EQ(source.getCoordinates(), moved);
}

TEST(ImageSource, SetURLOnANewSourceOnlyStoresIt) {
    RecordingObserver observer;
    ImageSource source("i", corners());
    source.setObserver(&observer);
    source.setURL("https://example.org/a.png");
    EXPECT_TRUE(observer.calls.empty());
    EXPECT_EQ(source.getURL(), std::optional<std::string>("https://example.org/a.png"));

    FakeFileSource fs;
    source.loadDescription(fs);
    // "x" is no image, but the source still becomes loaded after the error, which is the state the
    // next setURL needs in order to start over.
    fs.respond(0, FakeFileSource::data("x"));
    source.setURL("https://example.org/b.png"); // loaded: starts over
    EXPECT_EQ(observer.calls, (Strings{"error", "loaded", "description"}));
    EXPECT_FALSE(source.isLoaded());
}
