// The Settings dialog's buttons that the main window carries out.

#include "app/mainwin/window_services.hpp"

#include "app/netui/background_map_utils.hpp"
#include "app/nmeaui/gps_settings_item.hpp"
#include "app/mainwin/map_tile_stores.hpp"
#include "app/mainwin/window_start_up.hpp"
#include "app/stations/tide_db_download.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "app/magnetic/shared_magnetic_model.hpp"
#include "app/weather/wmm_download.hpp"
#include "app/core/app_options.hpp"

#include <QFile>

#include <functional>

namespace qov {

// Defined out of line so that the interface's vtable has one home, in this source file.
WindowServicesHost::~WindowServicesHost() = default;

namespace {

// Each helper of the Settings dialog is made once, on first use, as the
// dialog's child, and goes with it.
template <class Helper>
Helper* dialogHelper(OptionsDialog* dialog, const std::function<void(Helper*)>& connectNew) {
    // The lookup goes by type among direct children, so a dialog holds one helper of each type:
    // both delete actions below share a single TrackStoreOperationUtil, made by whichever runs
    // first.
    if (Helper* existing = dialog->findChild<Helper*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    auto* helper = new Helper(dialog);
    // Connected only on creation. Connecting on every press would deliver one result to the dialog
    // several times.
    connectNew(helper);
    return helper;
}

} // namespace

void WindowServices::restartMap() { window.restartMap(); }

void WindowServices::unitTextsChanged() { window.unitTextsChanged(); }

void WindowServices::addLatLonBar() { window.addLatLonBar(); }

void WindowServices::setZoomControlsVisiblity() { window.setZoomControlsVisiblity(); }

void WindowServices::openConnectionSetup(OptionsDialog* dialog, NmeaConnectionKind kind) {
    QWidget* parent = dialog ? static_cast<QWidget*>(dialog) : window.hostWidget();
    auto* setup = new nmea::GpsSettingsItem(parent, kind, nmea::FollowUpNone);
    setup->show();
}

void WindowServices::refreshMagneticModel(OptionsDialog* dialog, bool force) {
    QObject* owner = dialog ? static_cast<QObject*>(dialog) : window.hostWidget();
    // Unlike the dialog helpers, a new updater is made on each call. It belongs to the dialog when
    // there is one, so closing the dialog ends the updater and its connection.
    auto* updater = new weather::DownloadWmmCoeffsUtil(owner);
    // The callbacks hold the window's interface and not this object, so the window must outlive
    // the updater.
    WindowServicesHost* target = &window;
    updater->showError = [target](const QString& title, const QString& text) { target->report(title, text, true); };
    // A fetched model takes the place of the one in use (one past its
    // validity, say) at once; a refused one leaves it.
    QObject::connect(updater, &weather::DownloadWmmCoeffsUtil::wmmCoeffsRefreshed, updater,
                     [target](bool ok, bool fetched) {
                         // Both flags are needed: ok true with fetched false means there is no new
                         // file to read, so the model in use stays.
                         if (!ok || !fetched) return;
                         const AppOptions& options = AppOptions::instance();
                         // The paths are read when the download ends, not when it was asked for,
                         // so a path changed meanwhile is the one loaded.
                         const std::string error = weather::reloadSharedGeomagneticField(
                             QFile::encodeName(options.wmmCoefficientsPath()).toStdString(),
                             QFile::encodeName(options.geoidFilePath()).toStdString());
                         if (!error.empty())
                             target->report(QStringLiteral("Error fetching Geo Magnetic Model"),
                                            QString::fromStdString(error), true);
                     });
    // Started last, so that an error or result that comes at once already finds its handlers in
    // place.
    updater->execute(force);
}

void WindowServices::refreshTideDatabase(OptionsDialog* dialog, bool force) {
    QObject* owner = dialog ? static_cast<QObject*>(dialog) : window.hostWidget();
    auto* updater = new DownloadTideDbUtil(owner);
    WindowServicesHost* target = &window;
    // Only errors are handled here; no finish signal is connected, and nothing is reloaded by this
    // method.
    updater->showError = [target](const QString& title, const QString& text) { target->report(title, text, true); };
    updater->execute(force);
}

void WindowServices::deleteAllMaps(OptionsDialog* dialog) {
    // The window can't stand in here as it does above, since the result goes to a slot of the
    // dialog.
    if (!dialog) return;
    auto* jobs = dialogHelper<TrackStoreOperationUtil>(dialog, [dialog](TrackStoreOperationUtil* made) {
        QObject::connect(made, &TrackStoreOperationUtil::onOperationFinish, dialog, &OptionsDialog::onOperationFinish);
    });
    // The tile stores are asked for at each press and not kept in the connection, so a reused
    // helper gets the start-up's present ones.
    jobs->deleteAllMaps(window.hostWidget(), window.startUp().mapTileStores());
}

void WindowServices::deleteWindPredictions(OptionsDialog* dialog) {
    if (!dialog) return;
    auto* jobs = dialogHelper<TrackStoreOperationUtil>(dialog, [dialog](TrackStoreOperationUtil* made) {
        QObject::connect(made, &TrackStoreOperationUtil::onOperationFinish, dialog, &OptionsDialog::onOperationFinish);
    });
    jobs->deleteWindPredictions(window.startUp().mapTileStores());
}

void WindowServices::refreshBaseMapSources(OptionsDialog* dialog) {
    if (!dialog) return;
    auto* refresher = dialogHelper<BaseMapFromNetworkUtil>(dialog, [dialog](BaseMapFromNetworkUtil* made) {
        QObject::connect(made, &BaseMapFromNetworkUtil::basemapSourcesRefreshed, dialog,
                         &OptionsDialog::basemapSourcesRefreshed);
    });
    refresher->refreshSources();
}

void WindowServices::verifyNetworkBaseMap(OptionsDialog* dialog, const QString& url, const QString& id) {
    if (!dialog) return;
    auto* verifier = dialogHelper<VerifyNetworkMapUtil>(dialog, [dialog](VerifyNetworkMapUtil* made) {
        QObject::connect(made, &VerifyNetworkMapUtil::tilejsonFromNetworkVerified, dialog,
                         &OptionsDialog::tilejsonFromNetworkVerified);
    });
    // The address and id travel with the call, so one verifier serves whichever source is checked
    // next.
    verifier->verifySource(url, id);
}

} // namespace qov
