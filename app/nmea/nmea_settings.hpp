#pragma once

// What the NMEA connections, the AIS tracking and the instrument alarms read
// from the application settings: the connection of each role, the lost-target
// period, the alarm thresholds and sound files, and the UDP input filter.
//
// This interface stands in for the application's settings object until that
// lands; the settings object will implement it (or replace its callers' use
// of it) and install itself with setNmeaSettings. Until then the process
// holds an in-memory implementation with the defaults below.
//
// The settings in use are a process-wide immutable snapshot: reader threads
// and the GUI thread take a shared pointer and read it without locks.

#include "engine/base/export.hpp"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace nmea {

// Connection types, shared with the connection records and the registry.
enum NmeaConnectionType { SerialConnection = 0, TcpConnection = 1, UdpInConnection = 2, UdpOutConnection = 3 };

// Open modes of a serial connection (bit 1 read, bit 2 write).
enum NmeaOpenMode { NmeaReadOnlyMode = 1, NmeaWriteOnlyMode = 2, NmeaReadWriteMode = 3 };

// The connection of one role; type -1 means that none is set up.
struct NmeaConnectionSummary {
    int type = -1;
    QString address;     // serial port name or host; empty for UDP input
    int portOrBaud = 0;  // TCP / UDP port or baud rate
    int openMode = NmeaReadOnlyMode;
};

// Which datagrams a UDP input accepts. Off by default (every sender on every
// interface), as before. When `enabled`, the socket binds to
// `interfaceAddress` (null: every IPv4 interface) and datagrams from senders
// outside `allowedSenders` (empty: any sender) are dropped, so that a
// stranger on the network cannot feed positions to the autopilot.
struct UdpInputFilter {
    bool enabled = false;
    QHostAddress interfaceAddress;
    QList<QHostAddress> allowedSenders;
    bool accepts(const QHostAddress& sender) const;
};

// Instrument alarm bits.
enum NmeaAlarmBits { MinDepthAlarm = 1, MaxDepthAlarm = 2, MinWindSpeedAlarm = 4, MaxWindSpeedAlarm = 8 };

class QOV_EXPORT NmeaSettings {
public:
    virtual ~NmeaSettings();
    virtual NmeaConnectionSummary gpsConnection() const = 0;
    virtual NmeaConnectionSummary aisConnection() const = 0;
    virtual NmeaConnectionSummary autoPilotConnection() const = 0;
    // Minutes after which a silent AIS target counts as lost.
    virtual double aisTargetLostMinutes() const = 0;
    // Threshold of one alarm bit (metres or metres per second); 0 for a bit
    // other than 1, 2, 4 or 8.
    virtual double nmeaAlarmThreshold(int bit) const = 0;
    // Absolute path of the message sound of a bit (empty for other bits) and
    // of the tone every alarm plays.
    virtual QString nmeaAlarmSoundPath(int bit) const = 0;
    virtual QString alarmToneSoundPath() const = 0;
    virtual UdpInputFilter udpInputFilter() const = 0;
};

using NmeaSettingsPtr = std::shared_ptr<const NmeaSettings>;

// Lost period used when the setting is missing or refused.
constexpr double kDefaultAisTargetLostMinutes = 5.0;

// A lost period in minutes is accepted only when it is a finite number above
// zero; anything else is refused (no value).
QOV_EXPORT std::optional<double> checkedLostMinutes(double minutes);
// Ports are 1 to 65535; anything else is refused.
QOV_EXPORT bool isValidPort(int port);

// The settings as plain values; what tests and tools install.
class QOV_EXPORT NmeaSettingsValues : public NmeaSettings {
public:
    NmeaSettingsValues();
    NmeaConnectionSummary gps, ais, autoPilot;
    double lostMinutes = kDefaultAisTargetLostMinutes;
    double thresholds[4] = {5.0, 2000.0, 0.22352, 21.0109}; // bits 1, 2, 4, 8
    QString assetsFolder;                                   // where the sounds live
    UdpInputFilter udpFilter;

    NmeaConnectionSummary gpsConnection() const override { return gps; }
    NmeaConnectionSummary aisConnection() const override { return ais; }
    NmeaConnectionSummary autoPilotConnection() const override { return autoPilot; }
    double aisTargetLostMinutes() const override;
    double nmeaAlarmThreshold(int bit) const override;
    void setNmeaAlarmThreshold(int bit, double value);
    QString nmeaAlarmSoundPath(int bit) const override;
    QString alarmToneSoundPath() const override;
    UdpInputFilter udpInputFilter() const override { return udpFilter; }
};

// The process-wide settings snapshot; never null.
QOV_EXPORT NmeaSettingsPtr nmeaSettings();
// Installs a new snapshot; null restores the defaults.
QOV_EXPORT void setNmeaSettings(NmeaSettingsPtr settings);

} // namespace nmea
