/*
 * Builds fixed tracks, waypoints and routes, saves and reloads them, and compares both sides as
 * text, printing a verdict line for the outcome. Equality therefore means equal toString or
 * debugText output, and a field that those texts leave out is not compared. The two store runs
 * first open a TemporaryStore and stop if its folder cannot be made. Stored tracks go through
 * checkStoredTrack, which stops at the first mismatch, while stored routes go through
 * testSaveEditedRoute, which handles its own exceptions so that the editing run can continue after
 * a failed save.
 */
#include "app/diagnostics/store_selftests.hpp"

#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/diagnostics/diag_output.hpp"
#include "app/tracks/track.hpp"
#include "app/tracks/track_simplifier.hpp"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <exception>
#include <memory>
#include <utility>

namespace qov::diag {

namespace {

// Sets 0, 1 and 2 one after the other, longitude then latitude.
const std::vector<double> kTestPaths = {
    // set 0
    -108.15955, 39.06966, -108.16933, 39.05283,
    // set 1
    -108.15508, 39.06318, -108.15534, 39.06326, -108.15551, 39.06339, -108.15573, 39.06365, -108.15589, 39.06382,
    -108.15612, 39.06399, -108.15624, 39.06412, -108.15628, 39.06425, -108.15628, 39.06442, -108.15628, 39.06468,
    -108.15624, 39.06489, -108.15624, 39.06506, -108.15633, 39.06524, -108.15654, 39.06549, -108.15676, 39.06567,
    -108.15702, 39.06588, -108.15727, 39.06605, -108.15766, 39.06627, -108.15782, 39.06639, -108.15795, 39.06652,
    -108.15813, 39.06678, -108.1583, 39.06717, -108.15851, 39.06755, -108.15873, 39.06781, -108.15895, 39.06798,
    -108.15903, 39.06807, -108.15908, 39.06815, -108.15911, 39.06828,
    // set 2
    -108.1434, 39.05434, -108.14384, 39.05429, -108.14444, 39.05425, -108.14508, 39.05425, -108.14556, 39.05425,
    -108.14603, 39.05421, -108.14654, 39.05421, -108.14701, 39.05421, -108.14736, 39.05425, -108.14765, 39.05429,
    -108.14788, 39.05429, -108.14809, 39.05425, -108.14821, 39.05412, -108.14834, 39.05395, -108.14847, 39.05386,
    -108.14873, 39.05386, -108.14912, 39.05399, -108.14955, 39.05416, -108.14971, 39.05429, -108.14981, 39.05447,
    -108.14984, 39.05468, -108.14981, 39.05494, -108.14968, 39.05524, -108.14946, 39.05554, -108.14925, 39.05584,
    -108.1492, 39.05601, -108.1492, 39.05631, -108.14925, 39.05661, -108.14933, 39.05687, -108.14946, 39.05717,
    -108.14955, 39.05747, -108.14963, 39.05777, -108.14971, 39.05807};

// First value and number of positions of each set.
constexpr int kSetStart[] = {0, 4, 60};
// Starts count single values while these counts are of pairs. Set 1 starts after the 2 * 2 = 4
// values of set 0, set 2 starts at 4 + 2 * 28 = 60, and 60 + 2 * 33 = 126 is the table's size.
// When positions are added or removed, both arrays must change with the table, or
// testPathCoordinates reads other pairs or runs past the end.
constexpr int kSetPoints[] = {2, 28, 33};

// Edge distances and directions are floats and widen to double here, so they print in the same
// format as the coordinates.
QString num(double v) { return numberText(v); }

// Gives every point of the track the same remaining values, so points differ only in position. A
// set outside 0 to 2 yields a track without points, which storeChecks uses as its empty case with
// set 3.
TrackSharedPtr makeTestTrack(int set) {
    std::vector<double> lons, lats;
    testPathCoordinates(set, lons, lats);
    auto track = std::make_shared<Track>();
    // TrackPoint takes latitude before longitude, the reverse of the order in the path table.
    for (size_t i = 0; i < lons.size(); ++i) track->append(TrackPoint(lats[i], lons[i], 5.0f, 7, 8.3f, 8970.0f));
    return track;
}

// Regroups the flat longitude, latitude list into pairs for printing. The i + 1 bound leaves out a
// last value that has no partner, and an empty list gives no pairs.
QString simplifiedText(const SimplifiedTrack& t) {
    std::vector<std::pair<double, double>> pairs;
    for (size_t i = 0; i + 1 < t.coordinates.size(); i += 2) pairs.emplace_back(t.coordinates[i], t.coordinates[i + 1]);
    return coordinatePairsText(pairs);
}

// Returns the number of coordinate values left after simplifying, not the number of points. Set 1
// with all its 28 points kept gives 56. The threshold is the one simplifier setting that callers
// vary.
int simplifiedValueCount(int set, double threshold) {
    std::vector<double> lons, lats;
    testPathCoordinates(set, lons, lats);
    auto simplifier = makeEdgeUniqueTrackCreater(true, 20, threshold);
    for (size_t i = 0; i < lons.size(); ++i) simplifier->addPoint(lons[i], lats[i]);
    // The result is read after finish, once the last point has been added.
    simplifier->finish();
    return static_cast<int>(simplifier->result()->coordinates.size());
}

// Rethrows the stored exception so that the handlers can sort it by type. The pointer must not be
// null, because rethrowing a null exception_ptr is undefined; the callers pass
// std::current_exception() from inside a handler, where it is set.
QString exceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const QovException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// A store in a new temporary folder; the folder goes with it.
struct TemporaryStore {
    // Declared before the store because members are destroyed in reverse order: the store goes
    // first, and then the folder it works in is removed.
    QTemporaryDir dir;
    std::unique_ptr<FileTrackStore> store;
    bool open() {
        // Until open has returned true the store pointer is null, so callers must check the result
        // before using it.
        if (!dir.isValid()) return false;
        store = std::make_unique<FileTrackStore>(dir.filePath(QStringLiteral("importdb")));
        return true;
    }
};

// Writes set 0 to the path, reads it into a fresh track and compares the texts. An exception in
// either half prints its own line and does not end the check; the comparison still runs and gives
// the verdict. All lines go to standard error.
void trackFileRoundTrip(const QString& path) {
    const TrackSharedPtr a = makeTestTrack(0);
    try {
        FileOutputStream out(path, true);
        out.open("w");
        a->write(out);
        // Closed inside the try block, so that an error while closing is reported as a write
        // failure and the file is complete before it is opened for reading.
        out.close();
    } catch (...) {
        errLine(QStringLiteral("writeTrackToFile failed:"));
    }
    Track b;
    try {
        FileInputStream in(path, true);
        in.open("r");
        b.read(in);
        in.close();
    } catch (...) {
        errLine(QStringLiteral("readTrackFromFile failed:"));
    }
    if (b.toString() == a->toString()) {
        errLine(QStringLiteral("Track file read write passed"));
        errLine(b.toString());
    } else {
        errLine(QStringLiteral("Track file read write failed"));
        errLine(a->toString());
        errLine(b.toString());
    }
}

// Tests both directions of the simplifier: it must keep points that are far apart and drop points
// that are close together. The first verdict goes to standard error, the two count verdicts to
// standard output.
void simplifierChecks() {
    SimplifiedTrack reference;
    DoubleVector referenceValues;
    std::vector<double> lons, lats;
    testPathCoordinates(0, lons, lats);
    auto simplifier = makeEdgeUniqueTrackCreater(true, 20, 30.0);
    for (size_t i = 0; i < lons.size(); ++i) {
        // The same pairs go unfiltered into the reference and through the simplifier. The two
        // positions of set 0 are about 2 km apart, so at a threshold of 30 both must survive and
        // the two texts must be equal.
        referenceValues.appendPair(lons[i], lats[i]);
        simplifier->addPoint(lons[i], lats[i]);
    }
    simplifier->finish();
    reference.coordinates = referenceValues.values;
    const QString r = simplifiedText(reference);
    const QString s = simplifiedText(*simplifier->result());
    if (r == s) {
        errLine(QStringLiteral("No Simplication passed ") + r);
    } else {
        errLine(QStringLiteral("No Simplication failed "));
        errLine(r);
        errLine(s);
    }

    // Set 1 has neighbours as close as 9.9 m, so a threshold of 30 must remove something. The
    // input holds 28 * 2 = 56 values, and a result of 56 or more is a failure.
    const int dense = simplifiedValueCount(1, 30.0);
    outLine(
        (dense >= 56 ? QStringLiteral("Simplify something failed:") : QStringLiteral("Simplify something passed:")) +
        QStringLiteral("56:") + QString::number(dense));
    // A threshold of 5 lies below the smallest spacing of set 1, so all 56 values must remain. The
    // count is appended to the failure text only, as the passing text already contains it.
    const int fine = simplifiedValueCount(1, 5.0);
    outLine(fine == 56 ? QStringLiteral("Simplify nothing because lower thresh passed:56:56")
                       : QStringLiteral("Simplify nothing because lower thresh failed:56:") + QString::number(fine));
}

void storeChecks(FileTrackStore& store) {
    // Sets 0 to 2 hold 2, 28 and 33 points, and set 3 does not exist, so the last round stores a
    // segment without points.
    for (int m = 0; m < 4; ++m) {
        const TrackSharedPtr t = makeTestTrack(m);
        // checkStoredTrack ends each segment's text with the same ## mark, so the expected text
        // needs it even for a single segment.
        const QString expected = t->toString() + QStringLiteral("##");
        // Round 0 creates its entry with an empty name. The name to expect is then whatever the
        // new entry reports, and the check is that the entry found again in the store carries the
        // same one.
        const QString name = m == 0 ? QString() : QStringLiteral("Test ") + QString::number(m);
        const TrackEntrySharedPtr entry = store.createTrackEntry(name);
        store.appendTrackSegment(entry, *t, true);
        const QString expectedName = m == 0 ? entry->name() : name;
        const auto* file = dynamic_cast<const FileTrackEntry*>(entry.get());
        // The folder name needed for the lookup exists only on FileTrackEntry, so an entry of
        // another type counts as a failure. Equal counts are expected for set 0, whose two distant
        // points cannot be thinned, and for the empty set 3, where both counts are 0; sets 1 and 2
        // must shrink.
        const bool ok = file && checkStoredTrack(store, file->dirName(), 1, expected, expectedName, m == 0 || m == 3);
        outLine((ok ? QStringLiteral("Save Track with one segment passed. numpts=")
                    : QStringLiteral("Save Track with one segment failed. numpts=")) +
                QString::number(t->points.size()));
    }

    // Stores all four sets as segments of one entry. The segments hold 2 + 28 + 33 + 0 = 63 points
    // together, and the simplified track must have fewer.
    const TrackEntrySharedPtr multi = store.createTrackEntry(QStringLiteral("Multiple segment track"));
    QString expected;
    for (int m = 0; m < 4; ++m) {
        const TrackSharedPtr t = makeTestTrack(m);
        // Joined in the order of appending, so the later comparison also fails when the store
        // returns the segments in another order.
        expected += t->toString() + QStringLiteral("##");
        // The flag is true only for the final segment, in line with the entries above, whose
        // single segment is also their last.
        store.appendTrackSegment(multi, *t, m == 3);
        QThread::msleep(100);
    }
    const auto* multiFile = dynamic_cast<const FileTrackEntry*>(multi.get());
    if (multiFile &&
        checkStoredTrack(store, multiFile->dirName(), 4, expected, QStringLiteral("Multiple segment track"), false))
        outLine(QStringLiteral("Save Track with multiple segs passed=4"));

    // Five entries have been created by now, four with one segment and one with four, but the
    // check asks only for at least two.
    const size_t trackCount = store.tracks().size();
    outLine(trackCount < 2
                ? QStringLiteral("Failed: found <=1 tracks:") + QString::number(trackCount)
                : QStringLiteral("Passed:Found more than 1 tracks as expect:") + QString::number(trackCount));
}

void collectionChecks(FileTrackStore& store) {
    // Clears the listed collections first, so that entries from before cannot add to the count of
    // two checked below.
    for (const TrackEntrySharedPtr& entry : store.wayPointCollections()) store.deleteEntry(entry);
    const PoiCollectionSharedPtr c = makeTestWaypointCollection(false);
    QStringList expectedNames;
    for (int k = 0; k < 2; ++k) {
        const QString name = QStringLiteral("myname_") + QString::number(k);
        expectedNames << name;
        const TrackEntrySharedPtr entry = store.createWayPointCollectionEntry(name);
        // Both entries receive the same waypoints, so one object serves as the reference for both
        // reloads and only the names tell the entries apart.
        store.saveWayPointCollection(entry, c);
    }
    // The store always lists its default collection first, files or not;
    // only the collections made here are compared.
    std::vector<TrackEntrySharedPtr> listed;
    for (const TrackEntrySharedPtr& entry : store.wayPointCollections())
        if (!store.isDefaultWayPointCollection(entry)) listed.push_back(entry);
    if (listed.size() != 2) {
        outLine(QStringLiteral("Number of collections did not match:") + QString::number(listed.size()) +
                QStringLiteral("!=2"));
        return;
    }
    outLine(QString());
    int i = 0;
    for (const TrackEntrySharedPtr& entry : listed) {
        // Names are compared by position, so the store has to list myname_0 before myname_1. A
        // different order is reported as a name mismatch and ends the check.
        if (entry->name() != expectedNames.value(i)) {
            outLine(QStringLiteral("Names did not match:") + entry->name() + QStringLiteral("!=") +
                    expectedNames.value(i));
            return;
        }
        // Loads the waypoints from the path derived from the listed entry instead of through the
        // store, which shows that the file itself was written.
        const PoiCollectionSharedPtr loaded =
            PoiCollectionFile::instance().load(alongRouteWaypointsPath(entry->path()));
        if (!loaded || !sameWaypointCollections(*c, *loaded)) {
            outLine(QStringLiteral("POIs did not match "));
            return;
        }
        outLine(QStringLiteral("POIs matched "));
        ++i;
    }
    outLine(QStringLiteral("Waypt collection test passed"));
}

} // namespace

const std::vector<double>& testPathTable() { return kTestPaths; }

// Splits the interleaved table into two lists of equal length. Both are emptied before the set is
// checked, so an unknown set leaves no values of an earlier call behind.
void testPathCoordinates(int set, std::vector<double>& longitudes, std::vector<double>& latitudes) {
    longitudes.clear();
    latitudes.clear();
    if (set < 0 || set > 2) return;
    for (int i = 0; i < kSetPoints[set]; ++i) {
        // Point i takes two neighbouring values. For set 1 and its last point, i = 27, these are
        // indexes 4 + 54 = 58 and 59, just before set 2 starts at 60.
        longitudes.push_back(kTestPaths[size_t(kSetStart[set] + 2 * i)]);
        latitudes.push_back(kTestPaths[size_t(kSetStart[set] + 2 * i + 1)]);
    }
}

// Builds the same waypoints on every call, with names, positions and photo paths derived from the
// index. Waypoint 2, for example, is blah_2 at latitude 37.8125 and longitude -122.388. The types
// repeat every three, so waypoints 0, 3, 6 and 9 are Generic.
PoiCollectionSharedPtr makeTestWaypointCollection(bool withDuplicates) {
    static const PoiType kTypes[] = {PoiType::Generic, PoiType::WithAltitude, PoiType::GeoTaggedPhoto};
    auto collection = std::make_shared<PoiCollection>();
    for (int i = 0; i < 10; ++i) {
        // A copy is a separate object with equal values and follows its twin directly, so
        // duplicates give 20 waypoints of which 10 differ.
        for (int copy = 0; copy < (withDuplicates ? 2 : 1); ++copy) {
            collection->add(makePoi(kTypes[i % 3], 37.8115 + 0.0005 * i, -122.389 + 0.0005 * i,
                                    QStringLiteral("blah_") + QString::number(i), 8848.0,
                                    QStringLiteral("/tmp/photo_") + QString::number(i)));
        }
    }
    return collection;
}

// The comparison depends on order: the same waypoints in another sequence count as different. Two
// empty collections are equal.
bool sameWaypointCollections(const PoiCollection& a, const PoiCollection& b) {
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i) {
        const PoiSharedPtr pa = a.at(i), pb = b.at(i);
        // A null waypoint on either side makes the collections differ, even when both sides are
        // null at that index.
        if (!pa || !pb || pa->debugText() != pb->debugText()) return false;
    }
    return true;
}

// Compares name, segment count, segment texts and simplified point count in that order, printing a
// line per step and returning false at the first mismatch. The name is thus settled before any
// segment is loaded.
bool checkStoredTrack(FileTrackStore& store, const QString& folderName, unsigned segmentCount,
                      const QString& expectedText, const QString& expectedName, bool expectSameCount) {
    // Looks the entry up again by folder name, so the check works from what the store finds and
    // not from the object that did the saving.
    const auto entry = std::dynamic_pointer_cast<FileTrackEntry>(store.findTrackEntry(folderName));
    if (!entry) {
        outLine(QStringLiteral("Failed:TrackEntry not found"));
        return false;
    }
    const std::vector<TrackStoreEntrySharedPtr> segments = entry->segmentEntries();
    if (entry->name() != expectedName) {
        outLine(QStringLiteral("Name dont match") + entry->name() + QStringLiteral("!=") + expectedName);
        return false;
    }
    outLine(QStringLiteral("Name matched"));
    if (segments.size() != segmentCount) {
        outLine(QStringLiteral("Failed:Number of track segments dont match:") + QString::number(segmentCount) +
                QStringLiteral("!=") + QString::number(segments.size()));
        return false;
    }
    outLine(QStringLiteral("Num Track Segments Match"));
    QString joined;
    int pointSum = 0;
    for (const TrackStoreEntrySharedPtr& segment : segments) {
        const TrackSharedPtr track = segment->loadTrack();
        // The mark after each segment makes its boundary part of the comparison: the same points
        // divided differently over the segments do not match.
        joined += track->toString() + QStringLiteral("##");
        pointSum += static_cast<int>(track->points.size());
    }
    if (joined != expectedText) {
        outLine(QStringLiteral("Track strings dont match"));
        outLine(joined);
        outLine(expectedText);
        return false;
    }
    outLine(QStringLiteral("Track Strings Match"));
    const SimplifiedTrackSharedPtr simplified = entry->simplifiedTrack(true, false);
    // No simplified track counts as 0 points, which lets a stored track without points pass when
    // equal counts are expected.
    const int simplifiedCount = simplified ? simplified->pointCount() : 0;
    if (expectSameCount) {
        if (simplifiedCount == pointSum) {
            outLine(QStringLiteral("Simplify counts matched as expected") + QString::number(pointSum));
            return true;
        }
        outLine(QStringLiteral("Failed: Simplify should not have reduced counts") + QString::number(pointSum) +
                QStringLiteral("==>") + QString::number(simplifiedCount));
        return false;
    }
    // The reduction must be real: an equal count fails here. A track without points can never pass
    // this branch, since 0 is not less than 0, so it has to be checked with expectSameCount set.
    if (simplifiedCount < pointSum) {
        outLine(QStringLiteral("Simplify reduced counts as expected") + QString::number(pointSum) +
                QStringLiteral("==>") + QString::number(simplifiedCount));
        return true;
    }
    outLine(QStringLiteral("Failed:Simplify did not reduce counts as expceted."));
    return false;
}

void testWaypointCollectionFile() {
    QTemporaryDir dir;
    const PoiCollectionSharedPtr c = makeTestWaypointCollection(false);
    // Stays false unless the whole round trip succeeds, so after an exception both the error line
    // and the failed verdict are printed.
    bool same = false;
    try {
        // Thrown to reach the handler below, so a missing folder is reported in the same way as a
        // failed save or load, and the uniquifier checks still run.
        if (!dir.isValid()) throw QovException(QStringLiteral("No temporary folder"));
        const QString path = dir.filePath(QStringLiteral("blah.txt.gz"));
        PoiCollectionFile::instance().save(*c, path);
        const PoiCollectionSharedPtr loaded = PoiCollectionFile::instance().load(path);
        same = loaded && sameWaypointCollections(*c, *loaded);
    } catch (...) {
        errLine(QStringLiteral("POI file error:") + exceptionText(std::current_exception()));
    }
    errLine(same ? QStringLiteral("POI test passed") : QStringLiteral("POI test failed"));

    // The ten waypoints all differ, so the uniquifier must return all ten.
    auto none = makePoiUniquifier();
    for (const PoiSharedPtr& p : c->pois) none->add(p);
    errLine(static_cast<int>(none->uniquePois().size()) == c->size()
                ? QStringLiteral("PoiUniquifier should uniquify none PASSED")
                : QStringLiteral("PoiUniquifier should uniquify none FAILED"));

    const PoiCollectionSharedPtr d = makeTestWaypointCollection(true);
    auto some = makePoiUniquifier();
    for (const PoiSharedPtr& p : d->pois) some->add(p);
    // The collection holds 20 waypoints in equal pairs. The uniquifier must keep one of each, and
    // 2 * 10 = 20 passes; keeping all 20 would give 40 and fail.
    errLine(2 * static_cast<int>(some->uniquePois().size()) == d->size()
                ? QStringLiteral("PoiUniquifier should uniquify some PASSED")
                : QStringLiteral("PoiUniquifier should uniquify some FAILED"));
}

// Runs the checks that need no store first, then those that do. Storing tracks comes before
// collections, and an exception in the first group skips the second, since both share one try
// block.
void testTrackFilesAndStore() {
    checkEdgeSetHashingBoth();
    TemporaryStore temp;
    if (!temp.open()) {
        outLine(QStringLiteral("testTrackFilesAndStore failed:no temporary folder"));
        return;
    }
    trackFileRoundTrip(temp.dir.filePath(QStringLiteral("mytrack.trk")));
    simplifierChecks();
    try {
        storeChecks(*temp.store);
        collectionChecks(*temp.store);
    } catch (...) {
        outLine(QStringLiteral("testTrackFilesAndStore failed:") + exceptionText(std::current_exception()));
    }
}

// Prints points first, then edges, then along-route waypoints. Edges have their own loop because
// they lie between points and have no entry per point.
void printRoute(const EditableRoute& route) {
    const DoubleVector& lons = route.longitudes();
    const DoubleVector& lats = route.latitudes();
    for (int i = 0; i < route.size(); ++i) {
        const PoiSharedPtr poi = route.waypointOfPoint(i);
        // A point without a waypoint prints the word null, so its line is still there.
        outLine(QStringLiteral(" lon=") + num(lons[i]) + QStringLiteral(" lat=") + num(lats[i]) +
                QStringLiteral(" poidesc=") + (poi ? poi->debugText() : QStringLiteral("null")));
    }
    const std::vector<float>& distances = route.edgeDistances();
    const std::vector<float>& directions = route.edgeDirections();
    // Stops at the shorter of the two lists, so neither is read past its end, and a route without
    // edges prints nothing here.
    for (size_t i = 0; i < distances.size() && i < directions.size(); ++i)
        outLine(QStringLiteral("Dist=") + num(distances[i]) + QStringLiteral(":Dir=") + num(directions[i]));
    const PoiCollectionSharedPtr along = route.alongRouteWaypoints();
    if (!along || along->size() == 0) {
        outLine(QStringLiteral("No along route way points."));
        return;
    }
    for (const PoiSharedPtr& poi : along->pois) outLine(poi->debugText());
}

// Saves the route as a new entry, loads it back from that entry and compares the debug texts.
// Every exception is caught here, so a failure prints its line and the caller carries on with its
// next step.
void testSaveEditedRoute(FileTrackStore& store, const EditableRouteSharedPtr& route, const QString& name) {
    try {
        const TrackEntrySharedPtr entry = store.saveNewRoute(*route, name);
        const auto file = std::dynamic_pointer_cast<FileTrackEntry>(entry);
        // Both throws in this block end in the QovException handler below, which gives a wrong
        // entry type or an unreadable route the same failure line as an error from the store.
        if (!file) throw QovException(QStringLiteral("The saved route is no route entry"));
        const EditableRouteSharedPtr read = file->loadRoute();
        if (!read) throw QovException(QStringLiteral("The saved route could not be read"));
        outLine(QStringLiteral("SUCCESSFULLY unserialized"));
        const QString a = route->debugText();
        const QString b = read->debugText();
        if (a == b) {
            outText(QStringLiteral("TEST PASSED:testSaveEditedRoute"));
            outLine(QStringLiteral("START_STRINGIFIED"));
            outLine(a);
            outLine(QStringLiteral("END_STRINGIFIED"));
        } else {
            outText(QStringLiteral("TEST FAILED:testSaveEditedRoute"));
            outLine(QStringLiteral("START_ORIG"));
            outLine(a);
            outLine(QStringLiteral("END_ORIG"));
            outLine(QStringLiteral("START_READ"));
            outLine(b);
            outLine(QStringLiteral("END_READ"));
        }
    } catch (const QovException& e) {
        outText(QStringLiteral("TEST FAILED: testSaveEditedRoute:") + e.message() + QLatin1Char('\n'));
    } catch (...) {
        outLine(QStringLiteral("TEST FAILED: testSaveEditedRoute"));
    }
}

// Takes one route through a series of edits in which each stage depends on the one before, so the
// order cannot change. Three stages are saved and reloaded: half the points named, all named, and
// the final state. The stages after removing points and after adding waypoints are only printed.
void testEditableRoute() {
    TemporaryStore temp;
    if (!temp.open()) {
        outLine(QStringLiteral("TEST FAILED: testEditableRoute:no temporary folder"));
        return;
    }
    FileTrackStore& store = *temp.store;
    try {
        const EditableRouteSharedPtr route = makeEditableRoute(false);
        double lon = 15.0, lat = 5.0;
        // Five points without names, from longitude 15.0 and latitude 5.0 in steps of 0.1. The
        // position carries on into the next loop, which therefore starts at about 15.5 and 5.5.
        for (int i = 0; i < 5; ++i) {
            route->appendPoint(lon, lat);
            lon += 0.1;
            lat += 0.1;
        }
        // Counting from 5 makes the number in each name equal to the point's index in the route.
        for (int j = 5; j < 10; ++j) {
            route->appendPointWithName(lon, lat, QStringLiteral("n_") + QString::number(j));
            lon += 0.1;
            lat += 0.1;
        }
        outLine(QStringLiteral("LAST HALF NAMES"));
        printRoute(*route);
        testSaveEditedRoute(store, route, QStringLiteral("LAST HALF NAMES"));
        outLine(QStringLiteral("END LAST HALF NAMES"));

        // Replaces the names n_5 to n_9 and gives the first five points a name as well.
        for (int k = 0; k < 10; ++k) route->setPointName(k, QStringLiteral("mm_") + QString::number(k));
        outLine(QStringLiteral("ALL NAMES with mm"));
        printRoute(*route);
        testSaveEditedRoute(store, route, QStringLiteral("ALL NAMES with mm"));
        outLine(QStringLiteral("END ALL NAMES with mm"));

        // Goes from the last index down because a removal shifts the points after it. Going up,
        // removing 0 would move old point 3 to index 2, and the wrong one would go next. The
        // points mm_1, mm_3, mm_5, mm_7 and mm_9 remain.
        for (int n = 9; n >= 0; --n)
            if (n % 2 == 0) route->removePoint(n);
        outLine(QStringLiteral("ONLY ODD NAMES SURVIVE"));
        printRoute(*route);
        outLine(QStringLiteral("END ONLY ODD NAMES SURVIVE"));

        double alon = 5.0, alat = 5.0;
        // These waypoints belong to the route as a whole and not to a point, so the number of
        // points and edges stays as it was.
        for (int k = 0; k < 10; ++k) {
            route->addAlongRouteWaypoint(alon, alat, QStringLiteral("alongroute_waypt_") + QString::number(k));
            alon += 0.1;
            alat += 0.1;
        }
        outLine(QStringLiteral("10 MORE WAY POINTS"));
        printRoute(*route);
        outLine(QStringLiteral("END 10 MORE WAY POINTS"));

        // Skipped when the route has no such collection. Indexes again run downwards so that those
        // still to be visited keep their meaning, and alongroute_waypt_1, 3, 5, 7 and 9 remain.
        if (const PoiCollectionSharedPtr along = route->alongRouteWaypoints()) {
            for (int i = along->size() - 1; i >= 0; --i)
                if (i % 2 == 0) route->removeAlongRouteWaypoint(i);
        }
        outLine(QStringLiteral("ONLY ODD NAMES WAYPOINTS SURVIVE"));
        printRoute(*route);
        testSaveEditedRoute(store, route, QStringLiteral("Only odd waypoints"));
        outLine(QStringLiteral("END ONLY ODD NAMES WAYPOINTS SURVIVE"));
    } catch (...) {
        outLine(QStringLiteral("TEST FAILED: testEditableRoute:") + exceptionText(std::current_exception()));
    }
}

} // namespace qov::diag
