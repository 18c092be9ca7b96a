#pragma once

// The first start on a machine: the demo chart shipped in the assets
// ("charts/dodiradod.db" with its index entry "charts/mymaps.txt") is
// copied into a storage root that has no chart yet, so that a machine
// without network shows a chart. The same happens at the first start after
// the user deleted every chart: shipped data is never lost for good. The
// store is copied into the top folder for files, where the chart source
// reads its tiles; it is never handed to the engine as a cache file.

#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <atomic>
#include <utility>
#include <vector>

namespace qov {

// Every start (once per storage root in a process): what a chart install or
// an import that a crash cut short left behind goes (the chart work folder
// "maps/tmp", entry folders that the track store's indexes do not list),
// before anything else looks at them.
QOV_EXPORT void clearInterruptedWork();
// The part of it for the archive downloads (tide database, magnetic model,
// station catalogues): an install a crash cut short is completed or undone
// from its journal (moveFiles), and the staging folders ".unpack-*" it
// unpacked into go.
QOV_EXPORT void finishInterruptedDownloadInstalls();

// A chart store (the vector or the raster one) as the start checks it.
struct ChartStoreCheck {
    QString path;
    QString table;
    QString damage; // why SQLite cannot read it whole; empty when it can
};
// The chart stores that exist, not yet checked.
QOV_EXPORT std::vector<ChartStoreCheck> installedChartStores();
// Why the store is damaged: it is no SQLite database, or "PRAGMA
// quick_check" finds damaged pages; empty when it is whole, missing or has
// no tile table yet (no tiles, as the first start sees it). The
// check reads every page (a store of hundreds of MB takes seconds): run it on
// a worker. `cancelled` (polled while it runs) stops it with an empty answer.
QOV_EXPORT QString chartStoreDamage(const QString& path, const QString& table,
                                    const std::atomic<bool>* cancelled = nullptr);

// The check of the installed chart stores at start, in the house worker
// pattern: `checked` carries the stores with their answers.
class QOV_EXPORT ChartStoreCheckWorker : public QObject {
    Q_OBJECT
public:
    explicit ChartStoreCheckWorker(std::vector<ChartStoreCheck> stores) : stores(std::move(stores)) {}
    void cancel() { cancelled.store(true); }

signals:
    void checked(std::vector<qov::ChartStoreCheck> stores);
    void finished();

public slots:
    void doWork();

private:
    std::vector<ChartStoreCheck> stores;
    std::atomic<bool> cancelled{false};
};

struct FirstStartResult {
    bool copied = false;  // the demo chart is now in the storage root
    QString error;        // why the copy failed; empty otherwise
    bool writeFailed = false; // the error is a write into the storage root that failed (a full disk)
    QString notice;       // what was found and kept aside on the way, in words; empty when nothing
};

// Copies the demo chart when the storage root holds no chart: the chart
// index is missing or lists none, and the vector chart store is missing or
// holds no tiles. A store with tiles that the index does not list (a
// download whose index could not be written) or one that cannot be read is
// never replaced. Each file goes through a temporary file and a rename, so
// a broken copy leaves nothing behind.
QOV_EXPORT FirstStartResult installDemoChartOnFirstStart(const QString& assetsFolder);

// Puts the magnetic model shipped in the assets ("geomag/WMM.COF") into the
// storage root's geomag folder when that folder has no coefficient file, or
// one that cannot be read, or one of an older epoch: a model downloaded
// later, of the same or a newer epoch, is never replaced. `copied` tells
// whether the shipped file was installed. A coefficient file larger than
// any model (past the reader's 1 MiB) is not replaced unseen: it is kept
// aside and `notice` says so.
QOV_EXPORT FirstStartResult installShippedMagneticModel(const QString& assetsFolder);

// Installs the tide and current station database shipped in the assets
// ("tides/qovweather3.zip": "qovweather/qovweather3.db" and the station
// layer's tiles "qovweather/maps/...") when the storage root has no tide
// database, the way the demo chart is installed: a downloaded database is
// never replaced. The archive is unpacked into a staging folder of the top
// folder for files and the database checked before it is moved into place;
// the tiles are moved only where no station tiles are yet. Tides are then
// switched on. `copied` tells whether the database was installed.
QOV_EXPORT FirstStartResult installTideDatabaseOnFirstStart(const QString& assetsFolder);

// The same in two steps, so that the unpacking (thousands of station
// tiles) runs on a worker thread while the window shows the chart:
// the plan is made from the settings on the GUI thread; the install reads
// nothing but the plan and runs on any thread; switching tides on is left
// to the GUI thread.
struct ShippedTideDatabase {
    QString archive;   // the assets' tides/qovweather3.zip
    QString topFolder; // the top folder for files, where it is staged
    QString target;    // the settings' tide database path
};
// False when nothing is to be installed: a tide database is there already
// (error empty), or the root or the archive is missing (error says which).
QOV_EXPORT bool planShippedTideDatabase(const QString& assetsFolder, ShippedTideDatabase& plan, QString& error);
// Puts a mark in the top folder for files before the database's move; the
// mark stays until endShippedTideInstall.
QOV_EXPORT FirstStartResult installShippedTideDatabase(const ShippedTideDatabase& plan);
// GUI thread, after an install that copied the database: tides on, saved,
// and then the mark removed (kept when the settings cannot be saved).
QOV_EXPORT void endShippedTideInstall();
// At the start, before the plan: an install whose mark is left ends here.
// Beside its database (the program ended after the move) tides go on; with
// no database (ended before it) the mark goes and the plan installs again.
// Without a mark nothing changes, so tides a user switched off stay off.
QOV_EXPORT void resumeShippedTideInstall();

// The worker of the background install, in the house pattern: moved to a
// thread of its own whose start runs doWork; `installed` carries the
// result, then `finished` ends the thread.
class QOV_EXPORT ShippedTideInstallWorker : public QObject {
    Q_OBJECT
public:
    explicit ShippedTideInstallWorker(ShippedTideDatabase plan) : plan(std::move(plan)) {}

signals:
    void installed(bool copied, QString error);
    void finished();

public slots:
    void doWork();

private:
    const ShippedTideDatabase plan;
};

// Centre (latitude, longitude) and zoom of the demo chart from its source
// description in the assets; false when it cannot be read.
QOV_EXPORT bool demoChartView(const QString& assetsFolder, double& latitude, double& longitude, double& zoom);

} // namespace qov

Q_DECLARE_METATYPE(std::vector<qov::ChartStoreCheck>)
