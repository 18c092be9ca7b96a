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
#include "app/dialogs/busy_dialog.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class QProgressDialog;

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
    bool install(const QString& stagingFolder, const QStringList& files, QString* error) override;
};

// The GUI-side owner: decides whether a fetch is needed, runs it behind a
// busy dialog whose Cancel stops the transfer, makes the tide engine reopen
// the database, and announces the result. Failures go to `showError`
// (title, text): a modal error box over the owner's window by default.
class QOV_EXPORT DownloadTideDbUtil : public QObject {
    Q_OBJECT
public:
    explicit DownloadTideDbUtil(QObject* parent = nullptr);
    ~DownloadTideDbUtil() override;

    std::function<void(const QString& title, const QString& text)> showError;

    static QString busyTitle() { return QStringLiteral("Loading from network."); }
    static QString busyLabel() {
        return QStringLiteral("Please wait while we load the tide & current station database from network......");
    }
    // Null before the first fetch.
    QProgressDialog* busyDialog() const { return busy.dialog(); }

signals:
    // succ: a usable database is in place; forceRefresh: false when the
    // present file was used, else whether a fetch ran.
    void tideDbRefreshed(bool succ, bool forceRefresh);
    // For the busy dialog's Cancel.
    void cancelRequested();

public slots:
    void execute(bool forceRefresh);
    void downloadAndUnzipFinished(bool err, const QString& errStr);
    // A failure the job reports after Cancel was pressed is only logged:
    // the user asked it to stop and sees no box for it.
    void cancel() {
        cancelled = true;
        emit cancelRequested();
    }

private:
    bool fetched = false;
    bool cancelled = false;
    BusyDialog busy{this};
};

} // namespace qov
