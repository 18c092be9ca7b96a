#pragma once

// GeoJSON sources: features given directly or loaded from a URL, served per
// tile by a tiling index or, for clustered point collections, by a
// clustering index.
//
// A data update only stores the document: the index is built from it when
// the first tile is asked for, which is on a tile worker, so replacing a
// large document costs the GUI thread no tiling.

#include "engine/geojson/cluster.hpp"
#include "engine/geojson/geojson.hpp"
#include "engine/geojson/tiler.hpp"
#include "engine/sources/source.hpp"
#include "engine/storage/file_source.hpp"

#include <rapidjson/fwd.h>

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

// The per-tile features of a GeoJSON source, in tile units of 8192. Safe to
// call from several threads at once.
class QOV_EXPORT GeoJSONData {
public:
    virtual ~GeoJSONData();
    virtual geojson::TileFeatures getTile(uint8_t z, uint32_t x, uint32_t y) = 0;
};

// Tiles cut by the tiler, which is built from the document on the first
// call; the document is let go then.
class QOV_EXPORT GeoJSONVTData : public GeoJSONData {
public:
    GeoJSONVTData(std::shared_ptr<const GeoJSON> data, const geojson::TilerOptions& options);
    geojson::TileFeatures getTile(uint8_t z, uint32_t x, uint32_t y) override;

private:
    std::mutex mutex;
    std::shared_ptr<const GeoJSON> document;
    const geojson::TilerOptions options;
    std::unique_ptr<geojson::GeoJSONTiler> tiler;
};

// Clustered points of a feature collection; the index is built on the first
// call, and the document is let go then.
class QOV_EXPORT SuperclusterData : public GeoJSONData {
public:
    SuperclusterData(std::shared_ptr<const GeoJSON> data, const geojson::ClusterOptions& options);
    geojson::TileFeatures getTile(uint8_t z, uint32_t x, uint32_t y) override;

private:
    std::mutex mutex;
    std::shared_ptr<const GeoJSON> document;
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

    void loadDescription(FileSource&) override;

    const Impl& impl() const;

private:
    void handleResponse(Response response);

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
