#pragma once

// Writes recorded segments to the store without blocking the GUI thread.
//
// Segments are saved one at a time, in the order they were handed over, on
// the saver's own thread, so the segments of one recording reach their
// entry's running analysis in order and the completing segment comes last.
// A save that fails is reported through `trackSaved(false, ...)` and tried
// again after a pause (1 s, doubling up to 30 s); the segments behind it
// wait, so nothing is lost or reordered while a disk is full or read-only.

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

class QOV_EXPORT SaveTrackInBackground : public QObject {
    Q_OBJECT
public:
    // Appends one segment to its entry; throws on failure.
    using Append = std::function<void(const TrackEntrySharedPtr& entry, const Track& segment, bool complete)>;

    explicit SaveTrackInBackground(Append append, int firstRetryMs = 1000, int longestRetryMs = 30000);
    // Stops the thread; segments not yet saved are dropped (call
    // waitUntilSaved first).
    ~SaveTrackInBackground() override;

    // Hands a segment over and returns at once; the caller no longer
    // touches the segment.
    void launch(TrackEntrySharedPtr entry, TrackSharedPtr segment, bool complete);
    // Waits until every handed-over segment is saved; false when that did
    // not happen within the time.
    bool waitUntilSaved(int timeoutMs);
    int pendingCount() const;

signals:
    // After every attempt; errorMesssage is the failure's text.
    void trackSaved(bool succ, QString errorMesssage);

private:
    struct Job {
        TrackEntrySharedPtr entry;
        TrackSharedPtr segment;
        bool complete = false;
    };
    void run();

    Append append;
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
