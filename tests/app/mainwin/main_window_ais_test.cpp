// AIS and recording in the real main window under Xvfb, fed over loopback
// TCP and UDP: a connection that fails keeps retrying behind a status line
// while the view runs on; targets show their names, their details read
// right (type name, course, range and bearing from the own fix); two
// receivers on one UDP port keep each ship's static data apart; a silent
// target turns grey at the setting's minutes and a reporting one never
// leaves the map between reports; the own transponder's reports draw no
// target; a recorded track holds one point per fix.

#include "app/core/app_options.hpp"
#include "app/nmeaui/ais_target_details_dialog.hpp"
#include "app/nmea/nav_support.hpp"
#include "app/nmea/nmea0183.hpp"
#include "app/nmeaui/nmea_instruments_ui.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/trackmanager/track_exporter.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/nmea/ais_test_encoder.hpp"
#include "tests/app/nmea/loopback_tcp_peers.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/app/nmea/tag_block.hpp"
#include "tests/app/nmea/target_update_spy.hpp"
#include "tests/app/mainwin/gps_fix_sentences.hpp"
#include "tests/app/mainwin/recorded_track_export.hpp"
#include "tests/support/gpx_schema.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/window_pixels.hpp"

#include <QApplication>
#include <QDir>
#include <QDateTime>
#include <QLocale>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "tests/app/mainwin/window_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/core/wgs84_degrees.hpp"
#include "tests/support/loopback_port.hpp"

using namespace qov;

namespace {

using qovtest::runFor;
using qovtest::waitFor;

void header(aistest::BitWriter& w, int type, int mmsi) {
    w.u(uint64_t(type), 6);
    w.u(0, 2);
    w.u(uint64_t(mmsi), 30);
}

// A class A position report (message 1): course and heading in degrees.
std::string classAReport(int mmsi, double longitude, double latitude, double courseDegrees, int heading) {
    aistest::BitWriter w;
    header(w, 1, mmsi);
    w.u(0, 4); w.s(-128, 8); w.u(52, 10); w.u(0, 1);
    w.s(std::lround(longitude * 600000), 28); w.s(std::lround(latitude * 600000), 27);
    w.u(uint64_t(std::lround(courseDegrees * 10)), 12); w.u(uint64_t(heading), 9); w.u(10, 6);
    w.u(0, 2); w.u(0, 3); w.u(0, 1); w.u(0, 19);
    return aistest::vdmSentences(w, 0).front();
}

// Static and voyage data (message 5); the encoder pads texts with "@".
std::vector<std::string> staticReport(int mmsi, const std::string& name, const std::string& callsign,
                                      const std::string& destination, int shipType) {
    aistest::BitWriter w;
    header(w, 5, mmsi);
    w.u(0, 2); w.u(9074729, 30); w.text(callsign, 7); w.text(name, 20); w.u(uint64_t(shipType), 8);
    w.u(20, 9); w.u(5, 9); w.u(3, 6); w.u(3, 6); w.u(1, 4);
    w.u(7, 4); w.u(5, 5); w.u(14, 5); w.u(3, 6);
    w.u(55, 8); w.text(destination, 20); w.u(0, 1); w.u(0, 1);
    return aistest::vdmSentences(w, 1);
}

using qovtest::fixSentences;

using qovtest::changedPixels;
using qovtest::rgbaOf;
using qovtest::savePng;

// Pixels of the box that are nearly white (label text).
int whitePixels(const QImage& image, QRect box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!image.valid(x, y)) continue;
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 225 && c.green() > 225 && c.blue() > 225) ++n;
        }
    return n;
}

// The most saturated pixel of the box: a coloured symbol has one, a grey
// one does not.
// The mean saturation of the pixels of the box that the symbol changed from
// the chart beneath it: the chart's own colours do not count, and the few
// edge pixels where a grey symbol blends with blue water weigh little.
int meanSaturation(const QImage& image, const QImage& chart, QPoint centre, int half) {
    int sum = 0, n = 0;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y)
        for (int x = centre.x() - half; x <= centre.x() + half; ++x)
            if (image.valid(x, y) && chart.valid(x, y) && image.pixel(x, y) != chart.pixel(x, y)) {
                sum += image.pixelColor(x, y).hsvSaturation();
                ++n;
            }
    return n ? sum / n : 0;
}

// Pixels of the box in strong colour: a live target's symbol has them, the
// chart's pale water and land and its grey lines do not.
int saturatedPixels(const QImage& image, QPoint centre, int half) {
    int n = 0;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y)
        for (int x = centre.x() - half; x <= centre.x() + half; ++x)
            if (image.valid(x, y) && image.pixelColor(x, y).hsvSaturation() > 150) ++n;
    return n;
}

std::map<std::string, std::string> rowsOf(const QTableWidget& table) {
    std::map<std::string, std::string> rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows[table.item(r, 0)->text().toStdString()] = table.item(r, 1)->text().toStdString();
    return rows;
}

class MainWindowAisTest : public qovtest::WindowTest {
protected:
    MainWindowAisTest() : WindowTest("shell_window_ais_test") {}
    void SetUp() override {
        WindowTest::SetUp();
        AppOptions::instance().setColourScheme(0);
        AppOptions::instance().setTideCurrentsEnabled(false);
    }
    void TearDown() override {
        TrackManager& manager = TrackManager::instance();
        if (manager.isRecording()) manager.stopTracking();
        if (manager.isFollowing()) manager.stopFollowing();
        window.reset();
        for (QTcpSocket* s : ais.peers) s->deleteLater();
        WindowTest::TearDown();
    }

    void start() { startWindow(); }
    // The window with one connection carrying the AIS targets and the own
    // position, following the boat, the AIS view on and its peer connected.
    void startFollowingWithAis(nmea::NmeaInstrumentsUI*& view) {
        ASSERT_TRUE(ais.listening);
        nmeaOptions.setAis(ais.connection());
        nmeaOptions.setGps(ais.connection());
        start();
        window->liveModes().autoFollowActionBody(false);
        ASSERT_TRUE(TrackManager::instance().isFollowing());
        window->liveModes().toggleAis();
        view = window->liveModes().aisView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitFor([&] { return !ais.peers.empty(); }, 10000));
    }
    // The window with its GPS on a free loopback UDP port, recording through
    // the window's own action: the port and the recording's entry.
    void startRecordingFromUdpGps(quint16& port, TrackEntrySharedPtr& entry) {
        port = qovtest::freeLoopbackUdpPort();
        ASSERT_NE(port, 0);
        AppOptions::instance().setGpsConnection(2, QString(), port);
        start();
        TrackManager& manager = TrackManager::instance();
        window->liveModes().recordActionBody(false);
        ASSERT_TRUE(manager.isRecording()) << messageLines().join(QLatin1Char('\n')).toStdString();
        entry = manager.recordingEntry();
        ASSERT_TRUE(entry);
    }
    // The window's frame once every tile has drawn.
    QImage frame() {
        EXPECT_TRUE(waitUntilDrawn());
        return rgbaOf(window->grabScreenshot());
    }
    void send(const std::string& lines) {
        ASSERT_FALSE(ais.peers.empty());
        ais.peers.back()->write(QByteArray::fromStdString(lines));
        ais.peers.back()->flush();
    }

    // One ship of two receivers whose static reports share their sequential id.
    struct ShipStatic {
        int mmsi;
        double longitude;
        const char* name;
        const char* destination;
    };
    // Each ship's name written under its symbol on the parallel `lat` (the
    // frame saved as `png`), and its own name and destination in its details.
    void expectEachShipsOwnStaticData(nmea::NmeaInstrumentsUI* view, const std::vector<ShipStatic>& ships, double lat,
                                      const char* png) {
        ASSERT_TRUE(waitFor(
            [&] {
                for (const ShipStatic& ship : ships)
                    if (view->labelOf(std::to_string(ship.mmsi)) != ship.name) return false;
                return true;
            },
            10000))
            << view->labelOf(std::to_string(ships[0].mmsi)) << " / " << view->labelOf(std::to_string(ships[1].mmsi));
        EXPECT_TRUE(view->connectionStatus() == nullptr || view->connectionStatus()->isHidden())
            << view->connectionStatus()->text().toStdString();
        const auto labelBox = [&](const ShipStatic& ship) {
            const QPoint at = pixelOf(ship.longitude, lat);
            return QRect(at.x() - 40, at.y() + 6, 80, 22);
        };
        const QImage shown = frameShowing([&](const QImage& f) {
            for (const ShipStatic& ship : ships)
                if (whitePixels(f, labelBox(ship)) <= 20) return false;
            return true;
        });
        savePng(shown, png);
        for (const ShipStatic& ship : ships) {
            SCOPED_TRACE(ship.name);
            EXPECT_GT(whitePixels(shown, labelBox(ship)), 20) << "the ship's name";
            const QPoint at = pixelOf(ship.longitude, lat);
            ASSERT_TRUE(view->handleTapAt(at.x(), at.y()));
            nmea::AisTargetDetailsDialog* dialog = view->lastDetailsDialog();
            ASSERT_NE(dialog, nullptr);
            const std::map<std::string, std::string> rows = rowsOf(*dialog->table());
            ASSERT_TRUE(rows.count("Name") && rows.count("Dest."));
            EXPECT_EQ(rows.at("Name"), ship.name);
            EXPECT_EQ(rows.at("Dest."), ship.destination);
            dialog->close();
        }
    }

    nmeatest::NmeaOptionsScope nmeaOptions;
    nmeatest::LoopbackTcpPeers ais;
};

} // namespace

TEST_F(MainWindowAisTest, AFailingConnectionRetriesBehindAStatusLineAndTheViewRunsOn) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    nmea::NmeaConnectionSummary c;
    c.type = nmea::TcpConnection;
    c.address = QStringLiteral("127.0.0.1");
    c.portOrBaud = port;
    nmeaOptions.setAis(c);
    start();
    window->liveModes().toggleAis();
    nmea::NmeaInstrumentsUI* view = window->liveModes().aisView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return view->connectionStatus() && !view->connectionStatus()->isHidden(); }, 15000));
    const QString status = view->connectionStatus()->text();
    EXPECT_TRUE(status.contains(QStringLiteral("ERROR connecting to 127.0.0.1:") + QString::number(port)))
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("(retrying)"))) << status.toStdString();
    // Several failed attempts later: still on, no box. The period spans
    // several retries, and nothing may come of them.
    runFor(5000);
    EXPECT_EQ(window->liveModes().aisView(), view);
    EXPECT_TRUE(messages.empty()) << messageLines().join(QLatin1Char('\n')).toStdString();
    const QImage shown = rgbaOf(window->grab().toImage());
    savePng(shown, "shell_window_ais_retrying.png");
    const QRect line = view->connectionStatus()->geometry();
    EXPECT_EQ(shown.pixelColor(line.left() + 3, line.center().y()), QColor(0xFF, 0xD2, 0x7F));

    // The server comes up: the reader connects by itself, the target shows
    // and the status line goes.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }, 20000));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write(QByteArray::fromStdString(classAReport(211000401, 10.30, 54.50, 90.0, 90) + "\r\n"));
    peer->flush();
    ASSERT_TRUE(waitFor([&] { return view->markerCount() == 1; }, 10000));
    EXPECT_TRUE(view->connectionStatus()->isHidden());
    EXPECT_TRUE(messages.empty()) << messageLines().join(QLatin1Char('\n')).toStdString();
    window->liveModes().toggleAis();
    peer->deleteLater();
}

TEST_F(MainWindowAisTest, TargetsShowTheirNamesAndTheirDetailsReadRight) {
    nmea::NmeaInstrumentsUI* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(startFollowingWithAis(view));

    const double ownLon = 10.29, ownLat = 54.50, pilotLon = 10.30, pilotLat = 54.50;
    std::string lines = fixSentences(1, ownLon, ownLat);
    for (const std::string& s : staticReport(211000301, "PILOT SEABRIM", "DPIL", "KIEL", 50)) lines += s + "\r\n";
    lines += classAReport(211000301, pilotLon, pilotLat, 270.0, 270) + "\r\n";
    lines += classAReport(211000302, 10.31, 54.51, 45.5, 45) + "\r\n";
    send(lines);
    ASSERT_TRUE(waitFor([&] { return view->markerCount() == 2 && TrackManager::instance().hasGpsFix(); }, 10000));
    EXPECT_EQ(view->labelOf("211000301"), "PILOT SEABRIM");
    EXPECT_EQ(view->labelOf("211000302"), "211000302"); // no name known

    // A name that comes after the position replaces the MMSI on the map.
    std::string late;
    for (const std::string& s : staticReport(211000302, "NORDLICHT", "DNOR", "HAMBURG", 70)) late += s + "\r\n";
    send(late);
    ASSERT_TRUE(waitFor([&] { return view->labelOf("211000302") == "NORDLICHT"; }, 10000));

    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(pilotLat, pilotLon), 14);
    ASSERT_TRUE(waitUntilDrawn());
    const QPoint at = pixelOf(pilotLon, pilotLat);
    const QImage shown =
        frameShowing([&](const QImage& f) { return whitePixels(f, QRect(at.x() - 50, at.y() + 6, 100, 22)) > 20; });
    savePng(shown, "shell_window_ais_named_targets.png");
    // The label is written in white below the symbol.
    EXPECT_GT(whitePixels(shown, QRect(at.x() - 50, at.y() + 6, 100, 22)), 20);

    ASSERT_TRUE(view->handleTapAt(at.x(), at.y()));
    nmea::AisTargetDetailsDialog* dialog = view->lastDetailsDialog();
    ASSERT_NE(dialog, nullptr);
    const std::map<std::string, std::string> rows = rowsOf(*dialog->table());
    const std::map<std::string, std::string> expected = {
        {"Name", "PILOT SEABRIM"}, {"Callsign", "DPIL"}, {"Dest.", "KIEL"},
        {"Type", "Pilot vessel"},  {"COG", "270\xC2\xB0"}, {"True heading", "270"},
        {"Bearing", "90\xC2\xB0"}, // due east of the own fix, on the same parallel
    };
    for (const auto& [label, value] : expected) {
        ASSERT_TRUE(rows.count(label)) << label;
        EXPECT_EQ(rows.at(label), value) << label;
    }
    // Range: 0.01 degrees of longitude along 54.5 N on the ellipsoid, 647.87 m.
    ASSERT_TRUE(rows.count("Range"));
    const double metres = 0.01 * wgs84test::metresPerDegreeEast(54.5);
    EXPECT_EQ(rows.at("Range"), AppOptions::instance().formatDistanceShort(metres).toStdString());
    dialog->grab().save(QString::fromStdString(qovtest::outputPath("shell_window_ais_details.png")));
    dialog->close();

    // A course sent in tenths reads as sent: 8.2 degrees, a hair below 8.2
    // as a double, is not cut to 8.19.
    const double thirdLon = 10.30, thirdLat = 54.497;
    send(classAReport(211000303, thirdLon, thirdLat, 8.2, 8) + "\r\n");
    ASSERT_TRUE(waitFor([&] { return view->markerCount() == 3; }, 10000));
    ASSERT_TRUE(waitUntilDrawn());
    const QPoint third = pixelOf(thirdLon, thirdLat);
    // A tap finds what the chart drew: the new symbol, once the marker
    // throttle has passed it on.
    const QImage drawn = frameShowing([&](const QImage& f) { return saturatedPixels(f, third, 6) > 10; });
    EXPECT_GT(saturatedPixels(drawn, third, 6), 10) << "the third target's symbol is drawn";
    ASSERT_TRUE(view->handleTapAt(third.x(), third.y()));
    nmea::AisTargetDetailsDialog* course = view->lastDetailsDialog();
    ASSERT_NE(course, nullptr);
    const std::map<std::string, std::string> courseRows = rowsOf(*course->table());
    ASSERT_TRUE(courseRows.count("User ID (MMSI)") && courseRows.count("COG"));
    EXPECT_EQ(courseRows.at("User ID (MMSI)"), "211000303");
    EXPECT_EQ(courseRows.at("COG"), "8.2\xC2\xB0");
    course->grab().save(QString::fromStdString(qovtest::outputPath("shell_window_ais_details_course.png")));
    course->close();
    window->liveModes().toggleAis();
}

// Two receivers send to one UDP port, each numbering its two-part static
// reports with the same sequential id on the same radio channel, their
// parts interleaved: each ship shows its own name, and its details its own
// destination, whose end is in the second part.
TEST_F(MainWindowAisTest, TwoReceiversOnOnePortKeepEachShipsStaticData) {
    const quint16 port = qovtest::freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    AppOptions::instance().setAisConnection(nmea::UdpInConnection, QString(), port);
    start();
    const double lon = 10.30, lat = 54.50;
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(lat, lon), 14);
    ASSERT_TRUE(waitUntilDrawn());
    window->liveModes().toggleAis();
    nmea::NmeaInstrumentsUI* view = window->liveModes().aisView();
    ASSERT_NE(view, nullptr);

    QUdpSocket first, second;
    ASSERT_TRUE(first.bind(QHostAddress(QHostAddress::LocalHost), 0));
    ASSERT_TRUE(second.bind(QHostAddress(QHostAddress::LocalHost), 0));
    auto sendFrom = [&](QUdpSocket& socket, const std::string& line) {
        ASSERT_EQ(socket.writeDatagram(QByteArray::fromStdString(line + "\r\n"), QHostAddress::LocalHost, port),
                  qint64(line.size() + 2));
    };
    struct Ship {
        int mmsi;
        double longitude;
        const char* name;
        const char* destination;
        QUdpSocket* receiver;
    };
    const Ship ships[] = {{211000701, lon - 0.004, "NORDWIND", "PORT OF ROTTERDAM", &first},
                          {211000702, lon + 0.004, "SUEDSTERN", "GOTHENBURG HARBOUR", &second}};
    // Positions first, again every 200 ms until the reader, which binds the
    // port on its own thread, has heard both receivers.
    bool heard = false;
    for (int tries = 0; tries < 50 && !heard; ++tries) {
        for (const Ship& ship : ships) sendFrom(*ship.receiver, classAReport(ship.mmsi, ship.longitude, lat, 90.0, 90));
        heard = waitFor([&] { return view->markerCount() == 2; }, 200);
    }
    ASSERT_TRUE(heard);
    std::vector<std::string> parts[2];
    for (int i = 0; i < 2; ++i)
        parts[i] = staticReport(ships[i].mmsi, ships[i].name, "DS" + std::to_string(i), ships[i].destination, 70);
    ASSERT_EQ(parts[0].size(), 2u);
    ASSERT_EQ(parts[0][0].substr(0, 17), parts[1][0].substr(0, 17)); // "!AIVDM,2,1,1,A,5" on both
    for (int part = 0; part < 2; ++part)
        for (int i = 0; i < 2; ++i) sendFrom(*ships[i].receiver, parts[i][size_t(part)]);
    std::vector<ShipStatic> shipStatics;
    for (const Ship& ship : ships) shipStatics.push_back({ship.mmsi, ship.longitude, ship.name, ship.destination});
    expectEachShipsOwnStaticData(view, shipStatics, lat, "shell_window_ais_two_receivers.png");
    window->liveModes().toggleAis();
}

// A multiplexer merges two receivers onto one TCP stream and tells them
// apart only by the source in each sentence's tag block; each numbers its
// two-part static reports with the same sequential id on the same radio
// channel, and their parts come interleaved. One groups its parts (g:) and
// names its source on a group's first part only, the other names its source
// on every part: each ship shows its own name, its details its own
// destination, whose end is in the second part.
TEST_F(MainWindowAisTest, TwoReceiversMergedOntoOneStreamKeepEachShipsStaticData) {
    ASSERT_TRUE(ais.listening);
    nmeaOptions.setAis(ais.connection());
    start();
    const double lon = 10.30, lat = 54.50;
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(lat, lon), 14);
    ASSERT_TRUE(waitUntilDrawn());
    window->liveModes().toggleAis();
    nmea::NmeaInstrumentsUI* view = window->liveModes().aisView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return !ais.peers.empty(); }, 10000));

    using nmeatest::tagBlock;
    const std::vector<ShipStatic> ships = {{211000711, lon - 0.004, "NORDWIND", "PORT OF ROTTERDAM"},
                                           {211000712, lon + 0.004, "SUEDSTERN", "GOTHENBURG HARBOUR"}};
    const std::string sources[] = {"rcv1", "rcv2"};
    std::string positions;
    for (size_t i = 0; i < ships.size(); ++i)
        positions += tagBlock("s:" + sources[i] + ",c:1798372800") +
                     classAReport(ships[i].mmsi, ships[i].longitude, lat, 90.0, 90) + "\r\n";
    send(positions);
    ASSERT_TRUE(waitFor([&] { return view->markerCount() == 2; }, 10000));

    std::vector<std::string> parts[2];
    for (size_t i = 0; i < ships.size(); ++i)
        parts[i] = staticReport(ships[i].mmsi, ships[i].name, "DT" + std::to_string(i), ships[i].destination, 70);
    ASSERT_EQ(parts[0].size(), 2u);
    ASSERT_EQ(parts[0][0].substr(0, 17), parts[1][0].substr(0, 17)); // "!AIVDM,2,1,1,A,5" on both
    send(tagBlock("g:1-2-4711,s:rcv1,c:1798372801") + parts[0][0] + "\r\n" + tagBlock("s:rcv2") + parts[1][0] +
         "\r\n" + tagBlock("g:2-2-4711") + parts[0][1] + "\r\n" + tagBlock("s:rcv2") + parts[1][1] + "\r\n");
    expectEachShipsOwnStaticData(view, ships, lat, "shell_window_ais_two_receivers_one_stream.png");
    window->liveModes().toggleAis();
}

// Near the pole, beyond the chart's latitude limit, a target stands at the
// chart's edge at its longitude as the boat does, where a tap opens it; its
// range and bearing are measured from the true positions.
TEST_F(MainWindowAisTest, ATargetBeyondTheChartStandsAtItsEdgeAndMeasuresFromItsTruePosition) {
    nmea::NmeaInstrumentsUI* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(startFollowingWithAis(view));
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(85.05, 10.29), 15);

    const double ownLon = 10.29, lat = 86.0, targetLon = 10.295;
    send(fixSentences(1, ownLon, lat) + classAReport(211000501, targetLon, lat, 90.0, 90) + "\r\n");
    ASSERT_TRUE(waitFor([&] { return view->markerCount() == 1 && TrackManager::instance().hasGpsFix(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return std::fabs(window->mapWidget()->map->coordinate().second - ownLon) < 1e-6; },
                        10000));
    EXPECT_NEAR(window->mapWidget()->map->coordinate().first, 85.05, 1e-6) << "the map follows the boat to the edge";
    ASSERT_TRUE(waitUntilDrawn());
    const QPoint at = pixelOf(targetLon, 85.05);
    ASSERT_TRUE(window->mapWidget()->rect().contains(at)) << at.x() << "," << at.y();
    const QImage shown = frameShowing([&](const QImage& f) { return saturatedPixels(f, at, 6) > 10; });
    savePng(shown, "shell_window_ais_target_beyond_the_chart.png");
    EXPECT_GT(saturatedPixels(shown, at, 6), 10) << "the target's symbol at the edge";

    ASSERT_TRUE(view->handleTapAt(at.x(), at.y()));
    nmea::AisTargetDetailsDialog* dialog = view->lastDetailsDialog();
    ASSERT_NE(dialog, nullptr);
    const std::map<std::string, std::string> rows = rowsOf(*dialog->table());
    ASSERT_TRUE(rows.count("Range") && rows.count("Bearing"));
    EXPECT_EQ(rows.at("Bearing"), "90\xC2\xB0");
    // 0.005 degrees of longitude along 86 N, not the longer way along the
    // chart's edge.
    const double metres = 0.005 * wgs84test::metresPerDegreeEast(lat);
    EXPECT_EQ(rows.at("Range"), AppOptions::instance().formatDistanceShort(metres).toStdString());
    dialog->close();
    window->liveModes().toggleAis();
}

// A feed of more targets than the store holds (an internet feed, a busy
// strait): every new MMSI drops the stalest target, and the chart still
// draws the markers as they stood before the drop until its next redraw. A
// tap right after a drop opens the target under the finger.
TEST_F(MainWindowAisTest, ATapRightAfterAFullStoreDroppedATargetOpensTheTargetTapped) {
    ASSERT_TRUE(ais.listening);
    nmeaOptions.setAis(ais.connection());
    start();
    window->liveModes().toggleAis();
    nmea::NmeaInstrumentsUI* view = window->liveModes().aisView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return !ais.peers.empty(); }, 10000));
    // A grid of targets 0.001 degrees apart, sent in MMSI order: the first
    // is the stalest.
    const int cap = int(nmea::NmeaTrackingManager::kMaxTargets);
    auto lonOf = [](int i) { return 10.25 + (i % 100) * 0.001; };
    auto latOf = [](int i) { return 54.45 + (i / 100) * 0.001; };
    std::string lines;
    for (int i = 0; i < cap; ++i) lines += classAReport(211100000 + i, lonOf(i), latOf(i), 90.0, 90) + "\r\n";
    send(lines);
    ASSERT_TRUE(waitFor([&] { return view->markerCount() == size_t(cap); }, 60000));
    const int tapped = 150;
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(latOf(tapped), lonOf(tapped)), 16);
    const QPoint at = pixelOf(lonOf(tapped), latOf(tapped));
    const QImage shown = frameShowing([&](const QImage& f) { return saturatedPixels(f, at, 6) > 10; });
    savePng(shown, "shell_window_ais_full_store.png");
    EXPECT_GT(saturatedPixels(shown, at, 6), 10) << "the target's symbol is drawn";

    // One more MMSI: the first target goes, and every marker after it moves
    // up the view's list at once.
    send(classAReport(211199999, 10.0, 54.0, 90.0, 90) + "\r\n");
    ASSERT_TRUE(waitFor([&] { return !view->markerOf("211100000"); }, 10000));
    EXPECT_EQ(view->markerCount(), size_t(cap));
    ASSERT_TRUE(view->handleTapAt(at.x(), at.y()));
    nmea::AisTargetDetailsDialog* dialog = view->lastDetailsDialog();
    ASSERT_NE(dialog, nullptr);
    const std::map<std::string, std::string> rows = rowsOf(*dialog->table());
    ASSERT_TRUE(rows.count("User ID (MMSI)"));
    EXPECT_EQ(rows.at("User ID (MMSI)"), std::to_string(211100000 + tapped));
    dialog->grab().save(QString::fromStdString(qovtest::outputPath("shell_window_ais_full_store_details.png")));
    dialog->close();
    window->liveModes().toggleAis();
}

TEST_F(MainWindowAisTest, ASilentTargetTurnsGreyAtTheSettingAndAReportingOneNeverLeavesTheMap) {
    ASSERT_TRUE(ais.listening);
    nmeaOptions.setAis(ais.connection());
    const double lostMinutes = 0.1; // six seconds
    AppOptions::instance().setAisTargetLostMinutes(lostMinutes);
    start();
    const double lon = 10.30, lat = 54.50;
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(lat, lon), 14);
    const QImage before = frame();
    window->liveModes().toggleAis();
    nmea::NmeaInstrumentsUI* view = window->liveModes().aisView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return !ais.peers.empty(); }, 10000));
    const std::string mmsi = "211000501";
    send(classAReport(211000501, lon, lat, 90.0, 90) + "\r\n");
    ASSERT_TRUE(waitFor([&] { return view->markerCount() == 1; }, 10000));
    const QPoint at = pixelOf(lon, lat);
    frameShowing([&](const QImage& f) { return changedPixels(before, f, at, 8) >= 10; });

    // Ten more reports, each followed by five frames 60 ms apart (at least
    // 300 ms between reports, three seconds in all however slow the frames
    // come): the symbol is in every frame. The silence is timed from just
    // before the last report, which the manager stamps later.
    const int reports = 10, framesPerReport = 5;
    // Stands before the view until the target has turned grey.
    std::optional<nmeatest::TargetUpdateSpy> spy(std::in_place, view);
    QElapsedTimer silent;
    int frames = 0, missing = 0;
    for (int r = 0; r < reports; ++r) {
        if (r == reports - 1) silent.start();
        send(classAReport(211000501, lon, lat, 90.0, 90) + "\r\n");
        for (int f = 0; f < framesPerReport; ++f) {
            runFor(60);
            const QImage now = rgbaOf(window->grabScreenshot());
            ++frames;
            if (changedPixels(before, now, at, 8) < 10) ++missing;
        }
    }
    EXPECT_EQ(frames, reports * framesPerReport);
    EXPECT_EQ(missing, 0) << "frames without the symbol of " << frames;
    EXPECT_EQ(view->iconOf(mmsi).find("aged_"), std::string::npos);
    const QImage live = frameShowing([&](const QImage& f) { return meanSaturation(f, before, at, 8) > 80; });
    savePng(live, "shell_window_ais_target_live.png");
    EXPECT_GT(meanSaturation(live, before, at, 8), 80) << "a live target is coloured";

    // Silent from now on: grey once the lost period has passed, not before.
    const qint64 lostMs = qint64(lostMinutes * 60000);
    ASSERT_TRUE(waitFor([&] { return view->iconOf(mmsi).find("aged_") != std::string::npos; }, int(lostMs) + 5000));
    const qint64 agedAfter = silent.elapsed();
    EXPECT_GE(agedAfter, lostMs - 1); // both clocks count whole milliseconds
    // Grey at the first sweep at or after the lost time, counted from when
    // the last report was taken in: the sweep before it still found the
    // target within it (the service's own times, however late it ran).
    const nmeatest::TargetUpdateSpy::Update* heard = nullptr;
    const nmeatest::TargetUpdateSpy::Update* aged = nullptr;
    for (const auto& u : spy->updates) {
        if (u.mmsi != mmsi) continue;
        if (u.aged) {
            aged = &u;
            break;
        }
        heard = &u;
    }
    ASSERT_TRUE(heard && aged);
    EXPECT_GE(aged->toldMs - heard->receivedMs, lostMs) << "grey before the lost time";
    EXPECT_LT(aged->sweepBeforeMs - heard->receivedMs, lostMs)
        << "the sweep " << aged->sweepBeforeMs - heard->receivedMs << " ms after the report found it lost and left it";
    spy.reset();
    const QImage grey = frameShowing(
        [&](const QImage& f) { return changedPixels(before, f, at, 8) > 10 && meanSaturation(f, before, at, 8) < 40; });
    savePng(grey, "shell_window_ais_target_lost.png");
    EXPECT_GT(changedPixels(before, grey, at, 8), 10) << "the lost target stays on the map";
    EXPECT_LT(meanSaturation(grey, before, at, 8), 40) << "a lost target is grey";
    EXPECT_EQ(view->markerCount(), 1u);
    window->liveModes().toggleAis();
}

// What the vessel's own transponder says of it (VDO sentences: its position
// and its static data) is no target: the own vessel is not drawn as another
// ship, also where another receiver hears it (VDM), while the targets
// around it, read from the same feed, are.
TEST_F(MainWindowAisTest, TheOwnTranspondersReportsDrawNoTarget) {
    ASSERT_TRUE(ais.listening);
    nmeaOptions.setAis(ais.connection());
    start();
    const double ownLon = 10.30, ownLat = 54.50, otherLon = 10.305, otherLat = 54.50;
    window->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(ownLat, ownLon), 14);
    ASSERT_TRUE(waitUntilDrawn());
    window->liveModes().toggleAis();
    nmea::NmeaInstrumentsUI* view = window->liveModes().aisView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return !ais.peers.empty(); }, 10000));
    // The same messages as a target's, sent as the own vessel's.
    auto ownVessel = [](const std::string& vdm) {
        std::string sentence = vdm.substr(0, vdm.rfind('*'));
        sentence.replace(0, 6, "!AIVDO");
        return nmea0183::withChecksum(sentence) + "\r\n";
    };
    // Another receiver on the feed hears the own vessel's transmissions too
    // (VDM), before and after its transponder says them: no target either.
    std::string lines = classAReport(211000601, ownLon, ownLat, 90.0, 90) + "\r\n";
    for (const std::string& s : staticReport(211000601, "OWN SEABRIM", "DOWN", "KIEL", 36)) lines += ownVessel(s);
    lines += ownVessel(classAReport(211000601, ownLon, ownLat, 90.0, 90));
    lines += classAReport(211000601, ownLon, ownLat, 90.0, 90) + "\r\n";
    lines += classAReport(211000602, otherLon, otherLat, 270.0, 270) + "\r\n";
    send(lines);
    // The feed is read in order: once the other ship shows, the own
    // vessel's reports before it have been read.
    ASSERT_TRUE(waitFor([&] { return !view->labelOf("211000602").empty(); }, 10000));
    EXPECT_EQ(view->markerCount(), 1u);
    EXPECT_EQ(view->labelOf("211000602"), "211000602");
    EXPECT_EQ(view->labelOf("211000601"), "");
    const QPoint own = pixelOf(ownLon, ownLat), other = pixelOf(otherLon, otherLat);
    const QImage shown = frameShowing([&](const QImage& f) { return saturatedPixels(f, other, 8) >= 10; });
    savePng(shown, "shell_window_ais_own_transponder.png");
    EXPECT_GE(saturatedPixels(shown, other, 8), 10) << "the other ship is drawn";
    EXPECT_EQ(saturatedPixels(shown, own, 8), 0) << "the own vessel is drawn as no target";
    window->liveModes().toggleAis();
}

TEST_F(MainWindowAisTest, ARecordedTrackHoldsOnePointPerFix) {
    quint16 port = 0;
    TrackEntrySharedPtr entry;
    ASSERT_NO_FATAL_FAILURE(startRecordingFromUdpGps(port, entry));

    // Each fix as its RMC and its GGA in one datagram, as receivers send them;
    // the next goes once the manager has taken this one.
    QUdpSocket sender;
    const int fixes = 6;
    for (int i = 0; i < fixes; ++i)
        ASSERT_TRUE(qovtest::sendFixUntilTaken(sender, port, i == 0, i, 10.30 + 0.0002 * i, 54.50)) << "fix " << i;
    QByteArray text;
    ASSERT_NO_FATAL_FAILURE(qovtest::stopRecordingAndExportGpx(*window, entry, text));
    EXPECT_EQ(text.count("<trkpt"), fixes) << text.toStdString();
}

// A receiver whose week number rolled over sends dates 1024 weeks back: the
// track recorded from it through the window holds the computer's date, with
// the receiver's time of day, and is drawn on the chart.
TEST_F(MainWindowAisTest, ARecordingFromAReceiverWithARolledOverWeekHoldsTodaysDate) {
    quint16 port = 0;
    TrackEntrySharedPtr entry;
    ASSERT_NO_FATAL_FAILURE(startRecordingFromUdpGps(port, entry));

    const QImage before = frame();
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const std::string receiverDate = QLocale::c().toString(today.addDays(-7 * 1024), QStringLiteral("ddMMyy")).toStdString();
    QUdpSocket sender;
    const int fixes = 4;
    for (int i = 0; i < fixes; ++i)
        ASSERT_TRUE(qovtest::sendFixUntilTaken(sender, port, i == 0, i, 10.30 + 0.0005 * i, 54.50, 6.0, 90.0, receiverDate))
            << "fix " << i;
    const QImage shot = frame();
    savePng(shot, "shell_window_recording_rolled_over_week.png");
    const QPoint centre(shot.width() / 2, shot.height() / 2);
    EXPECT_GT(changedPixels(before, shot, centre, 8), 10) << "the own ship is drawn where the fixes put it";
    QByteArray text;
    ASSERT_NO_FATAL_FAILURE(qovtest::stopRecordingAndExportGpx(*window, entry, text));
    EXPECT_EQ(text.count("<trkpt"), fixes) << text.toStdString();
    const QByteArray day = QLocale::c().toString(today, QStringLiteral("yyyy-MM-dd")).toLatin1();
    for (int i = 0; i < fixes; ++i)
        EXPECT_TRUE(text.contains("<time>" + day + "T12:00:0" + QByteArray::number(i) + "Z</time>")) << text.toStdString();
}

// A track recorded through the window across the date line leaves by the
// export as GPX 1.1 by the schema: the fix on the line itself is written at
// -180 (GPX's longitudes stop short of 180), the ones beside it keep their
// sides.
TEST_F(MainWindowAisTest, ARecordingAcrossTheDateLineExportsGpxThatPassesTheSchema) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    quint16 port = 0;
    TrackEntrySharedPtr entry;
    ASSERT_NO_FATAL_FAILURE(startRecordingFromUdpGps(port, entry));
    QUdpSocket sender;
    const double longitudes[] = {179.9996, 179.9998, 180.0, -179.9998};
    int i = 0;
    for (const double lon : longitudes) {
        ASSERT_TRUE(qovtest::sendFixUntilTaken(sender, port, i == 0, i, lon, 54.50)) << "fix " << i;
        ++i;
    }
    savePng(frame(), "shell_window_recording_across_the_date_line.png");
    QByteArray text;
    ASSERT_NO_FATAL_FAILURE(qovtest::stopRecordingAndExportGpx(*window, entry, text));
    EXPECT_EQ(text.count("<trkpt"), i) << text.toStdString();
    EXPECT_TRUE(text.contains("lon=\"-180.00000000\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("lon=\"179.99980000\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("lon=\"-179.99980000\"")) << text.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("across.gpx"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }
    ASSERT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(path, text.toStdString()));
}
