/*
 * Turns user actions on stored tracks, routes and waypoints into background store jobs and reports
 * their outcome. A request method asks what it must, builds a job with newOperation, fills it in
 * and passes it to runOperation, which ties it to a thread and to the shared progress dialog. The
 * outcome returns through trackStoreOperationResults to handleResult, which keeps it in
 * lastResult, shows a box for some jobs and emits onOperationFinish. The take methods then move
 * single parts out of lastResult. An integer code identifies the job along this whole path, so the
 * callers, the error titles and the result switch must agree on it.
 */
#include "app/trackscreens/track_store_operation_util.hpp"
#include "app/core/app_log.hpp"
#include "app/core/worker_thread.hpp"

#include "app/nmea/nmea_managers.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/trackscreens/basic_stats_dialog.hpp"
#include "app/trackscreens/import_file_chooser.hpp"
#include "app/tracks/entry_kinds.hpp"
#include "app/trackscreens/track_share_ui.hpp"
#include "app/trackscreens/track_view_host.hpp"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <exception>

namespace qov {

namespace {

// Added to progress texts to make the label several lines tall. A text that replaces another
// during a job needs it too, or the label's height would change.
const QString kSixLineFeeds = QStringLiteral("\n\n\n\n\n\n");

void warn(const QString& title, const QString& text, QWidget* parent) {
    showMessageBox(title, text, QStringLiteral("Ok"), parent, true);
}

void inform(const QString& title, const QString& text, QWidget* parent) {
    showMessageBox(title, text, QStringLiteral("Ok"), parent, false);
}

// Moves one member out of the result and leaves null behind, so each part can be taken once: a
// second call for the same member returns null, as does a call before any result has arrived. The
// result object is shared, so its other holders see the member emptied too.
template <class T>
std::shared_ptr<T> takeMember(const TrackStoreOperationResultSharedPtr& result, std::shared_ptr<T> TrackStoreOperationResult::*member) {
    if (!result) return nullptr;
    std::shared_ptr<T> out = std::move((*result).*member);
    ((*result).*member).reset();
    return out;
}

} // namespace

// owner is null when the parent is not a widget; the dialogs then have no parent window.
TrackStoreOperationUtil::TrackStoreOperationUtil(QObject* parent)
    : QObject(parent), owner(qobject_cast<QWidget*>(parent)) {}

TrackStoreOperationUtil::~TrackStoreOperationUtil() {
    traceText("TrackStoreOperationUtil::~TrackStoreOperationUtil");
    // Comes before the dialog is deleted, because it still disconnects and hides that dialog.
    stopLocationGetter();
    if (progress) {
        progress->setParent(nullptr);
        delete progress;
        progress = nullptr;
    }
    lastResult.reset();
    gotoTarget.reset();
}

// One dialog serves every store job and the wait for a location. Whatever is connected to its
// canceled signal therefore outlasts a single use unless it is disconnected.
QProgressDialog* TrackStoreOperationUtil::progressDialog() {
    if (!progress) {
        progress = new QProgressDialog(owner);
        progress->hide();
    }
    return progress;
}

void TrackStoreOperationUtil::showProgress(const QString& title, const QString& text) {
    QProgressDialog* dialog = progressDialog();
    setUpBusyProgressDialog(dialog, title, text);
    dialog->show();
}

// Hides instead of closing, since closing a QProgressDialog emits canceled and would look like the
// user's Cancel.
void TrackStoreOperationUtil::hideProgressDialog() {
    if (progress && progress->isVisible()) progress->hide();
}

// The returned job has no owner until runOperation gives it to a thread. Questions and checks that
// may end a request therefore belong before this call: returning after it would leak the job and
// leave the progress dialog on screen.
TrackStoreOperation* TrackStoreOperationUtil::newOperation(int code, const QString& title, const QString& text) {
    showProgress(title, text);
    auto* op = new TrackStoreOperation(code);
    op->setStore(&trackUiServices()->store());
    return op;
}

// Takes over the job; the caller must have filled it in completely, as it may begin to run before
// this method returns.
void TrackStoreOperationUtil::runOperation(TrackStoreOperation* op) {
    const auto link = WorkerThread::create(op);
    link->giveFreedMemoryBackWhenDone(); // the track files it read, whole
    link->cancelOn(progressDialog(), &QProgressDialog::canceled);
    // The lambda keeps its own share of link, because the local one ends with this method. The
    // test is made when the result is delivered, so a Cancel pressed after the job sent its result
    // still suppresses the box and onOperationFinish.
    connect(op, &TrackStoreOperation::trackStoreOperationResults, this,
            [this, link](int oper, bool err, QString errMsg, TrackStoreOperationResultSharedPtr result) {
                if (link->cancelled()) return; // a cancelled job reports nothing
                trackStoreOperationResults(oper, err, errMsg, result);
            });
    // Needed for the cancelled case as well, where handleResult, which otherwise hides the dialog,
    // is not reached.
    connect(op, &TrackStoreOperation::finished, this, &TrackStoreOperationUtil::hideProgressDialog);
    link->start();
}

// ----- Store jobs

void TrackStoreOperationUtil::loadTracksForView(std::vector<TrackEntrySharedPtr> entries, bool flag) {
    // Success with code 0 shows no box: handleResult only stores the result and emits
    // onOperationFinish, and the receiver takes what was loaded.
    auto* op = newOperation(0, QStringLiteral("Loading "), QStringLiteral("Loading track/route to render...") + kSixLineFeeds);
    op->setEntries(std::move(entries));
    op->setSimplifierFlag(flag);
    runOperation(op);
}

void TrackStoreOperationUtil::loadWayPointsForView(std::vector<TrackEntrySharedPtr> entries) {
    auto* op = newOperation(1, QStringLiteral("Loading "), QStringLiteral("Loading Way Points...") + kSixLineFeeds);
    op->setCollectionEntries(std::move(entries));
    runOperation(op);
}

void TrackStoreOperationUtil::importFile(const QString& path) { importFiles(QStringList{path}); }

void TrackStoreOperationUtil::importFiles(const QStringList& paths) {
    auto* op = newOperation(2, QStringLiteral("Loading GPX/KML File "), QStringLiteral("Loading GPX/KML File...") + kSixLineFeeds);
    op->setFilePaths(paths);
    // Replaces the label for each file, for example "Loading GPX/KML File 2 of 5...". Updates that
    // arrive after the dialog was hidden are ignored.
    connect(op, &TrackStoreOperation::importProgress, this, [this](int file, int files) {
        if (progress && progress->isVisible())
            progress->setLabelText(QStringLiteral("Loading GPX/KML File %1 of %2...").arg(file).arg(files) + kSixLineFeeds);
    });
    runOperation(op);
}

void TrackStoreOperationUtil::loadForEdit(TrackEntrySharedPtr entry) {
    auto* op = newOperation(3, QStringLiteral("Loading for edit"), QStringLiteral("Loading for editing...") + kSixLineFeeds);
    op->setEditEntry(std::move(entry));
    runOperation(op);
}

void TrackStoreOperationUtil::saveRouteEdits(EditableRouteSharedPtr route, TrackEntrySharedPtr entry, const QString& name) {
    auto* op = newOperation(4, QStringLiteral("Saving Route/Track Edits"),
                            QStringLiteral("Saving Route/Track Edits...") + kSixLineFeeds);
    op->setRouteEdit(std::move(route), std::move(entry), name);
    runOperation(op);
}

void TrackStoreOperationUtil::deleteAllMaps(QWidget* mainWindow, TileDatabaseDeleter* tiles) {
    // The question belongs to mainWindow, while the progress dialog and the final box belong to
    // owner. It comes before newOperation, so a No leaves nothing to undo.
    if (!askYesNo(QStringLiteral("Delete All Maps?"),
                  QStringLiteral("This will delete all downloaded maps from your device. Continue?"), mainWindow))
        return;
    auto* op = newOperation(5, QStringLiteral("Deleting downloaded maps.."),
                            QStringLiteral("Please wait while we delete downloaded maps..."));
    op->setTileDatabaseDeleter(tiles);
    runOperation(op);
}

// Longitude comes before latitude, here and in setWayPointData. All three coordinates are doubles,
// so the compiler would not notice a swap.
void TrackStoreOperationUtil::saveWayPoint(TrackEntrySharedPtr entry, double longitude, double latitude, double altitude,
                                           const QString& name, const QString& photoPath, const QString& iconName) {
    auto* op = newOperation(6, QStringLiteral("Saving Waypoint"), QStringLiteral("Please wait while waypoint is saved"));
    op->setEntry(std::move(entry));
    op->setWayPointData(longitude, latitude, altitude, name, photoPath, iconName);
    runOperation(op);
}

// True only for a confirmed name that is not empty. Cancelling returns false silently, an empty
// name returns false after a warning, and in both cases newName has already been overwritten, so
// callers must not use it after false.
bool TrackStoreOperationUtil::askNewName(const QString& current, QString& newName) {
    bool ok = false;
    newName = askForText(QStringLiteral("Rename"), QStringLiteral("Please enter a new name."), current, owner, &ok);
    if (!ok) return false;
    if (newName.isEmpty()) {
        warn(QStringLiteral("Empty Name"), QStringLiteral("Please enter a valid name."), owner);
        return false;
    }
    return true; // blanks count as a name
}

void TrackStoreOperationUtil::renameWayPoint(TrackEntrySharedPtr entry, int index, const QString& currentName) {
    QString name;
    // Asked before the job is built, so a refused name leaves neither a job nor a progress dialog.
    if (!askNewName(currentName, name)) return;
    auto* op = newOperation(7, QStringLiteral("Changing Waypoint Name"),
                            QStringLiteral("Please wait while waypoint name is changed"));
    op->setEntry(std::move(entry));
    op->setWayPointIndex(index);
    op->setWayPointName(name);
    runOperation(op);
}

// Starts at once without asking; a caller that wants a confirmation has to get it first.
void TrackStoreOperationUtil::deleteWayPoint(TrackEntrySharedPtr entry, int index) {
    auto* op = newOperation(8, QStringLiteral("Deleting Waypoint"), QStringLiteral("Please wait while waypoint is deleted"));
    op->setEntry(std::move(entry));
    op->setWayPointIndex(index);
    runOperation(op);
}

void TrackStoreOperationUtil::changeWayPointIcon(TrackEntrySharedPtr entry, int index, const QString& iconName) {
    auto* op = newOperation(9, QStringLiteral("Changing Waypoint Icon"),
                            QStringLiteral("Please wait while waypoint icon is changed"));
    op->setEntry(std::move(entry));
    op->setWayPointIndex(index);
    op->setIconName(iconName);
    runOperation(op);
}

// As with a single waypoint, no question is asked here before the deletion starts.
void TrackStoreOperationUtil::deleteEntries(std::vector<TrackEntrySharedPtr> entries) {
    auto* op = newOperation(10, QStringLiteral("Deleting selected items"), QStringLiteral("Deleting selected items...") + kSixLineFeeds);
    op->setCollectionEntries(std::move(entries));
    runOperation(op);
}

void TrackStoreOperationUtil::renameEntry(TrackEntrySharedPtr entry) {
    // The entry is read for its current name before any job exists, so null has to be turned away
    // first.
    if (!entry) return;
    QString name;
    if (!askNewName(entry->name(), name)) return;
    auto* op = newOperation(11, QStringLiteral("Renaming selected item"), QStringLiteral("Renaming selected item...") + kSixLineFeeds);
    op->setEntryAndName(std::move(entry), name);
    runOperation(op);
}

void TrackStoreOperationUtil::loadForRouteAssistance(TrackEntrySharedPtr entry) {
    auto* op = newOperation(12, QStringLiteral("Loading for Route Assistance"),
                            QStringLiteral("Loading for Route Assistance...") + kSixLineFeeds);
    op->setEditEntry(std::move(entry));
    // Read once, on this side, when the job is built. A connection made or lost while the job runs
    // does not change the value it was given.
    op->setHasAutoPilotConnection(trackUiServices()->hasAutoPilotConnection());
    runOperation(op);
}

void TrackStoreOperationUtil::analyzeEntries(std::vector<TrackEntrySharedPtr> entries, bool forced) {
    const auto services = trackUiServices();
    // Must come before currentSegmentCopy below, which hands out the copy made here; in the other
    // order the job would get an older one.
    services->copyCurrentSegment();
    auto* op = newOperation(13, QStringLiteral("Analyzing selected items"),
                            QStringLiteral("Analyzing selected routes/tracks...") + kSixLineFeeds);
    op->setEntriesForAnalysis(std::move(entries), forced);
    // The snapshot taken now travels with the job.
    TrackSharedPtr live = services->currentSegmentCopy();
    // The shared pointer is captured by value, so the job keeps the segment alive and need not ask
    // the services for it from its own thread.
    op->setLiveSegment([live] { return live; });
    runOperation(op);
}

void TrackStoreOperationUtil::reverseEntries(std::vector<TrackEntrySharedPtr> entries) {
    // The copy is refreshed before the job starts but, unlike in analyzeEntries, it is not handed
    // to the job.
    trackUiServices()->copyCurrentSegment();
    auto* op = newOperation(14, QStringLiteral("Reversing selected items"),
                            QStringLiteral("Reversing selected routes/tracks...") + kSixLineFeeds);
    op->setEntries(std::move(entries));
    runOperation(op);
}

void TrackStoreOperationUtil::sendWayPointsViaNmea(std::vector<TrackEntrySharedPtr> entries) {
    const auto services = trackUiServices();
    // Without a connection the user is sent to the settings and the request ends there. No job was
    // started, so onOperationFinish is not emitted; the user has to repeat the request.
    if (!services->hasAutoPilotConnection()) {
        warn(QStringLiteral("NMEA Outut setup required"),
             QStringLiteral("Please enable NMEA Output/Auto Pilot under NMEA Instrument settings and retry."), owner);
        services->openAutoPilotSettings(owner);
        return;
    }
    auto* op = newOperation(16, QStringLiteral("Sending "), QStringLiteral("Sending Way Points...") + kSixLineFeeds);
    op->setCollectionEntries(std::move(entries));
    runOperation(op);
}

// Unlike deleteAllMaps, this asks no question first, and success with code 20 shows no box, only
// onOperationFinish.
void TrackStoreOperationUtil::deleteWindPredictions(TileDatabaseDeleter* tiles) {
    auto* op = newOperation(20, QStringLiteral("Deleting Wind Predictions.."),
                            QStringLiteral("Please wait while we delete wind predictions..."));
    op->setTileDatabaseDeleter(tiles);
    runOperation(op);
}

// ----- Flows

void TrackStoreOperationUtil::chooseAndImportFile() {
    // A download folder that does not exist would open the home folder with
    // its name typed in as a file's.
    QString start = QDir::homePath();
    // The first listed folder that really exists wins: if the first of two is missing and the
    // second is there, the chooser opens in the second. If neither exists, the home folder stays.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::DownloadLocation)) {
        if (!QFileInfo(folder).isDir()) continue;
        start = folder;
        break;
    }
    // Every file named reaches the import, whatever filter is chosen.
    // On the heap: the owner may go while the chooser is open, and its
    // children with it.
    QPointer<ImportFileChooser> chooser = new ImportFileChooser(
        owner, tr("Open GPX/KML"), start, QStringLiteral("GPX (*.gpxgz *.gpx.gz *.gxz *.gpx);;KML files (*.kml *.kmz)"));
    const bool accepted = chooser->exec() == QDialog::Accepted;
    // This object may be a child of the same parent and gone as well, so none of its members may
    // be touched once the chooser is null.
    if (!chooser) return;
    // The names are copied out before the chooser that holds them is deleted.
    const QStringList files = chooser->chosenFiles();
    delete chooser;
    if (accepted && !files.isEmpty()) importFiles(files);
}

// Does not pass through newOperation: the exporter has its own progress dialog and result box, so
// a share ends without onOperationFinish. It is created on the first share and reused afterwards.
void TrackStoreOperationUtil::shareEntries(std::vector<TrackEntrySharedPtr> entries, bool reshare) {
    if (!exporter) exporter = new TrackExporterUtil(owner);
    exporter->shareEntries(std::move(entries), reshare);
}

// First of two stages: it remembers the target and asks for the current position.
// currentLocationIsAvailable then starts the store job, since the route needs both ends. The
// target is stored in a member because the position arrives later through a signal.
void TrackStoreOperationUtil::gotoWayPoint(PoiSharedPtr waypoint) {
    gotoTarget = std::move(waypoint);
    inform(QStringLiteral("Goto WayPoint"),
           QStringLiteral("Goto WayPoint") + QStringLiteral("-") +
               QStringLiteral("This creates a straight route to the waypoint and turns on route assistance for this "
                              "**straight line* route. If you wish to follow a different route, please plot it and use "
                              "route assistance on it."),
           owner);
    const auto services = trackUiServices();
    if (services->promptGpsProviderMissing(owner)) return;
    if (services->isRouteAssistanceOn()) {
        warn(QStringLiteral("Route Assistance on."),
             QStringLiteral("A route assistance session is already on. Please end that session before starting a new one."),
             owner);
        return;
    }
    // Ends a request that is still waiting, so at most one getter is connected and an older
    // position cannot start a second job.
    stopLocationGetter();
    showProgress(QStringLiteral("Setting up Goto WayPoint"), QStringLiteral("Getting Current Location...") + kSixLineFeeds);
    locationGetter = new nmea::GetCurrentLocation(nullptr);
    // The dialog is shared with the store jobs, so stopLocationGetter removes this connection
    // again. Otherwise repeated requests would pile up connections that later jobs also trigger.
    connect(progressDialog(), &QProgressDialog::canceled, this, &TrackStoreOperationUtil::stopLocationGetter);
    connect(locationGetter, &nmea::GetCurrentLocation::currentLocationIsAvailable, this,
            &TrackStoreOperationUtil::currentLocationIsAvailable);
    locationGetter->start();
}

// Serves as the common end of a location request: after Cancel, before a new request, when a
// position arrives and on destruction. Calling it with no request open only hides the progress
// dialog.
void TrackStoreOperationUtil::stopLocationGetter() {
    if (locationGetter) {
        // Disconnected before cancel(), so that nothing the getter emits while stopping can reach
        // currentLocationIsAvailable.
        disconnect(locationGetter, nullptr, this, nullptr);
        if (progress) disconnect(progress, &QProgressDialog::canceled, this, &TrackStoreOperationUtil::stopLocationGetter);
        locationGetter->cancel();
        // Deferred because this method can run inside the getter's own signal, when a position
        // arrives; deleting it directly would destroy the sender while it is still emitting.
        locationGetter->deleteLater();
        locationGetter = nullptr;
    }
    hideProgressDialog();
}

// Second stage of gotoWayPoint. The getter is stopped first, on success and on error alike, as one
// position is enough. An error ends the request with a box and without onOperationFinish, because
// no store job has run.
void TrackStoreOperationUtil::currentLocationIsAvailable(double longitude, double latitude, double, double, qlonglong,
                                                         bool err, QString errorMessage) {
    try {
        stopLocationGetter();
        if (err) {
            warn(QStringLiteral("Gps Error"), errorMessage, owner);
            return;
        }
        auto* op = newOperation(15, QStringLiteral("Processing for Route Assistance"),
                                QStringLiteral("Processing for Route Assistance...") + kSixLineFeeds);
        // The target is passed on without being moved out, so the member keeps it until the next
        // gotoWayPoint or the destructor.
        op->setGotoTarget(longitude, latitude, gotoTarget);
        op->setHasAutoPilotConnection(trackUiServices()->hasAutoPilotConnection());
        runOperation(op);
    } catch (const std::exception& e) {
        warningLine() << "Goto WayPoint failed: " << e.what();
    }
}

// ----- Results

QString TrackStoreOperationUtil::errorTitle(int oper) {
    // The position in this table is the operation code: entry 0 belongs to loadTracksForView and
    // entry 16 to sendWayPointsViaNmea. A title inserted in the middle would shift all later ones,
    // and an added one needs the bound below raised with it.
    static const char* const titles[] = {"Load Error",
                                         "WayPoints Load Error",
                                         "Error Loading GPX/KML",
                                         "Error Loading as EditableRoute",
                                         "Error Saving Edited Route/Track",
                                         "Error Deleting Maps",
                                         "Error Saving WayPoint",
                                         "Error Updating WayPoint Name.",
                                         "Error deleting WayPoint.",
                                         "Error Updating WayPoint Icon.",
                                         "Error deleting selected items.",
                                         "Error renaming selected item.",
                                         "Error Loading Route For Assistance",
                                         "Error analyzing selected tracks.",
                                         "Error reversing selected track / routes.",
                                         "Error creating route to Way Point.",
                                         "Error sending way points using NMEA."};
    // Keeps the index inside the 17 entries; a code outside them gets an empty title.
    if (oper < 0 || oper > 16) return QString();
    return QString::fromLatin1(titles[oper]);
}

// Codes 0 to 2 show the job's message alone, codes 3 to 16 put the title in front. With the
// message "disk full", code 2 gives "disk full" and code 8 gives "Error deleting WayPoint.:disk
// full".
QString TrackStoreOperationUtil::errorText(int oper, const QString& errMsg) {
    if (oper >= 0 && oper <= 2) return errMsg;
    if (oper >= 3 && oper <= 16) return errorTitle(oper) + QLatin1Char(':') + errMsg;
    return QString();
}

// Outer guard around handleResult. Slots connected directly to onOperationFinish run inside that
// call, so their exceptions also end here in the log instead of reaching Qt's event loop.
void TrackStoreOperationUtil::trackStoreOperationResults(int oper, bool err, QString errMsg,
                                                         TrackStoreOperationResultSharedPtr result) {
    try {
        handleResult(oper, err, errMsg, result);
    } catch (const std::exception& e) {
        warningLine() << "Handling the result of store job " << oper << " failed: " << e.what();
    } catch (...) {
        warningLine() << "Handling the result of store job " << oper << " failed";
    }
}

void TrackStoreOperationUtil::handleResult(int oper, bool err, const QString& errMsg,
                                           const TrackStoreOperationResultSharedPtr& result) {
    hideProgressDialog();
    // Stored before onOperationFinish is emitted, so that receivers can call the take methods from
    // their slots. It replaces the previous result even after an error, so parts of an earlier job
    // that were not taken are no longer reachable here.
    lastResult = result;
    if (err) {
        warn(errorTitle(oper), errorText(oper, errMsg), owner);
        // The false tells receivers that the job failed; the return keeps the success boxes below
        // from appearing.
        emit onOperationFinish(oper, false);
        return;
    }
    switch (oper) {
    case 2:
        inform(QStringLiteral("Successful Import"),
               result && !result->importSummary.isEmpty() ? result->importSummary
                                                          : QStringLiteral("File Imported Successfully."),
               owner);
        break;
    // The entry is only looked at, not taken, so takeTrackEntry still returns it after this box.
    case 4: {
        // The words name what was saved and the tab that lists it.
        const bool collection = result && result->trackEntry &&
                                result->trackEntry->type() == entryTypeCode(EntryType::WayPointCollection);
        inform(QStringLiteral("Save successful"),
               collection ? QStringLiteral("You can access the saved way points any time from \"Route Manager\" -> "
                                           "\"Way Points\"")
                          : QStringLiteral("You can access the saved route any time from \"Route Manager\" -> \"Routes\""),
               owner);
        break;
    }
    case 5:
        inform(QStringLiteral("Deletion Successful"), QStringLiteral("All Maps deleted successfully."), owner);
        break;
    case 13:
        // The analysis is taken here for the dialog, so a receiver of onOperationFinish that calls
        // takeTrackAnalysis gets null. A result without an analysis opens no dialog but still
        // counts as a success.
        if (TrackAnalysisEntrySharedPtr analysis = takeTrackAnalysis()) {
            traceLine() << analysis->toString().toStdString();
            auto* dialog = new BasicStatsDialog(owner, analysis);
            // show() does not wait for the dialog to be closed, so onOperationFinish follows while
            // it is still open.
            dialog->show();
        }
        break;
    case 14:
        inform(QStringLiteral("Reverse Successful"), QStringLiteral("Reverse track/route is stored under Routes Tab."), owner);
        break;
    case 16:
        inform(QStringLiteral("Send via NMEA Scheduled"),
               QStringLiteral("WayPoints will be sent to NMEA receiver when connection is successful."), owner);
        break;
    // The other codes, such as 3 or 12, succeed without a box; what follows is left to the
    // receivers of onOperationFinish.
    default:
        break;
    }
    emit onOperationFinish(oper, true);
}

// ----- Take operations

std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>> TrackStoreOperationUtil::takeSimplifiedTracks() {
    // Each take method empties only its own member, so different parts of one result can be
    // collected in any order, as long as no newer result has replaced lastResult.
    return takeMember(lastResult, &TrackStoreOperationResult::simplifiedTracks);
}
PoiCollectionSharedPtr TrackStoreOperationUtil::takePoiCollection() {
    return takeMember(lastResult, &TrackStoreOperationResult::poiCollection);
}
TrackEntrySharedPtr TrackStoreOperationUtil::takeTrackEntry() {
    return takeMember(lastResult, &TrackStoreOperationResult::trackEntry);
}
EditableRouteSharedPtr TrackStoreOperationUtil::takeEditableRoute() {
    return takeMember(lastResult, &TrackStoreOperationResult::editableRoute);
}
TrackEntrySharedPtr TrackStoreOperationUtil::takeWayPointsEntry() {
    return takeMember(lastResult, &TrackStoreOperationResult::wayPointsEntry);
}
RouteAugmentedWithAssistanceSharedPtr TrackStoreOperationUtil::takeAssistedRoute() {
    return takeMember(lastResult, &TrackStoreOperationResult::assistedRoute);
}
TrackAnalysisEntrySharedPtr TrackStoreOperationUtil::takeTrackAnalysis() {
    return takeMember(lastResult, &TrackStoreOperationResult::trackAnalysis);
}

} // namespace qov
