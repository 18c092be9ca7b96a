#pragma once

// The resource provider of the map engine. The object held by the caller is
// a thin front: every call becomes a message to an actor on the thread
// "DefaultFileSource", which routes requests to the tile stores, the folder
// tile cache, the asset and local file sources, the offline database and
// the network, and runs the tile-store maintenance jobs.

#include "engine/base/export.hpp"
#include "engine/storage/file_source.hpp"
#include "engine/storage/offline.hpp"
#include "engine/storage/offline_download.hpp"
#include "engine/storage/online_file_source.hpp"
#include "engine/base/qov_sqlite_part.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace navgl {
namespace util {
template <class> class Thread;
} // namespace util

class QOV_EXPORT DefaultFileSource final : public FileSource {
public:
    // The network side and the offline database, made on the file-source
    // thread, and the reader offline downloads read styles with. Each is
    // named wherever a file source is made, so none is left out unseen: an
    // empty factory stands for the built-in one, an empty style reader for
    // none (offline downloads then report an error). The program's maps
    // take the standard set, the style parser's reader with the built-in
    // factories (standardFileSourceProviders in engine/storage_offline).
    struct Providers {
        using OnlineFactory = std::function<std::unique_ptr<OnlineFileSourceBase>()>;
        using OfflineFactory = std::function<std::unique_ptr<OfflineResourceCache>(const std::string& cachePath,
                                                                                   uint64_t maximumCacheSize)>;

        Providers(OnlineFactory online_, OfflineFactory offline_, OfflineStyleReader styleReader_)
            : online(std::move(online_)), offline(std::move(offline_)), styleReader(std::move(styleReader_)) {}

        OnlineFactory online;
        OfflineFactory offline;
        OfflineStyleReader styleReader;
    };

    using TileStoreList = std::vector<std::pair<std::string, std::string>>; // (path, table)
    using JobCallback = std::function<void(bool ok, std::string error)>;

    DefaultFileSource(const std::string& cachePath, const std::string& assetRoot,
                      uint64_t maximumCacheSize, Providers providers);
    DefaultFileSource(const std::string& cachePath, std::unique_ptr<FileSource> assetFileSource,
                      uint64_t maximumCacheSize, Providers providers);
    // Pending requests get no callback afterwards.
    ~DefaultFileSource() override;

    std::unique_ptr<AsyncRequest> request(const Resource&, Callback) override;
    // The tile stores' and tile folders' answers go to `handOff` on the
    // file source's thread as they are read.
    std::unique_ptr<AsyncRequest> requestWithLocalHandOff(const Resource&, LocalAnswerHandOff handOff,
                                                          Callback) override;
    bool supportsCacheOnlyRequests() const override { return true; }

    void setAPIBaseURL(const std::string&);
    std::string getAPIBaseURL();
    void setAccessToken(const std::string&);
    // Where hybrid and network chart sources fetch their tiles.
    void setChartTileURLTemplate(const std::string&);
    std::string getAccessToken();
    void setResourceTransform(std::optional<ActorRef<ResourceTransform>>&&);
    void setOnlineStatus(bool);
    void put(const Resource&, const Response&);

    void pause();
    void resume();

    // Closes and deletes whole tile stores; an open store is re-created
    // empty. The callback runs once, on the file-source thread.
    void deleteTilesInQovMbTilesCache(std::shared_ptr<TileStoreList>, JobCallback);
    // The same, waiting for the result; `error` is set only on failure.
    void deleteTilesInQovMbTilesCacheSync(std::shared_ptr<TileStoreList>, bool& ok, std::string& error);
    // Closes the open stores of the list and runs `whileClosed` on the
    // file-source thread before any other request, so their files may be
    // moved there; a later request opens (or makes) the store at the path.
    void releaseTileStores(std::shared_ptr<TileStoreList>, std::function<void()> whileClosed);
    // Copies downloaded chart parts into the tile stores, stopping at the
    // first failing part. The callback runs once, on the file-source thread.
    void copyQovSqliteParts(std::shared_ptr<navglh::QovSqlitePartList>, JobCallback);

    // Offline regions. Callbacks run on the file-source thread; a failure
    // comes as the exception and no result. Without a working offline
    // database every callback gets an error.
    void listOfflineRegions(std::function<void(std::exception_ptr, std::optional<std::vector<OfflineRegion>>)>);
    void createOfflineRegion(const OfflineTilePyramidRegionDefinition&, const std::vector<uint8_t>& metadata,
                             std::function<void(std::exception_ptr, std::optional<OfflineRegion>)>);
    void updateOfflineMetadata(int64_t regionID, const std::vector<uint8_t>& metadata,
                               std::function<void(std::exception_ptr, std::optional<std::vector<uint8_t>>)>);
    // Ends the region's download first.
    void deleteOfflineRegion(OfflineRegion&&, std::function<void(std::exception_ptr)>);
    // For a region the database does not know, the observer gets one
    // responseError.
    void setOfflineRegionObserver(OfflineRegion&, std::unique_ptr<OfflineRegionObserver>);
    void setOfflineRegionDownloadState(OfflineRegion&, OfflineRegionDownloadState);
    void getOfflineRegionStatus(OfflineRegion&,
                                std::function<void(std::exception_ptr, std::optional<OfflineRegionStatus>)>);
    void setOfflineMapServiceTileCountLimit(uint64_t);

    class Impl;

private:
    std::shared_ptr<FileSource> assetFileSource;
    std::unique_ptr<util::Thread<Impl>> impl;
    // Cleared first on destruction; answers check it before calling back.
    std::shared_ptr<std::atomic<bool>> alive;
    std::mutex cachedBaseURLMutex;
    std::string cachedBaseURL;
    std::mutex cachedAccessTokenMutex;
    std::string cachedAccessToken;
};

} // namespace navgl
