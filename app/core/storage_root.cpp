/*
 * Picks the folder the application stores its data in, gives the installation an id, and answers
 * questions about paths below that folder. prepareDeviceContext drives the set-up: first the root,
 * then the id, whose file lies inside the root, and last the prepared flag. The results sit in one
 * immutable DeviceContext behind a shared pointer; a change copies it, edits the copy and swaps
 * the pointer, while the getters read whichever snapshot is current. isInsideStorage and
 * storageWriteProblem work from the same snapshot, so they give useful answers once a root is set.
 */
#include "app/core/storage_root.hpp"

#include "app/core/file_utils.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include <stdlib.h>
#include <unistd.h>

namespace qov {

namespace {

// Filled in steps during set-up and const once published. root keeps the path as chosen, while
// canonicalRoot has its links resolved and serves the comparison in isInsideStorage.
struct DeviceContext {
    QString root;
    QString canonicalRoot;
    QString folderName;
    QString installId;
    // The last folder the set-up tried, kept when it failed, so that the
    // message names it.
    QString tried;
    bool prepared = false;
};

// Starts with an empty context, so a snapshot is never null and the getters return empty values
// before the set-up has run.
std::shared_ptr<const DeviceContext>& slot() {
    static std::shared_ptr<const DeviceContext> current = std::make_shared<const DeviceContext>();
    return current;
}

// The returned pointer keeps its context alive, even when an update swaps in another one
// meanwhile.
std::shared_ptr<const DeviceContext> snapshot() { return std::atomic_load(&slot()); }

// Load, copy and store are separate steps: two updates running at once could lose one of the
// changes, so writers must stay on one thread. Readers need no such care.
template <typename Change>
void update(Change change) {
    auto next = std::make_shared<DeviceContext>(*snapshot());
    change(*next);
    std::atomic_store(&slot(), std::shared_ptr<const DeviceContext>(std::move(next)));
}

const QString kDefaultFolderName = QStringLiteral(".harborvault_");

void noteTried(const QString& root) {
    update([&](DeviceContext& c) { c.tried = root; });
}

// The folder must exist before its canonical path is asked for, since canonicalFilePath is empty
// for a missing one. On failure the root set earlier, if there was one, stays as it was.
bool useRoot(const QString& root, const QString& name) {
    noteTried(root);
    if (!makeDirectory(root)) return false;
    const QString canonical = QFileInfo(root).canonicalFilePath();
    if (canonical.isEmpty()) return false;
    // Published in one update, so no reader sees a new root beside the old canonical form.
    update([&](DeviceContext& c) {
        c.root = root;
        c.canonicalRoot = canonical;
        c.folderName = name;
    });
    return true;
}

// The canonical form of the folder that holds the entry, joined with the
// entry's own name; empty when the path cannot be judged.
QString canonicalEntryPath(const QString& path) {
    if (path.isEmpty()) return QString();
    const QString slashed = QDir::fromNativeSeparators(path);
    // cleanPath would fold "link/.." away as text, although on disk it leads to the parent of the
    // link's target, so such a path is refused before it gets that far.
    for (const QString& part : slashed.split(QLatin1Char('/'))) {
        if (part == QLatin1String("..")) return QString();
    }
    const QFileInfo entry(QDir::cleanPath(QFileInfo(slashed).absoluteFilePath()));
    const QString name = entry.fileName();
    if (name.isEmpty() || name == QLatin1String(".")) return QString();
    // Walk up to the nearest folder that exists; what lies below it cannot
    // hold a link, so it is taken as it is written.
    QString folder = entry.absolutePath();
    QString rest;
    // For /r/sub/new/x.txt with only /r/sub existing, folder goes from /r/sub/new to /r/sub and
    // rest becomes "new/"; the result is the canonical /r/sub joined with "new/x.txt".
    while (!QFileInfo::exists(folder)) {
        const QFileInfo f(folder);
        rest = f.fileName() + QLatin1Char('/') + rest;
        const QString up = f.absolutePath();
        if (up == folder) return QString();
        folder = up;
    }
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) return QString();
    return joinPath(canonical, rest + name);
}

// An unusable id file goes; a failure to remove it changes nothing.
void deleteQuietly(const QString& path) {
    try {
        deleteIOneFile(path);
    } catch (const QovException&) {
    }
}

} // namespace

QString storageRoot() { return snapshot()->root; }
QString storageFolderName() { return snapshot()->folderName; }
QString installId() { return snapshot()->installId; }
bool deviceContextPrepared() { return snapshot()->prepared; }

// A folder given by the caller has no fallback: if it fails, the call fails. The two default
// places are tried in turn for an empty argument.
bool setUpStorageRoot(const QString& folder) {
    if (!folder.isEmpty()) {
        const QString root = QDir::toNativeSeparators(folder);
        noteTried(root);
        if (!makeDirectory(root)) return false;
        bool ok = true;
        const QString name = lastPathComponentOrSelf(root, &ok);
        if (!ok || name.isEmpty()) return false;
        return useRoot(root, name);
    }
    const QString local = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!local.isEmpty() &&
        useRoot(QDir::toNativeSeparators(local + QLatin1Char('/') + kDefaultFolderName), kDefaultFolderName)) {
        return true;
    }
    return useRoot(QDir::toNativeSeparators(QDir::homePath() + QLatin1Char('/') + kDefaultFolderName),
                   kDefaultFolderName);
}

bool isInstallIdInvalid() {
    const QString id = snapshot()->installId.trimmed();
    return id.isEmpty() || id == QLatin1String("0");
}

QString installIdFilePath() {
    const QString root = storageRoot();
    if (root.isEmpty()) return QString();
    return QDir::toNativeSeparators(joinPath(root, QStringLiteral(".kestrowidf")));
}

// A file that cannot be unscrambled is removed and read as no id, which makes setUpInstallId
// create a new one.
QString readInstallId() {
    const QString path = installIdFilePath();
    if (path.isEmpty() || !fileExists(path)) return QString();
    bool ok = false;
    const QString text = readScrambledTextFile(path, &ok);
    if (!ok) {
        deleteQuietly(path);
        return QString();
    }
    return text;
}

QString writeNewInstallId() {
    if (storageRoot().isEmpty()) return QString();
    const QString id = QStringLiteral("rurodudero_") + QUuid::createUuid().toString();
    const QString path = installIdFilePath();
    try {
        // The id is returned only after it has been written; a failed write may leave part of a
        // file, which is removed so that a later start does not read it.
        writeScrambledTextFile(path, id);
    } catch (const QovException&) {
        deleteQuietly(path);
        return QString();
    }
    return id;
}

bool setUpInstallId() {
    const QString read = readInstallId();
    // Published before the check, because isInstallIdInvalid looks at the current snapshot and
    // takes no argument.
    update([&](DeviceContext& c) { c.installId = read; });
    if (isInstallIdInvalid()) {
        const QString fresh = writeNewInstallId();
        update([&](DeviceContext& c) { c.installId = fresh; });
        if (isInstallIdInvalid()) return false;
    }
    return true;
}

bool prepareDeviceContext(const QString& folder) {
    if (deviceContextPrepared()) return true;
    // When either step fails, prepared stays false, so a later call runs the whole set-up again.
    if (!setUpStorageRoot(folder) || !setUpInstallId()) return false;
    update([](DeviceContext& c) { c.prepared = true; });
    return true;
}

bool isInsideStorage(const QString& path) {
    const auto context = snapshot();
    if (context->canonicalRoot.isEmpty()) return false;
    const QString canonical = canonicalEntryPath(path);
    if (canonical.isEmpty()) return false;
    // The closing slash keeps siblings out: with root /data/app, the path /data/app2/x does not
    // start with "/data/app/". A root that already ends in a slash, such as "/", gets no second
    // one.
    const QString prefix = context->canonicalRoot.endsWith(QLatin1Char('/')) ? context->canonicalRoot
                                                                              : context->canonicalRoot + QLatin1Char('/');
    return canonical.startsWith(prefix) && canonical.size() > prefix.size();
}

void resetDeviceContextForTesting() {
    std::atomic_store(&slot(), std::make_shared<const DeviceContext>());
}

QString storageWriteProblem() {
    const QString root = storageRoot();
    if (root.isEmpty()) {
        const QString tried = snapshot()->tried;
        const QString where = tried.isEmpty() ? QString() : QStringLiteral(" (tried %1)").arg(QDir::toNativeSeparators(tried));
        return QStringLiteral("No storage folder could be set up%1: nothing can be saved. Set QOV_STORAGE_ROOT to a "
                              "writable folder, or start with a writable home folder.")
            .arg(where);
    }
    QByteArray probe = QFile::encodeName(joinPath(root, QStringLiteral(".write-probe-XXXXXX")));
    int error = 0;
    // mkstemp fills in the X's inside probe itself, so the unlink below removes the file that was
    // really made.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        error = errno;
    } else {
        // A block's worth: a full disk still lets an empty file be made.
        const QByteArray block(4096, '\0');
        // fsync brings out errors that the system may report only when the data reaches the disk.
        if (::write(fd, block.constData(), size_t(block.size())) != block.size() || ::fsync(fd) != 0) error = errno;
        ::close(fd);
        ::unlink(probe.constData());
    }
    if (error == 0) return QString();
    const QString shown = QDir::toNativeSeparators(root);
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("The disk of the storage folder %1 is full: routes, tracks, waypoints and the view "
                              "cannot be saved until space is free.").arg(shown);
    if (error == EROFS || error == EACCES || error == EPERM)
        return QStringLiteral("The storage folder %1 is read-only: routes, tracks, waypoints and the view cannot "
                              "be saved.").arg(shown);
    return QStringLiteral("The storage folder %1 cannot be written (%2): routes, tracks, waypoints and the view "
                          "cannot be saved.").arg(shown, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace qov
