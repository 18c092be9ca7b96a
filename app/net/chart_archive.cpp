#include "app/net/chart_archive.hpp"

#include "app/core/qov_exception.hpp"
#include "app/net/zip_extract.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qov {

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !(name.size() >= 2 && name.at(1) == QLatin1Char(':')) &&
           !name.contains(QChar(0));
}

QStringList unpackArchive(const QString& zipPath, const QString& folder, const ZipLimits& limits) {
    // Chart stores are installed by moving them out of the staging folder
    // afterwards, so each one need not reach the disk before the next.
    QStringList files;
    QString error;
    if (!extractZipSafely(zipPath, folder, &files, &error, limits, false)) throw QovException(error);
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
