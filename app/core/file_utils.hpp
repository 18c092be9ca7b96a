#pragma once

// Whole-file reads and writes, file and folder handling that never deletes
// anything outside the storage root, fixed-key scrambling of data and image
// files, strict number parsers and small text helpers. Failures throw
// QovException with a fixed text followed by the path or input; the read
// functions report through their ok flag instead.

#include "app/core/qov_exception.hpp"
#include "engine/base/export.hpp"
#include "engine/util/io.hpp"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace qov {

// Commits a QSaveFile only once its buffered bytes reached the disk: on a
// full disk the old file stays and the call gives false (engine/util/io.hpp).
using navgl::util::commitWhole;

class OutputStream;

// Files and folders. Writes go through a temporary file that replaces the
// target only once every byte is on disk, so a failed write keeps the old file.

// The one way the program writes a file whole. Before a byte is written it
// looks at what stands at the path itself (lstat, never following it): a
// symbolic link, a device, a pipe or a socket is kept aside as damaged
// ("<path>.damaged-<UTC time>", the link itself, not what it points at) and
// the warning log says so; only then is the temporary file made, so what a
// link pointed at is never written. open() fails (with the reason in
// errorString()) for a folder at the path and when such an entry cannot be
// moved away.
class QOV_EXPORT AtomicFile : public QSaveFile {
public:
    explicit AtomicFile(const QString& path);
    bool open(OpenMode mode) override;
    // Where a link or other entry found at the path went; empty when none.
    QString keptAside() const { return aside; }

private:
    QString aside;
};

// What stands at `path` when it is not a regular file (and not nothing):
// "a symbolic link", "a folder", "a device", "a pipe" or "a socket";
// empty otherwise. Never follows a link.
QOV_EXPORT QString nonRegularEntryKind(const QString& path);
// What stands at `path` itself (lstat: a link is a link, never what it
// points at); the path is cleaned first, so "tmp/" names the entry "tmp".
enum class DiskEntry { None, File, Folder, Link, Other };
QOV_EXPORT DiskEntry diskEntryAt(const QString& path);
QOV_EXPORT void writeBytesToFile(const QString& path, const QByteArray& bytes);
QOV_EXPORT void writeTextToFile(const QString& path, const QString& text);
// The whole file decoded as UTF-8; ok false and an empty text when it cannot
// be opened or read, or holds more than maxBytes (`result` says which).
QOV_EXPORT QString readTextFile(const QString& path, bool* ok,
                                int64_t maxBytes = navgl::util::kWholeFileMaxBytes,
                                navgl::util::WholeFileRead* result = nullptr);
// Renames a damaged file (a link: the link) to "<path>.damaged-<UTC time>",
// where nothing writes over it and the user finds it; the new path, empty
// when the rename failed.
QOV_EXPORT QString keepDamagedFileAside(const QString& path);
// The same for a SQLite store: its journal files ("-journal", "-wal",
// "-shm") go with it under the new name, so the store kept aside keeps
// them and a new store at the path never takes them for its own. Only for
// a store that no connection holds open.
QOV_EXPORT QString keepDamagedStoreAside(const QString& path);
QOV_EXPORT bool fileExists(const QString& path);
QOV_EXPORT bool folderExists(const QString& path);
QOV_EXPORT bool makePath(const QString& path);
QOV_EXPORT bool makeDirectory(const QString& path);
// The folders of `path` (itself included) that do not exist yet, the
// outermost first: what makePath(path) will make.
QOV_EXPORT QStringList missingFolders(const QString& path);
// Removes each of the folders that is empty, the last first (a list of
// missingFolders: the innermost go before the folders that held them). A
// folder that holds anything, a link and anything outside the storage root
// stay.
QOV_EXPORT void removeEmptyFolders(const QStringList& folders);
// What removeOneFile did: nothing stands at the path any more; the path lies
// outside the storage root; or a folder stands there, or the unlink failed.
enum class FileRemoval { Gone, OutsideStorage, Failed };
// Removes the entry at `path` (a link: the link itself, never what it points
// at), quietly: only inside the storage root, never a folder.
QOV_EXPORT FileRemoval removeOneFile(const QString& path);
// The same with a line printed; throws "Deleting file outside our storage is
// not permitted." or "Error deleting file", each followed by the path.
QOV_EXPORT void deleteIOneFile(const QString& path);
QOV_EXPORT void deleteFolder(const QString& path);
QOV_EXPORT void deleteFolderContents(const QString& path);
// Copies `from` to `to` whole (through a temporary file beside it); throws
// "CopyFile failed:<from>to<to>" and, when `reason` is given, says there
// why (what the file system said of the file that failed).
QOV_EXPORT void copyFile(const QString& from, const QString& to, bool overwrite, QString* reason = nullptr);
QOV_EXPORT void concatenateFiles(const QString& output, const std::vector<QString>& inputs);
QOV_EXPORT bool renameFile(const QString& from, const QString& to);
// Flushes a file, or a folder's own entry list (not its files), to the disk,
// so that a power cut after a rename finds the renamed data there too. Best
// effort: a path that cannot be opened or a file system that cannot sync is
// not an error.
QOV_EXPORT void syncPathToDisk(const QString& path);
// Flushes everything written to the file system that holds `path` (files,
// their data and folder entries) to the disk: one flush for thousands of
// new files. False when it cannot (the path cannot be opened, or the file
// system failed to write).
QOV_EXPORT bool syncFileSystemToDisk(const QString& path);
QOV_EXPORT QString joinPath(const QString& folder, const QString& name);
// A file of the assets folder: the folder joined with the relative path
// ("/" between them when the folder has none at its end), in native
// separators; the relative path alone when no folder is given.
QOV_EXPORT QString assetFilePath(const QString& assetsFolder, const QString& relative);
// The assets' relative paths of the shipped images:
// "styles/naut_images/<name>.png" (markers, arrows, buttons) and
// "styles/naut_images/imak/<name>.png" (chart, station and waypoint symbols).
QOV_EXPORT QString nautImageAsset(const QString& name);
QOV_EXPORT QString symbolIconAsset(const QString& name);
// The text after the last native separator (one trailing separator ignored);
// throws "fileinfo must have a separator" + the separator when there is none.
QOV_EXPORT QString lastPathComponent(const QString& path);
QOV_EXPORT QString lastPathComponentOrSelf(const QString& path, bool* ok = nullptr);

// Scrambling: byte i XOR key[i & 7].
QOV_EXPORT void xorScramble(QByteArray& data, const unsigned char key[8]);
QOV_EXPORT QByteArray readScrambledFile(const QString& path, bool* ok);
QOV_EXPORT QString readScrambledTextFile(const QString& path, bool* ok);
QOV_EXPORT void writeScrambledTextFile(const QString& path, const QString& text);
QOV_EXPORT void scrambleBytes(QByteArray& data);
// The image key, for the tools that scramble the shipped assets.
QOV_EXPORT void scrambleImageBytes(QByteArray& data);

// Strict parsers of the whole text (base 10, C locale); throw the function's
// "... parse error:" message followed by the text.
QOV_EXPORT double stringToDouble(const QString& text);
QOV_EXPORT float stringToFloat(const QString& text);
QOV_EXPORT int stringToInt(const QString& text);
QOV_EXPORT short stringToShort(const QString& text);
QOV_EXPORT unsigned int stringToUnsignedInt(const QString& text);
QOV_EXPORT int64_t stringToLongLong(const QString& text);
QOV_EXPORT uint64_t stringToUnsignedLongLong(const QString& text);
// A number as a person typed it, in the digits of their own script: every
// decimal digit (Arabic-Indic, Persian, Devanagari, the full-width digits of
// an East Asian input method) becomes its ASCII digit; the Arabic decimal
// separator and the full-width full stop a point; the full-width plus and
// minus and the minus sign their ASCII signs; the invisible direction marks
// that right-to-left text carries go. Everything else stays as typed, so the
// strict parsers still refuse what is no number ("5,5", "٥٬٠٠٠").
QOV_EXPORT QString asciiDigitsText(const QString& typed);
// stringToDouble and stringToInt of a typed text (asciiDigitsText); a
// refusal names the text as typed.
QOV_EXPORT double typedStringToDouble(const QString& typed);
QOV_EXPORT int typedStringToInt(const QString& typed);
// For a refused number that reads with a point in place of its one comma
// ("5,5"): " Type a point, not a comma: 5.5." to add to the refusal; empty
// for any other text.
QOV_EXPORT QString decimalCommaAdvice(const QString& text);
// The same advice for the message of stringToDouble's refusal of a text;
// empty for any other message.
QOV_EXPORT QString decimalCommaAdviceForRefusal(const QString& message);

// Text helpers.
QOV_EXPORT QString doubleToQString(double value, char format, int precision);
QOV_EXPORT QString degreeSign();
// 3.05 -> "3", 3.27 -> "3.3", 0.05 -> "0.05", 0.000001 -> "0".
QOV_EXPORT QString formatCompactDecimal(double x);
QOV_EXPORT QString makeSafeFileName(const QString& text, int maxLength = -1);
// A waypoint identifier for an autopilot (WPL, RMB, APB, BWC): the ASCII
// letters and digits of the first maxLength characters of the name, a letter
// with a plain Latin form taking it ("Ærø" -> "AEro", "é" -> "e"), at most
// maxLength long; "WP" + number when nothing is left.
QOV_EXPORT QString makeWaypointIdentifier(const QString& name, int number, int maxLength);
QOV_EXPORT QString makeWaypointIdentifier16(const QString& name, int number);
// The identifiers of one batch (a route, the waypoints sent together): as
// makeWaypointIdentifier with the index as number, and never two alike (a
// repeated one ends in the lowest number that makes it unique).
QOV_EXPORT QStringList makeWaypointIdentifiers(const QStringList& names, int maxLength);
QOV_EXPORT bool isValidEmail(const QString& text);
QOV_EXPORT void writeUtf8ToStream(const QString& text, OutputStream& stream);
QOV_EXPORT void printLine(const QString& text);
QOV_EXPORT void replaceAll(std::string& text, const std::string& from, const std::string& to);
QOV_EXPORT bool isDeveloperMode();
QOV_EXPORT bool isAutoRouteEnabled();

} // namespace qov
