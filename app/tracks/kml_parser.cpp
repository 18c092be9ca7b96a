#include "app/tracks/kml_parser.hpp"

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/zip_limits.hpp"
#include "app/core/file_utils.hpp"
#include "app/net/zip_extract.hpp"
#include "app/tracks/entry_kinds.hpp"
#include "app/tracks/gpx_parser.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace qov {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool is(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }

bool isBlank(QChar c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

float toFloat(double value) {
    return std::isnan(value) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(value);
}

} // namespace

KmlParser::KmlParser(QString path, TrackStore* store)
    : TrackImportReader(std::move(path), store),
      archive(this->path.toLower().endsWith(QLatin1String(".kmz"))),
      routePoints(std::make_shared<PoiCollection>()) {}

KmlParser::~KmlParser() = default;

bool KmlParser::isKmlOrKmzFile(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".kml")) || lower.endsWith(QLatin1String(".kmz"));
}

QStringList KmlParser::extractArchive(const QString& archive, const QString& folder) {
    // The same checks as every archive the program unpacks: the names, the
    // number of entries, the declared sizes, their ratio to the packed ones
    // and the free disk space before a byte is written, the sizes again
    // while inflating. The files are scratch, removed after the import: not
    // flushed one by one.
    QStringList names;
    QString why;
    if (!extractZipSafely(archive, folder, &names, &why, ZipLimits::kmz(), false)) throw QovException(why);
    QStringList extracted;
    for (const QString& name : names) extracted << QDir(folder).filePath(name);
    return extracted;
}

void KmlParser::unarchiveAndParse() {
    try {
        if (!archive) {
            parseKmlFile(path);
            return;
        }
        QString failure;
        try {
            const QString work = store->tempUploadFolder();
            QDir().mkpath(work);
            // Each import unpacks into a folder of its own, removed when done.
            QTemporaryDir folder(QDir(work).filePath(QStringLiteral("kmz-XXXXXX")));
            if (!folder.isValid()) {
                failure = QStringLiteral("Error creating tmp directory to unarchive kmz file.");
            } else {
                const QStringList files = extractArchive(path, folder.path());
                if (files.isEmpty()) {
                    failure = QStringLiteral("The KMZ archive does not have any files..");
                } else {
                    QString kml;
                    for (const QString& file : files) {
                        if (file.endsWith(QLatin1String(".kml"))) {
                            kml = file;
                            break;
                        }
                    }
                    if (kml.isEmpty()) {
                        failure = QStringLiteral("No KML file found in KMZ archive. It did have") +
                                  QString::number(files.size()) + QStringLiteral(" files.");
                    } else {
                        parseKmlFile(kml);
                    }
                }
            }
        } catch (const QovException& e) {
            failure = e.message();
        } catch (...) {
            failure = QStringLiteral("Exception in KmlParser::unarchiveKmzFile");
        }
        if (!failure.isEmpty()) {
            error = true;
            message = failure;
        }
    } catch (const QovException& e) {
        error = true;
        message = e.message() + message;
    } catch (...) {
        error = true;
        message = QStringLiteral("Exception in KmlParser::unarchiveAndParse()");
    }
}

void KmlParser::parseKmlFile(const QString& file) { readXmlFile(file); }

namespace {

// The numbers of text[from, to): its runs between commas that are not empty.
int numberCount(const QString& text, int from, int to) {
    int count = 0;
    for (int i = from; i < to; ++i)
        if (text[i] != ',' && (i == from || text[i - 1] == ',')) ++count;
    return count;
}

} // namespace

QString KmlParser::normaliseCoordinates(const QString& text) {
    enum State { Start, InToken, AfterSpace, AfterComma } state = Start;
    QString out;
    out.reserve(text.size());
    int tupleStart = 0;          // where the tuple being written starts in `out`
    bool blankAfterComma = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool blank = isBlank(c);
        if (state == AfterComma && !blank && blankAfterComma) {
            blankAfterComma = false;
            // A tuple of its own after the blank, which joined would give a
            // tuple of more than three numbers: two tuples, the comma before
            // the blank ending the first.
            int end = i;
            while (end < text.size() && !isBlank(text[end])) ++end;
            const int next = numberCount(text, i, end);
            if (next >= 2 && numberCount(out, tupleStart, out.size()) + next > 3) {
                out.chop(1);
                out += ' ';
                tupleStart = out.size();
                state = AfterSpace;
            }
        }
        switch (state) {
        case Start:
        case AfterSpace:
            if (blank) break;
            out += c;
            state = c == ',' ? AfterComma : InToken;
            break;
        case InToken:
            if (blank) {
                out += ' ';
                tupleStart = out.size();
                state = AfterSpace;
            } else {
                out += c;
                if (c == ',') state = AfterComma;
            }
            break;
        case AfterComma:
            if (blank) {
                blankAfterComma = true;
                break;
            }
            out += c;
            state = InToken;
            break;
        }
    }
    return out;
}

KmlParser::Coordinate KmlParser::parseCoordinate(const QString& text, bool normalise) {
    const QString s = normalise ? normaliseCoordinates(text) : text;
    QStringList parts = s.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // Some writers end every tuple with a comma ("1,2," or "1,2,0,"): what
    // follows the last number is no number, so nothing is lost by leaving
    // it out. An empty field between numbers stays a fault.
    while (parts.size() > 2 && parts.back().trimmed().isEmpty()) parts.removeLast();
    if (parts.size() < 2) {
        warningLine() << text.toStdString() << ":" << s.toStdString() << "This is bad.";
        throw QovException(
            QStringLiteral("At least longitude and latitude must be specified for each coordinate:") + s);
    }
    try {
        Coordinate c{importedLongitude(stringToDouble(parts[0])), stringToDouble(parts[1]), kNaN};
        if (parts.size() >= 3) c.altitude = stringToDouble(parts[2]);
        return c;
    } catch (const QovException&) {
        throw QovException(QStringLiteral("Invalid coordinate string:") + s);
    }
}

namespace {

// KML's own namespaces (2.0 to 2.2), Google's extensions (gx), or none.
bool kmlNamespace(const QByteArray& uri) {
    return uri.isEmpty() || uri.startsWith("http://www.opengis.net/kml/") || uri.startsWith("http://earth.google.com/kml/") ||
           uri.startsWith("http://www.google.com/kml/ext/") || uri == "gx:" || uri == "kml:";
}

const char* kmlLocalName(const XmlNamespaceScope& namespaces, const char* qualifiedName) {
    const XmlNamespaceScope::Name name = namespaces.resolve(qualifiedName);
    return kmlNamespace(name.uri) ? name.local : "";
}

} // namespace

void KmlParser::startElement(XmlExpatWrapper* reader, const char* qualifiedName, const char** attributes) {
    namespaces.enter(attributes);
    const char* name = kmlLocalName(namespaces, qualifiedName);
    open.emplace_back(name);
    if (ignoring(reader) || !acceptDocument(reader, qualifiedName, "kml", "KML")) return;
    try {
        if (is(name, "Placemark")) {
            mode = Geometry::None;
            inPlacemark = true;
            placemarkName.clear();
            lines.clear();
            placemarkPoints.clear();
            placemarkHasTrack = false;
        } else if (is(name, "Polygon")) {
            // Not shown by the program: passed over, and said.
            if (polygonDepth++ == 0) ++counts.polygons;
        } else if (polygonDepth > 0) {
            // Nothing inside a polygon is read.
        } else if (is(name, "Point")) {
            mode = Geometry::Point;
            // No position until its coordinates give one.
            currentWaypoint = makePoi(PoiType::WithAltitude, kNaN, kNaN, QString(), kNaN, QString());
        } else if (is(name, "LineString") || is(name, "LinearRing")) {
            // A ring outside a polygon is a closed line of its own.
            mode = Geometry::Line;
            // Lines carry no times (their points stay untimed); the
            // segment's start is the moment of reading, as for a GPX segment.
            currentTrack = std::make_shared<Track>();
            currentTrack->startTime = QDateTime::currentMSecsSinceEpoch();
        } else if (is(name, "Track")) {
            mode = Geometry::GxTrack;
            // Its first readable `when` is its start; without one, the
            // moment of reading.
            currentTrack = std::make_shared<Track>();
            currentTrack->startTime = QDateTime::currentMSecsSinceEpoch();
            whens.clear();
            coords.clear();
        }
    } catch (const QovException& e) {
        halt(reader, QStringLiteral("KmlParser::startElement exception.") + e.message());
    } catch (...) {
        halt(reader, QStringLiteral("KmlParser::startElement exception."));
    }
    text.clear();
}

void KmlParser::characters(XmlExpatWrapper* reader, const char* data, int length) {
    if (ignoring(reader)) return;
    text.append(data, length);
}

void KmlParser::storePlacemark() {
    // Every line and gx:Track of the placemark is a segment of one entry,
    // stored whole whatever its length: only the editing of a route is
    // bounded, and that refuses a longer one when it loads it.
    if (!lines.empty()) {
        int kept = 0;
        for (const Track& line : lines) kept += line.points.empty() ? 0 : 1;
        currentEntry = store->createRouteEntry(defaultName);
        if (!leaveOutEmptyRoute(kept)) {
            currentEntry->setName(placemarkName);
            for (const Track& line : lines)
                if (!line.points.empty()) store->appendRouteSegment(currentEntry, line);
            store->commitTempRoute(currentEntry, routePointIndices, routePoints, nullptr);
            ++lineCount;
            if (placemarkHasTrack) {
                ++counts.tracks;
                if (currentEntry->type() == entryTypeCode(EntryType::Route)) ++counts.tracksUnderRoutes;
            } else {
                ++counts.routes;
            }
            counts.segments += kept;
            lastEntry = currentEntry;
        }
    }
    for (const PoiSharedPtr& point : placemarkPoints) {
        point->setName(placemarkName);
        waypoints->add(point);
    }
    mode = Geometry::None;
    inPlacemark = false;
    placemarkName.clear();
    lines.clear();
    placemarkPoints.clear();
    placemarkHasTrack = false;
    currentTrack.reset();
    currentWaypoint.reset();
    currentEntry.reset();
}

void KmlParser::endGxTrack() {
    // The n-th `when` is the time of the n-th gx:coord; a position without
    // a readable time stays without one. A time further from the segment's
    // first one than an offset reaches starts a segment of its own: the
    // segments before the last go to the placemark's lines here, the last
    // stays the current track.
    bool timed = false;
    for (size_t i = 0; i < coords.size(); ++i) {
        const Coordinate& c = coords[i];
        TrackPoint point(c.latitude, c.longitude, std::numeric_limits<float>::quiet_NaN(), TrackPoint::kNoTime,
                         std::numeric_limits<float>::quiet_NaN(), toFloat(c.altitude));
        if (!point.hasValidPosition()) continue;
        if (i < whens.size() && whens[i]) {
            const int64_t when = *whens[i];
            if (!timed) {
                currentTrack->startTime = when;
                timed = true;
            } else if (!TrackPoint::offsetFits(when - currentTrack->startTime)) {
                lines.push_back(*currentTrack);
                currentTrack = std::make_shared<Track>();
                currentTrack->startTime = when;
            }
            point.timeOffset = TrackPoint::offsetOf(when - currentTrack->startTime);
        }
        currentTrack->append(point);
    }
    whens.clear();
    coords.clear();
}

void KmlParser::endElement(XmlExpatWrapper* reader, const char*) {
    const QByteArray name = open.empty() ? QByteArray() : open.back();
    if (!open.empty()) open.pop_back();
    namespaces.leave();
    if (ignoring(reader)) return;
    try {
        if (name == "Placemark") {
            if (inPlacemark) storePlacemark();
        } else if (name == "Polygon") {
            if (polygonDepth > 0) --polygonDepth;
        } else if (polygonDepth > 0 || !inPlacemark) {
            // Geometry outside a placemark or inside a polygon is not read.
        } else if (name == "Point") {
            // A point without coordinates is no place (not 0°, 0°).
            if (mode == Geometry::Point && currentWaypoint && std::isfinite(currentWaypoint->latitude()) &&
                std::isfinite(currentWaypoint->longitude()))
                placemarkPoints.push_back(currentWaypoint);
            currentWaypoint.reset();
            mode = Geometry::None;
        } else if (name == "LineString" || name == "LinearRing") {
            if (mode == Geometry::Line && currentTrack) lines.push_back(*currentTrack);
            currentTrack.reset();
            mode = Geometry::None;
        } else if (name == "Track") {
            if (mode == Geometry::GxTrack && currentTrack) {
                endGxTrack();
                lines.push_back(*currentTrack);
                placemarkHasTrack = true;
            }
            currentTrack.reset();
            mode = Geometry::None;
        } else if (name == "when") {
            if (mode == Geometry::GxTrack) {
                int64_t ms = 0;
                whens.push_back(GpxParser::readTime(text, &ms) ? std::optional<int64_t>(ms) : std::nullopt);
            }
        } else if (name == "coord") {
            if (mode == Geometry::GxTrack) {
                // "longitude latitude altitude", blank-separated.
                const QStringList parts =
                    QString::fromUtf8(text).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                coords.push_back(parseCoordinate(parts.join(QLatin1Char(',')), false));
            }
        } else if (name == "coordinates") {
            const QString value = QString::fromUtf8(text);
            // Positions off the globe are left out as the GPX reader leaves them.
            if (mode == Geometry::Point && currentWaypoint) {
                const Coordinate c = parseCoordinate(value, true);
                if (!TrackPoint(c.latitude, c.longitude, 0, 0, 0, 0).hasValidPosition()) {
                    currentWaypoint.reset();
                } else {
                    currentWaypoint->setLonLat(c.longitude, c.latitude);
                    if (!std::isnan(c.altitude))
                        currentWaypoint->setAltitude(static_cast<double>(toFloat(c.altitude)));
                }
            } else if (mode == Geometry::Line && currentTrack) {
                const QStringList parts = normaliseCoordinates(value).split(QLatin1Char(' '), Qt::SkipEmptyParts);
                for (const QString& part : parts) {
                    const Coordinate c = parseCoordinate(part, false);
                    const TrackPoint point(c.latitude, c.longitude, std::numeric_limits<float>::quiet_NaN(),
                                           TrackPoint::kNoTime, std::numeric_limits<float>::quiet_NaN(),
                                           toFloat(c.altitude));
                    if (point.hasValidPosition()) currentTrack->append(point);
                }
            }
        } else if (name == "name") {
            // The placemark's own name, not that of a style or a schema in it.
            if (open.size() >= 1 && open.back() == "Placemark") placemarkName = QString::fromUtf8(text);
        }
    } catch (const QovException& e) {
        halt(reader, QStringLiteral("KmlParser::endElement exception.") + e.message());
    } catch (...) {
        halt(reader, QStringLiteral("KmlParser::endElement exception."));
    }
}

void KmlParser::parsingFinished(XmlExpatWrapper* reader) {
    if (ignoring(reader) || !waypointsToStore(reader, false)) return;
    try {
        // Counted once stored: a collection that fails to save is removed.
        if (lineCount == 1 && lastEntry) {
            lastEntry->saveAlongRoute(waypoints);
            counts.waypoints = waypoints->size();
            return;
        }
        collectionEntry = store->createWayPointCollectionEntry(defaultName);
        store->saveWayPointCollection(collectionEntry, waypoints);
        counts.waypoints = waypoints->size();
    } catch (const QovException& e) {
        halt(reader, e.message());
    } catch (...) {
        halt(reader, QStringLiteral("KmlParser::endDocument exception"));
    }
}

} // namespace qov
