#pragma once

// The process-wide index of downloaded charts ("mymaps.txt" in the storage
// root): chart key -> (dataset name, value), kept in key order, and the
// folders chart downloads work in ("maps/", its "tmp" sub-folder, and
// "map.zip" in the top directory for files).
//
// The file is XML written with a proper XML writer through an atomic save,
// so any key, value or name reads back unchanged, less the characters XML
// cannot hold (which an index another program wrote may give):
//   <table><entry key="US_7_24_49" value=""><![CDATA[7_24_49]]></entry></table>
//
// Threads: every operation takes the index's one mutex.

#include "engine/base/export.hpp"

#include <QString>

#include <cstdint>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qov {

struct MapIndexEntry {
    QString key;
    QString name;
    QString value;
};

class QOV_EXPORT MapIndex {
public:
    using StoreList = std::vector<std::pair<std::string, std::string>>; // (store path, store name)

    // Created and loaded on first use; never destroyed.
    static MapIndex* instance();

    // Adds the key with the name and an empty value unless present; saves
    // in every case. Throws QovException when the file cannot be written
    // (the entry stays in memory).
    void addMap(const QString& chartKey, const QString& name);
    bool contains(const QString& chartKey) const;
    std::vector<MapIndexEntry> entries() const;
    int count() const;
    // The vector and raster tile stores, then empties and saves the index.
    std::shared_ptr<StoreList> clearAll();
    // Loads the file again (for a changed storage root, as in tests).
    void reload();
    // A file that cannot be read (not XML, cut short, larger than
    // kIndexFileMaxBytes) lists nothing, is renamed "mymaps.txt.damaged-<UTC
    // time>" and takeLoadProblem says so, once (empty otherwise).
    QString takeLoadProblem();
    static constexpr int64_t kIndexFileMaxBytes = int64_t(16) << 20;

    static QString indexFilePath();
    static QString storageRootPath();
    // Created with missing parents; empty when that fails.
    static QString mapsFolderPath();
    // Recreate: emptied and made afresh; otherwise empty when missing.
    static QString tmpFolderPath(bool recreate);
    static void deleteTmpFolder();
    // The journal of a chart install's file moves ("maps/install-journal.json",
    // moveFiles); one left by a crash is ended by finishInterruptedMove.
    static QString installJournalPath();
    static QString topDir();
    static QString mapZipPath();

private:
    MapIndex();
    void loadLocked();
    void saveLocked() const;

    mutable std::mutex mutex;
    std::map<QString, std::pair<QString, QString>> items; // key -> (name, value)
    QString loadProblem;
};

} // namespace qov
