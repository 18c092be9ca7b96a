#pragma once

// Makes a folder unchangeable for a test of what a failed move or delete
// costs: read-only for its owner, and, for root (who writes anywhere), the
// file system's immutable flag (ext4, xfs, btrfs). `locked` says whether it
// holds; where neither works the test skips.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qovtest {

inline bool setFolderLocked(const QString& folder, bool locked) {
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | (locked ? QFile::Permissions() : QFile::WriteOwner));
    const QByteArray path = QFile::encodeName(folder);
    if (::geteuid() != 0) return !locked || ::access(path.constData(), W_OK) != 0;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// Locked for its lifetime (when it could be).
class LockedFolder {
public:
    explicit LockedFolder(QString folder) : path(std::move(folder)), held(setFolderLocked(path, true)) {}
    ~LockedFolder() { unlock(); }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    bool locked() const { return held; }
    void unlock() {
        setFolderLocked(path, false);
        held = false;
    }

private:
    QString path;
    bool held;
};

// What the file system says when a file is made, renamed or removed in a
// locked folder: permission denied, or for root the immutable flag's refusal.
inline QString lockedFolderReason() {
    return QString::fromStdString(std::generic_category().message(::geteuid() == 0 ? EPERM : EACCES));
}

} // namespace qovtest
