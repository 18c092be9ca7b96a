#pragma once

// What the Settings dialog's buttons ask of the main window: the connection
// set-up screens, the magnetic model and tide database refreshes, the
// deletions run as store jobs over the map's tile stores, the base map
// sources from the server, and the map's restart and controls after a
// settings change.
//
// Owned by the window, which it must not outlive. GUI thread only.

#include "app/dialogs/options_dialog.hpp"
#include "engine/base/export.hpp"

class QWidget;

namespace qov {

class WindowStartUp;

// What the Settings dialog's buttons ask of the window: its widget (parent
// and owner of what they open when there is no dialog), the map restart and
// controls, the message box, and the start-up's tile stores.
class WindowServicesHost {
public:
    virtual ~WindowServicesHost();
    virtual QWidget* hostWidget() = 0;
    virtual void restartMap() = 0;
    virtual void unitTextsChanged() = 0;
    virtual void addLatLonBar() = 0;
    virtual void setZoomControlsVisiblity() = 0;
    virtual void report(const QString& title, const QString& text, bool isError) = 0;
    virtual WindowStartUp& startUp() const = 0;
};

class QOV_EXPORT WindowServices : public OptionsDialogHost {
public:
    explicit WindowServices(WindowServicesHost& window) : window(window) {}

    void restartMap() override;
    void unitTextsChanged() override;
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
    WindowServicesHost& window;
};

} // namespace qov
