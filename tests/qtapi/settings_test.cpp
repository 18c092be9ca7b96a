// The map settings: construction defaults and the process-wide chart-display
// state their setters write.

#include "engine/globals/chart_settings.hpp"
#include "engine/globals/download_grid.hpp"
#include "engine/globals/testing.hpp"
#include "engine/globals/units.hpp"
#include "engine/storage/online_file_source.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Checks QNavMapSettings at two levels: values each object holds for itself, such as the cache
// path and the constrain mode, and chart-display values that its setters write into process-wide
// state, read back here through navgl:: functions. That state outlives the settings object that
// wrote it, so the fixture resets it before and after each test. Parsed source updates and
// downloaded quads first gather in a pending collection and reach the engine's readers at the
// matching commit call.
class MapSettings : public testing::Test {
protected:
    void SetUp() override { navgl::globals_detail::resetAllForTesting(); }
    void TearDown() override { navgl::globals_detail::resetAllForTesting(); }
};

TEST_F(MapSettings, ConstructionDefaults) {
    ::unsetenv("MAPSVC_ACCESS_TOKEN");
    // The variable has to be unset before this point: a token in the environment of whoever runs
    // the tests would show up in accessToken() and fail the empty-token check.
    const QNavMapSettings plain;
    EXPECT_EQ(plain.contextMode(), QNavMapSettings::SharedGLContext);
    EXPECT_EQ(int(plain.contextMode()), 1);
    EXPECT_EQ(int(plain.constrainMode()), 1);
    EXPECT_EQ(int(plain.viewportMode()), 0);
    // 52428800 is 50 * 1024 * 1024, so 50 MiB.
    EXPECT_EQ(plain.cacheDatabaseMaximumSize(), 52428800u);
    EXPECT_EQ(plain.cacheDatabasePath(), ":memory:");
    EXPECT_EQ(plain.assetPath(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(plain.accessToken(), "");
    EXPECT_EQ(plain.apiBaseUrl(), QString::fromUtf8(navgl::defaultMapServiceAPIBaseURL));

    ::setenv("MAPSVC_ACCESS_TOKEN", "t\xc3\xb6ken", 1);
    QNavMapSettings withToken;
    // The variable was set from the escaped bytes c3 b6, the UTF-8 form of ö, so this matches only
    // if the value is decoded as UTF-8 and not as Latin-1, which would give two characters.
    EXPECT_EQ(withToken.accessToken(), QString::fromUtf8("töken"));
    ::unsetenv("MAPSVC_ACCESS_TOKEN");

    QNavMapSettings copy = withToken;
    copy.setCacheDatabasePath("/tmp/cache.db");
    copy.setConstrainMode(QNavMapSettings::ConstrainWidthAndHeight);
    EXPECT_EQ(withToken.cacheDatabasePath(), ":memory:") << "copies are independent";
    EXPECT_EQ(int(copy.constrainMode()), 2);
}

TEST_F(MapSettings, UnitRangesAreChecked) {
    QNavMapSettings settings;
    // Capturing must start before the setters run and end before the expectations, so that the
    // text holds just what these two calls print.
    testing::internal::CaptureStderr();
    settings.setDepthUnit(QNavMapSettings::Kilometres); // 3: not a depth unit
    settings.setLengthUnit(QNavMapSettings::Fathoms);   // 2: not a length unit
    const std::string messages = testing::internal::GetCapturedStderr();
    // The whole text is compared: each message ends in the refused number, with no separator or
    // line break before the next one.
    EXPECT_EQ(messages, "Invalid unit type passed in setDepthUnit.3Invalid unit type passed in setLengthUnit.2");
    // One enum serves both setters, but each takes its own subset: 3 is refused as a depth unit,
    // yet it is the length unit in force after the reset.
    EXPECT_EQ(navgl::getDepthUnit(), 1);
    EXPECT_EQ(navgl::getLengthUnit(), 3);
    settings.setLengthUnit(QNavMapSettings::NauticalMiles);
    settings.setDepthUnit(QNavMapSettings::Feet);
    EXPECT_EQ(navgl::getLengthUnit(), 5);
    EXPECT_EQ(navgl::getDepthUnit(), 0);
}

TEST_F(MapSettings, TwoObjectsShareTheChartDisplayState) {
    QNavMapSettings first;
    first.setShadingSafetyDepth(12.5);
    first.setDepthOffset(1.5);
    EXPECT_EQ(navgl::getShadingSafetyDepth(), 12.5);
    // 12.5 - 1.5 = 11.0; all three are exact in binary, so plain equality works on them.
    EXPECT_EQ(navgl::getSafetyDepthMinusOffset(), 11.0);
    EXPECT_TRUE(navgl::isCustomDepthShadingActive()) << "a depth offset switches custom shading on";

    // The temporary is destroyed at the end of this statement, so the scale read next can come
    // only from the shared state.
    QNavMapSettings().setAccessibilityModeOn(true);
    EXPECT_EQ(navgl::accessibilityTextSizeScale(), 1.75f) << "a temporary object writes the same state";
    first.setEnableForeignBaseMap(true);
    EXPECT_FALSE(navgl::isAreaClassShownOnForeignBaseMap("LNDARE"));
    first.setTopDirForFiles(QString::fromUtf8("/data/Île"));
    EXPECT_EQ(navgl::getTopDirForFiles(), "/data/Île");
}

TEST_F(MapSettings, PendingCollectionsArePublishedByTheirCommit) {
    QNavMapSettings settings;
    settings.commitTmpParsedSourceUpdate();
    EXPECT_EQ(navgl::getParsedSourceUpdates(), nullptr) << "nothing pending keeps no list";

    // The last two arguments are comma-separated number lists. "0x1f,31" gives 31 twice, while
    // "1,x" gives no list at all rather than a list holding just 1.
    settings.addToTmpParsedSourceUpdate("charts", "key", "url", false, 2, "retry", "0x1f,31", "1,x");
    EXPECT_EQ(navgl::getParsedSourceUpdates(), nullptr) << "pending until committed";
    settings.commitTmpParsedSourceUpdate();
    const auto updates = navgl::getParsedSourceUpdates();
    ASSERT_TRUE(updates);
    ASSERT_EQ(updates->size(), 1u);
    EXPECT_EQ(updates->front().mode, 2);
    ASSERT_TRUE(updates->front().ek);
    EXPECT_EQ(*updates->front().ek, (std::vector<uint8_t>{0x1f, 0x1f})) << "hex and decimal of one value";
    EXPECT_EQ(updates->front().descriptionKey, nullptr) << "one piece that is not a number drops the list";
    settings.commitTmpParsedSourceUpdate();
    // Pointers are compared, so this asks for the very same list object, not a rebuilt one with
    // equal content.
    EXPECT_EQ(navgl::getParsedSourceUpdates(), updates) << "a commit without a pending list keeps the live one";

    EXPECT_FALSE(navgl::isQuadDownloaded("9_1_1"));
    settings.addToTmpDownloadedQuads("9_1_1");
    EXPECT_FALSE(navgl::isQuadDownloaded("9_1_1"));
    settings.commitTmpDownloadedQuads();
    EXPECT_TRUE(navgl::isQuadDownloaded("9_1_1"));
    // Unlike the source updates above, this second commit replaces the live set even though
    // nothing is pending, which empties it.
    settings.commitTmpDownloadedQuads();
    EXPECT_FALSE(navgl::isQuadDownloaded("9_1_1")) << "a commit without a pending set leaves none downloaded";

    settings.addStyleLayerIDToRemove("soundings");
    EXPECT_TRUE(navgl::isStyleLayerIDToRemove("soundings"));
    settings.clearStyleLayerIDsToRemove();
    EXPECT_FALSE(navgl::isStyleLayerIDToRemove("soundings"));
}

TEST_F(MapSettings, SelectedQuadsAndDownloadedDatasets) {
    QNavMapSettings settings;
    EXPECT_EQ(settings.getSelectedQuads(), nullptr);
    // The selection is made on the engine's side; the settings object only reads and clears it.
    navgl::selectQuad("9_10_20");
    auto selected = settings.getSelectedQuads();
    ASSERT_TRUE(selected);
    EXPECT_EQ(*selected, (std::vector<QString>{"9_10_20"}));
    settings.clearSelectedQuads();
    EXPECT_EQ(settings.getSelectedQuads(), nullptr) << "an empty selection is a null pointer, not an empty list";

    settings.syncDownloadedDsnsForTileLookup({});
    EXPECT_FALSE(navgl::isDsnDownloadedForTile(7, 24, 49));
    settings.syncDownloadedDsnsForTileLookup({"7_24_49", "7_24_49", "7_25_49"});
    // Tile 9/99/196 lies two zoom levels below the dataset's tile: 99 / 4 = 24 and 196 / 4 = 49 in
    // whole numbers, so 7_24_49 covers it. The name given twice does no harm.
    EXPECT_TRUE(navgl::isDsnDownloadedForTile(9, 24 * 4 + 3, 49 * 4));
    EXPECT_TRUE(navgl::isDsnDownloadedForTile(7, 25, 49));
    // Each sync replaces the earlier names instead of adding to them, so 7_24_49 has to be gone
    // afterwards.
    settings.syncDownloadedDsnsForTileLookup({"7_25_49"});
    EXPECT_FALSE(navgl::isDsnDownloadedForTile(7, 24, 49)) << "the old names are gone";
    settings.syncDownloadedDsnsForTileLookup({});
    EXPECT_FALSE(navgl::isDsnDownloadedForTile(7, 25, 49));
}

} // namespace
