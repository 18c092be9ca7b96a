#pragma once

// The file store of the user's routes, tracks and waypoint collections: one
// folder per item below "importdb" ("routedb", "wayptdb", "trackdb"), and
// three gzip index files ("myroutes.txt", "mywaypts.txt", "mytracks.txt")
// listing each kind's folders with their display names, in the order added.
//
// Folder names come only from safe characters and are checked to lie in
// their kind's folder; names already taken get the next free one, and so do
// segment files with the same start time. A change to a list is one record
// appended to the index's journal (see TrackIndex); the index files are
// rewritten only now and then, and when the store closes. The lists and
// index files are guarded by one mutex.

#include "app/tracks/track_analysis.hpp"
#include "app/tracks/track_index.hpp"
#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <mutex>
#include <utility>
#include <vector>

namespace qov {

class EditableRoute;
using EditableRouteSharedPtr = std::shared_ptr<EditableRoute>;

// An entry with nothing to write as GPX.
class QOV_EXPORT TrackEmptyException : public QovException {
public:
    explicit TrackEmptyException(QString message) : QovException(std::move(message)) {}
};

// One recorded segment file of a track or route folder.
class QOV_EXPORT TrackStoreEntry {
public:
    virtual ~TrackStoreEntry();
    // The points of the segment. A segment that is damaged (its compressed
    // data ends early or fails its check, a record is no position) gives the
    // points read before the damage, and `damage` (when given) says why;
    // it is left empty for a whole segment.
    virtual TrackSharedPtr loadTrack(QString* damage = nullptr) const = 0;
    virtual QString path() const = 0;
    virtual bool isEmpty() const = 0;
    virtual void deleteFile() = 0;
};

using TrackStoreEntrySharedPtr = std::shared_ptr<TrackStoreEntry>;

class QOV_EXPORT FileTrackStoreEntry final : public TrackStoreEntry {
public:
    explicit FileTrackStoreEntry(QString path) : file(std::move(path)) {}
    // QovException when the file cannot be opened; a header that cannot be
    // read or holds no start time gives no points and says so. A damaged segment is
    // remembered for the process (see FileTrackEntry::damage) and logged once;
    // it is never rewritten here.
    TrackSharedPtr loadTrack(QString* damage = nullptr) const override;
    QString path() const override { return file; }
    bool isEmpty() const override { return file.isEmpty(); }
    void deleteFile() override;

private:
    QString file;
};

class QOV_EXPORT FileTrackEntry final : public TrackEntry {
public:
    FileTrackEntry(QString path, QString name, int type) : folder(std::move(path)), text(std::move(name)), kind(type) {}
    QString name() const override { return text; }
    void setName(const QString& name) override { text = name; }
    QString path() const override { return folder; }
    int type() const override { return kind; }
    QString dirName() const;
    void saveAlongRoute(const PoiCollectionSharedPtr& waypoints) override;
    // Writes the track as a new segment file named after its start time in
    // milliseconds; a later free millisecond when that name is taken.
    // Returns the file's path.
    QString appendSegment(const Track& track);
    // The same without flushing the file to the disk: for an import batch,
    // which flushes everything it wrote at once before listing it.
    QString appendSegmentUnflushed(const Track& track);
    // Writes the track into the segment file given, replacing it; a new
    // file as appendSegment picks when none is given. Returns the file.
    QString writeSegment(const Track& track, const QString& file);
    // The same, then folds the track into the running analysis ("trk.run"),
    // which becomes the complete one ("trk.comp") with `complete`. A failing
    // analysis never fails the segment.
    QString appendSegment(const Track& track, bool complete);
    // The same into the segment file given (a new one when none is).
    QString writeSegment(const Track& track, const QString& file, bool complete);
    // With `from`, the track goes on from that point (TrackJoin).
    void updateAnalysis(const Track& track, bool complete, const std::optional<TrackJoin>& from = std::nullopt);
    // Where a segment of a recording goes on from: the last point of the
    // last segment file with points before `file` (a recording's files are
    // chunks of one run). None for the first segment, and for routes and
    // waypoint collections, whose segments are parts of their own.
    std::optional<TrackJoin> joinBefore(const QString& file) const;
    // "trk.run" when it exists, else a fresh record.
    TrackAnalysisEntrySharedPtr runningAnalysis() const;
    TrackAnalysisEntrySharedPtr completeAnalysis() const;
    bool hasCompleteAnalysis() const;
    void deleteAnalysis();
    // The segment files, oldest first.
    std::vector<QString> segments() const;
    // The same files as store entries, oldest first.
    std::vector<TrackStoreEntrySharedPtr> segmentEntries() const;
    // Why the entry is damaged: the first segment file that cannot be read
    // whole ("<file>: <why>"), empty when every segment is whole. Each file
    // is read once per process while its size and time stay the same.
    QString damage() const;
    void saveRoutePoints(const IntVector& indices, const PoiCollectionSharedPtr& routePoints);
    void deleteFiles();

    // The cache file of the simplified track: the dir key with "." made "_",
    // then ".eun" (undirected edges) or ".deun" (directed).
    QString simplifiedCachePath(bool undirected) const;
    // The thinned track of all segments with the route points and along-route
    // waypoints attached; read from the cache unless rebuild, built and
    // cached otherwise (a cache that cannot be read is rebuilt).
    SimplifiedTrackSharedPtr simplifiedTrack(bool undirected, bool rebuild);

    // Replaces the folder's files by the route's: they are written into a
    // sibling folder that then takes the folder's place, so a crash leaves
    // either the old or the new route whole.
    void saveRoute(const EditableRoute& route);
    // After a crash during saveRoute: the old folder back where the new one
    // never arrived, and the sibling folders removed.
    static void recoverInterruptedSave(const QString& folder);
    EditableRouteSharedPtr loadRoute() const;
    // The points each segment file gave, in order (EditableRoute::load).
    std::vector<int> loadRouteInto(EditableRoute& route) const;
    bool hasRoutePoints() const;
    // Null when the file does not exist.
    PoiCollectionSharedPtr loadRoutePoints() const;
    void loadRouteIndex(IntVector& indices) const;
    bool hasAlongRoute() const;
    // Null when the file does not exist.
    PoiCollectionSharedPtr loadAlongRoute() const;

    // The entry as one GPX document. TrackEmptyException "Empty track" (after
    // a complete document) when no segment holds a point; for a collection
    // "WayptCollectionEntry has no points" with nothing written.
    void writeGpx(OutputStream& stream) const;

    // "exp.done" marks an exported entry; errors are swallowed.
    bool isExported() const;
    void setExported(bool exported);

private:
    QString folder;
    QString text;
    int kind;
    // The highest number of a segment file in the folder, once it has been
    // read (a folder without one: nullopt inside): new segments are named
    // after it.
    std::optional<std::optional<int64_t>> highestSegment;
};

class QOV_EXPORT FileTrackStore final : public TrackStore {
public:
    static constexpr const char* kDefaultCollectionKey = "__qov_key_def__";

    // base: the "importdb" folder; its kind folders are created and its
    // index files read.
    explicit FileTrackStore(QString base);
    ~FileTrackStore() override;

    // Writes each changed index file whole and drops its journal, as the store does
    // by itself now and then and when it closes.
    void compactIndexes();

    // Adds or renames several index lines of one kind in one journal write
    // (see TrackIndex::putAll); on a failed write the list is left as it
    // was and the error thrown.
    void recordAll(int storageKind, const std::vector<std::pair<QString, QString>>& entries);
    // The route point, route waypoint and along-route files of an entry;
    // returns the storage kind whose index lists it, -1 for none.
    int writeRouteFiles(const TrackEntrySharedPtr& entry, const IntVector& indices,
                        const PoiCollectionSharedPtr& routePoints, const PoiCollectionSharedPtr& alongRoute,
                        int entryType) const;
    // Clears what an interrupted import left: the unlisted folders marked
    // as unfinished imports, and, when the kind's index was read whole,
    // unlisted folders that are empty. An unlisted folder holding files
    // without the mark is kept (an index lost or kept aside, an older
    // program's store); a listed one that still has the mark loses it.
    void removeUnlistedFolders();
    // The file that marks an entry folder as an import's unfinished work
    // ("imp.part", empty): written as the import makes the folder, before
    // any of the entry's files, and removed once the index lists the entry.
    // Older programs take the folder's other files only and never look at it.
    static constexpr const char* kUnfinishedImportMark = "imp.part";
    // QovException (in words for a full or read-only disk) when the mark
    // cannot be written.
    static void markUnfinishedImport(const QString& folder);
    // Errors are ignored.
    static void clearUnfinishedImport(const QString& folder);
    static bool isUnfinishedImport(const QString& folder);
    // QovException for an entry that is no route (commitTempRoute).
    static void requireRoute(const TrackEntrySharedPtr& entry);
    // Flushes the files of the given entry folders, the folders and the
    // folders that hold them to the disk (and nothing else). Best effort, as
    // the flushes of single changes.
    void flushToDisk(const std::vector<QString>& folders) const;

    // What the stores opened in this process found damaged in their index
    // files and kept aside (see TrackIndex: a file past its cap), one line
    // each, in words for the user; said once: the text is emptied.
    static QString takeLoadProblems();

    // The process-wide store on "importdb" below the storage root, made on
    // first use.
    static FileTrackStore& instance();
    // Its folder under the current storage root.
    static QString defaultFolder();

    std::vector<TrackEntrySharedPtr> routes() const;
    std::vector<TrackEntrySharedPtr> tracks() const;
    // The default collection first.
    std::vector<TrackEntrySharedPtr> wayPointCollections() const;
    TrackEntrySharedPtr createTrackEntry(const QString& name);
    TrackEntrySharedPtr findTrackEntry(const QString& dirKey) const;
    bool isDefaultWayPointCollection(const TrackEntrySharedPtr& entry) const;
    // Its folder is created when missing.
    TrackEntrySharedPtr defaultWayPointCollection();
    // The waypoints only; no index line.
    void writeWayPointCollection(const TrackEntrySharedPtr& entry, const PoiCollectionSharedPtr& waypoints);
    void deleteWayPointCollection(const TrackEntrySharedPtr& entry) { deleteEntry(entry); }
    // A new route entry holding the route, recorded in the routes index.
    TrackEntrySharedPtr saveNewRoute(const EditableRoute& route, const QString& name);
    // The index name only; the entry object keeps its name.
    void renameEntry(const TrackEntrySharedPtr& entry, const QString& newName);
    // A new route "Reversed - <name>" running the other way; refused for an
    // entry that is being recorded.
    TrackEntrySharedPtr reverseEntry(const TrackEntrySharedPtr& source);
    // The folder of an entry type and dir key; empty for another type or a
    // key that cannot be a folder name.
    QString entryFolder(int entryType, const QString& dirKey) const;

    TrackEntrySharedPtr createWayPointCollectionEntry(const QString& name) override;
    void saveWayPointCollection(const TrackEntrySharedPtr& entry, const PoiCollectionSharedPtr& waypoints) override;
    void deleteEntry(const TrackEntrySharedPtr& entry) override;
    TrackEntrySharedPtr createRouteEntry(const QString& name) override;
    void appendRouteSegment(const TrackEntrySharedPtr& entry, const Track& track) override;
    // A recorded segment: the entry's appendSegment(track, complete).
    void appendTrackSegment(const TrackEntrySharedPtr& entry, const Track& track, bool complete);
    // A recorded segment into its own file (a new one when file is empty):
    // an open segment is only written, a closed one also joins the
    // analysis. Returns the file.
    QString writeTrackSegment(const TrackEntrySharedPtr& entry, const Track& track, const QString& file, bool open,
                              bool complete);
    void saveRouteFiles(const TrackEntrySharedPtr& entry, const IntVector& indices,
                        const PoiCollectionSharedPtr& routePoints, const PoiCollectionSharedPtr& alongRoute,
                        int entryType) override;
    // Refuses (QovException) an entry that is being recorded.
    void deleteTrack(const TrackEntrySharedPtr& entry) override { deleteEntry(entry); }
    void commitTempRoute(const TrackEntrySharedPtr& entry, const IntVector& indices,
                         const PoiCollectionSharedPtr& routePoints,
                         const PoiCollectionSharedPtr& alongRoute) override;
    QString tempUploadFolder() const override;
    // A path below "importdb".
    QString importPath(const QString& relative) const;
    TrackEntrySharedPtr createEntry(const QString& folder, const QString& name, int entryType,
                                    bool replace) override;
    bool entryExistsForKey(const QString& key, int entryType, QString* folder) override;

    // True for a dir key made only of ASCII letters, digits, "_", "-" and
    // "." that is neither "." nor "..".
    static bool isSafeDirKey(const QString& key);
    static int storageKind(int entryType);

private:
    TrackEntrySharedPtr createEntryOfType(const QString& name, int entryType);
    QString uniqueDirName(const QString& name, int entryType) const;
    QString kindFolder(StorageKind kind) const;
    QString indexPath(StorageKind kind) const;
    TrackIndex& list(StorageKind kind) const;
    // Adds or renames the index line; on a failed write the list is left
    // as it was and the error thrown.
    void record(StorageKind kind, const QString& dirKey, const QString& name);
    // The folder of an entry that never reached the index; errors ignored.
    static void removeUnlistedFolder(const TrackEntrySharedPtr& entry);
    std::vector<TrackEntrySharedPtr> entries(StorageKind kind) const;
    static std::mutex& loadProblemsMutex();
    static QStringList& loadProblemsList();

    QString base;
    mutable std::recursive_mutex mutex;
    // By storage kind: routes, collections, tracks.
    std::unique_ptr<TrackIndex> indexes[3];
};

// The store as an import of many files sees it: the routes, tracks and
// collections of every file are written as they are read, but not flushed
// to the disk one by one and not listed in the index at once. commit()
// flushes all the files written since the last commit in one step, then
// lists their entries with one journal write; until then they are not in
// the store's lists. A process killed during a batch therefore leaves each
// entry either whole and listed or not listed at all (its folder may stay
// on the disk, unlisted, marked as unfinished, and removed at the next
// start); a failed commit removes the folders it could not list. Everything
// else goes straight to the store. One thread at a time.
class QOV_EXPORT TrackImportBatch final : public TrackStore {
public:
    // A detached batch never commits: its entries join another batch
    // (takeOver) or are discarded with it.
    enum Mode { Committing, Detached };
    explicit TrackImportBatch(FileTrackStore& store, Mode mode = Committing);
    // Commits what is pending (a detached batch discards it); an error
    // there is swallowed (call commit to see it).
    ~TrackImportBatch() override;
    TrackImportBatch(const TrackImportBatch&) = delete;
    TrackImportBatch& operator=(const TrackImportBatch&) = delete;

    // QovException when the index could not be written; the entries not
    // listed are removed then.
    void commit();
    // The other batch's pending entries become this one's, after its own.
    void takeOver(TrackImportBatch& other);
    // Removes the folders of the pending entries; errors are ignored.
    void discard();
    // Entries written and not yet listed.
    size_t pending() const { return waiting.size(); }
    // Commits once kCommitEvery entries are pending: a long import keeps
    // the flushes few and loses at most that many to a crash.
    static constexpr size_t kCommitEvery = 500;
    void commitWhenDue() {
        if (waiting.size() >= kCommitEvery) commit();
    }

    TrackEntrySharedPtr createWayPointCollectionEntry(const QString& name) override;
    void saveWayPointCollection(const TrackEntrySharedPtr& entry, const PoiCollectionSharedPtr& waypoints) override;
    void deleteEntry(const TrackEntrySharedPtr& entry) override;
    TrackEntrySharedPtr createRouteEntry(const QString& name) override;
    void appendRouteSegment(const TrackEntrySharedPtr& entry, const Track& track) override;
    void saveRouteFiles(const TrackEntrySharedPtr& entry, const IntVector& indices,
                        const PoiCollectionSharedPtr& routePoints, const PoiCollectionSharedPtr& alongRoute,
                        int entryType) override;
    void deleteTrack(const TrackEntrySharedPtr& entry) override { deleteEntry(entry); }
    void commitTempRoute(const TrackEntrySharedPtr& entry, const IntVector& indices,
                         const PoiCollectionSharedPtr& routePoints,
                         const PoiCollectionSharedPtr& alongRoute) override;
    QString tempUploadFolder() const override { return store.tempUploadFolder(); }
    TrackEntrySharedPtr createEntry(const QString& folder, const QString& name, int entryType,
                                    bool replace) override;
    bool entryExistsForKey(const QString& key, int entryType, QString* folder) override {
        return store.entryExistsForKey(key, entryType, folder);
    }

private:
    struct Waiting {
        int storageKind;
        QString dirKey;
        QString name;
        QString folder;
    };
    void wait(int storageKind, const TrackEntrySharedPtr& entry);
    // The new entry's folder marked as an unfinished import (see
    // FileTrackStore::kUnfinishedImportMark); removed again when the mark
    // cannot be written.
    TrackEntrySharedPtr unfinished(const TrackEntrySharedPtr& entry);

    FileTrackStore& store;
    Mode mode;
    std::vector<Waiting> waiting;
};

} // namespace qov
