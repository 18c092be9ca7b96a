/*
 * Routes a tile worker's chart layer groups to the functions that build their buckets. Each route
 * takes the group's first layer as leader, checks that its type fits the route, and passes it on
 * with the tile layer and the obsolete flag; a failed check ends in a null bucket. The styling
 * comes from the leader alone, and the filter arguments are not applied here.
 */
#include "engine/chart/chart_bucket_builders.hpp"

#include "engine/chart/colour_field.hpp"
#include "engine/chart/composite_fill.hpp"
#include "engine/chart/composite_line.hpp"
#include "engine/chart/instruction_symbol_bucket.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/style/layers/fill_layer_impl.hpp"
#include "engine/style/layers/line_layer_impl.hpp"
#include "engine/util/log.hpp"

namespace navgl {

namespace {

// The leader's description as the builder's layer type; null (logged) for a
// group whose leader is of another type than its route.
template <class Impl>
const Impl* leaderAs(const LayoutGroup& group, style::LayerType type) {
    // The empty test has to come first, since front() on an empty group is undefined.
    if (group.empty() || group.front().impl->type != type) {
        Log::record(EventSeverity::Warning, Event::General, "Chart route with a leader of the wrong type skipped");
        return nullptr;
    }
    // The cast relies on the type check above. The pointer is borrowed: the group must stay alive
    // while the caller uses it.
    return static_cast<const Impl*>(group.front().impl.get());
}

} // namespace

std::shared_ptr<Bucket> ChartSymbologyBuilders::buildInstructionBucket(const std::atomic<bool>& obsolete,
                                                                       const GeometryTileLayer& layer,
                                                                       const style::Filter&, const BucketParameters&,
                                                                       const LayoutGroup& group) const {
    const auto* line = leaderAs<style::LineLayer::Impl>(group, style::LayerType::Line);
    if (!line) return nullptr;
    // Needed for the call only; its value is not read afterwards.
    bool taken = false;
    return buildInstructionSymbolLayerBucket(*line, obsolete, layer, taken);
}

std::shared_ptr<Bucket> ChartSymbologyBuilders::buildCompositeFillBucket(const std::atomic<bool>& obsolete,
                                                                         const GeometryTileLayer& layer,
                                                                         const style::Filter&,
                                                                         const BucketParameters& parameters,
                                                                         const LayoutGroup& group, bool grid,
                                                                         FeatureIndex&, bool) const {
    const auto* fill = leaderAs<style::FillLayer::Impl>(group, style::LayerType::Fill);
    if (!fill) return nullptr;
    // The download grid also needs a fill leader but takes no colour constants, so it branches off
    // before they are fetched.
    if (grid) return buildDownloadGridBucket(*fill, obsolete, layer, parameters.tileID);
    const auto constants = getStyleColorConstants();
    // The navgl:: prefix is required: inside this member function the plain name would find the
    // member itself and hide the free function.
    return navgl::buildCompositeFillBucket(*fill, obsolete, layer, parameters.tileID, *constants);
}

std::shared_ptr<Bucket> ChartSymbologyBuilders::buildCompositeLineBucket(const std::atomic<bool>& obsolete,
                                                                         const GeometryTileLayer& layer,
                                                                         const style::Filter&,
                                                                         const BucketParameters& parameters,
                                                                         const LayoutGroup& group) const {
    const auto* line = leaderAs<style::LineLayer::Impl>(group, style::LayerType::Line);
    if (!line) return nullptr;
    const auto constants = getStyleColorConstants();
    return navgl::buildCompositeLineBucket(*line, obsolete, layer, parameters.tileID, *constants);
}

// A null `shared` is passed on as it is; buildInterpHeatmapBucket logs it and returns null.
std::shared_ptr<Bucket> ChartSymbologyBuilders::buildHeatmapBucket(
    const std::atomic<bool>& obsolete, const GeometryTileLayer& layer, const BucketParameters& parameters,
    const std::shared_ptr<const navglh::SharedTileWorkderData>& shared, const LayoutGroup& group) const {
    const auto* line = leaderAs<style::LineLayer::Impl>(group, style::LayerType::Line);
    if (!line) return nullptr;
    return buildInterpHeatmapBucket(obsolete, layer, parameters.tileID, *line, shared);
}

// Sets the chart builders only; the other hooks keep their defaults. The builders are held as
// const because they have no state, so workers can share the one instance.
std::shared_ptr<const TileWorkerHooks> makeChartWorkerHooks() {
    auto hooks = std::make_shared<TileWorkerHooks>();
    hooks->chartBuilders = std::make_shared<const ChartSymbologyBuilders>();
    return hooks;
}

} // namespace navgl
