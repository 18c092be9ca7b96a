/*
 * Writes, reads and removes whole files. A write first moves aside any non-regular entry at the
 * path, then fills a QSaveFile whose commit replaces the target only once all the data is written.
 * Reads share one size-capped loop, and the wrappers differ in how they report failure: a status,
 * a flag, an exception or an empty optional.
 */
#include "engine/util/io.hpp"

#include "engine/util/log.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QString>

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace navgl {
namespace util {

namespace {

// Cleaning drops a trailing slash, with which lstat and rename would act on the folder a link
// points to instead of on the link.
QString cleanedPath(const QString& path) {
    return path.isEmpty() ? path : QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

QString nonRegularEntryKind(const QString& path) {
    struct stat st {};
    // An empty result means a regular file, no entry at all or one that cannot be examined, so
    // callers see nothing to move in each case. lstat is used because stat would report a link's
    // target.
    if (path.isEmpty() || ::lstat(QFile::encodeName(cleanedPath(path)).constData(), &st) != 0) return {};
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode)) return QStringLiteral("a symbolic link");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("a folder");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return QStringLiteral("a device");
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("a pipe");
    return QStringLiteral("a socket");
}

// There are three outcomes: an empty kind when nothing needs moving, movedTo set when the entry
// was renamed, or error set when the path cannot be written. The caller has to check error before
// opening the file.
WritePathCheck clearWritePath(const QString& path) {
    WritePathCheck check;
    check.kind = nonRegularEntryKind(path);
    if (check.kind.isEmpty()) return check;
    if (check.kind == QLatin1String("a folder")) {
        // A folder is never moved for a file: the write fails.
        check.error = QStringLiteral("%1 is a folder").arg(path);
        return check;
    }
    // The UTC time is formatted in the C locale, so the name does not vary with the user's
    // language or time zone.
    const QString moved = path + QStringLiteral(".damaged-") +
                          QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("yyyyMMdd-hhmmss"));
    // rename(2) moves the entry itself: a link goes, its target stays.
    if (::rename(QFile::encodeName(cleanedPath(path)).constData(), QFile::encodeName(moved).constData()) != 0) {
        check.error = QStringLiteral("%1 is %2, not a file, and cannot be moved aside").arg(path, check.kind);
        return check;
    }
    check.movedTo = moved;
    return check;
}

// On failure errno describes the step that failed. It is zeroed before each step so that an older
// error is not mistaken for this one, and kept across cancelWriting, which may change it.
bool commitWhole(QSaveFile& file) {
    errno = 0;
    if (!file.flush()) {
        const int error = errno;
        file.cancelWriting();
        errno = error;
        return false;
    }
    errno = 0;
    return file.commit();
}

void write_file(const std::string& filename, const std::string& data) {
    const QString path = QString::fromStdString(filename);
    // This comes before the open, so that the new file takes the name itself and is not written
    // through a link to its target.
    const WritePathCheck check = clearWritePath(path);
    if (!check.error.isEmpty()) {
        throw std::runtime_error("Failed to open file " + filename + ": " + check.error.toStdString());
    }
    if (!check.movedTo.isEmpty()) {
        Log::record(EventSeverity::Warning, Event::General,
                    filename + " was " + check.kind.toStdString() + ", not a file; it is kept as " +
                        check.movedTo.toStdString() + " and a new file is written");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("Failed to open file " + filename);
    }
    const qint64 written = file.write(data.data(), qint64(data.size()));
    // A short write counts as failure; cancelling leaves the previous file as it was.
    if (written != qint64(data.size())) {
        file.cancelWriting();
        throw std::runtime_error("Failed to write file " + filename);
    }
    if (!commitWhole(file)) {
        throw std::runtime_error("Failed to close file " + filename);
    }
}

bool makePath(const std::string& path) {
    if (path.empty()) return false;
    // Missing parents are created too, and a folder that already exists counts as success.
    return QDir().mkpath(QString::fromStdString(path));
}

namespace {

// Reads the whole file straight into the buffer its caller keeps: a regular
// file's told size is the first guess, so the text is in memory once, with
// no pieces or copies beside it. A device or pipe says 0 and the buffer
// grows until it ends or passes the cap.
template <class Buffer>
WholeFileRead readWithin(const QString& path, std::int64_t maxBytes, Buffer& out) {
    // The result is moved into the caller's buffer only at the very end, so each failure below
    // leaves it empty.
    out.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return WholeFileRead::CannotOpen;
    const qint64 told = file.size();
    if (told > maxBytes) return WholeFileRead::TooLarge;
    static constexpr qint64 kPiece = qint64(1) << 20;
    const qint64 limit = qint64(maxBytes) + 1; // one byte past the cap shows a file that grew past it
    Buffer bytes;
    // With a told size of 0 the first buffer is 1 MiB, or one byte past the cap if that is
    // smaller.
    bytes.resize(decltype(bytes.size())(told > 0 ? told : std::min(kPiece, limit)));
    qint64 filled = 0;
    // Once the buffer is full, a small read says whether the file ends
    // there, so a file of its told size is never copied into a larger one.
    char probe[1 << 16];
    while (true) {
        // For a file of 10 bytes the first read fills the buffer, room becomes 0, and the next
        // read goes to the probe, gets nothing and ends the loop.
        const qint64 room = qint64(bytes.size()) - filled;
        char* into = room > 0 ? bytes.data() + filled : probe;
        const qint64 got = file.read(into, room > 0 ? room : qint64(sizeof probe));
        if (got <= 0) {
            // A read of 0 bytes may be the end or an error, so the file's error state decides.
            if (got < 0 || file.error() != QFileDevice::NoError) return WholeFileRead::Failed;
            break;
        }
        // Checked against the bytes really read, since the told size may be 0 or out of date.
        if (filled + got > qint64(maxBytes)) return WholeFileRead::TooLarge;
        if (into == probe) {
            // Growth by half keeps repeated copying low: with 4 MiB filled and 64 KiB in the
            // probe, the new size is 6 MiB. The limit cannot cut off the probe's bytes, because
            // the check above has already held them within the cap.
            const qint64 grown = std::min(limit, filled + std::max({got, kPiece, filled / 2}));
            bytes.resize(decltype(bytes.size())(grown));
            std::memcpy(bytes.data() + filled, probe, std::size_t(got));
        }
        filled += got;
    }
    // Cuts off the part of the buffer that no read filled.
    bytes.resize(decltype(bytes.size())(filled));
    out = std::move(bytes);
    return WholeFileRead::Read;
}

} // namespace

WholeFileRead readWholeFileWithin(const QString& path, std::int64_t maxBytes, QByteArray& out) {
    return readWithin(path, maxBytes, out);
}

QString wholeFileReadProblem(WholeFileRead result, std::int64_t maxBytes) {
    switch (result) {
    case WholeFileRead::Read:
        return QString();
    case WholeFileRead::CannotOpen:
        return QStringLiteral("the file cannot be opened");
    case WholeFileRead::TooLarge:
        // A cap of whole MiB is shown as such: 2097152 gives 2 MiB, while 1500000 stays in bytes.
        if (maxBytes >= (std::int64_t(1) << 20) && maxBytes % (std::int64_t(1) << 20) == 0)
            return QStringLiteral("the file is larger than %1 MiB").arg(maxBytes >> 20);
        return QStringLiteral("the file is larger than %1 bytes").arg(maxBytes);
    case WholeFileRead::Failed:
        break;
    }
    return QStringLiteral("the file cannot be read");
}

// The flag is what tells a failed read from an empty file, as both return an empty string.
std::string readWholeFile(const std::string& path, bool& ok) {
    std::string bytes;
    ok = readWithin(QString::fromStdString(path), kWholeFileMaxBytes, bytes) == WholeFileRead::Read;
    if (!ok) bytes.clear();
    return bytes;
}

std::string read_file(const std::string& filename) {
    bool ok = false;
    std::string bytes = readWholeFile(filename, ok);
    if (!ok) {
        throw std::runtime_error("Cannot read file " + filename);
    }
    return bytes;
}

// An empty file gives an empty string; only a failed read gives nothing.
std::optional<std::string> readFile(const std::string& filename) {
    bool ok = false;
    std::string bytes = readWholeFile(filename, ok);
    if (!ok) return std::nullopt;
    return bytes;
}

void deleteFile(const std::string& filename) {
    // A file that does not exist is a failure too and throws, with errno giving the cause.
    if (std::remove(filename.c_str()) != 0) {
        throw IOException(errno, "failed to unlink file");
    }
}

} // namespace util
} // namespace navgl
