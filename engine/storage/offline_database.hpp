#pragma once

// The store of fetched resources and tiles with their HTTP validators, and of
// offline regions with the entries each region uses. An SQLite database
// (user version 6) reached through the access layer in sqlite.hpp; the
// default file source keeps it in memory, bounded in size: the least
// recently used entries that no region uses are evicted to make room.
//
// One thread only. Operations raise sqlite::Exception on database errors.

#include "engine/base/export.hpp"
#include "engine/storage/offline.hpp"
#include "engine/storage/online_file_source.hpp"
#include "engine/storage/resource.hpp"
#include "engine/storage/response.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace navgl {

namespace sqlite {
class Database;
class Statement;
class Query;
} // namespace sqlite

class QOV_EXPORT OfflineDatabase final : public OfflineResourceCache {
public:
    using Clock = std::function<Timestamp()>;

    // ":memory:" gives a new empty database. A file of another version, or one
    // that is not a database, is replaced by a new empty one.
    OfflineDatabase(std::string path, uint64_t maximumCacheSize, Clock clock = {});
    ~OfflineDatabase() override;

    std::optional<Response> get(const Resource&) override;
    // (inserted, stored size). Error answers, and answers for which eviction
    // cannot make room, are not stored: (false, 0).
    std::pair<bool, uint64_t> put(const Resource&, const Response&) override;

    // Every region whose definition reads; one that does not is left out
    // (and said in the log), so that one damaged row hides no other.
    std::vector<OfflineRegion> listRegions();
    OfflineRegion createRegion(const OfflineTilePyramidRegionDefinition&, const std::vector<uint8_t>& metadata);
    std::vector<uint8_t> updateMetadata(int64_t regionID, const std::vector<uint8_t>& metadata);
    void deleteRegion(OfflineRegion&&);
    OfflineTilePyramidRegionDefinition getRegionDefinition(int64_t regionID);
    OfflineRegionStatus getRegionCompletedStatus(int64_t regionID);

    // Found entries are linked to the region, so eviction keeps them.
    std::optional<std::pair<Response, uint64_t>> getRegionResource(int64_t regionID, const Resource&);
    std::optional<uint64_t> hasRegionResource(int64_t regionID, const Resource&);
    uint64_t putRegionResource(int64_t regionID, const Resource&, const Response&);

    uint64_t getMapServiceTileCount();
    uint64_t getMapServiceTileCountLimit() const { return mapServiceTileCountLimit; }
    void setMapServiceTileCountLimit(uint64_t limit) { mapServiceTileCountLimit = limit; }
    bool mapServiceTileCountLimitExceeded();

    // The database's user version (6 once open).
    int64_t userVersion();

private:
    void open();
    void connect(int flags);
    void createSchema();
    void removeExisting();
    void migrateToVersion3();
    void migrateToVersion5();
    void migrateToVersion6();

    sqlite::Statement& statement(const char* sql);
    Timestamp now() const;

    std::optional<std::pair<Response, uint64_t>> getInternal(const Resource&);
    std::optional<int64_t> hasInternal(const Resource&);
    std::pair<bool, uint64_t> putInternal(const Resource&, const Response&, bool evict);
    bool evict(uint64_t neededSize);
    bool markUsed(int64_t regionID, const Resource&);

    std::string path;
    std::unique_ptr<sqlite::Database> db;
    std::unordered_map<std::string, std::unique_ptr<sqlite::Statement>> statements;
    uint64_t maximumCacheSize;
    uint64_t mapServiceTileCountLimit = 6000;
    std::optional<uint64_t> mapServiceTileCount;
    Clock clock;
};

} // namespace navgl
