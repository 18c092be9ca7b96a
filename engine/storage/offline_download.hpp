#pragma once

// Fetches everything an offline region needs (its style, the style's source
// descriptions, the tiles covering the region in each tiled source, GeoJSON
// and image sources, glyph ranges and sprites) into the offline database,
// linking each entry to the region, and reports progress to an observer.
// Runs on the default file source's thread.
//
// Reading styles and source descriptions belongs to the style parser, which
// sits above this library: the download is handed an OfflineStyleReader.

#include "engine/base/export.hpp"
#include "engine/storage/file_source.hpp"
#include "engine/storage/offline.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace navgl {

class OfflineDatabase;

// What a download needs to know of a style document.
struct OfflineStyleSummary {
    struct Tileset {
        std::vector<std::string> tiles;
        uint8_t minZoom = 0;
        uint8_t maxZoom = 22;
        Resource::TileScheme scheme = Resource::TileScheme::XYZ;
    };
    struct Source {
        uint8_t type = offline_source_type::Vector; // offline_source_type codes
        std::string url;                            // empty when described inline
        uint16_t tileSize = 512;
        std::optional<Tileset> tileset;             // an inline description
    };

    std::vector<Source> sources; // in style order
    std::string glyphURL;
    std::vector<std::vector<std::string>> fontStacks;
    std::string spriteURL;
};

struct OfflineStyleReader {
    // Whatever can be read of the document; faults leave parts out.
    std::function<OfflineStyleSummary(const std::string& styleJSON)> readStyle;
    // The tileset of a source description, if it has one.
    std::function<std::optional<OfflineStyleSummary::Tileset>(const std::string& sourceJSON)> readSource;

    explicit operator bool() const { return readStyle && readSource; }
};

class QOV_EXPORT OfflineDownload {
public:
    OfflineDownload(int64_t id, OfflineTilePyramidRegionDefinition definition, OfflineDatabase& database,
                    FileSource& onlineFileSource, OfflineStyleReader reader);
    // Cancels every request in flight.
    ~OfflineDownload();

    // The most tiles one download queues, over all its tiled sources. A
    // region whose tile cover is larger (the whole world at zoom 22 covers
    // some 2^45 tiles) is not fetched: the download stops at once with an
    // error to the observer that names the count, and the memory its queue
    // holds stays bounded (some 500 bytes a tile).
    static constexpr uint64_t kDefaultTileLimit = 1000000;
    void setTileLimit(uint64_t limit) { tileLimit = limit; }

    // Null installs an observer that does nothing.
    void setObserver(std::unique_ptr<OfflineRegionObserver> observer);
    void setState(OfflineRegionDownloadState state);
    OfflineRegionStatus getStatus() const;

private:
    using Handler = std::function<void(const Response&)>;
    using Slot = std::list<std::unique_ptr<AsyncRequest>>::iterator;

    void activateDownload();
    void deactivate();
    void continueDownload();
    void ensureResource(Resource resource, Handler handler = {});
    void lookUp(const Resource& resource, const Handler& handler);
    void onlineAnswer(Slot slot, const Resource& resource, const Handler& handler, const Response& response);
    bool tileCountLimitStops(const Resource& resource);
    void queueResource(Resource resource);
    // False when the tiles would pass the tile limit: the download has then stopped.
    bool queueTiles(uint8_t type, uint16_t tileSize, const OfflineStyleSummary::Tileset& tileset);
    void handleStyle(const Response& response);
    void handleSource(const std::string& url, uint8_t type, uint16_t tileSize, const Response& response);
    void countCompleted(const Resource& resource, uint64_t size);
    // Reports a failure of the database or of reading, and stops.
    void fail(const std::string& message);
    static std::string body(const Response& response);

    int64_t id;
    OfflineTilePyramidRegionDefinition definition;
    OfflineDatabase& database;
    FileSource& onlineFileSource;
    OfflineStyleReader reader;
    OfflineRegionStatus status;
    std::unique_ptr<OfflineRegionObserver> observer;
    std::list<std::unique_ptr<AsyncRequest>> requests;
    std::set<std::string> requiredSourceURLs;
    std::deque<Resource> resourcesRemaining;
    uint64_t tileLimit = kDefaultTileLimit;
    uint64_t tilesQueued = 0; // since the download was made active
};

} // namespace navgl
