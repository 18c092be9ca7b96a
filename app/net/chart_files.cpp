#include "app/net/chart_files.hpp"

#include "app/core/app_options.hpp"
#include "app/core/forecast_type.hpp"
#include "app/core/json_text.hpp"
#include "app/core/qov_exception.hpp"
#include "app/net/map_index.hpp"
#include "app/core/file_utils.hpp"
#include "engine/storage/tile_store.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <mutex>

namespace qov {

namespace {

std::mutex recordMutex;

// A record past this size is not ours: it is read as empty.
constexpr qint64 kMaxRecordBytes = qint64(16) << 20;

QString recordPath() {
    const QString maps = MapIndex::mapsFolderPath();
    return maps.isEmpty() ? QString() : maps + QStringLiteral("chartfiles.json");
}

QJsonObject readRecordLocked() {
    QFile file(recordPath());
    if (recordPath().isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxRecordBytes) return {};
    // Written by this program, but read as any text from outside: a member
    // named twice (which Qt's reader does not free) makes it no record.
    // (Read as long as it is, within the cap: a read of the cap would make
    // room for all of it each time.)
    const QJsonDocument doc = readOutsideJson(file.read(std::min(file.size(), kMaxRecordBytes)));
    if (!doc.isObject()) return {};
    // Qt names a member whose name starts with a byte order mark without
    // the mark, yet adds a member of that name beside it: each chart is
    // taken under the name Qt gives it, so its files are read and written
    // under one name, and two members of one name make no record.
    QJsonObject record;
    const QJsonObject read = doc.object();
    for (auto it = read.begin(); it != read.end(); ++it) {
        if (record.contains(it.key())) return {};
        record.insert(it.key(), it.value());
    }
    return record;
}

QString key(const QString& relative) { return QDir::cleanPath(relative).toLower(); }

// The program's own files below the top directory, relative to it, each
// with its role; a name ending in "/" is a folder and all below it.
std::vector<std::pair<QString, QString>> programFiles() {
    const AppOptions& o = AppOptions::instance();
    const QString top = QDir::cleanPath(o.topDirForFiles());
    auto relative = [&top](const QString& path) { return QDir(top).relativeFilePath(QDir::cleanPath(path)); };
    std::vector<std::pair<QString, QString>> out = {
        {relative(o.vectorChartStorePath()), QStringLiteral("the vector chart store")},
        {relative(o.rasterChartStorePath()), QStringLiteral("the raster chart store")},
        {relative(QFileInfo(o.tideDbPath()).absolutePath()) + QLatin1Char('/'),
         QStringLiteral("the tide database and its station tiles")},
        {relative(MapIndex::mapZipPath()), QStringLiteral("the chart download archive")},
        {relative(o.lakeTempStorePath(0)), QStringLiteral("a lake temperature store")},
        {relative(o.lakeTempStorePath(1)), QStringLiteral("a lake temperature store")},
    };
    for (ForecastType type : {ForecastType::Wind, ForecastType::Wave, ForecastType::Precipitation}) {
        out.push_back({relative(o.weatherSourceStorePath(static_cast<int>(type))), QStringLiteral("a weather store")});
    }
    return out;
}

bool isSqliteFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

// The first table of the store with the tile columns, or an empty text.
QString tileTableOf(const QString& path) {
    try {
        navgl::io::sqlite::Database db(QFile::encodeName(path).toStdString(), 0x00000001 /* SQLITE_OPEN_READONLY */);
        navgl::io::sqlite::Statement names(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (names.step()) {
            const std::string name = names.columnBytes(0);
            if (!navgl::isPlainSqlIdentifier(name)) continue;
            navgl::io::sqlite::Statement columns(db, "SELECT count(*) FROM pragma_table_info('" + name +
                                                         "') WHERE name IN ('z', 'x', 'y', 'tiledata')");
            if (columns.step() && columns.columnInt(0) == 4) return QString::fromStdString(name);
        }
    } catch (...) {
        return {};
    }
    return {};
}

// Why the SQLite store a chart archive brings may not go in.
QString storeProblem(const QString& path) {
    const QString table = tileTableOf(path);
    if (table.isEmpty()) {
        navgl::TileStoreLayout any;
        any.tableName = "tiles";
        const std::string problem = navgl::tileStoreProblem(QFile::encodeName(path).toStdString(), any);
        // A store that opens and passes the check but has no tile table.
        if (problem.rfind("it holds no table", 0) == 0 || problem.rfind("its table", 0) == 0) {
            return QStringLiteral("it holds no tile table (z, x, y, tiledata)");
        }
        return QString::fromStdString(problem);
    }
    navgl::TileStoreLayout layout;
    layout.tableName = table.toStdString();
    const std::string asVector = navgl::tileStoreProblem(QFile::encodeName(path).toStdString(), layout);
    if (asVector.empty()) return {};
    if (asVector == navgl::kTileStoreInUse) return QString::fromLatin1(navgl::kTileStoreInUse);
    layout.vectorTiles = false;
    if (navgl::tileStoreProblem(QFile::encodeName(path).toStdString(), layout).empty()) return {};
    return QString::fromStdString(asVector);
}

} // namespace

namespace {

// The role of the program's file or folder at `name` itself (a key), or an
// empty text; the folders on its way are not looked at.
QString roleOfItself(const QString& name, const std::vector<std::pair<QString, QString>>& ownFiles) {
    for (const auto& own : ownFiles) {
        const QString ownKey = own.first.toLower();
        if (ownKey.endsWith(QLatin1Char('/'))) {
            if (name.startsWith(ownKey) || name + QLatin1Char('/') == ownKey) return own.second;
            continue;
        }
        // The store itself and SQLite's files beside it.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            if (name == key(ownKey) + QLatin1String(suffix)) return own.second;
        }
    }
    if (name.startsWith(QLatin1String("tides-staging-"))) return QStringLiteral("the tide database install");
    // The map engine keeps a cache store (and a folder) per style source
    // beside the charts; the base map's and the download grid's are its own.
    const QString store = storeOfSideFile(name);
    for (const char* source : {"basemap", "basemap_raster", "downloadgrid", "qovweather"}) {
        const QString cache = QLatin1String(source);
        if (store == cache + QStringLiteral(".db") || name == cache || name.startsWith(cache + QLatin1Char('/')))
            return QStringLiteral("a cache of the map engine");
    }
    return {};
}

} // namespace

QString programFileRole(const QString& relative) {
    const auto own = programFiles();
    // A folder on the way that is one of the program's files is refused
    // too: each is looked at once, however deep the path.
    const QString name = key(relative);
    for (int slash = name.indexOf(QLatin1Char('/')); slash >= 0; slash = name.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString role = roleOfItself(name.left(slash), own);
        if (!role.isEmpty()) return role;
    }
    return roleOfItself(name, own);
}

QString storeOfSideFile(const QString& relative) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QLatin1String side(suffix);
        if (relative.endsWith(side, Qt::CaseInsensitive) && relative.size() > side.size())
            return relative.left(relative.size() - side.size());
    }
    return relative;
}

namespace {

// Why a file of that name is no kind of file a chart is made of; empty for
// the name of a tile store.
QString chartFileNameProblem(const QString& relative) {
    const QString suffix = QFileInfo(relative).suffix().toLower();
    if (storeOfSideFile(relative) != relative) {
        return relative + QStringLiteral(" is the journal of a store, which no chart brings: a chart is made of SQLite "
                                     "tile stores (.db, .mbtiles)");
    }
    if (suffix != QLatin1String("db") && suffix != QLatin1String("mbtiles")) {
        return relative + QStringLiteral(" is no kind of file a chart is made of: a chart is made of SQLite tile stores "
                                     "(.db, .mbtiles)");
    }
    return {};
}

// Why the staged store is not sound; empty when it is.
QString stagedStoreProblem(const QString& relative, const QString& stagedPath) {
    const QFileInfo staged(stagedPath);
    if (staged.isSymLink() || !staged.isFile()) return relative + QStringLiteral(" is not a file");
    if (!isSqliteFile(stagedPath)) return relative + QStringLiteral(" is not a sound chart store: it is not an SQLite database");
    const QString problem = storeProblem(stagedPath);
    if (problem == QLatin1String(navgl::kTileStoreInUse)) return relative + QStringLiteral(" cannot be checked now: ") + problem;
    if (!problem.isEmpty()) return relative + QStringLiteral(" is not a sound chart store: ") + problem;
    return {};
}

} // namespace

QString chartFileKindProblem(const QString& relative, const QString& stagedPath) {
    const QString name = chartFileNameProblem(relative);
    return name.isEmpty() ? stagedStoreProblem(relative, stagedPath) : name;
}

QStringList recordedChartFiles(const QString& chartKey) {
    std::lock_guard<std::mutex> lock(recordMutex);
    QStringList out;
    for (const QJsonValue& v : readRecordLocked().value(chartKey).toArray()) out << v.toString();
    return out;
}

QString chartOfFile(const QString& relative) {
    std::lock_guard<std::mutex> lock(recordMutex);
    const QJsonObject record = readRecordLocked();
    for (auto it = record.begin(); it != record.end(); ++it) {
        // No chart is named by nothing: a record under the empty name (a
        // damaged file's) never hides the chart that owns the file.
        if (it.key().isEmpty()) continue;
        for (const QJsonValue& v : it.value().toArray()) {
            if (key(v.toString()) == key(relative)) return it.key();
        }
    }
    return {};
}

void recordChartFiles(const QString& chartKey, const QStringList& files) {
    std::lock_guard<std::mutex> lock(recordMutex);
    QJsonObject record = readRecordLocked();
    QJsonArray list = record.value(chartKey).toArray();
    for (const QString& f : files) {
        if (!list.contains(QDir::cleanPath(f))) list.append(QDir::cleanPath(f));
    }
    record.insert(chartKey, list);
    const QString path = recordPath();
    AtomicFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(record).toJson(QJsonDocument::Compact)) < 0 || !commitWhole(file)) {
        throw QovException(QStringLiteral("the record of the chart's files could not be written: ") + path + QStringLiteral(" (") +
                           file.errorString() + QLatin1Char(')'));
    }
}

QString chartFilesProblem(const QString& chartKey, const QString& stagingFolder, const QStringList& files,
                          const QString& topDir, bool installedBefore) {
    const QStringList mine = recordedChartFiles(chartKey);
    QStringList mineKeys;
    for (const QString& f : mine) mineKeys << key(f);
    for (const QString& f : files) {
        const QString role = programFileRole(f);
        if (!role.isEmpty()) return f + QStringLiteral(" would replace ") + role;
        // A store's journal counts as the store: played back at its next
        // open, it rewrites that store's pages.
        const QString store = storeOfSideFile(f);
        const QFileInfo installed(QDir(topDir).filePath(store));
        if ((installed.exists() || installed.isSymLink()) && !mineKeys.contains(key(store))) {
            const QString owner = chartOfFile(store);
            if (!owner.isEmpty()) return f + QStringLiteral(" would replace a file of the chart ") + owner;
            if (!installedBefore || installed.isSymLink() || !installed.isFile()) {
                return f + QStringLiteral(" would replace a file this chart did not install");
            }
        }
        const QString kind = chartFileNameProblem(f);
        if (!kind.isEmpty()) return kind;
    }
    // Only once every name has passed is a store opened: SQLite reads the
    // files beside a store as its own (with a "-wal" beside it, a store is
    // read through that log, and two readers of it may find it locked), so
    // no store is checked with a journal from the archive beside it.
    for (const QString& f : files) {
        const QString problem = stagedStoreProblem(f, QDir(stagingFolder).filePath(f));
        if (!problem.isEmpty()) return problem;
    }
    return {};
}

} // namespace qov
