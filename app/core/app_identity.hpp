#pragma once

// The application's version and revision, read once at start-up from the
// scrambled identity file "app_type_gen.xml" in the assets folder.

#include "engine/base/export.hpp"

#include <QString>

#include <cstdint>

namespace qov {

class QOV_EXPORT AppTypeGen {
public:
    static AppTypeGen& instance();

    QString version = QStringLiteral("10.0");
    int32_t revision = 0;

    // Reads the identity file into this record; false (defaults kept) when
    // the file is missing, empty or not XML.
    bool load(const QString& path);
};

// Loads <assets folder>/app_type_gen.xml into the singleton.
QOV_EXPORT bool configureAppTypeGen(const QString& assetsFolder);

// "Seabrim(v<version>-r<revision>)".
QOV_EXPORT QString aboutTitle();

} // namespace qov
