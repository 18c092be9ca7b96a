/*
 * Plays a track back by running a TrackAnimator on a worker thread and turning its queued signals
 * into ball moves, map recentring and speed updates. Starting ends the previous run, then connects
 * the new animator before its thread starts. A run ends by stopAnimation, by the animator's own
 * signal or with the overlay, and each way goes through disconnectAnimator. The marker group and
 * the ball are kept between runs.
 */
#include "app/overlays/play_animator_overlay.hpp"
#include "app/core/app_log.hpp"
#include "app/core/worker_thread.hpp"

#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/host/window_host.hpp"
#include "app/trackmanager/track_animator.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/qnav_map.hpp"

#include <QThread>

#include <cmath>
#include <exception>
#include <limits>

namespace qov {

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// Without a window or a map the group stays null; a play-back can still run, but its steps draw
// nothing.
PlayAnimatorOverlay::PlayAnimatorOverlay(WindowHost* window) : window(window) {
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (map) group = map->makeAndAddMarkerGroup(false, 300);
}

PlayAnimatorOverlay::~PlayAnimatorOverlay() {
    traceText("PlayAnimatorOverlay::~PlayAnimatorOverlay");
    if (current) {
        // Emitted before disconnecting, because afterwards the signal would have no receiver and
        // the animator would run on.
        emit cancelRequested();
        disconnectAnimator();
    }
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (map && group) map->removeMarkerGroup(group);
    point.reset();
}

void PlayAnimatorOverlay::startAnimation(const std::vector<TrackEntrySharedPtr>& entries) {
    stopAnimation();
    auto* animator = new TrackAnimator(entries);
    const auto job = WorkerThread::create(animator);
    current = animator;
    // Reset only here, so the count of a finished run stays readable until the next start.
    stepCount = 0;
    // Steps carry the number of their play-back: one queued before a stop is
    // still delivered after the disconnection and must be dropped.
    const quint64 run = ++generation;
    connections.push_back(connect(
        animator, &TrackAnimator::moveAnimationPoint, this,
        [this, run](double longitude, double latitude, double speed) {
            // For example, the first run is 1, stopping raises the generation to 2 and the next
            // start makes it 3; a late step of run 1 then fails the comparison although an
            // animator is current again.
            if (run == generation && current) moveAnimationPoint(longitude, latitude, speed);
        },
        Qt::QueuedConnection));
    connections.push_back(connect(
        animator, &TrackAnimator::animationDone, this,
        [this, run] {
            if (run == generation && current) animationDone();
        },
        Qt::QueuedConnection));
    // Queued into the animator's thread; Qt drops it once the animator is gone.
    connections.push_back(
        connect(this, &PlayAnimatorOverlay::cancelRequested, animator, &TrackAnimator::cancel, Qt::QueuedConnection));
    // Started last: a short track could otherwise finish before animationDone is connected,
    // leaving `current` set.
    job->start();
}

void PlayAnimatorOverlay::disconnectAnimator() {
    for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
    connections.clear();
    // Only forgotten, not deleted, since the animator may still be running on its thread.
    current = nullptr;
    ++generation;
}

void PlayAnimatorOverlay::stopAnimation() {
    if (!current) return;
    if (window) window->setSpeedFeedbackView(kNaN, kNaN, false, kNaN, kNaN);
    emit cancelRequested();
    disconnectAnimator();
}

void PlayAnimatorOverlay::moveAnimationPoint(double longitude, double latitude, double speed) {
    try {
        QNavMap* map = window ? overlayMap(*window) : nullptr;
        if (!map || !group) return;
        ++stepCount;
        // The ball is made on the first step drawn; later steps, also those of the next run, move
        // the same marker.
        if (point) {
            group->moveMarker(point, longitude, latitude, true);
        } else {
            std::string path;
            float ratio = 3;
            ballImagePath(path, ratio);
            point = group->addMarkerAtLonLat(false, longitude, latitude,
                                             overlayAssetFilePath(window->mapWidget()->settings, path), true, 1, ratio,
                                             0, 0, "");
        }
        const QPointF pixel = map->pixelForCoordinate(QNav::Coordinate(latitude, longitude));
        const double w = window->hostWidget()->width(), h = window->hostWidget()->height();
        // Recentres once the ball leaves the middle 60 percent of the view in either direction: in
        // a view 1000 wide, x = 850 is beyond 800 and recentres, x = 700 does not. Coordinate
        // takes latitude first, unlike the marker calls.
        if (pixel.x() < 0.2 * w || pixel.x() > 0.8 * w || pixel.y() < 0.2 * h || pixel.y() > 0.8 * h)
            map->setCoordinate(QNav::Coordinate(latitude, longitude));
        // A step without a recorded speed leaves the read-out at the previous value.
        if (!std::isnan(speed)) window->setSpeedFeedbackView(speed, kNaN, true, kNaN, kNaN);
    } catch (const std::exception& e) {
        // Caught here because an exception must not escape into Qt's event delivery.
        warningLine() << "PlayAnimatorOverlay::moveAnimationPoint: " << e.what();
    }
}

void PlayAnimatorOverlay::animationDone() {
    // No cancel is sent, as the animator has reported its own end; the ball stays at the last
    // point.
    disconnectAnimator();
    if (window) window->setSpeedFeedbackView(kNaN, kNaN, false, kNaN, kNaN);
}

} // namespace qov
