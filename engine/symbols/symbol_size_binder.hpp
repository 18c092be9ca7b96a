#pragma once

// Size binders of "text-size" and "icon-size": the size range written into
// each label's vertices at layout time, and at draw time the values that tell
// the symbol shaders how to get the size at the current zoom.

#include "engine/base/export.hpp"
#include "engine/style/property_value.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/util/range.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace navgl {

struct SizeAtZoom {
    bool isZoomConstant = true;
    bool isFeatureConstant = true;
    float sizeT = 0;
    float size = 0;
    float layoutSize = 0;
};

// The zooms of the first stop at or above `lower` (one stop back when that
// one lies above it) and of the first stop at or above `upper`, each the last
// stop's zoom past the end. `zooms` is ascending and not empty.
QOV_EXPORT Range<float> coveringZoomStops(const std::vector<float>& zooms, float lower, float upper);

class QOV_EXPORT SymbolSizeBinder {
public:
    virtual ~SymbolSizeBinder() = default;
    virtual std::pair<float, float> vertexSizeRange(const GeometryTileFeature& feature) const = 0;
    virtual SizeAtZoom sizeForZoom(float zoom) const = 0;

    // The size value must outlive the binder when it is a feature function.
    static std::unique_ptr<SymbolSizeBinder> create(float tileZoom,
                                                    const style::DataDrivenPropertyValue<float>& size,
                                                    float defaultValue);
};

class QOV_EXPORT ConstantSymbolSizeBinder final : public SymbolSizeBinder {
public:
    explicit ConstantSymbolSizeBinder(float layoutSize_) : layoutSize(layoutSize_) {}
    ConstantSymbolSizeBinder(float tileZoom, const style::CameraFunction<float>& function);

    std::pair<float, float> vertexSizeRange(const GeometryTileFeature&) const override { return {0, 0}; }
    SizeAtZoom sizeForZoom(float zoom) const override;

    float layoutSize = 0;
    struct CoveringRanges {
        Range<float> zoomRange;
        Range<float> sizeRange;
    };
    std::optional<CoveringRanges> coveringRanges;
    std::optional<float> interpolationBase;
    std::optional<style::CameraFunction<float>> function;  // interval stops
};

class QOV_EXPORT SourceFunctionSymbolSizeBinder final : public SymbolSizeBinder {
public:
    SourceFunctionSymbolSizeBinder(const style::SourceFunction<float>& function_, float defaultValue_)
        : function(function_), defaultValue(defaultValue_) {}

    std::pair<float, float> vertexSizeRange(const GeometryTileFeature& feature) const override;
    SizeAtZoom sizeForZoom(float zoom) const override;

    const style::SourceFunction<float>& function;
    float defaultValue;
};

class QOV_EXPORT CompositeFunctionSymbolSizeBinder final : public SymbolSizeBinder {
public:
    CompositeFunctionSymbolSizeBinder(float tileZoom, const style::CompositeFunction<float>& function_,
                                      float defaultValue_);

    std::pair<float, float> vertexSizeRange(const GeometryTileFeature& feature) const override;
    SizeAtZoom sizeForZoom(float zoom) const override;

    const style::CompositeFunction<float>& function;
    float defaultValue;
    float layoutZoom;
    Range<float> coveringZoomStops{0, 0};
};

// A zoom function of float values at a zoom: exponential stops interpolate
// with their base, interval stops take the last stop at or below the zoom.
QOV_EXPORT float evaluateZoomFunction(const style::CameraFunction<float>& function, float zoom);

} // namespace navgl
