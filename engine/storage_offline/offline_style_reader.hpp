#pragma once

// The reader that offline downloads use for style documents and source
// descriptions, on the style parser.

#include "engine/base/export.hpp"
#include "engine/storage/offline_download.hpp"

namespace navgl {

QOV_EXPORT OfflineStyleReader offlineStyleReader();

} // namespace navgl
