#include "app/tracks/track.hpp"

#include "app/core/app_log.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/geodesy.hpp"
#include "app/tracks/gpx_writer.hpp"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qov {

namespace {

QString g6(double v) { return QString::number(v, 'g', 6); }

} // namespace

void TrackPoint::write(OutputStream& stream) const {
    stream.writeDouble(longitude);
    stream.writeDouble(latitude);
    stream.writeFloat(speed);
    stream.writeInt(timeOffset);
    stream.writeFloat(reserved);
    stream.writeFloat(elevation);
}

void TrackPoint::read(InputStream& stream) {
    longitude = stream.readDouble();
    latitude = stream.readDouble();
    speed = stream.readFloat();
    timeOffset = stream.readInt();
    reserved = stream.readFloat();
    elevation = stream.readFloat();
}

int32_t TrackPoint::offsetOf(int64_t ms) {
    return static_cast<int32_t>(std::clamp<int64_t>(ms, int64_t(kNoTime) + 1, INT32_MAX));
}

double importedLongitude(double longitude) {
    if (!std::isfinite(longitude) || std::fabs(longitude) > 360.0) return std::numeric_limits<double>::quiet_NaN();
    if (longitude > 180.0) return longitude - 360.0;
    if (longitude < -180.0) return longitude + 360.0;
    return longitude;
}

bool TrackPoint::hasValidPosition() const {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
           std::fabs(longitude) <= 180.0;
}

QString TrackPoint::toString() const {
    return g6(latitude) + QLatin1Char(',') + g6(longitude) + QLatin1Char(',') + g6(speed) + QLatin1Char(',') +
           QString::number(timeOffset) + QLatin1Char(',') + g6(reserved) + QLatin1Char(',') + g6(elevation);
}

void TrackPoint::gpxPoint(OutputStream& stream, int64_t startTime, const QString& name, bool asRoutePoint,
                          bool withTime) const {
    const QLatin1String tag = asRoutePoint ? QLatin1String("rtept") : QLatin1String("trkpt");
    QString text = QLatin1Char('<') + tag + QStringLiteral(" lat=\"") + QString::number(latitude, 'f', 8) +
                   QStringLiteral("\" lon=\"") + gpxLongitude(longitude, 8) + QStringLiteral("\" >");
    // In the schema's order: ele, time, name, extensions. GPX numbers are
    // decimals: a value that none can hold is left out, not written "nan".
    const QString ele = gpxDecimal(elevation, 6);
    if (!ele.isNull()) text += QStringLiteral("<ele>") + ele + QStringLiteral("</ele>");
    if (withTime) text += QStringLiteral("<time>") + gpxTime(startTime + timeOffset) + QStringLiteral("</time>");
    if (!name.isNull()) text += gpxNameElement(QStringLiteral("name"), name);
    const QString metresPerSecond = gpxDecimal(speed, 6);
    if (!metresPerSecond.isNull())
        text += QStringLiteral("<extensions><sb:speed>") + metresPerSecond + QStringLiteral("</sb:speed></extensions>");
    text += QStringLiteral("</") + tag + QStringLiteral(">\r\n");
    writeUtf8ToStream(text, stream);
}

Track::Track() : startTime(QDateTime::currentMSecsSinceEpoch()) {}

void Track::addPoint(double longitude, double latitude, double elevation, double speed, int64_t timeMs) {
    int32_t offset = 0;
    if (points.empty()) {
        startTime = timeMs;
    } else {
        // Offsets beyond the 32-bit range (about 24.8 days) are held at its ends.
        const int64_t delta = timeMs - startTime;
        offset = static_cast<int32_t>(std::clamp<int64_t>(delta, INT32_MIN, INT32_MAX));
    }
    points.emplace_back(latitude, geodesy::normalLongitude(longitude), static_cast<float>(speed), offset,
                        std::numeric_limits<float>::quiet_NaN(),
                        static_cast<float>(elevation));
}

void Track::write(OutputStream& stream) const {
    stream.writeInt(formatVersion);
    stream.writeLongLong(startTime);
    for (const TrackPoint& p : points) p.write(stream);
}

namespace {

// Every field zero, as in a block of zeros. No fix of ours is (a recorded or
// imported point holds NaN in its spare field), nor a route point after the
// first (their time offsets grow by a second a point); only a route's first
// point at exactly 0/0 is.
bool isZeroRecord(const TrackPoint& p) {
    return p.longitude == 0.0 && p.latitude == 0.0 && p.speed == 0.0f && p.timeOffset == 0 && p.reserved == 0.0f &&
           p.elevation == 0.0f && !std::signbit(p.longitude) && !std::signbit(p.latitude);
}

} // namespace

bool Track::read(InputStream& stream, QString* problem) {
    const int32_t version = stream.readInt();
    // Every track file this program writes is of version 1; anything else
    // (zeros where a power cut left the file's blocks unwritten) is damage.
    if (version != 1)
        throw QovException(QStringLiteral("Damaged track file: its format version ") + QString::number(version) +
                           QStringLiteral(" is not 1"));
    formatVersion = version;
    const int64_t start = stream.readLongLong();
    // A start outside the years 1 to 9999 is no time a fix was taken: the
    // file is damaged (and a time computed from it would overflow).
    if (start < kEarliestStartTime || start > kLatestStartTime)
        throw QovException(QStringLiteral("Damaged track file: its start time ") + QString::number(start) +
                           QStringLiteral(" is out of range"));
    startTime = start;
    bool whole = true;
    try {
        for (;;) {
            if (int64_t(points.size()) >= kMaxFilePoints) {
                // One byte more tells a file at the cap from one past it.
                char probe = 0;
                if (stream.readByteArray(&probe, 1) <= 0) break;
                whole = false;
                if (problem)
                    *problem = QStringLiteral("The track file holds more than %1 points (%2 bytes); the points after "
                                              "them are not read")
                                   .arg(kMaxFilePoints)
                                   .arg(kMaxFileBytes);
                break;
            }
            TrackPoint p;
            p.read(stream);
            if (!p.hasValidPosition() || (!points.empty() && isZeroRecord(p))) {
                whole = false;
                if (problem) *problem = QStringLiteral("Damaged track point after ") + QString::number(points.size()) + QStringLiteral(" points");
                break;
            }
            points.push_back(p);
        }
    } catch (const EOFException&) {
    } catch (const QovException& e) {
        whole = false;
        if (problem) *problem = e.message();
    }
    points.shrink_to_fit();
    return whole;
}

QString Track::toString() const {
    QString text = QString::number(formatVersion) + QLatin1Char(',') + QString::number(startTime) + QLatin1Char(':');
    for (const TrackPoint& p : points) text += p.toString() + QLatin1Char(':');
    return text;
}

void Track::reversePoints() {
    int32_t first = INT32_MAX;
    int32_t last = INT32_MIN;
    for (const TrackPoint& p : points) {
        if (!p.hasTime()) continue;
        first = std::min(first, p.timeOffset);
        last = std::max(last, p.timeOffset);
    }
    std::reverse(points.begin(), points.end());
    // A step of t ms between two points stays t ms between them: the offset
    // o becomes first + last - o, within the same span.
    for (TrackPoint& p : points)
        if (p.hasTime()) p.timeOffset = static_cast<int32_t>(int64_t(first) + last - p.timeOffset);
}

bool Track::timesArePassages() const {
    bool fromGeometry = false;
    bool timed = false;
    for (const TrackPoint& p : points) {
        // A point marked as given no time: the others' times are their own.
        if (!p.hasTime()) return true;
        fromGeometry = fromGeometry || p.reserved == 0.0f;
        timed = timed || p.timeOffset != 0;
    }
    return timed && !fromGeometry;
}

void Track::writeGpxPoints(OutputStream& stream, int firstIndex, const IntVector* waypointIndexes,
                           const PoiCollection* routeWaypoints, bool asRoute, bool routeTimes) const {
    // Points carry times only where they were given: a point imported
    // without one holds kNoTime and writes none. Points made from route
    // geometry have none either, and neither do the points of a route
    // stored before untimed points were marked. An imported track's points
    // keep theirs.
    const bool withTime = !routeTimes || timesArePassages();
    int number = firstIndex;
    for (const TrackPoint& p : points) {
        QString name = QStringLiteral("");
        if (waypointIndexes && routeWaypoints && waypointIndexes->size() > 0) {
            const int k = waypointIndexes->findIndexByBinarySearch(number);
            if (const PoiSharedPtr poi = k >= 0 ? routeWaypoints->at(k) : nullptr) name = poi->name();
        }
        p.gpxPoint(stream, startTime, name, asRoute, withTime && p.hasTime());
        ++number;
    }
}

void readTrackFileCoordinates(InputStream& stream, DoubleVector& longitudes, DoubleVector& latitudes, int maxPoints) {
    stream.readInt();
    stream.readLongLong();
    int count = longitudes.size();
    try {
        for (;;) {
            TrackPoint p;
            p.read(stream);
            // A record that is no position is damage: the points before it
            // are the route (Track::read stops there as well).
            if (!p.hasValidPosition()) break;
            longitudes.append(p.longitude);
            latitudes.append(p.latitude);
            if (count >= maxPoints) {
                throw MaxCapacityExceededException(QStringLiteral("This file has more points than ") +
                                                   QString::number(maxPoints));
            }
            ++count;
        }
    } catch (const EOFException&) {
    }
}

void writeTrackFileFromCoordinates(OutputStream& stream, const DoubleVector& longitudes, const DoubleVector& latitudes,
                                   int first, int last) {
    stream.writeInt(1);
    stream.writeLongLong(QDateTime::currentMSecsSinceEpoch());
    last = std::min({last, longitudes.size() - 1, latitudes.size() - 1});
    for (int k = std::max(first, 0); k <= last; ++k) {
        TrackPoint(latitudes[k], longitudes[k], 0.0f, 1000 * k, 0.0f, 0.0f).write(stream);
    }
}

SimplifiedTrack::SimplifiedTrack() {
    legDistances.reserve(10);
    legBearings.reserve(10);
}

SimplifiedTrack::~SimplifiedTrack() {
    traceText("SimplifiedTrack::~SimplifiedTrack()");
}

void SimplifiedTrack::computeLegs() {
    const int n = pointCount();
    for (int i = 0; i + 1 < n; ++i) {
        const double lon1 = coordinates[static_cast<size_t>(2 * i)];
        const double lat1 = coordinates[static_cast<size_t>(2 * i + 1)];
        const double lon2 = coordinates[static_cast<size_t>(2 * i + 2)];
        const double lat2 = coordinates[static_cast<size_t>(2 * i + 3)];
        const geodesy::Geodesic leg = geodesy::inverse(lat1, lon1, lat2, lon2);
        legDistances.push_back(static_cast<float>(leg.distanceMetres));
        legBearings.push_back(static_cast<float>(leg.initialBearingDegrees));
    }
}

void SimplifiedTrack::computeLegsIfRoute() {
    if (waypoints.size() >= pointCount()) computeLegs();
}

void SimplifiedTrack::writeCoordinates(OutputStream& stream) const {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::size_t piece = 0;
    for (int i = 0; i < pointCount(); ++i) {
        while (piece < pieceStarts.size() && pieceStarts[piece] < i) ++piece;
        if (piece < pieceStarts.size() && pieceStarts[piece] == i && i > 0) {
            stream.writeDouble(nan);
            stream.writeDouble(nan);
        }
        stream.writeDouble(coordinates[2 * static_cast<std::size_t>(i)]);
        stream.writeDouble(coordinates[2 * static_cast<std::size_t>(i) + 1]);
    }
}

void SimplifiedTrack::readCoordinates(InputStream& stream) {
    try {
        for (;;) {
            const double lon = stream.readDouble();
            const double lat = stream.readDouble();
            if (std::isnan(lon) && std::isnan(lat)) {
                // A break: the next point starts a piece of its own.
                if (pointCount() > 0 && (pieceStarts.empty() || pieceStarts.back() < pointCount()))
                    pieceStarts.push_back(pointCount());
                continue;
            }
            coordinates.push_back(lon);
            coordinates.push_back(lat);
        }
    } catch (const EOFException&) {
    }
    // A break after the last point breaks nothing.
    if (!pieceStarts.empty() && pieceStarts.back() >= pointCount()) pieceStarts.pop_back();
    coordinates.shrink_to_fit();
}

namespace {
// The mark of a cache file: two quiet NaNs, the first carrying "QOV" and
// the second the form, in their payloads.
constexpr uint64_t kQuietNaNBits = 0x7FF8000000000000ULL;
constexpr uint64_t kCacheMarkBits = kQuietNaNBits | 0x514F56ULL;
double bitsToDouble(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
uint64_t doubleToBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

void SimplifiedTrack::writeCache(OutputStream& stream) const {
    stream.writeDouble(bitsToDouble(kCacheMarkBits));
    stream.writeDouble(bitsToDouble(kQuietNaNBits | kCacheForm));
    writeCoordinates(stream);
}

bool SimplifiedTrack::readCache(InputStream& stream) {
    try {
        const uint64_t mark = doubleToBits(stream.readDouble());
        const uint64_t form = doubleToBits(stream.readDouble());
        if (mark != kCacheMarkBits || form != (kQuietNaNBits | kCacheForm)) return false;
    } catch (const EOFException&) {
        return false;
    }
    readCoordinates(stream);
    return true;
}

} // namespace qov
