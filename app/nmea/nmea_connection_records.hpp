#pragma once

// The stored description of one NMEA connection (serial or network) and its
// XML element inside the options file:
//
//   <ar_sv type="1" ><in_nm  port="2000" ><hn><![CDATA[host]]></hn></in_nm></ar_sv>
//   <ar_sv type="0" ><sp_nm  baud="4800" ><pn><![CDATA[COM3]]></pn></sp_nm></ar_sv>
//
// `baud` (default 9600) and `mode` (default 1) are written only when they
// differ from their defaults. Reading never throws: an attribute that does
// not parse falls back to its default (baud, mode) or makes that record
// absent (port, type), and the other connections of the file are kept.
// Ports outside 1-65535 and types other than 0-3 are refused, never
// truncated. A name containing "]]>" is written as two CDATA sections and
// reads back unchanged.
//
// The options file as a whole belongs to the settings; until those land,
// saveNmeaConnections / loadNmeaConnections keep the three role elements
// (`gps`, `ais`, `apil`) in a file of their own, written atomically.

#include "app/nmea/nmea_settings.hpp"
#include "engine/base/export.hpp"

#include <QDomElement>
#include <QString>

#include <memory>
#include <string>

namespace nmea {

struct QOV_EXPORT SerialPortConnectionInfo {
    SerialPortConnectionInfo(QString portName, int baudRate, int openMode)
        : portName(std::move(portName)), baudRate(baudRate), openMode(openMode) {}
    QString portName;
    int baudRate;
    int openMode;
    QString toXml() const;
    bool operator==(const SerialPortConnectionInfo& o) const {
        return portName == o.portName && baudRate == o.baudRate && openMode == o.openMode;
    }
};

struct QOV_EXPORT InternetConnectionInfo {
    InternetConnectionInfo(QString host, int port) : host(std::move(host)), port(port) {}
    QString host; // empty for UDP input
    int port;
    QString toXml() const;
    bool operator==(const InternetConnectionInfo& o) const { return host == o.host && port == o.port; }
};

using SerialPortConnectionInfoPtr = std::shared_ptr<const SerialPortConnectionInfo>;
using InternetConnectionInfoPtr = std::shared_ptr<const InternetConnectionInfo>;

struct QOV_EXPORT NmeaServiceArgs {
    NmeaServiceArgs(int type, SerialPortConnectionInfoPtr serial, InternetConnectionInfoPtr network)
        : type(type), serial(std::move(serial)), network(std::move(network)) {}
    int type;
    SerialPortConnectionInfoPtr serial;
    InternetConnectionInfoPtr network;
    QString toXml() const;
    // What the managers and the registry use.
    NmeaConnectionSummary summary() const;
};

using NmeaServiceArgsPtr = std::shared_ptr<const NmeaServiceArgs>;

QOV_EXPORT NmeaServiceArgsPtr readNmeaServiceArgs(const QDomElement& element);
QOV_EXPORT SerialPortConnectionInfoPtr readSerialPortConnectionInfo(const QDomElement& element);
QOV_EXPORT InternetConnectionInfoPtr readInternetConnectionInfo(const QDomElement& element);

// "NmeaReadOnlyMode", "NmeaWriteOnlyMode", "NmeaReadWriteMode", or
// "IllegalStateException in NmeaServiceInputModeAsString".
QOV_EXPORT std::string NmeaServiceInputModeAsString(int mode);

// The connection of each role; null where a role has none.
struct QOV_EXPORT NmeaConnections {
    NmeaServiceArgsPtr gps, ais, autoPilot;
};

QOV_EXPORT QString nmeaConnectionsToXml(const NmeaConnections& connections);
// Reads the `gps`, `ais` and `apil` children of `root`.
QOV_EXPORT NmeaConnections readNmeaConnections(const QDomElement& root);
// Written through a temporary file and renamed; false with `error` set when
// the file cannot be written (the old file is then unchanged).
QOV_EXPORT bool saveNmeaConnections(const QString& path, const NmeaConnections& connections, QString* error = nullptr);
// A file that is missing or not XML gives no connections and `error`.
QOV_EXPORT NmeaConnections loadNmeaConnections(const QString& path, QString* error = nullptr);

} // namespace nmea
