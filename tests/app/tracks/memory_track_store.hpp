/*
 * Implements the track entry and store interfaces in memory, so a test can run an import and then
 * inspect what it created, saved or deleted. Create calls go through one factory that appends to a
 * shared list; later save and delete calls get the entry back and write to its fields. Deleting
 * only sets a flag, so the full list still shows what was rolled back, while a filtered view gives
 * the survivors.
 */
#pragma once

// An in-memory store for the import tests: it records what an import asks of it.

#include "app/tracks/track_store.hpp"

#include <map>
#include <memory>
#include <vector>

namespace qov::importtest {

struct MemoryEntry final : TrackEntry {
    QString entryName;
    QString folder;
    int entryType = 0;
    std::vector<Track> segments;
    std::vector<int32_t> indices;
    PoiCollectionSharedPtr routePoints;
    PoiCollectionSharedPtr alongRoute;
    // Set by the save calls, not by creation or by appending a segment, so false means the entry
    // was never finished.
    bool indexed = false;
    bool deleted = false;

    QString name() const override { return entryName; }
    void setName(const QString& n) override { entryName = n; }
    QString path() const override { return folder; }
    int type() const override { return entryType; }
    void saveAlongRoute(const PoiCollectionSharedPtr& w) override { alongRoute = w; }
};

struct MemoryStore final : TrackStore {
    std::vector<std::shared_ptr<MemoryEntry>> entries;
    std::map<QString, QString> keyFolders; // key -> folder of an existing entry
    int keyType = 1;
    QString workFolder;

    std::shared_ptr<MemoryEntry> make(const QString& name, int type, const QString& folder = QString()) {
        auto e = std::make_shared<MemoryEntry>();
        e->entryName = name;
        e->entryType = type;
        // The number is the list size before the push, and deleting removes nothing from the list,
        // so generated folders differ: /store/0, then /store/1.
        e->folder = folder.isEmpty() ? QStringLiteral("/store/%1").arg(entries.size()) : folder;
        entries.push_back(e);
        return e;
    }
    // Unchecked downcast: the entry must be non-null and a MemoryEntry, as those from make() are.
    static MemoryEntry& of(const TrackEntrySharedPtr& e) { return static_cast<MemoryEntry&>(*e); }

    TrackEntrySharedPtr createWayPointCollectionEntry(const QString& name) override { return make(name, 2); }
    void saveWayPointCollection(const TrackEntrySharedPtr& e, const PoiCollectionSharedPtr& w) override {
        of(e).alongRoute = w;
        of(e).indexed = true;
    }
    void deleteEntry(const TrackEntrySharedPtr& e) override { of(e).deleted = true; }
    TrackEntrySharedPtr createRouteEntry(const QString& name) override { return make(name, 0); }
    void appendRouteSegment(const TrackEntrySharedPtr& e, const Track& t) override { of(e).segments.push_back(t); }
    void saveRouteFiles(const TrackEntrySharedPtr& e, const IntVector& indices, const PoiCollectionSharedPtr& rp,
                        const PoiCollectionSharedPtr& along, int) override {
        of(e).indices = indices.values;
        of(e).routePoints = rp;
        // A null collection keeps the along-route points stored earlier, whereas the route points
        // above are replaced even by null.
        if (along) of(e).alongRoute = along;
        of(e).indexed = true;
    }
    void deleteTrack(const TrackEntrySharedPtr& e) override { of(e).deleted = true; }
    void commitTempRoute(const TrackEntrySharedPtr& e, const IntVector& indices, const PoiCollectionSharedPtr& rp,
                         const PoiCollectionSharedPtr& along) override {
        saveRouteFiles(e, indices, rp, along, 0);
    }
    QString tempUploadFolder() const override { return workFolder; }
    TrackEntrySharedPtr createEntry(const QString& folder, const QString& name, int type, bool) override {
        return make(name, type, folder);
    }
    bool entryExistsForKey(const QString& key, int type, QString* folder) override {
        auto it = keyFolders.find(key);
        // A known key under another type is no match: with keyType 1, asking for type 0 returns
        // false and leaves the folder unwritten.
        if (it == keyFolders.end() || type != keyType) return false;
        *folder = it->second;
        return true;
    }

    // Keeps creation order and shares the entries, so a change made through the result reaches the
    // store.
    std::vector<std::shared_ptr<MemoryEntry>> live() const {
        std::vector<std::shared_ptr<MemoryEntry>> out;
        for (const auto& e : entries)
            if (!e->deleted) out.push_back(e);
        return out;
    }
};

} // namespace qov::importtest
