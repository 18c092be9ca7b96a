// libFuzzer target over what the offline database keeps of a region: its
// definition (the JSON text of the style, bounds, zooms and pixel ratio) and
// its metadata, read back from the database file, which another version, a
// damaged disk or another program may have written. A sound database with
// one region is made once; for each input its two cells are overwritten
// with what the input gives (the schema and SQL are fixed here) and the
// database opened as the file source opens it.
//
// Input: byte 0 picks how each cell is stored (its remainder by 5 for the
// definition, the quotient's for the metadata: 0 text, 1 blob, 2 integer,
// 3 real, 4 null); the rest is the definition's bytes, then, after the
// first NUL byte, the metadata's.
//
// Besides the sanitizers it checks: a region is listed, or left out of the
// list with its own lookup refusing it with a message (no other failure
// leaves the database); a definition read writes
// a text that reads back to the same definition; the single lookup agrees
// with the list; metadata stored as bytes (or as UTF-8 text) reads back as
// those bytes, and new metadata written reads back the same; the tiles a
// region covers are as many as its tile count says, each once (looked at
// where that is small).

#include "engine/storage/offline.hpp"
#include "engine/storage/offline_database.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/scratch.hpp"
#include "tools/fuzz/sqlite_cells.hpp"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QFile>

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using qovfuzz::fault;
using qovfuzz::scratch;

std::string pathOf(const char* name) { return QFile::encodeName(scratch().filePath(QString::fromLatin1(name))).toStdString(); }

navgl::Timestamp fixedNow() { return navgl::Timestamp(navgl::Seconds(1709640000)); }

const std::string& templateDatabase() {
    static const std::string path = [] {
        const std::string p = pathOf("template.db");
        navgl::OfflineDatabase db(p, 1 << 20, fixedNow);
        const navgl::OfflineTilePyramidRegionDefinition sound(
            "asset://styles/nautical-v6.json",
            navgl::LatLngBounds::hull(navgl::LatLng(47.5, -122.5), navgl::LatLng(47.7, -122.3)), 8, 12, 1.0f);
        (void)db.createRegion(sound, {'r', 'e', 'g'});
        return p;
    }();
    return path;
}

std::string prepareWorkDatabase(int definitionKind, const std::string& definition, int metadataKind,
                                const std::string& metadata) {
    const std::string work = pathOf("work.db");
    QFile::remove(QString::fromStdString(work));
    if (!QFile::copy(QString::fromStdString(templateDatabase()), QString::fromStdString(work))) fault("cannot copy");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(work.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fault("cannot open");
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE regions SET definition = ?1, description = ?2", -1, &statement, nullptr) !=
        SQLITE_OK) {
        fault("cannot prepare", sqlite3_errmsg(db));
    }
    qovfuzz::bindCell(statement, 1, definitionKind, definition);
    qovfuzz::bindCell(statement, 2, metadataKind, metadata);
    // The schema refuses some cells (a definition that is null): no such
    // database can be on disk.
    const bool stored = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return stored ? work : std::string();
}

void checkTiles(const navgl::OfflineTilePyramidRegionDefinition& d) {
    struct Source {
        uint8_t type;
        uint16_t tileSize;
    };
    for (const Source s : {Source{navgl::offline_source_type::Vector, 512}, Source{navgl::offline_source_type::Raster, 256}}) {
        const uint32_t count = d.tileCount(s.type, s.tileSize, 0, 22);
        if (count > 4096) continue;
        const auto cover = d.tileCover(s.type, s.tileSize, 0, 22);
        if (cover.size() != count) {
            fault("the tile cover and the tile count differ:",
                  navgl::encodeOfflineRegionDefinition(d) + " " + std::to_string(cover.size()) + " against " +
                      std::to_string(count));
        }
        std::set<std::tuple<int, uint32_t, uint32_t>> seen;
        for (const auto& t : cover) {
            if (t.z > 32 || (t.z < 32 && (t.x >= (uint64_t(1) << t.z) || t.y >= (uint64_t(1) << t.z)))) {
                fault("a tile outside the grid:", navgl::encodeOfflineRegionDefinition(d));
            }
            if (!seen.insert({t.z, t.x, t.y}).second) fault("a tile covered twice:", navgl::encodeOfflineRegionDefinition(d));
        }
    }
}

void checkRegion(navgl::OfflineDatabase& db, const navgl::OfflineRegion& region, int metadataKind,
                 const std::string& metadata) {
    const auto& d = region.getDefinition();
    const std::string text = navgl::encodeOfflineRegionDefinition(d);
    navgl::OfflineTilePyramidRegionDefinition again = [&] {
        try {
            return navgl::decodeOfflineRegionDefinition(text);
        } catch (const std::exception& e) {
            fault("a written definition does not read:", text + " " + e.what());
        }
    }();
    if (!(again == d) || navgl::encodeOfflineRegionDefinition(again) != text) {
        fault("a written definition reads differently:", text);
    }
    if (!(db.getRegionDefinition(region.getID()) == d)) fault("the lookup differs from the list:", text);
    // Text cells come through the database driver as Unicode text: bytes
    // that are no UTF-8 cannot keep their value there.
    const QByteArray raw = QByteArray::fromStdString(metadata);
    const bool keepsBytes = metadataKind == 1 || (metadataKind == 0 && QString::fromUtf8(raw).toUtf8() == raw);
    if (keepsBytes && region.getMetadata() != std::vector<uint8_t>(metadata.begin(), metadata.end())) {
        fault("the metadata read differs from what is stored");
    }
    (void)db.getRegionCompletedStatus(region.getID());
    std::vector<uint8_t> fresh(metadata.rbegin(), metadata.rend());
    fresh.push_back(0);
    db.updateMetadata(region.getID(), fresh);
    const auto listed = db.listRegions();
    if (listed.size() != 1 || listed.front().getMetadata() != fresh) fault("new metadata reads differently");
    checkTiles(d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int definitionKind = data[0] % 5;
    const int metadataKind = (data[0] / 5) % 5;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t cut = rest.find('\0');
    const std::string definition = rest.substr(0, cut);
    const std::string metadata = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
    const std::string path = prepareWorkDatabase(definitionKind, definition, metadataKind, metadata);
    if (path.empty()) return 0;

    navgl::OfflineDatabase db(path, 1 << 20, fixedNow);
    std::vector<navgl::OfflineRegion> regions;
    try {
        regions = db.listRegions();
    } catch (const std::exception& e) {
        if (std::strlen(e.what()) == 0) fault("a region was refused without a message");
        return 0;
    }
    if (regions.empty()) {
        // A definition that cannot be read leaves its region out of the
        // list, and its own lookup refuses it with a message.
        try {
            (void)db.getRegionDefinition(1);
        } catch (const std::exception& e) {
            if (std::strlen(e.what()) == 0) fault("a region was refused without a message");
            return 0;
        }
        fault("a region whose definition reads is left out of the list");
    }
    if (regions.size() != 1) fault("the region is not listed once");
    checkRegion(db, regions.front(), metadataKind, metadata);
    return 0;
}
