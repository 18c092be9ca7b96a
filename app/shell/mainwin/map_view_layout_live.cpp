// The chart store that downloaded charts go into, through the window's map.

#include "app/core/guarded_call.hpp"
#include "app/net/map_downloader.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"
#include "engine/storage/qov_sqlite_part.hpp"
#include "qtapi/qnav_map.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <exception>
#include <iostream>

namespace qov {

namespace {

// Downloaded chart databases go into the tile stores through the window's
// map (whichever the window has at the time: the settings may rebuild it),
// whose file source copies them on its own thread and answers there.
class MapChartStore final : public ChartStoreInstaller {
public:
    explicit MapChartStore(MapViewLayout* window) : window(window) {}
    void copyQovSqliteParts(std::shared_ptr<navglh::QovSqlitePartList> parts, Callback callback) override {
        QPointer<MapViewLayout> target = window;
        auto run = [target, parts, callback] {
            QNavMap* map = target && target->mapWidget() ? target->mapWidget()->map : nullptr;
            if (!map) {
                callback(false, "The chart view is closed. ");
                return;
            }
            auto held = parts;
            map->copyQovSqliteParts(&held, callback);
        };
        // The download worker calls from its own thread; the map lives on
        // the GUI thread. Queued on the application, so a window gone
        // meanwhile still gets an answer.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            run();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), run, Qt::QueuedConnection);
    }

private:
    QPointer<MapViewLayout> window;
};

} // namespace

void MapViewLayout::installChartStore() {
    if (chartStore) return;
    chartStore = std::make_shared<MapChartStore>(this);
    setChartStoreInstaller(chartStore);
}

void MapViewLayout::releaseLiveViews() {
    // The window goes now: nothing is left for a later deletion to reach.
    if (chartStore && chartStoreInstaller() == chartStore) setChartStoreInstaller(nullptr);
    chartStore.reset();
    liveModes().releaseLiveViews();
}

} // namespace qov
