/*
 * Turns pointer positions, drag samples and wheel deltas into a tap decision, a follow-on pan and
 * a zoom factor. The only state is the caller's sample queue, which trimming shortens from its
 * oldest end.
 */
#include "app/shell/map_input.hpp"

#include <cmath>

namespace qov::mapinput {

bool isTap(const QPointF& press, const QPointF& release) {
    return std::abs(release.x() - press.x()) <= tapTolerance && std::abs(release.y() - press.y()) <= tapTolerance;
}

void dropOldSamples(PanSamples& samples, qint64 nowMs) {
    while (!samples.empty() && nowMs - samples.front().timeMs > sampleWindowMs) samples.pop_front();
}

std::optional<KineticPan> kineticPan(PanSamples& samples, qint64 nowMs) {
    dropOldSamples(samples, nowMs);
    if (samples.size() < 2) return std::nullopt;
    const PanSample& oldest = samples.front();
    const PanSample& newest = samples.back();
    const double dt = double(newest.timeMs - oldest.timeMs) / 1000.0;
    // Samples that share one millisecond would divide by zero below.
    if (dt == 0.0) return std::nullopt;
    if (oldest.position == newest.position) return std::nullopt;
    // A drag of 100 px in 100 ms gives 0.3 / 0.1 * 100 = 300 px/s, hence 0.4 s and, slowing evenly
    // to rest, 60 px.
    QPointF velocity = (kineticFactor / dt) * (newest.position - oldest.position);
    double speed = std::hypot(velocity.x(), velocity.y());
    if (speed > speedCap) {
        velocity = velocity / speed * speedCap;
        speed = speedCap;
    }
    const double duration = speed / decelerationDivisor;
    return KineticPan{velocity * (0.5 * duration), duration};
}

double wheelScale(int delta) {
    // Each notch zooms by the same number of levels either way, and
    // fractions of a notch (touchpads, smooth wheels) by their share.
    return std::exp2(double(delta) / wheelNotchDelta * wheelZoomPerNotch);
}

} // namespace qov::mapinput
