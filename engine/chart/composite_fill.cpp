/*
 * Turns the features of one tile layer into a single bucket of styled fill parts, for chart areas
 * or for the download grid. A builder filters the features, expands the layout templates into an
 * AreaStyle, collects features under its key in Groups, and makes one FillBucketWithStyle per
 * group, paint first and geometry after. The assemble function sorts the parts by priority when
 * SortTest asks for it; their final order is both the drawing order and the index a click uses.
 * Grid parts take their cell index as priority, and toggling one also updates the selected-quad
 * set. Builders return null once the tile is obsolete.
 */
#include "engine/chart/composite_fill.hpp"

#include "engine/chart/chart_attributes.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/download_grid.hpp"
#include "engine/style/layers/chart_markers.hpp"
#include "engine/tiledata/feature_filter.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <utility>

namespace navgl {

namespace {

constexpr const char* gridLayerMarker = "__comp__grid__";

using FeatureList = std::vector<std::shared_ptr<const GeometryTileFeature>>;

// Compares keys as text, not as numbers, so a key starting with "10" comes before one starting
// with "9". Map order therefore cannot stand in for priority order.
struct KeyLess {
    bool operator()(const std::string& a, const std::string& b) const { return a < b; }
};

// Groups of features by key text, each remembering the style it was made with.
class Groups {
public:
    // Adds the feature to the group of `style`; runs of one key skip the map.
    void add(const AreaStyle& style, const std::shared_ptr<const GeometryTileFeature>& feature) {
        std::string key = style.keyText();
        // Neighbouring features often share a style, so the map is searched only when the key
        // differs from the previous one. The null test covers the first feature, when lastKey_
        // holds no real key yet.
        if (!last_ || key != lastKey_) {
            auto it = groups_.find(key);
            if (it == groups_.end()) {
                // The group keeps the style of the first feature that made it. Later features with
                // the same key add only themselves, so fields outside the key, such as state and
                // quadKey, come from that first feature.
                it = groups_.emplace(key, Group{style, std::make_shared<FeatureList>()}).first;
            }
            // Shares ownership of the list stored in the map, so what is pushed through last_
            // lands in the group itself.
            last_ = it->second.features;
            lastKey_ = std::move(key);
        }
        last_->push_back(feature);
    }
    bool empty() const { return groups_.empty(); }
    std::size_t size() const { return groups_.size(); }

    struct Group {
        AreaStyle style;
        std::shared_ptr<FeatureList> features;
    };
    const std::map<std::string, Group, KeyLess>& all() const { return groups_; }

private:
    std::map<std::string, Group, KeyLess> groups_;
    std::shared_ptr<FeatureList> last_;
    std::string lastKey_;
};

// Counts priority changes; the parts are sorted once there was more than one.
class SortTest {
public:
    // Compares with the previous value only. Priorities 5, 5, 5 give one change and need no sort;
    // 5, 7 give two and do. The first value counts as a change because previous_ starts at -9999.
    void see(int32_t priority) {
        if (priority != previous_) ++changes_;
        previous_ = priority;
    }
    // For priorities that were never passed to see(), such as those of pattern parts.
    void force() { forced_ = true; }
    bool needed() const { return forced_ || changes_ > 1; }

private:
    int32_t previous_ = -9999;
    int changes_ = 0;
    bool forced_ = false;
};

// Takes the buckets out of the given vector, which holds only null pointers afterwards. Without
// sorting, the parts stay in key order. With sorting, parts of equal priority have no guaranteed
// order among themselves, since std::sort is not stable.
std::shared_ptr<Bucket> assemble(std::vector<std::pair<int32_t, std::unique_ptr<FillBucketWithStyle>>>& parts,
                                 bool sort) {
    if (sort) {
        std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    auto composite = std::make_shared<CompositeFillBucketImpl>();
    for (auto& p : parts) composite->addPart(std::move(p.second));
    return composite;
}

std::string partName(const std::string& layerID, std::size_t n) { return layerID + "_" + std::to_string(n); }

} // namespace

std::string AreaStyle::keyText() const {
    return std::to_string(priority) + color + opacity + image;
}

// The tests run from deep to shallow and the first match wins, so their order matters. With
// contours 3, 10 and 20, a depth of 12 fails the deep test and gives "@c_DEPMD", as does exactly
// 10. NaN fails each comparison and reaches the last line.
std::string depthColorToken(double x) {
    if (x >= getShadingDeepDepth()) return "@c_DEPDW";
    if (x >= getShadingSafetyDepth()) return "@c_DEPMD";
    if (x >= getShadingShallowDepth()) return "@c_DEPMS";
    if (x >= 0) return "@c_DEPVS";
    return "@c_DEPIT";
}

// ---- Parts ------------------------------------------------------------------

FillBucketWithStyle::FillBucketWithStyle(std::string name, uint8_t binderZoom)
    : name_(std::move(name)), binderZoom_(binderZoom) {}

// Stores both forms of the paint. The outline is corrected only in evaluated_, after evaluation,
// so unevaluated_ does not show it. This has to happen before the binders are rebuilt, because
// they take their properties from evaluated_.
void FillBucketWithStyle::setPaint(const style::FillPaintProperties& paint, bool copyOutline, bool rebuildBinders) {
    unevaluated_ = paint;
    PropertyEvaluationParameters parameters;
    parameters.z = chartPaintZoom;
    parameters.now = TimePoint::max();
    evaluated_ = evaluateFill(unevaluated_, parameters);
    if (copyOutline) {
        evaluated_.outlineColor = evaluated_.color;
    } else if (unevaluated_.FillOutlineColor.value.isUndefined()) {
        // Grid cells keep the fill layer's default outline: transparent.
        evaluated_.outlineColor = Color::transparent();
    }
    if (rebuildBinders) {
        // Removes the entry under this name first, so that the one added next comes from the new
        // paint.
        paintPropertyBinders.erase(name_);
        addLayer(name_, evaluated_.binderProperties(), float(binderZoom_));
    }
}

// Empty texts leave their property unset, so evaluation falls back on the layer defaults. The
// paint must be applied before features are added, so that the binders are registered when the
// geometry arrives.
void FillBucketWithStyle::applyAreaStyle(const std::string& color, const std::string& image,
                                         const std::string& opacity, const StyleColorConstants& constants) {
    style::FillPaintProperties paint;
    if (!image.empty()) paint.FillPattern.value = image;
    if (!opacity.empty()) {
        // The text is a percentage: "50" becomes 0.5. Text without a leading integer leaves the
        // opacity unset.
        if (auto percent = leadingInt32(opacity)) paint.FillOpacity.value = float(double(*percent) / 100.0);
    }
    if (!color.empty()) {
        float r = 0, g = 0, b = 0;
        // An unreadable colour or a missing constant leaves black.
        parseColorSpecToRgbFloats(constants, color, r, g, b);
        // Alpha stays 1 here; transparency is carried by FillOpacity alone.
        paint.FillColor.value = Color{r, g, b, 1.0f};
    }
    setPaint(paint, true, true);
}

void FillBucketWithStyle::applyGridCellState(const std::string& state, const std::string& quadKey,
                                             bool rebuildBinders) {
    // Any state text other than "avail", including an empty one, ends as NoCharts, which a click
    // cannot change.
    uint8_t kind = NoCharts;
    if (state == "avail") {
        // Downloaded is tested before selected, so a quad in both sets shows as downloaded and
        // cannot be toggled.
        if (isQuadDownloaded(quadKey)) {
            kind = Downloaded;
        } else if (isQuadSelected(quadKey)) {
            kind = Selected;
        } else {
            kind = Available;
        }
    }
    setStyleKind(kind, rebuildBinders);
    quadKey_ = quadKey;
}

// Changes only the look and the stored kind. The selected-quad set is left to the caller, which
// togglePartStyle updates itself.
void FillBucketWithStyle::setStyleKind(uint8_t kind, bool rebuildBinders) {
    styleKind_ = kind;
    style::FillPaintProperties paint;
    switch (kind) {
    case NoCharts:
        paint.FillColor.value = Color{0.83f, 0.83f, 0.83f, 1.0f};
        paint.FillOpacity.value = 0.5f;
        break;
    case Downloaded:
        paint.FillColor.value = Color{0, 1, 0, 1};
        paint.FillOpacity.value = 0.5f;
        break;
    case Available:
        // Invisible, but the part is there for the click.
        paint.FillColor.value = Color{1, 1, 1, 1};
        paint.FillOpacity.value = 0.001f;
        break;
    case Selected:
        paint.FillColor.value = Color{0, 0, 1, 1};
        paint.FillOpacity.value = 0.5f;
        break;
    default: break;
    }
    setPaint(paint, false, rebuildBinders);
}

// Needs a kind and quad key set by applyGridCellState. The index is ignored because the composite
// has already picked the part. Binders are not rebuilt: the new colour and opacity reach the
// renderer through the evaluated paint. Plain, NoCharts and Downloaded parts return false and stay
// as they are.
bool FillBucketWithStyle::togglePartStyle(int) {
    if (styleKind_ == Selected) {
        setStyleKind(Available, false);
        deselectQuad(quadKey_);
        return true;
    }
    if (styleKind_ == Available) {
        setStyleKind(Selected, false);
        selectQuad(quadKey_);
        return true;
    }
    return false;
}

// ---- Composite --------------------------------------------------------------

void CompositeFillBucketImpl::addPart(std::unique_ptr<FillBucketWithStyle> part) {
    parts_.push_back(std::move(part));
}

void CompositeFillBucketImpl::upload(gl::Context& context) {
    // The upload order has no effect on stacking, which follows the order of parts_.
    for (auto it = parts_.rbegin(); it != parts_.rend(); ++it) (*it)->upload(context);
    uploaded.store(true);
}

// The index is a position in parts_, so it names a grid cell only while the parts are sorted by
// cell index with one part for each cell.
bool CompositeFillBucketImpl::togglePartStyle(int index) {
    if (index < 0 || std::size_t(index) >= parts_.size()) return false;
    return parts_[std::size_t(index)]->togglePartStyle(index);
}

FillPart CompositeFillBucketImpl::part(std::size_t index) {
    FillBucketWithStyle& p = *parts_.at(index);
    return FillPart{p.name(), p.unevaluatedPaint(), p.evaluatedPaint(), p};
}

// ---- Layer tests ------------------------------------------------------------

bool isCompositeFillLayer(const style::Layer::Impl& layer) {
    return layer.type == style::LayerType::Fill && style::layerIdHasMarker(layer.id, style::compositeLayerMarker);
}

bool isDownloadGridLayer(const style::Layer::Impl& layer) {
    return layer.type == style::LayerType::Fill && style::layerIdHasMarker(layer.id, gridLayerMarker);
}

std::shared_ptr<Bucket> buildCompositeFillLayerBucket(const style::FillLayer::Impl& layer,
                                                      const std::atomic<bool>& obsolete,
                                                      const GeometryTileLayer& tileLayer,
                                                      const OverscaledTileID& tileID, bool& taken) {
    // Set before any return, so the caller can tell a null result for a foreign layer from a null
    // result for a composite layer with nothing to draw.
    taken = isCompositeFillLayer(layer);
    if (!taken) return nullptr;
    // Grid ids also pass the composite test, as their marker begins with "__comp__", so the grid
    // has to be picked out before the ordinary path.
    if (isDownloadGridLayer(layer)) return buildDownloadGridBucket(layer, obsolete, tileLayer, tileID);
    const auto constants = getStyleColorConstants();
    return buildCompositeFillBucket(layer, obsolete, tileLayer, tileID, *constants);
}

// ---- Ordinary composite layers ----------------------------------------------

std::shared_ptr<Bucket> buildCompositeFillBucket(const style::FillLayer::Impl& layer,
                                                 const std::atomic<bool>& obsolete,
                                                 const GeometryTileLayer& tileLayer,
                                                 const OverscaledTileID& tileID,
                                                 const StyleColorConstants& constants) {
    // Templates are evaluated once for the layer at a fixed zoom; only their expansion depends on
    // the feature.
    const std::string priorityTemplate = evaluateText(layer.layout.LayoutPriority, chartLayoutZoom);
    const std::string imageTemplate = evaluateText(layer.layout.LayoutFillImage, chartLayoutZoom);
    const std::string opacityTemplate = evaluateText(layer.layout.LayoutFillOpacity, chartLayoutZoom);
    const std::string colorTemplate = evaluateText(layer.layout.LayoutFillColor, chartLayoutZoom);

    // The chart-display values of this layout, read once.
    const bool depthShading = isCustomDepthShadingActive();
    const bool foreignBaseMap = isForeignBaseMapEnabled();
    const double depthOffset = getDepthOffset();

    Groups groups;
    SortTest sortTest;
    const std::size_t count = tileLayer.featureCount();
    for (std::size_t i = 0; i < count; ++i) {
        if (obsolete.load()) return nullptr;
        std::shared_ptr<const GeometryTileFeature> feature = tileLayer.getFeature(i);
        if (!evaluate(layer.filter, *feature)) continue;

        std::string objectClass;
        // The class is looked up only when one of the two settings needs it, and stays empty
        // otherwise.
        if (depthShading || foreignBaseMap) objectClass = expandFor("{type}", *feature);
        if (foreignBaseMap && !isAreaClassShownOnForeignBaseMap(objectClass)) continue;

        AreaStyle style;
        if (!priorityTemplate.empty()) {
            // A priority that cannot be read stays 0 and is not shown to the sort test.
            if (auto p = leadingInt32(expandFor(priorityTemplate, *feature))) {
                style.priority = *p;
                sortTest.see(*p);
            }
        }
        if (!imageTemplate.empty()) style.image = expandFor(imageTemplate, *feature);
        if (!colorTemplate.empty()) style.color = expandFor(colorTemplate, *feature);
        // Must follow the colour template, because a readable depth replaces its result. With no
        // readable depth, the template's colour stays.
        if (depthShading && (objectClass == "DEPARE" || objectClass == "DRGARE")) {
            const std::string depthText = expandFor("{real0}", *feature);
            if (!depthText.empty()) {
                if (auto depth = leadingFloat(depthText)) {
                    // The sum is rounded to float before it meets the contours: "9.7" with an
                    // offset of 0.3 compares as exactly 10.
                    style.color = depthColorToken(double(float(double(*depth) + depthOffset)));
                }
            }
        }
        if (!opacityTemplate.empty()) style.opacity = expandFor(opacityTemplate, *feature);

        // A pattern over a colour is a part of its own, drawn above the fill.
        if (!style.image.empty() && !style.color.empty()) {
            AreaStyle pattern;
            // A feature of priority 9 with colour and image yields a fill at 9 and a pattern at
            // 10. Key order would put "10" before "9" and hide the pattern under the fill, hence
            // the forced sort. Opacity stays with the colour part.
            pattern.priority = style.priority + 1;
            pattern.image = style.image;
            style.image.clear();
            sortTest.force();
            groups.add(style, feature);
            groups.add(pattern, feature);
            continue;
        }
        // Priority alone draws nothing, so such a feature is dropped.
        if (style.color.empty() && style.opacity.empty() && style.image.empty()) continue;
        groups.add(style, feature);
    }
    // The composite's hasData() is always true, so an empty result has to be null rather than a
    // bucket without parts.
    if (groups.empty()) return nullptr;

    std::vector<std::pair<int32_t, std::unique_ptr<FillBucketWithStyle>>> parts;
    std::size_t n = 0;
    for (const auto& entry : groups.all()) {
        const auto& group = entry.second;
        // Numbers follow key order and are given before sorting, so the suffix is not the drawing
        // position.
        auto part = std::make_unique<FillBucketWithStyle>(partName(layer.id, n++), tileID.overscaledZ);
        part->applyAreaStyle(group.style.color, group.style.image, group.style.opacity, constants);
        for (const auto& feature : *group.features) part->addFeature(*feature, feature->getGeometries());
        parts.emplace_back(group.style.priority, std::move(part));
    }
    return assemble(parts, sortTest.needed());
}

// ---- Download grid -------------------------------------------------------------

bool featureVertexCentroid(const GeometryTileFeature& feature, int32_t& x, int32_t& y) {
    double sx = 0, sy = 0;
    std::size_t count = 0;
    for (const auto& ring : feature.getGeometries()) {
        for (const auto& p : ring) {
            sx += p.x;
            sy += p.y;
            ++count;
        }
    }
    // Guards the division below; -4096 lies outside the tile's 0 to 8191 range.
    if (count == 0) {
        x = y = -4096;
        return false;
    }
    // The repeated closing vertex pulls the mean towards the ring's start: a square from 0 to 2048
    // that starts and ends at 0 gives 4096 / 5 = 819, still inside its cell.
    x = int32_t(sx / double(count));
    y = int32_t(sy / double(count));
    return true;
}

bool toggleGridCellAt(Bucket& gridBucket, uint8_t canonicalZ, double fx, double fy) {
    // Written as a negated range test so that NaN is rejected too.
    if (!(fx >= 0 && fx < 1 && fy >= 0 && fy < 1)) return false;
    // The cell that holds the point: truncate, never round to the next cell.
    const int32_t x = std::min(int32_t(std::floor(fx * 8192.0)), 8191);
    const int32_t y = std::min(int32_t(std::floor(fy * 8192.0)), 8191);
    // Must use the canonical zoom of the tile the bucket was built for. The builder places cells
    // with the same two functions, which is what makes the indices agree.
    const int32_t index = gridCellIndexInTile(gridCellsPerTileSide(canonicalZ), x, y);
    return gridBucket.togglePartStyle(index);
}

std::shared_ptr<Bucket> buildDownloadGridBucket(const style::FillLayer::Impl& layer,
                                                const std::atomic<bool>& obsolete,
                                                const GeometryTileLayer& tileLayer,
                                                const OverscaledTileID& tileID) {
    // On grid layers the priority property carries the cell's state text, not a number.
    const std::string stateTemplate = evaluateText(layer.layout.LayoutPriority, chartLayoutZoom);
    const int32_t n = gridCellsPerTileSide(tileID.canonical.z);

    Groups groups;
    SortTest sortTest;
    const std::size_t count = tileLayer.featureCount();
    for (std::size_t i = 0; i < count; ++i) {
        if (obsolete.load()) return nullptr;
        std::shared_ptr<const GeometryTileFeature> feature = tileLayer.getFeature(i);
        if (!evaluate(layer.filter, *feature)) continue;
        int32_t cx = 0, cy = 0;
        if (!featureVertexCentroid(*feature, cx, cy)) continue;
        AreaStyle style;
        // With colour, opacity and image empty, the key is the cell index alone, so features whose
        // centres fall in one cell share a part. The index must be the priority, because text
        // order would put cell 10 before cell 2.
        style.priority = gridCellIndexInTile(n, cx, cy);
        style.quadKey = expandFor("{dsn}", *feature);
        if (!stateTemplate.empty()) style.state = expandFor(stateTemplate, *feature);
        sortTest.see(style.priority);
        groups.add(style, feature);
    }
    if (groups.empty()) return nullptr;
    const std::size_t expected = std::size_t(n) * std::size_t(n);
    // One part per cell is what lets a position serve as a cell index; 4 cells per side need 16
    // groups. A different count is reported and the bucket is still built.
    if (groups.size() != expected) {
        std::cerr << "Mismatch in number of areas found and numexpected:" << groups.size() << "!=" << expected
                  << std::endl;
    }

    std::vector<std::pair<int32_t, std::unique_ptr<FillBucketWithStyle>>> parts;
    std::size_t k = 0;
    for (const auto& entry : groups.all()) {
        const auto& group = entry.second;
        auto part = std::make_unique<FillBucketWithStyle>(partName(layer.id, k++), tileID.overscaledZ);
        part->applyGridCellState(group.style.state, group.style.quadKey, true);
        for (const auto& feature : *group.features) part->addFeature(*feature, feature->getGeometries());
        parts.emplace_back(group.style.priority, std::move(part));
    }
    return assemble(parts, sortTest.needed());
}

} // namespace navgl
