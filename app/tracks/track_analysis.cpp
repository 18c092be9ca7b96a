#include "app/tracks/track_analysis.hpp"

#include "app/core/geo.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/qov_exception.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qov {

void TrackAnalysisEntry::write(OutputStream& stream) const {
    stream.writeDouble(distance);
    stream.writeLongLong(speedSampleCount);
    stream.writeLongLong(duration);
    stream.writeDouble(averageSpeed);
    stream.writeDouble(maxSpeed);
    stream.writeDouble(minElevation);
    stream.writeDouble(maxElevation);
}

void TrackAnalysisEntry::read(InputStream& stream) {
    TrackAnalysisEntry read;
    read.distance = stream.readDouble();
    read.speedSampleCount = stream.readLongLong();
    read.duration = stream.readLongLong();
    read.averageSpeed = stream.readDouble();
    read.maxSpeed = stream.readDouble();
    read.minElevation = stream.readDouble();
    read.maxElevation = stream.readDouble();
    // No track reaches these: a file that holds them is damaged, and its
    // figures would overflow once merged or added to. A point's speed is a
    // float, and so is any average or top of them.
    const double fastest = std::numeric_limits<float>::max();
    if (!(read.distance >= 0 && read.distance <= kMaxAnalysisMetres) ||
        !(std::fabs(read.averageSpeed) <= fastest) || !(read.maxSpeed >= 0 && read.maxSpeed <= fastest) ||
        read.speedSampleCount < 0 || read.speedSampleCount > kMaxAnalysisCount ||
        read.duration < -kMaxAnalysisCount || read.duration > kMaxAnalysisCount) {
        throw QovException(QStringLiteral("The track's analysis file is damaged"));
    }
    *this = read;
}

void TrackAnalysisEntry::merge(const TrackAnalysisEntry& other) {
    distance += other.distance;
    duration += other.duration;
    const int64_t n = speedSampleCount + other.speedSampleCount;
    if (n > 0) {
        averageSpeed = (static_cast<double>(speedSampleCount) * averageSpeed +
                        static_cast<double>(other.speedSampleCount) * other.averageSpeed) /
                       static_cast<double>(n);
    } else {
        averageSpeed = std::max(averageSpeed, other.averageSpeed);
    }
    speedSampleCount = n;
    maxSpeed = std::max(maxSpeed, other.maxSpeed);
    if (std::fabs(other.maxElevation - other.minElevation) > std::fabs(maxElevation - minElevation)) {
        minElevation = other.minElevation;
        maxElevation = other.maxElevation;
    }
}

QString TrackAnalysisEntry::toString() const {
    return QStringLiteral("d=") + QString::number(distance, 'f', 6) + QStringLiteral(":n=") +
           QString::number(speedSampleCount) + QStringLiteral(":t=") + QString::number(duration) +
           QStringLiteral("avg=") + QString::number(averageSpeed, 'f', 6) + QStringLiteral("max=") +
           QString::number(maxSpeed, 'f', 6);
}

TrackAnalyzer& TrackAnalyzer::instance() {
    static TrackAnalyzer* analyzer = new TrackAnalyzer();
    return *analyzer;
}

namespace {

// The way a track's clock runs, and the time it spans: steps between
// successive timed points mostly run forwards, or for a file that lists the
// newest point first mostly backwards; a clock set back, a replayed log or a
// second receiver makes the odd step the other way.
struct TrackTimes {
    int64_t direction = 1;
    int64_t spanMs = 0;
};

TrackTimes timesOf(const Track& track) {
    int64_t forward = 0, backward = 0;
    int64_t earliest = 0, latest = 0;
    const TrackPoint* previous = nullptr;
    for (const TrackPoint& p : track.points) {
        if (!p.hasTime()) continue;
        const int64_t offset = p.timeOffset;
        if (!previous) {
            earliest = latest = offset;
        } else {
            if (offset > previous->timeOffset) ++forward;
            if (offset < previous->timeOffset) ++backward;
            earliest = std::min(earliest, offset);
            latest = std::max(latest, offset);
        }
        previous = &p;
    }
    return TrackTimes{backward > forward ? -1 : 1, latest - earliest};
}

} // namespace

std::optional<TrackJoin> TrackJoin::lastPointOf(const Track& track) {
    if (track.points.empty()) return std::nullopt;
    const TrackPoint& last = track.points.back();
    TrackJoin join;
    join.latitude = last.latitude;
    join.longitude = last.longitude;
    if (last.hasTime()) join.timeMs = track.startTime + last.timeOffset;
    return join;
}

void TrackAnalyzer::analyzePoints(const Track& track, TrackAnalysisEntry& record, TrackPoints points,
                                  const std::optional<TrackJoin>& from) const {
    // Time counts where it runs the way the track's clock runs. A step the
    // other way (a receiver reset, a replayed log, a second receiver a
    // little behind the first) adds nothing, and the time counted never
    // exceeds the time the track spans.
    const TrackTimes times = timesOf(track);
    const int64_t direction = times.direction;
    int64_t span = times.spanMs;
    int64_t counted = 0;
    // The point before, with its time in ms since 1970 (a point of the track
    // or the end of the chunk it goes on from).
    struct Previous {
        double latitude;
        double longitude;
        std::optional<int64_t> timeMs;
        bool joined;
    };
    std::optional<Previous> previous;
    if (from) previous = Previous{from->latitude, from->longitude, from->timeMs, true};
    auto take = [&track](const TrackPoint& p) {
        return Previous{p.latitude, p.longitude,
                        p.hasTime() ? std::optional<int64_t>(track.startTime + p.timeOffset) : std::nullopt, false};
    };
    for (const TrackPoint& p : track.points) {
        if (previous && geo::samePosition(p.latitude, p.longitude, previous->latitude, previous->longitude)) {
            continue;
        }
        double leg = 0.0;
        int64_t step = 0;
        int64_t forward = 0;
        if (previous) {
            leg = geodesy::distanceMetres(p.latitude, p.longitude, previous->latitude, previous->longitude);
            // A point given no time adds no time.
            if (p.hasTime() && previous->timeMs) {
                const int64_t difference = track.startTime + p.timeOffset - *previous->timeMs;
                step = std::llabs(difference);
                if (difference * direction > 0) forward = step;
            }
            if (points == TrackPoints::Recording && geodesy::isReceiverJump(leg, step)) {
                previous = take(p);
                continue;
            }
            // The time from the chunk before lies outside this one's span.
            if (previous->joined) span += forward;
        }
        record.distance += leg;
        const double speed = std::isnan(p.speed) ? 0.0 : p.speed;
        if (!std::isnan(p.speed)) {
            record.averageSpeed = (static_cast<double>(record.speedSampleCount) * record.averageSpeed + speed) /
                                  static_cast<double>(record.speedSampleCount + 1);
            record.speedSampleCount += 1;
        }
        record.maxSpeed = std::max(record.maxSpeed, speed);
        forward = std::min(forward, span - counted);
        counted += forward;
        record.duration += forward;
        const double elevation = std::isnan(p.elevation) ? 0.0 : p.elevation;
        record.maxElevation = std::max(record.maxElevation, elevation);
        record.minElevation = std::min(record.minElevation, elevation);
        previous = take(p);
    }
}

} // namespace qov
