#pragma once

// Emptying the tile cache of a weather source once its server description
// has a new update stamp. The fetch workers only report that the stamp
// changed; the purge itself runs on the GUI thread, in the owner's slot,
// after the result has arrived, because the map and its file source belong
// to the GUI thread and may already be gone when a network thread ends.
//
// The application installs the purger when its map exists (it deletes the
// tiles of the pair (database path, source id) through the map's file
// source); until then, and in tools without a map, there is nothing to purge.

#include "engine/base/export.hpp"

#include <QString>

#include <functional>

namespace qov::weather {

using TileCachePurger = std::function<void(const QString& databasePath, const QString& sourceId)>;

// GUI thread only.
QOV_EXPORT void setTileCachePurger(TileCachePurger purger);

// Runs the installed purger for the cache of a forecast type (0..5) or a lake
// temperature kind (0 raster, 1 vector); logs and swallows its failures.
QOV_EXPORT void deleteCachedWeatherTiles(int predictionType);
QOV_EXPORT void deleteCachedLakeTempTiles(int kind);

} // namespace qov::weather
