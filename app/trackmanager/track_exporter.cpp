#include "app/trackmanager/track_exporter.hpp"

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/xml_helpers.hpp"
#include "app/net/http_getter.hpp"
#include "app/net/request_builder.hpp"
#include "app/core/file_utils.hpp"
#include "app/tracks/file_track_store.hpp"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace qov {

namespace {
const char* const kNewAccount = " A new account has been created for you and a password emailed to you.\n";

FileTrackEntry files(const TrackEntrySharedPtr& e) { return FileTrackEntry(e->path(), e->name(), e->type()); }

// At most this many written files are named in the result box.
constexpr int kMostNamedFiles = 10;

// Puts the finished file `written` at `target`, or, when something already
// stands there, at "stem (2).gpx", "stem (3).gpx"...: an export never
// replaces a file. link() claims a name atomically and fails on anything
// already there, a symbolic link included; a folder whose file system has
// no hard links gets a rename after a look. Returns the name used; throws
// when the file could not be put anywhere.
QString claimFreeName(const QString& folder, const QString& fileName, const QString& written) {
    const QString stem = fileName.left(fileName.size() - 4); // without ".gpx"
    const QByteArray from = QFile::encodeName(written);
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? fileName : stem + QStringLiteral(" (") + QString::number(n) + QStringLiteral(").gpx");
        const QString path = joinPath(folder, name);
        const QByteArray to = QFile::encodeName(path);
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return name;
        }
        const int error = errno;
        if (error == EEXIST) continue;
        if (error != EPERM && error != EOPNOTSUPP && error != EXDEV && error != EMLINK)
            break;
        QFileInfo standing(path);
        if (standing.exists() || standing.isSymLink()) continue;
        if (std::rename(from.constData(), to.constData()) == 0) return name;
        break;
    }
    ::unlink(from.constData());
    throw QovException(QStringLiteral("Could not write ") + QDir::toNativeSeparators(joinPath(folder, fileName)) +
                       QLatin1Char('.'));
}

// A hidden name in the folder, free at this moment, that the file is
// written under before it takes its own: a file the user keeps there under
// such a name is never replaced by the export.
QString freeStagingName(const QString& folder, const QString& fileName) {
    const QString stem = QStringLiteral(".") + fileName + QStringLiteral(".part");
    for (int n = 1; n < 10000; ++n) {
        const QString path = joinPath(folder, n == 1 ? stem : stem + QString::number(n));
        const QFileInfo standing(path);
        if (!standing.exists() && !standing.isSymLink()) return path;
    }
    throw QovException(QStringLiteral("Could not write ") + QDir::toNativeSeparators(joinPath(folder, fileName)) +
                       QLatin1Char('.'));
}

// A character no exported file name holds: a separator, wildcard or quote
// of the usual file systems, a control of either range (C0, DEL, C1: the
// U+0085 line break that a windows-1252 "…" read as Latin-1 becomes), a
// line or paragraph separator, or a mark that turns the direction of the
// text, which would show "exe.gpx" as "gpx.exe". The joiners of emoji
// sequences and of Persian and Indic words stay.
bool refusedInFileName(QChar c) {
    static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
    const char16_t u = c.unicode();
    if (kRefused.contains(c)) return true;
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

TrackExporter::TrackExporter(std::vector<TrackEntrySharedPtr> list, QString exportFolder)
    : entries(std::move(list)), folder(std::move(exportFolder)), folderMode(true) {}

TrackExporter::TrackExporter(std::vector<TrackEntrySharedPtr> list, bool again, Upload target)
    : entries(std::move(list)), reshare(again), upload(std::move(target)), folderMode(false) {}

TrackExporter::~TrackExporter() { traceText("TrackExporter::~TrackExporter()"); }

QString TrackExporter::exportFileName(const QString& name, int index) {
    // Letters of any script stay; what a file name cannot hold on the usual
    // file systems, or should not (see refusedInFileName), becomes "_", and
    // so do a leading dot, which would hide the file, and half of a
    // surrogate pair.
    QString safe;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (safe.size() >= 16) break;
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            safe += c;
            safe += name[++i];
            continue;
        }
        const bool refused = c.isSurrogate() || refusedInFileName(c) || (safe.isEmpty() && c == QLatin1Char('.'));
        safe += refused ? QChar(QLatin1Char('_')) : c;
    }
    return safe + QLatin1Char('-') + QString::number(index) + QStringLiteral(".gpx");
}

QString TrackExporter::uploadAddress(const QString& stored, bool accepted, const QString& typed) {
    if (isValidEmail(stored)) return stored;
    if (!accepted) return QString(); // a cancelled prompt shares nothing
    return isValidEmail(typed) ? typed : QString();
}

void TrackExporter::doWork() {
    try {
        if (folderMode) {
            exportAllToFolder();
        } else {
            cursor = 0;
            uploadNext();
        }
    } catch (...) {
        error = true;
        emit allTracksExported(true, summaryText());
        emit finished();
    }
}

void TrackExporter::listName(QString& names, int count, const TrackEntrySharedPtr& entry) {
    if (count <= 5 && entry) names += entry->name() + QLatin1Char('\n');
}

void TrackExporter::uploadNext() {
    for (;;) {
        if (cancelled.load()) {
            emit finished();
            return;
        }
        if (cursor >= entries.size()) {
            emit allTracksExported(error, summaryText());
            emit finished();
            return;
        }
        current = entries[cursor++];
        bool sent = false;
        try {
            sent = uploadOne(current);
        } catch (const QovException& e) {
            // The file could not be written: this entry failed, the rest go on.
            error = true;
            ++failedCount;
            listName(failedNames, failedCount, current);
            errorText += e.message() + QLatin1Char('\n');
        }
        if (sent) return;
    }
}

bool TrackExporter::uploadOne(const TrackEntrySharedPtr& entry) {
    FileTrackEntry entryFiles = files(entry);
    if (reshare) {
        entryFiles.setExported(false);
    } else if (entryFiles.isExported()) {
        ++alreadyCount;
        emit exportProgressMessage(QStringLiteral("Already exported : ") + entry->name());
        return false;
    }
    try {
        FileOutputStream out(upload.uploadFile, true);
        out.open("w");
        entryFiles.writeGpx(out);
        out.close();
    } catch (const TrackEmptyException&) {
        ++emptyCount;
        listName(emptyNames, emptyCount, entry);
        return false;
    }
    // The builder's fields in the server's order, signed together with the file pair.
    const ServerRequestBuilder& builder = ServerRequestBuilder::instance();
    ParamPairs params = *builder.trackUploadParams(upload.email, reshare, entryFiles.dirName());
    const ParamPairs filePairs{{QStringLiteral("rawfile"), QStringLiteral("trk.gpx.gz")}};
    params.push_back(builder.signUploadParams(params, filePairs));
    auto* getter = new HttpUrlGetter(false);
    getter->setUrlAndParams(upload.url, params);
    getter->addUploadFile(upload.uploadFile, QStringLiteral("trk.gpx.gz"), QStringLiteral("application/gzip"),
                          QStringLiteral("rawfile"));
    connect(getter, &HttpUrlGetter::setUrlText, this, &TrackExporter::setUrlText);
    connect(getter, &HttpUrlGetter::finished, getter, &QObject::deleteLater);
    getter->doWork();
    emit exportProgressMessage(QStringLiteral("Exporting : ") + entry->name());
    return true;
}

void TrackExporter::setUrlText(QString, QString text, bool errFlag, QString errMsg) {
    try {
        if (errFlag) {
            // Never shown as done: a failed upload marks the whole share.
            error = true;
            errorText += errMsg;
            ++failedCount;
            listName(failedNames, failedCount, current);
        } else {
            const bool ok = parseUploadReply(text);
            if (ok) ++successCount;
            if (current) files(current).setExported(ok);
        }
        uploadNext();
    } catch (...) {
        error = true;
        emit allTracksExported(true, summaryText());
        emit finished();
    }
}

bool TrackExporter::parseUploadReply(const QString& text) {
    QDomDocument doc;
    if (!doc.setContent(text, false)) {
        error = true;
        errorText = QStringLiteral("XML Parsing error for upload response.");
        return false;
    }
    const QDomElement root = doc.documentElement();
    bool result = false;
    try {
        int status = -1;
        try {
            status = xmlChildElementInt(root, QStringLiteral("mdff_status"));
        } catch (const QovException&) {
            status = -1;
        }
        if (status == 0) {
            result = true;
            if (info.isEmpty()) {
                const QString value = xmlChildElementTextOrEmpty(root, QStringLiteral("mdff_info"));
                if (!value.isEmpty()) info = value;
            }
        } else {
            error = true;
        }
        int isNew = 0;
        try {
            isNew = xmlChildElementInt(root, QStringLiteral("mdff_isnew"));
        } catch (const QovException&) {
        }
        if (isNew > 0) {
            errorText = QLatin1String(kNewAccount) + errorText;
            newAccount = true;
        }
    } catch (...) {
        error = true;
        errorText = QStringLiteral("An error occured parsing upload response");
        return false;
    }
    return result;
}

void TrackExporter::exportAllToFolder() {
    current.reset();
    try {
        if (!QDir(folder).exists() && !QDir().mkpath(folder))
            throw QovException(QStringLiteral("Could not create the export folder."));
        for (size_t i = 0; i < entries.size(); ++i) {
            if (cancelled.load()) {
                emit finished();
                return;
            }
            current = entries[i];
            exportOneToFolder(current, static_cast<int>(i));
        }
    } catch (const QovException& e) {
        ++failedCount;
        listName(failedNames, failedCount, current);
        error = true;
        errorText += e.message();
    } catch (...) {
        ++failedCount;
        listName(failedNames, failedCount, current);
        error = true;
    }
    emit allTracksExported(error, summaryText());
    emit finished();
}

void TrackExporter::exportOneToFolder(const TrackEntrySharedPtr& entry, int index) {
    emit exportProgressMessage(QStringLiteral("Exporting : ") + entry->name());
    try {
        // Written whole under a hidden name first; only a complete file
        // takes a name, and never one that is taken.
        const QString fileName = exportFileName(entry->name(), index);
        const QString partial = freeStagingName(folder, fileName);
        try {
            FileOutputStream out(partial, false);
            out.open("w");
            files(entry).writeGpx(out);
            out.close();
        } catch (...) {
            QFile::remove(partial);
            throw;
        }
        writtenFiles << claimFreeName(folder, fileName, partial);
        ++successCount;
    } catch (const TrackEmptyException&) {
        ++emptyCount;
        listName(emptyNames, emptyCount, entry);
    }
}

QString TrackExporter::summaryText() const {
    QString s;
    if (!folderMode && newAccount) s += QLatin1String(kNewAccount);
    if (folderMode) {
        // A copy to disk: the words say how many files were written where,
        // and how many could not be.
        if (successCount > 0 || failedCount == 0)
            s += QString::number(successCount) + (successCount == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
                 QStringLiteral(" exported.\n");
        if (successCount > 0)
            s += QStringLiteral("Exported in folder: ") + QDir::toNativeSeparators(folder) + QLatin1Char('\n');
        for (int i = 0; i < writtenFiles.size() && i < kMostNamedFiles; ++i) s += writtenFiles[i] + QLatin1Char('\n');
        if (writtenFiles.size() > kMostNamedFiles)
            s += QStringLiteral("and ") + QString::number(writtenFiles.size() - kMostNamedFiles) +
                 QStringLiteral(" more.\n");
        if (failedCount > 0)
            s += QString::number(failedCount) + QStringLiteral(" could not be exported.\n");
        if (emptyCount > 0) s += QString::number(emptyCount) + QStringLiteral(" EMPTY ignored.\n");
        if (failedCount > 0) s += QStringLiteral("\nNot exported:\n") + failedNames + errorText;
        if (emptyCount > 0) s += QStringLiteral("\nEMPTY tracks:\n") + emptyNames;
        return s;
    }
    // One line for each outcome that happened.
    if (successCount > 0)
        s += QString::number(successCount) + QStringLiteral(" uploaded successfully.\n");
    else
        s += QStringLiteral("Nothing was uploaded.\n");
    if (alreadyCount > 0) s += QString::number(alreadyCount) + QStringLiteral(" ALREADY uploaded.\n");
    if (failedCount > 0) s += QString::number(failedCount) + QStringLiteral(" failed to upload.\n");
    if (emptyCount > 0) s += QString::number(emptyCount) + QStringLiteral(" EMPTY ignored.\n");
    if (failedCount > 0) s += QStringLiteral("\nFailed uploads:\n") + failedNames + errorText;
    if (emptyCount > 0) s += QStringLiteral("\nEMPTY tracks:\n") + emptyNames;
    if (!folderMode && !info.isEmpty()) s += QLatin1Char('\n') + info + QLatin1Char('\n');
    return s;
}

} // namespace qov
