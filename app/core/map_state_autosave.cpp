/*
 * Polls the map view on a timer and hands it to the writer when its text differs from the last
 * saved text and it has either rested or gone long enough without a write. seenText_ and
 * seenSinceMs_ track movement, savedText_ and savedAtMs_ the last save.
 */
#include "app/core/map_state_autosave.hpp"

#include "app/core/app_log.hpp"

#include "app/core/monotonic_clock.hpp"

#include <exception>

namespace qov {

MapStateAutosave::MapStateAutosave(ViewSource view, Writer write, Timing timing)
    : view_(std::move(view)), write_(std::move(write)), timing_(std::move(timing)) {
    timer_.setInterval(timing_.pollMs);
    // Exceptions are caught here since Qt does not support them leaving a slot.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        try {
            check();
        } catch (const std::exception& e) {
            warningLine() << "MapStateAutosave: " << e.what();
        } catch (...) {
            warningText("MapStateAutosave: unknown error");
        }
    });
}

MapStateAutosave::~MapStateAutosave() = default;

int64_t MapStateAutosave::now() const { return timing_.nowMs ? timing_.nowMs() : monotonicNowMs(); }

void MapStateAutosave::start() {
    const std::optional<PersistentMapState> v = view_ ? view_() : std::nullopt;
    savedText_ = seenText_ = v ? v->toXmlText() : QString();
    seenSinceMs_ = savedAtMs_ = now();
    timer_.start();
}

// Writes nothing: a change still waiting is not saved.
void MapStateAutosave::stop() { timer_.stop(); }

void MapStateAutosave::noteSaved(const PersistentMapState& view) {
    savedText_ = view.toXmlText();
    savedAtMs_ = now();
}

void MapStateAutosave::check() {
    const std::optional<PersistentMapState> v = view_ ? view_() : std::nullopt;
    if (!v || !v->isUsable()) return;
    const QString text = v->toXmlText();
    const int64_t t = now();
    if (text != seenText_) {
        seenText_ = text;
        seenSinceMs_ = t;
    }
    if (text == savedText_) return;
    // With the default timing, a view changing at every look is never still and is written 60000
    // ms after the last write or try.
    const bool still = t - seenSinceMs_ >= timing_.stillMs;
    const bool longUnsaved = t - savedAtMs_ >= timing_.movingMs;
    if (!still && !longUnsaved) return;
    const QString error = write_ ? write_(*v) : QStringLiteral("nothing to write the view with");
    // Set on failure too, or the moving limit would retry at every look.
    savedAtMs_ = t;
    if (!error.isEmpty()) {
        // Tried again once the still time has passed once more.
        seenSinceMs_ = t;
        if (!failureTold_) warningLine() << "The map view was not saved: " << error.toStdString();
        failureTold_ = true;
        return;
    }
    failureTold_ = false;
    savedText_ = text;
    ++saves_;
}

} // namespace qov
