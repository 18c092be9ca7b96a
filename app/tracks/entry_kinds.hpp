#pragma once

// The two numberings of stored items. An entry type says what an entry is; a
// storage kind says which folder and index file of the store hold it. The
// numbers stay where an entry type or a storage kind crosses into
// TrackEntry::type, the store's interface or the account's sync lists:
// entryTypeCode / entryTypeFromCode and storageKindCode / storageKindFromCode
// are the only conversions, storageKindOf and entryTypeOf the only mapping
// between the two.

#include <optional>

namespace qov {

enum class EntryType { Route = 0, Track = 1, WayPointCollection = 2 };
enum class StorageKind { Routes = 0, WayPointCollections = 1, Tracks = 2 };

constexpr StorageKind kAllStorageKinds[] = {StorageKind::Routes, StorageKind::WayPointCollections,
                                            StorageKind::Tracks};

constexpr int entryTypeCode(EntryType type) { return static_cast<int>(type); }
// Nothing for a number that is no entry type.
constexpr std::optional<EntryType> entryTypeFromCode(int code) {
    return code >= 0 && code <= 2 ? std::optional<EntryType>(static_cast<EntryType>(code)) : std::nullopt;
}

constexpr int storageKindCode(StorageKind kind) { return static_cast<int>(kind); }
// Nothing for a number that is no storage kind.
constexpr std::optional<StorageKind> storageKindFromCode(int code) {
    return code >= 0 && code <= 2 ? std::optional<StorageKind>(static_cast<StorageKind>(code)) : std::nullopt;
}

// Routes, tracks and collections each have their own folder and index.
constexpr StorageKind storageKindOf(EntryType type) {
    switch (type) {
    case EntryType::Route: return StorageKind::Routes;
    case EntryType::Track: return StorageKind::Tracks;
    case EntryType::WayPointCollection: break;
    }
    return StorageKind::WayPointCollections;
}

constexpr EntryType entryTypeOf(StorageKind kind) {
    switch (kind) {
    case StorageKind::Routes: return EntryType::Route;
    case StorageKind::Tracks: return EntryType::Track;
    case StorageKind::WayPointCollections: break;
    }
    return EntryType::WayPointCollection;
}

} // namespace qov
