// The offline-region operations of the default file source: forwarded to the
// offline database and to one download per region, on the file-source
// thread. Every failure, the database's included, reaches the caller's
// callback; nothing escapes the thread's messages.

#include "engine/storage/default_file_source.hpp"
#include "engine/storage/default_file_source_impl.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/util/log.hpp"
#include "engine/util/thread.hpp"

#include <stdexcept>

namespace navgl {

// ---- front -------------------------------------------------------------

void DefaultFileSource::listOfflineRegions(
    std::function<void(std::exception_ptr, std::optional<std::vector<OfflineRegion>>)> callback) {
    impl->actor().invoke(&Impl::listRegions, std::move(callback));
}

void DefaultFileSource::createOfflineRegion(const OfflineTilePyramidRegionDefinition& definition,
                                            const std::vector<uint8_t>& metadata,
                                            std::function<void(std::exception_ptr, std::optional<OfflineRegion>)> callback) {
    impl->actor().invoke(&Impl::createRegion, definition, metadata, std::move(callback));
}

void DefaultFileSource::updateOfflineMetadata(
    int64_t regionID, const std::vector<uint8_t>& metadata,
    std::function<void(std::exception_ptr, std::optional<std::vector<uint8_t>>)> callback) {
    impl->actor().invoke(&Impl::updateMetadata, regionID, metadata, std::move(callback));
}

// The region is moved into the message, so the caller must not use its object after this call.
void DefaultFileSource::deleteOfflineRegion(OfflineRegion&& region, std::function<void(std::exception_ptr)> callback) {
    impl->actor().invoke(&Impl::deleteRegion, std::move(region), std::move(callback));
}

void DefaultFileSource::setOfflineRegionObserver(OfflineRegion& region, std::unique_ptr<OfflineRegionObserver> observer) {
    // Only the ID goes to the actor, read here on the calling thread, so the caller's region
    // object need not outlive the call. The state and status calls below do the same.
    impl->actor().invoke(&Impl::setRegionObserver, region.getID(), std::move(observer));
}

void DefaultFileSource::setOfflineRegionDownloadState(OfflineRegion& region, OfflineRegionDownloadState state) {
    impl->actor().invoke(&Impl::setRegionDownloadState, region.getID(), state);
}

void DefaultFileSource::getOfflineRegionStatus(
    OfflineRegion& region, std::function<void(std::exception_ptr, std::optional<OfflineRegionStatus>)> callback) {
    impl->actor().invoke(&Impl::getRegionStatus, region.getID(), std::move(callback));
}

void DefaultFileSource::setOfflineMapServiceTileCountLimit(uint64_t limit) {
    impl->actor().invoke(&Impl::setOfflineMapServiceTileCountLimit, limit);
}

// ---- actor -------------------------------------------------------------

namespace {

// Call this only from inside a catch handler: the text comes from the exception being handled, and
// outside a handler there is none.
void logRegionFailure(const char* what) {
    Log::record(EventSeverity::Error, Event::Database,
                std::string(what) + ": " + storage::exceptionText(std::current_exception()));
}

} // namespace

OfflineDatabase& DefaultFileSource::Impl::regionDatabase() {
    // The member is typed as the general cache interface, and a factory may supply another kind of
    // cache. The cast gives null both for that and for no database at all, so either case ends in
    // the same error.
    auto* db = dynamic_cast<OfflineDatabase*>(offlineDatabase.get());
    if (!db) {
        throw std::runtime_error("The offline database is not available");
    }
    return *db;
}

// Makes a region's download on first use and keeps it, so observer, state and status calls all
// reach the same object. For region 7, a status request inserts the download and a later state
// change finds it. The reference is good until deleteRegion erases the entry.
OfflineDownload& DefaultFileSource::Impl::getDownload(int64_t regionID) {
    auto it = downloads.find(regionID);
    if (it != downloads.end()) {
        return *it->second;
    }
    // Whatever throws from here on does so before the map is touched, so a failed lookup leaves no
    // entry and the next call tries again.
    OfflineDatabase& db = regionDatabase();
    // The download is built on the database and the network source. Impl declares `downloads`
    // after both, so member destruction drops the downloads first; keep that order.
    auto download = std::make_unique<OfflineDownload>(regionID, db.getRegionDefinition(regionID), db,
                                                      *onlineFileSource, providers.styleReader);
    return *downloads.emplace(regionID, std::move(download)).first->second;
}

void DefaultFileSource::Impl::listRegions(
    std::function<void(std::exception_ptr, std::optional<std::vector<OfflineRegion>>)> callback) {
    std::optional<std::vector<OfflineRegion>> result;
    std::exception_ptr error;
    try {
        result = regionDatabase().listRegions();
    } catch (...) {
        error = std::current_exception();
    }
    // Outside the try, so an exception from the callback itself is not taken for a database
    // failure and answered with a second call. On success `error` is null; on failure `result` was
    // never assigned and stays empty. The methods below follow the same pattern.
    callback(error, std::move(result));
}

void DefaultFileSource::Impl::createRegion(const OfflineTilePyramidRegionDefinition& definition,
                                           const std::vector<uint8_t>& metadata,
                                           std::function<void(std::exception_ptr, std::optional<OfflineRegion>)> callback) {
    std::optional<OfflineRegion> result;
    std::exception_ptr error;
    try {
        // Only the database record is made here; the download object waits for the first observer,
        // state or status call.
        result = regionDatabase().createRegion(definition, metadata);
    } catch (...) {
        error = std::current_exception();
    }
    callback(error, std::move(result));
}

void DefaultFileSource::Impl::updateMetadata(
    int64_t regionID, const std::vector<uint8_t>& metadata,
    std::function<void(std::exception_ptr, std::optional<std::vector<uint8_t>>)> callback) {
    std::optional<std::vector<uint8_t>> result;
    std::exception_ptr error;
    try {
        result = regionDatabase().updateMetadata(regionID, metadata);
    } catch (...) {
        error = std::current_exception();
    }
    callback(error, std::move(result));
}

void DefaultFileSource::Impl::deleteRegion(OfflineRegion&& region, std::function<void(std::exception_ptr)> callback) {
    std::exception_ptr error;
    try {
        // The download goes before the record it works from. Erasing an ID with no download does
        // nothing. If the database then fails to delete, the region has lost its download object,
        // and getDownload makes a new one when next asked.
        downloads.erase(region.getID());
        regionDatabase().deleteRegion(std::move(region));
    } catch (...) {
        error = std::current_exception();
    }
    callback(error);
}

void DefaultFileSource::Impl::setRegionObserver(int64_t regionID, std::unique_ptr<OfflineRegionObserver> observer) {
    try {
        // getDownload is evaluated before the argument is moved from (C++17 ordering), so when it
        // throws, `observer` is still owned here and can be told of the failure.
        getDownload(regionID).setObserver(std::move(observer));
    } catch (...) {
        logRegionFailure("Cannot observe offline region");
        // Null when the caller passed no observer, or when setObserver had already taken it before
        // throwing.
        if (observer) {
            observer->responseError(Response::Error(Response::Error::Reason::Other,
                                                    storage::exceptionText(std::current_exception())));
        }
    }
}

void DefaultFileSource::Impl::setRegionDownloadState(int64_t regionID, OfflineRegionDownloadState state) {
    try {
        getDownload(regionID).setState(state);
    } catch (...) {
        // This message carries no callback, so a failure is only logged.
        logRegionFailure("Cannot change the download state of offline region");
    }
}

void DefaultFileSource::Impl::getRegionStatus(
    int64_t regionID, std::function<void(std::exception_ptr, std::optional<OfflineRegionStatus>)> callback) {
    std::optional<OfflineRegionStatus> result;
    std::exception_ptr error;
    try {
        // Asking for the status also creates the download if there is none yet, and it stays in
        // the map afterwards.
        result = getDownload(regionID).getStatus();
    } catch (...) {
        error = std::current_exception();
    }
    callback(error, std::move(result));
}

void DefaultFileSource::Impl::setOfflineMapServiceTileCountLimit(uint64_t limit) {
    try {
        // The limit goes straight to the database and Impl keeps no copy, so a limit set while the
        // database is unavailable is logged and dropped, not applied later.
        regionDatabase().setMapServiceTileCountLimit(limit);
    } catch (...) {
        logRegionFailure("Cannot set the map-service tile-count limit");
    }
}

} // namespace navgl
