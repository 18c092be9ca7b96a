/*
 * Checks the wind speed bands and the layers GribMapOverlay builds from them, using a recording
 * style in place of a map engine. Each overlay test calls showTimeStep() with two column names:
 * the first feeds the arrow angle, the second the filters, shading and labels. matching() then
 * tells which layers would take a feature with given values, so the filters are tested by their
 * effect and not by their wording.
 */
#include "app/weather/forecast_layers.hpp"
#include "tests/app/weather/recording_style.hpp"

#include <QVariantList>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace qov::weather;

namespace {

using qov::weather::fakes::RecordingStyle;

std::function<ForecastLayerOptions(int)> fixedOptions(bool shadingDisabled, int64_t centis) {
    // Captures by value because the returned function outlives this call. The type it is passed is
    // ignored, so every overlay type gets the same options.
    return [=](int) {
        ForecastLayerOptions o;
        o.shadingDisabled = shadingDisabled;
        o.comfortableCentis = centis;
        o.tilesetJsonPath = QStringLiteral("/tmp/qov_predtiles.json");
        return o;
    };
}

} // namespace

TEST(WindSpeedBands, BoundsAndIndex) {
    const auto bands = windSpeedBandsCentiMps();
    ASSERT_EQ(bands->size(), 15u);
    EXPECT_EQ((*bands)[0], std::make_pair(0u, 154u));
    EXPECT_EQ((*bands)[4], std::make_pair(874u, 1183u));
    EXPECT_EQ((*bands)[14], std::make_pair(3446u, 514393u));
    // Each upper bound must equal the next lower bound; a gap would leave some speeds without an
    // arrow, and an overlap would give them two.
    for (size_t i = 1; i < bands->size(); ++i) EXPECT_EQ((*bands)[i - 1].second, (*bands)[i].first) << i;

    // Lower bounds are inclusive and upper bounds exclusive: 153 is in band 0 and 154 in band 1.
    // The last band is the exception, since 514393 and anything above it, up to the 4000000000
    // tried here, stay in band 14.
    const struct {
        uint32_t v;
        int band;
    } cases[] = {{0, 0}, {153, 0}, {154, 1}, {359, 1}, {360, 2}, {3445, 13}, {3446, 14}, {514392, 14},
                 {514393, 14}, {4000000000u, 14}};
    for (const auto& c : cases) EXPECT_EQ(windSpeedBandIndex(c.v), c.band) << c.v;
}

TEST(GribMapOverlay, WindStepLayersAndFilters) {
    for (bool disabled : {false, true}) {
        RecordingStyle style;
        GribMapOverlay overlay(style, 0, QStringLiteral("/nonexistent"), fixedOptions(disabled, 0));
        overlay.showTimeStep("t1", "r1");
        // One layer for each of the 15 bands, plus the shading layer when shading is on.
        ASSERT_EQ(overlay.layerIds().size(), disabled ? 15u : 16u);
        EXPECT_EQ(style.order, overlay.layerIds());
        if (!disabled) {
            EXPECT_EQ(style.order.front(), "__ihmap__please_test_mewind");
            EXPECT_EQ(style.paint["__ihmap__please_test_mewind"]["line-pattern"].toString(), "{r1}");
        }
        // The marker may appear in the shading layer's id alone, which is the first in order; with
        // shading off no id may carry it.
        for (const QString& id : style.order) EXPECT_EQ(id.contains("__ihmap__"), !disabled && id == style.order.front());
        const auto& src = style.sources.at("wind_source_grib");
        EXPECT_EQ(src.value("type").toString(), "vector");
        EXPECT_EQ(src.value("url").toString(), "file:///tmp/qov_predtiles.json");
        EXPECT_EQ(style.lastMode, 2);
        // Fatal, because the next two lines dereference both keys.
        ASSERT_TRUE(style.lastTileKey && style.lastDescriptionKey);
        EXPECT_EQ(style.lastTileKey->size(), 8u);
        EXPECT_EQ(style.lastDescriptionKey->size(), 8u);
        EXPECT_EQ(style.layout["wind_style_layer_3"]["icon-image"].toString(), "qov_windarrow_3");
        EXPECT_EQ(style.layout["wind_style_layer_3"]["icon-angle"].toString(), "{t1}");

        const struct {
            qlonglong v;
            const char* layer;
        } cases[] = {{153, "wind_style_layer_0"}, {154, "wind_style_layer_1"}, {514393, "wind_style_layer_14"},
                     {900000, "wind_style_layer_14"}};
        // Exactly one match per value shows that the filters neither overlap nor leave a gap.
        // 900000 lies beyond the table's last bound and still gets layer 14, so that filter has no
        // upper end.
        for (const auto& c : cases) {
            const auto m = style.matching({{"r1", c.v}});
            ASSERT_EQ(m.size(), 1u) << c.v;
            EXPECT_EQ(m[0], c.layer) << c.v;
        }
        // A feature without the r1 column must not fall into band 0 as though its speed were zero.
        EXPECT_TRUE(style.matching({{"other", 500}}).empty());
    }
}

TEST(GribMapOverlay, TwoStepsLeaveOneSourceAndOneLayerSet) {
    RecordingStyle style;
    {
        // The inner scope destroys the overlay while the style lives on, so the checks after it
        // see what the destructor removed.
        GribMapOverlay overlay(style, 0, QString(), fixedOptions(false, 0));
        overlay.showTimeStep("t1", "r1");
        overlay.showTimeStep("t2", "r2");
        // Two adds with one source left mean that the second step took the old source out before
        // adding its own.
        EXPECT_EQ(style.sourceAdds, 2);
        EXPECT_EQ(style.sources.size(), 1u);
        EXPECT_EQ(style.layers.size(), 16u);
        EXPECT_EQ(style.paint["__ihmap__please_test_mewind"]["line-pattern"].toString(), "{r2}");
        // The old column no longer matches, so the filters were rebuilt for r2 and not just the
        // shading.
        EXPECT_TRUE(style.matching({{"r1", 500}}).empty());
    }
    EXPECT_TRUE(style.layers.empty());
    EXPECT_TRUE(style.sources.empty());
}

TEST(GribMapOverlay, LabelHalosAgainstComfortableValue) {
    // type, comfortable centis, red below (pressure) or above (others)
    const struct {
        int type;
        const char* base;
        const char* letter;
    } kinds[] = {{1, "wind_style_layer_wave", "I"}, {2, "wind_style_layer_prec", "M"}, {3, "wind_style_layer_pres", "P"},
                 {4, "wind_style_layer_atmp", "T"}, {5, "wind_style_layer_gust", "S"}};
    for (const auto& k : kinds) {
        RecordingStyle style;
        GribMapOverlay overlay(style, k.type, QString(), fixedOptions(false, 1000));
        overlay.showTimeStep("t", "r");
        // The shading layer comes first, followed by the black and the red label layers.
        ASSERT_EQ(overlay.layerIds().size(), 3u) << k.type;
        EXPECT_TRUE(overlay.layerIds()[0].startsWith("__ihmap__please_test_me"));
        const QString black = QString(k.base) + "_0", red = QString(k.base) + "_1";
        EXPECT_EQ(style.paint[black]["text-halo-color"].toString(), "#000000");
        EXPECT_EQ(style.paint[red]["text-halo-color"].toString(), "#FF0000");
        EXPECT_EQ(style.layout[black]["text-format"].toString(), QString("{r}") + k.letter);
        // With a comfortable value of 1000, a pressure of 999 is red and 1001 black; for the other
        // types 999 is black and 1001 red. Exactly 1000 is black for all of them, so the limit
        // itself still counts as comfortable.
        const bool pressure = k.type == 3;
        const auto below = style.matching({{"r", 999}});
        const auto equal = style.matching({{"r", 1000}});
        const auto above = style.matching({{"r", 1001}});
        // Each value must match one label layer only, or a number would be drawn twice or not at
        // all; the fatal checks also guard the [0] reads below.
        ASSERT_EQ(below.size(), 1u);
        ASSERT_EQ(above.size(), 1u);
        ASSERT_EQ(equal.size(), 1u);
        EXPECT_EQ(equal[0], black) << k.type;
        EXPECT_EQ(below[0], pressure ? red : black) << k.type;
        EXPECT_EQ(above[0], pressure ? black : red) << k.type;
        EXPECT_TRUE(style.matching({{"x", 5}}).empty()) << "a feature without the column is not labelled";
    }
}

TEST(GribMapOverlay, ArrowImageIds) {
    EXPECT_EQ(GribMapOverlay::arrowImageId(7, 0), "qov_windarrow_7");
    EXPECT_EQ(GribMapOverlay::arrowImageId(0, 1), "qov_wavearrow_0");
    // Type 3, pressure in the test above, has no arrow image and gives an empty id.
    EXPECT_EQ(GribMapOverlay::arrowImageId(0, 3), "");
}
