#pragma once

// The waypoints of one collection as a list of names with their icons:
// centre the map on one, set the anchor alarm at one, start a straight
// route to one ("Goto WayPoint"), and for a stored collection change a
// waypoint's icon, delete it or rename it from the context menu.

#include "app/tracks/poi.hpp"
#include "app/tracks/track_store.hpp"
#include "app/trackscreens/track_view_host.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <vector>

class QListWidget;
class QMenu;

namespace qov {

class TrackStoreOperationUtil;

struct QOV_EXPORT WayPointIconChoice {
    QString name;  // stored as the waypoint's description
    QString title; // shown in menus
};

// The icons a waypoint can carry, in menu order: "Default Icon" (the empty
// name) first, then the assets' list "styles/wpticons.txt" in file order.
QOV_EXPORT std::vector<WayPointIconChoice> wayPointIconList();
// The image of an icon name, read from the assets (waypointIconAssetPath);
// a plain marker when the assets have none, drawn for a screen of
// `pixelRatio` device pixels per logical pixel (iconPixelRatio of the widget
// that shows it).
QOV_EXPORT QIcon wayPointIcon(const QString& iconName, qreal pixelRatio);

// The list's text of a waypoint: its name, and for one beyond the chart its
// true position and "beyond the chart" after it (the name then set apart,
// isolatedText, so that it cannot reorder them).
QOV_EXPORT QString wayPointListText(const Poi& waypoint);

class QOV_EXPORT WayPointsTextListDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIndexRole = Qt::UserRole; // 256

    // closeAlso: a window closed together with this one (may be null);
    // entry: the stored collection, empty for one that is only shown.
    WayPointsTextListDialog(QWidget* parent, QWidget* closeAlso, TrackViewHost* host, PoiCollectionSharedPtr collection,
                            TrackEntrySharedPtr entry);
    ~WayPointsTextListDialog() override;

    QListWidget* list() const { return listWidget; }
    PoiCollectionSharedPtr collection() const { return waypoints; }
    TrackEntrySharedPtr entry() const { return stored; }
    TrackStoreOperationUtil* runner();

    void fillWayPointList(QListWidget* list);
    bool selectedRows(std::vector<int>& out, const QString& action, bool several);
    void centerMapAtRow(int row);
    void setAnchorAtRow(int row);
    void changeWayPointIcon(int row, const QString& iconName);
    void deleteWayPoint(int row);
    void renameWayPoint(int row);
    // The context menu of the row under the position (-1 over empty space).
    QMenu* buildContextMenu(int row);
    void showContextMenu(const QPoint& position);
    void closeDialogs();

public slots:
    void onOperationFinish(int oper, bool succ);
    void centerMapAtSelected();
    void setAnchorAtSelected();
    void gotoSelectedWayPoint();

private:
    bool validRow(int row) const;

    QPointer<QWidget> closeAlso;
    TrackViewHost* host;
    PoiCollectionSharedPtr waypoints;
    TrackEntrySharedPtr stored;
    TrackStoreOperationUtil* operations = nullptr;
    QListWidget* listWidget = nullptr;
    qreal iconRatio = 1.0; // device pixels per logical pixel of the rows' icons
};

} // namespace qov
