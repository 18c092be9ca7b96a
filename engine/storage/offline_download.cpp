/*
 * Drives the download of one offline region. Activation asks for the style alone; its handler
 * queues what the style refers to, and continueDownload moves queued resources into requests while
 * there is room. Each resource is looked up in the database first and asked for online only on a
 * miss. Every finished resource updates status, tells the observer and calls continueDownload
 * again, so the chain keeps itself going until the queue is empty and the status is complete.
 * Stopping, for whatever reason, goes through setState, which drops the queue and the requests.
 */
#include "engine/storage/offline_download.hpp"

#include "engine/storage/http_file_source.hpp"
#include "engine/storage/map_service.hpp"
#include "engine/storage/offline_database.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/util/log.hpp"
#include "engine/util/run_loop.hpp"

#include <limits>

namespace navgl {

namespace {

// Errors the online file source retries by itself; any other answer with an
// error is final.
bool isRetried(Response::Error::Reason reason) {
    using Reason = Response::Error::Reason;
    return reason == Reason::Server || reason == Reason::Connection || reason == Reason::RateLimit;
}

} // namespace

// The database and the online source are held by reference, so both must outlive this object. A
// default observer is installed at once, which lets the rest of the code call it without a null
// check.
OfflineDownload::OfflineDownload(int64_t id_, OfflineTilePyramidRegionDefinition definition_,
                                 OfflineDatabase& database_, FileSource& onlineFileSource_, OfflineStyleReader reader_)
    : id(id_),
      definition(std::move(definition_)),
      database(database_),
      onlineFileSource(onlineFileSource_),
      reader(std::move(reader_)),
      observer(std::make_unique<OfflineRegionObserver>()) {}

OfflineDownload::~OfflineDownload() = default;

// Null puts the default observer back, so the pointer is never empty.
void OfflineDownload::setObserver(std::unique_ptr<OfflineRegionObserver> observer_) {
    observer = observer_ ? std::move(observer_) : std::make_unique<OfflineRegionObserver>();
}

// Asking for the current state does nothing, so a running download is not restarted. Going from
// Inactive to Active starts over with fresh counts; what is already stored is then found in the
// database.
void OfflineDownload::setState(OfflineRegionDownloadState state) {
    if (state == status.downloadState) {
        return;
    }
    status.downloadState = state;
    if (state == OfflineRegionDownloadState::Active) {
        activateDownload();
    } else {
        deactivate();
    }
    // Sent after the switch, so the observer sees the reset counts, or Inactive if activation
    // found no reader.
    observer->statusChanged(status);
}

void OfflineDownload::deactivate() {
    requiredSourceURLs.clear();
    resourcesRemaining.clear();
    requests.clear();
}

// An answer without data reads as an empty string, so the reader always has a body to parse.
std::string OfflineDownload::body(const Response& response) {
    return response.data ? *response.data : std::string();
}

// The observer hears the reason before it hears of the state change that setState reports.
void OfflineDownload::fail(const std::string& message) {
    Log::record(EventSeverity::Error, Event::Database, "Offline download stopped: " + message);
    observer->responseError(Response::Error(Response::Error::Reason::Other, message));
    setState(OfflineRegionDownloadState::Inactive);
}

void OfflineDownload::activateDownload() {
    status = OfflineRegionStatus();
    tilesQueued = 0;
    status.downloadState = OfflineRegionDownloadState::Active;
    // The style itself; everything else is added as it is discovered.
    status.requiredResourceCount = 1;
    if (!reader) {
        observer->responseError(
            Response::Error(Response::Error::Reason::Other, "Offline downloads need a style reader"));
        // Set directly, not through setState: this runs inside setState, which reports the status
        // once on return.
        status.downloadState = OfflineRegionDownloadState::Inactive;
        return;
    }
    ensureResource(Resource::style(definition.styleURL), [this](const Response& r) { handleStyle(r); });
}

void OfflineDownload::handleStyle(const Response& response) {
    // Holds until a source turns up whose tileset must be fetched before its tiles can be counted.
    status.requiredResourceCountIsPrecise = true;
    const OfflineStyleSummary style = reader.readStyle(body(response));
    for (const auto& source : style.sources) {
        switch (source.type) {
        case offline_source_type::Vector:
        case offline_source_type::Raster: {
            const uint16_t tileSize = source.type == offline_source_type::Vector ? 512 : source.tileSize;
            if (source.tileset) {
                // False means that fail() has already cleared the queue; going on would fill it
                // again for a stopped download.
                if (!queueTiles(source.type, tileSize, *source.tileset)) {
                    return;
                }
            } else if (!source.url.empty()) {
                status.requiredResourceCountIsPrecise = false;
                // Counted here because this request bypasses queueResource, which does the
                // counting for the others.
                status.requiredResourceCount += 1;
                requiredSourceURLs.insert(source.url);
                // Copied because the callback runs later, when the parsed style is gone.
                const std::string url = source.url;
                const uint8_t type = source.type;
                ensureResource(Resource::source(url), [this, url, type, tileSize](const Response& r) {
                    handleSource(url, type, tileSize, r);
                });
            }
            break;
        }
        case offline_source_type::GeoJSON:
            if (!source.url.empty()) {
                queueResource(Resource::source(source.url));
            }
            break;
        case offline_source_type::Image:
            if (!source.url.empty()) {
                queueResource(Resource::image(source.url));
            }
            break;
        default:
            break;
        }
    }
    if (!style.glyphURL.empty()) {
        for (const auto& stack : style.fontStacks) {
            // One request for each block of 256 code points: i = 0 gives 0-255 and i = 255 gives
            // 65280-65535, the last block that fits uint16_t. Two font stacks therefore add 512
            // resources.
            for (uint32_t i = 0; i < 256; ++i) {
                queueResource(Resource::glyphs(style.glyphURL, stack,
                                               { uint16_t(256 * i), uint16_t(256 * i + 255) }));
            }
        }
    }
    if (!style.spriteURL.empty()) {
        queueResource(Resource::spriteImage(style.spriteURL, definition.pixelRatio));
        queueResource(Resource::spriteJSON(style.spriteURL, definition.pixelRatio));
    }
    continueDownload();
}

void OfflineDownload::handleSource(const std::string& url, uint8_t type, uint16_t tileSize,
                                   const Response& response) {
    auto tileset = reader.readSource(body(response));
    if (!tileset) {
        return;
    }
    // Must come before queueTiles, which builds each tile resource from these URLs.
    util::canonicalizeTileURLs(tileset->tiles, url, type, tileSize);
    if (!queueTiles(type, tileSize, *tileset)) {
        return;
    }
    requiredSourceURLs.erase(url);
    if (requiredSourceURLs.empty()) {
        status.requiredResourceCountIsPrecise = true;
    }
}

// Goes to the front, while tiles go to the back, so glyphs, sprites, images and GeoJSON are
// fetched ahead of tiles queued earlier.
void OfflineDownload::queueResource(Resource resource) {
    status.requiredResourceCount += 1;
    resourcesRemaining.push_front(std::move(resource));
}

// Returns false only when the tile limit has stopped the download; the caller must then queue
// nothing more. A tileset without URLs adds nothing and counts as success.
bool OfflineDownload::queueTiles(uint8_t type, uint16_t tileSize, const OfflineStyleSummary::Tileset& tileset) {
    if (tileset.tiles.empty()) {
        return true;
    }
    // Counted before any is made: a cover too large to hold is never built.
    const uint64_t count = definition.wholeTileCount(type, tileSize, tileset.minZoom, tileset.maxZoom);
    constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
    // Adds without wrapping round. With tilesQueued = 10 and a count of most - 4, the count
    // exceeds most - 10, so the total becomes most and is refused below.
    const uint64_t total = count > most - tilesQueued ? most : tilesQueued + count;
    if (total > tileLimit) {
        fail("The region covers " + std::string(total == most ? "more than " : "") + std::to_string(total) +
             " tiles, more than the " + std::to_string(tileLimit) + " one region may hold");
        return false;
    }
    // Summed over all sources of this run, so the limit applies to the region as a whole; a total
    // equal to the limit passes.
    tilesQueued = total;
    for (const auto& tile : definition.tileCover(type, tileSize, tileset.minZoom, tileset.maxZoom)) {
        status.requiredResourceCount += 1;
        resourcesRemaining.push_back(Resource::tile(tileset.tiles.front(), definition.pixelRatio, int32_t(tile.x),
                                                    int32_t(tile.y), int8_t(tile.z), tileset.scheme));
    }
    return true;
}

void OfflineDownload::continueDownload() {
    // An empty queue is not the end by itself: requests may still be under way, and each of them
    // comes back here when it finishes.
    if (resourcesRemaining.empty()) {
        if (status.complete()) {
            setState(OfflineRegionDownloadState::Inactive);
        }
        return;
    }
    // Database lookups and online requests share this list, so both count towards the limit.
    while (!resourcesRemaining.empty() && requests.size() < HTTPFileSource::maximumConcurrentRequests()) {
        Resource next = std::move(resourcesRemaining.front());
        resourcesRemaining.pop_front();
        ensureResource(std::move(next));
    }
}

void OfflineDownload::ensureResource(Resource resource, Handler handler) {
    // The slot is made empty first so that the callback can capture it and later erase its own
    // entry. The lookup runs from the run loop, not inside this call, so continueDownload does not
    // recurse through it.
    Slot slot = requests.insert(requests.end(), nullptr);
    *slot = util::RunLoop::Get()->invokeCancellable(
        [this, slot, resource = std::move(resource), handler = std::move(handler)] {
            // Local copies, so that both stay valid whatever erasing the request does to the
            // captured ones.
            const Resource r = resource;
            const Handler h = handler;
            requests.erase(slot);
            try {
                lookUp(r, h);
            } catch (...) {
                fail("offline database: " + storage::exceptionText(std::current_exception()));
            }
        });
}

// A resource that failed for good is counted with size 0, since otherwise the completed count
// could never reach the required one. Tiles enter both the general and the tile totals.
void OfflineDownload::countCompleted(const Resource& resource, uint64_t size) {
    status.completedResourceCount += 1;
    status.completedResourceSize += size;
    if (resource.kind == Resource::Tile) {
        status.completedTileCount += 1;
        status.completedTileSize += size;
    }
}

void OfflineDownload::lookUp(const Resource& resource, const Handler& handler) {
    std::optional<uint64_t> found;
    // A handler needs the body, so the whole response is read; otherwise the stored size is
    // enough.
    if (handler) {
        if (auto stored = database.getRegionResource(id, resource)) {
            // Runs before the resource is counted. Counted first, the style would stand at 1 of 1
            // before anything it refers to had been added.
            handler(stored->first);
            found = stored->second;
        }
    } else {
        found = database.hasRegionResource(id, resource);
    }
    if (found) {
        countCompleted(resource, *found);
        observer->statusChanged(status);
        continueDownload();
        return;
    }
    // Checked only on a miss, so tiles already stored are still counted when the limit has been
    // reached.
    if (tileCountLimitStops(resource)) {
        return;
    }
    Slot slot = requests.insert(requests.end(), nullptr);
    *slot = onlineFileSource.request(resource, [this, slot, resource, handler](Response response) {
        try {
            onlineAnswer(slot, resource, handler, response);
        } catch (...) {
            fail("offline database: " + storage::exceptionText(std::current_exception()));
        }
    });
}

void OfflineDownload::onlineAnswer(Slot slot, const Resource& resource, const Handler& handler,
                                   const Response& response) {
    if (response.error) {
        observer->responseError(*response.error);
        if (isRetried(response.error->reason)) {
            return; // the online source asks again and answers again
        }
        // A final error: this resource is done, without data, so that it
        // holds no slot and the download can end.
        requests.erase(slot);
        countCompleted(resource, 0);
        observer->statusChanged(status);
        continueDownload();
        return;
    }
    // This destroys the online request that is calling; it touches nothing
    // of itself after its callback.
    requests.erase(slot);
    if (handler) {
        handler(response);
    }
    const uint64_t size = database.putRegionResource(id, resource, response);
    countCompleted(resource, size);
    observer->statusChanged(status);
    // Checked again because the tile just stored may have used up the limit; if so, the download
    // has been stopped and there is nothing to continue.
    if (!tileCountLimitStops(resource)) {
        continueDownload();
    }
}

// Returns true after stopping the download, so callers must not go on. The database is asked last,
// and only for map service tiles.
bool OfflineDownload::tileCountLimitStops(const Resource& resource) {
    if (resource.kind != Resource::Tile || !util::isMapServiceURL(resource.url) ||
        !database.mapServiceTileCountLimitExceeded()) {
        return false;
    }
    observer->tileCountLimitExceeded(database.getMapServiceTileCountLimit());
    setState(OfflineRegionDownloadState::Inactive);
    return true;
}

// An active download reports its live counts. Otherwise the completed part comes from the database
// and the required part is worked out again from the stored style and sources, without any online
// request.
OfflineRegionStatus OfflineDownload::getStatus() const {
    if (status.downloadState == OfflineRegionDownloadState::Active) {
        return status;
    }
    OfflineRegionStatus result = database.getRegionCompletedStatus(id);
    // The style, which is required even when it is not stored.
    result.requiredResourceCount += 1;
    if (!reader) {
        return result;
    }
    const auto style = database.get(Resource::style(definition.styleURL));
    if (!style) {
        return result;
    }
    result.requiredResourceCountIsPrecise = true;
    const OfflineStyleSummary summary = reader.readStyle(body(*style));
    for (const auto& source : summary.sources) {
        switch (source.type) {
        case offline_source_type::Vector:
        case offline_source_type::Raster: {
            const uint16_t tileSize = source.type == offline_source_type::Vector ? 512 : source.tileSize;
            if (source.tileset) {
                result.requiredResourceCount +=
                    definition.tileCount(source.type, tileSize, source.tileset->minZoom, source.tileset->maxZoom);
            } else if (!source.url.empty()) {
                result.requiredResourceCount += 1;
                const auto stored = database.get(Resource::source(source.url));
                std::optional<OfflineStyleSummary::Tileset> tileset;
                if (stored) {
                    tileset = reader.readSource(body(*stored));
                }
                if (tileset) {
                    result.requiredResourceCount +=
                        definition.tileCount(source.type, tileSize, tileset->minZoom, tileset->maxZoom);
                } else {
                    // Without a readable stored tileset its tiles cannot be counted, so the total
                    // is only a lower bound.
                    result.requiredResourceCountIsPrecise = false;
                }
            }
            break;
        }
        case offline_source_type::GeoJSON:
            if (!source.url.empty()) result.requiredResourceCount += 1;
            break;
        case offline_source_type::Image:
            result.requiredResourceCount += 1; // an empty URL counts too
            break;
        default:
            break;
        }
    }
    if (!summary.glyphURL.empty()) {
        // The same 256 blocks per font stack that handleStyle queues: three stacks add 768.
        result.requiredResourceCount += 256 * summary.fontStacks.size();
    }
    if (!summary.spriteURL.empty()) {
        // The sprite image and its JSON.
        result.requiredResourceCount += 2;
    }
    return result;
}

} // namespace navgl
