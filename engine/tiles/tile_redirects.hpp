#pragma once

// Bounded records of the tiles a source was told to take from another tile
// (redirects) and of the tiles it was told do not exist (missing).
//
// Keys are the canonical tile texts ("7/64/42"): a record holds for every
// world copy and overscaled use of the tile. A missing key with the suffix
// ":D" names a zoom-7 chart cell without any tile; it hides the tiles of
// zoom 7 and above inside the cell and the tiles of zoom 0 to 6 whose
// north-west corner lies in it.
//
// Both hold at most 1024 entries: adding to a full record first drops its
// oldest quarter (so the 1025th entry leaves 769).

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace navgl {

namespace tile_records_detail {

// Keys in order of insertion with a hash index, dropping the oldest quarter
// when full.
template <class Value>
class OrderedRecord {
public:
    explicit OrderedRecord(std::size_t capacity_) : capacity(capacity_) {}

    // Evicts first; then stores `value` under `key` (an existing key keeps
    // its place and gets the new value) and tells whether the key was new.
    bool put(const std::string& key, const Value& value) {
        evict();
        auto it = index.find(key);
        if (it != index.end()) {
            it->second->second = value;
            return false;
        }
        order.emplace_back(key, value);
        index.emplace(order.back().first, std::prev(order.end()));
        return true;
    }

    const Value* find(const std::string& key) const {
        auto it = index.find(key);
        return it == index.end() ? nullptr : &it->second->second;
    }

    std::size_t size() const { return order.size(); }
    void clear() {
        index.clear();
        order.clear();
    }

    const std::size_t capacity;

private:
    void evict() {
        const std::size_t n = order.size();
        if (n >= capacity && n / 4 >= 1) {
            for (std::size_t i = 0; i < n / 4; ++i) {
                index.erase(order.front().first);
                order.pop_front();
            }
        }
    }

    using Entries = std::list<std::pair<std::string, Value>>;
    Entries order;
    std::unordered_map<std::string, typename Entries::iterator> index;
};

struct Present {};

} // namespace tile_records_detail

class QOV_EXPORT RedirectedTiles {
public:
    static constexpr std::size_t Capacity = 1024;

    // From now on `to` is used in place of `from`.
    void add(const CanonicalTileID& from, const CanonicalTileID& to);
    // The target stored for exactly this tile (no ancestor is consulted).
    std::optional<CanonicalTileID> find(const CanonicalTileID& id) const;
    std::size_t size() const { return entries.size(); }
    void clear() { entries.clear(); }

private:
    tile_records_detail::OrderedRecord<CanonicalTileID> entries{Capacity};
};

class QOV_EXPORT MissingTiles {
public:
    static constexpr std::size_t Capacity = 1024;

    // With mark, the key names the zoom-7 cell `id` (any other zoom is
    // stored but never matches).
    void add(const CanonicalTileID& id, bool mark);
    // The plain key of id, else the marked key of its zoom-7 cell.
    bool contains(const CanonicalTileID& id) const;
    std::size_t size() const { return entries.size(); }
    void clear() { entries.clear(); }

    // The zoom-7 cell of a tile: its ancestor at zoom 7, or for a tile
    // above zoom 7 the zoom-7 tile at its north-west corner.
    static CanonicalTileID cellOf(const CanonicalTileID& id);

private:
    tile_records_detail::OrderedRecord<tile_records_detail::Present> entries{Capacity};
};

} // namespace navgl
