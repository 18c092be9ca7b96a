/*
 * Drives the dialogs around two background jobs: exporting or uploading selected track entries,
 * and synchronising with the server. Both classes take the same path: show a busy progress dialog,
 * give a new worker to a WorkerThread, connect the worker's signals back to this side, then start
 * it. The connections are made before the start, so no early signal is lost. A result is dropped
 * once its job was cancelled, while the finished signal is handled in both cases and lowers the
 * running count.
 */
#include "app/trackscreens/track_share_ui.hpp"
#include "app/core/app_log.hpp"
#include "app/core/worker_thread.hpp"

#include "app/core/app_options.hpp"
#include "app/net/request_builder.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/dialogs.hpp"

#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <exception>

namespace qov {

namespace {

// The result is not empty even where the platform names no download location. Whether the folder
// exists is not checked here.
QString downloadsOrHome() {
    const QStringList downloads = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    return downloads.isEmpty() ? QDir::homePath() : downloads.first();
}

} // namespace

// ----- TrackExporterUtil

TrackExporterUtil::TrackExporterUtil(QWidget* parent) : QObject(parent), parentWidget(parent) {}

TrackExporterUtil::~TrackExporterUtil() {
    traceText("TrackExporterUtil::~TrackExporterUtil()");
}

// Made on first use and then reused for later exports. The QPointer turns null when the parent
// widget destroys the dialog, so the next call makes a new one.
QProgressDialog* TrackExporterUtil::progressDialog() {
    if (!progress) {
        progress = new QProgressDialog(parentWidget);
        // Half of the parent's size at this moment: a 1200 x 800 parent gives at least 600 x 400.
        // Later resizing of the parent does not change it.
        if (parentWidget)
            progress->setMinimumSize(parentWidget->width() / 2, parentWidget->height() / 2);
        progress->hide();
    }
    return progress;
}

// An empty return means that the default folder was kept, and shareEntries then fills it in from
// the options. A folder picked here is not written back to the options, so it holds for this one
// export.
QString TrackExporterUtil::chooseExportFolder() {
    const AppOptions& options = AppOptions::instance();
    const bool keep = askQuestion(QStringLiteral("Export To Folder"),
                                  QStringLiteral("Selected items will be exported to folder : ") +
                                      QDir::toNativeSeparators(options.exportsFolder()),
                                  QStringLiteral("Ok"), QStringLiteral("Change Folder"), parentWidget);
    if (keep) return QString();
    const QString start = downloadsOrHome();
    const QString chosen = QFileDialog::getExistingDirectory(parentWidget, tr("Select Folder"), start,
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    return chosen.isEmpty() ? start : chosen;
}

// Climbs to the outermost widget because the parent may be a page inside the window. Without a
// parent the answer is false.
bool TrackExporterUtil::windowShown() const {
    const QWidget* outermost = parentWidget;
    while (outermost && outermost->parentWidget()) outermost = outermost->parentWidget();
    return outermost && outermost->isVisible();
}

void TrackExporterUtil::shareEntries(std::vector<TrackEntrySharedPtr> entries, bool again) {
    selection = std::move(entries);
    reshare = again;
    exportFolder.clear();
    AppOptions& options = AppOptions::instance();
    if (options.exportToDisk()) {
        // Read before the boxes open, because the window can close while they wait for an answer.
        // Only a change from shown to not shown stops the export; a window that was already
        // hidden, or no parent at all, lets it go on.
        const bool shown = windowShown();
        exportFolder = chooseExportFolder();
        if (shown && !windowShown()) return; // its boxes ended unanswered: nothing was chosen
        const QString folder = exportFolder.isEmpty() ? options.exportsFolder() : exportFolder;
        startExport(std::make_unique<TrackExporter>(selection, folder));
        return;
    }
    // With a valid stored address there is no prompt, so accepted stays false and typed stays
    // empty when uploadAddress weighs the three values.
    const QString stored = options.email();
    bool accepted = false;
    QString typed;
    if (!isValidEmail(stored)) {
        typed = askForText(QStringLiteral("Missing Email"),
                           QStringLiteral("Please enter a valid email.\n You will receive a compressed\n GPX attachment "
                                          "for the shared\n routes / tracks/ waypoints."),
                           QString(), parentWidget, &accepted);
    }
    const QString address = TrackExporter::uploadAddress(stored, accepted, typed);
    if (address.isEmpty()) {
        // An empty address has two causes, and accepted tells them apart: a confirmed but unusable
        // entry gets a box, a cancelled prompt ends silently.
        if (accepted)
            showMessageBox(QStringLiteral("Invalid email address"), QStringLiteral("Please enter a valid email address."),
                           QStringLiteral("Ok"), parentWidget, true);
        return; // a cancelled prompt shares nothing
    }
    // Only a newly entered address is written to the options. If saving fails, the upload still
    // goes ahead with it.
    if (address != stored) {
        options.setEmail(address);
        try {
            options.save();
        } catch (const std::exception& e) {
            warningLine() << "Saving the e-mail address failed: " << e.what();
        }
    }
    TrackExporter::Upload upload;
    upload.url = uploadUrl.isEmpty() ? ServerRequestBuilder::instance().trackUploadUrl() : uploadUrl;
    upload.email = address;
    upload.uploadFile = options.trackExportTempPath();
    startExport(std::make_unique<TrackExporter>(selection, reshare, upload));
}

// Until release() the unique_ptr owns the exporter, so an exception while the dialog is set up
// still frees it. After that the worker's thread is responsible for its end.
void TrackExporterUtil::startExport(std::unique_ptr<TrackExporter> owned) {
    QProgressDialog* dialog = progressDialog();
    setUpBusyProgressDialog(dialog, QStringLiteral("Track Export"), QStringLiteral("Exporting selected tracks....."));
    dialog->show();

    TrackExporter* exporter = owned.release();
    const auto cancel = WorkerThread::create(exporter);
    cancel->giveFreedMemoryBackWhenDone(); // the tracks it read and the file it wrote
    cancel->cancelOn(dialog, &QProgressDialog::canceled);
    // link refers to the latest export only, whereas running counts every export that has not
    // finished yet.
    link = cancel;
    ++running;
    connect(exporter, &TrackExporter::exportProgressMessage, this, &TrackExporterUtil::exportProgressMessage);
    // The lambda holds its own job's WorkerThread instead of reading link, which a later export
    // may have replaced. Testing at delivery also catches a Cancel pressed after the worker had
    // already sent its result.
    connect(exporter, &TrackExporter::allTracksExported, this, [this, cancel](bool err, QString message) {
        if (cancel->cancelled()) return; // a cancelled share shows no box
        allTracksExported(err, message);
    });
    connect(exporter, &TrackExporter::finished, this, [this] {
        --running;
        if (progress && progress->isVisible()) progress->hide();
    });
    cancel->start();
}

void TrackExporterUtil::exportProgressMessage(QString message) {
    if (progress) progress->setLabelText(message);
}

void TrackExporterUtil::allTracksExported(bool err, QString message) {
    try {
        // hide() is used because closing a QProgressDialog emits canceled, which would count as
        // the user's Cancel.
        if (progress && progress->isVisible()) progress->hide();
        showMessageBox(err ? QStringLiteral("Track Export Error") : QStringLiteral("Track Export Done"), message,
                       QStringLiteral("Ok"), parentWidget, err);
    } catch (const std::exception& e) {
        // Qt calls this as a slot, and an exception must not travel back through its event loop,
        // so it ends here in the log.
        warningLine() << "Showing the export result failed: " << e.what();
    }
}

// ----- SyncAllObjectsUtil

SyncAllObjectsUtil::SyncAllObjectsUtil(QObject* parent, QString url, FileTrackStore* s)
    : QObject(parent), listUrl(std::move(url)), store(s) {}

// The dialog has no parent when this object's parent is not a widget, so it is deleted here. If a
// parent widget has already destroyed it, the QPointer is null and the delete does nothing.
SyncAllObjectsUtil::~SyncAllObjectsUtil() {
    traceText("SyncAllObjectsUtil::~SyncAllObjectsUtil");
    delete progress;
}

// Null when the parent is a plain QObject; the dialogs then open without a parent window.
QWidget* SyncAllObjectsUtil::parentWidget() const { return qobject_cast<QWidget*>(parent()); }

QProgressDialog* SyncAllObjectsUtil::progressDialog() {
    if (!progress) {
        progress = new QProgressDialog(parentWidget());
        progress->hide();
    }
    return progress;
}

void SyncAllObjectsUtil::startSync(bool force) {
    // The count falls in the finished handler, not when Cancel is pressed, so a new request is
    // ignored until the cancelled worker has really ended.
    if (running > 0) return; // one synchronisation at a time
    const QString title = QStringLiteral("Syncing routes, tracks, waypoints from server...");
    QProgressDialog* dialog = progressDialog();
    setUpBusyProgressDialog(dialog, title, title);
    dialog->show();

    const QString url = listUrl.isEmpty() ? ServerRequestBuilder::instance().syncTestUrl() : listUrl;
    auto* worker = new SyncAllDataWorker(force, url, store);
    const auto cancel = WorkerThread::create(worker);
    cancel->cancelOn(dialog, &QProgressDialog::canceled);
    link = cancel;
    ++running;
    connect(worker, &SyncAllDataWorker::syncStatusUpdate, this, &SyncAllObjectsUtil::syncStatusUpdate);
    connect(worker, &SyncAllDataWorker::syncFinished, this, [this, cancel](bool err, QString summary) {
        if (cancel->cancelled()) return;
        syncFinished(err, summary);
    });
    // Not tied to the cancelled test: skipping it after a Cancel would leave running at 1 and
    // block every later startSync.
    connect(worker, &SyncAllDataWorker::finished, this, [this] {
        --running;
        if (progress && progress->isVisible()) progress->hide();
    });
    cancel->start();
}

void SyncAllObjectsUtil::syncStatusUpdate(QString statusUpdate) {
    if (progress) progress->setLabelText(statusUpdate);
}

void SyncAllObjectsUtil::syncFinished(bool err, QString summary) {
    try {
        if (progress && progress->isVisible()) progress->hide();
        showMessageBox(QStringLiteral("Sync Finished."), summary, QStringLiteral("Ok"), parentWidget(), err);
    } catch (const std::exception& e) {
        warningLine() << "Showing the sync result failed: " << e.what();
    }
}

} // namespace qov
