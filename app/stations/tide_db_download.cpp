/*
 * Decides whether a tide database file is usable, both at program start and after a download. The
 * start worker turns the result of checkTideDatabase into a sentence for the user, while the
 * download runs the same check on the staged copy before anything is installed. After an install
 * the shared reader is dropped and reopened on the new file. An empty string means success
 * throughout.
 */
#include "app/stations/tide_db_download.hpp"
#include "app/core/app_log.hpp"
#include "app/core/guarded_call.hpp"

#include "app/core/app_options.hpp"
#include "app/net/request_builder.hpp"
#include "app/net/zip_extract.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/dialogs.hpp"
#include "tides/db/reader.hpp"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>


namespace qov {

namespace {

// Relative to both the staging folder and the top folder. It must match the entry in the list
// given to install() exactly, and begin with the prefix that isTideDatabaseFile accepts.
const QString kDbEntry = QStringLiteral("qovweather/qovweather3.db");

// The slash belongs to the test: "qovweather/a" is in scope, "qovweather3.zip" beside the folder
// is not.
bool isTideDatabaseFile(const QString& relativePath) { return relativePath.startsWith(QLatin1String("qovweather/")); }

} // namespace

InstallScope tideDatabaseInstallScope(const QString& topFolder) { return {topFolder, isTideDatabaseFile}; }

QString checkTideDatabase(const QString& path, int busyTimeoutMs) {
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // Read-only without the create flag, so a missing file is an error and no empty database
    // appears. SQLite can hand back a handle even when opening fails, hence the close on that
    // path.
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("The tide database cannot be opened.");
    }
    // A database another program is writing waits its turn; one that stays
    // locked is in use, not known to be damaged.
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT, 517,
    // masks to 5, SQLITE_BUSY.
    const auto locked = [](int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; };
    QString problem;
    sqlite3_stmt* s = nullptr;
    // A sound database answers with the single row "ok", so the first row decides. A failed
    // prepare skips the step and leaves its error in rc for the tests below.
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    if (locked(rc)) {
        problem = tideDatabaseInUseText();
    } else if (rc != SQLITE_ROW ||
               QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) != QLatin1String("ok")) {
        problem = QStringLiteral("The tide database is damaged.");
    }
    // Statements are finalized before the close, because sqlite3_close refuses a connection that
    // still has one open.
    sqlite3_finalize(s);
    s = nullptr;
    if (problem.isEmpty()) {
        // Table names are unique in a database, so a count of 3 means that all three are there; a
        // file without "constants" counts 2 and is refused.
        const char* sql = "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                          "('stations','constituents','constants')";
        rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        if (locked(rc))
            problem = tideDatabaseInUseText();
        else if (rc != SQLITE_ROW || sqlite3_column_int(s, 0) != 3)
            problem = QStringLiteral("The file is not a tide database.");
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return problem;
}

QString tideDatabaseInUseText() { return QStringLiteral("The tide database is in use by another program."); }

QString tideDatabaseStartProblem(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone needs isSymLink to get past this
    // line; it is then reported as not a file.
    if (path.isEmpty() || (!info.exists() && !info.isSymLink())) return {};
    const QString shown = QDir::toNativeSeparators(path);
    const QString after = QStringLiteral(" Tide and current predictions are not available until the tide database is "
                                         "downloaded again.");
    if (!info.isFile()) return QStringLiteral("The tide database %1 is not a file.").arg(shown) + after;
    // 536,870,912 bytes; a file of exactly that size passes. Tested before the check, which would
    // read the whole file.
    constexpr qint64 kMaxBytes = qint64(512) << 20;
    if (info.size() > kMaxBytes)
        return QStringLiteral("The tide database %1 is larger than 512 MiB, more than any tide database.").arg(shown) +
               after;
    const QString problem = checkTideDatabase(path);
    if (problem.isEmpty()) return {};
    // The text itself marks this case, so both sides must take it from tideDatabaseInUseText().
    if (problem == tideDatabaseInUseText()) {
        // Whole as far as anyone knows: the engine reads it once the writer is done.
        warningLine() << "The tide database " << path.toStdString() << " was not checked: it is in use";
        return {};
    }
    // The final full stop makes way for the path: "... is damaged." becomes "... is damaged:
    // <path>." Each text checkTideDatabase returns must therefore end in one full stop.
    return problem.left(problem.size() - 1) + QStringLiteral(": ") + shown + QLatin1Char('.') + after;
}

void TideDatabaseStartCheckWorker::doWork() {
    QString problem;
    if (!callGuarded("Checking the tide database", [&] { problem = tideDatabaseStartProblem(path); }))
        problem = QStringLiteral("The tide database %1 could not be checked. Tide and current predictions may not be "
                                 "available.")
                      .arg(QDir::toNativeSeparators(path));
    // Sent after a failed check too, and before `finished`, which ends the thread.
    emit checked(problem);
    emit finished();
}

DownloadTideDb::DownloadTideDb() {
    setUrlAndFolder(ServerRequestBuilder::instance().tideDatabaseUrl(), AppOptions::instance().topDirForFiles());
    // The 512 MiB equals kMaxBytes in tideDatabaseStartProblem. Change the two together, or a
    // download could install a database that the next start refuses.
    setZipLimits(ZipLimits::sized(qint64(512) << 20, qint64(1) << 30, 1000));
}

QStringList DownloadTideDb::expectedFiles() const { return {kDbEntry}; }

bool DownloadTideDb::install(const QString& stagingFolder, const QStringList& files, QString* error) {
    const QString staged = QDir(stagingFolder).filePath(kDbEntry);
    // The check reads the staged copy, so a refusal leaves the installed database untouched.
    const QString problem = checkTideDatabase(staged);
    if (!problem.isEmpty()) {
        warningLine() << "Tide database download refused: " << problem.toLocal8Bit().constData();
        *error = QStringLiteral("An error occured during unzip. ") + problem;
        return false;
    }
    // The database last, so that everything it comes with is in place first.
    QStringList ordered = files;
    // Leaves the entry in the list exactly once, at the end: {db, a, b} becomes {a, b, db}.
    ordered.removeAll(kDbEntry);
    ordered << kDbEntry;
    return DownloadAndUnzipWorker::install(stagingFolder, ordered, error);
}

InstallScope DownloadTideDb::installScope() const { return tideDatabaseInstallScope(unzipFolder()); }

DownloadTideDbUtil::DownloadTideDbUtil(QObject* parent)
    : ArchiveDownloadRun({busyTitle(), busyLabel(), QStringLiteral("Error downloading Tide + Current Database"),
                          "Tide database"},
                         parent) {}

DownloadTideDbUtil::~DownloadTideDbUtil() {
    traceText("DownloadTideDbUtil::~DownloadTideDbUtil");
}

QString DownloadTideDbUtil::installedPath() const { return AppOptions::instance().tideDbPath(); }

DownloadAndUnzipWorker* DownloadTideDbUtil::makeWorker() const { return new DownloadTideDb; }

QString DownloadTideDbUtil::afterInstall() {
    const QString notLoaded = QStringLiteral("Tide Database could not be loaded after network refresh.");
    try {
        // Path first, then reset, so that the reader requested next opens this path. Without the
        // reset the old reader would go on reading the replaced file.
        tidedb::setSharedTideDbPath(AppOptions::instance().tideDbPath().toStdString());
        tidedb::resetSharedTideDbReader();
        return tidedb::sharedTideDbReader() ? QString() : notLoaded;
    } catch (...) {
        return notLoaded;
    }
}

} // namespace qov
