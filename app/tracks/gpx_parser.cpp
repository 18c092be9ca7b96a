#include "app/tracks/gpx_parser.hpp"

#include "app/core/guarded_slot.hpp"

#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/units.hpp"
#include "app/shell/file_utils.hpp"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qov {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool readCoordinates(const char** attributes, double* latitude, double* longitude) {
    bool hasLat = false;
    bool hasLon = false;
    const QString lat = attributeValue(attributes, QStringLiteral("lat"), &hasLat);
    const QString lon = attributeValue(attributes, QStringLiteral("lon"), &hasLon);
    if (!hasLat || !hasLon) return false;
    try {
        *latitude = stringToDouble(lat);
        *longitude = stringToDouble(lon);
    } catch (const QovException&) {
        return false;
    }
    return std::isfinite(*latitude) && std::isfinite(*longitude) && std::fabs(*latitude) <= 90.0 &&
           std::fabs(*longitude) <= 180.0;
}

QString counted(int n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

float floatOrNaN(const QString& text) {
    try {
        return stringToFloat(text);
    } catch (const QovException&) {
        return std::numeric_limits<float>::quiet_NaN();
    }
}

bool is(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }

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

QString ImportCounts::text() const {
    QStringList parts;
    if (routes > 0) parts << counted(routes, "route", "routes");
    if (tracks > 0) parts << counted(tracks, "track", "tracks");
    if (waypoints > 0) parts << counted(waypoints, "waypoint", "waypoints");
    QStringList left;
    if (empty > 0) left << counted(empty, "route or track without a valid point", "routes or tracks without a valid point");
    if (tooLong > 0) {
        left << counted(tooLong, "route or track", "routes or tracks") + QStringLiteral(" of more than ") +
                    QString::number(kMaxPoints) + QStringLiteral(" points, more than a route can have to be edited");
    }
    const QString leftOut = left.isEmpty() ? QString() : QStringLiteral("Left out: ") + left.join(QStringLiteral("; ")) + QLatin1Char('.');
    if (parts.isEmpty()) {
        return QStringLiteral("Nothing was imported: ") +
               (leftOut.isEmpty() ? QStringLiteral("the file holds no routes, tracks or waypoints.")
                                  : QStringLiteral("the file holds only what was left out. ") + leftOut);
    }
    QString text = QStringLiteral("Imported ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!leftOut.isEmpty()) text += QLatin1Char(' ') + leftOut;
    return text;
}

bool isDocumentElement(const char* name, const char* wanted) {
    // A namespace prefix ("gpx:gpx") is allowed.
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, wanted) == 0;
}

void discardPartialImport(TrackStore& store, TrackEntrySharedPtr& collection, TrackEntrySharedPtr& current) {
    if (collection) {
        try {
            store.deleteEntry(collection);
        } catch (...) {
        }
        collection.reset();
    }
    if (current) {
        try {
            store.deleteTrack(current);
        } catch (...) {
        }
        current.reset();
    }
}

GpxParser::GpxParser(QString path, TrackStore* store)
    : path(std::move(path)), store(store), waypoints(std::make_shared<PoiCollection>()) {}

GpxParser::~GpxParser() = default;

void GpxParser::setSyncContext(int expectedType, const QString& key) {
    syncEnabled = true;
    syncExpectedType = expectedType;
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

void GpxParser::parse() {
    defaultName = makeSafeFileName(lastPathComponentOrSelf(path), 32);
    auto fail = [this](const QString& text) {
        error = true;
        message += text;
    };
    try {
        FileInputStream input(path, true);
        input.open("r");
        XmlExpatWrapper reader(&input, this);
        try {
            if (!reader.parse()) error = true;
        } catch (...) {
            reader.releaseParser();
            throw;
        }
    } catch (const QovException& e) {
        // A cancelled read ends without an error and keeps what was stored.
        if (!(stopped.load() && !halted)) fail(e.message());
    } catch (...) {
        fail(QStringLiteral("An error occured while parsing."));
    }
    if (error) rollBack();
}

void GpxParser::rollBack() { discardPartialImport(*store, collectionEntry, currentEntry); }

void GpxParser::halt(XmlExpatWrapper* reader, const QString& text) {
    // The reader finishes its current block; nothing more is stored after a failure.
    halted = true;
    reader->stopWithError(text);
}

QString GpxParser::syncKey() const { return syncKeyText.isEmpty() ? uuid : syncKeyText; }

TrackPoint* GpxParser::currentPoint() {
    if (!currentTrack || currentPointIndex < 0 || currentPointIndex >= static_cast<int>(currentTrack->points.size()))
        return nullptr;
    return &currentTrack->points[static_cast<size_t>(currentPointIndex)];
}

void GpxParser::startElement(XmlExpatWrapper* reader, const char* name, const char** attributes) {
    if (stopped.load() || halted) {
        if (!halted) reader->stopWithError(QString());
        return;
    }
    if (!documentSeen) {
        documentSeen = true;
        if (!isDocumentElement(name, "gpx")) {
            halt(reader, QStringLiteral("This is not a GPX file: its document is <") + QString::fromUtf8(name) +
                             QStringLiteral(">."));
            return;
        }
    }
    try {
        if (is(name, "wpt")) {
            startWaypoint(attributes);
        } else if (is(name, "wptcollection")) {
            stack.push_back({CollectionKind, true, -1, nullptr});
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
    PoiSharedPtr waypoint = makePoi(1, 0, 0, QString(), kNaN, QString());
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
            int type = -1;
            if (syncExpectedType == 0) {
                store->entryExistsForKey(key, 0, &folder);
                type = 0;
            } else if (syncExpectedType == 1 || syncExpectedType == -1) {
                const bool known = store->entryExistsForKey(key, 1, &folder);
                type = 1;
                if (!known || folder.isEmpty()) {
                    folder.clear();
                    store->entryExistsForKey(key, 0, &folder);
                    type = 0;
                }
            }
            if (!folder.isEmpty()) currentEntry = store->createEntry(folder, defaultName, type, true);
        }
        if (!currentEntry) currentEntry = store->createRouteEntry(defaultName);
        pointCount = 0;
        routePointIndices = std::make_shared<IntVector>(10);
        routePoints = std::make_shared<PoiCollection>();
        stack.push_back({RouteKind, true, -1, nullptr});
    }
    ++routeCount;
}

void GpxParser::startSegment() {
    currentTrack = std::make_shared<Track>();
    currentTrack->startTime = QDateTime::currentMSecsSinceEpoch();
    currentTrack->formatVersion = 1;
    timeSeen = false;
    firstTime = 0;
}

void GpxParser::addPoint(const char** attributes) {
    double latitude = 0;
    double longitude = 0;
    if (!currentTrack || !readCoordinates(attributes, &latitude, &longitude)) {
        stack.push_back({PointKind, false, -1, nullptr});
        return;
    }
    currentTrack->append(TrackPoint(latitude, longitude, std::numeric_limits<float>::quiet_NaN(), 0,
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
    if (currentEntry && currentTrack) store->appendRouteSegment(currentEntry, *currentTrack);
    currentTrack.reset();
    currentPointIndex = -1;
    timeSeen = false;
    firstTime = 0;
}

void GpxParser::endRoute() {
    if (currentEntry) {
        if (pointCount == 0 || pointCount > ImportCounts::kMaxPoints) {
            // Nothing to show, or more than could be edited: no entry is
            // left for it.
            TrackEntrySharedPtr left = std::move(currentEntry);
            store->deleteTrack(left);
            ++(pointCount == 0 ? counts.empty : counts.tooLong);
        } else {
            store->saveRouteFiles(currentEntry, *routePointIndices, routePoints, nullptr, currentEntry->type());
            lastEntry = currentEntry;
            ++(currentIsRoute ? counts.routes : counts.tracks);
        }
        pop();
    }
    currentEntry.reset();
    pointCount = 0;
}

void GpxParser::applyName(const QString& name) {
    if (stack.empty() || name.isEmpty()) return;
    const Open& top = stack.back();
    if (!top.present) return;
    switch (top.kind) {
    case PointKind: {
        if (!currentTrack || top.pointIndex < 0 || top.pointIndex >= static_cast<int>(currentTrack->points.size()))
            return;
        const TrackPoint& point = currentTrack->points[static_cast<size_t>(top.pointIndex)];
        PoiSharedPtr waypoint = makePoi(0, point.latitude, point.longitude, QString(), kNaN, QString());
        waypoint->setName(name);
        const int position = routePointIndices->insertSorted(pointCount - 1);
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

void GpxParser::applyTime(const QString& value) {
    TrackPoint* point = currentPoint();
    if (!point) return;
    const QDateTime time = QDateTime::fromString(value.trimmed(), Qt::ISODate);
    // An unreadable time leaves the point at its segment's start.
    if (!time.isValid()) return;
    const int64_t t = time.toMSecsSinceEpoch();
    if (!timeSeen) {
        currentTrack->startTime = t;
        timeSeen = true;
        firstTime = t;
    }
    // Offsets beyond the 32-bit range (about 24.8 days) are held at its end.
    point->timeOffset = static_cast<int32_t>(std::min<int64_t>(std::llabs(t - firstTime), INT32_MAX));
}

void GpxParser::endElement(XmlExpatWrapper* reader, const char* name) {
    if (stopped.load() || halted) {
        if (!halted) reader->stopWithError(QString());
        return;
    }
    try {
        if (is(name, "wpt")) {
            pop();
            currentWaypoint.reset();
        } else if (is(name, "wptcollection")) {
            pop();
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
        } else if (is(name, "name")) {
            applyName(QString::fromUtf8(text));
        } else if (is(name, "time")) {
            applyTime(QString::fromUtf8(text));
        } else if (is(name, "ele")) {
            const float value = floatOrNaN(QString::fromUtf8(text).trimmed());
            if (TrackPoint* point = currentPoint()) {
                point->elevation = value;
            } else if (currentWaypoint) {
                currentWaypoint->setAltitude(static_cast<double>(value));
            }
        } else if (is(name, "speed")) {
            if (TrackPoint* point = currentPoint()) point->speed = floatOrNaN(QString::fromUtf8(text).trimmed());
        } else if (is(name, "bicon")) {
            if (!stack.empty() && stack.back().kind == WaypointKind && stack.back().present && !text.isEmpty())
                stack.back().waypoint->setDescription(QString::fromUtf8(text));
        } else if (is(name, "uuid")) {
            if (!text.isEmpty()) uuid = QString::fromUtf8(text);
        }
    } catch (const QovException& e) {
        halt(reader, e.message());
    } catch (...) {
        halt(reader, QStringLiteral("GpxParser::endElement exception."));
    }
}

void GpxParser::parseErrorOccured(XmlExpatWrapper* reader, const char* text, unsigned long line) {
    error = true;
    message = QString::fromUtf8(text) + QStringLiteral(" at line ") + QString::number(line);
    if (stopped.load()) reader->stopWithError(QString());
}

void GpxParser::parsingFinished(XmlExpatWrapper* reader) {
    if (stopped.load() || halted) {
        if (!halted) reader->stopWithError(QString());
        return;
    }
    if (waypoints->size() == 0) {
        if (!counts.any() && !syncEnabled) halt(reader, counts.text());
        return;
    }
    try {
        counts.waypoints = waypoints->size();
        if (routeCount == 1 && lastEntry) {
            lastEntry->saveAlongRoute(waypoints);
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
            if (store->entryExistsForKey(key, 2, &folder) && !folder.isEmpty()) {
                collectionEntry = store->createEntry(folder, name.isEmpty() ? defaultName : name, 2, true);
                store->saveRouteFiles(collectionEntry, IntVector(10), nullptr, waypoints, collectionEntry->type());
            }
        }
        if (!collectionEntry) {
            collectionEntry = store->createWayPointCollectionEntry(name);
            store->saveWayPointCollection(collectionEntry, waypoints);
        }
    } catch (const QovException& e) {
        halt(reader, e.message());
    } catch (...) {
        halt(reader, QStringLiteral("GpxParser::endDocument exception."));
    }
}

} // namespace qov
