#pragma once

// A fresh storage root in a temporary folder, prepared for the process and
// forgotten again when the object goes.

#include "app/core/storage_root.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qov {
namespace test {

class TempStorage {
public:
    explicit TempStorage(const QString& name = QStringLiteral("root")) {
        resetDeviceContextForTesting();
        root = dir.path() + QLatin1Char('/') + name;
        prepared = prepareDeviceContext(root);
    }
    ~TempStorage() { resetDeviceContextForTesting(); }
    TempStorage(const TempStorage&) = delete;
    TempStorage& operator=(const TempStorage&) = delete;

    QString file(const QString& name) const { return root + QLatin1Char('/') + name; }

    QTemporaryDir dir;
    QString root;
    bool prepared = false;
};

} // namespace test
} // namespace qov
