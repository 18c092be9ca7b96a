// Still images through the whole map on Mesa's software renderer: size and
// pixels of a drawn style, a style that fails after one that loaded, and
// the bounded wait when no image can come.

#include "engine/container/style_impl.hpp"
#include "engine/map/headless_map_frontend.hpp"
#include "engine/map/map.hpp"
#include "engine/util/scheduler.hpp"
#include "tests/engine/container/fake_file_source.hpp"
#include "tests/support/headless_view.hpp"
#include "tests/support/png_dump.hpp"

#include <gtest/gtest.h>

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
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(frontend.renderStill(map), StillImageTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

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
