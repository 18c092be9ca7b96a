/*
 * Stores responses in an SQLite file that is both a size-limited cache and the store of offline
 * regions. Tiles are keyed by template, pixel ratio and position, other resources by URL; link
 * tables tie entries to regions, and linked entries are exempt from eviction. Opening brings an
 * older schema up to date or replaces a file that cannot be used, and the other methods rely on
 * the connection this leaves. Looking up a response also writes, since it refreshes the access
 * time that eviction goes by. Prepared statements are cached and have to be dropped before their
 * connection.
 */
#include "engine/storage/offline_database.hpp"

#include "engine/storage/map_service.hpp"
#include "engine/storage/sqlite.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/util/compression.hpp"
#include "engine/util/io.hpp"
#include "engine/util/log.hpp"

#include <filesystem>
#include <limits>

namespace navgl {

namespace {

// The layout of version 6, so a change here needs a new version and a migration that arrives at
// the same tables. AUTOINCREMENT keeps the id of a deleted region from being given to a later one.
// Deleting a region removes its link rows by cascade, but the links to resources and tiles do not
// cascade: with foreign keys on, an entry that a region still uses cannot be deleted. The
// `accessed` indexes serve eviction, the last two the search for entries by link.
const char* const schema =
    "CREATE TABLE resources (\n"
    "  id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
    "  url TEXT NOT NULL,\n"
    "  kind INTEGER NOT NULL,\n"
    "  expires INTEGER,\n"
    "  modified INTEGER,\n"
    "  etag TEXT,\n"
    "  data BLOB,\n"
    "  compressed INTEGER NOT NULL DEFAULT 0,\n"
    "  accessed INTEGER NOT NULL,\n"
    "  must_revalidate INTEGER NOT NULL DEFAULT 0,\n"
    "  UNIQUE (url)\n"
    ");\n"
    "CREATE TABLE tiles (\n"
    "  id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
    "  url_template TEXT NOT NULL,\n"
    "  pixel_ratio INTEGER NOT NULL,\n"
    "  z INTEGER NOT NULL,\n"
    "  x INTEGER NOT NULL,\n"
    "  y INTEGER NOT NULL,\n"
    "  expires INTEGER,\n"
    "  modified INTEGER,\n"
    "  etag TEXT,\n"
    "  data BLOB,\n"
    "  compressed INTEGER NOT NULL DEFAULT 0,\n"
    "  accessed INTEGER NOT NULL,\n"
    "  must_revalidate INTEGER NOT NULL DEFAULT 0,\n"
    "  UNIQUE (url_template, pixel_ratio, z, x, y)\n"
    ");\n"
    "CREATE TABLE regions (\n"
    "  id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
    "  definition TEXT NOT NULL,\n"
    "  description BLOB\n"
    ");\n"
    "CREATE TABLE region_resources (\n"
    "  region_id INTEGER NOT NULL REFERENCES regions(id) ON DELETE CASCADE,\n"
    "  resource_id INTEGER NOT NULL REFERENCES resources(id),\n"
    "  UNIQUE (region_id, resource_id)\n"
    ");\n"
    "CREATE TABLE region_tiles (\n"
    "  region_id INTEGER NOT NULL REFERENCES regions(id) ON DELETE CASCADE,\n"
    "  tile_id INTEGER NOT NULL REFERENCES tiles(id),\n"
    "  UNIQUE (region_id, tile_id)\n"
    ");\n"
    "CREATE INDEX resources_accessed\n"
    "  ON resources (accessed);\n"
    "CREATE INDEX tiles_accessed\n"
    "  ON tiles (accessed);\n"
    "CREATE INDEX region_resources_resource_id\n"
    "  ON region_resources (resource_id);\n"
    "CREATE INDEX region_tiles_tile_id\n"
    "  ON region_tiles (tile_id);\n";

// Binds the tile key at parameters first .. first + 4.
void bindTileKey(sqlite::Query& q, const Resource::TileData& t, int first) {
    q.bind(first, t.urlTemplate);
    q.bind(first + 1, t.pixelRatio);
    // The order is x, y, z, not z first as in the table definition, so a statement that takes a
    // tile key has to name its columns in this order.
    q.bind(first + 2, t.x);
    q.bind(first + 3, t.y);
    q.bind(first + 4, t.z);
}

// A resource of kind Tile without tileData counts as an ordinary one and is stored by its URL.
bool isTile(const Resource& r) { return r.kind == Resource::Tile && r.tileData; }

// Binds the resource's key from parameter `first` on: a tile's five columns
// (as bindTileKey), any other resource's url.
void bindKey(sqlite::Query& q, const Resource& r, int first) {
    if (isTile(r)) {
        bindTileKey(q, *r.tileData, first);
    } else {
        q.bind(first, r.url);
    }
}

// Only for use inside a catch block: the bare throw passes on the exception being handled, and
// without one it would end the program. `what` is a format with one %s, which takes the
// exception's text.
[[noreturn]] void rethrowLogged(const char* what) {
    Log::record(EventSeverity::Error, Event::Database, what, storage::exceptionText(std::current_exception()).c_str());
    throw;
}

} // namespace

OfflineDatabase::OfflineDatabase(std::string path_, uint64_t maximumCacheSize_, Clock clock_)
    : path(std::move(path_)), maximumCacheSize(maximumCacheSize_), clock(std::move(clock_)) {
    open();
}

OfflineDatabase::~OfflineDatabase() {
    // Prepared statements belong to the connection, so they are released before it closes.
    statements.clear();
    db.reset();
}

// An empty clock falls back to util::now. Access times, and with them eviction order and the
// expiry shift in getInternal, follow whichever clock is used.
Timestamp OfflineDatabase::now() const { return clock ? clock() : util::now(); }

void OfflineDatabase::connect(int flags) {
    statements.clear();
    db.reset();
    db = std::make_unique<sqlite::Database>(path, flags);
    // While another connection holds the lock, calls wait practically without limit instead of
    // failing as busy.
    db->setBusyTimeout(std::numeric_limits<int64_t>::max());
    // SQLite normally leaves foreign keys off, and the setting lasts only as long as the
    // connection. Without it deleteRegion would leave link rows behind, and their entries would
    // never be evicted.
    db->exec("PRAGMA foreign_keys = ON");
}

void OfflineDatabase::open() {
    // The driver creates a missing file instead of failing to open it: a
    // missing file is simply created, without the warning for a replaced one.
    std::error_code ec;
    if (path == ":memory:" || !std::filesystem::exists(path, ec)) {
        createSchema();
        return;
    }
    try {
        connect(sqlite::ReadWrite);
        const int64_t version = userVersion();
        // Each case runs the steps from its own version up to 6 in order: version 2 needs three,
        // version 5 one. A version without a case, such as 0 or 7, has its file deleted and made
        // anew, so raising the version in createSchema also needs a case here for the version it
        // replaces.
        switch (version) {
        case 2:
            migrateToVersion3();
            migrateToVersion5();
            migrateToVersion6();
            return;
        case 3:
        case 4:
            migrateToVersion5();
            migrateToVersion6();
            return;
        case 5:
            migrateToVersion6();
            return;
        case 6:
            return;
        default:
            removeExisting();
            break;
        }
    } catch (const sqlite::Exception& ex) {
        // Code 26 deletes the file and code 14 leaves it alone; both go on to createSchema.
        // Another code, also one raised during a migration, is logged and thrown on, with the file
        // left in place.
        if (ex.code == 26) {
            try {
                removeExisting();
            } catch (...) {
                rethrowLogged("Unexpected error creating database: %s");
            }
        } else if (ex.code != 14) {
            Log::record(EventSeverity::Error, Event::Database, "Unexpected error connecting to database: %s", ex.what());
            throw;
        }
    }
    createSchema();
}

void OfflineDatabase::removeExisting() {
    Log::record(EventSeverity::Warning, Event::Database, "Removing existing incompatible offline database");
    // The file has to be closed first, as Windows does not delete a file that SQLite holds open.
    statements.clear();
    db.reset();
    try {
        util::deleteFile(path);
    } catch (const util::IOException& ex) {
        // A failed deletion is only logged. createSchema runs next in any case, and if the old
        // file is in its way, the error comes from there.
        Log::record(EventSeverity::Error, Event::Database, ex.code, ex.what());
    }
}

void OfflineDatabase::createSchema() {
    try {
        connect(sqlite::ReadWrite | sqlite::Create);
        // This mode has to be set before the first table exists; afterwards it takes a VACUUM, as
        // in migrateToVersion3. It is what lets deleteRegion hand free pages back.
        db->exec("PRAGMA auto_vacuum = INCREMENTAL");
        db->exec("PRAGMA journal_mode = DELETE");
        db->exec("PRAGMA synchronous = FULL");
        db->exec(schema);
        // Written last, so that a creation cut short leaves version 0 in the file and the next
        // open replaces it.
        db->exec("PRAGMA user_version = 6");
    } catch (...) {
        rethrowLogged("Unexpected error creating database schema: %s");
    }
}

void OfflineDatabase::migrateToVersion3() {
    db->exec("PRAGMA auto_vacuum = INCREMENTAL");
    // In a database that already has tables, the new auto_vacuum mode takes effect only when
    // VACUUM rebuilds the file. The version is raised after that, so an interrupted rebuild is
    // done again at the next open.
    db->exec("VACUUM");
    db->exec("PRAGMA user_version = 3");
}

void OfflineDatabase::migrateToVersion5() {
    // SQLite does not change the journal mode or the synchronous setting inside a transaction, so
    // this step runs without one.
    db->exec("PRAGMA journal_mode = DELETE");
    db->exec("PRAGMA synchronous = FULL");
    db->exec("PRAGMA user_version = 5");
}

void OfflineDatabase::migrateToVersion6() {
    // The columns and the version are committed together. If the columns alone were kept, the next
    // open would add them again and fail on the duplicate names. Existing rows get 0, that is, no
    // forced revalidation.
    sqlite::Transaction transaction(*db);
    db->exec("ALTER TABLE resources ADD COLUMN must_revalidate INTEGER NOT NULL DEFAULT 0");
    db->exec("ALTER TABLE tiles ADD COLUMN must_revalidate INTEGER NOT NULL DEFAULT 0");
    db->exec("PRAGMA user_version = 6");
    transaction.commit();
}

int64_t OfflineDatabase::userVersion() {
    // A local statement rather than a cached one: it is gone when this returns, so no read is left
    // open when migrateToVersion3 runs VACUUM, which fails while other statements are in progress.
    sqlite::Statement stmt(*db, "PRAGMA user_version");
    sqlite::Query q(stmt);
    q.run();
    return q.getInt64(0);
}

// The same text gives the same object, so two queries on one text must not be in use at the same
// time: they would share bindings and position. The reference stays valid until the cache is
// cleared, which happens when the connection is replaced or closed.
sqlite::Statement& OfflineDatabase::statement(const char* sql) {
    auto it = statements.find(sql);
    if (it == statements.end()) {
        it = statements.emplace(sql, std::make_unique<sqlite::Statement>(*db, sql)).first;
    }
    return *it->second;
}

std::optional<Response> OfflineDatabase::get(const Resource& resource) {
    auto found = getInternal(resource);
    if (!found) {
        return std::nullopt;
    }
    return std::move(found->first);
}

std::optional<std::pair<Response, uint64_t>> OfflineDatabase::getInternal(const Resource& resource) {
    const Timestamp accessed = now();
    const bool tile = isTile(resource);
    // An entry last used at a time after now was used under a clock that has
    // since been set back (a computer that started with its clock years
    // ahead): its expiry, reckoned on that clock, moves back by as much, so
    // that the entry is not taken as fresh for as long as the clock was ahead.
    {
        // With accessed 1000, expires 1100 and the time now 400, the expiry becomes 1100 - 600 =
        // 500. SQLite computes the new values from the old row, so the CASE still sees the old
        // access time although the same statement replaces it. Running this before the select
        // makes the select return the shifted expiry. A missing entry matches no row, and a NULL
        // expiry stays NULL.
        sqlite::Query update(statement(
            tile ? "UPDATE tiles SET expires = CASE WHEN accessed > ?1 THEN expires - (accessed - ?2) ELSE expires "
                   "END, accessed = ?3 WHERE url_template = ?4 AND pixel_ratio = ?5 AND x = ?6 AND y = ?7 AND z = ?8"
                 : "UPDATE resources SET expires = CASE WHEN accessed > ?1 THEN expires - (accessed - ?2) ELSE "
                   "expires END, accessed = ?3 WHERE url = ?4"));
        for (int i = 1; i <= 3; ++i) update.bind(i, accessed);
        bindKey(update, resource, 4);
        update.run();
    }
    sqlite::Query select(statement(tile ? "SELECT etag, expires, must_revalidate, modified, data, compressed FROM "
                                          "tiles WHERE url_template = ?1 AND pixel_ratio = ?2 AND x = ?3 AND y = ?4 "
                                          "AND z = ?5"
                                        : "SELECT etag, expires, must_revalidate, modified, data, compressed FROM "
                                          "resources WHERE url = ?"));
    bindKey(select, resource, 1);
    if (!select.run()) {
        return std::nullopt;
    }
    Response response;
    response.etag = select.getOptionalString(0);
    response.expires = select.getOptionalTimestamp(1);
    response.mustRevalidate = select.getBool(2);
    response.modified = select.getOptionalTimestamp(3);
    const std::optional<std::string> data = select.getOptionalString(4);
    uint64_t size = 0;
    // NULL data is a stored answer without content, unlike a missing row, for which the method has
    // already returned.
    if (!data) {
        response.noContent = true;
    } else {
        // The size is that of the stored bytes, before decompression, as in putInternal and in the
        // sums of getRegionCompletedStatus.
        size = data->size();
        if (select.getBool(5)) {
            response.data = std::make_shared<const std::string>(util::decompress(*data));
        } else {
            response.data = std::make_shared<const std::string>(*data);
        }
    }
    return std::make_pair(std::move(response), size);
}

std::pair<bool, uint64_t> OfflineDatabase::put(const Resource& resource, const Response& response) {
    return putInternal(resource, response, true);
}

std::pair<bool, uint64_t> OfflineDatabase::putInternal(const Resource& resource, const Response& response,
                                                       bool evictFirst) {
    // Errors are not stored, so an earlier entry for the resource stays as it was.
    if (response.error) {
        return { false, 0 };
    }
    std::string compressed;
    bool useCompressed = false;
    uint64_t size = 0;
    if (response.data) {
        compressed = util::compress(*response.data);
        // Data that does not shrink is stored as it came: 1000 bytes that compress to 1010 are
        // kept raw with size 1000. A tie also goes to the raw form, which saves decompressing on
        // each read.
        useCompressed = compressed.size() < response.data->size();
        size = useCompressed ? compressed.size() : response.data->size();
    }
    // The deletions made by evict are not undone when it fails in the end; the new entry is then
    // left out.
    if (evictFirst && !evict(size)) {
        Log::record(EventSeverity::Info, Event::Database, "Unable to make space for entry");
        return { false, 0 };
    }
    const Timestamp accessed = now();
    const bool tile = isTile(resource);

    // A not-modified answer renews the expiry without bringing a body, so the etag, modification
    // time and data stay untouched. If the entry has gone in the meantime, the update matches no
    // row and nothing is stored.
    if (response.notModified) {
        sqlite::Query q(statement(
            tile ? "UPDATE tiles SET accessed = ?1, expires = ?2, must_revalidate = ?3 "
                   "WHERE url_template = ?4 AND pixel_ratio = ?5 AND x = ?6 AND y = ?7 AND z = ?8"
                 : "UPDATE resources SET accessed = ?1, expires = ?2, must_revalidate = ?3 WHERE url = ?4"));
        q.bind(1, accessed);
        q.bind(2, response.expires);
        q.bind(3, response.mustRevalidate);
        bindKey(q, resource, 4);
        q.run();
        return { false, size };
    }

    // Points into `compressed` or the response, both of which outlive the queries below. Null
    // stores a NULL body, which getInternal reads back as noContent.
    const std::string* body = response.data ? (useCompressed ? &compressed : response.data.get()) : nullptr;
    auto bindData = [&](sqlite::Query& q, int dataIndex) {
        if (body) {
            q.bindBlob(dataIndex, body->data(), body->size(), false);
        } else {
            q.bind(dataIndex, nullptr);
        }
        q.bind(dataIndex + 1, body != nullptr && useCompressed);
    };

    // The entry's fields take parameters 1 to 7 in both tables; then a
    // tile's key, or a resource's kind and url. The parameters stand in
    // the statements in the order of their numbers, as Qt's driver binds
    // them by place.
    auto bindEntry = [&](sqlite::Query& q) {
        q.bind(1, response.etag);
        q.bind(2, response.expires);
        q.bind(3, response.mustRevalidate);
        q.bind(4, response.modified);
        q.bind(5, accessed);
        bindData(q, 6);
        if (!tile) q.bind(8, uint8_t(resource.kind));
        bindKey(q, resource, tile ? 8 : 9);
    };

    // Immediate mode takes the write lock at the start. Otherwise another connection could insert
    // the same key between the update and the insert, and the insert would fail on the UNIQUE
    // rule.
    sqlite::Transaction transaction(*db, sqlite::TransactionMode::Immediate);
    bool inserted = false;
    uint64_t changed = 0;
    {
        // An existing row is updated in place to keep its id. INSERT OR REPLACE would delete it
        // and assign a new id, while the link tables still refer to the old one.
        sqlite::Query q(statement(
            tile ? "UPDATE tiles SET etag = ?1, expires = ?2, must_revalidate = ?3, modified = ?4, accessed = ?5, "
                   "data = ?6, compressed = ?7 "
                   "WHERE url_template = ?8 AND pixel_ratio = ?9 AND x = ?10 AND y = ?11 AND z = ?12"
                 : "UPDATE resources SET etag = ?1, expires = ?2, must_revalidate = ?3, modified = ?4, accessed = ?5, "
                   "data = ?6, compressed = ?7, kind = ?8 WHERE url = ?9"));
        bindEntry(q);
        q.run();
        // SQLite counts the matched rows even if their values stay the same, so 0 means that there
        // is no such entry.
        changed = q.changes();
    }
    if (changed == 0) {
        sqlite::Query q(statement(
            tile ? "INSERT INTO tiles (etag, expires, must_revalidate, modified, accessed, data, compressed, "
                   "url_template, pixel_ratio, x, y, z) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"
                 : "INSERT INTO resources (etag, expires, must_revalidate, modified, accessed, data, compressed, "
                   "kind, url) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
        bindEntry(q);
        q.run();
        inserted = true;
    }
    transaction.commit();
    return { inserted, size };
}

bool OfflineDatabase::evict(uint64_t neededSize) {
    auto pragma = [&](const char* sql) {
        sqlite::Query q(statement(sql));
        q.run();
        return uint64_t(q.getInt64(0));
    };
    const uint64_t pageSize = pragma("PRAGMA page_size");
    // Read once: deleting rows moves pages to the free list without shortening the file, so only
    // the free count has to be read again in the loop.
    const uint64_t pageCount = pragma("PRAGMA page_count");
    while (true) {
        const uint64_t freePages = pragma("PRAGMA freelist_count");
        const uint64_t used = pageSize * (pageCount > freePages ? pageCount - freePages : 0);
        // One page is kept spare. With 4096-byte pages, 100 in the file and 10 of them free,
        // 368640 bytes are in use, and 5000 more need a limit of at least 377736.
        if (used + neededSize + pageSize <= maximumCacheSize) {
            return true;
        }
        int64_t boundary = 0;
        {
            // Takes the 50 least recently used entries without a region, from both tables
            // together, and yields the latest access time among them.
            sqlite::Query q(statement(
                "SELECT max(accessed) FROM ("
                " SELECT accessed FROM resources LEFT JOIN region_resources ON resource_id = resources.id"
                " WHERE resource_id IS NULL"
                " UNION ALL"
                " SELECT accessed FROM tiles LEFT JOIN region_tiles ON tile_id = tiles.id"
                " WHERE tile_id IS NULL"
                " ORDER BY accessed ASC LIMIT ?1)"));
            q.bind(1, int64_t(50));
            if (!q.run()) {
                return false;
            }
            boundary = q.getInt64(0);
        }
        uint64_t deleted = 0;
        {
            // Deletes by time and not by the entries found above, so others that share the
            // boundary time go as well and a pass can remove more than 50.
            sqlite::Query q(statement(
                "DELETE FROM resources WHERE id IN (SELECT id FROM resources LEFT JOIN region_resources"
                " ON resource_id = resources.id WHERE resource_id IS NULL AND accessed <= ?1)"));
            q.bind(1, boundary);
            q.run();
            deleted += q.changes();
        }
        {
            sqlite::Query q(statement(
                "DELETE FROM tiles WHERE id IN (SELECT id FROM tiles LEFT JOIN region_tiles"
                " ON tile_id = tiles.id WHERE tile_id IS NULL AND accessed <= ?1)"));
            q.bind(1, boundary);
            q.run();
            deleted += q.changes();
        }
        // With nothing left to remove outside the regions, the limit cannot be met. This also ends
        // the loop, since a pass that goes on has deleted at least one row.
        if (deleted == 0) {
            return false;
        }
    }
}

std::vector<OfflineRegion> OfflineDatabase::listRegions() {
    std::vector<OfflineRegion> regions;
    sqlite::Query q(statement("SELECT id, definition, description FROM regions"));
    while (q.run()) {
        const int64_t id = q.getInt64(0);
        try {
            regions.emplace_back(id, decodeOfflineRegionDefinition(q.getString(1)), q.getBlob(2));
        } catch (const sqlite::Exception&) {
            // A database failure says nothing about this one definition, so it must not be taken
            // for a damaged region and skipped.
            throw;
        } catch (...) {
            // A damaged definition leaves its region out; the others list.
            Log::record(EventSeverity::Warning, Event::Database,
                        "Offline region " + std::to_string(id) +
                            " is left out of the list: its definition cannot be read (" +
                            storage::exceptionText(std::current_exception()) + ")");
        }
    }
    return regions;
}

OfflineRegion OfflineDatabase::createRegion(const OfflineTilePyramidRegionDefinition& definition,
                                            const std::vector<uint8_t>& metadata) {
    sqlite::Query q(statement("INSERT INTO regions (definition, description) VALUES (?1, ?2)"));
    q.bind(1, encodeOfflineRegionDefinition(definition));
    q.bindBlob(2, metadata);
    q.run();
    // The id is that of the connection's latest insert, so it has to be read before another insert
    // runs.
    return OfflineRegion(q.lastInsertRowId(), definition, metadata);
}

std::vector<uint8_t> OfflineDatabase::updateMetadata(int64_t regionID, const std::vector<uint8_t>& metadata) {
    sqlite::Query q(statement("UPDATE regions SET description = ?1 WHERE id = ?2"));
    q.bindBlob(1, metadata);
    q.bind(2, regionID);
    q.run();
    return metadata;
}

void OfflineDatabase::deleteRegion(OfflineRegion&& region) {
    {
        // The link rows go by cascade. The region's tiles and resources stay, and those that no
        // other region uses become ordinary cache entries.
        sqlite::Query q(statement("DELETE FROM regions WHERE id = ?"));
        q.bind(1, region.getID());
        q.run();
    }
    // Removes released entries only as far as the cache is over its limit. The vacuum after it
    // returns the free pages to the file system, so it has to come second.
    evict(0);
    db->exec("PRAGMA incremental_vacuum");
    // Tiles shared with another region still count, so the new figure cannot be had by
    // subtraction; the next request counts again.
    mapServiceTileCount.reset();
}

OfflineTilePyramidRegionDefinition OfflineDatabase::getRegionDefinition(int64_t regionID) {
    sqlite::Query q(statement("SELECT definition FROM regions WHERE id = ?1"));
    q.bind(1, regionID);
    std::string text;
    // For an unknown region the text stays empty, and the decoder throws its runtime_error.
    if (q.run()) {
        text = q.getString(0);
    }
    return decodeOfflineRegionDefinition(text);
}

OfflineRegionStatus OfflineDatabase::getRegionCompletedStatus(int64_t regionID) {
    OfflineRegionStatus status;
    auto figures = [&](const char* sql, uint64_t& count, uint64_t& size) {
        sqlite::Query q(statement(sql));
        q.bind(1, regionID);
        q.run();
        count = uint64_t(q.getInt64(0));
        // SUM is NULL when the region has no entries or none of them has data; that counts as 0
        // bytes.
        size = uint64_t(q.getOptionalInt64(1).value_or(0));
    };
    figures("SELECT COUNT(*), SUM(LENGTH(data)) FROM region_resources, resources"
            " WHERE region_id = ?1 AND resource_id = resources.id",
            status.completedResourceCount, status.completedResourceSize);
    figures("SELECT COUNT(*), SUM(LENGTH(data)) FROM region_tiles, tiles WHERE region_id = ?1 AND tile_id = tiles.id",
            status.completedTileCount, status.completedTileSize);
    // Added only after both queries: 3 resources and 40 tiles give a resource count of 43. The
    // required count is not set here and stays 0, so complete() returns true until the caller
    // fills it in.
    status.completedResourceCount += status.completedTileCount;
    status.completedResourceSize += status.completedTileSize;
    return status;
}

std::optional<std::pair<Response, uint64_t>> OfflineDatabase::getRegionResource(int64_t regionID,
                                                                                const Resource& resource) {
    auto found = getInternal(resource);
    if (found) {
        // Linking an entry that is already in the cache exempts it from eviction from now on,
        // without storing it again.
        markUsed(regionID, resource);
    }
    return found;
}

std::optional<int64_t> OfflineDatabase::hasInternal(const Resource& resource) {
    sqlite::Query q(statement(isTile(resource) ? "SELECT length(data) FROM tiles WHERE url_template = ?1 AND "
                                                 "pixel_ratio = ?2 AND x = ?3 AND y = ?4 AND z = ?5"
                                               : "SELECT length(data) FROM resources WHERE url = ?"));
    bindKey(q, resource, 1);
    if (!q.run()) {
        return std::nullopt;
    }
    // Nothing is returned both for a missing row and for an entry without data, whose length is
    // NULL. Unlike getInternal, this lookup leaves the access time alone.
    return q.getOptionalInt64(0);
}

std::optional<uint64_t> OfflineDatabase::hasRegionResource(int64_t regionID, const Resource& resource) {
    const auto length = hasInternal(resource);
    if (!length) {
        return std::nullopt;
    }
    markUsed(regionID, resource);
    return uint64_t(*length);
}

uint64_t OfflineDatabase::putRegionResource(int64_t regionID, const Resource& resource, const Response& response) {
    // Nothing is evicted first, so region data is not turned away for lack of space and may take
    // the file past maximumCacheSize.
    const uint64_t size = putInternal(resource, response, false).second;
    // Comes after the store, because markUsed can only link an entry that has a row.
    const bool firstUse = markUsed(regionID, resource);
    // Without a cached count there is nothing to adjust: getMapServiceTileCount will find the new
    // link in the table itself.
    if (mapServiceTileCount && firstUse && isTile(resource) && util::isMapServiceURL(resource.tileData->urlTemplate)) {
        *mapServiceTileCount += 1;
    }
    return size;
}

// Returns true only if this call made the link and no other region has one to the same entry. A
// tile that goes into region 1 and then region 2 gives true, then false.
bool OfflineDatabase::markUsed(int64_t regionID, const Resource& resource) {
    const bool tile = isTile(resource);
    {
        sqlite::Query q(statement(tile ? "INSERT OR IGNORE INTO region_tiles (region_id, tile_id) SELECT ?1, "
                                         "tiles.id FROM tiles WHERE url_template = ?2 AND pixel_ratio = ?3 AND "
                                         "x = ?4 AND y = ?5 AND z = ?6"
                                       : "INSERT OR IGNORE INTO region_resources (region_id, resource_id) "
                                         "SELECT ?1, resources.id FROM resources WHERE resources.url = ?2"));
        q.bind(1, regionID);
        bindKey(q, resource, 2);
        q.run();
        // No row is added when the link exists already or when the resource is not stored. OR
        // IGNORE does not cover foreign keys, so an unknown region id still fails.
        if (q.changes() == 0) {
            return false;
        }
    }
    sqlite::Query q(statement(tile ? "SELECT region_id FROM region_tiles, tiles WHERE region_id != ?1 AND "
                                     "tile_id = tiles.id AND url_template = ?2 AND pixel_ratio = ?3 AND x = ?4 AND "
                                     "y = ?5 AND z = ?6 LIMIT 1"
                                   : "SELECT region_id FROM region_resources, resources WHERE region_id != ?1 "
                                     "AND resource_id = resources.id AND resources.url = ?2 LIMIT 1"));
    q.bind(1, regionID);
    bindKey(q, resource, 2);
    // A row here is another region that holds the entry, which makes this use not the first.
    return !q.run();
}

uint64_t OfflineDatabase::getMapServiceTileCount() {
    if (!mapServiceTileCount) {
        // Templates are stored as blobs, which LIKE never matches: compare
        // the first bytes instead.
        sqlite::Query q(statement("SELECT COUNT(DISTINCT id) FROM region_tiles, tiles WHERE tile_id = tiles.id "
                                  "AND CAST(substr(url_template, 1, 9) AS BLOB) = CAST('mapsvc://' AS BLOB)"));
        q.run();
        // DISTINCT counts a tile once however many regions hold it, matching the first-use rule in
        // putRegionResource.
        mapServiceTileCount = uint64_t(q.getInt64(0));
    }
    return *mapServiceTileCount;
}

bool OfflineDatabase::mapServiceTileCountLimitExceeded() {
    // True as soon as the limit is reached, not only beyond it: with a limit of 100, the 100th
    // tile makes it true.
    return getMapServiceTileCount() >= mapServiceTileCountLimit;
}

} // namespace navgl
