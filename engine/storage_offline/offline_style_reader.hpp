#pragma once

// The reader that offline downloads use for style documents and source
// descriptions, on the style parser, and the file-source providers that
// carry it.

#include "engine/base/export.hpp"
#include "engine/storage/default_file_source.hpp"
#include "engine/storage/offline_download.hpp"

namespace navgl {

QOV_EXPORT OfflineStyleReader offlineStyleReader();

// What every file source of the program is made with: the built-in network
// side and offline database, and this reader for offline downloads.
QOV_EXPORT DefaultFileSource::Providers standardFileSourceProviders();

} // namespace navgl
