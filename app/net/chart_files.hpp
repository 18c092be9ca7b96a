#pragma once

// What a chart archive may install into the top directory for files, and
// the record of what each chart installed there.
//
// An archive installs only chart files: new files, or files that the same
// chart installed before. It never replaces a store or database the program
// owns (the chart tile stores, the weather and lake temperature stores, the
// tide database and its station tiles, the download's own "map.zip") nor a
// file that another chart installed or that no chart installed (a store's
// journal files count as the store), nor a cache of the map engine. It
// brings only SQLite tile stores, each of which must pass the tile-store
// check (it opens, its integrity holds, it has a tile table whose tiles
// decode); any other file is refused by name.
//
// The record is "chartfiles.json" in the maps folder: chart key -> the
// relative paths it installed, written atomically. It outlives the index
// (deleting every chart empties the index, the files stay on disk).

#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

namespace qov {

// The program's own file or folder that `relative` (a path below the top
// directory) is or lies in, in words ("the vector chart store"), or an
// empty text for a name a chart may use.
QOV_EXPORT QString programFileRole(const QString& relative);

// The store a SQLite side file ("-journal", "-wal", "-shm") belongs to, as
// a relative path; any other name unchanged.
QOV_EXPORT QString storeOfSideFile(const QString& relative);

// Why the unpacked file at `stagedPath` (named `relative` in its archive) is
// not a kind of file a chart is made of, naming it; empty when it is. A
// chart brings SQLite tile stores (".db", ".mbtiles") that pass the
// tile-store check; a store's journal, any other name and any store that
// does not pass are refused.
QOV_EXPORT QString chartFileKindProblem(const QString& relative, const QString& stagedPath);

// The files (relative paths) the chart installed, as recorded.
QOV_EXPORT QStringList recordedChartFiles(const QString& chartKey);
// The chart that installed `relative`, or an empty text.
QOV_EXPORT QString chartOfFile(const QString& relative);

// Adds `files` to what the chart installed. Throws QovException when the
// record cannot be written (nothing is changed then).
QOV_EXPORT void recordChartFiles(const QString& chartKey, const QStringList& files);

// Why the unpacked `files` (relative paths below `stagingFolder`) may not be
// installed into `topDir` for the chart, naming the first file refused and
// the reason; empty when all of them may. Every file's name, place and owner
// is judged before any store is opened: the first refused by name, else the
// first store that is not sound. A chart `installedBefore` (in the
// index) may also replace a file that no chart's record lists: charts
// installed before the record was kept have none.
QOV_EXPORT QString chartFilesProblem(const QString& chartKey, const QString& stagingFolder, const QStringList& files,
                                     const QString& topDir, bool installedBefore);

} // namespace qov
