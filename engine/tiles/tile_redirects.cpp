/*
 * Stores and looks up redirects and missing tiles under text keys; each lookup returns early on an
 * empty record, before it builds any key string.
 */
#include "engine/tiles/tile_redirects.hpp"

namespace navgl {

namespace {
const char* const MarkSuffix = ":D";
} // namespace

void RedirectedTiles::add(const CanonicalTileID& from, const CanonicalTileID& to) {
    entries.put(toString(from), to);
}

std::optional<CanonicalTileID> RedirectedTiles::find(const CanonicalTileID& id) const {
    if (entries.size() == 0) {
        return std::nullopt;
    }
    if (const CanonicalTileID* target = entries.find(toString(id))) {
        return *target;
    }
    return std::nullopt;
}

void MissingTiles::add(const CanonicalTileID& id, bool mark) {
    entries.put(mark ? toString(id) + MarkSuffix : toString(id), {});
}

// Shifting by the zoom difference halves or doubles both coordinates per level: 9/300/200 gives
// 7/75/50, and 5/3/4 gives 7/12/16.
CanonicalTileID MissingTiles::cellOf(const CanonicalTileID& id) {
    if (id.z >= 7) {
        return CanonicalTileID(7, id.x >> (id.z - 7), id.y >> (id.z - 7));
    }
    return CanonicalTileID(7, id.x << (7 - id.z), id.y << (7 - id.z));
}

bool MissingTiles::contains(const CanonicalTileID& id) const {
    if (entries.size() == 0) {
        return false;
    }
    if (entries.find(toString(id))) {
        return true;
    }
    return entries.find(toString(cellOf(id)) + MarkSuffix) != nullptr;
}

} // namespace navgl
