#pragma once

// Play-back of stored tracks on the chart: a ball moves along the track as
// the track animator steps through it on its own thread, the map follows the
// ball near the edge of the view, and the speed read-out shows each step's
// recorded speed. GUI thread only.
//
// The animator and its thread delete themselves when they finish; the
// overlay never calls into an animator directly. It stops one through a
// queued connection that Qt drops with the animator, and it ignores steps
// from any animator but the current one, so a stopped play-back cannot move
// the ball of the next. The slots are public for the step delivery; they
// act whatever animator is current.

#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QObject>

#include <memory>
#include <vector>

namespace navglh {
class Marker;
class MarkerGroup;
} // namespace navglh

namespace qov {

class WindowHost;

class QOV_EXPORT PlayAnimatorOverlay : public QObject {
    Q_OBJECT
public:
    explicit PlayAnimatorOverlay(WindowHost* window);
    ~PlayAnimatorOverlay() override;

    // Stops a running play-back first.
    void startAnimation(const std::vector<TrackEntrySharedPtr>& entries);
    void stopAnimation();
    bool isPlaying() const { return current != nullptr; }
    // The running animator (a TrackAnimator), for watching its signals; null
    // when none runs. It is never called through this.
    const QObject* animator() const { return current; }

    const std::shared_ptr<navglh::MarkerGroup>& markerGroup() const { return group; }
    const std::shared_ptr<navglh::Marker>& ball() const { return point; }
    // Steps taken from the current animator.
    int steps() const { return stepCount; }

signals:
    void cancelRequested();

public slots:
    void moveAnimationPoint(double longitude, double latitude, double speed);
    void animationDone();

private:
    void disconnectAnimator();

    WindowHost* window;
    std::shared_ptr<navglh::MarkerGroup> group;
    std::shared_ptr<navglh::Marker> point;
    // The running animator, never called; null when none runs.
    const QObject* current = nullptr;
    quint64 generation = 0;
    std::vector<QMetaObject::Connection> connections;
    int stepCount = 0;
};

} // namespace qov
