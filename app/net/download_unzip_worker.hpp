#pragma once

// The background job that fetches one zip archive and unpacks it into a
// folder: the base of the station catalogue and tide database downloads.
//
// The owner starts the worker with `startDownloadAndUnzip` (a WorkerThread
// of its own). Every job ends in exactly one `finished`, preceded by
// exactly one `downloadAndUnzipFinished` unless the job was cancelled.
//
// Each job downloads into a temporary file of its own in the storage root
// and unpacks into a staging folder beside its target; the files reach the
// target only after the whole archive was unpacked and checked, and then as
// a whole (moveFiles, with the journal "<folder>.install-journal.json"
// beside the unzip folder), so a failed, refused or cancelled job leaves the
// target as it was, and the folders it made itself are gone again. The download goes
// through the application's file downloader. A refusal says why: "An error
// occured during unzip. " followed by the reason (not a zip archive, a file
// missing from it, a file that is not what it should be).

#include "app/core/worker_thread.hpp"
#include "app/core/zip_limits.hpp"
#include "app/net/chart_archive.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QTemporaryFile;

namespace qov {

class FileDownloader;

class QOV_EXPORT DownloadAndUnzipWorker : public QObject {
    Q_OBJECT
public:
    DownloadAndUnzipWorker(const QString& url, const QString& unzipFolder);
    DownloadAndUnzipWorker();
    ~DownloadAndUnzipWorker() override;

    void setUrlAndFolder(const QString& url, const QString& unzipFolder);
    QString url() const { return fileUrl; }
    QString unzipFolder() const { return folder; }
    // The folder of the temporary download files: the storage root.
    static QString tempZipFolder();

    // Runs before anything is fetched; false ends the job with the last
    // error text, or "Error in DownloadAndUnzipWorker::preDownload" when none
    // was set.
    virtual bool preDownload();
    // Files (relative to the unzip folder) that a good archive must hold.
    virtual QStringList expectedFiles() const;
    // What the archive may unpack to; an archive over it is refused whole.
    virtual ZipLimits zipLimits() const { return limits; }
    // The largest archive the download takes, from what it may unpack to
    // (and never more than the server settings' download limit): a larger
    // one is cut while it arrives and the job fails, before the disk fills.
    qint64 maxArchiveBytes() const;
    void setZipLimits(const ZipLimits& l) { limits = l; }
    // Moves the unpacked files that installScope takes from the staging
    // folder into the unzip folder, all or none (moveFiles; the others are
    // left out and said in the warning log); false with moveFiles' message
    // keeps the target as it is. An override checks the files first.
    virtual bool install(const QString& stagingFolder, const QStringList& files, QString* error);
    // What the download installs: here every file below the unzip folder.
    virtual InstallScope installScope() const;
    // The journal of the installs into `folder`: beside it, named
    // "<folder>.install-journal.json".
    static QString installJournalPath(const QString& folder);

private:
    ZipLimits limits = ZipLimits::downloads();

signals:
    void downloadAndUnzipFinished(bool err, QString errStr);
    void finished();

public slots:
    void doWork();
    // Safe from any thread: sets the cancel flag and stops the transfer.
    // A cancelled job reports nothing and installs nothing.
    void cancel();

protected:
    void setLastError(const QString& text) { lastError = text; }
    bool isCancelled() const { return cancelled.load(); }

private:
    void onFetchFinished(bool err, const QString& errMsg);
    // False with the message of the failure; the staging folder is gone on return.
    bool unpackAndInstall(QString* message);
    void report(bool err, const QString& message);

    QString fileUrl;
    QString folder;
    std::atomic<bool> cancelled{false};
    QString lastError;
    bool reported = false;
    std::unique_ptr<QTemporaryFile> tempZip;
    QPointer<FileDownloader> fetcher;
    QStringList madeFolders; // the unzip folder and its parents, where this job made them
};

// Starts `worker` on a thread of its own: its `downloadAndUnzipFinished`
// reaches `receiver`'s `onFinished` (by `type`), and each `cancelSignal` of
// `cancelSender` cancels it while it runs.
template <class Receiver, class Slot, class CancelSender, class CancelSignal>
void startDownloadAndUnzip(DownloadAndUnzipWorker* worker, Receiver* receiver, Slot onFinished,
                           CancelSender* cancelSender, CancelSignal cancelSignal,
                           Qt::ConnectionType type = Qt::AutoConnection) {
    const auto job = WorkerThread::create<DownloadAndUnzipWorker>(worker);
    QObject::connect(worker, &DownloadAndUnzipWorker::downloadAndUnzipFinished, receiver, onFinished, type);
    job->cancelOn(cancelSender, cancelSignal);
    job->start();
}

} // namespace qov
