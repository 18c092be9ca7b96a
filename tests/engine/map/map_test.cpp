// The map's update loop against a frontend that keeps every snapshot: the
// observer's camera and frame notices, still-image requests, the
// snapshot's independence from later style edits, a style that fails to
// load after one that did, and a new display ratio with its sprite.

#include "engine/annotation/annotation_manager.hpp"
#include "engine/container/style_impl.hpp"
#include "engine/map/headless_map_frontend.hpp"
#include "engine/map/map.hpp"
#include "engine/style/layers/background_layer.hpp"
#include "engine/util/image.hpp"
#include "engine/util/run_loop.hpp"
#include "engine/util/scheduler.hpp"
#include "engine/util/thread_pool.hpp"
#include "tests/support/fake_file_source.hpp"

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace navgl;

namespace {

// Drives a real Map while the test plays the renderer: the map pushes its snapshots into a
// recording frontend, and the test reports frames or resource errors back through the observer
// that frontend stored. The map's notices go into one log of short strings, which tests take and
// compare in order. Answers to requests come when a test calls respond on the fake file source.
// The fixture's scheduler drops what it is given, so the sprite test, which needs work done off
// the main thread, builds its own pool and run loop.
struct NullScheduler : Scheduler {
    void schedule(std::weak_ptr<Mailbox>) override {}
};

// Draws nothing, so a frame finishes only when a test says so through the stored observer. That
// makes the number and kind of frames exact.
struct RecordingFrontend : RendererFrontend {
    void reset() override { ++resets; }
    // The address is kept without ownership. It must not be used after the map that registered it
    // is gone.
    void setObserver(RendererObserver& o) override { observer = &o; }
    // Holding the shared pointers keeps old snapshots alive, so a test can compare one with those
    // made after later edits.
    void update(std::shared_ptr<UpdateParameters> p) override { updates.push_back(std::move(p)); }
    RendererObserver* observer = nullptr;
    std::vector<std::shared_ptr<UpdateParameters>> updates;
    int resets = 0;
};

// All kinds of notice share one log, so the order between camera, style and frame notices can be
// checked, not just their number.
struct RecordingObserver : MapObserver {
    void onCameraWillChange(CameraChangeMode m) override {
        log.push_back(m == CameraChangeMode::Animated ? "will:animated" : "will:immediate");
    }
    void onCameraDidChange(CameraChangeMode m) override {
        log.push_back(m == CameraChangeMode::Animated ? "did:animated" : "did:immediate");
    }
    void onWillStartLoadingMap() override { log.push_back("loading"); }
    void onDidFailLoadingMap(std::exception_ptr e) override { log.push_back("failed:" + style::errorMessage(e)); }
    void onDidFinishLoadingStyle() override { log.push_back("style"); }
    void onDidFinishRenderingFrame(RenderMode m) override {
        log.push_back(m == RenderMode::Full ? "frame:full" : "frame:partial");
    }
    void onDidBecomeIdle() override { log.push_back("idle"); }
    void onDidFinishRenderingMap(RenderMode) override { log.push_back("map"); }
    void onDidFinishLoadingMap() override { log.push_back("loaded"); }
    // Copies and then clears, so each call returns only what was logged since the one before.
    std::vector<std::string> take() {
        auto out = log;
        log.clear();
        return out;
    }
    std::vector<std::string> log;
};

// The centre is written longitude first, so this style's camera is latitude 50, longitude 10, at
// zoom 6 and bearing 90.
const char* const redStyle = R"({"version": 8, "name": "red", "center": [10, 50], "zoom": 6, "bearing": 90,
  "sources": {}, "layers": [{"id": "bg", "type": "background", "paint": {"background-color": "#ff0000"}}]})";

// Tests hold their maps as locals, so a map is destroyed before the fixture members it was built
// on.
class MapTest : public ::testing::Test {
protected:
    // Maps made in one test share the frontend and observer: a second map's snapshots land in the
    // same list. Making a map also empties the notice log.
    std::unique_ptr<Map> makeMap(MapMode mode) {
        auto map = std::make_unique<Map>(frontend, observer, Size{256, 256}, 1.0f, fileSource, scheduler, mode);
        observer.take(); // the first resize's notices
        return map;
    }
    NullScheduler scheduler;
    test::FakeFileSource fileSource;
    RecordingFrontend frontend;
    RecordingObserver observer;
};

using Mode = MapObserver::CameraChangeMode;

} // namespace

TEST_F(MapTest, CameraMovesNotifyInOrderAndUpdate) {
    auto map = makeMap(MapMode::Continuous);
    // The map registers with the frontend while it is constructed. The frame reports below go
    // through this pointer, so a null one has to stop the test here.
    ASSERT_EQ(frontend.observer != nullptr, true);
    CameraOptions target;
    target.center = LatLng(40, -70);
    target.zoom = 8;

    map->jumpTo(target);
    EXPECT_EQ(observer.take(), (std::vector<std::string>{"will:immediate", "did:immediate"}));
    // Counted from construction: making the map sends no update, and the jump sends exactly one.
    ASSERT_EQ(frontend.updates.size(), 1u);
    EXPECT_NEAR(frontend.updates.back()->transformState.getZoom(), 8, 1e-9);

    // Animated moves run through frames: each finished frame asks for the
    // next update while the transition lasts, then the map goes idle.
    struct Case {
        const char* name;
        bool fly;
        double zoom;
    };
    // The cases run on the same map, one after the other: zoom goes from 8 to 5, then from 5 to 9.
    // The second keeps the centre, so only its zoom changes.
    for (const Case& c : {Case{"easeTo", false, 5}, Case{"flyTo", true, 9}}) {
        SCOPED_TRACE(c.name);
        CameraOptions camera;
        camera.center = LatLng(41, -71);
        camera.zoom = c.zoom;
        AnimationOptions animation(Duration(std::chrono::milliseconds(40)));
        c.fly ? map->flyTo(camera, animation) : map->easeTo(camera, animation);
        EXPECT_EQ(observer.take(), std::vector<std::string>{"will:animated"});
        std::vector<std::string> seen;
        // The result is not checked here. If the wait runs out, the checks on the end of the log
        // fail instead.
        qovtest::waitFor([&] {
            // Reports a full frame that needs no repaint, so any further update is due to the
            // transition alone. With true as the second argument the map would not go idle.
            frontend.observer->onDidFinishRenderingFrame(true, false);
            auto notes = observer.take();
            seen.insert(seen.end(), notes.begin(), notes.end());
            return !seen.empty() && seen.back() == "idle";
        }, 5000);
        // The last animated frame ends the transition; the frame after it
        // leaves nothing to do.
        ASSERT_GE(seen.size(), 3u);
        // Only the last three notices are compared, because the number of frames before them
        // depends on how fast the loop runs within the 40 ms.
        EXPECT_EQ(std::vector<std::string>(seen.end() - 3, seen.end()),
                  (std::vector<std::string>{"did:animated", "frame:full", "idle"}));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "did:animated"), 1);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "will:animated"), 0);
        EXPECT_NEAR(map->getZoom(), c.zoom, 1e-6);
        EXPECT_NEAR(frontend.updates.back()->transformState.getZoom(), c.zoom, 1e-6);
    }

    map->setBearing(30);
    EXPECT_NEAR(map->getBearing(), 30, 1e-9);
    map->setPitch(20);
    EXPECT_NEAR(map->getPitch(), 20, 1e-6);
}

TEST_F(MapTest, FramesGoIdleUnlessTheyNeedMore) {
    auto map = makeMap(MapMode::Continuous);
    const std::size_t before = frontend.updates.size();
    // The second argument decides, not the first: a partial frame that needs nothing more goes
    // idle, while the full frame below that needs more causes one update and no idle notice.
    frontend.observer->onDidFinishRenderingFrame(false, false);
    EXPECT_EQ(observer.take(), (std::vector<std::string>{"frame:partial", "idle"}));
    EXPECT_EQ(frontend.updates.size(), before);
    frontend.observer->onDidFinishRenderingFrame(true, true);
    EXPECT_EQ(observer.take(), std::vector<std::string>{"frame:full"});
    EXPECT_EQ(frontend.updates.size(), before + 1);
}

TEST_F(MapTest, ZeroSizeIsRefused) {
    try {
        // One zero side is enough to make the size empty, and the constructor itself throws.
        Map map(frontend, observer, Size{0, 100}, 1.0f, fileSource, scheduler);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failed to resize: size is empty");
    }
}

TEST_F(MapTest, StillRequestsAnswerOnceOnTheFirstFullFrame) {
    auto continuous = makeMap(MapMode::Continuous);
    std::vector<std::string> answers;
    // A null exception pointer means success and is recorded as "ok".
    auto record = [&](std::exception_ptr e) { answers.push_back(e ? style::errorMessage(e) : "ok"); };
    // The refusal arrives inside the call, as no frame is reported before the answer is checked.
    continuous->renderStill(record);
    continuous->renderStill(nullptr); // only logged
    EXPECT_EQ(answers, std::vector<std::string>{"Map is not in still image render mode"});
    continuous.reset();
    answers.clear();

    auto still = makeMap(MapMode::Still);
    still->getStyle().loadJSON(redStyle);
    still->renderStill(record);
    ASSERT_FALSE(frontend.updates.empty());
    EXPECT_TRUE(frontend.updates.back()->stillImageRequest);
    // A still snapshot carries the largest time point rather than the current time.
    EXPECT_EQ(frontend.updates.back()->timePoint, TimePoint::max());
    // Only the new callback gets the refusal. The first request stays pending and is answered by
    // the full frame below.
    still->renderStill(record);
    EXPECT_EQ(answers, std::vector<std::string>{"Map is currently rendering an image"});
    frontend.observer->onDidFinishRenderingFrame(false, false);
    EXPECT_EQ(answers.size(), 1u);
    frontend.observer->onDidFinishRenderingFrame(true, false);
    // The request was used up by the frame before, so this one must not call the callback again.
    frontend.observer->onDidFinishRenderingFrame(true, false);
    EXPECT_EQ(answers, (std::vector<std::string>{"Map is currently rendering an image", "ok"}));

    // A resource error ends a pending request with that error.
    still->renderStill(record);
    frontend.observer->onResourceError(std::make_exception_ptr(std::runtime_error("tile gone")));
    EXPECT_EQ(answers.back(), "tile gone");
}

// A snapshot handed over never changes: later style edits make new lists.
TEST_F(MapTest, SnapshotsStayAsTheyWereMade) {
    auto map = makeMap(MapMode::Continuous);
    map->getStyle().loadJSON(redStyle);
    // Makes sure there is a snapshot taken after the style was loaded.
    map->triggerRepaint();
    const auto first = frontend.updates.back();
    const std::size_t layers = first->layers->size();
    map->getStyle().addLayer(std::make_unique<style::BackgroundLayer>("extra"));
    map->addAnnotation(SymbolAnnotation{{1, 1}, ""});
    EXPECT_EQ(first->layers->size(), layers);
    // One more layer, for "extra" alone: the point annotation does not change the count. No
    // repaint was asked for, so the edits themselves sent the update.
    EXPECT_EQ(frontend.updates.back()->layers->size(), layers + 1);
    EXPECT_NE(frontend.updates.back().get(), first.get());
    // The annotation manager is the exception to the snapshot's independence: both refer to the
    // same object.
    EXPECT_EQ(&frontend.updates.back()->annotationManager, &first->annotationManager);
    EXPECT_EQ(frontend.updates.back()->prefetchZoomDelta, 4);
}

TEST_F(MapTest, StyleCameraAppliesOnlyUntilTheOwnerMoves) {
    {
        // The scope ends this map before the second one is made on the same frontend.
        auto map = makeMap(MapMode::Continuous);
        map->getStyle().loadJSON(redStyle);
        EXPECT_NEAR(map->getZoom(), 6, 1e-9);
        EXPECT_NEAR(map->getLatLng().latitude(), 50, 1e-6);
        EXPECT_NEAR(map->getBearing(), 90, 1e-6);
    }
    auto map = makeMap(MapMode::Continuous);
    // Moving before the load is what counts: the style's zoom 6 and longitude 10 are then ignored.
    map->setLatLngZoom(LatLng(-10, 20), 3);
    map->getStyle().loadJSON(redStyle);
    EXPECT_NEAR(map->getZoom(), 3, 1e-9);
    EXPECT_NEAR(map->getLatLng().longitude(), 20, 1e-6);
}

// A style that fails to load after one that loaded: the observer hears
// of it once, the old layers and annotations stay, and still images keep
// coming from them.
TEST_F(MapTest, FailedStyleKeepsThePreviousOne) {
    auto map = makeMap(MapMode::Still);
    map->getStyle().loadJSON(redStyle);
    const AnnotationID id = map->addAnnotation(SymbolAnnotation{{1, 1}, ""});
    // Drops the notices of the first load, so the log below holds only those of the failing one.
    observer.take();

    map->getStyle().loadURL("https://styles.example/missing.json");
    Response failure;
    failure.error = std::make_unique<Response::Error>(Response::Error::Reason::NotFound, "HTTP status code 404");
    ASSERT_TRUE(fileSource.respond("https://styles.example/missing.json", failure));
    const auto log = observer.take();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "loading");
    EXPECT_EQ(log[1], "failed:loading style failed: HTTP status code 404");

    const auto snapshot = frontend.updates.back();
    EXPECT_TRUE(snapshot->styleLoaded);
    bool hasBackground = false, hasPoints = false;
    for (const auto& layer : *snapshot->layers) {
        hasBackground = hasBackground || layer->id == "bg";
        hasPoints = hasPoints || layer->id == AnnotationManager::PointLayerID;
    }
    EXPECT_TRUE(hasBackground);
    EXPECT_TRUE(hasPoints);
    // Tile 0/0/0 covers the whole world, so it must hold the point at 1, 1.
    EXPECT_TRUE(snapshot->annotationManager.getTileData({0, 0, 0}));

    std::vector<std::string> answers;
    map->renderStill([&](std::exception_ptr e) { answers.push_back(e ? style::errorMessage(e) : "ok"); });
    frontend.observer->onDidFinishRenderingFrame(true, false);
    EXPECT_EQ(answers, std::vector<std::string>{"ok"});
    map->removeAnnotation(id);

    // Without any style that loaded, the failure is what a still image gets.
    auto fresh = makeMap(MapMode::Still);
    fresh->getStyle().loadURL("https://styles.example/other.json");
    ASSERT_TRUE(fileSource.respond("https://styles.example/other.json", failure));
    answers.clear();
    // No frame is reported after this, so the error has to arrive within the call.
    fresh->renderStill([&](std::exception_ptr e) { answers.push_back(e ? style::errorMessage(e) : "ok"); });
    EXPECT_EQ(answers, std::vector<std::string>{"loading style failed: HTTP status code 404"});
}

TEST_F(MapTest, CameraFitsAndProjections) {
    auto map = makeMap(MapMode::Continuous);
    // No points give no camera: the centre stays unset.
    EXPECT_FALSE(map->cameraForLatLngs({}, EdgeInsets{}).center);
    const auto one = map->cameraForLatLngs({LatLng(10, 20)}, EdgeInsets{});
    ASSERT_TRUE(one.center && one.zoom);
    EXPECT_NEAR(one.center->latitude(), 10, 1e-6);
    // A single point has no extent and fits at any zoom, so the result is the map's maximum.
    EXPECT_DOUBLE_EQ(*one.zoom, map->getMaxZoom());

    map->setLatLngZoom(LatLng(0, -179), 4);
    const ScreenCoordinate p = map->pixelForLatLng(LatLng(0, 179));
    // Two degrees west of the centre, not across the world.
    EXPECT_NEAR(p.x, 128 - 2.0 / 360 * 512 * 16, 0.5);

    map->setMinZoom(6);
    // The zoom was 4, so raising the minimum also moves the current zoom up.
    EXPECT_NEAR(map->getZoom(), 6, 1e-9);
    // The point is given as longitude, latitude, so 99 is a latitude beyond 90. The point added
    // first is valid, and the update is what throws.
    EXPECT_THROW(map->updateAnnotation(map->addAnnotation(SymbolAnnotation{{1, 1}, ""}), SymbolAnnotation{{1, 99}, ""}),
                 std::domain_error);
}

TEST(SharedThreadPool, OnePoolWhileHeldAndANewOneAfter) {
    auto first = sharedThreadPool();
    auto second = sharedThreadPool();
    EXPECT_EQ(first, second);
    // A weak pointer watches the pool without keeping it alive. Comparing addresses would not do,
    // since a new pool may be placed where the old one was.
    std::weak_ptr<ThreadPool> weak = first;
    first.reset();
    second.reset();
    EXPECT_TRUE(weak.expired());
    auto third = sharedThreadPool();
    ASSERT_TRUE(third);
    EXPECT_TRUE(weak.expired());
}

namespace {

// A sprite index of two images drawn for `ratio`, and its sheet.
std::string spriteIndex(int ratio) {
    // The side grows with the ratio, so the logical size stays 2 x 2: ratio 2 gives 4 pixels at
    // pixelRatio 2. Both images use the same corner of the sheet.
    const std::string r = std::to_string(ratio), side = std::to_string(2 * ratio);
    return R"({"anchor": {"x": 0, "y": 0, "width": )" + side + R"(, "height": )" + side + R"(, "pixelRatio": )" + r +
           R"(}, "buoy": {"x": 0, "y": 0, "width": )" + side + R"(, "height": )" + side + R"(, "pixelRatio": )" + r +
           "}}";
}
std::string spriteSheet(int ratio) {
    PremultipliedImage sheet(Size(uint32_t(4 * ratio), uint32_t(4 * ratio)));
    // Every byte is 200, alpha included, so no colour exceeds its alpha, as premultiplied pixels
    // require.
    std::fill(sheet.data.get(), sheet.data.get() + sheet.bytes(), uint8_t(200));
    return encodePNG(sheet);
}

} // namespace

// A map moved to a display of another ratio: its snapshots carry the new
// ratio, the sprite is fetched again at it and replaces the sprite's own
// images, while an image the program put in a sprite image's place and one
// of its own stay; a sheet that cannot be had leaves the earlier images.
TEST(MapPixelRatio, ANewRatioFetchesTheSpriteAgainAndKeepsTheProgramsImages) {
    // Declared first, so the loop outlives the pool and the map.
    util::RunLoop loop;
    ThreadPool pool{1};
    test::FakeFileSource fileSource;
    RecordingFrontend frontend;
    RecordingObserver observer;
    Map map(frontend, observer, Size{256, 256}, 1.0f, fileSource, pool, MapMode::Continuous);
    style::Style::Impl& style = *map.getStyle().impl;
    map.getStyle().loadJSON(R"({"version": 8, "sprite": "sprites/chart", "sources": {}, "layers": []})");
    ASSERT_TRUE(fileSource.respond("sprites/chart.json", test::dataResponse(spriteIndex(1))));
    ASSERT_TRUE(fileSource.respond("sprites/chart.png", test::dataResponse(spriteSheet(1))));
    // The images come in some time after both answers are given, so they have to be waited for.
    ASSERT_TRUE(qovtest::waitFor([&] { return style.getImage("anchor") != nullptr; }));
    const auto ratioOf = [&](const char* id) {
        // A missing image gives 0, which no image here has, so a lost image fails the comparison
        // instead of dereferencing null.
        return style.getImage(id) ? style.getImage(id)->getPixelRatio() : 0.0f;
    };
    // 1.5 is the ratio of neither sheet, so it shows if a sprite has overwritten this image.
    map.getStyle().addImage(std::make_unique<style::Image>("buoy", PremultipliedImage(Size(3, 3)), 1.5f));
    map.getStyle().addImage(std::make_unique<style::Image>("mine", PremultipliedImage(Size(3, 3)), 1.0f));

    map.setPixelRatio(2.0f);
    EXPECT_FLOAT_EQ(map.getPixelRatio(), 2.0f);
    EXPECT_FLOAT_EQ(frontend.updates.back()->pixelRatio, 2.0f) << "the next frame is drawn at the new ratio";
    EXPECT_TRUE(style.isLoaded()) << "the earlier images are drawn meanwhile";
    ASSERT_TRUE(fileSource.respond("sprites/chart@2x.json", test::dataResponse(spriteIndex(2))));
    ASSERT_TRUE(fileSource.respond("sprites/chart@2x.png", test::dataResponse(spriteSheet(2))));
    // The new "anchor" shows that the second sprite has been applied. Only then do the checks on
    // the two program images below mean anything.
    ASSERT_TRUE(qovtest::waitFor([&] { return ratioOf("anchor") == 2.0f; }));
    EXPECT_FLOAT_EQ(ratioOf("buoy"), 1.5f) << "the program's image in a sprite image's place";
    EXPECT_FLOAT_EQ(ratioOf("mine"), 1.0f);

    // Back at 1 the sheet is not found: the images drawn for 2 stay.
    map.setPixelRatio(1.0f);
    // The index is answered and only the sheet fails, so half a sprite must not replace anything.
    ASSERT_TRUE(fileSource.respond("sprites/chart.json", test::dataResponse(spriteIndex(1))));
    Response missing;
    missing.error = std::make_unique<Response::Error>(Response::Error::Reason::NotFound, "gone");
    ASSERT_TRUE(fileSource.respond("sprites/chart.png", missing));
    EXPECT_FLOAT_EQ(ratioOf("anchor"), 2.0f);
    EXPECT_TRUE(style.isLoaded());

    // Anything but a finite ratio above 0 is refused and changes nothing.
    for (float bad : {0.0f, -1.0f, std::nanf(""), float(INFINITY)}) {
        // NaN compares false with every number, so a check for "0 or less" alone would let it
        // through.
        EXPECT_THROW(map.setPixelRatio(bad), std::invalid_argument) << bad;
        // Still the 1 set by the last accepted change.
        EXPECT_FLOAT_EQ(map.getPixelRatio(), 1.0f);
    }
}
