#pragma once

// What the overlays drawn over the chart ask of the window that hosts them:
// the map widget, the widget they put their own widgets on, the read-outs of
// the own position, the registry of overlay controllers, the live modes and
// editors they switch, and the way menus are run. The main window implements
// it; an overlay keeps a plain pointer and must not outlive its host.
//
// GUI thread only.

#include "app/shell/map_window.hpp"
#include "engine/base/export.hpp"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>

class QMenu;
class QWidget;

namespace qov {

class MyLocationOverlay;
class OverlayViewController;
class PoiCollection;
class RouteAugmentedWithAssistance;
class TrackEntry;

// Which waypoint a newly shown collection selects.
enum class WayPointsOverlayArg { SelectFirstWaypoint = 0, SelectLastWaypoint = 1, SelectNoWaypoint = 2 };

class QOV_EXPORT WindowHost {
public:
    virtual ~WindowHost();

    // The widget the overlays' own widgets are children of, and the map
    // widget inside it.
    virtual QWidget* hostWidget() = 0;
    virtual MapWindow* mapWidget() const = 0;

    // Registers a controller with the map widget, or takes it off again
    // (true when it was registered).
    virtual void addOverlayViewController(OverlayViewController* controller) = 0;
    virtual bool removeOverlayViewController(OverlayViewController* controller) = 0;
    // Asks for a new layout of the window's floating widgets.
    virtual void updateGeometry() = 0;

    // The own position: moves the marker (NaN hides it), fills the course
    // and speed read-out, the live-mode status and the label under the
    // my-location button.
    virtual void setCurrentLocation(double longitude, double latitude, bool recentre, bool headingValid,
                                    double heading, bool rotate) = 0;
    virtual void setSpeedFeedbackView(double speed, double heading, bool valid, double latitude,
                                      double longitude) = 0;
    virtual void setUpTrackingStatusLabel(bool visible, bool hasFix) = 0;
    virtual void setMyLocLabel(const QString& text, bool visible) = 0;
    // The own-position marker, made on first use (empty while the map does
    // not exist yet), and the one made so far.
    virtual std::shared_ptr<MyLocationOverlay> makeMyLocationOverlay() = 0;
    virtual const std::shared_ptr<MyLocationOverlay>& myLocationOverlayObject() const = 0;
    // The position source failed before any fix: the live modes stop and the
    // user is told.
    virtual void fatalGpsError(const QString& message) = 0;
    // The position source failed after it had given fixes (a serial GPS
    // unplugged): the modes stay on while the connection keeps trying, and
    // the user is told once until a fix comes again.
    virtual void gpsConnectionError(const QString& message) = 0;

    // Modes the overlays end or hand over to.
    virtual void toggleAutoRouting() = 0;
    virtual void toggleRouteEditing() = 0;
    virtual void startRouteAssistance(std::shared_ptr<RouteAugmentedWithAssistance> route) = 0;
    // Shows a waypoint collection in place of the shown one, `start` selected.
    virtual void addWayPointsOverlay(std::shared_ptr<PoiCollection> collection, WayPointsOverlayArg start,
                                     std::shared_ptr<TrackEntry> entry) = 0;

    // Runs a pop-up menu at a global position the way the window runs its
    // own (modally, unless a test takes the menu).
    virtual void runMenu(QMenu& menu, const QPoint& globalPos) = 0;
};

// A host pointer that turns null once the host's widget is destroyed, for
// overlays that may outlive their window (deferred deletion).
class WindowHostPointer {
public:
    WindowHostPointer(WindowHost* host = nullptr) : host_(host), widget_(host ? host->hostWidget() : nullptr) {}
    WindowHost* get() const { return widget_ ? host_ : nullptr; }
    WindowHost* operator->() const { return get(); }
    WindowHost& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // The host's widget, null once it is gone.
    QWidget* widget() const { return widget_.data(); }

private:
    WindowHost* host_;
    QPointer<QWidget> widget_;
};

} // namespace qov
