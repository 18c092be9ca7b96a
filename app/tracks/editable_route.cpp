/*
 * Holds an editable route as parallel arrays: coordinates by point, measurements by leg, and
 * waypoints paired with a sorted list of the point indexes they belong to. An edit by point index
 * changes the coordinates, patches the one or two legs it touches and renumbers the waypoint
 * indexes, so the arrays keep describing the same points. Named insertions and midpoints go
 * through the plain insertion first and attach their waypoint afterwards. Loading fills the arrays
 * from track files and the folder's side files, and saving writes them back through the free
 * functions at the end, which the file store also calls directly.
 */
#include "app/tracks/editable_route.hpp"

#include "app/core/app_log.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/text_lines.hpp"
#include "app/core/file_utils.hpp"
#include "app/tracks/track.hpp"

#include <QDateTime>
#include <QDir>

#include <cmath>
#include <cstdio>

namespace qov {

// The interface's one virtual function that is not pure, so its vtable is placed with this
// definition.
EditableRoute::~EditableRoute() = default;

namespace {

// Six significant digits, not six decimals: 12.345678 becomes "12.3457". It serves the text dumps;
// the stored values are not rounded by it.
QString g6(double v) { return QString::number(v, 'g', 6); }

template <typename List>
QString bracketList(const List& values) {
    QStringList parts;
    for (const auto& v : values) parts << g6(v);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString folderFile(const QString& folder, const QString& name) { return QDir::toNativeSeparators(joinPath(folder, name)); }

// Rule for changes here: entry k of `indexes` is the point that waypoint k names. `indexes` stays
// ascending, because lookups use binary search, and each insertion or removal in one of the two
// lists needs its counterpart in the other.
class EditableRouteImpl final : public EditableRoute {
public:
    // The waypoint collection exists from the start, so edits can use it without a check. The
    // along-route collection stays null until something is put in it.
    EditableRouteImpl(bool edgeDataOn, int maxLoadedPoints)
        : edgeDataOn(edgeDataOn), maxLoadedPoints(maxLoadedPoints), lons(10), lats(10), indexes(10), waypoints(std::make_shared<PoiCollection>()) {
        distances.reserve(10);
        directions.reserve(10);
    }

    int size() const override { return lons.size(); }

    void insertPointWithName(double longitude, double latitude, int index, const QString& name) override {
        if (index < 0 || index > size()) return;
        // The insertion must come first: it moves later waypoint indexes up and frees `index` for
        // the new one. With indexes [0, 2, 5], a named insertion at 2 first gives [0, 3, 6] and
        // then [0, 2, 3, 6], the new waypoint going to position 1.
        insertPoint(longitude, latitude, index);
        giveWaypoint(index, name);
    }

    void insertPoint(double longitude, double latitude, int index) override {
        if (index < 0 || index > size()) return;
        // The coordinates go in before the legs are measured, since the edge helpers read them by
        // their new indexes.
        lons.values.insert(lons.values.begin() + index, geodesy::normalLongitude(longitude));
        lats.values.insert(lats.values.begin() + index, latitude);
        const int n = size();
        if (edgeDataOn && n >= 2) {
            if (index > 0 && index < n - 1) {
                // The old leg between the neighbours is split. Its entry is reused for the second
                // half, and inserting the first half in front of it moves it to its place. For an
                // insertion at 2, entry 1 becomes leg 2-3, then leg 1-2 goes in at 1 and pushes it
                // to 2.
                setEdge(index - 1, index, index + 1);
                insertEdge(index - 1, index - 1, index);
            } else if (index == 0) {
                insertEdge(0, 0, 1);
            } else {
                traceText("This case should never occur because we always shift to right.");
                insertEdge(static_cast<int>(distances.size()), index - 1, index);
            }
        }
        // The point that stood at `index` has moved up too, hence >= and not >. Adding one to the
        // whole tail keeps the list ascending.
        for (int32_t& entry : indexes.values) {
            if (entry >= index) ++entry;
        }
    }

    void appendPointWithName(double longitude, double latitude, const QString& name) override {
        appendPoint(longitude, latitude);
        giveWaypoint(size() - 1, name);
    }

    void appendPoint(double longitude, double latitude) override {
        lons.append(geodesy::normalLongitude(longitude));
        lats.append(latitude);
        const int n = size();
        // The new leg runs from the former last point to the new one. A first point has no leg,
        // and no waypoint index changes since nothing moves.
        if (edgeDataOn && n >= 2) insertEdge(static_cast<int>(distances.size()), n - 2, n - 1);
    }

    // Renames the waypoint already there, or makes one. Making a second for the same point would
    // put its index in the list twice.
    void setPointName(int index, const QString& name) override {
        if (index < 0 || index >= size()) return;
        if (const PoiSharedPtr poi = waypointOfPoint(index)) {
            poi->setName(name);
        } else {
            giveWaypoint(index, name);
        }
    }

    void removeLastPoint() override {
        if (size() > 0) removePoint(size() - 1);
    }

    void removePoint(int index) override {
        if (index < 0 || index >= size()) return;
        // The waypoint goes before the renumbering, while its index can still be told from that of
        // the next point. Removing point 2 from [0, 2, 5] gives [0, 5] and then [0, 4].
        const int k = waypointPositionOfPoint(index);
        if (k >= 0) {
            waypoints->removeAt(k);
            indexes.values.erase(indexes.values.begin() + k);
        }
        for (int32_t& entry : indexes.values) {
            if (entry > index) --entry;
        }
        const int n = size();
        // Loading adds points without measuring legs, so the lists can be empty here with edge
        // data switched on.
        if (edgeDataOn && n >= 2 && !distances.empty()) {
            if (index > 0 && index < n - 1) {
                // The two legs at the point merge into one. The second leg's entry is measured
                // anew between the neighbours and the first leg's is erased, which moves the
                // merged leg to index - 1. The coordinates are erased only afterwards, so index +
                // 1 still means the following point here.
                setEdge(index, index - 1, index + 1);
                distances.erase(distances.begin() + index - 1);
                directions.erase(directions.begin() + index - 1);
            } else if (index == 0) {
                distances.erase(distances.begin());
                directions.erase(directions.begin());
            } else {
                distances.pop_back();
                directions.pop_back();
            }
        }
        lons.values.erase(lons.values.begin() + index);
        lats.values.erase(lats.values.begin() + index);
    }

    int waypointPositionOfPoint(int index) const override { return indexes.findIndexByBinarySearch(index); }

    PoiSharedPtr waypointOfPoint(int index) const override {
        const int k = waypointPositionOfPoint(index);
        return k >= 0 ? waypoints->at(k) : nullptr;
    }

    // Hands out the route's own collection, not a copy. Adding or removing waypoints through it
    // would leave `indexes` behind, so that is done through the route.
    PoiCollectionSharedPtr routeWaypoints() const override { return waypoints; }
    const DoubleVector& longitudes() const override { return lons; }
    const DoubleVector& latitudes() const override { return lats; }

    // Empties the collection in place, so whoever holds it sees it empty as well. Points and legs
    // stay.
    void clearWaypoints() override {
        indexes.values.clear();
        waypoints->clear();
    }

    void addAlongRouteWaypoint(double longitude, double latitude, const QString& name) override {
        if (!along) along = std::make_shared<PoiCollection>();
        along->add(makePoi(PoiType::Generic, latitude, longitude, name, std::nan(""), QString()));
    }

    int alongRouteCount() const override { return along ? along->size() : 0; }
    PoiSharedPtr alongRouteWaypoint(int index) const override { return along ? along->at(index) : nullptr; }
    PoiCollectionSharedPtr alongRouteWaypoints() const override { return along; }
    // The route shares the collection given here; later changes by its other holders show in the
    // route. Null means no along-route waypoints.
    void setAlongRouteWaypoints(PoiCollectionSharedPtr collection) override { along = std::move(collection); }

    void removeAlongRouteWaypoint(int index) override {
        if (along) along->removeAt(index);
    }

    void setAlongRouteWaypointName(int index, const QString& name) override {
        if (const PoiSharedPtr poi = alongRouteWaypoint(index)) poi->setName(name);
    }

    void setActiveWaypointIndex(int index) override { active = index; }
    int activeWaypointIndex() const override { return active; }

    // Walks from the last point back, so one running sum gives each waypoint its remaining
    // distance. With legs of 100 m and 50 m and waypoints on points 0 and 2, the result is [150,
    // 0], in waypoint order.
    std::shared_ptr<std::vector<float>> assistPointDistances() const override {
        if (!waypoints || waypoints->size() == 0) return nullptr;
        auto result = std::make_shared<std::vector<float>>(static_cast<size_t>(waypoints->size()), std::nanf(""));
        float sum = 0.0f;
        for (int i = size() - 1; i >= 0; --i) {
            if (i < size() - 1) sum += static_cast<float>(geodesy::distanceMetres(lats[i], lons[i], lats[i + 1], lons[i + 1]));
            const int k = waypointPositionOfPoint(i);
            // The index list and the waypoints are loaded from separate files and may differ in
            // length, so the position is checked before it is written.
            if (k >= 0 && k < waypoints->size()) (*result)[static_cast<size_t>(k)] = sum;
        }
        // NaN marks a waypoint that the walk did not meet, one whose point index is missing or
        // outside the route. That fails the whole call, so no caller gets a partial list.
        for (float d : *result) {
            if (std::isnan(d)) throw QovException(QStringLiteral("An error ocurred in setting distance for each assist point."));
        }
        return result;
    }

    // Measures the whole route once. Nothing happens when legs already exist, or when the counts
    // of points and waypoints differ; in that second case the switch also stays as it was.
    void enableEdgeData() override {
        if (!distances.empty()) return;
        if (size() != waypoints->size()) return;
        for (int i = 1; i < size(); ++i) insertEdge(static_cast<int>(distances.size()), i - 1, i);
        edgeDataOn = true;
    }

    const std::vector<float>& edgeDistances() const override { return distances; }
    const std::vector<float>& edgeDirections() const override { return directions; }
    bool everyPointHasWaypoint() const override { return waypoints ? waypoints->size() == size() : size() == 0; }
    bool canInsertBefore(int index) const override { return index > 0 && index < size(); }
    bool canInsertAfter(int index) const override { return index >= 0 && index < size() - 1; }

    // The label is read before the insertion, while `index` still means the point the user chose.
    // The new point takes its place and moves it to index + 1.
    void insertMidpointBefore(int index) override {
        if (!canInsertBefore(index)) return;
        insertPointWithName(midLongitude(index - 1, index), (lats[index - 1] + lats[index]) / 2, index,
                            pointLabel(index) + QStringLiteral("_p"));
    }

    void insertMidpointAfter(int index) override {
        if (!canInsertAfter(index)) return;
        insertPointWithName(midLongitude(index, index + 1), (lats[index] + lats[index + 1]) / 2, index + 1,
                            pointLabel(index) + QStringLiteral("_a"));
    }

    // The track file's name must be a number: the store lists segments by the number in their name
    // and passes over others. Each save adds a file under a new time, so the folder should hold no
    // earlier segment, or both would be read back as one route. FileTrackEntry::saveRoute gives it
    // a freshly made folder.
    void save(const QString& folder) const override {
        if (size() > 0) {
            FileOutputStream out(
                folderFile(folder, QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".trk")), true);
            out.open("w");
            writeTrackFileFromCoordinates(out, lons, lats, 0, size() - 1);
            out.close();
        }
        writeRoutePointIndexFile(indexes, folder);
        writeRouteWaypointsFile(waypoints, folder);
        writeAlongRouteWaypointsFile(along, folder);
    }

    // Meant for a newly made route: points and waypoint indexes are added to what is already
    // there, while a waypoint file that exists replaces its collection. A missing file leaves the
    // collection as it was. Legs are not measured here.
    std::vector<int> load(const std::vector<QString>& segmentFiles, const QString& folder) override {
        std::vector<int> pointsPerFile;
        for (const QString& file : segmentFiles) {
            // The count is the growth of the arrays, so an empty segment gives 0 and the result
            // stays aligned with `segmentFiles`.
            const int before = size();
            FileInputStream in(file, true);
            in.open("r");
            readTrackFileCoordinates(in, lons, lats, maxLoadedPoints);
            pointsPerFile.push_back(size() - before);
        }
        readRoutePointIndexFile(indexes, folder);
        if (fileExists(routeWaypointsPath(folder))) waypoints = PoiCollectionFile::instance().load(routeWaypointsPath(folder));
        if (fileExists(alongRouteWaypointsPath(folder))) along = PoiCollectionFile::instance().load(alongRouteWaypointsPath(folder));
        return pointsPerFile;
    }

    void logDump() const override {
        for (int i = 0; i < size(); ++i) {
            const PoiSharedPtr poi = waypointOfPoint(i);
            printLine(QStringLiteral(" lon=") + g6(lons[i]) + QStringLiteral(" lat=") + g6(lats[i]) +
                      QStringLiteral(" poidesc=") + (poi ? poi->debugText() : QStringLiteral("null")));
        }
        for (size_t i = 0; i < distances.size(); ++i) {
            printLine(QStringLiteral("Dist=") + g6(distances[i]) + QStringLiteral(":Dir=") + g6(directions[i]));
        }
        if (!along) {
            printLine(QStringLiteral("No along route way points."));
            return;
        }
        for (const PoiSharedPtr& poi : along->pois) printLine(poi->debugText());
    }

    QString debugText() const override {
        return QStringLiteral("LONGITUDES:") + bracketList(lons.values) + QLatin1Char('\n') + QStringLiteral("LATITUDES :") +
               bracketList(lats.values) + QLatin1Char('\n') + QStringLiteral("POIINDICES:") + bracketList(indexes.values) +
               QLatin1Char('\n') + QStringLiteral("ONROUTEPOI:") + (waypoints ? waypoints->debugText() : QString()) +
               QLatin1Char('\n') + QStringLiteral("ALONGROUTE:") + (along ? along->debugText() : QString()) +
               QLatin1Char('\n') + QStringLiteral("EDGEDISTS :") + bracketList(distances) + QLatin1Char('\n') +
               QStringLiteral("EDGEDIRS  :") + bracketList(directions) + QLatin1Char('\n');
    }

    void movePoint(int index, double longitude, double latitude) override {
        if (index < 0 || index >= size()) return;
        lons[index] = geodesy::normalLongitude(longitude);
        lats[index] = latitude;
        if (edgeDataOn && !distances.empty()) {
            // Only the legs that end or start at the point change; an end point has just one of
            // them.
            if (index > 0) setEdge(index - 1, index - 1, index);
            if (index < size() - 1) setEdge(index, index, index + 1);
        }
        if (const PoiSharedPtr poi = waypointOfPoint(index)) poi->setLonLat(longitude, latitude);
    }

    void moveAlongRouteWaypoint(int index, double longitude, double latitude) override {
        if (const PoiSharedPtr poi = alongRouteWaypoint(index)) poi->setLonLat(longitude, latitude);
    }

private:
    // Halfway between two points in longitude, the leg taken the short way
    // round (across the 180th meridian where that is shorter).
    double midLongitude(int a, int b) const {
        // From 170 to -170 the second longitude is unwrapped to 190, so the middle is 180, where a
        // plain average would give 0 on the far side of the globe. The insertion then stores 180
        // as -180.
        return lons[a] + (geodesy::unwrapLongitude(lons[b], lons[a]) - lons[a]) / 2;
    }

    // The point must already be in the arrays, as its coordinates are read here, and must have no
    // waypoint yet. The position in the sorted index list is also the position in the collection,
    // which keeps the two paired.
    void giveWaypoint(int point, const QString& name) {
        const int k = indexes.insertSorted(point);
        waypoints->insertAt(makePoi(PoiType::Generic, lats[point], lons[point], name, std::nan(""), QString()), k);
    }

    QString pointLabel(int index) const {
        if (const PoiSharedPtr poi = waypointOfPoint(index)) return poi->name();
        return QStringLiteral("Marker:") + QString::number(index);
    }

    float edgeDistance(int a, int b) const {
        return static_cast<float>(geodesy::distanceMetres(lats[a], lons[a], lats[b], lons[b]));
    }
    float edgeDirection(int a, int b) const {
        return static_cast<float>(geodesy::bearingDegrees(lats[a], lons[a], lats[b], lons[b]));
    }
    // Overwrites an existing entry, whereas insertEdge makes room for a new one. Both write
    // distance and direction together, so the two lists keep equal length.
    void setEdge(int entry, int a, int b) {
        distances[static_cast<size_t>(entry)] = edgeDistance(a, b);
        directions[static_cast<size_t>(entry)] = edgeDirection(a, b);
    }
    void insertEdge(int entry, int a, int b) {
        distances.insert(distances.begin() + entry, edgeDistance(a, b));
        directions.insert(directions.begin() + entry, edgeDirection(a, b));
    }

    bool edgeDataOn;
    int maxLoadedPoints;
    DoubleVector lons;
    DoubleVector lats;
    IntVector indexes;
    PoiCollectionSharedPtr waypoints;
    PoiCollectionSharedPtr along;
    // Entry i is the leg from point i to point i + 1, so a measured route of n points has n - 1
    // entries here and in `directions`.
    std::vector<float> distances;
    std::vector<float> directions;
    // Kept for the caller as given; -1 until one is set.
    int active = -1;
};

} // namespace

EditableRouteSharedPtr makeEditableRoute(bool edgeDataOn, int maxLoadedPoints) {
    return std::make_shared<EditableRouteImpl>(edgeDataOn, maxLoadedPoints);
}

// An empty list writes no file, and the reader takes a missing file as no indexes.
void writeRoutePointIndexFile(const IntVector& indexes, const QString& folder) {
    if (indexes.size() == 0) return;
    FileOutputStream out(folderFile(folder, QStringLiteral("rpindex.txt.gz")), true);
    out.open("w");
    // A leading line that the reader skips unread. Writer and reader must keep it together, or the
    // first waypoint index would be lost or a false one gained.
    writeIntLine(out, 0);
    for (int32_t entry : indexes.values) writeIntLine(out, entry);
    out.close();
}

// Appends without clearing, so the caller passes an empty list. The order of the lines is kept as
// written, which is ascending for a route's own list.
void readRoutePointIndexFile(IntVector& indexes, const QString& folder) {
    const QString path = folderFile(folder, QStringLiteral("rpindex.txt.gz"));
    if (!fileExists(path)) return;
    FileInputStream in(path, true);
    in.open("r");
    in.readUtf8Line();
    for (QString line = in.readUtf8Line(); !line.isNull(); line = in.readUtf8Line()) indexes.append(stringToInt(line));
}

QString routeWaypointsPath(const QString& folder) { return folderFile(folder, QStringLiteral("routepoints.txt.gz")); }

QString alongRouteWaypointsPath(const QString& folder) { return folderFile(folder, QStringLiteral("alongroute.txt.gz")); }

// Null and empty collections write nothing, so the presence of the file tells the store that the
// route has waypoints.
void writeRouteWaypointsFile(const PoiCollectionSharedPtr& collection, const QString& folder) {
    if (collection && collection->size() > 0) PoiCollectionFile::instance().save(*collection, routeWaypointsPath(folder));
}

void writeAlongRouteWaypointsFile(const PoiCollectionSharedPtr& collection, const QString& folder) {
    if (collection && collection->size() > 0) PoiCollectionFile::instance().save(*collection, alongRouteWaypointsPath(folder));
}

} // namespace qov
