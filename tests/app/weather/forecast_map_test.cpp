// The forecast and lake layers on a real map: every layer, filter and
// property the overlays set is accepted by the engine (a refused one is a
// Qt warning), and a step leaves one source and one layer set.

#include "app/weather/forecast_layers.hpp"
#include "app/weather/lake_temps_overlay.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_settings.hpp"
#include "tests/support/gl_test_context.hpp"
#include "tests/support/qt_messages.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Gives each test its own GL context, map and cache file, and collects Qt's warnings while the
// overlays work. A test ends by expecting that collection to be empty.
struct MapFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(gl.error().empty()) << gl.error();
        settings.setCacheDatabasePath(dir.filePath("cache.sqlite"));
        map = std::make_unique<QNavMap>(nullptr, settings, QSize(256, 256), 1.0);
        map->setStyleJson(R"({"version": 8, "sources": {}, "layers": [{"id": "bg", "type": "background",
            "paint": {"background-color": "#ffffff"}}]})");
        // Starts only after the style has been handed over; the initializer list limits the
        // capture to warnings and critical messages.
        warnings.emplace(std::initializer_list<QtMsgType>{QtWarningMsg, QtCriticalMsg});
    }
    void TearDown() override {
        // Ends the capture before the teardown below.
        warnings.reset();
        // Destroying the map frees its GL resources, which needs a current context, so this must
        // come before map.reset().
        gl.context()->makeCurrent(gl.context()->surface());
        map.reset();
    }

    qovtest::GlTestContext gl;
    QTemporaryDir dir;
    QNavMapSettings settings;
    std::unique_ptr<QNavMap> map;
    // Warnings and critical messages from the style's set-up on.
    std::optional<qovtest::QtMessages> warnings;
};

} // namespace

TEST_F(MapFixture, EveryForecastTypeIsAcceptedByTheEngine) {
    using namespace qov::weather;
    QNavMapStyleTarget style(map.get());
    // Runs all six types with shading on and off on the same map, twelve overlays in turn.
    for (int type = 0; type < 6; ++type) {
        for (bool shadingDisabled : {false, true}) {
            GribMapOverlay overlay(style, type, QString(), [&](int) {
                ForecastLayerOptions o;
                o.shadingDisabled = shadingDisabled;
                o.comfortableCentis = 1000;
                o.tilesetJsonPath = dir.filePath("tiles.json");
                return o;
            });
            overlay.showTimeStep("t0", "r0");
            // The second step replaces a layer set already on the map, so removal and adding again
            // under the same ids are exercised too.
            overlay.showTimeStep("t1", "r1");
            for (const QString& id : overlay.layerIds()) EXPECT_TRUE(map->layerExists(id)) << id.toStdString();
            // Type 0 has 15 arrow layers and the others two label layers, plus one for shading: 16
            // for type 0 with shading, 2 for type 3 without.
            EXPECT_EQ(overlay.layerIds().size(), (type == 0 ? 15u : 2u) + (shadingDisabled ? 0u : 1u));
            EXPECT_TRUE(map->sourceExists(overlay.sourceId()));
            // The next round reuses the source and layer ids on this map, so everything must be
            // gone by then.
            overlay.removeAll();
            for (const QString& id : {QStringLiteral("wind_style_layer_0"), QStringLiteral("wind_style_layer_wave_0")})
                EXPECT_FALSE(map->layerExists(id));
            EXPECT_FALSE(map->sourceExists(overlay.sourceId()));
        }
    }
    // Checked once at the end, so a message from any of the rounds fails the test and is printed.
    EXPECT_TRUE(warnings->lines().isEmpty()) << warnings->text();
}

TEST_F(MapFixture, LakeLayersAreAcceptedAndLeaveWithTheOverlay) {
    using namespace qov::weather;
    QNavMapStyleTarget style(map.get());
    {
        // The callback names a file per kind, lake0.json for kind 0. The test never creates these
        // files: it checks that layers and sources are accepted, not that tiles load.
        LakeTempsOverlay lake(style, false, [&](int kind) { return dir.filePath(QString("lake%1.json").arg(kind)); });
        lake.addAll();
        EXPECT_TRUE(map->layerExists("qov_lake_temp_raster_layer"));
        EXPECT_TRUE(map->layerExists("qov_lake_temp_vector_layer"));
        // The text layer is on the map from the start but hidden, and setTextVisible() only
        // switches its visibility.
        EXPECT_FALSE(map->getLayerVisible("qov_lake_temp_vector_layer"));
        lake.setTextVisible(true);
        EXPECT_TRUE(map->getLayerVisible("qov_lake_temp_vector_layer"));
    }
    // The overlay went out of scope above without an explicit removal, so its destructor has to
    // have taken the layers and sources away.
    EXPECT_FALSE(map->layerExists("qov_lake_temp_vector_layer"));
    EXPECT_FALSE(map->sourceExists("qov_lake_temp_raster"));
    EXPECT_TRUE(warnings->lines().isEmpty()) << warnings->text();
}
