#pragma once

// The tiles of vector and chart sources (bytes from the file source,
// decoded by our reader on the worker) and of GeoJSON sources (features cut
// by the source's tiler), both laid out by a geometry tile worker.

#include "engine/base/export.hpp"
#include "engine/geojson/tiler.hpp"
#include "engine/tileworker/geometry_tile.hpp"
#include "engine/tileworker/tile_loader.hpp"

#include <memory>
#include <optional>
#include <string>

namespace navgl {

class QOV_EXPORT VectorTile : public GeometryTile {
public:
    VectorTile(const OverscaledTileID& id, std::string sourceID, const TileParameters& parameters,
               const Tileset& tileset, const std::optional<TileCacheOptions>& cacheOptions = std::nullopt);
    ~VectorTile() override;

    void setNecessity(TileNecessity) override;
    // Null bytes: the tile has no data.
    void setData(std::shared_ptr<const std::string> bytes);

    const TileLoader<VectorTile>& getLoader() const { return loader; }

private:
    TileLoader<VectorTile> loader;
};

// The features of one GeoJSON tile as tile data: one layer, whatever its
// name, over a shared collection in tile units.
class QOV_EXPORT GeoJSONTileData final : public GeometryTileData {
public:
    explicit GeoJSONTileData(std::shared_ptr<const geojson::TileFeatures> features);
    std::unique_ptr<GeometryTileData> clone() const override;
    std::unique_ptr<GeometryTileLayer> getLayer(const std::string& name) const override;
    std::shared_ptr<const std::vector<std::string>> layerNameList() const override { return nullptr; }

private:
    std::shared_ptr<const geojson::TileFeatures> features;
};

class QOV_EXPORT GeoJSONTile : public GeometryTile {
public:
    GeoJSONTile(const OverscaledTileID& id, std::string sourceID, const TileParameters& parameters,
                geojson::TileFeatures features);
    void updateData(geojson::TileFeatures features);
    // Every feature of the tile, whatever source layers the options name.
    void querySourceFeatures(std::vector<Feature>& result, const SourceQueryOptions& options) override;
};

} // namespace navgl
