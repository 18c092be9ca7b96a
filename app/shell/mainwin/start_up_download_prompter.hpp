#pragma once

// The offer, shortly after start-up, to download charts when none are
// installed. Made once per window, which owns it. GUI thread only.

#include "engine/base/export.hpp"

namespace qov {

class MapViewLayout;

// The one-time offer to download charts; owned by the window.
class QOV_EXPORT StartUpDownloadPrompter {
public:
    explicit StartUpDownloadPrompter(MapViewLayout* window) : window(window) {}
    // False when charts are installed (nothing asked), true after asking.
    bool run();

private:
    MapViewLayout* window;
};

} // namespace qov
