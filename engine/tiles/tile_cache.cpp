/*
 * Holds tiles in a map for lookup and their ids in a list for age, oldest at the front. An id in
 * one is in the other exactly once, so add(), take() and clear() change both together. Dropping a
 * tile goes through take() too, and the tile dies with the returned pointer.
 */
#include "engine/tiles/tile_cache.hpp"

#include "engine/tiles/tile.hpp"

#include <algorithm>

namespace navgl {

TileCache::TileCache() = default;
TileCache::~TileCache() = default;

void TileCache::setSize(uint64_t count) {
    if (!enabled) {
        capacity = 0;
        return;
    }
    capacity = count;
    while (orderedKeys.size() > capacity) {
        dropOldest();
    }
}

void TileCache::dropOldest() {
    // Must be a copy: take() erases the list node, which would leave a reference to it dangling.
    const OverscaledTileID key = orderedKeys.front();
    std::unique_ptr<Tile> dropped = take(key);
}

void TileCache::add(const OverscaledTileID& id, std::unique_ptr<Tile> tile) {
    if (!enabled || !tile || !tile->isRenderable() || capacity == 0) {
        return;
    }
    // A second tile under a cached id replaces the first (the pyramid never
    // does this; the key list keeps each id once).
    take(id);
    tiles.emplace(id, std::move(tile));
    orderedKeys.push_back(id);
    // setSize() has already trimmed to the capacity, so one addition exceeds it by one at most.
    if (orderedKeys.size() > capacity) {
        dropOldest();
    }
}

std::unique_ptr<Tile> TileCache::take(const OverscaledTileID& id) {
    auto it = tiles.find(id);
    if (it == tiles.end()) {
        return nullptr;
    }
    std::unique_ptr<Tile> tile = std::move(it->second);
    tiles.erase(it);
    orderedKeys.erase(std::find(orderedKeys.begin(), orderedKeys.end(), id));
    return tile;
}

bool TileCache::has(const OverscaledTileID& id) const {
    return tiles.count(id) != 0;
}

void TileCache::clear() {
    orderedKeys.clear();
    tiles.clear();
}

} // namespace navgl
