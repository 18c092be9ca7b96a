#pragma once

// Tracks: recorded or imported positions with speed, time and elevation,
// their binary track file (gzip, little-endian, a header then 32-byte point
// records up to the end of the data), the coordinate-only reader and writer
// of route geometry, and the thinned copy the map draws with its cache file.

#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/int_vectors.hpp"
#include "app/tracks/poi.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace qov {

class QOV_EXPORT MaxCapacityExceededException : public QovException {
public:
    explicit MaxCapacityExceededException(QString message) : QovException(std::move(message)) {}
};

struct QOV_EXPORT TrackPoint {
    double latitude = std::numeric_limits<double>::quiet_NaN();
    double longitude = std::numeric_limits<double>::quiet_NaN();
    float speed = std::numeric_limits<float>::quiet_NaN();         // m/s, NaN unknown
    int32_t timeOffset = 0;                                        // ms after the track's start, or kNoTime
    float reserved = std::numeric_limits<float>::quiet_NaN();      // carried unchanged
    float elevation = std::numeric_limits<float>::quiet_NaN();     // metres, NaN unknown

    TrackPoint() = default;
    TrackPoint(double latitude, double longitude, float speed, int32_t timeOffset, float reserved, float elevation)
        : latitude(latitude), longitude(longitude), speed(speed), timeOffset(timeOffset), reserved(reserved),
          elevation(elevation) {}

    // The offset of a point that was given no time (an imported point
    // without one); a time offset is never this value otherwise.
    static constexpr int32_t kNoTime = INT32_MIN;
    bool hasTime() const { return timeOffset != kNoTime; }
    // The offset of a time `ms` after the track's start (negative before
    // it), held within the 32-bit range (about 24.8 days either way).
    static int32_t offsetOf(int64_t ms);
    // Whether offsetOf holds `ms` as it is.
    static bool offsetFits(int64_t ms) { return ms > int64_t(kNoTime) && ms <= INT32_MAX; }

    void write(OutputStream& stream) const;
    void read(InputStream& stream);
    QString toString() const;
    bool sameCoordinates(const TrackPoint& other) const {
        return latitude == other.latitude && longitude == other.longitude;
    }
    // One <trkpt> (or <rtept>) line; the time in UTC. Unknown speed and
    // elevation are left out; a null name writes no name element.
    // A <trkpt>, or a <rtept> when asRoutePoint; <time> only when withTime.
    void gpxPoint(OutputStream& stream, int64_t startTime, const QString& name, bool asRoutePoint,
                  bool withTime = true) const;
    // A record a reader can trust: latitude within ±90, longitude within ±180.
    bool hasValidPosition() const;
};

// A longitude as an imported file gives it, on its meridian within ±180:
// one within a turn beyond the 180th meridian (the 0-360 east convention of
// some writers, 190 for 170 W) is brought back by a turn; one further out,
// or no number, gives NaN, so that the point is left out as off the globe.
// Values within ±180 stay as they are.
QOV_EXPORT double importedLongitude(double longitude);

class QOV_EXPORT Track {
public:
    Track();

    // The start times a track file may hold: 0001-01-01 to 9999-12-31 UTC,
    // in ms since the epoch.
    static constexpr int64_t kEarliestStartTime = -62135596800000LL;
    static constexpr int64_t kLatestStartTime = 253402300799999LL;

    // What one track file may hold: the points of some 23 days of fixes a
    // second, and the bytes of their records with the header. A file that
    // goes on (a link to an endless device, a packed stream of repeats) is
    // read to here and no further.
    static constexpr int64_t kMaxFilePoints = 2000000;
    static constexpr int64_t kHeaderBytes = 12;
    static constexpr int64_t kPointBytes = 32;
    static constexpr int64_t kMaxFileBytes = kHeaderBytes + kPointBytes * kMaxFilePoints;

    std::vector<TrackPoint> points;
    int64_t startTime = 0;
    int32_t formatVersion = 1;

    // The longitude is stored on its meridian in [-180, 180).
    void addPoint(double longitude, double latitude, double elevation, double speed, int64_t timeMs);
    void append(const TrackPoint& point) { points.push_back(point); }
    void write(OutputStream& stream) const;
    // Reads a track file. It stops at the end of the data, at a record cut
    // short, at a record whose position is no position, at a record of zero
    // bytes only after the first (what a cut power leaves in a file's
    // blocks; no later point this program writes is all zeros), at
    // kMaxFilePoints points and at damaged
    // compressed data, keeping every point read before; true when the whole
    // file was read, else problem holds why it stopped. QovException for a
    // format version other than 1 and a start time outside
    // kEarliestStartTime..kLatestStartTime.
    bool read(InputStream& stream, QString* problem = nullptr);
    QString toString() const;
    // The points in the opposite order. Each step keeps the time it took:
    // the time offsets are mirrored within the span they cover, so they
    // still rise from the first point; a point without a time stays so.
    void reversePoints();
    // Whether the times of the points are the moments the points were
    // passed, for those that have one (hasTime): so for a recording and an
    // imported track; not for route geometry (reserved 0, its points a
    // second apart) nor for a route stored before points without a time
    // were marked (all at offset 0, the moment of its import).
    bool timesArePassages() const;

    // Every point as GPX; points numbered from firstIndex on are named after
    // route waypoint k when their number stands at position k of the list.
    // asRoute writes rtept elements, else trkpt; a route's points (routeTimes,
    // the default with asRoute) carry times only where an import gave them.
    void writeGpxPoints(OutputStream& stream, int firstIndex, const IntVector* waypointIndexes,
                        const PoiCollection* routeWaypoints, bool asRoute) const {
        writeGpxPoints(stream, firstIndex, waypointIndexes, routeWaypoints, asRoute, asRoute);
    }
    void writeGpxPoints(OutputStream& stream, int firstIndex, const IntVector* waypointIndexes,
                        const PoiCollection* routeWaypoints, bool asRoute, bool routeTimes) const;
};

using TrackSharedPtr = std::shared_ptr<Track>;

// Appends the positions of a track file up to the first record that is no
// position (see TrackPoint::hasValidPosition); MaxCapacityExceededException
// "This file has more points than N" when the lists would exceed maxPoints.
QOV_EXPORT void readTrackFileCoordinates(InputStream& stream, DoubleVector& longitudes, DoubleVector& latitudes,
                                         int maxPoints);
QOV_EXPORT void writeTrackFileFromCoordinates(OutputStream& stream, const DoubleVector& longitudes,
                                              const DoubleVector& latitudes, int first, int last);

class QOV_EXPORT SimplifiedTrack {
public:
    SimplifiedTrack();
    ~SimplifiedTrack();

    std::vector<double> coordinates; // longitude, latitude, ...
    PoiCollection waypoints;
    std::vector<float> legDistances;
    std::vector<float> legBearings;
    // The points (indices, ascending, each above 0) where a piece of the
    // line starts that does not join the point before it: the gap between
    // two segments of an imported track. Empty: one line.
    std::vector<int> pieceStarts;

    int pointCount() const { return static_cast<int>(coordinates.size() / 2); }
    // Appends a distance (metres) and a bearing (degrees) for every leg.
    void computeLegs();
    // computeLegs when every point carries a waypoint (a route).
    void computeLegsIfRoute();
    // The cache file: longitude, latitude doubles to the end, a pair of
    // NaNs between two pieces.
    void writeCoordinates(OutputStream& stream) const;
    void readCoordinates(InputStream& stream);

    // The form of the store's cache files: raised whenever the line is
    // made by another rule, so that a cache made by an earlier one is made
    // again, once. Form 2: a recording's and an imported track's line
    // breaks where the receiver jumped.
    static constexpr uint32_t kCacheForm = 2;
    // A cache file: a pair of NaNs whose payloads mark the file and name
    // kCacheForm, then the coordinates. A reader without the mark takes it
    // for a break before the first point, which breaks nothing.
    void writeCache(OutputStream& stream) const;
    // False, having read no coordinates, when the file does not start with
    // the mark of kCacheForm (a cache of an earlier form, or none).
    bool readCache(InputStream& stream);
};

using SimplifiedTrackSharedPtr = std::shared_ptr<SimplifiedTrack>;

} // namespace qov
