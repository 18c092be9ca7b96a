/*
 * Fetches a zip archive into a temporary file, unpacks it into a staging folder and moves the
 * result into the target folder as a whole. doWork prepares the folders and starts the fetch;
 * onFetchFinished takes its result and runs unpackAndInstall, which ends in install. Every outcome
 * leaves through report, which acts once per object, so a worker serves one job. URL and folder
 * must be set before doWork. Cancellation is checked between stages, and a cancelled job emits
 * only finished.
 */
#include "app/net/download_unzip_worker.hpp"

#include "app/core/app_log.hpp"
#include "app/core/worker_thread.hpp"
#include "app/net/http_getter.hpp"
#include "app/net/server_settings.hpp"
#include "app/net/zip_extract.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/storage_root.hpp"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

namespace qov {

namespace {

const char* const kUnzipError = "An error occured during unzip";

// The unzip error with the reason it failed.
QString unzipError(const QString& reason) {
    return QString::fromLatin1(kUnzipError) + QStringLiteral(". ") + reason;
}

} // namespace

DownloadAndUnzipWorker::DownloadAndUnzipWorker(const QString& url, const QString& unzipFolder)
    : fileUrl(url), folder(unzipFolder) {}

DownloadAndUnzipWorker::DownloadAndUnzipWorker() = default;

DownloadAndUnzipWorker::~DownloadAndUnzipWorker() = default;

void DownloadAndUnzipWorker::setUrlAndFolder(const QString& url, const QString& unzipFolder) {
    fileUrl = url;
    folder = unzipFolder;
}

QString DownloadAndUnzipWorker::tempZipFolder() { return QDir::toNativeSeparators(storageRoot()); }

// Runs before any folder is made. A false return ends the job as failed, with lastError as the
// message where it is set.
bool DownloadAndUnzipWorker::preDownload() { return true; }

qint64 DownloadAndUnzipWorker::maxArchiveBytes() const {
    // An archive is never much larger than what it unpacks to: stored
    // entries, deflate's worst case of some 0.03 % more, and the headers.
    const ZipLimits l = zipLimits();
    // For a total of 640 MiB and 2048 entries this gives 640 + 10 + 2 + 1 = 653 MiB.
    const qint64 most = l.maxTotalBytes + l.maxTotalBytes / 64 + qint64(l.maxEntries) * 1024 + (qint64(1) << 20);
    const qint64 setting = serverSettings()->maxDownloadBytes;
    // The server setting can only lower the bound; zero or a negative value leaves it as computed.
    return setting > 0 ? std::min(most, setting) : most;
}

// Names returned here must be in the archive, or unpackAndInstall fails before anything is moved.
// The empty list asks for nothing.
QStringList DownloadAndUnzipWorker::expectedFiles() const { return {}; }

namespace {

// Any file an archive may unpack to.
bool anyArchiveFile(const QString&) { return true; }

} // namespace

InstallScope DownloadAndUnzipWorker::installScope() const { return {folder, anyArchiveFile}; }

// The journal lies beside the folder, not in it: "/data/tides/" gives
// "/data/tides.install-journal.json". Cleaning the path first drops the trailing slash, which
// would otherwise put the journal inside.
QString DownloadAndUnzipWorker::installJournalPath(const QString& folder) {
    return QDir::cleanPath(QDir::fromNativeSeparators(folder)) + QStringLiteral(".install-journal.json");
}

// Files outside the scope are logged and left out, and the install still counts as a success. Only
// a QovException from the move sets the error text; any other exception passes up to
// onFetchFinished.
bool DownloadAndUnzipWorker::install(const QString& stagingFolder, const QStringList& files, QString* error) {
    const InstallScope scope = installScope();
    const QString top = QDir::cleanPath(QDir::fromNativeSeparators(scope.folder));
    QStringList taken, leftOut;
    for (const QString& name : files)
        (isInInstallScope(scope, QDir::cleanPath(top + QLatin1Char('/') + name)) ? taken : leftOut) << name;
    if (!leftOut.isEmpty()) {
        warningText(qPrintable(QStringLiteral("Download of ") + fileUrl + QStringLiteral(": not installed: ") +
                               leftOut.join(QStringLiteral(", "))));
    }
    try {
        moveFiles(stagingFolder, taken, scope, installJournalPath(scope.folder));
    } catch (const QovException& e) {
        warningText(qPrintable(QStringLiteral("Download of ") + fileUrl + QStringLiteral(" not installed: ") +
                               e.message()));
        *error = e.message();
        return false;
    }
    return true;
}

void DownloadAndUnzipWorker::doWork() {
    try {
        if (isCancelled()) {
            report(true, QString());
            return;
        }
        if (!preDownload()) {
            report(true, lastError.isEmpty() ? QStringLiteral("Error in DownloadAndUnzipWorker::preDownload") : lastError);
            return;
        }
        // Must be read before makePath runs, since afterwards no folder is missing. report uses
        // the list to take away again what this job made.
        madeFolders = folder.isEmpty() ? QStringList() : missingFolders(folder);
        if (folder.isEmpty() || !makePath(folder)) {
            lastError = QStringLiteral("Could not create unzip dir:") + folder;
            report(true, lastError);
            return;
        }
        const QString tempFolder = tempZipFolder();
        if (tempFolder.isEmpty() || !makePath(tempFolder)) {
            report(true, QStringLiteral("An error occured during download."));
            return;
        }
        tempZip = std::make_unique<QTemporaryFile>(QDir(tempFolder).filePath(QStringLiteral("tmp-XXXXXX.zip")));
        if (!tempZip->open()) {
            report(true, QStringLiteral("An error occured during download."));
            return;
        }
        // Opening created the file under a unique name. It is closed so that the downloader can
        // write to it by path, while tempZip still owns it and deletes it on reset.
        tempZip->close();
        if (fileUrl.isEmpty()) {
            report(true, QStringLiteral("An error occured during download."));
            return;
        }
        fetcher = new FileDownloader(fileUrl, tempZip->fileName(), {});
        fetcher->setParent(this);
        fetcher->setMaxBodyBytes(maxArchiveBytes());
        // Connected before doWork, so that a result given during that call is not missed.
        connect(fetcher, &FileDownloader::downloadFinished, this,
                [this](const QString&, bool err, const QString& message) { onFetchFinished(err, message); });
        fetcher->doWork();
    } catch (...) {
        // If the job has already reported by the time something throws, this second report does
        // nothing.
        report(true, QStringLiteral("An error occured during download."));
    }
}

void DownloadAndUnzipWorker::cancel() { cancelWorkerJob(this, cancelled, fetcher); }

void DownloadAndUnzipWorker::onFetchFinished(bool err, const QString& errMsg) {
    // The temporary files go before the report, so that an owner never sees them.
    bool failed = true;
    QString message;
    try {
        if (isCancelled()) {
            message.clear();
        } else if (err && fetcher && fetcher->cutAtLimit()) {
            message = QStringLiteral("The download was refused: it is larger than %1 MiB, more than such a file can be.")
                          .arg(maxArchiveBytes() >> 20);
        } else if (err) {
            message = errMsg;
        } else {
            // The staging folder is gone once this returns. It lies inside the target folder,
            // which report could not remove as empty while it was there.
            failed = !unpackAndInstall(&message);
        }
    } catch (...) {
        failed = true;
        message = QString::fromLatin1(kUnzipError);
    }
    tempZip.reset();
    report(failed, message);
}

bool DownloadAndUnzipWorker::unpackAndInstall(QString* message) {
    // Staged beside the target (the same file system), so the install is a rename.
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".unpack-XXXXXX")));
    if (!staging.isValid()) {
        *message = QStringLiteral("Could not create unzip dir:") + folder;
        return false;
    }
    QStringList files;
    QString reason;
    if (!extractZipSafely(tempZip->fileName(), staging.path(), &files, &reason, zipLimits())) {
        warningText(qPrintable(QStringLiteral("Unzip of ") + fileUrl + QStringLiteral(" refused: ") + reason));
        *message = unzipError(reason);
        return false;
    }
    for (const QString& name : expectedFiles()) {
        if (!QFileInfo(QDir(staging.path()).filePath(name)).isFile()) {
            warningText(
                qPrintable(QStringLiteral("Unzip of ") + fileUrl + QStringLiteral(": the archive lacks ") + name));
            *message = unzipError(QStringLiteral("The archive lacks %1.").arg(name));
            return false;
        }
    }
    // The last point where a cancel stops the install; from here the move runs to its end. The
    // message stays empty, as a cancelled job sends none.
    if (isCancelled()) return false;
    QString error;
    if (!install(staging.path(), files, &error)) {
        *message = error.isEmpty() ? QString::fromLatin1(kUnzipError) : error;
        return false;
    }
    message->clear();
    return true;
}

void DownloadAndUnzipWorker::report(bool err, const QString& message) {
    if (reported) return;
    reported = true;
    // What the job made for files it did not install goes again.
    if (err || isCancelled()) removeEmptyFolders(madeFolders);
    if (!isCancelled()) emit downloadAndUnzipFinished(err, message);
    emit finished();
}

} // namespace qov
