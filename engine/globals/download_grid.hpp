#pragma once

// Download grid (quads the user downloaded or selected) and the downloaded
// chart datasets, named after the zoom-7 tile they cover ("7_24_49").
//
// Thread safety
// - The grid zoom is an atomic.
// - The live downloaded-quad set, the selected-quad set and the dataset set
//   are immutable snapshots (std::shared_ptr<const T>) replaced with an atomic
//   pointer swap; a change builds a new set and publishes it, so a tile worker
//   that reads a set never sees it half changed. getSelectedQuads hands out
//   the snapshot itself.
// - The pending downloaded-quad set is private to the writers. Writers are
//   meant for the GUI thread and are serialised among themselves.

#include "engine/base/export.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace navgl {

// Quad key -> flag (always 1; membership is what counts).
using QuadSet = std::unordered_map<std::string, uint8_t>;
using DownloadedDsnSet = std::set<std::string>;

// Default 9.
QOV_EXPORT void setDownloadGridZoom(int32_t zoom);

// Grid cells along one side of a tile at zoom z: 1 when z is above the grid
// zoom, else 2^(grid zoom - z), capped at 8192 (a difference of 13 or more
// gives 8192).
QOV_EXPORT int32_t gridCellsPerTileSide(int32_t z);
// Index of the cell holding tile-local (x, y) (0 to 8191), numbered column by
// column: n * (x / (8192 / n)) + y / (8192 / n). n is taken within 1..8192.
QOV_EXPORT int32_t gridCellIndexInTile(int32_t cellsPerSide, int32_t x, int32_t y);

QOV_EXPORT void addToTmpDownloadedQuads(const std::string& quadKey);
// The pending set becomes the live one (no pending set: no quad is downloaded).
QOV_EXPORT void commitTmpDownloadedQuads();
QOV_EXPORT bool isQuadDownloaded(const std::string& quadKey);

QOV_EXPORT void selectQuad(const std::string& quadKey);
// True when the key was selected.
QOV_EXPORT bool deselectQuad(const std::string& quadKey);
QOV_EXPORT bool isQuadSelected(const std::string& quadKey);
QOV_EXPORT void clearSelectedQuads();
// Snapshot of the selected set; null when no quad was ever selected.
QOV_EXPORT std::shared_ptr<const QuadSet> getSelectedQuads();

QOV_EXPORT void addDownloadedDsn(const std::string& name);
QOV_EXPORT void clearDownloadedDsns();
// Publishes exactly `names` in one step, so a tile worker never sees a half
// filled set. Without a set and without names there stays no set.
QOV_EXPORT void replaceDownloadedDsns(const std::vector<std::string>& names);
// Whether the dataset of the zoom-7 tile containing (z, x, y) is downloaded
// (below zoom 7: the top-left zoom-7 tile inside it).
QOV_EXPORT bool isDsnDownloadedForTile(uint8_t z, uint32_t x, uint32_t y);

} // namespace navgl
