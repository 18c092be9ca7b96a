/*
 * Runs the file layer, the sorted vectors, the XML echo, the GPX reader and the route edge tree on
 * small known data and reports by lines of text. The stream checks work in pairs: a writer puts
 * down fixed values in a fixed order, and a reader repeats the same expressions in the same order
 * and compares. The strings and the byte block are therefore defined once and used by both sides.
 * Files are made in temporary folders that vanish when the routine returns, while the XML and GPX
 * inputs come from a folder the developer supplies. Failures of the file layer arrive as
 * exceptions and are caught inside each routine, so one failed step does not keep the next from
 * running.
 */
#include "app/diagnostics/file_selftests.hpp"

#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/text_lines.hpp"
#include "app/core/xml_expat.hpp"
#include "app/diagnostics/diag_output.hpp"
#include "app/guidance/route_edge_index.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/int_vectors.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/gpx_parser.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace qov::diag {

namespace {

// Written and compared by the binary stream pair. Each value is above 0x7F and so negative in a
// signed char, which is why the reader casts to unsigned char before it compares.
const unsigned char kBlock[5] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};

// The escaped letter takes two bytes in UTF-8, so a stream that confuses characters with bytes, or
// uses another encoding on one side, changes this text.
QString commentText() { return QStringLiteral("Comment \u00EAtes-vous?"); }

// The writer and the reader both walk this list, so its order is part of the test file's layout.
QStringList testStrings() { return {testGivenName(), QStringLiteral("Kestrow"), commentText()}; }

QStringList wordList() {
    return {QStringLiteral("My"), QStringLiteral("name"), QStringLiteral("is"), testGivenName(),
            QStringLiteral("Kestrow")};
}

QString pathText(const std::string& path) { return QString::fromStdString(path); }

void errVerdict(bool passed, const char* what) {
    errText((passed ? QStringLiteral("Test Passed ") : QStringLiteral("Test Failed ")) + QLatin1String(what) +
            QLatin1Char('\n'));
}

// Works for a vector type with insertSorted, findIndexByBinarySearch, size, indexing and a public
// `values` container. The checks build on each other: the search test relies on the sorted content
// shown just before, and the removal test on the known size. The first failure ends the run for
// this type.
template <typename Vector>
void sortedVectorChecks(const QString& kind) {
    // Prints the failure and leaves by exception; the handler at the end adds its "Test Failed"
    // line, and the later checks are skipped.
    auto fail = [](const QString& line, const QString& message) {
        outLine(line);
        throw QovException(message);
    };
    try {
        Vector v(10);
        // Descending input is the hard case for a sorted insert: each new value belongs in front
        // of all earlier ones. 1516 down to 0 makes 1517 values, far more than the 10 given to the
        // constructor.
        for (int value = 1516; value >= 0; --value) v.insertSorted(value);
        if (v.size() != 1517)
            fail(QStringLiteral("FAILED:Size mismaitch:") + QString::number(v.size()) + QStringLiteral("!=1517"),
                 QStringLiteral("FAILED:Size mismaitch:"));
        outLine(QStringLiteral("Size test PASSED"));
        for (int i = 0; i < v.size(); ++i)
            if (static_cast<int>(v[i]) != i)
                fail(QStringLiteral("Array is not sorted:FAILED"), QStringLiteral("Array is not sorted:FAILED"));
        outLine(QStringLiteral("Sorting test PASSED"));
        for (int i = 0; i < v.size(); ++i) {
            const int value = static_cast<int>(v[i]);
            // The vector now holds 0, 1, 2 and so on, so each value equals its own index and the
            // search for 700 must return 700.
            if (v.findIndexByBinarySearch(value) != value)
                fail(QStringLiteral("findIndexByBinarySearch:FAILED"),
                     QStringLiteral("findIndexByBinarySearch:FAILED"));
        }
        outLine(QStringLiteral("findIndexByBinarySearch PASSED"));
        const int oldSize = v.size();
        // Removes the odd numbers 1, 3, ... 1515, which are (1515 - 1) / 2 + 1 = 758 values. Of
        // the 1517 values 759 even ones remain, 0 to 1516.
        for (int k = 1; k <= 1515; k += 2) {
            auto it = std::find(v.values.begin(), v.values.end(), k);
            if (it != v.values.end()) v.values.erase(it);
        }
        if (oldSize != v.size() + 758)
            fail(QStringLiteral("SizeMismatchAfterRemoval:FAILED"), QStringLiteral("SizeMismatchAfterRemoval:FAILED"));
        outLine(QStringLiteral("Removal Test 1: Size match PASSED"));
        for (const auto value : v.values)
            if (static_cast<int>(value) % 2 != 0)
                fail(QStringLiteral("FoundOddValue:FAILED"), QStringLiteral("FoundOddValue:FAILED"));
        outLine(QStringLiteral("Removal Test 2: Only even left passed PASSED"));
        outLine(QStringLiteral("All tests passed for: ") + kind);
    } catch (const QovException& e) {
        outLine(QStringLiteral("Test Failed") + e.message());
    }
}

} // namespace

QString testGivenName() { return QStringLiteral("Arlen"); }

// The sequence of types and counts below is the file format: the file carries no field names the
// reader could go by, so a change here needs the same change in readBinaryStreamTestFile.
void writeBinaryStreamTestFile(const std::string& path, bool gzip) {
    try {
        FileOutputStream out(path, gzip);
        out.open("w");
        for (char c = 'a'; c <= 'j'; ++c) out.writeByte(c);
        out.writeByteArray(reinterpret_cast<const char*>(kBlock), 5);
        for (int i = 0; i < 10; ++i) out.writeShort(100 + i);
        for (int i = 0; i < 10; ++i) out.writeInt(1000 + i);
        for (int i = 0; i < 10; ++i) out.writeLong(12345678 + i);
        for (int i = 0; i < 10; ++i) out.writeFloat(99.99f + static_cast<float>(i));
        for (int i = 0; i < 10; ++i) out.writeDouble(999.9 + i);
        for (const QString& s : testStrings()) out.writeString(s);
        out.close();
    } catch (const QovException& e) {
        outLine(e.message());
    }
}

// A wrong value is noted and reading goes on, so one run can report several failing types. The
// verdict is printed where the end of the file is caught, from the `failed` flag gathered until
// then.
void readBinaryStreamTestFile(const std::string& path, bool gzip) {
    // Declared outside the try block so that the handlers can still close it.
    FileInputStream in(path, gzip);
    bool failed = false;
    try {
        in.open("r");
        for (char c = 'a'; c <= 'j'; ++c)
            if (in.readByte() != c) {
                failed = true;
                outText(QStringLiteral("READ TEST FAILED: readByte"));
            }
        char block[5] = {};
        const int64_t got = in.readByteArray(block, 5);
        // A short read fails all five rounds, whatever bytes did arrive.
        for (int i = 0; i < 5; ++i)
            if (got != 5 || static_cast<unsigned char>(block[i]) != kBlock[i]) {
                failed = true;
                outText(QStringLiteral("READ TEST FAILED: readByteArray"));
            }
        for (int i = 0; i < 10; ++i)
            if (in.readShort() != 100 + i) {
                failed = true;
                outText(QStringLiteral("READ TEST FAILED:readShort"));
            }
        for (int i = 0; i < 10; ++i)
            if (in.readInt() != 1000 + i) {
                failed = true;
                outText(QStringLiteral("READ TEST FAILED:readInt"));
            }
        for (int i = 0; i < 10; ++i)
            if (in.readLong() != 12345678 + i) {
                failed = true;
                outLine(QStringLiteral("READ TEST FAILED:readLong"));
            }
        // Exact comparison is meant: both sides compute the same expression, so a float that keeps
        // its bits through the file compares equal. No tolerance is needed.
        for (int i = 0; i < 10; ++i)
            if (in.readFloat() != 99.99f + static_cast<float>(i)) {
                failed = true;
                outLine(QStringLiteral("READ TEST FAILED:readFloat"));
            }
        for (int i = 0; i < 10; ++i)
            if (in.readDouble() != 999.9 + i) {
                failed = true;
                outLine(QStringLiteral("READ TEST FAILED:readDouble"));
            }
        for (const QString& s : testStrings())
            if (in.readString() != s) {
                failed = true;
                outLine(QStringLiteral("READ TEST FAILED:readString"));
            }
        // One string too many: the end of the file must stop it.
        in.readString();
        in.close();
    } catch (const EOFException& e) {
        outLine(e.message());
        outLine(failed ? QStringLiteral("Test failed") : QStringLiteral("Test passed"));
        in.close();
    } catch (...) {
        // Anything other than the end of the file, such as a failed open, counts as a failure. The
        // close is wrapped because it may throw on a stream in that state, and nothing may leave
        // this handler.
        outLine(QStringLiteral("Test failed"));
        try {
            in.close();
        } catch (...) {
        }
    }
}

// Exercises the line writers for characters, floats, doubles and both string types. The file is
// written only; no values are compared here.
void writeTextLinesTestFile(const std::string& path, bool gzip) {
    try {
        FileOutputStream out(path, gzip);
        out.open("w");
        for (char c = 'a'; c <= 'e'; ++c) writeCharLine(out, c);
        for (int i = 0; i < 10; ++i) writeFloatLine(out, 99.99f + static_cast<float>(i));
        for (int i = 0; i < 10; ++i) writeDoubleLine(out, 999.9 + i);
        writeLine(out, testGivenName());
        writeStdStringLine(out, "Kestrow");
        writeLine(out, commentText());
        out.close();
    } catch (const QovException& e) {
        outLine(e.message());
    } catch (...) {
    }
}

// A write error is dropped here on purpose of the pairing: the caller reads the file back, and the
// missing lines show up in its comparison.
void writeLinesToFile(const std::string& path, bool gzip, const QStringList& lines) {
    try {
        FileOutputStream out(path, gzip);
        out.open("w");
        for (const QString& line : lines) writeLine(out, line);
        out.close();
    } catch (const QovException&) {
    }
}

// Replaces the content of `lines`. When an exception cuts the reading short, the lines read up to
// then stay in the list. `gzip` matters only when reading from the file; the memory path takes the
// text as readTextFile returns it.
void readLineByLine(const std::string& path, bool gzip, QStringList& lines, bool fromMemory) {
    lines.clear();
    try {
        if (fromMemory) {
            bool ok = false;
            const QString text = readTextFile(pathText(path), &ok);
            if (!ok) errText(QStringLiteral("File could not be read:") + pathText(path) + QLatin1Char('\n'));
            ByteArrayInputStream in(text.toUtf8());
            for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) lines << line;
        } else {
            FileInputStream in(path, gzip);
            in.open("r");
            // The loop ends on a null string, not on an empty one, so a blank line that comes back
            // as an empty but non-null string is kept.
            for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) lines << line;
        }
    } catch (const QovException& e) {
        outLine(e.message());
    }
}

bool sameStringLists(const QStringList& a, const QStringList& b) { return a == b; }

void testStreams() {
    // Removes the folder and its files when the routine returns, on each path.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        outLine(QStringLiteral("testStreams: no temporary folder"));
        return;
    }
    auto file = [&dir](const char* name) { return dir.filePath(QLatin1String(name)).toStdString(); };
    writeBinaryStreamTestFile(file("test.bar"), false);
    writeBinaryStreamTestFile(file("test.bar.gz"), true);
    readBinaryStreamTestFile(file("test.bar"), false);
    readBinaryStreamTestFile(file("test.bar.gz"), true);
    writeTextLinesTestFile(file("prtest.txt"), false);
    writeTextLinesTestFile(file("prtest.txt.gz"), true);

    const QStringList words = wordList();
    writeLinesToFile(file("libl.txt"), false, words);
    writeLinesToFile(file("libl.txt.gz"), true, words);
    QStringList read;
    readLineByLine(file("libl.txt"), false, read, false);
    errVerdict(sameStringLists(read, words), "readLineByLine:uncompressed:fromfile");
    QStringList fromMemory;
    readLineByLine(file("libl.txt"), false, fromMemory, true);
    errVerdict(sameStringLists(fromMemory, words), "readLineByLine:uncompressed:frommemory");
    QStringList compressed;
    readLineByLine(file("libl.txt.gz"), true, compressed, false);
    errVerdict(sameStringLists(compressed, words), "readLineByLine:compressed:fromfile");

    // "brown" has no line end after it, yet must come back as a third line before the null string
    // that ends the loop.
    ByteArrayInputStream last(QStringLiteral("The\nquick\nbrown").toUtf8());
    QStringList lines;
    for (QString line = last.readLine(); !line.isNull(); line = last.readLine()) lines << line;
    errVerdict(sameStringLists(lines, {QStringLiteral("The"), QStringLiteral("quick"), QStringLiteral("brown")}),
               "testLastLineDoesntHaveNewLine");
}

void testSortedVectors() {
    sortedVectorChecks<IntVector>(QStringLiteral("IntVector"));
    sortedVectorChecks<DoubleVector>(QStringLiteral("DoubleVector"));
}

QString developerTestFolder() { return qEnvironmentVariable("QOV_DIAG_TEST_DIR"); }

// Gives a missing, a bad and a good file to the XML echo in turn. There is no verdict line; the
// developer judges the output. With no folder given and the variable unset, the names resolve
// against the current directory.
void testXmlFiles(const QString& folder) {
    const QDir dir(folder.isEmpty() ? developerTestFolder() : folder);
    displayXmlFile(QStringLiteral("does_not_exist"));
    displayXmlFile(dir.filePath(QStringLiteral("bad.xml")));
    displayXmlFile(dir.filePath(QStringLiteral("good.xml")));
}

void testGpxGzFile(const QString& folder) {
    const QDir dir(folder.isEmpty() ? developerTestFolder() : folder);
    // Declared before the store, so the store is destroyed first and its folder is removed only
    // afterwards.
    QTemporaryDir storeDir;
    if (!storeDir.isValid()) return;
    try {
        FileTrackStore store(storeDir.filePath(QStringLiteral("importdb")));
        GpxParser parser(dir.filePath(QStringLiteral("t/boreal.gpx.gz")), &store);
        parser.parse();
    } catch (const QovException& e) {
        outLine(QStringLiteral("testGpxGzFile:") + e.message());
    }
}

// Puts n positions on a diagonal, each with equal longitude and latitude, and queries the tree at
// and away from them. The step is 88 / n: for n = 10 the values run 0, 8.8, ... 79.2, so latitudes
// stay below 90.
bool testRtreeWrapper(int n) {
    DoubleVector lons(10), lats(10);
    double value = 0.0;
    for (int i = 0; i < n; ++i) {
        lons.append(value);
        lats.append(value);
        value += 88.0 / n;
    }
    const std::unique_ptr<RouteEdgeRtree> tree = RouteEdgeRtree::create(lons, lats);
    if (!tree) {
        errText(QStringLiteral("Rtree Lookup FAILED:\n"));
        return false;
    }
    // One list serves all lookups. The second loop starts with the results of the first still in
    // it, so it also checks that a lookup without a match leaves the list empty.
    NearestEdgeList nearest(6);
    for (int j = 0; j < n; ++j) {
        tree->findNearestEdges(lons[j], lats[j], nearest);
        if (nearest.count() == 0) {
            errText(QStringLiteral("Rtree Lookup FAILED:\n"));
            return false;
        }
        // The query point is itself a route position, so the nearest edge must lie at exactly zero
        // distance.
        if (nearest.distance(0) != 0.0) {
            errText(QStringLiteral("Closest distance FAILED:\n"));
            return false;
        }
        if (nearest.snapLatitude(0) != lons[j] && nearest.snapLatitude(0) != lats[j]) {
            errText(QStringLiteral("Closest snap point  FAILED\n"));
            return false;
        }
    }
    for (int j = 0; j < n; ++j) {
        // Mirrors each position to the far side of the origin: 0 becomes -1 and 79.2 becomes
        // -80.2. The whole route lies at or above zero, so no edge may be found.
        tree->findNearestEdges(-1 - lons[j], -1 - lats[j], nearest);
        if (nearest.count() > 0) {
            errText(QStringLiteral("Rtree Lookup returned something when it shouldn't have:\n"));
            return false;
        }
    }
    return true;
}

// On a failure the reason printed by testRtreeWrapper comes first, then the FAILED line with the
// size; the remaining sizes still run.
void testRtreeWrapperSizes() {
    for (int n : {10, 100, 1000})
        errText((testRtreeWrapper(n) ? QStringLiteral("testRtreeWrapper PASSED for ")
                                     : QStringLiteral("testRtreeWrapper FAILED for ")) +
                QString::number(n) + QLatin1Char('\n'));
}

} // namespace qov::diag
