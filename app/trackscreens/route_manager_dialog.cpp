/*
 * Fills the rows of three tabs from the track store, turns ticked rows into store jobs, and acts
 * on their results once they end. An action calls selectedEntries, which looks the rows' directory
 * keys up in a newly read store list, and passes the entries to the tab's runner; the job comes
 * back through onOperationFinish as a number that picks the follow-up. Results are fetched from
 * the runner with its take calls at that point, not carried by the signal. Segment damage is
 * checked apart from this by a DamageMarker on a worker thread, and a fill counter ties its queued
 * signals to the list contents they were computed for. An import runs on the dialog's own runner,
 * so its end reaches the dialog and not a tab.
 */
#include "app/trackscreens/route_manager_dialog.hpp"

#include "app/core/app_log.hpp"
#include "app/core/worker_thread.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "app/trackscreens/ui_guard.hpp"
#include "app/trackscreens/waypoint_list_dialog.hpp"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>
#include <utility>

namespace qov {

namespace {

void warn(const QString& title, const QString& text, QWidget* parent) {
    showMessageBox(title, text, QStringLiteral("Ok"), parent, true);
}

} // namespace

// Reads the segments of a list's routes or tracks on a worker thread and
// names each entry that is damaged; a Cancel (a reload, the dialog closing)
// stops it between entries.
class DamageMarker : public QObject {
    Q_OBJECT
public:
    // Holds plain copies of an entry's fields, so the worker never touches the shared entry
    // objects that the tab uses in its own thread.
    struct Entry {
        QString key; // the row's directory key
        QString path;
        QString name;
        int type = 0;
    };
    explicit DamageMarker(std::vector<Entry> listed) : entries(std::move(listed)) {}
    // Sets a flag and returns without waiting: an entry being read at that moment is still read to
    // its end, and its damaged signal may still go out. Receivers therefore have to filter late
    // signals themselves.
    void cancel() { stop.store(true); }

public slots:
    // Meant for the worker thread. Since `why` is declared inside the loop, the text found for one
    // entry cannot be reported for the next.
    void doWork() {
        for (const Entry& e : entries) {
            if (stop.load()) break;
            QString why;
            callGuarded("Route manager damage check",
                        [&] { why = FileTrackEntry(e.path, e.name, e.type).damage(); });
            if (!why.isEmpty()) emit damaged(e.key, why);
        }
        // A cancelled run must not claim that the list was read, so checked is held back. finished
        // goes out either way, as the run is over in both cases.
        if (!stop.load()) emit checked();
        emit finished();
    }

signals:
    void damaged(const QString& key, const QString& why);
    // Every entry was read.
    void checked();
    void finished();

private:
    std::vector<Entry> entries;
    // Atomic because the tab sets it from its own thread while doWork reads it in the worker. The
    // entry list needs no such care: it is filled before the job starts and not changed
    // afterwards.
    std::atomic<bool> stop{false};
};

// ----- RouteManagerBuilder

RouteManagerBuilder::RouteManagerBuilder(QWidget* window, TrackViewHost* viewHost)
    : QObject(window), mainWindow(window), host(viewHost) {}

// Returns at once, as show does not wait for the dialog to close. The pointer is good until the
// user closes the dialog, so a caller must neither delete it nor keep it unguarded. A second call
// builds a second dialog.
RouteManagerDialog* RouteManagerBuilder::showRouteManager() {
    auto* dialog = new RouteManagerDialog(mainWindow, host);
    dialog->show();
    return dialog;
}

// ----- RouteMangerTabCommon

RouteMangerTabCommon::RouteMangerTabCommon(int kind, RouteManagerDialog* owner)
    : QWidget(nullptr), dialog(owner), kindCode(kind) {}

// Without the cancel the worker could go on reading the remaining files for a tab that no longer
// exists. Marks still queued are not delivered, since the tab is the receiver of those
// connections.
RouteMangerTabCommon::~RouteMangerTabCommon() {
    if (damageJob) damageJob->cancel();
}

// Created on first use and then kept, so the finish signal is connected once and a job's end is
// handled once. The tab is its parent and deletes it.
TrackStoreOperationUtil* RouteMangerTabCommon::runner() {
    if (!operations) {
        operations = new TrackStoreOperationUtil(this);
        connect(operations, &TrackStoreOperationUtil::onOperationFinish, this, &RouteMangerTabCommon::onOperationFinish);
    }
    return operations;
}

// An unknown kind code gives an empty list, not an error, so fillList then shows its placeholder
// row and selectedEntries finds nothing.
std::vector<TrackEntrySharedPtr> RouteMangerTabCommon::storeEntries(int kind) {
    FileTrackStore& store = trackUiServices()->store();
    const std::optional<EntryType> type = entryTypeFromCode(kind);
    if (!type) return {};
    switch (*type) {
    case EntryType::Route: return store.routes();
    case EntryType::Track: return store.tracks();
    case EntryType::WayPointCollection: return store.wayPointCollections();
    }
    return {};
}

// The key is worked out by a temporary FileTrackEntry from path, name and type. Rows, damage marks
// and selection lookups all go through this one method, which is what makes their keys comparable;
// a change here has to serve all three.
QString RouteMangerTabCommon::dirKeyOf(const TrackEntrySharedPtr& entry) {
    if (!entry) return QString();
    return FileTrackEntry(entry->path(), entry->name(), entry->type()).dirName();
}

QString RouteMangerTabCommon::shownName(const QString& name) {
    if (name.size() >= kMaxShownName) return name.left(kMaxShownName) + QStringLiteral("...");
    return name;
}

QPushButton* RouteMangerTabCommon::addButton(const QString& text) {
    return new QPushButton(text, this);
}

// Has to run before the first fillList of the tab, as listWidget is null until then.
void RouteMangerTabCommon::addEntryList(QVBoxLayout* layout) {
    listWidget = new QListWidget(this);
    enableKineticScrollingForItemView(listWidget);
    listWidget->setSpacing(5);
    layout->addWidget(listWidget);
}

// exec runs its own event loop until the menu closes, so a chosen action may already have run when
// it returns. The menu is built anew at each call and has the tab as parent; without deleteLater
// the old ones would pile up until the tab goes.
void RouteMangerTabCommon::moreAction() {
    QMenu* menu = buildMoreMenu();
    menu->exec(mapToGlobal(QPoint(width() / 2, height() / 2)));
    menu->deleteLater();
}

void RouteMangerTabCommon::fillList(int kind, QListWidget* list) {
    // Read before the list is cleared: if the store throws here, the old rows stay in place.
    const std::vector<TrackEntrySharedPtr> entries = storeEntries(kind);
    list->clear();
    const std::optional<EntryType> listed = entryTypeFromCode(kind);
    // An empty optional equals neither type, so an unknown kind counts as having no segments to
    // check.
    const bool hasSegments = listed == EntryType::Route || listed == EntryType::Track;
    std::vector<TrackEntrySharedPtr> toCheck;
    for (const TrackEntrySharedPtr& entry : entries) {
        auto* item = new QListWidgetItem(shownName(entry->name()), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws the tick box once a check state is set; the flag alone makes the row checkable
        // but shows no box.
        item->setCheckState(Qt::Unchecked);
        const QString key = dirKeyOf(entry);
        item->setData(kDirKeyRole, key);
        if (hasSegments) toCheck.push_back(entry);
    }
    if (entries.empty()) {
        QString text;
        const std::optional<EntryType> type = entryTypeFromCode(kind);
        if (type == EntryType::Route) text = QStringLiteral("**No created or imported routes on device**");
        else if (type == EntryType::Track) text = QStringLiteral("**No recorded tracks on device**");
        auto* item = new QListWidgetItem(text, list);
        // With no flags the placeholder can be neither ticked nor highlighted. It also has no
        // directory key, so selectedEntries could not turn it into an entry.
        item->setFlags(Qt::NoItemFlags);
    }
    // Called for waypoint lists and empty stores too, with nothing to check: the call still stops
    // an earlier job and sends damageMarksShown for this fill.
    markDamageLater(list, toCheck);
}

// A damaged entry is listed with the points that could be read, and marked
// so; its files are left as they are. Reading every segment takes long on a
// large store or a slow card, so the list shows at once and the marks follow
// from a worker. A later fill drops the marks still on their way.
void RouteMangerTabCommon::markDamageLater(QListWidget* list, const std::vector<TrackEntrySharedPtr>& listed) {
    if (damageJob) damageJob->cancel();
    damageJob.reset();
    // Cancelling does not recall signals that are already queued, so each fill gets a number that
    // its handlers capture. Say fill 1 is being checked when a reload starts fill 2: a mark from
    // the first job arrives with 1, differs from `fills`, now 2, and is dropped.
    const unsigned fill = ++fills;
    damageMarksPending = true;
    if (listed.empty()) {
        damageMarksPending = false;
        // Queued, not emitted directly, because the tab constructors call fillList: whoever
        // connects to damageMarksShown just after construction still receives it. If another fill
        // starts before the event is handled, the number test leaves the signal to that fill.
        QMetaObject::invokeMethod(
            this,
            [this, fill] {
                if (fill == fills) emit damageMarksShown();
            },
            Qt::QueuedConnection);
        return;
    }
    std::vector<DamageMarker::Entry> entries;
    entries.reserve(listed.size());
    for (const TrackEntrySharedPtr& e : listed) entries.push_back({dirKeyOf(e), e->path(), e->name(), e->type()});
    auto* marker = new DamageMarker(std::move(entries));
    damageJob = WorkerThread::create(marker);
    damageJob->giveFreedMemoryBackWhenDone(); // every listed file, read whole
    // The handler may run after the list widget has been deleted; the QPointer is null by then and
    // the handler returns.
    QPointer<QListWidget> target(list);
    // The signal comes from the worker thread, and widgets may be touched only in the GUI thread,
    // hence the queued connection with the tab as receiver.
    connect(
        marker, &DamageMarker::damaged, this,
        [this, fill, target](const QString& key, const QString& why) {
            if (fill != fills || !target) return;
            for (int row = 0; row < target->count(); ++row) {
                QListWidgetItem* item = target->item(row);
                if (item->data(kDirKeyRole).toString() != key) continue;
                // Added to the text that is already shortened, so the mark stays visible on long
                // names: a name of 100 characters shows its first 80, then "..." and " (damaged)".
                // Lookups use the key, so the changed text does not disturb them.
                item->setText(item->text() + QStringLiteral(" (damaged)"));
                item->setToolTip(QStringLiteral("Damaged: ") + why);
                break;
            }
        },
        Qt::QueuedConnection);
    // Queued from the same thread to the same receiver as the marks, so it is handled after all of
    // them; damageMarksShown thus finds the rows already marked.
    connect(
        marker, &DamageMarker::checked, this,
        [this, fill] {
            // Without this test the end of an older job could clear the pending flag while the
            // marks of the current fill are still missing.
            if (fill != fills) return;
            damageMarksPending = false;
            emit damageMarksShown();
        },
        Qt::QueuedConnection);
    // Started after both connections are made, so that no early mark is lost.
    damageJob->start();
}

// `selected` is emptied first and set again only on success, so after a false return selection()
// is empty. `out` may still hold entries then, as when two rows are ticked for a rename: callers
// have to go by the return value.
bool RouteMangerTabCommon::selectedEntries(std::vector<TrackEntrySharedPtr>& out, const QString& action, bool several) {
    out.clear();
    selected.clear();
    const std::vector<TrackEntrySharedPtr> fresh = storeEntries(kindCode);
    auto byKey = [&fresh](const QString& key) -> TrackEntrySharedPtr {
        if (key.isEmpty()) return nullptr;
        for (const TrackEntrySharedPtr& e : fresh)
            if (dirKeyOf(e) == key) return e;
        return nullptr; // the entry has gone from the store
    };
    for (int row = 0; row < listWidget->count(); ++row) {
        QListWidgetItem* item = listWidget->item(row);
        // The flag test skips the placeholder row, which is not checkable.
        if (!(item->flags() & Qt::ItemIsUserCheckable) || item->checkState() != Qt::Checked) continue;
        if (TrackEntrySharedPtr e = byKey(item->data(kDirKeyRole).toString())) out.push_back(e);
    }
    const int current = listWidget->currentRow();
    if (out.empty() && current >= 0 && current < listWidget->count()) {
        if (TrackEntrySharedPtr e = byKey(listWidget->item(current)->data(kDirKeyRole).toString())) out.push_back(e);
    }
    if (out.empty()) {
        warn(QStringLiteral("No Item Selected"),
             QStringLiteral("No Item Selected. Please select some route / track /waypoint to ") + action, this);
        return false;
    }
    if (out.size() > 1 && !several) {
        warn(QStringLiteral("Multiple items selected"),
             QStringLiteral("Multiple items selected. Please select specific route/tracks/waypoints to ") + action, this);
        return false;
    }
    // Kept beyond this call because the job ends later, and showTracks then needs the entries
    // themselves for play-back, not just the simplified tracks.
    selected = out;
    return true;
}

void RouteMangerTabCommon::deleteSelectedItems() {
    std::vector<TrackEntrySharedPtr> entries;
    if (selectedEntries(entries, QStringLiteral("delete"), true)) runner()->deleteEntries(entries);
}

void RouteMangerTabCommon::renameSelectedItem() {
    std::vector<TrackEntrySharedPtr> entries;
    // front() is valid here: with `several` false, a true return means exactly one entry.
    if (selectedEntries(entries, QStringLiteral("rename"), false)) runner()->renameEntry(entries.front());
}

void RouteMangerTabCommon::shareSelectedItems(bool reshare) {
    std::vector<TrackEntrySharedPtr> entries;
    if (selectedEntries(entries, QStringLiteral("share"), true)) runner()->shareEntries(entries, reshare);
}

void RouteMangerTabCommon::editSelectedItem() {
    TrackViewHost* host = dialog ? dialog->viewHost() : nullptr;
    // Tested before the selection, so a user with a session running is not first asked to pick a
    // row. With no host there is no session to clash with, and the test is passed over.
    if (host && host->isRouteEditingOn()) {
        warn(QStringLiteral("Route Editing on."),
             QStringLiteral("A route editing session is already on. Please end that session before starting a new one."),
             this);
        return;
    }
    std::vector<TrackEntrySharedPtr> entries;
    if (selectedEntries(entries, QStringLiteral("edit"), false)) runner()->loadForEdit(entries.front());
}

void RouteMangerTabCommon::addCommonMoreActions(QMenu* menu) {
    menu->addAction(QStringLiteral("Delete"), this, guarded("Delete", [this] { deleteSelectedItems(); }));
    menu->addAction(QStringLiteral("Rename"), this, guarded("Rename", [this] { renameSelectedItem(); }));
    menu->addAction(QStringLiteral("Re-Share"), this, guarded("Re-Share", [this] { shareSelectedItems(true); }));
}

// The job numbers are the runner's. Numbers without a case need no follow-up in a tab and are
// ignored.
void RouteMangerTabCommon::onOperationFinish(int oper, bool succ) {
    // Qt does not support exceptions that leave a slot and travel through the signal emission, so
    // a failure while acting on a result ends here as a log line.
    try {
        switch (oper) {
        case 0:
            if (succ) showTracks();
            break;
        case 1:
            if (succ) showWayPoints();
            break;
        case 3:
            // Runs whatever `succ` says; startEditing itself returns early when the runner has no
            // entry or no route to give.
            startEditing();
            break;
        case 10:
        case 11:
            if (succ) reloadList();
            break;
        case 14:
            // A reversed track or route is a new route: the Routes tab lists
            // it at once, whichever tab it was reversed from.
            if (succ) {
                reloadList();
                RouteMangerTabCommon* routes = dialog ? dialog->routesTab() : nullptr;
                // When the route was reversed from the Routes tab, `routes` is this tab and has
                // just been reloaded. A second reload would cancel the damage check begun a moment
                // ago and start it over.
                if (routes && routes != this) routes->reloadList();
            }
            break;
        case 12:
            if (succ) {
                RouteAugmentedWithAssistanceSharedPtr route = runner()->takeAssistedRoute();
                if (route) {
                    if (TrackViewHost* host = dialog ? dialog->viewHost() : nullptr) host->startRouteAssistance(route);
                    // Left to the end because the dialog deletes itself once closed and takes this
                    // tab with it. Work that uses either belongs before this line.
                    if (dialog) dialog->close();
                }
            }
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        warningLine() << "Acting on store job " << oper << " failed: " << e.what();
    }
}

// The map is centred on the first track that offers a position: its first point, or, if it has no
// points, its first waypoint. If no track has one, the box appears and the dialog stays open for
// another choice.
void RouteMangerTabCommon::showTracks() {
    auto tracks = runner()->takeSimplifiedTracks();
    traceText("Simplified track array returned");
    bool found = false;
    double latitude = 0.0;
    double longitude = 0.0;
    if (tracks) {
        for (const SimplifiedTrackSharedPtr& t : *tracks) {
            if (!t) continue;
            if (t->pointCount() > 0) {
                // Coordinates are stored flat with longitude first, while centerMapOn takes
                // latitude first. A track that starts with 8.5, 47.1 gives longitude 8.5 and
                // latitude 47.1, and the map is centred on (47.1, 8.5).
                longitude = t->coordinates[0];
                latitude = t->coordinates[1];
                found = true;
            } else if (t->waypoints.size() > 0 && t->waypoints.at(0)) {
                longitude = t->waypoints.at(0)->longitude();
                latitude = t->waypoints.at(0)->latitude();
                found = true;
            }
            if (found) break;
        }
    }
    if (!found) {
        warn(QStringLiteral("Empty Track"), QStringLiteral("All selected track/routes are empty."), this);
        return;
    }
    if (TrackViewHost* host = dialog ? dialog->viewHost() : nullptr) {
        host->centerMapOn(latitude, longitude);
        // The whole array goes to the host, empty tracks included; the search above was just for a
        // place to centre on.
        host->addSimplifiedTrackArray(tracks);
        if (play) host->animateTrackEntriesOnMap(selected);
    }
    if (dialog) dialog->close();
}

// Unlike showTracks this leaves the dialog open, as the waypoint list is opened on top of it.
// Without a host the overlay is left out but the list still appears.
void RouteMangerTabCommon::showWayPoints() {
    PoiCollectionSharedPtr collection = runner()->takePoiCollection();
    if (collection) traceText("PoiCollection returned");
    if (!collection || collection->size() == 0) {
        warn(QStringLiteral("Empty WayPoints File"), QStringLiteral("No WayPoints were found in this file."), this);
        return;
    }
    TrackEntrySharedPtr entry = runner()->takeWayPointsEntry();
    TrackViewHost* host = dialog ? dialog->viewHost() : nullptr;
    if (host) host->addWayPointsOverlay(collection, true, entry);
    auto* list = new WayPointsTextListDialog(dialog, dialog, host, collection, entry);
    list->show();
}

void RouteMangerTabCommon::startEditing() {
    TrackEntrySharedPtr entry = runner()->takeTrackEntry();
    EditableRouteSharedPtr route = runner()->takeEditableRoute();
    // Both results are taken before the test, so that neither stays behind in the runner when the
    // other is missing.
    if (!entry || !route) return;
    TrackViewHost* host = dialog ? dialog->viewHost() : nullptr;
    if (host) {
        const DoubleVector& lats = route->latitudes();
        const DoubleVector& lons = route->longitudes();
        if (lats.size() > 0 && lons.size() > 0) {
            // Centres on the route's end: with 120 points, index 119 is used. A route without
            // points falls back to its first waypoint, and with neither the map stays where it is.
            host->centerMapOn(lats[lats.size() - 1], lons[lons.size() - 1]);
        } else if (PoiCollectionSharedPtr along = route->alongRouteWaypoints()) {
            if (along->size() > 0 && along->at(0)) host->centerMapOn(along->at(0)->latitude(), along->at(0)->longitude());
        }
        // The last argument tells the host whether a waypoint collection is being edited, since
        // routes, tracks and collections all come through this one method.
        host->startRouteEditing(entry, route, entry->type() == entryTypeCode(EntryType::WayPointCollection));
    }
    if (dialog) dialog->close();
}

// ----- TrackListTab

TrackListTab::TrackListTab(int kind, RouteManagerDialog* owner) : RouteMangerTabCommon(kind, owner) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    QPushButton* view = addButton(tr("View"));
    QPushButton* playButton = addButton(tr("Play"));
    QPushButton* stats = addButton(tr("Stats"));
    top->addWidget(view);
    top->addWidget(playButton);
    top->addWidget(stats);
    layout->addLayout(top);
    addEntryList(layout);
    auto* bottom = new QHBoxLayout;
    QPushButton* follow = addButton(tr("Follow"));
    QPushButton* share = addButton(tr("Share"));
    QPushButton* edit = addButton(tr("Edit"));
    QPushButton* more = addButton(tr("More"));
    bottom->addWidget(follow);
    bottom->addWidget(share);
    bottom->addWidget(edit);
    bottom->addWidget(more);
    layout->addLayout(bottom);
    connect(view, &QPushButton::clicked, this, guarded("View", [this] { viewAction(); }));
    connect(playButton, &QPushButton::clicked, this, guarded("Play", [this] { playAction(); }));
    connect(stats, &QPushButton::clicked, this, guarded("Stats", [this] { showStatsSelectedItems(false); }));
    connect(follow, &QPushButton::clicked, this, guarded("Follow", [this] { followRouteAction(); }));
    connect(share, &QPushButton::clicked, this, guarded("Share", [this] { shareSelectedItems(false); }));
    connect(edit, &QPushButton::clicked, this, guarded("Edit", [this] { editSelectedItem(); }));
    connect(more, &QPushButton::clicked, this, guarded("More", [this] { moreAction(); }));
    // Has to follow addEntryList, which creates listWidget. The rows are there when the
    // constructor returns; the damage marks come later through the event loop.
    fillList(kind, listWidget);
    built = true;
}

TrackListTab::~TrackListTab() { traceText("TrackListTab ::~TrackListTab ()"); }

void TrackListTab::reloadList() { fillList(kind(), listWidget); }

void TrackListTab::viewAction() {
    std::vector<TrackEntrySharedPtr> entries;
    if (selectedEntries(entries, QStringLiteral("view"), true)) runner()->loadTracksForView(entries, true);
}

void TrackListTab::playAction() {
    play = true;
    viewAction();
}

// The provider and session checks come before the selection, so the user is not asked to pick a
// route that could not be followed anyway. One route can be followed at a time, hence `several` is
// false.
void TrackListTab::followRouteAction() {
    const auto services = trackUiServices();
    if (services->promptGpsProviderMissing(this)) return;
    if (services->isRouteAssistanceOn()) {
        warn(QStringLiteral("Route Assistance on."),
             QStringLiteral("A route assistance session is already on. Please end that session before starting a new one."),
             this);
        return;
    }
    std::vector<TrackEntrySharedPtr> entries;
    if (selectedEntries(entries, QStringLiteral("follow"), false)) runner()->loadForRouteAssistance(entries.front());
}

void TrackListTab::reverseSelectedItems() {
    std::vector<TrackEntrySharedPtr> entries;
    if (selectedEntries(entries, QStringLiteral("reverse"), true)) runner()->reverseEntries(entries);
}

// `forced` is passed on to the runner: the Stats button gives false, the Re-Analyze entry true.
void TrackListTab::showStatsSelectedItems(bool forced) {
    std::vector<TrackEntrySharedPtr> entries;
    if (selectedEntries(entries, QStringLiteral("analyze"), true)) runner()->analyzeEntries(entries, forced);
}

// The tab is the menu's parent, but a caller should dispose of the menu after use, as moreAction
// does; otherwise it lives as long as the tab.
QMenu* TrackListTab::buildMoreMenu() {
    auto* menu = new QMenu(tr("More"), this);
    addCommonMoreActions(menu);
    menu->addAction(QStringLiteral("Reverse"), this, guarded("Reverse", [this] { reverseSelectedItems(); }));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Re-Analyze"), this, guarded("Re-Analyze", [this] { showStatsSelectedItems(true); }));
    menu->addSeparator();
    return menu;
}

// ----- WayPointCollectionsTab

WayPointCollectionsTab::WayPointCollectionsTab(RouteManagerDialog* owner) : RouteMangerTabCommon(entryTypeCode(EntryType::WayPointCollection), owner) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    QPushButton* view = addButton(tr("View"));
    QPushButton* share = addButton(tr("Share"));
    QPushButton* edit = addButton(tr("Edit"));
    top->addWidget(view);
    top->addWidget(share);
    top->addWidget(edit);
    layout->addLayout(top);
    addEntryList(layout);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    QPushButton* more = addButton(tr("More"));
    bottom->addWidget(more);
    layout->addLayout(bottom);
    connect(view, &QPushButton::clicked, this, guarded("View", [this] { viewWayPointsAction(); }));
    connect(share, &QPushButton::clicked, this, guarded("Share", [this] { shareSelectedItems(false); }));
    connect(edit, &QPushButton::clicked, this, guarded("Edit", [this] { editSelectedItem(); }));
    connect(more, &QPushButton::clicked, this, guarded("More", [this] { moreAction(); }));
    // The 2 must stay the code of WayPointCollection that the base class was given. Rows are
    // filled from this number, but selectedEntries searches the kind in kindCode; if the two
    // differed, no row's key would be looked up in the right list.
    fillList(2, listWidget);
    built = true;
}

WayPointCollectionsTab::~WayPointCollectionsTab() { traceText("WayPointCollectionsTab ::~WayPointCollectionsTab ()"); }

void WayPointCollectionsTab::reloadList() { fillList(2, listWidget); }

void WayPointCollectionsTab::viewWayPointsAction() {
    std::vector<TrackEntrySharedPtr> entries;
    if (selectedEntries(entries, QStringLiteral("view / play"), true)) runner()->loadWayPointsForView(entries);
}

void WayPointCollectionsTab::sendSelectedItemsViaNmea() {
    std::vector<TrackEntrySharedPtr> entries;
    if (selectedEntries(entries, QStringLiteral("view / play"), true)) runner()->sendWayPointsViaNmea(entries);
}

QMenu* WayPointCollectionsTab::buildMoreMenu() {
    auto* menu = new QMenu(tr("More"), this);
    addCommonMoreActions(menu);
    menu->addAction(QStringLiteral("Send via NMEA"), this, guarded("Send via NMEA", [this] { sendSelectedItemsViaNmea(); }));
    menu->addSeparator();
    return menu;
}

// ----- RouteManagerDialog

RouteManagerDialog::RouteManagerDialog(QWidget* parent, TrackViewHost* viewHost) : QDialog(parent), host(viewHost) {
    setWindowTitle(QStringLiteral("Route Manager"));
    setUpScreenDialog(this, parent);

    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    // Each tab's constructor reads its store list, so all three are filled before the dialog is
    // shown. The dialog is still being built at this point, so those constructors may store the
    // pointer but must not call into it.
    routes = new TrackListTab(entryTypeCode(EntryType::Route), this);
    tracks = new TrackListTab(entryTypeCode(EntryType::Track), this);
    wayPoints = new WayPointCollectionsTab(this);
    // The tabs are created without a parent; addTab hands them to the tab widget, which deletes
    // them with the dialog.
    tabs->addTab(routes, tr("Routes"));
    tabs->addTab(tracks, tr("Tracks"));
    tabs->addTab(wayPoints, tr("Way Points"));
    layout->addWidget(tabs);
    auto* row = new QHBoxLayout;
    auto* load = new QPushButton(QStringLiteral("Load GPX/KML"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    row->addWidget(load);
    row->addStretch();
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(load, &QPushButton::clicked, this, guarded("Load GPX/KML", [this] { loadGpxKml(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

RouteManagerDialog::~RouteManagerDialog() { traceText("RouteManagerDialog::~RouteManagerDialog()"); }

// Separate from the tabs' runners, so the end of an import is handled in this class and can
// refresh more than one tab.
TrackStoreOperationUtil* RouteManagerDialog::importRunner() {
    if (!importer) {
        importer = new TrackStoreOperationUtil(this);
        connect(importer, &TrackStoreOperationUtil::onOperationFinish, this, &RouteManagerDialog::onOperationFinish);
    }
    return importer;
}

void RouteManagerDialog::loadGpxKml() {
    try {
        importRunner()->chooseAndImportFile();
    } catch (const std::exception& e) {
        warningLine() << "Loading GPX/KML failed: " << e.what();
    }
}

void RouteManagerDialog::onOperationFinish(int oper, bool) {
    // A failed import keeps what it stored before the failure (the other
    // files of a batch, the routes read before a damaged part).
    if (oper != 2) return;
    // The Tracks tab is left as it is, so its rows, ticks and any damage check under way are kept.
    // The two reloaded lists are rebuilt and lose their ticks.
    routes->reloadList();
    wayPoints->reloadList();
}

} // namespace qov

#include "route_manager_dialog.moc"
