#pragma once

// The download of the tide database archive "qovweather3.zip" into the top
// folder for files, where it gives the database at AppOptions::tideDbPath.
//
// The new database is unpacked into a staging folder and checked (an SQLite
// file that passes "PRAGMA quick_check" and holds the tables the tide engine
// reads) before it is renamed over the old file in one step; on any failure
// the old file stays. A reader that has the old file open keeps reading it
// until the shared reader is reset, which the owner does on the GUI thread
// once the new file is in place.

#include "app/net/download_unzip_worker.hpp"
#include "app/dialogs/archive_download_run.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <utility>

namespace qov {

// How long the check waits for another program's write to end.
constexpr int kTideDbBusyTimeoutMs = 5000;

// Empty when the file is a tide database the engine can read, else the
// reason. A database another connection keeps locked for longer than
// `busyTimeoutMs` gives tideDatabaseInUseText(), never "damaged".
QOV_EXPORT QString checkTideDatabase(const QString& path, int busyTimeoutMs = kTideDbBusyTimeoutMs);
QOV_EXPORT QString tideDatabaseInUseText();

// Why the tide database at `path` cannot serve a station, in a sentence
// naming it: no file (a link to a device is never read), larger than any
// tide database (512 MiB), or what checkTideDatabase finds; empty when it
// can, when nothing is there, and when it stays in use by another program
// (logged: nothing says it is damaged).
QOV_EXPORT QString tideDatabaseStartProblem(const QString& path);

// tideDatabaseStartProblem on a worker thread, in the house worker pattern:
// the check reads every page of the database, which is no work for the GUI
// thread before the window's first frame. `checked` carries the problem
// (empty when there is none), then `finished` ends the thread.
class QOV_EXPORT TideDatabaseStartCheckWorker : public QObject {
    Q_OBJECT
public:
    explicit TideDatabaseStartCheckWorker(QString path) : path(std::move(path)) {}

signals:
    void checked(QString problem);
    void finished();

public slots:
    void doWork();

private:
    const QString path;
};

class QOV_EXPORT DownloadTideDb : public DownloadAndUnzipWorker {
public:
    // Its archive may unpack to a database of at most 512 MiB, more than any
    // tide database (the start check refuses a larger one too), so a larger
    // archive is refused while it arrives, before it fills the disk.
    DownloadTideDb();
    QStringList expectedFiles() const override;
    // Checks the database, then installs it last, after the files it comes
    // with: everything of the archive below "qovweather/", all or nothing.
    bool install(const QString& stagingFolder, const QStringList& files, QString* error) override;
    InstallScope installScope() const override;
};

// What a tide database download installs into the top folder for files
// `topFolder`: the files below its "qovweather" folder (the database and its
// station tiles), and nothing else of the folder, which holds the charts.
QOV_EXPORT InstallScope tideDatabaseInstallScope(const QString& topFolder);

// The GUI-side owner (ArchiveDownloadRun): fetches when asked to or when
// there is no database, and makes the tide engine reopen the database once
// the new one is in place; a database the engine cannot load then is an
// error.
class QOV_EXPORT DownloadTideDbUtil : public ArchiveDownloadRun {
    Q_OBJECT
public:
    explicit DownloadTideDbUtil(QObject* parent = nullptr);
    ~DownloadTideDbUtil() override;

    static QString busyTitle() { return QStringLiteral("Loading from network."); }
    static QString busyLabel() {
        return QStringLiteral("Please wait while we load the tide & current station database from network......");
    }

signals:
    // succ: a usable database is in place; forceRefresh: false when the
    // present file was used, else whether a fetch ran.
    void tideDbRefreshed(bool succ, bool forceRefresh);

protected:
    QString installedPath() const override;
    DownloadAndUnzipWorker* makeWorker() const override;
    QString afterInstall() override;
    void announce(bool succ, bool fetched) override { emit tideDbRefreshed(succ, fetched); }
};

} // namespace qov
