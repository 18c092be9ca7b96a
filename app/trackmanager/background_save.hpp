#pragma once

// Writes recorded segments to the store without blocking the GUI thread.
//
// Segments are saved one at a time, in the order they were handed over, on
// the saver's own thread, so the segments of one recording reach their
// entry's running analysis in order and the completing segment comes last.
// A save that fails is reported through `trackSaved(false, ...)` and tried
// again after a pause (1 s, doubling up to 30 s); the segments behind it
// wait, so nothing is lost or reordered while a disk is full or read-only.
//
// A segment still being recorded is written as it grows (`launchOpen`):
// each write replaces the segment's file with the points so far, so a
// crash loses only the points since the last one. A newer write of the same
// open segment takes the place of an older one still waiting.

#include "app/tracks/track.hpp"
#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qov {

// How one job writes its segment. `file` is the segment's file: empty until
// the first write of the segment picks one, then replaced by every later
// write of the same segment. An `open` segment is still growing; a closed
// one is whole, and `complete` marks the last one of its recording.
struct SegmentWrite {
    std::shared_ptr<QString> file;
    bool open = false;
    bool complete = false;
};

class QOV_EXPORT SaveTrackInBackground : public QObject {
    Q_OBJECT
public:
    // Appends one whole segment to its entry; throws on failure.
    using Append = std::function<void(const TrackEntrySharedPtr& entry, const Track& segment, bool complete)>;
    // Writes one segment as the SegmentWrite says; throws on failure.
    using Write = std::function<void(const TrackEntrySharedPtr& entry, const Track& segment, const SegmentWrite& how)>;

    // Open segments are not written with an Append.
    explicit SaveTrackInBackground(Append append, int firstRetryMs = 1000, int longestRetryMs = 30000);
    explicit SaveTrackInBackground(Write write, int firstRetryMs = 1000, int longestRetryMs = 30000);
    // Stops the thread; segments not yet saved are dropped (call
    // waitUntilSaved first).
    ~SaveTrackInBackground() override;

    // Hands a segment over and returns at once; the caller no longer
    // touches the segment.
    void launch(TrackEntrySharedPtr entry, TrackSharedPtr segment, bool complete);
    // The same with the segment's file: a closed segment whose open state
    // was written before replaces that file.
    void launch(TrackEntrySharedPtr entry, TrackSharedPtr segment, SegmentWrite how);
    // Waits until every handed-over segment is saved; false when that did
    // not happen within the time.
    bool waitUntilSaved(int timeoutMs);

signals:
    // After every attempt; errorMesssage is the failure's text.
    void trackSaved(bool succ, QString errorMesssage);

private:
    struct Job {
        TrackEntrySharedPtr entry;
        TrackSharedPtr segment;
        SegmentWrite how;
    };
    void run();

    Write write;
    const int firstRetryMs;
    const int longestRetryMs;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};

} // namespace qov
