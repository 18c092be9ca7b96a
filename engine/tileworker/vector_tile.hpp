#pragma once

// The tiles of vector and chart sources (bytes from the file source,
// decoded by our reader on the worker) and of GeoJSON sources (features cut
// by the source's tiler), both laid out by a geometry tile worker.

#include "engine/base/export.hpp"
#include "engine/geojson/tiler.hpp"
#include "engine/tileworker/geometry_tile.hpp"
#include "engine/tileworker/tile_loader.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace navgl {

namespace style {
class GeoJSONData;
} // namespace style

class QOV_EXPORT VectorTile : public GeometryTile {
public:
    VectorTile(const OverscaledTileID& id, std::string sourceID, const TileParameters& parameters,
               const Tileset& tileset, const std::optional<TileCacheOptions>& cacheOptions = std::nullopt);
    ~VectorTile() override;

    void setNecessity(TileNecessity) override;
    // Null bytes: the tile has no data.
    void setData(std::shared_ptr<const std::string> bytes);
    // Takes a local store's answer to the loader's cache request straight to
    // the worker, on the thread that read it, so the tile is laid out while
    // this thread is busy (the first frames of a start: the window's
    // composition). Sets `handedOff` after each answer it takes; the loader
    // then only tells the tile that it took the answer (handedOffDataTaken).
    FileSource::LocalAnswerHandOff localAnswerHandOff(std::shared_ptr<std::atomic<bool>> handedOff);

    const TileLoader<VectorTile>& getLoader() const { return loader; }

private:
    TileLoader<VectorTile> loader;
};

// The features of one GeoJSON tile as tile data: one layer, whatever its
// name, over a shared collection in tile units. Made from a source's data,
// the features are cut on the first getLayer(), on the worker that lays the
// tile out; clones share what was cut.
class QOV_EXPORT GeoJSONTileData final : public GeometryTileData {
public:
    explicit GeoJSONTileData(std::shared_ptr<const geojson::TileFeatures> features);
    GeoJSONTileData(std::shared_ptr<style::GeoJSONData> source, const CanonicalTileID& id);
    ~GeoJSONTileData() override;
    std::unique_ptr<GeometryTileData> clone() const override;
    std::unique_ptr<GeometryTileLayer> getLayer(const std::string& name) const override;
    std::shared_ptr<const std::vector<std::string>> layerNameList() const override { return nullptr; }
    // Both cut, the same features in the same order.
    bool sameContent(const GeometryTileData& other) const override;

private:
    struct Cut;
    explicit GeoJSONTileData(std::shared_ptr<Cut> cut);
    std::shared_ptr<Cut> cut;
};

class QOV_EXPORT GeoJSONTile : public GeometryTile {
public:
    GeoJSONTile(const OverscaledTileID& id, std::string sourceID, const TileParameters& parameters,
                geojson::TileFeatures features);
    // The features of the tile's canonical id in `data`, cut on the worker.
    GeoJSONTile(const OverscaledTileID& id, std::string sourceID, const TileParameters& parameters,
                std::shared_ptr<style::GeoJSONData> data);
    void updateData(geojson::TileFeatures features);
    void updateData(std::shared_ptr<style::GeoJSONData> data);
    // Every feature of the tile, whatever source layers the options name.
    void querySourceFeatures(std::vector<Feature>& result, const SourceQueryOptions& options) override;
};

} // namespace navgl
