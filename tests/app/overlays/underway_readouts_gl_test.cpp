// What the skipper reads off the real main window under Xvfb while the own
// position comes as NMEA over loopback UDP and the instruments and AIS over
// loopback TCP: recorded times and speeds from the receiver even when fixes
// come fast, no speed spike across a gap in the feed, an unknown course as
// "--" with the boat not hidden under the cross-hair, instruments that go
// stale and an armed alarm that says it has no data, the wind alarm naming
// its wind, AIS targets that never move a followed map, a lost target grey
// within a second, the target details shown whole, and the map view saved
// while the window is still open.

#include "app/core/app_options.hpp"
#include "app/core/map_state.hpp"
#include "app/core/monotonic_clock.hpp"
#include "app/nmeaui/ais_target_details_dialog.hpp"
#include "app/nmea/nmea0183.hpp"
#include "app/nmeaui/nmea_alarm_controls.hpp"
#include "app/nmeaui/nmea_instruments_ui.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/route_creation_controller.hpp"
#include "app/trackmanager/track_exporter.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "qtapi/qnav_map.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/app/nmea/ais_test_encoder.hpp"
#include "tests/app/nmea/loopback_tcp_peers.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/app/nmea/target_update_spy.hpp"
#include "tests/app/guidance/geodesic_oracle.hpp"
#include "tests/app/overlays/underway_fixture.hpp"
#include "tests/app/mainwin/recorded_track_export.hpp"
#include "tests/support/png_dump.hpp"

#include <QCheckBox>
#include <QDateTime>
#include <QLocale>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace qov;
using namespace overlaytest;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 111195.18;
constexpr double kSixKnots = 6.0 * 1852.0 / 3600.0; // m/s
double lonOf(double east) { return kLon + east / (kMetresPerDegree * std::cos(kLat * kPi / 180.0)); }
double latOf(double northMetres) { return kLat + northMetres / kMetresPerDegree; }

int64_t utcMs(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

nmea0183::Time timeOf(int64_t ms) {
    const QTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).time();
    return nmea0183::Time{t.hour(), t.minute(), double(t.second()) + t.msec() / 1000.0};
}

// The RMC and the GGA a receiver sends for one fix at `ms` (UTC) at a
// position.
std::string fixAtPosition(int64_t ms, double latitude, double longitude, double knots, double course) {
    nmea0183::Rmc r;
    r.time = timeOf(ms);
    r.status = 'A';
    r.latitude = latitude;
    r.longitude = longitude;
    r.speedKnots = knots;
    r.trackTrue = course;
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).date();
    r.date = nmea0183::Date{day.day(), day.month(), day.year()};
    nmea0183::Gga g;
    g.time = r.time;
    g.latitude = r.latitude;
    g.longitude = r.longitude;
    g.quality = 1;
    g.satellites = 8;
    g.hdop = 0.9;
    g.altitude = 3.0;
    g.altitudeUnit = 'M';
    return nmea0183::format(r, "GP") + "\r\n" + nmea0183::format(g, "GP") + "\r\n";
}

// ... `east` metres east of (kLon, kLat).
std::string fixAt(int64_t ms, double east, double knots = 6.0, double course = 90.0) {
    return fixAtPosition(ms, kLat, lonOf(east), knots, course);
}

// A class A position report (message 1).
std::string classAReport(int mmsi, double longitude, double latitude, int heading = 90) {
    aistest::BitWriter w;
    w.u(1, 6); w.u(0, 2); w.u(uint64_t(mmsi), 30); w.u(0, 4); w.s(-128, 8); w.u(52, 10); w.u(0, 1);
    w.s(std::lround(longitude * 600000), 28); w.s(std::lround(latitude * 600000), 27);
    w.u(900, 12); w.u(uint64_t(heading), 9); w.u(10, 6); w.u(0, 2); w.u(0, 3); w.u(0, 1); w.u(0, 19);
    return aistest::vdmSentences(w, 0).front() + "\r\n";
}

// Static and voyage data (message 5) with a name of the full 20 characters.
std::string staticReport(int mmsi, const std::string& name, const std::string& destination) {
    aistest::BitWriter w;
    w.u(5, 6); w.u(0, 2); w.u(uint64_t(mmsi), 30);
    w.u(0, 2); w.u(9074729, 30); w.text("DSEE", 7); w.text(name, 20); w.u(70, 8);
    w.u(20, 9); w.u(5, 9); w.u(3, 6); w.u(3, 6); w.u(1, 4);
    w.u(7, 4); w.u(5, 5); w.u(14, 5); w.u(3, 6);
    w.u(55, 8); w.text(destination, 20); w.u(0, 1); w.u(0, 1);
    std::string lines;
    for (const std::string& s : aistest::vdmSentences(w, 1)) lines += s + "\r\n";
    return lines;
}

std::string sentence(const std::string& body) { return nmea0183::withChecksum(body) + "\r\n"; }

// The number before " knots" (or " kph") in a read-out; NaN for "--".
double speedIn(const QString& text) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(", (-?[0-9][0-9.]*) ")).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

bool bluish(QRgb p) { return qBlue(p) > 150 && qBlue(p) > qRed(p) + 60; }
bool blackish(QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; }

template <class F>
int count(const QImage& image, QPoint centre, int half, F test) {
    int n = 0;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y)
        for (int x = centre.x() - half; x <= centre.x() + half; ++x)
            if (image.valid(x, y) && test(image.pixel(x, y))) ++n;
    return n;
}

using nmeatest::TargetUpdateSpy;

class UnderwayReadouts : public UnderwayTest {
protected:
    void SetUp() override {
        UnderwayTest::SetUp();
        // After the application exists: the server's sockets need its loop.
        tcp = std::make_unique<nmeatest::LoopbackTcpPeers>();
        AppOptions::instance().setDistanceUnit(2); // knots
    }
    void TearDown() override {
        TrackManager& manager = TrackManager::instance();
        if (manager.isRecording()) manager.stopTracking();
        manager.stopFollowing();
        if (window && window->liveModes().aisView()) window->liveModes().stopAis();
        window.reset();
        if (tcp)
            for (QTcpSocket* s : tcp->peers) s->deleteLater();
        AppOptions::instance().setDistanceUnit(0);
        UnderwayTest::TearDown();
    }

    // Sends one fix until the track manager has it (the first datagrams may
    // come before the reader listens; a fix told twice is recorded once).
    bool fix(int64_t ms, double east, double knots = 6.0) { return fixAtPlace(ms, kLat, lonOf(east), knots); }
    bool fixAtPlace(int64_t ms, double latitude, double longitude, double knots, double course = 90.0) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            sendGps(fixAtPosition(ms, latitude, longitude, knots, course));
            if (waitFor(
                    [&] {
                        const std::shared_ptr<GpsLocationFix> f = TrackManager::instance().lastFix();
                        // The sentences carry minutes to four decimals.
                        return f && f->time == ms && std::abs(std::remainder(f->longitude - longitude, 360.0)) < 2e-6;
                    },
                    300))
                return true;
        }
        return false;
    }
    void sendTcp(const std::string& lines) {
        ASSERT_FALSE(tcp->peers.empty());
        tcp->peers.back()->write(QByteArray::fromStdString(lines));
        tcp->peers.back()->flush();
    }
    // Starts the NMEA/AIS view on the loopback TCP connection.
    nmea::NmeaInstrumentsUI* startAis() {
        window->liveModes().toggleAis();
        nmea::NmeaInstrumentsUI* view = window->liveModes().aisView();
        if (!view || !waitFor([&] { return !tcp->peers.empty(); }, 10000)) return nullptr;
        return view;
    }

    // Overlays reach the map through their throttles, which tell nobody when
    // they have run: the window is grabbed until `drawn` holds for the
    // picture (or 10 s have passed), and the last picture is returned.
    QImage grabUntil(const std::function<bool(const QImage&)>& drawn) {
        QImage image;
        waitFor(
            [&] {
                image = navgl::util::convertedOnThisThread(window->grab().toImage(), QImage::Format_RGBA8888);
                return drawn(image);
            },
            10000);
        return image;
    }

    std::unique_ptr<nmeatest::LoopbackTcpPeers> tcp;
};

} // namespace

// A minute of fixes replayed ten times as fast as they were taken: the
// recording holds one point per fix at the receiver's times, a second apart,
// and the boat's 6 knots, not 60.
TEST_F(UnderwayReadouts, RecordedTimesAndSpeedsComeFromTheReceiver) {
    startWhite();
    TrackManager& manager = TrackManager::instance();
    window->liveModes().recordActionBody(false);
    ASSERT_TRUE(manager.isRecording());
    const TrackEntrySharedPtr entry = manager.recordingEntry();
    ASSERT_TRUE(entry);
    const int64_t t0 = utcMs(2026, 12, 27, 23, 21, 49);
    const int fixes = 60;
    QElapsedTimer replay;
    replay.start();
    for (int i = 0; i < fixes; ++i) {
        ASSERT_TRUE(fix(t0 + 1000 * i, i * kSixKnots)) << i;
        // Ten fixes a second, paced by the clock on purpose: the receiver's
        // times say a second apart, the arrivals a tenth.
        waitFor([&] { return replay.elapsed() >= 100 * (i + 1); }, 1000);
    }
    QByteArray exported;
    ASSERT_NO_FATAL_FAILURE(qovtest::stopRecordingAndExportGpx(*window, entry, exported));
    const QString text = QString::fromUtf8(exported);
    QStringList times, speeds;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("<trkpt[^>]*>(.*?)</trkpt>"), QRegularExpression::DotMatchesEverythingOption)
            .globalMatch(text);
    while (it.hasNext()) {
        const QString point = it.next().captured(1);
        times << QRegularExpression(QStringLiteral("<time>([^<]*)</time>")).match(point).captured(1);
        speeds << QRegularExpression(QStringLiteral("<sb:speed>([^<]*)</sb:speed>")).match(point).captured(1);
    }
    ASSERT_EQ(times.size(), fixes) << text.left(2000).toStdString();
    for (int i = 0; i < fixes; ++i) {
        const QString expected =
            QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(t0 + 1000 * i, Qt::UTC), QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
            QLatin1Char('Z');
        EXPECT_EQ(times[i], expected) << i;
    }
    // The speed is known from the fourth fix on (three seconds of fixes).
    for (int i = 3; i < fixes; ++i) EXPECT_NEAR(speeds[i].toDouble(), kSixKnots, 0.1) << i << " " << speeds[i].toStdString();
}

// At 6 knots the feed stops for 20 s and resumes 400 m on; later it stops and
// starts again at a new place; then the receiver jumps 5 km within a second,
// and 5 km back with a fix of the same second as the last (a receiver whose
// times hold whole seconds, or a second receiver on the same feed).
// The speed read-out never shows what the jump would make (17 knots and
// more; thousands for the receiver's jump): it reads "--", its box no wider
// than that text needs, until fixes after the gap give the boat's own speed.
// The course across the gap is unknown too ("--").
TEST_F(UnderwayReadouts, NoSpeedIsDerivedAcrossAGapInTheFeed) {
    startWhite();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(TrackManager::instance().isFollowing());
    QLabel* readout = window->speedReadout();
    const int64_t t0 = utcMs(2026, 12, 27, 12, 0, 0);
    int64_t t = t0;
    double east = 0;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(fix(t += 1000, east += kSixKnots));
    EXPECT_NEAR(speedIn(readout->text()), 6.0, 0.2) << readout->text().toStdString();

    struct Gap {
        const char* what;
        int64_t seconds;
        double metres;
        int64_t firstStepMs = 1000; // from the last fix before to the first after
    };
    const Gap gaps[] = {{"resumed 400 m on after 20 s", 20, 400},
                        {"started again at a new place", 300, 2500},
                        {"the receiver jumped 5 km within a second", 0, 5000},
                        {"the receiver jumped 5 km back within the same second", 0, -5000, 0}};
    // The read-out is as wide as its text: a speed of three digits or more
    // would take the box (its right frame the last pixel that is not the
    // white map in its rows) past this.
    const int wideSpeed = QFontMetrics(readout->font()).horizontalAdvance(QStringLiteral("90.00\u00b0, 100.00 knots"));
    for (const Gap& g : gaps) {
        SCOPED_TRACE(g.what);
        t += 1000 * g.seconds;
        east += g.metres;
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(fix(t += i == 0 ? g.firstStepMs : 1000, east += kSixKnots));
            const QString shown = readout->text();
            const double knots = speedIn(shown);
            if (i < 3) EXPECT_TRUE(std::isnan(knots)) << i << ": " << shown.toStdString();
            else EXPECT_NEAR(knots, 6.0, 0.2) << i << ": " << shown.toStdString();
            if (i >= 3) continue;
            // Nor is the course taken across the gap.
            EXPECT_TRUE(shown.startsWith(QStringLiteral("--\u00b0"))) << i << ": " << shown.toStdString();
            const QImage seen = navgl::util::convertedOnThisThread(window->grab().toImage(), QImage::Format_RGBA8888);
            const QRect box = readout->geometry();
            int right = -1;
            for (int y = box.top() + 2; y <= box.bottom() - 2; ++y)
                for (int x = box.left(); x < box.left() + wideSpeed + 40 && x < seen.width(); ++x)
                    if (seen.pixel(x, y) != qRgb(255, 255, 255)) right = std::max(right, x);
            EXPECT_GT(right, box.left()) << "no read-out drawn";
            EXPECT_LT(right, box.left() + wideSpeed) << shown.toStdString();
            if (g.seconds == 0 && i == 0) savePng(seen, "underway_speed_after_receiver_jump.png");
        }
    }
    savePng(grab(), "underway_speed_after_gap.png");
}

// Fixes a second apart at 25 knots due east along 16.5 S across the 180th
// meridian: the speed read-out stays at the boat's 25 knots before, across
// and after it. An AIS target 0.52 NM east, just across the meridian, reads
// its geodesic range and a (rhumb) bearing of 90 degrees.
TEST_F(UnderwayReadouts, SpeedAndAisRangeAcrossTheDateLineAreTheShortWay) {
    ASSERT_TRUE(tcp->listening);
    nmeaOptions.setAis(tcp->connection());
    startWhite();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(TrackManager::instance().isFollowing());
    QLabel* readout = window->speedReadout();
    // The rawSpeedFromSensor option is off: the speed is worked out from the fixes.
    ASSERT_FALSE(AppOptions::instance().useRawSpeedFromSensor());
    const double latitude = -16.5, knots = 25.0;
    const int64_t t0 = utcMs(2026, 12, 27, 12, 0, 0);
    geodesicoracle::Position at{latitude, 179.999, 90};
    int fixes = 0;
    for (int i = 0; i < 14; ++i) {
        // The fix a second on, its speed field 0 knots: the read-out shows
        // what the fixes make.
        ASSERT_TRUE(fixAtPlace(t0 + 1000 * i, at.latitude, at.longitude, 0.0, at.azimuth)) << i;
        const QString shown = readout->text();
        if (i >= 4) {
            EXPECT_NEAR(speedIn(shown), knots, 0.3) << i << " at " << at.longitude << ": " << shown.toStdString();
            ++fixes;
        }
        at = geodesicoracle::destination(at.latitude, at.longitude, at.azimuth, knots * 1852.0 / 3600.0);
    }
    EXPECT_EQ(fixes, 10);
    EXPECT_LT(at.longitude, 0) << "the boat crossed 180";
    savePng(grab(), "underway_speed_across_date_line.png");

    // The target 0.52 NM due east of the last fix, across 180 from it when
    // the boat is short of it.
    const std::shared_ptr<GpsLocationFix> own = TrackManager::instance().lastFix();
    ASSERT_TRUE(own);
    const geodesicoracle::Position target = geodesicoracle::destination(latitude, 179.9950, 90, 0.52 * 1852);
    ASSERT_TRUE(fixAtPlace(t0 + 20000, latitude, 179.9950, 0.0));
    nmea::NmeaInstrumentsUI* view = startAis();
    ASSERT_NE(view, nullptr);
    sendTcp(classAReport(211000801, target.longitude, target.latitude));
    ASSERT_TRUE(waitFor([&] { return view->markerCount() == 1; }, 10000));
    window->mapWidget()->map->setCoordinate(QNav::Coordinate(target.latitude, target.longitude));
    waitUntilDrawn();
    double x = 0, y = 0;
    // The position as the report carries it (1/10000 minute).
    const double reportedLon = std::lround(target.longitude * 600000) / 600000.0;
    const double reportedLat = std::lround(target.latitude * 600000) / 600000.0;
    window->latlonToPixel(reportedLon, reportedLat, x, y);
    ASSERT_TRUE(waitFor([&] { return view->handleTapAt(int(std::lround(x)), int(std::lround(y))); }, 5000));
    nmea::AisTargetDetailsDialog* dialog = view->lastDetailsDialog();
    ASSERT_NE(dialog, nullptr);
    std::map<std::string, std::string> rows;
    for (int r = 0; r < dialog->table()->rowCount(); ++r)
        rows[dialog->table()->item(r, 0)->text().toStdString()] = dialog->table()->item(r, 1)->text().toStdString();
    const double range = geodesicoracle::distance(latitude, 179.9950, reportedLat, reportedLon);
    ASSERT_TRUE(rows.count("Range") && rows.count("Bearing"));
    EXPECT_EQ(rows.at("Range"), AppOptions::instance().formatDistanceShort(range).toStdString());
    EXPECT_NEAR(range / 1852, 0.52, 0.001);
    EXPECT_EQ(rows.at("Bearing"), "90\xC2\xB0");
    dialog->close();
}

// Following, with fixes under 10 m apart: no course is known, and the
// read-out says "--°", not "0.00°". The boat is at the map centre and the
// cross-hair stands aside, so the boat is seen; once the user moves the map
// away, the cross-hair is back.
TEST_F(UnderwayReadouts, AnUnknownCourseReadsDashesAndTheBoatIsNotUnderTheCrossHair) {
    startWhite();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(TrackManager::instance().isFollowing());
    QWidget* crossHair = window->crossHairView();
    ASSERT_NE(crossHair, nullptr);
    EXPECT_TRUE(crossHair->isVisible());
    const int64_t t0 = utcMs(2026, 12, 27, 12, 0, 0);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(fix(t0 + 1000 * i, 2.0 * i, 6.0));
    const QString shown = window->speedReadout()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("--\u00b0, "))) << shown.toStdString();

    const std::shared_ptr<GpsLocationFix> last = TrackManager::instance().lastFix();
    ASSERT_TRUE(last);
    double bx = 0, by = 0;
    window->latlonToPixel(last->longitude, last->latitude, bx, by);
    const QPoint boat = window->mapWidget()->mapTo(window.get(), QPoint(int(std::lround(bx)), int(std::lround(by))));
    const QImage image = grabUntil([&](const QImage& i) { return count(i, boat, 9, bluish) > 15; });
    savePng(image, "underway_boat_at_centre.png");
    EXPECT_LT((boat - QRect(crossHair->geometry()).center()).manhattanLength(), 4) << "the boat is not at the centre";
    EXPECT_FALSE(crossHair->isVisible());
    EXPECT_GT(count(image, boat, 9, bluish), 15) << "the boat is not seen";
    EXPECT_EQ(count(image, boat, 12, blackish), 0) << "something black over the boat";

    // Moving: the course is known.
    ASSERT_TRUE(fix(t0 + 5000, 30.0));
    ASSERT_TRUE(waitFor([&] { return window->speedReadout()->text().startsWith(QStringLiteral("90.00\u00b0")); }, 3000))
        << window->speedReadout()->text().toStdString();

    // The user moves the map away from the boat: the centre is marked again.
    window->mapWidget()->setMovedByUser(true);
    map()->setCoordinate(QNav::Coordinate(latOf(300), lonOf(300)));
    ASSERT_TRUE(waitFor([&] { return crossHair->isVisible(); }, 3000));
    const QImage away = navgl::util::convertedOnThisThread(window->grab().toImage(), QImage::Format_RGBA8888);
    savePng(away, "underway_crosshair_away_from_boat.png");
    EXPECT_GT(count(away, QRect(crossHair->geometry()).center(), 24, blackish), 10);
}

// Depth, wind and temperature arrive, and a depth alarm and a wind alarm are
// armed. True and apparent wind alternate: the read-out says which one it
// shows, and the wind alarm names the apparent wind that tripped it. Then
// the instruments fall silent: within seconds the read-outs read "--" and the
// armed depth alarm says "no depth data".
TEST_F(UnderwayReadouts, InstrumentsGoStaleAndTheAlarmsSayWhy) {
    ASSERT_TRUE(tcp->listening);
    nmeaOptions.setAis(tcp->connection());
    startWhite();
    nmea::NmeaInstrumentsUI* view = startAis();
    ASSERT_NE(view, nullptr);
    nmea::NmeaInstrumentReadouts& readouts = view->readouts();
    sendTcp(sentence("$SDDBT,,f,23.5,M,,F") + sentence("$IIMTW,18.25,C") + sentence("$WIMWV,80,T,23.0,N,A"));
    ASSERT_TRUE(waitFor([&] { return readouts.windReadout() && readouts.depthReadout() && readouts.temperatureReadout() &&
                                     readouts.windReadout()->text().startsWith(QStringLiteral("WND:23.00")); },
                        10000));
    EXPECT_EQ(readouts.windReadout()->text(), QStringLiteral("WND:23.00 knots, 80\u00b0T"));
    EXPECT_EQ(readouts.depthReadout()->text(), QStringLiteral("DEP:23.50 m"));

    // Arm them as the user does: a click on the read-out, the dialog.
    auto arm = [&](QPushButton* button, bool minimum, const QString& value) {
        QTest::mouseClick(button, Qt::LeftButton);
        nmea::NmeaAlarmController* dialog = readouts.alarmToggler()->openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->minimumBox()->setChecked(minimum);
        dialog->maximumBox()->setChecked(!minimum);
        (minimum ? dialog->minimumRow() : dialog->maximumRow())->edit()->setText(value);
        ASSERT_TRUE(dialog->applyAlarms());
        dialog->close();
    };
    arm(readouts.depthReadout(), true, QStringLiteral("3"));
    arm(readouts.windReadout(), false, QStringLiteral("25"));

    // Apparent 25.1 knots and true 23.0 in turn. The silence is timed from
    // just before the last data is sent (it is taken in later, never earlier).
    QElapsedTimer silent;
    for (int i = 0; i < 3; ++i) {
        sendTcp(sentence("$WIMWV,45,R,25.1,N,A"));
        ASSERT_TRUE(waitFor([&] { return readouts.windReadout()->text() == QStringLiteral("WND:25.10 knots, 45\u00b0R"); }, 5000));
        silent.start();
        sendTcp(sentence("$WIMWV,80,T,23.0,N,A") + sentence("$SDDBT,,f,23.5,M,,F") + sentence("$IIMTW,18.25,C"));
        // The true wind is shown, and the apparent wind that tripped the
        // alarm with it.
        ASSERT_TRUE(waitFor([&] { return readouts.windReadout()->text().startsWith(QStringLiteral("WND:23.00")); }, 5000));
        EXPECT_EQ(readouts.windReadout()->text(),
                  QStringLiteral("WND:23.00 knots, 80\u00b0T (apparent wind 25.10 knots)"));
    }
    ASSERT_NE(readouts.alarmLine(), nullptr);
    EXPECT_TRUE(readouts.alarmLine()->isVisible());
    EXPECT_EQ(readouts.alarmLine()->text(), QStringLiteral("Wind alarm: apparent wind 25.10 knots"));
    EXPECT_EQ(readouts.windReadout()->styleSheet(), nmea::readoutStyleSheet(nmea::InAlarmStyle));
    // The whole text, reference letter included, fits its button (once the
    // layout has followed the new text).
    EXPECT_TRUE(waitFor([&] { return readouts.windReadout()->width() >= readouts.windReadout()->sizeHint().width(); },
                        5000));
    EXPECT_GE(readouts.windReadout()->width(), readouts.windReadout()->sizeHint().width());
    savePng(window->grab().toImage(), "underway_wind_alarm_names_its_wind.png");

    // Silence.
    ASSERT_TRUE(waitFor([&] { return readouts.depthReadout()->text() == QStringLiteral("DEP:--"); }, 20000));
    const qint64 staleAfter = silent.elapsed();
    // (less a millisecond: the two clocks round their milliseconds apart)
    EXPECT_GE(staleAfter, nmea::NmeaTrackingManager::kInstrumentStaleMs - 1) << "stale before the stale time";
    EXPECT_EQ(readouts.windReadout()->text(), QStringLiteral("WND:--"));
    EXPECT_EQ(readouts.temperatureReadout()->text(), QStringLiteral("TEMP:--"));
    ASSERT_TRUE(waitFor([&] { return readouts.alarmLine()->text().contains(QStringLiteral("Depth alarm: no depth data")); }, 3000))
        << readouts.alarmLine()->text().toStdString();
    EXPECT_TRUE(readouts.alarmLine()->text().contains(QStringLiteral("Wind alarm: no wind data")));
    EXPECT_EQ(readouts.depthReadout()->styleSheet(), nmea::readoutStyleSheet(nmea::InAlarmStyle));
    EXPECT_TRUE(nmea::NmeaTrackingManager::instance().hasNoDataAlarm(nmea::KindDepth));
    // The window is grabbed until the alarm line is painted where the
    // layout puts it.
    QImage shown;
    QRect line;
    QRgb red = 0;
    waitFor(
        [&] {
            shown = navgl::util::convertedOnThisThread(window->grab().toImage(), QImage::Format_RGBA8888);
            line = readouts.alarmLine()->geometry();
            red = shown.pixel(line.left() + 3, line.center().y());
            return qRed(red) > 180 && qGreen(red) < 60;
        },
        5000);
    savePng(shown, "underway_instruments_stale_no_depth_data.png");
    EXPECT_TRUE(qRed(red) > 180 && qGreen(red) < 60) << std::hex << red;

    // The sounder comes back: depth shows again, the no-data alarm ends, and
    // the line and the read-out say so (only the wind still has no data).
    sendTcp(sentence("$SDDBT,,f,23.5,M,,F"));
    ASSERT_TRUE(waitFor([&] { return readouts.depthReadout()->text() == QStringLiteral("DEP:23.50 m"); }, 5000));
    EXPECT_FALSE(nmea::NmeaTrackingManager::instance().hasNoDataAlarm(nmea::KindDepth));
    EXPECT_EQ(readouts.alarmLine()->text(), QStringLiteral("Wind alarm: no wind data"));
    EXPECT_EQ(readouts.depthReadout()->styleSheet(), nmea::readoutStyleSheet(nmea::AlarmOnStyle));
    // The wind comes back inside its limit: no alarm holds, the line goes.
    sendTcp(sentence("$WIMWV,45,R,12.0,N,A"));
    ASSERT_TRUE(waitFor([&] { return readouts.windReadout()->text() == QStringLiteral("WND:12.00 knots, 45\u00b0R"); }, 5000));
    EXPECT_TRUE(readouts.alarmLine()->isHidden());
    EXPECT_EQ(readouts.windReadout()->styleSheet(), nmea::readoutStyleSheet(nmea::AlarmOnStyle));
    savePng(window->grab().toImage(), "underway_instruments_back_no_alarm.png");
    EXPECT_TRUE(said.empty()) << said.front().text.toStdString();
}

// Following, with one AIS target 1.5 km away reporting every few hundred
// milliseconds on the same connection as the own position: the map stays
// centred on the own ship.
TEST_F(UnderwayReadouts, AisTargetsNeverMoveAFollowedMap) {
    ASSERT_TRUE(tcp->listening);
    nmeaOptions.setAis(tcp->connection());
    nmeaOptions.setGps(tcp->connection());
    startWhite();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(TrackManager::instance().isFollowing());
    nmea::NmeaInstrumentsUI* view = startAis();
    ASSERT_NE(view, nullptr);
    const int64_t t0 = utcMs(2026, 12, 27, 12, 0, 0);
    sendTcp(fixAt(t0, 0));
    ASSERT_TRUE(waitFor([] { return TrackManager::instance().hasGpsFix(); }, 10000));
    const double targetLon = lonOf(1500);
    QElapsedTimer clock;
    clock.start();
    int reports = 0, offCentre = 0;
    double worst = 0;
    while (clock.elapsed() < 4000) {
        sendTcp(classAReport(211000601, targetLon, kLat) + (reports % 3 == 0 ? fixAt(t0 + 1000 * (reports / 3 + 1), 0) : ""));
        ++reports;
        // The camera is sampled through four seconds of traffic: that it
        // never leaves the own ship is a check over the whole period.
        runFor(150);
        const QNav::Coordinate c = map()->coordinate();
        const double off = std::hypot((c.second - kLon) * kMetresPerDegree * std::cos(kLat * kPi / 180.0),
                                      (c.first - kLat) * kMetresPerDegree);
        worst = std::max(worst, off);
        if (off > 5) ++offCentre;
    }
    EXPECT_EQ(view->markerCount(), 1u);
    EXPECT_EQ(offCentre, 0) << "the map left the own ship " << offCentre << " times of " << reports
                            << ", up to " << worst << " m";
}

// A silent target turns grey within a second of its lost time; tapped, its
// details show every value whole (the position and a 20-character name).
TEST_F(UnderwayReadouts, ALostTargetTurnsGreyOnTimeAndItsDetailsShowWhole) {
    ASSERT_TRUE(tcp->listening);
    nmeaOptions.setAis(tcp->connection());
    const double lostMinutes = 0.1;
    AppOptions::instance().setAisTargetLostMinutes(lostMinutes);
    startWhite();
    nmea::NmeaInstrumentsUI* view = startAis();
    ASSERT_NE(view, nullptr);
    const std::string mmsi = "211000701";
    const double lon = lonOf(100), lat = kLat + 0.005;
    sendTcp(staticReport(211000701, "SEESCHWALBE VON KIEL", "NORDERSTEDT HAFEN") + classAReport(211000701, lon, lat));
    ASSERT_TRUE(waitFor([&] { return view->markerCount() == 1 && view->labelOf(mmsi) == "SEESCHWALBE VON KIEL"; }, 10000));
    window->mapWidget()->map->setCoordinate(QNav::Coordinate(lat, lon));
    waitUntilDrawn();

    // Tap: the details dialog, every value whole.
    double x = 0, y = 0;
    window->latlonToPixel(lon, lat, x, y);
    ASSERT_TRUE(waitFor([&] { return view->handleTapAt(int(std::lround(x)), int(std::lround(y))); }, 5000));
    nmea::AisTargetDetailsDialog* dialog = view->lastDetailsDialog();
    ASSERT_NE(dialog, nullptr);
    QTableWidget* table = dialog->table();
    const QFontMetrics metrics(table->font());
    // The columns are sized to their texts once the dialog is laid out.
    EXPECT_TRUE(waitFor(
        [&] {
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < 2; ++c)
                    if (table->columnWidth(c) < metrics.horizontalAdvance(table->item(r, c)->text()) + 6) return false;
            return table->rowCount() > 0 &&
                   table->columnWidth(0) + table->columnWidth(1) <= table->viewport()->width();
        },
        5000));
    bool sawName = false, sawPosition = false;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < 2; ++c) {
            const QString text = table->item(r, c)->text();
            EXPECT_GE(table->columnWidth(c), metrics.horizontalAdvance(text) + 6) << text.toStdString();
        }
        sawName = sawName || table->item(r, 1)->text() == QStringLiteral("SEESCHWALBE VON KIEL");
        sawPosition = sawPosition || table->item(r, 0)->text() == QStringLiteral("Position");
    }
    EXPECT_TRUE(sawName && sawPosition);
    // Both columns lie inside what the table shows.
    EXPECT_LE(table->columnWidth(0) + table->columnWidth(1), table->viewport()->width());
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    dialog->grab().save(QString::fromStdString(qovtest::outputPath("underway_ais_details_whole.png")));
    dialog->close();

    // Silent from the last report on: grey at the first sweep at or after the
    // lost time counted from when that report was taken in (the sweeps come
    // every half second), never before. What is checked is the service's own
    // times, so a loaded machine that runs the sweeps late cannot fail it.
    TargetUpdateSpy spy(view);
    const int64_t sentMs = qov::monotonicNowMs();
    sendTcp(classAReport(211000701, lon, lat));
    // (The service may first replay the target as it held it to the spy, with
    // the receive time of the report before the dialog.)
    size_t heard = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            for (heard = 0; heard < spy.updates.size(); ++heard) {
                const TargetUpdateSpy::Update& u = spy.updates[heard];
                if (u.mmsi == mmsi && !u.aged && u.receivedMs >= sentMs) return true;
            }
            return false;
        },
        5000))
        << "the last report never came";
    const int64_t heardMs = spy.updates[heard].receivedMs;
    const int64_t lostMs = int64_t(lostMinutes * 60000);
    ASSERT_TRUE(waitFor([&] { return view->iconOf(mmsi).find("aged_") != std::string::npos; }, int(lostMs) + 10000));
    const TargetUpdateSpy::Update* aged = spy.first(mmsi, true, heard);
    ASSERT_NE(aged, nullptr);
    // The last report, the one after the dialog, is what it aged from, and
    // nothing took a report in after it.
    for (size_t i = heard; i < spy.updates.size(); ++i) {
        if (spy.updates[i].mmsi == mmsi) {
            EXPECT_EQ(spy.updates[i].receivedMs, heardMs) << "update " << i;
        }
    }
    EXPECT_GE(aged->toldMs - heardMs, lostMs) << "grey before the lost time";
    EXPECT_LT(aged->sweepBeforeMs - heardMs, lostMs)
        << "the sweep " << aged->sweepBeforeMs - heardMs << " ms after the report found it lost and left it; grey "
        << aged->toldMs - heardMs - lostMs << " ms after the lost time";
}

// The map is moved and then left still: the view reaches the saved-state
// file while the window is still open, as a program that is killed next
// would need it.
TEST_F(UnderwayReadouts, TheMapViewIsSavedWhileTheWindowIsOpen) {
    startWhite();
    const QString path = AppOptions::instance().mapStatePath();
    map()->setCoordinateZoom(QNav::Coordinate(54.3456, 10.1234), 13.5);
    PersistentMapState saved;
    ASSERT_TRUE(waitFor(
        [&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return false;
            PersistentMapState read;
            read.fromXmlText(QString::fromUtf8(file.readAll()));
            saved = read;
            return std::abs(read.latitude - 54.3456) < 1e-4 && std::abs(read.longitude - 10.1234) < 1e-4;
        },
        15000))
        << "saved: " << saved.toXmlText().toStdString();
    EXPECT_NEAR(saved.zoom, 13.5, 1e-3);
    EXPECT_TRUE(window->isVisible()); // not closed
}

// Following turns the chart to the heading; when the last live mode ends the
// chart goes back to the bearing it had before, and the saved view keeps
// that bearing both while the mode turns the chart and after it ends.
TEST_F(UnderwayReadouts, TheChartTurnsBackWhenFollowEndsAndTheSavedViewKeepsItsBearing) {
    startWhite();
    map()->setBearing(20.0);
    const QString path = AppOptions::instance().mapStatePath();
    const auto savedBearing = [&]() -> double {
        window->startUp().saveMapState();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nan("");
        PersistentMapState read;
        read.fromXmlText(QString::fromUtf8(file.readAll()));
        return read.bearing;
    };
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(TrackManager::instance().isFollowing());
    const int64_t t0 = utcMs(2026, 12, 27, 12, 0, 0);
    ASSERT_TRUE(fix(t0, 0.0));
    ASSERT_TRUE(fix(t0 + 5000, 30.0));
    ASSERT_TRUE(waitFor([&] { return std::abs(map()->bearing() - 90.0) < 1e-3; }, 5000)) << map()->bearing();
    EXPECT_NEAR(savedBearing(), 20.0, 1e-3) << "the heading up view is not what the next start opens with";

    window->liveModes().autoFollowActionBody(true);
    EXPECT_FALSE(TrackManager::instance().isFollowing());
    EXPECT_NEAR(map()->bearing(), 20.0, 1e-3);
    EXPECT_NEAR(savedBearing(), 20.0, 1e-3);

    // A mode that never turned the chart leaves the user's bearing alone.
    map()->setBearing(45.0);
    window->liveModes().autoFollowActionBody(false);
    window->liveModes().autoFollowActionBody(true);
    EXPECT_NEAR(map()->bearing(), 45.0, 1e-3);
}

// Planning the next legs underway: with the route editor open the boat keeps
// showing and moving, at the map centre while Follow recentres and across
// the screen once the user has moved the map; the route being edited and
// the editor's mode stay as they were.
TEST_F(UnderwayReadouts, TheBoatKeepsShowingAndMovingWhileARouteIsEdited) {
    startWhite();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(TrackManager::instance().isFollowing());
    const int64_t t0 = utcMs(2026, 12, 27, 12, 0, 0);
    ASSERT_TRUE(fix(t0, 0.0));
    ASSERT_TRUE(fix(t0 + 1000, 3.0));

    window->trackScreens().startNewRouteEditor();
    runPending();
    auto* editor = dynamic_cast<RouteCreationController*>(window->trackScreens().routeEditorOverlay());
    ASSERT_NE(editor, nullptr);
    QWidget* view = window->mapWidget();
    for (const QPoint at : {QPoint(150, 120), QPoint(300, 100)})
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    const EditableRoute& route = *editor->editedRoute();
    ASSERT_EQ(route.size(), 2);
    auto points = [&route] {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < route.size(); ++i) out.emplace_back(route.longitudes()[i], route.latitudes()[i]);
        return out;
    };
    const std::vector<std::pair<double, double>> edited = points();

    // Where the window draws the last fix, and the window grabbed once the
    // boat is drawn there.
    auto boatPixel = [&] {
        const std::shared_ptr<GpsLocationFix> last = TrackManager::instance().lastFix();
        double bx = 0, by = 0;
        if (last) window->latlonToPixel(last->longitude, last->latitude, bx, by);
        return view->mapTo(window.get(), QPoint(int(std::lround(bx)), int(std::lround(by))));
    };
    auto grabWithBoatAt = [&](QPoint at) {
        return grabUntil([at](const QImage& i) { return count(i, at, 9, bluish) > 15; });
    };

    // Follow: the next fixes recentre the map on the boat, which is seen.
    ASSERT_TRUE(fix(t0 + 2000, 6.0));
    ASSERT_TRUE(fix(t0 + 3000, 9.0));
    const QPoint centre = view->mapTo(window.get(), view->rect().center());
    QPoint boat = boatPixel();
    EXPECT_LT((boat - centre).manhattanLength(), 4) << "Follow keeps the boat at the centre";
    const QImage followed = grabWithBoatAt(boat);
    savePng(followed, "route_editing_underway_follow.png");
    EXPECT_GT(count(followed, boat, 9, bluish), 15) << "the boat is not seen while the route is edited";

    // The user moves the map: fixes move the boat across the screen.
    window->mapWidget()->setMovedByUser(true);
    map()->setCoordinate(QNav::Coordinate(latOf(40.0), lonOf(60.0)));
    ASSERT_TRUE(waitUntilDrawn());
    const QPoint before = boatPixel();
    const QImage still = grabWithBoatAt(before);
    EXPECT_GT(count(still, before, 9, bluish), 15);
    ASSERT_TRUE(fix(t0 + 10000, 80.0));
    boat = boatPixel();
    ASSERT_GT((boat - before).manhattanLength(), 40) << "the fix is far enough to tell the places apart";
    const QImage moved = grabWithBoatAt(boat);
    savePng(moved, "route_editing_underway_moved_map.png");
    EXPECT_GT(count(moved, boat, 9, bluish), 15) << "the boat is not drawn at its new fix";
    EXPECT_LT(count(moved, before, 6, bluish), 5) << "the boat is left at its old place";

    // The editor is as it was: the same points, its mode, still on.
    EXPECT_TRUE(window->trackScreens().isRouteEditingOn());
    EXPECT_EQ(window->trackScreens().routeEditorOverlay(), editor);
    EXPECT_EQ(editor->mode(), RouteEditAddPoints);
    EXPECT_EQ(points(), edited);

    // The next legs start at the boat: its ring shows over the route's point
    // and line drawn after it.
    const QPoint onBoat = view->mapFrom(window.get(), boat);
    const QPoint beyond = onBoat + QPoint(120, -80);
    for (const QPoint at : {onBoat, beyond}) QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(route.size(), 4);
    const QPoint legMiddle = view->mapTo(window.get(), (onBoat + beyond) / 2);
    const QImage planned = grabUntil([&](const QImage& i) { return count(i, legMiddle, 3, blackish) > 3; });
    savePng(planned, "route_editing_underway_leg_from_the_boat.png");
    EXPECT_GT(count(planned, legMiddle, 3, blackish), 3) << "the new leg is drawn";
    // The boat's blue (#1E6FFF), not the route point's violet: its dot at
    // the fix with no leg over it, and its ring round it.
    auto boatBlue = [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 90 && qGreen(p) > 80; };
    EXPECT_GT(count(planned, boat, 2, boatBlue), 3) << "the route drawn over the boat hides its dot";
    EXPECT_EQ(count(planned, boat, 2, blackish), 0) << "a leg over the boat";
    EXPECT_GT(count(planned, boat, 12, boatBlue), 30) << "the route drawn over the boat hides its ring";
}
