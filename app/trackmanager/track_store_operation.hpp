#pragma once

// One job on the store of routes, tracks and waypoint collections, or on the
// map's tile databases, chosen by an operation code (0 to 22) and run away
// from the GUI thread. Inputs are set before the job starts; the job reports
// through trackStoreOperationResults and then finished.
//
// Jobs on the same entry folders never run at once: each job holds the
// entry locks of every folder it touches for as long as it runs.

#include "app/tracks/editable_route.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/poi.hpp"
#include "app/tracks/route_assistance.hpp"
#include "app/tracks/track_analysis.hpp"
#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qov {

class BatchImport;
class SendToAutoPilot;

struct QOV_EXPORT TrackStoreOperationResult {
    std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>> simplifiedTracks;
    PoiCollectionSharedPtr poiCollection;
    TrackEntrySharedPtr trackEntry;
    EditableRouteSharedPtr editableRoute;
    TrackEntrySharedPtr wayPointsEntry;
    RouteAugmentedWithAssistanceSharedPtr assistedRoute;
    TrackAnalysisEntrySharedPtr trackAnalysis;
    // An import: what it stored ("Imported 2 routes, 5 waypoints.").
    QString importSummary;
};

using TrackStoreOperationResultSharedPtr = std::shared_ptr<TrackStoreOperationResult>;

// The map's tile databases as the deletion jobs see them (the main window's
// map in the application).
class QOV_EXPORT TileDatabaseDeleter {
public:
    using TileStoreList = std::vector<std::pair<std::string, std::string>>; // (database path, cache key)
    virtual ~TileDatabaseDeleter();
    // Empties the downloaded-chart index and returns its tile databases.
    virtual TileStoreList removeAllCharts() = 0;
    // Returns at once; the callback may run on another thread.
    virtual void deleteTiles(std::shared_ptr<TileStoreList> list, std::function<void(bool ok, std::string error)> done) = 0;
    virtual void deleteTilesSync(std::shared_ptr<TileStoreList> list, bool& ok, std::string& error) = 0;
};

// Locks held by a job on the folders it works on; folders are locked in
// path order, so two jobs never wait on each other in a ring.
class QOV_EXPORT EntryLocks {
public:
    explicit EntryLocks(const std::vector<TrackEntrySharedPtr>& entries);
    EntryLocks(const EntryLocks&) = delete;
    EntryLocks& operator=(const EntryLocks&) = delete;

private:
    std::vector<std::shared_ptr<std::mutex>> held;
    std::vector<std::unique_lock<std::mutex>> locks;
};

class QOV_EXPORT TrackStoreOperation : public QObject {
    Q_OBJECT
public:
    explicit TrackStoreOperation(int oper);
    ~TrackStoreOperation() override;

    int operation() const { return oper; }

    void setSimplifierFlag(bool flag) { simplifierFlag = flag; }
    void setEntries(std::vector<TrackEntrySharedPtr> list) { entries = std::move(list); }
    void setEntriesForAnalysis(std::vector<TrackEntrySharedPtr> list, bool forced) {
        entries = std::move(list);
        forcedAnalysis = forced;
    }
    void setCollectionEntries(std::vector<TrackEntrySharedPtr> list) { collectionEntries = std::move(list); }
    void setEntry(TrackEntrySharedPtr e) { entry = std::move(e); }
    void setEntryAndName(TrackEntrySharedPtr e, const QString& text) {
        entry = std::move(e);
        newName = text;
    }
    void setWayPointData(double lon, double lat, double alt, const QString& text, const QString& photo,
                         const QString& icon) {
        longitude = lon;
        latitude = lat;
        altitude = alt;
        name = text;
        photoPath = photo;
        iconName = icon;
    }
    void setWayPointIndex(int index) { wayPointIndex = index; }
    void setWayPointName(const QString& text) { name = text; }
    void setIconName(const QString& icon) { iconName = icon; }
    void setFilePath(const QString& path) { filePaths = QStringList{path}; }
    // Code 2 over several files, imported as one batch (TrackImportBatch):
    // each file's error is reported with its name, the others are imported.
    void setFilePaths(const QStringList& paths) { filePaths = paths; }
    void setEditEntry(TrackEntrySharedPtr e) { editEntry = std::move(e); }
    void setRouteEdit(EditableRouteSharedPtr route, TrackEntrySharedPtr e, const QString& text) {
        editRoute = std::move(route);
        editEntry = std::move(e);
        newName = text;
    }
    void setGotoTarget(double lon, double lat, PoiSharedPtr waypoint) {
        longitude = lon;
        latitude = lat;
        gotoWayPoint = std::move(waypoint);
    }
    // Codes 5 and 17 to 22; not owned.
    void setTileDatabaseDeleter(TileDatabaseDeleter* deleter) { tiles = deleter; }
    // Code 16; the process-wide autopilot output when not given.
    void setAutoPilot(std::shared_ptr<SendToAutoPilot> output) { autoPilot = std::move(output); }
    // Code 13: the snapshot of the segment being recorded.
    void setLiveSegment(std::function<TrackSharedPtr()> snapshot) { liveSegment = std::move(snapshot); }
    // Codes 12 and 15: whether waypoint identifiers for the autopilot are built.
    void setHasAutoPilotConnection(bool connected) { hasAutoPilotConnection = connected; }
    // The store the jobs work on; FileTrackStore::instance() when not given.
    void setStore(FileTrackStore* s) { store = s; }

    // Any thread: no result is reported any more; a running import stops.
    void cancel();

public slots:
    void doWork();

signals:
    void trackStoreOperationResults(int oper, bool err, QString errMsg, qov::TrackStoreOperationResultSharedPtr result);
    void finished();
    // Code 2 over several files: as each file is done, its number from 1.
    void importProgress(int file, int files);

private:
    void run();
    void reportError(const QString& message);
    void reportResult(const TrackStoreOperationResultSharedPtr& result);
    void reportImported(const ImportCounts& counts);
    FileTrackStore& theStore();
    PoiCollectionSharedPtr mergeCollections();
    void loadSimplified();
    void importFile();
    void loadForEdit();
    void saveEdit();
    void deleteAllMaps();
    void addWayPoint();
    void updatePoiAndSave();
    void routeAssistance();
    void gotoWayPointRoute();
    void sendToAutoPilot();
    void deleteTileDatabase(const QString& path, const QString& key);

    const int oper;
    bool simplifierFlag = true;
    std::atomic<bool> cancelled{false};
    std::vector<TrackEntrySharedPtr> entries;
    std::vector<TrackEntrySharedPtr> collectionEntries;
    TrackEntrySharedPtr entry;
    TileDatabaseDeleter* tiles = nullptr;
    QStringList filePaths;
    std::mutex parserMutex;
    std::shared_ptr<BatchImport> batchImport;
    double longitude = std::numeric_limits<double>::quiet_NaN();
    double latitude = std::numeric_limits<double>::quiet_NaN();
    double altitude = std::numeric_limits<double>::quiet_NaN();
    QString name{QStringLiteral("")};
    QString photoPath{QStringLiteral("")};
    QString iconName{QStringLiteral("")};
    int wayPointIndex = -1;
    PoiSharedPtr gotoWayPoint;
    bool forcedAnalysis = false;
    TrackEntrySharedPtr editEntry;
    EditableRouteSharedPtr editRoute;
    QString newName{QStringLiteral("")};
    std::shared_ptr<SendToAutoPilot> autoPilot;
    std::function<TrackSharedPtr()> liveSegment;
    bool hasAutoPilotConnection = false;
    FileTrackStore* store = nullptr;
};

} // namespace qov

Q_DECLARE_METATYPE(qov::TrackStoreOperationResultSharedPtr)
