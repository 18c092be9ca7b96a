#pragma once

// Whole-file reads and writes and file removal. File names are UTF-8.

#include "engine/base/export.hpp"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

class QSaveFile;

namespace navgl {
namespace util {

class QOV_EXPORT IOException : public std::runtime_error {
public:
    IOException(int err, const std::string& msg) : std::runtime_error(msg), code(err) {}
    const int code = 0;
};

// What stands at `path` when it is not a regular file (and not nothing):
// "a symbolic link", "a folder", "a device", "a pipe" or "a socket";
// empty otherwise. Never follows a link.
QOV_EXPORT QString nonRegularEntryKind(const QString& path);

// Makes `path` safe to write a file at, before anything is written: a
// symbolic link, a device, a pipe or a socket standing there is renamed
// aside as "<path>.damaged-<UTC time>" (the entry itself: what a link points
// at stays as it is), so a write never goes through it. `kind` says what
// stood there and `movedTo` where it went (both empty for a regular file or
// nothing); `error` is set, and nothing moved, for a folder at the path or
// an entry that cannot be renamed.
struct WritePathCheck {
    QString kind;
    QString movedTo;
    QString error;
};
QOV_EXPORT WritePathCheck clearWritePath(const QString& path);

// Commits an open QSaveFile only once everything written has reached the
// disk. QSaveFile buffers small writes and its commit renames over the old
// file even when flushing that buffer failed (a full disk), leaving an
// empty or short file where the old one was; here a failed flush cancels
// the write, keeps the old file and returns false with errno as the flush
// left it.
QOV_EXPORT bool commitWhole(QSaveFile& file);

// Replaces the file atomically (a temporary file renamed over it), never
// through a link (clearWritePath). Throws "Failed to open file <name>",
// "Failed to write file <name>" or "Failed to close file <name>"; on failure
// the previous content stays in place.
QOV_EXPORT void write_file(const std::string& filename, const std::string& data);

// Makes the folder with every missing parent; true when it exists afterwards.
// A relative path is taken from the current folder, as everywhere else; an
// empty one gives false.
QOV_EXPORT bool makePath(const std::string& path);

// Every whole-file read stops at a cap: a file that never ends (a link to
// /dev/zero) or one far larger than any the program writes is refused
// instead of being read into memory. The cap of the reads below that take
// none; the program's own small files (options, saved view, indexes) pass
// smaller ones.
constexpr std::int64_t kWholeFileMaxBytes = std::int64_t(256) << 20;

enum class WholeFileRead { Read, CannotOpen, TooLarge, Failed };

// Reads the file into `out` (empty unless Read). TooLarge once more than
// maxBytes could be read, whatever the file says its size is.
QOV_EXPORT WholeFileRead readWholeFileWithin(const QString& path, std::int64_t maxBytes, QByteArray& out);

// Words for a refused read ("the file is larger than 1 MiB"), empty for Read.
QOV_EXPORT QString wholeFileReadProblem(WholeFileRead result, std::int64_t maxBytes);

// The whole file, bytes as they are. `ok` is false (and the result empty)
// when the file cannot be opened, and false too when reading it fails part
// way or passes kWholeFileMaxBytes, so a short read is never taken for the
// whole file.
QOV_EXPORT std::string readWholeFile(const std::string& path, bool& ok);

// Through Qt's file layer, so resource paths work too; throws "Cannot read
// file <name>".
QOV_EXPORT std::string read_file(const std::string& filename);

// None when the file cannot be opened or passes kWholeFileMaxBytes.
QOV_EXPORT std::optional<std::string> readFile(const std::string& filename);

// Throws IOException(errno, "failed to unlink file").
QOV_EXPORT void deleteFile(const std::string& filename);

} // namespace util
} // namespace navgl
