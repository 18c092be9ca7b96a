#pragma once

// Station entries (immutable, shared) and the catalogue files: station tables
// and key/value lists in the line-record format (a header line whose comma
// count gives the record's line count N, then records of N lines each).

#include "app/core/streams.hpp"
#include "engine/base/export.hpp"

#include <QPair>
#include <QString>

#include <memory>
#include <vector>

namespace qov {

class QOV_EXPORT StationEntry {
public:
    virtual ~StationEntry();
    virtual QString stationId() const = 0;
    virtual QString stationName() const = 0;
    virtual double longitude() const = 0;
    virtual double latitude() const = 0;
    virtual int catalogType() const = 0;
};

using StationEntrySharedPtr = std::shared_ptr<const StationEntry>;
using StationEntryList = std::shared_ptr<std::vector<StationEntrySharedPtr>>;
using KeyValueList = std::shared_ptr<std::vector<QPair<QString, QString>>>;

class QOV_EXPORT StationEntryCommon : public StationEntry {
public:
    StationEntryCommon(QString stationId, QString stationName, double longitude, double latitude);
    QString stationId() const override { return id; }
    QString stationName() const override { return name; }
    double longitude() const override { return lon; }
    double latitude() const override { return lat; }
    // id, name, longitude, latitude (fixed, 12 decimals), then fieldCount - 4 empty lines.
    void writeTo(OutputStream& stream, int fieldCount) const;

private:
    const QString id;
    const QString name;
    const double lon;
    const double lat;
};

class QOV_EXPORT StationEntryHighLowTide final : public StationEntryCommon {
public:
    using StationEntryCommon::StationEntryCommon;
    int catalogType() const override { return 0; }
};

class QOV_EXPORT StationEntryTidalCurrent final : public StationEntryCommon {
public:
    using StationEntryCommon::StationEntryCommon;
    int catalogType() const override { return 1; }
};

class QOV_EXPORT StationEntryActiveCurrent final : public StationEntryCommon {
public:
    using StationEntryCommon::StationEntryCommon;
    int catalogType() const override { return 2; }
};

// Empty for a catalogue type outside 0 to 2.
QOV_EXPORT StationEntrySharedPtr makeStationEntry(const QString& stationId, const QString& stationName,
                                                  double longitude, double latitude, int catalogType);

// One line of the stream without its line end (a "\r" before it dropped);
// null at the end of the data.
QOV_EXPORT QString readRecordLine(LineReader& reader);

// Reads one record of fieldCount lines. Throws EOFException "EOF stream
// reached." when the data ends before the record's first line; an empty
// pointer for a record whose position does not parse (or is cut short). The
// reading stops where the data ends, however large fieldCount is.
QOV_EXPORT StationEntrySharedPtr readStationRecord(LineReader& reader, int fieldCount, int catalogType);

QOV_EXPORT StationEntryList loadStationTable(const QString& filePath, int catalogType, bool gzip, bool* err,
                                             QString* errorText);
QOV_EXPORT KeyValueList loadKeyValueList(const QString& filePath, bool gzip, bool* err, QString* errorText);

} // namespace qov
