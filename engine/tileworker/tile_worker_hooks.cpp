/*
 * Chooses and builds what a tile's layers are drawn from. `createLayerBucket` makes one bucket for
 * a whole layout group, with the first layer as leader and the others adding their binders.
 * `chartRouteFor` picks out chart layers by type and id prefix, and `ChartBucketBuilders` supplies
 * a default for each chart bucket that builds nothing. Symbols go another way: the factory from
 * `standardSymbolLayouts` makes a layout that is prepared, given its atlases and then placed, and
 * placing yields the bucket.
 */
#include "engine/tileworker/tile_worker_hooks.hpp"

#include "engine/renderer/circle_bucket.hpp"
#include "engine/renderer/fill_bucket.hpp"
#include "engine/renderer/fill_extrusion_bucket.hpp"
#include "engine/renderer/line_bucket.hpp"
#include "engine/renderer/render_circle_layer.hpp"
#include "engine/renderer/render_fill_extrusion_layer.hpp"
#include "engine/renderer/render_fill_layer.hpp"
#include "engine/renderer/render_line_layer.hpp"
#include "engine/renderer/render_symbol_layer.hpp"
#include "engine/symbols/symbol_bucket.hpp"
#include "engine/symbols/symbol_layout.hpp"

namespace navgl {

namespace {

// `rfind` from position 0 can match only at the very start, so the rest of a long id is not
// searched.
bool beginsWith(const std::string& text, const char* marker) {
    return text.rfind(marker, 0) == 0;
}

// The leader's bucket with every layer of the group that has the leader's
// render layer type added for its binders.
template <class Layer, class MakeBucket>
std::shared_ptr<Bucket> createGroupBucket(const LayoutGroup& group, float zoom, MakeBucket make) {
    // The group must not be empty, which `createLayerBucket` checks. A leader whose render layer
    // is missing or of another class gives no bucket.
    auto* leader = dynamic_cast<Layer*>(group.front().renderLayer);
    if (!leader) return nullptr;
    auto bucket = make(*leader);
    // Starts at 1 because the leader has already made the bucket. A member of another class is
    // skipped and gets no binders, without failing the group.
    for (std::size_t i = 1; i < group.size(); ++i) {
        if (auto* member = dynamic_cast<Layer*>(group[i].renderLayer)) {
            bucket->addLayer(member->getID(), member->evaluated.binderProperties(), zoom);
        }
    }
    return std::shared_ptr<Bucket>(std::move(bucket));
}

} // namespace

std::shared_ptr<Bucket> createLayerBucket(const LayoutGroup& group, const BucketParameters& parameters) {
    if (group.empty()) return nullptr;
    // The overscaled zoom, not the canonical one: a tile of canonical zoom 14 shown at 16 gets its
    // bucket and binders made for 16.
    const float zoom = float(parameters.tileID.overscaledZ);
    // The leader's type stands for the whole group, so a group is expected to hold layers of one
    // type.
    switch (group.front().impl->type) {
    case style::LayerType::Fill:
        return createGroupBucket<RenderFillLayer>(group, zoom, [&](const RenderFillLayer& l) { return l.createBucket(zoom); });
    case style::LayerType::Line:
        return createGroupBucket<RenderLineLayer>(group, zoom, [&](const RenderLineLayer& l) {
            return l.createBucket(parameters.tileID.overscaleFactor(), zoom);
        });
    case style::LayerType::Circle:
        return createGroupBucket<RenderCircleLayer>(group, zoom, [&](const RenderCircleLayer& l) {
            return l.createBucket(parameters.mode, zoom);
        });
    case style::LayerType::FillExtrusion:
        return createGroupBucket<RenderFillExtrusionLayer>(group, zoom, [&](const RenderFillExtrusionLayer& l) {
            return l.createBucket(zoom);
        });
    default:
        // Raster tiles have their own buckets; symbols are laid out apart.
        return nullptr;
    }
}

// Looks at the type the value holds and converts nothing. The integer 12 is a Number in either
// signedness, while the text "12" is only a String and `true` only a Bool.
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

// The same prefix means different things by type: "__comp__" leads to the composite line route for
// a line layer and to the composite fill route for a fill layer. A layer with no match gets an
// empty answer.
std::optional<ChartRoute> chartRouteFor(style::LayerType type, const std::string& layerID) {
    if (type == style::LayerType::Line) {
        if (beginsWith(layerID, "__carc__")) return ChartRoute::Instruction;
        if (beginsWith(layerID, "__comp__")) return ChartRoute::CompositeLine;
        if (beginsWith(layerID, "__ihmap__")) return ChartRoute::Heatmap;
    } else if (type == style::LayerType::Fill) {
        // Has to be tested before the shorter prefix, which it contains. With the order reversed,
        // "__comp__grid__a" would match "__comp__" and be built as a composite fill.
        if (beginsWith(layerID, "__comp__grid__")) return ChartRoute::DownloadGrid;
        if (beginsWith(layerID, "__comp__")) return ChartRoute::CompositeFill;
    }
    return std::nullopt;
}

ChartBucketBuilders::~ChartBucketBuilders() = default;

// This default and the three after it return null, so a subclass overrides just the kinds it can
// build, and callers must accept a null bucket.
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

// By default the atlases are ignored; a layout that needs them overrides this.
void TileSymbolLayout::setAtlases(std::shared_ptr<const AlphaImage>, std::shared_ptr<const PremultipliedImage>) {}

namespace {

// Adapts a `SymbolLayout`, which it owns, to the interface the worker uses. It adds the layer ids
// and the atlas images, neither of which it gets from the inner layout.
class StandardSymbolLayout final : public TileSymbolLayout {
public:
    StandardSymbolLayout(std::unique_ptr<SymbolLayout> layout_, std::vector<std::string> ids_)
        : layout(std::move(layout_)), ids(std::move(ids_)) {}

    void prepare(const GlyphMap& glyphs, const GlyphPositions& glyphPositions, const ImageMap& images,
                 const ImagePositions& iconPositions) override {
        layout->prepare(glyphs, glyphPositions, images, iconPositions);
    }
    bool hasSymbolInstances() const override { return layout->hasSymbolInstances(); }
    // Call `setAtlases` first: the bucket takes whatever images are held now, and they are null
    // until then. Null comes back when the inner layout places nothing.
    std::shared_ptr<Bucket> place(CollisionTile& collisionTile) override {
        std::unique_ptr<SymbolBucket> bucket = layout->place(collisionTile);
        if (!bucket) return nullptr;
        // The pointers are copied, not moved, so placing again gives the next bucket the same
        // images, shared rather than duplicated.
        bucket->glyphAtlasImage = glyphAtlas;
        bucket->iconAtlasImage = iconAtlas;
        return std::shared_ptr<Bucket>(std::move(bucket));
    }
    bool clearsCollisionCache() const override { return layout->clearsCollisionCache(); }
    std::vector<std::string> layerIDs() const override { return ids; }
    void setAtlases(std::shared_ptr<const AlphaImage> glyphs, std::shared_ptr<const PremultipliedImage> icons) override {
        glyphAtlas = std::move(glyphs);
        iconAtlas = std::move(icons);
    }

private:
    std::unique_ptr<SymbolLayout> layout;
    std::vector<std::string> ids;
    std::shared_ptr<const AlphaImage> glyphAtlas;
    std::shared_ptr<const PremultipliedImage> iconAtlas;
};

} // namespace

// The returned function captures nothing, so it can be kept and called for any number of groups.
SymbolLayoutFactory standardSymbolLayouts() {
    return [](const BucketParameters& parameters, const LayoutGroup& group, std::unique_ptr<GeometryTileLayer> layer,
              GlyphDependencies& glyphNeeds, ImageDependencies& imageNeeds) -> std::unique_ptr<TileSymbolLayout> {
        std::vector<const RenderSymbolLayer*> members;
        std::vector<std::string> ids;
        // Members that are not symbol layers are left out of both lists, so the ids name exactly
        // the layers that were laid out, in group order.
        for (const LayoutGroupMember& member : group) {
            const auto* symbol = dynamic_cast<const RenderSymbolLayer*>(member.renderLayer);
            if (!symbol) continue;
            members.push_back(symbol);
            ids.push_back(member.impl->id);
        }
        // Returning here destroys `layer` and leaves both dependency sets as they came in.
        if (members.empty()) return nullptr;
        SymbolLayoutParameters layoutParameters;
        layoutParameters.tileID = parameters.tileID;
        layoutParameters.stillMode = parameters.mode == 1;
        layoutParameters.pixelRatio = parameters.pixelRatio;
        // Takes over `layer` for good, even if no layout comes back. The two dependency sets are
        // the caller's own, passed by reference, so what the layout adds to them is seen there.
        auto layout = RenderSymbolLayer::createLayout(layoutParameters, members, std::move(layer), glyphNeeds,
                                                      imageNeeds);
        if (!layout) return nullptr;
        return std::make_unique<StandardSymbolLayout>(std::move(layout), std::move(ids));
    };
}

} // namespace navgl
