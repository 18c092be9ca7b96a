// The Qt map object on an offscreen GL surface (Mesa's software renderer):
// its signals and change codes, the coalesced render request, camera round
// trips, style edits seen in a read-back of the framebuffer, attribution,
// the shared file source and the feature queries.

#include "engine/chart/nearby_feature.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_p.hpp"
#include "qtapi/qnav_map_renderer_frontend.hpp"
#include "qtapi/throttler.hpp"
#include "engine/map/map.hpp"
#include "engine/storage/default_file_source.hpp"
#include "tests/support/gl_test_context.hpp"
#include "tests/support/png_dump.hpp"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

constexpr int W = 128;
constexpr int H = 128;

struct Rgba {
    int r, g, b, a;
    friend bool operator==(const Rgba& x, const Rgba& y) {
        return std::abs(x.r - y.r) <= 2 && std::abs(x.g - y.g) <= 2 && std::abs(x.b - y.b) <= 2 &&
               std::abs(x.a - y.a) <= 2;
    }
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "rgba(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

template <class F>
void spinUntil(F done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}


std::string backgroundStyle(const char* colour) {
    return std::string(R"({"version": 8, "sources": {}, "layers": [{"id": "bg", "type": "background",
        "paint": {"background-color": ")") +
           colour + R"("}}]})";
}

// A map drawing into an FBO of W x H pixels on an offscreen context.
class QNavMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.error().empty()) << gl.error();
        ASSERT_TRUE(cache.isValid());
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo = std::make_unique<QOpenGLFramebufferObject>(W, H, format);
        settings.setCacheDatabasePath(cache.filePath("cache.sqlite"));
        settings.setAssetPath(QString(QOV_TEST_DATA_DIR));
        map = std::make_unique<QNavMap>(nullptr, settings, QSize(W, H), 1.0);
        map->resize(QSize(W, H), QSize(W, H));
        map->setFramebufferObject(fbo->handle());
        QObject::connect(map.get(), &QNavMap::mapChanged, [this](QNavMap::MapChange c) { changes.push_back(c); });
        QObject::connect(map.get(), &QNavMap::needsRendering, [this] { ++renderRequests; });
    }
    void TearDown() override {
        gl.context()->makeCurrent(gl.context()->surface());
        map.reset();
        fbo.reset();
    }

    // Draws one frame into the FBO.
    void renderOnce() {
        fbo->bind();
        map->render();
        fbo->release();
    }
    // Renders and runs the event loop until the map is fully loaded (or the
    // time is up), then returns the picture.
    QImage renderLoaded(int limitMs = 10000) {
        QElapsedTimer clock;
        clock.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            renderOnce();
        } while (!map->isFullyLoaded() && clock.elapsed() < limitMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        renderOnce();
        return fbo->toImage(false).convertToFormat(QImage::Format_RGBA8888);
    }
    static Rgba pixel(const QImage& image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return {c.red(), c.green(), c.blue(), c.alpha()};
    }
    void save(const QImage& image, const std::string& name) {
        EXPECT_TRUE(qovtest::writePng(qovtest::outputPath(name), image.width(), image.height(), image.constBits()));
    }

    qovtest::GlTestContext gl;
    QTemporaryDir cache;
    QNavMapSettings settings;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    std::unique_ptr<QNavMap> map;
    std::vector<QNavMap::MapChange> changes;
    int renderRequests = 0;
};

TEST_F(QNavMapTest, DrawsTheStylesBackground) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ff0000")));
    const QImage image = renderLoaded();
    save(image, "qnavmap_background.png");
    EXPECT_EQ(pixel(image, 10, 10), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(image, W - 5, H - 5), (Rgba{255, 0, 0, 255}));
}

// Codes of one style load, in the order the listeners get them. Only the
// landmarks are compared: camera and frame codes come in between.
TEST_F(QNavMapTest, StyleLoadReportsItsChangeCodesInOrder) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ff0000")));
    renderLoaded();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), QNavMap::MapChangeWillStartLoadingMap);
    std::vector<int> landmarks;
    for (QNavMap::MapChange c : changes) {
        EXPECT_NE(c, QNavMap::MapChangeWillStartRenderingMap) << "code 11 is never sent";
        if (c == 5 || c == 6 || c == 13 || c == 14) landmarks.push_back(int(c));
    }
    // Start of loading, style loaded, start of rendering (5 again), fully
    // rendered, loading finished.
    EXPECT_THAT(landmarks, ElementsAre(5, 14, 5, 13, 6));
    EXPECT_NE(std::find(changes.begin(), changes.end(), QNavMap::MapChangeDidFinishRenderingFrameFullyRendered),
              changes.end());
}

TEST_F(QNavMapTest, StyleUrlSendsCode15FirstAndAFailureAs7) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ff0000")));
    renderLoaded();
    changes.clear();
    map->setStyleUrl("asset://no/such/style.json", false);
    ASSERT_FALSE(changes.empty()) << "code 15 is sent directly, before the call returns";
    EXPECT_EQ(changes.front(), QNavMap::MapChangeWillChangeStyle);
    spinUntil([&] {
        return std::find(changes.begin(), changes.end(), QNavMap::MapChangeDidFailLoadingMap) != changes.end();
    });
    EXPECT_NE(std::find(changes.begin(), changes.end(), QNavMap::MapChangeDidFailLoadingMap), changes.end());
    EXPECT_EQ(std::count(changes.begin(), changes.end(), QNavMap::MapChangeDidFinishLoadingStyle), 0);
    // setStyleJson sends no 15.
    changes.clear();
    map->setStyleJson(QString::fromStdString(backgroundStyle("#00ff00")));
    spinUntil([&] { return !changes.empty(); }, 2000);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), QNavMap::MapChangeWillChangeStyle), 0);
}

TEST_F(QNavMapTest, RenderRequestsAreCoalescedUntilTheNextRender) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ff0000")));
    renderLoaded();
    spinUntil([] { return false; }, 50);
    renderRequests = 0;
    map->setZoom(2);
    map->setZoom(3);
    map->setBearing(10);
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(renderRequests, 1) << "three updates before a render: one request";
    renderOnce();
    map->setZoom(4);
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(renderRequests, 2) << "after the render the next update asks again";
    // The frame drawn is the newest snapshot.
    ASSERT_TRUE(map->privatePart()->frontend->snapshot());
    EXPECT_DOUBLE_EQ(map->privatePart()->frontend->snapshot()->transformState.getZoom(), 4.0);
}

TEST_F(QNavMapTest, CameraRoundTrips) {
    map->setCoordinateZoom({10.5, -20.25}, 6);
    EXPECT_NEAR(map->latitude(), 10.5, 1e-9);
    EXPECT_NEAR(map->longitude(), -20.25, 1e-9);
    EXPECT_DOUBLE_EQ(map->zoom(), 6);
    EXPECT_NEAR(map->scale(), 64, 1e-9);

    map->setLatitude(-30);
    map->setLongitude(40);
    EXPECT_NEAR(map->coordinate().first, -30, 1e-9);
    EXPECT_NEAR(map->coordinate().second, 40, 1e-9);

    map->setScale(8, QPointF(W / 2.0, H / 2.0));
    EXPECT_NEAR(map->zoom(), 3, 1e-9);
    map->scaleBy(2, QPointF(W / 2.0, H / 2.0));
    EXPECT_NEAR(map->zoom(), 4, 1e-9);

    map->setBearing(30);
    EXPECT_NEAR(map->bearing(), 30, 1e-9);
    map->setPitch(20);
    EXPECT_NEAR(map->pitch(), 20, 1e-9);

    // jumpTo with a bearing only leaves the rest.
    const auto before = map->coordinate();
    QNavMapCameraOptions options;
    options.bearing = 90.0;
    map->jumpTo(options);
    EXPECT_NEAR(map->bearing(), 90, 1e-9);
    EXPECT_NEAR(map->privatePart()->map->getTransformState().getAngle(), -M_PI / 2, 1e-6);
    EXPECT_NEAR(map->zoom(), 4, 1e-9);
    EXPECT_NEAR(map->pitch(), 20, 1e-9);
    EXPECT_NEAR(map->coordinate().first, before.first, 1e-6);
    EXPECT_NEAR(map->coordinate().second, before.second, 1e-6);

    map->setBearing(0);
    map->setPitch(0);
    const QPointF pixel = map->pixelForCoordinate({-30.1, 40.2});
    const QNav::Coordinate back = map->coordinateForPixel(pixel);
    EXPECT_NEAR(back.first, -30.1, 1e-6);
    EXPECT_NEAR(back.second, 40.2, 1e-6);
    const QPointF centre = map->pixelForCoordinate(map->coordinate());
    EXPECT_NEAR(centre.x(), W / 2.0, 1e-6);
    EXPECT_NEAR(centre.y(), H / 2.0, 1e-6);

    map->setMargins(QMargins(1, 2, 3, 4));
    EXPECT_EQ(map->margins(), QMargins(1, 2, 3, 4));

    map->setMinimumZoom(2);
    map->setMaximumZoom(12);
    EXPECT_DOUBLE_EQ(map->minimumZoom(), 2);
    EXPECT_DOUBLE_EQ(map->maximumZoom(), 12);
    map->setNorthOrientation(QNavMap::NorthRightwards);
    EXPECT_EQ(map->northOrientation(), QNavMap::NorthRightwards);

    // Properties reach the same getters and setters.
    EXPECT_TRUE(map->setProperty("zoom", 5.0));
    EXPECT_DOUBLE_EQ(map->property("zoom").toDouble(), 5.0);
    EXPECT_TRUE(map->setProperty("scale", 16.0));
    EXPECT_NEAR(map->zoom(), 4, 1e-9);
}

TEST_F(QNavMapTest, ProjectionHelpersAndInvalidCoordinates) {
    const auto meters = map->projectedMetersForCoordinate({45, 90});
    const auto back = map->coordinateForProjectedMeters(meters);
    EXPECT_NEAR(back.first, 45, 1e-9);
    EXPECT_NEAR(back.second, 90, 1e-9);
    EXPECT_NEAR(meters.second, 90.0 / 180.0 * M_PI * 6378137.0, 1e-3);

    // Clamped to the Mercator limit and zoom 25.5.
    EXPECT_DOUBLE_EQ(map->metersPerPixelAtLatitude(90, 30), map->metersPerPixelAtLatitude(85.0511287798066, 25.5));
    EXPECT_NEAR(map->metersPerPixelAtLatitude(0, 0), 2 * M_PI * 6378137.0 / 512.0, 1e-6);

    const double nan = std::nan("");
    EXPECT_THROW(map->setLatitude(nan), std::domain_error);
    EXPECT_THROW(map->setCoordinate({91, 0}), std::domain_error);
    EXPECT_THROW(map->pixelForCoordinate({0, INFINITY}), std::domain_error);
    EXPECT_THROW(map->coordinateForProjectedMeters({nan, 0}), std::domain_error);
    QNavMapCameraOptions bad;
    bad.center = QVariant::fromValue(QNav::Coordinate(nan, 0));
    EXPECT_THROW(map->jumpTo(bad), std::domain_error);
}

TEST_F(QNavMapTest, DebugBitsCycleAndToggle) {
    std::vector<uint32_t> bits;
    for (int i = 0; i < 6; ++i) {
        map->cycleDebugOptions();
        bits.push_back(map->privatePart()->map->getDebug());
    }
    EXPECT_THAT(bits, ElementsAre(2u, 6u, 14u, 30u, 32u, 0u));
    EXPECT_FALSE(map->getDebug());
    map->toggleDebug();
    EXPECT_EQ(map->privatePart()->map->getDebug(), 22u);
    EXPECT_TRUE(map->getDebug());
    map->toggleDebug();
    EXPECT_FALSE(map->getDebug());
}

// The background, then a GeoJSON polygon over the left half, edited step by
// step; each step is checked in a read-back at a point of each half.
TEST_F(QNavMapTest, StyleEditsShowInTheFramebuffer) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ff0000")));
    renderLoaded();
    const char* polygon = R"({"type": "FeatureCollection", "features": [{"type": "Feature",
        "properties": {"kind": "half"},
        "geometry": {"type": "Polygon", "coordinates": [[[-170, -80], [0, -80], [0, 80], [-170, 80], [-170, -80]]]}}]})";
    QVariantMap source{{"type", "geojson"}, {"data", QByteArray(polygon)}};
    map->addSource("half", source);
    EXPECT_TRUE(map->sourceExists("half"));
    map->addLayer({{"id", "half-fill"}, {"type", "fill"}, {"source", "half"},
                   {"paint", QVariantMap{{"fill-color", "#0000ff"}}}});
    EXPECT_TRUE(map->layerExists("half-fill"));
    EXPECT_TRUE(map->getLayerVisible("half-fill"));

    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255};
    QImage image = renderLoaded();
    save(image, "qnavmap_geojson_fill.png");
    EXPECT_EQ(pixel(image, W / 4, H / 2), blue) << "the polygon";
    EXPECT_EQ(pixel(image, 3 * W / 4, H / 2), red) << "the background";

    map->setPaintProperty("half-fill", "fill-color", QColor(0, 255, 0));
    image = renderLoaded();
    EXPECT_EQ(pixel(image, W / 4, H / 2), green);

    map->setFilter("half-fill", QVariantList{"==", "kind", "other"});
    image = renderLoaded();
    EXPECT_EQ(pixel(image, W / 4, H / 2), red) << "filtered out";

    // One value that does not parse among good ones changes nothing.
    map->setAllFilter("half-fill", {QVariantList{"==", "kind", "half"}, QVariant(42), QVariantList{"has", "kind"}});
    image = renderLoaded();
    EXPECT_EQ(pixel(image, W / 4, H / 2), red) << "the earlier filter stays";

    map->setAllFilter("half-fill", {QVariantList{"==", "kind", "half"}, QVariantList{"has", "kind"}});
    image = renderLoaded();
    EXPECT_EQ(pixel(image, W / 4, H / 2), green);

    map->setLayerVisible("half-fill", false);
    EXPECT_FALSE(map->getLayerVisible("half-fill"));
    image = renderLoaded();
    EXPECT_EQ(pixel(image, W / 4, H / 2), red) << "hidden";
    map->setLayerVisible("half-fill", true);

    // A new polygon over the right half through updateSource.
    const char* right = R"({"type": "Feature", "properties": {"kind": "half"},
        "geometry": {"type": "Polygon", "coordinates": [[[0, -80], [170, -80], [170, 80], [0, 80], [0, -80]]]}})";
    map->updateSource("half", {{"data", QByteArray(right)}});
    image = renderLoaded();
    save(image, "qnavmap_geojson_updated.png");
    EXPECT_EQ(pixel(image, W / 4, H / 2), red);
    EXPECT_EQ(pixel(image, 3 * W / 4, H / 2), green);

    map->removeLayer("half-fill");
    map->removeSource("half");
    EXPECT_FALSE(map->layerExists("half-fill"));
    EXPECT_FALSE(map->sourceExists("half"));
    image = renderLoaded();
    EXPECT_EQ(pixel(image, 3 * W / 4, H / 2), red);
}

TEST_F(QNavMapTest, StyleEditsOnMissingTargetsChangeNothing) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ff0000")));
    renderLoaded();
    EXPECT_FALSE(map->getLayerVisible("nope"));
    map->setLayerVisible("nope", true);
    EXPECT_FALSE(map->layerExists("nope"));
    map->setPaintProperty("nope", "fill-color", "#00ff00");
    map->setFilter("bg", QVariantList{"==", "a", 1}); // background: no filters
    map->addSource("bad", {{"type", "nonsense"}});
    EXPECT_FALSE(map->sourceExists("bad"));
    map->addLayer({{"id", "bad"}, {"type", "nonsense"}});
    EXPECT_FALSE(map->layerExists("bad"));
    EXPECT_EQ(map->addAnnotation(QVariant(5)), 0u) << "no annotation of a plain number";
    EXPECT_FALSE(map->addImage("img", QImage()));
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    EXPECT_TRUE(map->addImage("img", image));
    EXPECT_TRUE(map->addImage("img", image)) << "replacing is fine";
    const QImage picture = renderLoaded();
    EXPECT_EQ(pixel(picture, 10, 10), (Rgba{255, 0, 0, 255}));

    // A vector source cannot be updated; an unknown id is added.
    map->addSource("vec", {{"type", "vector"}, {"tiles", QVariantList{"asset://none/{z}/{x}/{y}.pbf"}}});
    ASSERT_TRUE(map->sourceExists("vec"));
    map->updateSource("vec", {{"data", QByteArray("{}")}});
    map->updateSource("newone", {{"type", "geojson"}, {"data", QByteArray(R"({"type": "FeatureCollection", "features": []})")}});
    EXPECT_TRUE(map->sourceExists("newone"));
}

TEST_F(QNavMapTest, AttributionIsTheFirstLongestText) {
    struct Case {
        const char* first;
        const char* second;
        QString expected;
    };
    const std::vector<Case> cases{
        {"abc", "xyz", "abc"},    // equal length: the first
        {"abc", "wxyz", "wxyz"},  // the second is longer
        {nullptr, nullptr, ""},   // none
    };
    for (const Case& c : cases) {
        // TileJSON documents in tests/data/qtapi whose attribution is the
        // name (none: no attribution).
        auto vector = [](const char* id, const char* attribution) {
            return std::string("\"") + id + R"(": {"type": "vector", "url": "asset://qtapi/attr_)" +
                   (attribution ? attribution : "none") + ".json\"}";
        };
        const std::string style = R"({"version": 8, "sources": {)" + vector("one", c.first) + "," +
                                  vector("two", c.second) + R"(}, "layers": []})";
        QStringList texts;
        QObject::connect(map.get(), &QNavMap::copyrightsChanged, [&](QString text) { texts << text; });
        changes.clear();
        map->setStyleJson(QString::fromStdString(style));
        spinUntil([&] { return texts.size() >= 2; }, 3000);
        ASSERT_EQ(texts.size(), 2) << "one text per loaded source: " << c.expected.toStdString();
        EXPECT_EQ(texts.last(), c.expected);
        EXPECT_NE(std::find(changes.begin(), changes.end(), QNavMap::MapChangeSourceDidChange), changes.end());
        QObject::disconnect(map.get(), &QNavMap::copyrightsChanged, nullptr, nullptr);
    }
}

TEST_F(QNavMapTest, ASecondMapSharesTheFileSource) {
    QTemporaryDir other;
    QNavMapSettings second;
    second.setCacheDatabasePath(other.filePath("other.sqlite"));
    second.setCacheDatabaseMaximumSize(1);
    second.setAccessToken("token-2");
    second.setApiBaseUrl("https://example.invalid/api");
    auto map2 = std::make_unique<QNavMap>(nullptr, second, QSize(W, H), 1.0);
    EXPECT_EQ(map2->privatePart()->fileSource, map->privatePart()->fileSource);
    EXPECT_EQ(map->privatePart()->fileSource->getAccessToken(), "token-2");
    EXPECT_EQ(map->privatePart()->fileSource->getAPIBaseURL(), "https://example.invalid/api");
    EXPECT_FALSE(QFileInfo::exists(other.filePath("other.sqlite"))) << "its cache path is not used";
    map2.reset();
}

} // namespace
