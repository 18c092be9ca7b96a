#pragma once

// Imports the placemarks of one KML file, or of the first KML file inside a
// KMZ archive, into the user data store: a placemark with lines becomes a
// route, each LineString (or LinearRing outside a polygon, a closed line)
// one segment of it (a MultiGeometry of several is one entry drawn with no
// leg across the gaps); a placemark with a gx:Track or gx:MultiTrack
// becomes a track, each gx:Track a segment whose points keep the times of
// its `when` elements (one that spans more than a point's time offset
// reaches, about 24.8 days, is stored as several segments); one with a
// Point a waypoint. Lines carry no times: their points are stored without one.
// Polygons are passed over and counted for the message. The waypoints
// become one collection, or the along-route waypoints of the only route.
//
// A KMZ archive is unpacked into a folder of its own below the store's work
// folder, removed afterwards, by the program's one safe unzip
// (extractZipSafely with ZipLimits::kmz()): an archive with an entry that
// would land outside that folder, too many entries, declared sizes over the
// limits or packed implausibly tight, or more than the free disk space, is
// refused before anything is written, and one that inflates past what it
// declares is stopped there. The refusal says why in words.

#include "app/tracks/track_import_reader.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qov {

class QOV_EXPORT KmlParser final : public TrackImportReader {
public:
    KmlParser(QString path, TrackStore* store);
    ~KmlParser() override;

    // A damaged archive is an error that says why, as well. A line of any
    // length is stored whole.
    void unarchiveAndParse();
    void read() override { unarchiveAndParse(); }
    // Whether the file is a KMZ archive or KML text; by default its name
    // says (".kmz", letter case ignored). For a name that says neither,
    // what the file holds decides (importFormatOf).
    void setArchive(bool isArchive) { archive = isArchive; }

    static bool isKmlOrKmzFile(const QString& path);
    void parseKmlFile(const QString& file);
    struct Coordinate {
        double longitude;
        double latitude;
        double altitude; // NaN when absent
    };
    // QovException for fewer than two parts or a part that is no number.
    static Coordinate parseCoordinate(const QString& text, bool normalise);
    // Drops leading blanks and blanks after a comma; other runs of blanks
    // become one space. A blank after a comma is kept as a space, and the
    // comma dropped, where what follows it is a tuple of its own (two
    // numbers or more) and joining the two would give more than three
    // numbers ("1,2, 3,4" is two points, never one with an altitude of 3).
    static QString normaliseCoordinates(const QString& text);
    // Unpacks every file of the archive below folder; paths in archive order.
    // QovException with extractZipSafely's words for an archive it refuses.
    static QStringList extractArchive(const QString& archive, const QString& folder);

    void startElement(XmlExpatWrapper* reader, const char* name, const char** attributes) override;
    void endElement(XmlExpatWrapper* reader, const char* name) override;
    void characters(XmlExpatWrapper* reader, const char* data, int length) override;
    void parsingFinished(XmlExpatWrapper* reader) override;

private:
    enum class Geometry { None, Point, Line, GxTrack };
    void storePlacemark();
    void endGxTrack();

    bool archive;
    int lineCount = 0;
    IntVector routePointIndices{10};
    PoiCollectionSharedPtr routePoints;
    Geometry mode = Geometry::None;
    bool inPlacemark = false;
    int polygonDepth = 0;
    QString placemarkName;
    // The placemark's lines and gx:Tracks, each a segment of its entry.
    std::vector<Track> lines;
    bool placemarkHasTrack = false;
    std::vector<PoiSharedPtr> placemarkPoints;
    // The gx:Track being read: its times (none: unreadable) and positions.
    std::vector<std::optional<int64_t>> whens;
    std::vector<Coordinate> coords;
    // Local names of the open elements.
    std::vector<QByteArray> open;
};

} // namespace qov
