#pragma once

// Renderable tiles that have just gone out of use, kept so that panning or
// zooming back shows them at once. Oldest out first; capacity 0 (the start,
// or a disabled cache) keeps nothing.

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"

#include <cstdint>
#include <list>
#include <map>
#include <memory>

namespace navgl {

class Tile;

class QOV_EXPORT TileCache {
public:
    TileCache();
    ~TileCache();
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    // Drops the oldest tiles beyond the new capacity. A disabled cache
    // keeps capacity 0 and destroys nothing here.
    void setSize(uint64_t count);
    uint64_t getSize() const { return capacity; }
    // Takes the tile; destroys it instead when the cache is disabled, the
    // tile is not renderable or the capacity is 0.
    void add(const OverscaledTileID& id, std::unique_ptr<Tile> tile);
    std::unique_ptr<Tile> take(const OverscaledTileID& id);
    bool has(const OverscaledTileID& id) const;
    void clear();

    void setEnabled(bool enabled_) { enabled = enabled_; }
    bool isEnabled() const { return enabled; }
    std::size_t count() const { return tiles.size(); }

private:
    void dropOldest();

    std::map<OverscaledTileID, std::unique_ptr<Tile>> tiles;
    std::list<OverscaledTileID> orderedKeys;
    uint64_t capacity = 0;
    bool enabled = true;
};

} // namespace navgl
