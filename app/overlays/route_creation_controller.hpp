#pragma once

// The route editing mode of the map. While it exists, clicks on the chart
// append named route points (mode 1) or along-route waypoints (mode 2),
// points are dragged in any mode, a context menu on a point renames,
// deletes or inserts midway points, and Save writes the route through a
// store job (code 4): a new route asks for its name once, later saves go
// into the same stored entry. It edits a stored route or track the same way,
// and a stored waypoint collection in collection mode (no route points).
//
// It is an overlay controller of the main window (which registers it, and
// is the only one to construct and delete it) and pushes itself as mouse
// and context-menu delegate of the map widget. Its tool buttons float over
// the right edge of the map.
//
// Menu hit indices come from the last drawn frame and can lag a deletion:
// every index is checked against the current route before use.
//
// Ownership: the window owns the controller and deletes it before its own
// children go. The controller alone deletes its buttons and its store
// runner; they are widgets of the window (for display and dialog parentage)
// held through guarded pointers, so a window that went first leaves nothing
// for the controller to delete twice. GUI thread only.

#include "app/shell/map_view_hooks.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/tracks/track_store.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "engine/base/export.hpp"

#include <QPointer>
#include <QPushButton>
#include <QString>

#include <memory>
#include <utility>

namespace qov {

class AddEditableRouteToMap;
class WindowHost;

enum RouteEditMode { RouteEditPan = 0, RouteEditAddPoints = 1, RouteEditAddAlongRoute = 2 };

// The Qt object base comes first, as moc requires.
class QOV_EXPORT RouteCreationController : public OverlayViewControllerDefaultImpl,
                                           public MouseEventDelegate,
                                           public ContextMenuDelegate {
    Q_OBJECT
public:
    RouteCreationController(WindowHost* layout, TrackEntrySharedPtr entry, EditableRouteSharedPtr route,
                            bool collectionMode);
    ~RouteCreationController() override;

    bool onMouseEvent(int kind, QMouseEvent* event) override;
    std::pair<bool, int> layoutBand(const QRect& mapRect, int y) override;
    bool showContextMenu(const QPoint& position) override;

    void setMode(int mode);
    void saveRoute();
    void confirmExit();
    void deleteLastPoint();
    void addRoutePointAt(double x, double y);
    void addRoutePoint(double longitude, double latitude);
    void addAlongRouteWayPointAt(double x, double y);

    // The context menu's actions on point i (each checks i first).
    void renameRoutePoint(int index);
    void deleteRoutePoint(int index);
    void insertMidwayBefore(int index);
    void insertMidwayAfter(int index);
    void renameAlongRouteWayPoint(int index);
    void deleteAlongRouteWayPoint(int index);

    // A 40·s square button with an icon and a thin black border.
    static QPushButton* makeToolButton(const QString& iconPath, QWidget* parent, double scale);

    int mode() const { return editMode; }
    const EditableRouteSharedPtr& editedRoute() const { return route; }
    const TrackEntrySharedPtr& editedEntry() const { return entry; }
    AddEditableRouteToMap* drawing() const { return routeDrawing.get(); }
    QPushButton* panButton() const { return pan; }
    QPushButton* alongRouteButton() const { return alongRoute; }
    QPushButton* routePointButton() const { return routePoint; }
    QPushButton* saveButton() const { return save; }
    QPushButton* exitButton() const { return exit; }
    QPushButton* deleteLastButton() const { return deleteLast; }
    TrackStoreOperationUtil* storeRunner() const { return runner; }
    std::pair<int, int> heldPoint() const { return {heldKind, heldIndex}; }
    // True when the route has changed since it was opened or last saved.
    bool hasUnsavedChanges() const { return changeCount != savedChangeCount; }

public slots:
    void onSaveFinished(int oper, bool succ);

private:
    QPushButton* addToolButton(const QString& iconPath, void (RouteCreationController::*action)());
    void clickPan() { setMode(RouteEditPan); }
    void clickRoutePoints() { setMode(RouteEditAddPoints); }
    void clickAlongRoute() { setMode(RouteEditAddAlongRoute); }
    bool validRoutePoint(int index) const;
    bool validAlongRouteWayPoint(int index) const;
    bool coordinateAt(double x, double y, double& longitude, double& latitude) const;
    void moveHeldPointTo(double x, double y);
    void runMenu(class QMenu& menu, const QPoint& position);
    void noteChange() { ++changeCount; }

    WindowHost* layout;
    TrackEntrySharedPtr entry;
    EditableRouteSharedPtr route;
    bool collectionMode;
    int editMode = RouteEditPan;
    int heldKind = -1;
    int heldIndex = -1;
    std::unique_ptr<AddEditableRouteToMap> routeDrawing;
    QPointer<QPushButton> pan;
    QPointer<QPushButton> alongRoute;
    QPointer<QPushButton> routePoint;
    QPointer<QPushButton> save;
    QPointer<QPushButton> exit;
    QPointer<QPushButton> deleteLast;
    QPointer<TrackStoreOperationUtil> runner;
    double pressX = 0;
    double pressY = 0;
    // Changes made, the count a successful save wrote, and the count the
    // save under way writes.
    unsigned long long changeCount = 0;
    unsigned long long savedChangeCount = 0;
    unsigned long long savingChangeCount = 0;
};

} // namespace qov
