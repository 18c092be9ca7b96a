#pragma once

// The window underway: what the underway window tests share. A GPS receiver
// on a loopback UDP port is the window's GPS connection (read only), the
// test sends it sentences; the chart is a plain white background around the
// boat's waters at zoom 16.

#include "app/nmea/nmea_service_registry.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include <QByteArray>
#include <QHostAddress>
#include <QUdpSocket>

#include <string>

namespace overlaytest {

// Where the boat sails: the window starts centred here.
constexpr double kLon = 10.30, kLat = 54.50;

class UnderwayTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        gpsPort = probe.localPort();
        probe.close();
        nmeaOptions.setUdpGps(gpsPort);
    }
    // A fixture that starts more (recording, guidance, AIS) stops it first.
    void TearDown() override {
        qov::TrackManager::instance().stopFollowing();
        window.reset();
        nmea::shutdownNmeaServices();
        OverlayTest::TearDown();
    }

    // Shows the window on a white chart at zoom 16 around (kLon, kLat).
    void startWhite() {
        start(900, 600);
        ASSERT_TRUE(plainBackground());
        window->setZoom(16);
        window->setCenterCoordinate(kLon, kLat);
        ASSERT_TRUE(waitUntilDrawn());
    }
    void sendGps(const std::string& lines) {
        sender.writeDatagram(QByteArray::fromStdString(lines), QHostAddress::LocalHost, quint16(gpsPort));
    }

    nmeatest::NmeaOptionsScope nmeaOptions;
    int gpsPort = 0;
    QUdpSocket sender;
};

} // namespace overlaytest
