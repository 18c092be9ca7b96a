#include "app/nmea/nmea0183.hpp"
#include "app/nmea/nmea_managers.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/nmea/nmea_settings.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"

#include "tests/app/nmea/nmea_io_test_support.hpp"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <pty.h>
#include <unistd.h>

using namespace nmea;
using namespace nmeatest;

namespace {

const QByteArray kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
// The same fix at another altitude: sent after other datagrams, its arrival
// tells that the reader has passed on those before it.
const double kMarkerAltitude = 546.4;
const QByteArray kMarkerGga =
    QByteArray::fromStdString(nmea0183::withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,546.4,M,46.9,M,,") +
                              "\r\n");
const QByteArray kAisAndDepth = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C\r\n$SDDBT,32.8,f,10.0,M,5.5,F*0E\r\n";

quint16 freeUdpPort() {
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    return probe.localPort();
}

constexpr int kNoConnectionForTest = -1;

NmeaConnectionSummary udpIn(quint16 port) {
    NmeaConnectionSummary c;
    c.type = UdpInConnection;
    c.portOrBaud = port;
    return c;
}

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        NmeaServiceRegistry::instance().setTimings(fastTimings());
    }
    void TearDown() override {
        shutdownNmeaServices();
    }
    // Sends `bytes` to the port until `done` holds.
    bool feedUntil(quint16 port, const QByteArray& bytes, const std::function<bool()>& done) {
        app();
        for (int sent = 0; sent < 250; ++sent) { // five seconds at one datagram per 20 ms
            sender.writeDatagram(bytes, QHostAddress::LocalHost, port);
            if (qovtest::waitFor(done, 20)) return true;
        }
        return done();
    }
    nmeatest::NmeaOptionsScope settings;
    QUdpSocket sender;
};

struct LocationRecorder : LocationManagerDelegate {
    std::vector<std::string> errors;
    int fixes = 0;
    double altitude = 0;
    bool onMainThread = true;
    void onLocation(double lon, double lat, double alt, double, int64_t t) override {
        ++fixes;
        altitude = alt;
        onMainThread = onMainThread && QThread::currentThread() == app().thread();
        EXPECT_NEAR(lat, 48.1173, 1e-4);
        EXPECT_NEAR(lon, 11.5167, 1e-4);
        EXPECT_GT(t, 0);
    }
    void onError(QString m) override { errors.push_back(m.toStdString()); }
};

struct AisRecorder : AisManagerDelegate {
    int ais = 0, instruments = 0, statuses = 0, arrivals = 0;
    std::vector<std::string> errors, refusals;
    void onDataArrived() override { ++arrivals; }
    void onInputRefused(QString why) override { refusals.push_back(why.toStdString()); }
    void onAisMessage(AisMsgSharedPtr) override { ++ais; }
    void onConnectionStatus(int) override { ++statuses; }
    void onConnectionError(QString m) override { errors.push_back(m.toStdString()); }
    void onInstrumentsData(InstrumentsDataSharedPtr) override { ++instruments; }
};

} // namespace

TEST_F(RegistryFixture, OneReaderPerNormalisedKey) {
    const quint16 port = freeUdpPort();
    auto& reg = NmeaServiceRegistry::instance();
    auto a = startNmeaService(UdpInConnection, QString(), port, 1);
    ASSERT_TRUE(a);
    EXPECT_EQ(startNmeaService(UdpInConnection, QString(), port, 1), a);
    // UDP input listens on a local port: the address plays no part.
    EXPECT_EQ(startNmeaService(UdpInConnection, QStringLiteral("192.168.1.9"), port, 3), a);
    EXPECT_EQ(reg.size(), 1u);

    // Type, address and number stay apart in the key.
    EXPECT_NE(nmeaServiceKey(0, "COM1", 14800), nmeaServiceKey(0, "COM11", 4800));
    EXPECT_EQ(nmeaServiceKey(1, " Chartplotter.local ", 2000), nmeaServiceKey(1, "chartplotter.local", 2000));
    EXPECT_NE(nmeaServiceKey(1, "h", 2000), nmeaServiceKey(3, "h", 2000));

    // Stop, then start again: a new reader; the old one ends on its own.
    std::weak_ptr<NmeaReaderService> old = a;
    a.reset();
    EXPECT_TRUE(stopNmeaService(UdpInConnection, QString(), port));
    EXPECT_FALSE(stopNmeaService(UdpInConnection, QString(), port));
    auto b = startNmeaService(UdpInConnection, QString(), port, 1);
    ASSERT_TRUE(b);
    EXPECT_NE(b, old.lock());
    EXPECT_EQ(reg.size(), 1u);

    // Shutdown stops and joins every reader, stopped ones included.
    b.reset();
    shutdownNmeaServices();
    EXPECT_EQ(reg.size(), 0u);
    EXPECT_TRUE(old.expired());
}

TEST_F(RegistryFixture, BadConnectionsAreRefusedWithTheirReason) {
    struct Case {
        int type;
        const char* address;
        int number;
        const char* error;
    };
    const Case cases[] = {
        {TcpConnection, "h", 0, "NMEA connection refused: port 0 is outside 1-65535"},
        {TcpConnection, "h", 70000, "NMEA connection refused: port 70000 is outside 1-65535"},
        {UdpInConnection, "", -1, "NMEA connection refused: port -1 is outside 1-65535"},
        {UdpOutConnection, "", 2000, "NMEA connection refused: no host"},
        {SerialConnection, "", 4800, "NMEA connection refused: no serial port name"},
        {SerialConnection, "COM1", 0, "NMEA connection refused: baud rate 0 is not valid"},
        {7, "h", 2000, "NMEA connection refused: unknown connection type 7"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(startNmeaService(c.type, QString::fromLatin1(c.address), c.number, 1, &error));
        EXPECT_EQ(error.toStdString(), c.error);
    }
    EXPECT_EQ(NmeaServiceRegistry::instance().size(), 0u);
}

// The same serial port at another baud rate, started right after the reader
// of the old rate was stopped: the old reader, waiting on a quiet device, has
// let go of the port before the new one opens it, so the new one opens
// without a failure and reads what the device sends next.
TEST_F(RegistryFixture, ANewBaudRateOpensThePortTheStoppedReaderLetGo) {
    ReaderTimings timings = fastTimings();
    timings.serialWaitMs = 60 * 60 * 1000;
    NmeaServiceRegistry::instance().setTimings(timings);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString port = dir.filePath(QStringLiteral("ttyUSB0"));
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    ASSERT_EQ(::symlink(name, QFile::encodeName(port).constData()), 0);
    const auto write = [master](const QByteArray& bytes) {
        return ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    };

    std::shared_ptr<NmeaReaderService> old = startNmeaService(SerialConnection, port, 4800, NmeaReadOnlyMode);
    ASSERT_NE(old, nullptr);
    std::atomic<int> oldData{0};
    QObject::connect(old.get(), &NmeaReaderService::dataReceived, old.get(), [&](const QString&) { ++oldData; },
                     Qt::DirectConnection);
    // Taken once the old reader has opened the port; then it waits.
    ASSERT_TRUE(write(kGga));
    ASSERT_TRUE(waitUntil([&] { return oldData == 1; }));

    ASSERT_TRUE(stopNmeaService(SerialConnection, port, 4800));
    std::shared_ptr<NmeaReaderService> now = startNmeaService(SerialConnection, port, 38400, NmeaReadOnlyMode);
    ASSERT_NE(now, nullptr);
    std::atomic<int> newData{0}, newErrors{0};
    QObject::connect(now.get(), &NmeaReaderService::dataReceived, now.get(), [&](const QString&) { ++newData; },
                     Qt::DirectConnection);
    QObject::connect(
        now.get(), &NmeaReaderService::connectionError, now.get(), [&](int, const QString&) { ++newErrors; },
        Qt::DirectConnection);
    EXPECT_TRUE(waitUntil([&] { return write(kGga) && qovtest::waitFor([&] { return newData > 0; }, 100); }));
    EXPECT_EQ(oldData, 1);
    EXPECT_EQ(newErrors, 0);
    shutdownNmeaServices();
    ::close(master);
}

TEST_F(RegistryFixture, AutopilotSentencesGoToTheAutopilotConnection) {
    sendAutoPilotSentence("$GPAPB,A"); // none set up: nothing starts
    EXPECT_EQ(NmeaServiceRegistry::instance().size(), 0u);

    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    NmeaConnectionSummary out;
    out.type = UdpOutConnection;
    out.address = QStringLiteral("127.0.0.1");
    out.portOrBaud = receiver.localPort();
    settings.setAutoPilot(out);
    sendAutoPilotSentence("$GPAPB,A");
    sendAutoPilotSentence("$GPXTE,B");
    EXPECT_EQ(NmeaServiceRegistry::instance().size(), 1u);
    std::vector<QByteArray> got;
    ASSERT_TRUE(waitUntil([&] {
        receiver.waitForReadyRead(20);
        while (receiver.hasPendingDatagrams()) {
            QByteArray d(int(receiver.pendingDatagramSize()), 0);
            receiver.readDatagram(d.data(), d.size());
            got.push_back(d);
        }
        return got.size() >= 2;
    }));
    EXPECT_EQ(got[0], QByteArray("$GPAPB,A\r\n"));
    EXPECT_EQ(got[1], QByteArray("$GPXTE,B\r\n"));
}

TEST_F(RegistryFixture, LocationManagerStartsOnceAndStopsTheReaderItAttachedTo) {
    LocationRecorder rec;
    {
        LocationManagerImpl m(&rec);
        m.start(); // no GPS connection: the error arrives inside start
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_EQ(rec.errors[0], "GPS provider has not been setup. Please set it in settings.");
    }
    rec.errors.clear();
    const quint16 port = freeUdpPort();
    settings.setGps(udpIn(port));
    LocationManagerImpl m(&rec);
    m.start();
    m.start(); // idempotent: fixes arrive once each
    ASSERT_TRUE(feedUntil(port, kGga, [&] { return rec.fixes > 0; }));
    // The resent datagrams still in flight land before the marker.
    sender.writeDatagram(kMarkerGga, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return std::abs(rec.altitude - kMarkerAltitude) < 1e-9; }));
    const int fixes = rec.fixes;
    sender.writeDatagram(kGga, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return rec.fixes > fixes; }));
    qovtest::runFor(200); // a second delivery would follow at once
    EXPECT_EQ(rec.fixes, fixes + 1);
    EXPECT_TRUE(rec.onMainThread);

    // The settings change; stop still detaches from the reader it started
    // and opens nothing new.
    const quint16 other = freeUdpPort();
    settings.setGps(udpIn(other));
    m.stop();
    EXPECT_EQ(NmeaServiceRegistry::instance().size(), 1u);
    EXPECT_FALSE(m.isAttached());
    const int afterStop = rec.fixes;
    for (int i = 0; i < 3; ++i) sender.writeDatagram(kGga, QHostAddress::LocalHost, port);
    qovtest::runFor(300); // nothing may reach the stopped manager within the period
    EXPECT_EQ(rec.fixes, afterStop);
}

// A UDP silence is told once to each user of the shared reader: also to a
// manager that attaches while it lasts, and again to both after data came
// back and stopped.
TEST_F(RegistryFixture, AUdpSilenceIsToldOnceToEveryUserAlsoOneThatAttachesLater) {
    const quint16 port = freeUdpPort();
    settings.setGps(udpIn(port));
    settings.setAis(udpIn(port));
    const std::string silence = "UDP Message has not been received for more than 3 minutes.";
    AisRecorder ais;
    AisManagerImpl aisManager(&ais);
    aisManager.start();
    ASSERT_TRUE(waitUntil([&] { return ais.errors.size() == 1; }));
    // The reader goes on passing its loop: each pass says its status.
    int statuses = ais.statuses;
    ASSERT_TRUE(waitUntil([&] { return ais.statuses >= statuses + 6; }));
    EXPECT_EQ(ais.errors, std::vector<std::string>{silence});

    LocationRecorder gps;
    LocationManagerImpl gpsManager(&gps);
    gpsManager.start();
    EXPECT_EQ(NmeaServiceRegistry::instance().size(), 1u); // one reader for both
    ASSERT_TRUE(waitUntil([&] { return gps.errors.size() == 1; }));
    EXPECT_EQ(gps.errors, std::vector<std::string>{silence});
    statuses = ais.statuses;
    ASSERT_TRUE(waitUntil([&] { return ais.statuses >= statuses + 6; }));
    EXPECT_EQ(gps.errors.size(), 1u);
    EXPECT_EQ(ais.errors.size(), 1u);

    ASSERT_TRUE(feedUntil(port, kGga, [&] { return gps.fixes > 0; }));
    ASSERT_TRUE(waitUntil([&] { return gps.errors.size() == 2 && ais.errors.size() == 2; }));
    statuses = ais.statuses;
    ASSERT_TRUE(waitUntil([&] { return ais.statuses >= statuses + 6; }));
    EXPECT_EQ(gps.errors, (std::vector<std::string>{silence, silence}));
    EXPECT_EQ(ais.errors, (std::vector<std::string>{silence, silence}));

    // A manager that attaches after data came back hears no old silence.
    const int fixes = gps.fixes;
    ASSERT_TRUE(feedUntil(port, kGga, [&] { return gps.fixes > fixes; }));
    LocationRecorder late;
    LocationManagerImpl lateManager(&late);
    lateManager.start();
    ASSERT_TRUE(feedUntil(port, kGga, [&] { return late.fixes > 0; }));
    EXPECT_TRUE(late.errors.empty()) << late.errors.front();
}

// A feed faster than the GUI thread (here: a GUI that handles no event while
// the reader decodes a burst) reaches the manager as its newest fixes, the
// last one the burst's last, not as a backlog of every fix to work through.
TEST_F(RegistryFixture, AFloodOfFixesWhileTheGuiIsBusyReachesTheManagerAsItsNewestFix) {
    const quint16 port = freeUdpPort();
    settings.setGps(udpIn(port));
    LocationRecorder rec;
    LocationManagerImpl m(&rec);
    m.start();
    ASSERT_TRUE(feedUntil(port, kGga, [&] { return rec.fixes > 0; }));
    sender.writeDatagram(kMarkerGga, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return std::abs(rec.altitude - kMarkerAltitude) < 1e-9; }));
    QString error;
    const std::shared_ptr<NmeaReaderService> reader = startNmeaService(UdpInConnection, QString(), port, 0, &error);
    ASSERT_TRUE(reader) << error.toStdString();
    std::atomic<int> decoded{0};
    std::atomic<bool> lastSeen{false};
    constexpr double kLastAltitude = 547.5;
    QObject::connect(reader.get(), &NmeaReaderService::gpsLocationReceived, reader.get(),
                     [&](double, double, double altitude, double, qint64) {
                         ++decoded;
                         if (std::abs(altitude - kLastAltitude) < 1e-9) lastSeen = true;
                     },
                     Qt::DirectConnection);
    const int before = rec.fixes;
    constexpr int kBurst = 3000;
    for (int k = 0; k < kBurst; ++k) {
        char time[16];
        std::snprintf(time, sizeof time, "%02d%02d%02d", (k / 3600) % 24, (k / 60) % 60, k % 60);
        const char* altitude = k == kBurst - 1 ? "547.5" : "545.4";
        const std::string gga = nmea0183::withChecksum(std::string("$GPGGA,") + time +
                                                       ",4807.038,N,01131.000,E,1,08,0.9," + altitude + ",M,46.9,M,,");
        sender.writeDatagram(QByteArray::fromStdString(gga + "\r\n"), QHostAddress::LocalHost, port);
        if (k % 200 == 199) std::this_thread::yield();
    }
    // Busy: no event of this thread runs until the reader has decoded the
    // last datagram (loopback may drop some of the burst; the last one is
    // sent again, a second after the burst's last time, until it is seen:
    // a time before it would be an old fix, passed over).
    QElapsedTimer busy;
    busy.start();
    while (!lastSeen && busy.elapsed() < 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!lastSeen && busy.elapsed() % 500 < 5) {
            const std::string gga = nmea0183::withChecksum(
                    "$GPGGA,005000,4807.038,N,01131.000,E,1,08,0.9,547.5,M,46.9,M,,");
            sender.writeDatagram(QByteArray::fromStdString(gga + "\r\n"), QHostAddress::LocalHost, port);
        }
    }
    ASSERT_TRUE(lastSeen);
    ASSERT_GT(decoded.load(), 100) << "the burst did not reach the reader";
    ASSERT_TRUE(waitUntil([&] { return std::abs(rec.altitude - kLastAltitude) < 1e-9; }));
    // The fixes that wait, at most ReaderHandover::kMaxPendingFixes (and a
    // few more when the reader was still decoding the burst as the first
    // delivery went), never one per fix.
    EXPECT_LE(rec.fixes - before, int(ReaderHandover::kMaxPendingFixes) + 3) << decoded.load() << " fixes decoded";
    EXPECT_TRUE(rec.onMainThread);
}

// A connection replaced in the settings stops its reader; one still used by
// another role stays. A started manager takes up its role's new connection
// at once.
TEST_F(RegistryFixture, ReplacingAConnectionInTheSettingsStopsItsReader) {
    qov::AppOptions& options = nmeatest::NmeaOptionsScope::options();
    const quint16 port = freeUdpPort();
    options.setGpsConnection(UdpInConnection, QString(), port);
    options.setAisConnection(UdpInConnection, QString(), port);
    LocationRecorder rec;
    LocationManagerImpl m(&rec);
    m.start();
    ASSERT_TRUE(feedUntil(port, kGga, [&] { return rec.fixes > 0; }));
    ASSERT_EQ(NmeaServiceRegistry::instance().size(), 1u);

    const quint16 next = freeUdpPort();
    options.setGpsConnection(UdpInConnection, QString(), next);
    // The AIS role still uses the old one; the manager is on the new one.
    EXPECT_EQ(NmeaServiceRegistry::instance().size(), 2u);
    EXPECT_TRUE(m.isAttached());
    options.setAisConnection(kNoConnectionForTest, QString(), 0);
    EXPECT_EQ(NmeaServiceRegistry::instance().size(), 1u);
    // The stopped reader's last fixes, if any, are delivered within this;
    // its stop tells nobody.
    qovtest::runFor(300);
    const int fixes = rec.fixes;
    for (int i = 0; i < 3; ++i) sender.writeDatagram(kGga, QHostAddress::LocalHost, port);
    qovtest::runFor(300); // nothing may reach the stopped reader within the period
    EXPECT_EQ(rec.fixes, fixes);
    ASSERT_TRUE(feedUntil(next, kGga, [&] { return rec.fixes > fixes; })) << "the new connection is not used";

    // Dropped: the manager says so, as at start.
    options.setGpsConnection(kNoConnectionForTest, QString(), 0);
    EXPECT_EQ(NmeaServiceRegistry::instance().size(), 0u);
    ASSERT_FALSE(rec.errors.empty());
    EXPECT_EQ(rec.errors.back(), "GPS provider has not been setup. Please set it in settings.");
    m.stop();
}

TEST_F(RegistryFixture, OneShotFixAnswersOnce) {
    std::vector<std::string> answers;
    auto record = [&](double, double lat, double, double, qlonglong t, bool err, QString msg) {
        answers.push_back(err ? "error " + msg.toStdString()
                              : "fix " + std::to_string(std::lround(lat * 1000)) + (t > 0 ? " timed" : ""));
    };
    {
        GetCurrentLocation g;
        QObject::connect(&g, &GetCurrentLocation::currentLocationIsAvailable, record);
        g.start();
        ASSERT_EQ(answers.size(), 1u); // before start returned
        EXPECT_EQ(answers[0], "error GPS provider has not been setup. Please set it in settings.");
    }
    answers.clear();
    const quint16 port = freeUdpPort();
    settings.setGps(udpIn(port));
    {
        GetCurrentLocation g;
        QObject::connect(&g, &GetCurrentLocation::currentLocationIsAvailable, record);
        g.start();
        ASSERT_TRUE(feedUntil(port, kGga + kGga + kGga, [&] { return !answers.empty(); }));
        qovtest::runFor(200); // the fixes after the first answer nothing more
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], "fix 48117 timed");
        g.cancel();
        EXPECT_EQ(answers.size(), 1u);
    }
    answers.clear();
    {
        settings.setGps(udpIn(freeUdpPort()));
        GetCurrentLocation g(nullptr, 150);
        QObject::connect(&g, &GetCurrentLocation::currentLocationIsAvailable, record);
        g.start();
        ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }));
        EXPECT_EQ(answers[0], "error GPS Timeout: Unable to get GPS fix within timeout");
    }
}

TEST_F(RegistryFixture, GpsAndAisShareOneReader) {
    AisRecorder ais;
    {
        AisManagerImpl m(&ais);
        m.start();
        ASSERT_EQ(ais.errors.size(), 1u);
        EXPECT_EQ(ais.errors[0], "AIS/NMEA provider has not been setup. Please set it in settings.");
    }
    ais.errors.clear();
    const quint16 port = freeUdpPort();
    settings.setGps(udpIn(port));
    settings.setAis(udpIn(port));
    LocationRecorder loc;
    LocationManagerImpl lm(&loc);
    AisManagerImpl am(&ais);
    lm.start();
    am.start();
    EXPECT_EQ(NmeaServiceRegistry::instance().size(), 1u);
    // The reader tells it is alive at the top of each pass, so the first
    // status may come a pass after the first data.
    ASSERT_TRUE(feedUntil(port, kGga + kAisAndDepth, [&] {
        return loc.fixes > 0 && ais.ais > 0 && ais.instruments > 0 && ais.statuses > 0;
    }));
    // The AIS side hears that data arrives and why a sentence is refused.
    EXPECT_GT(ais.arrivals, 0);
    ASSERT_TRUE(feedUntil(port, "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n",
                          [&] { return !ais.refusals.empty(); }));
    EXPECT_EQ(ais.refusals.back(), "sentences refused: checksum missing");

    // After stop nothing reaches the delegate, not even what is queued.
    const int a = ais.ais, i = ais.instruments, s = ais.statuses;
    const std::shared_ptr<NmeaReaderService> reader = startNmeaService(UdpInConnection, QString(), port, 0);
    ASSERT_TRUE(reader);
    std::atomic<int> decoded{0};
    const QMetaObject::Connection counting = QObject::connect(
        reader.get(), &NmeaReaderService::aisMessageReceived, reader.get(), [&](AisMsgSharedPtr) { ++decoded; },
        Qt::DirectConnection);
    for (int k = 0; k < 3; ++k) sender.writeDatagram(kAisAndDepth, QHostAddress::LocalHost, port);
    // This thread holds still (its events do not turn) until the reader has
    // decoded them: delivered to the queue, not yet processed.
    QDeadlineTimer decodedBy(qovtest::kWaitMs);
    while (decoded.load() < 3 && !decodedBy.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QObject::disconnect(counting);
    ASSERT_GE(decoded.load(), 3);
    am.stop();
    qovtest::runFor(200); // nothing may reach the stopped manager within the period
    EXPECT_EQ(ais.ais, a);
    EXPECT_EQ(ais.instruments, i);
    EXPECT_EQ(ais.statuses, s);
    am.start(); // the delegate does not come back
    EXPECT_FALSE(am.isAttached());
}
