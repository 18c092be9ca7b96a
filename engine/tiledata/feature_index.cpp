/*
 * Finds the features of one tile near a query geometry, in two stages. insert() files ring boxes
 * in the grid under a running number and setBucketLayerIDs() says which layers draw a bucket; both
 * must be done before query() can report that bucket's features. query() collects candidates from
 * the grid and the collision tile, sorts them by number and hands them to addFeature(), which
 * reads the feature from the tile data and applies the tests of each layer. Entries hold a
 * position, not the feature, so the data passed in has to match what was indexed.
 */
#include "engine/tiledata/feature_index.hpp"

#include "engine/tiledata/feature_filter.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiledata/tile_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace navgl {

namespace {

constexpr int32_t tileExtent = 8192;

// Clamps a sum made in a wider type: -32768 - 48 stays at -32768 instead of wrapping round to
// 32720.
int16_t saturate(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Truncated toward zero, saturating at the 16-bit limits; NaN gives 0.
int16_t truncateToInt16(double v) {
    // std::clamp would let a NaN through, and converting it to an integer is undefined.
    if (std::isnan(v)) return 0;
    return int16_t(std::clamp(std::trunc(v), double(std::numeric_limits<int16_t>::min()),
                              double(std::numeric_limits<int16_t>::max())));
}

GridBox boxOf(const GeometryCoordinates& points) {
    // Starts inside out, so that the first point sets all four sides. Without points it stays so,
    // and widening by at most 8192 cannot turn it round: the grid then visits no cell.
    GridBox box{std::numeric_limits<int16_t>::max(), std::numeric_limits<int16_t>::max(),
                std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::min()};
    for (const auto& p : points) {
        box.minX = std::min(box.minX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxX = std::max(box.maxX, p.x);
        box.maxY = std::max(box.maxY, p.y);
    }
    return box;
}

} // namespace

// Cells are 512 units wide (8192 / 16). With no padding, points beyond the tile's edge share the
// border cells.
FeatureIndex::FeatureIndex() : grid(tileExtent, 16, 0) {}

void FeatureIndex::insert(const GeometryCollection& geometries, std::size_t index,
                          const std::string& sourceLayerName, const std::string& bucketName) {
    // Taken once per call, so the rings share it. A feature inserted again for another bucket gets
    // a new number and can be reported again.
    const uint32_t sort = sortIndex++;
    for (const auto& ring : geometries) {
        grid.insert(IndexedSubfeature{index, sourceLayerName, bucketName, sort}, boxOf(ring));
    }
}

void FeatureIndex::setBucketLayerIDs(const std::string& bucketName, const std::vector<std::string>& layerIDs) {
    bucketLayerIDs[bucketName] = layerIDs;
}

int16_t FeatureIndex::queryPadding(float radius, float pixelsToTileUnits) {
    // At 16 units per pixel a radius of 3 gives 48, while 1000 gives 16000 and is cut to 8192,
    // which fits 16 bits.
    const double r = std::trunc(double(radius) * double(pixelsToTileUnits));
    // Written as a negation so that NaN ends here too, along with zero and negative radii.
    if (!(r > 0)) return 0;
    return int16_t(std::min(r, double(tileExtent)));
}

void FeatureIndex::query(QueryResult& result, const GeometryCoordinates& queryGeometry, float bearing,
                         double tileSize, double scale, const RenderedQueryOptions& options,
                         const GeometryTileData& data, const CanonicalTileID& tileID,
                         const std::vector<const QueryRenderLayer*>& layers,
                         const QueryCollisionTile* collisionTile, float additionalQueryRadius,
                         const GeometryTileData* symbolData) const {
    // A 512-pixel tile has 16 units per pixel at scale 1 and 8 at scale 2.
    const auto pixelsToTileUnits = float(tileExtent / tileSize / scale);
    const int16_t radius = queryPadding(additionalQueryRadius, pixelsToTileUnits);

    GridBox box = boxOf(queryGeometry);
    // Widens the candidate box alone; the layers still test the original query geometry. The sums
    // are made in 32 bits before saturating.
    box.minX = saturate(int32_t(box.minX) - radius);
    box.minY = saturate(int32_t(box.minY) - radius);
    box.maxX = saturate(int32_t(box.maxX) + radius);
    box.maxY = saturate(int32_t(box.maxY) + radius);

    auto addAll = [&](std::vector<IndexedSubfeature> entries, bool latestFirst, const GeometryTileData& from) {
        // Brings entries with equal numbers together, which the comparison with the previous entry
        // below depends on.
        std::sort(entries.begin(), entries.end(), [&](const IndexedSubfeature& a, const IndexedSubfeature& b) {
            return latestFirst ? a.sortIndex > b.sortIndex : a.sortIndex < b.sortIndex;
        });
        // Entries of one feature share a sort index; the feature is added once.
        std::optional<uint64_t> previous;
        for (const auto& entry : entries) {
            // `previous` starts empty rather than 0, because 0 is the number of the first
            // insertion.
            if (previous == entry.sortIndex) continue;
            previous = entry.sortIndex;
            addFeature(result, entry, queryGeometry, options, from, tileID, layers, bearing, pixelsToTileUnits);
        }
    };
    addAll(grid.query(box), true, data);
    // Symbols are added after the grid's features and in ascending order, the reverse of the
    // grid's.
    if (collisionTile)
        addAll(collisionTile->queryRenderedSymbols(queryGeometry, float(scale)), false, symbolData ? *symbolData : data);
}

void FeatureIndex::addFeature(QueryResult& result, const IndexedSubfeature& entry,
                              const GeometryCoordinates& queryGeometry, const RenderedQueryOptions& options,
                              const GeometryTileData& data, const CanonicalTileID& tileID,
                              const std::vector<const QueryRenderLayer*>& layers, float bearing,
                              float pixelsToTileUnits) const {
    auto ids = bucketLayerIDs.find(entry.bucketName);
    if (ids == bucketLayerIDs.end()) return;

    std::unique_ptr<GeometryTileLayer> sourceLayer;
    std::unique_ptr<GeometryTileFeature> feature;
    bool looked = false;
    for (const std::string& layerID : ids->second) {
        // Layers left out of this query are skipped, as are null pointers in the list.
        auto it = std::find_if(layers.begin(), layers.end(),
                               [&](const QueryRenderLayer* layer) { return layer && layer->getID() == layerID; });
        if (it == layers.end()) continue;
        const QueryRenderLayer& renderLayer = **it;

        // The feature is read when the first queried layer turns up and reused for the rest, so a
        // bucket with no queried layer costs no read.
        if (!looked) {
            looked = true;
            sourceLayer = data.getLayer(entry.sourceLayerName);
            if (sourceLayer && entry.index < sourceLayer->featureCount()) {
                feature = sourceLayer->getFeature(std::size_t(entry.index));
            }
        }
        // Data that no longer holds the feature has nothing to report.
        if (!feature) return;

        // A symbol layer skips the geometry test but still has to pass the filter below.
        if (!renderLayer.isSymbolLayer() &&
            !renderLayer.queryIntersectsFeature(queryGeometry, *feature, float(tileID.z), bearing,
                                                pixelsToTileUnits)) {
            continue;
        }
        if (options.filter && !evaluate(*options.filter, *feature)) continue;
        // Reached after the tests pass, so this adds no key for a layer without hits. Each layer
        // gets its own converted feature.
        result[layerID].push_back(convertFeature(*feature, tileID));
    }
}

std::optional<GeometryCoordinates> FeatureIndex::translateQueryGeometry(const GeometryCoordinates& queryGeometry,
                                                                        const std::array<float, 2>& translate,
                                                                        style::TranslateAnchorType anchor,
                                                                        float bearing, float pixelsToTileUnits) {
    // A translation that is not zero but truncates to zero units still returns a copy, unmoved.
    if (translate[0] == 0 && translate[1] == 0) return std::nullopt;
    int16_t tx = truncateToInt16(double(translate[0] * pixelsToTileUnits));
    int16_t ty = truncateToInt16(double(translate[1] * pixelsToTileUnits));
    if (anchor == style::TranslateAnchorType::Viewport) {
        const float c = std::cos(bearing);
        const float s = std::sin(bearing);
        // Both results need the unturned tx and ty, hence the temporaries. With (160, 0) and a
        // bearing of a quarter turn in radians this gives (0, -160).
        const int16_t rx = truncateToInt16(double(float(tx) * c + float(ty) * s));
        const int16_t ry = truncateToInt16(double(float(ty) * c - float(tx) * s));
        tx = rx;
        ty = ry;
    }
    GeometryCoordinates moved;
    moved.reserve(queryGeometry.size());
    // Subtracts, since the query moves instead of the features: for a layer shifted by 160 units,
    // x = 100 is tested at -60.
    for (const auto& p : queryGeometry) moved.emplace_back(saturate(int32_t(p.x) - tx), saturate(int32_t(p.y) - ty));
    return moved;
}

} // namespace navgl
