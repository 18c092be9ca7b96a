#pragma once

// Saves the map view while the program runs, so that a program that ends
// without closing its window (a crash, a kill, a power cut) starts again
// where the user was, not only after a clean close.
//
// A timer looks at the view every `pollMs`. A view that changed is saved
// once it has been still for `stillMs`; one that keeps changing (the map
// follows a moving boat) is saved at least every `movingMs`. Views are
// compared in their saved text form, so moves below its precision write
// nothing, and an unchanged view is never written again.
//
// GUI thread only (the view is read off the map). A failed save is said
// once on standard error until a save works again, and is tried again
// after the still time.

#include "app/core/map_state.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace qov {

class QOV_EXPORT MapStateAutosave {
public:
    struct Timing {
        int pollMs = 1000;
        int64_t stillMs = 3000;
        int64_t movingMs = 60000;
        // ms on a steady clock; the system's monotonic clock when empty.
        std::function<int64_t()> nowMs;
    };
    // The current view; empty while there is none (no map).
    using ViewSource = std::function<std::optional<PersistentMapState>()>;
    // Writes the view; an empty result on success, else the reason.
    using Writer = std::function<QString(const PersistentMapState&)>;

    MapStateAutosave(ViewSource view, Writer write, Timing timing);
    MapStateAutosave(ViewSource view, Writer write) : MapStateAutosave(std::move(view), std::move(write), Timing()) {}
    ~MapStateAutosave();
    MapStateAutosave(const MapStateAutosave&) = delete;
    MapStateAutosave& operator=(const MapStateAutosave&) = delete;

    // Takes the current view as the saved one and starts looking.
    void start();
    void stop();
    bool isRunning() const { return timer_.isActive(); }
    // One look at the view; the timer calls it every pollMs.
    void check();
    // The view was saved by someone else (a clean close).
    void noteSaved(const PersistentMapState& view);

    int savesDone() const { return saves_; }

private:
    int64_t now() const;

    ViewSource view_;
    Writer write_;
    Timing timing_;
    QTimer timer_;
    QString savedText_;
    QString seenText_;
    int64_t seenSinceMs_ = 0;
    int64_t savedAtMs_ = 0;
    bool failureTold_ = false;
    int saves_ = 0;
};

} // namespace qov
