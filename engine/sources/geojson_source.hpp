#pragma once

// GeoJSON sources: features given directly or loaded from a URL, served per
// tile by a tile cutter or, for clustered point collections, by a
// clustering index.
//
// A data update only stores the document: the cutter or index is made from
// it when the first tile is asked for, which is on a tile worker, so
// replacing a large document costs the GUI thread no tiling.

#include "engine/geojson/cluster.hpp"
#include "engine/geojson/geojson.hpp"
#include "engine/geojson/tiler.hpp"
#include "engine/sources/source.hpp"
#include "engine/storage/file_source.hpp"

#include <rapidjson/fwd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace navgl {
namespace style {

struct GeoJSONOptions {
    uint8_t minzoom = 0;
    uint8_t maxzoom = 18;
    uint16_t buffer = 128;     // pixels of a 512-pixel tile
    double tolerance = 0.375;  // pixels of a 512-pixel tile
    bool cluster = false;
    uint16_t clusterRadius = 50; // pixels of a 512-pixel tile
    uint8_t clusterMaxZoom = 17;
};

// Features that their producer makes only when they are first needed, on
// the tile worker that asks first. A producer that holds its own plain values
// hands them over this way for the price of a copy of those values; the
// GeoJSON values are built off the thread that replaces the data.
class QOV_EXPORT DeferredFeatureCollection {
public:
    virtual ~DeferredFeatureCollection();
    // Called at most once per source data, from any thread; it must not
    // change the object.
    virtual FeatureCollection make() const = 0;
    virtual bool empty() const = 0;
};

// The per-tile features of a GeoJSON source, in tile units of 8192. Safe to
// call from several threads at once.
class QOV_EXPORT GeoJSONData {
public:
    virtual ~GeoJSONData();
    virtual geojson::TileFeatures getTile(uint8_t z, uint32_t x, uint32_t y) = 0;
};

// Tiles cut from the document by a tile cutter, which is made on the first
// call; after that, workers cut their tiles at the same time. Features made
// on demand or moved in are the cutter's own (it lets each feature's geometry
// go once converted); the cutter shares the features' properties and keeps
// no document. What is still held when the data goes (the document or the
// cutter) is freed on a background thread.
class QOV_EXPORT GeoJSONVTData : public GeoJSONData {
public:
    GeoJSONVTData(std::shared_ptr<const GeoJSON> data, const geojson::TilerOptions& options);
    GeoJSONVTData(std::shared_ptr<const DeferredFeatureCollection> data, const geojson::TilerOptions& options);
    // A document of its own, handed to the cutter.
    GeoJSONVTData(GeoJSON data, const geojson::TilerOptions& options);
    ~GeoJSONVTData() override;
    geojson::TileFeatures getTile(uint8_t z, uint32_t x, uint32_t y) override;

private:
    const geojson::GeoJSONTileCutter& getCutter();

    std::mutex mutex;
    std::shared_ptr<const GeoJSON> document;
    std::unique_ptr<GeoJSON> owned;
    std::shared_ptr<const DeferredFeatureCollection> deferred;
    const geojson::TilerOptions options;
    std::unique_ptr<const geojson::GeoJSONTileCutter> cutter;
    std::atomic<const geojson::GeoJSONTileCutter*> made{nullptr};
};

// Clustered points of a feature collection; the index is built on the first
// call, and the document is let go then. Freed like the tiled data.
class QOV_EXPORT SuperclusterData : public GeoJSONData {
public:
    SuperclusterData(std::shared_ptr<const GeoJSON> data, const geojson::ClusterOptions& options);
    SuperclusterData(std::shared_ptr<const DeferredFeatureCollection> data, const geojson::ClusterOptions& options);
    ~SuperclusterData() override;
    geojson::TileFeatures getTile(uint8_t z, uint32_t x, uint32_t y) override;

private:
    std::mutex mutex;
    std::shared_ptr<const GeoJSON> document;
    std::shared_ptr<const DeferredFeatureCollection> deferred;
    const geojson::ClusterOptions options;
    std::unique_ptr<const geojson::PointClusterIndex> index;
};

class QOV_EXPORT GeoJSONSource : public Source {
public:
    class QOV_EXPORT Impl : public Source::Impl {
    public:
        Impl(std::string id, GeoJSONOptions options);
        // The successor of `other` holding `geojson`.
        Impl(const Impl& other, GeoJSON geojson);
        Impl(const Impl& other, std::shared_ptr<const GeoJSON> geojson);
        Impl(const Impl& other, std::shared_ptr<const DeferredFeatureCollection> features);
        ~Impl() override;

        std::optional<std::string> getAttribution() const override;
        // The source's own zoom range, for its render source.
        ZoomRange getZoomRange() const { return {options.minzoom, options.maxzoom}; }
        GeoJSONData* getData() const { return data.get(); }
        // The same data, for tiles that fetch their features later on a worker.
        const std::shared_ptr<GeoJSONData>& getSharedData() const { return data; }

        // The numbers handed to the indexes for these options.
        static geojson::TilerOptions tilerOptions(const GeoJSONOptions& options);
        static geojson::ClusterOptions clusterOptions(const GeoJSONOptions& options);

        const GeoJSONOptions options;

    private:
        std::shared_ptr<GeoJSONData> data;
    };

    GeoJSONSource(std::string id, GeoJSONOptions options = {});
    ~GeoJSONSource() override;

    void setURL(const std::string& url);
    std::optional<std::string> getURL() const { return url; }
    // A document given as a temporary (or moved in) is kept without a copy.
    void setGeoJSON(GeoJSON geojson);
    // Features made when the first tile is cut; null stands for none.
    void setGeoJSON(std::shared_ptr<const DeferredFeatureCollection> features);

    void loadDescription(FileSource&) override;

    const Impl& impl() const;

private:
    class FileReader;

    void handleResponse(Response response, const std::shared_ptr<FileReader>& reader);
    void setLoadedData(GeoJSON geojson);

    std::optional<std::string> url;
    std::unique_ptr<AsyncRequest> req;
};

namespace conversion {

// JSON text to GeoJSON: a syntax error gives the reader's offset, " - " and
// its message; a structure error the GeoJSON reader's message.
QOV_EXPORT std::optional<GeoJSON> parseGeoJSON(const std::string& text, std::string& error);
// An already parsed value to GeoJSON.
QOV_EXPORT std::optional<GeoJSON> toGeoJSON(const rapidjson::Value& value, std::string& error);

} // namespace conversion

} // namespace style
} // namespace navgl
