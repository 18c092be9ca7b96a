/*
 * Feeds two kinds of tile to the geometry tile machinery: encoded bytes are wrapped as tile data,
 * and GeoJSON features are adapted to the same layer and feature interfaces. Data goes in through
 * the base tile's setData, or through a hand-off function that sends it without this tile's
 * setData. On the GeoJSON side, clones share one mutex-guarded cut, which produces the feature
 * collection on first demand and keeps it. Layers share ownership of that collection, while
 * features only refer into it.
 */
#include "engine/tileworker/vector_tile.hpp"

#include "engine/sources/geojson_source.hpp"
#include "engine/tiledata/feature_filter.hpp"
#include "engine/tiledata/tile_geometry.hpp"
#include "engine/tiledata/vector_tile_data.hpp"

#include <mutex>
#include <variant>

namespace navgl {

// The loader is a member, so it is built after the GeometryTile base and destroyed before it; the
// tile reference it receives has a complete base for the loader's whole life.
VectorTile::VectorTile(const OverscaledTileID& id_, std::string sourceID_, const TileParameters& parameters,
                       const Tileset& tileset, const std::optional<TileCacheOptions>& cacheOptions)
    : GeometryTile(id_, std::move(sourceID_), parameters), loader(*this, id_, parameters, tileset, cacheOptions) {}

VectorTile::~VectorTile() = default;

void VectorTile::setNecessity(TileNecessity necessity) {
    loader.setNecessity(necessity);
}

void VectorTile::setData(std::shared_ptr<const std::string> bytes) {
    // Null is passed on as null, not wrapped, so absent bytes stay distinct from a string of
    // length zero.
    GeometryTile::setData(bytes ? std::make_unique<VectorTileData>(std::move(bytes)) : nullptr);
}

FileSource::LocalAnswerHandOff VectorTile::localAnswerHandOff(std::shared_ptr<std::atomic<bool>> handedOff) {
    // The sender is fetched now, on the calling thread; the lambda owns it and a share of the
    // flag, and itself touches no member of the tile.
    return [send = dataHandOff(), handedOff = std::move(handedOff)](const Response& response) {
        send(std::make_unique<VectorTileData>(response.data));
        // Set only after send returns, so a reader that sees true knows the data has already been
        // sent.
        handedOff->store(true);
    };
}

namespace {

class GeoJSONTileFeature final : public GeometryTileFeature {
public:
    explicit GeoJSONTileFeature(const geojson::TileFeature& feature_) : feature(feature_) {}

    FeatureType getType() const override {
        // The cast to the variant base lets std::visit see the alternatives of the geometry type.
        return std::visit(
            [](const auto& g) -> FeatureType {
                using G = std::decay_t<decltype(g)>;
                if constexpr (std::is_same_v<G, geometry::point<int16_t>> ||
                              std::is_same_v<G, geometry::multi_point<int16_t>>) {
                    return FeatureType::Point;
                } else if constexpr (std::is_same_v<G, geometry::line_string<int16_t>> ||
                                     std::is_same_v<G, geometry::multi_line_string<int16_t>>) {
                    return FeatureType::LineString;
                } else if constexpr (std::is_same_v<G, geometry::polygon<int16_t>> ||
                                     std::is_same_v<G, geometry::multi_polygon<int16_t>>) {
                    return FeatureType::Polygon;
                } else {
                    // Alternatives not named above end here, and getGeometries gives them an empty
                    // collection.
                    return FeatureType::Unknown;
                }
            },
            static_cast<const geometry::geometry_base<int16_t>&>(feature.geometry));
    }
    std::optional<Value> getValue(const std::string& key) const override {
        return feature.properties.get(key);
    }
    PropertyMap getProperties() const override { return feature.properties.toMap(); }
    std::optional<FeatureIdentifier> getID() const override { return feature.id; }
    GeometryCollection getGeometries() const override {
        // Nesting is flattened: a multi-polygon of one polygon with a hole and one without gives
        // three rings in a row. A multi-point of three points gives one list of three coordinates,
        // but a multi-line of three lines gives three lists.
        GeometryCollection rings;
        auto ring = [](const auto& points) {
            GeometryCoordinates out;
            out.reserve(points.size());
            for (const auto& p : points) out.emplace_back(p.x, p.y);
            return out;
        };
        std::visit(
            [&](const auto& g) {
                using G = std::decay_t<decltype(g)>;
                if constexpr (std::is_same_v<G, geometry::point<int16_t>>) {
                    rings.push_back(GeometryCoordinates{GeometryCoordinate(g.x, g.y)});
                } else if constexpr (std::is_same_v<G, geometry::multi_point<int16_t>> ||
                                     std::is_same_v<G, geometry::line_string<int16_t>>) {
                    rings.push_back(ring(g));
                } else if constexpr (std::is_same_v<G, geometry::multi_line_string<int16_t>> ||
                                     std::is_same_v<G, geometry::polygon<int16_t>>) {
                    for (const auto& part : g) rings.push_back(ring(part));
                } else if constexpr (std::is_same_v<G, geometry::multi_polygon<int16_t>>) {
                    for (const auto& polygon : g) {
                        for (const auto& part : polygon) rings.push_back(ring(part));
                    }
                }
            },
            static_cast<const geometry::geometry_base<int16_t>&>(feature.geometry));
        if (getType() == FeatureType::Polygon) return fixupPolygons(rings);
        return rings;
    }

private:
    // Refers into the layer's collection, so a feature must not outlive the last owner of that
    // collection.
    const geojson::TileFeature& feature;
};

class GeoJSONTileLayer final : public GeometryTileLayer {
public:
    explicit GeoJSONTileLayer(std::shared_ptr<const geojson::TileFeatures> features_)
        : features(std::move(features_)) {}
    std::size_t featureCount() const override { return features->size(); }
    std::unique_ptr<GeometryTileFeature> getFeature(std::size_t index) const override {
        return std::make_unique<GeoJSONTileFeature>(features->at(index));
    }
    std::string getName() const override { return {}; }

private:
    std::shared_ptr<const geojson::TileFeatures> features;
};

} // namespace

// The features of a tile, or where to cut them from until they are asked for.
struct GeoJSONTileData::Cut {
    // Guards source and features, which get() changes; id is set before the object is shared and
    // only read afterwards.
    std::mutex mutex;
    std::shared_ptr<style::GeoJSONData> source;
    CanonicalTileID id;
    std::shared_ptr<const geojson::TileFeatures> features;

    // The lock is held during the cut, so clones asking at the same time wait and then receive the
    // same collection. If cutting throws, features stays null and source is kept, so the next call
    // tries again.
    std::shared_ptr<const geojson::TileFeatures> get() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!features) {
            // A missing source gives an empty collection, so the result is never null and callers
            // need not check it.
            features = std::make_shared<const geojson::TileFeatures>(
                source ? source->getTile(id.z, id.x, id.y) : geojson::TileFeatures());
            source.reset(); // the tile need not keep the whole document's index alive
        }
        return features;
    }
};

GeoJSONTileData::GeoJSONTileData(std::shared_ptr<const geojson::TileFeatures> features_)
    : cut(std::make_shared<Cut>()) {
    // With features set from the start, get() never looks for a source; null input becomes an
    // empty collection.
    cut->features = features_ ? std::move(features_) : std::make_shared<const geojson::TileFeatures>();
}

GeoJSONTileData::GeoJSONTileData(std::shared_ptr<style::GeoJSONData> source, const CanonicalTileID& id)
    : cut(std::make_shared<Cut>()) {
    cut->source = std::move(source);
    cut->id = id;
}

GeoJSONTileData::GeoJSONTileData(std::shared_ptr<Cut> cut_) : cut(std::move(cut_)) {}

GeoJSONTileData::~GeoJSONTileData() = default;

std::unique_ptr<GeometryTileData> GeoJSONTileData::clone() const {
    // Copies only the pointer to the cut, so whichever copy is asked first cuts for both. Plain
    // new is used because make_unique cannot reach the private constructor.
    return std::unique_ptr<GeometryTileData>(new GeoJSONTileData(cut));
}

bool GeoJSONTileData::sameContent(const GeometryTileData& other) const {
    const auto* that = dynamic_cast<const GeoJSONTileData*>(&other);
    if (!that) return false;
    // May do the cutting for either side here. The two locks are taken one after the other, never
    // together, so crosswise comparisons on two threads cannot deadlock.
    const auto mine = cut->get();
    const auto theirs = that->cut->get();
    // Clones, which share one cut, finish here without comparing features.
    if (mine == theirs) return true;
    if (mine->size() != theirs->size()) return false;
    for (std::size_t i = 0; i < mine->size(); ++i) {
        const geojson::TileFeature& a = (*mine)[i];
        const geojson::TileFeature& b = (*theirs)[i];
        if (!(a.id == b.id && a.geometry == b.geometry && a.properties == b.properties)) return false;
    }
    return true;
}

std::unique_ptr<GeometryTileLayer> GeoJSONTileData::getLayer(const std::string&) const {
    return std::make_unique<GeoJSONTileLayer>(cut->get());
}

GeoJSONTile::GeoJSONTile(const OverscaledTileID& id_, std::string sourceID_, const TileParameters& parameters,
                         geojson::TileFeatures features)
    : GeometryTile(id_, std::move(sourceID_), parameters) {
    updateData(std::move(features));
}

GeoJSONTile::GeoJSONTile(const OverscaledTileID& id_, std::string sourceID_, const TileParameters& parameters,
                         std::shared_ptr<style::GeoJSONData> data)
    : GeometryTile(id_, std::move(sourceID_), parameters) {
    updateData(std::move(data));
}

void GeoJSONTile::updateData(geojson::TileFeatures features) {
    setData(std::make_unique<GeoJSONTileData>(std::make_shared<const geojson::TileFeatures>(std::move(features))));
}

void GeoJSONTile::updateData(std::shared_ptr<style::GeoJSONData> data) {
    // Only the source pointer and id are stored here, so the call stays cheap however large the
    // document is.
    setData(std::make_unique<GeoJSONTileData>(std::move(data), id.canonical));
}

// Appends to result without clearing it. Asking for the layer cuts the features on the calling
// thread if no copy of the data has done so yet.
void GeoJSONTile::querySourceFeatures(std::vector<Feature>& result, const SourceQueryOptions& options) {
    const GeometryTileData* tileData = getData();
    if (!tileData) return;
    auto layer = tileData->getLayer({});
    for (std::size_t i = 0; i < layer->featureCount(); ++i) {
        auto feature = layer->getFeature(i);
        // Without a filter every feature passes.
        if (options.filter && !evaluate(*options.filter, *feature)) continue;
        result.push_back(convertFeature(*feature, id.canonical));
    }
}

} // namespace navgl
