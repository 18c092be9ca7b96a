// The Qt map object on an offscreen GL surface (Mesa's software renderer):
// its signals and change codes, the coalesced render request, camera round
// trips, style edits seen in a read-back of the framebuffer, attribution,
// the shared file source and the feature queries.

#include "engine/base/nearby_feature.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_p.hpp"
#include "qtapi/qnav_map_renderer_frontend.hpp"
#include "qtapi/throttler.hpp"
#include "engine/container/style_impl.hpp"
#include "engine/map/map.hpp"
#include "engine/sources/image_source.hpp"
#include "engine/renderer/renderer.hpp"
#include "engine/storage/default_file_source.hpp"
#include "engine/base/qov_sqlite_part.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/support/gl_test_context.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/qt_messages.hpp"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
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

using qovtest::waitFor;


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
        waitFor(
            [&] {
                renderOnce();
                return map->isFullyLoaded();
            },
            limitMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        renderOnce();
        return navgl::util::convertedOnThisThread(fbo->toImage(false), QImage::Format_RGBA8888);
    }
    static Rgba pixel(const QImage& image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return {c.red(), c.green(), c.blue(), c.alpha()};
    }
    // The station layers' icon: a blue square of 12 pixels.
    bool addStationIcon() { return addStationIcon(*map); }
    static bool addStationIcon(QNavMap& to) {
        QImage icon(12, 12, QImage::Format_ARGB32);
        icon.fill(QColor(0, 0, 255));
        return to.addImage(QStringLiteral("tide_station"), icon);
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
    waitFor([&] {
        return std::find(changes.begin(), changes.end(), QNavMap::MapChangeDidFailLoadingMap) != changes.end();
    });
    EXPECT_NE(std::find(changes.begin(), changes.end(), QNavMap::MapChangeDidFailLoadingMap), changes.end());
    EXPECT_EQ(std::count(changes.begin(), changes.end(), QNavMap::MapChangeDidFinishLoadingStyle), 0);
    // setStyleJson sends no 15.
    changes.clear();
    map->setStyleJson(QString::fromStdString(backgroundStyle("#00ff00")));
    waitFor([&] { return !changes.empty(); }, 2000);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), QNavMap::MapChangeWillChangeStyle), 0);
}

TEST_F(QNavMapTest, RenderRequestsAreCoalescedUntilTheNextRender) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ff0000")));
    renderLoaded();
    waitFor([] { return false; }, 50);
    renderRequests = 0;
    map->setZoom(2);
    map->setZoom(3);
    map->setBearing(10);
    waitFor([] { return false; }, 50);
    EXPECT_EQ(renderRequests, 1) << "three updates before a render: one request";
    renderOnce();
    map->setZoom(4);
    waitFor([] { return false; }, 50);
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

// The overdraw inspector reached by cycling the debug options counts every
// fragment: two black lines read grey, brighter where they cross; cycled on
// to no debug drawing they are black again.
TEST_F(QNavMapTest, OverdrawShowsWhereBlackLinesCross) {
    map->setStyleJson(QStringLiteral(R"({"version": 8, "sources": {}, "layers": []})"));
    renderLoaded();
    const char* lines = R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[-170, 0], [170, 0]]}},
        {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[0, -80], [0, 80]]}}]})";
    map->addSource("lines", QVariantMap{{"type", "geojson"}, {"data", QByteArray(lines)}});
    for (const char* id : {"lines-a", "lines-b"}) {
        // Each layer draws both lines: at the crossing four fragments, on a
        // line away from it two.
        map->addLayer({{"id", id}, {"type", "line"}, {"source", "lines"},
                       {"paint", QVariantMap{{"line-color", "#000000"}, {"line-width", 8}}}});
    }
    for (int i = 0; i < 5; ++i) map->cycleDebugOptions();
    ASSERT_EQ(map->privatePart()->map->getDebug(), uint32_t(QNavMap::DebugOverdraw));
    const QImage image = renderLoaded();
    save(image, "qnavmap_overdraw_black_lines.png");
    const Rgba outside = pixel(image, W / 4, H / 4);
    const Rgba onLine = pixel(image, W / 4, H / 2);
    const Rgba crossing = pixel(image, W / 2, H / 2);
    EXPECT_EQ(outside, (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(onLine, (Rgba{64, 64, 64, 255})) << "two fragments of an eighth each";
    EXPECT_EQ(crossing, (Rgba{128, 128, 128, 255})) << "four";

    map->cycleDebugOptions();
    ASSERT_EQ(map->privatePart()->map->getDebug(), 0u);
    const QImage plain = renderLoaded();
    EXPECT_EQ(pixel(plain, W / 4, H / 2), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(plain, W / 2, H / 2), (Rgba{0, 0, 0, 255}));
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

// A URL under "data" is loaded by the source through the file source; a
// GeoJSON source without "data" is refused.
TEST_F(QNavMapTest, GeoJSONSourceLoadsItsDataFromAURL) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    renderLoaded();
    map->setCoordinateZoom({52.275, 4.55}, 9);
    map->addSource("buoys", {{"type", "geojson"}, {"data", QStringLiteral("asset://sources/buoys.geojson")}});
    ASSERT_TRUE(map->sourceExists("buoys"));
    map->addLayer({{"id", "buoy-dots"}, {"type", "circle"}, {"source", "buoys"}});
    const QImage image = renderLoaded();
    save(image, "qnavmap_geojson_from_url.png");
    std::vector<FeatureProperties> out;
    map->featuresInsideRect(0, 0, W, H, nullptr, out);
    std::vector<std::string> names;
    for (const FeatureProperties& feature : out) {
        for (const auto& property : feature.properties) {
            if (property.first == "name") names.push_back(property.second);
        }
    }
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("north", "south"));

    QStringList warnings;
    {
        qovtest::QtMessages messages;
        map->addSource("empty", {{"type", "geojson"}});
        warnings = messages.lines();
    }
    EXPECT_FALSE(map->sourceExists("empty"));
    EXPECT_EQ(warnings, QStringList{"Unable to add source: \"GeoJSON source must have a data value\""});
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
        waitFor([&] { return texts.size() >= 2; }, 20000); // bounds only a failing run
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

TEST(FeatureValueText, FollowsTheStringifierRules) {
    using navgl::Value;
    using navgl::qt::featureValueText;
    struct Case {
        Value value;
        std::string text;
    };
    const std::vector<Case> cases{
        {Value(), ""},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(uint64_t(18446744073709551615ull)), "18446744073709551615"},
        {Value(int64_t(-42)), "-42"},
        {Value(2.5), "2.500000"},
        {Value(-0.1234567), "-0.123457"},
        {Value(std::string("a \"quoted\" text")), "a \"quoted\" text"},
        {Value(navgl::ValueList{}), "[]"},
        {Value(navgl::ValueList{Value("x"), Value(true), Value()}), "[x,true,]"},
        {Value(navgl::ValueList{Value(navgl::ValueList{Value(int64_t(1))}), Value(uint64_t(2))}), "[[1],2]"},
        {Value(navgl::PropertyMap{}), "{}"},
        {Value(navgl::PropertyMap{{"k", Value(navgl::PropertyMap{{"m", Value(uint64_t(3))}})}}), "{k:{m:3}}"},
    };
    for (const Case& c : cases) EXPECT_EQ(featureValueText(c.value), c.text);
}

TEST_F(QNavMapTest, FeaturesInsideARectangleCarryTheirProperties) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    renderLoaded();
    const char* polygon = R"({"type": "Feature", "properties": {"a": 1, "b": 2.5, "c": ["x", true, null]},
        "geometry": {"type": "Polygon", "coordinates": [[[-170, -80], [0, -80], [0, 80], [-170, 80], [-170, -80]]]}})";
    map->addSource("q", {{"type", "geojson"}, {"data", QByteArray(polygon)}});
    map->addLayer({{"id", "q-fill"}, {"type", "fill"}, {"source", "q"}});
    renderLoaded();

    std::vector<FeatureProperties> out;
    map->featuresInsideRect(W / 4 - 2, H / 2 - 2, W / 4 + 2, H / 2 + 2, nullptr, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_THAT(out[0].properties, ::testing::UnorderedElementsAre(Pair("a", "1"), Pair("b", "2.500000"),
                                                                   Pair("c", "[x,true,]")));

    // Nothing there: out is left as it was (and never cleared).
    map->featuresInsideRect(3 * W / 4 - 2, H / 2 - 2, 3 * W / 4 + 2, H / 2 + 2, nullptr, out);
    EXPECT_EQ(out.size(), 1u);
    // Restricted to other layers: nothing either.
    const std::vector<std::string> others{"bg"};
    map->featuresInsideRect(W / 4 - 2, H / 2 - 2, W / 4 + 2, H / 2 + 2, &others, out);
    EXPECT_EQ(out.size(), 1u);
    map->featuresInsideRect(0, 0, W, H, nullptr, out);
    EXPECT_EQ(out.size(), 2u) << "appended";
}

// Station points drawn as circles in the station layers. The top layer's
// feature comes first in the query; only the first feature is looked at.
TEST_F(QNavMapTest, TideStationHitTestLooksAtTheFirstFeatureOnly) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    renderLoaded();
    auto points = [](const char* properties) {
        return QByteArray(R"({"type": "Feature", "properties": )") + properties +
               R"(, "geometry": {"type": "Point", "coordinates": [0, 0]}})";
    };
    map->addSource("tides", {{"type", "geojson"}, {"data", points(R"({"tstnid": "T42", "name": "Harbour"})")}});
    map->addLayer({{"id", "qov_tides_lyr"}, {"type", "circle"}, {"source", "tides"},
                   {"paint", QVariantMap{{"circle-radius", 6}, {"circle-color", "#0000ff"}}}});
    const QImage image = renderLoaded();
    save(image, "qnavmap_tide_station.png");
    EXPECT_EQ(pixel(image, W / 2, H / 2), (Rgba{0, 0, 255, 255}));

    std::shared_ptr<std::string> id = map->getTideStationClicked(W / 2.0 + 10, H / 2.0 - 10);
    ASSERT_TRUE(id) << "inside the 16 x 16 box round the point";
    EXPECT_EQ(*id, "T42");
    EXPECT_FALSE(map->getTideStationClicked(W / 2.0 + 30, H / 2.0)) << "away from the station";

    // A current station without an id drawn on top hides the tide station.
    map->addSource("currents", {{"type", "geojson"}, {"data", points(R"({"name": "Race"})")}});
    map->addLayer({{"id", "qov_currents_lyr"}, {"type", "circle"}, {"source", "currents"},
                   {"paint", QVariantMap{{"circle-radius", 6}}}});
    renderLoaded();
    EXPECT_FALSE(map->getTideStationClicked(W / 2.0, H / 2.0));
}

// The demo chart's synthetic tile as a tiled source: the nearby feature
// search of the chart source, and the weather pass in front of it.
TEST_F(QNavMapTest, FindFeaturesAtPointOnTheChartTile) {
    const std::string tile = R"({"type": "vector", "url": "asset://qtapi/chart_z0.json"})";
    const std::string style = R"({"version": 8, "sources": {"fixture": )" + tile + R"(, "qovweather": )" + tile +
                              R"(}, "layers": [
        {"id": "bg", "type": "background", "paint": {"background-color": "#ffffff"}},
        {"id": "drgare", "type": "fill", "source": "fixture", "source-layer": "drgare", "paint": {"fill-color": "#00ff00"}},
        {"id": "weather", "type": "line", "source": "qovweather", "source-layer": "layer_depcnt"}]})";
    map->setStyleJson(QString::fromStdString(style));
    map->setCoordinateZoom({0, 45}, 0); // the light at the centre
    const QImage image = renderLoaded();
    save(image, "qnavmap_chart_tile.png");
    EXPECT_EQ(pixel(image, W / 2 + 20, H / 2 + 20), (Rgba{0, 255, 0, 255})) << "the dredged area";

    // The rendered-feature query gives the chart attributes as text.
    std::vector<FeatureProperties> rect;
    map->featuresInsideRect(W / 2 + 18, H / 2 + 18, W / 2 + 22, H / 2 + 22, nullptr, rect);
    ASSERT_EQ(rect.size(), 1u);
    EXPECT_THAT(rect[0].properties, ::testing::UnorderedElementsAre(Pair("type", "DRGARE"), Pair("real0", "5.2"),
                                                                    Pair("real1", "8")));

    navgl::FeaturesAtPoint untouched;
    map->findFeaturesAtPoint(W / 2.0, H / 2.0, "unknown", &untouched, false);
    EXPECT_FALSE(untouched.error);
    EXPECT_TRUE(untouched.features.empty());

    navgl::FeaturesAtPoint chart;
    map->findFeaturesAtPoint(W / 2.0, H / 2.0, "fixture", &chart, false);
    ASSERT_FALSE(chart.error) << chart.errorMessage;
    ASSERT_EQ(chart.features.size(), 4u) << "three light sectors and the dredged area under them";
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(chart.features[std::size_t(i)]->isLight());
    EXPECT_TRUE(chart.features[3]->isDredgedArea());
    EXPECT_FLOAT_EQ(chart.features[3]->depthValue(), 5.2f);
    bool summary = false;
    for (int i = 0; i < 3; ++i) summary = summary || chart.features[std::size_t(i)]->formattedText().find("Fl(3)WRG.10s") == 0;
    EXPECT_TRUE(summary) << "the light's text from its attributes";

    navgl::FeaturesAtPoint both;
    map->findFeaturesAtPoint(W / 2.0, H / 2.0, "fixture", &both, true);
    ASSERT_EQ(both.features.size(), 8u);
    // Weather first and reversed: w4 w3 w2 w1, then c1 c2 c3 c4.
    EXPECT_TRUE(both.features[0]->isDredgedArea());
    for (std::size_t i = 1; i < 7; ++i) EXPECT_TRUE(both.features[i]->isLight()) << i;
    EXPECT_TRUE(both.features[7]->isDredgedArea());
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(both.features[3 - i]->formattedText(), chart.features[i]->formattedText()) << i;
        EXPECT_EQ(both.features[4 + i]->formattedText(), chart.features[i]->formattedText()) << i;
    }
}

// Layers over the chart fixture (asset://qtapi/chart_z0.json as source
// "fixture"): a white background, the depth areas pale green, the soundings
// as red circles of 9 pixels.
const char* const chartFixtureLayers = R"(
        {"id": "bg", "type": "background", "paint": {"background-color": "#ffffff"}},
        {"id": "depare", "type": "fill", "source": "fixture", "source-layer": "depare",
         "paint": {"fill-color": "#c0ffc0"}},
        {"id": "soundg", "type": "circle", "source": "fixture", "source-layer": "layer_soundg",
         "paint": {"circle-radius": 9, "circle-color": "#ff0000"}})";

// A tap lands where the frame drew the feature: the screen point of each
// row comes from the map's own projection (the one the frame is drawn with)
// and the picture shows the station there. Both queries must find what is
// under it whatever the bearing, the pitch, the zoom above the chart tile's
// own (the tile is of zoom 0) and the world copy the feature is drawn on.
TEST_F(QNavMapTest, TapsFindWhatIsDrawnUnderThemAtAnyBearingZoomAndWorldCopy) {
    const std::string style = R"({"version": 8, "sources": {
        "fixture": {"type": "vector", "url": "asset://qtapi/chart_z0.json"},
        "tides": {"type": "geojson", "maxzoom": 1, "data": {"type": "FeatureCollection", "features": [
            {"type": "Feature", "properties": {"tstnid": "T-sounding"},
             "geometry": {"type": "Point", "coordinates": [-45, 30]}},
            {"type": "Feature", "properties": {"tstnid": "T-east"},
             "geometry": {"type": "Point", "coordinates": [-165, 10]}}]}}}, "layers": [)" +
                              std::string(chartFixtureLayers) + R"(,
        {"id": "qov_tides_lyr", "type": "symbol", "source": "tides",
         "layout": {"icon-image": "tide_station", "icon-allow-overlap": true, "icon-ignore-placement": true}}]})";
    map->setStyleJson(QString::fromStdString(style));
    ASSERT_TRUE(addStationIcon());

    struct Case {
        const char* what;
        double bearing, pitch, zoom;
        QNav::Coordinate centre;
        QNav::Coordinate target; // the station, drawn over a sounding or in a depth area
        const char* station;
        bool sounding; // the nearby search finds the sounding, else the depth area alone
    };
    // The sounding lies about (-45, -35) pixels from the centre at bearing 0:
    // turned by 45 degrees or more it is drawn more than the search's reach
    // of 32 pixels away from where it would be unturned.
    const Case cases[] = {
        {"north up", 0, 0, 2, {24.7, -37.1}, {30, -45}, "T-sounding", true},
        {"heading up at 45 degrees", 45, 0, 2, {24.7, -37.1}, {30, -45}, "T-sounding", true},
        {"south up", 180, 0, 2, {24.7, -37.1}, {30, -45}, "T-sounding", true},
        {"bearing 300", 300, 0, 2, {24.7, -37.1}, {30, -45}, "T-sounding", true},
        {"three and a half zooms above the tiles, bearing 300", 300, 0, 3.5, {28.12, -42.2}, {30, -45},
         "T-sounding", true},
        {"turned and tilted", 45, 40, 2, {24.7, -37.1}, {30, -45}, "T-sounding", true},
        {"east of 180 degrees, on the next world copy", 0, 0, 1, {10, 175}, {10, -165}, "T-east", false},
        {"the next world copy, turned", 120, 0, 1, {10, 175}, {10, -165}, "T-east", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map->setCoordinateZoom(c.centre, c.zoom);
        map->setBearing(c.bearing);
        map->setPitch(c.pitch);
        const QImage image = renderLoaded().mirrored(); // the framebuffer reads bottom-up
        const QPointF at = map->pixelForCoordinate(c.target);
        ASSERT_TRUE(at.x() >= 0 && at.x() < W && at.y() >= 0 && at.y() < H) << at.x() << "," << at.y();
        EXPECT_EQ(pixel(image, int(at.x()), int(at.y())), (Rgba{0, 0, 255, 255}))
            << "the station is drawn at " << at.x() << "," << at.y();

        std::shared_ptr<std::string> id = map->getTideStationClicked(at.x(), at.y());
        EXPECT_TRUE(id && *id == c.station) << (id ? *id : std::string("no station"));

        navgl::FeaturesAtPoint found;
        map->findFeaturesAtPoint(at.x(), at.y(), "fixture", &found, false);
        EXPECT_FALSE(found.error) << found.errorMessage;
        const auto has = [&](bool (navgl::NearbyFeature::*is)() const) {
            return std::any_of(found.features.begin(), found.features.end(),
                               [&](const auto& f) { return f && ((*f).*is)(); });
        };
        EXPECT_TRUE(has(&navgl::NearbyFeature::isDepthArea));
        EXPECT_EQ(has(&navgl::NearbyFeature::isSounding), c.sounding);
    }
    map->setCoordinateZoom({24.7, -37.1}, 2);
    map->setBearing(45);
    map->setPitch(0);
    save(renderLoaded().mirrored(), "qnavmap_taps_bearing45.png");
}

TEST_F(QNavMapTest, GridClickOutsideTheGridStillAnswersTrue) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    renderLoaded();
    waitFor([] { return false; }, 50);
    renderRequests = 0;
    EXPECT_TRUE(map->handleGridClick(W / 2.0, H / 2.0));
    waitFor([] { return false; }, 50);
    EXPECT_EQ(renderRequests, 0) << "no cell changed: no repaint";
}

// A burst of 100 updates of a GeoJSON source through the update throttle:
// one run at its start and one at its end. Each run asks for one frame, the
// one that shows its new tile.
TEST_F(QNavMapTest, ThrottleTurnsABurstOfUpdatesIntoTwoRenders) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    map->addSource("track", {{"type", "geojson"}, {"data", QByteArray(R"({"type": "FeatureCollection", "features": []})")}});
    map->addLayer({{"id", "track-line"}, {"type", "line"}, {"source", "track"}});
    renderLoaded();
    waitFor([] { return false; }, 50);

    int step = 0, runs = 0;
    navgl::util::Throttler throttle(100 * 1000000, [&] {
        ++runs;
        const QByteArray line = QByteArray(R"({"type": "LineString", "coordinates": [[0, 0], [)") +
                                QByteArray::number(step) + ", 1]]}";
        map->updateSource("track", {{"data", line}});
    });
    renderRequests = 0;
    int renders = 0;
    QObject::connect(map.get(), &QNavMap::needsRendering, [&] {
        ++renders;
        renderOnce();
    });
    for (step = 1; step <= 100; ++step) throttle.invoke();
    waitFor([&] { return runs == 2; }, 3000);
    // The second run's tile is cut on a worker, which may be slow; then no
    // third frame follows.
    waitFor([&] { return renders == 2; }, 3000);
    waitFor([] { return false; }, 200);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(renders, 2);
}

// Drawn only when it asks, as a window draws it: a source added to a still
// map gets its tile cut on a worker after the frame that asked for it, and
// the map asks for the frame that shows it.
TEST_F(QNavMapTest, ATileThatArrivesAfterItsFrameAsksForTheFrameThatShowsIt) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    renderLoaded();
    // Past the fade that follows the first frame: nothing more is drawn
    // unless something asks.
    waitFor([] { return false; }, 400);
    int renders = 0;
    QObject::connect(map.get(), &QNavMap::needsRendering, [&] {
        ++renders;
        renderOnce();
    });
    map->addSource("sea", {{"type", "geojson"},
                           {"data", QByteArray(R"({"type": "Polygon", "coordinates":
                               [[[-170, -80], [170, -80], [170, 80], [-170, 80], [-170, -80]]]})")}});
    map->addLayer({{"id", "sea-fill"}, {"type", "fill"}, {"source", "sea"}});
    map->setPaintProperty("sea-fill", "fill-color", QColor(0, 0, 255));
    QImage image;
    waitFor([&] {
        image = navgl::util::convertedOnThisThread(fbo->toImage(false), QImage::Format_RGBA8888);
        return map->isFullyLoaded() && pixel(image, W / 2, H / 2) == (Rgba{0, 0, 255, 255});
    }, 10000);
    save(image, "qnavmap_tile_after_frame.png");
    EXPECT_EQ(pixel(image, W / 2, H / 2), (Rgba{0, 0, 255, 255})) << renders << " frames drawn";
    EXPECT_TRUE(map->isFullyLoaded());
}

// New GeoJSON data asks for one frame, once every tile it touches is cut,
// however many tiles that is; the frame shows the new data. Other changes
// still ask at once.
TEST_F(QNavMapTest, NewGeoJsonDataAsksForOneFrameThatShowsItOnEveryTile) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    map->setCoordinateZoom(QNav::Coordinate(0, 0), 1.5); // four tiles meet at the centre
    auto square = [](int size) {
        const QByteArray n = QByteArray::number(size);
        return QByteArray(R"({"type": "Polygon", "coordinates": [[[-)") + n + ", -" + n + "], [" + n + ", -" + n +
               "], [" + n + ", " + n + "], [-" + n + ", " + n + "], [-" + n + ", -" + n + "]]]}";
    };
    map->addSource("sea", {{"type", "geojson"}, {"data", square(170)}});
    map->addLayer({{"id", "sea-fill"}, {"type", "fill"}, {"source", "sea"}});
    map->setPaintProperty("sea-fill", "fill-color", QColor(0, 0, 255));
    renderLoaded();
    // Drawn until it asks for nothing more (past the fade after the first
    // frames), as a window would have drawn it.
    for (int asked = -1; asked != renderRequests;) {
        asked = renderRequests;
        renderOnce();
        waitFor([] { return false; }, 300);
    }
    int renders = 0;
    QObject::connect(map.get(), &QNavMap::needsRendering, [&] {
        ++renders;
        renderOnce();
    });
    struct Case {
        const char* what;
        std::function<void()> change;
        Rgba centre, corner;
        bool exactlyOne;
    };
    const Rgba blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    const std::vector<Case> cases{
        {"data over every tile in view", [&] { map->updateSource("sea", {{"data", square(160)}}); }, blue, blue, true},
        {"data that leaves the corners", [&] { map->updateSource("sea", {{"data", square(10)}}); }, blue, white, true},
        {"no features at all",
         [&] { map->updateSource("sea", {{"data", QByteArray(R"({"type": "FeatureCollection", "features": []})")}}); },
         white, white, true},
        {"a paint change", [&] { map->setPaintProperty("sea-fill", "fill-color", QColor(0, 255, 0)); }, white, white,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renders = 0;
        c.change();
        QImage image;
        waitFor([&] {
            image = navgl::util::convertedOnThisThread(fbo->toImage(false), QImage::Format_RGBA8888);
            return renders > 0 && map->isFullyLoaded() && pixel(image, W / 2, H / 2) == c.centre &&
                   pixel(image, 5, 5) == c.corner;
        }, 10000);
        waitFor([] { return false; }, 400); // any late request counts too
        image = navgl::util::convertedOnThisThread(fbo->toImage(false), QImage::Format_RGBA8888);
        EXPECT_EQ(pixel(image, W / 2, H / 2), c.centre);
        EXPECT_EQ(pixel(image, 5, 5), c.corner);
        if (c.exactlyOne) EXPECT_EQ(renders, 1);
        else EXPECT_GE(renders, 1);
    }
    save(navgl::util::convertedOnThisThread(fbo->toImage(false), QImage::Format_RGBA8888),
         "qnavmap_one_frame_per_data.png");
}

TEST_F(QNavMapTest, KeyedAddSourceSetsModeAndKeys) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    struct Case {
        int mode;
        navgl::style::SourceMode expected;
    };
    const std::vector<Case> cases{{0, navgl::style::SourceMode::NetworkOnly},
                                  {1, navgl::style::SourceMode::FileOnly},
                                  {2, navgl::style::SourceMode::Hybrid},
                                  {5, navgl::style::SourceMode::NetworkOnly}};
    auto keys = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0x1f, 0x20, 0x21});
    for (const Case& c : cases) {
        const QString id = QString("keyed%1").arg(c.mode);
        map->addSource(id, {{"type", "vector"}, {"tiles", QVariantList{"asset://none/{z}/{x}/{y}.pbf"}}}, keys,
                       nullptr, c.mode);
        const navgl::style::Source* source = map->privatePart()->map->getStyle().getSource(id.toStdString());
        ASSERT_TRUE(source) << c.mode;
        EXPECT_EQ(source->impl()->mode, c.expected) << c.mode;
        ASSERT_TRUE(source->impl()->ek) << c.mode;
        EXPECT_EQ(*source->impl()->ek, *keys);
    }
    map->addSource("plain", {{"type", "vector"}, {"tiles", QVariantList{"asset://none/{z}/{x}/{y}.pbf"}}});
    EXPECT_FALSE(map->privatePart()->map->getStyle().getSource("plain")->impl()->ek);
}

TEST_F(QNavMapTest, AnnotationsDrawAndImageSourcesKeepTheirPicture) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    renderLoaded();
    // A fill annotation over the left half; its colour's alpha is not
    // carried (only #rrggbb is).
    QNav::CoordinatesCollections left{{{{-80, -170}, {-80, -1}, {80, -1}, {80, -170}, {-80, -170}}}};
    QNav::FillAnnotation fill(QNav::ShapeAnnotationGeometry(QNav::ShapeAnnotationGeometry::PolygonType, left), 1.0f,
                              QColor(0, 0, 255, 10));
    const uint32_t id = map->addAnnotation(QVariant::fromValue(fill));
    QImage image = renderLoaded();
    save(image, "qnavmap_annotation.png");
    EXPECT_EQ(pixel(image, W / 4, H / 2), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(image, 3 * W / 4, H / 2), (Rgba{255, 255, 255, 255}));

    fill.color = QColor(255, 0, 0);
    map->updateAnnotation(id, QVariant::fromValue(fill));
    image = renderLoaded();
    EXPECT_EQ(pixel(image, W / 4, H / 2), (Rgba{255, 0, 0, 255}));
    map->removeAnnotation(id);
    image = renderLoaded();
    EXPECT_EQ(pixel(image, W / 4, H / 2), (Rgba{255, 255, 255, 255}));

    // An image source gets its picture later: red and blue must come out in
    // the engine's RGBA order as they went in.
    map->addImageSource("picture", {10, 60, 170, 60, 170, -60, 10, -60});
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(QColor(255, 128, 0));
    map->updateSource("picture", picture);
    const auto* source = dynamic_cast<const navgl::style::ImageSource*>(
        map->privatePart()->map->getStyle().getSource("picture"));
    ASSERT_TRUE(source);
    const auto& impl = source->impl();
    ASSERT_TRUE(impl.getImage());
    const uint8_t* rgba = impl.getImage()->data.get();
    EXPECT_EQ((Rgba{rgba[0], rgba[1], rgba[2], rgba[3]}), (Rgba{255, 128, 0, 255}));
    EXPECT_NEAR(impl.getCoordinates()[0].latitude(), 60, 1e-9);
    EXPECT_NEAR(impl.getCoordinates()[0].longitude(), 10, 1e-9);
    map->updateSource("picture", std::vector<double>{0, 10, 1, 10, 1, 0, 0, 0});
    const auto& moved = source->impl();
    EXPECT_NEAR(moved.getCoordinates()[2].longitude(), 1, 1e-9);
    EXPECT_NEAR(moved.getCoordinates()[2].latitude(), 0, 1e-9);
    // Fewer than eight values are refused, never read past the end.
    map->updateSource("picture", std::vector<double>{5, 5});
    EXPECT_NEAR(source->impl().getCoordinates()[2].longitude(), 1, 1e-9);
    map->addImageSource("short", {1, 2, 3});
    EXPECT_FALSE(map->sourceExists("short"));
}

struct CustomCalls {
    int initialized = 0;
    int rendered = 0;
    int deinitialized = 0;
    QNav::CustomLayerRenderParameters last{};
};

TEST_F(QNavMapTest, CustomLayerCallbacksGetTheQtParameters) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    map->setCoordinateZoom({10, 20}, 3);
    CustomCalls calls;
    map->addCustomLayer(
        "custom", [](void* c) { ++static_cast<CustomCalls*>(c)->initialized; },
        [](void* c, const QNav::CustomLayerRenderParameters& p) {
            auto* calls = static_cast<CustomCalls*>(c);
            ++calls->rendered;
            calls->last = p;
        },
        [](void* c) { ++static_cast<CustomCalls*>(c)->deinitialized; }, &calls);
    EXPECT_TRUE(map->layerExists("custom"));
    renderLoaded();
    EXPECT_EQ(calls.initialized, 1);
    EXPECT_GE(calls.rendered, 1);
    EXPECT_DOUBLE_EQ(calls.last.width, W);
    EXPECT_DOUBLE_EQ(calls.last.height, H);
    EXPECT_NEAR(calls.last.latitude, 10, 1e-6);
    EXPECT_NEAR(calls.last.longitude, 20, 1e-6);
    EXPECT_NEAR(calls.last.zoom, 3, 1e-9);
    map->removeLayer("custom");
    renderLoaded();
    EXPECT_EQ(calls.deinitialized, 1);
}

// The default size is Qt's invalid size (-1 x -1): the engine gets a 1 x 1
// viewport instead of a wrapped-round 4294967295 pixels.
TEST_F(QNavMapTest, DefaultSizeAndResize) {
    QNavMap defaults;
    EXPECT_EQ(defaults.privatePart()->map->getSize(), (navgl::Size{1, 1}));
    EXPECT_EQ(defaults.privatePart()->getFramebufferSize(), (navgl::Size{0, 0}));
    defaults.resize(QSize(64, 32), QSize(128, 64));
    EXPECT_EQ(defaults.privatePart()->map->getSize(), (navgl::Size{64, 32}));
    EXPECT_EQ(defaults.privatePart()->getFramebufferSize(), (navgl::Size{128, 64}));
    defaults.resize(QSize(64, 32), QSize(256, 128)); // only the framebuffer changes
    EXPECT_EQ(defaults.privatePart()->getFramebufferSize(), (navgl::Size{256, 128}));
}

TEST_F(QNavMapTest, TileStoreMaintenanceReachesTheFileSource) {
    QTemporaryDir stores;
    const QString path = stores.filePath("store.db");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really a store");
    }
    bool ok = false;
    std::string error = "untouched";
    auto list = std::make_shared<QNavMap::TileStoreNames>(QNavMap::TileStoreNames{{path.toStdString(), "tiles"}});
    map->deleteTilesInQovMbTilesCacheSync(list, ok, error);
    EXPECT_TRUE(ok) << error;
    EXPECT_FALSE(QFileInfo::exists(path));

    // The parts pointer is copied: the caller's may go before the job runs.
    std::atomic<bool> answered{false};
    std::atomic<bool> partsOk{true};
    std::string partsError;
    {
        auto parts = std::make_shared<navglh::QovSqlitePartList>(navglh::QovSqlitePartList{nullptr});
        map->copyQovSqliteParts(&parts, [&](bool result, std::string text) {
            partsError = std::move(text);
            partsOk = result;
            answered = true;
        });
    }
    waitFor([&] { return answered.load(); }, 5000);
    ASSERT_TRUE(answered.load());
    EXPECT_FALSE(partsOk.load());
    EXPECT_NE(partsError.find("Empty chart part"), std::string::npos) << partsError;
}

TEST_F(QNavMapTest, RenderDrawsTheKeptSnapshotEachTime) {
    auto frames = [&] {
        return std::count(changes.begin(), changes.end(), QNavMap::MapChangeWillStartRenderingFrame);
    };
    if (!map->privatePart()->frontend->snapshot()) {
        renderOnce();
        waitFor([] { return false; }, 20);
        EXPECT_EQ(frames(), 0) << "no snapshot yet: nothing drawn";
    }
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ff0000")));
    renderLoaded();
    waitFor([] { return false; }, 20);
    const auto snapshot = map->privatePart()->frontend->snapshot();
    changes.clear();
    renderOnce();
    renderOnce();
    waitFor([] { return false; }, 20);
    EXPECT_EQ(frames(), 2) << "two renders of one snapshot: two frames";
    EXPECT_EQ(map->privatePart()->frontend->snapshot(), snapshot);
}

} // namespace

// Chart tiles named by the chart service ("mapsvc://charts/...") are fetched
// from the chart tile server by the settings' address template, once, and
// drawn when they arrive.
TEST_F(QNavMapTest, ChartTilesComeFromTheChartTileServerOfTheSettings) {
    EXPECT_TRUE(QNavMapSettings().chartTileUrlTemplate().contains(QLatin1String("{path}")));
    qovtest::HttpTestServer server;
    QImage red(256, 256, QImage::Format_RGBA8888);
    red.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "PNG"));
    // The tile server says how long its tiles stay fresh.
    server.setReply("/charts/qovraster/0/0/0.png", qovtest::HttpTestServer::Reply::ok(png.toStdString()).header("Cache-Control", "max-age=3600"));

    map.reset();
    settings.setChartTileUrlTemplate(QString::fromStdString(server.baseURL() + "/charts{path}"));
    map = std::make_unique<QNavMap>(nullptr, settings, QSize(W, H), 1.0);
    map->resize(QSize(W, H), QSize(W, H));
    map->setFramebufferObject(fbo->handle());
    map->setStyleJson(QStringLiteral(R"({"version": 8, "sources": {"charts": {"type": "raster", "tileSize": 256,
        "tiles": ["mapsvc://charts/qovraster/{z}/{x}/{y}.png"], "minzoom": 0, "maxzoom": 0}},
        "layers": [{"id": "bg", "type": "background", "paint": {"background-color": "#ffffff"}},
                   {"id": "raster", "type": "raster", "source": "charts", "paint": {"raster-fade-duration": 0}}]})"));
    map->setZoom(0);
    const QImage image = renderLoaded();
    save(image, "qnavmap_chart_tile_from_server.png");
    EXPECT_EQ(pixel(image, W / 2, H / 2), (Rgba{255, 0, 0, 255}));
    std::size_t asked = 0;
    for (const auto& request : server.requests()) asked += request.path == "/charts/qovraster/0/0/0.png";
    EXPECT_EQ(asked, 1u);
}

// A source whose description or tiles cannot be loaded is told by its id
// with the reason in words: the description each time it fails, each tile
// once however often its retries fail; a source that loads is never told.
TEST_F(QNavMapTest, SourcesThatCannotBeLoadedAreToldWithTheirReason) {
    qovtest::HttpTestServer server;
    server.setReply("/missing.json", qovtest::HttpTestServer::Reply::withStatus(404, "gone"));
    server.setReply("/broken.json", qovtest::HttpTestServer::Reply::ok("<html>not a tileset</html>"));
    server.setHandler([](const qovtest::HttpTestServer::Request& request)
                          -> std::optional<qovtest::HttpTestServer::Reply> {
        if (request.path.rfind("/failing/", 0) == 0) return qovtest::HttpTestServer::Reply::withStatus(500, "down");
        return std::nullopt;
    });
    std::vector<std::pair<QString, QString>> told;
    QObject::connect(map.get(), &QNavMap::sourceFailed,
                     [&](QString id, QString reason) { told.emplace_back(id, reason); });
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    renderLoaded();
    map->setCoordinateZoom({54.5, 10.3}, 3);
    const QString base = QString::fromStdString(server.baseURL());
    map->addSource("missing", {{"type", "vector"}, {"url", base + "/missing.json"}});
    map->addSource("broken", {{"type", "vector"}, {"url", base + "/broken.json"}});
    map->addSource("failing", {{"type", "vector"}, {"tiles", QVariantList{base + "/failing/{z}/{x}/{y}.pbf"}},
                               {"minzoom", 0}, {"maxzoom", 3}});
    map->addSource("sea", {{"type", "geojson"},
                           {"data", QByteArray(R"({"type": "Point", "coordinates": [10.3, 54.5]})")}});
    for (const char* id : {"missing", "broken", "failing"})
        map->addLayer({{"id", QString(id) + "-lines"}, {"type", "line"}, {"source", id}, {"source-layer", "x"}});
    map->addLayer({{"id", "sea-dot"}, {"type", "circle"}, {"source", "sea"}});
    const auto toldOf = [&](const QString& id) {
        QStringList reasons;
        for (const auto& t : told)
            if (t.first == id) reasons << t.second;
        return reasons;
    };
    // Each tile asked for, with the number of times.
    const auto tilesAsked = [&] {
        std::map<std::string, int> asked;
        for (const auto& request : server.requests())
            if (request.path.rfind("/failing/", 0) == 0) ++asked[request.path];
        return asked;
    };
    // Until every tile asked for has failed twice (its first retry).
    waitFor([&] {
        renderOnce();
        const std::map<std::string, int> asked = tilesAsked();
        bool retried = !asked.empty();
        for (const auto& tile : asked) retried = retried && tile.second >= 2;
        return retried && !toldOf("missing").isEmpty() && !toldOf("broken").isEmpty();
    }, 20000);
    waitFor([&] { renderOnce(); return false; }, 200);
    EXPECT_EQ(toldOf("missing"), QStringList{"HTTP status code 404"});
    ASSERT_EQ(toldOf("broken").size(), 1);
    EXPECT_FALSE(toldOf("broken")[0].trimmed().isEmpty());
    const std::map<std::string, int> asked = tilesAsked();
    ASSERT_FALSE(asked.empty());
    for (const auto& tile : asked) EXPECT_GE(tile.second, 2) << tile.first << " was retried";
    // One notice per tile, however often it failed.
    const QStringList tiles = toldOf("failing");
    EXPECT_EQ(tiles.size(), int(asked.size())) << tiles.join('|').toStdString();
    for (const QString& reason : tiles) EXPECT_EQ(reason, QStringLiteral("HTTP status code 500"));
    EXPECT_TRUE(toldOf("sea").isEmpty());
}

// A style edit lays every tile out again (as the own ship's marker and the
// track may on each fix: here a paint property and a new source); until the new layout is placed the tile draws the
// symbols of the last placement, and a tap on one of them must find it.
// Each frame here is drawn straight after an edit, while the layouts are
// under way.
TEST_F(QNavMapTest, ADrawnStationIsFoundWhileTheTilesAreLaidOutAgain) {
    const std::string style = R"({"version": 8, "sources": {
        "tides": {"type": "geojson", "maxzoom": 1, "data": {"type": "Feature", "properties": {"tstnid": "T1"},
             "geometry": {"type": "Point", "coordinates": [0, 0]}}}}, "layers": [
        {"id": "bg", "type": "background", "paint": {"background-color": "#ffffff"}},
        {"id": "qov_tides_lyr", "type": "symbol", "source": "tides",
         "layout": {"icon-image": "tide_station", "icon-allow-overlap": true, "icon-ignore-placement": true}}]})";
    map->setStyleJson(QString::fromStdString(style));
    ASSERT_TRUE(addStationIcon());
    map->setCoordinateZoom({0, 0}, 3);
    map->setBearing(45);
    renderLoaded();
    ASSERT_TRUE(map->getTideStationClicked(W / 2.0, H / 2.0));
    int drawnFrames = 0, missed = 0;
    for (int i = 0; i < 40; ++i) {
        map->setPaintProperty("bg", "background-color", QColor(i % 2 ? "#ffffff" : "#fefefe"));
        map->addSource(QStringLiteral("more%1").arg(i),
                       {{"type", "geojson"},
                        {"data", QByteArray(R"({"type": "Feature", "properties": {},
                             "geometry": {"type": "Point", "coordinates": [10, 10]}})")}});
        renderOnce();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        renderOnce();
        const QImage image = navgl::util::convertedOnThisThread(fbo->toImage(false), QImage::Format_RGBA8888);
        if (!(pixel(image, W / 2, H / 2) == (Rgba{0, 0, 255, 255}))) continue;
        ++drawnFrames;
        if (!map->getTideStationClicked(W / 2.0, H / 2.0)) ++missed;
    }
    EXPECT_GT(drawnFrames, 0);
    EXPECT_EQ(missed, 0) << "of " << drawnFrames << " frames that drew the station";
}

// A window moved to a screen of another scale hands the map its new ratio:
// lines and circles keep their logical width (so twice the device pixels at
// ratio 2) with edges as sharp as the programs of that ratio draw them, the
// camera and the picture's layout stay, and custom layers are set up for the
// new renderer and still given the logical size.
TEST_F(QNavMapTest, ANewPixelRatioDrawsTheWholePictureAtIt) {
    map->setStyleJson(QString::fromStdString(backgroundStyle("#ffffff")));
    const char* shapes = R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {},
         "geometry": {"type": "LineString", "coordinates": [[-170, 0], [170, 0]]}},
        {"type": "Feature", "properties": {},
         "geometry": {"type": "Point", "coordinates": [-20, 20]}}]})";
    map->addSource("shapes", QVariantMap{{"type", "geojson"}, {"data", QByteArray(shapes)}});
    map->addLayer({{"id", "line"}, {"type", "line"}, {"source", "shapes"},
                   {"filter", QVariantList{"==", "$type", "LineString"}},
                   {"paint", QVariantMap{{"line-color", "#0000ff"}, {"line-width", 4}}}});
    map->addLayer({{"id", "dot"}, {"type", "circle"}, {"source", "shapes"},
                   {"filter", QVariantList{"==", "$type", "Point"}},
                   {"paint", QVariantMap{{"circle-color", "#ff0000"}, {"circle-radius", 5}}}});
    CustomCalls calls;
    map->addCustomLayer(
        "custom", [](void* c) { ++static_cast<CustomCalls*>(c)->initialized; },
        [](void* c, const QNav::CustomLayerRenderParameters& p) { static_cast<CustomCalls*>(c)->last = p; },
        [](void* c) { ++static_cast<CustomCalls*>(c)->deinitialized; }, &calls);
    map->setCoordinateZoom({0, 0}, 0);
    const QPointF dotAt = map->pixelForCoordinate({20, -20});

    // Device pixels of a colour along a column (the line) or a row (the dot).
    const auto run = [](const QImage& image, bool column, int at, bool (*is)(QColor)) {
        int n = 0;
        const int length = column ? image.height() : image.width();
        for (int i = 0; i < length; ++i) n += is(column ? image.pixelColor(at, i) : image.pixelColor(i, at)) ? 1 : 0;
        return n;
    };
    const auto blue = [](QColor c) { return c.blue() > 160 && c.red() < 96; };
    const auto red = [](QColor c) { return c.red() > 160 && c.blue() < 96; };
    const auto blended = [](QColor c) { return c.blue() > 160 && c.red() > 32 && c.red() < 224; };

    struct Case {
        double ratio;
        int lineDevicePixels, dotDevicePixels;
    };
    for (const Case& c : {Case{1, 4, 10}, Case{2, 8, 20}, Case{1.5, 6, 15}, Case{1, 4, 10}}) {
        SCOPED_TRACE(c.ratio);
        const QSize device(int(std::lround(W * c.ratio)), int(std::lround(H * c.ratio)));
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo = std::make_unique<QOpenGLFramebufferObject>(device, format);
        map->setPixelRatio(c.ratio);
        map->resize(QSize(W, H), device);
        map->setFramebufferObject(fbo->handle());
        EXPECT_DOUBLE_EQ(map->pixelRatio(), c.ratio);
        const QImage image = renderLoaded();
        save(image, "qnavmap_pixel_ratio_" + std::to_string(int(c.ratio * 10)) + ".png");
        ASSERT_EQ(image.size(), device);
        EXPECT_NEAR(run(image, true, device.width() / 2, blue), c.lineDevicePixels, 1) << "the line";
        EXPECT_LE(run(image, true, device.width() / 2, blended), 1) << "its edges blend over one device pixel";
        const int dotRow = int(std::lround((H - dotAt.y()) * c.ratio)); // read-back rows run bottom-up
        EXPECT_NEAR(run(image, false, dotRow, red), c.dotDevicePixels, 2) << "the dot";
        EXPECT_NEAR(map->zoom(), 0, 1e-9) << "the camera stays";
        EXPECT_EQ(map->pixelForCoordinate({20, -20}), dotAt) << "points stay where they were, in logical pixels";
        EXPECT_DOUBLE_EQ(calls.last.width, W);
        EXPECT_DOUBLE_EQ(calls.last.height, H);
    }
    EXPECT_EQ(calls.initialized, 4) << "the custom layer is set up for each renderer";
    EXPECT_EQ(calls.initialized - calls.deinitialized, 1);

    // Anything but a finite ratio above 0 is refused and changes nothing.
    for (double bad : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
        EXPECT_THROW(map->setPixelRatio(bad), std::invalid_argument) << bad;
        EXPECT_DOUBLE_EQ(map->pixelRatio(), 1.0);
    }
    // The custom layer goes while its record still exists.
    map->removeLayer("custom");
    renderLoaded();
    EXPECT_EQ(calls.deinitialized, calls.initialized);
}

// A chart of vector tiles with a marker over it, moved to screens of other
// scales: every frame until the tiles' layouts for the new ratio are in
// draws the chart and the marker as before (the tiles laid out at the old
// ratio, at their logical size), never the bare background; once they are
// in, the picture is the one a map made at that ratio draws.
TEST_F(QNavMapTest, ANewPixelRatioKeepsTheChartDrawnUntilItsNewLayoutsAreIn) {
    const QString style = QStringLiteral(R"({"version": 8, "sources": {
        "fixture": {"type": "vector", "url": "asset://qtapi/chart_z0.json"},
        "marks": {"type": "geojson", "maxzoom": 1, "data": {"type": "Feature", "properties": {},
            "geometry": {"type": "Point", "coordinates": [-30, 18]}}}}, "layers": [)") +
                          QLatin1String(chartFixtureLayers) + QStringLiteral(R"(,
        {"id": "marker", "type": "symbol", "source": "marks",
         "layout": {"icon-image": "tide_station", "icon-allow-overlap": true, "icon-ignore-placement": true}}]})");
    const QNav::Coordinate centre(24.7, -37.1);
    const auto startMap = [&](QNavMap& m) {
        m.setStyleJson(style);
        ASSERT_TRUE(addStationIcon(m));
        m.setCoordinateZoom(centre, 2);
    };
    startMap(*map);
    const QImage first = renderLoaded().mirrored(); // the framebuffer reads bottom-up
    save(first, "qnavmap_ratio_move_at_10.png");

    // Chosen points in logical pixels: the depth area, the middle of the
    // sounding's circle, the marker; and the colours drawn there.
    QPoint sounding;
    int reds = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (!(pixel(first, x, y) == (Rgba{255, 0, 0, 255}))) continue;
            sounding += QPoint(x, y);
            ++reds;
        }
    }
    ASSERT_GT(reds, 100) << "the sounding's circle is drawn";
    sounding /= reds;
    const QPointF marker = map->pixelForCoordinate({18, -30});
    struct Point {
        const char* what;
        QPoint at;
        Rgba colour;
    };
    const Point points[] = {{"the depth area", QPoint(W / 2, H / 2), {192, 255, 192, 255}},
                            {"the sounding", sounding, {255, 0, 0, 255}},
                            {"the marker", marker.toPoint(), {0, 0, 255, 255}}};
    for (const Point& p : points) EXPECT_EQ(pixel(first, p.at.x(), p.at.y()), p.colour) << p.what;

    const auto deviceFramebuffer = [](double ratio) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        return std::make_unique<QOpenGLFramebufferObject>(QSize(W, H) * ratio, format);
    };
    for (const double ratio : {2.0, 1.5, 1.0}) {
        SCOPED_TRACE(ratio);
        fbo = deviceFramebuffer(ratio);
        map->setPixelRatio(ratio);
        map->resize(QSize(W, H), fbo->size());
        map->setFramebufferObject(fbo->handle());
        // Frame after frame, each drawn when the map asks for it, until the
        // new layouts are all in.
        int frames = 0;
        QImage frame;
        for (;;) {
            const int asked = renderRequests;
            renderOnce();
            ++frames;
            frame = navgl::util::convertedOnThisThread(fbo->toImage(false), QImage::Format_RGBA8888).mirrored();
            for (const Point& p : points) {
                EXPECT_EQ(pixel(frame, int(p.at.x() * ratio), int(p.at.y() * ratio)), p.colour)
                    << p.what << " in frame " << frames;
            }
            if (frames == 1) {
                save(frame, "qnavmap_ratio_move_first_frame_at_" + std::to_string(int(ratio * 10)) + ".png");
                EXPECT_FALSE(map->isFullyLoaded()) << "the first frame comes before the new layouts";
            }
            if (map->isFullyLoaded()) break;
            ASSERT_TRUE(waitFor([&] { return renderRequests > asked; }, 10000)) << "after frame " << frames;
        }
        save(frame, "qnavmap_ratio_move_at_" + std::to_string(int(ratio * 10)) + ".png");

        // The same as a map started at this ratio, pixel for pixel.
        std::unique_ptr<QOpenGLFramebufferObject> freshTarget = deviceFramebuffer(ratio);
        QNavMap fresh(nullptr, settings, QSize(W, H), ratio);
        fresh.resize(QSize(W, H), freshTarget->size());
        fresh.setFramebufferObject(freshTarget->handle());
        startMap(fresh);
        ASSERT_TRUE(waitFor(
            [&] {
                freshTarget->bind();
                fresh.render();
                freshTarget->release();
                return fresh.isFullyLoaded();
            },
            10000))
            << "the map started at this ratio never loaded";
        const QImage started =
            navgl::util::convertedOnThisThread(freshTarget->toImage(false), QImage::Format_RGBA8888).mirrored();
        ASSERT_EQ(started.size(), frame.size());
        int differing = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) differing += frame.pixel(x, y) != started.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "pixels unlike those of a map started at this ratio";
    }
}
