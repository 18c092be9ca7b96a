#pragma once

// The route manager: the routes, recorded tracks and waypoint collections
// of the store in three tabs. The user ticks rows and each button or menu
// entry becomes one store job through the tab's TrackStoreOperationUtil;
// when the job ends the tab acts on the result (tracks on the map,
// play-back, the waypoint list, route editing or assistance in the main
// window, a reload).
//
// Every row carries its entry's directory key, and actions find their
// entries by key in a freshly fetched store list: after a partial failure
// or a synchronisation changed the store, an action never reaches another
// entry than the one ticked. A row whose entry has gone selects nothing.

#include "app/tracks/track_store.hpp"
#include "app/trackscreens/track_view_host.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace qov {

class RouteManagerDialog;
class TrackStoreOperationUtil;
class WorkerThread;

class QOV_EXPORT RouteManagerBuilder : public QObject {
    Q_OBJECT
public:
    RouteManagerBuilder(QWidget* mainWindow, TrackViewHost* host);
    // A fresh dialog over the main window, shown; it deletes itself when closed.
    RouteManagerDialog* showRouteManager();

private:
    QWidget* mainWindow;
    TrackViewHost* host;
};

class QOV_EXPORT RouteMangerTabCommon : public QWidget {
    Q_OBJECT
public:
    // The role under which a row keeps its entry's directory key.
    static constexpr int kDirKeyRole = Qt::UserRole + 1;
    static constexpr int kMaxShownName = 80;

    RouteMangerTabCommon(int kind, RouteManagerDialog* dialog);
    ~RouteMangerTabCommon() override;

    int kind() const { return kindCode; }
    QListWidget* list() const { return listWidget; }
    TrackStoreOperationUtil* runner();
    const std::vector<TrackEntrySharedPtr>& selection() const { return selected; }
    bool playFlag() const { return play; }

    // The store's entries of a kind, in the store's order.
    static std::vector<TrackEntrySharedPtr> storeEntries(int kind);
    static QString dirKeyOf(const TrackEntrySharedPtr& entry);
    // The row text: names of 80 characters or more are cut to 80 and "...".
    static QString shownName(const QString& name);
    // Lists the entries at once; the damage marks of routes and tracks
    // (" (damaged)" after the name, "Damaged: <why>" as the tooltip) follow
    // from a worker, and damageMarksShown says when they are all in.
    void fillList(int kind, QListWidget* list);
    // True from a fill until its damage marks are all in.
    bool damageMarksOnTheirWay() const { return damageMarksPending; }
    // The ticked entries (or the highlighted one when none is ticked),
    // found by key in a fresh store list; false after the box that says why.
    bool selectedEntries(std::vector<TrackEntrySharedPtr>& out, const QString& action, bool several);

    void deleteSelectedItems();
    void renameSelectedItem();
    void shareSelectedItems(bool reshare);
    void editSelectedItem();
    void addCommonMoreActions(QMenu* menu);
    virtual void reloadList() = 0;

    // The "More" menu as the tab builds it (for its own use and tests).
    virtual QMenu* buildMoreMenu() = 0;

public slots:
    void onOperationFinish(int oper, bool succ);
    // Shows the "More" menu in the middle of the tab.
    void moreAction();

signals:
    // The entries of the last fill were all read for damage and marked.
    void damageMarksShown();

protected:
    QPushButton* addButton(const QString& text);
    // The list of the tab's entries (listWidget), added to `layout`.
    void addEntryList(QVBoxLayout* layout);
    RouteManagerDialog* dialog;
    QListWidget* listWidget = nullptr;
    bool play = false;
    std::vector<TrackEntrySharedPtr> selected;

private:
    void showTracks();
    void showWayPoints();
    void startEditing();
    void markDamageLater(QListWidget* list, const std::vector<TrackEntrySharedPtr>& entries);
    int kindCode;
    TrackStoreOperationUtil* operations = nullptr;
    std::shared_ptr<WorkerThread> damageJob;
    unsigned fills = 0;
    bool damageMarksPending = false;
};

class QOV_EXPORT TrackListTab : public RouteMangerTabCommon {
    Q_OBJECT
public:
    // kind 0 routes, 1 tracks.
    TrackListTab(int kind, RouteManagerDialog* dialog);
    ~TrackListTab() override;
    void reloadList() override;
    QMenu* buildMoreMenu() override;

public slots:
    void viewAction();
    void playAction();
    void followRouteAction();
    void reverseSelectedItems();
    void showStatsSelectedItems(bool forced);

private:
    bool built = false;
};

class QOV_EXPORT WayPointCollectionsTab : public RouteMangerTabCommon {
    Q_OBJECT
public:
    explicit WayPointCollectionsTab(RouteManagerDialog* dialog);
    ~WayPointCollectionsTab() override;
    void reloadList() override;
    QMenu* buildMoreMenu() override;

public slots:
    void viewWayPointsAction();
    void sendSelectedItemsViaNmea();

private:
    bool built = false;
};

class QOV_EXPORT RouteManagerDialog : public QDialog {
    Q_OBJECT
public:
    // host: the main window's map side; may be null (nothing is shown then).
    RouteManagerDialog(QWidget* parent, TrackViewHost* host);
    ~RouteManagerDialog() override;

    TrackViewHost* viewHost() const { return host; }
    TrackListTab* tracksTab() const { return tracks; }
    TrackListTab* routesTab() const { return routes; }
    WayPointCollectionsTab* wayPointsTab() const { return wayPoints; }
    QTabWidget* tabWidget() const { return tabs; }
    TrackStoreOperationUtil* importRunner();

public slots:
    void onOperationFinish(int oper, bool succ);
    void loadGpxKml();

private:
    TrackListTab* tracks = nullptr;
    TrackListTab* routes = nullptr;
    WayPointCollectionsTab* wayPoints = nullptr;
    TrackStoreOperationUtil* importer = nullptr;
    QTabWidget* tabs = nullptr;
    TrackViewHost* host;
};

} // namespace qov
