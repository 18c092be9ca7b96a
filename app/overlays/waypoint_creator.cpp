/*
 * Turns a map pixel, typed values or one GPS fix into a stored waypoint, or hands the fix to a
 * callback. The entry dialogs answer through onPoiInfoEntered, which starts the save job, and
 * onOperationFinish then puts the saved collection on the map. A GPS request first goes through
 * startLocationSearch and currentLocationIsAvailable. The creation mode set at the start is shared
 * state that decides the selection at the end.
 */
#include "app/overlays/waypoint_creator.hpp"
#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"

#include "app/nmea/nmea_managers.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/waypoint_overlays.hpp"
#include "app/host/window_host.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "qtapi/qnav_map.hpp"

#include <cmath>
#include <exception>
#include <limits>

namespace qov {

namespace {

} // namespace

DefaultWayPointCreater::CurrentLocationCallback::~CurrentLocationCallback() = default;

// Without an owner the parent serves if it is a widget; otherwise owner stays null and the busy
// dialog has no parent.
DefaultWayPointCreater::DefaultWayPointCreater(QObject* parent, QWidget* owner)
    : QObject(parent), owner(owner ? owner : qobject_cast<QWidget*>(parent)) {}

// Disconnecting comes before cancel, so that nothing the getter emits while stopping reaches a
// half destroyed object. If the owner has already deleted the busy dialog, its QPointer is null
// and the delete below does nothing.
DefaultWayPointCreater::~DefaultWayPointCreater() {
    traceText("DefaultWayPointCreater::~DefaultWayPointCreater()");
    if (getter) {
        disconnect(getter, nullptr, this, nullptr);
        getter->cancel();
        delete getter;
        getter = nullptr;
    }
    // The busy dialog is the owner's child but only this creator uses it.
    delete progress.data();
}

// Null when the parent is not a WindowHost, in which case no map is found and no overlay is shown.
WindowHost* DefaultWayPointCreater::window() const { return dynamic_cast<WindowHost*>(parent()); }

QWidget* DefaultWayPointCreater::parentWidgetOf() const { return qobject_cast<QWidget*>(parent()); }

void DefaultWayPointCreater::createWayPointAt(const QPoint& position) {
    creationMode = WayPointUnderPointer;
    WindowHost* layout = window();
    QNavMap* map = layout ? overlayMap(*layout) : nullptr;
    if (!map) return;
    // The coordinate pair holds latitude first and longitude second, while the dialog takes
    // longitude first, hence the swapped arguments. The NaN altitude means unknown, and the dialog
    // then leaves out its altitude row.
    const QNav::Coordinate c = map->coordinateForPixel(QPointF(position));
    auto* dialog = new PoiEntryPrefilled(layout->hostWidget(), c.second, c.first,
                                         std::numeric_limits<double>::quiet_NaN(), this);
    dialog->show();
}

void DefaultWayPointCreater::createManualWayPoint() {
    creationMode = WayPointTyped;
    auto* dialog = new PoiInfoEntry(parentWidgetOf(), this);
    dialog->show();
}

void DefaultWayPointCreater::createWayPointUsingGps() {
    creationMode = WayPointAtGps;
    startLocationSearch();
}

void DefaultWayPointCreater::getCurrentLocationFor(CurrentLocationCallback* target) {
    callback = target;
    creationMode = WayPointAtGps;
    startLocationSearch();
}

QProgressDialog* DefaultWayPointCreater::progressDialog() {
    // Made on first use and reused by later searches; made again if the owner has deleted it. Its
    // cancel button ends the search without any answer.
    if (!progress) {
        progress = new QProgressDialog(owner);
        progress->hide();
        connect(progress.data(), &QProgressDialog::canceled, this, &DefaultWayPointCreater::cancelLocationSearch);
    }
    return progress.data();
}

void DefaultWayPointCreater::startLocationSearch() {
    // Stops an earlier search first, so that its late answer cannot be taken for the new one.
    cancelLocationSearch();
    QProgressDialog* dialog = progressDialog();
    setUpBusyProgressDialog(dialog, QStringLiteral("Searching Location."),
                            QStringLiteral("Please wait while we get current location...."));
    dialog->show();
    getter = new nmea::GetCurrentLocation();
    // An answer given inside start runs cancelLocationSearch, which sets getter to null, so the
    // call below goes through this local copy.
    nmea::GetCurrentLocation* started = getter;
    connect(getter, SIGNAL(currentLocationIsAvailable(double, double, double, double, qlonglong, bool, QString)),
            this, SLOT(currentLocationIsAvailable(double, double, double, double, qlonglong, bool, QString)));
    // A getter without a GPS provider answers at once, inside start.
    started->start();
}

// Can be called with no search running. The getter is released with deleteLater because this also
// runs inside a slot called by the getter's own signal, where a direct delete would destroy the
// sender in mid-call.
void DefaultWayPointCreater::cancelLocationSearch() {
    if (progress && progress->isVisible()) progress->hide();
    if (!getter) return;
    disconnect(getter, nullptr, this, nullptr);
    getter->cancel();
    getter->deleteLater();
    getter = nullptr;
}

void DefaultWayPointCreater::currentLocationIsAvailable(double longitude, double latitude, double altitude, double,
                                                        qlonglong, bool err, QString errorMessage) {
    callGuarded("DefaultWayPointCreater::currentLocationIsAvailable", [&] {
        // One fix is enough: this hides the busy dialog and drops the getter before any other
        // dialog appears.
        cancelLocationSearch();
        if (err) {
            showMessageBox(QStringLiteral("Gps Error"), errorMessage, QStringLiteral("Ok"), owner, true);
            return;
        }
        if (callback) {
            CurrentLocationCallback* target = callback;
            // Cleared before the call, so the callback serves one fix and may itself ask for
            // another.
            callback = nullptr;
            target->onCurrentLocation(longitude, latitude, altitude);
            return;
        }
        auto* dialog = new PoiEntryPrefilled(parentWidgetOf(), longitude, latitude, altitude, this);
        dialog->show();
    });
}

void DefaultWayPointCreater::onPoiInfoEntered(double longitude, double latitude, double altitude, QString name,
                                              QString iconName) {
    callGuarded("DefaultWayPointCreater::onPoiInfoEntered", [&] {
        if (!runner) {
            // The runner belongs to the creator's parent, so it can outlive the creator; the
            // QPointer notices if the parent deletes it first.
            runner = new TrackStoreOperationUtil(parent());
            connect(runner.data(), SIGNAL(onOperationFinish(int, bool)), this, SLOT(onOperationFinish(int, bool)));
        }
        runner->saveWayPoint(nullptr, longitude, latitude, altitude, name, QString(), iconName);
    });
}

void DefaultWayPointCreater::onOperationFinish(int, bool succ) {
    callGuarded("DefaultWayPointCreater::onOperationFinish", [&] {
        if (!succ || !runner) return;
        PoiCollectionSharedPtr collection = runner->takePoiCollection();
        WindowHost* layout = window();
        if (!collection || !layout) return;
        // A typed or GPS point selects the last waypoint, and a point under the pointer selects
        // none. The first is selected only when no creation way was started.
        WayPointsOverlayArg selection = WayPointsOverlayArg::SelectFirstWaypoint;
        if (creationMode == WayPointTyped || creationMode == WayPointAtGps) selection = WayPointsOverlayArg::SelectLastWaypoint;
        else if (creationMode == WayPointUnderPointer) selection = WayPointsOverlayArg::SelectNoWaypoint;
        layout->addWayPointsOverlay(collection, selection, TrackEntrySharedPtr());
    });
}

} // namespace qov
