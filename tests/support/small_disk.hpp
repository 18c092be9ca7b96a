#pragma once

// A small file system of the test's own (a tmpfs mounted on a temporary
// folder) that can be filled up, freed again and made read-only, for tests
// of what a full or read-only disk costs. Mounting needs root; where it is
// not allowed, `skipReason` says why and the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace qovtest {

class SmallDisk {
public:
    explicit SmallDisk(int sizeKiB) {
        if (!dir.isValid()) {
            skipReason = "no temporary folder for the small disk";
            return;
        }
        const std::string options = "size=" + std::to_string(sizeKiB) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, options.c_str()) != 0) {
            skipReason = std::string("a small tmpfs cannot be mounted here (") + std::strerror(errno) +
                         "); run as root where mounting is allowed";
            return;
        }
        mounted = true;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted; }
    QString path() const { return dir.path(); }

    // Writes a filler file until the disk has no block left, then gives
    // `leaveBytes` back: a nearly full disk.
    void fill(qint64 leaveBytes = 0) {
        const QByteArray file = QFile::encodeName(dir.path() + QStringLiteral("/.filler"));
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0) return;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        // The last partial block.
        while (::write(fd, block.constData(), 1) > 0) {
        }
        if (leaveBytes > 0) {
            const off_t size = ::lseek(fd, 0, SEEK_END);
            if (::ftruncate(fd, size > leaveBytes ? size - leaveBytes : 0) != 0) {
            }
        }
        ::close(fd);
    }
    void free() { QFile::remove(dir.path() + QStringLiteral("/.filler")); }

    // Read-only or writable again.
    bool setReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", flags, nullptr) == 0;
    }

    std::string skipReason;

private:
    QTemporaryDir dir;
    bool mounted = false;
};

} // namespace qovtest
