// Still images through the whole map on Mesa's software renderer: size and
// pixels of a drawn style, a style that fails after one that loaded, and
// the bounded wait when no image can come; and the frames' reports of a
// map moved to a display of another ratio.

#include "engine/container/style_impl.hpp"
#include "engine/map/headless_map_frontend.hpp"
#include "engine/map/map.hpp"
#include "engine/util/scheduler.hpp"
#include "engine/util/thread_pool.hpp"
#include "tests/support/fake_file_source.hpp"
#include "tests/engine/parser/test_support.hpp"
#include "tests/support/headless_view.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/png_dump.hpp"

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <memory>

using namespace navgl;

namespace {

struct NullScheduler : Scheduler {
    void schedule(std::weak_ptr<Mailbox>) override {}
};

std::string backgroundStyle(const char* colour) {
    return std::string(R"({"version": 8, "sources": {}, "layers": [{"id": "bg", "type": "background",
        "paint": {"background-color": ")") + colour + R"("}}]})";
}

class StillImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qovtest::widgetApp(); }
    void save(const PremultipliedImage& image, const std::string& name) {
        EXPECT_TRUE(qovtest::writePng(qovtest::outputPath(name), int(image.size.width), int(image.size.height),
                                      image.data.get()));
    }
    NullScheduler scheduler;
    test::FakeFileSource fileSource;
};

} // namespace

TEST_F(StillImageTest, DrawsTheStyleAtTheFrontendsPixelSize) {
    struct Case {
        Size size;
        float ratio;
    };
    for (const Case& c : {Case{{200, 120}, 1.0f}, Case{{64, 64}, 2.0f}}) {
        HeadlessMapFrontend frontend(c.size, c.ratio);
        Map map(frontend, MapObserver::nullObserver(), c.size, c.ratio, fileSource, scheduler, MapMode::Still);
        map.getStyle().loadJSON(backgroundStyle("#2060c0"));
        const PremultipliedImage image = frontend.renderStill(map);
        ASSERT_EQ(image.size.width, uint32_t(c.size.width * c.ratio));
        ASSERT_EQ(image.size.height, uint32_t(c.size.height * c.ratio));
        for (const auto& p : {std::pair<uint32_t, uint32_t>{0, 0}, {image.size.width - 1, image.size.height - 1},
                              {image.size.width / 2, image.size.height / 3}}) {
            EXPECT_TRUE(qovtest::near(qovtest::pixel(image, p.first, p.second), qovtest::Rgba{32, 96, 192, 255}, 2))
                << qovtest::pixel(image, p.first, p.second);
        }
        save(image, "map-still-" + std::to_string(c.size.width) + ".png");
    }
}

// A style URL that cannot be loaded after a style that did: the map keeps
// drawing the previous style, and the observer hears of the failure once.
TEST_F(StillImageTest, BadStyleUrlKeepsThePreviousStyle) {
    struct Failures : MapObserver {
        void onDidFailLoadingMap(std::exception_ptr) override { ++count; }
        int count = 0;
    } observer;
    HeadlessMapFrontend frontend({96, 96}, 1.0f);
    Map map(frontend, observer, {96, 96}, 1.0f, fileSource, scheduler, MapMode::Still);
    map.getStyle().loadJSON(backgroundStyle("#ff0000"));
    EXPECT_EQ(qovtest::pixel(frontend.renderStill(map), 48, 48), (qovtest::Rgba{255, 0, 0, 255}));

    map.getStyle().loadURL("https://styles.example/nowhere.json");
    Response failure;
    failure.error = std::make_unique<Response::Error>(Response::Error::Reason::Connection, "offline");
    ASSERT_TRUE(fileSource.respond("https://styles.example/nowhere.json", failure));
    EXPECT_EQ(observer.count, 1);
    const PremultipliedImage image = frontend.renderStill(map);
    EXPECT_EQ(qovtest::pixel(image, 48, 48), (qovtest::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(observer.count, 1);
    save(image, "map-still-after-bad-style.png");
}

TEST_F(StillImageTest, WaitsNoLongerThanItsLimit) {
    HeadlessMapFrontend frontend({32, 32}, 1.0f, nullptr, std::chrono::milliseconds(200));
    EXPECT_EQ(HeadlessMapFrontend::defaultStillImageTimeout, std::chrono::milliseconds(30000));
    Map map(frontend, MapObserver::nullObserver(), {32, 32}, 1.0f, fileSource, scheduler, MapMode::Still);
    // The style never answers.
    map.getStyle().loadURL("https://styles.example/slow.json");
    // The time-out that ended the wait is this frontend's, not the default.
    try {
        frontend.renderStill(map);
        ADD_FAILURE() << "a still image of a style that never answers";
    } catch (const StillImageTimeout& e) {
        EXPECT_STREQ(e.what(), "no still image after 200 ms");
    }

    // A style that failed outright is reported at once.
    map.getStyle().loadURL("https://styles.example/broken.json");
    Response failure;
    failure.error = std::make_unique<Response::Error>(Response::Error::Reason::NotFound, "HTTP status code 404");
    ASSERT_TRUE(fileSource.respond("https://styles.example/broken.json", failure));
    try {
        frontend.renderStill(map);
        FAIL();
    } catch (const StillImageTimeout&) {
        FAIL() << "timed out";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "loading style failed: HTTP status code 404");
    }
}

// Shape annotations drawn through the annotation source and its tiles; an
// update repaints them, a removal takes them off the image.
TEST_F(StillImageTest, AnnotationsAreDrawnUpdatedAndRemoved) {
    HeadlessMapFrontend frontend({256, 256}, 1.0f);
    Map map(frontend, MapObserver::nullObserver(), {256, 256}, 1.0f, fileSource, scheduler, MapMode::Still);
    map.getStyle().loadJSON(backgroundStyle("#ffffff"));
    map.setLatLngZoom(LatLng(0, 0), 1);

    FillAnnotation fill;
    fill.geometry = geometry::polygon<double>{{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}};
    fill.color = Color(0, 0, 1, 1);
    const AnnotationID square = map.addAnnotation(fill);
    FillAnnotation band;
    band.geometry = geometry::polygon<double>{{{-60, 22}, {60, 22}, {60, 28}, {-60, 28}}};
    band.color = Color(1, 0, 0, 1);
    const AnnotationID stroke = map.addAnnotation(band);
    // A thick line along the equator, west of the square.
    LineAnnotation equator;
    equator.geometry = geometry::line_string<double>{{-44, 0}, {-24, 0}};
    equator.width = 8.0f;
    equator.color = Color(1, 0, 1, 1);
    const AnnotationID line = map.addAnnotation(equator);

    const ScreenCoordinate onLine = map.pixelForLatLng(LatLng(25, 0));
    const ScreenCoordinate inSquare = map.pixelForLatLng(LatLng(5, 5));
    const ScreenCoordinate outside = map.pixelForLatLng(LatLng(-30, 35));
    const ScreenCoordinate onEquator = map.pixelForLatLng(LatLng(0, -34));
    const ScreenCoordinate besideEquator = map.pixelForLatLng(LatLng(-8, -34));
    for (const auto& p : {onLine, inSquare, outside, onEquator, besideEquator}) {
        ASSERT_TRUE(p.x >= 0 && p.x < 256 && p.y >= 0 && p.y < 256) << p.x << "," << p.y;
    }
    auto at = [](const PremultipliedImage& image, const ScreenCoordinate& p) {
        return qovtest::pixel(image, uint32_t(p.x), uint32_t(p.y));
    };

    PremultipliedImage image = frontend.renderStill(map);
    save(image, "map-annotations.png");
    EXPECT_EQ(at(image, inSquare), (qovtest::Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(image, onLine), (qovtest::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(image, outside), (qovtest::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(image, onEquator), (qovtest::Rgba{255, 0, 255, 255}));
    EXPECT_EQ(at(image, besideEquator), (qovtest::Rgba{255, 255, 255, 255}));

    fill.color = Color(0, 1, 0, 1);
    map.updateAnnotation(square, fill);
    image = frontend.renderStill(map);
    save(image, "map-annotations-updated.png");
    EXPECT_EQ(at(image, inSquare), (qovtest::Rgba{0, 255, 0, 255}));

    map.removeAnnotation(stroke);
    map.removeAnnotation(line);
    image = frontend.renderStill(map);
    save(image, "map-annotations-removed.png");
    EXPECT_EQ(at(image, onLine), (qovtest::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(image, onEquator), (qovtest::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(image, inSquare), (qovtest::Rgba{0, 255, 0, 255}));
}

// A point annotation is drawn as its image, centred on its coordinate, by the
// annotation source's symbol layer; points move with an update, go with a
// removal, and an update with a coordinate that is no coordinate keeps the
// point where it was.
TEST_F(StillImageTest, PointAnnotationShowsItsImageAtItsCoordinate) {
    // Symbol layers are laid out only by a frontend that can answer glyphs;
    // an icon without text asks for none, so nothing waits on the fake.
    HeadlessMapFrontend frontend({256, 256}, 1.0f, &fileSource);
    Map map(frontend, MapObserver::nullObserver(), {256, 256}, 1.0f, fileSource, scheduler, MapMode::Still);
    map.getStyle().loadJSON(R"({"version": 8, "glyphs": "https://glyphs.example/{fontstack}/{range}.pbf",
        "sources": {}, "layers": [{"id": "bg", "type": "background", "paint": {"background-color": "#ffffff"}}]})");
    map.setLatLngZoom(LatLng(0, 0), 0);

    // A 16 x 16 marker: orange with a blue 4 x 4 centre, so that both the
    // image's extent and its placement on the point show.
    PremultipliedImage marker({16, 16});
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const bool centre = x >= 6 && x < 10 && y >= 6 && y < 10;
            uint8_t* p = marker.data.get() + 4 * (y * 16 + x);
            p[0] = centre ? 0 : 255;
            p[1] = centre ? 0 : 128;
            p[2] = centre ? 255 : 0;
            p[3] = 255;
        }
    }
    map.addAnnotationImage(std::make_unique<style::Image>("marker", std::move(marker), 1.0f));
    const LatLng first(20, -40);
    const AnnotationID id = map.addAnnotation(SymbolAnnotation{{first.longitude(), first.latitude()}, "marker"});

    auto at = [](const PremultipliedImage& image, const ScreenCoordinate& p, double dx = 0, double dy = 0) {
        return qovtest::pixel(image, uint32_t(std::lround(p.x + dx)), uint32_t(std::lround(p.y + dy)));
    };
    const qovtest::Rgba orange{255, 128, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    auto expectMarkerAt = [&](const PremultipliedImage& image, const LatLng& where) {
        const ScreenCoordinate p = map.pixelForLatLng(where);
        ASSERT_TRUE(p.x > 16 && p.x < 240 && p.y > 16 && p.y < 240) << p.x << "," << p.y;
        EXPECT_TRUE(qovtest::near(at(image, p), blue, 8)) << at(image, p);
        for (const auto& d : {std::pair<int, int>{-5, 0}, {5, 0}, {0, -5}, {0, 5}, {-6, -6}, {6, 6}}) {
            EXPECT_TRUE(qovtest::near(at(image, p, d.first, d.second), orange, 8))
                << "offset " << d.first << "," << d.second << ": " << at(image, p, d.first, d.second);
        }
        for (const auto& d : {std::pair<int, int>{-11, 0}, {11, 0}, {0, -11}, {0, 11}}) {
            EXPECT_EQ(at(image, p, d.first, d.second), white) << "offset " << d.first << "," << d.second;
        }
    };

    PremultipliedImage image = frontend.renderStill(map);
    save(image, "map-point-annotation.png");
    expectMarkerAt(image, first);
    const ScreenCoordinate onMarker = map.pixelForLatLng(first);
    MapRenderer& renderer = frontend.getMapRenderer();
    EXPECT_EQ(renderer.queryPointAnnotations({{onMarker.x - 4, onMarker.y - 4}, {onMarker.x + 4, onMarker.y + 4}}),
              AnnotationIDs{id});
    EXPECT_EQ(renderer.queryPointAnnotations({{onMarker.x + 40, onMarker.y + 40}, {onMarker.x + 60, onMarker.y + 60}}),
              AnnotationIDs{});

    const LatLng second(-30, 50);
    map.updateAnnotation(id, SymbolAnnotation{{second.longitude(), second.latitude()}, "marker"});
    image = frontend.renderStill(map);
    save(image, "map-point-annotation-moved.png");
    expectMarkerAt(image, second);
    EXPECT_EQ(at(image, map.pixelForLatLng(first)), white);

    EXPECT_ANY_THROW(map.updateAnnotation(id, SymbolAnnotation{{50, 95}, "marker"}));
    image = frontend.renderStill(map);
    expectMarkerAt(image, second);

    map.removeAnnotation(id);
    image = frontend.renderStill(map);
    save(image, "map-point-annotation-removed.png");
    EXPECT_EQ(at(image, map.pixelForLatLng(second)), white);
}

// What the renderer answers about the last frame drawn: the rendered features
// under a point, a line and a box, the shape annotations in a box (each id
// once, ascending, though a band lies in two tiles), the features a source
// has loaded, its debug dump, and a memory release that asks for a frame.
TEST_F(StillImageTest, RendererAnswersQueriesOnTheLastFrame) {
    HeadlessMapFrontend frontend({256, 256}, 1.0f);
    Map map(frontend, MapObserver::nullObserver(), {256, 256}, 1.0f, fileSource, scheduler, MapMode::Still);
    map.getStyle().loadJSON(R"({"version": 8, "sources": {"sea": {"type": "geojson", "data":
        {"type": "Feature", "properties": {"name": "bay"}, "geometry": {"type": "Polygon",
         "coordinates": [[[-40, -38], [-25, -38], [-25, -25], [-40, -25], [-40, -38]]]}}}},
        "layers": [{"id": "bg", "type": "background", "paint": {"background-color": "#ffffff"}},
                   {"id": "sea-fill", "type": "fill", "source": "sea", "paint": {"fill-color": "#00ff00"}}]})");
    map.setLatLngZoom(LatLng(0, 0), 1);

    FillAnnotation square;
    square.geometry = geometry::polygon<double>{{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}};
    square.color = Color(0, 0, 1, 1);
    const AnnotationID squareId = map.addAnnotation(square);
    FillAnnotation band;
    band.geometry = geometry::polygon<double>{{{-60, 22}, {60, 22}, {60, 28}, {-60, 28}}};
    band.color = Color(1, 0, 0, 1);
    const AnnotationID bandId = map.addAnnotation(band);

    const PremultipliedImage image = frontend.renderStill(map);
    save(image, "map-renderer-queries.png");
    MapRenderer& renderer = frontend.getMapRenderer();
    const ScreenCoordinate inSea = map.pixelForLatLng(LatLng(-32, -32));
    const ScreenCoordinate inSquare = map.pixelForLatLng(LatLng(5, 5));
    const ScreenCoordinate empty = map.pixelForLatLng(LatLng(-32, 30));
    for (const auto& p : {inSea, inSquare, empty}) {
        ASSERT_TRUE(p.x >= 8 && p.x < 248 && p.y >= 8 && p.y < 248) << p.x << "," << p.y;
    }
    ASSERT_EQ(qovtest::pixel(image, uint32_t(inSea.x), uint32_t(inSea.y)), (qovtest::Rgba{0, 255, 0, 255}));
    ASSERT_EQ(qovtest::pixel(image, uint32_t(inSquare.x), uint32_t(inSquare.y)), (qovtest::Rgba{0, 0, 255, 255}));
    auto around = [](const ScreenCoordinate& p, double r) { return ScreenBox{{p.x - r, p.y - r}, {p.x + r, p.y + r}}; };

    RenderedQueryOptions seaOnly;
    seaOnly.layerIDs = std::vector<std::string>{"sea-fill"};
    struct Case {
        const char* what;
        std::vector<Feature> found;
        bool hit;
    } cases[] = {
        {"point in the sea", renderer.queryRenderedFeatures(inSea, seaOnly), true},
        {"point on empty paper", renderer.queryRenderedFeatures(empty, seaOnly), false},
        {"line from paper into the sea",
         renderer.queryRenderedFeatures(std::vector<ScreenCoordinate>{empty, inSea}, seaOnly), true},
        {"line on paper only",
         renderer.queryRenderedFeatures(std::vector<ScreenCoordinate>{empty, {empty.x + 5, empty.y}}, seaOnly), false},
        {"box around the sea point", renderer.queryRenderedFeatures(around(inSea, 3), seaOnly), true},
        {"box on the square, sea layer only", renderer.queryRenderedFeatures(around(inSquare, 3), seaOnly), false},
        {"empty line string", renderer.queryRenderedFeatures(std::vector<ScreenCoordinate>{}, seaOnly), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!c.found.empty(), c.hit) << c.what;
        for (const Feature& f : c.found) EXPECT_EQ(f.properties.at("name"), Value(std::string("bay"))) << c.what;
    }

    EXPECT_EQ(renderer.queryShapeAnnotations(ScreenBox{{0, 0}, {256, 256}}), (AnnotationIDs{squareId, bandId}));
    EXPECT_EQ(renderer.queryShapeAnnotations(around(inSquare, 3)), AnnotationIDs{squareId});
    EXPECT_EQ(renderer.queryShapeAnnotations(around(empty, 3)), AnnotationIDs{});
    EXPECT_EQ(renderer.queryPointAnnotations(ScreenBox{{0, 0}, {256, 256}}), AnnotationIDs{});
    // Without a layer list every layer answers, the top one first.
    const std::vector<Feature> all = renderer.queryRenderedFeatures(ScreenBox{{0, 0}, {256, 256}});
    ASSERT_FALSE(all.empty());
    EXPECT_FALSE(all.front().properties.count("name")) << "annotations lie above the sea";
    EXPECT_EQ(all.back().properties.at("name"), Value(std::string("bay")));

    const std::vector<Feature> loaded = renderer.querySourceFeatures("sea");
    ASSERT_FALSE(loaded.empty());
    for (const Feature& f : loaded) EXPECT_EQ(f.properties.at("name"), Value(std::string("bay")));
    EXPECT_TRUE(renderer.querySourceFeatures("no-such-source").empty());

    {
        test::LogCapture log;
        renderer.dumpDebugLogs();
        const std::vector<std::string> lines = log.messages(EventSeverity::Info, Event::General);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "ImageManager::loaded: 1"), lines.end());
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("Tile::id: ", 0) == 0; }));
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Tile::renderable: yes"), lines.end());
    }

    struct Invalidations : RendererObserver {
        int count = 0;
        void onInvalidate() override { ++count; }
    } invalidations;
    renderer.setObserver(&invalidations);
    frontend.reduceMemoryUse();
    EXPECT_EQ(invalidations.count, 1);
    EXPECT_EQ(renderer.querySourceFeatures("sea").size(), loaded.size()) << "tiles in use stay";
    renderer.setObserver(nullptr);
}

namespace {

// Answers every request twice, a little later, with the same failure (a
// resource whose retries fail as well).
class FailingFileSource : public FileSource {
public:
    std::unique_ptr<AsyncRequest> request(const Resource& resource, Callback callback) override {
        urls.push_back(resource.url);
        auto alive = std::make_shared<bool>(true);
        for (int i = 0; i < 2; ++i) {
            QTimer::singleShot(1, [alive, callback, fired = fired] {
                ++*fired;
                if (!*alive) return;
                Response failure;
                failure.error = std::make_unique<Response::Error>(Response::Error::Reason::Server, "HTTP status code 500");
                callback(failure);
            });
        }
        struct Handle : AsyncRequest {
            explicit Handle(std::shared_ptr<bool> a) : alive(std::move(a)) {}
            ~Handle() override { *alive = false; }
            std::shared_ptr<bool> alive;
        };
        return std::make_unique<Handle>(alive);
    }
    std::vector<std::string> urls;
    // Answers given (or dropped for a cancelled request) so far.
    std::shared_ptr<int> fired = std::make_shared<int>(0);
};

} // namespace

// A glyph range or a tile that cannot be loaded is logged once, however often
// it fails, and fails the still image with its error.
TEST_F(StillImageTest, FailedGlyphRangesAndTilesAreLoggedAndReportedOnce) {
    struct Case {
        const char* name;
        std::string style;
        std::string logged;
    };
    const std::string point = R"({"type": "geojson", "data": {"type": "Feature", "properties": {},
        "geometry": {"type": "Point", "coordinates": [0, 0]}}})";
    const Case cases[] = {
        {"glyph range",
         R"({"version": 8, "glyphs": "https://glyphs.example/{fontstack}/{range}.pbf",
            "sources": {"p": )" + point + R"(}, "layers": [{"id": "label", "type": "symbol", "source": "p",
            "layout": {"text-field": "Harbour", "text-font": ["Sans Regular", "Sans Bold"]}}]})",
         "Failed to load glyph range 0-255 for font stack Sans Regular,Sans Bold: HTTP status code 500"},
        {"tile",
         R"({"version": 8, "sources": {"v": {"type": "vector", "tiles": ["https://tiles.example/{z}/{x}/{y}.pbf"],
            "minzoom": 0, "maxzoom": 0}}, "layers": [{"id": "area", "type": "fill", "source": "v",
            "source-layer": "land"}]})",
         "Failed to load tile 0/0/0=>0 for source v: HTTP status code 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qovtest::LogCapture log;
        FailingFileSource failing;
        HeadlessMapFrontend frontend({64, 64}, 1.0f, &failing, std::chrono::milliseconds(3000));
        Map map(frontend, MapObserver::nullObserver(), {64, 64}, 1.0f, failing, scheduler, MapMode::Still);
        map.getStyle().loadJSON(c.style);
        map.setLatLngZoom(LatLng(0, 0), 0);
        try {
            frontend.renderStill(map);
            ADD_FAILURE() << "the still image did not fail";
        } catch (const StillImageTimeout&) {
            ADD_FAILURE() << "timed out; requested: " << ::testing::PrintToString(failing.urls);
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "HTTP status code 500");
        }
        // Let the repeated answer arrive too.
        EXPECT_TRUE(qovtest::waitFor([&] { return *failing.fired == int(2 * failing.urls.size()); }));
        EXPECT_EQ(log.count(c.logged), 1u) << ::testing::PrintToString(log.messages());
    }
}

// A style loaded again (another style, or the same one reloaded), its sprite
// asked for anew: until the sprite is in, the renderer's images count as not
// loaded, so the tiles laid out for the new style's layers wait for its
// icons instead of being laid out without them for good (they stayed
// missing until the tiles were laid out again). Once the sprite is in, the
// icon shows as after the first load.
TEST_F(StillImageTest, AStyleLoadedAgainLaysItsIconsOutOnceItsSpriteIsIn) {
    // The sprite is read on a worker.
    ThreadPool pool{1};
    HeadlessMapFrontend frontend({64, 64}, 1.0f, &fileSource);
    Map map(frontend, MapObserver::nullObserver(), {64, 64}, 1.0f, fileSource, pool, MapMode::Still);
    const std::string style = R"({"version": 8, "sprite": "sprites/chart",
        "sources": {"p": {"type": "geojson", "data": {"type": "Feature", "properties": {},
            "geometry": {"type": "Point", "coordinates": [0, 0]}}}},
        "layers": [{"id": "bg", "type": "background", "paint": {"background-color": "#ffffff"}},
                   {"id": "mark", "type": "symbol", "source": "p",
                    "layout": {"icon-image": "buoy", "icon-allow-overlap": true}}]})";
    // An 8 x 8 blue buoy.
    PremultipliedImage sheet({8, 8});
    for (uint32_t i = 0; i < 64; ++i) {
        uint8_t* p = sheet.data.get() + 4 * i;
        p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
    }
    const std::string sheetBytes = encodePNG(sheet);
    const std::string index = R"({"buoy": {"x": 0, "y": 0, "width": 8, "height": 8, "pixelRatio": 1}})";
    const qovtest::Rgba blue{0, 0, 255, 255};
    map.setLatLngZoom(LatLng(0, 0), 0);
    for (const char* load : {"first", "again"}) {
        SCOPED_TRACE(load);
        map.getStyle().loadJSON(style);
        if (std::string(load) == "again") {
            // A frame of the new style's layers before its sprite is in.
            frontend.renderFrame();
            qovtest::LogCapture log;
            frontend.getMapRenderer().dumpDebugLogs();
            EXPECT_EQ(log.count("ImageManager::loaded: 0"), 1u) << ::testing::PrintToString(log.messages());
        }
        ASSERT_TRUE(fileSource.respond("sprites/chart.json", test::dataResponse(index)));
        ASSERT_TRUE(fileSource.respond("sprites/chart.png", test::dataResponse(sheetBytes)));
        const PremultipliedImage image = frontend.renderStill(map);
        save(image, std::string("map-icon-style-loaded-") + load + ".png");
        EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 32, 32), blue, 8)) << qovtest::pixel(image, 32, 32);
    }
}

namespace {

// A sprite of one image, "buoy": a blue square of 8 x 8 logical pixels
// drawn for `ratio`, as its index and its sheet.
std::string buoySpriteIndex(int ratio) {
    const std::string side = std::to_string(8 * ratio);
    return R"({"buoy": {"x": 0, "y": 0, "width": )" + side + R"(, "height": )" + side + R"(, "pixelRatio": )" +
           std::to_string(ratio) + "}}";
}
std::string buoySpriteSheet(int ratio) {
    PremultipliedImage sheet({uint32_t(8 * ratio), uint32_t(8 * ratio)});
    for (uint32_t i = 0; i < sheet.size.width * sheet.size.height; ++i) {
        uint8_t* p = sheet.data.get() + 4 * i;
        p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
    }
    return encodePNG(sheet);
}

} // namespace

// A map moved to a display of another ratio draws the earlier sprite's
// images until the sprite of the new ratio is in. No frame before then is
// reported fully rendered, not even once every tile is laid out again at
// the new ratio (the sprite's arrival would take such a report back); once
// the sprite is in, the map is fully rendered at the new ratio.
TEST_F(StillImageTest, ANewRatioIsFullyRenderedOnlyOnceItsSpriteIsIn) {
    struct Frames : MapObserver {
        void onDidFinishRenderingFrame(RenderMode mode) override { ++(mode == RenderMode::Full ? full : partial); }
        int full = 0;
        int partial = 0;
    } frames;
    // The sprite is read and the tiles are laid out on a worker.
    ThreadPool pool{1};
    HeadlessMapFrontend frontend({64, 64}, 1.0f, &fileSource);
    Map map(frontend, frames, {64, 64}, 1.0f, fileSource, pool, MapMode::Continuous);
    map.getStyle().loadJSON(R"({"version": 8, "sprite": "sprites/chart",
        "sources": {"p": {"type": "geojson", "data": {"type": "Feature", "properties": {},
            "geometry": {"type": "Point", "coordinates": [0, 0]}}}},
        "layers": [{"id": "bg", "type": "background", "paint": {"background-color": "#ffffff"}},
                   {"id": "mark", "type": "symbol", "source": "p",
                    "layout": {"icon-image": "buoy", "icon-allow-overlap": true}}]})");
    map.setLatLngZoom(LatLng(0, 0), 0);
    const auto answerSprite = [&](const std::string& name, int ratio) {
        ASSERT_TRUE(fileSource.respond(name + ".json", test::dataResponse(buoySpriteIndex(ratio)))) << name;
        ASSERT_TRUE(fileSource.respond(name + ".png", test::dataResponse(buoySpriteSheet(ratio)))) << name;
    };
    const auto drawnUntilFullyRendered = [&] {
        return qovtest::waitFor([&] {
            frontend.renderFrame();
            return map.isFullyLoaded();
        });
    };
    // Every tile laid out, as the renderer's log says.
    const auto tilesLaidOut = [&] {
        qovtest::LogCapture log;
        frontend.getMapRenderer().dumpDebugLogs();
        return log.count("Tile::complete: yes") > 0 && log.count("Tile::complete: no") == 0;
    };
    answerSprite("sprites/chart", 1);
    ASSERT_TRUE(drawnUntilFullyRendered()) << "the map never loaded";

    struct Move {
        float ratio;
        const char* sprite; // as asked for at that ratio
        int sheetRatio;
    };
    for (const Move& move : {Move{2.0f, "sprites/chart@2x", 2}, Move{1.5f, "sprites/chart@2x", 2},
                             Move{1.0f, "sprites/chart", 1}}) {
        SCOPED_TRACE(move.ratio);
        map.setPixelRatio(move.ratio);
        EXPECT_FALSE(map.isFullyLoaded()) << "its last frame is one of the old ratio";
        frames = {};
        // Frames until the tiles are laid out again at the new ratio, and one after.
        ASSERT_TRUE(qovtest::waitFor([&] {
            frontend.renderFrame();
            return tilesLaidOut();
        }));
        frontend.renderFrame();
        EXPECT_EQ(frames.full, 0) << "fully rendered with the sprite of the new ratio still coming";
        EXPECT_GT(frames.partial, 0);
        EXPECT_FALSE(map.isFullyLoaded());
        answerSprite(move.sprite, move.sheetRatio);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(drawnUntilFullyRendered()) << "never fully rendered once the sprite was in";
        EXPECT_GT(frames.full, 0);
    }
}
