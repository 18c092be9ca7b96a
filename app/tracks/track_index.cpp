#include "app/tracks/track_index.hpp"

#include "app/core/app_log.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qov {

namespace {

constexpr const char* kJournalMagic = "qov-index-journal 1";

// FNV-1a, 64 bits: enough to tell a record cut short or overwritten.
uint64_t hashBytes(const char* data, size_t size) {
    uint64_t h = 14695981039346656037ULL;
    for (size_t i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

QByteArray hex16(uint64_t value) { return QByteArray::number(static_cast<qulonglong>(value), 16).rightJustified(16, '0'); }

QByteArray headerLine(int64_t indexSize, uint64_t indexHash) {
    return QByteArray(kJournalMagic) + ' ' + QByteArray::number(static_cast<qlonglong>(indexSize)) + ' ' +
           hex16(indexHash) + '\n';
}

// The file whole, up to `cap`: false when it cannot be opened (none) or
// holds more (a link to a device that never ends, a file far larger than
// the index ever writes), with `tooLarge` saying which.
bool readCapped(const QString& path, int64_t cap, QByteArray& bytes, bool* tooLarge) {
    const navgl::util::WholeFileRead read = navgl::util::readWholeFileWithin(path, cap, bytes);
    *tooLarge = read == navgl::util::WholeFileRead::TooLarge;
    // A read that failed part way is taken as an empty file, as before.
    return read == navgl::util::WholeFileRead::Read || read == navgl::util::WholeFileRead::Failed;
}

// UTF-8 bytes of an entry in the index file: its two lines.
int64_t entryTextBytes(const QString& key, const QString& name) {
    return int64_t(key.toUtf8().size()) + int64_t(name.toUtf8().size()) + 2;
}

QString mib(int64_t bytes) { return QString::number(bytes >> 20) + QStringLiteral(" MiB"); }

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

} // namespace

TrackIndex::TrackIndex(QString indexPath, int minCompactRecords)
    : index(std::move(indexPath)), journal(index + QStringLiteral(".jnl")), minCompact(std::max(1, minCompactRecords)) {
    load();
}

TrackIndex::~TrackIndex() {
    try {
        if (records > 0) compact();
    } catch (...) {
        // The journal is read at the next start.
    }
    closeJournal();
}

const QString* TrackIndex::name(const QString& dirKey) const {
    const auto it = byKey.constFind(dirKey);
    return it == byKey.constEnd() ? nullptr : &(*it)->second;
}

TrackIndex::FileState TrackIndex::stateOf(const QString& path) {
    FileState state;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return state;
    state.exists = true;
    state.device = static_cast<uint64_t>(st.st_dev);
    state.inode = static_cast<uint64_t>(st.st_ino);
    state.size = static_cast<int64_t>(st.st_size);
    state.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return state;
}

void TrackIndex::clear() {
    pairs.clear();
    byKey.clear();
    records = 0;
    journalBytes = 0;
    textBytes = 0;
}

void TrackIndex::apply(char op, const QString& dirKey, const QString& text) {
    const auto it = byKey.find(dirKey);
    if (op == '-') {
        if (it == byKey.end()) return;
        textBytes -= entryTextBytes((*it)->first, (*it)->second);
        pairs.erase(*it);
        byKey.erase(it);
    } else if (it != byKey.end()) {
        textBytes += entryTextBytes(dirKey, text) - entryTextBytes(dirKey, (*it)->second);
        (*it)->second = text;
    } else {
        textBytes += entryTextBytes(dirKey, text);
        pairs.emplace_back(dirKey, text);
        byKey.insert(dirKey, std::prev(pairs.end()));
    }
}

QString TrackIndex::keepAside(const QString& path, const QString& why) {
    const QString aside = keepDamagedFileAside(path);
    const QString text = QDir::toNativeSeparators(path) + QStringLiteral(" could not be read (") + why +
                         QStringLiteral(")") +
                         (aside.isEmpty() ? QStringLiteral(" and could not be kept aside")
                                          : QStringLiteral("; it is kept as ") + QDir::toNativeSeparators(aside)) +
                         QLatin1Char('.');
    warningFormatted("%s", text.toUtf8().constData());
    return text;
}

void TrackIndex::load() {
    closeJournal();
    clear();
    damage.clear();
    bool tooLarge = false;
    QByteArray bytes;
    const bool exists = readCapped(index, kMaxFileBytes, bytes, &tooLarge);
    QByteArray text;
    QString why = tooLarge ? navgl::util::wholeFileReadProblem(navgl::util::WholeFileRead::TooLarge, kMaxFileBytes)
                           : QString();
    const GzipBytesRead unpacked = exists ? gunzipBytesWithin(bytes, kMaxTextBytes, text) : GzipBytesRead::Whole;
    if (unpacked == GzipBytesRead::TooLarge) why = QStringLiteral("its lines come to more than ") + mib(kMaxTextBytes);
    if (!why.isEmpty()) {
        // Never written over nor deleted: the index and the journal that
        // extends it go aside together, for the user; the list starts
        // empty and says nothing of the folders there are.
        damage = keepAside(index, why);
        if (QFileInfo::exists(journal) || QFileInfo(journal).isSymLink()) {
            const QString aside = keepDamagedFileAside(journal);
            damage += aside.isEmpty() ? QStringLiteral(" Its journal could not be kept aside.")
                                      : QStringLiteral(" Its journal is kept as ") +
                                            QDir::toNativeSeparators(aside) + QLatin1Char('.');
        }
        indexSize = 0;
        indexHash = hashBytes(nullptr, 0);
        indexState = stateOf(index);
        journalState = stateOf(journal);
        whole = false;
        return;
    }
    indexSize = bytes.size();
    indexHash = hashBytes(bytes.constData(), size_t(bytes.size()));
    indexState = stateOf(index);
    whole = false;
    if (exists) {
        ByteArrayInputStream in(text);
        LineReader reader(&in);
        QString header;
        if (reader.readLine(header)) {
            // Columns after the first two are skipped.
            const int n = std::max(2, static_cast<int>(header.split(QLatin1Char(','), Qt::KeepEmptyParts).size()));
            for (;;) {
                QString key;
                QString name;
                if (!reader.readLine(key) || !reader.readLine(name)) break;
                for (int i = 2; i < n; ++i) {
                    QString ignored;
                    reader.readLine(ignored);
                }
                // A last line without its line feed keeps a carriage return
                // that the saved file could not keep.
                apply('+', oneLine(key), oneLine(name));
            }
        }
        // A damaged index keeps the entries read before the damage.
        whole = unpacked == GzipBytesRead::Whole;
    }

    bool journalTooLarge = false;
    QByteArray log;
    const bool journalExists = readCapped(journal, kMaxJournalBytes, log, &journalTooLarge);
    const QByteArray header = headerLine(indexSize, indexHash);
    if (journalTooLarge) {
        // Not ours to replay nor to write over: kept aside, and the list
        // may miss the entries it added.
        damage = keepAside(journal, navgl::util::wholeFileReadProblem(navgl::util::WholeFileRead::TooLarge,
                                                                      kMaxJournalBytes));
        whole = false;
    } else if (journalExists && !log.startsWith(header)) {
        // Written for an index file that has since been replaced by one
        // that holds its records, or not ours: nothing in it to replay.
        ::unlink(QFile::encodeName(journal).constData());
    } else if (journalExists) {
        int64_t good = header.size();
        for (;;) {
            const int end = log.indexOf('\n', int(good));
            if (end < 0) break;
            const QByteArray line = log.mid(int(good), end - int(good));
            // "<hash> <op><key>\t<name>"
            if (line.size() < 19 || line[16] != ' ') break;
            const QByteArray body = line.mid(17);
            if (hex16(hashBytes(body.constData(), size_t(body.size()))) != line.left(16)) break;
            const int tab = body.indexOf('\t');
            const char op = body[0];
            if (tab < 1 || (op != '+' && op != '-')) break;
            // A record written by another program may end its texts in a
            // carriage return, which the index file could not keep.
            apply(op, oneLine(QString::fromUtf8(body.mid(1, tab - 1))), oneLine(QString::fromUtf8(body.mid(tab + 1))));
            ++records;
            good = end + 1;
        }
        // A whole line that fails its check is damage, not a crash's cut:
        // entries after it may be missing from the list.
        const bool damagedRecord = log.indexOf('\n', int(good)) >= 0;
        if (damagedRecord) whole = false;
        // A record cut short by a crash would swallow the next one.
        if (good < log.size()) {
            if (::truncate(QFile::encodeName(journal).constData(), good) != 0) good = log.size();
        }
        journalBytes = good;
        // No index file yet, but a journal begun on none: the list is whole.
        if (!exists && !damagedRecord) whole = true;
    }
    journalState = stateOf(journal);
}

void TrackIndex::reloadWhenChanged() {
    if (stateOf(index) == indexState && stateOf(journal) == journalState) return;
    load();
}

QString TrackIndex::oneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

void TrackIndex::put(const QString& key, const QString& given) {
    const QString dirKey = oneLine(key);
    const QString text = oneLine(given);
    reloadWhenChanged();
    const QString* now = name(dirKey);
    if (now && *now == text) return;
    append({{'+', dirKey, text}});
    apply('+', dirKey, text);
    compactWhenDue();
}

void TrackIndex::putAll(const std::vector<Pair>& changes) {
    reloadWhenChanged();
    std::vector<Record> records;
    records.reserve(changes.size());
    QHash<QString, QString> pending;
    for (const auto& given : changes) {
        const Pair change(oneLine(given.first), oneLine(given.second));
        const auto seen = pending.constFind(change.first);
        const QString* now = seen != pending.constEnd() ? &*seen : name(change.first);
        if (now && *now == change.second) continue;
        pending.insert(change.first, change.second);
        records.push_back({'+', change.first, change.second});
    }
    if (records.empty()) return;
    append(records);
    for (const Record& r : records) apply(r.op, r.dirKey, r.name);
    compactWhenDue();
}

void TrackIndex::compactWhenDue() {
    // Also by size, so that the journal stays well under what is read of it.
    if (records < std::max<int64_t>(minCompact, int64_t(pairs.size())) && journalBytes < kMaxJournalBytes / 4) return;
    try {
        compact();
    } catch (...) {
        // The changes themselves are safe in the journal.
    }
}

void TrackIndex::remove(const QString& dirKey) {
    reloadWhenChanged();
    if (!name(dirKey)) return;
    append({{'-', dirKey, QString()}});
    apply('-', dirKey, QString());
}

void TrackIndex::writeFailed(int error, const QString& path) const {
    const QString words = fileWriteProblem(error);
    if (words.isEmpty()) throw QovException(QStringLiteral("Error writing file ") + path);
    throw QovException(words + QStringLiteral(": ") + path + QStringLiteral(" could not be saved."));
}

void TrackIndex::openJournal() {
    if (journalFd >= 0) return;
    const QByteArray path = QFile::encodeName(journal);
    if (journalBytes == 0) {
        // A new journal appears whole, header and all, or not at all.
        const QByteArray header = headerLine(indexSize, indexHash);
        const QByteArray temp = path + ".tmp";
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) writeFailed(errno, journal);
        const bool written = ::write(fd, header.constData(), size_t(header.size())) == header.size() && ::fsync(fd) == 0;
        const int error = errno;
        ::close(fd);
        if (!written || ::rename(temp.constData(), path.constData()) != 0) {
            const int cause = written ? errno : error;
            ::unlink(temp.constData());
            writeFailed(cause, journal);
        }
        syncPathToDisk(folderOf(journal));
        journalBytes = header.size();
        records = 0;
    }
    journalFd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (journalFd < 0) writeFailed(errno, journal);
    journalState = stateOf(journal);
}

void TrackIndex::closeJournal() {
    if (journalFd >= 0) ::close(journalFd);
    journalFd = -1;
}

void TrackIndex::append(const std::vector<Record>& changes) {
    // The list never grows past what a later start reads of it.
    int64_t after = textBytes;
    QHash<QString, int64_t> renamed;
    for (const Record& r : changes) {
        const QString* now = name(r.dirKey);
        const auto seen = renamed.constFind(r.dirKey);
        const int64_t before =
            seen != renamed.constEnd() ? *seen : now ? entryTextBytes(r.dirKey, *now) : 0;
        const int64_t bytes = r.op == '-' ? 0 : entryTextBytes(r.dirKey, r.name);
        after += bytes - before;
        renamed.insert(r.dirKey, bytes);
    }
    if (after > kMaxTextBytes - kHeaderBytes && after > textBytes)
        throw QovException(QStringLiteral("The list is full (") + mib(kMaxTextBytes) + QStringLiteral("): ") +
                           QDir::toNativeSeparators(index) + QStringLiteral(" could not be saved."));
    openJournal();
    QByteArray lines;
    for (const Record& r : changes) {
        const QByteArray body = r.op + r.dirKey.toUtf8() + '\t' + r.name.toUtf8();
        lines += hex16(hashBytes(body.constData(), size_t(body.size()))) + ' ' + body + '\n';
    }
    const char* data = lines.constData();
    size_t left = size_t(lines.size());
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::write(journalFd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        left -= size_t(n);
    }
    if (error == 0 && ::fdatasync(journalFd) != 0) error = errno;
    if (error != 0) {
        // The journal ends at its last whole record again.
        if (::ftruncate(journalFd, journalBytes) != 0) closeJournal();
        journalState = stateOf(journal);
        writeFailed(error, journal);
    }
    journalBytes += lines.size();
    records += int(changes.size());
    journalState = stateOf(journal);
}

void TrackIndex::compact() {
    reloadWhenChanged();
    {
        FileOutputStream out(index, true);
        out.open("w");
        writeLine(out, QStringLiteral("dir,name"));
        for (const auto& pair : pairs) {
            writeLine(out, pair.first);
            writeLine(out, pair.second);
        }
        out.close();
    }
    syncPathToDisk(index);
    bool tooLarge = false;
    QByteArray bytes;
    readCapped(index, kMaxFileBytes, bytes, &tooLarge);
    indexSize = bytes.size();
    indexHash = hashBytes(bytes.constData(), size_t(bytes.size()));
    indexState = stateOf(index);
    // The journal no longer names this index file: from here on it is
    // skipped even where the unlink below never happens.
    closeJournal();
    ::unlink(QFile::encodeName(journal).constData());
    syncPathToDisk(folderOf(index));
    journalState = stateOf(journal);
    journalBytes = 0;
    records = 0;
}

} // namespace qov
