#include "app/net/chart_archive.hpp"

#include "app/core/qov_exception.hpp"
#include "app/net/zip_extract.hpp"

#include <quazip.h>
#include <quazipfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace qov {

namespace {

bool hasDrivePrefix(const QString& name) {
    return name.size() >= 2 && name.at(1) == QLatin1Char(':');
}

} // namespace

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !hasDrivePrefix(name) &&
           !name.contains(QChar(0));
}

bool isSafeArchiveEntry(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        hasDrivePrefix(name) || name.contains(QChar(0))) {
        return false;
    }
    QString path = name;
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1); // a folder entry
    }
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

QStringList unpackArchive(const QString& zipPath, const QString& folder, const ZipLimits& limits) {
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip)) {
        throw QovException(QStringLiteral("The archive cannot be read: ") + QFileInfo(zipPath).fileName());
    }
    // The count the directory declares comes first: the unzipper reads no
    // entry at all of an archive that claims 65,535 or more.
    const QString declaredTooMany = zipDeclaredEntryCountProblem(zipPath, limits);
    if (!declaredTooMany.isEmpty()) {
        throw QovException(declaredTooMany);
    }
    const QStringList names = zip.getFileNameList();
    const QString tooMany = zipEntryCountProblem(names.size(), limits);
    if (!tooMany.isEmpty()) {
        throw QovException(tooMany);
    }
    QStringList files;
    for (const QString& name : names) {
        if (!isSafeArchiveEntry(name)) {
            throw QovException(QStringLiteral("The archive names a file outside its folder: ") + name);
        }
        if (!name.endsWith(QLatin1Char('/'))) {
            files << name;
        }
    }
    if (files.isEmpty()) {
        throw QovException(QStringLiteral("The archive holds no files: ") + QFileInfo(zipPath).fileName());
    }
    // What the archive declares is checked before a byte is written.
    std::vector<ZipEntrySize> sizes;
    if (!readZipEntrySizes(zip, &sizes)) {
        throw QovException(QStringLiteral("The archive cannot be read: ") + QFileInfo(zipPath).fileName());
    }
    const QString tooLarge = zipDeclaredSizeProblem(sizes, folder, limits);
    if (!tooLarge.isEmpty()) {
        throw QovException(tooLarge);
    }
    const QDir dir(folder);
    qint64 total = 0;
    for (const QString& name : files) {
        const QString target = dir.filePath(name);
        bool ok = QDir().mkpath(QFileInfo(target).absolutePath()) && zip.setCurrentFile(name);
        QString why;
        if (ok) {
            const qint64 declared = currentZipEntryDeclaredSize(zip);
            QuaZipFile in(&zip);
            QFile out(target);
            ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
            if (ok) {
                const ZipCopy copied = copyZipEntry(in, out, limits, &total, declared);
                if (copied == ZipCopy::EntryTooLarge || copied == ZipCopy::TotalTooLarge ||
                    copied == ZipCopy::PastDeclaredSize) {
                    in.close();
                    out.close();
                    QFile::remove(target);
                    throw QovException(zipLimitMessage(copied, name, limits, declared));
                }
                ok = copied == ZipCopy::Ok;
                if (copied == ZipCopy::WriteFailed) why = writeFailureText(out, folder, declared, limits);
            }
            // Closing checks the entry's CRC. A CRC that fails right at the
            // declared size may be a lie about the size: the unzipper stops
            // there.
            in.close();
            if (ok && in.getZipError() != UNZ_OK && currentZipEntryPassesDeclaredSize(zip, declared)) {
                out.close();
                QFile::remove(target);
                throw QovException(zipLimitMessage(ZipCopy::PastDeclaredSize, name, limits, declared));
            }
            ok = ok && in.getZipError() == UNZ_OK;
            if (ok && !out.flush()) {
                ok = false;
                why = writeFailureText(out, folder, declared, limits);
            }
            if (!ok) {
                out.close();
                QFile::remove(target);
            }
        }
        if (!ok) {
            throw QovException(QStringLiteral("The archive entry cannot be unpacked: ") + name + why);
        }
    }
    zip.close();
    return files;
}

void moveFiles(const QString& fromFolder, const QStringList& files, const QString& toFolder) {
    const QDir from(fromFolder);
    const QDir to(toFolder);
    for (const QString& name : files) {
        const QString source = from.filePath(name);
        const QString target = to.filePath(name);
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            throw QovException(QStringLiteral("Could not create the folder for ") + target);
        }
        if (QFileInfo::exists(target) && !QFile::remove(target)) {
            throw QovException(QStringLiteral("Could not replace ") + target);
        }
        if (!QFile::rename(source, target)) {
            throw QovException(QStringLiteral("Could not install ") + target);
        }
    }
}

} // namespace qov
