#include "app/tracks/multi_track_entry_analysis.hpp"

#include "app/core/qov_exception.hpp"
#include "app/tracks/entry_kinds.hpp"
#include "app/tracks/file_track_store.hpp"

namespace qov {

namespace {

// Where the open segment of a recording goes on from: the last point of the
// newest saved segment with points. The open segment may be on disk already
// (it is written as it grows) under its own start time; it is passed over.
std::optional<TrackJoin> joinBeforeOpen(const FileTrackEntry& files, const Track& open) {
    if (entryTypeFromCode(files.type()) != EntryType::Track) return std::nullopt;
    // A segment that cannot be read joins nothing; the open one still counts.
    try {
        const std::vector<QString> names = files.segments();
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            const TrackSharedPtr saved = FileTrackStoreEntry(*it).loadTrack();
            if (!saved || saved->points.empty() || saved->startTime == open.startTime) continue;
            return TrackJoin::lastPointOf(*saved);
        }
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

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
            if (const TrackSharedPtr open = liveSegment())
                TrackAnalyzer::instance().analyzePoints(*open, *record, TrackPoints::Recording,
                                                        joinBeforeOpen(files, *open));
        }
        return record;
    }
    if (force) files.deleteAnalysis();
    if (!files.hasCompleteAnalysis()) {
        files.deleteAnalysis();
        const auto segments = files.segmentEntries();
        // A recording's segments are chunks of one run, each going on from
        // the last point before it.
        const bool oneRun = entryTypeFromCode(entry->type()) == EntryType::Track;
        std::optional<TrackJoin> from;
        for (size_t i = 0; i < segments.size(); ++i) {
            const TrackSharedPtr track = segments[i]->loadTrack();
            files.updateAnalysis(*track, i + 1 == segments.size(), from);
            if (!oneRun) continue;
            if (std::optional<TrackJoin> end = TrackJoin::lastPointOf(*track)) from = end;
        }
    }
    return files.hasCompleteAnalysis() ? files.completeAnalysis() : files.runningAnalysis();
}

} // namespace qov
