#pragma once

// The point chooser of auto-routing: one list with "Choose On Map",
// "Current Location" and every stored waypoint collection; a collection
// opens a page of its waypoints. Whatever is picked goes to a
// PointForRoutingChosen listener and the dialog closes.
//
// Point sources: 0 "Choose On Map" (both coordinates NaN, the user taps the
// map next), 1 the current GPS position, 2 a waypoint of a collection.

#include "app/overlays/waypoint_creator.hpp"
#include "app/tracks/poi.hpp"
#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QListWidget>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

namespace qov {

class NavigationControlWidget;
class TrackStoreOperationUtil;

class QOV_EXPORT PointForRoutingChosen {
public:
    virtual ~PointForRoutingChosen();
    virtual void onPointChosen(int source, double longitude, double latitude) = 0;
};

// Shows the chooser over `parent` (window-modal, deletes itself when closed).
QOV_EXPORT QDialog* showChoosePointForRoutingDialog(QWidget* parent, QObject* owner, PointForRoutingChosen* listener);

class QOV_EXPORT ChoosePointForRoutingDialog : public QDialog {
public:
    ChoosePointForRoutingDialog(QWidget* parent, QObject* owner, PointForRoutingChosen* listener);
    ~ChoosePointForRoutingDialog() override;

    NavigationControlWidget* navigation() const { return nav; }

private:
    QObject* owner;
    PointForRoutingChosen* listener;
    NavigationControlWidget* nav = nullptr;
};

class QOV_EXPORT ChoosePointForRoutingWidget : public QListWidget, public DefaultWayPointCreater::CurrentLocationCallback {
    Q_OBJECT
public:
    ChoosePointForRoutingWidget(NavigationControlWidget* navigation, PointForRoutingChosen* listener, QWidget* dialog,
                                QObject* owner);
    ~ChoosePointForRoutingWidget() override;

    // One position of the GPS (the altitude is not used).
    void onCurrentLocation(double longitude, double latitude, double altitude) override;
    DefaultWayPointCreater* wayPointCreator() const { return creator.data(); }

public slots:
    void stringListItemClicked(QListWidgetItem* item);
    void onOperationFinish(int oper, bool succ);

private:
    void chooseOnMap();
    void useCurrentLocation();
    void openWayPointCollection(const TrackEntrySharedPtr& entry);

    std::vector<std::pair<int, TrackEntrySharedPtr>> entries;
    NavigationControlWidget* navigation;
    PointForRoutingChosen* listener;
    QPointer<QWidget> dialog;
    QObject* owner;
    TrackStoreOperationUtil* storeRunner = nullptr;
    // A child of the owner; deleted later by this page's destructor.
    QPointer<DefaultWayPointCreater> creator;
};

class QOV_EXPORT SelectWayPointFromCollection : public QListWidget {
    Q_OBJECT
public:
    SelectWayPointFromCollection(PoiCollectionSharedPtr collection, PointForRoutingChosen* listener, QWidget* dialog);
    ~SelectWayPointFromCollection() override;

public slots:
    void specificItemInRowClicked(QListWidgetItem* item);

private:
    PoiCollectionSharedPtr collection;
    PointForRoutingChosen* listener;
    QPointer<QWidget> dialog;
};

} // namespace qov
