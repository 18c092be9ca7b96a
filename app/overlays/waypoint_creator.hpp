#pragma once

// Creates a new waypoint under a point of the map, from a position typed in,
// or at the current GPS position (one fix behind a busy dialog), stores it
// in the default waypoint collection through a store job (code 6), then
// shows that collection with the waypoints overlay. The auto-routing point
// chooser uses it for the current position alone, through a callback.
//
// A Qt child of its parent, which for the three creation ways is the main
// window. One position search at a time: a new one cancels the running one.
// GUI thread only.

#include "app/overlays/waypoint_entry_dialogs.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

namespace nmea {
class GetCurrentLocation;
}

namespace qov {

class WindowHost;

enum WayPointCreationMode { WayPointNotAsked = 0, WayPointTyped = 1, WayPointUnderPointer = 2, WayPointAtGps = 3 };

class QOV_EXPORT DefaultWayPointCreater : public QObject, public PoiInfoEnteredListener {
    Q_OBJECT
public:
    class QOV_EXPORT CurrentLocationCallback {
    public:
        virtual ~CurrentLocationCallback();
        virtual void onCurrentLocation(double longitude, double latitude, double altitude) = 0;
    };

    // The owner parents the busy dialog and the GPS error box; the parent
    // when null.
    explicit DefaultWayPointCreater(QObject* parent, QWidget* owner = nullptr);
    ~DefaultWayPointCreater() override;

    void createWayPointAt(const QPoint& position);
    void createManualWayPoint();
    void createWayPointUsingGps();
    // The next position goes to the callback instead of the name dialog.
    void getCurrentLocationFor(CurrentLocationCallback* callback);

    void onPoiInfoEntered(double longitude, double latitude, double altitude, QString name, QString iconName) override;

    int mode() const { return creationMode; }
    nmea::GetCurrentLocation* locationGetter() const { return getter; }
    QProgressDialog* busyDialog() const { return progress.data(); }
    TrackStoreOperationUtil* storeRunner() const { return runner.data(); }

public slots:
    void onOperationFinish(int oper, bool succ);
    void currentLocationIsAvailable(double longitude, double latitude, double altitude, double speed,
                                    qlonglong sampleTime, bool err, QString errorMessage);
    void cancelLocationSearch();

private:
    void startLocationSearch();
    QProgressDialog* progressDialog();
    WindowHost* window() const;
    QWidget* parentWidgetOf() const;

    QPointer<TrackStoreOperationUtil> runner;
    nmea::GetCurrentLocation* getter = nullptr;
    QPointer<QProgressDialog> progress;
    int creationMode = WayPointNotAsked;
    CurrentLocationCallback* callback = nullptr;
    QWidget* owner;
};

} // namespace qov
