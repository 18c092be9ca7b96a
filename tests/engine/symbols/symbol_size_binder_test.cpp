/*
 * Checks how a symbol size property becomes the values used at draw time. SymbolSizeBinder::create
 * takes the tile's zoom, the property and a default size, and the tests feed it each kind of
 * property: undefined, constant, zoom function, feature function and both combined. The binder is
 * then read in two ways: sizeForZoom for what depends on the zoom, and vertexSizeRange for what
 * depends on a feature, here a SizedFeature.
 */
#include "engine/symbols/symbol_size_binder.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;
using namespace navgl::style;

namespace {

// A feature with at most one property, "size". Built with nullopt it lacks the property, which
// makes the binder fall back to its default.
class SizedFeature final : public GeometryTileFeature {
public:
    explicit SizedFeature(std::optional<double> size) : size_(size) {}
    FeatureType getType() const override { return FeatureType::Point; }
    std::optional<Value> getValue(const std::string& key) const override {
        if (key == "size" && size_) return Value(*size_);
        return std::nullopt;
    }
    PropertyMap getProperties() const override { return {}; }
    std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
    GeometryCollection getGeometries() const override { return {}; }

private:
    std::optional<double> size_;
};

} // namespace

TEST(SymbolSizeBinder, CoveringStops) {
    const std::vector<float> zooms{10, 13, 16};
    struct Case {
        float lower, upper, min, max;
    };
    for (const Case& c : std::vector<Case>{{12, 13, 10, 13}, {13, 14, 13, 16}, {5, 6, 10, 10}, {20, 21, 16, 16},
                                           {10, 11, 10, 13}}) {
        // The result runs from the last stop at or below lower to the first stop at or above
        // upper: 12 to 13 is covered by 10 and 13. Outside the stops both ends clamp to the
        // nearest one, so 5 to 6 gives 10 and 10.
        const Range<float> r = coveringZoomStops(zooms, c.lower, c.upper);
        EXPECT_FLOAT_EQ(r.min, c.min) << c.lower;
        EXPECT_FLOAT_EQ(r.max, c.max) << c.lower;
    }
}

TEST(SymbolSizeBinder, ConstantAndUndefined) {
    const auto undefinedBinder = SymbolSizeBinder::create(12, DataDrivenPropertyValue<float>(), 16);
    const SizeAtZoom u = undefinedBinder->sizeForZoom(12.5f);
    EXPECT_TRUE(u.isZoomConstant);
    EXPECT_TRUE(u.isFeatureConstant);
    EXPECT_FLOAT_EQ(u.size, 16);
    EXPECT_FLOAT_EQ(u.layoutSize, 16);
    // The feature's own size of 3 is ignored, since a constant size puts nothing in the vertices.
    EXPECT_EQ(undefinedBinder->vertexSizeRange(SizedFeature(3)), (std::pair<float, float>(0, 0)));

    // A defined constant wins over the default of 16, even at a zoom far from the tile's.
    EXPECT_FLOAT_EQ(SymbolSizeBinder::create(12, DataDrivenPropertyValue<float>(20.0f), 16)->sizeForZoom(3).size, 20);
}

TEST(SymbolSizeBinder, ZoomFunctions) {
    // Exponential stops at 10 and 14, tile at 12: sizes between f(10) and f(14).
    const CameraFunction<float> exp(ExponentialStops<float>({{10, 10}, {14, 30}}, 1));
    const auto binder = SymbolSizeBinder::create(12, DataDrivenPropertyValue<float>(exp), 16);
    const SizeAtZoom s = binder->sizeForZoom(12.5f);
    EXPECT_FALSE(s.isZoomConstant);
    EXPECT_TRUE(s.isFeatureConstant);
    // Base 1 is linear, so f(12.5) = 22.5.
    EXPECT_FLOAT_EQ(s.size, 10 + 20 * 2.5f / 4);
    // Layout uses the zoom one above the tile's: 10 + 20 * 3 / 4 = 25.
    EXPECT_FLOAT_EQ(s.layoutSize, 25);  // f(13)
    EXPECT_FLOAT_EQ(binder->sizeForZoom(20).size, 30);  // clamped

    // Stops all below the tile: both covering zooms are the last stop's.
    const CameraFunction<float> low(ExponentialStops<float>({{2, 5}, {4, 7}}, 2));
    // The covering range is 4 to 4, so an interpolation dividing by its width would divide by
    // zero; the size must still be 7.
    EXPECT_FLOAT_EQ(SymbolSizeBinder::create(12, DataDrivenPropertyValue<float>(low), 16)->sizeForZoom(12.5f).size, 7);

    // Interval stops evaluate at the zoom itself.
    const CameraFunction<float> interval(IntervalStops<float>({{10, 10}, {12.5f, 20}}));
    const auto ib = SymbolSizeBinder::create(12, DataDrivenPropertyValue<float>(interval), 16);
    // The zooms 12.4 and 12.6 straddle the stop at 12.5, and a blend between stops would give
    // neither 10 nor 20.
    EXPECT_FLOAT_EQ(ib->sizeForZoom(12.4f).size, 10);
    EXPECT_FLOAT_EQ(ib->sizeForZoom(12.6f).size, 20);
}

TEST(SymbolSizeBinder, FeatureFunctions) {
    const DataDrivenPropertyValue<float> source(
        SourceFunction<float>("size", ExponentialStops<float>({{0, 0}, {10, 20}}, 1)));
    const auto sb = SymbolSizeBinder::create(12, source, 16);
    // A size of 5 maps to 10, and both ends of the pair agree because zoom plays no part.
    EXPECT_EQ(sb->vertexSizeRange(SizedFeature(5)), (std::pair<float, float>(10, 10)));
    EXPECT_EQ(sb->vertexSizeRange(SizedFeature(std::nullopt)), (std::pair<float, float>(16, 16)));
    EXPECT_FALSE(sb->sizeForZoom(12).isFeatureConstant);
    EXPECT_TRUE(sb->sizeForZoom(12).isZoomConstant);

    // Stops at zooms 10, 13 and 16, tile at 12: covers (10, 13).
    const DataDrivenPropertyValue<float> composite(CompositeFunction<float>(
        "size", CompositeExponentialStops<float>(
                    {{10, {{0, 10}, {10, 20}}}, {13, {{0, 30}, {10, 40}}}, {16, {{0, 50}, {10, 60}}}}, 1)));
    const auto cb = SymbolSizeBinder::create(12, composite, 16);
    // The pair holds the feature's size at the two covering stops: 10 at zoom 10 and 30 at zoom
    // 13.
    EXPECT_EQ(cb->vertexSizeRange(SizedFeature(0)), (std::pair<float, float>(10, 30)));
    const SizeAtZoom s = cb->sizeForZoom(11.5f);
    EXPECT_FALSE(s.isZoomConstant);
    EXPECT_FALSE(s.isFeatureConstant);
    // The position between the covering stops: (11.5 - 10) / (13 - 10) = 0.5.
    EXPECT_FLOAT_EQ(s.sizeT, 0.5f);
    // Clamped: unclamped it would be 10 / 3.
    EXPECT_FLOAT_EQ(cb->sizeForZoom(20).sizeT, 1);
}
