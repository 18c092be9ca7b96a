/*
 * Turns a user and a storage root into a lock file and holds a flock on it. instanceKeyFolder
 * finds the folder and instanceKey the file's base name; the constructor only joins them, and the
 * file is opened at the first query or claim. The descriptor then stays open until destruction,
 * because the lock belongs to that opening of the file. The failure text is cleared at the start
 * of a claim, so an empty one after a refused claim means that another instance holds the lock.
 */
#include "launcher/single_instance_guard.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qov {

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// True when the folder at `path` is a real folder (not a link) owned by this
// user and closed to others.
bool ownPrivateFolder(const QByteArray& path) {
    struct stat st {};
    // lstat looks at the link itself, so a link to a private folder fails the S_ISDIR test below.
    if (::lstat(path.constData(), &st) != 0) return false;
    // Mode 0700 passes, as 0700 & 077 is 0; 0750 leaves 050 and is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString SingleInstanceGuard::hashedKey(const QString& key, const QString& salt) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(salt.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

// An empty folder gives an empty path, which openFile reports as a failure instead of making a
// file in the working directory.
SingleInstanceGuard::SingleInstanceGuard(const QString& keyFolder, const QString& key)
    : path(keyFolder.isEmpty() ? QString() : QDir(keyFolder).filePath(key + QStringLiteral(".lock"))) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    releaseInstance();
    if (fd >= 0) ::close(fd);
}

bool SingleInstanceGuard::openFile() {
    // The descriptor is reused: a second opening of the file would have a lock of its own that
    // conflicts with the first, even within this process.
    if (fd >= 0) return true;
    if (path.isEmpty()) {
        failure = QStringLiteral("no folder for the lock file");
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor, and with it the
    // lock, past the end of this process.
    fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        failure = QStringLiteral("cannot open the lock file %1: %2").arg(QDir::toNativeSeparators(path), errnoText(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        failure = QStringLiteral("the lock file %1 is not a regular file").arg(QDir::toNativeSeparators(path));
        ::close(fd);
        // Back to -1, so that the next call opens anew and the destructor doesn't close the number
        // again.
        fd = -1;
        return false;
    }
    return true;
}

bool SingleInstanceGuard::otherInstanceRunning() {
    // Must come first: locking again through the same descriptor would succeed, and the unlock
    // below would then drop the lock this instance holds.
    if (held) return false;
    failure.clear();
    if (!openFile()) return false;
    // The test takes the lock for a moment, so its answer may be out of date on return;
    // claimInstance makes its own attempt.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

bool SingleInstanceGuard::claimInstance() {
    failure.clear();
    if (held) return true;
    if (!openFile()) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held = true;
        // The holder's process id, for a person looking (the lock, not the
        // text, decides).
        // Written over the last holder's and then cut to its length: a cut
        // to nothing would free the file's block (which some file systems
        // discard on the disk while the start waits) only to take another.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        // Process 812 writing over "12345\n" leaves "812\n5\n", which the cut to 4 bytes makes
        // "812\n". The claim stands even if the write fails.
        if (::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size()) {
            const int cut = ::ftruncate(fd, off_t(pid.size()));
            (void)cut;
        }
        return true;
    }
    // Saved at once, since building the text below may change errno.
    const int error = errno;
    // Another instance holds it: not a failure.
    if (error != EWOULDBLOCK)
        failure = QStringLiteral("cannot lock %1: %2").arg(QDir::toNativeSeparators(path), errnoText(error));
    return false;
}

void SingleInstanceGuard::releaseInstance() {
    if (!held) return;
    ::flock(fd, LOCK_UN);
    held = false;
}

QString instanceKey(const QString& storageRootSetting) {
    // Different spellings of one folder give one key: from /home/u, "a/../data" and "/home/u/data"
    // both become "/home/u/data". "<default>" cannot equal such a path, which starts with a slash.
    const QString root = storageRootSetting.isEmpty() ? QStringLiteral("<default>")
                                                      : QDir::cleanPath(QFileInfo(storageRootSetting).absoluteFilePath());
    return QStringLiteral("seabrim-") +
           SingleInstanceGuard::hashedKey(QString::number(::getuid()) + QLatin1Char(':') + root, QStringLiteral("_instance"));
}

QString instanceKeyFolder(QString* problem) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // A runtime folder that fails the check is passed over for the temporary one, not reported.
    if (!runtime.isEmpty() && ownPrivateFolder(runtime)) return QFile::decodeName(runtime);
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("seabrim-") + QString::number(::getuid()));
    const QByteArray name = QFile::encodeName(folder);
    // An existing folder is accepted here because the check below decides whether it is this
    // user's and private.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        if (problem) *problem = QStringLiteral("cannot make the folder %1: %2").arg(folder, errnoText(errno));
        return QString();
    }
    if (!ownPrivateFolder(name)) {
        if (problem) *problem = QStringLiteral("the folder %1 is not a private folder of this user").arg(folder);
        return QString();
    }
    return folder;
}

} // namespace qov
