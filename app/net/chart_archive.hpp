#pragma once

// Unpacking downloaded chart archives, and the checks on names a part list
// gives.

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

// Moves the files (relative paths) from one folder into another as a whole,
// replacing files of the same name: each installed file that will be
// replaced is first kept aside beside itself ("<name>.install-kept"), then
// every new file goes in (rename(2); from another file system a copy into a
// temporary file beside its target, synced and renamed over it), and only
// once all of them are in and on the disk are the kept files removed. On a
// failure every kept file goes back in its place and the new files that went
// in are removed, so the installed files are as they were; then it throws
// QovException: "Could not create the folder for <target>", "Could not
// replace <target>" (a folder stands there, or the installed file cannot be
// kept aside), "Could not install <target>" (the new file does not go in) or
// "Could not install <toFolder>: <reason>" (the journal cannot be written).
//
// Every step is written first to the journal at `journalPath` (JSON, written
// whole), which lives until the move is done, so that finishInterruptedMove
// can complete or undo a move a crash cut short. Writes and deletes stay
// inside the storage root and never go through a link. `afterEachStep` runs
// after each change on the disk (for tests that end the process there).
QOV_EXPORT void moveFiles(const QString& fromFolder, const QStringList& files, const QString& toFolder,
                          const QString& journalPath, const std::function<void()>& afterEachStep = {});

// Ends a move that a crash cut short, from its journal: before all new files
// were in, the kept files go back in their places and the new files that
// went in where nothing was are removed; after, the kept files are removed.
// True when no journal is left to act on (none, or the move ended); false
// when a step failed (the journal stays for the next try; the warning log
// says what) or the journal could not be read (it is removed and the files
// stay as they are). A journal that names anything but a .db or .mbtiles
// file below `topFolder` (the charts' folder) is one that cannot be read.
QOV_EXPORT bool finishInterruptedMove(const QString& journalPath, const QString& topFolder);

} // namespace qov
