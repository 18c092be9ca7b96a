#pragma once

// Developer self-tests of the file layer and small containers: typed binary
// streams and line files (plain and gzip), the sorted integer and double
// vectors, the XML echo, a GPX file, and the R-tree over route edges.
// Results are lines on the diagnostic streams (diag_output.hpp); the XML
// echo and the GPX reader write on the process's standard error themselves.

#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

#include <string>

namespace qov::diag {

// The five-letter given name of the word list and the string tests.
QOV_EXPORT QString testGivenName();

QOV_EXPORT void writeBinaryStreamTestFile(const std::string& path, bool gzip);
// Reads the values back; ends with "End of file" then "Test passed" (or
// "Test failed") on standard output.
QOV_EXPORT void readBinaryStreamTestFile(const std::string& path, bool gzip);
QOV_EXPORT void writeTextLinesTestFile(const std::string& path, bool gzip);
QOV_EXPORT void writeLinesToFile(const std::string& path, bool gzip, const QStringList& lines);
QOV_EXPORT void readLineByLine(const std::string& path, bool gzip, QStringList& lines, bool fromMemory);
QOV_EXPORT bool sameStringLists(const QStringList& a, const QStringList& b);
// All of the above on files of a new temporary folder.
QOV_EXPORT void testStreams();

QOV_EXPORT void testSortedVectors();
// The developer test folder holds "bad.xml", "good.xml" and
// "t/boreal.gpx.gz"; empty: the folder named by QOV_DIAG_TEST_DIR.
QOV_EXPORT QString developerTestFolder();
QOV_EXPORT void testXmlFiles(const QString& folder = QString());
// Parses the GPX file into a store of a temporary folder.
QOV_EXPORT void testGpxGzFile(const QString& folder = QString());

QOV_EXPORT bool testRtreeWrapper(int n);
// "testRtreeWrapper PASSED for %d" (or FAILED) on standard error for 10, 100
// and 1000 positions.
QOV_EXPORT void testRtreeWrapperSizes();

} // namespace qov::diag
