#pragma once

// The tile stores of the main window's map as the chart downloads, the store
// jobs and the weather overlays reach them: downloaded SQLite chart parts are
// copied into the chart stores, and whole stores (the downloaded charts, a
// weather source's tile cache) are deleted, all through the map's file
// source, which does the work on its own thread.
//
// A store whose file does not exist counts as deleted already. The window
// attaches its map once it exists and detaches it before the map
// goes; a call while no map is attached fails with a message. Any thread.

#include "app/net/map_downloader.hpp"
#include "app/trackmanager/track_store_operation.hpp"
#include "engine/base/export.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QNavMap;

namespace qov {

class QOV_EXPORT MapTileStores final : public TileDatabaseDeleter {
public:
    void attach(QNavMap* map);
    void detach();

    // TileDatabaseDeleter: the downloaded-chart index is emptied and its
    // two chart stores are returned.
    TileStoreList removeAllCharts() override;
    void deleteTiles(std::shared_ptr<TileStoreList> list, std::function<void(bool ok, std::string error)> done) override;
    void deleteTilesSync(std::shared_ptr<TileStoreList> list, bool& ok, std::string& error) override;

    // Runs `whileClosed` on the map's file-source thread once the map has
    // closed the stores of the list, before it reads a tile again: their
    // files may be moved there (a damaged store kept aside), and the map
    // opens whatever is at the path at its next tile. False (and nothing
    // runs) when no map is attached: then no map holds them open.
    bool whileStoresClosed(std::shared_ptr<TileStoreList> list, std::function<void()> whileClosed);

    static const char* noMapText() { return "The chart view is not running. "; }

private:
    std::mutex mutex;
    QNavMap* map = nullptr;
};

} // namespace qov
