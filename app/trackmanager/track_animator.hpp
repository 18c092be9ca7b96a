#pragma once

// Plays stored tracks back: one position per tick (every 50 ms at normal
// rate) from the segments of each entry in turn, on the animator's own
// thread. Segments of 2 to 199 points are first densified to about 300 steps.

#include "app/tracks/file_track_store.hpp"
#include "app/tracks/track.hpp"
#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <vector>

class QTimer;

namespace qov {

class QOV_EXPORT TrackAnimator : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 50;

    explicit TrackAnimator(std::vector<TrackEntrySharedPtr> entries);
    ~TrackAnimator() override;

    // Faster (or slower) play-back: the tick interval is 50 ms divided by the
    // rate, at least 1 ms. Takes effect at doWork.
    void setPlaybackRate(double rate);
    int tickInterval() const { return interval; }

    // A copy of the track with about 300 points, or the track itself when it
    // has fewer than 2 or at least 200 points, or no length.
    static TrackSharedPtr densifyTrack(const TrackSharedPtr& track);
    // count points from `from` to `to`, both ends included.
    static void interpolateSegment(const TrackPoint& from, const TrackPoint& to, unsigned count, Track& track);

public slots:
    void onAnimationTick();
    void doWork();
    void cancel() { cancelled.store(true); }

signals:
    void moveAnimationPoint(double longitude, double latitude, double speed);
    void animationDone();
    void finished();

private:
    void loadNextTrack();
    void loadSegment();
    void finishAnimation();

    std::vector<TrackEntrySharedPtr> entries;
    size_t entryCursor = 0;
    QTimer* timer = nullptr;
    std::vector<TrackStoreEntrySharedPtr> segments;
    size_t segmentCursor = 0;
    TrackSharedPtr currentTrack;
    uint64_t pointIndex = 0;
    std::atomic<bool> cancelled{false};
    bool done = false;
    int interval = kTickMs;
};

} // namespace qov
