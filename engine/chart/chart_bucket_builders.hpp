#pragma once

// The chart symbology behind the tile worker's chart routes: composite fill
// layers and the download grid, per-feature line styles, light-sector
// instructions and colour fields. One instance serves every tile worker of
// a map; it keeps no state of its own and reads the style's colour
// constants and the chart-display values from the globals' snapshots.

#include "engine/base/export.hpp"
#include "engine/tileworker/tile_worker_hooks.hpp"

namespace navgl {

class QOV_EXPORT ChartSymbologyBuilders final : public ChartBucketBuilders {
public:
    // No attribute is required up front: every builder reads its values
    // through the layer's templates and skips (or draws in the default style)
    // a feature whose value is missing or does not parse. A grid cell
    // without its quad key keeps its place, so that cell indices still find
    // their parts.

    std::shared_ptr<Bucket> buildInstructionBucket(const std::atomic<bool>& obsolete, const GeometryTileLayer& layer,
                                                   const style::Filter& filter, const BucketParameters& parameters,
                                                   const LayoutGroup& group) const override;
    std::shared_ptr<Bucket> buildCompositeFillBucket(const std::atomic<bool>& obsolete,
                                                     const GeometryTileLayer& layer, const style::Filter& filter,
                                                     const BucketParameters& parameters, const LayoutGroup& group,
                                                     bool grid, FeatureIndex& index, bool addToIndex) const override;
    std::shared_ptr<Bucket> buildCompositeLineBucket(const std::atomic<bool>& obsolete,
                                                     const GeometryTileLayer& layer, const style::Filter& filter,
                                                     const BucketParameters& parameters,
                                                     const LayoutGroup& group) const override;
    std::shared_ptr<Bucket> buildHeatmapBucket(const std::atomic<bool>& obsolete, const GeometryTileLayer& layer,
                                               const BucketParameters& parameters,
                                               const std::shared_ptr<const navglh::SharedTileWorkderData>& shared,
                                               const LayoutGroup& group) const override;
};

// Worker hooks whose chart routes use the chart symbology; symbol groups get
// no layout (a map gives them `standardSymbolLayouts` once it has glyph and
// image managers to answer their dependencies).
QOV_EXPORT std::shared_ptr<const TileWorkerHooks> makeChartWorkerHooks();

} // namespace navgl
