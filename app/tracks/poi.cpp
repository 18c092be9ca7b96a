/*
 * Stores waypoints as text records and GPX, and keeps ordered collections of them. A record is
 * built in layers: a derived kind's writeFields and readFields first call the parent's, then
 * handle one more line, so both sides must change together. A collection writes a version line,
 * then a kind tag before each record; reading picks the kind from the tag, makes an empty waypoint
 * and lets it read itself. Collections and the duplicate filter share waypoints by pointer and do
 * not copy them.
 */
#include "app/tracks/poi.hpp"

#include "app/core/app_options.hpp"
#include "app/core/display_text.hpp"
#include "app/core/text_lines.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/geodesy.hpp"
#include "app/tracks/gpx_writer.hpp"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qov {

QString beyondTheChartText(const QString& name, double latitude, double longitude) {
    const AppOptions& options = AppOptions::instance();
    return name + QStringLiteral(": beyond what the chart shows, at ") + options.formatLatitude(latitude) +
           QStringLiteral(", ") + options.formatLongitude(longitude);
}

QString beyondTheChartText(const Poi& waypoint) {
    return beyondTheChartText(isolatedText(waypoint.name()), waypoint.latitude(), waypoint.longitude());
}

namespace {

// Collection files hold these tags and PoiCollection::read matches them exactly, so changing one
// leaves saved waypoints of that kind unrecognised.
const QString kTagGeneric = QStringLiteral("^%$_gen");
const QString kTagAltitude = QStringLiteral("^%$_alt");
const QString kTagPhoto = QStringLiteral("^%$_geo_tagged");

QString typeTag(PoiType type) {
    switch (type) {
    case PoiType::Generic: return kTagGeneric;
    case PoiType::WithAltitude: return kTagAltitude;
    case PoiType::GeoTaggedPhoto: return kTagPhoto;
    }
    throw QovException(QStringLiteral("getTypeString called on unknown type:") + QString::number(poiTypeCode(type)));
}

QString g6(double v) { return QString::number(v, 'g', 6); }

} // namespace

Poi::~Poi() = default;

PoiGeneric::PoiGeneric(double latitude, double longitude, const QString& name, const QString& description) {
    setLonLat(longitude, latitude);
    setName(name);
    setDescription(description);
}

// Longitude comes first here but second in the constructor and in makePoi, and a swap still
// compiles. A longitude of 190 is stored as -170; the latitude is kept as given.
void PoiGeneric::setLonLat(double longitude, double latitude) {
    lon = geodesy::normalLongitude(longitude);
    lat = latitude;
}

// The name is written as a raw line, so a break inside it would shift the fields after it. Each
// break character is replaced separately: a CR LF pair becomes two spaces.
void PoiGeneric::setName(const QString& name) {
    QString n = name.isNull() ? QStringLiteral("") : name;
    n.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    nameText = n;
}

void PoiGeneric::setDescription(const QString& description) {
    if (!description.isNull()) descriptionText = description;
}

double PoiGeneric::altitude() const { return std::numeric_limits<double>::quiet_NaN(); }

QString PoiGeneric::debugText() const { return g6(lat) + QLatin1Char(',') + g6(lon) + QLatin1Char(',') + nameText; }

QString PoiGenericWithAltitude::debugText() const { return PoiGeneric::debugText() + QLatin1Char(',') + g6(alt); }

// The lines a record holds after its count line: longitude, latitude and name, plus the
// description in version 1. Derived kinds add one each, so a version 1 photo waypoint has 4 + 1 +
// 1 = 6.
int PoiGeneric::fieldLineCount(int version) const {
    if (version == 0) return 3;
    if (version == 1) return 4;
    throw QovException(QStringLiteral("Unknown version for POI") + QString::number(version));
}

void PoiGeneric::write(OutputStream& stream, int version) const {
    writeIntLine(stream, fieldLineCount(version));
    writeFields(stream, version);
}

void PoiGeneric::writeFields(OutputStream& stream, int version) const {
    writeDoubleLine(stream, lon);
    writeDoubleLine(stream, lat);
    writeLine(stream, nameText);
    // Kept on one line so that a line break cannot split the record.
    if (version > 0) writeLine(stream, escapeLineText(descriptionText));
}

void PoiGenericWithAltitude::writeFields(OutputStream& stream, int version) const {
    PoiGeneric::writeFields(stream, version);
    writeDoubleLine(stream, alt);
}

void PoiGeoTaggedPhoto::writeFields(OutputStream& stream, int version) const {
    PoiGenericWithAltitude::writeFields(stream, version);
    writeLine(stream, photo);
}

// Surplus lines are read and dropped so that the next tag is found: a version 1 photo waypoint
// with a stored count of 7 skips 7 - 6 = 1 line. A smaller count skips nothing, and readFields
// still reads its full set.
void PoiGeneric::read(InputStream& stream, int version) {
    const int count = stringToInt(stream.readUtf8Line());
    readFields(stream, version);
    for (int extra = count - fieldLineCount(version); extra > 0; --extra) {
        if (stream.readUtf8Line().isNull()) break;
    }
}

void PoiGeneric::readFields(InputStream& stream, int version) {
    // Called only for its exception: an unknown version is refused before any field is read.
    fieldLineCount(version);
    const double longitude = stringToDouble(stream.readUtf8Line());
    const double latitude = stringToDouble(stream.readUtf8Line());
    setLonLat(longitude, latitude);
    setName(stream.readUtf8Line());
    if (version > 0) {
        const QString line = stream.readUtf8Line();
        setDescription(line.isNull() ? line : unescapeLineText(line));
    }
}

void PoiGenericWithAltitude::readFields(InputStream& stream, int version) {
    PoiGeneric::readFields(stream, version);
    // An altitude that raises QovException costs only the altitude: the waypoint keeps its
    // position and name, and NaN stands for no altitude.
    try {
        const QString line = stream.readUtf8Line();
        alt = line == QLatin1String("nan") ? std::numeric_limits<double>::quiet_NaN() : stringToDouble(line);
    } catch (const QovException&) {
        alt = std::numeric_limits<double>::quiet_NaN();
    }
}

void PoiGeoTaggedPhoto::readFields(InputStream& stream, int version) {
    PoiGenericWithAltitude::readFields(stream, version);
    try {
        setPhoto(stream.readUtf8Line());
    } catch (const QovException&) {
        setPhoto(QString());
    }
}

void PoiGeneric::gpxWaypoint(OutputStream& stream) const {
    // In the schema's order: ele, name, sym, extensions.
    QString text = QStringLiteral("<wpt lat=\"") + QString::number(lat, 'f', 6) + QStringLiteral("\" lon=\"") +
                   gpxLongitude(lon, 6) + QStringLiteral("\" >");
    // The call is virtual, so one method serves all three kinds: a plain waypoint answers NaN,
    // gpxDecimal gives null for it and no ele element is written.
    const QString ele = gpxDecimal(altitude(), 6);
    if (!ele.isNull()) text += QStringLiteral("<ele>") + ele + QStringLiteral("</ele>");
    text += gpxNameElement(QStringLiteral("name"), nameText) + QStringLiteral(" <sym>Circle, Blue</sym>");
    const QString icon = description();
    if (!icon.isEmpty())
        text += QStringLiteral("<extensions>") + gpxNameElement(QStringLiteral("sb:bicon"), icon) +
                QStringLiteral("</extensions>");
    text += QStringLiteral("</wpt>\r\n");
    writeUtf8ToStream(text, stream);
}

PoiSharedPtr makePoiOfType(PoiType type) {
    switch (type) {
    case PoiType::Generic: return std::make_shared<PoiGeneric>();
    case PoiType::WithAltitude: return std::make_shared<PoiGenericWithAltitude>();
    case PoiType::GeoTaggedPhoto: return std::make_shared<PoiGeoTaggedPhoto>();
    }
    return nullptr;
}

// The setters can be called whatever kind was made, because a kind without an altitude or a photo
// ignores those calls. A null from makePoiOfType is passed on.
PoiSharedPtr makePoi(PoiType type, double latitude, double longitude, const QString& name, double altitude,
                     const QString& photoPath) {
    PoiSharedPtr poi = makePoiOfType(type);
    if (!poi) return poi;
    poi->setLonLat(longitude, latitude);
    poi->setAltitude(altitude);
    poi->setName(name);
    poi->setPhoto(photoPath);
    return poi;
}

PoiSharedPtr PoiCollection::at(int index) const {
    if (index < 0 || index >= size()) return nullptr;
    return pois[static_cast<size_t>(index)];
}

// An index equal to size() appends, unlike in at and removeAt, where it is out of range. With
// three waypoints, 3 is valid here and 4 is ignored.
void PoiCollection::insertAt(PoiSharedPtr poi, int index) {
    if (index < 0 || index > size()) return;
    pois.insert(pois.begin() + index, std::move(poi));
}

void PoiCollection::removeAt(int index) {
    if (index < 0 || index >= size()) return;
    pois.erase(pois.begin() + index);
}

void PoiCollection::reverse() { std::reverse(pois.begin(), pois.end()); }

void PoiCollection::write(OutputStream& stream, int version) const {
    writeIntLine(stream, version);
    for (const PoiSharedPtr& poi : pois) {
        writeLine(stream, typeTag(poi->typeCode()));
        poi->write(stream, version);
    }
}

void PoiCollection::read(InputStream& stream) {
    const int version = stringToInt(stream.readUtf8Line());
    try {
        for (;;) {
            const QString line = stream.readUtf8Line();
            if (line.isNull()) break;
            std::optional<PoiType> type;
            if (line == kTagGeneric) type = PoiType::Generic;
            else if (line == kTagAltitude) type = PoiType::WithAltitude;
            else if (line == kTagPhoto) type = PoiType::GeoTaggedPhoto;
            if (!type) {
                // A line that is no known tag is skipped, and the waypoint before it loses its
                // description. Reading goes on line by line to the next known tag.
                if (!pois.empty()) pois.back()->setDescription(QStringLiteral(""));
                continue;
            }
            PoiSharedPtr poi = makePoiOfType(*type);
            poi->read(stream, version);
            // Added only after its read has finished, so a record whose read throws is dropped
            // while the earlier waypoints stay.
            pois.push_back(std::move(poi));
        }
    } catch (const EOFException&) {
    }
}

QString PoiCollection::debugText() const {
    QStringList parts;
    for (const PoiSharedPtr& poi : pois) parts << QLatin1Char('{') + poi->debugText() + QLatin1Char('}');
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

void PoiCollection::writeGpxWaypoints(OutputStream& stream) const {
    for (const PoiSharedPtr& poi : pois) poi->gpxWaypoint(stream);
}

void PoiCollection::writeGpxDocument(OutputStream& stream, const QString& name, const QString& uuid) const {
    writeGpxHeader(stream);
    writeGpxUuid(stream, uuid);
    writeGpxWaypoints(stream);
    writeGpxCollectionName(stream, name);
    writeGpxFooter(stream);
}

PoiCollectionFile& PoiCollectionFile::instance() {
    static PoiCollectionFile* file = new PoiCollectionFile();
    return *file;
}

PoiCollectionSharedPtr PoiCollectionFile::load(const QString& path) const {
    FileInputStream in(path, true);
    in.open("r");
    auto collection = std::make_shared<PoiCollection>();
    collection->read(in);
    return collection;
}

void PoiCollectionFile::save(const PoiCollection& collection, const QString& path) const {
    FileOutputStream out(path, true);
    out.open("w");
    collection.write(out, 1);
    out.close();
}

PoiUniquifier::~PoiUniquifier() = default;

namespace {

class PoiUniquifierImpl final : public PoiUniquifier {
public:
    void add(const PoiSharedPtr& poi) override {
        // Waypoints count as the same when this text matches: coordinates to six significant
        // digits, the name, and the altitude where the kind has one. Latitudes 47.12341 and
        // 47.12344 both give 47.1234, so if the rest agrees only the first is kept. Description
        // and photo path play no part.
        const QString key = poi->debugText();
        if (seen.contains(key)) return;
        seen.insert(key);
        kept.push_back(poi);
    }
    std::vector<PoiSharedPtr> uniquePois() const override { return kept; }

private:
    QSet<QString> seen;
    std::vector<PoiSharedPtr> kept;
};

} // namespace

std::shared_ptr<PoiUniquifier> makePoiUniquifier() { return std::make_shared<PoiUniquifierImpl>(); }

} // namespace qov
