#include "app/tracks/file_track_store.hpp"

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"
#include "app/core/units.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/tracks/gpx_writer.hpp"
#include "app/tracks/track_simplifier.hpp"
#include "engine/base/freed_memory.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include <cerrno>

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <stdio.h>
#include <unistd.h>

namespace qov {

namespace {

QString child(const QString& parent, const QString& name) {
    QString path = parent;
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return QDir::toNativeSeparators(path + name);
}

// The error for a folder that could not be made: in words when its parent
// cannot be written (a read-only or full disk), else the given text.
QovException folderError(const QString& folder, const QString& otherwise) {
    const QByteArray parent = QFile::encodeName(QFileInfo(folder).absolutePath());
    const QString words = ::access(parent.constData(), W_OK) != 0 ? fileWriteProblem(errno) : QString();
    if (words.isEmpty()) return QovException(otherwise);
    return QovException(words + QStringLiteral(": ") + QDir::toNativeSeparators(folder) +
                        QStringLiteral(" could not be saved."));
}

// Flushes a file, or a folder's files and the folder itself, to the disk
// (best effort). The unfinished import's mark is left out: it need not
// survive a power cut (a folder without it is only ever kept).
void syncToDisk(const QString& path) {
    if (QFileInfo(path).isDir()) {
        for (const QString& name : QDir(path).entryList(QDir::Files | QDir::Hidden))
            if (name != QLatin1String(FileTrackStore::kUnfinishedImportMark))
                syncPathToDisk(path + QLatin1Char('/') + name);
    }
    syncPathToDisk(path);
}

} // namespace

QString FileTrackEntry::dirName() const { return lastPathComponentOrSelf(folder); }

void FileTrackEntry::saveAlongRoute(const PoiCollectionSharedPtr& waypoints) {
    if (waypoints) writeAlongRouteWaypointsFile(waypoints, folder);
}

namespace {

// The highest number a segment file of the folder holds; nullopt when none.
std::optional<int64_t> highestSegmentNumber(const QString& folder) {
    std::optional<int64_t> highest;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.trk")}, QDir::Files);
    for (const QString& name : names) {
        bool ok = false;
        const int64_t number = name.left(name.size() - 4).toLongLong(&ok);
        if (ok) highest = highest ? std::max(*highest, number) : number;
    }
    return highest;
}

// A new segment file is named after the track's start time, but after every
// segment file already in the folder (`highest`, read from the folder the
// first time): the files are read in the order of their names, and that
// must stay the order they were written in (a receiver whose clock steps
// back, a GPX file whose later segment holds earlier times). Two segments
// never share a file: the next free millisecond.
QString newSegmentFile(const QString& folder, int64_t start, std::optional<std::optional<int64_t>>& highest) {
    if (!highest) highest = highestSegmentNumber(folder);
    if (*highest && start <= **highest) start = **highest + 1;
    QString file = child(folder, QString::number(start) + QStringLiteral(".trk"));
    while (QFileInfo::exists(file)) file = child(folder, QString::number(++start) + QStringLiteral(".trk"));
    *highest = start;
    return file;
}

QString writeSegmentFile(const QString& folder, const Track& track, const QString& existing, bool flush,
                         std::optional<std::optional<int64_t>>& highest) {
    const QString file = existing.isEmpty() ? newSegmentFile(folder, track.startTime, highest) : existing;
    FileOutputStream out(file, true);
    // Compression level 3: a track's coordinates compress within about 1 %
    // of the default level at twice its speed, which a long imported track
    // (hundreds of thousands of points in one file) shows.
    out.open("w3");
    track.write(out);
    out.close();
    if (flush) {
        syncToDisk(file);
        syncToDisk(folder);
    }
    return file;
}

} // namespace

QString FileTrackEntry::appendSegment(const Track& track) { return writeSegment(track, QString()); }

QString FileTrackEntry::appendSegmentUnflushed(const Track& track) {
    return writeSegmentFile(folder, track, QString(), false, highestSegment);
}

QString FileTrackEntry::writeSegment(const Track& track, const QString& existing) {
    return writeSegmentFile(folder, track, existing, true, highestSegment);
}

QString FileTrackEntry::appendSegment(const Track& track, bool complete) {
    return writeSegment(track, QString(), complete);
}

QString FileTrackEntry::writeSegment(const Track& track, const QString& existing, bool complete) {
    const QString file = writeSegment(track, existing);
    try {
        updateAnalysis(track, complete, joinBefore(file));
    } catch (...) {
        // A damaged running analysis never stops recording.
    }
    return file;
}

std::optional<TrackJoin> FileTrackEntry::joinBefore(const QString& file) const {
    if (entryTypeFromCode(kind) != EntryType::Track) return std::nullopt;
    const QString written = QDir::cleanPath(file);
    const std::vector<QString> files = segments();
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (QDir::cleanPath(files[i]) != written) continue;
        // Empty segments between are passed over. One that cannot be read
        // joins nothing; the new segment is still counted.
        try {
            for (std::size_t j = i; j-- > 0;) {
                const TrackSharedPtr before = FileTrackStoreEntry(files[j]).loadTrack();
                if (before && !before->points.empty()) return TrackJoin::lastPointOf(*before);
            }
        } catch (...) {
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void FileTrackEntry::updateAnalysis(const Track& track, bool complete, const std::optional<TrackJoin>& from) {
    TrackAnalysisEntrySharedPtr analysis = runningAnalysis();
    if (!analysis) throw QovException(QStringLiteral("Error creating TrackAnalysisEntry"));
    // A route's legs all count; only a recording's fixes can jump.
    TrackAnalyzer::instance().analyzePoints(
        track, *analysis, entryTypeFromCode(kind) == EntryType::Track ? TrackPoints::Recording : TrackPoints::Plan,
        from);
    const QString running = child(folder, QStringLiteral("trk.run"));
    {
        FileOutputStream out(running, true);
        out.open("w");
        analysis->write(out);
        out.close();
    }
    if (!complete) return;
    if (!fileExists(running)) throw QovException(QStringLiteral("Trying to rename non existent file!!"));
    const QString done = child(folder, QStringLiteral("trk.comp"));
    if (fileExists(done)) deleteIOneFile(done);
    if (!renameFile(running, done)) throw QovException(QStringLiteral("Move run file to run complete file failed."));
}

namespace {
TrackAnalysisEntrySharedPtr readAnalysis(const QString& file) {
    auto analysis = std::make_shared<TrackAnalysisEntry>();
    FileInputStream in(file, true);
    in.open("r");
    analysis->read(in);
    return analysis;
}
} // namespace

TrackAnalysisEntrySharedPtr FileTrackEntry::runningAnalysis() const {
    const QString running = child(folder, QStringLiteral("trk.run"));
    return fileExists(running) ? readAnalysis(running) : std::make_shared<TrackAnalysisEntry>();
}

TrackAnalysisEntrySharedPtr FileTrackEntry::completeAnalysis() const {
    return readAnalysis(child(folder, QStringLiteral("trk.comp")));
}

bool FileTrackEntry::hasCompleteAnalysis() const { return fileExists(child(folder, QStringLiteral("trk.comp"))); }

void FileTrackEntry::deleteAnalysis() {
    for (const char* name : {"trk.run", "trk.comp"}) {
        const QString file = child(folder, QLatin1String(name));
        if (fileExists(file)) deleteIOneFile(file);
    }
}

std::vector<QString> FileTrackEntry::segments() const {
    std::vector<std::pair<int64_t, QString>> found;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.trk")}, QDir::Files);
    for (const QString& name : names) {
        bool ok = false;
        const int64_t start = name.left(name.size() - 4).toLongLong(&ok);
        if (ok) found.emplace_back(start, child(folder, name));
    }
    std::sort(found.begin(), found.end());
    std::vector<QString> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
}

void FileTrackEntry::saveRoutePoints(const IntVector& indices, const PoiCollectionSharedPtr& routePoints) {
    writeRoutePointIndexFile(indices, folder);
    if (routePoints) writeRouteWaypointsFile(routePoints, folder);
}

void FileTrackEntry::deleteFiles() { deleteFolder(folder); }

TrackStoreEntry::~TrackStoreEntry() = default;

namespace {

// The segment files found damaged or whole in this process, with the size
// and time they had then: a file that changes is read again.
struct SegmentState {
    qint64 size = -1;
    QDateTime modified;
    QString damage;
};
std::mutex segmentStatesMutex;
QHash<QString, SegmentState> segmentStates;

SegmentState currentState(const QString& file) {
    const QFileInfo info(file);
    SegmentState state;
    state.size = info.size();
    state.modified = info.lastModified();
    return state;
}

// Logs a damaged segment the first time it is seen so.
void rememberSegment(const QString& file, const SegmentState& state) {
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(segmentStatesMutex);
        auto it = segmentStates.find(file);
        fresh = !state.damage.isEmpty() && (it == segmentStates.end() || it->damage.isEmpty() ||
                                            it->size != state.size || it->modified != state.modified);
        segmentStates.insert(file, state);
    }
    if (fresh)
        warningLine() << "Damaged track segment " << file.toStdString() << ": " << state.damage.toStdString()
                      << "; the points before the damage are used";
}

} // namespace

TrackSharedPtr FileTrackStoreEntry::loadTrack(QString* damage) const {
    SegmentState state = currentState(file);
    auto track = std::make_shared<Track>();
    // A device or pipe in a segment's place (a link to /dev/zero) is never
    // read: it has no end.
    if (QFileInfo::exists(file) && !QFileInfo(file).isFile()) {
        state.damage = QStringLiteral("it is no file but ") +
                       (QFileInfo(file).isDir() ? QStringLiteral("a folder") : QStringLiteral("a device or pipe"));
        track->points.clear();
        rememberSegment(file, state);
        if (damage) *damage = state.damage;
        return track;
    }
    FileInputStream in(file, true);
    in.open("r");
    QString problem;
    try {
        if (!track->read(in, &problem)) state.damage = problem.isEmpty() ? QStringLiteral("damaged data") : problem;
    } catch (const QovException& e) {
        // Damaged before its first point (the header, or compressed data
        // that fails its check in the first block): nothing to show.
        state.damage = e.message();
        track->points.clear();
    }
    rememberSegment(file, state);
    if (damage) *damage = state.damage;
    return track;
}

QString FileTrackEntry::damage() const {
    for (const QString& file : segments()) {
        const SegmentState now = currentState(file);
        QString known;
        bool seen = false;
        {
            std::lock_guard<std::mutex> lock(segmentStatesMutex);
            auto it = segmentStates.find(file);
            if (it != segmentStates.end() && it->size == now.size && it->modified == now.modified) {
                seen = true;
                known = it->damage;
            }
        }
        if (!seen) {
            try {
                FileTrackStoreEntry(file).loadTrack(&known);
            } catch (const QovException& e) {
                // A header that is no track's (or a file that cannot be
                // opened) is damage as well.
                known = e.message();
                SegmentState state = now;
                state.damage = known;
                rememberSegment(file, state);
            }
        }
        if (!known.isEmpty()) return QFileInfo(file).fileName() + QStringLiteral(": ") + known;
    }
    return QString();
}

void FileTrackStoreEntry::deleteFile() { deleteIOneFile(file); }

std::vector<TrackStoreEntrySharedPtr> FileTrackEntry::segmentEntries() const {
    std::vector<TrackStoreEntrySharedPtr> out;
    for (const QString& file : segments()) out.push_back(std::make_shared<FileTrackStoreEntry>(file));
    return out;
}

QString FileTrackEntry::simplifiedCachePath(bool undirected) const {
    QString key = dirName();
    key.replace(QLatin1Char('.'), QLatin1Char('_'));
    return child(folder, key + (undirected ? QStringLiteral(".eun") : QStringLiteral(".deun")));
}

namespace {

// Offers a stored segment's points to the simplifier. Where their times are
// the moments they were passed (a recording's fixes, an imported track's
// times) they go as fixes, so the line breaks where the receiver jumped; a
// plan's points (a route, a track without times) go as points, each leg
// drawn.
void simplifySegment(TrackSimplifier& simplifier, const Track& track, bool recording) {
    const bool passages = recording || track.timesArePassages();
    for (const TrackPoint& p : track.points) {
        if (passages && p.hasTime())
            simplifier.addFix(p.longitude, p.latitude, track.startTime + p.timeOffset);
        else
            simplifier.addPoint(p.longitude, p.latitude);
    }
}

} // namespace

SimplifiedTrackSharedPtr FileTrackEntry::simplifiedTrack(bool undirected, bool rebuild) {
    const QString cache = simplifiedCachePath(undirected);
    SimplifiedTrackSharedPtr simplified;
    const bool recording = entryTypeFromCode(kind) == EntryType::Track;
    // A route entry of several segments is an imported track with gaps
    // between its segments: simplified segment by segment, each a piece of
    // its own (not cached: its pieces are made afresh).
    const std::vector<TrackStoreEntrySharedPtr> pieces =
        entryTypeFromCode(kind) == EntryType::Route ? segmentEntries() : std::vector<TrackStoreEntrySharedPtr>();
    if (pieces.size() > 1) {
        simplified = std::make_shared<SimplifiedTrack>();
        for (const auto& segment : pieces) {
            auto simplifier = makeEdgeUniqueTrackCreater(undirected, 20, 30.0);
            // The track is held while its points are read: a range over
            // the points of a temporary would outlive the track.
            const TrackSharedPtr track = segment->loadTrack();
            simplifySegment(*simplifier, *track, false);
            simplifier->finish();
            const SimplifiedTrackSharedPtr piece = simplifier->result();
            if (piece->coordinates.empty()) continue;
            const int offset = simplified->pointCount();
            if (offset > 0) simplified->pieceStarts.push_back(offset);
            for (const int start : piece->pieceStarts) simplified->pieceStarts.push_back(offset + start);
            simplified->coordinates.insert(simplified->coordinates.end(), piece->coordinates.begin(),
                                           piece->coordinates.end());
        }
    } else if (rebuild) {
        try {
            if (fileExists(cache)) deleteIOneFile(cache);
        } catch (...) {
            warningLine() << "The outdated simplified track " << cache.toStdString()
                          << " could not be removed and is made again when it is next read: "
                          << currentExceptionText();
        }
    } else if (fileExists(cache)) {
        try {
            auto cached = std::make_shared<SimplifiedTrack>();
            FileInputStream in(cache, true);
            in.open("r");
            if (!cached->readCache(in)) {
                // Made by an earlier rule: made again below, and then kept.
                traceText("Simplified cache of an earlier form, made again");
            } else if (cached->coordinates.empty()) {
                // A cache cut short before its first point is as good as none.
                throw QovException(QStringLiteral("Empty cache"));
            } else {
                simplified = cached;
                traceText("Simplified from cache");
            }
        } catch (...) {
            traceText("Loading simplified from cache failed");
        }
    }
    if (!simplified) {
        auto simplifier = makeEdgeUniqueTrackCreater(undirected, 20, 30.0);
        for (const auto& segment : segmentEntries()) simplifySegment(*simplifier, *segment->loadTrack(), recording);
        simplifier->finish();
        simplified = simplifier->result();
        FileOutputStream out(cache, true);
        out.open("w");
        simplified->writeCache(out);
        out.close();
    }
    for (const PoiCollectionSharedPtr& collection : {loadRoutePoints(), loadAlongRoute()}) {
        if (!collection) continue;
        auto unique = makePoiUniquifier();
        for (const PoiSharedPtr& poi : collection->pois) unique->add(poi);
        for (const PoiSharedPtr& poi : unique->uniquePois()) simplified->waypoints.add(poi);
    }
    simplified->computeLegsIfRoute();
    return simplified;
}

namespace {

// The sibling folders of a route save: the new files are written into the
// first, the replaced folder waits in the second until it is removed.
QString savingFolder(const QString& folder) { return QDir::cleanPath(folder) + QStringLiteral(".saving"); }
QString replacedFolder(const QString& folder) { return QDir::cleanPath(folder) + QStringLiteral(".replaced"); }

bool renamePath(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Puts the complete folder `fresh` in the place of `folder`. The two are
// exchanged in one step where the file system can; elsewhere the old folder
// is moved aside first and, after an interruption between the two moves,
// moved back by recoverInterruptedSave.
void replaceFolder(const QString& fresh, const QString& folder) {
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray to = QFile::encodeName(QDir::cleanPath(folder));
    if (!QFileInfo::exists(folder)) {
        if (!renamePath(fresh, folder)) throw QovException(QStringLiteral("Error replacing folder ") + folder);
        return;
    }
    // The new route is in place once the folders are swapped: the old files
    // left beside it are removed at the next start when they cannot be now.
    auto removeOld = [](const QString& old) {
        try {
            deleteFolder(old);
        } catch (...) {
            warningLine() << "The replaced route files in " << old.toStdString()
                          << " stay until the next start: " << currentExceptionText();
        }
    };
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        removeOld(fresh); // now the old files
        return;
    }
#endif
    const QString aside = replacedFolder(folder);
    if (QFileInfo::exists(aside)) deleteFolder(aside);
    if (!renamePath(folder, aside)) throw QovException(QStringLiteral("Error replacing folder ") + folder);
    if (!renamePath(fresh, folder)) {
        renamePath(aside, folder);
        throw QovException(QStringLiteral("Error replacing folder ") + folder);
    }
    removeOld(aside);
}

} // namespace

void FileTrackEntry::saveRoute(const EditableRoute& route) {
    // Replacing the folder of a recording would lose its segments.
    if (isBeingRecorded()) throw QovException(QStringLiteral("A track that is being recorded cannot be edited."));
    // The new files are written beside the old ones and then take their
    // place: at every moment one whole route is on disk.
    const QString fresh = savingFolder(folder);
    try {
        if (QFileInfo::exists(fresh)) deleteFolder(fresh);
        if (!makePath(fresh)) throw folderError(fresh, QStringLiteral("Error creating folder ") + fresh);
        route.save(fresh);
        syncToDisk(fresh);
        replaceFolder(fresh, folder);
        syncToDisk(QFileInfo(folder).absolutePath());
    } catch (...) {
        try {
            if (QFileInfo::exists(fresh)) deleteFolder(fresh);
        } catch (...) {
            warningLine() << "The unfinished route save " << fresh.toStdString()
                          << " stays until the next start: " << currentExceptionText();
        }
        throw;
    }
}

void FileTrackEntry::recoverInterruptedSave(const QString& folder) {
    const QString fresh = savingFolder(folder);
    const QString aside = replacedFolder(folder);
    try {
        // Moved aside and not yet replaced: the old route is whole.
        if (!QFileInfo::exists(folder) && QFileInfo::exists(aside)) renamePath(aside, folder);
        if (QFileInfo::exists(fresh)) deleteFolder(fresh);
        if (QFileInfo::exists(aside)) deleteFolder(aside);
    } catch (...) {
        // Left for the next start.
        warningLine() << "An interrupted route save in " << folder.toStdString()
                      << " is left for the next start: " << currentExceptionText();
    }
}

EditableRouteSharedPtr FileTrackEntry::loadRoute() const {
    EditableRouteSharedPtr route = makeEditableRoute(false);
    loadRouteInto(*route);
    return route;
}

std::vector<int> FileTrackEntry::loadRouteInto(EditableRoute& route) const { return route.load(segments(), folder); }

bool FileTrackEntry::hasRoutePoints() const { return fileExists(routeWaypointsPath(folder)); }

PoiCollectionSharedPtr FileTrackEntry::loadRoutePoints() const {
    return hasRoutePoints() ? PoiCollectionFile::instance().load(routeWaypointsPath(folder)) : nullptr;
}

void FileTrackEntry::loadRouteIndex(IntVector& indices) const { readRoutePointIndexFile(indices, folder); }

bool FileTrackEntry::hasAlongRoute() const { return fileExists(alongRouteWaypointsPath(folder)); }

PoiCollectionSharedPtr FileTrackEntry::loadAlongRoute() const {
    return hasAlongRoute() ? PoiCollectionFile::instance().load(alongRouteWaypointsPath(folder)) : nullptr;
}

void FileTrackEntry::writeGpx(OutputStream& stream) const {
    const std::optional<EntryType> type = entryTypeFromCode(kind);
    if (type == EntryType::WayPointCollection) {
        const PoiCollectionSharedPtr waypoints = loadAlongRoute();
        if (!waypoints || waypoints->size() == 0)
            throw TrackEmptyException(QStringLiteral("WayptCollectionEntry has no points"));
        waypoints->writeGpxDocument(stream, text, dirName());
        return;
    }
    if (type != EntryType::Route && type != EntryType::Track) return;
    const std::vector<TrackStoreEntrySharedPtr> parts = segmentEntries();
    // A route of several segments (an imported track with gaps) leaves as a
    // track of one trkseg each, so no reader joins the gaps into legs; a
    // recording's segment files are chunks of one run and stay one trkseg.
    const bool separateParts = type == EntryType::Route && parts.size() > 1;
    const bool isRoute = type == EntryType::Route && !separateParts;
    // The schema's order: metadata (our uuid), the waypoints, then the route
    // or track.
    writeGpxHeader(stream);
    writeGpxUuid(stream, dirName());
    if (const PoiCollectionSharedPtr along = loadAlongRoute()) along->writeGpxWaypoints(stream);
    writeGpxRouteOrTrackStart(stream, text, isRoute);
    IntVector index(10);
    loadRouteIndex(index);
    const PoiCollectionSharedPtr routePoints = loadRoutePoints();
    int written = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const TrackSharedPtr track = parts[k]->loadTrack();
        if (separateParts) {
            if (k > 0) writeUtf8ToStream(QStringLiteral("</trkseg>\r\n<trkseg>\r\n"), stream);
        }
        // The parts of a route keep the route's rule for times.
        track->writeGpxPoints(stream, written, &index, routePoints.get(), isRoute, type == EntryType::Route);
        written += static_cast<int>(track->points.size());
    }
    writeGpxRouteOrTrackEnd(stream, isRoute);
    writeGpxFooter(stream);
    if (written == 0) throw TrackEmptyException(QStringLiteral("Empty track"));
}

bool FileTrackEntry::isExported() const { return fileExists(child(folder, QStringLiteral("exp.done"))); }

void FileTrackEntry::setExported(bool exported) {
    const QString mark = child(folder, QStringLiteral("exp.done"));
    try {
        if (fileExists(mark)) deleteIOneFile(mark);
        if (!exported) return;
        FileOutputStream out(mark, false);
        out.open("w");
        const QByteArray textBytes("exported");
        out.writeByteArray(textBytes.constData(), textBytes.size());
        out.close();
    } catch (...) {
        // Only a mark: failing to set it never fails the export, but the
        // entry is then shared again (or not) by the next Share.
        warningLine() << "The shared mark of " << folder.toStdString() << " could not be "
                      << (exported ? "set" : "cleared") << ": " << currentExceptionText();
    }
}

FileTrackStore::FileTrackStore(QString baseFolder) : base(std::move(baseFolder)) {
    const bool made =
        makePath(base) && makePath(kindFolder(StorageKind::Routes)) && makePath(kindFolder(StorageKind::WayPointCollections));
    for (StorageKind kind : kAllStorageKinds) {
        indexes[storageKindCode(kind)] = std::make_unique<TrackIndex>(indexPath(kind));
        const QString& damage = list(kind).loadDamage();
        if (damage.isEmpty()) continue;
        static const char* const what[] = {"routes", "waypoint collections", "tracks"};
        const QString words = QLatin1String(what[storageKindCode(kind)]);
        std::lock_guard<std::mutex> lock(loadProblemsMutex());
        loadProblemsList() << QStringLiteral("The list of ") + words + QStringLiteral(" could not be read whole: ") +
                                  damage + QStringLiteral(" The ") + words +
                                  QStringLiteral(" it listed are missing from the Route Manager; their folders in ") +
                                  QDir::toNativeSeparators(kindFolder(kind)) + QStringLiteral(" are kept.");
    }
    if (made) {
        // A route save that a crash cut short leaves the old route whole.
        // One listing of the kind's folder shows which entries need a look:
        // those with a sibling of a save beside them or no folder at all.
        for (StorageKind kind : {StorageKind::Routes, StorageKind::Tracks}) {
            const int type = entryTypeCode(entryTypeOf(kind));
            const QStringList names =
                QDir(kindFolder(kind)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
            const QSet<QString> present(names.begin(), names.end());
            for (const auto& pair : list(kind).entries()) {
                const QString& key = pair.first;
                if (present.contains(key) && !present.contains(key + QStringLiteral(".saving")) &&
                    !present.contains(key + QStringLiteral(".replaced")))
                    continue;
                const QString folder = entryFolder(type, key);
                if (!folder.isEmpty()) FileTrackEntry::recoverInterruptedSave(folder);
            }
        }
        removeUnlistedFolders();
    }
}

void FileTrackStore::removeUnlistedFolders() {
    // An import marks each folder it makes as unfinished and takes the mark
    // away once the index lists the entry: a marked folder that no index
    // lists is what an interrupted import left, whatever the index says.
    // Any other unlisted folder holding files is kept, however whole the
    // index: it may be an entry of a store whose index was lost, kept aside
    // as damaged or begun anew since, or one an older program wrote. Only an
    // empty one (no track in it) goes, and only when the index was read whole.
    for (StorageKind kind : kAllStorageKinds) {
        const TrackIndex& index = list(kind);
        const QString parent = kindFolder(kind);
        for (const QString& name : QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString folder = child(parent, name);
            const bool unfinished = isUnfinishedImport(folder);
            if (index.name(name)) {
                // Listed before the mark was taken away: the import finished.
                if (unfinished) clearUnfinishedImport(folder);
                continue;
            }
            if (name == QLatin1String(kDefaultCollectionKey)) continue;
            // What a route save leaves beside a listed route is its recovery's.
            const QString owner = name.section(QLatin1Char('.'), 0, -2);
            if ((name.endsWith(QLatin1String(".saving")) || name.endsWith(QLatin1String(".replaced"))) &&
                index.name(owner))
                continue;
            // What a delete could not finish removing goes now.
            if (name.endsWith(QLatin1String(".deleting")) && !index.name(owner)) {
                try {
                    deleteFolder(folder);
                } catch (const QovException& e) {
                    warningFormatted("%s", e.message().toUtf8().constData());
                }
                continue;
            }
            const bool empty = QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            if (!unfinished && !(empty && index.readWhole())) continue;
            try {
                deleteFolder(folder);
                warningFormatted("Removed %s, left by an interrupted import or save",
                                 QDir::toNativeSeparators(folder).toUtf8().constData());
            } catch (const QovException&) {
                // Outside the storage root (a store of a test or tool): left as it is.
            }
        }
    }
}

void FileTrackStore::markUnfinishedImport(const QString& folder) {
    const QString mark = child(folder, QLatin1String(kUnfinishedImportMark));
    const int fd = ::open(QFile::encodeName(mark).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        const QString words = fileWriteProblem(errno);
        throw QovException((words.isEmpty() ? QStringLiteral("Error writing file") : words) + QStringLiteral(": ") +
                           QDir::toNativeSeparators(mark) + QStringLiteral(" could not be saved."));
    }
    ::close(fd);
}

void FileTrackStore::clearUnfinishedImport(const QString& folder) {
    // Not flushed: a mark that comes back after a power cut is taken away
    // again at the next start, the entry being listed.
    ::unlink(QFile::encodeName(child(folder, QLatin1String(kUnfinishedImportMark))).constData());
}

bool FileTrackStore::isUnfinishedImport(const QString& folder) {
    return QFileInfo(child(folder, QLatin1String(kUnfinishedImportMark))).isFile();
}

std::mutex& FileTrackStore::loadProblemsMutex() {
    static std::mutex mutex;
    return mutex;
}

QStringList& FileTrackStore::loadProblemsList() {
    static QStringList problems;
    return problems;
}

QString FileTrackStore::takeLoadProblems() {
    std::lock_guard<std::mutex> lock(loadProblemsMutex());
    const QString text = loadProblemsList().join(QLatin1Char('\n'));
    loadProblemsList().clear();
    return text;
}

// The indexes fold their journals into the index files.
FileTrackStore::~FileTrackStore() = default;

void FileTrackStore::compactIndexes() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto& index : indexes) {
        if (index->journalRecords() > 0) index->compact();
    }
}

int FileTrackStore::storageKind(int entryType) {
    const std::optional<EntryType> type = entryTypeFromCode(entryType);
    return type ? storageKindCode(storageKindOf(*type)) : -1;
}

QString FileTrackStore::kindFolder(StorageKind kind) const {
    static const char* const names[] = {"routedb", "wayptdb", "trackdb"};
    return child(base, QLatin1String(names[storageKindCode(kind)]));
}

QString FileTrackStore::indexPath(StorageKind kind) const {
    static const char* const names[] = {"myroutes.txt", "mywaypts.txt", "mytracks.txt"};
    return child(base, QLatin1String(names[storageKindCode(kind)]));
}

TrackIndex& FileTrackStore::list(StorageKind kind) const { return *indexes[storageKindCode(kind)]; }

bool FileTrackStore::isSafeDirKey(const QString& key) {
    if (key.isEmpty() || key == QLatin1String(".") || key == QLatin1String("..") || key.size() > 255) return false;
    for (const QChar c : key) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '-' || u == '.';
        if (!ok) return false;
    }
    return true;
}

QString FileTrackStore::entryFolder(int entryType, const QString& dirKey) const {
    const std::optional<EntryType> type = entryTypeFromCode(entryType);
    const QString parent = type ? kindFolder(storageKindOf(*type)) : QString();
    if (parent.isEmpty() || !isSafeDirKey(dirKey)) return QString();
    const QString folder = child(parent, dirKey);
    // The folder is a direct child of its kind's folder.
    if (QDir::cleanPath(QFileInfo(folder).absolutePath()) != QDir::cleanPath(QFileInfo(parent).absoluteFilePath()))
        return QString();
    return folder;
}

void FileTrackStore::recordAll(int code, const std::vector<std::pair<QString, QString>>& entries) {
    const std::optional<StorageKind> kind = storageKindFromCode(code);
    if (!kind) throw QovException(QStringLiteral("No index for storage kind ") + QString::number(code));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    list(*kind).putAll(entries);
}

void FileTrackStore::flushToDisk(const std::vector<QString>& folders) const {
    // Only what was written: each folder's files, the folder itself and the
    // folder that holds it (where its name was added). A flush of the whole
    // file system would wait for every other program's writes too.
    std::vector<QString> parents;
    for (const QString& folder : folders) {
        syncToDisk(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        if (std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(parent);
    }
    for (const QString& parent : parents) syncPathToDisk(parent);
}

void FileTrackStore::record(StorageKind kind, const QString& dirKey, const QString& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    list(kind).put(dirKey, name);
}

void FileTrackStore::removeUnlistedFolder(const TrackEntrySharedPtr& entry) {
    try {
        if (entry) deleteFolder(entry->path());
    } catch (...) {
        // The write's own error is the one reported.
    }
}

std::vector<TrackEntrySharedPtr> FileTrackStore::entries(StorageKind kind) const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const int type = entryTypeCode(entryTypeOf(kind));
    std::vector<TrackEntrySharedPtr> out;
    out.reserve(list(kind).size());
    for (const auto& pair : list(kind).entries()) {
        const QString folder = entryFolder(type, pair.first);
        if (!folder.isEmpty()) out.push_back(std::make_shared<FileTrackEntry>(folder, pair.second, type));
    }
    return out;
}

std::vector<TrackEntrySharedPtr> FileTrackStore::routes() const { return entries(StorageKind::Routes); }
std::vector<TrackEntrySharedPtr> FileTrackStore::tracks() const { return entries(StorageKind::Tracks); }

std::vector<TrackEntrySharedPtr> FileTrackStore::wayPointCollections() const {
    std::vector<TrackEntrySharedPtr> out{std::make_shared<FileTrackEntry>(
        entryFolder(entryTypeCode(EntryType::WayPointCollection), QLatin1String(kDefaultCollectionKey)), QStringLiteral("Default Way Points"), entryTypeCode(EntryType::WayPointCollection))};
    for (auto& e : entries(StorageKind::WayPointCollections)) out.push_back(std::move(e));
    return out;
}

bool FileTrackStore::isDefaultWayPointCollection(const TrackEntrySharedPtr& entry) const {
    return entry && entry->type() == entryTypeCode(EntryType::WayPointCollection) && lastPathComponentOrSelf(entry->path()) == QLatin1String(kDefaultCollectionKey);
}

QString FileTrackStore::uniqueDirName(const QString& name, int entryType) const {
    const std::optional<EntryType> type = entryTypeFromCode(entryType);
    const QString parent = type ? kindFolder(storageKindOf(*type)) : QString();
    auto taken = [&](const QString& key) { return QFileInfo::exists(child(parent, key)); };
    if (!name.isEmpty()) {
        const QString key = makeSafeFileName(name, 32) + QStringLiteral(".tdir");
        if (!taken(key)) return key;
    }
    // A folder made in the same millisecond takes the next free one.
    int64_t ms = QDateTime::currentMSecsSinceEpoch();
    QString key = QString::number(ms) + QStringLiteral(".tdir");
    while (taken(key)) key = QString::number(++ms) + QStringLiteral(".tdir");
    return key;
}

TrackEntrySharedPtr FileTrackStore::createEntryOfType(const QString& name, int entryType) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return createEntry(entryFolder(entryType, uniqueDirName(name, entryType)), name, entryType, false);
}

TrackEntrySharedPtr FileTrackStore::createEntry(const QString& folder, const QString& name, int entryType,
                                                bool replace) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Only a direct child of the type's folder may become an entry.
    const QString checked = entryFolder(entryType, lastPathComponentOrSelf(folder));
    if (checked.isEmpty() || QDir::cleanPath(checked) != QDir::cleanPath(QDir::toNativeSeparators(folder)))
        throw QovException(QStringLiteral("Error creating directory to save recorded track."));
    // An unnamed recording is named for when it began, in English whatever
    // the computer's language.
    const QString shown = name.isEmpty() ? textDateTime(QDateTime::currentDateTime()) : name;
    auto entry = std::make_shared<FileTrackEntry>(checked, shown, entryType);
    if (replace) deleteEntry(entry);
    if (!makePath(checked)) throw folderError(checked, QStringLiteral("Error creating directory to save recorded track."));
    return entry;
}

TrackEntrySharedPtr FileTrackStore::createTrackEntry(const QString& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto entry = createEntryOfType(name, entryTypeCode(EntryType::Track));
    try {
        record(StorageKind::Tracks, lastPathComponentOrSelf(entry->path()), entry->name());
    } catch (...) {
        removeUnlistedFolder(entry);
        throw;
    }
    return entry;
}

TrackEntrySharedPtr FileTrackStore::findTrackEntry(const QString& dirKey) const {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const QString* name = list(StorageKind::Tracks).name(dirKey);
    const QString folder = name ? entryFolder(entryTypeCode(EntryType::Track), dirKey) : QString();
    return folder.isEmpty() ? nullptr : std::make_shared<FileTrackEntry>(folder, *name, entryTypeCode(EntryType::Track));
}

TrackEntrySharedPtr FileTrackStore::createWayPointCollectionEntry(const QString& name) {
    return createEntryOfType(name, entryTypeCode(EntryType::WayPointCollection));
}

void FileTrackStore::saveWayPointCollection(const TrackEntrySharedPtr& entry, const PoiCollectionSharedPtr& w) {
    entry->saveAlongRoute(w);
    if (!isDefaultWayPointCollection(entry))
        record(StorageKind::WayPointCollections, lastPathComponentOrSelf(entry->path()), entry->name());
}

void FileTrackStore::deleteEntry(const TrackEntrySharedPtr& entry) {
    if (!entry) return;
    // The recording keeps writing into its folder: never pull it away.
    if (entry->isBeingRecorded()) throw QovException(QStringLiteral("A track that is being recorded cannot be deleted."));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const QString folder = QDir::cleanPath(entry->path());
    const QString cannot = QStringLiteral("\"") + entry->name() + QStringLiteral("\" could not be deleted: ");
    const std::optional<EntryType> type = entryTypeFromCode(entry->type());
    // The folder steps aside in one move first: a folder that cannot be
    // moved is left whole and listed, never half deleted.
    QString aside = folder + QStringLiteral(".deleting");
    // What an earlier delete left there is removed at the next start.
    if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
        aside = folder + QLatin1Char('.') + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                QStringLiteral(".deleting");
    const bool present = QFileInfo::exists(folder) || QFileInfo(folder).isSymLink();
    if (present) {
        if (!renamePath(folder, aside))
            throw QovException(cannot + QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(" (") +
                               QDir::toNativeSeparators(folder) + QStringLiteral(")."));
    }
    if (type) {
        try {
            list(storageKindOf(*type)).remove(lastPathComponentOrSelf(folder));
        } catch (const QovException& e) {
            // Still listed: its files go back where the list finds them.
            if (present) renamePath(aside, folder);
            throw QovException(cannot + QStringLiteral("the list could not be updated: ") + e.message());
        }
    }
    if (!present) return;
    try {
        deleteFolder(aside);
    } catch (const QovException& e) {
        // The entry is gone from the list; what is left of its files goes at
        // the next start.
        warningFormatted("The files of the deleted \"%s\" stay in %s until the next start: %s",
                         entry->name().toUtf8().constData(), QDir::toNativeSeparators(aside).toUtf8().constData(),
                         e.message().toUtf8().constData());
    }
}

TrackEntrySharedPtr FileTrackStore::createRouteEntry(const QString& name) {
    return createEntryOfType(name, entryTypeCode(EntryType::Route));
}

void FileTrackStore::appendRouteSegment(const TrackEntrySharedPtr& entry, const Track& track) {
    FileTrackEntry(entry->path(), entry->name(), entry->type()).appendSegment(track);
}

void FileTrackStore::appendTrackSegment(const TrackEntrySharedPtr& entry, const Track& track, bool complete) {
    FileTrackEntry(entry->path(), entry->name(), entry->type()).appendSegment(track, complete);
}

QString FileTrackStore::writeTrackSegment(const TrackEntrySharedPtr& entry, const Track& track, const QString& file,
                                          bool open, bool complete) {
    FileTrackEntry files(entry->path(), entry->name(), entry->type());
    return open ? files.writeSegment(track, file) : files.writeSegment(track, file, complete);
}

int FileTrackStore::writeRouteFiles(const TrackEntrySharedPtr& entry, const IntVector& indices,
                                    const PoiCollectionSharedPtr& routePoints,
                                    const PoiCollectionSharedPtr& alongRoute, int entryType) const {
    FileTrackEntry files(entry->path(), entry->name(), entry->type());
    files.saveRoutePoints(indices, routePoints);
    files.saveAlongRoute(alongRoute);
    const int kind = storageKind(entryType);
    return kind >= 0 && !isDefaultWayPointCollection(entry) ? kind : -1;
}

void FileTrackStore::requireRoute(const TrackEntrySharedPtr& entry) {
    if (entry->type() != entryTypeCode(EntryType::Route)) throw QovException(QStringLiteral("commitTempRoute called for a non-route."));
}

void FileTrackStore::saveRouteFiles(const TrackEntrySharedPtr& entry, const IntVector& indices,
                                    const PoiCollectionSharedPtr& routePoints,
                                    const PoiCollectionSharedPtr& alongRoute, int entryType) {
    const int kind = writeRouteFiles(entry, indices, routePoints, alongRoute, entryType);
    if (const std::optional<StorageKind> listed = storageKindFromCode(kind))
        record(*listed, lastPathComponentOrSelf(entry->path()), entry->name());
}

void FileTrackStore::commitTempRoute(const TrackEntrySharedPtr& entry, const IntVector& indices,
                                     const PoiCollectionSharedPtr& routePoints,
                                     const PoiCollectionSharedPtr& alongRoute) {
    requireRoute(entry);
    saveRouteFiles(entry, indices, routePoints, alongRoute, entryTypeCode(EntryType::Route));
}

QString FileTrackStore::importPath(const QString& relative) const { return child(base, relative); }

QString FileTrackStore::tempUploadFolder() const { return child(base, QStringLiteral("tmpua")); }

bool FileTrackStore::entryExistsForKey(const QString& key, int entryType, QString* folder) {
    folder->clear();
    if (key.isEmpty()) return false;
    QString dirKey;
    const std::optional<EntryType> type = entryTypeFromCode(entryType);
    if (type == EntryType::WayPointCollection) {
        static const QStringList defaults{"default.wpt.gz", "default.poi.gz", kDefaultCollectionKey,
                                          "__default_waypt__"};
        dirKey = defaults.contains(key) ? QString::fromLatin1(kDefaultCollectionKey) : key;
    } else if (type == EntryType::Track) {
        for (const char* suffix : {".ten", ".tdir"}) {
            bool ok = false;
            const qlonglong value = QString(key).remove(QLatin1String(suffix)).toLongLong(&ok, 10);
            if (ok) {
                dirKey = QString::number(value) + QStringLiteral(".tdir");
                break;
            }
        }
        if (dirKey.isEmpty()) return false;
    } else if (type == EntryType::Route) {
        dirKey = key;
    } else {
        return false;
    }
    // A key that cannot be a folder name of ours is not recognised.
    *folder = entryFolder(entryType, dirKey);
    return !folder->isEmpty();
}

QString FileTrackStore::defaultFolder() { return child(storageRoot(), QStringLiteral("importdb")); }

FileTrackStore& FileTrackStore::instance() {
    static FileTrackStore store(defaultFolder());
    return store;
}

TrackEntrySharedPtr FileTrackStore::defaultWayPointCollection() {
    const QString folder = entryFolder(entryTypeCode(EntryType::WayPointCollection), QLatin1String(kDefaultCollectionKey));
    if (folder.isEmpty() || !makePath(folder))
        throw QovException(QStringLiteral("Error creating directory to save default waypoint."));
    return std::make_shared<FileTrackEntry>(folder, QStringLiteral("Default Way Points"), entryTypeCode(EntryType::WayPointCollection));
}

void FileTrackStore::writeWayPointCollection(const TrackEntrySharedPtr& entry, const PoiCollectionSharedPtr& w) {
    entry->saveAlongRoute(w);
}

TrackEntrySharedPtr FileTrackStore::saveNewRoute(const EditableRoute& route, const QString& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    TrackEntrySharedPtr entry = createRouteEntry(name);
    try {
        FileTrackEntry(entry->path(), entry->name(), entryTypeCode(EntryType::Route)).saveRoute(route);
        record(StorageKind::Routes, lastPathComponentOrSelf(entry->path()), entry->name());
    } catch (...) {
        // A route that did not reach the disk leaves no folder behind.
        removeUnlistedFolder(entry);
        throw;
    }
    return entry;
}

void FileTrackStore::renameEntry(const TrackEntrySharedPtr& entry, const QString& newName) {
    if (isDefaultWayPointCollection(entry))
        throw QovException(QStringLiteral("Default Way Points Collection cannot be renamed."));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const std::optional<EntryType> type = entryTypeFromCode(entry->type());
    if (!type) return;
    const QString key = lastPathComponentOrSelf(entry->path());
    if (list(storageKindOf(*type)).name(key)) record(storageKindOf(*type), key, newName);
}

TrackEntrySharedPtr FileTrackStore::reverseEntry(const TrackEntrySharedPtr& source) {
    // The open segment is not on disk yet: a reversed copy would miss it.
    if (source->isBeingRecorded())
        throw QovException(QStringLiteral("A track that is being recorded cannot be reversed."));
    const FileTrackEntry from(source->path(), source->name(), source->type());
    TrackEntrySharedPtr target = createRouteEntry(QStringLiteral("Reversed - ") + source->name());
    try {
        FileTrackEntry to(target->path(), target->name(), entryTypeCode(EntryType::Route));
        std::vector<TrackStoreEntrySharedPtr> parts = from.segmentEntries();
        std::reverse(parts.begin(), parts.end());
        int64_t start = QDateTime::currentMSecsSinceEpoch();
        int total = 0;
        // A recording's segment files are chunks of one run: reversed, they
        // become one segment, since a route's segments are separate parts.
        if (from.type() == entryTypeCode(EntryType::Track) && parts.size() > 1) {
            auto whole = std::make_shared<Track>();
            int64_t offset = 0;
            for (const auto& part : parts) {
                TrackSharedPtr track = part->loadTrack();
                if (track->points.empty()) continue;
                track->reversePoints();
                for (TrackPoint p : track->points) {
                    p.timeOffset = static_cast<int32_t>(std::min<int64_t>(offset + p.timeOffset, INT32_MAX));
                    whole->points.push_back(p);
                }
                offset += track->points.back().timeOffset;
            }
            if (!whole->points.empty()) {
                whole->startTime = start;
                whole->formatVersion = 1;
                to.appendSegment(*whole, false);
                total = static_cast<int>(whole->points.size());
            }
            parts.clear();
        }
        for (const auto& part : parts) {
            TrackSharedPtr track = part->loadTrack();
            if (track->points.empty()) continue;
            track->reversePoints();
            track->startTime = start;
            // A segment of one point adds no time; the file name moves on anyway.
            const QString file = to.appendSegment(*track, false);
            const int64_t used = stringToLongLong(QFileInfo(file).completeBaseName());
            total += static_cast<int>(track->points.size());
            start = std::max(start, used) + (track->points.back().hasTime() ? track->points.back().timeOffset : 0);
        }
        IntVector indices(10);
        PoiCollectionSharedPtr routePoints;
        if (from.hasRoutePoints()) {
            routePoints = from.loadRoutePoints();
            routePoints->reverse();
            from.loadRouteIndex(indices);
            for (int32_t& i : indices.values) i = total - 1 - i;
            std::reverse(indices.values.begin(), indices.values.end());
        }
        PoiCollectionSharedPtr along = from.loadAlongRoute();
        if (along) along->reverse();
        commitTempRoute(target, indices, routePoints, along);
    } catch (...) {
        removeUnlistedFolder(target);
        throw;
    }
    return target;
}

// ----- TrackImportBatch

TrackImportBatch::TrackImportBatch(FileTrackStore& s, Mode m) : store(s), mode(m) {
#ifdef __GLIBC__
    // Every gzip file written takes and frees about 256 KiB of compressor
    // state. By default glibc hands that memory back to the system after
    // each file and takes it again for the next (page faults and zeroing,
    // about a third of the time of a batch); keeping up to 8 MiB free in
    // the heap lets the next file reuse it.
    static const bool kept = [] {
        navgl::keepFreedMemory(8 << 20, -1);
        return true;
    }();
    (void)kept;
#endif
}

TrackImportBatch::~TrackImportBatch() {
    if (mode == Detached) {
        discard();
        return;
    }
    try {
        commit();
    } catch (...) {
        // The imported entries' folders stay; they are listed again by no one.
        warningLine() << "Imported entries were not added to the lists and are missing from the Route Manager: "
                      << currentExceptionText();
    }
}

void TrackImportBatch::takeOver(TrackImportBatch& other) {
    waiting.insert(waiting.end(), std::make_move_iterator(other.waiting.begin()),
                   std::make_move_iterator(other.waiting.end()));
    other.waiting.clear();
}

void TrackImportBatch::discard() {
    for (const Waiting& w : waiting) {
        try {
            deleteFolder(w.folder);
        } catch (...) {
            warningLine() << "The discarded import " << w.folder.toStdString()
                          << " stays until the next start: " << currentExceptionText();
        }
    }
    waiting.clear();
}

void TrackImportBatch::wait(int kind, const TrackEntrySharedPtr& entry) {
    const QString key = lastPathComponentOrSelf(entry->path());
    for (Waiting& w : waiting) {
        if (w.storageKind == kind && w.dirKey == key) {
            w.name = entry->name();
            return;
        }
    }
    waiting.push_back({kind, key, entry->name(), entry->path()});
}

void TrackImportBatch::commit() {
    if (waiting.empty() || mode == Detached) return;
    // The files first: an index line never reaches the disk before the
    // files it lists.
    std::vector<QString> folders;
    folders.reserve(waiting.size());
    for (const Waiting& w : waiting) folders.push_back(w.folder);
    store.flushToDisk(folders);
    std::vector<Waiting> left;
    left.swap(waiting);
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<std::pair<QString, QString>> lines;
        for (const Waiting& w : left)
            if (w.storageKind == kind) lines.emplace_back(w.dirKey, w.name);
        if (lines.empty()) continue;
        try {
            store.recordAll(kind, lines);
            for (const Waiting& w : left)
                if (w.storageKind == kind) FileTrackStore::clearUnfinishedImport(w.folder);
        } catch (...) {
            // Entries that never reached the index leave no folder behind.
            for (const Waiting& w : left) {
                if (w.storageKind < kind) continue;
                try {
                    deleteFolder(w.folder);
                } catch (...) {
                    warningLine() << "The unlisted import " << w.folder.toStdString()
                                  << " stays until the next start: " << currentExceptionText();
                }
            }
            throw;
        }
    }
}

TrackEntrySharedPtr TrackImportBatch::unfinished(const TrackEntrySharedPtr& entry) {
    // The default collection is never listed: it is no import's to mark.
    if (!entry || store.isDefaultWayPointCollection(entry)) return entry;
    try {
        FileTrackStore::markUnfinishedImport(entry->path());
    } catch (...) {
        try {
            deleteFolder(entry->path());
        } catch (...) {
            warningLine() << "The unstarted import " << entry->path().toStdString()
                          << " stays until the next start: " << currentExceptionText();
        }
        throw;
    }
    return entry;
}

TrackEntrySharedPtr TrackImportBatch::createWayPointCollectionEntry(const QString& name) {
    return unfinished(store.createWayPointCollectionEntry(name));
}

TrackEntrySharedPtr TrackImportBatch::createEntry(const QString& folder, const QString& name, int entryType,
                                                  bool replace) {
    return unfinished(store.createEntry(folder, name, entryType, replace));
}

void TrackImportBatch::saveWayPointCollection(const TrackEntrySharedPtr& entry, const PoiCollectionSharedPtr& w) {
    entry->saveAlongRoute(w);
    if (!store.isDefaultWayPointCollection(entry)) wait(storageKindCode(StorageKind::WayPointCollections), entry);
}

void TrackImportBatch::deleteEntry(const TrackEntrySharedPtr& entry) {
    if (!entry) return;
    const int kind = FileTrackStore::storageKind(entry->type());
    const QString key = lastPathComponentOrSelf(entry->path());
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [&](const Waiting& w) { return w.storageKind == kind && w.dirKey == key; }),
                  waiting.end());
    store.deleteEntry(entry);
}

TrackEntrySharedPtr TrackImportBatch::createRouteEntry(const QString& name) {
    return unfinished(store.createRouteEntry(name));
}

void TrackImportBatch::appendRouteSegment(const TrackEntrySharedPtr& entry, const Track& track) {
    // The batch's own entry (only its thread writes it until the batch ends)
    // reads its folder once for the names of all its segments.
    if (auto* files = dynamic_cast<FileTrackEntry*>(entry.get())) files->appendSegmentUnflushed(track);
    else FileTrackEntry(entry->path(), entry->name(), entry->type()).appendSegmentUnflushed(track);
}

void TrackImportBatch::saveRouteFiles(const TrackEntrySharedPtr& entry, const IntVector& indices,
                                      const PoiCollectionSharedPtr& routePoints,
                                      const PoiCollectionSharedPtr& alongRoute, int entryType) {
    const int kind = store.writeRouteFiles(entry, indices, routePoints, alongRoute, entryType);
    if (kind >= 0) wait(kind, entry);
}

void TrackImportBatch::commitTempRoute(const TrackEntrySharedPtr& entry, const IntVector& indices,
                                       const PoiCollectionSharedPtr& routePoints,
                                       const PoiCollectionSharedPtr& alongRoute) {
    FileTrackStore::requireRoute(entry);
    saveRouteFiles(entry, indices, routePoints, alongRoute, entryTypeCode(EntryType::Route));
}

} // namespace qov
