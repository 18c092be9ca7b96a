#include "engine/globals/chart_settings.hpp"
#include "engine/globals/testing.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;

class ChartSettings : public ::testing::Test {
protected:
    void SetUp() override { navgl::globals_detail::resetAllForTesting(); }
    void TearDown() override { navgl::globals_detail::resetAllForTesting(); }
};

TEST_F(ChartSettings, StartsWithTheDefaults) {
    EXPECT_EQ(navgl::getTopDirForFiles(), "");
    EXPECT_TRUE(navgl::isTileCachingEnabled());
    EXPECT_EQ(navgl::getShadingShallowDepth(), 3.0);
    EXPECT_EQ(navgl::getShadingSafetyDepth(), 8.0);
    EXPECT_EQ(navgl::getShadingDeepDepth(), 20.0);
    EXPECT_EQ(navgl::getDepthOffset(), 0.0);
    EXPECT_EQ(navgl::getSafetyDepthMinusOffset(), 8.0);
    EXPECT_FALSE(navgl::isCustomDepthShadingActive());
    EXPECT_FALSE(navgl::isForeignBaseMapEnabled());
    EXPECT_FALSE(navgl::isAccessibilityModeOn());
    EXPECT_FALSE(navgl::getCenterAfterSourceLoaded());
    EXPECT_EQ(navgl::accessibilityTextSizeScale(), 1.0f);
    EXPECT_EQ(navgl::accessibilityIconSizeScale(), 1.0f);
    EXPECT_EQ(navgl::getParsedSourceUpdates(), nullptr);
    EXPECT_FALSE(navgl::isStyleLayerIDToRemove("anything"));
}

TEST_F(ChartSettings, DepthOffsetDrivesCustomShadingAndSafetyDepth) {
    navgl::setDepthOffset(-0.5);
    EXPECT_TRUE(navgl::isCustomDepthShadingActive());
    EXPECT_EQ(navgl::getSafetyDepthMinusOffset(), 8.5);

    navgl::setDepthOffset(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(navgl::isCustomDepthShadingActive()) << "NaN is not 0.0";

    navgl::setDepthOffset(0.0);
    EXPECT_FALSE(navgl::isCustomDepthShadingActive());
    navgl::setCustomDepthShadingEnabled(true);
    EXPECT_TRUE(navgl::isCustomDepthShadingActive());

    navgl::setShadingSafetyDepth(10.0);
    navgl::setDepthOffset(1.5);
    EXPECT_EQ(navgl::getSafetyDepthMinusOffset(), 8.5);
}

TEST_F(ChartSettings, ForeignBaseMapHidesItsClasses) {
    struct Case { const char* objectClass; bool shownAsAreaWhenOn; bool shownAsLineWhenOn; };
    const Case cases[] = {
        {"LNDARE", false, true}, {"ADMARE", false, true}, {"BUAARE", false, true},
        {"LNDRGN", false, true}, {"VEGATN", false, true}, {"BUISGL", false, false},
        {"LNDELV", true, false}, {"ROADWY", true, false}, {"DEPARE", true, true},
        {"lndare", true, true},  {"", true, true},
    };
    for (bool on : {true, false, true}) {
        navgl::setEnableForeignBaseMap(on);
        EXPECT_EQ(navgl::isForeignBaseMapEnabled(), on);
        for (const Case& c : cases) {
            EXPECT_EQ(navgl::isAreaClassShownOnForeignBaseMap(c.objectClass), on ? c.shownAsAreaWhenOn : true)
                << c.objectClass << " on=" << on;
            EXPECT_EQ(navgl::isLineClassShownOnForeignBaseMap(c.objectClass), on ? c.shownAsLineWhenOn : true)
                << c.objectClass << " on=" << on;
        }
    }
}

TEST_F(ChartSettings, AccessibilityScalesFollowTheMode) {
    navgl::setAccessibilityModeOn(true);
    EXPECT_EQ(navgl::accessibilityTextSizeScale(), 1.75f);
    EXPECT_EQ(navgl::accessibilityIconSizeScale(), 1.75f);
    navgl::setAccessibilityModeOn(false);
    EXPECT_EQ(navgl::accessibilityTextSizeScale(), 1.0f);
    EXPECT_EQ(navgl::accessibilityIconSizeScale(), 1.0f);
}

TEST_F(ChartSettings, ScalarsAndTextsKeepWhatWasSet) {
    navgl::setTopDirForFiles("/data/charts/");
    EXPECT_EQ(navgl::getTopDirForFiles(), "/data/charts/");
    navgl::setCenterAfterSourceLoaded(true);
    EXPECT_TRUE(navgl::getCenterAfterSourceLoaded());
    navgl::setShadingShallowDepth(2.0);
    navgl::setShadingDeepDepth(30.0);
    EXPECT_EQ(navgl::getShadingShallowDepth(), 2.0);
    EXPECT_EQ(navgl::getShadingDeepDepth(), 30.0);
    EXPECT_TRUE(navgl::isBasemapSource("basemap"));
    EXPECT_FALSE(navgl::isBasemapSource("basemap2"));
    EXPECT_FALSE(navgl::isBasemapSource("Basemap"));
}

TEST_F(ChartSettings, LayerRemovalListAddsAndClears) {
    EXPECT_FALSE(navgl::isStyleLayerIDToRemove("land"));
    navgl::clearStyleLayerIDsToRemove(); // no list yet: nothing happens
    navgl::addStyleLayerIDToRemove("land");
    navgl::addStyleLayerIDToRemove("land");
    navgl::addStyleLayerIDToRemove("roads");
    EXPECT_TRUE(navgl::isStyleLayerIDToRemove("land"));
    EXPECT_TRUE(navgl::isStyleLayerIDToRemove("roads"));
    EXPECT_FALSE(navgl::isStyleLayerIDToRemove("lan"));
    navgl::clearStyleLayerIDsToRemove();
    EXPECT_FALSE(navgl::isStyleLayerIDToRemove("land"));
    navgl::addStyleLayerIDToRemove("water");
    EXPECT_TRUE(navgl::isStyleLayerIDToRemove("water"));
}

TEST_F(ChartSettings, SourceOverridesArePendingUntilCommitted) {
    navgl::commitTmpParsedSourceUpdates();
    EXPECT_EQ(navgl::getParsedSourceUpdates(), nullptr) << "commit with no add ever made leaves no list";

    navgl::addToTmpParsedSourceUpdates("basemap", "bm", "asset://styles/basemap/basemap.json", false, 2,
                                       "http://fallback/bm.json", "0x1F,0x2e", "1,2,3");
    navgl::addToTmpParsedSourceUpdates("charts", "dodiradod", "", true, 7, "", "", "zz");
    EXPECT_EQ(navgl::getParsedSourceUpdates(), nullptr) << "nothing is live before the commit";

    navgl::commitTmpParsedSourceUpdates();
    const auto first = navgl::getParsedSourceUpdates();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->size(), 2u);
    const navgl::ParsedSourceUpdate& a = (*first)[0];
    EXPECT_EQ(a.sourceID, "basemap");
    EXPECT_EQ(a.sourceKey, "bm");
    EXPECT_EQ(a.url, "asset://styles/basemap/basemap.json");
    EXPECT_FALSE(a.disabled);
    EXPECT_EQ(a.mode, 2);
    EXPECT_EQ(a.fallbackURL, "http://fallback/bm.json");
    ASSERT_NE(a.ek, nullptr);
    EXPECT_EQ(*a.ek, (Bytes{0x1F, 0x2E}));
    ASSERT_NE(a.descriptionKey, nullptr);
    EXPECT_EQ(*a.descriptionKey, (Bytes{1, 2, 3}));
    const navgl::ParsedSourceUpdate& b = (*first)[1];
    EXPECT_TRUE(b.disabled);
    EXPECT_EQ(b.mode, 0) << "mode 7 is stored as network only";
    EXPECT_EQ(b.ek, nullptr);
    EXPECT_EQ(b.descriptionKey, nullptr);

    navgl::commitTmpParsedSourceUpdates();
    EXPECT_EQ(navgl::getParsedSourceUpdates(), first) << "a second commit without an add keeps the list";

    navgl::addToTmpParsedSourceUpdates("other", "", "", false, 1, "", "", "");
    EXPECT_EQ(navgl::getParsedSourceUpdates(), first);
    navgl::commitTmpParsedSourceUpdates();
    const auto second = navgl::getParsedSourceUpdates();
    ASSERT_EQ(second->size(), 1u) << "the next add starts a new list";
    EXPECT_EQ((*second)[0].mode, 1);
    EXPECT_EQ(first->size(), 2u) << "a held list never changes";
}

TEST_F(ChartSettings, SourceOverrideModeCodes) {
    const std::pair<int32_t, uint8_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {7, 0}, {-1, 0}, {258, 0}};
    for (const auto& c : cases) navgl::addToTmpParsedSourceUpdates("s", "", "", false, c.first, "", "", "");
    navgl::commitTmpParsedSourceUpdates();
    const auto list = navgl::getParsedSourceUpdates();
    ASSERT_EQ(list->size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ((*list)[i].mode, cases[i].second) << cases[i].first;
}

TEST(ByteListText, ParsesOrRefuses) {
    struct Case { const char* text; std::optional<Bytes> bytes; };
    const Case cases[] = {
        {"0x1F,0x2e", Bytes{0x1F, 0x2E}},
        {"10, 20", Bytes{10, 20}},
        {"0x0A,0x0B,0x0C,0x0D,0x0E,0x0F,0x10,0x11", Bytes{10, 11, 12, 13, 14, 15, 16, 17}},
        {" 0x1F", Bytes{0}},      // blank first: read in base 10, stops at x
        {"0X1F", Bytes{0}},       // capital X: read in base 10
        {"256,-1", Bytes{0, 255}}, // low 8 bits
        {"7abc", Bytes{7}},       // reading stops at the first non-digit
        {"-2147483648", Bytes{0}},
        {"a,b,", std::nullopt},
        {"0x1F,zz", std::nullopt},
        {",", std::nullopt},
        {"1,,2", std::nullopt},
        {"", std::nullopt},
        {"2147483648", std::nullopt},
        {"0x80000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto bytes = navgl::parseByteListText(c.text);
        if (!c.bytes) {
            EXPECT_EQ(bytes, nullptr) << '"' << c.text << '"';
        } else {
            ASSERT_NE(bytes, nullptr) << '"' << c.text << '"';
            EXPECT_EQ(*bytes, *c.bytes) << '"' << c.text << '"';
        }
    }
}

TEST(SplitString, KeepsInnerEmptyPiecesOnly) {
    using Pieces = std::vector<std::string>;
    const std::pair<const char*, Pieces> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b"}},
        {",a", {"", "a"}},
        {",", {""}},
        {",,", {"", ""}},
    };
    for (const auto& c : cases) {
        Pieces out{"kept"};
        navgl::splitString(c.first, ',', out);
        Pieces expected{"kept"};
        expected.insert(expected.end(), c.second.begin(), c.second.end());
        EXPECT_EQ(out, expected) << '"' << c.first << '"';
    }
}

TEST_F(ChartSettings, DescramblingUsesTheKeySetting) {
    const std::string original = "{\"version\":8,\"sources\":{}}\n\0\xff" + std::string(3, '\0');
    std::string text = original;
    navgl::style::descrambleStyle(text);
    EXPECT_NE(text, original);
    const auto key = navgl::style::defaultStyleDescrambleKey();
    EXPECT_EQ(navgl::style::getStyleDescrambleKey(), key);
    for (size_t i = 0; i < text.size(); ++i)
        ASSERT_EQ(uint8_t(text[i]), uint8_t(uint8_t(original[i]) ^ key[i % 8])) << i;
    navgl::style::descrambleStyle(text);
    EXPECT_EQ(text, original) << "applying it twice restores the text";

    const navgl::style::StyleDescrambleKey other = {1, 2, 3, 4, 5, 6, 7, 8};
    navgl::style::setStyleDescrambleKey(other);
    EXPECT_EQ(navgl::style::getStyleDescrambleKey(), other);
    std::string viaSetting = original;
    std::string viaArgument = original;
    navgl::style::descrambleStyle(viaSetting);
    navgl::style::descrambleStyle(viaArgument, other);
    EXPECT_EQ(viaSetting, viaArgument);
    EXPECT_EQ(uint8_t(viaSetting[9]), uint8_t(uint8_t(original[9]) ^ 2));
}

TEST(ChartFiles, WriteCheckAndCreate) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string nested = root + "/maps/12/2048";
    EXPECT_TRUE(navgl::createDirectoryPath(nested));
    EXPECT_TRUE(navgl::createDirectoryPath(nested)) << "an existing folder is fine";
    EXPECT_TRUE(QDir(QString::fromStdString(nested)).exists());

    const std::string bytes = std::string("a\r\nb\0c\x1a\xff", 8);
    const std::string file = nested + "/1365.pbf";
    EXPECT_FALSE(navgl::fileExists(file));
    ASSERT_TRUE(navgl::writeFileBytes(bytes, file));
    EXPECT_TRUE(navgl::fileExists(file));
    QFile check(QString::fromStdString(file));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll().toStdString(), bytes);
    check.close();

    ASSERT_TRUE(navgl::writeFileBytes("short", file)) << "an existing file is replaced";
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll().toStdString(), "short");
    check.close();

    EXPECT_FALSE(navgl::writeFileBytes(bytes, root + "/missing/folder/x.pbf"));
    EXPECT_FALSE(navgl::fileExists(root + "/missing/folder/x.pbf"));
    EXPECT_FALSE(navgl::fileExists(""));
    EXPECT_FALSE(navgl::writeFileBytes(bytes, ""));
    EXPECT_FALSE(navgl::createDirectoryPath(""));
    EXPECT_FALSE(navgl::createDirectoryPath(file + "/sub")) << "a file is in the way";
}

} // namespace
