/*
 * Unpacks a zip archive into a folder and refuses it before the first write when its entry count,
 * names or declared sizes break a rule. Control runs from the count in the end record, through the
 * unzipper's own names and sizes, to a loop that copies one entry at a time into a temporary file
 * and commits it. The steps share one QuaZip object, which holds the current entry, so an entry
 * must be closed before it is opened a second time. A failure in the loop ends the run at once.
 */
#include "app/net/zip_extract.hpp"

#include <QDir>
#include <QFileInfo>
#include "app/core/file_utils.hpp"

#include <QSaveFile>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <climits>

#include <memory>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <cstdio>

namespace qov {

// Uses std::rename because QFile::rename refuses a target that already exists.
bool replaceFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool readZipEntrySizes(QuaZip& zip, std::vector<ZipEntrySize>* sizes) {
    sizes->clear();
    const QList<QuaZipFileInfo64> infos = zip.getFileInfoList64();
    // An empty list alone could also mean an archive without entries; the error code tells the two
    // apart.
    if (zip.getZipError() != 0) return false;
    for (const QuaZipFileInfo64& info : infos) {
        sizes->push_back({info.name, static_cast<qint64>(info.compressedSize), static_cast<qint64>(info.uncompressedSize)});
    }
    return true;
}

qint64 currentZipEntryDeclaredSize(QuaZip& zip) {
    QuaZipFileInfo64 info;
    return zip.getCurrentFileInfo(&info) ? static_cast<qint64>(info.uncompressedSize) : -1;
}

// Opens the entry raw, without the unzipper's inflating and its stop at the declared size, and
// counts the real output. False also covers an unknown size (-1), another packing method and data
// that cannot be read or inflated, so only true proves anything.
bool currentZipEntryPassesDeclaredSize(QuaZip& zip, qint64 declaredBytes) {
    if (declaredBytes < 0) return false;
    QuaZipFile raw(&zip);
    int method = 0, level = 0;
    if (!raw.open(QIODevice::ReadOnly, &method, &level, true)) return false;
    qint64 out = 0;
    bool past = false;
    if (method == 0) {
        // A stored entry is its own content, so its packed size is the real one: 120 packed bytes
        // against 100 declared are past.
        past = raw.size() > declaredBytes;
    } else if (method == Z_DEFLATED) {
        z_stream stream{};
        // Negative window bits select bare deflate data, which is what a zip entry holds; with a
        // positive value zlib would expect its own header and fail.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
        char input[16384];
        char output[65536];
        int status = Z_OK;
        while (!past && status != Z_STREAM_END) {
            const qint64 n = raw.read(input, sizeof input);
            if (n <= 0) break;
            stream.next_in = reinterpret_cast<Bytef*>(input);
            stream.avail_in = uInt(n);
            // One input block can inflate to far more than the output buffer, so inflate runs
            // again over the same buffer until the block is used up. The output is only counted,
            // never kept.
            while (stream.avail_in > 0 && status != Z_STREAM_END) {
                stream.next_out = reinterpret_cast<Bytef*>(output);
                stream.avail_out = sizeof output;
                status = inflate(&stream, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END) break;
                out += qint64(sizeof output - stream.avail_out);
                // Stops at the first buffer over the limit, so a huge entry is not inflated to its
                // end.
                if (out > declaredBytes) {
                    past = true;
                    break;
                }
            }
            if (status != Z_OK && status != Z_STREAM_END) break;
        }
        inflateEnd(&stream);
    }
    raw.close();
    return past;
}

namespace {

// The count of the end record, or -1 when there is none.
qint64 zipDirectoryEntryCount(const QString& zipPath) {
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    // The end record sits in the last 22 bytes plus a comment of at most 64 KiB.
    const qint64 tail = std::min<qint64>(file.size(), 22 + 65535 + 20);
    if (!file.seek(file.size() - tail)) return -1;
    const QByteArray bytes = file.read(tail);
    const int end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // The fixed 22 bytes must all be present before fields are read at offsets into them.
    if (end < 0 || end + 22 > bytes.size()) return -1;
    // Reads a little-endian number from its highest byte down: bytes 34 12 (hex) at width 2 give
    // 0x12, then 0x1234.
    auto little = [&bytes](int at, int width) {
        quint64 v = 0;
        for (int i = width - 1; i >= 0; --i) v = (v << 8) | quint8(bytes[at + i]);
        return v;
    };
    qint64 count = qint64(little(end + 10, 2));
    // A zip64 end record's locator stands just before the end record.
    if (end >= 20 && bytes.mid(end - 20, 4) == QByteArray("PK\x06\x07", 4)) {
        // The locator's 8-byte field at offset 8 is the file position of the zip64 end record. A
        // value too large for qint64 turns negative and is skipped below, as is a record that is
        // short or lacks its signature; the 16-bit count then stands.
        const qint64 at = qint64(little(end - 20 + 8, 8));
        QByteArray record;
        if (at >= 0 && file.seek(at)) record = file.read(56);
        if (record.size() == 56 && record.startsWith(QByteArray("PK\x06\x06", 4))) {
            quint64 v = 0;
            for (int i = 7; i >= 0; --i) v = (v << 8) | quint8(record[32 + i]);
            // Clamped so that a giant count stays a large positive number when it is later
            // narrowed to int.
            count = qint64(std::min<quint64>(v, quint64(INT_MAX)));
        }
    }
    return count;
}

} // namespace

QString zipDeclaredEntryCountProblem(const QString& zipPath, const ZipLimits& limits) {
    return zipEntryCountProblem(int(std::min<qint64>(zipDirectoryEntryCount(zipPath), INT_MAX)), limits);
}

bool zipEntryPath(const QString& name, QString* relative, bool* folderOnly) {
    if (name.isEmpty() || name.contains(QChar(0))) return false;
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return false;
    // Archivers on Windows write "\" between the parts of a name.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    QStringList kept;
    for (const QString& part : parts) {
        // Refused wherever it stands, even where it would stay inside: "a/../b" fails as well.
        if (part == QLatin1String("..")) return false;
        if (!part.isEmpty() && part != QLatin1String(".")) kept << part;
    }
    if (relative) *relative = kept.join(QLatin1Char('/'));
    // A closing separator leaves an empty last part: "a/b/" splits into "a", "b" and "", so the
    // path is "a/b" and it is a folder. "./" keeps nothing, which gives an empty path and also
    // counts as a folder.
    if (folderOnly) *folderOnly = kept.isEmpty() || parts.last().isEmpty() || parts.last() == QLatin1String(".");
    return true;
}

bool isSafeZipEntryName(const QString& name) { return zipEntryPath(name, nullptr, nullptr); }

QString writeFailureText(const QFileDevice& out, const QString& folder, qint64 needed, const ZipLimits& limits) {
    // A negative result means the free space is unknown, so the comparison below is skipped then
    // and only the device's own error can point to a full disk.
    const qint64 free = freeDiskBytes(folder, limits);
    if (out.error() == QFileDevice::ResizeError || (free >= 0 && needed > free) ||
        out.errorString().contains(QLatin1String("space"), Qt::CaseInsensitive)) {
        return QStringLiteral(" (") + diskSpaceText(needed, free) + QLatin1Char(')');
    }
    return out.errorString().isEmpty() ? QString() : QStringLiteral(" (") + out.errorString() + QLatin1Char(')');
}

namespace {

bool insideFolder(const QString& folder, const QString& name) {
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + name);
    // Compared with the slash added, so that a folder "/data/a" does not accept "/data/ab/x".
    return full.startsWith(base + QLatin1Char('/'));
}

} // namespace

namespace {

// Where one entry is written: through QSaveFile (flushed to disk on commit),
// or, when the caller does not need each file on disk before it goes on,
// through "<path>.part" and a rename.
class EntryFile {
public:
    EntryFile(const QString& path, bool sync) : path(path) {
        if (sync) file = std::make_unique<AtomicFile>(path);
        else file = std::make_unique<QFile>(path + QStringLiteral(".part"));
    }
    ~EntryFile() {
        // An early return that neither commits nor cancels still drops the temporary file.
        if (!done) cancel();
    }
    QFileDevice& device() { return *file; }
    void cancel() {
        done = true;
        if (auto* save = dynamic_cast<QSaveFile*>(file.get())) {
            save->cancelWriting();
            return;
        }
        // Closed first, since Windows does not delete a file that is open.
        file->close();
        QFile::remove(file->fileName());
    }
    bool commit() {
        // Set before the work, so the destructor does not cancel after a commit, whether it
        // succeeded or not.
        done = true;
        if (auto* save = dynamic_cast<QSaveFile*>(file.get())) return commitWhole(*save);
        // Flushed and checked before close(), which resets the error state and would hide a failed
        // last write.
        const bool written = file->flush() && file->error() == QFileDevice::NoError;
        file->close();
        // QFile::rename does not overwrite, so an older file has to go first.
        QFile::remove(path);
        if (written && QFile::rename(file->fileName(), path)) return true;
        QFile::remove(file->fileName());
        return false;
    }

private:
    QString path;
    std::unique_ptr<QFileDevice> file;
    bool done = false;
};

} // namespace

bool extractZipSafely(const QString& zipPath, const QString& folder, QStringList* written, QString* error,
                      const ZipLimits& limits, bool syncEachFile) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    // Emptied before the first possible failure; after a later one it lists the files committed so
    // far.
    if (written) written->clear();
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip)) return fail(QStringLiteral("The file is not a readable zip archive."));
    // The count the directory declares comes first: the unzipper reads no
    // entry at all of an archive that claims 65,535 or more.
    const QString declaredTooMany = zipDeclaredEntryCountProblem(zipPath, limits);
    if (!declaredTooMany.isEmpty()) return fail(declaredTooMany);
    const QStringList names = zip.getFileNameList();
    if (zip.getZipError() != 0) return fail(QStringLiteral("The file is not a readable zip archive."));
    // Counts the names actually read, since the end record may declare fewer.
    const QString tooMany = zipEntryCountProblem(names.size(), limits);
    if (!tooMany.isEmpty()) return fail(tooMany);
    for (const QString& name : names) {
        QString relative;
        if (!zipEntryPath(name, &relative, nullptr) || (!relative.isEmpty() && !insideFolder(folder, relative))) {
            return fail(QStringLiteral("The archive holds an entry outside its folder: ") + name);
        }
    }
    std::vector<ZipEntrySize> sizes;
    if (!readZipEntrySizes(zip, &sizes)) return fail(QStringLiteral("The file is not a readable zip archive."));
    const QString tooLarge = zipDeclaredSizeProblem(sizes, folder, limits);
    if (!tooLarge.isEmpty()) return fail(tooLarge);
    QDir target(folder);
    QSet<QString> writtenNames;
    int files = 0;
    // One running sum handed to every copy, so the limit on the whole archive spans its entries.
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString entryName = zip.getCurrentFileName();
        QString name;
        bool folderOnly = false;
        // Checked above for every name; the directory is read again here.
        if (!zipEntryPath(entryName, &name, &folderOnly) || (!name.isEmpty() && !insideFolder(folder, name)))
            return fail(QStringLiteral("The archive holds an entry outside its folder: ") + entryName);
        if (folderOnly) {
            // An empty name, as from "./", is the target folder itself and needs no mkpath.
            if (!name.isEmpty() && !target.mkpath(name)) return fail(QStringLiteral("Could not create folder: ") + name);
            continue;
        }
        const QString outPath = target.filePath(name);
        // An archive may hold "a/b.txt" without an entry for "a/", so parents are made for each
        // file.
        if (!target.mkpath(QFileInfo(outPath).path())) {
            return fail(QStringLiteral("Could not create folder: ") + QFileInfo(name).path());
        }
        const qint64 declared = currentZipEntryDeclaredSize(zip);
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Could not read the entry: ") + name);
        EntryFile entry(outPath, syncEachFile);
        QFileDevice& out = entry.device();
        if (!out.open(QIODevice::WriteOnly)) {
            in.close();
            return fail(QStringLiteral("Could not write the file: ") + QDir::toNativeSeparators(outPath));
        }
        const ZipCopy copied = copyZipEntry(in, out, limits, &total, declared);
        if (copied == ZipCopy::WriteFailed) {
            // Taken before cancel(), which closes the device and may free the space the partial
            // file holds.
            const QString why = writeFailureText(out, folder, declared, limits);
            entry.cancel();
            in.close();
            return fail(QStringLiteral("Could not write the file: ") + QDir::toNativeSeparators(outPath) + why);
        }
        if (copied == ZipCopy::EntryTooLarge || copied == ZipCopy::TotalTooLarge ||
            copied == ZipCopy::PastDeclaredSize) {
            entry.cancel();
            in.close();
            return fail(zipLimitMessage(copied, name, limits, declared));
        }
        const bool ok = copied == ZipCopy::Ok;
        in.close();
        // The unzipper compares the CRC when the entry is closed, so the error is read after
        // close() and before commit().
        if (!ok || in.getZipError() != 0) {
            entry.cancel();
            // Tells a false size from damage: with 100 declared and 150 real bytes the copy ends
            // well at 100, the CRC fails, and the second pass counts past 100.
            if (ok && currentZipEntryPassesDeclaredSize(zip, declared))
                return fail(zipLimitMessage(ZipCopy::PastDeclaredSize, name, limits, declared));
            return fail(QStringLiteral("The archive is damaged at the entry: ") + name);
        }
        if (!entry.commit()) return fail(QStringLiteral("Could not write the file: ") + QDir::toNativeSeparators(outPath));
        // Two spellings of one path ("a\b", "./a/b") write one file.
        if (written && !writtenNames.contains(name)) {
            writtenNames.insert(name);
            written->append(name);
        }
        // Counts entries, not distinct paths: "a\b" and "a/b" make two here but one in `written`.
        ++files;
    }
    // The loop ends the same way after the last entry and on a read error; only the error code
    // separates them.
    if (zip.getZipError() != 0) return fail(QStringLiteral("The file is not a readable zip archive."));
    // An archive of folders alone fails here, after its folders were made.
    if (files == 0) return fail(QStringLiteral("The archive holds no files."));
    return true;
}

} // namespace qov
