#pragma once

// What the NMEA connections, the AIS tracking and the instrument alarms read
// from the application settings (`qov::AppOptions`): the connection of each
// role, the lost-target period, the alarm thresholds and sound files, and the
// UDP input filter. The settings publish immutable snapshots, so reader
// threads and the GUI thread call these at any time without locks.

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

// The connection of a role as the settings hold it; type -1 when none is
// set up. UDP input has no address.
QOV_EXPORT NmeaConnectionSummary gpsConnection();
QOV_EXPORT NmeaConnectionSummary aisConnection();
QOV_EXPORT NmeaConnectionSummary autoPilotConnection();
// Minutes after which a silent AIS target counts as lost; the default when
// the setting is refused.
QOV_EXPORT double aisTargetLostMinutes();
// Threshold of one alarm bit (metres or metres per second); 0 for a bit
// other than 1, 2, 4 or 8.
QOV_EXPORT double nmeaAlarmThreshold(int bit);
// Absolute path of the message sound of a bit (empty for other bits) and of
// the tone every alarm plays, in the assets folder.
QOV_EXPORT QString nmeaAlarmSoundPath(int bit);
QOV_EXPORT QString alarmToneSoundPath();
QOV_EXPORT UdpInputFilter udpInputFilter();
// The filter made from the option texts: an interface address (empty for
// every interface) and the allowed senders separated by commas (empty for
// any sender). A sender entry that is not an address allows nobody.
QOV_EXPORT UdpInputFilter makeUdpInputFilter(bool enabled, const QString& interfaceText, const QString& sendersText);

// Lost period used when the setting is missing or refused.
constexpr double kDefaultAisTargetLostMinutes = 5.0;

// A lost period in minutes is accepted only when it is a finite number above
// zero; anything else is refused (no value).
QOV_EXPORT std::optional<double> checkedLostMinutes(double minutes);
// Ports are 1 to 65535; anything else is refused.
QOV_EXPORT bool isValidPort(int port);

} // namespace nmea
