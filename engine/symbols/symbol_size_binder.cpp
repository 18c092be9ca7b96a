/*
 * Splits a label size between the vertices written at layout and the values handed to the shaders
 * at draw time. SymbolSizeBinder::create picks a binder by the kind of size value. Constants and
 * zoom functions carry the size in SizeAtZoom, feature functions carry it in the vertex pair, and
 * functions of both write the sizes at two zooms into the vertices and leave the mix between them
 * to sizeT. One binder has to serve both steps of a tile, because sizeT refers to the two zooms
 * its vertices were made for.
 */
#include "engine/symbols/symbol_size_binder.hpp"

#include "engine/gl/paint_property_binder.hpp"
#include "engine/util/interpolate.hpp"

#include <algorithm>
#include <cmath>

namespace navgl {

namespace {

class FeatureValues final : public PaintFeature {
public:
    explicit FeatureValues(const GeometryTileFeature& f) : feature(f) {}
    std::optional<Value> getValue(const std::string& key) const override { return feature.getValue(key); }
    const GeometryTileFeature& feature;
};

// Map order makes the result ascending, which the binary searches in coveringZoomStops rely on.
template <class Stops>
std::vector<float> zoomsOf(const Stops& stops) {
    std::vector<float> zooms;
    for (const auto& s : stops) zooms.push_back(s.first);
    return zooms;
}

std::vector<float> compositeZooms(const style::CompositeFunction<float>& f) {
    return std::visit([](const auto& s) { return zoomsOf(s.stops); }, f.stops);
}

float clamp01(float t) { return std::min(1.0f, std::max(0.0f, t)); }

} // namespace

// With stops at 5, 10 and 15, the bounds 7 and 8 give {5, 10}: the first stop not below 7 is 10,
// so the lower end steps back to 5. A lower bound of exactly 10 stays at 10. Bounds 3 and 4 give
// {5, 5}, and 16 and 17 give {15, 15}.
Range<float> coveringZoomStops(const std::vector<float>& zooms, float lower, float upper) {
    // Without stops the bounds themselves are the range; zooms.back() below needs at least one
    // element.
    if (zooms.empty()) return {lower, upper};
    auto minStop = std::lower_bound(zooms.begin(), zooms.end(), lower);
    auto maxStop = std::lower_bound(zooms.begin(), zooms.end(), upper);
    if (minStop != zooms.begin() && minStop != zooms.end() && *minStop > lower) --minStop;
    return {minStop == zooms.end() ? zooms.back() : *minStop, maxStop == zooms.end() ? zooms.back() : *maxStop};
}

float evaluateZoomFunction(const style::CameraFunction<float>& function, float zoom) {
    return std::visit(
        [zoom](const auto& s) -> float {
            using S = std::decay_t<decltype(s)>;
            if (s.stops.empty()) return 0;
            auto above = s.stops.upper_bound(zoom);  // first stop past the zoom
            // Before the first stop its value holds, and std::prev would step out of the map.
            if (above == s.stops.begin()) return above->second;
            auto below = std::prev(above);
            if constexpr (std::is_same_v<S, style::ExponentialStops<float>>) {
                // At or past the last stop there is no upper neighbour to read, so this test has
                // to precede the interpolation.
                if (above == s.stops.end()) return below->second;
                const float t = util::interpolationFactor(s.base, Range<float>(below->first, above->first), zoom);
                // Stops 10 → 12 and 14 → 20 with t = 0.25 give 12 + 0.25 × 8 = 14.
                return below->second + t * (above->second - below->second);
            } else {
                return below->second;
            }
        },
        function.stops);
}

// Exponential stops are reduced to the two covering zooms and their sizes. Interval stops jump,
// which a blend of two sizes cannot reproduce, so the function itself is copied and evaluated for
// each requested zoom.
ConstantSymbolSizeBinder::ConstantSymbolSizeBinder(float tileZoom, const style::CameraFunction<float>& f)
    : layoutSize(evaluateZoomFunction(f, tileZoom + 1)) {
    if (const auto* exp = std::get_if<style::ExponentialStops<float>>(&f.stops)) {
        const Range<float> zooms = coveringZoomStops(zoomsOf(exp->stops), tileZoom, tileZoom + 1);
        coveringRanges = CoveringRanges{
            zooms, Range<float>(evaluateZoomFunction(f, zooms.min), evaluateZoomFunction(f, zooms.max))};
        interpolationBase = exp->base;
    } else {
        function = f;
    }
}

SizeAtZoom ConstantSymbolSizeBinder::sizeForZoom(float zoom) const {
    SizeAtZoom s;
    s.layoutSize = layoutSize;
    if (coveringRanges) {
        // The clamp holds the size at an end value once the zoom leaves the covering range. For
        // sizes 10 and 20, t = 0.5 gives 15.
        const float t =
            clamp01(util::interpolationFactor(interpolationBase.value_or(1.0f), coveringRanges->zoomRange, zoom));
        const auto& r = coveringRanges->sizeRange;
        s.size = r.min + t * (r.max - r.min);
        s.isZoomConstant = false;
    } else if (function) {
        s.size = evaluateZoomFunction(*function, zoom);
        s.isZoomConstant = false;
    } else {
        s.size = layoutSize;
    }
    return s;
}

std::pair<float, float> SourceFunctionSymbolSizeBinder::vertexSizeRange(const GeometryTileFeature& feature) const {
    const float v = evaluateSourceFunction(function, FeatureValues(feature), defaultValue);
    return {v, v};
}

// The zoom has no influence, and size stays 0 because the real size sits in the vertices.
SizeAtZoom SourceFunctionSymbolSizeBinder::sizeForZoom(float) const {
    SizeAtZoom s;
    s.isZoomConstant = true;
    s.isFeatureConstant = false;
    return s;
}

// The free function needs its navgl:: prefix, as the member of the same name hides it here.
CompositeFunctionSymbolSizeBinder::CompositeFunctionSymbolSizeBinder(float tileZoom,
                                                                     const style::CompositeFunction<float>& f,
                                                                     float defaultValue_)
    : function(f),
      defaultValue(defaultValue_),
      layoutZoom(tileZoom + 1),
      coveringZoomStops(navgl::coveringZoomStops(compositeZooms(f), tileZoom, tileZoom + 1)) {}

// The first size belongs to sizeT 0 and the second to sizeT 1, so their order must match
// sizeForZoom.
std::pair<float, float> CompositeFunctionSymbolSizeBinder::vertexSizeRange(
    const GeometryTileFeature& feature) const {
    const FeatureValues values(feature);
    return {evaluateCompositeFunction(function, coveringRange(function, coveringZoomStops.min), values, defaultValue),
            evaluateCompositeFunction(function, coveringRange(function, coveringZoomStops.max), values, defaultValue)};
}

SizeAtZoom CompositeFunctionSymbolSizeBinder::sizeForZoom(float zoom) const {
    SizeAtZoom s;
    s.sizeT = clamp01(util::interpolationFactor(1.0f, coveringZoomStops, zoom));
    s.isZoomConstant = false;
    s.isFeatureConstant = false;
    return s;
}

std::unique_ptr<SymbolSizeBinder> SymbolSizeBinder::create(float tileZoom,
                                                           const style::DataDrivenPropertyValue<float>& size,
                                                           float defaultValue) {
    if (size.isConstant()) return std::make_unique<ConstantSymbolSizeBinder>(size.asConstant());
    if (size.isCameraFunction()) return std::make_unique<ConstantSymbolSizeBinder>(tileZoom, size.asCameraFunction());
    if (size.isSourceFunction()) {
        return std::make_unique<SourceFunctionSymbolSizeBinder>(size.asSourceFunction(), defaultValue);
    }
    if (size.isCompositeFunction()) {
        return std::make_unique<CompositeFunctionSymbolSizeBinder>(tileZoom, size.asCompositeFunction(),
                                                                   defaultValue);
    }
    // Reached when the size is of none of the four kinds, such as an unset property.
    return std::make_unique<ConstantSymbolSizeBinder>(defaultValue);
}

} // namespace navgl
