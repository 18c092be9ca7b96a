#pragma once

// Imports GPX and KML/KMZ files into the file store as one TrackImportBatch:
// a few files are read and written at once on threads of their own, and
// their entries are listed in the order of the files, as imports of the
// files one after the other would list them.

#include "app/tracks/file_track_store.hpp"
#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace qov {

class TrackImportReader;

// The reader a file goes to.
enum class ImportFormat { Gpx, Kml, Kmz, Unsupported };

// By the extension of the file's name, letter case ignored (track.GPX,
// passage.KMZ, log.gpx.gz). A name without an extension by what the file
// holds: a zip archive is a KMZ, an XML document (plain or gzip) whose
// element is <gpx> or <kml>, with or without a prefix, is that. Any other
// name, or content, is Unsupported. QovException "Error opening file "
// and the path when a file without an extension cannot be read.
QOV_EXPORT ImportFormat importFormatOf(const QString& path);

class QOV_EXPORT BatchImport {
public:
    struct Outcome {
        bool ok = false;
        ImportCounts counts;
        // Why the file failed: the reader's message, or the unsupported format.
        QString error;
    };

    BatchImport(FileTrackStore& store, QStringList files);
    BatchImport(const BatchImport&) = delete;
    BatchImport& operator=(const BatchImport&) = delete;

    // Imports every file; `done(fileNumber, files)` on the calling thread as
    // each file's entries join the batch, in file order, from 1. After
    // stop(), the file in hand keeps what it stored and the files after it
    // are left out (ok false, no error). Throws QovException when the index
    // could not be written.
    std::vector<Outcome> run(const std::function<void(int, int)>& done = {});
    // Any thread: the readers stop at their next callback, no file starts.
    void stop();

    // One file into a store, by its importFormatOf; a folder is refused.
    Outcome importOne(TrackStore& into, const QString& path);

private:
    // Known to stop() while it reads.
    void track(const std::shared_ptr<TrackImportReader>& reader, bool add);
    Outcome read(const std::shared_ptr<TrackImportReader>& reader);

    FileTrackStore& store;
    QStringList files;
    std::atomic<bool> stopped{false};
    std::mutex parsersMutex;
    std::set<std::shared_ptr<TrackImportReader>> readers;
};

} // namespace qov
