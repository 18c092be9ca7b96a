// The store, file, container and R-tree self-tests, read from their output.

#include "app/diagnostics/file_selftests.hpp"
#include "app/diagnostics/store_selftests.hpp"
#include "app/tracks/track_store.hpp"
#include "tests/app/diagnostics/diag_test_support.hpp"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using diagtest::Captured;
using qov::diag::testPathCoordinates;

namespace {

// The build must define the macro as a string literal, since it is joined to the rest at compile
// time.
QString fixtureFolder() { return QStringLiteral(QOV_TEST_DATA_DIR "/diagnostics"); }

} // namespace

TEST(TestPaths, SetsHaveTheirPositionsAndOtherSetsAreEmpty) {
    struct Case {
        int set;
        size_t count;
        double firstLon, firstLat, lastLon, lastLat;
    };
    // The coordinates are compared for exact equality, so the table must hold these very numbers
    // and not results of a calculation.
    const Case cases[] = {{0, 2, -108.15955, 39.06966, -108.16933, 39.05283},
                          {1, 28, -108.15508, 39.06318, -108.15911, 39.06828},
                          {2, 33, -108.1434, 39.05434, -108.14971, 39.05807}};
    // Starts with old values, and the same vectors serve every set. A call that appended without
    // clearing would show up as a wrong count.
    std::vector<double> lons{1.0}, lats{2.0};
    for (const Case& c : cases) {
        testPathCoordinates(c.set, lons, lats);
        // Stops the test on a wrong size, because front() and back() below must not be called on
        // an empty vector.
        ASSERT_EQ(lons.size(), c.count) << c.set;
        ASSERT_EQ(lats.size(), c.count);
        EXPECT_EQ(lons.front(), c.firstLon);
        EXPECT_EQ(lats.front(), c.firstLat);
        EXPECT_EQ(lons.back(), c.lastLon);
        EXPECT_EQ(lats.back(), c.lastLat);
    }
    // The nearest numbers on either side of the valid sets 0 to 2. Both lists must come back empty
    // and not keep the 33 positions of the last set.
    for (int set : {3, -1}) {
        testPathCoordinates(set, lons, lats);
        EXPECT_TRUE(lons.empty() && lats.empty()) << set;
    }
    // The sets hold 2 + 28 + 33 = 63 positions, and with a longitude and a latitude for each that
    // makes 126 numbers.
    EXPECT_EQ(qov::diag::testPathTable().size(), 126u);
}

TEST(TestWaypoints, CollectionsWithAndWithoutDuplicates) {
    const auto plain = qov::diag::makeTestWaypointCollection(false);
    const auto doubled = qov::diag::makeTestWaypointCollection(true);
    ASSERT_EQ(plain->size(), 10);
    ASSERT_EQ(doubled->size(), 20);
    // The type codes repeat in this order and skip 2: waypoint 4 has 4 % 3 = 1 and so code 1,
    // waypoint 5 has code 3.
    const int types[] = {0, 1, 3};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(qov::poiTypeCode(plain->at(i)->typeCode()), types[i % 3]);
        EXPECT_EQ(plain->at(i)->name(), QStringLiteral("blah_%1").arg(i));
        // Duplicates stand next to each other and not in a second run of ten: waypoint 3 of the
        // plain collection is found at 6 and 7 of the doubled one.
        EXPECT_EQ(doubled->at(2 * i)->debugText(), doubled->at(2 * i + 1)->debugText());
        EXPECT_EQ(doubled->at(2 * i)->debugText(), plain->at(i)->debugText());
    }
    // Allows for the last bits of rounding, as the same sum may be reached by different steps.
    EXPECT_DOUBLE_EQ(plain->at(9)->latitude(), 37.8115 + 0.0045);
    // Compares with a second collection built separately, so equality has to rest on the contents
    // and not on shared objects.
    EXPECT_TRUE(qov::diag::sameWaypointCollections(*plain, *qov::diag::makeTestWaypointCollection(false)));
    EXPECT_FALSE(qov::diag::sameWaypointCollections(*plain, *doubled));
    // Taken from a collection of its own and not from plain, so the renaming cannot reach the
    // waypoints of plain, even if copies share them.
    qov::PoiCollection renamed = *qov::diag::makeTestWaypointCollection(false);
    renamed.at(4)->setName(QStringLiteral("other"));
    EXPECT_FALSE(qov::diag::sameWaypointCollections(*plain, renamed));
    EXPECT_TRUE(qov::diag::sameWaypointCollections(qov::PoiCollection(), qov::PoiCollection()));
}

// The whole error output is compared, so a missing, additional or reordered line fails the test as
// much as a failed verdict does.
TEST(WaypointSelfTest, WritesThreePassingVerdicts) {
    Captured c;
    qov::diag::testWaypointCollectionFile();
    EXPECT_EQ(c.errLines(), (QStringList{"POI test passed", "PoiUniquifier should uniquify none PASSED",
                                         "PoiUniquifier should uniquify some PASSED"}));
}

TEST(TrackStoreSelfTest, EveryCheckPasses) {
    Captured c;
    qov::diag::testTrackFilesAndStore();
    const QStringList out = c.outLines();
    // The expected verdicts in their order. The 56:10 in the first one is not binding, since only
    // the beginning of that line is checked; all the others must match to the letter, including
    // the blank that ends "POIs matched ".
    const QStringList verdicts{"Simplify something passed:56:10",
                               "Simplify nothing because lower thresh passed:56:56",
                               "Save Track with one segment passed. numpts=2",
                               "Save Track with one segment passed. numpts=28",
                               "Save Track with one segment passed. numpts=33",
                               "Save Track with one segment passed. numpts=0",
                               "Save Track with multiple segs passed=4",
                               "Passed:Found more than 1 tracks as expect:5",
                               "POIs matched ",
                               "POIs matched ",
                               "Waypt collection test passed"};
    // Filters the output down to verdict lines. A line that differs in its count, say numpts=27,
    // matches no entry, is left out here and then shows as a gap in the comparison. "Simplify
    // something" lines are let in with any number.
    QStringList seen;
    for (const QString& line : out)
        if (verdicts.contains(line) || line.startsWith(QStringLiteral("Simplify something"))) seen << line;
    // The dense path keeps fewer positions than it has; how many is the
    // simplifier's business.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.front().startsWith(QStringLiteral("Simplify something passed:56:"))) << seen.front().toStdString();
    seen.removeFirst();
    EXPECT_EQ(seen, verdicts.mid(1));
    for (const QString& line : out) {
        // Leaving out the first letter catches both "Failed" and "failed".
        EXPECT_FALSE(line.contains(QStringLiteral("ailed"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("dont match"))) << line.toStdString();
    }
    const QStringList err = c.errLines();
    ASSERT_GE(err.size(), 2);
    EXPECT_EQ(err[0], QStringLiteral("Track file read write passed"));
    EXPECT_TRUE(err[2].startsWith(QStringLiteral("No Simplication passed -108.16,39.0697,"))) << err[2].toStdString();
}

TEST(TrackStoreSelfTest, AStoreFailureIsReportedAndEndsTheRun) {
    // Every folder counts as being recorded: the store refuses to delete.
    qov::setRecordingCheck([](const QString&) { return true; });
    Captured c;
    qov::diag::testTrackFilesAndStore();
    // The check is global to the process. It is taken away before the first assertion that can
    // leave the test; otherwise later tests would find every track being recorded.
    qov::setRecordingCheck({});
    const QStringList out = c.outLines();
    ASSERT_FALSE(out.isEmpty());
    // The failure must be the last thing printed: the run reports the store's message and goes no
    // further, so the closing verdict checked below is absent.
    EXPECT_EQ(out.last(),
              QStringLiteral("testTrackFilesAndStore failed:A track that is being recorded cannot be deleted."));
    EXPECT_FALSE(out.contains(QStringLiteral("Waypt collection test passed")));
}

TEST(RouteSelfTest, ASaveThatFailsIsReportedNotThrown) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Opening for writing creates an empty plain file. With that in the way, no folder can be made
    // at file/importdb.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A store whose folders cannot be made: below a plain file.
    qov::FileTrackStore store(dir.filePath(QStringLiteral("file/importdb")));
    auto route = qov::makeEditableRoute(false);
    route->appendPoint(15.0, 5.0);
    route->appendPoint(15.1, 5.1);
    Captured c;
    qov::diag::testSaveEditedRoute(store, route, QStringLiteral("Nowhere"));
    const QStringList out = c.outLines();
    // Exactly one line: the failure is reported once and no success message follows it. An
    // exception that got out would fail the test before this point.
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0].startsWith(QStringLiteral("TEST FAILED: testSaveEditedRoute"))) << out[0].toStdString();
}

TEST(RouteSelfTest, ThreeSavesReadBackTheSameRoute) {
    Captured c;
    qov::diag::testEditableRoute();
    // Uses the unsplit text because the string counted below runs over several lines.
    const QString text = QString::fromStdString(c.out.str());
    EXPECT_EQ(text.count(QStringLiteral("SUCCESSFULLY unserialized\nTEST PASSED:testSaveEditedRoute"
                                        "START_STRINGIFIED\n")),
              3);
    EXPECT_FALSE(text.contains(QStringLiteral("FAILED")));

    // Between the markers of step 6: the points that were odd, with their names.
    const QStringList out = c.outLines();
    // The search compares whole lines, so the closing marker, which contains the same words after
    // END, is not mistaken for the opening one.
    const int from = out.indexOf(QStringLiteral("ONLY ODD NAMES SURVIVE"));
    const int to = out.indexOf(QStringLiteral("END ONLY ODD NAMES SURVIVE"));
    ASSERT_GT(to, from);
    QStringList names;
    for (int i = from + 1; i < to; ++i) {
        // Picks the name from the end of a point's line: one ending in ",mm_3" yields mm_3. Lines
        // that do not end in such a name are passed over, so unnamed points do not disturb the
        // list.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("poidesc=.*,(mm_\\d)$")).match(out[i]);
        if (m.hasMatch()) names << m.captured(1);
    }
    EXPECT_EQ(names, (QStringList{"mm_1", "mm_3", "mm_5", "mm_7", "mm_9"}));
    EXPECT_EQ(out[to - 1], QStringLiteral("No along route way points."));

    // The last print holds the along-route waypoints first added with odd numbers.
    const int last = out.indexOf(QStringLiteral("ONLY ODD NAMES WAYPOINTS SURVIVE"));
    ASSERT_GT(last, 0);
    QStringList along;
    // Reads from the marker to the next line that begins with SUCCESSFULLY, or to the end of the
    // output. section() drops the first two comma fields, so "a,b,alongroute_waypt_3" leaves
    // alongroute_waypt_3.
    for (int i = last + 1; i < out.size() && !out[i].startsWith(QStringLiteral("SUCCESSFULLY")); ++i)
        if (out[i].contains(QStringLiteral("alongroute_waypt_"))) along << out[i].section(QLatin1Char(','), 2);
    EXPECT_EQ(along, (QStringList{"alongroute_waypt_1", "alongroute_waypt_3", "alongroute_waypt_5",
                                  "alongroute_waypt_7", "alongroute_waypt_9"}));
}

TEST(StreamSelfTest, BothFileKindsEndWithEndOfFileThenTestPassed) {
    Captured c;
    qov::diag::testStreams();
    EXPECT_EQ(c.outLines(), (QStringList{"End of file", "Test passed", "End of file", "Test passed"}));
    // The two streams are captured apart, so the order is checked within each of them but not
    // between them.
    EXPECT_EQ(c.errLines(), (QStringList{"Test Passed readLineByLine:uncompressed:fromfile",
                                         "Test Passed readLineByLine:uncompressed:frommemory",
                                         "Test Passed readLineByLine:compressed:fromfile",
                                         "Test Passed testLastLineDoesntHaveNewLine"}));
}

TEST(StreamSelfTest, DamagedAndMissingFilesAreReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("test.bar")).toStdString();
    qov::diag::writeBinaryStreamTestFile(path, false);
    {
        // One double changed: the reads go on, the verdict fails.
        QFile f(QString::fromStdString(path));
        // ReadWrite keeps the contents, where WriteOnly alone would empty the file. The file
        // object goes at the end of this block, so the changed byte is on disk before the reader
        // opens the file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The sum is 158: 155 bytes come before the damaged double, and the last 3 lead to its
        // fourth byte.
        ASSERT_TRUE(f.seek(10 + 5 + 20 + 40 + 40 + 40 + 3));
        ASSERT_TRUE(f.putChar('\x55'));
    }
    Captured c;
    qov::diag::readBinaryStreamTestFile(path, false);
    EXPECT_EQ(c.outLines(), (QStringList{"READ TEST FAILED:readDouble", "End of file", "Test failed"}));

    // A second capture keeps the lines about the missing file apart from those about the damaged
    // one.
    Captured missing;
    // The old entry shows that the list is emptied even when the file cannot be opened.
    QStringList lines{"stale"};
    const std::string nowhere = dir.filePath(QStringLiteral("none.txt")).toStdString();
    qov::diag::readLineByLine(nowhere, false, lines, true);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(missing.errLines(),
              QStringList{QStringLiteral("File could not be read:") + QString::fromStdString(nowhere)});
    qov::diag::readBinaryStreamTestFile(nowhere, false);
    // Without a file there is no "End of file" line, only the verdict.
    EXPECT_EQ(missing.outLines(), QStringList{"Test failed"});
}

TEST(SortedVectorSelfTest, BothHalvesPass) {
    Captured c;
    qov::diag::testSortedVectors();
    // Six lines for each of the two kinds, with the integers first: twelve lines in a fixed order.
    QStringList expected;
    for (const char* kind : {"IntVector", "DoubleVector"})
        expected << "Size test PASSED"
                 << "Sorting test PASSED"
                 << "findIndexByBinarySearch PASSED"
                 << "Removal Test 1: Size match PASSED"
                 << "Removal Test 2: Only even left passed PASSED"
                 << QStringLiteral("All tests passed for: ") + QLatin1String(kind);
    EXPECT_EQ(c.outLines(), expected);
}

TEST(RtreeSelfTest, PassesForEverySize) {
    Captured c;
    qov::diag::testRtreeWrapperSizes();
    EXPECT_EQ(c.errLines(), (QStringList{"testRtreeWrapper PASSED for 10", "testRtreeWrapper PASSED for 100",
                                         "testRtreeWrapper PASSED for 1000"}));
}

TEST(RtreeSelfTest, ARouteWithoutEdgesFindsNothing) {
    Captured c;
    EXPECT_FALSE(qov::diag::testRtreeWrapper(1));
    // Checked before the next call, which would write to the same capture.
    EXPECT_EQ(c.errLines(), QStringList{"Rtree Lookup FAILED:"});
    // Two is the smallest size that works: one point makes no edge to find, two points make one.
    EXPECT_TRUE(qov::diag::testRtreeWrapper(2));
}

TEST(XmlSelfTest, MissingBadAndGoodFileInOrder) {
    diagtest::StderrCapture err;
    qov::diag::testXmlFiles(fixtureFolder());
    const QString text = err.text();
    const int missing = text.indexOf(QStringLiteral("Error:Error opening file does_not_exist"));
    const int parseError = text.indexOf(QStringLiteral("parseErrorOccured:"));
    const int failed = text.indexOf(QStringLiteral("File failed to parse."));
    const int echo = text.indexOf(QStringLiteral("<berth id=\"2\">\nSouth quay<berth/>"));
    const int parsed = text.indexOf(QStringLiteral("File was successfuly parsed"));
    // A text that is not found has position -1. With the first position at least 0 and each later
    // one greater than the one before, the chain proves both that all five texts are there and
    // that they come in this order.
    EXPECT_GE(missing, 0) << text.toStdString();
    EXPECT_LT(missing, parseError);
    EXPECT_LT(parseError, failed);
    EXPECT_LT(failed, echo);
    EXPECT_LT(echo, parsed);
}

TEST(GpxSelfTest, ParsesIntoATemporaryStoreAndWritesNothing) {
    Captured c;
    qov::diag::testGpxGzFile(fixtureFolder());
    // A folder that does not exist must be passed over just as silently as the good file is read.
    qov::diag::testGpxGzFile(QStringLiteral("/nonexistent-folder"));
    EXPECT_TRUE(c.outLines().isEmpty());
    EXPECT_TRUE(c.errLines().isEmpty());
}
