#pragma once

// Zip archives for the download tests, written with QuaZip so that entry
// names the command-line tool would clean up ("../evil") can be made too.

#include <QByteArray>
#include <QFile>
#include <QPair>
#include <QString>
#include <QVector>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <string>

namespace qovtest {

using ZipEntries = QVector<QPair<QString, QByteArray>>;

inline QByteArray makeZipBytes(const QString& scratchPath, const ZipEntries& entries) {
    {
        QuaZip zip(scratchPath);
        if (!zip.open(QuaZip::mdCreate)) return {};
        for (const auto& entry : entries) {
            QuaZipFile out(&zip);
            if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first))) return {};
            out.write(entry.second);
            out.close();
        }
        zip.close();
    }
    QFile file(scratchPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

inline std::string toStd(const QByteArray& bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

} // namespace qovtest
