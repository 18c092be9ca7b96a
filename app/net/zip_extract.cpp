#include "app/net/zip_extract.hpp"

#include <QDir>
#include <QFileInfo>
#include "app/core/file_utils.hpp"

#include <QSaveFile>

#include <memory>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <cstdio>

namespace qov {

bool replaceFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool readZipEntrySizes(QuaZip& zip, std::vector<ZipEntrySize>* sizes) {
    sizes->clear();
    const QList<QuaZipFileInfo64> infos = zip.getFileInfoList64();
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

bool isSafeZipEntryName(const QString& name) {
    if (name.isEmpty()) return false;
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return false;
    if (name.contains(QChar(0))) return false;
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String("..")) return false;
    }
    return true;
}

QString writeFailureText(const QFileDevice& out, const QString& folder, qint64 needed, const ZipLimits& limits) {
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
        if (!done) cancel();
    }
    QFileDevice& device() { return *file; }
    void cancel() {
        done = true;
        if (auto* save = dynamic_cast<QSaveFile*>(file.get())) {
            save->cancelWriting();
            return;
        }
        file->close();
        QFile::remove(file->fileName());
    }
    bool commit() {
        done = true;
        if (auto* save = dynamic_cast<QSaveFile*>(file.get())) return save->commit();
        const bool written = file->flush() && file->error() == QFileDevice::NoError;
        file->close();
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
    if (written) written->clear();
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip)) return fail(QStringLiteral("The file is not a readable zip archive."));
    const QStringList names = zip.getFileNameList();
    if (zip.getZipError() != 0) return fail(QStringLiteral("The file is not a readable zip archive."));
    const QString tooMany = zipEntryCountProblem(names.size(), limits);
    if (!tooMany.isEmpty()) return fail(tooMany);
    for (const QString& name : names) {
        if (!isSafeZipEntryName(name) || !insideFolder(folder, name)) {
            return fail(QStringLiteral("The archive holds an entry outside its folder: ") + name);
        }
    }
    std::vector<ZipEntrySize> sizes;
    if (!readZipEntrySizes(zip, &sizes)) return fail(QStringLiteral("The file is not a readable zip archive."));
    const QString tooLarge = zipDeclaredSizeProblem(sizes, folder, limits);
    if (!tooLarge.isEmpty()) return fail(tooLarge);
    QDir target(folder);
    int files = 0;
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) {
            if (!target.mkpath(name)) return fail(QStringLiteral("Could not create folder: ") + name);
            continue;
        }
        const QString outPath = target.filePath(name);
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
        if (!ok || in.getZipError() != 0) {
            entry.cancel();
            return fail(QStringLiteral("The archive is damaged at the entry: ") + name);
        }
        if (!entry.commit()) return fail(QStringLiteral("Could not write the file: ") + QDir::toNativeSeparators(outPath));
        if (written) written->append(name);
        ++files;
    }
    if (zip.getZipError() != 0) return fail(QStringLiteral("The file is not a readable zip archive."));
    if (files == 0) return fail(QStringLiteral("The archive holds no files."));
    return true;
}

} // namespace qov
