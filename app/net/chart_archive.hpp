#pragma once

// Unpacking downloaded chart archives, and the checks on names a part list
// gives.

#include "app/core/zip_limits.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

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

// Moves the files (relative paths) from one folder into another, replacing
// files of the same name. Throws QovException on the first failure.
QOV_EXPORT void moveFiles(const QString& fromFolder, const QStringList& files, const QString& toFolder);

} // namespace qov
