#pragma once

// The description dictionary's depth format taken from the settings: the
// user's depth offset at the time of the call and the user's depth unit
// (two decimals, a blank and the unit's label, independent of the locale).

#include "app/objquery/feature_description.hpp"
#include "engine/base/export.hpp"

namespace qov::objquery {

QOV_EXPORT DepthTextFormat settingsDepthTextFormat();

} // namespace qov::objquery
