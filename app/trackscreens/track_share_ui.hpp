#pragma once

// The GUI halves of sharing and of account synchronisation: the folder
// choice or the e-mail prompt, a busy progress dialog whose Cancel reaches
// only the running worker, and the final box. The workers
// (TrackExporter, SyncAllDataWorker) run on threads of their own and
// delete themselves with their threads; a cancelled job shows no box.

#include "app/trackmanager/account_sync.hpp"
#include "app/trackmanager/track_exporter.hpp"
#include "app/core/worker_thread.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace qov {

class QOV_EXPORT TrackExporterUtil : public QObject {
    Q_OBJECT
public:
    explicit TrackExporterUtil(QWidget* parent);
    ~TrackExporterUtil() override;

    // Folder mode (the export-to-disk setting) asks where to, upload mode
    // for a valid e-mail address when none is stored; then starts the
    // worker. An address prompt that is cancelled or answered with an
    // invalid address shares nothing, and so does a choice of folder that
    // the window's close ended (a logout or termination signal closes it
    // under its box, whose run loop then ends without an answer).
    void shareEntries(std::vector<TrackEntrySharedPtr> entries, bool reshare);
    // The folder the worker writes into: the default export folder, or the
    // one chosen through "Change Folder" (the Downloads location itself
    // when that dialog is cancelled).
    QString chooseExportFolder();
    QProgressDialog* progressDialog();
    // Where uploads go; the builder's upload URL when empty.
    void setUploadUrl(const QString& url) { uploadUrl = url; }
    bool isRunning() const { return running > 0; }

public slots:
    void exportProgressMessage(QString message);
    void allTracksExported(bool err, QString message);

private:
    void startExport(std::unique_ptr<TrackExporter> exporter);
    // The window the share is asked in (the outermost widget of the
    // parent) is shown.
    bool windowShown() const;

    QWidget* parentWidget;
    std::vector<TrackEntrySharedPtr> selection;
    bool reshare = false;
    QString exportFolder;
    QString uploadUrl;
    QPointer<QProgressDialog> progress;
    std::shared_ptr<WorkerThread> link;
    int running = 0;
};

class QOV_EXPORT SyncAllObjectsUtil : public QObject {
    Q_OBJECT
public:
    // listUrl: the object list; the builder's list URL when empty. store:
    // null for the process-wide store.
    explicit SyncAllObjectsUtil(QObject* parent, QString listUrl = QString(), FileTrackStore* store = nullptr);
    ~SyncAllObjectsUtil() override;

    // Starts one synchronisation; nothing while one is running.
    void startSync(bool force);
    QProgressDialog* progressDialog();
    bool isRunning() const { return running > 0; }

public slots:
    void syncStatusUpdate(QString statusUpdate);
    void syncFinished(bool err, QString syncTextSummary);

private:
    QWidget* parentWidget() const;

    QString listUrl;
    FileTrackStore* store;
    QPointer<QProgressDialog> progress;
    std::shared_ptr<WorkerThread> link;
    int running = 0;
};

} // namespace qov
