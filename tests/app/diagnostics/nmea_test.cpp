// The NMEA reader self-test against a pseudo-terminal and loopback TCP and
// UDP peers: what the listener prints, and that it stops only readers it
// started itself.

#include "app/core/app_options.hpp"
#include "app/diagnostics/nmea_selftest.hpp"
#include "app/nmea/nmea_reader_service.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "tests/app/diagnostics/diag_test_support.hpp"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

using diagtest::Captured;
using diagtest::waitFor;
using qov::diag::NmeaTestConnection;
using qov::diag::TestSerialPortReader;

namespace {

const QByteArray kFix = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const QString kFixLine = QStringLiteral("TestOurClasses::gpsLocationReceived11.5167,48.1173,");

int countStartingWith(const QStringList& lines, const QString& prefix) {
    int n = 0;
    for (const QString& l : lines) n += l.startsWith(prefix);
    return n;
}

int freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
    return probe.localPort();
}

class NmeaSelfTest : public ::testing::Test {
protected:
    void SetUp() override { diagtest::widgetsApp(); }
    void TearDown() override { nmea::shutdownNmeaServices(); }
    Captured c;
};

} // namespace

TEST_F(NmeaSelfTest, StatusLinesForEveryValue) {
    TestSerialPortReader listener;
    for (int status : {0, 1, 2, -1}) listener.readerIsAlive(status);
    listener.connectionError(3, QStringLiteral("gone"));
    listener.connectionSuccessful();
    listener.gpsLocationReceived(-122.5, 37.25, 1.5, 0.125);
    listener.aisMessageReceived(nullptr);
    EXPECT_EQ(
        c.outLines(),
        (QStringList{
            "TestOurClasses::readerIsAliveConnectedToNmeaPeer", "TestOurClasses::readerIsAliveDisconnectedFromNmeaPeer",
            "TestOurClasses::readerIsAliveUnknownConnectionStatus",
            "TestOurClasses::readerIsAliveUnknownConnectionStatus", "TestOurClasses::connectionError3:gone",
            "TestOurClasses::connectionSuccessful", "TestOurClasses::gpsLocationReceived-122.5,37.25,1.5,0.125",
            "TestOurClasses::aisMessageReceived : AisMsgSharedPtr"}));
}

TEST_F(NmeaSelfTest, SerialRoutineTogglesTheListenerAndKeepsTheReader) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const NmeaTestConnection serial{0, QString::fromLocal8Bit(name), 4800, 1};
    TestSerialPortReader listener;

    qov::diag::testSerialNmeaReader(listener, serial);
    EXPECT_TRUE(listener.readerStarted);
    const auto reader = nmea::startNmeaService(0, serial.address, 4800, 1);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitFor(
        [&] {
            ::write(master, kFix.constData(), size_t(kFix.size()));
            return countStartingWith(c.outLines(), kFixLine) > 0;
        },
        10000));
    EXPECT_GT(countStartingWith(c.outLines(), QStringLiteral("TestOurClasses::dataReceived$GPGGA")), 0);

    // The second call disconnects: the reader runs on, the listener is quiet.
    qov::diag::testSerialNmeaReader(listener, serial);
    EXPECT_FALSE(listener.readerStarted);
    // The fixes written above that are still on their way land within the period; the pty tells nobody.
    qovtest::runFor(200);
    const int before = c.outLines().size();
    qovtest::SignalCounter read(reader.get(), &nmea::NmeaReaderService::gpsLocationReceived);
    ::write(master, kFix.constData(), size_t(kFix.size()));
    EXPECT_TRUE(read.wait()); // the reader has the fix
    qovtest::runFor(500); // nothing may be printed of it within the period
    EXPECT_EQ(c.outLines().size(), before);
    EXPECT_EQ(nmea::startNmeaService(0, serial.address, 4800, 1), reader);

    // The third connects again.
    qov::diag::testSerialNmeaReader(listener, serial);
    ASSERT_TRUE(waitFor(
        [&] {
            ::write(master, kFix.constData(), size_t(kFix.size()));
            return c.outLines().size() > before;
        },
        10000));
    // The reader goes before the pair: the number of a closed pair goes to
    // the next pseudo-terminal any program opens, and a reader still trying
    // this name would open another's.
    nmea::shutdownNmeaServices();
    ::close(master);
    ::close(slave);
}

TEST_F(NmeaSelfTest, TcpRoutineRestartsOnlyItsOwnReaderAndConnectsOnce) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    const NmeaTestConnection tcp{1, QStringLiteral("127.0.0.1"), peer.serverPort(), 3};
    TestSerialPortReader listener;

    qov::diag::testTcpNmeaReader(listener, tcp);
    EXPECT_TRUE(listener.ownsReader(tcp));
    const auto first = nmea::startNmeaService(1, tcp.address, tcp.portOrBaud, 3);
    ASSERT_TRUE(peer.waitForNewConnection(10000));
    QTcpSocket* s1 = peer.nextPendingConnection();

    // Its own reader is stopped and a new one started.
    qov::diag::testTcpNmeaReader(listener, tcp);
    const auto second = nmea::startNmeaService(1, tcp.address, tcp.portOrBaud, 3);
    EXPECT_NE(first, second);
    ASSERT_TRUE(waitFor([&] { return peer.hasPendingConnections(); }, 10000));
    QTcpSocket* s2 = peer.nextPendingConnection();
    s2->write(kFix);
    s2->flush();
    ASSERT_TRUE(waitFor([&] { return countStartingWith(c.outLines(), kFixLine) > 0; }, 10000));
    qovtest::runFor(300); // nothing may print it again within the period (a second connection would)
    EXPECT_EQ(countStartingWith(c.outLines(), kFixLine), 1);
    (void)s1;
}

TEST_F(NmeaSelfTest, RoutinesNeverStopAReaderTheyDidNotStart) {
    // The application's own AIS reader, running before any self-test.
    const int port = freeUdpPort();
    qov::AppOptions::instance().setAisConnection(2, QString(), port);
    const auto live = nmea::startNmeaService(2, QString(), port, 1);
    ASSERT_NE(live, nullptr);

    TestSerialPortReader listener;
    const NmeaTestConnection udp{2, QString(), port, 1};
    for (int run = 0; run < 2; ++run) {
        qov::diag::testUdpNmeaReader(listener, udp);
        qov::diag::testConfiguredNmeaReader();
        qov::diag::testConfiguredNmeaReader();
        EXPECT_FALSE(listener.ownsReader(udp));
        EXPECT_EQ(nmea::startNmeaService(2, QString(), port, 1), live) << run;
    }
    // Still the one reader, and it still reads: each listener prints each fix once.
    QUdpSocket sender;
    ASSERT_TRUE(waitFor(
        [&] {
            sender.writeDatagram(kFix, QHostAddress::LocalHost, quint16(port));
            return countStartingWith(c.outLines(), kFixLine) >= 2;
        },
        10000));
    // Until the fixes in flight have reached both listeners.
    waitFor([&] { return countStartingWith(c.outLines(), kFixLine) % 2 == 0; }, 10000);
    EXPECT_EQ(countStartingWith(c.outLines(), kFixLine) % 2, 0);
    EXPECT_EQ(nmea::startNmeaService(2, QString(), port, 1), live);
}
