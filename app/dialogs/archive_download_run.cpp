/*
 * Announces an installed file at once, or starts a worker behind the busy dialog and waits for its
 * result. The worker's end arrives in downloadAndUnzipFinished, which hides the dialog, lets
 * afterInstall check the new file and then announces the outcome.
 */
#include "app/dialogs/archive_download_run.hpp"

#include "app/core/app_log.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/guarded_call.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/net/download_unzip_worker.hpp"

#include <utility>

namespace qov {

ArchiveDownloadRun::ArchiveDownloadRun(Texts texts, QObject* parent)
    : QObject(parent), showError(messageBoxErrorReporter(BusyDialog::ownerWidget(parent))), texts(std::move(texts)) {}

ArchiveDownloadRun::~ArchiveDownloadRun() = default;

void ArchiveDownloadRun::execute(bool forceRefresh) {
    if (!forceRefresh && fileExists(installedPath())) {
        announce(true, false);
        return;
    }
    fetched = true;
    // Cleared for each fetch, or a Cancel from an earlier run would keep this run's error from
    // being shown.
    cancelled = false;
    busy.show(texts.busyTitle, texts.busyLabel, [this] { cancel(); });
    startDownloadAndUnzip(makeWorker(), this, &ArchiveDownloadRun::downloadAndUnzipFinished, this,
                          &ArchiveDownloadRun::cancelRequested);
}

void ArchiveDownloadRun::downloadAndUnzipFinished(bool err, const QString& errStr) {
    busy.hide();
    bool success = false;
    // Called from the worker's signal: nothing may leave it.
    callGuarded("ArchiveDownloadRun::downloadAndUnzipFinished", [&] {
        // Cancel matters only together with an error: a job that still finished well is installed
        // and announced as usual.
        if (err && cancelled) {
            warningLine() << texts.what << " download cancelled: " << errStr.toStdString();
        } else if (err) {
            showError(texts.errorTitle, errStr);
        } else {
            const QString problem = afterInstall();
            success = problem.isEmpty();
            if (!success) showError(texts.errorTitle, problem);
        }
    });
    // Guarded separately, so an exception in afterInstall or showError still leads to an
    // announcement, with success false.
    callGuarded("ArchiveDownloadRun::announce", [&] { announce(success, fetched); });
}

} // namespace qov
