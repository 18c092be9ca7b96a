#pragma once

// What the Settings dialog's buttons ask of the main window: the connection
// set-up screens, the magnetic model and tide database refreshes, the
// deletions run as store jobs over the map's tile stores, the base map
// sources from the server, and the map's restart and controls after a
// settings change.
//
// Owned by the window, which it must not outlive. GUI thread only.

#include "app/shell/ui/options_dialog.hpp"
#include "engine/base/export.hpp"

namespace qov {

class MapViewLayout;

class QOV_EXPORT WindowServices : public OptionsDialogHost {
public:
    explicit WindowServices(MapViewLayout& window) : window(window) {}

    void restartMap() override;
    void addLatLonBar() override;
    void setZoomControlsVisiblity() override;
    // A dialog may be null: the window is then the parent and owner.
    void openConnectionSetup(OptionsDialog* dialog, NmeaConnectionKind kind) override;
    void refreshMagneticModel(OptionsDialog* dialog, bool force) override;
    void refreshTideDatabase(OptionsDialog* dialog, bool force) override;
    // The dialog's helpers are made once, as its children, and go with it;
    // without a dialog these do nothing.
    void deleteAllMaps(OptionsDialog* dialog) override;
    void deleteWindPredictions(OptionsDialog* dialog) override;
    void refreshBaseMapSources(OptionsDialog* dialog) override;
    void verifyNetworkBaseMap(OptionsDialog* dialog, const QString& url, const QString& id) override;

private:
    MapViewLayout& window;
};

} // namespace qov
