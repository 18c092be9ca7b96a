/*
 * Reads, writes, copies and deletes files and folders, and turns text into numbers, file names and
 * waypoint identifiers. Content is written through AtomicFile, which first clears the path of
 * anything that is not a regular file, then fills a temporary file that takes the target's place
 * on commit, so a failure on the way keeps the old file. Deletions depend on isInsideStorage and
 * judge an entry by diskEntryAt, which sees a link as a link. Most failures come out as a
 * QovException with the path or text in its message, while some functions report by a return
 * value. The strict number parsers share one template, and the variants for typed text first bring
 * the digits into ASCII.
 */
#include "app/core/file_utils.hpp"

#include "app/core/app_log.hpp"
#include "app/core/streams.hpp"
#include "app/core/zip_limits.hpp"
#include "app/core/storage_root.hpp"
#include "engine/globals/asset_scramble.hpp"

#include <QDateTime>
#include <QLocale>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qov {

namespace {

void throwParseError(const char* prefix, const QString& text) {
    throw QovException(QLatin1String(prefix) + text);
}

// The Qt converters clear ok for empty text, for letters left over and for a value out of the
// type's range, so 70000 as a short is refused and not wrapped.
template <typename T, typename Convert>
T parseStrict(const QString& text, const char* prefix, Convert convert) {
    bool ok = false;
    const T value = convert(text, &ok);
    if (!ok) throwParseError(prefix, text);
    return value;
}

// "Error writing file: PATH", with a full disk said in words (the error
// says so, or the disk has less free than the file needs).
[[noreturn]] void throwWriteError(const QString& path, qint64 bytes, int error) {
    QString text = QStringLiteral("Error writing file: ") + path;
    // A negative figure means the free space is unknown and is not compared. With 3 MB free and 5
    // MB to write, the message speaks of disk space even if the error code says something else.
    // EDQUOT is a used-up quota, which can happen on a disk with room left.
    const qint64 free = freeDiskBytes(QFileInfo(path).absolutePath());
    if (error == ENOSPC || error == EDQUOT || (free >= 0 && free < bytes)) {
        text += QStringLiteral(" (") + diskSpaceText(bytes, free) + QLatin1Char(')');
    } else if (!fileWriteProblem(error).isEmpty()) {
        text += QStringLiteral(" (") + fileWriteProblem(error) + QLatin1Char(')');
    }
    throw QovException(text);
}

void commitOrThrow(QSaveFile& file, const QString& path, qint64 bytes) {
    // errno goes along as an argument because the path and disk queries in throwWriteError may
    // overwrite it.
    if (!navgl::util::commitWhole(file)) throwWriteError(path, bytes, errno);
}

// Compares plain ASCII ranges instead of using the locale's letter tests, so no byte of a
// multi-byte UTF-8 character ever passes.
bool isAsciiWordByte(char c, bool allowUnderscore) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (allowUnderscore && c == '_');
}

// The path with no trailing separator and no "." parts: "tmp/" names the
// entry "tmp", so a link there is seen as a link and not as its target.
QString cleanedPath(const QString& path) {
    return path.isEmpty() ? path : QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

// Uses lstat, which describes the link itself. None stands for every failure of that call, such as
// a parent folder that may not be searched, and not just for a missing entry.
DiskEntry diskEntryAt(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(cleanedPath(path)).constData(), &st) != 0) return DiskEntry::None;
    if (S_ISLNK(st.st_mode)) return DiskEntry::Link;
    if (S_ISDIR(st.st_mode)) return DiskEntry::Folder;
    if (S_ISREG(st.st_mode)) return DiskEntry::File;
    return DiskEntry::Other;
}

QString nonRegularEntryKind(const QString& path) { return navgl::util::nonRegularEntryKind(path); }

AtomicFile::AtomicFile(const QString& path) : QSaveFile(path) {}

bool AtomicFile::open(OpenMode mode) {
    const QString path = fileName();
    // Has to come before QSaveFile::open, which follows a link at the path and would replace the
    // file it points at.
    const navgl::util::WritePathCheck check = navgl::util::clearWritePath(path);
    if (!check.error.isEmpty()) {
        setErrorString(check.error);
        // A folder in the way is refused like the rest, with the error string set, but without a
        // line in the log.
        if (check.kind != QLatin1String("a folder"))
            warningLine() << path.toStdString() << " is " << check.kind.toStdString()
                          << ", not a file; it is not written through and could not be moved aside";
        return false;
    }
    if (!check.movedTo.isEmpty()) {
        aside = check.movedTo;
        warningLine() << path.toStdString() << " was " << check.kind.toStdString()
                      << ", not a file; it is kept as " << aside.toStdString() << " and a new file is written";
    }
    return QSaveFile::open(mode);
}

void writeBytesToFile(const QString& path, const QByteArray& bytes) {
    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw QovException(QStringLiteral("Error opening file:") + path);
    // Cleared so that a code left by some earlier call is not taken for the cause of a short
    // write.
    errno = 0;
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        // Saved at once, since cancelling and asking for the free space can change errno.
        // QSaveFile buffers small writes, so a full disk may show up here or only in
        // commitOrThrow; both lead to the same message.
        const int error = errno;
        file.cancelWriting();
        const qint64 free = freeDiskBytes(QFileInfo(path).absolutePath());
        if (error == ENOSPC || error == EDQUOT || (free >= 0 && free < bytes.size())) {
            throwWriteError(path, bytes.size(), error);
        }
        throw QovException(QStringLiteral("writeBytesToFile mismatch:%1!=%2").arg(written).arg(bytes.size()));
    }
    commitOrThrow(file, path, bytes.size());
}

void writeTextToFile(const QString& path, const QString& text) { writeBytesToFile(path, text.toUtf8()); }

// An empty file gives empty text with ok true, so judge the read by ok or result and never by the
// text. Either pointer may be null.
QString readTextFile(const QString& path, bool* ok, int64_t maxBytes, navgl::util::WholeFileRead* result) {
    QByteArray bytes;
    const navgl::util::WholeFileRead read = navgl::util::readWholeFileWithin(path, maxBytes, bytes);
    if (result) *result = read;
    if (ok) *ok = read == navgl::util::WholeFileRead::Read;
    return QString::fromUtf8(bytes);
}

QString keepDamagedFileAside(const QString& path) {
    const QString aside = path + QStringLiteral(".damaged-") +
                          QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("yyyyMMdd-hhmmss"));
    // QFile::rename does not overwrite, so a second damaged file kept within the same second fails
    // here. The empty result tells the caller that the file is still at its old path.
    return QFile::rename(path, aside) ? aside : QString();
}

// SQLite finds a journal by the store's name plus a suffix. The journals therefore move to the new
// name with the suffix last, as in x.db.damaged-...-wal, and none stays behind to be paired with a
// new store at the old path. The store moves first; if it cannot, the journals stay beside it.
QString keepDamagedStoreAside(const QString& path) {
    const QString aside = keepDamagedFileAside(path);
    if (aside.isEmpty()) return aside;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString journal = path + QLatin1String(suffix);
        if (QFileInfo::exists(journal) && !QFile::rename(journal, aside + QLatin1String(suffix)))
            warningLine() << "The journal " << journal.toStdString() << " could not be kept with its store";
    }
    return aside;
}

bool fileExists(const QString& path) { return QFile::exists(path); }

bool folderExists(const QString& path) { return QDir(path).exists(); }

// Creates the parents too, and succeeds if the folder is already there. A relative path would be
// taken from the file system's root and not from the current folder, so pass an absolute one.
bool makePath(const QString& path) { return QDir::root().mkpath(path); }

bool makeDirectory(const QString& path) { return makePath(path); }

// Climbs from the path to the first entry that exists and lists the outermost folder first: with
// only /s present, /s/a/b gives /s/a, then /s/a/b. Taken before makePath, the list names the
// folders that call will create.
QStringList missingFolders(const QString& path) {
    QStringList missing;
    for (QString at = cleanedPath(path); !at.isEmpty() && diskEntryAt(at) == DiskEntry::None;) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        // The topmost folder is its own parent, and without this stop the climb could go round
        // forever.
        if (up == at) break;
        at = up;
    }
    return missing;
}

void removeEmptyFolders(const QStringList& folders) {
    // Runs backwards through an outermost-first list such as missingFolders gives, because a
    // parent is empty only once its child has gone. A folder that holds something stays, and so do
    // its parents, without an error.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        // rmdir takes only an empty folder, and never a link.
        if (diskEntryAt(*it) == DiskEntry::Folder && isInsideStorage(*it))
            ::rmdir(QFile::encodeName(cleanedPath(*it)).constData());
    }
}

// Opening read-only works for a folder as well, where fsync makes new and renamed entries last.
// Failures are passed over, so callers get no promise that the data arrived.
void syncPathToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// syncfs flushes the whole file system that holds the path, other programs' data included, so it
// can take much longer than syncPathToDisk. Unlike that one it reports failure.
bool syncFileSystemToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

FileRemoval removeOneFile(const QString& path) {
    // Asked before the disk is looked at, so a path outside is refused whether or not it exists.
    // Inside, a missing file counts as Gone, which lets a deletion be repeated; a folder is
    // Failed.
    if (!isInsideStorage(path)) return FileRemoval::OutsideStorage;
    const DiskEntry entry = diskEntryAt(path);
    if (entry == DiskEntry::None) return FileRemoval::Gone;
    // A link goes itself; what it points at is not ours to remove.
    if (entry == DiskEntry::Folder || ::unlink(QFile::encodeName(cleanedPath(path)).constData()) != 0)
        return FileRemoval::Failed;
    return FileRemoval::Gone;
}

void deleteIOneFile(const QString& path) {
    printLine(QStringLiteral("deleteIOneFile:") + path);
    switch (removeOneFile(path)) {
    case FileRemoval::Gone: return;
    case FileRemoval::OutsideStorage:
        throw QovException(QStringLiteral("Deleting file outside our storage is not permitted.") + path);
    case FileRemoval::Failed: throw QovException(QStringLiteral("Error deleting file") + path);
    }
}

namespace {

// Removes the folder's entries and then the folder, never following a link:
// a link inside goes as an entry of its own.
bool removeTree(const QString& folder) {
    // A failure is remembered but does not stop the loop, so as much as possible is removed. The
    // storage check is the caller's duty: deleteFolder makes it once for the whole tree.
    bool ok = true;
    QDir dir(folder);
    // Hidden and System bring in dot files, sockets and broken links. Left off the list, they
    // would stay in the folder and make the final rmdir fail.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = folder + QLatin1Char('/') + entry.fileName();
        const DiskEntry kind = diskEntryAt(path);
        // The entry vanished after the listing was made, which is the wanted result and no
        // failure.
        if (kind == DiskEntry::None) continue;
        if (kind == DiskEntry::Folder) {
            // The call stands before ok on purpose: the other way round, one earlier failure would
            // skip this subtree.
            ok = removeTree(path) && ok;
        } else if (::unlink(QFile::encodeName(path).constData()) != 0) {
            ok = false;
        }
    }
    return ::rmdir(QFile::encodeName(folder).constData()) == 0 && ok;
}

} // namespace

void deleteFolder(const QString& path) {
    printLine(QStringLiteral("deleteFolder:") + path);
    if (!isInsideStorage(path)) {
        throw QovException(QStringLiteral("Deleting dir outside our storage is not permitted.") + path);
    }
    const QString clean = cleanedPath(path);
    const DiskEntry entry = diskEntryAt(clean);
    if (entry == DiskEntry::None) return;
    if (entry == DiskEntry::Link) {
        // Only the link goes; what it points at is not ours to remove.
        if (::unlink(QFile::encodeName(clean).constData()) != 0)
            throw QovException(QStringLiteral("Error deleting folder:") + path);
        return;
    }
    // Anything else at the path, such as a regular file, is left as it is, without an error.
    if (entry != DiskEntry::Folder) return;
    if (!removeTree(clean)) throw QovException(QStringLiteral("Error deleting folder:") + path);
}

// Empties the folder but keeps it. Each entry passes the storage check of deleteFolder or
// deleteIOneFile, and the first that fails throws and leaves the rest in place, whereas removeTree
// carries on.
void deleteFolderContents(const QString& path) {
    const QString clean = cleanedPath(path);
    // Only a real folder is emptied: the contents of a link's target are not ours.
    if (diskEntryAt(clean) != DiskEntry::Folder) return;
    QDir dir(clean);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::DirsFirst | QDir::Name);
    for (const QFileInfo& entry : entries) {
        // isDir follows links, so a link to a folder needs the second test to reach
        // deleteIOneFile, which removes just the link.
        if (entry.isDir() && !entry.isSymLink()) {
            deleteFolder(entry.absoluteFilePath());
        } else {
            deleteIOneFile(entry.absoluteFilePath());
        }
    }
}

void copyFile(const QString& from, const QString& to, bool overwrite, QString* reason) {
    const QString failed = QStringLiteral("CopyFile failed:") + from + QStringLiteral("to") + to;
    // The exception has the same text for each of these failures, and the cause goes to reason. A
    // refusal for lying outside the storage is thrown directly and leaves reason untouched.
    const auto fail = [&](const QString& why) {
        if (reason) *reason = why;
        throw QovException(failed);
    };
    // Replacing a file is only allowed where deleting it would be.
    if (overwrite && !isInsideStorage(to)) {
        throw QovException(QStringLiteral("Deleting file outside our storage is not permitted.") + to);
    }
    // exists follows a link and is false for one whose target is missing, so the link test is
    // needed to keep such an entry from being replaced.
    if (!overwrite && (QFileInfo::exists(to) || QFileInfo(to).isSymLink())) fail(QStringLiteral("the file exists"));
    // The copy goes into a temporary file beside the target, which is renamed
    // over the target only once every byte is on disk: a failed copy keeps
    // the old target whole.
    QFile in(from);
    // The source is opened first, so one that cannot be read fails before anything happens at the
    // target.
    if (!in.open(QIODevice::ReadOnly)) fail(in.errorString());
    AtomicFile out(to);
    if (!out.open(QIODevice::WriteOnly)) fail(out.errorString());
    static constexpr qint64 kChunk = 1 << 20;
    while (true) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty()) {
            // An empty chunk means either the end of the file or a failed read; taking both for
            // the end would commit a cut-off copy.
            if (in.error() != QFileDevice::NoError || !in.atEnd()) {
                const QString why = in.errorString();
                out.cancelWriting();
                fail(why);
            }
            break;
        }
        if (out.write(chunk) != chunk.size()) {
            // Copied before cancelWriting, which puts its own message in place of the real cause.
            const QString why = out.errorString();
            out.cancelWriting();
            fail(why);
        }
    }
    // Set while the file is still temporary, so it never appears under its final name with other
    // permissions than the source's.
    out.setPermissions(in.permissions());
    if (!out.flush() || !out.commit()) fail(out.errorString());
}

// Each input is read into memory whole. The output is committed only after the last one, so an
// input that cannot be opened leaves the earlier output as it was.
void concatenateFiles(const QString& output, const std::vector<QString>& inputs) {
    AtomicFile out(output);
    if (!out.open(QIODevice::WriteOnly)) throw QovException(QStringLiteral("Error opening file:") + output);
    for (const QString& input : inputs) {
        QFile in(input);
        if (!in.open(QIODevice::ReadOnly)) {
            out.cancelWriting();
            throw QovException(QStringLiteral("Error opening file") + input);
        }
        const QByteArray bytes = in.readAll();
        const qint64 written = out.write(bytes);
        if (written != bytes.size()) {
            out.cancelWriting();
            throw QovException(QStringLiteral("writeBytesToFile mismatch:%1!=%2").arg(written).arg(bytes.size()));
        }
    }
    commitOrThrow(out, output, out.size());
}

// Returns false if the new name is already taken, as QFile::rename does not replace a file.
bool renameFile(const QString& from, const QString& to) { return QFile::rename(from, to); }

// An empty folder would give /name at the file system's root, so callers that may have none test
// for it first, as assetFilePath does.
QString joinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString assetFilePath(const QString& assetsFolder, const QString& relative) {
    return QDir::toNativeSeparators(assetsFolder.isEmpty() ? relative : joinPath(assetsFolder, relative));
}

QString nautImageAsset(const QString& name) {
    return QStringLiteral("styles/naut_images/") + name + QStringLiteral(".png");
}

QString symbolIconAsset(const QString& name) {
    return QStringLiteral("styles/naut_images/imak/") + name + QStringLiteral(".png");
}

// Drops one separator at the end, so /a/b/ becomes /a/b and yields b. A bare name without a
// separator throws; lastPathComponentOrSelf gives it back whole with ok false.
QString lastPathComponent(const QString& path) {
    const QChar sep = QDir::separator();
    QString rest = path;
    if (rest.endsWith(sep)) rest.chop(1);
    const int i = rest.lastIndexOf(sep);
    if (i < 0) throw QovException(QStringLiteral("fileinfo must have a separator") + sep);
    return rest.mid(i + 1);
}

QString lastPathComponentOrSelf(const QString& path, bool* ok) {
    try {
        const QString name = lastPathComponent(path);
        if (ok) *ok = true;
        return name;
    } catch (const QovException&) {
        if (ok) *ok = false;
        return path;
    }
}

// Works in place and repeats the eight key bytes, so byte 9 meets key[1]. A second run with the
// same key restores the data.
void xorScramble(QByteArray& data, const unsigned char key[8]) {
    char* bytes = data.data();
    const int n = data.size();
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i & 7]);
}

QByteArray readScrambledFile(const QString& path, bool* ok) {
    return navgl::readScrambledFile(path, navgl::kImageAssetKey, ok);
}

QString readScrambledTextFile(const QString& path, bool* ok) {
    return QString::fromUtf8(navgl::readScrambledFile(path, navgl::kDataAssetKey, ok));
}

// Uses the same key as readScrambledTextFile; the image functions have another, so the two kinds
// cannot be mixed.
void writeScrambledTextFile(const QString& path, const QString& text) {
    QByteArray bytes = text.toUtf8();
    navgl::xorScramble(bytes, navgl::kDataAssetKey);
    writeBytesToFile(path, bytes);
}

void scrambleBytes(QByteArray& data) { navgl::xorScramble(data, navgl::kDataAssetKey); }

void scrambleImageBytes(QByteArray& data) { navgl::xorScramble(data, navgl::kImageAssetKey); }

namespace {
// Shared by stringToDouble and decimalCommaAdviceForRefusal, which recognises a refusal by this
// prefix, so the two must not drift apart.
constexpr char kNotADouble[] = "stringToDouble parse error:";
} // namespace

double stringToDouble(const QString& text) {
    return parseStrict<double>(text, kNotADouble, [](const QString& t, bool* ok) { return t.toDouble(ok); });
}

// Decimal digits of other scripts become 0 to 9, the Arabic decimal separator and the full-width
// point become a point, and signs become ASCII. Invisible direction marks are dropped, as pasted
// text may carry them and the parsers would refuse it. A comma stays a comma.
QString asciiDigitsText(const QString& typed) {
    QString text;
    text.reserve(typed.size());
    for (const QChar c : typed) {
        const ushort u = c.unicode();
        if (u < 0x80) text += c;
        else if (c.category() == QChar::Number_DecimalDigit) text += QLatin1Char(char('0' + c.digitValue()));
        else if (u == 0x066B || u == 0xFF0E) text += QLatin1Char('.');
        else if (u == 0x2212 || u == 0xFF0D) text += QLatin1Char('-');
        else if (u == 0xFF0B) text += QLatin1Char('+');
        else if (u == 0x061C || u == 0x200E || u == 0x200F) continue;
        else text += c;
    }
    return text;
}

namespace {
// The parse of the typed text in ASCII digits; a refusal is that of the text
// as typed, so its message shows what the person wrote.
template <class T, class Parse>
T parseTyped(const QString& typed, Parse parse) {
    const QString ascii = asciiDigitsText(typed);
    if (ascii == typed) return parse(typed);
    try {
        return parse(ascii);
    } catch (const QovException&) {
        return parse(typed);
    }
}
} // namespace

double typedStringToDouble(const QString& typed) { return parseTyped<double>(typed, stringToDouble); }

int typedStringToInt(const QString& typed) { return parseTyped<int>(typed, stringToInt); }

QString decimalCommaAdvice(const QString& text) {
    const QString trimmed = asciiDigitsText(text).trimmed();
    // Exactly one comma is taken for a decimal one: 12,5 gets the advice 12.5, while 1,234,567
    // gets none. The advice starts with a space so that it can follow a message.
    if (trimmed.count(QLatin1Char(',')) != 1) return QString();
    QString pointed = trimmed;
    pointed.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = pointed.toDouble(&ok);
    // Qt also parses words such as inf and nan, which are no number to suggest.
    if (!ok || !std::isfinite(v)) return QString();
    return QStringLiteral(" Type a point, not a comma: ") + pointed + QLatin1Char('.');
}

QString decimalCommaAdviceForRefusal(const QString& message) {
    const QString refusal = QLatin1String(kNotADouble);
    return message.startsWith(refusal) ? decimalCommaAdvice(message.mid(refusal.size())) : QString();
}

float stringToFloat(const QString& text) {
    return parseStrict<float>(text, "stringToFloat parse error:",
                              [](const QString& t, bool* ok) { return t.toFloat(ok); });
}

// Base 10 is fixed, so 010 is ten and 0x10 is refused.
int stringToInt(const QString& text) {
    return parseStrict<int>(text, "stringToInt parse error:", [](const QString& t, bool* ok) { return t.toInt(ok, 10); });
}

short stringToShort(const QString& text) {
    return parseStrict<short>(text, "stringToShort parse error:",
                              [](const QString& t, bool* ok) { return t.toShort(ok, 10); });
}

unsigned int stringToUnsignedInt(const QString& text) {
    return parseStrict<unsigned int>(text, "stringToUnsignedInt parse error:",
                                     [](const QString& t, bool* ok) { return t.toUInt(ok, 10); });
}

int64_t stringToLongLong(const QString& text) {
    return parseStrict<int64_t>(text, "stringToLongLong parse error:",
                                [](const QString& t, bool* ok) { return t.toLongLong(ok, 10); });
}

uint64_t stringToUnsignedLongLong(const QString& text) {
    return parseStrict<uint64_t>(text, "stringToUnsignedLongLong parse error:",
                                 [](const QString& t, bool* ok) { return t.toULongLong(ok, 10); });
}

QString doubleToQString(double value, char format, int precision) { return QString::number(value, format, precision); }

QString degreeSign() { return QString(QChar(0x00B0)); }

// Keeps one decimal if the fraction is at least 0.1, drops a smaller one beside a whole part, and
// below 0.1 shows the first decimal that counts: 12.34 gives 12.3, 12.04 gives 12, and 0.034 gives
// 0.03. The whole part has to fit an int.
QString formatCompactDecimal(double x) {
    const int a = static_cast<int>(x);
    const double f = x - a;
    // QString::asprintf formats in the C locale whatever the process locale is.
    if (f >= 0.1) return QString::asprintf("%.1f", x);
    if (a != 0) return QString::asprintf("%d", a);
    if (f >= 0.01) return QString::asprintf("%.2f", x);
    if (f >= 0.001) return QString::asprintf("%.3f", x);
    if (f >= 0.0001) return QString::asprintf("%.4f", x);
    if (f >= 0.00001) return QString::asprintf("%.5f", x);
    return QString::asprintf("%d", 0);
}

// Works on UTF-8 bytes, so a letter of two bytes becomes two underscores: "Café 2" gives Caf___2.
// The result is pure ASCII and can be cut anywhere; a maxLength of -1 means no limit. Different
// names can end up the same.
QString makeSafeFileName(const QString& text, int maxLength) {
    QByteArray bytes = text.toUtf8();
    for (char& c : bytes) {
        if (!isAsciiWordByte(c, true)) c = '_';
    }
    QString result = QString::fromLatin1(bytes);
    if (maxLength != -1 && result.size() > maxLength) result.truncate(maxLength);
    return result;
}

namespace {

// The plain Latin form of a letter that has one: its base letter when it
// decomposes into one and accents ("é" -> "e"), else the letters of the
// few that do not decompose ("Æ" -> "AE", "ø" -> "o"); empty for others.
QString latinFormOf(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) return isAsciiWordByte(char(u), false) ? QString(c) : QString();
    switch (u) {
    case 0x00C6: return QStringLiteral("AE");
    case 0x00E6: return QStringLiteral("ae");
    case 0x0152: return QStringLiteral("OE");
    case 0x0153: return QStringLiteral("oe");
    case 0x00D8: return QStringLiteral("O");
    case 0x00F8: return QStringLiteral("o");
    case 0x00DF: return QStringLiteral("ss");
    case 0x1E9E: return QStringLiteral("SS");
    case 0x00DE: return QStringLiteral("TH");
    case 0x00FE: return QStringLiteral("th");
    case 0x00D0: case 0x0110: return QStringLiteral("D");
    case 0x00F0: case 0x0111: return QStringLiteral("d");
    case 0x0141: return QStringLiteral("L");
    case 0x0142: return QStringLiteral("l");
    case 0x0131: return QStringLiteral("i");
    default: break;
    }
    // The compatibility form also takes apart ligatures and full-width letters. Accents are
    // skipped, but any other part outside ASCII letters and digits makes the whole character give
    // nothing.
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_KD);
    QString out;
    for (QChar d : decomposed) {
        if (d.unicode() < 0x80 && isAsciiWordByte(char(d.unicode()), false)) out.append(d);
        else if (d.category() != QChar::Mark_NonSpacing) return QString();
    }
    return out;
}

} // namespace

QString makeWaypointIdentifier(const QString& name, int number, int maxLength) {
    QString result;
    // The name is cut before conversion, so later letters do not fill gaps: with a limit of 6,
    // "St. Mary" becomes "St. Ma" and then StMa. The second cut is needed because one letter can
    // turn into two, as Æ does.
    for (QChar c : name.left(maxLength)) result += latinFormOf(c);
    result.truncate(maxLength);
    if (result.isEmpty()) return QStringLiteral("WP") + QString::number(number);
    return result;
}

QStringList makeWaypointIdentifiers(const QStringList& names, int maxLength) {
    QStringList out;
    QSet<QString> taken;
    for (int i = 0; i < names.size(); ++i) {
        const QString base = makeWaypointIdentifier(names[i], i, maxLength);
        QString id = base;
        // Tries 2, 3 and so on until the identifier is free, also against names that already end
        // in a digit. The number takes the place of the last characters if need be: with a limit
        // of 6, a second Harbor becomes Harbo2.
        for (int n = 2; taken.contains(id); ++n) {
            const QString suffix = QString::number(n);
            // The lower bound of 0 matters because QString::left returns the whole string for a
            // negative length.
            id = base.left(std::max(0, maxLength - suffix.size())) + suffix;
        }
        taken.insert(id);
        out.append(id);
    }
    return out;
}

QString makeWaypointIdentifier16(const QString& name, int number) { return makeWaypointIdentifier(name, number, 16); }

bool isValidEmail(const QString& text) {
    const int at = text.indexOf(QLatin1Char('@'));
    if (at <= 0) return false;
    const QString rest = text.mid(at + 1);
    if (rest.contains(QLatin1String(".."))) return false;
    return rest.contains(QLatin1Char('.'));
}

// Passes the length in bytes, which is more than the number of characters once the text leaves
// ASCII.
void writeUtf8ToStream(const QString& text, OutputStream& stream) {
    const QByteArray bytes = text.toUtf8();
    stream.writeByteArray(bytes.constData(), bytes.size());
}

void printLine(const QString& text) { traceText(text.toUtf8().toStdString()); }

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern is found at every position, so the loop would never end.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Steps over the inserted text, so replacing a with aa does not find its own result again.
        pos += to.size();
    }
}

bool isDeveloperMode() { return false; }

bool isAutoRouteEnabled() { return true; }

} // namespace qov
