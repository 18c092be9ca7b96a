// The embeddable map-widget interface on a real map under Xvfb: the
// factory's options, the camera calls (an invalid centre refused), sources,
// layers and images added as JSON and seen in the frame, the errors of each
// JSON call, the feature queries and the settings object of the interface.

#include "map_test_support.hpp"

#include "app/core/app_options.hpp"
#include "app/shell/map_widget_calls.hpp"
#include "app/core/storage_root.hpp"
#include "tests/support/qt_messages.hpp"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using qov::MapWidgetCalls;

namespace {

// Every comparison with a NaN is false, so a range test such as lat > 90 lets it through; the
// tests pass it on purpose. Inside the unnamed namespace this name is found before the C library's
// function nan.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// What the main window's embedded mode does: a QovMapWidget whose every
// operation goes to a MapWidgetCalls over its map widget.
class EmbeddedHost : public qov::QovMapWidget, public qov::OptionsDialogHost {
public:
    // The members are built before this body runs, so the temporary folder exists when its path is
    // read. The window is a child of this widget and is deleted with it; calls can be given the
    // window only once it has been made.
    explicit EmbeddedHost(qov::QovMapWidgetListener* listener) : listener(listener) {
        QNavMapSettings settings;
        settings.setAssetPath(maptest::assetsFolder());
        // The cache file sits in this object's own folder, so two hosts never share one.
        settings.setCacheDatabasePath(cache.filePath("cache.sqlite"));
        window = new qov::MapWindow(settings, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(window);
        calls.setWindow(window);
    }
    void setCenterCoordinate(double lon, double lat) override { calls.setCenterCoordinate(lon, lat); }
    void getCenterCoordinate(double& lon, double& lat) const override { calls.getCenterCoordinate(lon, lat); }
    void setZoom(double zoom) override { calls.setZoom(zoom); }
    double getZoom() const override { return calls.getZoom(); }
    double getBearing() const override { return calls.getBearing(); }
    // The interface declares this setter const, so calls is const in here and its setBearing must
    // be callable on a const object.
    void setBearing(double degrees) const override { calls.setBearing(degrees); }
    void moveUp() override { calls.moveUp(); }
    void moveDown() override { calls.moveDown(); }
    void moveLeft() override { calls.moveLeft(); }
    void moveRight() override { calls.moveRight(); }
    void pixelToLatLon(double x, double y, double& lon, double& lat) override { calls.pixelToLatLon(x, y, lon, lat); }
    void latlonToPixel(double lon, double lat, double& x, double& y) override { calls.latlonToPixel(lon, lat, x, y); }
    QImage grabScreenshot() override { return calls.grabScreenshot(); }
    void enableCompassControl(bool show) override { calls.enableCompassControl(show); }
    void addSource(const QByteArray& json) override { calls.addSource(json); }
    void addLayer(const QByteArray& json) override { calls.addLayer(json); }
    void updateLayerProperties(const QString& id, const QByteArray& json) override {
        calls.updateLayerProperties(id, json);
    }
    void updateSourceData(const QString& id, const std::vector<double>& numbers) override {
        calls.updateSourceData(id, numbers);
    }
    void updateSourceData(const QString& id, const QImage& image) override { calls.updateSourceData(id, image); }
    void updateSourceData(const QString& id, const QByteArray& json) override { calls.updateSourceData(id, json); }
    void removeLayer(const QString& id) override { calls.removeLayer(id); }
    void removeSource(const QString& id) override { calls.removeSource(id); }
    bool addImage(const QString& name, const QImage& image, float ratio) override {
        return calls.addImage(name, image, ratio);
    }
    void removeImage(const QString& name) override { calls.removeImage(name); }
    // The host passes itself as the options dialog's host, so an apply() that needs a restart
    // arrives at restartMap() below.
    std::unique_ptr<qov::QovMapWidgetOpts> getQovMapWidgetOpts() override { return calls.getQovMapWidgetOpts(this); }
    std::unique_ptr<std::vector<std::unique_ptr<qov::QovMapObject>>> getVisibleMapObjects(double x,
                                                                                          double y) override {
        return calls.getVisibleMapObjects(x, y);
    }
    std::unique_ptr<std::vector<std::unique_ptr<qov::QovFeature>>>
    getVisibleLayerObjects(double x, double y, const std::vector<std::string>* ids) override {
        return calls.getVisibleLayerObjects(x, y, ids);
    }
    // Only counts: the map is left as it is, and a test can read how often a restart was asked
    // for.
    void restartMap() override { ++restarts; }
    void deleteAllMaps(qov::OptionsDialog*) override {}
    void deleteWindPredictions(qov::OptionsDialog*) override {}
    void refreshBaseMapSources(qov::OptionsDialog*) override {}
    void verifyNetworkBaseMap(qov::OptionsDialog*, const QString&, const QString&) override {}

    qov::QovMapWidgetListener* listener;
    QTemporaryDir cache;
    // Not owned through this pointer: the widget tree deletes it.
    qov::MapWindow* window = nullptr;
    MapWidgetCalls calls;
    int restarts = 0;
};

// Restarts counted; the dialog's actions are not asked for here.
class CountingHost : public qov::OptionsDialogHost {
public:
    void restartMap() override { ++restarts; }
    void deleteAllMaps(qov::OptionsDialog*) override {}
    void deleteWindPredictions(qov::OptionsDialog*) override {}
    void refreshBaseMapSources(qov::OptionsDialog*) override {}
    void verifyNetworkBaseMap(qov::OptionsDialog*, const QString&, const QString&) override {}
    int restarts = 0;
};

// Made on first use and kept until the process ends. The suite's set-up and the factory test both
// ask for it, so they name the same folder.
QTemporaryDir& storageFolder() {
    static QTemporaryDir folder;
    return folder;
}

// The tests share one map, because making one is slow to repeat, but googletest builds a new
// fixture object, and so a new calls, for each test. SetUp resets only the camera: sources, layers
// and images stay on the map until a test removes them, and the application options are shared by
// the whole process too.
class MapWidgetCallsTest : public ::testing::Test {
protected:
    // The order matters: widgets need the QApplication, and the storage is prepared before a
    // window is made. A failed ASSERT only leaves this function, so harness may be null or without
    // a map afterwards. The black background is what later tests read as "nothing drawn here".
    static void SetUpTestSuite() {
        maptest::app();
        ASSERT_TRUE(qov::prepareDeviceContext(storageFolder().path()));
        harness = new maptest::MapHarness(400, 300);
        ASSERT_TRUE(harness->hasMap());
        ASSERT_TRUE(harness->loadStyle(maptest::backgroundStyle("#000000")));
    }
    // Setting the pointer back to null lets a repeated run of the suite start from the same state
    // as the first.
    static void TearDownTestSuite() {
        delete harness;
        harness = nullptr;
    }
    // Puts every test at the same camera. With north up and a 400 by 300 view, pixel (200, 150) is
    // the centre and shows latitude 42, longitude -70; the pixel checks below rest on that.
    void SetUp() override {
        ASSERT_TRUE(harness && harness->hasMap());
        calls.setWindow(&harness->window());
        map().setBearing(0);
        // The map takes latitude first, whereas MapWidgetCalls takes longitude first.
        map().setCoordinateZoom({42.0, -70.0}, 6.0);
    }
    static QNavMap& map() { return harness->map(); }
    // Draws a new frame on each call, so it shows changes made since the last one. It does not
    // wait for tiles: call waitUntilLoaded() first when a source or layer has changed.
    static QColor pixel(int x, int y) { return harness->grab().pixelColor(x, y); }
    // Runs the call and returns what it wrote to standard error.
    template <typename F>
    static std::string stderrOf(F&& call) {
        // googletest allows one capture of standard error at a time, so a call handed to this
        // helper must not use the helper itself.
        testing::internal::CaptureStderr();
        call();
        return testing::internal::GetCapturedStderr();
    }

    static maptest::MapHarness* harness;
    MapWidgetCalls calls;
};

maptest::MapHarness* MapWidgetCallsTest::harness = nullptr;

// The ring ends on its first point, as GeoJSON requires. It covers the view's centre at the
// fixture's camera, so a fill made from it must colour pixel (200, 150).
const QByteArray worldPolygon = R"({"type": "FeatureCollection", "features": [{"type": "Feature",
    "properties": {"name": "everywhere"}, "geometry": {"type": "Polygon",
    "coordinates": [[[-179, -80], [179, -80], [179, 80], [-179, 80], [-179, -80]]]}}]})";

// ---------------------------------------------------------------------------
// Camera.

TEST_F(MapWidgetCallsTest, SetCenterCoordinateTakesLongitudeFirst) {
    // Read back from the map itself, because a setter and getter that both swapped the axes would
    // still agree with each other. Swapped, -70 would be a valid latitude, so the mistake would
    // show as a wrong position and not as a refusal.
    calls.setCenterCoordinate(-70.0, 42.0);
    EXPECT_NEAR(map().coordinate().first, 42.0, 1e-9);
    EXPECT_NEAR(map().coordinate().second, -70.0, 1e-9);
    calls.setCenterCoordinate(12.5, -33.25);
    double lon = 0, lat = 0;
    calls.getCenterCoordinate(lon, lat);
    EXPECT_NEAR(lon, 12.5, 1e-9);
    EXPECT_NEAR(lat, -33.25, 1e-9);
}

TEST_F(MapWidgetCallsTest, AnInvalidCentreIsRefusedWithAMessage) {
    // Each pair has one bad number beside a good one, so both axes are tried alone. 90.5 and -91
    // lie just beyond the latitude limits on either side.
    struct Case {
        double lon, lat;
    } cases[] = {{-70, nan}, {nan, 42}, {inf, 42}, {-inf, 42}, {-70, inf}, {-70, 90.5}, {-70, -91}};
    for (const Case& c : cases) {
        // Starts each case from a known centre, so that a bad value let through by one case cannot
        // make the next one fail as well.
        calls.setCenterCoordinate(-70.0, 42.0);
        std::string message;
        // The refusal must arrive as text: an exception would escape into the host application's
        // code. Only the name of the call is looked for, not the full wording.
        EXPECT_NO_THROW(message = stderrOf([&] { calls.setCenterCoordinate(c.lon, c.lat); }));
        EXPECT_NE(message.find("setCenterCoordinate"), std::string::npos) << c.lon << ", " << c.lat;
        EXPECT_NEAR(map().coordinate().first, 42.0, 1e-9) << c.lon << ", " << c.lat;
        EXPECT_NEAR(map().coordinate().second, -70.0, 1e-9) << c.lon << ", " << c.lat;
    }
    // The poles themselves are coordinates.
    EXPECT_EQ(stderrOf([&] { calls.setCenterCoordinate(0.0, 90.0); }), "");
}

TEST_F(MapWidgetCallsTest, PixelAndCoordinateConversionsRoundTrip) {
    double lon = 0, lat = 0, x = 0, y = 0;
    // The middle of the 400 by 300 view must give the centre set in SetUp.
    calls.pixelToLatLon(200, 150, lon, lat);
    EXPECT_NEAR(lon, -70.0, 1e-6);
    EXPECT_NEAR(lat, 42.0, 1e-6);
    // This point lies east and south of the centre. A round trip alone would also pass with a
    // mirrored axis, so the checks on x and y below pin the directions: x grows eastwards and y
    // grows southwards.
    calls.latlonToPixel(-69.5, 41.8, x, y);
    calls.pixelToLatLon(x, y, lon, lat);
    EXPECT_NEAR(lon, -69.5, 1e-6);
    EXPECT_NEAR(lat, 41.8, 1e-6);
    EXPECT_GT(x, 200.0);
    EXPECT_GT(y, 150.0);
    // Preset to a value the conversion would not give, which shows that a refused call leaves its
    // output arguments unwritten.
    x = y = 7;
    EXPECT_NE(stderrOf([&] { calls.latlonToPixel(-70, nan, x, y); }), "");
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 7);
}

TEST_F(MapWidgetCallsTest, ZoomBearingAndStepsDoNotMarkTheMapMoved) {
    calls.setZoom(8.5);
    EXPECT_NEAR(calls.getZoom(), 8.5, 1e-9);
    calls.setBearing(30);
    EXPECT_NEAR(calls.getBearing(), 30.0, 1e-6);
    // The button turns against the map: with the map at bearing 30 it stands at -30, so that it
    // keeps pointing north.
    EXPECT_NEAR(harness->window().compassButton->rotation(), -30.0, 1e-6);
    // The map must be north up again, or the step to the left would not run along the screen's x
    // axis alone.
    calls.setBearing(0);
    // Moving the view left shifts the ground right: this point starts at x = 200 and must end at
    // 300, a step of 100 pixels.
    const QPointF before = map().pixelForCoordinate({42.0, -70.0});
    calls.moveLeft();
    (void)QTest::qWaitFor([&] { return std::abs(map().pixelForCoordinate({42.0, -70.0}).x() - before.x() - 100) < 0.5; },
                    2000);
    // The step need not be complete when moveLeft() returns, hence the wait. Its result is dropped
    // because this check fails on a time-out too, and then prints the distance reached.
    EXPECT_NEAR(map().pixelForCoordinate({42.0, -70.0}).x() - before.x(), 100.0, 0.5);
    // Camera changes made through calls must not count as the user having moved the map.
    EXPECT_FALSE(harness->window().isMovedByUser());
}

TEST_F(MapWidgetCallsTest, TheCompassControlShowsTheCurrentBearing) {
    // Set on the map and not through calls, so the rotation read after the button is shown again
    // cannot come from calls.setBearing().
    map().setBearing(25);
    calls.enableCompassControl(false);
    EXPECT_FALSE(harness->window().compassButton->isVisible());
    calls.enableCompassControl(true);
    EXPECT_TRUE(harness->window().compassButton->isVisible());
    EXPECT_NEAR(harness->window().compassButton->rotation(), -25.0, 1e-6);
}

// ---------------------------------------------------------------------------
// Sources and layers, seen in the frame.

TEST_F(MapWidgetCallsTest, AGeoJsonFillAddedAsJsonIsDrawnAndUpdated) {
    // The source comes before the layer, which refers to it by its id.
    calls.addSource(R"({"id": "area", "type": "geojson", "data": )" + worldPolygon + "}");
    ASSERT_TRUE(map().sourceExists("area"));
    calls.addLayer(R"({"id": "area-fill", "type": "fill", "source": "area",
                       "paint": {"fill-color": "#ff0000", "fill-opacity": 1}})");
    ASSERT_TRUE(map().layerExists("area-fill"));
    // Added data becomes drawable only after its tiles are built. A frame drawn at once could
    // still show the black background.
    ASSERT_TRUE(harness->waitUntilLoaded());
    QImage frame = harness->grab();
    harness->save(frame, "map-widget-calls-fill.png");
    EXPECT_EQ(frame.pixelColor(200, 150).name(), QStringLiteral("#ff0000"));

    // The text names only the property to change; the layer's type and source stay as they were.
    calls.updateLayerProperties("area-fill", R"({"paint": {"fill-color": "#00ff00"}})");
    ASSERT_TRUE(harness->waitUntilLoaded());
    EXPECT_EQ(pixel(200, 150).name(), QStringLiteral("#00ff00"));

    // A bare feature collection is the data itself: a small square far away.
    calls.updateSourceData("area", QByteArray(R"({"type": "FeatureCollection", "features": [{"type": "Feature",
        "properties": {}, "geometry": {"type": "Polygon",
        "coordinates": [[[100, 10], [101, 10], [101, 11], [100, 11], [100, 10]]]}}]})"));
    ASSERT_TRUE(harness->waitUntilLoaded());
    // The new data lies around longitude 100, so the centre shows the style's background again,
    // although the layer still exists.
    EXPECT_EQ(pixel(200, 150).name(), QStringLiteral("#000000"));

    // The same data is also accepted wrapped in an object under "data". The fill comes back green
    // and not red, because the layer keeps its changed paint while its source's data is replaced.
    calls.updateSourceData("area", QByteArray(R"({"data": )" + worldPolygon + "}"));
    ASSERT_TRUE(harness->waitUntilLoaded());
    EXPECT_EQ(pixel(200, 150).name(), QStringLiteral("#00ff00"));

    // The layer goes first, since it draws from the source.
    calls.removeLayer("area-fill");
    calls.removeSource("area");
    ASSERT_TRUE(harness->waitUntilLoaded());
    EXPECT_FALSE(map().layerExists("area-fill"));
    EXPECT_FALSE(map().sourceExists("area"));
    EXPECT_EQ(pixel(200, 150).name(), QStringLiteral("#000000"));
}

// The map does not draw image sources into the frame yet (the source and
// its layer exist, the frame stays empty); enable once it does.
TEST_F(MapWidgetCallsTest, AnImageSourceShowsItsImageBetweenItsCorners) {
    // The corners run clockwise from the north-west, each longitude first. They lie evenly around
    // longitude -70 and latitude 42, the view's centre.
    calls.addSource(R"({"id": "picture", "type": "image",
                        "coordinates": [[-75, 45], [-65, 45], [-65, 39], [-75, 39]]})");
    ASSERT_TRUE(map().sourceExists("picture"));
    calls.addLayer(R"({"id": "picture-layer", "type": "raster", "source": "picture",
                       "paint": {"raster-opacity": 0.1}})");
    ASSERT_TRUE(map().layerExists("picture-layer"));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor("#2050e0"));
    // The source was added with corners only; its picture arrives through this call.
    calls.updateSourceData("picture", image);
    // At zoom 6 the picture is wider than the view; at zoom 4 it lies in it.
    map().setZoom(4.0);
    // Two zoom levels out, lengths on the screen are a quarter of what they were. The picture then
    // leaves a margin, so pixel (5, 5) can be checked for background in the same frame.
    ASSERT_TRUE(harness->waitUntilLoaded());
    QImage frame = harness->grab();
    harness->save(frame, "map-widget-calls-image.png");
    // The raster layer takes none of the JSON's properties: fully opaque.
    const QColor inside = frame.pixelColor(200, 150);
    EXPECT_NEAR(inside.red(), 0x20, 3);
    EXPECT_NEAR(inside.green(), 0x50, 3);
    EXPECT_NEAR(inside.blue(), 0xe0, 3);
    EXPECT_EQ(frame.pixelColor(5, 5).name(), QStringLiteral("#000000"));

    // New corners move it off the centre; a list that is not 4 corners is refused.
    EXPECT_NE(stderrOf([&] { calls.updateSourceData("picture", std::vector<double>{-75, 45, -65, 45, -65, 39, -75}); }),
              "");
    EXPECT_NE(stderrOf([&] { calls.updateSourceData("picture", std::vector<double>{-75, 45, -65, 45, -65, 99, -75, 39}); }),
              "");
    // The flat list holds longitude and latitude in turn, four pairs in all. The two lists refused
    // above had seven numbers, and eight with a latitude of 99.
    calls.updateSourceData("picture", std::vector<double>{-90, 20, -85, 20, -85, 15, -90, 15});
    ASSERT_TRUE(harness->waitUntilLoaded());
    EXPECT_EQ(pixel(200, 150).name(), QStringLiteral("#000000"));
    calls.removeLayer("picture-layer");
    calls.removeSource("picture");
}

TEST_F(MapWidgetCallsTest, AddSourceRefusesWhatItCannotUse) {
    struct Case {
        const char* json;
        const char* message; // written exactly
        const char* id;      // must not exist afterwards
    } cases[] = {
        {"{not json", "An error occured parsing json in addSource\n", nullptr},
        {R"({"id": "s0", "type": "geojson", "data": {"type": "Point", "type": "Point", "coordinates": [1, 2]}})",
         "An error occured parsing json in addSource\n", "s0"},
        {"{}", "", nullptr},
        {R"({"type": "geojson"})", "id of type String must be passed in json for addSource", nullptr},
        {R"({"id": 5, "type": "geojson"})", "id of type String must be passed in json for addSource", nullptr},
        {R"({"id": "s1"})", "type with value String must be passed for addSource", "s1"},
        {R"({"id": "s2", "type": "image", "coordinates": [[0, 1], [2, 3], [4, 5]]})",
         "4 coordinates must be passed for an Image Source. ", "s2"},
        {R"({"id": "s3", "type": "image"})", "4 coordinates must be passed for an Image Source. ", "s3"},
        {R"({"id": "s4", "type": "image", "coordinates": [[0, 1], [2, 3, 9], [4, 5], [6, 7]]})",
         "4 coordinates must be passed for an Image Source. Each coordinate is an array with two elements. ", "s4"},
        {R"({"id": "s5", "type": "image", "coordinates": [[0, 1], 2, [4, 5], [6, 7]]})",
         "4 coordinates must be passed for an Image Source. Each coordinate is an array with two elements. ", "s5"},
        {R"({"id": "s6", "type": "image", "coordinates": [[0, 1], [2, "3"], [4, 5], [6, 7]]})",
         "4 coordinates must be passed for an Image Source. Each coordinate is an array with two elements, each "
         "element being a number. ",
         "s6"},
    };
    // The whole output is compared, so a line end present in one message and absent in another
    // counts. An empty object is silently ignored, though it lacks an id too. Otherwise the id is
    // checked before the type, and a key given twice is a parse error even inside "data".
    for (const Case& c : cases) {
        EXPECT_EQ(stderrOf([&] { calls.addSource(c.json); }), c.message) << c.json;
        // Null where the JSON gives no usable id to look up.
        if (c.id) {
            EXPECT_FALSE(map().sourceExists(c.id)) << c.json;
        }
    }
    // An image corner off the globe is refused rather than thrown.
    std::string message;
    // These corners have the right shape, four pairs of numbers, so only the latitude of 95 can be
    // the reason for the refusal. The wording is left open.
    EXPECT_NO_THROW(message = stderrOf([&] {
        calls.addSource(R"({"id": "s7", "type": "image", "coordinates": [[0, 1], [2, 95], [4, 5], [6, 7]]})");
    }));
    EXPECT_NE(message, "");
    EXPECT_FALSE(map().sourceExists("s7"));
}

TEST_F(MapWidgetCallsTest, AnImageSourceIsAddedAndItsCornersChecked) {
    calls.addSource(R"({"id": "picture", "type": "image",
                        "coordinates": [[-75, 45], [-65, 45], [-65, 39], [-75, 39]]})");
    ASSERT_TRUE(map().sourceExists("picture"));
    // A raster layer needs no "paint" of its own to be accepted.
    calls.addLayer(R"({"id": "picture-layer", "type": "raster", "source": "picture"})");
    EXPECT_TRUE(map().layerExists("picture-layer"));
    // The map reads exactly four corners: anything else is refused here.
    for (const std::vector<double>& corners : {std::vector<double>{-75, 45, -65, 45, -65, 39, -75},
                                               std::vector<double>{-75, 45, -65, 45, -65, 99, -75, 39},
                                               std::vector<double>{-75, 45, -65, 45, -65, 39, -75, 39, 1, 2},
                                               std::vector<double>{-75, 45, nan, 45, -65, 39, -75, 39}}) {
        std::string message;
        // The four lists have seven numbers, a latitude of 99, ten numbers and a NaN. The second
        // and fourth both print 8 as their size on failure.
        EXPECT_NO_THROW(message = stderrOf([&] { calls.updateSourceData("picture", corners); }));
        EXPECT_NE(message, "") << corners.size();
    }
    // A correct list is still taken without a message after the refusals.
    EXPECT_EQ(stderrOf([&] { calls.updateSourceData("picture", std::vector<double>{-90, 20, -85, 20, -85, 15, -90, 15}); }),
              "");
    calls.removeLayer("picture-layer");
    calls.removeSource("picture");
    EXPECT_FALSE(map().sourceExists("picture"));
}

// Only an object under "data" is passed on: a URL there leaves a GeoJSON
// source without data, which the map refuses with its own warning.
TEST_F(MapWidgetCallsTest, ASourceWhoseDataIsNoObjectIsPassedOnWithoutData) {
    QStringList warnings;
    {
        // The collector lives only in this block, and its lines are copied out before it goes.
        qovtest::QtMessages messages;
        calls.addSource(R"({"id": "remote", "type": "geojson", "data": "https://example.invalid/data.json"})");
        warnings = messages.lines();
    }
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.join("|").contains("must have a data value")) << warnings.join("|").toStdString();
    // The address does not turn up in the warning.
    EXPECT_FALSE(warnings.join("|").contains("example.invalid"));
}

TEST_F(MapWidgetCallsTest, AddLayerAndUpdateLayerPropertiesRefuseWhatTheyCannotUse) {
    // The source really exists, so no case can be refused merely because "base" is unknown.
    calls.addSource(R"({"id": "base", "type": "geojson", "data": )" + worldPolygon + "}");
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {"[1, 2", "An error occured parsing json in addLayer\n"},
        {R"({"id": "l1", "type": "fill", "source": "base", "source": "base"})",
         "An error occured parsing json in addLayer\n"},
        {"{}", ""},
        {R"({"type": "fill", "source": "base"})", "id of type String must be passed in json for addLayer\n"},
        {R"({"id": "l1", "source": "base"})", "type with value String must be passed for addLayer\n"},
        {R"({"id": "l1", "type": "fill"})", "source of type String must be passed in json for addLayer\n"},
        {R"({"id": "l1", "type": "fill", "source": 3})", "source of type String must be passed in json for addLayer\n"},
    };
    // The id "l1" can be used again and again because no case may create it; the one check after
    // the loop covers them all.
    for (const Case& c : cases) EXPECT_EQ(stderrOf([&] { calls.addLayer(c.json); }), c.message) << c.json;
    EXPECT_FALSE(map().layerExists("l1"));
    // There is no layer "l1" here, yet the message is about the JSON: the text is parsed before a
    // missing layer is reported.
    EXPECT_EQ(stderrOf([&] { calls.updateLayerProperties("l1", "nope"); }),
              "An error occured parsing json in updateLayerProperties\n");
    EXPECT_EQ(stderrOf([&] { calls.updateSourceData("base", QByteArray("nope")); }),
              "An error occured parsing json in updateSourceData\n");
    calls.removeSource("base");
}

TEST_F(MapWidgetCallsTest, ImagesAreAddedOnlyWhenTheyCanBe) {
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    EXPECT_TRUE(calls.addImage("dot", icon, 1.0f));
    EXPECT_TRUE(calls.addImage("dot", icon, 2.0f)); // replaced
    EXPECT_FALSE(calls.addImage("none", QImage(), 1.0f));
    // A check for ratio <= 0 alone would let the NaN pass.
    for (float ratio : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // Starts as true, so the check below proves that the call returned false.
        bool added = true;
        std::string message;
        EXPECT_NO_THROW(message = stderrOf([&] { added = calls.addImage("bad", icon, ratio); }));
        EXPECT_FALSE(added);
        EXPECT_NE(message, "");
    }
    calls.removeImage("dot");
}

// ---------------------------------------------------------------------------
// Queries.

TEST_F(MapWidgetCallsTest, LayerFeaturesNearAPoint) {
    calls.addSource(R"({"id": "marks", "type": "geojson", "data": {"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"name": "buoy"}, "geometry": {"type": "Point", "coordinates": [-70, 42]}}]}})");
    calls.addLayer(R"({"id": "marks-circle", "type": "circle", "source": "marks",
                       "paint": {"circle-radius": 4, "circle-color": "#ffffff"}})");
    ASSERT_TRUE(harness->waitUntilLoaded());
    // Drawn for its effect and not for the image: the queries below ask about what is on the
    // screen.
    harness->grab();
    const std::vector<std::string> layers{"marks-circle"};
    auto found = calls.getVisibleLayerObjects(200, 150, &layers);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    bool named = false;
    for (const auto& property : found->front()->properties().properties)
        named = named || (property.first == "name" && property.second == "buoy");
    EXPECT_TRUE(named);
    EXPECT_TRUE(calls.getVisibleLayerObjects(200, 150, nullptr)); // every layer
    // No match gives a null pointer and not an empty list, so callers must test the pointer before
    // using it.
    EXPECT_FALSE(calls.getVisibleLayerObjects(300, 60, &layers));
    // The query box reaches 8 pixels from the point: the circle of radius 4
    // at (200, 150) is inside it from 11 pixels away, not from 13.
    EXPECT_TRUE(calls.getVisibleLayerObjects(211, 150, &layers));
    // The reach is 8 + 4 = 12 pixels, and it holds vertically too: 139 is 11 above the centre and
    // is found, 163 is 13 below and is not.
    EXPECT_TRUE(calls.getVisibleLayerObjects(200, 139, &layers));
    EXPECT_FALSE(calls.getVisibleLayerObjects(213, 150, &layers));
    EXPECT_FALSE(calls.getVisibleLayerObjects(200, 163, &layers));
    calls.removeLayer("marks-circle");
    calls.removeSource("marks");
}

// ---------------------------------------------------------------------------
// Settings and the factory.

TEST_F(MapWidgetCallsTest, OptionsApplySavesAndRestartsTheMapOnlyWhenNeeded) {
    // Declared before the options objects that are given its address, so it outlives them.
    CountingHost host;
    // The options are one object for the whole process, so the test sets its own starting value;
    // going from 0 to 2 is then a real change.
    qov::AppOptions::instance().setDepthUnit(0);
    auto opts = calls.getQovMapWidgetOpts(&host);
    opts->setDepthUnit("Fathom"); // case-sensitive: nothing
    EXPECT_EQ(qov::AppOptions::instance().depthUnit(), 0);
    opts->setDepthUnit("fathom");
    // The setter changes the shared options at once; apply() is what writes them to the file and
    // asks for a restart.
    EXPECT_EQ(qov::AppOptions::instance().depthUnit(), 2);
    const QString optionsFile = qov::AppOptions::instance().optionsFilePath();
    // With the old file gone, finding one afterwards proves that apply() wrote it.
    QFile::remove(optionsFile);
    opts->apply();
    EXPECT_EQ(host.restarts, 1);
    QFile saved(optionsFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << optionsFile.toStdString();
    EXPECT_TRUE(saved.readAll().contains("du=\"2\"")); // the depth unit as saved

    // A second options object on which nothing is set: its apply() must leave the count at 1.
    auto unchanged = calls.getQovMapWidgetOpts(&host);
    unchanged->apply();
    EXPECT_EQ(host.restarts, 1);
}

TEST_F(MapWidgetCallsTest, TheFactoryReadsItsOptions) {
    // The maker is a setting of the whole process. With none set, the factory returns null and
    // says so.
    qov::setEmbeddedMapWidgetMaker(nullptr);
    EXPECT_EQ(stderrOf([] { EXPECT_EQ(qov::QovMapWidget::createQovMapWidget(nullptr, QString()), nullptr); }),
              "No embeddable map widget is available in this build.\n");

    qov::setEmbeddedMapWidgetMaker([](qov::QovMapWidgetListener* l) { return new EmbeddedHost(l); });
    qov::AppOptions::instance().setDepthUnit(0);
    struct Case {
        const char* options;
        bool made;
        int depthUnit;
        const char* message;
    } cases[] = {
        {"", true, 0, ""},
        {"{not json", false, 0, "An error occured parsing json in createQovMapWidget\n"},
        {"[1, 2]", true, 0, ""},
        {R"({"depthunit": "Metre"})", true, 0, ""},
        {R"({"depthunit": "metre"})", true, 1, ""},
        {R"({"depthunit": 2, "other": true})", true, 1, ""},
        {R"({"depthunit": "feet"})", true, 0, ""},
    };
    // The rows depend on their order, since the depth unit carries over. "metre" sets 1, the
    // number 2 in the next row is not text and leaves it at 1, and "feet" brings it back to 0.
    // "Metre" fails on its capital letter, and a JSON array is accepted but sets nothing.
    for (const Case& c : cases) {
        qov::QovMapWidget* widget = nullptr;
        EXPECT_EQ(stderrOf([&] { widget = qov::QovMapWidget::createQovMapWidget(nullptr, c.options); }), c.message)
            << c.options;
        EXPECT_EQ(widget != nullptr, c.made) << c.options;
        if (widget) {
            // Without a parent no other widget will delete it, so the test does.
            EXPECT_EQ(widget->parent(), nullptr);
        }
        EXPECT_EQ(qov::AppOptions::instance().depthUnit(), c.depthUnit) << c.options;
        delete widget;
    }

    // A data folder that cannot be made refuses the widget; one that can be
    // becomes the storage root.
    qov::resetDeviceContextForTesting();
    QTemporaryDir scratch;
    // A plain file stands where a folder is needed, so "file/below" cannot be created, whatever
    // rights the test runs with.
    QFile blocker(scratch.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unusable = QStringLiteral(R"({"qov_data_folder": "%1"})").arg(scratch.filePath("file/below"));
    qov::QovMapWidget* widget = nullptr;
    EXPECT_EQ(stderrOf([&] { widget = qov::QovMapWidget::createQovMapWidget(nullptr, unusable); }),
              "DeviceContext could not be prepared. Application will not work correctly.");
    EXPECT_EQ(widget, nullptr);
    // The suite's own folder again, so that after the reset above the tests that follow find the
    // same storage prepared.
    const QString usable = QStringLiteral(R"({"qov_data_folder": "%1"})").arg(storageFolder().path());
    widget = qov::QovMapWidget::createQovMapWidget(nullptr, usable);
    EXPECT_NE(widget, nullptr);
    // Only the beginning is compared, which allows the root to be a folder below the one given.
    EXPECT_TRUE(qov::storageRoot().startsWith(storageFolder().path())) << qov::storageRoot().toStdString();
    delete widget;
    qov::setEmbeddedMapWidgetMaker(nullptr);
}

TEST_F(MapWidgetCallsTest, AnEmbeddedWidgetIsDrivenThroughTheInterface) {
    qov::setEmbeddedMapWidgetMaker([](qov::QovMapWidgetListener* l) { return new EmbeddedHost(l); });
    // Made without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<qov::QovMapWidget> widget(qov::QovMapWidget::createQovMapWidget(nullptr, QString()));
    ASSERT_TRUE(widget);
    // The cast holds because the maker set above creates nothing but EmbeddedHost objects.
    auto* host = static_cast<EmbeddedHost*>(widget.get());
    // Before the host shows it there is no map: calls do nothing, queries answer nothing.
    double lon = 1, lat = 2;
    widget->setCenterCoordinate(-70, 42);
    widget->getCenterCoordinate(lon, lat);
    // Still the starting values: without a map the getter leaves its arguments alone.
    EXPECT_EQ(lon, 1);
    EXPECT_EQ(lat, 2);
    EXPECT_FALSE(widget->getVisibleMapObjects(10, 10));
    EXPECT_FALSE(widget->getVisibleLayerObjects(10, 10, nullptr));
    EXPECT_TRUE(widget->grabScreenshot().isNull());

    widget->resize(320, 240);
    widget->show();
    // The map does not exist as soon as show() returns; the wait runs the event loop until the
    // window has made it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->window->map != nullptr; }, 10000));
    // Has to be set again, because the centre given before there was a map was ignored.
    widget->setCenterCoordinate(-70, 42);
    widget->setCenterCoordinate(nan, 42); // refused, nothing thrown
    widget->getCenterCoordinate(lon, lat);
    EXPECT_NEAR(lon, -70, 1e-9);
    EXPECT_NEAR(lat, 42, 1e-9);
    qov::setEmbeddedMapWidgetMaker(nullptr);
}

TEST_F(MapWidgetCallsTest, ChartObjectsUnderAPointOfTheDemoChart) {
    // A map of its own, because the chart replaces the style and the shared map must keep its
    // black background for the other tests.
    maptest::MapHarness chart(512, 512);
    ASSERT_TRUE(chart.loadDemoChart());
    chart.map().setCoordinateZoom({54.50, 10.30}, 11);
    ASSERT_TRUE(chart.waitUntilLoaded(60000));
    const QImage frame = chart.grab();
    chart.save(frame, "map-widget-calls-demo-chart.png");
    // Bound to the chart's window; the fixture's calls still points at the shared one.
    MapWidgetCalls chartCalls(&chart.window());
    // Open water south of the harbour.
    auto objects = chartCalls.getVisibleMapObjects(150, 350);
    // Null would mean that nothing was found, so the pointer is checked before the list.
    ASSERT_TRUE(objects);
    ASSERT_FALSE(objects->empty());
    bool depthArea = false;
    for (const auto& object : *objects) {
        EXPECT_FALSE(object->name().isEmpty());
        // Several kinds of object can lie under one point, so the loop looks for a depth area
        // among them, and checks the readable class name and the icon on that kind only.
        if (object->name().startsWith("DEPARE")) {
            depthArea = true;
            EXPECT_TRUE(object->name().contains("[Depth area]")) << object->name().toStdString();
            EXPECT_FALSE(object->icon().isNull());
        }
    }
    EXPECT_TRUE(depthArea);
    // Off the chart there is nothing to list.
    EXPECT_FALSE(chartCalls.getVisibleMapObjects(500, 500));
}

} // namespace
