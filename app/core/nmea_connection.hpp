#pragma once

// The NMEA connection records that the settings keep for the GPS, AIS and
// autopilot roles, their element in the options file (ar_sv with sp_nm or
// in_nm), and the summary that the readers and senders look at.

#include "engine/base/export.hpp"

#include <QDomElement>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qov {

// Connection types.
enum NmeaConnectionType : int32_t {
    kNmeaNoConnection = -1,
    kNmeaSerialPort = 0,
    kNmeaTcpClient = 1,
    kNmeaUdpListener = 2,
    kNmeaUdpSender = 3,
};

// Open modes: bit 1 read, bit 2 write.
enum NmeaOpenMode : int32_t { kNmeaReadOnly = 1, kNmeaWriteOnly = 2, kNmeaReadWrite = 3 };

// Roles, the index of a connection in the settings.
enum NmeaConnectionKind : int32_t { kGpsConnection = 0, kAisConnection = 1, kAutoPilotConnection = 2 };

struct QOV_EXPORT SerialPortConnectionInfo {
    QString portName;
    int32_t baudRate = 9600;
    int32_t openMode = kNmeaReadOnly;
    QString toXml() const;
};

struct QOV_EXPORT InternetConnectionInfo {
    QString host;
    int32_t port = -1;
    QString toXml() const;
};

// Immutable once built; shared between the settings and the services.
struct QOV_EXPORT NmeaServiceArgs {
    int32_t type = kNmeaNoConnection;
    std::shared_ptr<const SerialPortConnectionInfo> serial;
    std::shared_ptr<const InternetConnectionInfo> network;

    QString toXml() const;
    // Same type and, for a serial port, the same port and baud rate (the open
    // mode is not compared); for the network types the same host and port.
    bool operator==(const NmeaServiceArgs& other) const;
    bool operator!=(const NmeaServiceArgs& other) const { return !(*this == other); }
};

using NmeaServiceArgsSharedPtr = std::shared_ptr<const NmeaServiceArgs>;

struct NmeaConnectionSummary {
    int32_t type = kNmeaNoConnection;
    QString name;        // port name or host
    int32_t number = -1; // baud rate or port
    int32_t openMode = kNmeaReadOnly;
};

QOV_EXPORT NmeaConnectionSummary summarizeConnection(const NmeaServiceArgsSharedPtr& args);

// Null for type -1; a serial record (open mode 2 for the autopilot, else 1)
// for type 0; a network record for types 1 to 3; a bare record otherwise.
QOV_EXPORT NmeaServiceArgsSharedPtr makeNmeaServiceArgs(int type, const QString& nameOrHost, int number, int kind);

// Readers of the elements below the given one; null when absent or invalid.
QOV_EXPORT NmeaServiceArgsSharedPtr readNmeaServiceArgs(const QDomElement& element);
QOV_EXPORT std::shared_ptr<const SerialPortConnectionInfo> readSerialPortConnectionInfo(const QDomElement& element);
QOV_EXPORT std::shared_ptr<const InternetConnectionInfo> readInternetConnectionInfo(const QDomElement& element);

QOV_EXPORT std::string NmeaServiceInputModeAsString(int mode);
// "Gps", "Ais", "AutoPilot".
QOV_EXPORT QString nmeaConnectionKindName(int kind);

// The settings ask the NMEA service registry (app/nmea) to stop the reader of
// a connection they replace or drop. The registry installs its stop function
// here when it is made; before that no reader runs, so a request stops
// nothing and returns false.
using NmeaServiceStopFunction = std::function<bool(int type, const QString& address, int portOrBaud)>;
QOV_EXPORT void setNmeaServiceStopFunction(NmeaServiceStopFunction stop);
QOV_EXPORT bool requestNmeaServiceStop(const NmeaConnectionSummary& connection);

// The settings tell the NMEA managers (app/nmea) that a connection was
// changed or dropped, once the new connection is stored, so that every live
// mode takes the new one up at once. The managers install the function;
// before that nothing listens.
using NmeaConnectionChangedFunction = std::function<void()>;
QOV_EXPORT void setNmeaConnectionChangedFunction(NmeaConnectionChangedFunction changed);
QOV_EXPORT void notifyNmeaConnectionChanged();

} // namespace qov
