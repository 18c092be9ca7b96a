#include "app/mainwin/first_start.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/guarded_call.hpp"
#include "app/net/chart_archive.hpp"
#include "app/net/map_index.hpp"
#include "app/net/zip_extract.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"
#include "app/core/zip_limits.hpp"
#include "app/stations/tide_db_download.hpp"
#include "app/stations/weather_db_paths.hpp"
#include "app/weather/wmm_download.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/magnetic/wmm_coefficients.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <mutex>

#include <sqlite3.h>

namespace qov {

namespace {

// Copies through "<target>.part" and a rename; false with a reason.
bool copyThroughTemporary(const QString& from, const QString& to, QString& error) {
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
        error = QStringLiteral("cannot make the folder of ") + to;
        return false;
    }
    // Where the copy would not fit, the words say so (a full disk).
    const auto failed = [&] {
        error = QStringLiteral("cannot copy ") + from + QStringLiteral(" to ") + part;
        const qint64 needed = QFileInfo(from).size();
        const qint64 free = freeDiskBytes(QFileInfo(to).absolutePath());
        if (free >= 0 && free < needed) error += QStringLiteral(" (") + diskSpaceText(needed, free) + QLatin1Char(')');
        QFile::remove(part);
        return false;
    };
    // A copy that cannot fit is not begun: it would fill the disk to its
    // last block before failing, and every other write (a track being
    // recorded, the storage check) would fail while it did.
    const qint64 free = freeDiskBytes(QFileInfo(to).absolutePath());
    if (free >= 0 && free < QFileInfo(from).size()) return failed();
    if (!QFile::copy(from, part)) return failed();
    // A copy keeps the read-only bits of the assets; the store is written later.
    QFile::setPermissions(part, QFile::permissions(part) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    // Over a file that is there (an emptied store, an empty index) in one step.
    if (!replaceFile(part, to)) {
        error = QStringLiteral("cannot rename ") + part + QStringLiteral(" to ") + to;
        QFile::remove(part);
        return false;
    }
    return true;
}

// The epoch of a coefficient file, or -1 when it is missing or damaged.
double coefficientEpoch(const QString& path) {
    if (!QFileInfo(path).isFile()) return -1;
    try {
        return weather::readWmmCoefficientsFile(QFile::encodeName(path).toStdString()).epoch;
    } catch (const std::exception&) {
        return -1;
    }
}

// How long a look at a chart store waits for the map's write to end.
constexpr int kStoreBusyMs = 5000;

bool isLocked(int step) { return (step & 0xff) == SQLITE_BUSY || (step & 0xff) == SQLITE_LOCKED; }

void sayInUse(const QString& path) {
    warningLine() << "The chart store " << path.toStdString() << " was not checked: it is in use";
}

// What a chart store holds, as far as the first start needs to know.
enum class StoreContent { None, Tiles, Unreadable };

// One answer of a statement that yields one row or none; SQLITE_ROW,
// SQLITE_DONE or the error.
int stepOnce(sqlite3* db, const QByteArray& sql, const QByteArray& argument, int* firstColumn) {
    sqlite3_stmt* s = nullptr;
    int step = sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    if (step == SQLITE_OK) {
        if (!argument.isNull()) sqlite3_bind_text(s, 1, argument.constData(), argument.size(), SQLITE_TRANSIENT);
        step = sqlite3_step(s);
        if (step == SQLITE_ROW && firstColumn) *firstColumn = sqlite3_column_int(s, 0);
    }
    sqlite3_finalize(s);
    return step;
}

// A store that is missing, has no tile table yet or an empty one holds no
// tiles. A store left with an unfinished transaction is rolled back by
// this look, as by any other connection.
StoreContent chartStoreContent(const QString& path, const QString& table) {
    if (!QFileInfo::exists(path)) return StoreContent::None;
    sqlite3* db = nullptr;
    StoreContent content = StoreContent::Unreadable;
    const QByteArray file = QFile::encodeName(path);
    int opened = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        opened = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    if (opened == SQLITE_OK) {
        const QByteArray name = table.toUtf8();
        int tables = 0;
        if (stepOnce(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?1", name, &tables) ==
            SQLITE_ROW) {
            // The table's name is the program's own constant, never outside input.
            const int step = tables == 0 ? SQLITE_DONE
                                         : stepOnce(db, "SELECT 1 FROM \"" + name + "\" LIMIT 1", QByteArray(), nullptr);
            if (step == SQLITE_ROW) content = StoreContent::Tiles;
            else if (step == SQLITE_DONE) content = StoreContent::None;
        }
    }
    sqlite3_close(db);
    return content;
}

} // namespace

std::vector<ChartStoreCheck> installedChartStores() {
    const AppOptions& options = AppOptions::instance();
    std::vector<ChartStoreCheck> stores;
    const std::pair<QString, QString> known[] = {
        {options.vectorChartStorePath(), AppOptions::vectorChartStoreName()},
        {options.rasterChartStorePath(), AppOptions::rasterChartStoreName()},
    };
    for (const auto& store : known)
        if (!store.first.isEmpty() && QFileInfo(store.first).isFile()) stores.push_back({store.first, store.second, {}});
    return stores;
}

QString chartStoreDamage(const QString& path, const QString& table, const std::atomic<bool>* cancelled) {
    if (!QFileInfo(path).isFile()) return QString();
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // A write cut short (a kill while a chart was copied in) leaves its
    // journal beside the store, and the store is whole once SQLite has
    // rolled it back, as the next connection that may write does (the
    // map's, when it reads a tile first). A read-only look cannot, so the
    // check lets SQLite do it first, and a store is never taken for damaged
    // by which of the two came first.
    if (QFileInfo(path + QStringLiteral("-journal")).size() > 0) {
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, kStoreBusyMs);
            stepOnce(db, "SELECT count(*) FROM sqlite_master", QByteArray(), nullptr);
        }
        sqlite3_close(db);
        db = nullptr;
    }
    // Otherwise read only: the check never changes the store.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot be opened");
        sqlite3_close(db);
        return why;
    }
    // A store the map is writing (a chart copy) waits its turn; one that
    // stays locked is not known to be damaged.
    sqlite3_busy_timeout(db, kStoreBusyMs);
    if (cancelled)
        sqlite3_progress_handler(
            db, 10000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(cancelled));
    QString damage;
    int tables = 0;
    const int found = stepOnce(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?1", table.toUtf8(),
                               &tables);
    if (isLocked(found)) {
        sayInUse(path);
    } else if (found != SQLITE_ROW) {
        damage = QString::fromUtf8(sqlite3_errmsg(db));
    } else if (tables == 0) {
        // No tile table yet (an empty file, a store the map has not
        // written): no tiles, nothing damaged; the first start may put the
        // demo chart there.
    } else {
        sqlite3_stmt* s = nullptr;
        int step = sqlite3_prepare_v2(db, "PRAGMA quick_check(5)", -1, &s, nullptr);
        QStringList problems;
        while (step == SQLITE_OK || step == SQLITE_ROW) {
            step = sqlite3_step(s);
            if (step == SQLITE_ROW) {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                // One line per finding; the "*** in database main ***"
                // heading says nothing to the user.
                if (text && std::strcmp(text, "ok") != 0)
                    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                        if (!line.startsWith(QLatin1String("***"))) problems << line.trimmed();
            }
        }
        if (isLocked(step) && problems.isEmpty()) {
            sayInUse(path);
        } else if (step != SQLITE_DONE && !(cancelled && cancelled->load())) {
            problems << QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(s);
        damage = problems.join(QStringLiteral("; "));
    }
    sqlite3_close(db);
    if (cancelled && cancelled->load()) return QString();
    return damage;
}

void ChartStoreCheckWorker::doWork() {
    try {
        for (ChartStoreCheck& store : stores) {
            if (cancelled.load()) break;
            store.damage = chartStoreDamage(store.path, store.table, &cancelled);
        }
        if (!cancelled.load()) emit checked(stores);
    } catch (const std::exception& e) {
        warningLine() << "The chart stores could not be checked: " << e.what();
    } catch (...) {
        warningLine() << "The chart stores could not be checked";
    }
    emit finished();
}

FirstStartResult installShippedMagneticModel(const QString& assetsFolder) {
    FirstStartResult result;
    const QString target = AppOptions::instance().wmmCoefficientsPath();
    if (storageRoot().isEmpty() || target.isEmpty()) {
        result.error = QStringLiteral("the storage root is not prepared");
        return result;
    }
    const QString shipped = joinPath(assetsFolder, QStringLiteral("geomag/WMM.COF"));
    const double shippedEpoch = coefficientEpoch(shipped);
    if (shippedEpoch < 0) {
        result.error = QStringLiteral("the shipped magnetic model is missing or damaged: ") + shipped;
        return result;
    }
    if (coefficientEpoch(target) >= shippedEpoch) return result;
    // A file past any model's size is no model of ours: it is kept where the
    // user finds it and said, not silently written over.
    constexpr qint64 kMaxModelBytes = qint64(1) << 20;
    const QFileInfo present(target);
    if (!present.isSymLink() && present.isFile() && present.size() > kMaxModelBytes) {
        const QString aside = keepDamagedFileAside(target);
        result.notice = QStringLiteral("The magnetic model %1 is larger than 1 MiB, more than any model holds; ")
                            .arg(QDir::toNativeSeparators(target)) +
                        (aside.isEmpty() ? QStringLiteral("it could not be moved aside and is replaced by the shipped model.")
                                         : QStringLiteral("it is kept as %1 and the shipped model is used.")
                                               .arg(QDir::toNativeSeparators(aside)));
    }
    // Written whole through a temporary file, over an older one if need be.
    QFile from(shipped);
    AtomicFile to(target);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !from.open(QIODevice::ReadOnly) ||
        !to.open(QIODevice::WriteOnly) || to.write(from.readAll()) != from.size() || !commitWhole(to)) {
        result.error = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + to.errorString();
        result.writeFailed = true;
        return result;
    }
    result.copied = true;
    return result;
}

void finishInterruptedDownloadInstalls() {
    const AppOptions& options = AppOptions::instance();
    std::vector<InstallScope> scopes{tideDatabaseInstallScope(options.topDirForFiles()),
                                     weather::magneticModelInstallScope(options.geomagFolder())};
    for (const QString& folder : WeatherDbPaths::instance().catalogFolders())
        scopes.push_back(catalogInstallScope(folder));
    for (const InstallScope& scope : scopes) {
        if (scope.folder.isEmpty()) continue;
        finishInterruptedMove(DownloadAndUnzipWorker::installJournalPath(scope.folder), scope);
        // What the download had unpacked and not moved in yet.
        const QDir folder(scope.folder);
        for (const QString& left : folder.entryList({QStringLiteral(".unpack-*")}, QDir::Dirs | QDir::Hidden)) {
            try {
                deleteFolder(folder.filePath(left));
            } catch (const QovException& e) {
                warningLine() << "A download's staging folder is left: " << e.message().toStdString();
            }
        }
    }
}

void clearInterruptedWork() {
    // Once per root and process: a second window must not take what an
    // install or import of the first one is writing.
    static QString clearedRoot;
    const QString root = storageRoot();
    if (root.isEmpty() || root == clearedRoot) return;
    clearedRoot = root;
    // No chart install runs yet: a move of its files that a crash cut short
    // is ended (the chart's files are all old or all new again), and its work
    // folder is a crash's leftover.
    const QString journal = MapIndex::installJournalPath();
    if (!journal.isEmpty()) {
        callGuarded("FirstStart", "clearInterruptedWork", [&] { finishInterruptedMove(journal, MapIndex::topDir()); });
    }
    // So is a download's install (tide database, magnetic model, station
    // catalogues): its files are all old or all new again.
    callGuarded("FirstStart", "clearInterruptedWork", [] { finishInterruptedDownloadInstalls(); });
    MapIndex::deleteTmpFolder();
    // A store clears its unlisted folders as it opens (the process-wide one
    // may have been opened on another root before, as in tests).
    callGuarded("FirstStart", "clearInterruptedWork", [] { FileTrackStore store(FileTrackStore::defaultFolder()); });
}

FirstStartResult installDemoChartOnFirstStart(const QString& assetsFolder) {
    FirstStartResult result;
    const QString index = MapIndex::indexFilePath();
    const QString store = AppOptions::instance().vectorChartStorePath();
    // Without a root the paths would be relative to wherever the program runs.
    if (storageRoot().isEmpty() || index.isEmpty() || store.isEmpty()) {
        result.error = QStringLiteral("the storage root is not prepared");
        return result;
    }
    // The demo chart goes in wherever no chart is: on a first start, and
    // after every chart was deleted. A chart index that lists a chart, or a
    // store that holds tiles (or cannot be read), is left as it is.
    MapIndex::instance()->reload();
    if (MapIndex::instance()->count() > 0) return result;
    if (chartStoreContent(store, AppOptions::vectorChartStoreName()) != StoreContent::None) return result;
    const QString demoStore = joinPath(assetsFolder, QStringLiteral("charts/dodiradod.db"));
    const QString demoIndex = joinPath(assetsFolder, QStringLiteral("charts/mymaps.txt"));
    if (!QFileInfo::exists(demoStore) || !QFileInfo::exists(demoIndex)) {
        result.error = QStringLiteral("the demo chart is missing from ") + assetsFolder;
        return result;
    }
    // The store first: an index without its store would claim a chart that
    // is not there.
    if (!copyThroughTemporary(demoStore, store, result.error)) {
        result.writeFailed = true;
        return result;
    }
    if (!copyThroughTemporary(demoIndex, index, result.error)) {
        result.writeFailed = true;
        QFile::remove(store);
        return result;
    }
    MapIndex::instance()->reload();
    result.copied = true;
    return result;
}

namespace {

// The mark of a shipped tide install between the database's move into place
// and tides switched on and saved: in the top folder for files.
QString tideInstallMarkPath(const QString& topFolder) {
    return joinPath(topFolder, QStringLiteral("tides-install.pending"));
}

// Removes the mark (a link at its path: the link itself), quietly: it comes
// and goes with every first start.
bool removeTideInstallMark(const QString& topFolder) {
    const QString mark = tideInstallMarkPath(topFolder);
    if (removeOneFile(mark) == FileRemoval::Gone) return true;
    warningLine() << "The tide install's mark " << mark.toStdString() << " stays: it cannot be removed";
    return false;
}

} // namespace

void endShippedTideInstall() {
    AppOptions& options = AppOptions::instance();
    options.setTideCurrentsEnabled(true);
    QString error;
    // Unsaved, the mark stays, and the next start switches tides on again.
    if (!options.trySave(&error)) {
        warningLine() << "Tides on, not saved: " << error.toStdString();
        return;
    }
    removeTideInstallMark(options.topDirForFiles());
}

void resumeShippedTideInstall() {
    const AppOptions& options = AppOptions::instance();
    const QString top = options.topDirForFiles();
    if (storageRoot().isEmpty() || top.isEmpty() || diskEntryAt(tideInstallMarkPath(top)) == DiskEntry::None) return;
    const QFileInfo db(options.tideDbPath());
    if (db.exists() || db.isSymLink())
        endShippedTideInstall();
    else
        removeTideInstallMark(top);
}

bool planShippedTideDatabase(const QString& assetsFolder, ShippedTideDatabase& plan, QString& error) {
    error.clear();
    const AppOptions& options = AppOptions::instance();
    plan.topFolder = options.topDirForFiles();
    plan.target = options.tideDbPath();
    plan.archive = joinPath(assetsFolder, QStringLiteral("tides/qovweather3.zip"));
    if (storageRoot().isEmpty() || plan.topFolder.isEmpty() || plan.target.isEmpty()) {
        error = QStringLiteral("the storage root is not prepared");
        return false;
    }
    if (QFileInfo::exists(plan.target)) return false;
    if (!QFileInfo::exists(plan.archive)) {
        error = QStringLiteral("the tide database is missing from ") + assetsFolder;
        return false;
    }
    return true;
}

FirstStartResult installShippedTideDatabase(const ShippedTideDatabase& plan) {
    // One install at a time in the process (two windows on one root): the
    // second finds the first one's database and leaves it.
    static std::mutex installing;
    std::lock_guard<std::mutex> lock(installing);
    FirstStartResult result;
    const QString& top = plan.topFolder;
    const QString& target = plan.target;
    const QString& archive = plan.archive;
    if (QFileInfo::exists(target)) return result;
    // Staged beside its target, so that the moves below are renames.
    if (!QDir().mkpath(top)) {
        result.error = QStringLiteral("cannot make the folder ") + top;
        return result;
    }
    // What an install cut short (the program ended while unpacking) left;
    // no other install runs (the lock above, and one program per machine).
    for (const QString& left : QDir(top).entryList({QStringLiteral("tides-staging-*")}, QDir::Dirs | QDir::Hidden))
        QDir(joinPath(top, left)).removeRecursively();
    QTemporaryDir staging(joinPath(top, QStringLiteral("tides-staging-XXXXXX")));
    if (!staging.isValid()) {
        result.error = QStringLiteral("cannot make a staging folder in ") + top;
        return result;
    }
    // Thousands of station tiles: not each flushed to disk on its own, but
    // all at once with the database before its move (below).
    QString error;
    if (!extractZipSafely(archive, staging.path(), nullptr, &error, ZipLimits::shippedTides(), false)) {
        result.error = QStringLiteral("cannot unpack ") + archive + QStringLiteral(": ") + error;
        return result;
    }
    const QString stagedDb = joinPath(staging.path(), QStringLiteral("qovweather/qovweather3.db"));
    const QString problem = checkTideDatabase(stagedDb);
    if (!problem.isEmpty()) {
        result.error = archive + QStringLiteral(": ") + problem;
        return result;
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("cannot make the folder ") + folder;
        return result;
    }
    // The tiles first: the database is what marks the install as done.
    const QString stagedMaps = joinPath(staging.path(), QStringLiteral("qovweather/maps"));
    const QString maps = joinPath(folder, QStringLiteral("maps"));
    if (QFileInfo::exists(stagedMaps) && !QFileInfo::exists(maps) && !QDir().rename(stagedMaps, maps)) {
        result.error = QStringLiteral("cannot move the station tiles to ") + maps;
        return result;
    }
    // The mark stands before the database does, and goes once tides are
    // switched on and saved (endShippedTideInstall): a start after a kill
    // between the two finds both and switches tides on, one after a kill
    // before the move finds no database and installs again.
    const QString mark = tideInstallMarkPath(top);
    try {
        writeBytesToFile(mark, QByteArrayLiteral("the shipped tide database goes in; tides are then switched on\n"));
    } catch (const std::exception& e) {
        result.error = QStringLiteral("cannot write ") + mark + QStringLiteral(": ") + QString::fromUtf8(e.what());
        return result;
    }
    // The tiles, their folder, the database and the mark reach the disk
    // before the database's move marks the install as done: after a power
    // cut a database in place never stands beside empty tiles or without
    // its mark.
    if (!syncFileSystemToDisk(stagedDb)) {
        result.error = QStringLiteral("cannot write ") + stagedDb;
        removeTideInstallMark(top);
        return result;
    }
    // A database downloaded meanwhile (Settings) is never replaced.
    if (QFileInfo::exists(target)) {
        removeTideInstallMark(top);
        return result;
    }
    if (!replaceFile(stagedDb, target)) {
        result.error = QStringLiteral("cannot move the tide database to ") + target;
        removeTideInstallMark(top);
        return result;
    }
    result.copied = true;
    return result;
}

FirstStartResult installTideDatabaseOnFirstStart(const QString& assetsFolder) {
    FirstStartResult result;
    ShippedTideDatabase plan;
    if (!planShippedTideDatabase(assetsFolder, plan, result.error)) return result;
    result = installShippedTideDatabase(plan);
    if (result.copied) endShippedTideInstall();
    return result;
}

void ShippedTideInstallWorker::doWork() {
    FirstStartResult result;
    if (!callGuarded("Installing the shipped tide database", [&] { result = installShippedTideDatabase(plan); }))
        result.error = QStringLiteral("the install failed unexpectedly");
    emit installed(result.copied, result.error);
    emit finished();
}

bool demoChartView(const QString& assetsFolder, double& latitude, double& longitude, double& zoom) {
    QFile file(joinPath(assetsFolder, QStringLiteral("styles/dodiradod.json")));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray data = file.readAll();
    const QStringList bytes = AppOptions::instance().chartDescriptionKey().split(QLatin1Char(','));
    if (bytes.size() == 8) {
        unsigned char key[8];
        bool ok = true;
        for (int i = 0; i < 8 && ok; ++i) key[i] = static_cast<unsigned char>(bytes[i].toUInt(&ok, 16));
        if (ok && !data.trimmed().startsWith('{')) xorScramble(data, key);
    }
    const QJsonArray centre = QJsonDocument::fromJson(data).object().value(QStringLiteral("center")).toArray();
    if (centre.size() < 3) return false;
    const double lon = centre.at(0).toDouble(NAN), lat = centre.at(1).toDouble(NAN), z = centre.at(2).toDouble(NAN);
    if (!std::isfinite(lon) || !std::isfinite(lat) || !std::isfinite(z) || std::fabs(lat) > 85 ||
        std::fabs(lon) > 180 || z < 0 || z > 22)
        return false;
    latitude = lat;
    longitude = lon;
    zoom = z;
    return true;
}

} // namespace qov
