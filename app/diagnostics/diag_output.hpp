#pragma once

// Where the developer self-tests write, and what they are allowed to touch.
//
// Every routine of this folder reports by lines on its two output streams:
// standard output and standard error unless a developer or a test sets other
// streams. Writes are serialised, so worker threads may write too.
//
// The routines never reach a user's data: file and store checks work in a
// temporary folder made per run, the chart downloads run only in a storage
// root made by `prepareTemporaryStorageRoot`, and the test host names come
// from the server settings, the access token from the environment.

#include "engine/base/export.hpp"

#include <QString>

#include <ostream>

namespace qov::diag {

// Null restores the standard streams.
QOV_EXPORT void setDiagnosticStreams(std::ostream* out, std::ostream* err);

// The text's UTF-8 bytes and a line end.
QOV_EXPORT void outLine(const QString& text);
QOV_EXPORT void errLine(const QString& text);
// The text's UTF-8 bytes alone (printf-style pieces without a line end).
QOV_EXPORT void outText(const QString& text);
QOV_EXPORT void errText(const QString& text);

// "1" or "0".
inline QString boolText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
// The default format of a standard stream (six significant digits).
QOV_EXPORT QString numberText(double value);

// The access token of the tile-server self-test: the environment variable
// QOV_DIAG_ACCESS_TOKEN, empty when it is not set.
QOV_EXPORT QString diagnosticsAccessToken();

// Makes the process's storage root a new temporary folder marked as one,
// unless the storage root is already such a folder. False when the root was
// prepared before on another folder (the user's own root); nothing is changed
// then.
QOV_EXPORT bool prepareTemporaryStorageRoot();
// True when the storage root was made by prepareTemporaryStorageRoot (in this
// or an earlier process).
QOV_EXPORT bool storageRootIsTemporary();

} // namespace qov::diag
