#pragma once

// Imports the placemarks of one KML file, or of the first KML file inside a
// KMZ archive, into the user data store: a placemark with a LineString
// becomes a route, one with a Point a waypoint. The waypoints become one
// collection, or the along-route waypoints of the only route.
//
// A KMZ archive is unpacked into a folder of its own below the store's work
// folder, removed afterwards; an archive with an entry that would land
// outside that folder is refused before anything is written.

#include "app/core/xml_expat.hpp"
#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

namespace qov {

class QOV_EXPORT KmlParser final : public XmlExpatWrapperDelegate {
public:
    KmlParser(QString path, TrackStore* store);
    ~KmlParser() override;

    void unarchiveAndParse();
    void stop() { stopped.store(true); }
    bool hasError() const { return error; }
    // A file that is no KML document, a damaged archive, or one that stores
    // nothing is an error that says why.
    const QString& errorMessage() const { return message; }
    const ImportCounts& importCounts() const { return counts; }

    static bool isKmlOrKmzFile(const QString& path);
    void parseKmlFile(const QString& file);
    struct Coordinate {
        double longitude;
        double latitude;
        double altitude; // NaN when absent
    };
    // QovException for fewer than two parts or a part that is no number.
    static Coordinate parseCoordinate(const QString& text, bool normalise);
    // Drops leading blanks and blanks after a comma; other runs of blanks become one space.
    static QString normaliseCoordinates(const QString& text);
    // Unpacks every file of the archive below folder; paths in archive order.
    // QovException for an entry whose name would leave the folder, before
    // anything is written.
    static QStringList extractArchive(const QString& archive, const QString& folder);

    void startElement(XmlExpatWrapper* reader, const char* name, const char** attributes) override;
    void endElement(XmlExpatWrapper* reader, const char* name) override;
    void characters(XmlExpatWrapper* reader, const char* data, int length) override;
    void parseErrorOccured(XmlExpatWrapper* reader, const char* message, unsigned long line) override;
    void parsingFinished(XmlExpatWrapper* reader) override;

private:
    void storePlacemark();
    void halt(XmlExpatWrapper* reader, const QString& text);
    bool ignoring(XmlExpatWrapper* reader);

    QString path;
    TrackStore* store;
    std::atomic<bool> stopped{false};
    TrackEntrySharedPtr collectionEntry;
    PoiCollectionSharedPtr waypoints;
    TrackEntrySharedPtr currentEntry;
    TrackEntrySharedPtr lastEntry;
    TrackSharedPtr currentTrack;
    PoiSharedPtr currentWaypoint;
    QByteArray text;
    QString defaultName;
    bool halted = false;
    bool error = false;
    QString message;
    int lineCount = 0;
    bool documentSeen = false;
    ImportCounts counts;
    IntVector routePointIndices{10};
    PoiCollectionSharedPtr routePoints;
    int mode = -1;
    QString placemarkName;
};

} // namespace qov
