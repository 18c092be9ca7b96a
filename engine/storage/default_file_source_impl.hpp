#pragma once

// The actor behind DefaultFileSource; touched only on its thread.

#include "engine/storage/default_file_source.hpp"
#include "engine/storage/file_source_request.hpp"
#include "engine/storage/offline_database.hpp"
#include "engine/storage/offline_download.hpp"
#include "engine/storage/tile_store.hpp"
#include "engine/util/actor_ref.hpp"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace navgl {

class DefaultFileSource::Impl {
public:
    using Answer = FileSource::Callback;

    Impl(ActorRef<Impl> self, std::shared_ptr<FileSource> assetFileSource, const std::string& cachePath,
         uint64_t maximumCacheSize, Providers providers);
    ~Impl();

    // Messages.
    void initializeOfflineDatabase(std::string cachePath, uint64_t maximumCacheSize);
    void setAPIBaseURL(const std::string&);
    void setAccessToken(const std::string&);
    void setChartTileURLTemplate(const std::string&);
    void setResourceTransform(std::optional<ActorRef<ResourceTransform>>&&);
    void setOnlineStatus(bool);
    void put(const Resource&, const Response&);
    void request(AsyncRequest* handle, Resource resource, ActorRef<FileSourceRequest> ref,
                 FileSource::LocalAnswerHandOff handOff);
    void cancel(AsyncRequest* handle);
    void deleteTilesInQovMbTilesCache(std::shared_ptr<TileStoreList>, JobCallback);
    void copyQovSqliteParts(std::shared_ptr<navglh::QovSqlitePartList>, JobCallback);
    void releaseTileStores(std::shared_ptr<TileStoreList>, std::function<void()> whileClosed);

    // Offline regions.
    void listRegions(std::function<void(std::exception_ptr, std::optional<std::vector<OfflineRegion>>)>);
    void createRegion(const OfflineTilePyramidRegionDefinition&, const std::vector<uint8_t>& metadata,
                      std::function<void(std::exception_ptr, std::optional<OfflineRegion>)>);
    void updateMetadata(int64_t regionID, const std::vector<uint8_t>& metadata,
                        std::function<void(std::exception_ptr, std::optional<std::vector<uint8_t>>)>);
    void deleteRegion(OfflineRegion&&, std::function<void(std::exception_ptr)>);
    void setRegionObserver(int64_t regionID, std::unique_ptr<OfflineRegionObserver>);
    void setRegionDownloadState(int64_t regionID, OfflineRegionDownloadState);
    void getRegionStatus(int64_t regionID,
                         std::function<void(std::exception_ptr, std::optional<OfflineRegionStatus>)>);
    void setOfflineMapServiceTileCountLimit(uint64_t);
    // Throws when the region or the database is missing.
    OfflineDownload& getDownload(int64_t regionID);
    // Throws when the offline database did not open.
    OfflineDatabase& regionDatabase();

    // Tile stores.
    void requestFromTileStore(AsyncRequest* handle, Resource resource, Answer answer);
    // Null when the store cannot be opened; the reason goes to `failure`.
    QovMbtilesDb* findOrOpenTileStore(const std::string& path, const std::string& tableName, bool readOnly,
                                      std::string* failure = nullptr);
    QovMbtilesDb* findOpenTileStore(const std::string& path, const std::string& tableName);
    // With no store, `storeFailure` is the error to answer with, or empty when
    // an earlier answer gave it: the tile is then missing.
    void requestFromQovMbTiles(AsyncRequest* handle, Resource resource, Answer answer, QovMbtilesDb* store,
                               const std::string& storeFailure);
    void putTileInStore(const Resource&, const Response&, QovMbtilesDb* store);
    // The answer for a tile whose read from the store failed with `error`.
    // A failure of SQLite itself is the store's: its first tile names the
    // store and the cause, and the tiles that fail the same way after it are
    // missing (no text) until the store is closed or fails otherwise. Any
    // other failure is the tile's own, with its text.
    Response tileStoreReadError(const TileCacheOptions&, std::exception_ptr error);

    // Folder tile cache.
    void requestFromFileLevelCache(AsyncRequest* handle, Resource resource, Answer answer);
    // Empty when the tile has no safe path under the source's cache folder.
    static std::string tileFilePath(const Resource&, int32_t x, int32_t y, int z);
    void writeTileFile(const Resource&, const Response&);

    // Maintenance.
    void deleteTileStore(const std::string& path, const std::string& tableName, bool& ok, std::string& error);
    bool closeTileStore(const std::string& path, const std::string& tableName);
    // Copies the part's tiles, committed only when `mayCommit` says so.
    void copyQovSqlitePart(const navglh::QovSqlitePart&, const std::function<bool()>& mayCommit, bool& ok,
                           std::string& error);
    // Closes and removes the stores (path, table) that a refused copy made,
    // with their journals.
    void removeMadeStores(const std::vector<std::pair<std::string, std::string>>& made);
    // Sets `ok` false and says why when copying the part would replace tiles
    // of another chart.
    void refuseOwnerClash(const navglh::QovSqlitePart&, bool& ok, std::string& error);
    // The part's target store and its own store (read-only); false, with
    // `ok` false and why, when either cannot be opened.
    bool openCopyEnds(const navglh::QovSqlitePart&, QovMbtilesDb*& target, std::unique_ptr<QovMbtilesDb>& from,
                      bool& ok, std::string& error);

private:
    void goOnline(AsyncRequest* handle, const Resource& resource, Callback callback, const Answer& answer);
    // What a tile cache keeps of a tile the network sent: the request, the
    // answer as it came (still keyed) and as it is answered (the key undone).
    using KeepTile = std::function<void(const Resource&, const Response& asSent, const Response& decoded)>;
    // Asks the network for a cached source's tile and answers with the
    // response, its key undone; an answer that the cache mode (not
    // NetworkOnly) and the tile checks admit, and that is no redirect, goes
    // to `keep` first. A failure of either is the answer's error.
    void fetchTileOnline(AsyncRequest* handle, const Resource& resource, const Answer& answer, KeepTile keep);

    std::vector<std::unique_ptr<QovMbtilesDb>> stores;
    // (path, table) of each tile store that failed to open, with the error
    // its last tile request was answered with.
    std::map<std::pair<std::string, std::string>, std::string> storeFailures;
    // (path, table) of each open tile store that failed a read, with the
    // error its tiles were last answered with; dropped when it closes.
    std::map<std::pair<std::string, std::string>, std::string> storeReadFailures;
    std::shared_ptr<FileSource> assetFileSource;
    std::unique_ptr<FileSource> localFileSource;
    Providers providers;
    std::unique_ptr<OfflineResourceCache> offlineDatabase;
    std::unique_ptr<OnlineFileSourceBase> onlineFileSource;
    std::unordered_map<AsyncRequest*, std::unique_ptr<AsyncRequest>> tasks;
    std::unordered_map<int64_t, std::unique_ptr<OfflineDownload>> downloads;
};

namespace storage {
// An error response of the given reason and message.
Response errorResponse(Response::Error::Reason reason, std::string message = {});
// Column or row of the ancestor `shift` zoom levels up (logical shift).
uint32_t ancestorIndex(int32_t v, int shift);
// Why `bytes` are not a tile of the source's kind (a vector tile the reader
// takes, or an image the codec decodes), or nothing when they are one.
std::optional<std::string> tileProblem(const std::string& bytes, bool vector);
// Why one tile of a store from outside does not decode (the store check's
// per-tile check: a compressed vector tile is only inflated), or nothing.
std::optional<std::string> tileBytesProblem(std::string_view bytes, bool vector);
// Whether a source's tiles are vector tiles (else images).
bool expectsVectorTiles(const TileCacheOptions& options);
// For a network answer (unscrambled) that would go into a tile store: true
// when it reads as a tile of the source; otherwise false, and the answer
// becomes an error that says why.
bool admitTileAnswer(const Resource& resource, Response& response);
// A plain redirect to (z, x, y), the row given back counted from the north,
// to a tile the local store or folder holds.
Response redirectTo(int z, uint32_t x, uint32_t y, Resource::TileScheme scheme);
// The file-only answer for a tile that neither the local store or folder nor
// any of its ancestors holds.
Response missingInFileOnlyMode();
// Writes to a temporary file beside `path` and renames it over `path`; the
// temporary file is removed on failure.
bool writeFileAtomically(const std::string& path, const std::string& data);
} // namespace storage

} // namespace navgl
