#pragma once

// The list of one kind of store entry (dir key and display name, in the
// order added), kept in a gzip index file ("dir,name" header, then two
// lines per entry) and a journal beside it.
//
// A change is one record appended to the journal and flushed to the disk,
// so it costs the same whatever the number of entries. Now and then (once
// the journal holds as many records as the list has entries, and when the
// index is closed) the whole list is written into the index file and the
// journal removed; the index file alone is then the list, as it always was.
//
// The journal's first line names the index file it extends by its size and
// a hash of its bytes; each record carries a hash of itself. A journal whose
// index file has since been replaced is stale and skipped; a record cut
// short or damaged ends the journal there, and is cut off before the next
// record is appended. Writing the index and removing the journal are each
// one rename or unlink, so a process killed at any point leaves either the
// old index with its journal or the new index complete.

#include "engine/base/export.hpp"

#include <QHash>
#include <QString>

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

namespace qov {

class QOV_EXPORT TrackIndex {
public:
    using Pair = std::pair<QString, QString>;

    // Each file is read whole up to a cap, and never past it: the index
    // file and its lines once unpacked 32 MiB, the journal 32 MiB. That is
    // some 700,000 entries of the usual form (a 13-digit folder key, a name
    // of 25 letters), 150,000 with names of 200 letters; the program's
    // largest stores hold some 10,000. A file past its cap is damage (a link
    // to a device that never ends, a disk fault): it is kept aside
    // ("<file>.damaged-<time>"; the index with its journal), never written
    // over nor deleted, damage() says so, and the list goes on without it.
    // The list itself is refused growth past the cap (put throws "The list
    // is full"), and the journal is folded in before it reaches a quarter
    // of its cap, so that no file the index writes is ever refused.
    static constexpr int64_t kMaxFileBytes = int64_t(32) << 20;
    static constexpr int64_t kMaxTextBytes = int64_t(32) << 20;
    static constexpr int64_t kMaxJournalBytes = int64_t(32) << 20;

    // Reads the index file and its journal ("<index>.jnl"). The journal is
    // folded in once it holds minCompactRecords records and at least as
    // many as the list has entries.
    explicit TrackIndex(QString indexPath, int minCompactRecords = 1024);
    // Folds the journal into the index file; errors are swallowed (the
    // journal stays and is read at the next start).
    ~TrackIndex();
    TrackIndex(const TrackIndex&) = delete;
    TrackIndex& operator=(const TrackIndex&) = delete;

    // The entries in the order added.
    const std::list<Pair>& entries() const { return pairs; }
    size_t size() const { return pairs.size(); }
    // Null when no entry has the key.
    const QString* name(const QString& dirKey) const;

    // The text as the list holds it: on one line, a line feed or carriage
    // return made a space (the index file has one line for each text, and
    // reads a carriage return before a line's end as part of that end).
    static QString oneLine(QString text);

    // Adds the entry at the end, or renames it in place; key and name are
    // taken as oneLine gives them. On a failed write the list stays as it
    // was and a QovException says why ("The disk is full: <path> could not
    // be saved." where the cause is known).
    void put(const QString& dirKey, const QString& name);
    // Adds or renames several entries with one journal write and one flush:
    // after a crash, a whole record each or none. Throws as put, with the
    // list as it was.
    void putAll(const std::vector<Pair>& changes);
    // Removes the entry; nothing for a key not listed. Throws as put.
    void remove(const QString& dirKey);
    // Writes the whole list into the index file and removes the journal.
    void compact();

    QString journalPath() const { return journal; }
    // Records in the journal now.
    int journalRecords() const { return records; }
    // True when the index file was read to its end at the last load, or
    // there is none yet and the journal was begun on none: the list then
    // names every entry there is. False with neither file (nothing says
    // whether entries were ever listed).
    bool readWhole() const { return whole; }
    // What the last load found past its cap and kept aside ("<file> could
    // not be read (the file is larger than 32 MiB); it is kept as <aside>."),
    // empty when nothing was.
    const QString& loadDamage() const { return damage; }

private:
    struct FileState {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t mtimeNs = 0;
        bool operator==(const FileState& o) const {
            return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
                   mtimeNs == o.mtimeNs;
        }
    };
    static FileState stateOf(const QString& path);

    void load();
    void clear();
    void apply(char op, const QString& dirKey, const QString& name);
    // Another store on the same folder changed the files: read them again.
    void reloadWhenChanged();
    struct Record {
        char op;
        QString dirKey;
        QString name;
    };
    void append(const std::vector<Record>& changes);
    void compactWhenDue();
    void openJournal();
    void closeJournal();
    [[noreturn]] void writeFailed(int error, const QString& path) const;
    // Renames the file aside, logs and gives the words for damage().
    static QString keepAside(const QString& path, const QString& why);
    // The "dir,name" header line.
    static constexpr int64_t kHeaderBytes = 9;

    QString index;
    QString journal;
    std::list<Pair> pairs;
    QHash<QString, std::list<Pair>::iterator> byKey;
    // The index file as read or written last, named in the journal header.
    int64_t indexSize = 0;
    bool whole = false;
    uint64_t indexHash = 0;
    FileState indexState;
    FileState journalState;
    int journalFd = -1;
    // The length of the journal up to its last whole record; 0 while there
    // is no journal for the index file as it is.
    int64_t journalBytes = 0;
    int records = 0;
    int minCompact;
    // The UTF-8 bytes of the entries' lines in the index file.
    int64_t textBytes = 0;
    QString damage;
};

} // namespace qov
