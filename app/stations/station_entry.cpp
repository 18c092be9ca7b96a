/*
 * Reads catalogue files made of line records and builds typed station entries or key/value pairs
 * from them. The header line fixes how many lines a record has, and both loaders then read records
 * until the data runs out. That end travels as an EOFException or a null line and is a normal
 * finish; other exceptions turn into the error flag, a text and an empty pointer. The reader must
 * stay on a record boundary, so a record is consumed whole even when it is then dropped.
 */
#include "app/stations/station_entry.hpp"

#include "app/core/text_lines.hpp"
#include "app/core/file_utils.hpp"

#include <QStringList>

namespace qov {

StationEntry::~StationEntry() = default;

StationEntryCommon::StationEntryCommon(QString stationId, QString stationName, double longitude, double latitude)
    : id(std::move(stationId)), name(std::move(stationName)), lon(longitude), lat(latitude) {}

// Uses the order in which readStationRecord reads. The empty lines fill the record up to the
// header's count: a fieldCount of 7 adds three. A count below 4 still writes four lines.
void StationEntryCommon::writeTo(OutputStream& stream, int fieldCount) const {
    writeLine(stream, id);
    writeLine(stream, name);
    writeDoubleLine(stream, lon);
    writeDoubleLine(stream, lat);
    for (int i = 4; i < fieldCount; ++i) writeLine(stream, QString());
}

StationEntrySharedPtr makeStationEntry(const QString& stationId, const QString& stationName, double longitude,
                                       double latitude, int catalogType) {
    switch (catalogType) {
    case 0: return std::make_shared<StationEntryHighLowTide>(stationId, stationName, longitude, latitude);
    case 1: return std::make_shared<StationEntryTidalCurrent>(stationId, stationName, longitude, latitude);
    case 2: return std::make_shared<StationEntryActiveCurrent>(stationId, stationName, longitude, latitude);
    default: return nullptr;
    }
}

QString readRecordLine(LineReader& reader) {
    QString line = reader.readLine();
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return line;
}

StationEntrySharedPtr readStationRecord(LineReader& reader, int fieldCount, int catalogType) {
    QString id, name, lonText = QStringLiteral(""), latText = QStringLiteral("");
    for (int i = 0; i < fieldCount; ++i) {
        const QString line = readRecordLine(reader);
        // Null means the end of the data; an empty line is not null and counts as a field.
        if (line.isNull()) {
            if (i == 0) throw EOFException(QStringLiteral("EOF stream reached."));
            // The data ended inside the record: whatever its count line says,
            // no more lines come.
            break;
        }
        if (i == 0) {
            id = line;
        } else if (i == 1) {
            name = line;
        } else if (i == 2) {
            lonText = line;
        } else if (i == 3) {
            latText = line;
        }
    }
    double lon = 0.0, lat = 0.0;
    try {
        lon = stringToDouble(lonText);
        lat = stringToDouble(latText);
    } catch (const QovException&) {
        // The record's lines are already consumed, so the caller can skip this entry and go on
        // with the next record.
        return nullptr;
    }
    return makeStationEntry(id, name, lon, lat, catalogType);
}

namespace {

// The count is the number of commas plus one: "id,name,lon,lat" gives 4, and an empty header line
// gives 1. It is never 0, which the loaders' endless loops depend on, as a record of no lines
// would not reach the end of the data.
int headerFieldCount(LineReader& reader) {
    const QString header = readRecordLine(reader);
    if (header.isNull()) throw EOFException(QStringLiteral("EOF stream reached."));
    return header.split(QLatin1Char(',')).size();
}

} // namespace

StationEntryList loadStationTable(const QString& filePath, int catalogType, bool gzip, bool* err, QString* errorText) {
    *err = false;
    *errorText = QStringLiteral("");
    auto list = std::make_shared<std::vector<StationEntrySharedPtr>>();
    try {
        FileInputStream in(filePath, gzip);
        in.open("r");
        LineReader reader(&in);
        int fields = 0;
        try {
            fields = headerFieldCount(reader);
        } catch (const EOFException&) {
            // A file without a header line is an empty table, not an error.
            return list;
        }
        try {
            // Ends by the EOFException that readStationRecord throws at a record's first line. A
            // last record cut after its latitude is still kept.
            for (;;) {
                StationEntrySharedPtr entry = readStationRecord(reader, fields, catalogType);
                if (entry) list->push_back(std::move(entry));
            }
        } catch (const EOFException&) {
            return list;
        }
    } catch (...) {
        *err = true;
        *errorText = QStringLiteral("An error occurred parsing station table");
        return nullptr;
    }
}

KeyValueList loadKeyValueList(const QString& filePath, bool gzip, bool* err, QString* errorText) {
    *err = false;
    *errorText = QStringLiteral("");
    auto list = std::make_shared<std::vector<QPair<QString, QString>>>();
    try {
        FileInputStream in(filePath, gzip);
        in.open("r");
        LineReader reader(&in);
        try {
            const int fields = headerFieldCount(reader);
            for (;;) {
                QString key = QStringLiteral(""), value = QStringLiteral("");
                bool cut = false;
                for (int i = 0; i < fields; ++i) {
                    const QString line = readRecordLine(reader);
                    if (line.isNull()) {
                        cut = true;
                        break;
                    }
                    // Further fields are read and ignored, which keeps the next key in step.
                    if (i == 0) key = line;
                    if (i == 1) value = line;
                }
                // A pair whose record is cut short is dropped, even if key and value were already
                // read.
                if (cut) break;
                list->push_back({key, value});
            }
        } catch (const EOFException&) {
        }
        return list;
    } catch (...) {
        *err = true;
        *errorText = QStringLiteral("An error occurred parsing keyval file");
        return nullptr;
    }
}

} // namespace qov
