// What a skipper relies on while not looking, on the real main window under
// Xvfb with its own position fed as NMEA over loopback UDP through the
// application's GPS connection: route guidance along a prepared route with
// the steering sentences on a loopback autopilot connection, the anchor
// alarm on screen and in the speaker until acknowledged, a lost fix shown
// within seconds, and fixes the receiver marks void never used.

#include "app/core/app_options.hpp"
#include "app/guidance/anchor_watch.hpp"
#include "app/nmeaui/gps_settings_item.hpp"
#include "app/nmeaui/nmea_alarm_controls.hpp"
#include "app/nmeaui/nmea_instrument_readouts.hpp"
#include "app/nmeaui/nmea_instruments_ui.hpp"
#include "app/nmea/nmea0183.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/guidance/route_assist_preparation.hpp"
#include "app/magnetic/geomagnetic_field.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/overlays/route_assistance_banner.hpp"
#include "app/tracks/route_assistance.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "qtapi/qnav_map.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/app/guidance/geodesic_oracle.hpp"
#include "tests/app/nmea/loopback_tcp_peers.hpp"
#include "tests/app/nmea/nmea_io_test_support.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/app/overlays/underway_fixture.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QHostAddress>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest/QTest>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <tuple>

using namespace qov;
using namespace overlaytest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;
// Metres east and north of (kLon, kLat) on the sphere the application uses.
constexpr double kMetresPerDegree = 111195.18;
double lonOf(double east) { return kLon + east / (kMetresPerDegree * std::cos(kLat * kPi / 180.0)); }
double latOf(double northMetres) { return kLat + northMetres / kMetresPerDegree; }

std::string rmcAt(double latitude, double longitude, char status, double knots, double course) {
    nmea0183::Rmc r;
    r.time = nmea0183::Time{12, 0, 0};
    r.status = status;
    r.latitude = latitude;
    r.longitude = longitude;
    r.speedKnots = knots;
    r.trackTrue = course;
    r.date = nmea0183::Date{27, 12, 2026};
    return nmea0183::format(r, "GP") + "\r\n";
}

std::string rmc(double east, double northMetres, char status, double knots = 6.0, double course = 90.0) {
    return rmcAt(latOf(northMetres), lonOf(east), status, knots, course);
}

// A GGA of quality 0 at the position: the receiver has no fix.
std::string voidGga(double east, double northMetres) {
    const double lat = latOf(northMetres), lon = lonOf(east);
    const double latMin = (lat - std::floor(lat)) * 60, lonMin = (lon - std::floor(lon)) * 60;
    char body[160];
    std::snprintf(body, sizeof body, "$GPGGA,120000,%02d%07.4f,N,%03d%07.4f,E,0,00,,,M,,M,,", int(lat), latMin,
                  int(lon), lonMin);
    return nmea0183::withChecksum(body) + "\r\n";
}

// The last whole group of steering sentences (RMB first) in what the
// autopilot connection received.
std::vector<nmea0183::Sentence> lastSteeringGroup(const QByteArray& received) {
    std::vector<nmea0183::Sentence> group;
    for (const QByteArray& line : received.split('\n')) {
        if (!line.endsWith('\r')) continue; // a line still arriving
        const nmea0183::Sentence s = nmea0183::parse(line.chopped(1).toStdString());
        if (std::holds_alternative<nmea0183::Rmb>(s.body)) group.clear();
        group.push_back(s);
    }
    return group;
}

// Follows the track manager after the followers already there (the window's
// overlays, the anchor watch): at the first "no fix" the manager tells, when
// each of those has heard it, it runs `atLoss` once.
struct FixLossProbe : LocationFollowerDelegate {
    explicit FixLossProbe(std::function<void()> atLossOnce) : atLoss(std::move(atLossOnce)) {
        TrackManager::instance().addFollower(this);
    }
    ~FixLossProbe() override { TrackManager::instance().removeFollower(this); }
    void onLocation(double, double, double, double) override {}
    void onGpsStatus(bool hasFix) override {
        if (hasFix || told) return;
        told = true;
        atLoss();
    }
    void onRecordedTrackChanged() override {}
    void onError(bool, QString) override {}
    std::function<void()> atLoss;
    bool told = false;
};

bool reddish(QRgb p) { return qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80; }
bool greenish(QRgb p) { return qGreen(p) > 180 && qRed(p) < 80 && qBlue(p) < 80; }
bool bluish(QRgb p) { return qBlue(p) > 150 && qBlue(p) > qRed(p) + 60; }
bool greyish(QRgb p) {
    return std::abs(qRed(p) - qGreen(p)) < 16 && std::abs(qGreen(p) - qBlue(p)) < 16 && qRed(p) < 235;
}

// Pixels matching `test` in the box.
template <class F>
int count(const QImage& image, const QRect& box, F test) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.valid(x, y) && test(image.pixel(x, y))) ++n;
    return n;
}
// ... in the box of half size `half` around `centre`.
template <class F>
int count(const QImage& image, QPoint centre, int half, F test) {
    return count(image, QRect(centre - QPoint(half, half), centre + QPoint(half, half)), test);
}

// The groups of the four steering sentences (RMB, RMC, APB, XTE) in what the
// autopilot connection received, a group still arriving left out.
std::vector<std::vector<nmea0183::Sentence>> steeringGroups(const QByteArray& received) {
    std::vector<std::vector<nmea0183::Sentence>> groups;
    for (const QByteArray& line : received.split('\n')) {
        if (!line.endsWith('\r')) continue;
        const nmea0183::Sentence s = nmea0183::parse(line.chopped(1).toStdString());
        if (std::holds_alternative<nmea0183::Rmb>(s.body)) groups.emplace_back();
        if (!groups.empty()) groups.back().push_back(s);
    }
    if (!groups.empty() && groups.back().size() < 4) groups.pop_back();
    return groups;
}

// A stored route of points at given positions (latitude, longitude, name).
class RouteOfPositions : public RouteAssistSource {
public:
    std::vector<std::tuple<double, double, QString>> points;
    bool isRoute() const override { return true; }
    std::vector<int> loadRoute(EditableRoute& route) const override {
        for (const auto& [latitude, longitude, name] : points) route.appendPointWithName(longitude, latitude, name);
        return {};
    }
    std::shared_ptr<std::vector<double>> simplifiedPoints() const override { return nullptr; }
    PoiCollectionSharedPtr waypointCollection() const override { return nullptr; }
};

// A stored route of named points, as the route manager hands it to
// guidance preparation.
class RouteOfPoints : public RouteAssistSource {
public:
    std::vector<std::tuple<double, double, QString>> points; // east, north, name
    bool isRoute() const override { return true; }
    std::vector<int> loadRoute(EditableRoute& route) const override {
        for (const auto& [east, northMetres, name] : points) route.appendPointWithName(lonOf(east), latOf(northMetres), name);
        return {};
    }
    std::shared_ptr<std::vector<double>> simplifiedPoints() const override { return nullptr; }
    PoiCollectionSharedPtr waypointCollection() const override { return nullptr; }
};

// Whether a distance the banner shows ("123 metres", cut to whole metres;
// "1.75 kilo metres" above 400 m, cut to 10 m) is `metres` within that
// display step (and a centimetre for the position as sent).
bool readsAs(const QString& shown, double metres) {
    auto within = [metres](double cut, double step) { return cut - 0.01 <= metres && metres < cut + step + 0.01; };
    const QRegularExpressionMatch whole = QRegularExpression(QStringLiteral("^(\\d+) metres$")).match(shown);
    if (whole.hasMatch()) return within(whole.captured(1).toDouble(), 1.0);
    const QRegularExpressionMatch kilo = QRegularExpression(QStringLiteral("^([0-9.]+) kilo metres$")).match(shown);
    return kilo.hasMatch() && within(kilo.captured(1).toDouble() * 1000, 10.0);
}

class UnderwaySafety : public UnderwayTest {
protected:
    void SetUp() override {
        UnderwayTest::SetUp();
        // The window itself must provide what guidance needs.
        setRouteEdgeIndexFactory(nullptr);
    }
    void TearDown() override {
        TrackManager& manager = TrackManager::instance();
        manager.stopAnchorWatch();
        manager.stopRouteAssistance();
        UnderwayTest::TearDown();
    }

    void send(const std::string& lines) { sendGps(lines); }
    // Prepares `source` for guidance as the route screens do and starts
    // guidance on it through the window; its banner, or null (the failure
    // told) when the preparation fails or no banner shows.
    RouteAssistanceUI* startGuidance(std::shared_ptr<const RouteAssistSource> source, bool hasAutoPilotConnection) {
        RouteAssistForTrackEntry preparation(std::move(source), hasAutoPilotConnection);
        preparation.execute();
        if (preparation.failed()) {
            ADD_FAILURE() << preparation.errorMessage().toStdString();
            return nullptr;
        }
        window->liveModes().startRouteAssistance(preparation.result());
        return qobject_cast<RouteAssistanceUI*>(window->liveModes().routeAssistanceObject());
    }
    // A DBT sentence of `metres` from the newest instrument peer.
    static void sendDepth(nmeatest::LoopbackTcpPeers& instruments, const char* metres) {
        instruments.peers.back()->write(
            nmea0183::withChecksum(std::string("$SDDBT,,f,") + metres + ",M,,F").c_str());
        instruments.peers.back()->write("\r\n");
        instruments.peers.back()->flush();
    }
    // Starts the instruments view on `instruments` (the AIS connection of
    // the shown window), sends a depth of 2.1 m and arms the depth alarm at
    // a minimum of 3 m as the user does: the read-out, then its dialog. Its
    // read-outs, or null (the failure told).
    nmea::NmeaInstrumentReadouts* armDepthAlarm(nmeatest::LoopbackTcpPeers& instruments) {
        window->liveModes().toggleAis();
        nmea::NmeaInstrumentsUI* view = window->liveModes().aisView();
        if (!view || !waitFor([&] { return !instruments.peers.empty(); }, 10000)) {
            ADD_FAILURE() << "no instruments view or no instrument connection";
            return nullptr;
        }
        nmea::NmeaInstrumentReadouts& readouts = view->readouts();
        sendDepth(instruments, "2.1");
        if (!waitFor([&] { return readouts.depthReadout() != nullptr; }, 10000)) {
            ADD_FAILURE() << "no depth read-out";
            return nullptr;
        }
        QTest::mouseClick(readouts.depthReadout(), Qt::LeftButton);
        nmea::NmeaAlarmController* dialog = readouts.alarmToggler()->openDialog();
        if (!dialog) {
            ADD_FAILURE() << "no alarm dialog";
            return nullptr;
        }
        dialog->minimumBox()->setChecked(true);
        dialog->maximumBox()->setChecked(false);
        dialog->minimumRow()->edit()->setText(QStringLiteral("3"));
        const bool applied = dialog->applyAlarms();
        dialog->close();
        if (!applied) ADD_FAILURE() << "the depth alarm was not set";
        return applied ? &readouts : nullptr;
    }
    // Sets the anchor watch on the anchor at (kLon, kLat) as the window's
    // action does; its overlay and watcher, or false (the failure told).
    bool startAnchorWatch(AnchorAlarmOverlay*& overlay, AnchorWatcher*& watcher) {
        window->liveModes().anchorAlarmActionBody(kLon, kLat, false);
        overlay = qobject_cast<AnchorAlarmOverlay*>(window->liveModes().anchorOverlayObject());
        watcher = TrackManager::instance().anchorWatcher();
        if (!overlay || !watcher || !TrackManager::instance().isAnchorWatchOn()) {
            ADD_FAILURE() << "the anchor watch did not start";
            return false;
        }
        return true;
    }
    // Sends `lines` every 300 ms until `done` holds or the time is up.
    bool feedUntil(const std::function<std::string()>& lines, const std::function<bool()>& done, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            send(lines());
            if (waitFor(done, 300)) return true;
        }
        return false;
    }
};

} // namespace

// A route A (0, 0) - B (600 m east) - C (600 m east, 600 m north); the boat
// sails the first leg 30 m north of it. The banner names B with the
// distance along the route and the bearing computed here, and the
// autopilot connection receives RMB, RMC, APB and XTE with the cross-track
// error and steering side computed here.
TEST_F(UnderwaySafety, GuidanceFromLoopbackFixesShowsTheNextPointAndSteersTheAutopilot) {
    nmeatest::LoopbackTcpPeers autopilot;
    ASSERT_TRUE(autopilot.listening);
    nmea::NmeaConnectionSummary out = autopilot.connection();
    out.openMode = nmea::NmeaReadWriteMode;
    nmeaOptions.setAutoPilot(out);
    startWhite();

    auto source = std::make_shared<RouteOfPoints>();
    source->points = {{0, 0, "A"}, {600, 0, "B"}, {600, 600, "C"}};
    auto* banner = startGuidance(source, true);
    ASSERT_NE(banner, nullptr);

    constexpr double kOff = 30.0;
    double east = 60;
    double lastEast = east;
    QByteArray steering;
    const bool guided = feedUntil(
        [&] {
            lastEast = east;
            east += 25;
            return rmc(lastEast, kOff, 'A');
        },
        [&] {
            for (QTcpSocket* peer : autopilot.peers) steering += peer->readAll();
            return banner->firstLabel()->text() == QStringLiteral("B") && steering.count("XTE") >= 2 && lastEast > 200;
        },
        20000);
    ASSERT_TRUE(guided) << banner->firstLabel()->text().toStdString() << " | "
                        << banner->secondLabel()->text().toStdString() << " | " << steering.toStdString();
    // The worker takes one fix a second and drops those arriving meanwhile:
    // one more fix goes again every 300 ms until its answer shows.
    lastEast += 25;
    const double bearing = 90.0 + std::atan2(kOff, 600 - lastEast) * 180.0 / kPi;
    const QRegularExpression detailForm(QStringLiteral("^(\\d+) metres, ([0-9.]+)\\x{00B0} to B$"));
    feedUntil(
        [&] { return rmc(lastEast, kOff, 'A'); },
        [&] {
            for (QTcpSocket* peer : autopilot.peers) steering += peer->readAll();
            const QRegularExpressionMatch now = detailForm.match(banner->secondLabel()->text());
            const std::vector<nmea0183::Sentence> group = lastSteeringGroup(steering);
            const auto* rmb = group.size() == 4 ? std::get_if<nmea0183::Rmb>(&group[0].body) : nullptr;
            return now.hasMatch() && std::abs(now.captured(2).toDouble() - bearing) < 0.3 && rmb && rmb->bearingTrue &&
                   std::abs(*rmb->bearingTrue - bearing) < 1.0;
        },
        10000);
    // Nothing more is read: a group still on its way would be cut.
    runPending();
    const QImage shown = window->grab().toImage();
    savePng(shown, "underway_route_guidance.png");

    EXPECT_EQ(banner->firstLabel()->text(), QStringLiteral("B"));
    const QString detail = banner->secondLabel()->text();
    const QRegularExpressionMatch m = detailForm.match(detail);
    ASSERT_TRUE(m.hasMatch()) << detail.toStdString();
    // Along the route from the point abeam, and straight from the boat.
    EXPECT_NEAR(m.captured(1).toDouble(), 600 - lastEast, 3.0) << detail.toStdString();
    EXPECT_NEAR(m.captured(2).toDouble(), bearing, 0.3) << detail.toStdString();
    EXPECT_NE(banner->etaButton()->text(), QStringLiteral("ETA: unknown"));
    // The cross-track error under it: 30 m off, north of an eastbound leg,
    // so steer right (south).
    EXPECT_TRUE(banner->crossTrackLabel()->isVisible());
    const QRegularExpressionMatch x = QRegularExpression(QStringLiteral("^XTE (\\d+) metres, steer R$"))
                                          .match(banner->crossTrackLabel()->text());
    ASSERT_TRUE(x.hasMatch()) << banner->crossTrackLabel()->text().toStdString();
    EXPECT_NEAR(x.captured(1).toDouble(), kOff, 1.0);

    // The steering of the last fix, read back by our codec.
    const std::vector<nmea0183::Sentence> group = lastSteeringGroup(steering);
    ASSERT_EQ(group.size(), 4u) << steering.toStdString();
    const auto& rmb = std::get<nmea0183::Rmb>(group[0].body);
    EXPECT_EQ(rmb.originId, "A");
    EXPECT_EQ(rmb.destinationId, "B");
    ASSERT_TRUE(rmb.crossTrackNm && rmb.steer);
    EXPECT_NEAR(*rmb.crossTrackNm, kOff / 1852.0, 0.006);
    EXPECT_EQ(*rmb.steer, 'R') << "north of an eastbound leg: steer right (south)";
    ASSERT_TRUE(rmb.bearingTrue);
    EXPECT_NEAR(*rmb.bearingTrue, bearing, 1.0);
    ASSERT_TRUE(std::holds_alternative<nmea0183::Rmc>(group[1].body));
    ASSERT_TRUE(std::holds_alternative<nmea0183::Apb>(group[2].body));
    EXPECT_EQ(std::get<nmea0183::Apb>(group[2].body).destinationId, "B");
    const auto& xte = std::get<nmea0183::Xte>(group[3].body);
    ASSERT_TRUE(xte.crossTrack && xte.steer);
    EXPECT_NEAR(*xte.crossTrack, kOff / 1852.0, 0.006);
    EXPECT_EQ(*xte.steer, 'R');
    EXPECT_EQ(group[0].talker, "EC");
    EXPECT_TRUE(said.empty()) << said.front().text.toStdString();
    for (QTcpSocket* s : autopilot.peers) s->deleteLater();
}

// A 50 m anchor circle; the boat drifts from 20 m to 66 m: the circle turns
// red, "Anchor radius breached" shows with "Acknowledge", the alarm sound
// plays until acknowledged. The feed stops: within seconds the alarm says
// "Anchor watch has no position fix" and sounds again.
TEST_F(UnderwaySafety, TheAnchorAlarmShowsAndSoundsUntilAcknowledgedAndALostFixAlarmsToo) {
    startWhite();
    TrackManager& manager = TrackManager::instance();
    AnchorAlarmOverlay* overlay = nullptr;
    AnchorWatcher* watcher = nullptr;
    ASSERT_TRUE(startAnchorWatch(overlay, watcher));
    ASSERT_TRUE(feedUntil([] { return rmc(20, 0, 'A', 0.2); }, [&] { return manager.hasGpsFix(); }, 10000));
    EXPECT_FALSE(watcher->alarmOn());
    EXPECT_TRUE(!overlay->alarmPanel() || overlay->alarmPanel()->isHidden());

    // The circle's pixels, wherever the map turned: the chart is white and
    // no other red or green is drawn inside this box.
    const QRect circleBox(100, 90, 700, 450);
    auto circlePixels = [&](const QImage& image, bool (*test)(QRgb)) { return count(image, circleBox, test); };
    waitUntilDrawn();
    const QImage calm = window->grab().toImage();
    savePng(calm, "underway_anchor_calm.png");
    EXPECT_GT(circlePixels(calm, greenish), 300);
    EXPECT_EQ(circlePixels(calm, reddish), 0);

    ASSERT_TRUE(feedUntil([] { return rmc(66, 0, 'A', 0.2); }, [&] { return watcher->alarmOn(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return overlay->alarmPanel() && overlay->alarmPanel()->isVisible(); }, 2000));
    EXPECT_EQ(overlay->alarmLabel()->text(), QStringLiteral("Anchor radius breached"));
    EXPECT_TRUE(overlay->acknowledgeButton()->isVisible());

    // The tone: the player runs and its position moves on.
    const AnchorAlarmSound* sound = watcher->sound();
    ASSERT_NE(sound, nullptr);
    qint64 firstPosition = -1;
    bool advancing = false;
    feedUntil([] { return rmc(66, 0, 'A', 0.2); },
              [&] {
                  if (!sound->playing()) return false;
                  if (firstPosition < 0) firstPosition = sound->positionMs();
                  advancing = sound->positionMs() > firstPosition + 200;
                  return advancing;
              },
              8000);
    const QString audioError = sound->errorText();
    if (!advancing && audioError.contains(QStringLiteral("audio"), Qt::CaseInsensitive) &&
        !audioError.contains(QStringLiteral("service"), Qt::CaseInsensitive)) {
        // No audio output on this machine: the panel says under the alarm
        // that its sound cannot play.
        ASSERT_TRUE(waitFor([&] { return overlay->alarmSoundLabel()->isVisible(); }, 3000)) << audioError.toStdString();
        EXPECT_EQ(overlay->alarmSoundLabel()->text(),
                  QStringLiteral("The alarm sound cannot play: the computer has no audio output."));
    } else {
        EXPECT_TRUE(advancing) << "the alarm tone did not start: " << audioError.toStdString();
        EXPECT_FALSE(overlay->alarmSoundLabel()->isVisible());
    }

    waitUntilDrawn();
    const QImage alarm = window->grab().toImage();
    savePng(alarm, "underway_anchor_alarm.png");
    EXPECT_GT(circlePixels(alarm, reddish), 300);
    EXPECT_EQ(circlePixels(alarm, greenish), 0);
    const QRect panel = overlay->alarmPanel()->geometry();
    EXPECT_GT(count(alarm, panel.center() - QPoint(panel.width() / 2 - 4, 0), 2, reddish), 10);

    // The keys stay with the map: the panel's button takes no focus.
    EXPECT_EQ(overlay->acknowledgeButton()->focusPolicy(), Qt::NoFocus);
    // Acknowledged: silent, but still on screen while the boat is outside.
    QTest::mouseClick(overlay->acknowledgeButton(), Qt::LeftButton);
    EXPECT_TRUE(watcher->acknowledged());
    feedUntil([] { return rmc(66, 0, 'A', 0.2); }, [] { return false; }, 1000);
    EXPECT_FALSE(sound->playing());
    EXPECT_TRUE(overlay->alarmPanel()->isVisible());
    EXPECT_FALSE(overlay->acknowledgeButton()->isVisible());

    // The feed stops: the fix is lost within seconds and the alarm says so.
    // The watch has it from the track manager's loss of the fix as that is
    // told, not from its own check a minute on.
    bool watchLostWithTheManager = false;
    FixLossProbe probe([&] { watchLostWithTheManager = watcher->fixLost(); });
    ASSERT_TRUE(waitFor([&] { return watcher->fixLost(); }, 10000));
    ASSERT_TRUE(probe.told);
    EXPECT_TRUE(watchLostWithTheManager);
    ASSERT_TRUE(waitFor([&] { return overlay->alarmLabel()->text() == QStringLiteral("Anchor watch has no position fix"); },
                        2000));
    EXPECT_TRUE(overlay->alarmPanel()->isVisible());
    EXPECT_TRUE(overlay->acknowledgeButton()->isVisible());
    EXPECT_FALSE(watcher->acknowledged());
    if (advancing) { EXPECT_TRUE(waitFor([&] { return sound->playing(); }, 3000)); }
    waitUntilDrawn();
    const QImage lost = window->grab().toImage();
    savePng(lost, "underway_anchor_no_fix.png");
    EXPECT_GT(circlePixels(lost, reddish), 300);

    // Back inside: the alarm ends.
    ASSERT_TRUE(feedUntil([] { return rmc(10, 0, 'A', 0.2); }, [&] { return !watcher->alarmOn(); }, 10000));
    EXPECT_FALSE(overlay->alarmPanel()->isVisible());
    EXPECT_FALSE(sound->playing());
    EXPECT_TRUE(said.empty()) << said.front().text.toStdString();
}

// Dragging the anchor into shallow water while following a route: the depth
// alarm, the guidance banner with its cross-track line and the anchor alarm
// are all on at once. Each is drawn whole where the user can read it; the
// anchor alarm's panel stands below the others, never over them.
TEST_F(UnderwaySafety, TheAnchorAlarmHidesNeitherTheDepthAlarmNorTheSteering) {
    nmeatest::LoopbackTcpPeers instruments;
    ASSERT_TRUE(instruments.listening);
    nmeaOptions.setAis(instruments.connection());
    startWhite();
    nmea::NmeaInstrumentReadouts* armed = armDepthAlarm(instruments);
    ASSERT_NE(armed, nullptr);
    nmea::NmeaInstrumentReadouts& readouts = *armed;
    auto sendDepth = [&] { UnderwaySafety::sendDepth(instruments, "2.1"); };

    auto source = std::make_shared<RouteOfPoints>();
    source->points = {{-600, 30, "A"}, {600, 30, "B"}};
    auto* banner = startGuidance(source, false);
    ASSERT_NE(banner, nullptr);
    AnchorAlarmOverlay* anchor = nullptr;
    AnchorWatcher* watcher = nullptr;
    ASSERT_TRUE(startAnchorWatch(anchor, watcher));
    ASSERT_TRUE(feedUntil(
        [&] {
            sendDepth();
            return rmc(66, 0, 'A', 0.5);
        },
        [&] {
            return watcher->alarmOn() && anchor->alarmPanel() && anchor->alarmPanel()->isVisible() &&
                   readouts.alarmLine() && readouts.alarmLine()->isVisible() && banner->crossTrackLabel()->isVisible();
        },
        15000));
    EXPECT_EQ(readouts.alarmLine()->text(), QStringLiteral("Depth alarm: 2.10 m"));

    // Once the window has laid its bands out again, nothing else lies under
    // the panel, and each of the others shows on the screen as it draws
    // itself.
    const std::vector<QWidget*> others = {readouts.depthReadout(), readouts.alarmLine(), banner->firstLabel(),
                                          banner->secondLabel(), banner->etaButton(), banner->crossTrackLabel()};
    auto clear = [&] {
        const QRect panel = anchor->alarmPanel()->geometry();
        for (QWidget* other : others)
            if (other->isVisible() && other->geometry().intersects(panel)) return false;
        return true;
    };
    ASSERT_TRUE(waitFor(clear, 5000)) << "the anchor alarm at " << anchor->alarmPanel()->y() << " covers the line at "
                                      << readouts.alarmLine()->y() << " or the banner at " << banner->firstLabel()->y();
    const QRect panel = anchor->alarmPanel()->geometry();
    EXPECT_GT(panel.top(), banner->crossTrackLabel()->geometry().bottom());
    EXPECT_TRUE(window->rect().contains(panel));
    // What the window shows where each one is: its own picture.
    QImage shown;
    auto drawnAsItself = [&](QWidget* widget) {
        const QImage own = navgl::util::convertedOnThisThread(widget->grab().toImage(), QImage::Format_RGBA8888);
        const QRect box = widget->geometry();
        const QImage there = navgl::util::convertedOnThisThread(shown.copy(box), QImage::Format_RGBA8888);
        return qovtest::pixelsChangedIn(own, there, QRect(QPoint(0, 0), box.size())) < box.width() * box.height() / 20;
    };
    waitFor(
        [&] {
            shown = window->grab().toImage();
            return std::all_of(others.begin(), others.end(), drawnAsItself) && drawnAsItself(anchor->alarmPanel());
        },
        5000);
    savePng(shown, "underway_anchor_alarm_below_depth_alarm_and_steering.png");
    for (QWidget* other : others) EXPECT_TRUE(drawnAsItself(other)) << other->metaObject()->className();
    EXPECT_TRUE(drawnAsItself(anchor->alarmPanel()));
    EXPECT_EQ(anchor->alarmLabel()->text(), QStringLiteral("Anchor radius breached"));

    // Acknowledged and then back inside: the panel goes and takes no room.
    QTest::mouseClick(anchor->acknowledgeButton(), Qt::LeftButton);
    ASSERT_TRUE(feedUntil([] { return rmc(10, 0, 'A', 0.2); }, [&] { return !watcher->alarmOn(); }, 10000));
    EXPECT_FALSE(anchor->alarmPanel()->isVisible());
    window->liveModes().stopAis();
    for (QTcpSocket* s : instruments.peers) s->deleteLater();
}

// The assets the alarms take their sounds from are a copy without the two
// tones: the depth alarm and the anchor alarm are raised and shown as ever,
// and each one's panel says under its text that its sound cannot play, on
// screen where the user reads it, for as long as the alarm shows.
TEST_F(UnderwaySafety, AnAlarmWhoseToneCannotPlaySaysSoOnItsPanel) {
    QTemporaryDir assets;
    ASSERT_TRUE(assets.isValid());
    ASSERT_TRUE(QDir(assets.path()).mkpath(QStringLiteral("styles")));
    for (const char* message : {"minimum_depth_breached.mp3", "maximum_depth_breached.mp3"})
        ASSERT_TRUE(QFile::copy(qovtest::kWindowAssets + QStringLiteral("/styles/") + QLatin1String(message),
                                assets.filePath(QStringLiteral("styles/") + QLatin1String(message))));
    nmeatest::LoopbackTcpPeers instruments;
    ASSERT_TRUE(instruments.listening);
    nmeaOptions.setAis(instruments.connection());
    startWhite();
    nmeaOptions.setAssetsFolder(assets.path());
    nmea::NmeaInstrumentReadouts* armed = armDepthAlarm(instruments);
    ASSERT_NE(armed, nullptr);
    nmea::NmeaInstrumentReadouts& readouts = *armed;

    AnchorAlarmOverlay* anchor = nullptr;
    AnchorWatcher* watcher = nullptr;
    ASSERT_TRUE(startAnchorWatch(anchor, watcher));
    ASSERT_TRUE(feedUntil(
        [&] {
            sendDepth(instruments, "2.1");
            return rmc(66, 0, 'A', 0.5);
        },
        [&] {
            return watcher->alarmOn() && anchor->alarmPanel() && anchor->alarmPanel()->isVisible() &&
                   readouts.alarmSoundLine() && readouts.alarmSoundLine()->isVisible();
        },
        15000));
    EXPECT_EQ(readouts.alarmLine()->text(), QStringLiteral("Depth alarm: 2.10 m"));
    EXPECT_EQ(readouts.alarmSoundLine()->text(),
              QStringLiteral("The alarm sound cannot play: the tone file tingsound.mp3 is missing."));
    EXPECT_EQ(anchor->alarmLabel()->text(), QStringLiteral("Anchor radius breached"));
    ASSERT_TRUE(anchor->alarmSoundLabel()->isVisible());
    EXPECT_EQ(anchor->alarmSoundLabel()->text(),
              QStringLiteral("The alarm sound cannot play: the tone file anchoralarm.mp3 is missing."));

    // Each line under its alarm's text, whole, and the anchor panel below
    // the read-outs' lines.
    auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
    ASSERT_TRUE(waitFor(
        [&] {
            return readouts.alarmSoundLine()->geometry().top() >= readouts.alarmLine()->geometry().bottom() &&
                   !anchor->alarmPanel()->geometry().intersects(readouts.alarmSoundLine()->geometry());
        },
        5000));
    const QRect depthText = readouts.alarmLine()->geometry();
    const QRect anchorText = inWindow(anchor->alarmLabel());
    const QRect depthSound = readouts.alarmSoundLine()->geometry();
    const QRect anchorSound = inWindow(anchor->alarmSoundLabel());
    EXPECT_GT(anchorSound.top(), anchorText.bottom() - 2);
    EXPECT_TRUE(window->rect().contains(depthSound));
    EXPECT_TRUE(window->rect().contains(inWindow(anchor->alarmPanel())));
    const QFontMetrics anchorFont(anchor->alarmSoundLabel()->font());
    EXPECT_LE(anchorFont.horizontalAdvance(anchor->alarmSoundLabel()->text()), anchorSound.width());
    const QFontMetrics depthFont(readouts.alarmSoundLine()->font());
    EXPECT_LE(depthFont.horizontalAdvance(readouts.alarmSoundLine()->text()), depthSound.width());

    // What the window shows there: text on the red of each panel.
    auto white = [](QRgb p) { return qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220; };
    auto dark = [](QRgb p) { return qRed(p) < 70 && qGreen(p) < 70 && qBlue(p) < 70; };
    QImage shown;
    auto drawn = [&] {
        shown = window->grab().toImage();
        return count(shown, anchorSound, white) > 60 && count(shown, depthSound, dark) > 60 &&
               count(shown, depthSound, reddish) > depthSound.width() * depthSound.height() / 3 &&
               count(shown, anchorSound, reddish) > anchorSound.width() * anchorSound.height() / 3;
    };
    waitUntilDrawn();
    EXPECT_TRUE(waitFor(drawn, 5000));
    savePng(shown, "underway_alarm_sound_cannot_play.png");
    EXPECT_GT(count(shown, anchorSound, white), 60);
    EXPECT_GT(count(shown, depthSound, dark), 60);
    EXPECT_GT(count(shown, depthText, dark), 60);
    EXPECT_GT(count(shown, anchorText, white), 60);
    // The player's own error about the missing file, which comes later,
    // leaves the plain reason.
    EXPECT_EQ(anchor->alarmSoundLabel()->text(),
              QStringLiteral("The alarm sound cannot play: the tone file anchoralarm.mp3 is missing."));

    // Acknowledged, the alarm still shows and so does the line; back inside
    // and in deep water, both alarms go with their lines.
    QTest::mouseClick(anchor->acknowledgeButton(), Qt::LeftButton);
    EXPECT_TRUE(watcher->acknowledged());
    EXPECT_TRUE(anchor->alarmSoundLabel()->isVisible());
    ASSERT_TRUE(feedUntil(
        [&] {
            sendDepth(instruments, "8.5");
            return rmc(10, 0, 'A', 0.2);
        },
        [&] { return !watcher->alarmOn() && readouts.alarmLine()->isHidden(); }, 10000));
    EXPECT_FALSE(anchor->alarmPanel()->isVisible());
    EXPECT_TRUE(readouts.alarmSoundLine()->isHidden());
    window->liveModes().stopAis();
    for (QTcpSocket* s : instruments.peers) s->deleteLater();
}

// Following: live fixes move the marker and fill the course and speed
// read-out. Then fixes marked void 1 km away: the boat does not jump, and
// within seconds the marker is greyed, the read-out blank and the status
// scanning; the next valid fix brings everything back.
TEST_F(UnderwaySafety, VoidFixesAreIgnoredAndALostFixIsShownWithinSeconds) {
    startWhite();
    TrackManager& manager = TrackManager::instance();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(manager.isFollowing());
    double east = 0;
    ASSERT_TRUE(feedUntil([&] { return rmc(east += 12, 0, 'A'); },
                          [&] { return east > 60 && window->speedReadout()->isVisible(); }, 10000));
    waitFor([&] {
        const auto shown = window->liveModes().myLocationOverlayObject();
        return shown && shown->positionMarker();
    }, 5000);
    const auto location = window->liveModes().myLocationOverlayObject();
    ASSERT_TRUE(location && location->positionMarker());
    EXPECT_FALSE(location->isFixLost());
    const QString live = window->speedReadout()->text();
    EXPECT_FALSE(live.startsWith(QStringLiteral("--"))) << live.toStdString();
    const std::shared_ptr<GpsLocationFix> before = manager.lastFix();
    ASSERT_TRUE(before);
    const QImage shownLive = grab();
    savePng(shownLive, "underway_fix_live.png");
    const QPoint boat = pixelOf(before->longitude, before->latitude);
    EXPECT_GT(count(shownLive, boat, 6, bluish), 10);

    // The marker is greyed as the track manager tells the fix lost (its
    // time-out counts from the last valid fix; void ones do not reset it),
    // and void fixes that come after it leave it grey.
    bool greyedAtTheLoss = false;
    FixLossProbe probe([&] { greyedAtTheLoss = location->isFixLost(); });
    int voidsAfterTheLoss = 0;
    feedUntil(
        [&] {
            if (probe.told) ++voidsAfterTheLoss;
            return rmc(1000, 500, 'V') + voidGga(1000, 500);
        },
        [&] { return voidsAfterTheLoss > 3; }, 20000);
    ASSERT_TRUE(probe.told) << "the fix was never lost";
    EXPECT_TRUE(greyedAtTheLoss) << "the lost fix was not shown as it was lost";
    EXPECT_TRUE(location->isFixLost()) << "a void fix brought the marker back";
    const std::shared_ptr<GpsLocationFix> after = manager.lastFix();
    ASSERT_TRUE(after);
    EXPECT_DOUBLE_EQ(after->longitude, before->longitude) << "a void fix was used";
    EXPECT_DOUBLE_EQ(after->latitude, before->latitude);
    EXPECT_FALSE(manager.hasGpsFix());
    EXPECT_TRUE(window->speedReadout()->text().startsWith(QStringLiteral("--"))) << window->speedReadout()->text().toStdString();
    EXPECT_TRUE(window->speedReadout()->text().contains(QStringLiteral(", --")));
    EXPECT_EQ(window->trackingStatus()->text(), QStringLiteral("SCAN."));
    const QImage shownLost = grab();
    savePng(shownLost, "underway_fix_lost.png");
    EXPECT_EQ(count(shownLost, boat, 6, bluish), 0) << "the marker is still live blue";
    EXPECT_GT(count(shownLost, boat, 6, greyish), 10);
    EXPECT_NEAR(map()->coordinate().second, before->longitude, 1e-4) << "the map followed a void fix";
    // No error box: a receiver without a fix is alive.
    EXPECT_TRUE(said.empty()) << said.front().text.toStdString();

    ASSERT_TRUE(feedUntil([&] { return rmc(east += 12, 0, 'A'); }, [&] { return manager.hasGpsFix(); }, 5000));
    EXPECT_FALSE(location->isFixLost());
    ASSERT_TRUE(feedUntil([&] { return rmc(east += 12, 0, 'A'); },
                          [&] { return !window->speedReadout()->text().startsWith(QStringLiteral("--")); }, 5000));
}

namespace {

// Fast connection timings for one test (the UDP silence after 400 ms
// instead of three minutes), the defaults again after it.
struct FastConnectionTimings {
    FastConnectionTimings() { nmea::NmeaServiceRegistry::instance().setTimings(nmeatest::fastTimings()); }
    ~FastConnectionTimings() { nmea::NmeaServiceRegistry::instance().setTimings(nmea::ReaderTimings{}); }
};

} // namespace

// The anchor alarm set from the More menu (the first fix is the anchor)
// while Follow is on, and the GPS connection fails before any fix: a UDP GPS
// that stays silent ("3 minutes", shortened here), a TCP GPS that is down.
// Follow stops with the box; the anchor watch stays, alarms "no position
// fix" with the connection's error text and sounds until acknowledged; the
// connection keeps trying (no further box), and once fixes come the watch
// takes its anchor and goes quiet.
TEST_F(UnderwaySafety, AnArmedAnchorWatchKeepsAlarmingWhenTheGpsConnectionFails) {
    FastConnectionTimings timings;
    startWhite();
    TrackManager& manager = TrackManager::instance();
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "TCP GPS down" : "UDP GPS silent");
        said.clear();
        QTcpServer gpsServer; // the TCP GPS, down until it is listening
        ASSERT_TRUE(gpsServer.listen(QHostAddress::LocalHost, 0));
        const quint16 tcpPort = gpsServer.serverPort();
        gpsServer.close();
        nmea::NmeaConnectionSummary gps;
        if (tcp) {
            gps.type = nmea::TcpConnection;
            gps.address = QStringLiteral("127.0.0.1");
            gps.portOrBaud = tcpPort;
        } else {
            gps.type = nmea::UdpInConnection;
            gps.portOrBaud = gpsPort;
        }
        gps.openMode = nmea::NmeaReadOnlyMode;
        nmeaOptions.setGps(gps);
        const QString failure = tcp ? QStringLiteral("ERROR connecting to 127.0.0.1:") + QString::number(tcpPort)
                                    : QStringLiteral("UDP Message has not been received for more than 3 minutes.");

        window->liveModes().autoFollowActionBody(false);
        window->liveModes().anchorAlarmActionBodySavedParams(false);
        ASSERT_TRUE(manager.isFollowing());
        ASSERT_TRUE(manager.isAnchorWatchOn());
        // The connection's tries, counted off its own reader: a TCP GPS
        // fails each connect; a UDP GPS tells its silence once and goes on
        // listening, pass after pass.
        auto reader = nmea::startNmeaService(gps.type, gps.address, gps.portOrBaud, gps.openMode);
        ASSERT_TRUE(reader);
        int tries = 0;
        QObject counter;
        if (tcp)
            QObject::connect(reader.get(), &nmea::NmeaReaderService::connectionError, &counter,
                             [&](int, const QString& text) { tries += text == failure; });
        else
            QObject::connect(reader.get(), &nmea::NmeaReaderService::readerIsAlive, &counter,
                             [&](int status) { tries += status == nmea::DisconnectedFromNmeaPeer; });

        ASSERT_TRUE(waitFor([&] { return !said.empty(); }, 10000));
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].title, QStringLiteral("Error"));
        EXPECT_EQ(said[0].text, failure);
        EXPECT_FALSE(manager.isFollowing()) << "Follow stops with the box";
        ASSERT_TRUE(manager.isAnchorWatchOn()) << "the anchor watch went with it";
        AnchorWatcher* watcher = manager.anchorWatcher();
        ASSERT_NE(watcher, nullptr);
        auto* overlay = qobject_cast<AnchorAlarmOverlay*>(window->liveModes().anchorOverlayObject());
        ASSERT_NE(overlay, nullptr);
        EXPECT_TRUE(watcher->alarmOn());
        EXPECT_EQ(watcher->alarmText(), QStringLiteral("Anchor watch has no position fix"));
        ASSERT_TRUE(waitFor([&] { return overlay->alarmPanel() && overlay->alarmPanel()->isVisible(); }, 2000));
        EXPECT_EQ(overlay->alarmLabel()->text(), QStringLiteral("Anchor watch has no position fix\n") + failure);
        EXPECT_TRUE(overlay->acknowledgeButton()->isVisible());
        const AnchorAlarmSound* sound = watcher->sound();
        ASSERT_NE(sound, nullptr);
        if (!waitFor([&] { return sound->playing(); }, 3000)) {
            const QString audioError = sound->errorText();
            EXPECT_TRUE(audioError.contains(QStringLiteral("audio"), Qt::CaseInsensitive) &&
                        !audioError.contains(QStringLiteral("service"), Qt::CaseInsensitive))
                << "the alarm tone did not start: " << audioError.toStdString();
        }
        savePng(window->grab().toImage(), tcp ? "underway_anchor_tcp_gps_down.png" : "underway_anchor_udp_gps_silent.png");

        // Acknowledged: silent, still on screen, while the connection keeps
        // trying and failing.
        QTest::mouseClick(overlay->acknowledgeButton(), Qt::LeftButton);
        EXPECT_TRUE(watcher->acknowledged());
        const int triesBefore = tries;
        ASSERT_TRUE(waitFor([&] { return tries >= triesBefore + 3; }, 10000)) << "the connection stopped trying";
        EXPECT_EQ(said.size(), 1u) << "one box, not one per try";
        ASSERT_TRUE(manager.isAnchorWatchOn());
        EXPECT_TRUE(watcher->alarmOn());
        EXPECT_TRUE(watcher->acknowledged());
        EXPECT_FALSE(sound->playing());
        EXPECT_TRUE(overlay->alarmPanel()->isVisible());
        EXPECT_FALSE(overlay->acknowledgeButton()->isVisible());

        // The GPS comes back: its first fix is the anchor and the alarm ends.
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        if (tcp) {
            ASSERT_TRUE(gpsServer.listen(QHostAddress::LocalHost, tcpPort));
        }
        const bool quiet = feedUntil(
            [&] {
                if (!tcp) return rmc(20, 0, 'A', 0.2);
                while (QTcpSocket* peer = gpsServer.nextPendingConnection()) peers.emplace_back(peer);
                for (auto& peer : peers) peer->write(QByteArray::fromStdString(rmc(20, 0, 'A', 0.2)));
                return std::string();
            },
            [&] { return !watcher->alarmOn(); }, 15000);
        ASSERT_TRUE(quiet) << watcher->alarmText().toStdString();
        double lon = 0, lat = 0;
        ASSERT_TRUE(watcher->anchorPosition(lon, lat));
        EXPECT_NEAR(lon, lonOf(20), 1e-6);
        EXPECT_FALSE(overlay->alarmPanel()->isVisible());
        EXPECT_TRUE(overlay->anchorMarker());
        EXPECT_FALSE(sound->playing());
        EXPECT_EQ(said.size(), 1u);

        // The user ends the watch: it goes quiet at once, though its position
        // source, going too, has no fix any more.
        QPointer<AnchorAlarmOverlay> ended(overlay);
        window->liveModes().anchorAlarmActionBodySavedParams(false);
        EXPECT_FALSE(manager.isAnchorWatchOn());
        EXPECT_TRUE(!ended || !ended->alarmPanel()->isVisible()) << "switching the watch off sounded it";
        QObject::disconnect(reader.get(), nullptr, &counter, nullptr);
        reader.reset();
        nmea::shutdownNmeaServices();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old circle goes
    }
}

// A GPS whose sentences carry no checksum: they are refused (NMEA 0183
// asks for it), no fix comes, and the status says why instead of only
// "SCAN."; the first sentence with its checksum brings the fix back.
TEST_F(UnderwaySafety, SentencesWithoutAChecksumAreRefusedAndTheStatusSaysSo) {
    startWhite();
    TrackManager& manager = TrackManager::instance();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(manager.isFollowing());
    const auto bare = [](double east) {
        std::string line = rmc(east, 0, 'A');
        return line.substr(0, line.rfind('*')) + "\r\n";
    };
    double east = 0;
    const QString why = QStringLiteral("SCAN. sentences refused: checksum missing");
    ASSERT_TRUE(feedUntil([&] { return bare(east += 12); }, [&] { return window->trackingStatus()->text() == why; },
                          10000))
        << window->trackingStatus()->text().toStdString();
    EXPECT_FALSE(manager.hasGpsFix());
    EXPECT_FALSE(manager.lastFix());
    EXPECT_TRUE(window->trackingStatus()->isVisible());
    EXPECT_TRUE(waitFor([&] { return window->trackingStatus()->width() >= window->trackingStatus()->sizeHint().width(); },
                        3000))
        << "the status is cut: " << window->trackingStatus()->width();
    savePng(window->grab().toImage(), "underway_checksum_missing_status.png");

    ASSERT_TRUE(feedUntil([&] { return rmc(east += 12, 0, 'A'); }, [&] { return manager.hasGpsFix(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return window->trackingStatus()->text() == QStringLiteral("FOLLOW"); }, 5000))
        << window->trackingStatus()->text().toStdString();
    EXPECT_TRUE(said.empty()) << said.front().text.toStdString();
}

// A GPS behind a bridge from its serial line to UDP: the bridge sends the
// bytes as they came, a NUL of the line opening before a sentence and each
// sentence cut between two datagrams. Follow shows the boat where the fixes
// put it, the status says FOLLOW and nothing is refused.
TEST_F(UnderwaySafety, AGpsWhoseSentencesABridgeCutsBetweenDatagramsIsFollowed) {
    startWhite();
    TrackManager& manager = TrackManager::instance();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(manager.isFollowing());
    double east = 0;
    const auto cutInTwo = [&] {
        const std::string line = std::string(1, '\0') + rmc(east += 12, 0, 'A');
        const size_t cut = line.size() / 2;
        sendGps(line.substr(0, cut));
        return line.substr(cut);
    };
    ASSERT_TRUE(feedUntil(cutInTwo, [&] { return east > 60 && window->speedReadout()->isVisible(); }, 10000));
    ASSERT_TRUE(manager.hasGpsFix());
    const std::shared_ptr<GpsLocationFix> fix = manager.lastFix();
    ASSERT_TRUE(fix);
    // One of the positions sent (the newest may still be on its way).
    double nearest = 1e9;
    for (double sent = 12; sent <= east; sent += 12) nearest = std::min(nearest, std::abs(fix->longitude - lonOf(sent)));
    EXPECT_LT(nearest, 1e-6) << fix->longitude;
    EXPECT_NEAR(fix->latitude, kLat, 1e-6);
    ASSERT_TRUE(waitFor([&] { return window->trackingStatus()->text() == QStringLiteral("FOLLOW"); }, 5000))
        << window->trackingStatus()->text().toStdString();
    ASSERT_TRUE(waitFor([&] {
        const auto shown = window->liveModes().myLocationOverlayObject();
        return shown && shown->positionMarker();
    }, 5000));
    const QImage shown = grab();
    savePng(shown, "underway_gps_cut_between_datagrams.png");
    EXPECT_GT(count(shown, pixelOf(fix->longitude, fix->latitude), 6, bluish), 10);
    EXPECT_FALSE(window->speedReadout()->text().startsWith(QStringLiteral("--")))
        << window->speedReadout()->text().toStdString();
    EXPECT_TRUE(said.empty()) << said.front().text.toStdString();
}

// Settings -> "Setup GPS" while the live modes run: Follow on the UDP GPS,
// the connection changed to a TCP GPS, and the fixes of the TCP GPS are used
// at once; then with an anchor watch on, back to UDP, and the watch takes
// its fixes from UDP. Nothing stops, nothing needs saying.
TEST_F(UnderwaySafety, AGpsConnectionChangedInTheSettingsIsTakenUpAtOnceByTheLiveModes) {
    FastConnectionTimings timings;
    // The fixes come every 300 ms or so, slower on a loaded machine: a UDP
    // silence is told only after the real period, not the shortened one.
    nmea::ReaderTimings longSilence = nmeatest::fastTimings();
    longSilence.udpSilenceMs = nmea::ReaderTimings{}.udpSilenceMs;
    nmea::NmeaServiceRegistry::instance().setTimings(longSilence);
    startWhite();
    TrackManager& manager = TrackManager::instance();
    nmeatest::LoopbackTcpPeers tcpGps;
    ASSERT_TRUE(tcpGps.listening);
    // The settings screen, as the Settings dialog's "Setup GPS" opens it.
    auto setGps = [&](bool tcp, int port) {
        window->services().openConnectionSetup(nullptr, qov::kGpsConnection);
        nmea::GpsSettingsItem* setup = nullptr;
        for (nmea::GpsSettingsItem* d : window->findChildren<nmea::GpsSettingsItem*>())
            if (d->isVisible()) setup = d;
        ASSERT_NE(setup, nullptr);
        setup->providerBox()->setCurrentIndex(1);
        (tcp ? setup->tcpButton() : setup->udpButton())->setChecked(true);
        if (tcp) setup->hostEdit()->setText(QStringLiteral("127.0.0.1"));
        setup->portEdit()->setText(QString::number(port));
        setup->acceptButton()->click();
        EXPECT_FALSE(setup->isVisible()) << "the settings were refused";
        setup->deleteLater();
    };
    const auto fixAt = [&](double east) {
        const auto fix = manager.lastFix();
        // (the sentence carries 1/10000 minute: 0.2 m; the fixes are 10 m apart)
        return manager.hasGpsFix() && fix && std::abs(fix->longitude - lonOf(east)) < 2e-5;
    };
    const auto sendTcp = [&](const std::string& lines) {
        for (QTcpSocket* peer : tcpGps.peers) peer->write(QByteArray::fromStdString(lines));
        return std::string();
    };

    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(manager.isFollowing());
    ASSERT_TRUE(feedUntil([] { return rmc(10, 0, 'A'); }, [&] { return fixAt(10); }, 10000));

    // UDP -> TCP: the reader connects to the TCP GPS and its fixes are used.
    setGps(true, tcpGps.server.serverPort());
    ASSERT_TRUE(waitFor([&] { return !tcpGps.peers.empty(); }, 10000)) << "no TCP connection was made";
    ASSERT_TRUE(feedUntil([&] { return sendTcp(rmc(200, 0, 'A')); }, [&] { return fixAt(200); }, 10000))
        << "the TCP fixes are not used";
    EXPECT_TRUE(manager.isFollowing());
    savePng(window->grab().toImage(), "underway_gps_changed_udp_to_tcp.png");

    // TCP -> UDP with an anchor watch on: a UDP socket is opened, and the
    // watch and Follow get its fixes.
    window->liveModes().anchorAlarmActionBodySavedParams(false);
    ASSERT_TRUE(manager.isAnchorWatchOn());
    setGps(false, gpsPort);
    ASSERT_TRUE(feedUntil([] { return rmc(210, 0, 'A', 0.2); }, [&] { return fixAt(210); }, 10000))
        << "the UDP fixes are not used";
    EXPECT_TRUE(manager.isAnchorWatchOn());
    EXPECT_TRUE(manager.isFollowing());
    AnchorWatcher* watcher = manager.anchorWatcher();
    ASSERT_NE(watcher, nullptr);
    // Fixes keep coming: the watch never says it has no position.
    feedUntil([] { return rmc(210, 0, 'A', 0.2); }, [] { return false; }, 1500);
    EXPECT_NE(watcher->alarmText(), QStringLiteral("Anchor watch has no position fix"));
    EXPECT_TRUE(said.empty()) << said.front().text.toStdString();
}

// Guidance along a 600 m leg of 125.7 degrees at 54.5 N with the boat
// 25.5 m to its right, every figure checked against the geodesic solver:
// the banner's cross-track error and distance to go, the autopilot's XTE.
// Stopped, the autopilot still hears the steering about once a second; a
// lost fix and the arrival take the cross-track line away; after arrival
// the autopilot keeps hearing the last leg, arrived.
TEST_F(UnderwaySafety, GuidanceOnADiagonalLegIsGeodesicAndTheAutopilotHearsItWhileStopped) {
    nmeatest::LoopbackTcpPeers autopilot;
    ASSERT_TRUE(autopilot.listening);
    nmea::NmeaConnectionSummary out = autopilot.connection();
    out.openMode = nmea::NmeaReadWriteMode;
    nmeaOptions.setAutoPilot(out);
    startWhite();

    constexpr double kBearing = 125.7, kLength = 600, kOff = 25.5;
    const geodesicoracle::Position b = geodesicoracle::destination(kLat, kLon, kBearing, kLength);
    auto source = std::make_shared<RouteOfPositions>();
    source->points = {{kLat, kLon, "A"}, {b.latitude, b.longitude, "B"}};
    auto* banner = startGuidance(source, true);
    ASSERT_NE(banner, nullptr);

    // The boat kOff metres right of the leg, `along` metres from A.
    auto boatAt = [&](double along) {
        const geodesicoracle::Position foot = geodesicoracle::destination(kLat, kLon, kBearing, along);
        return geodesicoracle::destination(foot.latitude, foot.longitude, foot.azimuth + 90, kOff);
    };
    auto fixAt = [&](double along, double knots = 4.0) {
        const geodesicoracle::Position p = boatAt(along);
        return rmcAt(p.latitude, p.longitude, 'A', knots, kBearing);
    };
    QByteArray steering;
    auto readSteering = [&] {
        for (QTcpSocket* peer : autopilot.peers) steering += peer->readAll();
        return steeringGroups(steering);
    };

    double along = 60;
    ASSERT_TRUE(feedUntil([&] { return fixAt(along += 25); },
                          [&] { return banner->firstLabel()->text() == QStringLiteral("B") && along >= 350; }, 20000));
    // Where the boat stays: the worker takes the fixes at its own pace, so
    // the same place comes until its figures show.
    const geodesicoracle::Position boat = boatAt(along);
    const double toGo = geodesicoracle::distance(boat.latitude, boat.longitude, b.latitude, b.longitude);
    const QRegularExpression detailForm(QStringLiteral("^(\\d+) metres, ([0-9.]+)\\x{00B0} to B$"));
    const QRegularExpression crossTrackForm(QStringLiteral("^XTE (\\d+) metres, steer ([LR])$"));
    // A copy: the groups are gone once it returns.
    auto lastRmb = [&]() -> std::optional<nmea0183::Rmb> {
        const auto groups = readSteering();
        if (groups.empty() || groups.back().size() != 4) return std::nullopt;
        const auto* rmb = std::get_if<nmea0183::Rmb>(&groups.back()[0].body);
        return rmb ? std::optional<nmea0183::Rmb>(*rmb) : std::nullopt;
    };
    const bool shown = feedUntil([&] { return fixAt(along, 0.0); },
                                 [&] {
                                     const QRegularExpressionMatch m = detailForm.match(banner->secondLabel()->text());
                                     const std::optional<nmea0183::Rmb> rmb = lastRmb();
                                     return m.hasMatch() && std::abs(m.captured(1).toDouble() - toGo) < 3 && rmb &&
                                            rmb->rangeNm && std::abs(*rmb->rangeNm * 1852 - toGo) < 5;
                                 },
                                 10000);
    ASSERT_TRUE(shown) << banner->secondLabel()->text().toStdString() << " | " << steering.toStdString();
    savePng(window->grab().toImage(), "underway_guidance_diagonal_leg.png");

    const QRegularExpressionMatch detail = detailForm.match(banner->secondLabel()->text());
    ASSERT_TRUE(detail.hasMatch());
    EXPECT_NEAR(detail.captured(1).toDouble(), toGo, 0.01 * toGo) << "distance to go";
    ASSERT_TRUE(banner->crossTrackLabel()->isVisible());
    const QRegularExpressionMatch x = crossTrackForm.match(banner->crossTrackLabel()->text());
    ASSERT_TRUE(x.hasMatch()) << banner->crossTrackLabel()->text().toStdString();
    // 25.5 m within 1 %, in whole metres; the boat is right of the leg.
    EXPECT_EQ(x.captured(1).toInt(), 25) << banner->crossTrackLabel()->text().toStdString();
    EXPECT_EQ(x.captured(2), QStringLiteral("L"));
    const std::optional<nmea0183::Rmb> rmb = lastRmb();
    ASSERT_TRUE(rmb && rmb->crossTrackNm && rmb->steer);
    EXPECT_DOUBLE_EQ(*rmb->crossTrackNm, 0.013) << "25.5 m is 0.0138 NM, 3 decimals cut";
    EXPECT_EQ(*rmb->steer, 'L');

    // Stopped there: four more groups come, at most one a second by their
    // own clock (RMC time).
    auto secondsOf = [](const std::vector<nmea0183::Sentence>& group) {
        const auto& t = *std::get<nmea0183::Rmc>(group[1].body).time;
        return t.hour * 3600 + t.minute * 60 + int(t.second);
    };
    const size_t before = readSteering().size();
    ASSERT_TRUE(feedUntil([&] { return fixAt(along, 0.0); }, [&] { return readSteering().size() >= before + 4; },
                          12000))
        << "no steering while stopped";
    {
        auto groups = readSteering();
        // A group still arriving is not counted.
        if (!groups.empty() && groups.back().size() != 4) groups.pop_back();
        ASSERT_GE(groups.size(), before + 3);
        int span = secondsOf(groups.back()) - secondsOf(groups[before]);
        if (span < 0) span += 86400;
        EXPECT_GE(span, int(groups.size() - before) - 2) << "more than one group a second";
        for (size_t i = before; i < groups.size(); ++i) {
            ASSERT_EQ(groups[i].size(), 4u);
            EXPECT_EQ(*std::get<nmea0183::Rmb>(groups[i][0].body).arrival, 'V');
        }
    }

    // The fix is lost: the banner says so and the cross-track line goes.
    ASSERT_TRUE(waitFor([&] { return banner->firstLabel()->text() == QStringLiteral("GPS SIGNAL LOST"); }, 15000))
        << banner->firstLabel()->text().toStdString();
    EXPECT_FALSE(banner->crossTrackLabel()->isVisible()) << banner->crossTrackLabel()->text().toStdString();

    // Back, and on to B: arrived, and no cross-track line either.
    ASSERT_TRUE(feedUntil([&] { return fixAt(along); }, [&] { return banner->crossTrackLabel()->isVisible(); }, 10000));
    ASSERT_TRUE(feedUntil([&] { return fixAt(along = std::min(along + 25, kLength - 20)); },
                          [&] { return banner->firstLabel()->text() == QStringLiteral("Destination Arrived!!"); }, 20000))
        << banner->firstLabel()->text().toStdString();
    EXPECT_FALSE(banner->crossTrackLabel()->isVisible()) << banner->crossTrackLabel()->text().toStdString();
    // Lying there the autopilot still hears the leg, arrived.
    const size_t atArrival = readSteering().size();
    ASSERT_TRUE(feedUntil([&] { return fixAt(along, 0.0); }, [&] { return readSteering().size() >= atArrival + 4; },
                          12000))
        << "no steering after arrival";
    const auto groups = readSteering();
    EXPECT_EQ(*std::get<nmea0183::Rmb>(groups.back()[0].body).arrival, 'A');
    EXPECT_EQ(*std::get<nmea0183::Apb>(groups.back()[2].body).arrivalCircle, 'A');
    EXPECT_FALSE(banner->crossTrackLabel()->isVisible());
    EXPECT_TRUE(said.empty()) << said.front().text.toStdString();
    for (QTcpSocket* s : autopilot.peers) s->deleteLater();
}

// Guidance on routes across the 180th meridian, both ways, on a leg that
// ends exactly on it and on a leg along it near 80 N (written once as -180
// and once as 180). At two places on each leg, 30 m right of it at 25 knots
// along it, the banner names the next point with its geodesic range and
// bearing and the cross-track error, and the autopilot hears the same leg:
// cross-track error, steer left, the geodesic range, the rhumb bearing
// and the boat closing on the point.
TEST_F(UnderwaySafety, GuidanceAcrossTheDateLineIsTheShortLegEveryWay) {
    nmeatest::LoopbackTcpPeers autopilot;
    ASSERT_TRUE(autopilot.listening);
    nmea::NmeaConnectionSummary out = autopilot.connection();
    out.openMode = nmea::NmeaReadWriteMode;
    nmeaOptions.setAutoPilot(out);
    startWhite();

    using Point = std::tuple<double, double, QString>; // latitude, longitude, name
    const geodesicoracle::Position east1 = geodesicoracle::destination(54.9, 179.975, 60, 2500);
    const geodesicoracle::Position east2 = geodesicoracle::destination(east1.latitude, east1.longitude, 120, 1500);
    struct Case {
        const char* what;
        std::vector<Point> points;
    };
    const Case cases[] = {
        {"eastward across 180", {{54.9, 179.975, "A"}, {east1.latitude, east1.longitude, "B"},
                                 {east2.latitude, east2.longitude, "C"}}},
        {"westward across 180", {{east2.latitude, east2.longitude, "A"}, {east1.latitude, east1.longitude, "B"},
                                 {54.9, 179.975, "C"}}},
        {"a leg ending on 180", {{-16.51, 179.98, "A"}, {-16.5, 180.0, "B"}, {-16.49, -179.98, "C"}}},
        {"along 180 near 80 N", {{79.97, -180.0, "A"}, {79.99, 180.0, "B"}, {80.0, 179.95, "C"}}},
    };
    constexpr double kOff = 30.0, kKnots = 25.0;
    QByteArray steering;
    auto lastGroup = [&] {
        for (QTcpSocket* peer : autopilot.peers) steering += peer->readAll();
        const auto groups = steeringGroups(steering);
        return groups.empty() ? std::vector<nmea0183::Sentence>() : groups.back();
    };
    // The geodesic's bearing, and the rhumb line's after it where they lie a
    // course (a degree) apart.
    const QRegularExpression detailForm(QStringLiteral(
        "^(\\d+ metres|[0-9.]+ kilo metres), ([0-9.]+)\\x{00B0}(?: great circle, rhumb ([0-9.]+)\\x{00B0})? to ([A-Z])$"));
    const QRegularExpression crossTrackForm(QStringLiteral("^XTE (\\d+) metres, steer ([LR])$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_shared<RouteOfPositions>();
        source->points = c.points;
        auto* banner = startGuidance(source, true);
        ASSERT_NE(banner, nullptr);
        for (size_t leg = 0; leg + 1 < c.points.size(); ++leg) {
            const auto& [latA, lonA, nameA] = c.points[leg];
            const auto& [latB, lonB, nameB] = c.points[leg + 1];
            for (const double fraction : {0.3, 0.9}) {
                SCOPED_TRACE("leg " + std::to_string(leg) + " at " + std::to_string(fraction));
                const geodesicoracle::Position foot = geodesicoracle::alongLeg(latA, lonA, latB, lonB, fraction);
                const geodesicoracle::Position boat =
                    geodesicoracle::destination(foot.latitude, foot.longitude, foot.azimuth + 90, kOff);
                const std::string line = rmcAt(boat.latitude, boat.longitude, 'A', kKnots, std::fmod(foot.azimuth + 360, 360));
                // The figures of the position as sent (minutes to four decimals).
                const nmea0183::Rmc sent = std::get<nmea0183::Rmc>(nmea0183::parse(line.substr(0, line.size() - 2)).body);
                const double lat = *sent.latitude, lon = *sent.longitude;
                const double range = geodesicoracle::distance(lat, lon, latB, lonB);
                const double bearing = geodesicoracle::bearing(lat, lon, latB, lonB);
                const double rhumb = geodesicoracle::rhumbBearing(lat, lon, latB, lonB);
                const double crossTrack = geodesicoracle::nearestOnLeg(latA, lonA, latB, lonB, lat, lon).distanceMetres;
                const bool shown = feedUntil(
                    [&] { return line; },
                    [&] {
                        const QRegularExpressionMatch m = detailForm.match(banner->secondLabel()->text());
                        const auto group = lastGroup();
                        const auto* rmb = group.size() == 4 ? std::get_if<nmea0183::Rmb>(&group[0].body) : nullptr;
                        return m.hasMatch() && m.captured(4) == nameB && readsAs(m.captured(1), range) &&
                               rmb && rmb->destinationId == nameB.toStdString() && rmb->rangeNm &&
                               std::abs(*rmb->rangeNm * 1852 - range) < 3;
                    },
                    8000);
                ASSERT_TRUE(shown) << banner->firstLabel()->text().toStdString() << " | "
                                   << banner->secondLabel()->text().toStdString() << " | expected " << range << " m, "
                                   << bearing << " deg to " << nameB.toStdString() << " | "
                                   << steering.right(400).toStdString();
                EXPECT_EQ(banner->firstLabel()->text(), nameB);
                const QRegularExpressionMatch detail = detailForm.match(banner->secondLabel()->text());
                EXPECT_TRUE(readsAs(detail.captured(1), range)) << detail.captured(1).toStdString() << " for " << range;
                EXPECT_NEAR(detail.captured(2).toDouble(), bearing, 0.02);
                if (!detail.captured(3).isEmpty()) EXPECT_NEAR(detail.captured(3).toDouble(), rhumb, 0.02);
                else EXPECT_LT(std::fabs(std::remainder(bearing - rhumb, 360.0)), 1.0)
                    << "one bearing only where the two are one course to steer";
                const QRegularExpressionMatch x = crossTrackForm.match(banner->crossTrackLabel()->text());
                ASSERT_TRUE(x.hasMatch()) << banner->crossTrackLabel()->text().toStdString();
                EXPECT_NEAR(x.captured(1).toDouble(), crossTrack, 1.0);
                EXPECT_EQ(x.captured(2), QStringLiteral("L")) << "right of the leg";

                const auto group = lastGroup();
                ASSERT_EQ(group.size(), 4u);
                const auto& rmb = std::get<nmea0183::Rmb>(group[0].body);
                EXPECT_EQ(rmb.originId, nameA.toStdString());
                ASSERT_TRUE(rmb.crossTrackNm && rmb.steer && rmb.bearingTrue && rmb.rangeNm);
                EXPECT_NEAR(*rmb.crossTrackNm, crossTrack / 1852, 0.0011);
                EXPECT_EQ(*rmb.steer, 'L');
                EXPECT_NEAR(*rmb.rangeNm, range / 1852, 0.0011);
                EXPECT_NEAR(*rmb.bearingTrue, rhumb, 0.1) << "the rhumb bearing to " << nameB.toStdString();
                // Once the course is known (from the fixes), the boat closes
                // on the point ahead.
                if (rmb.closingVelocityKnots) { EXPECT_GT(*rmb.closingVelocityKnots, 0); }
                const auto& apb = std::get<nmea0183::Apb>(group[2].body);
                ASSERT_TRUE(apb.bearingOriginToDestination && apb.crossTrack);
                EXPECT_NEAR(*apb.bearingOriginToDestination, geodesicoracle::rhumbBearing(latA, lonA, latB, lonB), 0.1);
                EXPECT_NEAR(*apb.crossTrack, crossTrack / 1852, 0.0011);
                const auto& xte = std::get<nmea0183::Xte>(group[3].body);
                ASSERT_TRUE(xte.crossTrack && xte.steer);
                EXPECT_NEAR(*xte.crossTrack, crossTrack / 1852, 0.0011);
                EXPECT_EQ(*xte.steer, 'L');
            }
        }
        savePng(window->grab().toImage(), std::string("underway_guidance_date_line_") +
                                              QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString() + ".png");
        TrackManager::instance().stopRouteAssistance();
        runPending();
    }
    EXPECT_TRUE(said.empty()) << said.front().text.toStdString();
    for (QTcpSocket* s : autopilot.peers) s->deleteLater();
}

// Far north, where a degree of longitude is under 10 km: the boat sails
// 45 m east of a northbound meridian leg at 84.9 N (the map's top edge is
// at 85.05 N). The banner names the leg's end and steers left by 45 m,
// the cross-track error from the geodesic solver.
TEST_F(UnderwaySafety, GuidanceFarNorthFindsTheLegBesideTheBoat) {
    startWhite();
    constexpr double kFarLat = 84.9, kOff = 45.0;
    const geodesicoracle::Position a = geodesicoracle::destination(kFarLat, kLon, 0, -300);
    const geodesicoracle::Position b = geodesicoracle::destination(kFarLat, kLon, 0, 300);
    auto source = std::make_shared<RouteOfPositions>();
    source->points = {{a.latitude, a.longitude, "A"}, {b.latitude, b.longitude, "B"}};
    auto* banner = startGuidance(source, false);
    ASSERT_NE(banner, nullptr);

    // The boat kOff metres east of the leg, `along` metres north of A.
    auto boatAt = [&](double along) {
        const geodesicoracle::Position foot = geodesicoracle::destination(a.latitude, a.longitude, 0, along);
        return geodesicoracle::destination(foot.latitude, foot.longitude, 90, kOff);
    };
    double along = 100;
    const QRegularExpression crossTrackForm(QStringLiteral("^XTE (\\d+) metres, steer ([LR])$"));
    const bool guided = feedUntil(
        [&] {
            const geodesicoracle::Position p = boatAt(along);
            along = std::min(along + 10, 250.0);
            return rmcAt(p.latitude, p.longitude, 'A', 4.0, 0.0);
        },
        [&] {
            return banner->firstLabel()->text() == QStringLiteral("B") && banner->crossTrackLabel()->isVisible() &&
                   crossTrackForm.match(banner->crossTrackLabel()->text()).hasMatch();
        },
        20000);
    savePng(window->grab().toImage(), "underway_guidance_far_north.png");
    ASSERT_TRUE(guided) << banner->firstLabel()->text().toStdString() << " | "
                        << banner->crossTrackLabel()->text().toStdString();
    const QRegularExpressionMatch x = crossTrackForm.match(banner->crossTrackLabel()->text());
    const geodesicoracle::Position boat = boatAt(along);
    const double crossTrack =
        geodesicoracle::nearestOnLeg(a.latitude, a.longitude, b.latitude, b.longitude, boat.latitude, boat.longitude)
            .distanceMetres;
    // Every fix lies as far off the leg; the banner cuts to whole metres.
    const double shown = x.captured(1).toDouble();
    EXPECT_TRUE(shown <= crossTrack + 0.01 && shown > crossTrack - 1.01)
        << banner->crossTrackLabel()->text().toStdString() << " for " << crossTrack << " m";
    EXPECT_EQ(x.captured(2), QStringLiteral("L")) << "east of a northbound leg: steer left (west)";
}

// The banner's distance to go is the geodesic range to the point at every
// fix while the boat runs 30-40 m beside the leg, at 54.5 N and at 70 N,
// fixes 40 m apart from 640 m before the point to 120 m before it.
TEST_F(UnderwaySafety, TheDistanceToGoIsTheRangeToThePointAtEveryFix) {
    startWhite();
    const QRegularExpression detailForm(QStringLiteral("^(\\d+ metres|[0-9.]+ kilo metres), ([0-9.]+)\\x{00B0} to B$"));
    for (const double latitude : {54.5, 70.0}) {
        SCOPED_TRACE("latitude " + std::to_string(latitude));
        const geodesicoracle::Position b = geodesicoracle::destination(latitude, kLon, 75, 800);
        auto source = std::make_shared<RouteOfPositions>();
        source->points = {{latitude, kLon, "A"}, {b.latitude, b.longitude, "B"}};
        auto* banner = startGuidance(source, false);
        ASSERT_NE(banner, nullptr);
        int checked = 0;
        for (double along = 160; along <= 680; along += 40) {
            // 30 m off at first, 40 m off at the end: running not quite parallel.
            const double off = 30 + 10 * (along - 160) / 520;
            const geodesicoracle::Position foot = geodesicoracle::destination(latitude, kLon, 75, along);
            const geodesicoracle::Position boat =
                geodesicoracle::destination(foot.latitude, foot.longitude, foot.azimuth - 90, off);
            const std::string line = rmcAt(boat.latitude, boat.longitude, 'A', 6.0, foot.azimuth);
            const nmea0183::Rmc sent = std::get<nmea0183::Rmc>(nmea0183::parse(line.substr(0, line.size() - 2)).body);
            const double range = geodesicoracle::distance(*sent.latitude, *sent.longitude, b.latitude, b.longitude);
            // Each fix goes until the banner has answered it: its range, or
            // (as before) a figure that is no longer the one of the fix before.
            QString before = banner->secondLabel()->text();
            const bool answered = feedUntil(
                [&] { return line; },
                [&] {
                    const QRegularExpressionMatch m = detailForm.match(banner->secondLabel()->text());
                    return m.hasMatch() && (readsAs(m.captured(1), range) ||
                                            (banner->secondLabel()->text() != before && along > 160));
                },
                8000);
            ASSERT_TRUE(answered) << along << ": " << banner->secondLabel()->text().toStdString();
            const QRegularExpressionMatch m = detailForm.match(banner->secondLabel()->text());
            EXPECT_TRUE(readsAs(m.captured(1), range))
                << along << " m along, " << off << " m off, " << range << " m to go: "
                << banner->secondLabel()->text().toStdString();
            ++checked;
        }
        EXPECT_EQ(checked, 14);
        TrackManager::instance().stopRouteAssistance();
        runPending();
    }
    EXPECT_TRUE(said.empty()) << said.front().text.toStdString();
}

// With magnetic bearings shown, the banner turns the bearing to the next
// point by the declination and marks it " M" where a compass can be steered
// by; by the north magnetic pole, where the horizontal field is too weak for
// one, it shows the true bearing marked " T" (not one turned by a
// declination that swings with every mile).
TEST_F(UnderwaySafety, WhereTheFieldIsTooWeakToSteerByTheBannerBearingReadsTrue) {
    const std::time_t y2027 = 1798761600; // 2027-01-01 00:00 UTC
    weather::setGeomagneticClock([y2027] { return y2027; });
    AppOptions::instance().setShowMagneticBearing(true);
    startWhite();
    // The first start put the shipped model into the storage root.
    const QString installed = AppOptions::instance().wmmCoefficientsPath();
    ASSERT_TRUE(QFile::exists(installed));
    const auto model = weather::createGeomagneticField(installed.toStdString(), "");
    const QRegularExpression detailForm(QStringLiteral(
        "^(\\d+ metres|[0-9.]+ kilo metres), ([0-9.]+)\\x{00B0}( [MT])?( great circle, rhumb [^ ]+( [MT])?)? to B$"));
    const struct {
        const char* what;
        double lat, lon;
        bool magnetic;
        const char* png;
    } cases[] = {
        {"north magnetic pole", 86, 140, false, "underway_guidance_weak_field_bearing_true.png"},
        {"Baltic", kLat, kLon, true, "underway_guidance_bearing_magnetic.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const geodesicoracle::Position b = geodesicoracle::destination(c.lat, c.lon, 75, 800);
        auto source = std::make_shared<RouteOfPositions>();
        source->points = {{c.lat, c.lon, "A"}, {b.latitude, b.longitude, "B"}};
        auto* banner = startGuidance(source, false);
        ASSERT_NE(banner, nullptr);
        const geodesicoracle::Position boat = geodesicoracle::destination(c.lat, c.lon, 75, 150);
        const std::string line = rmcAt(boat.latitude, boat.longitude, 'A', 6.0, boat.azimuth);
        const nmea0183::Rmc sent = std::get<nmea0183::Rmc>(nmea0183::parse(line.substr(0, line.size() - 2)).body);
        const double trueBearing = geodesicoracle::bearing(*sent.latitude, *sent.longitude, b.latitude, b.longitude);
        const double declination = c.magnetic ? model->declinationNow(*sent.latitude, *sent.longitude, 0) : 0.0;
        if (c.magnetic) {
            EXPECT_GT(std::fabs(declination), 1.0); // so that true and magnetic differ
        }
        const double expected = std::fmod(trueBearing - declination + 360.0, 360.0);
        QLabel* detail = banner->secondLabel();
        ASSERT_TRUE(feedUntil([&] { return line; }, [&] { return detailForm.match(detail->text()).hasMatch(); }, 8000))
            << detail->text().toStdString();
        const QRegularExpressionMatch m = detailForm.match(detail->text());
        EXPECT_EQ(m.captured(3), c.magnetic ? QStringLiteral(" M") : QStringLiteral(" T")) << detail->text().toStdString();
        if (m.capturedLength(4) > 0) {
            EXPECT_EQ(m.captured(5), m.captured(3)) << detail->text().toStdString();
        }
        EXPECT_NEAR(m.captured(2).toDouble(), expected, 0.05) << detail->text().toStdString();
        runPending();
        savePng(window->grab().toImage(), c.png);
        // The detail is drawn: the text's dark red against the white inside.
        const QImage seen = navgl::util::convertedOnThisThread(detail->grab().toImage(), QImage::Format_RGBA8888);
        const auto ink = [](QRgb p) { return qRed(p) > qGreen(p) + 40 && qRed(p) > qBlue(p) + 40; };
        EXPECT_GT(count(seen, seen.rect(), ink), 100) << "no text drawn";
        TrackManager::instance().stopRouteAssistance();
        runPending();
    }
    AppOptions::instance().setShowMagneticBearing(false);
    weather::setGeomagneticClock({});
}

// The banner's labels take the largest font, up to their 14 px, at which
// their wrapped text fits (the fixture gives the application its fonts): a
// short text keeps 14 px, a longer one a smaller size that fits, a text that
// fits nowhere the smallest.
TEST_F(UnderwaySafety, ABannerLabelsFontIsTheLargestThatShowsItsTextWhole) {
    QFont font;
    font.setBold(true);
    const QSize box(220, 28);
    const struct {
        const char* what;
        QString text;
        bool full, fits;
    } cases[] = {
        {"a short detail", QStringLiteral("420 metres, 75.00\u00b0 to B"), true, true},
        {"both bearings and a long name",
         QStringLiteral("8484.09 nautical miles, 11.21\u00b0 M great circle, rhumb 119.77\u00b0 M to Datum Linie"),
         false, true},
        {"a text no size fits", QString(400, QLatin1Char('W')), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int px = fittingPixelSize(c.text, font, box, 14, 8);
        EXPECT_EQ(px == 14, c.full) << px;
        QFont at = font;
        at.setPixelSize(px);
        const QRect needed =
            QFontMetrics(at).boundingRect(QRect(0, 0, box.width(), 100000), Qt::AlignCenter | Qt::TextWordWrap, c.text);
        EXPECT_EQ(needed.height() <= box.height() && needed.width() <= box.width(), c.fits) << px;
        if (c.fits && px < 14) {
            at.setPixelSize(px + 1);
            EXPECT_GT(QFontMetrics(at)
                          .boundingRect(QRect(0, 0, box.width(), 100000), Qt::AlignCenter | Qt::TextWordWrap, c.text)
                          .height(),
                      box.height())
                << "one size larger would fit too";
        }
        if (!c.fits) {
            EXPECT_EQ(px, 8);
        }
    }
}

// Guidance to a waypoint half a world away under a long name: the banner's
// detail gives both bearings and the name ("... great circle, rhumb ... to
// Datum Linie"), and the label shows it whole: its font gives way, and no
// line is cut at the label's top or bottom edge (its inner rows there carry
// no text colour).
TEST_F(UnderwaySafety, ALongGuidanceDetailIsShownWhole) {
    startWhite();
    auto source = std::make_shared<RouteOfPositions>();
    source->points = {{kLat, kLon, "Kiel"}, {-16.5, 179.99, "Datum Linie"}};
    auto* banner = startGuidance(source, false);
    ASSERT_NE(banner, nullptr);
    QLabel* detail = banner->secondLabel();
    const std::string line = rmcAt(kLat - 0.001, kLon, 'A', 6.0, 120.0);
    ASSERT_TRUE(feedUntil([&] { return line; },
                          [&] { return detail->text().contains(QStringLiteral(" rhumb ")) &&
                                       detail->text().endsWith(QStringLiteral(" to Datum Linie")); },
                          8000))
        << detail->text().toStdString();
    runPending(300);
    const QImage seen = navgl::util::convertedOnThisThread(detail->grab().toImage(), QImage::Format_RGBA8888);
    savePng(window->grab().toImage(), "underway_long_guidance_detail.png");
    // The text's dark red (#800517, antialiased) against the white inside.
    const auto ink = [](QRgb p) { return qRed(p) > qGreen(p) + 40 && qRed(p) > qBlue(p) + 40; };
    int cut = 0, drawn = 0;
    for (int y = 1; y < seen.height() - 1; ++y)
        for (int x = 1; x < seen.width() - 1; ++x) {
            if (!ink(seen.pixel(x, y))) continue;
            ++drawn;
            if (y <= 2 || y >= seen.height() - 3) ++cut;
        }
    EXPECT_GT(drawn, 100) << "no text drawn";
    EXPECT_EQ(cut, 0) << detail->text().toStdString();
    TrackManager::instance().stopRouteAssistance();
}
