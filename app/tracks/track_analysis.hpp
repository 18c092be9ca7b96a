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
#include <optional>

namespace qov {

struct QOV_EXPORT TrackAnalysisEntry {
    double distance = 0.0;        // metres
    int64_t speedSampleCount = 0;
    int64_t duration = 0;         // milliseconds
    double averageSpeed = 0.0;    // m/s
    double maxSpeed = 0.0;
    double minElevation = std::numeric_limits<double>::max();
    double maxElevation = std::numeric_limits<double>::min();

    // The most samples and milliseconds (either way) a stored record may
    // count: some 317 years, far beyond any track, and small enough that
    // merging a whole store's records cannot overflow.
    static constexpr int64_t kMaxAnalysisCount = 10000000000000LL;
    // The longest distance a stored record may hold, 10^13 km.
    static constexpr double kMaxAnalysisMetres = 1e16;

    void write(OutputStream& stream) const;
    // Throws EOFException for a short file and QovException for one holding
    // what no track can (a distance below 0 or beyond kMaxAnalysisMetres, a
    // speed that is not finite or beyond a float's range, a top speed below
    // 0, counts beyond kMaxAnalysisCount); the record is then left as it was.
    void read(InputStream& stream);
    void merge(const TrackAnalysisEntry& other);
    QString toString() const;
};

using TrackAnalysisEntrySharedPtr = std::shared_ptr<TrackAnalysisEntry>;

// What the points are: a recording (its fixes carry their times) or a
// plan (a route's points, whose stored times are only their order).
enum class TrackPoints { Recording, Plan };

// The last point of the chunk a track goes on from. A recording's segment
// files are chunks of one run: the leg and the time between the last fix of
// one and the first of the next belong to the run as much as any other.
struct QOV_EXPORT TrackJoin {
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<int64_t> timeMs; // ms since 1970; none for a point without a time

    // The track's last point; none for a track without points.
    static std::optional<TrackJoin> lastPointOf(const Track& track);
};

class QOV_EXPORT TrackAnalyzer {
public:
    static TrackAnalyzer& instance();
    // Folds the track's points into the record. Every leg counts, however
    // long; of a recording, a fix further from the one before it than the
    // time between them allows at 150 m/s is a jump of the receiver: no leg,
    // only the start of the next. Time adds up only where it runs the way
    // most of the track's steps run, and never to more than the track spans
    // (with `from`, the span from that point on). With `from`, the track goes
    // on from that point, which is not counted again: the first point's leg
    // and time are measured from it, as between any two points.
    void analyzePoints(const Track& track, TrackAnalysisEntry& record, TrackPoints points = TrackPoints::Recording,
                       const std::optional<TrackJoin>& from = std::nullopt) const;
};

} // namespace qov
