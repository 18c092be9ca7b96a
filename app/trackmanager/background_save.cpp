/*
 * Saves queued segments on one worker thread. launch adds a job under the mutex and wakes the
 * thread; run writes the front job with the mutex released and removes it only after success, so a
 * failed one is tried again before those behind it. `busy` marks the front job as being written,
 * `wake` announces work or a stop, and `idle` announces an emptied queue.
 */
#include "app/trackmanager/background_save.hpp"

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"

#include <QDebug>

#include <algorithm>
#include <chrono>

namespace qov {

// The thread starts inside the initialiser list. `worker` is declared last in the class, so the
// mutex, queue and flags that run uses exist by then; it has to stay last.
SaveTrackInBackground::SaveTrackInBackground(Write write_, int firstRetryMs_, int longestRetryMs_)
    : write(std::move(write_)), firstRetryMs(firstRetryMs_), longestRetryMs(longestRetryMs_),
      worker([this] { run(); }) {}

SaveTrackInBackground::SaveTrackInBackground(Append append, int firstRetryMs_, int longestRetryMs_)
    : SaveTrackInBackground(
          Write([append = std::move(append)](const TrackEntrySharedPtr& entry, const Track& segment,
                                             const SegmentWrite& how) {
              // An open write is passed over without an error, so it counts as saved and leaves
              // the queue.
              if (!how.open) append(entry, segment, how.complete);
          }),
          firstRetryMs_, longestRetryMs_) {}

SaveTrackInBackground::~SaveTrackInBackground() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        if (!jobs.empty()) warningLine() << "Recorded segments not saved at shutdown: " << jobs.size();
    }
    wake.notify_all();
    // A write in progress is waited for, but a retry pause ends at once. The number logged above
    // includes a job being written at that moment.
    worker.join();
}

void SaveTrackInBackground::launch(TrackEntrySharedPtr entry, TrackSharedPtr segment, bool complete) {
    SegmentWrite how;
    how.complete = complete;
    launch(std::move(entry), std::move(segment), std::move(how));
}

void SaveTrackInBackground::launch(TrackEntrySharedPtr entry, TrackSharedPtr segment, SegmentWrite how) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An open segment's waiting write is outdated by any later write of
        // the same segment (the job being written stays).
        if (how.file) {
            // The front job is spared while busy, because run will pop the front after writing it.
            // Files are matched by shared pointer, not by path text. During a retry pause busy is
            // false, so a failed open write can be replaced as well.
            for (auto it = jobs.begin() + (busy ? 1 : 0); it != jobs.end();) {
                it = it->how.open && it->how.file == how.file ? jobs.erase(it) : std::next(it);
            }
        }
        jobs.push_back(Job{std::move(entry), std::move(segment), std::move(how)});
    }
    wake.notify_all();
}

bool SaveTrackInBackground::waitUntilSaved(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex);
    return idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return jobs.empty() && !busy; });
}

void SaveTrackInBackground::run() {
    std::unique_lock<std::mutex> lock(mutex);
    int retryMs = firstRetryMs;
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) return;
        const Job job = jobs.front();
        busy = true;
        // Released during the write so that launch does not wait for the disk.
        lock.unlock();
        QString error;
        bool saved = false;
        // The worker's boundary: nothing thrown by the store leaves it.
        try {
            write(job.entry, *job.segment, job.how);
            saved = true;
        } catch (const QovException& e) {
            error = e.message();
        } catch (...) {
            error = QStringLiteral("Error in SaveTrackInBackground::start");
        }
        emit trackSaved(saved, saved ? QString() : error);
        lock.lock();
        busy = false;
        if (saved) {
            jobs.pop_front();
            retryMs = firstRetryMs;
            if (jobs.empty()) idle.notify_all();
            continue;
        }
        // The reason in quotes, escaped, as it has always been written.
        QString quoted;
        QDebug(&quoted).nospace() << error;
        warningLine() << "Saving a recorded segment failed, trying again: " << quoted.toStdString();
        // The segment stays first in line; a stop ends the wait.
        wake.wait_for(lock, std::chrono::milliseconds(retryMs), [this] { return stopping; });
        // With the defaults the pauses are 1000, 2000, 4000, 8000, 16000 and then 30000 ms, as
        // 32000 is capped. A success goes back to the first value.
        retryMs = std::min(longestRetryMs, retryMs * 2);
    }
}

} // namespace qov
