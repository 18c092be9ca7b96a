/*
 * Ties the text names of the style enums to their numeric codes, in both directions. toEnum turns
 * a name into an optional value and toString gives the name back, and expectRoundTrip walks a
 * whole list of names through both.
 */
#include "engine/style/enum.hpp"
#include "engine/style/types.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace navgl::style;

TEST(StyleEnum, NamesAndCodes) {
    EXPECT_EQ(Enum<LineCapType>::toEnum("round"), LineCapType::Round);
    // Names must match exactly: unlike colour names, they are neither case-folded nor trimmed.
    EXPECT_FALSE(Enum<LineCapType>::toEnum("Round"));
    EXPECT_FALSE(Enum<LineCapType>::toEnum(" round"));
    EXPECT_EQ(Enum<SymbolAnchorType>::toEnum("bottom-right"), SymbolAnchorType::BottomRight);
    EXPECT_EQ(uint8_t(SymbolAnchorType::BottomRight), 8);
    EXPECT_STREQ(Enum<AlignmentType>::toString(AlignmentType::Auto), "auto");
    EXPECT_EQ(Enum<LineJoinType>::toEnum("fakeround"), LineJoinType::FakeRound);
    EXPECT_EQ(Enum<LineJoinType>::toEnum("flipbevel"), LineJoinType::FlipBevel);
    EXPECT_STREQ(Enum<SourceType>::toString(SourceType::Image), "image");
    EXPECT_STREQ(Enum<TranslateAnchorType>::toString(TranslateAnchorType::Viewport), "viewport");
}

// A name's position in the list is its expected code, so names stand in code order without gaps:
// "bottom-right" is ninth among the anchors and has code 8.
template <class E>
void expectRoundTrip(std::initializer_list<const char*> names) {
    uint8_t code = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto value = Enum<E>::toEnum(name);
        // A failed ASSERT leaves only this helper, so the caller goes on with its next table.
        ASSERT_TRUE(value);
        EXPECT_EQ(uint8_t(*value), code);
        // Compares the characters, since comparing C strings with EXPECT_EQ would compare
        // addresses.
        EXPECT_STREQ(Enum<E>::toString(*value), name);
        ++code;
    }
    EXPECT_FALSE(Enum<E>::toEnum(""));
}

// Reordering the values of an enum changes their codes and fails here, even if every name still
// converts.
TEST(StyleEnum, EveryTableInCodeOrder) {
    expectRoundTrip<SourceType>({"vector", "raster", "geojson", "video", "annotations", "image"});
    expectRoundTrip<VisibilityType>({"visible", "none"});
    expectRoundTrip<TranslateAnchorType>({"map", "viewport"});
    expectRoundTrip<CirclePitchScaleType>({"map", "viewport"});
    expectRoundTrip<LineCapType>({"round", "butt", "square"});
    expectRoundTrip<LineJoinType>({"miter", "bevel", "round", "fakeround", "flipbevel"});
    expectRoundTrip<SymbolPlacementType>({"point", "line"});
    expectRoundTrip<SymbolAnchorType>({"center", "left", "right", "top", "bottom", "top-left",
                                       "top-right", "bottom-left", "bottom-right"});
    expectRoundTrip<TextJustifyType>({"center", "left", "right"});
    expectRoundTrip<TextTransformType>({"none", "uppercase", "lowercase"});
    expectRoundTrip<AlignmentType>({"map", "viewport", "auto"});
    expectRoundTrip<IconTextFitType>({"none", "both", "width", "height"});
    expectRoundTrip<LightAnchorType>({"map", "viewport"});
}
