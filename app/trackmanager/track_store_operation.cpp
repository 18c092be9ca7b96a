/*
 * Carries out one job on stored routes, recordings, waypoints or map tiles, chosen by a number
 * code, and reports through signals. The inputs are fields that must be set before doWork, which
 * calls run and turns exceptions into error reports. Jobs that change or read existing entries
 * hold EntryLocks on their folders, so two jobs do not work on one folder at once. Results and
 * errors go out through reportResult and reportError, which also emit finished. A cancelled job
 * drops its report but still emits finished.
 */
#include "app/trackmanager/track_store_operation.hpp"

#include "app/core/app_options.hpp"
#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"
#include "app/guidance/autopilot_output.hpp"
#include "app/guidance/route_assist_preparation.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"
#include "app/tracks/batch_import.hpp"
#include "app/tracks/gpx_parser.hpp"
#include "app/tracks/kml_parser.hpp"
#include "app/tracks/multi_track_entry_analysis.hpp"

#include <QDateTime>
#include <QDir>
#include <QStringList>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>

namespace qov {

TileDatabaseDeleter::~TileDatabaseDeleter() = default;

namespace {

// Gives jobs that name the same folder the same mutex. The registry holds weak pointers, so a
// mutex lives as long as some job holds it. The registry lock covers the map alone; the returned
// mutex is locked by the caller afterwards, so waiting for a busy folder does not hold up jobs on
// others.
std::shared_ptr<std::mutex> entryMutex(const QString& path) {
    static std::mutex registryMutex;
    static std::map<QString, std::weak_ptr<std::mutex>> registry;
    std::lock_guard<std::mutex> lock(registryMutex);
    std::weak_ptr<std::mutex>& slot = registry[path];
    std::shared_ptr<std::mutex> m = slot.lock();
    if (!m) {
        m = std::make_shared<std::mutex>();
        slot = m;
    }
    // Forget folders no job holds any more.
    for (auto it = registry.begin(); it != registry.end();) {
        // The slot just filled survives this sweep, because m keeps its mutex alive.
        it = it->second.expired() ? registry.erase(it) : std::next(it);
    }
    return m;
}

// Makes a separate object for the same folder, name and type, so a job loads through its own
// object and not through the one shared with the rest of the program.
FileTrackEntry files(const TrackEntrySharedPtr& e) { return FileTrackEntry(e->path(), e->name(), e->type()); }

// The route assistance view of a stored entry.
class EntryRouteSource final : public RouteAssistSource {
public:
    explicit EntryRouteSource(const TrackEntrySharedPtr& e) : entry(files(e)) {}
    bool isRoute() const override { return entry.type() == entryTypeCode(EntryType::Route); }
    std::vector<int> loadRoute(EditableRoute& route) const override {
        // An empty result tells the caller to treat the route as one run. That is the case for a
        // recording, however many segments it has, and for a route with fewer than two parts.
        std::vector<int> parts = entry.loadRouteInto(route);
        // A recording's segments are chunks of one run.
        if (!isRoute() || parts.size() < 2) parts.clear();
        return parts;
    }
    std::shared_ptr<std::vector<double>> simplifiedPoints() const override {
        try {
            // Works on a copy of the entry, leaving the one held here unchanged. A failure gives
            // null, whereas exceptions from loadRoute pass on to the job.
            SimplifiedTrackSharedPtr simplified = FileTrackEntry(entry).simplifiedTrack(true, false);
            return std::make_shared<std::vector<double>>(simplified->coordinates);
        } catch (...) {
            return nullptr;
        }
    }
    PoiCollectionSharedPtr waypointCollection() const override { return entry.loadAlongRoute(); }

private:
    FileTrackEntry entry;
};

} // namespace

// Locks the folders of all entries in the list, skipping null ones. Sorting gives jobs one common
// order: if one names B and A and another A and B, both lock A first and neither waits for the
// other in a circle. Duplicates must go because a std::mutex may not be locked twice by one
// thread; cleaning the paths makes "x/a/" and "x/a" count as one. For the same reason a job must
// not take a second EntryLocks on a folder it already holds.
EntryLocks::EntryLocks(const std::vector<TrackEntrySharedPtr>& list) {
    std::vector<QString> paths;
    for (const auto& e : list) {
        if (e) paths.push_back(QDir::cleanPath(e->path()));
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const QString& p : paths) {
        held.push_back(entryMutex(p));
        locks.emplace_back(*held.back());
    }
}

TrackStoreOperation::TrackStoreOperation(int code) : oper(code) {
    // Qt needs the type registered before a queued connection can carry it to another thread; the
    // static makes that happen once.
    static const int registered = qRegisterMetaType<TrackStoreOperationResultSharedPtr>(
        "TrackStoreOperationResultSharedPtr");
    (void)registered;
}

TrackStoreOperation::~TrackStoreOperation() = default;

FileTrackStore& TrackStoreOperation::theStore() { return store ? *store : FileTrackStore::instance(); }

void TrackStoreOperation::cancel() {
    // The flag is set before the mutex is taken, and importFile tests it under that mutex. So
    // either this call finds the running import and stops it, or the import sees the flag and
    // stops itself; no order of the two threads misses.
    cancelled.store(true);
    std::lock_guard<std::mutex> lock(parserMutex);
    if (batchImport) batchImport->stop();
    batchImport.reset();
}

void TrackStoreOperation::reportError(const QString& message) {
    // Cancelling suppresses the report, not the finished signal, so whoever waits for the end of
    // the job still learns of it.
    if (!cancelled.load()) emit trackStoreOperationResults(oper, true, message, nullptr);
    emit finished();
}

void TrackStoreOperation::reportResult(const TrackStoreOperationResultSharedPtr& result) {
    if (!cancelled.load()) emit trackStoreOperationResults(oper, false, QString(), result);
    emit finished();
}

void TrackStoreOperation::doWork() {
    if (oper < 0 || oper > 22) return;
    // Nothing thrown by a job may leave this slot. A QovException brings its own text for the
    // user; anything else gets the general one.
    try {
        run();
    } catch (const QovException& e) {
        reportError(e.message());
    } catch (...) {
        reportError(QStringLiteral("An error occured performing operation."));
    }
}

void TrackStoreOperation::run() {
    switch (oper) {
    case 0: loadSimplified(); return;
    case 1: {
        EntryLocks locks(collectionEntries);
        PoiCollectionSharedPtr merged = mergeCollections();
        // mergeCollections has already reported the error when it returns null, so a second report
        // here would be one too many.
        if (!merged) return;
        auto result = std::make_shared<TrackStoreOperationResult>();
        result->poiCollection = merged;
        // A merge of several collections belongs to no single entry, so the entry is passed along
        // just when one was selected.
        if (collectionEntries.size() == 1) result->wayPointsEntry = collectionEntries.front();
        reportResult(result);
        return;
    }
    case 2: importFile(); return;
    case 3: loadForEdit(); return;
    case 4: saveEdit(); return;
    case 5: deleteAllMaps(); return;
    case 6: addWayPoint(); return;
    case 7:
    case 8:
    case 9: updatePoiAndSave(); return;
    case 10: {
        EntryLocks locks(collectionEntries);
        // Every entry that can go goes; those that cannot are named.
        QStringList failures;
        for (const auto& e : collectionEntries) {
            // Just a QovException is collected. Another exception ends the loop and is reported by
            // doWork, with the entries deleted until then staying deleted.
            try {
                theStore().deleteWayPointCollection(e);
            } catch (const QovException& problem) {
                failures << problem.message();
            }
        }
        if (!failures.isEmpty()) {
            reportError(failures.join(QLatin1Char('\n')));
            return;
        }
        reportResult(nullptr);
        return;
    }
    case 11: {
        if (theStore().isDefaultWayPointCollection(entry)) {
            reportError(QStringLiteral("Default Way Points Collection cannot be renamed."));
            return;
        }
        EntryLocks locks({entry});
        theStore().renameEntry(entry, newName);
        reportResult(nullptr);
        return;
    }
    case 12: routeAssistance(); return;
    case 13: {
        EntryLocks locks(entries);
        MultiTrackEntryAnalysis analysis(entries, forcedAnalysis, liveSegment);
        analysis.execute();
        if (analysis.hasError()) {
            reportError(analysis.errorText());
            return;
        }
        auto result = std::make_shared<TrackStoreOperationResult>();
        result->trackAnalysis = analysis.result();
        reportResult(result);
        return;
    }
    case 14: {
        for (const auto& e : entries) {
            // Cancelling takes effect between entries: stopped after the second of five, the first
            // two stay reversed and the other three are untouched. The lock is taken per entry, so
            // other jobs can use the rest meanwhile.
            if (cancelled.load()) {
                emit finished();
                return;
            }
            EntryLocks locks({e});
            theStore().reverseEntry(e);
        }
        reportResult(nullptr);
        return;
    }
    case 15: gotoWayPointRoute(); return;
    case 16: sendToAutoPilot(); return;
    case 17:
    case 18:
    case 19: {
        // Codes 17, 18 and 19 stand for weather sources 0, 1 and 2.
        const int k = oper - 17;
        deleteTileDatabase(AppOptions::instance().weatherSourceStorePath(k), AppOptions::weatherSourceName(k));
        return;
    }
    case 20:
        // Three weather stores, then two lake temperature stores, one after the other. Each
        // deletion sends its own report and finished signal, and a QovException in one does not
        // keep the next from running.
        for (int k = 0; k < 3; ++k)
            deleteTileDatabase(AppOptions::instance().weatherSourceStorePath(k), AppOptions::weatherSourceName(k));
        for (int k = 0; k < 2; ++k)
            deleteTileDatabase(AppOptions::instance().lakeTempStorePath(k), AppOptions::lakeTempSourceName(k));
        return;
    case 21:
    case 22: {
        // Codes 21 and 22 stand for lake temperature sources 0 and 1.
        const int k = oper - 21;
        deleteTileDatabase(AppOptions::instance().lakeTempStorePath(k), AppOptions::lakeTempSourceName(k));
        return;
    }
    default: return;
    }
}

void TrackStoreOperation::loadSimplified() {
    auto list = std::make_shared<std::vector<SimplifiedTrackSharedPtr>>();
    for (const auto& e : entries) {
        if (cancelled.load()) {
            emit finished();
            return;
        }
        EntryLocks locks({e});
        // One element is added per entry, in order, so the result at a position belongs to the
        // entry at that position. The lock covers one entry at a time, and cancelling drops the
        // whole list.
        list->push_back(files(e).simplifiedTrack(simplifierFlag, false));
    }
    auto result = std::make_shared<TrackStoreOperationResult>();
    result->simplifiedTracks = list;
    reportResult(result);
}

// Joins the selected collections in memory; nothing is written. Takes no locks itself, so the
// caller must already hold them for collectionEntries. A null result means the error has been
// reported and the caller just returns.
PoiCollectionSharedPtr TrackStoreOperation::mergeCollections() {
    PoiCollectionSharedPtr merged;
    bool defaultSeen = false;
    for (const auto& e : collectionEntries) {
        const bool isDefault = theStore().isDefaultWayPointCollection(e);
        if (PoiCollectionSharedPtr collection = files(e).loadAlongRoute()) {
            if (!merged) {
                // The first collection that loads takes in the points of the later ones. One that
                // does not load is passed over as long as another does.
                merged = collection;
            } else {
                for (const PoiSharedPtr& poi : collection->pois) merged->add(poi);
            }
        }
        if (isDefault) defaultSeen = true;
    }
    if (!merged) {
        // The first text fits when the default collection was the sole selection. If it was
        // selected with another and neither loads, the second text is used.
        reportError(defaultSeen && collectionEntries.size() == 1
                        ? QStringLiteral("You have not created any waypoints.")
                        : QStringLiteral("Waypoints could not be loaded."));
    }
    return merged;
}

void TrackStoreOperation::importFile() {
    auto importer = std::make_shared<BatchImport>(theStore(), filePaths);
    {
        std::lock_guard<std::mutex> lock(parserMutex);
        // Catches a cancel that came before the import was registered here; one that comes later
        // finds it in batchImport.
        if (cancelled.load()) importer->stop();
        batchImport = importer;
    }
    const int files = filePaths.size();
    const std::vector<BatchImport::Outcome> outcomes = importer->run([this, files](int file, int) {
        if (files > 1) emit importProgress(file, files);
    });
    {
        // The same mutex as in cancel, which may be using the pointer from another thread at this
        // moment.
        std::lock_guard<std::mutex> lock(parserMutex);
        batchImport.reset();
    }
    if (cancelled.load()) {
        emit finished();
        return;
    }
    ImportCounts total;
    QStringList failures;
    for (int i = 0; i < files; ++i) {
        // Outcomes are matched to files by position, so there has to be one for each path, in the
        // order of filePaths.
        const BatchImport::Outcome& o = outcomes[size_t(i)];
        // A file that failed keeps the routes it had stored before the
        // failure: they are counted with the others.
        total += o.counts;
        if (!o.ok) failures << QFileInfo(filePaths[i]).fileName() + QStringLiteral(": ") + o.error;
    }
    if (failures.isEmpty()) {
        reportImported(total);
        return;
    }
    // With a single file the reason stands alone, without the count or the file name.
    if (files == 1) {
        reportError(outcomes.front().error);
        return;
    }
    // What was stored, then each file that failed and why.
    constexpr int kNamed = 20;
    // Partial success is still reported as an error, with what was stored named first. With 25
    // failures among 30 files, the text says 25 of 30, names 20 of them and ends with "and 5
    // more."
    QString text = total.any() ? total.text() + QLatin1Char('\n') : QString();
    text += QStringLiteral("%1 of %2 files could not be imported:").arg(failures.size()).arg(files);
    for (int i = 0; i < std::min<int>(kNamed, failures.size()); ++i) text += QLatin1Char('\n') + failures[i];
    if (failures.size() > kNamed) text += QStringLiteral("\nand %1 more.").arg(failures.size() - kNamed);
    reportError(text);
}

void TrackStoreOperation::reportImported(const ImportCounts& counts) {
    auto result = std::make_shared<TrackStoreOperationResult>();
    result->importSummary = counts.text();
    reportResult(result);
}

void TrackStoreOperation::loadForEdit() {
    EditableRouteSharedPtr route;
    try {
        // The lock ends with the try block, before the result goes out, so a receiver that starts
        // another job on this entry is not held up by it.
        EntryLocks locks({editEntry});
        route = files(editEntry).loadRoute();
        route->enableEdgeData();
    } catch (const MaxCapacityExceededException&) {
        reportError(QStringLiteral("This track has way too many points to be edited on an embedded device."));
        return;
    }
    auto result = std::make_shared<TrackStoreOperationResult>();
    // The receiver gets the entry along with the route, so a later save can be pointed at the same
    // entry.
    result->trackEntry = editEntry;
    result->editableRoute = route;
    reportResult(result);
}

void TrackStoreOperation::saveEdit() {
    if (!editRoute) throw QovException(QStringLiteral("No route to save."));
    TrackEntrySharedPtr target = editEntry;
    // An entry means its stored route is replaced under its lock. Without one the store makes a
    // new entry called newName, and the result tells the receiver which entry that is.
    if (target) {
        EntryLocks locks({target});
        files(target).saveRoute(*editRoute);
    } else {
        target = theStore().saveNewRoute(*editRoute, newName);
    }
    auto result = std::make_shared<TrackStoreOperationResult>();
    result->trackEntry = target;
    result->editableRoute = editRoute;
    reportResult(result);
}

void TrackStoreOperation::deleteAllMaps() {
    if (!tiles) throw QovException(QStringLiteral("No map to delete the charts of."));
    auto list = std::make_shared<TileDatabaseDeleter::TileStoreList>(tiles->removeAllCharts());
    // The answer comes through the callback, which may run on the map's thread after run has
    // returned. The operation must therefore stay alive until then, as the callback uses this and
    // emits finished. The exception handling in doWork does not reach that far, hence the handler
    // inside.
    tiles->deleteTiles(list, [this](bool ok, std::string error) {
        try {
            if (ok) {
                reportResult(nullptr);
            } else {
                reportError(QString::fromUtf8(error.c_str()));
            }
        } catch (...) {
            // A receiver that throws never takes the map's thread down.
        }
    });
}

void TrackStoreOperation::addWayPoint() {
    TrackEntrySharedPtr target = entry ? entry : theStore().defaultWayPointCollection();
    // A photo outranks an altitude: with both given the kind is GeoTaggedPhoto, and the altitude
    // is still passed to makePoi. NaN stands for no altitude, so 0 counts as a real one.
    const PoiType kind = !photoPath.isEmpty()     ? PoiType::GeoTaggedPhoto
                         : !std::isnan(altitude) ? PoiType::WithAltitude
                                                 : PoiType::Generic;
    PoiSharedPtr poi = makePoi(kind, latitude, longitude, name, altitude, photoPath);
    if (!poi) throw QovException(QStringLiteral("Error creating waypoint."));
    // The icon's name is kept in the point's description. A null string leaves the description as
    // makePoi set it.
    if (!iconName.isNull()) poi->setDescription(iconName);
    // Held from loading to writing. Without it, two jobs adding to one collection could both load
    // the old state, and the later write would lose the other's point.
    EntryLocks locks({target});
    PoiCollectionSharedPtr collection = files(target).loadAlongRoute();
    // A target without a loadable collection starts with an empty one, so the first waypoint can
    // be added.
    if (!collection) collection = std::make_shared<PoiCollection>();
    collection->add(poi);
    theStore().writeWayPointCollection(target, collection);
    auto result = std::make_shared<TrackStoreOperationResult>();
    result->poiCollection = collection;
    result->wayPointsEntry = target;
    reportResult(result);
}

// Codes 7, 8 and 9 rename a waypoint, remove it or change its icon, and the whole collection is
// then written back under the same lock.
void TrackStoreOperation::updatePoiAndSave() {
    TrackEntrySharedPtr target = entry ? entry : theStore().defaultWayPointCollection();
    EntryLocks locks({target});
    // The index is checked against the collection as loaded now, under the lock, because another
    // job may have changed it since the user chose. With three waypoints, 0 to 2 pass.
    PoiCollectionSharedPtr collection = files(target).loadAlongRoute();
    if (!collection || wayPointIndex < 0 || wayPointIndex >= collection->size() || !collection->at(wayPointIndex))
        throw QovException(QStringLiteral("Incorrect usage of updatePoiAndSave"));
    if (oper == 7) {
        // A null name leaves the waypoint as it was; the collection is written and reported all
        // the same.
        if (!name.isNull()) collection->at(wayPointIndex)->setName(name);
    } else if (oper == 8) {
        collection->removeAt(wayPointIndex);
    } else if (!iconName.isNull()) {
        collection->at(wayPointIndex)->setDescription(iconName);
    }
    theStore().writeWayPointCollection(target, collection);
    auto result = std::make_shared<TrackStoreOperationResult>();
    result->poiCollection = collection;
    result->wayPointsEntry = target;
    reportResult(result);
}

void TrackStoreOperation::routeAssistance() {
    if (!editEntry) throw QovException(QStringLiteral("No route for assistance."));
    // Held until the assistance has been worked out and reported, since the source reads the
    // entry's files while execute runs.
    EntryLocks locks({editEntry});
    RouteAssistForTrackEntry assist(std::make_shared<EntryRouteSource>(editEntry), hasAutoPilotConnection);
    assist.execute();
    if (assist.failed()) {
        reportError(assist.errorMessage());
        return;
    }
    auto result = std::make_shared<TrackStoreOperationResult>();
    result->assistedRoute = assist.result();
    reportResult(result);
}

void TrackStoreOperation::gotoWayPointRoute() {
    if (!gotoWayPoint) throw QovException(QStringLiteral("No waypoint to go to."));
    QString temp;
    QString root = storageRoot();
    if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
    const QString folder = QDir::toNativeSeparators(root + QStringLiteral("tmproute_dir"));
    try {
        // Leftovers that cannot be removed are logged and do not stop the job, as the new route
        // gets a folder of its own below.
        deleteFolder(folder);
    } catch (...) {
        warningLine() << "The temporary routes in " << folder.toStdString()
                      << " could not be removed: " << currentExceptionText();
    }
    // Each run removes the temporary routes of earlier runs.
    if (!folder.isEmpty() && makePath(folder)) {
        // The time in milliseconds sets this folder apart from one an earlier run left behind.
        // temp stays empty if either folder cannot be made, and that is what the check below
        // reports.
        const QString work = QDir::toNativeSeparators(
            folder + QStringLiteral("/tmp") + QString::number(QDateTime::currentMSecsSinceEpoch()));
        if (makePath(work)) temp = work;
    }
    if (temp.isEmpty()) {
        reportError(QStringLiteral("Error creating temp directly to hold temp route."));
        return;
    }
    QString label = gotoWayPoint->name();
    if (label.isEmpty()) {
        // An unnamed waypoint is labelled by its position, latitude first: 47.5 and 8.25 give
        // "47.500000,8.250000".
        label = QString::number(gotoWayPoint->latitude(), 'f', 6) + QLatin1Char(',') +
                QString::number(gotoWayPoint->longitude(), 'f', 6);
    }
    // A throw-away route outside the store's lists.
    TrackEntrySharedPtr target = std::make_shared<FileTrackEntry>(temp, QStringLiteral("To:") + label, 0);
    EditableRouteSharedPtr route = makeEditableRoute(false);
    // The route has two points, the given position and the waypoint. Here longitude goes first,
    // the reverse of the label.
    route->appendPointWithName(longitude, latitude, QStringLiteral("Start"));
    route->appendPointWithName(gotoWayPoint->longitude(), gotoWayPoint->latitude(), label);
    // Must come before routeAssistance, which takes its route from the files of editEntry and not
    // from memory. That call also sends the report for this job.
    files(target).saveRoute(*route);
    editEntry = target;
    routeAssistance();
}

void TrackStoreOperation::sendToAutoPilot() {
    EntryLocks locks(collectionEntries);
    PoiCollectionSharedPtr merged = mergeCollections();
    if (!merged) return;
    std::shared_ptr<SendToAutoPilot> output = autoPilot ? autoPilot : SendToAutoPilotImpl::instance();
    if (!output) throw QovException(QStringLiteral("No autopilot output."));
    // One batch: no two waypoints go out under one identifier.
    QStringList names;
    // A missing waypoint adds an empty name instead of being left out, so that identifiers[i]
    // still belongs to the waypoint at i.
    for (int i = 0; i < merged->size(); ++i) names.append(merged->at(i) ? merged->at(i)->name() : QString());
    const QStringList identifiers = makeWaypointIdentifiers(names, 32);
    for (int i = 0; i < merged->size(); ++i) {
        const PoiSharedPtr poi = merged->at(i);
        if (!poi) continue;
        output->sendWaypoint(poi->longitude(), poi->latitude(), identifiers[i]);
    }
    reportResult(nullptr);
}

void TrackStoreOperation::deleteTileDatabase(const QString& path, const QString& key) {
    try {
        // Thrown inside the try block, so a missing map is reported like any other failed deletion
        // and the loop of code 20 carries on.
        if (!tiles) throw QovException(QStringLiteral("No map to delete the tiles of."));
        auto list = std::make_shared<TileDatabaseDeleter::TileStoreList>();
        list->emplace_back(path.toUtf8().toStdString(), key.toUtf8().toStdString());
        bool ok = false;
        std::string error;
        // Returns when the deletion is over, with ok and error filled in, so the report is sent
        // from here and not from a callback.
        tiles->deleteTilesSync(list, ok, error);
        if (ok) {
            reportResult(nullptr);
        } else {
            reportError(QString::fromUtf8(error.c_str()));
        }
    } catch (const QovException& e) {
        // Each deletion of code 20 reports on its own.
        reportError(e.message());
    }
}

} // namespace qov
