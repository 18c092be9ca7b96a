// The on-map AIS view on a real map widget under Xvfb: target markers and
// centring, taps that open the details, stop, connection errors, and AIS
// lines from a TCP server on this machine reaching markers on the demo chart.

#include "app/nmeaui/ais_target_details_dialog.hpp"
#include "app/nmeaui/nmea_instruments_ui.hpp"
#include "app/nmea/nmea_settings.hpp"
#include "qtapi/marker_group.hpp"
#include "tests/app/nmea/ais_test_encoder.hpp"
#include "tests/app/nmea/loopback_tcp_peers.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/app/shell/map_test_support.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace nmea;

namespace {

// One background layer, with the shipped glyphs for the markers' labels.
QString labelledStyle(const QString& colour) {
    return QStringLiteral(R"({"version": 8, "glyphs": "asset://styles/glyphs/{fontstack}/{range}.pbf",
        "sources": {}, "layers": [
        {"id": "background", "type": "background", "paint": {"background-color": "%1"}}]})")
        .arg(colour);
}

// A class A position report (message 1) at the position with the heading.
aistest::BitWriter classABits(int mmsi, double longitude, double latitude, int heading) {
    aistest::BitWriter w;
    w.u(1, 6); w.u(0, 2); w.u(uint64_t(mmsi), 30); w.u(0, 4); w.s(-128, 8);
    w.u(52, 10); w.u(0, 1); w.s(std::lround(longitude * 600000), 28); w.s(std::lround(latitude * 600000), 27);
    w.u(900, 12); w.u(uint64_t(heading), 9); w.u(10, 6);
    w.u(0, 2); w.u(0, 3); w.u(0, 1); w.u(0, 19);
    return w;
}

std::string classAReport(int mmsi, double longitude, double latitude, int heading = 511) {
    return aistest::vdmSentences(classABits(mmsi, longitude, latitude, heading), 0).front();
}

AisMsgSharedPtr classA(int mmsi, double longitude, double latitude, int heading = 511) {
    auto [payload, fill] = classABits(mmsi, longitude, latitude, heading).armour();
    return std::make_shared<ais::AisMsg>(ais::decodePayload(payload, fill));
}

// A report that carries no position (a cut type 1).
AisMsgSharedPtr withoutPosition(int mmsi) {
    auto m = std::make_shared<ais::AisMsg>();
    m->messageType = 24;
    m->mmsi = mmsi;
    return m;
}

struct FakeService : NmeaInstrumentsSerivce {
    NmeaInstrumentsUIListener* listener = nullptr;
    int starts = 0, stops = 0;
    std::map<std::string, aisutils::AisTargetDetails> details;
    // Said to the listener inside start, as a connection that cannot be set up is.
    QString startError;
    void start() override {
        ++starts;
        if (!startError.isEmpty() && listener) listener->onConnectionError(false, startError);
    }
    void stop() override { ++stops; }
    bool isRunning() const override { return starts > stops; }
    void setInstrumentsListener(NmeaInstrumentsUIListener* l) override { listener = l; }
    aisutils::AisTargetDetails getStaticDataAboutMmsi(const std::string& mmsi) override {
        auto it = details.find(mmsi);
        return it == details.end() ? nullptr : it->second;
    }
    double getWindDirection() const override { return std::numeric_limits<double>::quiet_NaN(); }
    void enableAlarms(int) override {}
    void disableAlarms(int) override {}
    bool areAlarmsEnabled(int) const override { return false; }
    bool isValueInAlarm(int, double) const override { return false; }
};

aisutils::AisTargetDetails detailsOf(const std::string& mmsi) {
    auto d = std::make_shared<std::vector<aisutils::AisTargetDetail>>();
    d->push_back({"User ID (MMSI)", mmsi});
    return d;
}

const QString kWater = QStringLiteral("#2050a0");

class AisViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        maptest::app();
        harness = std::make_unique<maptest::MapHarness>(640, 480);
        ASSERT_TRUE(harness->hasMap());
        ASSERT_TRUE(harness->loadStyle(labelledStyle(kWater)));
        harness->map().setCoordinateZoom({54.0, 10.0}, 9);
        host.mainWindow = &harness->window();
        host.mapWidget = &harness->window();
        host.fatalAisError = [this](const QString& m) { fatalErrors.push_back(m.toStdString()); };
        host.updateGeometry = [] {};
        view = std::make_unique<NmeaInstrumentsUI>(host, &service);
        view->setDiagnosticSink([this](const std::string& l) { diagnostics += l; }, [this] { return nowMs; });
    }
    void TearDown() override {
        view.reset();
        harness.reset();
    }
    QNav::Coordinate centre() const { return harness->map().coordinate(); }
    void update(int mmsi, double lon, double lat, int heading = 511) {
        service.listener->onTargetUpdated(std::to_string(mmsi), classA(mmsi, lon, lat, heading), 0,
                                          false);
    }
    // A frame drawn once `shows` holds for it: markers reach the map
    // through the view's throttle (kMarkerThrottleMs), which tells nobody
    // when it runs.
    QImage drawnWhen(const std::function<bool(const QImage&)>& shows) {
        harness->waitUntilLoaded();
        QImage frame;
        qovtest::waitFor([&] {
            frame = harness->grab();
            return shows(frame);
        });
        return frame;
    }
    void click(QPoint press, QPoint release, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* w = &harness->window();
        QMouseEvent down(QEvent::MouseButtonPress, press, w->mapToGlobal(press), button, button, Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, release, w->mapToGlobal(release), button, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    }

    std::unique_ptr<maptest::MapHarness> harness;
    FakeService service;
    NmeaInstrumentsUIHost host;
    std::unique_ptr<NmeaInstrumentsUI> view;
    std::vector<std::string> fatalErrors;
    std::string diagnostics;
    // The clock of the diagnostics (ms).
    int64_t nowMs = 0;
};

} // namespace

TEST_F(AisViewTest, StartRegistersEverywhereAndStopUndoesIt) {
    EXPECT_FALSE(view->markerGroup());
    view->start();
    EXPECT_EQ(service.listener, view.get());
    EXPECT_EQ(service.starts, 1);
    ASSERT_TRUE(view->markerGroup());
    const auto& overlays = harness->window().overlayViewControllers();
    EXPECT_EQ(std::count(overlays.begin(), overlays.end(), view.get()), 1);
    EXPECT_EQ(std::count(harness->window().mouseDelegates.begin(), harness->window().mouseDelegates.end(),
                         static_cast<qov::MouseEventDelegate*>(view.get())),
              1);
    update(244000001, 10.1, 54.1);
    EXPECT_EQ(view->markerCount(), 1u);

    view->stop();
    EXPECT_EQ(service.stops, 1);
    EXPECT_EQ(service.listener, nullptr);
    EXPECT_FALSE(view->markerGroup());
    EXPECT_EQ(view->markerCount(), 0u);
    EXPECT_TRUE(harness->window().overlayViewControllers().empty());
    EXPECT_TRUE(harness->window().mouseDelegates.empty());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view->readouts().poolButton(i), nullptr);
    // A late update after stop draws nothing.
    view->onTargetUpdated("244000002", classA(244000002, 10, 54), 0, false);
    EXPECT_EQ(view->markerCount(), 0u);
}

TEST_F(AisViewTest, OnlyAMarkerAddedToAnEmptyMapCentresIt) {
    // Updates before start (no marker group) draw nothing.
    view->onTargetUpdated("1", classA(1, 10.2, 54.2), 0, false);
    EXPECT_EQ(view->markerCount(), 0u);
    view->start();

    struct Step {
        const char* what;
        int mmsi;
        double lon, lat;
        bool remove;
        size_t markers;
        double centreLon, centreLat;
    };
    const Step steps[] = {
        {"first target centres", 211000001, 10.2, 54.3, false, 1, 10.2, 54.3},
        {"its own update, still alone, centres", 211000001, 10.25, 54.35, false, 1, 10.25, 54.35},
        {"a second target does not", 211000002, 9.8, 53.9, false, 2, 10.25, 54.35},
        {"updates with two markers do not", 211000001, 10.4, 54.4, false, 2, 10.25, 54.35},
        {"removing one does not", 211000001, 0, 0, true, 1, 10.25, 54.35},
        {"the one left, updated alone, centres", 211000002, 9.9, 53.95, false, 1, 9.9, 53.95},
        {"all removed", 211000002, 0, 0, true, 0, 9.9, 53.95},
        {"a new target on the empty map centres", 211000003, 10.05, 54.05, false, 1, 10.05, 54.05},
    };
    for (const Step& s : steps) {
        nowMs += 60'000; // every removal's sizes are said
        if (s.remove) service.listener->onTargetRemoved(std::to_string(s.mmsi));
        else update(s.mmsi, s.lon, s.lat);
        EXPECT_EQ(view->markerCount(), s.markers) << s.what;
        EXPECT_EQ(view->markerGroup()->getUserMarkersV().size(), s.markers) << s.what;
        EXPECT_NEAR(centre().first, s.centreLat, 1e-6) << s.what;
        EXPECT_NEAR(centre().second, s.centreLon, 1e-6) << s.what;
    }
    EXPECT_EQ(diagnostics, "AIS _mmsiToMarker=1 _markerToMmsi=1\nAIS _mmsiToMarker=0 _markerToMmsi=0\n");

    // A report without a position leaves the marker where it was.
    auto before = view->markerOf("211000003");
    ASSERT_TRUE(before);
    view->onTargetUpdated("211000003", withoutPosition(211000003), 0, false);
    EXPECT_EQ(view->markerOf("211000003"), before);
    // Removing a target that has no marker changes nothing.
    view->onTargetRemoved("999");
    EXPECT_EQ(view->markerCount(), 1u);
}

// A target beyond the chart's latitude limit stands at the chart's edge at
// its longitude, added and moved, and the map centres there; on the chart
// it stands where it reports. (Zoomed in: zoomed out, the map keeps the
// edge at the screen's top rather than in its middle.)
TEST_F(AisViewTest, ATargetBeyondTheChartStandsAtItsEdge) {
    harness->map().setCoordinateZoom({80.0, 10.0}, 15);
    view->start();
    struct Case {
        const char* what;
        double lon, lat;
        double shownLat;
    };
    const Case cases[] = {
        {"added at 87 N", 10.0, 87.0, 85.05},
        {"moved to the north pole", 10.5, 90.0, 85.05},
        {"moved to 86 S near 180", -179.9, -86.0, -85.05},
        {"moved back onto the chart", 20.0, 85.0, 85.0},
        {"moved just past the limit", 20.0, 85.06, 85.05},
    };
    for (const Case& c : cases) {
        update(244000007, c.lon, c.lat);
        ASSERT_EQ(view->markerCount(), 1u) << c.what;
        auto* marker = dynamic_cast<navglh::UserMarker*>(view->markerOf("244000007").get());
        ASSERT_NE(marker, nullptr) << c.what;
        EXPECT_NEAR(marker->latitude, c.shownLat, 1e-9) << c.what;
        EXPECT_NEAR(marker->longitude, c.lon, 1e-6) << c.what;
        EXPECT_NEAR(centre().first, c.shownLat, 1e-6) << c.what;
        EXPECT_NEAR(centre().second, c.lon, 1e-6) << c.what;
    }
    // A second target beyond the edge, added to a map that holds one.
    update(244000008, 30.0, -88.0);
    auto* second = dynamic_cast<navglh::UserMarker*>(view->markerOf("244000008").get());
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->latitude, -85.05, 1e-9);
}

// A full target store drops a target for every new MMSI of a busy feed:
// the view's marker-map sizes are said at once, then at most once a
// minute (the newest sizes, by the next report once the minute is up).
TEST_F(AisViewTest, MarkerMapSizesOfABusyFeedAreSaidOnceAMinute) {
    view->start();
    for (int mmsi = 1; mmsi <= 50; ++mmsi) update(mmsi, 10.0 + mmsi * 0.001, 54.0);
    std::vector<std::string> said;
    view->setDiagnosticSink([&said](const std::string& l) { said.push_back(l); }, [this] { return nowMs; });
    for (int mmsi = 1; mmsi <= 20; ++mmsi) {
        nowMs += 1000;
        service.listener->onTargetRemoved(std::to_string(mmsi));
    }
    EXPECT_EQ(said, std::vector<std::string>{"AIS _mmsiToMarker=49 _markerToMmsi=49\n"});
    nowMs += 41'000; // a minute after the first line
    update(50, 10.2, 54.1);
    EXPECT_EQ(said, (std::vector<std::string>{"AIS _mmsiToMarker=49 _markerToMmsi=49\n",
                                              "AIS _mmsiToMarker=30 _markerToMmsi=30\n"}));
    EXPECT_EQ(view->markerCount(), 30u);
}

// While the map follows the own ship, no target moves it: not the first
// one, not the only one at its every report. Once the map no longer follows
// the boat, the only target is followed again.
TEST_F(AisViewTest, WhileTheMapFollowsTheOwnShipTargetsNeverMoveIt) {
    bool following = true;
    view.reset();
    host.mapFollowsOwnShip = [&following] { return following; };
    view = std::make_unique<NmeaInstrumentsUI>(host, &service);
    view->setDiagnosticSink([](const std::string&) {});
    view->start();
    const QNav::Coordinate boat = centre();
    struct Step {
        const char* what;
        bool following;
        double lon, lat;
        double centreLon, centreLat;
    };
    const Step steps[] = {
        {"the first target, following", true, 10.2, 54.3, boat.second, boat.first},
        {"its reports, following", true, 10.25, 54.35, boat.second, boat.first},
        {"and again", true, 10.3, 54.4, boat.second, boat.first},
        {"following ended: the only target is followed", false, 10.35, 54.45, 10.35, 54.45},
    };
    for (const Step& st : steps) {
        following = st.following;
        update(211000021, st.lon, st.lat);
        EXPECT_EQ(view->markerCount(), 1u) << st.what;
        EXPECT_NEAR(centre().first, st.centreLat, 1e-6) << st.what;
        EXPECT_NEAR(centre().second, st.centreLon, 1e-6) << st.what;
    }
}

TEST_F(AisViewTest, MarkerCarriesIconHeadingScaleAndLabel) {
    view->start();
    update(211000010, 10, 54, 123);
    view->onTargetUpdated("211000011", classA(211000011, 10.1, 54, 511), 0, true);
    auto m = std::static_pointer_cast<navglh::UserMarker>(view->markerOf("211000010"));
    ASSERT_TRUE(m);
    EXPECT_FLOAT_EQ(m->angle, 123.0f);
    EXPECT_FLOAT_EQ(m->pixelRatio, 3.0f);
    EXPECT_EQ(m->text, "211000010");
    EXPECT_EQ(m->anchorKind, 0);
    EXPECT_NEAR(m->longitude, 10, 1e-5);
    EXPECT_NEAR(m->latitude, 54, 1e-5);
    auto aged = std::static_pointer_cast<navglh::UserMarker>(view->markerOf("211000011"));
    ASSERT_TRUE(aged);
    EXPECT_FLOAT_EQ(aged->angle, 0.0f); // heading 511: not available
    // The icon is uploaded from the assets before it is drawn.
    const QImage frame = drawnWhen(
        [&](const QImage&) { return !m->icon.empty() && m->icon.find("classa_ais_extended.png") == std::string::npos; });
    harness->save(frame, "ais-view-markers.png");
    EXPECT_FALSE(m->icon.empty());
    EXPECT_EQ(m->icon.find("classa_ais_extended.png"), std::string::npos); // now a sprite name
}

TEST_F(AisViewTest, ALeftTapOnATargetOpensItsDetailsAndNothingElseDoes) {
    view->start();
    update(211000020, 10.0, 54.0);
    update(211000021, 10.3, 54.1); // not known to the service
    service.details["211000020"] = detailsOf("211000020");
    harness->waitUntilLoaded();
    const QPointF p = harness->map().pixelForCoordinate({54.0, 10.0});
    const QPointF q = harness->map().pixelForCoordinate({54.1, 10.3});
    // The icon stands on its position (anchored at its bottom centre).
    const QPoint on(int(p.x()), int(p.y()) - 6);
    const QPoint unknown(int(q.x()), int(q.y()) - 6);
    const QImage frame = drawnWhen([&](const QImage& f) { return f.pixelColor(on) != QColor(kWater); });
    harness->save(frame, "ais-view-tap.png");
    EXPECT_NE(frame.pixelColor(on), QColor(kWater)) << "the target's icon is drawn";
    EXPECT_EQ(frame.pixelColor(20, 20), QColor(kWater));

    struct Case {
        const char* what;
        QPoint press, release;
        Qt::MouseButton button;
        bool opens;
    };
    const Case cases[] = {
        {"right button", on, on, Qt::RightButton, false},
        {"moved 6 px", on, on + QPoint(6, 0), Qt::LeftButton, false},
        {"open water", QPoint(20, 20), QPoint(20, 20), Qt::LeftButton, false},
        {"target the service no longer knows", unknown, unknown, Qt::LeftButton, false},
        {"left tap, moved 5 px", on, on + QPoint(5, -5), Qt::LeftButton, true},
    };
    for (const Case& c : cases) {
        click(c.press, c.release, c.button);
        EXPECT_EQ(view->lastDetailsDialog() != nullptr, c.opens) << c.what;
    }
    AisTargetDetailsDialog* dialog = view->lastDetailsDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "AIS Target Details");
    EXPECT_EQ(dialog->parentWidget(), &harness->window());
    ASSERT_GE(dialog->table()->rowCount(), 1);
    dialog->close();
    QApplication::processEvents();
}

// A full store drops a target for every new MMSI of a busy feed, and the
// map's drawn features lag behind the group until its next redraw: a tap
// right after a drop opens the target under the finger, never the one that
// took the dropped marker's place in the group's list.
TEST_F(AisViewTest, ATapRightAfterATargetWasDroppedOpensTheTargetTapped) {
    view->start();
    const struct {
        int mmsi;
        double lon, lat;
    } targets[] = {{211000031, 9.9, 54.0}, {211000032, 10.0, 54.0}, {211000033, 10.1, 54.0}};
    for (const auto& t : targets) {
        update(t.mmsi, t.lon, t.lat);
        service.details[std::to_string(t.mmsi)] = detailsOf(std::to_string(t.mmsi));
    }
    harness->waitUntilLoaded();
    auto iconOf = [&](double lon, double lat) {
        const QPointF p = harness->map().pixelForCoordinate({lat, lon});
        return QPoint(int(p.x()), int(p.y()) - 6);
    };
    const QPoint second = iconOf(10.0, 54.0), third = iconOf(10.1, 54.0);
    const QImage frame = drawnWhen([&](const QImage& f) {
        return f.pixelColor(second) != QColor(kWater) && f.pixelColor(third) != QColor(kWater);
    });
    harness->save(frame, "ais-view-tap-after-drop.png");

    service.listener->onTargetRemoved("211000031");
    struct Case {
        const char* what;
        QPoint at;
        const char* opens; // empty: nothing opens
    };
    const Case cases[] = {
        {"the second target", second, "211000032"},
        {"the third target", third, "211000033"},
        {"where the dropped one stood", iconOf(9.9, 54.0), ""},
    };
    for (const Case& c : cases) {
        click(c.at, c.at);
        AisTargetDetailsDialog* dialog = view->lastDetailsDialog();
        if (!*c.opens) {
            EXPECT_EQ(dialog, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(dialog, nullptr) << c.what;
        ASSERT_GE(dialog->table()->rowCount(), 1);
        EXPECT_EQ(dialog->table()->item(0, 1)->text().toStdString(), c.opens) << c.what;
        delete dialog;
    }
}

TEST_F(AisViewTest, OnlyAConnectionThatCannotBeSetUpIsFatal) {
    service.startError = QStringLiteral("AIS/NMEA provider has not been setup. Please set it in settings.");
    view->start();
    EXPECT_EQ(fatalErrors, std::vector<std::string>{service.startError.toStdString()});
}

TEST_F(AisViewTest, LaterConnectionErrorsShowAStatusLineUntilDataComes) {
    view->start();
    EXPECT_EQ(view->connectionStatus(), nullptr);
    // Before any data and after some: the view keeps running and says so.
    for (bool dataSeen : {false, true}) {
        service.listener->onConnectionError(dataSeen, QStringLiteral("ERROR connecting to 127.0.0.1:9"));
        EXPECT_TRUE(fatalErrors.empty());
        ASSERT_NE(view->connectionStatus(), nullptr);
        EXPECT_FALSE(view->connectionStatus()->isHidden());
        EXPECT_EQ(view->connectionStatus()->text(),
                  QStringLiteral("NMEA/AIS: ERROR connecting to 127.0.0.1:9 (retrying)"));
        const auto band = view->layoutBand(QRect(0, 0, 640, 480), 40);
        // The status line, above the depth read-out once there is one.
        EXPECT_EQ(band, std::make_pair(true, dataSeen ? 30 + 32 : 30));
        EXPECT_EQ(view->connectionStatus()->geometry().top(), 40);
        auto d = std::make_shared<InstrumentsData>();
        d->depth = 12.0;
        service.listener->onInstrumentsData(d);
        EXPECT_TRUE(view->connectionStatus()->isHidden());
    }
    EXPECT_TRUE(view->markerGroup());
}

// Data that arrives (even data that does not decode) clears the silence
// line; a refusal is said with its reason and is not wiped by the next
// good reading while refusals keep coming.
TEST_F(AisViewTest, ArrivingDataClearsTheSilenceLineAndRefusalsAreSaid) {
    view->start();
    const QString silence = QStringLiteral("UDP Message has not been received for more than 3 minutes.");
    service.listener->onConnectionError(false, silence);
    ASSERT_NE(view->connectionStatus(), nullptr);
    EXPECT_FALSE(view->connectionStatus()->isHidden());
    service.listener->onDataArrived();
    EXPECT_TRUE(view->connectionStatus()->isHidden());

    service.listener->onInputRefused(QStringLiteral("sentences refused: checksum missing"));
    EXPECT_FALSE(view->connectionStatus()->isHidden());
    EXPECT_EQ(view->connectionStatus()->text(), QStringLiteral("NMEA/AIS: sentences refused: checksum missing"));
    auto d = std::make_shared<InstrumentsData>();
    d->depth = 12.0;
    service.listener->onInstrumentsData(d);
    service.listener->onDataArrived();
    EXPECT_FALSE(view->connectionStatus()->isHidden());
    // A connection error replaces it, and data clears that again.
    service.listener->onConnectionError(true, silence);
    EXPECT_EQ(view->connectionStatus()->text(), QStringLiteral("NMEA/AIS: ") + silence + QStringLiteral(" (retrying)"));
    service.listener->onInstrumentsData(d);
    EXPECT_TRUE(view->connectionStatus()->isHidden());
}

TEST_F(AisViewTest, ReadoutsAreTheViewsOverlayBand) {
    view->start();
    auto d = std::make_shared<InstrumentsData>();
    d->waterTemperature = 18.259;
    service.listener->onInstrumentsData(d);
    const auto band = view->layoutBand(QRect(0, 0, 640, 480), 40);
    EXPECT_EQ(band, std::make_pair(true, 32));
    QPushButton* t = view->readouts().temperatureReadout();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text().toStdString(), "TEMP:18.25 \u00b0C");
    EXPECT_FALSE(t->isEnabled());
    EXPECT_EQ(t->geometry(), QRect(640 / 2 - 176 / 2, 40, 176, 32));
}

// AIS lines from a TCP server on 127.0.0.1, through the tracking service's
// own connection, become markers on the demo chart.
TEST(AisViewEndToEnd, LinesOverTcpPutMarkersOnTheDemoChart) {
    maptest::app();
    nmeatest::NmeaOptionsScope settings;
    nmeatest::LoopbackTcpPeers ais;
    ASSERT_TRUE(ais.listening);
    std::vector<QTcpSocket*>& peers = ais.peers;
    settings.setAis(ais.connection());

    maptest::MapHarness chart(640, 480);
    ASSERT_TRUE(chart.hasMap());
    ASSERT_TRUE(chart.loadDemoChart());
    chart.map().setCoordinateZoom({54.0, 9.0}, 11);

    NmeaTrackingManager tracker(nullptr, nullptr);
    tracker.setDiagnosticSink(nullptr);
    NmeaInstrumentsUIHost host;
    host.mainWindow = &chart.window();
    host.mapWidget = &chart.window();
    std::vector<std::string> fatal;
    host.fatalAisError = [&](const QString& m) { fatal.push_back(m.toStdString()); };
    host.updateGeometry = [] {};
    NmeaInstrumentsUI view(host, &tracker);
    view.setDiagnosticSink([](const std::string&) {});
    view.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peers.empty(); }, 10000));

    const std::vector<std::tuple<int, double, double, int>> targets = {
        {211000101, 10.30, 54.50, 45}, {211000102, 10.33, 54.51, 200}, {211000103, 10.27, 54.49, 511}};
    QByteArray lines;
    for (const auto& [mmsi, lon, lat, heading] : targets)
        lines += QByteArray::fromStdString(classAReport(mmsi, lon, lat, heading) + "\r\n");
    peers.front()->write(lines);
    peers.front()->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.markerCount() == targets.size(); }, 10000))
        << view.markerCount();
    EXPECT_TRUE(fatal.empty());
    // The first target centred the map.
    EXPECT_NEAR(chart.map().coordinate().first, 54.50, 1e-5);
    EXPECT_NEAR(chart.map().coordinate().second, 10.30, 1e-5);

    ASSERT_TRUE(chart.waitUntilLoaded(60000));
    // The markers reach the map through the view's throttle, which tells
    // nobody when it runs: the frame is taken once each is found under its icon.
    QImage frame;
    qovtest::waitFor([&] {
        frame = chart.grab();
        for (const auto& [mmsi, lon, lat, heading] : targets) {
            const QPointF p = chart.map().pixelForCoordinate({lat, lon});
            int index = -1;
            view.markerGroup()->getMarkerUnderCursor(p.x(), p.y() - 6, index, 8, 8);
            if (index < 0) return false;
        }
        return true;
    });
    chart.save(frame, "ais-view-demo-chart-tcp.png");
    // Each marker's icon is drawn just above its position: a tap there finds it.
    for (const auto& [mmsi, lon, lat, heading] : targets) {
        const QPointF p = chart.map().pixelForCoordinate({lat, lon});
        int index = -1;
        view.markerGroup()->getMarkerUnderCursor(p.x(), p.y() - 6, index, 8, 8);
        EXPECT_GE(index, 0) << mmsi;
    }
    view.stop();
    for (QTcpSocket* s : peers) s->deleteLater();
}

// A view discarded while it still runs leaves no pointer to itself behind.
TEST_F(AisViewTest, DiscardedWhileRunningUnregistersEverywhere) {
    view->start();
    update(211000030, 10, 54);
    std::weak_ptr<navglh::MarkerGroup> group = view->markerGroup();
    view.reset();
    EXPECT_EQ(service.listener, nullptr);
    EXPECT_TRUE(harness->window().overlayViewControllers().empty());
    EXPECT_TRUE(harness->window().mouseDelegates.empty());
    EXPECT_TRUE(group.expired()) << "the map let go of the marker group";
    // Input on the map after that reaches nothing of the view.
    click(QPoint(100, 100), QPoint(100, 100));
}
