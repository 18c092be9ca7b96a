#pragma once

// A tile's buckets by layer id (and by the id's key) in flat tables. A frame asks every tile
// for the bucket of every layer: a lookup here reads one slot and one entry
// that lie with the tile's other slots and entries, instead of following a
// hash map's chain through nodes spread over the heap.

#include "engine/base/export.hpp"
#include "engine/tiles/tile_render_types.hpp"
#include "engine/util/layer_key.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace navgl {

class QOV_EXPORT BucketIndex {
public:
    // Replaces the index with the buckets of `map` (layer id to an owning
    // pointer); the map keeps owning them and has to outlive the index, or
    // the index has to be assigned again.
    template <class Map>
    void assign(const Map& map) {
        entries.clear();
        entries.reserve(map.size());
        for (const auto& item : map) add(item.first, item.second.get());
        build();
    }
    void clear();

    // The bucket of a layer id, or null.
    Bucket* find(const std::string& layerID) const;
    // The bucket of the layer id whose key is `key`, or null: one slot read.
    Bucket* find(LayerKey key) const {
        if (keyTable.empty()) return nullptr;
        const std::size_t mask = keyTable.size() - 1;
        for (std::size_t i = keySlotOf(key, mask);; i = (i + 1) & mask) {
            const KeySlot& slot = keyTable[i];
            if (slot.key == key) return slot.bucket;
            if (slot.key == noLayerKey) return nullptr;
        }
    }
    std::size_t size() const { return entries.size(); }

private:
    struct Entry {
        std::size_t hash;
        Bucket* bucket;
        std::string id;
    };
    // Open addressing: `entry` is one past the entry's index, 0 an empty slot;
    // `tag` holds the high half of the id's hash.
    struct Slot {
        uint32_t tag;
        uint32_t entry;
    };
    // The same by key, with the bucket in the slot; key 0 marks an empty one.
    struct KeySlot {
        LayerKey key;
        Bucket* bucket;
    };
    static std::size_t keySlotOf(LayerKey key, std::size_t mask) {
        return std::size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    void add(const std::string& id, Bucket* bucket);
    void build();

    std::vector<Entry> entries;
    std::vector<Slot> table;       // a power of two, at most half full
    std::vector<KeySlot> keyTable; // as large as `table`
};

} // namespace navgl
