#include "app/tracks/multi_track_entry_analysis.hpp"

#include "app/core/qov_exception.hpp"
#include "app/tracks/file_track_store.hpp"

namespace qov {

MultiTrackEntryAnalysis::MultiTrackEntryAnalysis(std::vector<TrackEntrySharedPtr> list, bool forced,
                                                 LiveSegment live)
    : entries(std::move(list)), force(forced), liveSegment(std::move(live)) {}

void MultiTrackEntryAnalysis::execute() {
    merged.reset();
    for (const TrackEntrySharedPtr& entry : entries) {
        TrackAnalysisEntrySharedPtr record;
        try {
            record = analyzeEntry(entry);
        } catch (const QovException& e) {
            error = true;
            message += e.message();
        } catch (...) {
            error = true;
            message += QStringLiteral("Exception in MultiTrackEntryAnalysis::execute");
        }
        if (!record) continue;
        if (!merged) {
            merged = record;
        } else {
            merged->merge(*record);
        }
    }
}

TrackAnalysisEntrySharedPtr MultiTrackEntryAnalysis::analyzeEntry(const TrackEntrySharedPtr& entry) const {
    if (!entry) return nullptr;
    FileTrackEntry files(entry->path(), entry->name(), entry->type());
    if (entry->isBeingRecorded()) {
        // Saved segments plus the open one, in memory only.
        TrackAnalysisEntrySharedPtr record = files.runningAnalysis();
        if (liveSegment) {
            if (const TrackSharedPtr open = liveSegment()) TrackAnalyzer::instance().analyzePoints(*open, *record);
        }
        return record;
    }
    if (force) files.deleteAnalysis();
    if (!files.hasCompleteAnalysis()) {
        files.deleteAnalysis();
        const auto segments = files.segmentEntries();
        for (size_t i = 0; i < segments.size(); ++i) {
            const TrackSharedPtr track = segments[i]->loadTrack();
            files.updateAnalysis(*track, i + 1 == segments.size());
        }
    }
    return files.hasCompleteAnalysis() ? files.completeAnalysis() : files.runningAnalysis();
}

} // namespace qov
