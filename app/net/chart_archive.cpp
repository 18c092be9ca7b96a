#include "app/net/chart_archive.hpp"

#include "app/core/app_log.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/storage_root.hpp"
#include "app/net/zip_extract.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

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

namespace {

// What an installed file is kept as while a new one replaces it: beside it,
// so the moves are renames, and under a name no install brings (a chart
// brings only .db and .mbtiles files, and no scope takes the suffix), so
// nothing takes it for one of its files.
const QString kKeptSuffix = QStringLiteral(".install-kept");

const QString kReplacing = QStringLiteral("replacing");
const QString kReplaced = QStringLiteral("replaced");

struct MoveEntry {
    QString target;
    bool hadFile = false; // an installed file stood at the target and is kept aside
};

struct MoveJournal {
    QString state;
    std::vector<MoveEntry> entries;
    QStringList made; // the folders the move makes, the outermost first
};

QString keptPath(const QString& target) { return target + kKeptSuffix; }

bool entryExists(const QString& path, bool* isFolder = nullptr) {
    const DiskEntry entry = diskEntryAt(path);
    if (isFolder) *isFolder = entry == DiskEntry::Folder;
    return entry != DiskEntry::None;
}

bool isChartFile(const QString& relativePath) {
    const QString suffix = QFileInfo(relativePath).suffix().toLower();
    return suffix == QLatin1String("db") || suffix == QLatin1String("mbtiles");
}

// One move at a time on a journal: a second one would take the first one's
// journal for a move a crash cut short.
std::mutex& journalLock(const QString& journalPath) {
    static std::mutex guard;
    static std::map<QString, std::unique_ptr<std::mutex>> locks;
    std::lock_guard<std::mutex> lock(guard);
    std::unique_ptr<std::mutex>& held = locks[QDir::cleanPath(journalPath)];
    if (!held) held = std::make_unique<std::mutex>();
    return *held;
}

// rename(2) over what stands at `to`, both inside the storage root.
bool renameInside(const QString& from, const QString& to) {
    return isInsideStorage(from) && isInsideStorage(to) && replaceFile(from, to);
}

void writeJournal(const QString& path, const MoveJournal& journal) {
    QJsonArray files;
    for (const MoveEntry& e : journal.entries) {
        files.append(QJsonObject{{QStringLiteral("target"), e.target}, {QStringLiteral("kept"), e.hadFile}});
    }
    QJsonObject root{{QStringLiteral("state"), journal.state}, {QStringLiteral("files"), files}};
    if (!journal.made.isEmpty()) root.insert(QStringLiteral("made"), QJsonArray::fromStringList(journal.made));
    writeBytesToFile(path, QJsonDocument(root).toJson(QJsonDocument::Compact));
    syncPathToDisk(QFileInfo(path).absolutePath());
}

// A folder a journal may say its move made: a real folder (or none) on the
// way from the scope's folder down to one of the journal's files.
bool isMadeFolder(const QString& folder, const QString& top, const std::vector<MoveEntry>& entries) {
    if (QDir::cleanPath(folder) != folder || !folder.startsWith(top + QLatin1Char('/'))) return false;
    const DiskEntry entry = diskEntryAt(folder);
    if (entry != DiskEntry::None && entry != DiskEntry::Folder) return false;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const MoveEntry& e) { return e.target.startsWith(folder + QLatin1Char('/')); });
}

// A journal names only files of its scope and the folders on their way:
// anything else is no journal this program wrote.
bool readJournal(const QString& path, const InstallScope& scope, MoveJournal* journal) {
    bool ok = false;
    const QString text = readTextFile(path, &ok, int64_t(16) << 20);
    if (!ok) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject root = doc.object();
    journal->state = root.value(QStringLiteral("state")).toString();
    if (journal->state != kReplacing && journal->state != kReplaced) return false;
    for (const QJsonValue& v : root.value(QStringLiteral("files")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString target = o.value(QStringLiteral("target")).toString();
        if (!isInInstallScope(scope, target)) return false;
        journal->entries.push_back({target, o.value(QStringLiteral("kept")).toBool()});
    }
    const QString top = QDir::cleanPath(scope.folder);
    for (const QJsonValue& v : root.value(QStringLiteral("made")).toArray()) {
        const QString folder = v.toString();
        if (!isMadeFolder(folder, top, journal->entries)) return false;
        journal->made << folder;
    }
    return true;
}

// Puts every kept file back in its place, removes the new files that went
// in where nothing was and then the folders the move made, where empty; true
// when the installed files are as they were.
bool undoMove(const MoveJournal& journal) {
    bool ok = true;
    for (auto it = journal.entries.rbegin(); it != journal.entries.rend(); ++it) {
        const QString kept = keptPath(it->target);
        if (it->hadFile) {
            // No kept file: the installed one never left its place.
            if (entryExists(kept) && !renameInside(kept, it->target)) {
                warningLine() << "The installed file " << kept.toStdString() << " could not be put back as "
                              << it->target.toStdString();
                ok = false;
            }
        } else {
            bool folder = false;
            if (entryExists(it->target, &folder) && !folder) {
                try {
                    deleteIOneFile(it->target);
                } catch (const QovException& e) {
                    warningLine() << e.message().toStdString();
                    ok = false;
                }
            }
        }
    }
    removeEmptyFolders(journal.made);
    return ok;
}

// Removes the kept files of an install whose new files are all in place.
bool dropKeptFiles(const MoveJournal& journal) {
    bool ok = true;
    for (const MoveEntry& e : journal.entries) {
        if (!e.hadFile) continue;
        try {
            deleteIOneFile(keptPath(e.target));
        } catch (const QovException& ex) {
            warningLine() << "The replaced file is left as " << keptPath(e.target).toStdString() << ": "
                          << ex.message().toStdString();
            ok = false;
        }
    }
    return ok;
}

void removeJournal(const QString& path) {
    try {
        deleteIOneFile(path);
    } catch (const QovException& e) {
        warningLine() << "The install journal is left: " << e.message().toStdString();
    }
}

// The staged file into `target`'s place in one step: a rename where both lie
// on one file system, else a copy into a temporary file beside the target,
// flushed and synced, renamed over it. On a failure `reason` says what the
// file system said, where it said anything.
bool placeFile(const QString& source, const QString& target, QString* reason) {
    if (!isInsideStorage(target)) return false;
    if (replaceFile(source, target)) return true;
    const int error = errno;
    if (error != EXDEV) {
        *reason = QString::fromStdString(std::generic_category().message(error));
        return false;
    }
    try {
        copyFile(source, target, true, reason);
    } catch (const QovException&) {
        return false;
    }
    return true;
}

// "Could not install <target>", and why where the file system said.
QString notInstalled(const QString& target, const QString& reason) {
    return QStringLiteral("Could not install ") + target + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

bool finishMove(const QString& journalPath, const InstallScope& scope) {
    if (!entryExists(journalPath)) return true;
    MoveJournal journal;
    if (!readJournal(journalPath, scope, &journal)) {
        warningLine() << "The install journal " << journalPath.toStdString() << " cannot be read; it is removed";
        removeJournal(journalPath);
        return false;
    }
    const bool replaced = journal.state == kReplaced;
    const bool done = replaced ? dropKeptFiles(journal) : undoMove(journal);
    if (done) removeJournal(journalPath);
    return done;
}

} // namespace

InstallScope chartInstallScope(const QString& topFolder) { return {topFolder, isChartFile}; }

bool isInInstallScope(const InstallScope& scope, const QString& target) {
    const QString top = QDir::cleanPath(scope.folder);
    if (!scope.accepts || top.isEmpty() || QDir::cleanPath(target) != target ||
        !target.startsWith(top + QLatin1Char('/')))
        return false;
    const QString relative = target.mid(top.size() + 1);
    if (!isSafeZipEntryName(relative) || relative.endsWith(kKeptSuffix) || !scope.accepts(relative)) return false;
    // Nothing but real folders on the way down: a link there would take the
    // move, or its undo, somewhere else.
    const QStringList parts = relative.split(QLatin1Char('/'));
    QString at = top;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        at += QLatin1Char('/') + parts[i];
        const DiskEntry entry = diskEntryAt(at);
        if (entry == DiskEntry::None) break; // below a missing folder nothing stands
        if (entry != DiskEntry::Folder) return false;
    }
    return true;
}

void moveFiles(const QString& fromFolder, const QStringList& files, const InstallScope& scope,
               const QString& journalPath, const std::function<void()>& afterEachStep) {
    std::lock_guard<std::mutex> lock(journalLock(journalPath));
    const QDir from(fromFolder);
    const QDir to(scope.folder);
    const auto step = [&] {
        if (afterEachStep) afterEachStep();
    };
    // A move a crash cut short is ended first: its journal is the only
    // record of where its kept files belong.
    if (!finishMove(journalPath, scope) && entryExists(journalPath)) {
        throw QovException(QStringLiteral("Could not install ") + scope.folder +
                           QStringLiteral(": an earlier install cut short could not be ended"));
    }
    // Every target is looked at before anything moves or is made.
    MoveJournal journal{kReplacing, {}, {}};
    QStringList sources;
    const QString top = QDir::cleanPath(scope.folder);
    for (const QString& name : files) {
        const QString target = QDir::cleanPath(to.filePath(name));
        if (std::any_of(journal.entries.begin(), journal.entries.end(),
                        [&](const MoveEntry& e) { return e.target == target; }))
            continue;
        if (!isInInstallScope(scope, target)) throw QovException(QStringLiteral("Could not install ") + target);
        // The folders below the scope's own that the file needs.
        for (const QString& folder : missingFolders(QFileInfo(target).absolutePath()))
            if (folder.startsWith(top + QLatin1Char('/')) && !journal.made.contains(folder)) journal.made << folder;
        bool folder = false;
        const bool there = entryExists(target, &folder);
        if (folder || !isInsideStorage(target)) {
            throw QovException(QStringLiteral("Could not replace ") + target);
        }
        // A kept file no journal names is what an install whose journal
        // was lost left; the file in place is the installed one.
        if (there && entryExists(keptPath(target))) {
            try {
                deleteIOneFile(keptPath(target));
            } catch (const QovException&) {
                throw QovException(QStringLiteral("Could not replace ") + target);
            }
        }
        journal.entries.push_back({target, there});
        sources << from.filePath(name);
    }
    // The journal is on disk before the first folder is made and the first
    // file moves: a start after a crash finishes or undoes the install from it.
    try {
        writeJournal(journalPath, journal);
    } catch (const QovException& e) {
        throw QovException(QStringLiteral("Could not install ") + scope.folder + QStringLiteral(": ") + e.message());
    }
    step();
    const auto undo = [&](const QString& message) {
        if (undoMove(journal)) removeJournal(journalPath);
        throw QovException(message);
    };
    for (const MoveEntry& e : journal.entries) {
        if (!QDir().mkpath(QFileInfo(e.target).absolutePath()))
            undo(QStringLiteral("Could not create the folder for ") + e.target);
    }
    if (!journal.made.isEmpty()) step();
    for (const MoveEntry& e : journal.entries) {
        if (!e.hadFile) continue;
        if (!renameInside(e.target, keptPath(e.target))) undo(QStringLiteral("Could not replace ") + e.target);
        step();
    }
    for (size_t i = 0; i < journal.entries.size(); ++i) {
        const QString& target = journal.entries[i].target;
        QString reason;
        if (!placeFile(sources[int(i)], target, &reason)) undo(notInstalled(target, reason));
        step();
    }
    // The new files reach the disk before the old ones may go.
    QStringList folders;
    for (const MoveEntry& e : journal.entries) {
        syncPathToDisk(e.target);
        const QString folder = QFileInfo(e.target).absolutePath();
        if (!folders.contains(folder)) folders << folder;
    }
    for (const QString& folder : folders) syncPathToDisk(folder);
    for (const QString& folder : journal.made) syncPathToDisk(QFileInfo(folder).absolutePath());
    journal.state = kReplaced;
    try {
        writeJournal(journalPath, journal);
    } catch (const QovException& e) {
        undo(QStringLiteral("Could not install ") + scope.folder + QStringLiteral(": ") + e.message());
    }
    step();
    if (dropKeptFiles(journal)) removeJournal(journalPath);
    step();
}

void moveFiles(const QString& fromFolder, const QStringList& files, const QString& toFolder,
               const QString& journalPath, const std::function<void()>& afterEachStep) {
    moveFiles(fromFolder, files, chartInstallScope(toFolder), journalPath, afterEachStep);
}

bool finishInterruptedMove(const QString& journalPath, const InstallScope& scope) {
    std::lock_guard<std::mutex> lock(journalLock(journalPath));
    return finishMove(journalPath, scope);
}

bool finishInterruptedMove(const QString& journalPath, const QString& topFolder) {
    return finishInterruptedMove(journalPath, chartInstallScope(topFolder));
}

} // namespace qov
