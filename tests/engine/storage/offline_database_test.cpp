// The offline database: opening and migrating files, storing and reading
// answers, eviction in least-recently-used order, and regions.

#include "engine/storage/offline_database.hpp"
#include "engine/storage/sqlite.hpp"

#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace navgl {
namespace {

using test::TempDir;

// Response::data is a shared pointer, so a null pointer (no body) and a pointer to an empty string
// (empty body) are different answers; the tests below depend on that.
std::shared_ptr<const std::string> bytes(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

Response dataResponse(std::string s) {
    Response r;
    r.data = bytes(std::move(s));
    return r;
}

// std::mt19937 yields the same sequence for a given seed on every platform, so the bytes repeat
// from run to run. They have no pattern for zlib to use, which keeps stored sizes close to n.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(gen() & 0xff);
    return s;
}

// Reads one integer through a second connection, past the OfflineDatabase under test. It needs a
// real file: opening ":memory:" again would give a new, empty database. The query and statement
// are destroyed before the connection, as locals go in reverse order.
int64_t scalar(const std::string& path, const std::string& sql) {
    sqlite::Database db(path, sqlite::ReadWrite);
    sqlite::Statement stmt(db, sql);
    sqlite::Query q(stmt);
    EXPECT_TRUE(q.run()) << sql;
    return q.getInt64(0);
}

// The tables of an older version, without the must_revalidate columns.
void makeOldDatabase(const std::string& path, int version) {
    sqlite::Database db(path, sqlite::ReadWrite | sqlite::Create);
    db.exec("CREATE TABLE resources (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL, "
            "kind INTEGER NOT NULL, expires INTEGER, modified INTEGER, etag TEXT, data BLOB, "
            "compressed INTEGER NOT NULL DEFAULT 0, accessed INTEGER NOT NULL, UNIQUE (url));\n"
            "CREATE TABLE tiles (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, url_template TEXT NOT NULL, "
            "pixel_ratio INTEGER NOT NULL, z INTEGER NOT NULL, x INTEGER NOT NULL, y INTEGER NOT NULL, "
            "expires INTEGER, modified INTEGER, etag TEXT, data BLOB, compressed INTEGER NOT NULL DEFAULT 0, "
            "accessed INTEGER NOT NULL, UNIQUE (url_template, pixel_ratio, z, x, y));\n"
            "CREATE TABLE regions (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, definition TEXT NOT NULL, "
            "description BLOB);\n"
            "CREATE TABLE region_resources (region_id INTEGER NOT NULL REFERENCES regions(id) ON DELETE CASCADE, "
            "resource_id INTEGER NOT NULL REFERENCES resources(id), UNIQUE (region_id, resource_id));\n"
            "CREATE TABLE region_tiles (region_id INTEGER NOT NULL REFERENCES regions(id) ON DELETE CASCADE, "
            "tile_id INTEGER NOT NULL REFERENCES tiles(id), UNIQUE (region_id, tile_id));\n");
    // One row is enough to tell a migrated file, where this style can still be read, from a
    // replaced one, where it is gone.
    sqlite::Statement insert(db, "INSERT INTO resources (url, kind, data, accessed) VALUES (?1, 1, ?2, 1)");
    sqlite::Query q(insert);
    q.bind(1, std::string("http://old/style.json"));
    q.bindBlob(2, "{}", 2);
    q.run();
    db.exec("PRAGMA user_version = " + std::to_string(version));
}

// 52428800 bytes are 50 MiB (50 * 1024 * 1024), the limit used in most tests here.
TEST(OfflineDatabase, InMemoryStartsAtVersionSix) {
    OfflineDatabase db(":memory:", 52428800);
    EXPECT_EQ(6, db.userVersion());
    EXPECT_FALSE(db.get(Resource::style("http://x/style.json")));
}

TEST(OfflineDatabase, OlderFilesAreMigratedAndKeepTheirRows) {
    for (int version : { 2, 3, 4, 5 }) {
        SCOPED_TRACE(version);
        TempDir tmp;
        const std::string path = tmp.file("cache.db");
        makeOldDatabase(path, version);
        {
            OfflineDatabase db(path, 52428800);
            EXPECT_EQ(6, db.userVersion());
            auto stored = db.get(Resource::style("http://old/style.json"));
            ASSERT_TRUE(stored);
            EXPECT_EQ("{}", *stored->data);
            EXPECT_FALSE(stored->mustRevalidate);
        }
        // The old tables lack this column, so the query can run only if the migration added it. By
        // now the OfflineDatabase has been closed by the end of the block above.
        EXPECT_EQ(0, scalar(path, "SELECT SUM(must_revalidate) FROM resources"));
        if (version == 2) {
            EXPECT_EQ(2, scalar(path, "PRAGMA auto_vacuum")); // incremental
        }
    }
}

// Only versions 2 to 5 are migrated. A file with any other version than those and the current 6,
// older or newer, loses its rows, and so does one that SQLite can't read. In each case the
// database must be usable straight away, which the put at the end of the loop checks.
TEST(OfflineDatabase, UnknownVersionsAndForeignFilesAreReplaced) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        { "version 0", [](const std::string& p) { makeOldDatabase(p, 0); } },
        { "version 1", [](const std::string& p) { makeOldDatabase(p, 1); } },
        { "version 7", [](const std::string& p) { makeOldDatabase(p, 7); } },
        { "not a database", [](const std::string& p) { std::ofstream(p) << std::string(3000, 'q'); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string path = tmp.file("cache.db");
        c.make(path);
        OfflineDatabase db(path, 52428800);
        EXPECT_EQ(6, db.userVersion());
        // Versions 0, 1 and 7 are made with the same tables and row as the migrated ones, so a
        // missing style shows that the file was started afresh and not merely renumbered.
        EXPECT_FALSE(db.get(Resource::style("http://old/style.json")));
        EXPECT_TRUE(db.put(Resource::style("http://new/style.json"), dataResponse("{}")).first);
    }
    // A current file is opened as it stands.
    TempDir tmp;
    const std::string path = tmp.file("cache.db");
    {
        OfflineDatabase db(path, 52428800);
        db.put(Resource::style("http://kept/style.json"), dataResponse("kept"));
    }
    OfflineDatabase again(path, 52428800);
    ASSERT_TRUE(again.get(Resource::style("http://kept/style.json")));
}

// Follows one row through successive answers. put returns a pair: whether a new row was created,
// and how many bytes were stored. Later steps rely on what earlier ones left in the row, so their
// order matters.
TEST(OfflineDatabase, StoresAnswersWithTheirValidators) {
    TempDir tmp;
    const std::string path = tmp.file("cache.db");
    OfflineDatabase db(path, 52428800);
    const Resource style = Resource::style("http://x/style.json");
    // A run of 5000 equal characters shrinks well, so it is stored compressed; the check of the
    // compressed column further down depends on this body.
    Response r = dataResponse(std::string(5000, 'a'));
    r.etag = std::string("\"e1\"");
    r.modified = Timestamp(Seconds(1000));
    r.expires = Timestamp(Seconds(2000));
    r.mustRevalidate = true;
    EXPECT_TRUE(db.put(style, r).first);
    auto stored = db.get(style);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*r.data, *stored->data);
    EXPECT_EQ(r.etag, stored->etag);
    EXPECT_EQ(r.modified, stored->modified);
    EXPECT_EQ(r.expires, stored->expires);
    EXPECT_TRUE(stored->mustRevalidate);
    // The table holds a single row at this point, so the query needs no WHERE clause.
    EXPECT_EQ(1, scalar(path, "SELECT compressed FROM resources"));
    const int64_t id = scalar(path, "SELECT id FROM resources");

    // Data that zlib cannot shrink is stored as it is; the row id stays.
    const std::string noise = randomBytes(300, 1);
    const auto again = db.put(style, dataResponse(noise));
    EXPECT_FALSE(again.first);
    EXPECT_EQ(300u, again.second);
    EXPECT_EQ(0, scalar(path, "SELECT compressed FROM resources"));
    // The region tables refer to resources by id, so a second put has to update the row in place.
    // Deleting and inserting it again would hand out a new id and break those links.
    EXPECT_EQ(id, scalar(path, "SELECT id FROM resources"));
    EXPECT_EQ(noise, *db.get(style)->data);

    // Not modified: only access time, expiry and the revalidation flag change.
    Response same;
    // A not-modified answer carries no body. put must leave the stored data alone and take over
    // the new expiry.
    same.notModified = true;
    same.expires = Timestamp(Seconds(9000));
    EXPECT_FALSE(db.put(style, same).first);
    stored = db.get(style);
    EXPECT_EQ(noise, *stored->data);
    EXPECT_EQ(Timestamp(Seconds(9000)), stored->expires);
    EXPECT_FALSE(stored->mustRevalidate);
    // With no row to refresh, a not-modified answer creates none: there would be no body to store
    // with it.
    EXPECT_FALSE(db.put(Resource::style("http://x/unknown.json"), same).first);
    EXPECT_FALSE(db.get(Resource::style("http://x/unknown.json")));

    // No content, and errors.
    Response empty;
    empty.noContent = true;
    const Resource tile = Resource::tile("http://x/{z}/{x}/{y}.pbf", 1, 3, 4, 5, Resource::TileScheme::XYZ);
    EXPECT_TRUE(db.put(tile, empty).first);
    stored = db.get(tile);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->noContent);
    EXPECT_FALSE(stored->data);
    Response failed;
    failed.error = std::make_unique<Response::Error>(Response::Error::Reason::Server, "down");
    // An error answer is not stored at all, so a failed request can't later be read back as a
    // cached answer.
    EXPECT_EQ(std::make_pair(false, uint64_t(0)), db.put(Resource::style("http://x/e.json"), failed));
    EXPECT_FALSE(db.get(Resource::style("http://x/e.json")));
}

// A 200 with an empty body is an empty answer, not a missing one, and an empty
// entity tag is a tag: both read back as stored, for resources and tiles,
// apart from an answer without content.
TEST(OfflineDatabase, EmptyBodiesAndEntityTagsRoundTrip) {
    TempDir tmp;
    OfflineDatabase db(tmp.file("cache.db"), 52428800);
    struct Case {
        const char* name;
        bool noContent;
        std::optional<std::string> body;
        std::optional<std::string> etag;
    };
    // The rows keep apart three states of a body and its tag: absent, empty and filled. In SQLite
    // these are NULL, a zero-length value and a longer one. The C API returns a null pointer for a
    // zero-length blob as well as for NULL, so reading code can't go by the pointer alone.
    const Case cases[] = {
        { "empty body, empty tag", false, std::string(), std::string() },
        { "empty body, no tag", false, std::string(), std::nullopt },
        { "no content, empty tag", true, std::nullopt, std::string() },
        { "no content, no tag", true, std::nullopt, std::nullopt },
        { "body, tag", false, std::string("{}"), std::string("\"e\"") },
    };
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        Response r;
        r.noContent = c.noContent;
        if (c.body) r.data = bytes(*c.body);
        r.etag = c.etag;
        const Resource style = Resource::style("http://x/" + std::to_string(n) + ".json");
        // The case number goes into the style URL and into a tile coordinate, so each case makes
        // new rows; otherwise put would return false from the second case on.
        const Resource tile = Resource::tile("http://x/{z}/{x}/{y}.pbf", 1, n, 4, 5, Resource::TileScheme::XYZ);
        for (const Resource& resource : { style, tile }) {
            const std::string what = std::string(c.name) + (resource.kind == Resource::Tile ? " (tile)" : "");
            ASSERT_TRUE(db.put(resource, r).first) << what;
            const auto stored = db.get(resource);
            ASSERT_TRUE(stored) << what;
            EXPECT_EQ(c.noContent, stored->noContent) << what;
            // Stops the test before the body is dereferenced below if one side has a body and the
            // other has none.
            ASSERT_EQ(bool(c.body), bool(stored->data)) << what;
            if (c.body) {
                EXPECT_EQ(*c.body, *stored->data) << what;
            }
            // Compares the optionals themselves, so a missing tag and an empty tag count as
            // different.
            EXPECT_EQ(c.etag, stored->etag) << what;
        }
    }
}

// An entry stored while the computer's clock was ahead (a boat's computer
// that started years ahead and was set right later) has its expiry moved back
// by the step when it is next read, so it is not fresh for as long as the
// clock was ahead; without a step back, expiries are kept as stored. A read
// marks a tile as well as a resource used at that time.
TEST(OfflineDatabase, ExpiriesStoredUnderAClockAheadMoveBackWithTheClock) {
    // The first seconds of 2038 and 2027 in UTC, 347155200 seconds (4018 days) apart. For the
    // entry stored in 2038 with a day to live, the expiry 2146003200 less that step gives
    // 1798848000, a day after the start of 2027. An expiry already a minute past stays a minute
    // past.
    const int64_t y2038 = 2145916800, y2027 = 1798761600;
    const struct {
        const char* what;
        int64_t storedAt;
        std::optional<int64_t> expires;
        int64_t readAt;
        std::optional<int64_t> expected;
    } cases[] = {
        {"read an hour later", y2027, y2027 + 86400, y2027 + 3600, y2027 + 86400},
        {"clock set forward a year", y2027, y2027 + 86400, y2027 + 365 * 86400, y2027 + 86400},
        {"clock set back from 2038", y2038, y2038 + 86400, y2027, y2027 + 86400},
        {"clock set back three hours", y2027, y2027 + 86400, y2027 - 10800, y2027 - 10800 + 86400},
        {"clock set back, an expiry already past", y2038, y2038 - 60, y2027, y2027 - 60},
        {"clock set back, no expiry", y2038, std::nullopt, y2027, std::nullopt},
    };
    const Resource tile = Resource::tile("http://x/{z}/{x}/{y}.pbf", 1, 3, 4, 5, Resource::TileScheme::XYZ);
    const Resource style = Resource::style("http://x/style.json");
    for (const auto& c : cases) {
        for (const Resource& resource : {tile, style}) {
            SCOPED_TRACE(std::string(c.what) + (resource.tileData ? ", tile" : ", resource"));
            // The database reads its clock through a lambda that refers to this variable, so it is
            // declared first and outlives the database. Assigning to it later moves the clock
            // without reopening the file.
            int64_t clockSeconds = c.storedAt;
            TempDir tmp;
            const std::string path = tmp.file("cache.db");
            OfflineDatabase db(path, 52428800, [&] { return Timestamp(Seconds(clockSeconds)); });
            Response stored = dataResponse("body");
            if (c.expires) stored.expires = Timestamp(Seconds(*c.expires));
            ASSERT_TRUE(db.put(resource, stored).first);
            clockSeconds = c.readAt;
            // The first read has to save the moved expiry together with the new access time. If it
            // saved the access time alone, the second read would see no step back and return the
            // expiry as first stored.
            for (int read = 0; read < 2; ++read) {
                // Read twice: the second read finds the entry used at its own time.
                const std::optional<Response> got = db.get(resource);
                ASSERT_TRUE(got);
                ASSERT_EQ(bool(got->expires), bool(c.expected)) << read;
                if (c.expected) {
                    EXPECT_EQ(got->expires->time_since_epoch().count(), *c.expected) << read;
                }
                EXPECT_EQ(*got->data, "body");
            }
            // Each pass has its own file with one entry, so the table has exactly one row. Its
            // access time is the time of the read even when that is earlier than the time it was
            // stored.
            EXPECT_EQ(scalar(path, resource.tileData ? "SELECT accessed FROM tiles" : "SELECT accessed FROM resources"),
                      c.readAt);
        }
    }
}

// Writes 640 entries of 100 KiB, 62.5 MiB in all, against a limit that holds 512 at the very most,
// so at least 128 must go. The clock moves a second after each write, which gives the entries a
// clear order of use.
TEST(OfflineDatabase, EvictsLeastRecentlyUsedAtFiftyMebibytesButNeverRegionEntries) {
    int64_t clockSeconds = 1000;
    OfflineDatabase db(":memory:", 52428800, [&] { return Timestamp(Seconds(clockSeconds)); });
    const OfflineRegion region = db.createRegion(
        OfflineTilePyramidRegionDefinition("http://x/style.json", LatLngBounds::hull({ 0, 0 }, { 1, 1 }), 0, 1, 1),
        {});
    // Entries of 100 KiB that zlib cannot shrink: about 500 fit.
    const std::size_t entrySize = 100 * 1024;
    const int total = 640;
    auto url = [](int i) { return "http://x/blob/" + std::to_string(i); };
    // Two region entries first: the oldest of all.
    for (int i = 0; i < 2; ++i) {
        // Being the oldest, these two would be the first to go if belonging to a region did not
        // protect them.
        db.putRegionResource(region.getID(), Resource::style(url(i)), dataResponse(randomBytes(entrySize, unsigned(i))));
        ++clockSeconds;
    }
    for (int i = 2; i < total; ++i) {
        ASSERT_TRUE(db.put(Resource::style(url(i)), dataResponse(randomBytes(entrySize, unsigned(i)))).first) << i;
        ++clockSeconds;
        // Reading an entry makes it recent.
        if (i == 450) {
            ASSERT_TRUE(db.get(Resource::style(url(2))));
        }
    }
    std::vector<bool> present(total);
    // These reads mark entries as used too, but no write follows, so they can't change what is
    // evicted.
    for (int i = 0; i < total; ++i) present[i] = db.get(Resource::style(url(i))).has_value();
    EXPECT_TRUE(present[0]);
    EXPECT_TRUE(present[1]);
    EXPECT_TRUE(present[2]) << "read late, so younger than the entries after it";
    EXPECT_FALSE(present[3]);
    EXPECT_TRUE(present[total - 1]);
    // The search starts at 3 because entries 0 to 2 survive for other reasons: two belong to the
    // region and one was read late.
    int firstKept = 3;
    while (firstKept < total && !present[firstKept]) ++firstKept;
    // Evicted strictly oldest first: everything after the first survivor is there.
    for (int i = firstKept; i < total; ++i) EXPECT_TRUE(present[i]) << i;
    // The survivors from firstKept to the end plus entries 0, 1 and 2. If firstKept were 143, that
    // would be 640 - 143 + 3 = 500.
    const int kept = total - firstKept + 3;
    // The lower bound catches eviction that throws away far more than it needs to; the upper bound
    // holds the bodies alone to the limit, which is exactly 512 * 102400 bytes.
    EXPECT_GT(kept, 400);
    EXPECT_LE(kept * int64_t(entrySize), 52428800);
}

// Four region entries of 1 MiB each use up the 4 MiB limit by themselves, and eviction may not
// touch them. An ordinary put then finds no room to make and reports (false, 0) instead of
// throwing or pushing out a region entry.
TEST(OfflineDatabase, PutStoresNothingWhenOnlyRegionEntriesRemain) {
    OfflineDatabase db(":memory:", 4 * 1024 * 1024);
    const OfflineRegion region = db.createRegion(
        OfflineTilePyramidRegionDefinition("http://x/style.json", LatLngBounds::hull({ 0, 0 }, { 1, 1 }), 0, 1, 1),
        {});
    for (int i = 0; i < 4; ++i) {
        db.putRegionResource(region.getID(), Resource::style("http://x/r" + std::to_string(i)),
                             dataResponse(randomBytes(1024 * 1024, unsigned(i))));
    }
    EXPECT_EQ(std::make_pair(false, uint64_t(0)),
              db.put(Resource::style("http://x/more"), dataResponse(randomBytes(1024 * 1024, 9))));
    EXPECT_TRUE(db.get(Resource::style("http://x/r0")));
}

// Definitions damaged in the file (not JSON, a latitude off the globe, a
// zoom range upside down): each such region is left out of the list, and
// every good one still lists, in order.
TEST(OfflineDatabase, ADamagedRegionDefinitionHidesNoOther) {
    TempDir dir;
    const std::string path = dir.path() + "/regions.db";
    const OfflineTilePyramidRegionDefinition def("http://s/style.json", LatLngBounds::hull({ 10, 20 }, { 11, 21 }), 2,
                                                 8, 1);
    // In turn: text cut off inside the bounds array, a latitude of 95 where 90 is the highest, and
    // a smallest zoom of 9 above a largest of 8. The last two are well-formed JSON, so parsing
    // alone would let them through.
    const char* const damaged[] = {
        "{\"style_url\": \"http://s/style.json\", \"bounds\": [10.0",
        R"({"style_url":"x","bounds":[95.0,20.0,11.0,21.0],"min_zoom":2.0,"max_zoom":8.0,"pixel_ratio":1.0})",
        R"({"style_url":"x","bounds":[10.0,20.0,11.0,21.0],"min_zoom":9.0,"max_zoom":8.0,"pixel_ratio":1.0})",
    };
    std::vector<int64_t> good;
    {
        OfflineDatabase db(path, 52428800);
        good.push_back(db.createRegion(def, { 1 }).getID());
        for (const char* text : damaged) {
            // createRegion takes a definition object, not text, so the row is created with a good
            // definition and then overwritten through a second connection. The damaged rows lie
            // between the two good ones, so a list that stopped at the first bad row would miss
            // the last region.
            const int64_t id = db.createRegion(def, {}).getID();
            sqlite::Database raw(path, sqlite::ReadWrite);
            sqlite::Statement update(raw, "UPDATE regions SET definition = ?1 WHERE id = ?2");
            sqlite::Query q(update);
            q.bind(1, std::string(text));
            q.bind(2, id);
            q.run();
        }
        good.push_back(db.createRegion(def, { 2 }).getID());
    }
    // Opened anew, so the list comes from what is in the file.
    OfflineDatabase db(path, 52428800);
    const auto regions = db.listRegions();
    ASSERT_EQ(2u, regions.size());
    EXPECT_EQ(good[0], regions[0].getID());
    EXPECT_EQ(good[1], regions[1].getID());
    EXPECT_EQ(def, regions[1].getDefinition());
    EXPECT_EQ((std::vector<uint8_t>{ 2 }), regions[1].getMetadata());
}

TEST(OfflineDatabase, Regions) {
    OfflineDatabase db(":memory:", 52428800);
    const OfflineTilePyramidRegionDefinition def("mapsvc://styles/a/b", LatLngBounds::hull({ 10, 20 }, { 11, 21 }), 2,
                                                 8, 2);
    // Both regions have the same definition and still get rows of their own: a definition does not
    // identify a region, only its id does.
    OfflineRegion a = db.createRegion(def, { 1, 2, 3 });
    OfflineRegion b = db.createRegion(def, {});
    EXPECT_NE(a.getID(), b.getID());
    EXPECT_EQ((std::vector<uint8_t>{ 9 }), db.updateMetadata(a.getID(), { 9 }));
    auto regions = db.listRegions();
    ASSERT_EQ(2u, regions.size());
    EXPECT_EQ(def, regions[0].getDefinition());
    EXPECT_EQ((std::vector<uint8_t>{ 9 }), regions[0].getMetadata());
    EXPECT_TRUE(regions[1].getMetadata().empty());
    EXPECT_EQ(def, db.getRegionDefinition(b.getID()));
    try {
        // An unknown id ends in the same exception text as a definition that can't be read, so a
        // caller can't tell the two apart by the message.
        db.getRegionDefinition(12345);
        FAIL();
    } catch (const std::runtime_error& ex) {
        EXPECT_STREQ("Malformed offline region definition", ex.what());
    }

    // Map-service tiles count once however many regions use them.
    const Resource t1 = Resource::tile("mapsvc://tiles/a/{z}/{x}/{y}.pbf", 1, 1, 1, 3, Resource::TileScheme::XYZ);
    const Resource t2 = Resource::tile("mapsvc://tiles/a/{z}/{x}/{y}.pbf", 1, 2, 1, 3, Resource::TileScheme::XYZ);
    const Resource other = Resource::tile("http://t/{z}/{x}/{y}.pbf", 1, 2, 1, 3, Resource::TileScheme::XYZ);
    EXPECT_EQ(0u, db.getMapServiceTileCount());
    db.putRegionResource(a.getID(), t1, dataResponse("t1"));
    db.putRegionResource(b.getID(), t1, dataResponse("t1"));
    db.putRegionResource(a.getID(), t2, dataResponse("t2"));
    db.putRegionResource(a.getID(), other, dataResponse("o"));
    EXPECT_EQ(2u, db.getMapServiceTileCount());
    // Reaching the limit already counts as exceeding it: with 2 tiles, a limit of 2 is exceeded
    // and a limit of 3 is not.
    db.setMapServiceTileCountLimit(2);
    EXPECT_TRUE(db.mapServiceTileCountLimitExceeded());
    db.setMapServiceTileCountLimit(3);
    EXPECT_FALSE(db.mapServiceTileCountLimitExceeded());

    Response empty;
    empty.noContent = true;
    const Resource nothing = Resource::style("http://x/empty");
    // Stored with a plain put, outside any region; hasRegionResource has to answer false for it.
    db.put(nothing, empty);
    EXPECT_FALSE(db.hasRegionResource(a.getID(), nothing));

    db.putRegionResource(a.getID(), Resource::style("mapsvc://styles/a/b"), dataResponse("{}"));
    // The resource figures include the tiles: three tiles and a style make 4. The tile bodies
    // "t1", "t2" and "o" are 2 + 2 + 1 = 5 bytes, and the style's "{}" brings the total to 7. Only
    // what is linked to the first region counts.
    OfflineRegionStatus status = db.getRegionCompletedStatus(a.getID());
    EXPECT_EQ(4u, status.completedResourceCount);
    EXPECT_EQ(3u, status.completedTileCount);
    EXPECT_EQ(5u, status.completedTileSize);
    EXPECT_EQ(7u, status.completedResourceSize);

    // The region is moved in, so its id must not be read from a after this call. t1 is still used
    // by the second region and keeps counting; t2 has lost its only region and drops out of the
    // count.
    db.deleteRegion(std::move(a));
    EXPECT_EQ(1u, db.listRegions().size());
    EXPECT_EQ(1u, db.getMapServiceTileCount());
    // Unlike getRegionDefinition, asking for the status of an unknown region does not throw but
    // gives zero counts.
    EXPECT_EQ(0u, db.getRegionCompletedStatus(12345).completedResourceCount);
    // The entries stay, left to eviction.
    EXPECT_TRUE(db.get(t2));
}

} // namespace
} // namespace navgl
