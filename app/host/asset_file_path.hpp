#pragma once

// Paths of files in the assets folder that the map settings name.

#include "engine/base/export.hpp"

#include <string>

class QNavMapSettings;

namespace qov {

// The settings' asset folder joined with a relative path ("/" between them
// when missing), in native separators.
QOV_EXPORT std::string assetFilePath(const QNavMapSettings& settings, const std::string& relative);

} // namespace qov
