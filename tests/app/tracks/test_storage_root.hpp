#pragma once

// The storage root of a test process: set once, on first use, to a
// temporary folder that lives until the process ends.

#include "app/core/storage_root.hpp"

#include <QTemporaryDir>

inline const QString& testStorageRoot() {
    static const QString root = [] {
        static QTemporaryDir dir;
        qov::setUpStorageRoot(dir.path());
        return qov::storageRoot();
    }();
    return root;
}
