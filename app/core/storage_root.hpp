#pragma once

// The storage root: the one folder below which the application keeps
// everything it writes, chosen and created once per process, and the
// per-installation identifier kept in a scrambled file inside it.
//
// The values are set during preparation on the GUI thread and published as
// an immutable snapshot, so worker threads may read them at any time.

#include "engine/base/export.hpp"

#include <QString>

namespace qov {

// Prepares the root (the given folder, or ".harborvault_" in the
// application-local data folder, else in the home folder) and the install id.
// The first successful call of the process decides; later calls return true.
QOV_EXPORT bool prepareDeviceContext(const QString& folder);
QOV_EXPORT bool setUpStorageRoot(const QString& folder);
QOV_EXPORT bool setUpInstallId();

QOV_EXPORT QString storageRoot();
QOV_EXPORT QString storageFolderName();
QOV_EXPORT QString installId();
QOV_EXPORT bool deviceContextPrepared();

// True when the path names an entry strictly below the storage root, compared
// on canonical paths (symbolic links of the parent folders resolved, the entry
// itself not followed). Always false while no root is set, and for any path
// with a ".." component.
QOV_EXPORT bool isInsideStorage(const QString& path);

QOV_EXPORT QString installIdFilePath();
QOV_EXPORT QString readInstallId();
QOV_EXPORT QString writeNewInstallId();
QOV_EXPORT bool isInstallIdInvalid();

// Why nothing can be saved below the storage root, in words ("The storage
// folder <root> is read-only: ..." or "The disk of ... is full: ..."), found
// by writing a small probe file; without a root, "No storage folder could be
// set up (tried <folder>): ..." with the remedy (QOV_STORAGE_ROOT or a
// writable home folder). Empty when writing works.
QOV_EXPORT QString storageWriteProblem();

// Forgets every value so that a test can prepare another root.
QOV_EXPORT void resetDeviceContextForTesting();

} // namespace qov
