// What other programs' NMEA input does in the real main window under Xvfb,
// fed over one loopback UDP connection that serves both GPS and AIS: NMEA 4
// tag blocks and IEC 61162-450 datagrams give fixes and targets, a datagram
// without a line end is a whole sentence, refusals are said with their
// current reason on the GPS and the AIS status lines, the sensor's speed
// goes only with its own fix, a sounder that loses the bottom shows
// "--" and an armed depth alarm's "no depth data" at once, a feed joined in
// the middle of a message shows no refusal, a burst of old fixes, from a
// receiver with RMC or with GGA alone, moves neither the boat nor the anchor
// watch, a wind in statute miles an hour shows on the wind read-out, and a
// depth alarm set in its dialog (a decimal comma refused with the way to
// type it) says under its text when the computer has no audio output, and
// one whose threshold cannot be written says why.

#include "app/core/app_options.hpp"
#include "app/dialogs/options_dialog.hpp"
#include "app/dialogs/length_entry.hpp"
#include "app/guidance/anchor_watch.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/nmea/nmea0183.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/nmea/nmea_alarms.hpp"
#include "app/nmeaui/nmea_alarm_controls.hpp"
#include "app/nmeaui/nmea_instruments_ui.hpp"
#include "app/nmea/nmea_tracking.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "tests/app/mainwin/gps_fix_sentences.hpp"
#include "tests/app/nmea/ais_test_encoder.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/app/nmea/tag_block.hpp"
#include "tests/support/loopback_port.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/qt_test_helpers.hpp"
#include "tests/support/window_pixels.hpp"

#include <QAudioDeviceInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QUdpSocket>

#include "tests/app/mainwin/window_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace qov;

namespace {

using qovtest::rgbaOf;
using qovtest::savePng;
using qovtest::waitFor;

using nmeatest::tagBlock;

const std::string kIecHeader("UdPbC\0", 6);

// A class A position report (message 1) in one sentence.
std::string classAReport(int mmsi, double longitude, double latitude) {
    aistest::BitWriter w;
    w.u(1, 6);
    w.u(0, 2);
    w.u(uint64_t(mmsi), 30);
    w.u(0, 4); w.s(-128, 8); w.u(52, 10); w.u(0, 1);
    w.s(std::lround(longitude * 600000), 28); w.s(std::lround(latitude * 600000), 27);
    w.u(900, 12); w.u(90, 9); w.u(10, 6);
    w.u(0, 2); w.u(0, 3); w.u(0, 1); w.u(0, 19);
    return aistest::vdmSentences(w, 0).front();
}

bool hasFixAt(double longitude) {
    const std::shared_ptr<GpsLocationFix> fix = TrackManager::instance().lastFix();
    return fix && std::abs(fix->longitude - longitude) < 1e-7;
}

class MainWindowNmeaInputTest : public qovtest::WindowTest {
protected:
    MainWindowNmeaInputTest() : WindowTest("shell_window_nmea_input_test") {}
    void SetUp() override {
        WindowTest::SetUp();
        AppOptions::instance().setColourScheme(0);
        AppOptions::instance().setTideCurrentsEnabled(false);
        port = qovtest::freeLoopbackUdpPort();
        ASSERT_NE(port, 0);
        AppOptions::instance().setGpsConnection(nmea::UdpInConnection, QString(), port);
        AppOptions::instance().setAisConnection(nmea::UdpInConnection, QString(), port);
    }
    void TearDown() override {
        TrackManager& manager = TrackManager::instance();
        if (manager.isFollowing()) manager.stopFollowing();
        if (window && window->liveModes().aisView()) window->liveModes().toggleAis();
        window.reset();
        WindowTest::TearDown();
    }

    // The window with Follow (the GPS side) and AIS (targets, instruments)
    // on.
    void startModes() {
        startWindow();
        window->liveModes().autoFollowActionBody(false);
        ASSERT_TRUE(TrackManager::instance().isFollowing());
        window->liveModes().toggleAis();
        view = window->liveModes().aisView();
        ASSERT_NE(view, nullptr);
    }
    // The same with the reader taking datagrams (its port bound on its
    // thread).
    void startLive() {
        ASSERT_NO_FATAL_FAILURE(startModes());
        ASSERT_TRUE(sendUntil(qovtest::fixSentences(0, 10.2, 54.5), [] { return hasFixAt(10.2); }));
    }

    void send(const std::string& datagram) {
        const QByteArray bytes = QByteArray::fromStdString(datagram);
        ASSERT_EQ(sender.writeDatagram(bytes, QHostAddress::LocalHost, port), bytes.size());
    }
    // Sends the datagram again every 200 ms until `done` holds (a datagram
    // on loopback is not lost, but this keeps a test from hanging on one).
    bool sendUntil(const std::string& datagram, const std::function<bool()>& done, int tries = 50) {
        for (int i = 0; i < tries; ++i) {
            send(datagram);
            if (waitFor(done, 200)) return true;
        }
        return false;
    }
    // Fixes at 12:00:00 and 12:00:10, the anchor watch armed at the second,
    // then a burst of the fixes of 12:00:00 to 12:00:09 700 m astern and a
    // target after them (once it is shown, the burst has been read and
    // handed on too), then the fix of 12:00:11; `fix` gives the sentences of
    // a fix at 12:00:<second>.
    void checkABurstOfOldFixesIsPassedOver(const std::function<std::string(int second, double longitude)>& fix,
                                           const std::string& mmsi, const char* png) {
        ASSERT_NO_FATAL_FAILURE(startModes());
        ASSERT_TRUE(sendUntil(fix(0, 10.2), [] { return hasFixAt(10.2); }));
        ASSERT_TRUE(sendUntil(fix(10, 10.205), [] { return hasFixAt(10.205); }));
        TrackManager& manager = TrackManager::instance();
        window->liveModes().anchorAlarmActionBody(10.205, 54.5, false);
        ASSERT_TRUE(manager.isAnchorWatchOn());
        AnchorWatcher* watcher = manager.anchorWatcher();
        ASSERT_NE(watcher, nullptr);

        std::string burst;
        for (int s = 0; s < 10; ++s) burst += fix(s, 10.194 + s * 0.0001);
        burst += classAReport(std::stoi(mmsi), 10.2, 54.5) + "\r\n";
        send(burst);
        ASSERT_TRUE(waitFor([&] { return view->markerOf(mmsi) != nullptr; }));
        EXPECT_TRUE(hasFixAt(10.205)) << manager.lastFix()->longitude;
        EXPECT_FALSE(watcher->alarmOn()) << watcher->alarmText().toStdString();

        ASSERT_TRUE(sendUntil(fix(11, 10.2051), [] { return hasFixAt(10.2051); }));
        EXPECT_FALSE(watcher->alarmOn()) << watcher->alarmText().toStdString();
        ASSERT_TRUE(waitUntilDrawn());
        savePng(rgbaOf(window->grab().toImage()), png);
        window->liveModes().anchorAlarmActionBody(NAN, NAN, true);
        EXPECT_FALSE(manager.isAnchorWatchOn());
    }
    QString gpsStatus() const {
        QLabel* l = window->liveModes().trackingStatus();
        return l && !l->isHidden() ? l->text() : QString();
    }
    QString aisStatus() const {
        QLabel* l = view ? view->connectionStatus() : nullptr;
        return l && !l->isHidden() ? l->text() : QString();
    }

    nmeatest::NmeaOptionsScope nmeaOptions;
    quint16 port = 0;
    QUdpSocket sender;
    nmea::NmeaInstrumentsUI* view = nullptr;
};

} // namespace

// Framings other programs send: each datagram gives its fix or its target.
TEST_F(MainWindowNmeaInputTest, TagBlocksAndWholeDatagramsGiveFixesAndTargets) {
    ASSERT_NO_FATAL_FAILURE(startLive());
    const auto rmc = [](double longitude) { return qovtest::fixSentences(1, longitude, 54.5); };
    const auto firstLine = [](const std::string& lines) { return lines.substr(0, lines.find("\r\n")); };
    struct Case {
        const char* name;
        std::string datagram;
        double fixLongitude; // NaN: a target instead
        const char* mmsi;
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"gpsd's tag-blocked RMC", "\\s:gps,c:1438489697*5B\\" + firstLine(rmc(10.21)) + "\r\n", 10.21, nullptr},
        {"datagram without a line end", firstLine(rmc(10.22)), 10.22, nullptr},
        {"IEC 61162-450 datagram", kIecHeader + tagBlock("s:GP0001,n:7") + firstLine(rmc(10.23)) + "\r\n", 10.23,
         nullptr},
        {"tag-blocked !AIVDM", tagBlock("s:r003669945,c:1241544035") + classAReport(211000501, 10.21, 54.5) + "\r\n",
         none, "211000501"},
        {"IEC 61162-450 AIS datagram",
         kIecHeader + tagBlock("s:AI0001,n:8") + classAReport(211000502, 10.22, 54.5) + "\r\n", none, "211000502"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mmsi) {
            const std::string mmsi = c.mmsi;
            EXPECT_TRUE(sendUntil(c.datagram, [&] { return view->markerOf(mmsi) != nullptr; }, 25));
        } else {
            EXPECT_TRUE(sendUntil(c.datagram, [&] { return hasFixAt(c.fixLongitude); }, 25));
        }
    }
    EXPECT_TRUE(gpsStatus().indexOf(QStringLiteral("SCAN")) < 0) << gpsStatus().toStdString();
    ASSERT_TRUE(waitUntilDrawn());
    savePng(rgbaOf(window->grabScreenshot()), "shell_window_nmea_tag_blocks.png");
}

// A feed joined while it runs: its first datagram begins with the end of a
// sentence and the second part of an AIS message whose first part went
// before. Both are passed over without a refusal on either status line; the
// same lone part after a message on its channel is refused.
TEST_F(MainWindowNmeaInputTest, AFeedJoinedInsideAMessageShowsNoRefusal) {
    ASSERT_NO_FATAL_FAILURE(startModes());
    const std::shared_ptr<nmea::NmeaReaderService> reader =
        nmea::NmeaServiceRegistry::instance().start(nmea::UdpInConnection, QString(), port, 0);
    ASSERT_NE(reader, nullptr);
    // The reader tells it is alive once its port is bound, at each pass.
    ASSERT_TRUE(qovtest::SignalCounter(reader.get(), &nmea::NmeaReaderService::readerIsAlive).wait());
    qovtest::SignalCounter refusals(reader.get(), &nmea::NmeaReaderService::inputRefused);

    const std::string fix = qovtest::fixSentences(1, 10.21, 54.5);
    const std::string secondPart = "!AIVDM,2,2,3,B,1@0000000000000,2*55";
    send(fix.substr(fix.find(',', 20)) + secondPart + "\r\n" + classAReport(211000801, 10.21, 54.5) + "\r\n" + fix);
    ASSERT_TRUE(waitFor([&] { return hasFixAt(10.21) && view->markerOf("211000801") != nullptr; }));
    EXPECT_EQ(refusals.count(), 0);
    EXPECT_EQ(gpsStatus().indexOf(QStringLiteral("refused")), -1) << gpsStatus().toStdString();
    EXPECT_EQ(aisStatus().indexOf(QStringLiteral("refused")), -1) << aisStatus().toStdString();
    ASSERT_TRUE(waitUntilDrawn());
    savePng(rgbaOf(window->grab().toImage()), "shell_window_nmea_feed_joined_inside_a_message.png");

    // Under way, once its channel has had a message, the same lone part is a
    // broken message.
    const std::string firstPart = "!AIVDM,2,1,3,B,55P5TL01VIaAL@7WKO@mBplU@<PDhh000000001S;AJ::4A80?4i@E53,0*3E";
    send(firstPart + "\r\n" + secondPart + "\r\n" + secondPart + "\r\n");
    ASSERT_TRUE(refusals.wait());
    EXPECT_TRUE(waitFor([&] {
        return aisStatus() == QStringLiteral("NMEA/AIS: sentences refused: AIS fragment out of sequence on channel 3");
    })) << aisStatus().toStdString();
}

// A receiver that connects again sends a burst of the fixes it had before
// (older than the last one taken), 700 m astern: the boat stays where the
// newest fix put it, the armed anchor watch stays quiet, and the next live
// fix is taken.
TEST_F(MainWindowNmeaInputTest, ABurstOfOldFixesMovesNeitherTheBoatNorTheAnchorWatch) {
    ASSERT_NO_FATAL_FAILURE(checkABurstOfOldFixesIsPassedOver(
        [](int second, double longitude) { return qovtest::fixSentences(second, longitude, 54.5); }, "211000802",
        "shell_window_nmea_old_fixes_passed_over.png"));
}

// The same from a receiver that sends GGA alone, never an RMC: its fixes are
// judged by their time of day.
TEST_F(MainWindowNmeaInputTest, ABurstOfOldGgaWithoutRmcMovesNeitherTheBoatNorTheAnchorWatch) {
    ASSERT_NO_FATAL_FAILURE(checkABurstOfOldFixesIsPassedOver(
        [](int second, double longitude) { return qovtest::ggaSentence(second, longitude, 54.5); }, "211000803",
        "shell_window_nmea_old_gga_passed_over.png"));
}

// Refused input is said with its reason on the GPS line ("SCAN. ...") and
// the AIS line ("NMEA/AIS: ..."), and the reason follows the feed. Good
// fixes again take it off the GPS line at once, and off the AIS line, which
// reads no fixes, once no refusal came for its time.
TEST_F(MainWindowNmeaInputTest, RefusalsAreSaidWithTheirCurrentReason) {
    ASSERT_NO_FATAL_FAILURE(startLive());
    // The fix goes when the feed stops giving one.
    ASSERT_TRUE(waitFor([] { return !TrackManager::instance().hasGpsFix(); }, 20000));
    const std::string good = qovtest::fixSentences(2, 10.25, 54.5);
    const std::string rmc = good.substr(0, good.find("\r\n"));
    const std::string bare = rmc.substr(0, rmc.rfind('*'));
    std::string wrong = rmc;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const std::string fields11 = nmea0183::withChecksum("$GPGGA,120002,5430.0000,N,01015.0000,E,1,08,0.9,3.0,M,40.0");
    struct Case {
        const char* name;
        std::string lines;
        QString why;
    };
    const Case cases[] = {
        {"wrong checksums", wrong + "\r\n", QStringLiteral("sentences refused: checksum mismatch")},
        {"then none", bare + "\r\n", QStringLiteral("sentences refused: checksum missing")},
        {"a field count", fields11 + "\r\n", QStringLiteral("sentences refused: GGA: wrong number of fields (11)")},
        {"AIS without checksum",
         [] {
             const std::string s = classAReport(211000601, 10.2, 54.5);
             return s.substr(0, s.rfind('*')) + "\r\n";
         }(),
         QStringLiteral("sentences refused: checksum missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sendUntil(c.lines, [&] {
            return gpsStatus() == QStringLiteral("SCAN. ") + c.why && aisStatus() == QStringLiteral("NMEA/AIS: ") + c.why;
        })) << gpsStatus().toStdString() << " | " << aisStatus().toStdString();
    }
    ASSERT_TRUE(waitUntilDrawn());
    const QImage shown = rgbaOf(window->grab().toImage());
    savePng(shown, "shell_window_nmea_refusals.png");
    // The AIS line is drawn in its colour over the chart.
    const QRect line = view->connectionStatus()->geometry();
    EXPECT_EQ(shown.pixelColor(line.left() + 3, line.center().y()), QColor(0xFF, 0xD2, 0x7F));
    // Good data again: the GPS line drops the reason.
    EXPECT_TRUE(sendUntil(qovtest::fixSentences(3, 10.26, 54.5), [] { return hasFixAt(10.26); }));
    EXPECT_EQ(gpsStatus().indexOf(QStringLiteral("refused")), -1) << gpsStatus().toStdString();
    EXPECT_EQ(aisStatus(), QStringLiteral("NMEA/AIS: sentences refused: checksum missing"));
    view->setRefusalShownMs(200);
    EXPECT_TRUE(waitFor([&] { return aisStatus().isEmpty(); })) << aisStatus().toStdString();
}

// "Use raw speed from sensor": 9 s of RMC at 8 kn, a 7 s gap, then GLL
// fixes moving at 5 kn. The GLL fixes carry the computed 5 kn, never the
// RMC's 8.
TEST_F(MainWindowNmeaInputTest, TheSensorsSpeedGoesOnlyWithItsOwnFix) {
    AppOptions::instance().setUseRawSpeedFromSensor(true);
    ASSERT_NO_FATAL_FAILURE(startLive());
    const double metresPerDegree = 111195.18 * std::cos(54.5 * M_PI / 180.0);
    const double eight = 8 * 1852.0 / 3600, five = 5 * 1852.0 / 3600;
    std::string datagram;
    for (int s = 10; s < 19; ++s)
        datagram += qovtest::fixSentences(s, 10.3 + (s - 10) * eight / metresPerDegree, 54.5, 8.0, 90.0);
    double lastLongitude = 0;
    for (int s = 26; s < 34; ++s) {
        nmea0183::Gll g;
        g.latitude = 54.5;
        // On the sentence's 1/10000 minute, so that the fix taken is this one.
        lastLongitude = std::round((10.3 + (8 * eight + 7 * five + (s - 26) * five) / metresPerDegree) * 600000) / 600000;
        g.longitude = lastLongitude;
        g.time = nmea0183::Time{12, 0, double(s)};
        g.status = 'A';
        datagram += nmea0183::format(g, "GP") + "\r\n";
    }
    ASSERT_TRUE(sendUntil(datagram, [&] { return hasFixAt(lastLongitude); }, 5))
        << (TrackManager::instance().lastFix() ? TrackManager::instance().lastFix()->longitude : 0.0) << " "
        << messageLines().join(QLatin1Char('\n')).toStdString();
    const std::shared_ptr<GpsLocationFix> fix = TrackManager::instance().lastFix();
    ASSERT_TRUE(fix);
    EXPECT_NEAR(fix->speed, five, 0.05);
    ASSERT_TRUE(waitUntilDrawn());
    savePng(rgbaOf(window->grabScreenshot()), "shell_window_nmea_sensor_speed.png");
    const QString speed = window->liveModes().speedReadout()->text();
    // The computed 5 kn ("89.96°, 5.03 knots"), not the last RMC's 8.
    EXPECT_TRUE(speed.contains(QStringLiteral(", 5.0")) && speed.endsWith(QStringLiteral(" knots")))
        << speed.toStdString();
}

// A sounder that loses the bottom: "DEP:--" and, with the depth alarm
// armed, "Depth alarm: no depth data", long before the 10 s after which a
// silent sounder goes stale.
TEST_F(MainWindowNmeaInputTest, AnEmptyDepthShowsNoDepthAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startLive());
    nmea::NmeaInstrumentReadouts& readouts = view->readouts();
    const std::string depth = nmea0183::withChecksum("$SDDBT,98.4,f,30.0,M,16.4,F") + "\r\n";
    ASSERT_TRUE(sendUntil(depth, [&] {
        QPushButton* b = readouts.depthReadout();
        return b && b->text().startsWith(QStringLiteral("DEP:")) && b->text() != QStringLiteral("DEP:--");
    })) << (readouts.depthReadout() ? readouts.depthReadout()->text().toStdString() : std::string("none"));
    nmea::NmeaTrackingManager::instance().enableAlarms(nmea::MinDepthAlarm);
    struct Case {
        const char* name;
        std::string sentence;
    };
    const Case cases[] = {{"DPT without depth", nmea0183::withChecksum("$SDDPT,,0.5")},
                          {"DBT without depths", nmea0183::withChecksum("$SDDBT,,f,,M,,F")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(depth);
        ASSERT_TRUE(waitFor([&] { return readouts.depthReadout()->text() != QStringLiteral("DEP:--"); }, 5000));
        send(c.sentence + "\r\n");
        // Well within the stale time of the depth just sent.
        EXPECT_TRUE(waitFor(
            [&] {
                return readouts.depthReadout()->text() == QStringLiteral("DEP:--") && readouts.alarmLine() &&
                       !readouts.alarmLine()->isHidden() &&
                       readouts.alarmLine()->text().contains(QStringLiteral("Depth alarm: no depth data"));
            },
            6000))
            << readouts.depthReadout()->text().toStdString();
    }
    ASSERT_TRUE(waitUntilDrawn());
    const QImage shown = rgbaOf(window->grab().toImage());
    savePng(shown, "shell_window_nmea_no_depth.png");
    const QRect line = readouts.alarmLine()->geometry();
    EXPECT_TRUE(shown.rect().contains(line.center()));
    nmea::NmeaTrackingManager::instance().disableAlarms(nmea::MinDepthAlarm);
}

// A depth shown while Settings saves another depth unit: the read-out reads
// in it at once, before the sounder's next sentence.
TEST_F(MainWindowNmeaInputTest, TheDepthReadoutFollowsTheUnitSavedInTheSettings) {
    AppOptions::instance().setDepthUnit(1);
    ASSERT_NO_FATAL_FAILURE(startLive());
    nmea::NmeaInstrumentReadouts& readouts = view->readouts();
    ASSERT_TRUE(sendUntil(nmea0183::withChecksum("$SDDBT,98.4,f,30.0,M,16.4,F") + "\r\n", [&] {
        QPushButton* b = readouts.depthReadout();
        return b && b->text() == QStringLiteral("DEP:30.00 m");
    }));
    QPushButton* depth = readouts.depthReadout();
    ASSERT_TRUE(waitUntilDrawn());
    const QImage before = rgbaOf(window->grab().toImage());
    savePng(before, "depth-readout-in-metres.png");

    window->menuRunner = [](QMenu& menu, const QPoint&) { qovtest::triggerMenuEntry(menu, QStringLiteral("Settings")); };
    window->toolButton(5)->click();
    QPointer<OptionsDialog> dialog = window->findChild<OptionsDialog*>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    dialog->depthUnitCombo()->setCurrentIndex(0); // feet
    QPushButton* save = qovtest::buttonWithText(dialog, QStringLiteral("Save"));
    ASSERT_TRUE(save);
    save->click();
    ASSERT_EQ(AppOptions::instance().depthUnit(), 0);
    EXPECT_EQ(depth->text(), QStringLiteral("DEP:98.43 ft"));
    const QImage after = qovtest::windowChangedIn(*window, before, depth->geometry(), 30);
    EXPECT_GT(qovtest::pixelsChangedIn(before, after, depth->geometry()), 30) << "the read-out drawn anew";
    savePng(after, "depth-readout-in-feet.png");
}

// An anemometer that gives its speed in statute miles an hour (MWV unit S)
// shows its wind on the read-out, in the user's unit.
TEST_F(MainWindowNmeaInputTest, AWindInStatuteMilesAnHourIsShown) {
    AppOptions::instance().setDistanceUnit(1);
    ASSERT_NO_FATAL_FAILURE(startLive());
    nmea::NmeaInstrumentReadouts& readouts = view->readouts();
    const QString expected = QString::fromUtf8("WND:10.00 mph, 45\u00b0R");
    ASSERT_TRUE(sendUntil(nmea0183::withChecksum("$WIMWV,45.0,R,10.0,S,A") + "\r\n", [&] {
        QPushButton* b = readouts.windReadout();
        return b && b->isVisible() && b->text() == expected;
    })) << readouts.windReadout()->text().toStdString();
    ASSERT_TRUE(waitUntilDrawn());
    const QImage shown = rgbaOf(window->grab().toImage());
    savePng(shown, "wind-readout-statute-mph.png");
    // The read-out is drawn: its white face and its blue text.
    QPushButton* wind = readouts.windReadout();
    const QRect box(wind->mapTo(window.get(), QPoint(0, 0)), wind->size());
    ASSERT_TRUE(shown.rect().contains(box));
    int white = 0, blue = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (c.red() > 240 && c.green() > 240 && c.blue() > 240) ++white;
            else if (c.red() < 80 && c.green() > 80 && c.green() < 170 && c.blue() > 200) ++blue;
        }
    EXPECT_GT(white, box.width() * box.height() / 3);
    EXPECT_GT(blue, 30);
}

// The depth alarm set as the user sets it: a click on the depth read-out,
// the dialog, a minimum typed with a decimal comma (refused, with the way to
// type it), then typed right. The sounder reads less: the alarm line shows,
// and on a computer without an audio output (no sound card, no sound server)
// the line under it says that the alarm cannot be heard, where the media back
// end would have played into nothing without a word.
TEST_F(MainWindowNmeaInputTest, ADepthAlarmSetInItsDialogSaysWhenItCannotBeHeard) {
    AppOptions::instance().setDepthUnit(1);
    ASSERT_NO_FATAL_FAILURE(startLive());
    nmea::NmeaInstrumentReadouts& readouts = view->readouts();
    const std::string shallow = nmea0183::withChecksum("$SDDBT,9.8,f,3.0,M,1.6,F") + "\r\n";
    ASSERT_TRUE(sendUntil(shallow, [&] {
        QPushButton* b = readouts.depthReadout();
        return b && b->isVisible() && b->text() == QStringLiteral("DEP:3.00 m");
    }));
    QTest::mouseClick(readouts.depthReadout(), Qt::LeftButton);
    QPointer<nmea::NmeaAlarmController> dialog = readouts.alarmToggler()->openDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    dialog->maximumBox()->setChecked(false);
    dialog->minimumRow()->edit()->setText(QStringLiteral("4,5"));
    QString refusal;
    qovtest::whenModalShows(
        [&](QWidget* box) {
            refusal = static_cast<QMessageBox*>(box)->text();
            box->close();
        },
        [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
    QPushButton* set = qovtest::buttonWithText(dialog, QStringLiteral("Set Alarm"));
    ASSERT_TRUE(set);
    set->click();
    ASSERT_TRUE(waitFor([&] { return !refusal.isEmpty(); }, 5000));
    EXPECT_EQ(refusal, QStringLiteral("Invalid Min Value:Not a valid number: '4,5' Type a point, not a comma: 4.5."));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(nmea::NmeaTrackingManager::instance().areAlarmsEnabled(nmea::MinDepthAlarm));

    dialog->minimumRow()->edit()->setText(QStringLiteral("4.5"));
    set->click();
    EXPECT_TRUE(waitFor([&] { return !dialog || !dialog->isVisible(); }, 5000));
    ASSERT_TRUE(nmea::NmeaTrackingManager::instance().areAlarmsEnabled(nmea::MinDepthAlarm));
    EXPECT_DOUBLE_EQ(AppOptions::instance().nmeaAlarmThreshold(nmea::MinDepthAlarm), 4.5);

    const bool noAudioOutput = QAudioDeviceInfo::defaultOutputDevice().isNull();
    ASSERT_TRUE(sendUntil(shallow, [&] {
        return readouts.alarmLine() && readouts.alarmLine()->isVisible() &&
               (!noAudioOutput || (readouts.alarmSoundLine() && readouts.alarmSoundLine()->isVisible()));
    }));
    EXPECT_EQ(readouts.alarmLine()->text(), QStringLiteral("Depth alarm: 3.00 m"));
    if (!noAudioOutput) {
        std::cout << "[  SKIPPED ] the line for a computer without an audio output: this one has one" << std::endl;
        EXPECT_TRUE(!readouts.alarmSoundLine() || readouts.alarmSoundLine()->isHidden());
    } else {
        EXPECT_EQ(readouts.alarmSoundLine()->text(),
                  QStringLiteral("The alarm sound cannot play: the computer has no audio output."));
        // On screen, whole, under the alarm's text (once the band is laid
        // out again): dark text on the red.
        ASSERT_TRUE(waitFor([&] {
            return readouts.alarmSoundLine()->geometry().top() >= readouts.alarmLine()->geometry().bottom();
        }, 5000));
        const QRect line = readouts.alarmSoundLine()->geometry();
        EXPECT_TRUE(window->rect().contains(line));
        EXPECT_GE(line.top(), readouts.alarmLine()->geometry().bottom());
        EXPECT_LE(QFontMetrics(readouts.alarmSoundLine()->font()).horizontalAdvance(readouts.alarmSoundLine()->text()),
                  line.width());
        auto count = [](const QImage& image, const QRect& box, auto test) {
            int n = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    if (test(image.pixelColor(x, y))) ++n;
            return n;
        };
        auto red = [](const QColor& c) { return c.red() > 180 && c.green() < 60 && c.blue() < 70; };
        auto dark = [](const QColor& c) { return c.red() < 70 && c.green() < 70 && c.blue() < 70; };
        QImage shown;
        ASSERT_TRUE(waitUntilDrawn());
        EXPECT_TRUE(waitFor(
            [&] {
                shown = rgbaOf(window->grab().toImage());
                return count(shown, line, red) > line.width() * line.height() / 3 && count(shown, line, dark) > 60;
            },
            5000));
        savePng(shown, "depth-alarm-without-audio-output.png");
        EXPECT_GT(count(shown, line, red), line.width() * line.height() / 3);
        EXPECT_GT(count(shown, line, dark), 60);
    }
    // The alarm switched off: its lines go.
    nmea::NmeaTrackingManager::instance().disableAlarms(nmea::MinDepthAlarm | nmea::MaxDepthAlarm);
    readouts.onAlarmEnabledChanged(0, false);
    EXPECT_TRUE(readouts.alarmLine()->isHidden());
    EXPECT_TRUE(!readouts.alarmSoundLine() || readouts.alarmSoundLine()->isHidden());
}

// A depth alarm set while the options file cannot be written (a folder
// stands at its path): the error box says why in the words of the other
// settings, and the alarm is on for this run all the same.
TEST_F(MainWindowNmeaInputTest, ADepthAlarmWhoseThresholdCannotBeWrittenSaysWhy) {
    AppOptions::instance().setDepthUnit(1);
    ASSERT_NO_FATAL_FAILURE(startLive());
    nmea::NmeaInstrumentReadouts& readouts = view->readouts();
    const std::string shallow = nmea0183::withChecksum("$SDDBT,9.8,f,3.0,M,1.6,F") + "\r\n";
    ASSERT_TRUE(sendUntil(shallow, [&] {
        QPushButton* b = readouts.depthReadout();
        return b && b->isVisible() && b->text() == QStringLiteral("DEP:3.00 m");
    }));
    const QString path = AppOptions::instance().optionsFilePath();
    ASSERT_FALSE(path.isEmpty());
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    QTest::mouseClick(readouts.depthReadout(), Qt::LeftButton);
    QPointer<nmea::NmeaAlarmController> dialog = readouts.alarmToggler()->openDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    dialog->maximumBox()->setChecked(false);
    dialog->minimumRow()->edit()->setText(QStringLiteral("4.5"));
    QString said;
    qovtest::whenModalShows(
        [&](QWidget* box) {
            said = static_cast<QMessageBox*>(box)->text();
            savePng(rgbaOf(box->grab().toImage()), "depth-alarm-threshold-not-written.png");
            box->close();
        },
        [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
    QPushButton* set = qovtest::buttonWithText(dialog, QStringLiteral("Set Alarm"));
    ASSERT_TRUE(set);
    set->click();
    ASSERT_TRUE(waitFor([&] { return !said.isEmpty(); }, 5000));
    EXPECT_TRUE(said.startsWith(QStringLiteral("The settings could not be saved. "))) << said.toStdString();
    EXPECT_TRUE(said.contains(QFileInfo(path).fileName())) << "the reason names the file: " << said.toStdString();
    EXPECT_TRUE(waitFor([&] { return !dialog || !dialog->isVisible(); }, 5000));
    EXPECT_TRUE(nmea::NmeaTrackingManager::instance().areAlarmsEnabled(nmea::MinDepthAlarm));
    EXPECT_DOUBLE_EQ(AppOptions::instance().nmeaAlarmThreshold(nmea::MinDepthAlarm), 4.5);
    ASSERT_TRUE(QDir(path).removeRecursively());
}
