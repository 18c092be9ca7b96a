#pragma once

// One merged statistics record for the routes and tracks the user selected.
// Stored entries use their analysis files, rebuilt from the segments when
// missing or when a recomputation is forced; the entry being recorded is
// analysed from its saved segments plus a snapshot of the open segment, and
// nothing is written for it.

#include "app/tracks/track_analysis.hpp"
#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <functional>
#include <vector>

namespace qov {

class QOV_EXPORT MultiTrackEntryAnalysis {
public:
    // liveSegment: the snapshot of the segment being recorded (the track
    // manager's copy, taken on the GUI thread); may be empty.
    using LiveSegment = std::function<TrackSharedPtr()>;

    MultiTrackEntryAnalysis(std::vector<TrackEntrySharedPtr> entries, bool force, LiveSegment liveSegment = {});
    void execute();

    bool hasError() const { return error; }
    QString errorText() const { return message; }
    // Null until execute has run, and when no entry gave a record.
    TrackAnalysisEntrySharedPtr result() const { return merged; }

private:
    TrackAnalysisEntrySharedPtr analyzeEntry(const TrackEntrySharedPtr& entry) const;

    std::vector<TrackEntrySharedPtr> entries;
    bool force;
    LiveSegment liveSegment;
    bool error = false;
    QString message;
    TrackAnalysisEntrySharedPtr merged;
};

} // namespace qov
