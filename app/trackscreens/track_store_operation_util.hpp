#pragma once

// The user-interface side of every store job: a busy progress dialog, one
// TrackStoreOperation on a thread of its own, then on the GUI thread the
// job's error or success box (or the statistics dialog) and
// onOperationFinish(oper, succ) to the owner, which takes from the kept
// result what it needs. Also the small flows that belong with the jobs: the
// GPX/KML file chooser, the rename prompts, "Goto WayPoint" (one GPS fix,
// then job 15), the autopilot check before sending waypoints, and sharing.
//
// A job whose progress dialog was cancelled shows no box and emits nothing,
// even when its result was already on its way.

#include "app/trackmanager/track_store_operation.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProgressDialog;
class QWidget;

namespace nmea {
class GetCurrentLocation;
}

namespace qov {

class TrackExporterUtil;

class QOV_EXPORT TrackStoreOperationUtil : public QObject {
    Q_OBJECT
public:
    // The parent is the owner widget: parent of the progress dialog and of
    // every box, prompt and dialog the runner opens.
    explicit TrackStoreOperationUtil(QObject* parent);
    ~TrackStoreOperationUtil() override;

    // ----- Store jobs (codes 0 to 16 and 20)
    void loadTracksForView(std::vector<TrackEntrySharedPtr> entries, bool simplifierFlag);
    void loadWayPointsForView(std::vector<TrackEntrySharedPtr> entries);
    void importFile(const QString& path);
    // Several files in one job; the dialog counts the files as they go.
    void importFiles(const QStringList& paths);
    void loadForEdit(TrackEntrySharedPtr entry);
    void saveRouteEdits(EditableRouteSharedPtr route, TrackEntrySharedPtr entry, const QString& name);
    // Asks first; the deleter is the main window's map.
    void deleteAllMaps(QWidget* mainWindow, TileDatabaseDeleter* tiles);
    void saveWayPoint(TrackEntrySharedPtr entry, double longitude, double latitude, double altitude,
                      const QString& name, const QString& photoPath, const QString& iconName);
    // Asks for the new name first.
    void renameWayPoint(TrackEntrySharedPtr entry, int index, const QString& currentName);
    void deleteWayPoint(TrackEntrySharedPtr entry, int index);
    void changeWayPointIcon(TrackEntrySharedPtr entry, int index, const QString& iconName);
    void deleteEntries(std::vector<TrackEntrySharedPtr> entries);
    // Asks for the new name first.
    void renameEntry(TrackEntrySharedPtr entry);
    void loadForRouteAssistance(TrackEntrySharedPtr entry);
    void analyzeEntries(std::vector<TrackEntrySharedPtr> entries, bool forced);
    void reverseEntries(std::vector<TrackEntrySharedPtr> entries);
    // Checks the autopilot connection first.
    void sendWayPointsViaNmea(std::vector<TrackEntrySharedPtr> entries);
    void deleteWindPredictions(TileDatabaseDeleter* tiles);

    // ----- Flows
    // One or several files.
    void chooseAndImportFile();
    void gotoWayPoint(PoiSharedPtr waypoint);
    void stopLocationGetter();
    void shareEntries(std::vector<TrackEntrySharedPtr> entries, bool reshare);

    QProgressDialog* progressDialog();
    void showProgress(const QString& title, const QString& text);
    void runOperation(TrackStoreOperation* operation);

    // ----- The kept result; each member can be taken once.
    std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>> takeSimplifiedTracks();
    PoiCollectionSharedPtr takePoiCollection();
    TrackEntrySharedPtr takeTrackEntry();
    EditableRouteSharedPtr takeEditableRoute();
    TrackEntrySharedPtr takeWayPointsEntry();
    RouteAugmentedWithAssistanceSharedPtr takeAssistedRoute();
    TrackAnalysisEntrySharedPtr takeTrackAnalysis();

    // The warning title of an error result; empty for codes above 16.
    static QString errorTitle(int oper);
    // The warning text: the message alone (0 to 2), title + ":" + message
    // (3 to 16), empty otherwise.
    static QString errorText(int oper, const QString& errMsg);

    QWidget* ownerWidget() const { return owner; }

signals:
    void onOperationFinish(int oper, bool succ);

public slots:
    void trackStoreOperationResults(int oper, bool err, QString errMsg, qov::TrackStoreOperationResultSharedPtr result);
    void hideProgressDialog();
    void currentLocationIsAvailable(double longitude, double latitude, double, double, qlonglong, bool err,
                                    QString errorMessage);

private:
    TrackStoreOperation* newOperation(int code, const QString& title, const QString& text);
    bool askNewName(const QString& current, QString& newName);
    void handleResult(int oper, bool err, const QString& errMsg, const TrackStoreOperationResultSharedPtr& result);

    QWidget* owner;
    QProgressDialog* progress = nullptr;
    TrackStoreOperationResultSharedPtr lastResult;
    TrackExporterUtil* exporter = nullptr;
    PoiSharedPtr gotoTarget;
    nmea::GetCurrentLocation* locationGetter = nullptr;
};

} // namespace qov
