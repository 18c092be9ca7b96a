#pragma once

// The long names of the S-57 object classes ("DEPARE" -> "Depth area"), read
// once per process from the assets' "styles/s57types.txt".
//
// The file (plain or gzip) starts with a header line whose number n of
// comma-separated fields gives the length of a record; then come records of
// n lines each: the acronym, the long name and n - 2 ignored lines. A record
// cut short by the end of the file is dropped; the last record of an acronym
// wins. Lines are taken as they stand (Latin-1, a CR before the LF dropped).

#include <QHash>
#include <QString>

namespace qov::objquery {

// Parses the file's text.
QHash<QString, QString> parseObjectClassNames(const QByteArray& text);

// Makes sure the process-wide table exists: the first call reads the file
// (an unreadable file leaves the table empty and is not tried again; a line
// on standard error says so). GUI thread only.
void loadObjectClassNames(const QString& path);

// The long name of an acronym, empty when the table has none (or is not loaded).
QString objectClassLongName(const QString& acronym);

// The assets-relative path of the file.
inline const char* objectClassNamesFile() { return "styles/s57types.txt"; }

// Forgets the table (tests).
void resetObjectClassNames();

} // namespace qov::objquery
