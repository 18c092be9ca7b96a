// The overlays the main window creates itself: the cross-hair at the map
// centre, the position bar and "Measure" opening and closing the measuring
// tool, on the real window under Xvfb, and the cross-hair of the widget a
// host embeds through the library's factory.

#include "app/core/app_options.hpp"
#include "app/core/file_utils.hpp"
#include "app/nmea/nmea0183.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/nmea/reader_handover.hpp"
#include "app/overlays/cross_hair.hpp"
#include "app/overlays/distance_bearing_tool.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "app/shell/qov_map_widget.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include <QElapsedTimer>
#include <QHostAddress>
#include <cmath>
#include <QLabel>
#include <QUdpSocket>
#include <QToolButton>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace qov;
using namespace overlaytest;

namespace {

bool dark(QRgb pixel) { return qRed(pixel) < 80 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }
bool white(QRgb pixel) { return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240; }

// The pixels within 14 px of `centre` that are not the plain white chart.
int openCentreMarks(const QImage& image, QPoint centre) {
    int marks = 0;
    for (int y = centre.y() - 14; y <= centre.y() + 14; ++y)
        for (int x = centre.x() - 14; x <= centre.x() + 14; ++x)
            if (std::hypot(x - centre.x(), y - centre.y()) <= 14 && !white(image.pixel(x, y))) ++marks;
    return marks;
}

class WindowOverlays : public OverlayTest {
protected:
    void TearDown() override {
        OverlayTest::TearDown();
        AppOptions::instance().setShowLatLonBar(false);
    }
    QToolButton* measure() const { return window->toolButton(3); }
};

TEST_F(WindowOverlays, CrossHairSitsAtTheMapCentreAndIsDrawnOverTheChart) {
    start(900, 600);
    auto* cross = qobject_cast<CrossHairView*>(window->crossHairView());
    ASSERT_NE(cross, nullptr);
    EXPECT_TRUE(cross->isVisible());
    EXPECT_TRUE(cross->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(cross->geometry(), QRect(425, 275, 50, 50));
    ASSERT_TRUE(plainBackground());
    const QImage image = window->grab().toImage();
    savePng(image, "window_cross_hair.png");
    // The right-hand and the left-hand ticks are black; the open centre, 14
    // px around it, and a point well off the cross-hair keep the chart.
    EXPECT_TRUE(dark(image.pixel(466, 300))) << std::hex << image.pixel(466, 300);
    EXPECT_TRUE(dark(image.pixel(434, 300))) << std::hex << image.pixel(434, 300);
    EXPECT_EQ(openCentreMarks(image, QPoint(450, 300)), 0);
    EXPECT_TRUE(white(image.pixel(450, 340))) << std::hex << image.pixel(450, 340);

    // It follows the centre when the window changes size.
    window->resize(700, 500);
    QTRY_COMPARE_WITH_TIMEOUT(cross->geometry(), QRect(325, 225, 50, 50), 5000);
}

TEST_F(WindowOverlays, MeasureOpensTheToolOverTheChartAndClosesItAgain) {
    start(900, 600);
    ASSERT_TRUE(plainBackground());
    ASSERT_NE(measure(), nullptr);
    const QString normalLook = measure()->styleSheet();
    EXPECT_EQ(window->trackScreens().distanceToolOverlay(), nullptr);

    QTest::mouseClick(measure(), Qt::LeftButton);
    auto* tool = dynamic_cast<DistanceBearingViewController*>(window->trackScreens().distanceToolOverlay());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(measure()->styleSheet(), MapViewLayout::toolButtonStyleSheet(1.0, true));
    EXPECT_NE(measure()->styleSheet(), normalLook);
    EXPECT_EQ(tool->view()->endpointPixel(0), QPoint(450, 300));
    EXPECT_EQ(tool->view()->endpointPixel(1), QPoint(750, 300));
    waitUntilDrawn();
    const QImage open = window->grab().toImage();
    savePng(open, "window_measure_open.png");
    // The black line between the endpoints, the far handle in the tool's
    // colour; a point off the line keeps the chart.
    EXPECT_TRUE(dark(open.pixel(600, 300))) << std::hex << open.pixel(600, 300);
    EXPECT_EQ(open.pixel(754, 303) | 0xFF000000u, 0xFF461B7Eu) << std::hex << open.pixel(754, 303);
    EXPECT_TRUE(white(open.pixel(600, 400))) << std::hex << open.pixel(600, 400);

    QTest::mouseClick(measure(), Qt::LeftButton);
    EXPECT_EQ(window->trackScreens().distanceToolOverlay(), nullptr);
    EXPECT_EQ(measure()->styleSheet(), normalLook);
    waitUntilDrawn();
    const QImage closed = window->grab().toImage();
    EXPECT_TRUE(white(closed.pixel(600, 300))) << std::hex << closed.pixel(600, 300);
    EXPECT_TRUE(white(closed.pixel(754, 303))) << std::hex << closed.pixel(754, 303);

    // Opened again, it is left open when the window goes: the window takes
    // the tool down with it (TearDown).
    QTest::mouseClick(measure(), Qt::LeftButton);
    EXPECT_NE(window->trackScreens().distanceToolOverlay(), nullptr);
}

TEST_F(WindowOverlays, PositionBarFollowsItsSetting) {
    AppOptions::instance().setShowLatLonBar(true);
    start(900, 600);
    auto* bar = dynamic_cast<LatLonBarController*>(window->latLonBarOverlay());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->label()->isVisible());
    EXPECT_FALSE(bar->label()->text().isEmpty());
    window->addLatLonBar();
    EXPECT_EQ(window->latLonBarOverlay(), bar) << "a second call keeps the one bar";

    AppOptions::instance().setShowLatLonBar(false);
    window->addLatLonBar();
    EXPECT_EQ(window->latLonBarOverlay(), nullptr);
    AppOptions::instance().setShowLatLonBar(true);
    window->addLatLonBar();
    EXPECT_NE(window->latLonBarOverlay(), nullptr);
}

// The bar writes the map's centre in the notation of the settings, each
// rounded once at its last place: a centre a hair short of 11 degrees north
// and of 180 west reads 11 and 180 degrees, in seconds and in minutes.
TEST_F(WindowOverlays, PositionBarCarriesTheRoundingIntoTheDegrees) {
    AppOptions& options = AppOptions::instance();
    const int type = options.coordinateType();
    AppOptions::instance().setShowLatLonBar(true);
    start(900, 600);
    auto* bar = dynamic_cast<LatLonBarController*>(window->latLonBarOverlay());
    ASSERT_NE(bar, nullptr);
    map()->setCoordinateZoom(QNav::Coordinate(10.9999999, -179.9999999), 9);
    struct Case {
        int type;
        QString text;
    };
    const QString deg = degreeSign();
    const Case cases[] = {
        {0, QStringLiteral("11.000000,-180.000000")},
        {2, "11" + deg + "0.000'N,180" + deg + "0.000'W"},
        {1, "11" + deg + "0'0.000\"N,180" + deg + "0'0.000\"W"},
    };
    for (const Case& c : cases) {
        options.setCoordinateType(c.type);
        // The bar follows on the map's next frame.
        emit map()->needsRendering();
        EXPECT_TRUE(waitFor([&] { return bar->label()->text() == c.text; }, 5000))
            << c.type << ": " << bar->label()->text().toStdString();
    }
    waitUntilDrawn();
    savePng(window->grab().toImage(), "window_position_bar_carried_dms.png");
    options.setCoordinateType(type);
}

// Sets the GPS connection to UDP on a free local port and returns the port
// (0 when none could be had).
quint16 useGpsOnFreeUdpPort() {
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0)) return 0;
    const quint16 port = probe.localPort();
    probe.close();
    AppOptions::instance().setGpsConnection(2, QString(), port);
    return port;
}

TEST_F(WindowOverlays, FollowShowsTheOwnPositionAndTheLastLiveModeTakesItAway) {
    start(900, 600);
    // A GPS connection on a free local UDP port, so no set-up is asked for;
    // the window's live modes run in the process's track manager, and the
    // test hands it the fixes.
    ASSERT_NE(useGpsOnFreeUdpPort(), 0);
    EXPECT_EQ(window->liveModes().realtimeOverlayObject(), nullptr);
    TrackManager& manager = TrackManager::instance();

    QTest::mouseClick(window->toolButton(1), Qt::LeftButton);
    ASSERT_TRUE(manager.isFollowing()) << (said.empty() ? std::string() : said.back().text.toStdString());
    auto* live = qobject_cast<RealtimeTrackOverlay*>(window->liveModes().realtimeOverlayObject());
    ASSERT_NE(live, nullptr);
    EXPECT_FALSE(live->myLocation()->positionMarker());
    int64_t time = 0;
    for (int i = 0; i < 5; ++i) manager.onLocation(10.30, 54.50 + north(10.0 * i), 0.0, 2.0, time += 1000);
    // The fixes reach the overlay through the event loop.
    ASSERT_TRUE(waitFor([&] { return bool(live->myLocation()->positionMarker()); }, 5000));
    waitUntilDrawn();
    const QImage image = window->grab().toImage();
    savePng(image, "window_follow_own_position.png");
    // The same view with the marker hidden tells the marker's pixels.
    live->myLocation()->hide();
    waitUntilDrawn();
    const QImage before = window->grab().toImage();
    double x = 0, y = 0;
    window->latlonToPixel(10.30, 54.50 + north(40.0), x, y);
    int changed = 0;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx)
            if (image.pixel(int(x) + dx, int(y) + dy) != before.pixel(int(x) + dx, int(y) + dy)) ++changed;
    EXPECT_GT(changed, 40) << "the own-position marker at " << x << "," << y;

    // Recording keeps the overlay when following stops; the last mode
    // takes it away.
    QTest::mouseClick(window->toolButton(0), Qt::LeftButton);
    ASSERT_TRUE(manager.isRecording());
    QTest::mouseClick(window->toolButton(1), Qt::LeftButton);
    EXPECT_FALSE(manager.isFollowing());
    EXPECT_EQ(window->liveModes().realtimeOverlayObject(), live);
    QTest::mouseClick(window->toolButton(0), Qt::LeftButton);
    EXPECT_FALSE(manager.isRecording());
    EXPECT_EQ(window->liveModes().realtimeOverlayObject(), nullptr);
    // Fixes after that reach no deleted overlay.
    manager.onLocation(10.30, 54.50, 0.0, 2.0, time += 1000);
}

// A GPS feed faster than the window (here: a window that handles no event
// while the reader decodes a burst) reaches it as its newest fixes, at most
// the few seconds' worth the hand-over keeps, not one per fix to work
// through for minutes.
TEST_F(WindowOverlays, AFloodOfGpsFixesInFollowReachesTheWindowAsItsNewestFix) {
    start(900, 600);
    const quint16 port = useGpsOnFreeUdpPort();
    ASSERT_NE(port, 0);
    TrackManager& manager = TrackManager::instance();
    QTest::mouseClick(window->toolButton(1), Qt::LeftButton);
    ASSERT_TRUE(manager.isFollowing());
    QTest::mouseClick(window->toolButton(0), Qt::LeftButton);
    ASSERT_TRUE(manager.isRecording());
    auto gga = [](int second, const char* altitude) {
        char time[16];
        std::snprintf(time, sizeof time, "%02d%02d%02d", (second / 3600) % 24, (second / 60) % 60, second % 60);
        return QByteArray::fromStdString(nmea0183::withChecksum(std::string("$GPGGA,") + time +
                                                                ",5430.000,N,01018.000,E,1,08,0.9," + altitude +
                                                                ",M,46.9,M,,") + "\r\n");
    };
    QUdpSocket sender;
    // The first datagrams may come before the reader listens.
    ASSERT_TRUE(waitFor([&] {
        sender.writeDatagram(gga(0, "545.4"), QHostAddress::LocalHost, port);
        return bool(manager.lastFix());
    }, 10000));
    QString error;
    const std::shared_ptr<nmea::NmeaReaderService> reader =
            nmea::startNmeaService(2, QString(), port, 0, &error);
    ASSERT_TRUE(reader) << error.toStdString();
    std::atomic<int> decoded{0};
    std::atomic<bool> lastSeen{false};
    QObject::connect(reader.get(), &nmea::NmeaReaderService::gpsLocationReceived, reader.get(),
                     [&](double, double, double altitude, double, qint64) {
                         ++decoded;
                         if (std::abs(altitude - 547.5) < 1e-9) lastSeen = true;
                     },
                     Qt::DirectConnection);
    struct Counter : LocationFollowerDelegate {
        int fixes = 0;
        void onLocation(double, double, double, double) override { ++fixes; }
        void onGpsStatus(bool) override {}
        void onRecordedTrackChanged() override {}
        void onError(bool, QString) override {}
    } counter;
    manager.addFollower(&counter);
    for (int k = 1; k <= 3000; ++k) sender.writeDatagram(gga(k, k == 3000 ? "547.5" : "545.4"), QHostAddress::LocalHost, port);
    // Busy: no event runs until the reader has decoded the last datagram
    // (sent again now and then, should loopback drop it).
    QElapsedTimer busy;
    busy.start();
    for (int resend = 0; !lastSeen && busy.elapsed() < 10000; ++resend) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (resend % 100 == 99) sender.writeDatagram(gga(3000, "547.5"), QHostAddress::LocalHost, port);
    }
    ASSERT_TRUE(lastSeen);
    ASSERT_GT(decoded.load(), 100);
    ASSERT_TRUE(waitFor([&] { return manager.lastFix() && std::abs(manager.lastFix()->altitude - 547.5) < 1e-9; },
                        10000));
    EXPECT_LE(counter.fixes, int(nmea::ReaderHandover::kMaxPendingFixes) + 3) << decoded.load() << " fixes decoded";
    manager.removeFollower(&counter);
    QTest::mouseClick(window->toolButton(0), Qt::LeftButton);
    QTest::mouseClick(window->toolButton(1), Qt::LeftButton);
    EXPECT_FALSE(manager.isRecording());
    EXPECT_FALSE(manager.isFollowing());
}

// A program that embeds the map widget through the factory gets the same
// overlays as the program's own window: the cross-hair is drawn at the centre.
TEST_F(WindowOverlays, TheEmbeddedWidgetDrawsTheCrossHairAtTheMapCentre) {
    std::unique_ptr<QovMapWidget> widget(QovMapWidget::createQovMapWidget(nullptr, QString()));
    ASSERT_TRUE(widget);
    auto* embedded = dynamic_cast<MapViewLayout*>(widget.get());
    ASSERT_NE(embedded, nullptr);
    widget.release();
    window.reset(embedded);
    EXPECT_EQ(window->mode(), BaseMapOnlyMode);
    window->messageReporter = [this](const QString& title, const QString& text, bool isError) {
        said.push_back({title, text, isError});
    };
    window->questionAsker = [](const QString&, const QString&) { return false; };
    window->resize(900, 600);
    window->show();
    ASSERT_TRUE(waitFor([this] { return window->mapWidget()->map && window->downloadGridButton(); }, 20000));
    QObject::connect(map(), &QNavMap::mapChanged, [this](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeDidFinishLoadingStyle) styleLoaded = true;
    });
    ASSERT_TRUE(waitFor([this] { return styleLoaded; }, 30000));

    auto* cross = qobject_cast<CrossHairView*>(window->crossHairView());
    ASSERT_NE(cross, nullptr);
    EXPECT_TRUE(cross->isVisible());
    EXPECT_EQ(cross->geometry(), QRect(425, 275, 50, 50));
    ASSERT_TRUE(plainBackground());
    const QImage image = window->grab().toImage();
    savePng(image, "embedded_widget_cross_hair.png");
    EXPECT_TRUE(dark(image.pixel(466, 300))) << std::hex << image.pixel(466, 300);
    EXPECT_TRUE(dark(image.pixel(434, 300))) << std::hex << image.pixel(434, 300);
    EXPECT_EQ(openCentreMarks(image, QPoint(450, 300)), 0);
    EXPECT_TRUE(white(image.pixel(450, 340))) << std::hex << image.pixel(450, 340);
}

// A host program that names the assets folder in the widget's options, with
// no QOV_APP_ASSETS_DIR in its environment, sees the chart, not a white
// widget that says the chart style is missing.
TEST_F(WindowOverlays, AHostThatNamesTheAssetsFolderSeesTheChart) {
    qunsetenv("QOV_APP_ASSETS_DIR");
    const QString options = QStringLiteral(R"({"qov_assets_folder": "%1"})").arg(qovtest::kWindowAssets);
    std::unique_ptr<QovMapWidget> widget(QovMapWidget::createQovMapWidget(nullptr, options));
    qputenv("QOV_APP_ASSETS_DIR", qovtest::kWindowAssets.toUtf8());
    ASSERT_TRUE(widget);
    auto* embedded = dynamic_cast<MapViewLayout*>(widget.get());
    ASSERT_NE(embedded, nullptr);
    widget.release();
    window.reset(embedded);
    window->messageReporter = [this](const QString& title, const QString& text, bool isError) {
        said.push_back({title, text, isError});
    };
    window->questionAsker = [](const QString&, const QString&) { return false; };
    window->resize(900, 600);
    window->show();
    ASSERT_TRUE(waitFor([this] { return window->mapWidget()->map; }, 20000));
    EXPECT_EQ(window->mapWidget()->settings.assetPath(), qovtest::kWindowAssets);
    QObject::connect(map(), &QNavMap::mapChanged, [this](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeDidFinishLoadingStyle) styleLoaded = true;
    });
    const bool loaded = waitFor([this] { return styleLoaded; }, 30000);
    setAssetsFolder(QString());
    ASSERT_TRUE(loaded) << window->startUp().startUpFailure().toStdString();
    EXPECT_TRUE(window->startUp().startUpFailure().isEmpty()) << window->startUp().startUpFailure().toStdString();
    map()->setCoordinateZoom(QNav::Coordinate(54.5075, 10.24), 12);
    ASSERT_TRUE(waitUntilDrawn());
    const QImage image = window->grab().toImage();
    savePng(image, "embedded_widget_with_assets_folder.png");
    // Sea and land in the chart's colours: hardly a white pixel.
    int whitePixels = 0, pixels = 0;
    for (int y = 50; y < image.height() - 50; y += 5)
        for (int x = 50; x < image.width() - 50; x += 5, ++pixels)
            if (white(image.pixel(x, y))) ++whitePixels;
    EXPECT_LT(whitePixels, pixels / 4) << whitePixels << " of " << pixels << " white";
}

} // namespace
