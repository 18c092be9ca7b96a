#pragma once

// Favourite stations: the collection, its file "favstns.txt.gz" (a gzip text
// of lines: "0", then per station a tag "TS", "TC" or "AC", the count "5" and
// the five record lines) and the worker that loads, adds and deletes.
//
// Every read-modify-write of the file runs under one process-wide lock, and
// the file is replaced as a whole (QSaveFile), so two operations cannot lose
// each other's change and a failed write keeps the previous file. A file
// damaged part-way (cut short, a record that does not parse) still loads the
// stations before the damage; the rest is only left out of the file when the
// user changes the list (an add or a delete that changes it). A count line
// that is not a number fails the load, and no operation rewrites that file.

#include "app/stations/station_entry.hpp"
#include "engine/base/export.hpp"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace qov {

class QOV_EXPORT FavoriteStationCollection {
public:
    virtual ~FavoriteStationCollection();
    // False (and "Station already added." on standard error) for an id already present.
    virtual bool addStation(const StationEntrySharedPtr& entry) = 0;
    // Removes the first station with the entry's id; false when none matches.
    virtual bool removeStation(const StationEntrySharedPtr& entry) = 0;
    virtual bool hasStations() const = 0;
    // The collection's own list.
    virtual StationEntryList stations() const = 0;
    virtual void writeTo(OutputStream& stream) const = 0;
    // Stops at the end of the data, keeping what was read; throws QovException
    // for a count line that is not a number.
    virtual void readFrom(ByteInputStream& stream) = 0;
};

using FavoriteStationCollectionSharedPtr = std::shared_ptr<FavoriteStationCollection>;

QOV_EXPORT FavoriteStationCollectionSharedPtr makeFavoriteStationCollection();

// Held by every operation on the favourites file for its whole read-modify-write.
QOV_EXPORT std::mutex& favoritesFileLock();

// 0 load, 1 add, 2 delete.
enum FavoriteOperation { kFavoriteLoad = 0, kFavoriteAdd = 1, kFavoriteDelete = 2 };

// What an add of a station that is already a favourite says instead of a
// success: "<name> is already one of your favorites." (the id when the
// station has no name).
QOV_EXPORT QString alreadyFavoriteText(const StationEntry& entry);

// The job of one operation. Its result carries err false and an empty
// message on success, except for an add that changed nothing because the
// station is already there: then the message says so (alreadyFavoriteText)
// and the collection is the unchanged one.

class QOV_EXPORT WeatherDbOper : public QObject {
    Q_OBJECT
public:
    explicit WeatherDbOper(int oper);
    void setStationEntry(const StationEntrySharedPtr& entry) { stationEntry = entry; }

signals:
    void weatherDbOperResult(int oper, bool err, QString mesg, qov::FavoriteStationCollectionSharedPtr collection);
    void finished();

public slots:
    void doWork();
    void cancel() { cancelled.store(true); }

private:
    FavoriteStationCollectionSharedPtr run();
    void report(bool err, const QString& message, const FavoriteStationCollectionSharedPtr& collection);

    int oper;
    StationEntrySharedPtr stationEntry;
    // Set by run for a success that changed nothing; reported with it.
    QString note;
    std::atomic<bool> cancelled{false};
};

} // namespace qov

Q_DECLARE_METATYPE(qov::FavoriteStationCollectionSharedPtr)
