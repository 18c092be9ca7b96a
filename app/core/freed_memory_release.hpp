#pragma once

// Gives the memory that the map freed back to the system once it really is
// free. When an overlay leaves the map or the style is replaced, the
// memory of what it drew (the source's data, its tiles' buckets and the
// workers' copies, their GL buffers) is freed only by the frames after:
// the overlay goes with a deferred deletion, the next frame drops the
// source's tiles, the workers drain what was queued for them, the tiles of
// a new style come in over many frames. So a request is served once the map
// has rested `quietMs`: no other request and no frame drawn in that time.
// While the map keeps drawing (a live position), a Clear or a style change
// is served all the same `latestMs` after the first whole frame (every tile
// in) drawn after it, and once more `latestMs` after that release, for what
// the map's threads let go only after it (tens of MiB at times after a
// Clear of many routes). A moved camera waits for the rest only: panning,
// which frees tile after tile, gives its memory back once it stops, not once
// a frame.
//
// The allocator's walk runs on a worker thread of its own, one at a time;
// requests that arrive meanwhile are served by the next one. GUI thread.

#include "engine/base/export.hpp"

#include <QObject>
#include <QTimer>

namespace qov {

class QOV_EXPORT FreedMemoryRelease : public QObject {
    Q_OBJECT

public:
    struct Timing {
        int quietMs = 1000;
        int latestMs = 5000;
    };

    explicit FreedMemoryRelease(QObject* parent = nullptr);
    FreedMemoryRelease(Timing timing, QObject* parent = nullptr);
    ~FreedMemoryRelease() override;

    // Something large left the map (an overlay cleared, the style replaced).
    void requestSoon();
    // The camera moved: tiles were dropped and others cut.
    void requestWhenIdle();
    // The map drew a frame; `whole`: with every tile in.
    void frameDrawn(bool whole);

    // A request waits to be served (or a release runs or follows).
    bool busy() const { return wanted || running || followUp.isActive(); }
    // The releases carried out so far.
    int releases() const { return finishedReleases; }

signals:
    // After each release, on the GUI thread: whether the allocator gave
    // anything back.
    void released(bool gaveBack);

private:
    void request(bool soon);
    void release();
    void finish(bool gaveBack);

    Timing timing;
    QTimer quiet;
    QTimer latest;
    QTimer followUp;
    bool wanted = false;        // a request not yet served
    bool soon = false;          // ... one that `latest` serves while the map draws
    bool drawnSince = false;    // a whole frame came after the last request
    bool running = false;       // a release is on its thread
    bool again = false;         // served by the next release, once this one ends
    int finishedReleases = 0;
};

} // namespace qov
