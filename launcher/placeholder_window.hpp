#pragma once

// The window the launcher opens until the chart view exists: it says so and
// offers the Settings and Help/About Us dialogs from its menu.

#include "app/shell/ui/options_dialog.hpp"

#include <QMainWindow>

namespace qov {

class PlaceholderWindow : public QMainWindow, public OptionsDialogHost {
public:
    PlaceholderWindow();
    ~PlaceholderWindow() override;
    void openSettings();
    void openAbout();
};

} // namespace qov
