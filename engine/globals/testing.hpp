#pragma once

// Puts the chart-display globals back to their start-up state, for tests
// that run many cases in one process. Not for use by the engine itself.

#include "engine/base/export.hpp"

namespace navgl {
namespace globals_detail {

QOV_EXPORT void resetChartSettingsForTesting();   // settings, lists, source overrides, key
QOV_EXPORT void resetDownloadGridForTesting();    // grid zoom, quad and dataset sets
QOV_EXPORT void resetUnitsForTesting();           // the seven unit codes
QOV_EXPORT void resetColorConstantsForTesting();  // no map held

inline void resetAllForTesting() {
    resetChartSettingsForTesting();
    resetDownloadGridForTesting();
    resetUnitsForTesting();
    resetColorConstantsForTesting();
}

} // namespace globals_detail
} // namespace navgl
