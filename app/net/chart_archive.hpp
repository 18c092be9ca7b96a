#pragma once

// Unpacking downloaded chart archives, the checks on names a part list
// gives, and the whole-or-nothing move of installed files that chart
// installs and the archive downloads (tide database, magnetic model,
// station catalogues) share.

#include "app/core/zip_limits.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

#include <functional>

namespace qov {

// A plain file name: not empty, no path separator, no drive prefix, not "."
// or "..".
QOV_EXPORT bool isPlainFileName(const QString& name);

// Unpacks every file of the zip archive below `folder` with
// extractZipSafely and returns their paths relative to it. Throws
// QovException with extractZipSafely's reason when it refuses the archive or
// an entry fails to unpack.
QOV_EXPORT QStringList unpackArchive(const QString& zipPath, const QString& folder,
                                     const ZipLimits& limits = ZipLimits::charts());

// The files one kind of install may move, and so the only ones its journal
// may name: each below `folder`, named by its clean path, with nothing but
// real folders (no link) on the way down to it, and its path relative to the
// folder one that `accepts` takes (a safe archive name, never one ending in
// ".install-kept").
struct InstallScope {
    QString folder;
    bool (*accepts)(const QString& relativePath) = nullptr;
};

// Chart installs: .db and .mbtiles files below the charts' folder.
QOV_EXPORT InstallScope chartInstallScope(const QString& topFolder);
// Whether `target` (an absolute path) is a file that `scope` may move in.
QOV_EXPORT bool isInInstallScope(const InstallScope& scope, const QString& target);

// Moves the files (relative paths) from one folder into the scope's folder
// as a whole, replacing files of the same name: each installed file that
// will be replaced is first kept aside beside itself ("<name>.install-kept"),
// the folders the new files need are made, then every new file goes in
// (rename(2); from another file system a copy into a temporary file beside
// its target, synced and renamed over it), and only once all of them are in
// and on the disk are the kept files removed. On a failure every kept file
// goes back in its place, the new files that went in are removed and so are
// the folders the move made (those still empty), so the installed files are
// as they were; then it throws QovException: "Could not create the folder
// for <target>", "Could not replace <target>" (a folder stands there, or the
// installed file cannot be kept aside), "Could not install <target>: <reason>"
// (the new file does not go in; the reason is what the file system said of
// the rename or the copy, left out where it said nothing), "Could not
// install <target>" (the scope does not take it; then nothing moved) or
// "Could not install <folder>: <reason>" (the journal cannot be written).
//
// Every step is written first to the journal at `journalPath` (JSON, written
// whole), which lives until the move is done, so that finishInterruptedMove
// can complete or undo a move a crash cut short. Writes and deletes stay
// inside the storage root and never go through a link. One move at a time
// runs on a journal in the process. `afterEachStep` runs after each change
// on the disk (for tests that end the process there).
QOV_EXPORT void moveFiles(const QString& fromFolder, const QStringList& files, const InstallScope& scope,
                          const QString& journalPath, const std::function<void()>& afterEachStep = {});
// A chart's files into the charts' folder `toFolder` (chartInstallScope).
QOV_EXPORT void moveFiles(const QString& fromFolder, const QStringList& files, const QString& toFolder,
                          const QString& journalPath, const std::function<void()>& afterEachStep = {});

// Ends a move that a crash cut short, from its journal: before all new files
// were in, the kept files go back in their places, the new files that went
// in where nothing was are removed and so are the folders the move made,
// where empty; after, the kept files are removed. True when no journal is
// left to act on (none, or the move ended); false when a step failed (the
// journal stays for the next try; the warning log says what) or the journal
// could not be read (it is removed and the files stay as they are). A
// journal that names any file outside `scope` (isInInstallScope), or a
// folder that holds none of its files, is one that cannot be read.
QOV_EXPORT bool finishInterruptedMove(const QString& journalPath, const InstallScope& scope);
// The same for a chart install into the charts' folder `topFolder`.
QOV_EXPORT bool finishInterruptedMove(const QString& journalPath, const QString& topFolder);

} // namespace qov
