#pragma once

// The offers shortly after start-up: to refresh a magnetic model past its
// validity (while bearings are to be shown magnetic), and to download charts
// when none are installed; neither while nothing can be saved. Made once per
// window by its chart screens, which own it, so each is made once. GUI
// thread only.

#include "engine/base/export.hpp"

#include <QString>

#include <future>
#include <utility>

namespace qov {

// What the offers ask of the chart screens: the question, the message box,
// the download grid and the magnetic model's refresh they start on a yes.
class DownloadPromptHost {
public:
    virtual ~DownloadPromptHost();
    virtual bool ask(const QString& title, const QString& text) = 0;
    virtual void report(const QString& title, const QString& text, bool isError) = 0;
    virtual void downloadGridAction() = 0;
    virtual void refreshMagneticModel() = 0;
};

// The one-time offer to download charts; owned by the window's chart screens.
class QOV_EXPORT StartUpDownloadPrompter {
public:
    // `storageWriteCheck` is the start's finding whether the storage root can
    // be written (`storageWriteProblem`); without one the prompter probes.
    explicit StartUpDownloadPrompter(DownloadPromptHost* screens, std::shared_future<QString> storageWriteCheck = {})
        : screens(screens), storageWriteCheck(std::move(storageWriteCheck)) {}
    // False when charts are installed (nothing asked), true after asking
    // (or when nothing can be saved: nothing is asked then).
    bool run();
    // Offers, once, to refresh a magnetic model past its validity; true
    // when it asked.
    bool offerMagneticRefresh();

private:
    DownloadPromptHost* screens;
    std::shared_future<QString> storageWriteCheck;
    bool magneticOffered = false;
};

} // namespace qov
