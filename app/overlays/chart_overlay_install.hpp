#pragma once

// Hands the main window the makers of the overlays it creates itself (the
// cross-hair, the latitude/longitude bar, the measuring tool, the live track,
// viewed tracks and waypoint collections, the play-back, the anchor circle
// and the route assistance banner). Called once at start, before the first
// window is built, by the program and by tests.

#include "engine/base/export.hpp"

namespace qov {

QOV_EXPORT void installChartOverlays();

} // namespace qov
