#pragma once

// Developer self-test of the NMEA readers: a listener that writes every
// signal of a reader as a line on the diagnostic output, and routines that
// start readers through the reader registry and connect them to it.
//
// A listener stops only a reader it started itself: a reader that was
// already running (the application's own GPS or AIS connection) is only
// connected to, and left running.

#include "app/nmea/nmea_reader_service.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <memory>

namespace qov::diag {

struct NmeaTestConnection {
    int type = 0;    // 0 serial, 1 TCP, 2 UDP in
    QString address; // port name or host; empty for UDP
    int portOrBaud = 0;
    int openMode = 1; // 1 read only, 3 read and write
};

// The fixed connections of the routines.
QOV_EXPORT NmeaTestConnection defaultSerialTestConnection();
QOV_EXPORT NmeaTestConnection defaultTcpTestConnection();
QOV_EXPORT NmeaTestConnection defaultUdpTestConnection();

class QOV_EXPORT TestSerialPortReader : public QObject {
    Q_OBJECT
public:
    TestSerialPortReader();

    // Starts (or finds) the reader of the AIS connection of the settings and
    // connects it, stopping first the one this listener started before.
    void startConfiguredAisReader();
    // Stops the listener's own reader of the connection (when it started
    // one), then starts or finds the reader and connects it once.
    void restartReader(const NmeaTestConnection& connection);

    void connectReader(nmea::NmeaReaderService* reader);
    void disconnectReader(nmea::NmeaReaderService* reader);

    // Set once the listener has started or connected a reader.
    bool readerStarted = false;
    // Whether the listener itself made the reader of that connection.
    bool ownsReader(const NmeaTestConnection& connection) const;

public slots:
    void readerIsAlive(int currentConnectionStatus);
    void connectionError(int errorType, QString message);
    void connectionSuccessful();
    void dataReceived(QString dataRead);
    void gpsLocationReceived(double longitude, double latitude, double altitude, double speed);
    void aisMessageReceived(AisMsgSharedPtr message);

private:
    QString ownedKey;
    std::weak_ptr<nmea::NmeaReaderService> connected;
};

// The process-wide listener, made on first use.
QOV_EXPORT TestSerialPortReader& sharedTestSerialPortReader();
QOV_EXPORT void testConfiguredNmeaReader();
// Connects the serial reader on the first call and disconnects it on the
// next, and so on; the reader keeps running.
QOV_EXPORT void testSerialNmeaReader(TestSerialPortReader& listener,
                                     const NmeaTestConnection& connection = defaultSerialTestConnection());
QOV_EXPORT void testTcpNmeaReader(TestSerialPortReader& listener,
                                  const NmeaTestConnection& connection = defaultTcpTestConnection());
QOV_EXPORT void testUdpNmeaReader(TestSerialPortReader& listener,
                                  const NmeaTestConnection& connection = defaultUdpTestConnection());

} // namespace qov::diag
