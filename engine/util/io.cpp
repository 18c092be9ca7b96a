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
#include <utility>

namespace navgl {
namespace util {

namespace {

QString cleanedPath(const QString& path) {
    return path.isEmpty() ? path : QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

QString nonRegularEntryKind(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(cleanedPath(path)).constData(), &st) != 0) return {};
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode)) return QStringLiteral("a symbolic link");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("a folder");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return QStringLiteral("a device");
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("a pipe");
    return QStringLiteral("a socket");
}

WritePathCheck clearWritePath(const QString& path) {
    WritePathCheck check;
    check.kind = nonRegularEntryKind(path);
    if (check.kind.isEmpty()) return check;
    if (check.kind == QLatin1String("a folder")) {
        // A folder is never moved for a file: the write fails.
        check.error = QStringLiteral("%1 is a folder").arg(path);
        return check;
    }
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

void write_file(const std::string& filename, const std::string& data) {
    const QString path = QString::fromStdString(filename);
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
    if (written != qint64(data.size())) {
        file.cancelWriting();
        throw std::runtime_error("Failed to write file " + filename);
    }
    if (!file.commit()) {
        throw std::runtime_error("Failed to close file " + filename);
    }
}

bool makePath(const std::string& path) {
    if (path.empty()) return false;
    return QDir().mkpath(QString::fromStdString(path));
}

WholeFileRead readWholeFileWithin(const QString& path, std::int64_t maxBytes, QByteArray& out) {
    out.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return WholeFileRead::CannotOpen;
    // A regular file says its size; a device or pipe says 0 and is read in
    // pieces until it ends or passes the cap.
    const qint64 told = file.size();
    if (told > maxBytes) return WholeFileRead::TooLarge;
    static constexpr qint64 kPiece = qint64(1) << 20;
    QByteArray bytes;
    if (told > 0) bytes.reserve(int(told));
    while (true) {
        const qint64 room = maxBytes - qint64(bytes.size());
        const QByteArray piece = file.read(std::min(kPiece, room + 1));
        if (piece.isEmpty()) {
            if (file.error() != QFileDevice::NoError) return WholeFileRead::Failed;
            break;
        }
        if (qint64(piece.size()) > room) return WholeFileRead::TooLarge;
        bytes.append(piece);
    }
    out = std::move(bytes);
    return WholeFileRead::Read;
}

QString wholeFileReadProblem(WholeFileRead result, std::int64_t maxBytes) {
    switch (result) {
    case WholeFileRead::Read:
        return QString();
    case WholeFileRead::CannotOpen:
        return QStringLiteral("the file cannot be opened");
    case WholeFileRead::TooLarge:
        if (maxBytes >= (std::int64_t(1) << 20) && maxBytes % (std::int64_t(1) << 20) == 0)
            return QStringLiteral("the file is larger than %1 MiB").arg(maxBytes >> 20);
        return QStringLiteral("the file is larger than %1 bytes").arg(maxBytes);
    case WholeFileRead::Failed:
        break;
    }
    return QStringLiteral("the file cannot be read");
}

std::string readWholeFile(const std::string& path, bool& ok) {
    QByteArray bytes;
    ok = readWholeFileWithin(QString::fromStdString(path), kWholeFileMaxBytes, bytes) == WholeFileRead::Read;
    return ok ? std::string(bytes.constData(), std::size_t(bytes.size())) : std::string();
}

std::string read_file(const std::string& filename) {
    bool ok = false;
    std::string bytes = readWholeFile(filename, ok);
    if (!ok) {
        throw std::runtime_error("Cannot read file " + filename);
    }
    return bytes;
}

std::optional<std::string> readFile(const std::string& filename) {
    bool ok = false;
    std::string bytes = readWholeFile(filename, ok);
    if (!ok) return std::nullopt;
    return bytes;
}

void deleteFile(const std::string& filename) {
    if (std::remove(filename.c_str()) != 0) {
        throw IOException(errno, "failed to unlink file");
    }
}

} // namespace util
} // namespace navgl
