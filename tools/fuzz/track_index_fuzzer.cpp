// libFuzzer target over the index files of the store of routes, tracks and
// waypoint collections: the gzip index file ("dir,name" header, two lines
// per entry) and the journal beside it, as a damaged disk, another version
// or a user's hand may have left them.
//
// Input: byte 0 says how the sections are taken (bit 0: the index section
// is the index's text, compressed here as the writer compresses it;
// otherwise the file's bytes; bit 1: a journal stands beside it; bit 2: the
// journal section is its records' text, "<op><key>\t<name>" a line, given
// here the header and checks the writer gives them, so that the records are
// replayed; otherwise the journal's bytes), then the index section and the
// journal section, parted by a line "@@".
//
// Besides the sanitizers it checks: every key read is listed once; an entry
// added to what was read is saved when the index closes, and the saved
// files read back as the same list with the new entry, whole and without
// damage.

#include "app/core/qov_exception.hpp"
#include "app/tracks/track_index.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/scratch.hpp"

#include <QByteArray>
#include <QDir>
#include <QSet>

#include <cstdint>
#include <cstdlib>
#include <list>
#include <stdexcept>
#include <string>

namespace {

using qovfuzz::fault;
using qovfuzz::scratch;
using qovfuzz::writeFile;

// The journal's header and record checks (FNV-1a, 64 bits, in hex).
QByteArray hex16(const QByteArray& bytes) {
    uint64_t h = 14695981039346656037ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return QByteArray::number(static_cast<qulonglong>(h), 16).rightJustified(16, '0');
}

QByteArray signedJournal(const QByteArray& index, const QByteArray& records) {
    QByteArray out = "qov-index-journal 1 " + QByteArray::number(index.size()) + ' ' + hex16(index) + '\n';
    for (const QByteArray& record : records.split('\n')) {
        if (!record.isEmpty()) out += hex16(record) + ' ' + record + '\n';
    }
    return out;
}

// The folder of one input, emptied: what a damaged file was kept aside as
// must not stay for the next.
QString freshFolder() {
    QDir folder(scratch().filePath(QStringLiteral("store")));
    folder.removeRecursively();
    if (!QDir().mkpath(folder.path())) fault("no store folder");
    return folder.path();
}

std::string listed(const std::list<qov::TrackIndex::Pair>& entries) {
    QByteArray out;
    for (const auto& entry : entries) {
        out += entry.first.toUtf8().toPercentEncoding() + '=' + entry.second.toUtf8().toPercentEncoding() + ';';
    }
    return out.toStdString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Damaged files are told on standard error.
    const qovfuzz::QuietStderr quiet;
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const int cut = body.indexOf("\n@@\n");
    QByteArray index = cut < 0 ? body : body.left(cut);
    QByteArray journal = cut < 0 ? QByteArray() : body.mid(cut + 4);
    if ((data[0] & 1) != 0) index = qovfuzz::gzipped(index);
    const QString path = QDir(freshFolder()).filePath(QStringLiteral("mytracks.txt"));
    writeFile(path, index);
    if ((data[0] & 4) != 0) journal = signedJournal(index, journal);
    if ((data[0] & 2) != 0) writeFile(path + QStringLiteral(".jnl"), journal);

    const QString key = QStringLiteral("1709640000000");
    const QString name = QStringLiteral("Evening sail, \"Bay\" & back");
    std::list<qov::TrackIndex::Pair> expected;
    {
        qov::TrackIndex read(path, 2);
        QSet<QString> keys;
        for (const auto& entry : read.entries()) {
            if (keys.contains(entry.first)) fault("a key is listed twice:", entry.first.toStdString());
            keys.insert(entry.first);
            if (!read.name(entry.first) || *read.name(entry.first) != entry.second) fault("a listed key has no name");
        }
        expected = read.entries();
        try {
            read.put(key, name);
        } catch (const qov::QovException& e) {
            fault("an entry could not be added:", e.message().toStdString());
        }
        bool renamed = false;
        for (auto& entry : expected) {
            if (entry.first == key) {
                entry.second = name;
                renamed = true;
            }
        }
        if (!renamed) expected.emplace_back(key, name);
        if (read.entries() != expected) fault("an added entry is not listed as added");
    }
    const qov::TrackIndex again(path, 2);
    if (!again.loadDamage().isEmpty()) fault("a saved index is damaged:", again.loadDamage().toStdString());
    if (!again.readWhole()) fault("a saved index does not read whole");
    if (again.entries() != expected) {
        fault("a saved index reads differently:", listed(again.entries()) + " against " + listed(expected));
    }
    return 0;
}
