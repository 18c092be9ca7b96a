/*
 * Passes store deletions and closings to the attached map, holding one mutex from the null check
 * until the map's call returns, so that detaching cannot slip in between. Deletions first drop the
 * stores whose file is absent. Emptying the chart index needs neither the map nor the lock.
 */
#include "app/mainwin/map_tile_stores.hpp"

#include "app/net/map_index.hpp"
#include "qtapi/qnav_map.hpp"

#include <QFileInfo>
#include <QString>

namespace qov {

namespace {

// A store that was never made holds no tiles: there is nothing to delete.
std::shared_ptr<TileDatabaseDeleter::TileStoreList> existingStores(
    const std::shared_ptr<TileDatabaseDeleter::TileStoreList>& list) {
    // A new list leaves the caller's untouched; a null list gives an empty one, not null.
    auto present = std::make_shared<TileDatabaseDeleter::TileStoreList>();
    if (!list) return present;
    for (const auto& store : *list)
        if (QFileInfo::exists(QString::fromUtf8(store.first.c_str()))) present->push_back(store);
    return present;
}

} // namespace

void MapTileStores::attach(QNavMap* target) {
    std::lock_guard<std::mutex> lock(mutex);
    map = target;
}

void MapTileStores::detach() {
    // Waits for a call in progress on another thread.
    std::lock_guard<std::mutex> lock(mutex);
    map = nullptr;
}

TileDatabaseDeleter::TileStoreList MapTileStores::removeAllCharts() {
    std::shared_ptr<MapIndex::StoreList> stores = MapIndex::instance()->clearAll();
    return stores ? *stores : TileStoreList();
}

void MapTileStores::deleteTiles(std::shared_ptr<TileStoreList> list, std::function<void(bool, std::string)> done) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!map) {
        // Unlocked before the callback: the mutex is not recursive, so a callback that attaches,
        // detaches or deletes again would deadlock.
        lock.unlock();
        if (done) done(false, noMapText());
        return;
    }
    map->deleteTilesInQovMbTilesCache(existingStores(list), std::move(done));
}

void MapTileStores::deleteTilesSync(std::shared_ptr<TileStoreList> list, bool& ok, std::string& error) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!map) {
        ok = false;
        error = noMapText();
        return;
    }
    // Until the map's call sets them, the outcome reads as a failure without text.
    ok = false;
    error.clear();
    map->deleteTilesInQovMbTilesCacheSync(existingStores(list), ok, error);
}

bool MapTileStores::whileStoresClosed(std::shared_ptr<TileStoreList> list, std::function<void()> whileClosed) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!map) return false;
    // The list goes on unfiltered, unlike in the deletions.
    map->releaseTileStores(std::move(list), std::move(whileClosed));
    return true;
}

} // namespace qov
