// The source overrides and dropped layers queued before every style load,
// and the settings handed to the engine.

#include "app/core/app_options.hpp"
#include "app/net/background_sources.hpp"
#include "app/net/map_index.hpp"
#include "app/mainwin/chart_sources.hpp"
#include "app/core/storage_root.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/units.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace qov;

namespace {

// The options, the two source lists and the engine's committed values are reached through
// process-wide functions, not through the fixture. Each test therefore begins from the options set
// in SetUp and reads its results back from the engine's side.
class ChartSourcesTest : public ::testing::Test {
protected:
    // The order counts: the old context is dropped, a root inside this test's own temporary folder
    // is prepared, the options are set on it, and the lists are reloaded last. A failed ASSERT
    // here makes GoogleTest skip the test body.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        resetDeviceContextForTesting();
        ASSERT_TRUE(prepareDeviceContext(dir.path() + QStringLiteral("/root")));
        AppOptions& o = AppOptions::instance();
        o.setBaseMap(QStringLiteral("basemap"));
        // Network mode 1 gives the chart sources loading mode 2, as the table in the network mode
        // test shows.
        o.setNetworkMode(1);
        o.setBoolFlags(0);
        BackgroundMapSources::instance().reload();
        MapIndex::instance()->reload();
    }
    void TearDown() override { resetDeviceContextForTesting(); }

    // The committed overrides by source id, in queue order.
    std::vector<navgl::ParsedSourceUpdate> queue(const ChartSourceChoices& choices = ChartSourceChoices()) {
        // The result is read from the engine after the commit, not from the settings object. It is
        // returned as a copy, so a test can hold one result while it queues again; a null list
        // from the engine becomes an empty vector.
        QNavMapSettings settings;
        queueBaseMapAndChartSources(settings, choices);
        settings.commitTmpParsedSourceUpdate();
        const auto updates = navgl::getParsedSourceUpdates();
        return updates ? *updates : std::vector<navgl::ParsedSourceUpdate>();
    }
    // Order and duplicates are kept, so comparing the result with a literal list checks sequence
    // and number as well as presence.
    static std::vector<std::string> ids(const std::vector<navgl::ParsedSourceUpdate>& updates) {
        std::vector<std::string> out;
        for (const auto& u : updates) out.push_back(u.sourceID);
        return out;
    }
    // The pointer goes into the caller's vector and dangles once that vector is assigned again, so
    // look a source up anew after each queue() call. Null means that no entry has the id; with
    // duplicates the first one is returned.
    static const navgl::ParsedSourceUpdate* find(const std::vector<navgl::ParsedSourceUpdate>& updates,
                                                 const std::string& id) {
        for (const auto& u : updates)
            if (u.sourceID == id) return &u;
        return nullptr;
    }
    // The return type must be void, since the ASSERT macros leave the function with a plain
    // return.
    void writeBackgroundSources() {
        ASSERT_TRUE(BackgroundMapSources::makeFolder());
        QFile list(BackgroundMapSources::listFilePath());
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        // Below the header line, the one record takes three lines: key, name and address. The key
        // "seachart" is what setBaseMap is given later.
        list.write("key,name,url\nseachart\nSea chart\nhttps://tiles.example.test/seachart.json\n");
        // Closing writes out the buffered text before the reload reads the file; without the
        // reload the list would stay as SetUp loaded it.
        list.close();
        BackgroundMapSources::instance().reload();
    }

    // Deleted with its contents when the fixture is destroyed, which is after TearDown has dropped
    // the context that points into it.
    QTemporaryDir dir;
};

// A null key compares as an empty vector instead of being dereferenced. That hides the difference
// between no key and an empty one, so tests for a missing key look at the pointer itself.
std::vector<uint8_t> bytes(const std::shared_ptr<const std::vector<uint8_t>>& key) {
    return key ? *key : std::vector<uint8_t>();
}

} // namespace

TEST_F(ChartSourcesTest, BuiltInBaseMapQueuesTheChartSourcesWithTheirKeysAndDropsOnlyTheLoadingLayer) {
    const auto updates = queue();
    EXPECT_EQ(ids(updates), (std::vector<std::string>{"basemap", "charts", "qovraster", "qovweather"}));
    const auto* basemap = find(updates, "basemap");
    ASSERT_TRUE(basemap);
    EXPECT_FALSE(basemap->disabled);
    EXPECT_EQ(basemap->url, "asset://styles/basemap/basemap.json");
    EXPECT_EQ(basemap->mode, 0);
    const auto* charts = find(updates, "charts");
    ASSERT_TRUE(charts);
    EXPECT_EQ(charts->sourceKey, "dodiradod");
    EXPECT_EQ(charts->url, "asset://styles/dodiradod.json");
    EXPECT_EQ(charts->fallbackURL, "asset://styles/dodiradod.json");
    EXPECT_EQ(bytes(charts->ek), (std::vector<uint8_t>{0x7A, 0x1F, 0xB3, 0x4D, 0xE6, 0x08, 0x9C, 0x31}));
    const std::vector<uint8_t> descriptionKey{0x3B, 0xA7, 0x0D, 0xC1, 0x5E, 0x86, 0x12, 0xD8};
    EXPECT_EQ(bytes(charts->descriptionKey), descriptionKey);
    // Only the marine vector source carries the tile key.
    for (const char* id : {"qovraster", "qovweather"}) {
        const auto* source = find(updates, id);
        ASSERT_TRUE(source) << id;
        EXPECT_FALSE(source->ek) << id;
        EXPECT_EQ(bytes(source->descriptionKey), descriptionKey) << id;
    }
    EXPECT_TRUE(navgl::isStyleLayerIDToRemove("background_loading"));
    EXPECT_FALSE(navgl::isStyleLayerIDToRemove("road_main"));
    EXPECT_FALSE(navgl::isForeignBaseMapEnabled());
}

TEST_F(ChartSourcesTest, ABackgroundMapDisablesTheBuiltInBaseMapAndDropsItsLayers) {
    writeBackgroundSources();
    AppOptions::instance().setBaseMap(QStringLiteral("seachart"));
    const auto updates = queue();
    EXPECT_EQ(ids(updates), (std::vector<std::string>{"basemap", "basemap_raster", "charts", "qovraster", "qovweather"}));
    // The built-in map keeps its place at the head of the queue and is only flagged as disabled;
    // it is not left out.
    EXPECT_TRUE(find(updates, "basemap")->disabled);
    const auto* raster = find(updates, "basemap_raster");
    EXPECT_EQ(raster->sourceKey, "seachart");
    // What follows "rand=" is left open, so only the start is compared: rfind with position 0 can
    // match nowhere but at index 0.
    EXPECT_EQ(raster->url.rfind("https://tiles.example.test/seachart.json?rand=", 0), 0u) << raster->url;
    EXPECT_EQ(raster->mode, 2);
    EXPECT_EQ(raster->fallbackURL, BackgroundMapSources::instance().tileJsonFileUrl("seachart"));
    EXPECT_FALSE(raster->disabled);
    EXPECT_TRUE(navgl::isForeignBaseMapEnabled());
    // The count guards the loop below, which would pass without checking anything if the list were
    // empty.
    EXPECT_EQ(baseMapLayersHiddenUnderBackgroundMap().size(), 20u);
    for (const std::string& layer : baseMapLayersHiddenUnderBackgroundMap())
        EXPECT_TRUE(navgl::isStyleLayerIDToRemove(layer)) << layer;
    EXPECT_FALSE(navgl::isStyleLayerIDToRemove("background_loading"));

    // A name the list does not know falls back to the built-in base map.
    AppOptions::instance().setBaseMap(QStringLiteral("nosuchmap"));
    // Queuing again must undo the first choice: the raster entry goes, the foreign map flag falls
    // back to false and the loading layer is dropped again.
    const auto fallback = queue();
    EXPECT_EQ(ids(fallback), (std::vector<std::string>{"basemap", "charts", "qovraster", "qovweather"}));
    EXPECT_FALSE(find(fallback, "basemap")->disabled);
    EXPECT_FALSE(navgl::isForeignBaseMapEnabled());
    EXPECT_TRUE(navgl::isStyleLayerIDToRemove("background_loading"));
}

TEST_F(ChartSourcesTest, NetworkModeGivesTheChartSourcesTheirLoadingModeButTheTideSourceStaysLocal) {
    const struct {
        int networkMode;
        int chartMode;
    } cases[] = {{0, 1}, {1, 2}, {2, 0}, {7, 2}};
    // The order of the rows matters. The function itself turns 7 into 2, but the options refuse 7
    // and keep the 2 of the row before, so the sources queued in the last round are expected to
    // have mode 0, not 2.
    for (const auto& c : cases) {
        EXPECT_EQ(chartLoadingModeForNetworkMode(c.networkMode), c.chartMode);
        AppOptions::instance().setNetworkMode(c.networkMode); // 7 is refused and keeps the previous mode
        const int expected = chartLoadingModeForNetworkMode(AppOptions::instance().networkMode());
        const auto updates = queue();
        EXPECT_EQ(find(updates, "charts")->mode, expected) << c.networkMode;
        EXPECT_EQ(find(updates, "qovraster")->mode, expected) << c.networkMode;
        // Mode 1 is what the charts get only at network mode 0; the tide source has it in every
        // row.
        EXPECT_EQ(find(updates, "qovweather")->mode, 1) << c.networkMode;
    }
}

TEST_F(ChartSourcesTest, SwitchesAndChoicesChangeWhatIsQueuedAndDropped) {
    AppOptions& o = AppOptions::instance();
    // Defaults: tides off, raster on, no grid, nothing of the chart dropped.
    auto updates = queue();
    // There are two kinds of "off" here: the tide source is queued but disabled, while the grid is
    // not queued at all.
    EXPECT_TRUE(find(updates, "qovweather")->disabled);
    EXPECT_FALSE(find(updates, "qovraster")->disabled);
    EXPECT_FALSE(find(updates, "downloadgrid"));
    EXPECT_FALSE(navgl::isStyleLayerIDToRemove("__carc__enc_imak_style"));
    EXPECT_FALSE(navgl::isStyleLayerIDToRemove("fishing_break_line"));

    o.setTideCurrentsEnabled(true);
    o.setDisableRasterSources(true);
    o.setDisableLightArcs(true);
    o.setFishingAiDisabled(true);
    ChartSourceChoices choices;
    choices.gridSourceEnabled = true;
    updates = queue(choices);
    EXPECT_FALSE(find(updates, "qovweather")->disabled);
    EXPECT_TRUE(find(updates, "qovraster")->disabled);
    const auto* grid = find(updates, "downloadgrid");
    ASSERT_TRUE(grid);
    EXPECT_FALSE(grid->url.empty());
    EXPECT_EQ(grid->mode, 0);
    for (const char* layer : {"__carc__enc_imak_style", "fishing_break_line", "fishing_break_point", "background_loading"})
        EXPECT_TRUE(navgl::isStyleLayerIDToRemove(layer)) << layer;
    // The tide source is queued last.
    EXPECT_EQ(updates.back().sourceID, "qovweather");
}

TEST_F(ChartSourcesTest, AReplacementMarineSourceFromTheMapListUnlessItIsTheBuiltInOne) {
    ChartSourceChoices choices;
    // The three parts are source id, source key and address. The key equals the built-in one, so
    // the differing address is ignored and the built-in source keeps its tile key.
    choices.marineListArgs = {"charts", "dodiradod", "https://example.test/other.json"};
    auto updates = queue(choices);
    EXPECT_EQ(find(updates, "charts")->url, "asset://styles/dodiradod.json");
    EXPECT_TRUE(find(updates, "charts")->ek);

    // With another key the entry replaces the built-in source under the same id "charts". Its
    // address serves as fallback too, and neither of the built-in keys is handed on.
    choices.marineListArgs = {"charts", "harbourcharts", "https://example.test/harbour.json"};
    updates = queue(choices);
    const auto* charts = find(updates, "charts");
    EXPECT_EQ(charts->sourceKey, "harbourcharts");
    EXPECT_EQ(charts->url, "https://example.test/harbour.json");
    EXPECT_EQ(charts->fallbackURL, "https://example.test/harbour.json");
    EXPECT_FALSE(charts->ek);
    EXPECT_FALSE(charts->descriptionKey);
}

TEST_F(ChartSourcesTest, UnitsHandedToTheEngineLetTheHeightFollowTheDepthUnit) {
    const struct {
        int distance, depth;
        int height, length;
    } cases[] = {
        {2, 1, 1, 5}, // nautical miles, metres: height follows the depth unit
        {1, 0, 0, 4}, // statute miles, feet
        {0, 2, 2, 3}, // kilometres, fathoms
    };
    QNavMapSettings settings;
    // In these rows depth passes through unchanged, height equals depth, and length is the
    // distance unit plus 3: distance 2 gives 5, distance 0 gives 3. One settings object serves all
    // rounds, so each call must overwrite the values of the last.
    for (const auto& c : cases) {
        AppOptions::instance().setDistanceUnit(c.distance);
        AppOptions::instance().setDepthUnit(c.depth);
        applySettingsToEngine(settings);
        EXPECT_EQ(navgl::getDepthUnit(), c.depth) << c.distance << "/" << c.depth;
        EXPECT_EQ(navgl::getHeightUnit(), c.height) << c.distance << "/" << c.depth;
        EXPECT_EQ(navgl::getLengthUnit(), c.length) << c.distance << "/" << c.depth;
    }
    // 1.5 is exact in binary, so it survives the step from float to double and the strict
    // comparison below holds; a value such as 0.1f would not.
    AppOptions::instance().setDepthOffset(1.5f);
    AppOptions::instance().setCustomDepthShading(true);
    AppOptions::instance().setSafetyShadingDepth(6.0);
    applySettingsToEngine(settings);
    EXPECT_DOUBLE_EQ(navgl::getDepthOffset(), 1.5);
    EXPECT_DOUBLE_EQ(navgl::getShadingSafetyDepth(), 6.0);
    // The options object outlives the test and SetUp does not set the depth offset, so both values
    // are put back here.
    AppOptions::instance().setCustomDepthShading(false);
    AppOptions::instance().setDepthOffset(0.0f);
}
