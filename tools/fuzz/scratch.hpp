#pragma once

// The one scratch folder of a fuzz target's process, the files it writes
// there as the input's stand-ins, and a storage root inside it. Nothing is
// written anywhere else.

#include "app/core/storage_root.hpp"
#include "engine/util/compression.hpp"
#include "tools/fuzz/quiet_stderr.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace qovfuzz {

inline const QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    if (!dir.isValid()) fault("no scratch folder");
    return dir;
}

// Writes the bytes whole (the folder made first), or ends the run.
inline QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        fault("cannot write the input:", path.toStdString());
    }
    return path;
}

// The bytes gzip-compressed, as a reader of packed files meets them, or
// the run ends.
inline QByteArray gzipped(const QByteArray& bytes) {
    try {
        return QByteArray::fromStdString(navgl::util::gzipCompress(bytes.toStdString()));
    } catch (const std::runtime_error&) {
        fault("cannot compress the input");
    }
}

// The folder "root" of the scratch folder, set up once as the storage root.
inline QString storageRootInScratch() {
    static const QString root = [] {
        const QString path = scratch().filePath(QStringLiteral("root"));
        if (!QDir().mkpath(path) || !qov::setUpStorageRoot(path)) fault("no storage root");
        return path;
    }();
    return root;
}

// The storage root with nothing in it, for the next input.
inline QString emptiedStorageRoot() {
    QDir root(storageRootInScratch());
    for (const QFileInfo& entry : root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink()) QDir(entry.filePath()).removeRecursively();
        else root.remove(entry.fileName());
    }
    return root.path();
}

// The Qt application of the process, made on the first call, with the
// trace lines the readers write on standard output sent nowhere (the
// fuzzer reports on standard error).
inline void coreApplicationWithQuietOutput(const char* name) {
    static QCoreApplication* app = [name] {
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(name), nullptr};
        if (dup2(open("/dev/null", O_WRONLY), 1) != 1) fault("no quiet standard output");
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
}

} // namespace qovfuzz
