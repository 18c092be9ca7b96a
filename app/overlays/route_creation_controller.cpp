/*
 * Edits a route through mouse, menu and buttons, keeping the route, its drawing and a change
 * counter in step. A press asks the drawing what lies under it, and the release then either drops
 * the held point or, for a tap in an adding mode, adds a new one. Edits follow one order: change
 * the route, call noteChange, then tell the drawing, which is built on the same route object.
 * Saving runs through a store job that reports back to onSaveFinished, where the saved count
 * catches up with the changes that job covered.
 */
#include "app/overlays/route_creation_controller.hpp"
#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"

#include "app/core/geo.hpp"
#include "app/overlays/editable_route_drawing.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/host/window_host.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "qtapi/qnav_map.hpp"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>
#include <exception>

// The tool icons live in this static library's resources (outside any
// namespace, as Q_INIT_RESOURCE requires).
static void initRouteIcons() { Q_INIT_RESOURCE(route_icons); }

namespace qov {

namespace {

// Does nothing when the guarded pointer is already null, as after the window has deleted the
// button. Otherwise the pointer is cleared and the button taken out of its parent before the
// delete, so neither still refers to it while it is destroyed.
void deleteButton(QPointer<QPushButton>& button) {
    if (!button) return;
    QPushButton* widget = button.data();
    button.clear();
    widget->setParent(nullptr);
    delete widget;
}

// A button is 40 pixels high, so a step of 45 leaves 5 between neighbours.
constexpr int kButtonStep = 45;
// The largest distance in pixels, on either axis, between press and release that still counts as a
// tap.
constexpr int kTapSlop = 5;

} // namespace

QPushButton* RouteCreationController::makeToolButton(const QString& iconPath, QWidget* parent, double scale) {
    return createIconButton(QIcon(iconPath), scale, parent);
}

// Makes a button on the host widget whose click calls the given member function. The action
// returns nothing, so the lambda returns true to give callGuardedOr a bool like the false beside
// it. Using this as the connection's context ends the connection with the controller.
QPushButton* RouteCreationController::addToolButton(const QString& iconPath, void (RouteCreationController::*action)()) {
    QPushButton* button = makeToolButton(iconPath, layout->hostWidget(), 1.0);
    connect(button, &QPushButton::clicked, this, [this, action] {
        callGuardedOr("RouteCreationController::button", false, [this, action] {
            (this->*action)();
            return true;
        });
    });
    return button;
}

RouteCreationController::RouteCreationController(WindowHost* layout, TrackEntrySharedPtr entry,
                                                 EditableRouteSharedPtr route, bool collectionMode)
    : layout(layout), entry(std::move(entry)), route(std::move(route)), collectionMode(collectionMode) {
    // Has to run before the first button is made, because the icon paths starting with a colon are
    // looked up in these resources.
    initRouteIcons();
    pan = addToolButton(QStringLiteral(":cursor_hand.png"), &RouteCreationController::clickPan);
    // In collection mode routePoint and deleteLast stay null; code that goes over the buttons has
    // to allow for that.
    if (!collectionMode)
        routePoint = addToolButton(QStringLiteral(":routemode.png"), &RouteCreationController::clickRoutePoints);
    alongRoute = addToolButton(QStringLiteral(":addmarkers.png"), &RouteCreationController::clickAlongRoute);
    save = addToolButton(QStringLiteral(":saveroute.png"), &RouteCreationController::saveRoute);
    exit = addToolButton(QStringLiteral(":cancelmode.png"), &RouteCreationController::confirmExit);
    if (!collectionMode) {
        deleteLast = new QPushButton(QStringLiteral("Delete Last"), layout->hostWidget());
        connect(deleteLast.data(), &QPushButton::clicked, this, [this] {
            callGuardedOr("RouteCreationController::deleteLastPoint", false, [this] {
                deleteLastPoint();
                return true;
            });
        });
        QFont font = deleteLast->font();
        font.setWeight(75);
        deleteLast->setFont(font);
        deleteLast->show();
    }

    bool hasLegData = true;
    // The parameters have been moved from by now, so this-> is needed to reach the members instead
    // of the emptied arguments. A route passed in has leg data only if it has edge distances; a
    // newly made one counts as having it.
    if (!this->entry && !this->route) this->route = makeEditableRoute(true);
    else if (this->route) hasLegData = !this->route->edgeDistances().empty();
    // An entry handed over without its route still gets one to edit.
    if (!this->route) this->route = makeEditableRoute(true);

    // Comes after the buttons are made because setMode also decides whether Delete Last is
    // visible.
    setMode(collectionMode ? RouteEditAddAlongRoute : RouteEditAddPoints);

    routeDrawing = std::make_unique<AddEditableRouteToMap>(layout, this->route.get(), hasLegData, hasLegData, true);
    routeDrawing->drawAll(1);

    if (MapWindow* widget = layout->mapWidget()) {
        // Registered last: both handlers use routeDrawing without a null check, so it has to exist
        // before the first event arrives.
        widget->addMouseEventDelegate(this);
        widget->addContextMenuDelegate(this);
    }
}

RouteCreationController::~RouteCreationController() {
    traceText("RouteCreationController::~RouteCreationController()");
    for (QPointer<QPushButton>* button : {&pan, &routePoint, &alongRoute, &save, &exit, &deleteLast})
        deleteButton(*button);
    // The delegates are removed before the drawing goes, so no mouse or menu event can reach a
    // controller without one.
    if (MapWindow* widget = layout->mapWidget()) {
        widget->removeMouseEventDelegate(this);
        widget->removeContextMenuDelegate(this);
    }
    // The pointer is null if no save was ever started or the window deleted the runner first;
    // deleting null does nothing.
    delete runner.data();
    // The drawing holds a plain pointer to the route, so it must go before the route is released.
    routeDrawing.reset();
    route.reset();
    entry.reset();
}

// Delete Last acts on route points only, so it is hidden while panning and while adding
// along-route waypoints.
void RouteCreationController::setMode(int mode) {
    editMode = mode;
    if (deleteLast) deleteLast->setVisible(mode != RouteEditPan && mode != RouteEditAddAlongRoute);
}

std::pair<bool, int> RouteCreationController::layoutBand(const QRect& mapRect, int) {
    const int w = mapRect.width(), h = mapRect.height();
    std::vector<QPushButton*> column;
    // Missing buttons are skipped, so the column closes up and stays centred in collection mode.
    for (QPushButton* button : {pan.data(), alongRoute.data(), routePoint.data(), save.data(), exit.data()})
        if (button) column.push_back(button);
    const int n = static_cast<int>(column.size());
    // Centres the column, without a gap after its last button. With 5 buttons on a map 600 high
    // the column is 220 high and top is 300 - 110 = 190, so the last button ends at 410.
    int top = h / 2 - (kButtonStep * n - 5) / 2;
    for (QPushButton* button : column) {
        // QRect built from two points includes both, so this is 40 by 40 pixels with 5 free at the
        // right edge.
        button->setGeometry(QRect(QPoint(w - 45, top), QPoint(w - 6, top + 39)));
        button->raise();
        top += kButtonStep;
    }
    if (deleteLast) {
        deleteLast->setGeometry(QRect(QPoint(w - 165, w / 3 - 20), QPoint(w - 46, w / 3 + 19)));
        deleteLast->raise();
    }
    return {false, 0};
}

// Turns a pixel into a position; false when there is no map or the result is not finite. The
// outputs may have been written even then, so they count only after true. The map's pair has
// latitude first, while the parameters here have longitude first.
bool RouteCreationController::coordinateAt(double x, double y, double& longitude, double& latitude) const {
    QNavMap* map = overlayMap(*layout);
    if (!map) return false;
    const QNav::Coordinate c = map->coordinateForPixel(QPointF(x, y));
    latitude = c.first;
    longitude = c.second;
    return std::isfinite(latitude) && std::isfinite(longitude);
}

bool RouteCreationController::validRoutePoint(int index) const { return index >= 0 && index < route->size(); }

bool RouteCreationController::validAlongRouteWayPoint(int index) const {
    return index >= 0 && index < route->alongRouteCount();
}

// Moves whichever kind of point is held: 0 is a route point, 1 an along-route waypoint. The index
// is checked on each step because the route can shrink during a drag. Where the pixel has no
// position, the point stays where it was.
void RouteCreationController::moveHeldPointTo(double x, double y) {
    double longitude = 0, latitude = 0;
    if (!coordinateAt(x, y, longitude, latitude)) return;
    if (heldKind == 0 && validRoutePoint(heldIndex)) {
        route->movePoint(heldIndex, longitude, latitude);
        noteChange();
        routeDrawing->routePointMoved(heldIndex);
    } else if (heldKind == 1 && validAlongRouteWayPoint(heldIndex)) {
        route->moveAlongRouteWaypoint(heldIndex, longitude, latitude);
        noteChange();
        routeDrawing->alongRouteWayPointMoved(heldIndex);
    }
}

// Returns whether the event was used here. Points can be dragged in all modes, as the held point
// is looked at before the mode.
bool RouteCreationController::onMouseEvent(int kind, QMouseEvent* event) {
    if (!event) return false;
    return callGuardedOr("RouteCreationController::onMouseEvent", false, [this, kind, event] {
        const double x = event->localPos().x(), y = event->localPos().y();
        if (kind == MouseEventDelegate::Press) {
            pressX = x;
            pressY = y;
            // The hit is a kind and an index; kind -1 means nothing was hit.
            const std::pair<int, int> hit = routeDrawing->hitTest(x, y);
            heldKind = hit.first;
            heldIndex = hit.second;
            if (heldKind == 0 && validRoutePoint(heldIndex)) routeDrawing->beginRoutePointDrag(heldIndex);
            // In the adding modes a press on empty chart is reported as used too, because its
            // release may add a point.
            return editMode == RouteEditAddPoints || editMode == RouteEditAddAlongRoute || heldKind != -1;
        }
        if (kind == MouseEventDelegate::Move) {
            if (heldKind == -1) return false;
            moveHeldPointTo(x, y);
            return true;
        }
        if (kind != MouseEventDelegate::Release) return false;
        // A release that ends a drag takes the final position and returns here, so picking up a
        // point never also adds one.
        if (heldKind != -1) {
            moveHeldPointTo(x, y);
            routeDrawing->endRoutePointDrag();
            heldKind = -1;
            heldIndex = -1;
            return true;
        }
        // A longer movement is no tap and adds nothing. After a press at (100, 100), a release at
        // (105, 97) is still a tap, and one at (106, 100) is not.
        if (std::fabs(x - pressX) > kTapSlop || std::fabs(y - pressY) > kTapSlop) return false;
        if (editMode == RouteEditAddAlongRoute) {
            addAlongRouteWayPointAt(x, y);
            return true;
        }
        if (editMode == RouteEditAddPoints) {
            addRoutePointAt(x, y);
            return true;
        }
        return false;
    });
}

void RouteCreationController::addRoutePointAt(double x, double y) {
    double longitude = 0, latitude = 0;
    if (coordinateAt(x, y, longitude, latitude)) addRoutePoint(longitude, latitude);
}

void RouteCreationController::addRoutePoint(double longitude, double latitude) {
    const int n = route->size();
    // A point at the position of the last one is dropped, so tapping twice on one spot does not
    // create a leg of no length.
    if (n > 0 && geo::samePosition(route->latitudes()[n - 1], route->longitudes()[n - 1], latitude, longitude)) return;
    // The name comes from the size before adding: the first point is "Start", the second "Marker
    // 1", the third "Marker 2". Points are addressed by index, never by this name.
    const QString name = n == 0 ? QStringLiteral("Start") : QStringLiteral("Marker ") + QString::number(n);
    route->appendPointWithName(longitude, latitude, name);
    noteChange();
    routeDrawing->drawRoutePoints(0);
    routeDrawing->drawRouteLine();
}

void RouteCreationController::addAlongRouteWayPointAt(double x, double y) {
    double longitude = 0, latitude = 0;
    if (!coordinateAt(x, y, longitude, latitude)) return;
    // Numbered from the present count, so the first waypoint is "A-0". Unlike route points, these
    // are not compared with the one before.
    route->addAlongRouteWaypoint(longitude, latitude, QStringLiteral("A-") + QString::number(route->alongRouteCount()));
    noteChange();
    routeDrawing->drawAlongRouteWayPoints(false);
}

void RouteCreationController::deleteLastPoint() {
    const int n = route->size();
    if (n <= 0) return;
    route->removeLastPoint();
    noteChange();
    // n was read before the removal, so n - 1 is the index the removed point had.
    routeDrawing->routePointRemoved(n - 1);
}

// The position is in the host widget's coordinates and is turned into screen coordinates. The menu
// lives on the caller's stack, so it has to be finished with when this returns.
void RouteCreationController::runMenu(QMenu& menu, const QPoint& position) {
    layout->runMenu(menu, layout->hostWidget()->mapToGlobal(position));
}

bool RouteCreationController::showContextMenu(const QPoint& position) {
    return callGuardedOr("RouteCreationController::showContextMenu", false, [this, &position] {
        const std::pair<int, int> hit = routeDrawing->hitTest(position.x(), position.y());
        if (hit.first == -1) return false;
        // Lets go of a point that a press may have picked up. Otherwise later moves would go on
        // dragging whatever has that index after a menu action such as Delete.
        heldKind = -1;
        heldIndex = -1;
        const int i = hit.second;
        QMenu menu(layout->hostWidget());
        menu.setTitle(tr("Route Point Actions"));
        // The index is captured by value, so each action keeps the point it was made for. It may
        // be out of date by the time the action runs, which is why the actions check it again.
        auto add = [this, &menu](const QString& text, void (RouteCreationController::*action)(int), int index) {
            QAction* entry = menu.addAction(text);
            connect(entry, &QAction::triggered, this, [this, action, index] {
                callGuardedOr("RouteCreationController::menuAction", false, [this, action, index] {
                    (this->*action)(index);
                    return true;
                });
            });
        };
        if (hit.first == 0) {
            add(QStringLiteral("Rename"), &RouteCreationController::renameRoutePoint, i);
            add(QStringLiteral("Delete"), &RouteCreationController::deleteRoutePoint, i);
            // The insert entries appear only where the route allows a midpoint on that side.
            if (route->canInsertBefore(i))
                add(QStringLiteral("Add Point Midway Prior"), &RouteCreationController::insertMidwayBefore, i);
            if (route->canInsertAfter(i))
                add(QStringLiteral("Add Point Midway After"), &RouteCreationController::insertMidwayAfter, i);
        } else {
            add(QStringLiteral("Rename"), &RouteCreationController::renameAlongRouteWayPoint, i);
            add(QStringLiteral("Delete"), &RouteCreationController::deleteAlongRouteWayPoint, i);
        }
        runMenu(menu, position);
        return true;
    });
}

namespace {

// Asks for a point's new name; false when cancelled or refused as empty.
bool askPointName(QWidget* parent, const QString& title, const QString& label, const QString& initial, QString& name) {
    // The flag tells a cancelled dialog from a confirmed empty text: only the second gets the
    // message. The name is written in both cases, so callers may use it only after true.
    bool ok = false;
    name = askForText(title, label, initial, parent, &ok);
    if (!ok) return false;
    if (name.isEmpty()) {
        showMessageBox(QStringLiteral("Empty name."), QStringLiteral("Please enter a valid point name/description."),
                       QStringLiteral("Ok"), parent, true);
        return false;
    }
    return true;
}

} // namespace

void RouteCreationController::renameRoutePoint(int index) {
    if (!validRoutePoint(index)) return;
    // The waypoint may be null; the dialog then starts with an empty name.
    const PoiSharedPtr poi = route->waypointOfPoint(index);
    QString name;
    if (!askPointName(layout->hostWidget(), QStringLiteral("Route point name/desc"),
                      QStringLiteral("Please enter route point name/description."), poi ? poi->name() : QString(),
                      name))
        return;
    // The route may have changed while the question was open.
    if (!validRoutePoint(index)) return;
    route->setPointName(index, name);
    noteChange();
    routeDrawing->routePointRenamed(index);
}

// If the route throws on removal, the method leaves before noteChange, so the failed attempt is
// neither counted as a change nor passed to the drawing.
void RouteCreationController::deleteRoutePoint(int index) {
    if (!validRoutePoint(index)) return;
    try {
        route->removePoint(index);
    } catch (...) {
        return;
    }
    noteChange();
    routeDrawing->routePointRemoved(index);
}

// Inserting before a point gives the new one that index and moves the old one up: before point 2,
// the new point is 2 and the old one becomes 3. The size is compared because the call may return
// without having added a point; the drawing then gets a general update instead of an index.
void RouteCreationController::insertMidwayBefore(int index) {
    if (!validRoutePoint(index)) return;
    const int before = route->size();
    try {
        route->insertMidpointBefore(index);
    } catch (...) {
        return;
    }
    noteChange();
    // The new point is the one in hand.
    if (route->size() > before) {
        routeDrawing->routePointInserted(index);
    } else {
        routeDrawing->routePointsChanged();
    }
}

void RouteCreationController::insertMidwayAfter(int index) {
    if (!validRoutePoint(index)) return;
    const int before = route->size();
    try {
        route->insertMidpointAfter(index);
    } catch (...) {
        return;
    }
    noteChange();
    // The new point is the one in hand.
    if (route->size() > before) {
        // Inserting after a point leaves its index alone, so the new point is the next one: after
        // point 2 it is 3.
        routeDrawing->routePointInserted(index + 1);
    } else {
        routeDrawing->routePointsChanged();
    }
}

void RouteCreationController::renameAlongRouteWayPoint(int index) {
    if (!validAlongRouteWayPoint(index)) return;
    const PoiSharedPtr poi = route->alongRouteWaypoint(index);
    QString name;
    if (!askPointName(layout->hostWidget(), QStringLiteral("Way Point name/desc"),
                      QStringLiteral("Please enter Way Point name/description."), poi ? poi->name() : QString(), name))
        return;
    // Checked a second time because the dialog was open in between and the waypoint may have been
    // removed meanwhile.
    if (!validAlongRouteWayPoint(index)) return;
    route->setAlongRouteWaypointName(index, name);
    noteChange();
    routeDrawing->alongRouteWayPointRenamed(index);
}

// Works as deleteRoutePoint does, on the separate index range of the along-route waypoints.
void RouteCreationController::deleteAlongRouteWayPoint(int index) {
    if (!validAlongRouteWayPoint(index)) return;
    try {
        route->removeAlongRouteWaypoint(index);
    } catch (...) {
        return;
    }
    noteChange();
    routeDrawing->alongRouteWayPointRemoved(index);
}

// Starts a save and returns; the outcome arrives in onSaveFinished. With a stored entry its name
// is reused without asking, while a cancelled or empty name starts no job.
void RouteCreationController::saveRoute() {
    QString name;
    if (entry) {
        name = entry->name();
    } else {
        bool ok = false;
        name = askForText(QStringLiteral("Enter name"), QStringLiteral("Please enter route name."), QString(),
                          layout->hostWidget(), &ok);
        if (!ok) return;
        if (name.isEmpty()) {
            showMessageBox(QStringLiteral("Empty name."), QStringLiteral("Please enter a valid route name."),
                           QStringLiteral("Ok"), layout->hostWidget(), true);
            return;
        }
    }
    // The runner is made at the first save and kept, so its finish signal is connected once. It is
    // made anew only if the guarded pointer has become null.
    if (!runner) {
        runner = new TrackStoreOperationUtil(layout->hostWidget());
        connect(runner.data(), &TrackStoreOperationUtil::onOperationFinish, this,
                &RouteCreationController::onSaveFinished);
    }
    // Notes which changes this save covers, before the job starts, so that a finish signalled
    // during the call finds the right count. With 7 changes now and 2 more while saving, the saved
    // count becomes 7 against 9, and the route still counts as unsaved.
    savingChangeCount = changeCount;
    runner->saveRouteEdits(route, entry, name);
}

void RouteCreationController::onSaveFinished(int oper, bool succ) {
    callGuardedOr("RouteCreationController::onSaveFinished", false, [this, oper, succ] {
        // A failed job or one with another code changes nothing here, so hasUnsavedChanges keeps
        // its answer.
        if (oper != 4 || !succ || !runner) return false;
        // Taking over the stored entry is what lets the next save skip the name question. If the
        // runner hands back none, the present entry stays.
        if (TrackEntrySharedPtr saved = runner->takeTrackEntry()) entry = std::move(saved);
        savedChangeCount = savingChangeCount;
        return true;
    });
}

// Asks every time, without looking at hasUnsavedChanges; any answer but yes leaves the editing
// mode on. The window owns this controller and may end it in toggleRouteEditing, so no member may
// be used after that call.
void RouteCreationController::confirmExit() {
    if (askYesNo(QStringLiteral("Exit Route Editing?"),
                 QStringLiteral("This will finish your route editing session. Please make sure that you've saved "
                                "route before selecting 'Yes'. Continue?"),
                 layout->hostWidget()))
        layout->toggleRouteEditing();
}

} // namespace qov
