#pragma once

// The arithmetic of the map widget's input: the tap test, the pan samples of
// a drag and the kinetic pan that continues a flick, and the wheel's scale.

#include "engine/base/export.hpp"

#include <QPointF>
#include <QtGlobal>

#include <deque>
#include <optional>

namespace qov::mapinput {

constexpr double tapTolerance = 5.0;      // pixels, inclusive, on each axis
constexpr qint64 sampleWindowMs = 160;    // older samples are dropped
constexpr double kineticFactor = 0.3;
constexpr double speedCap = 1400.0;       // pixels per second
constexpr double decelerationDivisor = 750.0;
constexpr double wheelNotchDelta = 120.0; // the delta of one notch of a common wheel
constexpr double wheelZoomPerNotch = 0.5;  // zoom levels
constexpr double keyPanStep = 100.0;      // pixels
constexpr double keyRotationStep = 15.0;  // degrees
constexpr double keyPitchStep = 10.0;     // degrees
constexpr double zoomStep = 0.25;         // zoom levels

struct PanSample {
    QPointF position;
    qint64 timeMs; // milliseconds since the epoch
};
using PanSamples = std::deque<PanSample>; // oldest first

// A release at `release` after a press at `press` is a tap.
QOV_EXPORT bool isTap(const QPointF& press, const QPointF& release);

// Removes the samples more than the window older than `nowMs`.
QOV_EXPORT void dropOldSamples(PanSamples& samples, qint64 nowMs);

struct KineticPan {
    QPointF offset;  // pixels the map content moves
    double duration; // seconds
};

// The pan that continues a drag from the samples of its last 160 ms (the
// older ones are dropped first); none when the pointer did not move then.
QOV_EXPORT std::optional<KineticPan> kineticPan(PanSamples& samples, qint64 nowMs);

// The zoom factor of a vertical wheel delta (120 per notch): half a zoom
// level in per notch forward, half a level out per notch back; always
// above 0.
QOV_EXPORT double wheelScale(int delta);

} // namespace qov::mapinput
