#pragma once

// Unpacking downloaded chart archives without trusting their entry names,
// and the checks on names a part list gives.

#include "app/core/zip_limits.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

namespace qov {

// A plain file name: not empty, no path separator, no drive prefix, not "."
// or "..".
QOV_EXPORT bool isPlainFileName(const QString& name);

// A relative path inside the target: no absolute path, drive prefix,
// backslash, empty, "." or ".." component.
QOV_EXPORT bool isSafeArchiveEntry(const QString& name);

// Unpacks every file of the zip archive below `folder` and returns their
// paths relative to it. Throws QovException when the archive cannot be read,
// holds no file, names an entry outside the folder or holds more entries
// than `limits` allow (nothing is unpacked then), or an entry fails to
// unpack or inflates beyond the limits.
QOV_EXPORT QStringList unpackArchive(const QString& zipPath, const QString& folder,
                                     const ZipLimits& limits = ZipLimits::charts());

// Moves the files (relative paths) from one folder into another, replacing
// files of the same name. Throws QovException on the first failure.
QOV_EXPORT void moveFiles(const QString& fromFolder, const QStringList& files, const QString& toFolder);

} // namespace qov
