/*
 * Connects a listener to NMEA readers obtained from the registry and prints a line for each signal
 * that arrives. The TCP, UDP and configured AIS routines go through one restart path, which drops
 * the old connections, stops a reader the listener made for the same connection, and starts or
 * finds the reader again. The serial routine instead switches between connecting and disconnecting
 * on successive calls. Ownership is remembered as a registry key, so a reader that was already
 * running is not stopped.
 */
#include "app/diagnostics/nmea_selftest.hpp"

#include "app/core/app_options.hpp"
#include "app/diagnostics/diag_output.hpp"
#include "app/nmea/nmea_service_registry.hpp"

namespace qov::diag {

namespace {

// The open mode is not part of the key: the same port opened read only or read and write counts as
// one reader.
QString keyOf(const NmeaTestConnection& c) { return nmea::nmeaServiceKey(c.type, c.address, c.portOrBaud); }

} // namespace

NmeaTestConnection defaultSerialTestConnection() { return {0, QStringLiteral("/dev/cu.usbmodem1D11301"), 9600, 1}; }
NmeaTestConnection defaultTcpTestConnection() { return {1, QStringLiteral("192.168.1.20"), 4002, 3}; }
NmeaTestConnection defaultUdpTestConnection() { return {2, QString(), 4004, 1}; }

// Qt can pass this type through a queued connection, as between threads, only once it is
// registered under the name used in the signal.
TestSerialPortReader::TestSerialPortReader() { qRegisterMetaType<AisMsgSharedPtr>("AisMsgSharedPtr"); }

bool TestSerialPortReader::ownsReader(const NmeaTestConnection& connection) const {
    return !ownedKey.isEmpty() && ownedKey == keyOf(connection);
}

void TestSerialPortReader::connectReader(nmea::NmeaReaderService* reader) {
    if (!reader) return;
    // One set of connections per reader, however often a routine runs.
    disconnectReader(reader);
    connect(reader, &nmea::NmeaReaderService::connectionError, this, &TestSerialPortReader::connectionError);
    connect(reader, &nmea::NmeaReaderService::connectionSuccessful, this, &TestSerialPortReader::connectionSuccessful);
    connect(reader, &nmea::NmeaReaderService::readerIsAlive, this, &TestSerialPortReader::readerIsAlive);
    connect(reader, &nmea::NmeaReaderService::dataReceived, this, &TestSerialPortReader::dataReceived);
    connect(reader, &nmea::NmeaReaderService::gpsLocationReceived, this, &TestSerialPortReader::gpsLocationReceived);
    connect(reader, &nmea::NmeaReaderService::aisMessageReceived, this, &TestSerialPortReader::aisMessageReceived);
}

void TestSerialPortReader::disconnectReader(nmea::NmeaReaderService* reader) {
    // Cuts all signals from this reader to this listener; other receivers of the reader keep
    // theirs.
    if (reader) QObject::disconnect(reader, nullptr, this, nullptr);
}

void TestSerialPortReader::restartReader(const NmeaTestConnection& c) {
    // Held weakly, so the listener does not keep a reader alive. If it is gone, Qt has already
    // dropped its connections.
    if (const auto previous = connected.lock()) disconnectReader(previous.get());
    connected.reset();
    // Must come before the key is cleared, since ownership is read from it. A reader of another
    // connection is only disconnected, not stopped.
    if (readerStarted && ownsReader(c)) nmea::stopNmeaService(c.type, c.address, c.portOrBaud);
    if (ownsReader(c)) ownedKey.clear();
    // Counted after the stop. Counted before it, a restart that removes one entry and adds one
    // would show no growth, and the ownership would be lost.
    const size_t before = nmea::NmeaServiceRegistry::instance().size();
    const std::shared_ptr<nmea::NmeaReaderService> reader =
        nmea::startNmeaService(c.type, c.address, c.portOrBaud, c.openMode);
    readerStarted = true;
    if (!reader) return;
    // Growth from 2 to 3 means the call made a new reader, which this listener now owns. An
    // unchanged 2 means it was found running and belongs to someone else.
    if (nmea::NmeaServiceRegistry::instance().size() > before) ownedKey = keyOf(c);
    connected = reader;
    connectReader(reader.get());
}

void TestSerialPortReader::startConfiguredAisReader() {
    const NmeaConnectionSummary ais = AppOptions::instance().aisConnection();
    restartReader({ais.type, ais.name, ais.number, ais.openMode});
}

void TestSerialPortReader::readerIsAlive(int status) {
    QString state = QStringLiteral("UnknownConnectionStatus");
    if (status == 0) state = QStringLiteral("ConnectedToNmeaPeer");
    if (status == 1) state = QStringLiteral("DisconnectedFromNmeaPeer");
    outLine(QStringLiteral("TestOurClasses::readerIsAlive") + state);
}

void TestSerialPortReader::connectionError(int errorType, QString message) {
    outLine(QStringLiteral("TestOurClasses::connectionError") + QString::number(errorType) + QLatin1Char(':') +
            message);
}

void TestSerialPortReader::connectionSuccessful() { outLine(QStringLiteral("TestOurClasses::connectionSuccessful")); }

void TestSerialPortReader::dataReceived(QString dataRead) {
    outLine(QStringLiteral("TestOurClasses::dataReceived") + dataRead);
}

void TestSerialPortReader::gpsLocationReceived(double longitude, double latitude, double altitude, double speed) {
    // numberText keeps six significant digits, so a longitude of 12.3456789 prints as 12.3457.
    outLine(QStringLiteral("TestOurClasses::gpsLocationReceived") + numberText(longitude) + QLatin1Char(',') +
            numberText(latitude) + QLatin1Char(',') + numberText(altitude) + QLatin1Char(',') + numberText(speed));
}

void TestSerialPortReader::aisMessageReceived(AisMsgSharedPtr) {
    outLine(QStringLiteral("TestOurClasses::aisMessageReceived : AisMsgSharedPtr"));
}

TestSerialPortReader& sharedTestSerialPortReader() {
    // Never deleted, so it outlives all readers and no QObject destructor runs during the teardown
    // of statics at exit.
    static TestSerialPortReader* listener = new TestSerialPortReader;
    return *listener;
}

void testConfiguredNmeaReader() { sharedTestSerialPortReader().startConfiguredAisReader(); }

void testSerialNmeaReader(TestSerialPortReader& listener, const NmeaTestConnection& c) {
    // Called on the disconnecting turn as well, because it is how the routine gets hold of the
    // reader. The listener's key and weak pointer are left as they are.
    const std::shared_ptr<nmea::NmeaReaderService> reader =
        nmea::startNmeaService(c.type, c.address, c.portOrBaud, c.openMode);
    const bool wasStarted = listener.readerStarted;
    listener.readerStarted = !wasStarted;
    if (!reader) return;
    if (wasStarted)
        listener.disconnectReader(reader.get());
    else
        listener.connectReader(reader.get());
}

void testTcpNmeaReader(TestSerialPortReader& listener, const NmeaTestConnection& c) { listener.restartReader(c); }

void testUdpNmeaReader(TestSerialPortReader& listener, const NmeaTestConnection& c) { listener.restartReader(c); }

} // namespace qov::diag
