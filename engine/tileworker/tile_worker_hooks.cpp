#include "engine/tileworker/tile_worker_hooks.hpp"

#include "engine/renderer/fill_bucket.hpp"
#include "engine/renderer/render_fill_layer.hpp"

namespace navgl {

namespace {

bool beginsWith(const std::string& text, const char* marker) {
    return text.rfind(marker, 0) == 0;
}

std::shared_ptr<Bucket> createFillBucket(const LayoutGroup& group, const BucketParameters& parameters) {
    const float zoom = float(parameters.tileID.overscaledZ);
    auto* leader = dynamic_cast<RenderFillLayer*>(group.front().renderLayer);
    if (!leader) return nullptr;
    std::shared_ptr<FillBucket> bucket = leader->createBucket(zoom);
    for (std::size_t i = 1; i < group.size(); ++i) {
        if (auto* fill = dynamic_cast<RenderFillLayer*>(group[i].renderLayer)) {
            bucket->addLayer(fill->getID(), fill->evaluated.binderProperties(), zoom);
        }
    }
    return bucket;
}

} // namespace

std::shared_ptr<Bucket> createLayerBucket(const LayoutGroup& group, const BucketParameters& parameters) {
    if (group.empty()) return nullptr;
    switch (group.front().impl->type) {
    case style::LayerType::Fill:
        return createFillBucket(group, parameters);
    default:
        // Line, circle, fill-extrusion and raster buckets join here.
        return nullptr;
    }
}

bool valueHasKind(const Value& value, AttributeKind kind) {
    switch (kind) {
    case AttributeKind::Number:
        return std::holds_alternative<double>(value) || std::holds_alternative<int64_t>(value) ||
               std::holds_alternative<uint64_t>(value);
    case AttributeKind::String:
        return std::holds_alternative<std::string>(value);
    case AttributeKind::Bool:
        return std::holds_alternative<bool>(value);
    }
    return false;
}

std::optional<ChartRoute> chartRouteFor(style::LayerType type, const std::string& layerID) {
    if (type == style::LayerType::Line) {
        if (beginsWith(layerID, "__carc__")) return ChartRoute::Instruction;
        if (beginsWith(layerID, "__comp__")) return ChartRoute::CompositeLine;
        if (beginsWith(layerID, "__ihmap__")) return ChartRoute::Heatmap;
    } else if (type == style::LayerType::Fill) {
        if (beginsWith(layerID, "__comp__grid__")) return ChartRoute::DownloadGrid;
        if (beginsWith(layerID, "__comp__")) return ChartRoute::CompositeFill;
    }
    return std::nullopt;
}

ChartBucketBuilders::~ChartBucketBuilders() = default;

std::shared_ptr<Bucket> ChartBucketBuilders::buildInstructionBucket(const std::atomic<bool>&,
                                                                    const GeometryTileLayer&, const style::Filter&,
                                                                    const BucketParameters&,
                                                                    const LayoutGroup&) const {
    return nullptr;
}

std::shared_ptr<Bucket> ChartBucketBuilders::buildCompositeFillBucket(const std::atomic<bool>&,
                                                                      const GeometryTileLayer&,
                                                                      const style::Filter&, const BucketParameters&,
                                                                      const LayoutGroup&, bool, FeatureIndex&,
                                                                      bool) const {
    return nullptr;
}

std::shared_ptr<Bucket> ChartBucketBuilders::buildCompositeLineBucket(const std::atomic<bool>&,
                                                                      const GeometryTileLayer&,
                                                                      const style::Filter&, const BucketParameters&,
                                                                      const LayoutGroup&) const {
    return nullptr;
}

std::shared_ptr<Bucket> ChartBucketBuilders::buildHeatmapBucket(
    const std::atomic<bool>&, const GeometryTileLayer&, const BucketParameters&,
    const std::shared_ptr<const navglh::SharedTileWorkderData>&, const LayoutGroup&) const {
    return nullptr;
}

TileSymbolLayout::~TileSymbolLayout() = default;

} // namespace navgl
