#pragma once

// The offer, shortly after start-up, to download charts when none are
// installed. Made once per window by its chart screens, which own it. GUI
// thread only.

#include "engine/base/export.hpp"

namespace qov {

class ChartScreens;

// The one-time offer to download charts; owned by the window's chart screens.
class QOV_EXPORT StartUpDownloadPrompter {
public:
    explicit StartUpDownloadPrompter(ChartScreens* screens) : screens(screens) {}
    // False when charts are installed (nothing asked), true after asking.
    bool run();

private:
    ChartScreens* screens;
};

} // namespace qov
