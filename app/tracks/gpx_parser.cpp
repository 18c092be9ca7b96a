#include "app/tracks/gpx_parser.hpp"

#include "app/core/guarded_slot.hpp"

#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/units.hpp"
#include "app/core/file_utils.hpp"
#include "app/tracks/gpx_writer.hpp"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

namespace qov {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A long track is hundreds of thousands of points, each with two
// coordinates, a time and often an elevation and a speed: the plain forms
// that nearly every file writes are read straight from the parser's bytes,
// anything else goes the general way with the same result.

// The bytes without the blanks around them.
std::pair<const char*, const char*> trimmed(const char* begin, const char* end) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (begin < end && blank(*begin)) ++begin;
    while (end > begin && blank(end[-1])) --end;
    return {begin, end};
}

// A finite decimal number that is all of [begin, end); false for anything
// else (the general reader then decides).
bool plainNumber(const char* begin, const char* end, double* value) {
    if (begin == end) return false;
    const std::from_chars_result r = std::from_chars(begin, end, *value);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(*value);
}

double numberOrThrow(const char* text) {
    double value = 0;
    if (plainNumber(text, text + std::strlen(text), &value)) return value;
    return stringToDouble(QString::fromUtf8(text));
}

const char* rawAttribute(const char** attributes, const char* name) {
    for (int i = 0; attributes && attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

bool readCoordinates(const char** attributes, double* latitude, double* longitude) {
    const char* lat = rawAttribute(attributes, "lat");
    const char* lon = rawAttribute(attributes, "lon");
    if (!lat || !lon) return false;
    try {
        *latitude = numberOrThrow(lat);
        *longitude = importedLongitude(numberOrThrow(lon));
    } catch (const QovException&) {
        return false;
    }
    return std::isfinite(*latitude) && std::isfinite(*longitude) && std::fabs(*latitude) <= 90.0 &&
           std::fabs(*longitude) <= 180.0;
}

// The text as a float, NaN when it is none.
float floatOrNaN(const QByteArray& text) {
    const auto [begin, end] = trimmed(text.constData(), text.constData() + text.size());
    double value = 0;
    // Read as a double and narrowed, as the general reader does; values
    // near the ends of the float range go its way.
    if (plainNumber(begin, end, &value) && (value == 0 || (std::fabs(value) < 1e30 && std::fabs(value) > 1e-30)))
        return static_cast<float>(value);
    try {
        return stringToFloat(QString::fromUtf8(text).trimmed());
    } catch (const QovException&) {
        return std::numeric_limits<float>::quiet_NaN();
    }
}

// "YYYY-MM-DDTHH:MM:SSZ" with up to three decimals of the second, in
// milliseconds since the epoch; false for any other form or a value out of
// range, which the general ISO reader then reads.
bool plainUtcTime(const char* begin, const char* end, int64_t* ms) {
    const std::ptrdiff_t n = end - begin;
    if (n < 20 || n > 24 || end[-1] != 'Z') return false;
    auto digits = [begin](int at, int count, int* out) {
        int v = 0;
        for (int i = 0; i < count; ++i) {
            const char c = begin[at + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        *out = v;
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!digits(0, 4, &year) || begin[4] != '-' || !digits(5, 2, &month) || begin[7] != '-' || !digits(8, 2, &day) ||
        begin[10] != 'T' || !digits(11, 2, &hour) || begin[13] != ':' || !digits(14, 2, &minute) ||
        begin[16] != ':' || !digits(17, 2, &second))
        return false;
    int fraction = 0;
    const int decimals = int(n) - 21; // between the seconds and the "Z", after a "."
    if (n == 20) {
        // no fraction
    } else if (begin[19] != '.' || decimals < 1 || decimals > 3 || !digits(20, decimals, &fraction)) {
        return false;
    }
    for (int i = decimals; i < 3; ++i) fraction *= 10;
    // A leap second is the last second of its minute, as isoDateTimeInstant
    // reads it.
    if (second == 60) second = 59;
    if (year < 1 || hour > 23 || minute > 59 || second > 59 || !QDate::isValid(year, month, day)) return false;
    const int64_t days = QDate(year, month, day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    *ms = ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + fraction;
    return true;
}

// GPX 1.1's own elements are those of its namespace (or of GPX 1.0's, or
// of none, as hand-made files have it): an extension's <groundspeak:name>
// inside a <wpt> is no name of the waypoint. A prefixed GPX document
// ("gpx:trkpt" with its xmlns:gpx) reads alike.
bool gpxNamespace(const QByteArray& uri) {
    return uri.isEmpty() || uri == "http://www.topografix.com/GPX/1/1" || uri == "http://www.topografix.com/GPX/1/0";
}

bool is(const XmlNamespaceScope::Name& name, const char* wanted) {
    return gpxNamespace(name.uri) && std::strcmp(name.local, wanted) == 0;
}

// Our own extensions (bicon, uuid, wptcollection, speed) are read in any
// namespace, as files of every version of ours wrote them.
bool isExtension(const XmlNamespaceScope::Name& name, const char* wanted) {
    return std::strcmp(name.local, wanted) == 0;
}

// A name: GPX's, or the one our writer puts inside its wptcollection.
bool isName(const XmlNamespaceScope::Name& name) {
    return std::strcmp(name.local, "name") == 0 && (gpxNamespace(name.uri) || name.uri == kGpxExtensionsNamespace);
}

} // namespace

TrackEntry::~TrackEntry() = default;

namespace {
GuardedSlot<std::function<bool(const QString&)>>& recordingCheck() {
    static GuardedSlot<std::function<bool(const QString&)>> slot;
    return slot;
}
} // namespace

void setRecordingCheck(std::function<bool(const QString& path)> check) { recordingCheck().set(std::move(check)); }

bool TrackEntry::isBeingRecorded() const {
    const auto check = recordingCheck().get();
    return check && check(path());
}
TrackStore::~TrackStore() = default;

GpxParser::GpxParser(QString path, TrackStore* store) : TrackImportReader(std::move(path), store) {}

GpxParser::~GpxParser() = default;

void GpxParser::setSyncContext(int expectedType, const QString& key) {
    syncEnabled = true;
    // An account that does not say (-1) is looked up as a track first.
    syncExpectedType = expectedType == -1 ? std::optional<EntryType>(EntryType::Track) : entryTypeFromCode(expectedType);
    syncKeyText = key;
}

bool GpxParser::isGzipGpxFile(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".gpx.gz")) || lower.endsWith(QLatin1String(".gpxgz")) ||
           lower.endsWith(QLatin1String(".gxz"));
}

bool GpxParser::isGpxFile(const QString& path) {
    return path.toLower().endsWith(QLatin1String(".gpx")) || isGzipGpxFile(path);
}

void GpxParser::parse() { readXmlFile(path); }

QString GpxParser::syncKey() const { return syncKeyText.isEmpty() ? uuid : syncKeyText; }

TrackPoint* GpxParser::currentPoint() {
    if (!currentTrack || currentPointIndex < 0 || currentPointIndex >= static_cast<int>(currentTrack->points.size()))
        return nullptr;
    return &currentTrack->points[static_cast<size_t>(currentPointIndex)];
}

void GpxParser::startElement(XmlExpatWrapper* reader, const char* qualifiedName, const char** attributes) {
    namespaces.enter(attributes);
    if (ignoring(reader) || !acceptDocument(reader, qualifiedName, "gpx", "GPX")) return;
    const XmlNamespaceScope::Name name = namespaces.resolve(qualifiedName);
    try {
        if (is(name, "extensions")) {
            ++extensionsDepth;
        } else if (isExtension(name, "wptcollection")) {
            stack.push_back({CollectionKind, true, -1, nullptr});
        } else if (extensionsDepth > 0) {
            // What another program keeps in its extensions is none of the
            // file's points, names or times, even where its elements carry
            // GPX's names in GPX's namespace (an unprefixed <name> inherits
            // the document's).
        } else if (is(name, "wpt")) {
            startWaypoint(attributes);
        } else if (is(name, "trk")) {
            if (!currentEntry) currentIsRoute = false;
            startRoute();
        } else if (is(name, "trkseg")) {
            startSegment();
        } else if (is(name, "trkpt") || is(name, "rtept")) {
            addPoint(attributes);
        } else if (is(name, "rte")) {
            if (!currentEntry) currentIsRoute = true;
            startRoute();
            startSegment();
        }
    } catch (const QovException& e) {
        halt(reader, e.message());
    } catch (...) {
        halt(reader, QStringLiteral("GpxParser::startElement exception."));
    }
    text.clear();
}

void GpxParser::startWaypoint(const char** attributes) {
    double latitude = 0;
    double longitude = 0;
    if (!readCoordinates(attributes, &latitude, &longitude)) {
        stack.push_back({WaypointKind, false, -1, nullptr});
        return;
    }
    PoiSharedPtr waypoint = makePoi(PoiType::WithAltitude, 0, 0, QString(), kNaN, QString());
    currentWaypoint = waypoint;
    waypoint->setLonLat(longitude, latitude);
    waypoint->setName(QStringLiteral("waypt_") + QString::number(waypoints->size()));
    waypoints->add(waypoint);
    stack.push_back({WaypointKind, true, -1, waypoint});
}

void GpxParser::startRoute() {
    if (!currentEntry) {
        const QString key = syncKey();
        if (syncEnabled && !key.isEmpty()) {
            QString folder;
            EntryType type = EntryType::Route;
            if (syncExpectedType == EntryType::Route) {
                store->entryExistsForKey(key, entryTypeCode(EntryType::Route), &folder);
            } else if (syncExpectedType == EntryType::Track) {
                const bool known = store->entryExistsForKey(key, entryTypeCode(EntryType::Track), &folder);
                type = EntryType::Track;
                if (!known || folder.isEmpty()) {
                    folder.clear();
                    store->entryExistsForKey(key, entryTypeCode(EntryType::Route), &folder);
                    type = EntryType::Route;
                }
            }
            if (!folder.isEmpty()) currentEntry = store->createEntry(folder, defaultName, entryTypeCode(type), true);
        }
        if (!currentEntry) currentEntry = store->createRouteEntry(defaultName);
        pointCount = 0;
        segmentCount = 0;
        routePointIndices = std::make_shared<IntVector>(10);
        routePoints = std::make_shared<PoiCollection>();
        stack.push_back({RouteKind, true, -1, nullptr});
    }
    ++routeCount;
}

void GpxParser::startSegment() {
    // A trkseg outside any trk belongs to no entry: passed over.
    if (!currentEntry) return;
    currentTrack = std::make_shared<Track>();
    currentTrack->startTime = QDateTime::currentMSecsSinceEpoch();
    currentTrack->formatVersion = 1;
    timeSeen = false;
    firstTime = 0;
}

void GpxParser::addPoint(const char** attributes) {
    double latitude = 0;
    double longitude = 0;
    if (!currentEntry || !currentTrack || !readCoordinates(attributes, &latitude, &longitude)) {
        stack.push_back({PointKind, false, -1, nullptr});
        return;
    }
    // Without a <time> of its own a point stays without one.
    currentTrack->append(TrackPoint(latitude, longitude, std::numeric_limits<float>::quiet_NaN(), TrackPoint::kNoTime,
                                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()));
    currentPointIndex = static_cast<int>(currentTrack->points.size()) - 1;
    ++pointCount;
    stack.push_back({PointKind, true, currentPointIndex, nullptr});
}

void GpxParser::characters(XmlExpatWrapper*, const char* data, int length) {
    if (stopped.load() || halted) return;
    text.append(data, length);
}

void GpxParser::pop() {
    if (!stack.empty()) stack.pop_back();
}

void GpxParser::endSegment() {
    // An empty trkseg (loggers leave one where a recording paused) is no
    // segment: nothing is stored for it, as for a KML line without points.
    if (currentEntry && currentTrack && !currentTrack->points.empty()) {
        store->appendRouteSegment(currentEntry, *currentTrack);
        ++segmentCount;
    }
    currentTrack.reset();
    currentPointIndex = -1;
    timeSeen = false;
    firstTime = 0;
}

void GpxParser::endRoute() {
    if (currentEntry) {
        // Stored whole whatever its length: only the editing of a route is
        // bounded, and that refuses a longer one when it loads it.
        if (!leaveOutEmptyRoute(pointCount)) {
            store->saveRouteFiles(currentEntry, *routePointIndices, routePoints, nullptr, currentEntry->type());
            lastEntry = currentEntry;
            ++(currentIsRoute ? counts.routes : counts.tracks);
            counts.segments += segmentCount;
            if (!currentIsRoute && currentEntry->type() == entryTypeCode(EntryType::Route)) ++counts.tracksUnderRoutes;
        }
        pop();
    }
    currentEntry.reset();
    pointCount = 0;
    segmentCount = 0;
}

void GpxParser::applyName(const QString& name) {
    if (stack.empty() || name.isEmpty()) return;
    const Open& top = stack.back();
    if (!top.present) return;
    switch (top.kind) {
    case PointKind: {
        if (!currentTrack || !routePointIndices || !routePoints || top.pointIndex < 0 ||
            top.pointIndex >= static_cast<int>(currentTrack->points.size()))
            return;
        // A point holds one name: a second <name> in it renames it, as it
        // renames a waypoint, and never gives the point a second waypoint.
        const int index = pointCount - 1;
        if (!routePointIndices->values.empty() && routePointIndices->values.back() == index && routePoints->last()) {
            routePoints->last()->setName(name);
            break;
        }
        const TrackPoint& point = currentTrack->points[static_cast<size_t>(top.pointIndex)];
        PoiSharedPtr waypoint = makePoi(PoiType::Generic, point.latitude, point.longitude, QString(), kNaN, QString());
        waypoint->setName(name);
        const int position = routePointIndices->insertSorted(index);
        routePoints->insertAt(waypoint, position);
        break;
    }
    case WaypointKind:
        top.waypoint->setName(name);
        break;
    case RouteKind:
        try {
            if (currentEntry) currentEntry->setName(name);
        } catch (...) {
        }
        break;
    case CollectionKind:
        collectionName = name;
        break;
    }
}

bool GpxParser::readTime(const QByteArray& value, int64_t* ms) {
    const auto [begin, end] = trimmed(value.constData(), value.constData() + value.size());
    if (plainUtcTime(begin, end, ms)) return true;
    const QString text = QString::fromUtf8(value).trimmed();
    // A time without a zone is UTC, as GPX gives every time: never the
    // clock of the computer that reads it, which would shift it by the
    // computer's offset and lose the times in its daylight-saving gap.
    QDateTime time;
    if (text.size() <= 10) {
        time = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0), Qt::UTC);
    } else {
        time = isoDateTimeInstant(text);
    }
    if (!time.isValid()) return false;
    const int64_t instant = time.toMSecsSinceEpoch();
    if (instant < Track::kEarliestStartTime || instant > Track::kLatestStartTime) return false;
    *ms = instant;
    return true;
}

void GpxParser::applyTime(const QByteArray& value) {
    TrackPoint* point = currentPoint();
    if (!point) return;
    int64_t t = 0;
    // An unreadable time leaves the point without one.
    if (!readTime(value, &t)) return;
    if (!timeSeen) {
        currentTrack->startTime = t;
        timeSeen = true;
        firstTime = t;
    }
    // Kept as the file gives it, also when it is earlier than the one
    // before. A time further from the segment's first one than an offset
    // reaches (about 24.8 days either way: an ocean passage logged as one
    // segment) starts a segment of its own at this point.
    if (!TrackPoint::offsetFits(t - firstTime) &&
        currentPointIndex == static_cast<int>(currentTrack->points.size()) - 1) {
        startSegmentAtCurrentPoint(t);
        return;
    }
    point->timeOffset = TrackPoint::offsetOf(t - firstTime);
}

void GpxParser::startSegmentAtCurrentPoint(int64_t t) {
    // The point being read is the last of its segment: it moves to a new
    // one that starts at its time; its index among the entry's points, and
    // so its name, stay as they are.
    TrackPoint point = currentTrack->points.back();
    currentTrack->points.pop_back();
    endSegment();
    startSegment();
    currentTrack->startTime = t;
    timeSeen = true;
    firstTime = t;
    point.timeOffset = 0;
    currentTrack->append(point);
    currentPointIndex = 0;
    if (!stack.empty() && stack.back().kind == PointKind && stack.back().present) stack.back().pointIndex = 0;
}

void GpxParser::endElement(XmlExpatWrapper* reader, const char* qualifiedName) {
    const XmlNamespaceScope::Name name = namespaces.resolve(qualifiedName);
    namespaces.leave();
    if (ignoring(reader)) return;
    try {
        if (is(name, "extensions")) {
            if (extensionsDepth > 0) --extensionsDepth;
        } else if (isExtension(name, "wptcollection")) {
            pop();
        } else if (isName(name)) {
            // Inside extensions only the name of our own collection counts.
            if (extensionsDepth == 0 || (!stack.empty() && stack.back().kind == CollectionKind))
                applyName(QString::fromUtf8(text));
        } else if (extensionsDepth > 0 && !isExtension(name, "speed") && !isExtension(name, "bicon") &&
                   !isExtension(name, "uuid")) {
            // Another program's element (see startElement).
        } else if (is(name, "wpt")) {
            pop();
            currentWaypoint.reset();
        } else if (is(name, "trk")) {
            endRoute();
        } else if (is(name, "trkseg")) {
            endSegment();
        } else if (is(name, "trkpt") || is(name, "rtept")) {
            pop();
            currentPointIndex = -1;
        } else if (is(name, "rte")) {
            endSegment();
            endRoute();
        } else if (is(name, "time")) {
            applyTime(text);
        } else if (is(name, "ele")) {
            const float value = floatOrNaN(text);
            if (TrackPoint* point = currentPoint()) {
                point->elevation = value;
            } else if (currentWaypoint) {
                currentWaypoint->setAltitude(static_cast<double>(value));
            }
        } else if (isExtension(name, "speed")) {
            if (TrackPoint* point = currentPoint()) point->speed = floatOrNaN(text);
        } else if (isExtension(name, "bicon")) {
            if (!stack.empty() && stack.back().kind == WaypointKind && stack.back().present && !text.isEmpty())
                stack.back().waypoint->setDescription(QString::fromUtf8(text));
        } else if (isExtension(name, "uuid")) {
            if (!text.isEmpty()) uuid = QString::fromUtf8(text);
        }
    } catch (const QovException& e) {
        halt(reader, e.message());
    } catch (...) {
        halt(reader, QStringLiteral("GpxParser::endElement exception."));
    }
}

void GpxParser::parsingFinished(XmlExpatWrapper* reader) {
    if (ignoring(reader) || !waypointsToStore(reader, syncEnabled)) return;
    try {
        // Counted once stored: a collection that fails to save is removed.
        if (routeCount == 1 && lastEntry) {
            lastEntry->saveAlongRoute(waypoints);
            counts.waypoints = waypoints->size();
            return;
        }
        QString name = defaultName;
        if (!collectionName.isEmpty()) {
            name = collectionName;
            if (name == QLatin1String("Default Way Points")) name += QStringLiteral(" - Imported");
        }
        const QString key = syncKey();
        if (syncEnabled && !key.isEmpty()) {
            QString folder;
            const int collectionType = entryTypeCode(EntryType::WayPointCollection);
            if (store->entryExistsForKey(key, collectionType, &folder) && !folder.isEmpty()) {
                collectionEntry = store->createEntry(folder, name.isEmpty() ? defaultName : name, collectionType, true);
                store->saveRouteFiles(collectionEntry, IntVector(10), nullptr, waypoints, collectionEntry->type());
            }
        }
        if (!collectionEntry) {
            collectionEntry = store->createWayPointCollectionEntry(name);
            store->saveWayPointCollection(collectionEntry, waypoints);
        }
        counts.waypoints = waypoints->size();
    } catch (const QovException& e) {
        halt(reader, e.message());
    } catch (...) {
        halt(reader, QStringLiteral("GpxParser::endDocument exception."));
    }
}

} // namespace qov
