/*
 * Runs the chooser as a dialog around a navigation control whose first page lists the choices. A
 * click there ends in the listener at once, after a position search by DefaultWayPointCreater, or
 * after a store job whose finish signal pushes a second page of waypoints. The listener and the
 * dialog pointer are handed on to both pages, so either page can report a point and close the
 * whole dialog by itself. The listener is held as a plain pointer and must outlive the dialog; the
 * pages hold the dialog through a QPointer.
 */
#include "app/overlays/route_point_chooser.hpp"

#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/small_widgets.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "app/trackscreens/waypoint_list_dialog.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

namespace qov {

namespace {

// The QPointer turns null once the dialog is destroyed, so a late call does nothing. Closing is
// enough to free the dialog, because its constructor sets WA_DeleteOnClose.
void closeDialog(const QPointer<QWidget>& dialog) {
    if (dialog) dialog->close();
}

} // namespace

PointForRoutingChosen::~PointForRoutingChosen() = default;

// Returns at once; the choice arrives later through the listener, which is not called at all when
// the user cancels. The returned pointer dangles after the dialog closes, so a caller that keeps
// it needs a QPointer.
QDialog* showChoosePointForRoutingDialog(QWidget* parent, QObject* owner, PointForRoutingChosen* listener) {
    auto* dialog = new ChoosePointForRoutingDialog(parent, owner, listener);
    dialog->show();
    return dialog;
}

// ----- The dialog

ChoosePointForRoutingDialog::ChoosePointForRoutingDialog(QWidget* parent, QObject* owner,
                                                         PointForRoutingChosen* listener)
    : QDialog(parent), owner(owner), listener(listener) {
    removeContextHelpButton(this);
    setWindowTitle(QStringLiteral("Select Point"));
    // With a parent of 1000 by 800 pixels the minimum is 600 by 480. Without a parent no minimum
    // is set.
    if (parent) {
        setMinimumSize(static_cast<int>(parent->width() * 0.6), static_cast<int>(parent->height() * 0.6));
    }
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    auto* column = new QVBoxLayout(this);
    nav = new NavigationControlWidget();
    column->addWidget(nav);
    auto* row = new QHBoxLayout();
    auto* cancel = new QPushButton(tr("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(cancel);
    row->addStretch();
    column->addLayout(row);

    // The page receives this dialog as the widget to close and the owner as the future parent of
    // the position search object.
    nav->pushPage(new ChoosePointForRoutingWidget(nav, listener, this, owner), QStringLiteral("Select Point"));
}

ChoosePointForRoutingDialog::~ChoosePointForRoutingDialog() {
    traceText("ChoosePointForRoutingDialog::~ChoosePointForRoutingDialog()");
}

// ----- The first page

ChoosePointForRoutingWidget::ChoosePointForRoutingWidget(NavigationControlWidget* navigation,
                                                         PointForRoutingChosen* listener, QWidget* dialog,
                                                         QObject* owner)
    : navigation(navigation), listener(listener), dialog(dialog), owner(owner) {
    enableKineticScrollingForItemView(this);
    setSpacing(5);
    // The first member of each pair is the kind of row, with the same numbers that onPointChosen
    // gets as its source. Kinds 0 and 1 carry a null entry, so only kind 2 may dereference it.
    // With two stored collections the vector has four elements, and indexes 2 and 3 are the
    // collections. The store is read once, here.
    entries.emplace_back(0, nullptr);
    entries.emplace_back(1, nullptr);
    for (const TrackEntrySharedPtr& entry : FileTrackStore::instance().wayPointCollections()) {
        entries.emplace_back(2, entry);
    }
    QFont font;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int kind = entries[i].first;
        const QString text = kind == 0   ? QStringLiteral("Choose On Map")
                             : kind == 1 ? QStringLiteral("Current Location")
                                         : entries[i].second->name();
        auto* item = new QListWidgetItem(text, this);
        // The first item supplies the widget's own font, which is made bold and larger once and
        // then reused for the later rows.
        if (i == 0) {
            font = item->font();
            font.setBold(true);
            font.setPointSize(12);
        }
        // The click handler finds its entry through this index into entries, not through the text,
        // so two collections of the same name stay distinct.
        item->setData(Qt::UserRole, static_cast<int>(i));
        item->setTextAlignment(Qt::AlignVCenter);
        item->setFont(font);
    }
    connect(this, &QListWidget::itemClicked, this, &ChoosePointForRoutingWidget::stringListItemClicked);
}

ChoosePointForRoutingWidget::~ChoosePointForRoutingWidget() {
    traceText("ChoosePointForRoutingWidget::~ChoosePointForRoutingWidget()");
    // A creator still waiting for a fix goes with the page and reports to
    // nobody.
    if (creator) {
        // The creator is a child of the owner, not of this page, so without this it would live on
        // with a callback into a destroyed page. Cancelling disconnects the search first, and
        // detaching it from the owner leaves deleteLater as the one deletion. The busy dialog is a
        // child of this page and goes with it.
        creator->cancelLocationSearch();
        creator->setParent(nullptr);
        creator->deleteLater();
    }
}

void ChoosePointForRoutingWidget::stringListItemClicked(QListWidgetItem* item) {
    callGuarded("ChoosePointForRoutingWidget::stringListItemClicked", [&] {
        if (!item) return;
        const int index = item->data(Qt::UserRole).toInt();
        traceLine() << "Activated" << index;
        if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
        switch (entries[static_cast<std::size_t>(index)].first) {
        case 0:
            chooseOnMap();
            break;
        case 1:
            useCurrentLocation();
            break;
        case 2:
            openWayPointCollection(entries[static_cast<std::size_t>(index)].second);
            break;
        default:
            break;
        }
    });
}

// Source 0 brings no position, so a listener has to look at the source before it uses the
// coordinates.
void ChoosePointForRoutingWidget::chooseOnMap() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (listener) listener->onPointChosen(0, nan, nan);
    closeDialog(dialog);
}

// The creator is made on first use and kept, and a repeated click restarts its search. The answer
// comes back in onCurrentLocation; after a GPS error that is not called, so the chooser stays open
// for another choice.
void ChoosePointForRoutingWidget::useCurrentLocation() {
    if (!creator) creator = new DefaultWayPointCreater(owner, this);
    creator->getCurrentLocationFor(this);
}

void ChoosePointForRoutingWidget::onCurrentLocation(double longitude, double latitude, double /*altitude*/) {
    if (listener) listener->onPointChosen(1, longitude, latitude);
    closeDialog(dialog);
}

void ChoosePointForRoutingWidget::openWayPointCollection(const TrackEntrySharedPtr& entry) {
    // Connected only when the runner is made: a second connection would run onOperationFinish
    // twice for one job. As a child of this page the runner is deleted with it.
    if (!storeRunner) {
        storeRunner = new TrackStoreOperationUtil(this);
        connect(storeRunner, &TrackStoreOperationUtil::onOperationFinish, this,
                &ChoosePointForRoutingWidget::onOperationFinish);
    }
    storeRunner->loadWayPointsForView({entry});
}

void ChoosePointForRoutingWidget::onOperationFinish(int oper, bool succ) {
    callGuarded("ChoosePointForRoutingWidget::onOperationFinish", [&] {
        // Only a successful job with code 1 goes on to open a page; for other results the list
        // simply stays as it is.
        if (oper != 1 || !succ || !storeRunner) return;
        PoiCollectionSharedPtr collection = storeRunner->takePoiCollection();
        if (collection) traceText("PoiCollection returned");
        // A null and an empty collection are treated alike: the user gets a message and can pick
        // another row.
        if (!collection || collection->size() == 0) {
            showMessageBox(QStringLiteral("Empty WayPoints File"), QStringLiteral("No WayPoints were found in this file."),
                           QStringLiteral("Ok"), this, true);
            return;
        }
        // The entry only supplies the page title; when it is null the title is empty.
        TrackEntrySharedPtr entry = storeRunner->takeWayPointsEntry();
        auto* page = new SelectWayPointFromCollection(collection, listener, dialog);
        if (navigation) navigation->pushPage(page, entry ? entry->name() : QString());
    });
}

// ----- The page of one collection

SelectWayPointFromCollection::SelectWayPointFromCollection(PoiCollectionSharedPtr collection,
                                                           PointForRoutingChosen* listener, QWidget* dialog)
    : collection(std::move(collection)), listener(listener), dialog(dialog) {
    enableKineticScrollingForItemView(this);
    setSpacing(5);
    // The parameter of the same name was moved from in the initializer list, so the member has to
    // be named through this.
    const int n = this->collection ? this->collection->size() : 0;
    const qreal ratio = iconPixelRatio(dialog);
    for (int i = 0; i < n; ++i) {
        const PoiSharedPtr poi = this->collection->at(i);
        // Null waypoints get no row, so row and collection index can differ. If index 1 of three
        // is null, rows 0 and 1 carry the indexes 0 and 2, which is why the index is stored in the
        // item.
        if (!poi) continue;
        auto* item = new QListWidgetItem(poi->name(), this);
        item->setData(Qt::UserRole, i);
        item->setIcon(wayPointIcon(poi->description(), ratio));
    }
    // Redraws the icons for a new pixel ratio, going from row to waypoint by the stored index.
    // Without a collection there are no rows, so the null pointer is never followed.
    followIconPixelRatio(this, ratio, [this](qreal now) {
        for (int row = 0; row < count(); ++row) {
            QListWidgetItem* entry = item(row);
            if (const PoiSharedPtr poi = this->collection->at(entry->data(Qt::UserRole).toInt()))
                entry->setIcon(wayPointIcon(poi->description(), now));
        }
    });
    connect(this, &QListWidget::itemClicked, this, &SelectWayPointFromCollection::specificItemInRowClicked);
}

SelectWayPointFromCollection::~SelectWayPointFromCollection() {
    traceText("SelectWayPointFromCollection::~SelectWayPointFromCollection()");
}

void SelectWayPointFromCollection::specificItemInRowClicked(QListWidgetItem* item) {
    callGuarded("SelectWayPointFromCollection::specificItemInRowClicked", [&] {
        if (!item || !collection) return;
        const int index = item->data(Qt::UserRole).toInt();
        // The index is checked against the collection again before at() is called.
        if (index < 0 || index >= collection->size()) return;
        const PoiSharedPtr poi = collection->at(index);
        if (!poi) return;
        if (listener) listener->onPointChosen(2, poi->longitude(), poi->latitude());
        closeDialog(dialog);
    });
}

} // namespace qov
