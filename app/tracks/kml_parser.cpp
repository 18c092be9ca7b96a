#include "app/tracks/kml_parser.hpp"

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/zip_limits.hpp"
#include "app/core/file_utils.hpp"
#include "app/net/zip_extract.hpp"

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
    : TrackImportReader(std::move(path), store), routePoints(std::make_shared<PoiCollection>()) {}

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
        if (!path.toLower().endsWith(QLatin1String(".kmz"))) {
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

QString KmlParser::normaliseCoordinates(const QString& text) {
    enum State { Start, InToken, AfterSpace, AfterComma } state = Start;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool blank = isBlank(c);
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
                state = AfterSpace;
            } else {
                out += c;
                if (c == ',') state = AfterComma;
            }
            break;
        case AfterComma:
            if (blank) break;
            out += c;
            state = InToken;
            break;
        }
    }
    return out;
}

KmlParser::Coordinate KmlParser::parseCoordinate(const QString& text, bool normalise) {
    const QString s = normalise ? normaliseCoordinates(text) : text;
    const QStringList parts = s.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() < 2) {
        warningLine() << text.toStdString() << ":" << s.toStdString() << "This is bad.";
        throw QovException(
            QStringLiteral("At least longitude and latitude must be specified for each coordinate:") + s);
    }
    try {
        Coordinate c{stringToDouble(parts[0]), stringToDouble(parts[1]), kNaN};
        if (parts.size() >= 3) c.altitude = stringToDouble(parts[2]);
        return c;
    } catch (const QovException&) {
        throw QovException(QStringLiteral("Invalid coordinate string:") + s);
    }
}

void KmlParser::startElement(XmlExpatWrapper* reader, const char* name, const char**) {
    if (ignoring(reader) || !acceptDocument(reader, name, "kml", "KML")) return;
    try {
        if (is(name, "Placemark")) {
            mode = -1;
            placemarkName.clear();
        } else if (is(name, "Point")) {
            mode = 0;
            currentWaypoint = makePoi(PoiType::WithAltitude, 0, 0, QString(), kNaN, QString());
        } else if (is(name, "LineString")) {
            mode = 1;
            if (!currentEntry) currentEntry = store->createRouteEntry(defaultName);
            currentTrack = std::make_shared<Track>();
            currentTrack->startTime = QDateTime::currentMSecsSinceEpoch();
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
    if (mode == 1 && currentEntry && currentTrack) {
        // A line is stored whole whatever its length: only the editing of a
        // route is bounded, and that refuses a longer one when it loads it.
        if (!leaveOutEmptyRoute(currentTrack->points.empty() ? 0 : 1)) {
            currentEntry->setName(placemarkName);
            store->appendRouteSegment(currentEntry, *currentTrack);
            store->commitTempRoute(currentEntry, routePointIndices, routePoints, nullptr);
            ++lineCount;
            ++counts.routes;
            lastEntry = currentEntry;
        }
    } else if (mode == 0 && currentWaypoint) {
        currentWaypoint->setName(placemarkName);
        waypoints->add(currentWaypoint);
    }
    mode = -1;
    placemarkName.clear();
    currentTrack.reset();
    currentWaypoint.reset();
    currentEntry.reset();
}

void KmlParser::endElement(XmlExpatWrapper* reader, const char* name) {
    if (ignoring(reader)) return;
    try {
        if (is(name, "Placemark")) {
            storePlacemark();
        } else if (is(name, "coordinates")) {
            const QString value = QString::fromUtf8(text);
            // Positions off the globe are left out as the GPX reader leaves them.
            if (mode == 0 && currentWaypoint) {
                const Coordinate c = parseCoordinate(value, true);
                if (!TrackPoint(c.latitude, c.longitude, 0, 0, 0, 0).hasValidPosition()) {
                    currentWaypoint.reset();
                } else {
                    currentWaypoint->setLonLat(c.longitude, c.latitude);
                    if (!std::isnan(c.altitude))
                        currentWaypoint->setAltitude(static_cast<double>(toFloat(c.altitude)));
                }
            } else if (mode == 1 && currentTrack) {
                const QStringList parts = normaliseCoordinates(value).split(QLatin1Char(' '), Qt::SkipEmptyParts);
                for (int i = 0; i < parts.size(); ++i) {
                    const Coordinate c = parseCoordinate(parts[i], false);
                    // A second apart; offsets beyond the 32-bit range (a line
                    // of more than 2,147,483 points) are held at its end.
                    const int32_t offset = int32_t(std::min<int64_t>(int64_t(1000) * i, INT32_MAX));
                    const TrackPoint point(c.latitude, c.longitude, std::numeric_limits<float>::quiet_NaN(), offset,
                                           std::numeric_limits<float>::quiet_NaN(), toFloat(c.altitude));
                    if (point.hasValidPosition()) currentTrack->append(point);
                }
            }
        } else if (is(name, "name")) {
            placemarkName = QString::fromUtf8(text);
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
        counts.waypoints = waypoints->size();
        if (lineCount == 1 && lastEntry) {
            lastEntry->saveAlongRoute(waypoints);
            return;
        }
        collectionEntry = store->createWayPointCollectionEntry(defaultName);
        store->saveWayPointCollection(collectionEntry, waypoints);
    } catch (const QovException& e) {
        halt(reader, e.message());
    } catch (...) {
        halt(reader, QStringLiteral("KmlParser::endDocument exception"));
    }
}

} // namespace qov
