#pragma once

// The offer, shortly after start-up, to download charts when none are
// installed. Made once per window by its chart screens, which own it. GUI
// thread only.

#include "engine/base/export.hpp"

class QString;

namespace qov {

// What the offer asks of the chart screens: the question, the message box,
// and the download grid it opens on a yes.
class DownloadPromptHost {
public:
    virtual ~DownloadPromptHost();
    virtual bool ask(const QString& title, const QString& text) = 0;
    virtual void report(const QString& title, const QString& text, bool isError) = 0;
    virtual void downloadGridAction() = 0;
};

// The one-time offer to download charts; owned by the window's chart screens.
class QOV_EXPORT StartUpDownloadPrompter {
public:
    explicit StartUpDownloadPrompter(DownloadPromptHost* screens) : screens(screens) {}
    // False when charts are installed (nothing asked), true after asking.
    bool run();

private:
    DownloadPromptHost* screens;
};

} // namespace qov
