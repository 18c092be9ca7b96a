/*
 * Builds and searches two open-addressing tables over one list of entries, one by id hash and one
 * by layer key. Entries are added first and build() then makes both tables, so an entry added
 * later is not found until the next build().
 */
#include "engine/tiles/bucket_index.hpp"

#include <functional>

namespace navgl {

namespace {

std::size_t hashOf(const std::string& id) {
    return std::hash<std::string>{}(id);
}

// The slot position comes from the hash's low bits, so the tag takes the high ones and can tell
// apart ids that share a position.
uint32_t tagOf(std::size_t hash) {
    return uint32_t(uint64_t(hash) >> 32);
}

} // namespace

void BucketIndex::clear() {
    entries.clear();
    table.clear();
    keyTable.clear();
}

void BucketIndex::add(const std::string& id, Bucket* bucket) {
    entries.push_back({hashOf(id), bucket, id});
}

void BucketIndex::build() {
    table.clear();
    keyTable.clear();
    if (entries.empty()) return;
    // Five entries give 16 slots. At least half stay empty, so a probe meets an empty slot and
    // ends.
    std::size_t capacity = 8;
    while (capacity < 2 * entries.size()) capacity *= 2;
    table.assign(capacity, Slot{0, 0});
    const std::size_t mask = capacity - 1;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        std::size_t i = entries[e].hash & mask;
        while (table[i].entry != 0) i = (i + 1) & mask;
        table[i] = Slot{tagOf(entries[e].hash), uint32_t(e + 1)};
    }
    keyTable.assign(capacity, KeySlot{noLayerKey, nullptr});
    for (const Entry& entry : entries) {
        const LayerKey key = layerKeyOf(entry.id);
        std::size_t i = keySlotOf(key, mask);
        while (keyTable[i].key != noLayerKey && keyTable[i].key != key) i = (i + 1) & mask;
        // When two ids share a key, the first entry added keeps the slot.
        if (keyTable[i].key == noLayerKey) keyTable[i] = KeySlot{key, entry.bucket};
    }
}

Bucket* BucketIndex::find(const std::string& layerID) const {
    if (table.empty()) return nullptr;
    const std::size_t hash = hashOf(layerID);
    const uint32_t tag = tagOf(hash);
    const std::size_t mask = table.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = table[i];
        if (slot.entry == 0) return nullptr;
        if (slot.tag != tag) continue;
        const Entry& entry = entries[slot.entry - 1];
        if (entry.hash == hash && entry.id == layerID) return entry.bucket;
    }
}

} // namespace navgl
