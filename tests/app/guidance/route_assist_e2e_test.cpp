// End to end: NMEA fixes over UDP on loopback drive route guidance, and the
// autopilot's steering sentences arrive over the autopilot's TCP connection
// on a server socket the test holds.

#include "app/guidance/route_assistance_service.hpp"

#include "app/nmea/nmea0183.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/nmea/nmea_settings.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/app/nmea/nmea_io_test_support.hpp"
#include "tests/app/core/temp_storage.hpp"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>

namespace {

using namespace qov;

struct NoFollowers : LocationFollowerRegistry {
    void addFollower(LocationFollowerDelegate*) override {}
    bool removeFollower(LocationFollowerDelegate*) override { return true; }
};

struct Panel : RouteAssistUIListener {
    std::vector<QString> titles;
    void onAssistanceUpdate(int, const QString& t, const QString&, long long) override { titles.push_back(t); }
};

// "$GPRMC" of a fix `metres` east of (1W, 50N), with its checksum.
QByteArray rmcEastOf(double metres) {
    nmea0183::Rmc r;
    r.time = nmea0183::Time{12, 0, 0};
    r.status = 'A';
    r.latitude = 50.0;
    r.longitude = -1.0 + metres / (111195.18 * std::cos(50.0 * M_PI / 180.0));
    r.speedKnots = 5.0;
    r.trackTrue = 90.0;
    r.date = nmea0183::Date{19, 12, 2026};
    return QByteArray::fromStdString(nmea0183::format(r, "GP") + "\r\n");
}

TEST(RouteAssistEndToEnd, UdpFixesDriveGuidanceAndSteeringGoesOutOverTcp) {
    nmeatest::app();
    nmea::NmeaServiceRegistry::instance().setTimings(nmeatest::fastTimings());
    test::TempStorage storage;
    AppOptions options;

    QTcpServer autopilot;
    ASSERT_TRUE(autopilot.listen(QHostAddress::LocalHost, 0));
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 udpPort = probe.localPort();
    probe.close();

    nmeatest::NmeaOptionsScope settings;
    nmea::NmeaConnectionSummary autoPilot;
    autoPilot.type = nmea::TcpConnection;
    autoPilot.address = QStringLiteral("127.0.0.1");
    autoPilot.portOrBaud = autopilot.serverPort();
    autoPilot.openMode = nmea::NmeaReadWriteMode;
    settings.setAutoPilot(autoPilot);

    installRouteEdgeIndex();
    auto route = makeRouteAugmentedWithAssistance();
    route->editableRoute().appendPointWithName(-1.0, 50.0, "Start");
    route->editableRoute().appendPointWithName(-0.99, 50.0, "End");
    route->buildEdgeIndex();
    route->computeAssistDistances();
    route->buildWaypointIdentifiers();

    NoFollowers followers;
    Panel panel;
    RouteAssistanceService service(followers, options, [] {
        RouteAssistEnvironment env;
        env.idleSleepMilliseconds = 20;
        env.hasAutopilot = true;
        env.autopilot = std::make_shared<SendToAutoPilotImpl>(
            [] { return AutopilotOutputOptions{}; }, [](std::string s) { nmea::sendAutoPilotSentence(std::move(s)); });
        return env;
    });
    service.setRouteAssistanceUI(&panel);

    auto gps = nmea::startNmeaService(nmea::UdpInConnection, QString(), udpPort, nmea::NmeaReadOnlyMode);
    ASSERT_TRUE(gps);
    QObject::connect(gps.get(), &nmea::NmeaReaderService::gpsLocationReceived, &service,
                     [&](double lon, double lat, double, double speed) { service.onLocation(lon, lat, NAN, speed); });
    service.start(route);

    QUdpSocket sender;
    // The autopilot connection starts afresh when its peer has said nothing
    // for a while (quickly with these timings), so each sentence group may
    // come on a new connection: read them all.
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    QByteArray received;
    double metres = 50;
    const bool gotAll = nmeatest::waitUntil(
        [&] {
            sender.writeDatagram(rmcEastOf(metres), QHostAddress::LocalHost, udpPort);
            metres += 15;
            qovtest::runFor(30); // a fix every 30 ms
            if (autopilot.waitForNewConnection(10)) peers.emplace_back(autopilot.nextPendingConnection());
            for (auto& peer : peers) {
                peer->waitForReadyRead(10);
                received += peer->readAll();
            }
            return received.count("XTE") >= 2;
        },
        15000);
    service.stop();
    ASSERT_TRUE(gotAll) << received.toStdString();

    // Whole sentences in the steering order, every one read back by our codec.
    std::vector<std::string> tags;
    for (const QByteArray& line : received.split('\n')) {
        if (!line.endsWith('\r')) continue; // a line still arriving
        const std::string text = line.chopped(1).toStdString();
        const nmea0183::Sentence s = nmea0183::parse(text);
        EXPECT_EQ(s.talker, "EC");
        tags.push_back(nmea0183::tagOf(s.body));
    }
    ASSERT_GE(tags.size(), 4u);
    const std::vector<std::string> order = {"RMB", "RMC", "APB", "XTE"};
    const auto first = std::find(tags.begin(), tags.end(), "RMB");
    ASSERT_LE(first + 4, tags.end());
    EXPECT_EQ(std::vector<std::string>(first, first + 4), order);
    EXPECT_NE(std::find(panel.titles.begin(), panel.titles.end(), QStringLiteral("End")), panel.titles.end());

    nmea::shutdownNmeaServices();
    setRouteEdgeIndexFactory(nullptr);
}

} // namespace
