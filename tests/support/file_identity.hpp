#pragma once

// Which file a path names: the program writes a file whole into a new one
// and renames it over the old, so a rewrite shows as another file even
// within the file system's timestamp granularity, without a wait.

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace qovtest {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;
    bool operator==(const FileIdentity& o) const {
        return exists == o.exists && device == o.device && inode == o.inode;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

inline FileIdentity fileIdentity(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, true};
}

} // namespace qovtest
