/*
 * Groups the features of a line layer by their style texts and turns the groups into line buckets
 * drawn one above the other. buildCompositeLineParts filters and groups features, makes the paint
 * and settles the order; buildCompositeLineBucket then tessellates the parts through
 * LineBucketWithStyle and keeps those with something to draw. Both stages watch the obsolete flag,
 * and an abandoned build ends as null.
 */
#include "engine/chart/composite_line.hpp"

#include "engine/chart/chart_attributes.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/style/layers/chart_markers.hpp"
#include "engine/tiledata/feature_filter.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"

#include <algorithm>
#include <map>

namespace navgl {

// The key is compared as text, so groups come out in text order, with priority 10 ahead of 9,
// until they are sorted by number.
std::string LineStyle::keyText() const {
    return std::to_string(lpriority) + color + dlen + dgap + width;
}

// For example, dash "300", gap "150" and width "200" give a dash array of 3 and 1.5 and a width of
// 2. Values that cannot be read leave their property unset, so the default applies.
style::LinePaintProperties linePaintForStyle(const std::string& color, const std::string& dlen,
                                             const std::string& dgap, const std::string& width,
                                             const StyleColorConstants& constants) {
    style::LinePaintProperties paint;
    float r = 0, g = 0, b = 0;
    parseColorSpecToRgbFloats(constants, color, r, g, b); // black when unreadable
    paint.LineColor.value = Color{r, g, b, 1.0f};
    if (!dlen.empty() || !dgap.empty()) {
        const auto dash = leadingInt32(dlen);
        const auto gap = leadingInt32(dgap);
        // A dash without a readable gap, or the reverse, leaves the line solid.
        if (dash && gap) paint.LineDasharray.value = style::FloatList{float(*dash) / 100.0f, float(*gap) / 100.0f};
    }
    if (!width.empty()) {
        if (auto w = leadingInt32(width)) paint.LineWidth.value = float(*w) / 100.0f;
    }
    return paint;
}

bool isCompositeLineLayer(const style::Layer::Impl& layer) {
    return layer.type == style::LayerType::Line && style::layerIdHasMarker(layer.id, style::compositeLayerMarker);
}

std::vector<CompositeLinePart> buildCompositeLineParts(const style::LineLayer::Impl& layer,
                                                       const std::atomic<bool>& obsolete,
                                                       const GeometryTileLayer& tileLayer,
                                                       const StyleColorConstants& constants) {
    const auto& layout = layer.layout;
    const std::string priorityTemplate = evaluateText(layout.Lpriority, chartLayoutZoom);
    const std::string colorTemplate = evaluateText(layout.Color, chartLayoutZoom);
    const std::string dlenTemplate = evaluateText(layout.Dlen, chartLayoutZoom);
    const std::string dgapTemplate = evaluateText(layout.Dgap, chartLayoutZoom);
    const std::string widthTemplate = evaluateText(layout.Width, chartLayoutZoom);
    const bool foreignBaseMap = isForeignBaseMapEnabled();

    struct Group {
        LineStyle style;
        std::vector<std::shared_ptr<const GeometryTileFeature>> features;
    };
    std::map<std::string, Group> groups;
    // Points into the map. This stays valid while groups are added, because std::map does not move
    // its elements on insertion; a container that relocates them would break it.
    Group* last = nullptr;
    std::string lastKey;
    // Starting value that makes the first priority read count as one change, so a single priority
    // throughout the tile does not cause a sort.
    int32_t previous = -9999;
    int changes = 0;
    bool sort = false;

    const std::size_t count = tileLayer.featureCount();
    for (std::size_t i = 0; i < count; ++i) {
        if (obsolete.load()) return {};
        std::shared_ptr<const GeometryTileFeature> feature = tileLayer.getFeature(i);
        if (!evaluate(layer.filter, *feature)) continue;
        if (foreignBaseMap && !isLineClassShownOnForeignBaseMap(expandFor("{type}", *feature))) continue;

        LineStyle style;
        if (!priorityTemplate.empty()) {
            if (auto p = leadingInt32(expandFor(priorityTemplate, *feature))) {
                style.lpriority = *p;
                // Once a second change is seen, sorting stays on and counting stops. Priorities 3,
                // 3, 8 turn it on at the 8. Unreadable priorities stay 0 and are not counted.
                if (!sort) {
                    if (*p != previous) ++changes;
                    sort = changes > 1;
                }
                previous = *p;
            }
        }
        style.color = expandFor(colorTemplate, *feature);
        style.dlen = expandFor(dlenTemplate, *feature);
        style.dgap = expandFor(dgapTemplate, *feature);
        style.width = expandFor(widthTemplate, *feature);
        // Tested after the priority was counted, so a feature dropped here can still turn sorting
        // on. A priority without any style text draws nothing.
        if (style.color.empty() && style.dlen.empty() && style.dgap.empty() && style.width.empty()) continue;

        std::string key = style.keyText();
        if (!last || key != lastKey) {
            // try_emplace returns the existing group when the key is known and makes one
            // otherwise, so either way the pointer leads to the right group.
            last = &groups.try_emplace(key, Group{style, {}}).first->second;
            lastKey = std::move(key);
        }
        last->features.push_back(std::move(feature));
    }

    std::vector<CompositeLinePart> parts;
    std::size_t n = 0;
    for (auto& entry : groups) {
        Group& g = entry.second;
        CompositeLinePart part;
        // Named in key order, before the sort, so the number identifies the part but does not give
        // its drawing position.
        part.name = layer.id + "_" + std::to_string(n++);
        part.lpriority = g.style.lpriority;
        part.paint = linePaintForStyle(g.style.color, g.style.dlen, g.style.dgap, g.style.width, constants);
        // Empties the group, which is not used again.
        part.features = std::move(g.features);
        parts.push_back(std::move(part));
    }
    if (sort) {
        // Lower priorities come first and are drawn underneath. Parts of equal priority have no
        // guaranteed order among themselves.
        std::sort(parts.begin(), parts.end(),
                  [](const CompositeLinePart& a, const CompositeLinePart& b) { return a.lpriority < b.lpriority; });
    }
    return parts;
}

LineBucketWithStyle::LineBucketWithStyle(const CompositeLinePart& part, const OverscaledTileID& tileID)
    // The parts take the default line layout: the "__comp__" layer's cap,
    // join and limits are not theirs.
    : LineBucket(tileID.overscaleFactor(), tileID.overscaledZ), name_(part.name) {
    PropertyEvaluationParameters evaluation;
    evaluation.z = float(tileID.overscaledZ);
    // Paint is evaluated first, since the binders are made from it, and the binders are registered
    // before any feature is added.
    evaluated_ = evaluateLine(part.paint, evaluation);
    addLayer(name_, evaluated_.binderProperties(), float(tileID.overscaledZ));
    for (const auto& feature : part.features) addFeature(*feature, feature->getGeometries());
}

void CompositeLineBucketImpl::addPart(std::unique_ptr<LineBucketWithStyle> part) {
    parts_.push_back(std::move(part));
}

void CompositeLineBucketImpl::upload(gl::Context& context) {
    for (auto& part : parts_) {
        // Parts that are already uploaded are skipped, so a repeated call does not send them
        // again.
        if (!part->uploaded) part->upload(context);
    }
    uploaded = true;
}

LinePart CompositeLineBucketImpl::part(std::size_t index) {
    // An index beyond the last part throws std::out_of_range.
    LineBucketWithStyle& p = *parts_.at(index);
    return LinePart{p.name(), p.evaluatedPaint(), p};
}

std::shared_ptr<Bucket> buildCompositeLineBucket(const style::LineLayer::Impl& layer,
                                                 const std::atomic<bool>& obsolete,
                                                 const GeometryTileLayer& tileLayer, const OverscaledTileID& tileID,
                                                 const StyleColorConstants& constants) {
    // An obsolete tile and a layer without styled features both give an empty list here, and both
    // end as null below.
    std::vector<CompositeLinePart> parts = buildCompositeLineParts(layer, obsolete, tileLayer, constants);
    auto bucket = std::make_shared<CompositeLineBucketImpl>();
    for (const CompositeLinePart& part : parts) {
        if (obsolete.load()) return nullptr;
        auto styled = std::make_unique<LineBucketWithStyle>(part, tileID);
        // Parts without drawable geometry are left out, so a position in the bucket can differ
        // from the position in the parts list.
        if (styled->hasData()) bucket->addPart(std::move(styled));
    }
    if (!bucket->hasData() || obsolete.load()) return nullptr;
    return bucket;
}

} // namespace navgl
