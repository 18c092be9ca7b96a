// The main window's side of the work that needs its map or its dialogs: the
// map's tile stores for the chart downloads, the store jobs and the weather
// caches, and the Settings dialog's deletions and background map sources.

#include "app/shell/mainwin/map_view_layout.hpp"

#include "app/core/qov_exception.hpp"
#include "app/net/ui/background_map_utils.hpp"
#include "app/shell/mainwin/map_tile_stores.hpp"
#include "app/tracks/track_store_operation_util.hpp"
#include "app/weather/tile_cache_purge.hpp"
#include "qtapi/qnav_map.hpp"

#include <exception>
#include <iostream>
#include <memory>

namespace qov {

namespace {

// Each helper of the Settings dialog is made once, on first use, as the
// dialog's child, and goes with it.
template <class Helper>
Helper* dialogHelper(OptionsDialog* dialog, const std::function<void(Helper*)>& connectNew) {
    if (Helper* existing = dialog->findChild<Helper*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    auto* helper = new Helper(dialog);
    connectNew(helper);
    return helper;
}

} // namespace

void MapViewLayout::installMapServices() {
    QNavMap* map = mapWindow ? mapWindow->map : nullptr;
    if (!map) return;
    if (!tileStores) tileStores = std::make_shared<MapTileStores>();
    tileStores->attach(map);
    std::weak_ptr<MapTileStores> stores = tileStores;
    weather::setTileCachePurger([stores](const QString& databasePath, const QString& sourceId) {
        std::shared_ptr<MapTileStores> target = stores.lock();
        if (!target) return;
        auto list = std::make_shared<TileDatabaseDeleter::TileStoreList>();
        list->emplace_back(databasePath.toUtf8().toStdString(), sourceId.toUtf8().toStdString());
        bool ok = false;
        std::string error;
        target->deleteTilesSync(list, ok, error);
        if (!ok) throw QovException(QString::fromUtf8(error.c_str()));
    });
}

void MapViewLayout::releaseMapServices() {
    if (!tileStores) return;
    tileStores->detach();
    if (getMapViewLayoutInstance() == this) weather::setTileCachePurger({});
}

void MapViewLayout::deleteAllMaps(OptionsDialog* dialog) {
    if (!dialog) return;
    auto* jobs = dialogHelper<TrackStoreOperationUtil>(dialog, [dialog](TrackStoreOperationUtil* made) {
        connect(made, &TrackStoreOperationUtil::onOperationFinish, dialog, &OptionsDialog::onOperationFinish);
    });
    jobs->deleteAllMaps(this, tileStores.get());
}

void MapViewLayout::deleteWindPredictions(OptionsDialog* dialog) {
    if (!dialog) return;
    auto* jobs = dialogHelper<TrackStoreOperationUtil>(dialog, [dialog](TrackStoreOperationUtil* made) {
        connect(made, &TrackStoreOperationUtil::onOperationFinish, dialog, &OptionsDialog::onOperationFinish);
    });
    jobs->deleteWindPredictions(tileStores.get());
}

void MapViewLayout::refreshBaseMapSources(OptionsDialog* dialog) {
    if (!dialog) return;
    auto* refresher = dialogHelper<BaseMapFromNetworkUtil>(dialog, [dialog](BaseMapFromNetworkUtil* made) {
        connect(made, &BaseMapFromNetworkUtil::basemapSourcesRefreshed, dialog, &OptionsDialog::basemapSourcesRefreshed);
    });
    refresher->refreshSources();
}

void MapViewLayout::verifyNetworkBaseMap(OptionsDialog* dialog, const QString& url, const QString& id) {
    if (!dialog) return;
    auto* verifier = dialogHelper<VerifyNetworkMapUtil>(dialog, [dialog](VerifyNetworkMapUtil* made) {
        connect(made, &VerifyNetworkMapUtil::tilejsonFromNetworkVerified, dialog,
                &OptionsDialog::tilejsonFromNetworkVerified);
    });
    verifier->verifySource(url, id);
}

} // namespace qov
