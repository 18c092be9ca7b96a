#pragma once

// Safe unpacking of a zip archive into a folder: the one unpacker of every
// archive the program reads (chart, tide, catalogue and magnetic-model
// downloads, the shipped tide database, KMZ imports). Every entry name is
// checked before anything is written: names that are empty, absolute (a
// leading "/" or "\", a drive letter), hold a ".." component (with "/" or
// "\" as the separator) or resolve outside the folder refuse the whole
// archive; "." and empty components are dropped. Each file is written
// through a temporary file and checked against its CRC.

#include "app/core/zip_limits.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

#include <vector>

class QFileDevice;
class QuaZip;

namespace qov {

// The sizes the open archive's directory declares for each entry; false when
// the directory cannot be read.
QOV_EXPORT bool readZipEntrySizes(QuaZip& zip, std::vector<ZipEntrySize>* sizes);

// The declared size of the archive's current entry, or -1 when unknown.
QOV_EXPORT qint64 currentZipEntryDeclaredSize(QuaZip& zip);

// True when the archive's current entry (deflated or stored) inflates to
// more than `declaredBytes`: the unzipper stops at the declared size and
// then finds the CRC wrong, which alone would read as mere damage. Reads at
// most one byte past the declared size.
QOV_EXPORT bool currentZipEntryPassesDeclaredSize(QuaZip& zip, qint64 declaredBytes);

// Why the number of entries the archive's directory says it holds is over
// `limits` (zipEntryCountProblem), or an empty text. The count is read from
// the end record (the zip64 one when there is one), so an archive whose
// count the unzipper cannot use (65,535 entries and more) still tells it;
// an archive without an end record declares nothing here.
QOV_EXPORT QString zipDeclaredEntryCountProblem(const QString& zipPath, const ZipLimits& limits);

// True when the entry name may be unpacked below a folder: false for an
// empty name, one with a NUL, an absolute one ("/" or "\" first, a drive
// letter) and one with a ".." component. Then `relative` (when given) is the
// path it unpacks to, "\" read as "/" and "." and empty components dropped
// ("a\b.txt" and "./a//b.txt" are both "a/b.txt"), and `folderOnly` says
// that it names a folder (a last "/", "\" or ".", or nothing left at all).
QOV_EXPORT bool zipEntryPath(const QString& name, QString* relative, bool* folderOnly);
QOV_EXPORT bool isSafeZipEntryName(const QString& name);

// Unpacks every entry into `folder` (which must exist) and returns the
// relative paths of the files written (as zipEntryPath gives them, each once). On failure returns false with the
// reason in `error`; files already written stay in the folder, so callers
// unpack into a staging folder of their own. An archive without files is a
// failure ("The archive holds no files."), and so is one over `limits`
// (checked before anything is written for the number of entries, the sizes
// the archive declares, their ratio to the packed sizes and the free disk
// space, and byte by byte while inflating, where an entry may not pass its
// declared size). Each file is flushed to disk before the
// next is written unless `syncEachFile` is false (an archive of thousands of
// small files, whose install is marked done by a last step of the caller's
// own).
QOV_EXPORT bool extractZipSafely(const QString& zipPath, const QString& folder, QStringList* written,
                                 QString* error, const ZipLimits& limits = ZipLimits::downloads(),
                                 bool syncEachFile = true);

// Why writing `out` failed, as " (reason)": a full disk in words
// (diskSpaceText) when the disk has less than `needed` free or said so.
QOV_EXPORT QString writeFailureText(const QFileDevice& out, const QString& folder, qint64 needed,
                                    const ZipLimits& limits);

// Renames `from` over `to` in one step, replacing a file there (both on one
// file system). A reader that has the old file open keeps reading it.
QOV_EXPORT bool replaceFile(const QString& from, const QString& to);

} // namespace qov
