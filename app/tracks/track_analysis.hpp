#pragma once

// Statistics of tracks and routes (distance, duration, average and maximum
// speed, elevation range), their 56-byte file form and the merging of
// several records.

#include "app/core/streams.hpp"
#include "app/tracks/track.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <cstdint>
#include <limits>
#include <memory>

namespace qov {

struct QOV_EXPORT TrackAnalysisEntry {
    double distance = 0.0;        // metres
    int64_t speedSampleCount = 0;
    int64_t duration = 0;         // milliseconds
    double averageSpeed = 0.0;    // m/s
    double maxSpeed = 0.0;
    double minElevation = std::numeric_limits<double>::max();
    double maxElevation = std::numeric_limits<double>::min();

    void write(OutputStream& stream) const;
    void read(InputStream& stream);
    void merge(const TrackAnalysisEntry& other);
    QString toString() const;
};

using TrackAnalysisEntrySharedPtr = std::shared_ptr<TrackAnalysisEntry>;

class QOV_EXPORT TrackAnalyzer {
public:
    static TrackAnalyzer& instance();
    // Folds the track's points into the record.
    void analyzePoints(const Track& track, TrackAnalysisEntry& record) const;
};

} // namespace qov
