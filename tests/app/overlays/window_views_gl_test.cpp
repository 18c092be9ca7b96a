// What the main window shows for the route manager and the live modes, on
// the real window under Xvfb with the overlays library's makers installed:
// a stored track and a waypoint collection viewed on the map until Clear, a
// play-back started, replaced and cleared, the anchor circle while the
// anchor alarm runs, the route assistance banner while assistance runs, the
// own-position marker of a one-shot fix with its wind marker, a window
// destroyed with all of them shown, and the "Routes" button's manager
// viewing a stored track and editing a stored route on the window.

#include "app/core/app_options.hpp"
#include "app/core/display_text.hpp"
#include "app/core/freed_memory_release.hpp"
#include "app/core/geodesy.hpp"
#include "app/guidance/anchor_watch.hpp"
#include "app/guidance/route_edge_index.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/play_animator_overlay.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "app/overlays/route_assistance_banner.hpp"
#include "app/overlays/bubble_view.hpp"
#include "app/overlays/waypoint_overlays.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/route_assistance.hpp"
#include "app/trackscreens/route_manager_dialog.hpp"
#include "app/core/units.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "app/trackscreens/track_view_host.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/marker_layer_types.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "engine/base/nearby_feature.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"
#include "tests/support/damaged_files.hpp"
#include "tests/support/loopback_port.hpp"

#include <QApplication>
#include <QFileInfo>

#include <QHostAddress>
#include <QLabel>
#include <QDateTime>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QUdpSocket>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace qov;
using namespace overlaytest;
using qovtest::shownWindow;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLon = 10.30, kLat = 54.50;

bool dark(QRgb pixel) { return qRed(pixel) < 80 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }
bool green(QRgb pixel) { return qRed(pixel) < 60 && qGreen(pixel) > 200 && qBlue(pixel) < 60; }

// Pixels of the box around `centre` that differ between two frames.
int changedPixels(const QImage& a, const QImage& b, QPoint centre, int halfWidth, int halfHeight) {
    int changed = 0;
    for (int y = centre.y() - halfHeight; y <= centre.y() + halfHeight; ++y)
        for (int x = centre.x() - halfWidth; x <= centre.x() + halfWidth; ++x)
            if (a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++changed;
    return changed;
}

// Pixels of the box around `centre` that are not the white background.
int marked(const QImage& image, QPoint centre, int halfWidth, int halfHeight) {
    int count = 0;
    for (int y = centre.y() - halfHeight; y <= centre.y() + halfHeight; ++y)
        for (int x = centre.x() - halfWidth; x <= centre.x() + halfWidth; ++x)
            if (image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) ++count;
    return count;
}

class WindowViews : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        useTrackUiStore(*store);
    }
    void TearDown() override {
        TrackManager& manager = TrackManager::instance();
        manager.stopAnchorWatch();
        manager.stopRouteAssistance();
        OverlayTest::TearDown();
    }

    // Shows the window over a white chart (or the demo chart, whose glyphs
    // the marker names need) at zoom 15 on the test position.
    void startWhite(bool demoChart = false) {
        start(900, 600);
        if (!demoChart) {
            ASSERT_TRUE(plainBackground());
        }
        window->setZoom(15);
        window->setCenterCoordinate(kLon, kLat);
        ASSERT_TRUE(waitUntilDrawn());
    }
    // A GPS connection on a free local UDP port, so no set-up is asked for;
    // the test hands the fixes to the track manager.
    void gpsConnection() {
        const int port = qovtest::freeLoopbackUdpPort();
        ASSERT_NE(port, 0);
        AppOptions::instance().setGpsConnection(2, QString(), port);
    }
    // A stored track going north from the test position, one point every
    // 50 m and second.
    TrackEntrySharedPtr storedTrack(const QString& name, int points) {
        Track track;
        track.startTime = 1000;
        for (int i = 0; i < points; ++i)
            track.append(TrackPoint(kLat + north(50.0 * i), kLon, 1.0f, 1000 + i * 1000, 0, 1));
        TrackEntrySharedPtr entry = store->createTrackEntry(name);
        store->appendTrackSegment(entry, track, true);
        return entry;
    }
    // A route of `points` named points going north-east from the test
    // position, prepared for guidance.
    static RouteAugmentedWithAssistanceSharedPtr smallRoute(int points) {
        installRouteEdgeIndex();
        RouteAugmentedWithAssistanceSharedPtr route = makeRouteAugmentedWithAssistance();
        for (int i = 0; i < points; ++i)
            route->editableRoute().appendPointWithName(kLon + 0.002 * i, kLat + north(100.0 * i),
                                                       QStringLiteral("P%1").arg(i));
        route->buildEdgeIndex();
        route->computeAssistDistances();
        route->buildWaypointIdentifiers();
        return route;
    }
    RouteManagerDialog* routeManager() {
        auto* dialog = new RouteManagerDialog(window.get(), &window->trackScreens());
        dialog->show();
        return dialog;
    }
    // Ticks the first entry of the tab and views it: true once the viewed
    // line is on the window.
    bool viewFirstEntry(TrackListTab* tab) {
        tab->list()->item(0)->setCheckState(Qt::Checked);
        tab->viewAction();
        return waitFor([this] { return window->trackScreens().simplifiedTrackOverlay() &&
                                       window->trackScreens().simplifiedTrackOverlay()->line(); },
                       10000);
    }
    // Lets the deferred deletions of removed overlays run.
    static void flushDeletes() { runPending(2000, qovtest::Deletes::Flush); }
};

TEST_F(WindowViews, ViewOnMapDrawsAStoredTrackAndAWaypointCollectionUntilClear) {
    storedTrack("north", 6);
    auto points = std::make_shared<PoiCollection>();
    points->add(std::make_shared<PoiGeneric>(kLat + north(60), kLon - 0.003, "west", ""));
    points->add(std::make_shared<PoiGeneric>(kLat + north(60), kLon + 0.003, "east", ""));
    store->writeWayPointCollection(store->defaultWayPointCollection(), points);
    startWhite(true);
    EXPECT_FALSE(window->clearControl()->isVisible());
    const QImage before = grab();

    // "View" of the ticked track: the map centres on its first point.
    RouteManagerDialog* manager = routeManager();
    ASSERT_TRUE(viewFirstEntry(manager->tracksTab()));
    EXPECT_TRUE(window->clearControl()->isVisible());
    EXPECT_NEAR(map()->coordinate().first, kLat, 1e-6);

    // "View" of the waypoint collection: its overlay with the first one
    // selected, registered with the map widget.
    manager = routeManager();
    manager->wayPointsTab()->list()->setCurrentRow(0);
    manager->wayPointsTab()->viewWayPointsAction();
    ASSERT_TRUE(waitFor([this] { return bool(window->trackScreens().getWayPointsOverlay()); }, 10000));
    std::shared_ptr<WayPointsOverlay> shownPoints = window->trackScreens().getWayPointsOverlay();
    EXPECT_EQ(shownPoints->currentIndex(), 0);
    EXPECT_TRUE(shownPoints->listButton()->isVisible());
    const std::vector<OverlayViewController*>& controllers = window->mapWidget()->overlayViewControllers();
    EXPECT_NE(std::find(controllers.begin(), controllers.end(), shownPoints.get()), controllers.end());
    // The list dialog opened with it centres another waypoint through the window.
    EXPECT_TRUE(window->trackScreens().selectWaypointInOverlay(1));
    EXPECT_EQ(shownPoints->currentIndex(), 1);
    window->trackScreens().centerMapOn(kLat, kLon);

    const QImage shown = grab();
    savePng(shown, "window_view_track_and_waypoints.png");
    // The black track line between its second and third points; each
    // waypoint's marker stands above its point.
    const QPoint onLine = (pixelOf(kLon, kLat + north(50)) + pixelOf(kLon, kLat + north(100))) / 2;
    EXPECT_TRUE(dark(shown.pixel(onLine))) << std::hex << shown.pixel(onLine);
    EXPECT_FALSE(dark(before.pixel(onLine))) << std::hex << before.pixel(onLine);
    for (const double longitude : {kLon - 0.003, kLon + 0.003}) {
        const QPoint at = pixelOf(longitude, kLat + north(60));
        EXPECT_GT(changedPixels(before, shown, at - QPoint(0, 12), 6, 10), 20)
            << "marker at " << at.x() << "," << at.y();
    }

    // Clear takes both away and hides itself.
    QPointer<QObject> pointsObject(shownPoints.get());
    shownPoints.reset();
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    EXPECT_EQ(window->trackScreens().simplifiedTrackOverlay(), nullptr);
    EXPECT_EQ(window->trackScreens().getWayPointsOverlay(), nullptr);
    EXPECT_FALSE(window->trackScreens().selectWaypointInOverlay(0));
    EXPECT_FALSE(window->clearControl()->isVisible());
    flushDeletes();
    EXPECT_TRUE(pointsObject.isNull());
    const std::vector<OverlayViewController*>& after = window->mapWidget()->overlayViewControllers();
    EXPECT_EQ(std::find(after.begin(), after.end(), static_cast<OverlayViewController*>(nullptr)), after.end());
    const QImage cleared = grab();
    savePng(cleared, "window_view_cleared.png");
    EXPECT_LE(changedPixels(before, cleared, onLine, 3, 3), 2);
    for (const double longitude : {kLon - 0.003, kLon + 0.003})
        EXPECT_LE(changedPixels(before, cleared, pixelOf(longitude, kLat + north(60)) - QPoint(0, 12), 6, 10), 2);
}

// What a viewed route drew is given back to the system after Clear, once
// the map has drawn a whole frame without it (not while the line may still
// be on the screen), and again after the chart style is replaced.
TEST_F(WindowViews, ClearAndAStyleChangeGiveTheFreedMemoryBackAfterTheMapDrewWithoutIt) {
    startWhite();
    FreedMemoryRelease& release = window->freedMemoryRelease();
    ASSERT_TRUE(waitFor([&] { return !release.busy(); }));
    auto line = std::make_shared<SimplifiedTrack>();
    for (int i = 0; i < 200; ++i) {
        line->coordinates.push_back(kLon);
        line->coordinates.push_back(kLat + north(2.0 * i));
    }
    window->trackScreens().addSimplifiedTrackArray(std::make_shared<std::vector<SimplifiedTrackSharedPtr>>(1, line));
    const QPoint onLine = pixelOf(kLon, kLat + north(100));
    EXPECT_TRUE(dark(grab().pixel(onLine)));
    std::weak_ptr<SimplifiedTrackOverlay> overlay = window->trackScreens().simplifiedTrackOverlay();
    ASSERT_FALSE(overlay.expired());

    // Whole frames drawn once the overlay had gone, counted when each
    // release ends.
    int framesWithoutIt = 0;
    std::vector<int> atRelease;
    QObject::connect(map(), &QNavMap::mapChanged, &release, [&](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered && overlay.expired()) ++framesWithoutIt;
    });
    QObject::connect(&release, &FreedMemoryRelease::released, [&] { atRelease.push_back(framesWithoutIt); });
    const int before = release.releases();
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        window->mapWidget()->update();
        return release.releases() > before;
    }, 20000, qovtest::Deletes::Flush));
    ASSERT_FALSE(atRelease.empty());
    EXPECT_GE(atRelease.front(), 1) << "given back before the map drew without the route";
    EXPECT_TRUE(overlay.expired());
    const QImage cleared = grab();
    savePng(cleared, "window_view_cleared_memory_given_back.png");
    EXPECT_FALSE(dark(cleared.pixel(onLine))) << std::hex << cleared.pixel(onLine);

    // The chart style replaced (as the display settings do): its old tiles
    // go, and what they held is given back once the new style is drawn.
    ASSERT_TRUE(waitFor([&] { return !release.busy(); }, 20000, qovtest::Deletes::Flush));
    const int releasesBefore = release.releases();
    window->restartMap();
    EXPECT_TRUE(waitFor([&] {
        window->mapWidget()->update();
        return release.releases() > releasesBefore && !release.busy();
    }, 20000, qovtest::Deletes::Flush));
}

TEST_F(WindowViews, ASecondCollectionReplacesTheFirst) {
    startWhite();
    auto one = std::make_shared<PoiCollection>();
    one->add(std::make_shared<PoiGeneric>(kLat, kLon, "one", ""));
    auto two = std::make_shared<PoiCollection>();
    for (int i = 0; i < 3; ++i) two->add(std::make_shared<PoiGeneric>(kLat + north(100.0 * i), kLon, "two", ""));
    window->trackScreens().addWayPointsOverlay(one, WayPointsOverlayArg::SelectFirstWaypoint, nullptr);
    QPointer<QObject> first(window->trackScreens().getWayPointsOverlay().get());
    window->trackScreens().addWayPointsOverlay(two, WayPointsOverlayArg::SelectLastWaypoint, nullptr);
    ASSERT_TRUE(window->trackScreens().getWayPointsOverlay());
    EXPECT_NE(window->trackScreens().getWayPointsOverlay().get(), first.data());
    EXPECT_EQ(window->trackScreens().getWayPointsOverlay()->currentIndex(), 2);
    // The TrackViewHost form: false selects nothing, so the map stays.
    window->setCenterCoordinate(kLon + 0.01, kLat);
    window->trackScreens().addWayPointsOverlay(two, false, nullptr);
    EXPECT_NEAR(map()->coordinate().second, kLon + 0.01, 1e-6);
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    const std::vector<OverlayViewController*>& controllers = window->mapWidget()->overlayViewControllers();
    EXPECT_EQ(std::count(controllers.begin(), controllers.end(),
                         static_cast<OverlayViewController*>(window->trackScreens().getWayPointsOverlay().get())),
              1);
}

TEST_F(WindowViews, PlayFromTheRouteManagerRunsUntilClearAndANewPlayReplacesIt) {
    TrackEntrySharedPtr entry = storedTrack("long", 400);
    startWhite(true);
    RouteManagerDialog* manager = routeManager();
    manager->tracksTab()->list()->item(0)->setCheckState(Qt::Checked);
    manager->tracksTab()->playAction();
    ASSERT_TRUE(waitFor([this] { return window->trackScreens().playAnimatorObject() != nullptr; }, 10000));
    auto* play = qobject_cast<PlayAnimatorOverlay*>(window->trackScreens().playAnimatorObject());
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(waitFor([play] { return play->steps() >= 3 && play->ball(); }, 10000));
    EXPECT_TRUE(play->isPlaying());
    EXPECT_TRUE(window->trackScreens().simplifiedTrackOverlay()) << "the played track is shown too";
    EXPECT_TRUE(window->clearControl()->isVisible());
    savePng(grab(), "window_play_back.png");

    // A new play-back stops the running one before it starts.
    QPointer<QObject> firstPlay(play);
    window->trackScreens().animateTrackEntriesOnMap({entry});
    auto* second = qobject_cast<PlayAnimatorOverlay*>(window->trackScreens().playAnimatorObject());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, firstPlay.data());
    EXPECT_TRUE(firstPlay.isNull() || !qobject_cast<PlayAnimatorOverlay*>(firstPlay.data())->isPlaying());
    ASSERT_TRUE(waitFor([second] { return second->steps() >= 2; }, 10000));
    flushDeletes();
    EXPECT_TRUE(firstPlay.isNull()) << "the stopped overlay is deleted later";

    QPointer<QObject> secondPlay(second);
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    EXPECT_EQ(window->trackScreens().playAnimatorObject(), nullptr);
    flushDeletes();
    EXPECT_TRUE(secondPlay.isNull());
    EXPECT_FALSE(window->speedReadout()->isVisible());
    // Steps still under way reach nothing deleted: the loop runs on for a
    // period in which nothing may crash.
    runFor(300);

    // A play-back that has ended: its ball stays on the chart until Clear,
    // which then has no animator left to stop.
    window->trackScreens().centerMapOn(kLat, kLon);
    const QImage empty = grab();
    window->trackScreens().animateTrackEntriesOnMap({storedTrack("one point", 1)});
    auto* ended = qobject_cast<PlayAnimatorOverlay*>(window->trackScreens().playAnimatorObject());
    ASSERT_NE(ended, nullptr);
    ASSERT_TRUE(waitFor([ended] { return ended->steps() > 0 && !ended->isPlaying(); }, 10000));
    EXPECT_TRUE(ended->ball());
    const QPoint ballAt = pixelOf(kLon, kLat);
    const QImage withBall = grab();
    savePng(withBall, "window_play_back_ended.png");
    EXPECT_GT(changedPixels(empty, withBall, ballAt, 6, 6), 20) << "the ball at " << ballAt.x() << "," << ballAt.y();
    QPointer<QObject> endedPlay(ended);
    window->clearAction();
    flushDeletes();
    EXPECT_TRUE(endedPlay.isNull());
    EXPECT_EQ(window->trackScreens().playAnimatorObject(), nullptr);
    EXPECT_LE(changedPixels(empty, grab(), ballAt, 6, 6), 2);
}

TEST_F(WindowViews, TheAnchorAlarmStartedOnAFixShowsTheGreenCircleUntilItStops) {
    gpsConnection();
    startWhite();
    TrackManager& manager = TrackManager::instance();
    // The More menu's way: no stored position, the watch takes the next fix.
    window->liveModes().anchorAlarmActionBody(kNaN, kNaN, false);
    ASSERT_TRUE(manager.isAnchorWatchOn()) << (said.empty() ? std::string() : said.back().text.toStdString());
    auto* overlay = qobject_cast<AnchorAlarmOverlay*>(window->liveModes().anchorOverlayObject());
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->circle());
    manager.onLocation(kLon, kLat, 0.0, 0.0, 1000);
    ASSERT_TRUE(waitFor([overlay] { return bool(overlay->circle()); }, 5000));
    ASSERT_EQ(overlay->circle()->getSegments().size(), 1u);
    EXPECT_EQ(overlay->circle()->getSegments()[0]->size(), 46u);
    ASSERT_TRUE(overlay->anchorMarker());
    EXPECT_EQ(anchorMarkerText(), QStringLiteral("Anchor (50.00 m)"));
    EXPECT_NEAR(map()->zoom(), 16.5, 1e-6);

    const std::vector<double> ring = anchorCircleValues(kLon, kLat, 50);
    const QImage on = grab();
    savePng(on, "window_anchor_alarm.png");
    // The ring's north, east and south points are drawn in green.
    for (const int k : {0, 11, 22}) {
        const QPoint at = pixelOf(ring[2 * k], ring[2 * k + 1]);
        int greens = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) greens += green(on.pixel(at + QPoint(dx, dy)));
        EXPECT_GT(greens, 0) << "ring point " << k << " at " << at.x() << "," << at.y() << " " << std::hex
                             << on.pixel(at);
    }

    // Clear leaves the live mode and its circle alone.
    window->clearAction();
    EXPECT_TRUE(manager.isAnchorWatchOn());
    EXPECT_EQ(window->liveModes().anchorOverlayObject(), overlay);

    // The menu's "Clear Anchor Alarm" stops the watch and the circle goes.
    QPointer<QObject> watched(overlay);
    window->liveModes().anchorAlarmActionBodySavedParams(false);
    EXPECT_FALSE(manager.isAnchorWatchOn());
    EXPECT_EQ(window->liveModes().anchorOverlayObject(), nullptr);
    flushDeletes();
    EXPECT_TRUE(watched.isNull());
    const QImage off = grab();
    savePng(off, "window_anchor_alarm_off.png");
    const QPoint northPoint = pixelOf(ring[0], ring[1]);
    EXPECT_EQ(marked(off, northPoint, 2, 2), 0) << std::hex << off.pixel(northPoint);

    // The route manager's way: set at a waypoint's position, the circle is
    // there at once; its stop form (NaN, stop only) takes it away.
    window->liveModes().anchorAlarmActionBody(kLon + 0.001, kLat, false);
    auto* atWaypoint = qobject_cast<AnchorAlarmOverlay*>(window->liveModes().anchorOverlayObject());
    ASSERT_NE(atWaypoint, nullptr);
    ASSERT_TRUE(atWaypoint->circle());
    EXPECT_NEAR(map()->coordinate().second, kLon + 0.001, 1e-6);
    window->liveModes().anchorAlarmActionBody(kNaN, kNaN, true);
    EXPECT_FALSE(manager.isAnchorWatchOn());
    EXPECT_EQ(window->liveModes().anchorOverlayObject(), nullptr);
    // Stop only while nothing runs starts nothing.
    window->liveModes().anchorAlarmActionBody(kNaN, kNaN, true);
    EXPECT_FALSE(manager.isAnchorWatchOn());
    EXPECT_EQ(window->liveModes().anchorOverlayObject(), nullptr);
    EXPECT_TRUE(said.empty());
}

// An anchor set beyond the chart's latitude limit (near a pole) stands at
// the chart's edge at its longitude, where the map goes, with its circle
// along the edge; the watch measures from where the anchor truly lies.
TEST_F(WindowViews, AnAnchorBeyondTheChartStandsAtItsEdge) {
    gpsConnection();
    startWhite(true);
    TrackManager& manager = TrackManager::instance();
    const struct {
        double latitude, longitude;
        const char* png;
    } cases[] = {
        {86.0, 30.0, "anchor-beyond-the-chart-north.png"},
        {-87.5, -179.9995, "anchor-beyond-the-chart-south.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latitude);
        const QImage before = grab();
        window->liveModes().anchorAlarmActionBody(c.longitude, c.latitude, false);
        auto* overlay = qobject_cast<AnchorAlarmOverlay*>(window->liveModes().anchorOverlayObject());
        ASSERT_NE(overlay, nullptr);
        ASSERT_TRUE(overlay->anchorMarker());
        ASSERT_TRUE(overlay->circle());
        const double edge = std::copysign(85.05, c.latitude);
        EXPECT_NEAR(user(overlay->anchorMarker()).latitude, edge, 1e-9);
        EXPECT_NEAR(map()->coordinate().first, edge, 1e-6);
        EXPECT_NEAR(map()->coordinate().second, c.longitude, 1e-6);
        ASSERT_EQ(overlay->circle()->getSegments().size(), 1u);
        // The circle along the edge, through the marker, as wide as it is.
        double west = 1000, east = -1000;
        for (const auto& point : *overlay->circle()->getSegments()[0]) {
            EXPECT_NEAR(point.latitude, edge, 1e-9);
            west = std::min(west, point.longitude);
            east = std::max(east, point.longitude);
        }
        EXPECT_LT(west, c.longitude);
        EXPECT_GT(east, c.longitude);
        EXPECT_LT(east - west, 1.0);
        double longitude = 0, latitude = 0;
        ASSERT_TRUE(manager.anchorWatcher() && manager.anchorWatcher()->anchorPosition(longitude, latitude));
        EXPECT_EQ(latitude, c.latitude);
        runFor(kOverlayRedrawMs * 2);
        ASSERT_TRUE(waitUntilDrawn());
        const QImage shown = grab();
        savePng(shown, c.png);
        const QPoint at = pixelOf(c.longitude, edge);
        EXPECT_GT(changedPixels(before, shown, at, 12, 40), 40) << "the marker at " << at.x() << "," << at.y();
        EXPECT_GT(changedPixels(before, shown, at + QPoint(100, 0), 20, 3), 10) << "the circle along the edge";
        window->liveModes().anchorAlarmActionBody(kNaN, kNaN, true);
        EXPECT_FALSE(manager.isAnchorWatchOn());
        flushDeletes();
    }
}

TEST_F(WindowViews, RouteAssistanceShowsTheBannerUntilItEnds) {
    gpsConnection();
    startWhite();
    RouteAugmentedWithAssistanceSharedPtr route = smallRoute(3);
    const int downloadTop = window->downloadGridButton()->geometry().top();

    window->liveModes().startRouteAssistance(route);
    ASSERT_TRUE(TrackManager::instance().isRouteAssistanceOn());
    auto* banner = qobject_cast<RouteAssistanceUI*>(window->liveModes().routeAssistanceObject());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->firstLabel()->text(), QStringLiteral("Please follow route..."));
    EXPECT_EQ(banner->secondLabel()->text(), QStringLiteral("--|--"));
    EXPECT_EQ(banner->etaButton()->text(), QStringLiteral("ETA: unknown"));
    EXPECT_TRUE(banner->firstLabel()->isVisible());
    EXPECT_TRUE(banner->routeDrawing());
    // Its band at the top pushes the corner buttons down.
    QTRY_COMPARE_WITH_TIMEOUT(window->downloadGridButton()->geometry().top(), downloadTop + 32, 5000);
    EXPECT_EQ(banner->firstLabel()->geometry(), QRect(173, 0, 160, 32));
    waitUntilDrawn();
    const QImage on = window->grab().toImage();
    savePng(on, "window_route_assistance.png");
    // The labels' black borders over the white chart; the followed route's
    // black line from the first point.
    EXPECT_TRUE(dark(on.pixel(173, 16))) << std::hex << on.pixel(173, 16);
    EXPECT_TRUE(dark(on.pixel(338, 16))) << std::hex << on.pixel(338, 16);
    const QPoint onRoute = (pixelOf(kLon, kLat) + pixelOf(kLon + 0.002, kLat + north(100))) / 2;
    EXPECT_TRUE(dark(on.pixel(onRoute))) << std::hex << on.pixel(onRoute);

    // Started again while it runs: nothing changes.
    window->liveModes().startRouteAssistance(route);
    EXPECT_EQ(window->liveModes().routeAssistanceObject(), banner);

    QPointer<QLabel> labelWidget(banner->firstLabel());
    QPointer<QObject> watched(banner);
    window->liveModes().stopRouteAssistance();
    EXPECT_FALSE(TrackManager::instance().isRouteAssistanceOn());
    EXPECT_EQ(window->liveModes().routeAssistanceObject(), nullptr);
    flushDeletes();
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(labelWidget.isNull());
    QTRY_COMPARE_WITH_TIMEOUT(window->downloadGridButton()->geometry().top(), downloadTop, 5000);
    const std::vector<OverlayViewController*>& controllers = window->mapWidget()->overlayViewControllers();
    for (OverlayViewController* c : controllers) EXPECT_NE(dynamic_cast<RouteAssistanceUI*>(c), banner);
}

// A fatal GPS error takes guidance and its banner down with the box, but an
// armed anchor watch stays with its circle, alarming "no position fix" and
// why; the error repeated (the connection keeps trying) brings no new box.
TEST_F(WindowViews, AFatalGpsErrorTakesTheBannerDownButTheAnchorWatchStaysAlarming) {
    gpsConnection();
    startWhite();
    TrackManager& manager = TrackManager::instance();
    RouteAugmentedWithAssistanceSharedPtr route = smallRoute(2);
    window->liveModes().anchorAlarmActionBody(kLon, kLat, false);
    window->liveModes().startRouteAssistance(route);
    ASSERT_NE(window->liveModes().anchorOverlayObject(), nullptr);
    ASSERT_NE(window->liveModes().routeAssistanceObject(), nullptr);
    QPointer<QObject> anchor(window->liveModes().anchorOverlayObject()), banner(window->liveModes().routeAssistanceObject());

    window->liveModes().fatalGpsError(QStringLiteral("The GPS connection was lost."));
    EXPECT_EQ(window->liveModes().routeAssistanceObject(), nullptr);
    EXPECT_FALSE(manager.isRouteAssistanceOn());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].title, QStringLiteral("Error"));
    EXPECT_EQ(said[0].text, QStringLiteral("The GPS connection was lost."));
    ASSERT_TRUE(manager.isAnchorWatchOn());
    EXPECT_EQ(window->liveModes().anchorOverlayObject(), anchor.data());
    EXPECT_NE(window->liveModes().realtimeOverlayObject(), nullptr);
    AnchorWatcher* watcher = manager.anchorWatcher();
    ASSERT_NE(watcher, nullptr);
    EXPECT_TRUE(watcher->alarmOn());
    EXPECT_EQ(watcher->alarmText(), QStringLiteral("Anchor watch has no position fix"));
    EXPECT_EQ(watcher->alarmReason(), QStringLiteral("The GPS connection was lost."));
    auto* overlay = qobject_cast<AnchorAlarmOverlay*>(anchor.data());
    ASSERT_TRUE(overlay && overlay->alarmPanel());
    EXPECT_TRUE(overlay->alarmPanel()->isVisible());
    EXPECT_EQ(overlay->alarmLabel()->text(),
              QStringLiteral("Anchor watch has no position fix\nThe GPS connection was lost."));

    window->liveModes().fatalGpsError(QStringLiteral("The GPS connection was lost."));
    EXPECT_EQ(said.size(), 1u) << "one box, not one for each try of the connection";
    EXPECT_TRUE(manager.isAnchorWatchOn());
    flushDeletes();
    EXPECT_FALSE(anchor.isNull());
    EXPECT_TRUE(banner.isNull());

    // Switched off by the user: everything goes.
    window->liveModes().anchorAlarmActionBodySavedParams(false);
    EXPECT_FALSE(manager.isAnchorWatchOn());
    EXPECT_EQ(window->liveModes().realtimeOverlayObject(), nullptr);
    flushDeletes();
    EXPECT_TRUE(anchor.isNull());
}

TEST_F(WindowViews, AOneShotFixShowsTheOwnPositionItsWindTurnsAndClearHidesIt) {
    startWhite(true);
    // Nothing to show the wind on yet: the window ignores it.
    window->liveModes().updateWindDirection(90);
    EXPECT_FALSE(window->liveModes().myLocationOverlayObject());
    const QImage empty = grab();
    const QPoint at = pixelOf(kLon, kLat);
    window->trackScreens().centerMapOn(kLat + north(300), kLon);

    // The my-location button's answer: the map centres on the fix and the
    // marker stands on it.
    window->liveModes().currentLocationIsAvailable(kLon, kLat, 0, 0, 0, false, QString());
    std::shared_ptr<MyLocationOverlay> me = window->liveModes().myLocationOverlayObject();
    ASSERT_TRUE(me);
    ASSERT_TRUE(me->positionMarker());
    EXPECT_NEAR(map()->coordinate().first, kLat, 1e-6);
    EXPECT_NEAR(map()->coordinate().second, kLon, 1e-6);
    EXPECT_FALSE(me->windMarker()) << "no instruments, no wind";
    const QImage shown = grab();
    savePng(shown, "window_one_shot_own_position.png");
    EXPECT_GT(changedPixels(empty, shown, at, 8, 8), 40) << "the marker at " << at.x() << "," << at.y();

    // With the instruments reporting wind the next fix adds the wind marker;
    // a new wind angle turns it, and turns the drawn arrow.
    auto degrees = std::make_shared<double>(0.0);
    me->setWindSource([degrees] { return *degrees; });
    window->liveModes().setCurrentLocation(kLon, kLat, true, false, 0, false);
    ASSERT_TRUE(me->windMarker());
    EXPECT_EQ(std::dynamic_pointer_cast<navglh::UserMarker>(me->windMarker())->angle, 0.f);
    const QImage windNorth = grab();
    window->liveModes().updateWindDirection(180);
    EXPECT_EQ(std::dynamic_pointer_cast<navglh::UserMarker>(me->windMarker())->angle, 180.f);
    const QImage windSouth = grab();
    savePng(windSouth, "window_one_shot_wind_turned.png");
    EXPECT_GT(changedPixels(windNorth, windSouth, at, 30, 30), 40) << "the wind arrow turned";
    // A fix moves the wind marker but keeps its angle.
    window->liveModes().setCurrentLocation(kLon, kLat, false, false, 0, false);
    EXPECT_EQ(std::dynamic_pointer_cast<navglh::UserMarker>(me->windMarker())->angle, 180.f);

    // Clear hides the marker (the same overlay stays for the next fix).
    window->enableClearControl(true); // as the my-location button does
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    EXPECT_FALSE(me->positionGroup()->getVisibility());
    EXPECT_FALSE(me->windMarkerGroup()->getVisibility());
    EXPECT_EQ(window->liveModes().myLocationOverlayObject(), me);
    const QImage cleared = grab();
    savePng(cleared, "window_one_shot_cleared.png");
    EXPECT_LE(changedPixels(empty, cleared, at, 30, 30), 2);
    // Hidden, the wind is not turned.
    window->liveModes().updateWindDirection(90);
    EXPECT_EQ(std::dynamic_pointer_cast<navglh::UserMarker>(me->windMarker())->angle, 180.f);

    // A fix off the globe hides the marker and leaves the camera.
    window->liveModes().setCurrentLocation(kLon, kLat, true, false, 0, false);
    EXPECT_TRUE(me->positionGroup()->getVisibility());
    window->liveModes().setCurrentLocation(kLon, 95.0, true, false, 0, false);
    EXPECT_FALSE(me->positionGroup()->getVisibility());
    EXPECT_NEAR(map()->coordinate().first, kLat, 1e-6);
}

// Following: the live overlay moves the window's one own-position marker;
// once the user has moved the map the my-location button resumes following,
// which recentres on the last fix, turns the map to its heading (north up:
// a single fix has none) and hides "Resume".
TEST_F(WindowViews, WhileFollowingTheMyLocationButtonResumesOnTheLastFix) {
    gpsConnection();
    startWhite(true);
    TrackManager& manager = TrackManager::instance();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(manager.isFollowing()) << (said.empty() ? std::string() : said.back().text.toStdString());
    auto* live = qobject_cast<RealtimeTrackOverlay*>(window->liveModes().realtimeOverlayObject());
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->myLocation(), window->liveModes().makeMyLocationOverlay()) << "one marker for the window and the live overlay";
    manager.onLocation(kLon, kLat, 0.0, 2.0, 1000);
    ASSERT_TRUE(waitFor([&] { return bool(live->myLocation()->positionMarker()); }, 5000));
    EXPECT_EQ(live->myLocation()->positionGroup()->getUserMarkersV().size(), 1u);

    window->mapWidget()->setMovedByUser(true);
    window->mapWidget()->setBearingAndCompass(45);
    window->trackScreens().centerMapOn(kLat + north(2000), kLon);
    EXPECT_EQ(window->myLocationStatus()->text(), QStringLiteral("Resume"));
    QTest::mouseClick(window->myLocationControl(), Qt::LeftButton);
    EXPECT_FALSE(window->mapWidget()->isMovedByUser());
    EXPECT_FALSE(window->myLocationStatus()->isVisible());
    EXPECT_NEAR(map()->coordinate().first, kLat, 1e-6);
    EXPECT_NEAR(map()->bearing(), 0.0, 1e-6);
    window->liveModes().autoFollowActionBody(false);
    EXPECT_EQ(window->liveModes().realtimeOverlayObject(), nullptr);
    EXPECT_FALSE(window->liveModes().myLocationOverlayObject()->positionGroup()->getVisibility()) << "the last mode hides it";
}

TEST_F(WindowViews, AWindowDestroyedWithEveryViewShownTakesEachDownOnce) {
    gpsConnection();
    TrackEntrySharedPtr entry = storedTrack("long", 400);
    startWhite();
    auto points = std::make_shared<PoiCollection>();
    points->add(std::make_shared<PoiGeneric>(kLat, kLon, "p", ""));
    window->trackScreens().addWayPointsOverlay(points, WayPointsOverlayArg::SelectFirstWaypoint, nullptr);
    window->trackScreens().addSimplifiedTrackArray(std::make_shared<std::vector<SimplifiedTrackSharedPtr>>());
    window->trackScreens().animateTrackEntriesOnMap({entry});
    // One waypoint overlay retired, a new one shown: both go with the window.
    window->trackScreens().addWayPointsOverlay(points, WayPointsOverlayArg::SelectNoWaypoint, nullptr);
    window->liveModes().anchorAlarmActionBody(kLon, kLat, false);
    RouteAugmentedWithAssistanceSharedPtr route = smallRoute(2);
    window->liveModes().startRouteAssistance(route);
    QPointer<QObject> play(window->trackScreens().playAnimatorObject()),
        anchor(window->liveModes().anchorOverlayObject()), banner(window->liveModes().routeAssistanceObject()),
        waypoints(window->trackScreens().getWayPointsOverlay().get());
    ASSERT_FALSE(play.isNull() || anchor.isNull() || banner.isNull() || waypoints.isNull());
    ASSERT_TRUE(waitFor([&] { return qobject_cast<PlayAnimatorOverlay*>(play.data())->steps() > 0; }, 10000));

    window.reset();
    EXPECT_TRUE(play.isNull());
    EXPECT_TRUE(anchor.isNull());
    EXPECT_TRUE(banner.isNull());
    EXPECT_TRUE(waypoints.isNull());
    // Steps and fixes after that reach nothing deleted: the loop runs on
    // for a period in which nothing may crash.
    TrackManager::instance().onLocation(kLon, kLat, 0.0, 0.0, 5000);
    runFor(300, qovtest::Deletes::Flush);
}

} // namespace

namespace {

void tapAt(QWidget* widget, const QPoint& at) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at, 20);
    runPending();
}

} // namespace

// While a route or a waypoint collection is shown, a tap beside their
// markers still asks for the charted objects under it; only a tap on a
// marker (its name in the bubble) or one that takes a shown name away is
// the overlay's.
TEST_F(WindowViews, TapsBesideAShownRouteOrWaypointsReachTheObjectQuery) {
    startWhite(true);
    // Open water south of the demo harbour.
    constexpr double qLon = 10.33, qLat = 54.49;
    window->setCenterCoordinate(qLon, qLat);
    ASSERT_TRUE(waitUntilDrawn());
    const QPoint water = pixelOf(qLon, qLat);
    ASSERT_TRUE(waitFor(
        [&] {
            navgl::FeaturesAtPoint found;
            map()->findFeaturesAtPoint(water.x(), water.y(), "charts", &found, false);
            for (const auto& feature : found.features)
                if (feature && feature->className() == "DEPARE") return true;
            return false;
        },
        30000));
    // A route of three named points east of it, waypoints west of it, each
    // a good 100 pixels from the tapped point.
    auto route = std::make_shared<SimplifiedTrack>();
    for (int i = 0; i < 3; ++i) {
        route->coordinates.push_back(qLon + 0.006 + 0.002 * i);
        route->coordinates.push_back(qLat + north(100.0 * i));
        route->waypoints.add(std::make_shared<PoiGeneric>(qLat + north(100.0 * i), qLon + 0.006 + 0.002 * i,
                                                          QStringLiteral("R%1").arg(i), QString()));
    }
    auto points = std::make_shared<PoiCollection>();
    points->add(std::make_shared<PoiGeneric>(qLat + north(60), qLon - 0.006, "west", ""));
    points->add(std::make_shared<PoiGeneric>(qLat - north(60), qLon - 0.008, "south-west", ""));

    const struct {
        const char* what;
        bool route;
        std::optional<WayPointsOverlayArg> waypoints; // none: no collection shown
        int tapsTakenFirst;  // taps on the water that take a shown name away
    } cases[] = {
        {"a route", true, std::nullopt, 0},
        {"waypoints with none selected", false, WayPointsOverlayArg::SelectNoWaypoint, 0},
        {"a route and waypoints", true, WayPointsOverlayArg::SelectNoWaypoint, 0},
        {"waypoints with the first one's name shown", false, WayPointsOverlayArg::SelectFirstWaypoint, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->clearAction();
        flushDeletes();
        if (c.route)
            window->trackScreens().addSimplifiedTrackArray(
                std::make_shared<std::vector<SimplifiedTrackSharedPtr>>(std::vector<SimplifiedTrackSharedPtr>{route}));
        if (c.waypoints) window->trackScreens().addWayPointsOverlay(points, *c.waypoints, nullptr);
        window->setCenterCoordinate(qLon, qLat);
        ASSERT_TRUE(waitUntilDrawn());
        if (c.route) savePng(grab(), "window_views_route_shown_for_query.png");

        for (int i = 0; i < c.tapsTakenFirst; ++i) {
            tapAt(window->mapWidget(), water);
            runFor(200); // no query may open within the period
            EXPECT_EQ(shownWindow(QStringLiteral("Object Query Details")), nullptr) << "the tap took the name away";
            EXPECT_TRUE(window->trackScreens().getWayPointsOverlay()->bubble()->view()->isHidden());
        }
        tapAt(window->mapWidget(), water);
        ASSERT_TRUE(waitFor([] { return shownWindow(QStringLiteral("Object Query Details")) != nullptr; }, 5000));
        auto* list = shownWindow(QStringLiteral("Object Query Details"))->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
        EXPECT_FALSE(texts.filter(QStringLiteral("[Depth area]")).isEmpty()) << texts.join('|').toStdString();
        while (QWidget* dialog = shownWindow(QStringLiteral("Object Query Details"))) {
            dialog->close();
            runPending();
        }

        // A tap on a marker is the overlay's: the name, no query.
        const QPoint marker = c.waypoints.has_value() ? pixelOf(qLon - 0.006, qLat + north(60))
                                                : pixelOf(qLon + 0.008, qLat + north(100));
        BubbleViewController* bubble = c.waypoints.has_value() ? window->trackScreens().getWayPointsOverlay()->bubble()
                                                        : window->trackScreens().simplifiedTrackOverlay()->bubble();
        tapAt(window->mapWidget(), marker - QPoint(0, 4));
        EXPECT_TRUE(waitFor([&] { return !bubble->view()->isHidden(); }, 5000));
        runFor(200); // and no query opens within the period
        EXPECT_EQ(shownWindow(QStringLiteral("Object Query Details")), nullptr);
        EXPECT_FALSE(bubble->view()->isHidden());
        EXPECT_EQ(bubble->view()->text(), c.waypoints.has_value() ? QStringLiteral("west") : QStringLiteral("R1"));
    }
    window->clearAction();
}

// The route manager of the "Routes" button reaches the map through the
// window's track screens: "View" draws the ticked track until Clear, and
// "Edit" of a stored route opens the window's route editor on it.
// A recorded track whose segment was cut in half: the window's route
// manager lists it and marks it damaged once its worker has read the
// segment, and viewing it draws the points read.
TEST_F(WindowViews, TheRouteManagerMarksATrackWithADamagedSegmentAndViewsWhatWasRead) {
    TrackEntrySharedPtr entry = storedTrack("north", 400);
    const QString segment = FileTrackEntry(entry->path(), entry->name(), entry->type()).segments().at(0);
    const QByteArray damaged = qovtest::cutFileInHalf(segment);
    ASSERT_FALSE(damaged.isNull());
    startWhite();
    window->toolButton(2)->click();
    ASSERT_TRUE(waitFor([] { return shownWindow(QStringLiteral("Route Manager")) != nullptr; }, 5000));
    auto* manager = qobject_cast<RouteManagerDialog*>(shownWindow(QStringLiteral("Route Manager")));
    ASSERT_NE(manager, nullptr);
    QListWidget* list = manager->tracksTab()->list();
    ASSERT_EQ(list->count(), 1);
    ASSERT_TRUE(waitFor([manager] { return !manager->tracksTab()->damageMarksOnTheirWay(); }, 10000));
    EXPECT_EQ(list->item(0)->text(), "north (damaged)");
    EXPECT_TRUE(list->item(0)->toolTip().startsWith("Damaged: ")) << list->item(0)->toolTip().toStdString();
    const QImage before = grab();
    ASSERT_TRUE(viewFirstEntry(manager->tracksTab()));
    const QImage shown = grab();
    savePng(shown, "window_damaged_track_view.png");
    const QPoint onLine = (pixelOf(kLon, kLat + north(50)) + pixelOf(kLon, kLat + north(100))) / 2;
    EXPECT_TRUE(dark(shown.pixel(onLine))) << std::hex << shown.pixel(onLine);
    EXPECT_FALSE(dark(before.pixel(onLine))) << std::hex << before.pixel(onLine);
    // Nothing was written over the damaged segment.
    QFile file(segment);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    flushDeletes();
}

namespace {

// Where a boat at anchor lies `second`s into the night: on a 40 m circle
// round (kLon, kLat), once round in two minutes, with 30 cm of receiver
// noise.
void swingingAt(int second, double& lon, double& lat) {
    const double a = 2 * M_PI * second / 120.0;
    const double r = 40.0 + 0.3 * std::sin(second * 12.9898);
    lat = kLat + north(r * std::cos(a));
    lon = kLon + north(r * std::sin(a)) / std::cos(kLat * M_PI / 180.0);
}

size_t positionsOf(const std::shared_ptr<navglh::Polyline>& line) {
    size_t n = 0;
    if (line)
        for (const auto& segment : line->getSegments()) n += segment->size();
    return n;
}

// Pixels near `at` (a box of 7 x 7) for which `colour` holds.
template <class Colour>
int near(const QImage& image, QPoint at, Colour colour) {
    int count = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (image.valid(at + QPoint(dx, dy))) count += colour(image.pixel(at + QPoint(dx, dy)));
    return count;
}

bool pink(QRgb p) { return qRed(p) > 200 && qGreen(p) < 100 && qBlue(p) > 100; }

} // namespace

// A recording started through the window's Rec is named for when it began,
// in English whatever the computer's language (ctest runs this once more
// under LC_ALL=de_DE.UTF-8, where Qt's own text form says "Di. Dez."): the
// route manager's Tracks tab shows the row as that English text draws it.
TEST_F(WindowViews, UnderACommaLocaleAnUnnamedRecordingIsListedInEnglish) {
    gpsConnection();
    startWhite();
    useTrackUiStore(FileTrackStore::instance());
    TrackManager& manager = TrackManager::instance();
    window->mapWidget()->setMovedByUser(true);
    const QDateTime before = QDateTime::currentDateTime();
    window->liveModes().recordActionBody(false);
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_TRUE(manager.isRecording()) << (said.empty() ? std::string() : said.back().text.toStdString());
    const TrackEntrySharedPtr recording = manager.recordingEntry();
    ASSERT_TRUE(recording);
    const int64_t t0 = 1767225600000LL;
    for (int s = 0; s < 5; ++s) manager.onLocation(kLon, kLat + north(5.0 * s), 0.0, 2.5, t0 + 1000LL * s);
    window->liveModes().recordActionBody(false);
    ASSERT_FALSE(manager.isRecording());
    ASSERT_TRUE(manager.saver().waitUntilSaved(20000));

    // The English text of a second the recording may have begun in.
    QStringList english;
    for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after; t = t.addSecs(1))
        english << qov::textDateTime(t);
    const QString name = recording->name();
    EXPECT_TRUE(english.contains(name)) << name.toStdString() << " not one of " << english.join('|').toStdString();

    RouteManagerDialog* dialog = routeManager();
    dialog->tabWidget()->setCurrentWidget(dialog->tracksTab());
    QListWidget* list = dialog->tracksTab()->list();
    QListWidgetItem* row = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            for (int i = 0; i < list->count() && !row; ++i)
                if (list->item(i)->text() == name) row = list->item(i);
            return row != nullptr;
        },
        5000));
    const QRect box = list->visualItemRect(row);
    const auto rowPicture = [&] {
        runPending(200);
        return navgl::util::convertedOnThisThread(list->viewport()->grab(box).toImage(), QImage::Format_RGBA8888);
    };
    const QImage shown = rowPicture();
    savePng(dialog->grab().toImage(), "window_unnamed_recording_listed.png");
    row->setText(english.contains(name) ? name : english.front());
    const QImage inEnglish = rowPicture();
    ASSERT_EQ(shown.size(), inEnglish.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != inEnglish.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "the row shows " << name.toStdString();
    dialog->close();
    delete dialog;
}

// An hour at anchor recorded through the window's live modes: every fix is
// stored, while the line drawn of it, live and when the stored track is
// viewed, holds what the zoom shows of the swings (the second half hour adds
// next to nothing) and lies on the circle the boat swung on, at the zoom and
// again once the map zooms in.
TEST_F(WindowViews, AnHourAtAnchorIsStoredWholeAndDrawnAsTheZoomShowsIt) {
    gpsConnection();
    startWhite();
    useTrackUiStore(FileTrackStore::instance());
    TrackManager& manager = TrackManager::instance();
    window->mapWidget()->setMovedByUser(true); // the map stays where it is
    window->liveModes().recordActionBody(false);
    ASSERT_TRUE(manager.isRecording()) << (said.empty() ? std::string() : said.back().text.toStdString());
    const TrackEntrySharedPtr recording = manager.recordingEntry();
    ASSERT_TRUE(recording);
    auto* live = qobject_cast<RealtimeTrackOverlay*>(window->liveModes().realtimeOverlayObject());
    ASSERT_NE(live, nullptr);
    constexpr int kFixes = 3600;
    const int64_t t0 = 1767225600000LL;
    auto drawnLive = [live] { return positionsOf(live->trackLine()) + positionsOf(live->settledTrackLine()); };
    size_t drawnAtHalf = 0;
    int keptAtHalf = 0;
    for (int s = 0; s < kFixes; ++s) {
        double lon, lat;
        swingingAt(s, lon, lat);
        manager.onLocation(lon, lat, 0.0, 0.2, t0 + 1000LL * s);
        if (s % 50 == 0) QCoreApplication::processEvents();
        if (s + 1 == kFixes / 2) {
            drawnAtHalf = drawnLive();
            keptAtHalf = manager.liveSimplifiedTrack()->pointCount();
        }
    }
    const int kept = manager.liveSimplifiedTrack()->pointCount();
    EXPECT_EQ(live->thinnedZoom(), 15.0);
    EXPECT_LT(drawnLive() - drawnAtHalf, size_t(kept - keptAtHalf) / 10)
        << "the second half hour's " << kept - keptAtHalf << " kept points";
    ASSERT_TRUE(waitUntilDrawn());
    const QImage liveImage = grab();
    savePng(liveImage, "window_hour_at_anchor_live.png");
    // North, east, south and west on the circle, and nothing at its centre.
    const double east = north(40.0) / std::cos(kLat * M_PI / 180.0);
    const std::vector<QPoint> onCircle{pixelOf(kLon, kLat + north(40)), pixelOf(kLon + east, kLat),
                                       pixelOf(kLon, kLat - north(40)), pixelOf(kLon - east, kLat)};
    // The boat at its last fix is drawn over its track: where it stands on
    // the circle its blue shows instead of the line.
    double boatLon = 0, boatLat = 0;
    swingingAt(kFixes - 1, boatLon, boatLat);
    const QPoint boat = pixelOf(boatLon, boatLat);
    auto boatBlue = [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 90 && qGreen(p) > 80; };
    for (const QPoint& at : onCircle) {
        if ((at - boat).manhattanLength() <= 12)
            EXPECT_GT(near(liveImage, at, boatBlue), 0) << "the boat over its track at " << at.x() << "," << at.y();
        else
            EXPECT_GT(near(liveImage, at, pink), 0) << at.x() << "," << at.y();
    }
    EXPECT_EQ(near(liveImage, pixelOf(kLon, kLat), pink), 0);
    // Zoomed in, the live line is thinned for the new zoom.
    map()->setZoom(16.4);
    ASSERT_TRUE(waitFor([live] { return live->thinnedZoom() == 16.4; }, 10000));
    EXPECT_GT(drawnLive(), size_t(0));

    window->liveModes().recordActionBody(false);
    ASSERT_FALSE(manager.isRecording());
    ASSERT_TRUE(manager.saver().waitUntilSaved(20000));
    // Every fix is stored.
    size_t stored = 0;
    for (const auto& segment : FileTrackEntry(recording->path(), recording->name(), 0).segmentEntries())
        stored += segment->loadTrack()->points.size();
    EXPECT_EQ(stored, size_t(kFixes));

    // "View" of the stored track from the route manager, at zoom 15.
    map()->setZoom(15);
    RouteManagerDialog* dialog = routeManager();
    ASSERT_GT(dialog->tracksTab()->list()->count(), 0);
    ASSERT_TRUE(viewFirstEntry(dialog->tracksTab()));
    SimplifiedTrackOverlay* viewed = window->trackScreens().simplifiedTrackOverlay().get();
    EXPECT_EQ(viewed->thinnedZoom(), 15.0);
    EXPECT_LT(positionsOf(viewed->line()), size_t(kept) / 3) << "of " << kept << " points";
    for (const double zoom : {15.0, 17.0}) {
        SCOPED_TRACE(zoom);
        if (zoom != 15.0) {
            map()->setZoom(zoom);
            ASSERT_TRUE(waitFor([viewed, zoom] { return viewed->thinnedZoom() == zoom; }, 10000));
        }
        window->trackScreens().centerMapOn(kLat, kLon);
        ASSERT_TRUE(waitUntilDrawn());
        const QImage image = grab();
        savePng(image, zoom == 15.0 ? "window_hour_at_anchor_viewed_z15.png" : "window_hour_at_anchor_viewed_z17.png");
        const std::vector<QPoint> points{pixelOf(kLon, kLat + north(40)), pixelOf(kLon + east, kLat),
                                         pixelOf(kLon, kLat - north(40)), pixelOf(kLon - east, kLat)};
        for (const QPoint& at : points) EXPECT_GT(near(image, at, dark), 0) << at.x() << "," << at.y();
        EXPECT_EQ(near(image, pixelOf(kLon, kLat), dark), 0);
    }
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    flushDeletes();
}

TEST_F(WindowViews, TheRoutesButtonViewsAStoredTrackAndEditsAStoredRouteOnTheWindow) {
    storedTrack("north", 6);
    EditableRouteSharedPtr stored = makeEditableRoute(false);
    for (int i = 0; i < 3; ++i)
        stored->appendPointWithName(kLon + 0.002 * i, kLat + north(100.0 * i), QStringLiteral("R%1").arg(i));
    ASSERT_TRUE(store->saveNewRoute(*stored, QStringLiteral("Harbour run")));
    startWhite();
    const QImage before = grab();
    auto openManager = [this]() -> RouteManagerDialog* {
        window->toolButton(2)->click();
        if (!waitFor([] { return shownWindow(QStringLiteral("Route Manager")) != nullptr; }, 5000)) return nullptr;
        return qobject_cast<RouteManagerDialog*>(shownWindow(QStringLiteral("Route Manager")));
    };

    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_GT(manager->tracksTab()->list()->count(), 0);
    ASSERT_TRUE(viewFirstEntry(manager->tracksTab()));
    EXPECT_NEAR(map()->coordinate().first, kLat, 1e-6);
    EXPECT_TRUE(window->clearControl()->isVisible());
    const QImage shown = grab();
    savePng(shown, "window_routes_button_view.png");
    const QPoint onLine = (pixelOf(kLon, kLat + north(50)) + pixelOf(kLon, kLat + north(100))) / 2;
    EXPECT_TRUE(dark(shown.pixel(onLine))) << std::hex << shown.pixel(onLine);
    EXPECT_FALSE(dark(before.pixel(onLine))) << std::hex << before.pixel(onLine);
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    EXPECT_EQ(window->trackScreens().simplifiedTrackOverlay(), nullptr);
    flushDeletes();
    EXPECT_FALSE(dark(grab().pixel(onLine)));

    // "Edit": the map centres on the route's last point and the editor is
    // the window's, ended again by the overlays' toggle.
    manager = openManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->routesTab()->list()->count(), 1);
    manager->routesTab()->list()->setCurrentRow(0);
    manager->routesTab()->editSelectedItem();
    ASSERT_TRUE(waitFor([this] { return window->trackScreens().isRouteEditingOn(); }, 10000));
    EXPECT_NE(window->trackScreens().routeEditorOverlay(), nullptr);
    EXPECT_NEAR(map()->coordinate().first, kLat + north(200), 1e-6);
    EXPECT_NEAR(map()->coordinate().second, kLon + 0.004, 1e-6);
    QPointer<QObject> editor(window->trackScreens().routeEditorOverlay());
    window->toggleRouteEditing();
    EXPECT_FALSE(window->trackScreens().isRouteEditingOn());
    flushDeletes();
    EXPECT_TRUE(editor.isNull());
}

// A stored route whose segment file holds a record that is no position (a
// latitude that is not a number) after its first two points: "Edit" opens
// the editor on the points before the damage and centres on the last of
// them.
TEST_F(WindowViews, EditingARouteWithADamagedPointOpensThePointsBeforeTheDamage) {
    EditableRouteSharedPtr stored = makeEditableRoute(false);
    for (int i = 0; i < 4; ++i)
        stored->appendPointWithName(kLon + 0.002 * i, kLat + north(100.0 * i), QStringLiteral("R%1").arg(i));
    const TrackEntrySharedPtr entry = store->saveNewRoute(*stored, QStringLiteral("Harbour run"));
    ASSERT_TRUE(entry);
    const std::vector<QString> segments = FileTrackEntry(entry->path(), entry->name(), entry->type()).segments();
    ASSERT_EQ(segments.size(), 1u);
    {
        FileOutputStream out(segments[0], true);
        out.open("w");
        out.writeInt(1);
        out.writeLongLong(1709640000000LL);
        for (int i = 0; i < 4; ++i)
            TrackPoint(i == 2 ? std::nan("") : kLat + north(100.0 * i), kLon + 0.002 * i, 0.0f, 1000 * i, 0.0f, 0.0f)
                .write(out);
        out.close();
    }
    startWhite();
    const QImage before = grab();
    window->toolButton(2)->click();
    ASSERT_TRUE(waitFor([] { return shownWindow(QStringLiteral("Route Manager")) != nullptr; }, 5000));
    auto* manager = qobject_cast<RouteManagerDialog*>(shownWindow(QStringLiteral("Route Manager")));
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->routesTab()->list()->count(), 1);
    manager->routesTab()->list()->setCurrentRow(0);
    manager->routesTab()->editSelectedItem();
    ASSERT_TRUE(waitFor([this] { return window->trackScreens().isRouteEditingOn(); }, 10000));
    EXPECT_NEAR(map()->coordinate().first, kLat + north(100), 1e-6);
    EXPECT_NEAR(map()->coordinate().second, kLon + 0.002, 1e-6);
    ASSERT_TRUE(waitFor([&] { return grab() != before; }, 10000));
    const QImage editing = grab();
    savePng(editing, "window_route_edit_before_damaged_point.png");
    const QPoint onLeg = (pixelOf(kLon, kLat) + pixelOf(kLon + 0.002, kLat + north(100))) / 2;
    EXPECT_NE(editing.pixel(onLeg), before.pixel(onLeg)) << "the leg of the two points read is drawn";
    QPointer<QObject> editor(window->trackScreens().routeEditorOverlay());
    window->toggleRouteEditing();
    flushDeletes();
    EXPECT_TRUE(editor.isNull());
}

namespace {

// The columns of `image` holding pixels of the colour `rgb` (within 40 per
// channel), as (first, last); (-1, -1) for none.
std::pair<int, int> columnsOf(const QImage& image, QRgb rgb) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(rgb)) < 40 && std::abs(qGreen(p) - qGreen(rgb)) < 40 &&
                std::abs(qBlue(p) - qBlue(rgb)) < 40) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}

} // namespace

// The keyboard alone: Tab gives no floating button the focus (none takes
// it), so Space and Enter start nothing unseen and the arrows keep panning;
// "=" zooms in as "+" does.
TEST_F(WindowViews, KeysStayWithTheMapAndEqualsZoomsIn) {
    AppOptions::instance().setShowZoomControls(true);
    startWhite(true);
    window->setZoomControlsVisiblity();
    window->activateWindow();
    window->setFocus();
    ASSERT_TRUE(waitFor([this] { return QApplication::focusWidget() == window.get(); }, 5000));
    TrackManager& manager = TrackManager::instance();
    // The waypoint browser's buttons and Clear float over the map too.
    auto points = std::make_shared<PoiCollection>();
    points->add(std::make_shared<PoiGeneric>(kLat + north(60), kLon - 0.004, "west", ""));
    points->add(std::make_shared<PoiGeneric>(kLat - north(60), kLon + 0.004, "east", ""));
    window->trackScreens().addWayPointsOverlay(points, WayPointsOverlayArg::SelectFirstWaypoint, nullptr);
    ASSERT_TRUE(waitFor([this] { return window->clearControl()->isVisible(); }, 5000));
    runPending();

    QStringList focusable;
    int floating = 0;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->window() == window.get()) {
            ++floating;
            if (button->focusPolicy() != Qt::NoFocus)
                focusable << button->text() + QLatin1Char('/') + button->metaObject()->className();
        }
    EXPECT_GE(floating, 12) << "toolbar, download, my location, compass, zoom, Clear, the browser's three";
    EXPECT_TRUE(focusable.isEmpty()) << focusable.join('|').toStdString();

    const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    };
    for (int i = 0; i < 16; ++i) {
        press(i % 2 ? Qt::Key_Tab : Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), window.get())
            << "Tab " << i << " gave the focus to " << QApplication::focusWidget()->metaObject()->className();
    }
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    press(Qt::Key_Enter);
    EXPECT_FALSE(manager.isRecording());
    EXPECT_FALSE(manager.isFollowing());
    EXPECT_TRUE(said.empty());

    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        double zoomChange;
        bool pans;
    } keys[] = {
        {"=", Qt::Key_Equal, Qt::NoModifier, 0.25, false},
        {"+ (Shift+=)", Qt::Key_Plus, Qt::ShiftModifier, 0.25, false},
        {"keypad +", Qt::Key_Plus, Qt::KeypadModifier, 0.25, false},
        {"-", Qt::Key_Minus, Qt::NoModifier, -0.25, false},
        {"left arrow", Qt::Key_Left, Qt::NoModifier, 0, true},
        {"up arrow", Qt::Key_Up, Qt::NoModifier, 0, true},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(waitUntilDrawn());
        const double zoom = map()->zoom();
        const QNav::Coordinate centre = map()->coordinate();
        const QImage before = grab();
        press(k.key, k.modifiers);
        EXPECT_NEAR(map()->zoom() - zoom, k.zoomChange, 1e-9);
        if (k.pans) {
            ASSERT_TRUE(waitFor([&] { return map()->coordinate() != centre; }, 5000));
        }
        ASSERT_TRUE(waitUntilDrawn());
        const QImage after = grab();
        if (k.key == Qt::Key_Equal) savePng(after, "window_keys_equals_zoomed_in.png");
        // The chart's drawing changes under a zoom (a pan over the even
        // depth band may show the same picture).
        if (!k.pans) {
            EXPECT_GT(changedPixels(before, after, QPoint(450, 300), 200, 150), 100);
        }
        EXPECT_EQ(QApplication::focusWidget(), window.get());
    }
    window->clearAction();
    flushDeletes();
    AppOptions::instance().setShowZoomControls(false);
}

// At 480 pixels wide the guidance banner stays inside the window, its three
// parts side by side and apart; at 900 it keeps its usual places.
TEST_F(WindowViews, TheGuidanceBannerFitsANarrowWindow) {
    gpsConnection();
    start(480, 600);
    ASSERT_TRUE(plainBackground());
    window->setZoom(15);
    window->setCenterCoordinate(kLon, kLat);
    ASSERT_TRUE(waitUntilDrawn());
    const int downloadTop = window->downloadGridButton()->geometry().top();
    window->liveModes().startRouteAssistance(smallRoute(3));
    auto* banner = qobject_cast<RouteAssistanceUI*>(window->liveModes().routeAssistanceObject());
    ASSERT_NE(banner, nullptr);
    QWidget* parts[] = {banner->firstLabel(), banner->secondLabel(), banner->etaButton()};
    // Laid out once its band pushes the corner buttons down.
    ASSERT_TRUE(waitFor([&] { return window->downloadGridButton()->geometry().top() == downloadTop + 32; }, 5000));
    EXPECT_EQ(window->width(), 480);
    for (int i = 0; i < 3; ++i) {
        const QRect g = parts[i]->geometry();
        EXPECT_GE(g.left(), 0) << i;
        EXPECT_LE(g.right(), window->width() - 1) << i;
        EXPECT_GT(g.width(), 100) << i;
        if (i > 0) {
            EXPECT_GT(g.left(), parts[i - 1]->geometry().right()) << i;
        }
    }
    ASSERT_TRUE(waitUntilDrawn());
    const QImage image = window->grab().toImage();
    savePng(image, "window_route_assistance_480px.png");
    // Each part's border at its left and right edge, inside the window: the
    // labels' black one, the button's grey frame over the white chart.
    const auto border = [](QRgb p, int part) { return part < 2 ? dark(p) : (p & 0xFFFFFFu) != 0xFFFFFFu; };
    for (int i = 0; i < 3; ++i) {
        const QRect g = parts[i]->geometry();
        const QRgb left = image.pixel(g.left(), g.center().y()), right = image.pixel(g.right(), g.center().y());
        EXPECT_TRUE(border(left, i)) << i << std::hex << " " << left;
        EXPECT_TRUE(border(right, i)) << i << std::hex << " " << right;
    }
    // The ETA button's text is there, not cut off at the window's edge.
    EXPECT_EQ(banner->etaButton()->text(), QStringLiteral("ETA: unknown"));
    const QImage eta = banner->etaButton()->grab().toImage();
    const auto [first, last] = columnsOf(eta, qRgb(0, 0, 0));
    EXPECT_GE(first, 0);
    EXPECT_LT(last, eta.width());
    window->liveModes().stopRouteAssistance();
}

// The Clear button's text fits inside its border (ctest runs this at scale
// 2 too): the text's dark red columns end short of either edge.
TEST_F(WindowViews, TheClearButtonTextIsNotClipped) {
    startWhite();
    window->enableClearControl(true);
    QPushButton* clear = window->clearControl();
    ASSERT_TRUE(waitFor([clear] { return clear->isVisible(); }, 5000));
    ASSERT_TRUE(waitUntilDrawn());
    const QImage whole = window->grab().toImage();
    const QString scale = QString::number(clear->devicePixelRatioF());
    savePng(whole, "window_clear_button_scale" + scale.toStdString() + ".png");
    const QImage face = clear->grab().toImage().convertToFormat(QImage::Format_RGB32);
    savePng(face, "clear_button_scale" + scale.toStdString() + ".png");
    const auto [first, last] = columnsOf(face, qRgb(0x80, 0x05, 0x17));
    ASSERT_GE(first, 0) << "no text drawn";
    const int margin = int(std::ceil(3 * clear->devicePixelRatioF()));
    EXPECT_GE(first, margin) << "the text touches the left edge";
    EXPECT_LE(last, face.width() - 1 - margin) << "the text touches the right edge";
    const QFontMetrics metrics(clear->font());
    EXPECT_GE(clear->width(), metrics.horizontalAdvance(clear->text()) + 4);
    EXPECT_GE(clear->height(), metrics.height());
    // It stays inside the window, above the bottom bar.
    EXPECT_GE(clear->geometry().left(), 0);
    EXPECT_LE(clear->geometry().bottom(), window->height() - 1);
}

// A leg of 100 nautical miles along the 52nd parallel, viewed from the route
// manager and then edited: the line drawn is the geodesic (which bows 860 m
// towards the pole at mid-leg), not the straight line on the chart. A boat
// on the drawn line at mid-leg is within 20 m of the leg guidance measures.
TEST_F(WindowViews, ARouteLegIsDrawnAlongItsGeodesicInViewAndTheEditor) {
    const double latA = 52.0, lonA = 10.0, latB = 52.0, lonB = 12.7;
    EditableRouteSharedPtr stored = makeEditableRoute(false);
    stored->appendPointWithName(lonA, latA, QStringLiteral("West"));
    stored->appendPointWithName(lonB, latB, QStringLiteral("East"));
    ASSERT_TRUE(store->saveNewRoute(*stored, QStringLiteral("Along 52 N")));
    const geodesy::Geodesic leg = geodesy::inverse(latA, lonA, latB, lonB);
    const geodesy::Position middle = geodesy::destination(latA, lonA, leg.initialBearingDegrees, leg.distanceMetres / 2);
    // The straight chart line's point at the same longitude: on the
    // parallel itself.
    const geodesy::Position straight{latA, middle.longitude};
    startWhite();
    auto openManager = [this]() -> RouteManagerDialog* {
        window->toolButton(2)->click();
        if (!waitFor([] { return shownWindow(QStringLiteral("Route Manager")) != nullptr; }, 5000)) return nullptr;
        return qobject_cast<RouteManagerDialog*>(shownWindow(QStringLiteral("Route Manager")));
    };
    auto lookAtTheMiddle = [&](const char* picture) {
        window->setZoom(12);
        window->setCenterCoordinate(middle.longitude, middle.latitude);
        EXPECT_TRUE(waitUntilDrawn());
        const QImage shown = grab();
        savePng(shown, picture);
        const QPoint onGeodesic = pixelOf(middle.longitude, middle.latitude);
        const QPoint onStraight = pixelOf(straight.longitude, straight.latitude);
        EXPECT_GT(onStraight.y() - onGeodesic.y(), 40) << "the two lie apart at this zoom";
        EXPECT_TRUE(dark(shown.pixel(onGeodesic))) << picture << " " << std::hex << shown.pixel(onGeodesic);
        EXPECT_FALSE(dark(shown.pixel(onStraight))) << picture << " " << std::hex << shown.pixel(onStraight);
    };

    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->routesTab()->list()->count(), 1);
    ASSERT_TRUE(viewFirstEntry(manager->routesTab()));
    manager->close();
    lookAtTheMiddle("route-leg-geodesic-view-z12.png");

    // The drawn line where it crosses the middle's meridian, read off its
    // chords on the chart (Mercator): a boat there is on the leg.
    const auto& segments = window->trackScreens().simplifiedTrackOverlay()->line()->getSegments();
    double drawnLatitude = kNaN;
    auto mercator = [](double lat) { return std::log(std::tan((90.0 + lat) * M_PI / 360.0)); };
    for (const auto& segment : segments) {
        for (size_t k = 0; k + 1 < segment->size(); ++k) {
            const auto& p = (*segment)[k];
            const auto& q = (*segment)[k + 1];
            if (!(p.longitude <= middle.longitude && middle.longitude <= q.longitude)) continue;
            const double t = (middle.longitude - p.longitude) / (q.longitude - p.longitude);
            const double y = mercator(p.latitude) + t * (mercator(q.latitude) - mercator(p.latitude));
            drawnLatitude = (2.0 * std::atan(std::exp(y)) - M_PI / 2) * 180.0 / M_PI;
        }
    }
    ASSERT_TRUE(std::isfinite(drawnLatitude));
    const geodesy::LegFoot onLine = geodesy::footOnLeg(latA, lonA, latB, lonB, drawnLatitude, middle.longitude);
    EXPECT_LT(std::fabs(onLine.crossTrackMetres), 20.0);
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    flushDeletes();

    // The route editor draws the same line.
    manager = openManager();
    ASSERT_NE(manager, nullptr);
    manager->routesTab()->list()->setCurrentRow(0);
    manager->routesTab()->editSelectedItem();
    ASSERT_TRUE(waitFor([this] { return window->trackScreens().isRouteEditingOn(); }, 10000));
    lookAtTheMiddle("route-leg-geodesic-editor-z12.png");
    window->toggleRouteEditing();
    flushDeletes();
}

// A coastal route of legs a mile or two long, viewed at zoom 12, the zoom a
// route is planned at: its two bearings lie 0.01° apart, one course to
// steer, so each label gives one bearing ("1.23 nmi, 75.92°") and lies along
// its leg. The points lie inside one tile of the map, so no tile edge
// splits a leg (a leg split into parts shorter than its label shows none).
TEST_F(WindowViews, ShortLegsOfARouteCarryTheirLabelsAlongThemAtZoom12) {
    AppOptions& options = AppOptions::instance();
    options.setDistanceUnit(2); // nmi
    options.setShowMagneticBearing(false);
    const struct {
        double lat, lon;
    } points[] = {{54.5091, 10.2918}, {54.5141, 10.3261}, {54.5061, 10.3605}, {54.4792, 10.3330}};
    EditableRouteSharedPtr stored = makeEditableRoute(false);
    for (const auto& p : points) stored->appendPointWithName(p.lon, p.lat, QString());
    ASSERT_TRUE(store->saveNewRoute(*stored, QStringLiteral("Coastal")));
    start(900, 600);
    ASSERT_TRUE(plainBackground(QStringLiteral("#3070B0"), true));

    RouteManagerDialog* manager = routeManager();
    ASSERT_EQ(manager->routesTab()->list()->count(), 1);
    ASSERT_TRUE(viewFirstEntry(manager->routesTab()));
    manager->close();
    window->setZoom(12);
    window->setCenterCoordinate(10.327, 54.496);

    const std::shared_ptr<navglh::Polyline> line = window->trackScreens().simplifiedTrackOverlay()->line();
    const std::vector<std::string> labels = line->getLabels();
    ASSERT_EQ(labels.size(), 3u);
    const QRegularExpression oneBearing(QStringLiteral("^\\d+\\.\\d\\d nmi, \\d+(\\.\\d{1,2})?\\x{00B0}$"));
    for (const std::string& label : labels)
        EXPECT_TRUE(oneBearing.match(QString::fromStdString(label)).hasMatch()) << label;

    // The label's white letters over the middle half of each leg (the line
    // is black, the background blue: nothing else there is white).
    const QImage shown = grab();
    savePng(shown, "route-short-legs-labelled-z12.png");
    const auto white = [](QRgb p) { return qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220; };
    for (size_t leg = 0; leg + 1 < std::size(points); ++leg) {
        SCOPED_TRACE(labels[leg]);
        const QPointF a = pixelOf(points[leg].lon, points[leg].lat);
        const QPointF b = pixelOf(points[leg + 1].lon, points[leg + 1].lat);
        const QPointF along = b - a;
        const double length = std::hypot(along.x(), along.y());
        ASSERT_GT(length, 150.0) << "a leg longer than its label";
        const QPointF across(-along.y() / length, along.x() / length);
        int letters = 0;
        for (int step = 0; step <= 100; ++step) {
            const QPointF middle = a + along * (0.25 + 0.5 * step / 100.0);
            for (int off = -6; off <= 6; ++off) {
                const QPoint p = (middle + across * off).toPoint();
                if (shown.valid(p) && white(shown.pixel(p))) ++letters;
            }
        }
        EXPECT_GT(letters, 40) << "no label along leg " << leg;
    }
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    flushDeletes();
}

// A waypoint beyond the chart's latitude limit (Web Mercator ends at
// 85.0511 degrees): listed with its true position, and centring on it goes to
// the chart's edge (85.05) at its longitude with a call-out saying where it lies.
TEST_F(WindowViews, AWaypointBeyondTheChartIsListedAndShownWithItsTruePosition) {
    startWhite(true);
    AppOptions::instance().setCoordinateType(0);
    auto collection = std::make_shared<PoiCollection>();
    collection->add(std::make_shared<PoiGeneric>(84.0, -40.0, "Edge", ""));
    collection->add(std::make_shared<PoiGeneric>(88.0, -40.0, "Pole", ""));
    window->trackScreens().addWayPointsOverlay(collection, WayPointsOverlayArg::SelectFirstWaypoint, nullptr);
    const std::shared_ptr<WayPointsOverlay> overlay = window->trackScreens().getWayPointsOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->bubble()->view()->text(), QStringLiteral("Edge")) << "a waypoint on the chart: its name";
    EXPECT_NEAR(map()->coordinate().first, 84.0, 1e-6);

    // The list shows where the second truly is.
    overlay->listButton()->click();
    ASSERT_TRUE(waitFor([] { return shownWindow(QStringLiteral("Way Points Text List")) != nullptr; }, 5000));
    auto* list = shownWindow(QStringLiteral("Way Points Text List"))->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Edge"));
    EXPECT_TRUE(list->item(1)->text().startsWith(isolatedText(QStringLiteral("Pole")) + QStringLiteral(" ("))) << list->item(1)->text().toStdString();
    EXPECT_TRUE(list->item(1)->text().contains(QStringLiteral("88"))) << list->item(1)->text().toStdString();
    EXPECT_TRUE(list->item(1)->text().endsWith(QStringLiteral("beyond the chart)")));
    shownWindow(QStringLiteral("Way Points Text List"))->close();

    overlay->nextButton()->click();
    EXPECT_EQ(overlay->currentIndex(), 1);
    EXPECT_NEAR(map()->coordinate().first, 85.05, 1e-6);
    EXPECT_NEAR(map()->coordinate().second, -40.0, 1e-6);
    const QString said = overlay->bubble()->view()->text();
    EXPECT_TRUE(said.startsWith(isolatedText(QStringLiteral("Pole")) + QStringLiteral(": beyond what the chart shows, at 88"))) << said.toStdString();
    ASSERT_TRUE(waitUntilDrawn());
    // What the window shows: the chart's frame with the call-out widget on it.
    const QImage chart = grab();
    QImage shown = chart.copy();
    BubbleView* view = overlay->bubble()->view();
    ASSERT_TRUE(view->isVisible());
    {
        QPainter painter(&shown);
        view->render(&painter, view->mapTo(window.get(), QPoint(0, 0)), QRegion(), QWidget::DrawChildren);
    }
    savePng(shown, "waypoint-beyond-the-chart.png");
    // The call-out stands above the edge of the chart at the waypoint's
    // longitude.
    const QPoint edge = pixelOf(-40.0, 85.05);
    EXPECT_GT(changedPixels(chart, shown, edge - QPoint(0, 50), 80, 10), 100);
}

// A waypoint beyond the chart's latitude limit is drawn at the chart's edge
// at its longitude, where the map goes to show it, as the boat is.
TEST_F(WindowViews, AWaypointBeyondTheChartIsDrawnAtItsEdge) {
    startWhite(true);
    const struct {
        double latitude, longitude;
        const char* png;
    } cases[] = {
        {88.0, -40.0, "waypoint-drawn-at-the-edge-north.png"},
        {-90.0, 120.0, "waypoint-drawn-at-the-edge-south.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latitude);
        const double edge = std::copysign(85.05, c.latitude);
        window->trackScreens().centerMapOn(edge, c.longitude);
        ASSERT_TRUE(waitUntilDrawn());
        const QImage before = grab();
        auto collection = std::make_shared<PoiCollection>();
        collection->add(std::make_shared<PoiGeneric>(c.latitude, c.longitude, "Pole", ""));
        window->trackScreens().addWayPointsOverlay(collection, WayPointsOverlayArg::SelectFirstWaypoint, nullptr);
        const std::shared_ptr<WayPointsOverlay> overlay = window->trackScreens().getWayPointsOverlay();
        ASSERT_TRUE(overlay && overlay->markers());
        ASSERT_EQ(overlay->markers()->getUserMarkersV().size(), 1u);
        EXPECT_NEAR(user(overlay->markers()->getUserMarkersV()[0]).latitude, edge, 1e-9);
        EXPECT_NEAR(map()->coordinate().first, edge, 1e-6);
        EXPECT_EQ(collection->at(0)->latitude(), c.latitude);
        runFor(kOverlayRedrawMs * 2);
        ASSERT_TRUE(waitUntilDrawn());
        const QImage shown = grab();
        savePng(shown, c.png);
        const QPoint at = pixelOf(c.longitude, edge);
        EXPECT_GT(changedPixels(before, shown, at, 20, 30), 40)
            << "the marker at " << at.x() << "," << at.y();
        QTest::mouseClick(window->clearControl(), Qt::LeftButton);
        flushDeletes();
    }
}

// A boat beyond the chart's latitude limit, in Follow: its marker stands at
// the chart's edge at its longitude, the map follows it there, and a
// call-out says where it truly is; back on the chart the call-out goes. Not
// following, the call-out stands over the marker; closed with Escape it
// stays closed while the boat stays beyond.
TEST_F(WindowViews, ABoatBeyondTheChartStandsAtItsEdgeWithItsTruePositionSaid) {
    gpsConnection();
    startWhite(true);
    AppOptions::instance().setCoordinateType(0);
    TrackManager& manager = TrackManager::instance();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(manager.isFollowing());
    auto* live = qobject_cast<RealtimeTrackOverlay*>(window->liveModes().realtimeOverlayObject());
    ASSERT_NE(live, nullptr);
    const std::shared_ptr<MyLocationOverlay> me = live->myLocation();
    const struct {
        double latitude, longitude;
        bool beyond;
        const char* said;
        const char* png;
    } cases[] = {
        {85.2, 20.0, true, "Own position: beyond what the chart shows, at 85.200000, 20.000000", "own-position-beyond-the-chart-north.png"},
        {84.9, 20.0, false, nullptr, nullptr},
        {-86.5, -179.5, true, "Own position: beyond what the chart shows, at -86.500000, -179.500000", "own-position-beyond-the-chart-south.png"},
        {-77.8, 166.6, false, nullptr, nullptr},
    };
    double time = 1000;
    for (const auto& c : cases) {
        manager.onLocation(c.longitude, c.latitude, 0.0, 2.0, time += 1000);
        ASSERT_TRUE(waitFor([&] { return bool(me->positionMarker()); }, 5000)) << c.latitude;
        const double edge = c.beyond ? std::copysign(85.05, c.latitude) : c.latitude;
        EXPECT_NEAR(map()->coordinate().first, edge, 1e-6) << c.latitude;
        EXPECT_NEAR(map()->coordinate().second, c.longitude, 1e-6) << c.latitude;
        EXPECT_NEAR(user(me->positionMarker()).latitude, edge, 1e-6) << c.latitude;
        BubbleViewController* callout = me->beyondTheChartCallout();
        const bool said = callout && callout->view()->isVisible();
        EXPECT_EQ(said, c.beyond) << c.latitude;
        if (!c.beyond) continue;
        const QString text = callout->view()->text();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.said)))
            << text.toStdString();
        ASSERT_TRUE(waitUntilDrawn());
        // The marker is drawn at the edge, in the middle of the screen.
        const QPoint at = pixelOf(c.longitude, edge);
        EXPECT_NEAR(at.x(), window->mapWidget()->width() / 2, 2);
        EXPECT_FALSE(window->crossHairView()->isVisible()) << c.latitude << ": the cross-hair stands aside for the boat";
        const QImage chart = grab();
        me->setHidden(true);
        ASSERT_TRUE(waitUntilDrawn());
        const QImage without = grab();
        me->setHidden(false);
        EXPECT_GT(changedPixels(without, chart, at, 10, 10), 40) << c.latitude << ": the marker at the edge";
        QImage shown = chart.copy();
        {
            QPainter painter(&shown);
            BubbleView* view = callout->view();
            view->render(&painter, view->mapTo(window.get(), QPoint(0, 0)), QRegion(), QWidget::DrawChildren);
        }
        savePng(shown, c.png);
        EXPECT_GT(changedPixels(chart, shown, at - QPoint(0, 60), 80, 10), 100) << c.latitude << ": the call-out";
    }

    // Zoomed out the map stops short of the edge, which stands near the
    // screen's top with the marker: the call-out stands under the marker,
    // whole on the screen.
    window->setZoom(3);
    manager.onLocation(20.0, 85.25, 0.0, 2.0, time += 1000);
    {
        BubbleViewController* callout = me->beyondTheChartCallout();
        ASSERT_TRUE(callout && callout->view()->isVisible());
        ASSERT_TRUE(waitUntilDrawn());
        const QPoint at = pixelOf(20.0, 85.05);
        EXPECT_LT(at.y(), 150) << "the edge near the top";
        QImage shown = grab();
        BubbleView* view = callout->view();
        {
            QPainter painter(&shown);
            view->render(&painter, view->mapTo(window.get(), QPoint(0, 0)), QRegion(), QWidget::DrawChildren);
        }
        savePng(shown, "own-position-beyond-the-chart-zoomed-out.png");
        const QRect box = view->hitRectangle();
        EXPECT_TRUE(view->rect().contains(box)) << box.x() << "," << box.y();
        EXPECT_GT(box.top(), at.y()) << "under the marker";
        EXPECT_LT(box.top(), at.y() + 60) << "near the marker";
    }
    window->setZoom(15);

    // The user moved the map: the call-out stands over the marker, wherever
    // the map is; Escape closes it, and the next fix beyond keeps it closed.
    window->mapWidget()->setMovedByUser(true);
    window->trackScreens().centerMapOn(84.0, 20.5);
    manager.onLocation(20.0, 85.3, 0.0, 2.0, time += 1000);
    BubbleViewController* callout = me->beyondTheChartCallout();
    ASSERT_TRUE(callout && callout->view()->isVisible());
    EXPECT_NEAR(map()->coordinate().first, 84.0, 1e-6) << "the map stays where the user put it";
    callout->onRenderFrame();
    const QPointF marker = callout->view()->anchorPixel();
    const QPoint edge = pixelOf(20.0, 85.05);
    EXPECT_NEAR(marker.x(), edge.x(), 1.5);
    EXPECT_NEAR(marker.y(), edge.y(), 1.5);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(callout->view()->isVisible());
    manager.onLocation(20.0, 85.31, 0.0, 2.0, time += 1000);
    EXPECT_FALSE(callout->view()->isVisible()) << "closed by the user";
    // Back on the chart and beyond again: said again.
    manager.onLocation(20.0, 84.9, 0.0, 2.0, time += 1000);
    manager.onLocation(20.0, 85.3, 0.0, 2.0, time += 1000);
    EXPECT_TRUE(callout->view()->isVisible());
    window->liveModes().autoFollowActionBody(false);
    EXPECT_FALSE(callout->view()->isVisible()) << "Follow off: the own position goes with its call-out";
}

// Zoomed out, the map cannot bring the chart's edge to its middle: the
// call-out of a waypoint beyond the chart stands where the map's middle
// went, on the screen, with its words, at every zoom.
TEST_F(WindowViews, TheCallOutOfAWaypointBeyondTheChartStaysOnTheScreenZoomedOut) {
    startWhite(true);
    AppOptions::instance().setCoordinateType(0);
    const struct {
        double zoom;
        double latitude;
        const char* png;
    } cases[] = {
        {15, 90.0, nullptr},
        {9, 88.0, "waypoint-beyond-the-chart-zoom-9.png"},
        {3, -90.0, "waypoint-beyond-the-chart-zoom-3-south.png"},
    };
    for (const auto& c : cases) {
        window->setZoom(c.zoom);
        auto collection = std::make_shared<PoiCollection>();
        collection->add(std::make_shared<PoiGeneric>(c.latitude, 10.0, "Pole", ""));
        window->trackScreens().addWayPointsOverlay(collection, WayPointsOverlayArg::SelectLastWaypoint, nullptr);
        const std::shared_ptr<WayPointsOverlay> overlay = window->trackScreens().getWayPointsOverlay();
        ASSERT_TRUE(overlay) << c.zoom;
        BubbleView* view = overlay->bubble()->view();
        ASSERT_TRUE(view->isVisible()) << c.zoom;
        EXPECT_TRUE(view->text().startsWith(isolatedText(QStringLiteral("Pole")) + QStringLiteral(": beyond what the chart shows, at "))) << c.zoom;
        EXPECT_NEAR(map()->coordinate().second, 10.0, 1e-6) << c.zoom;
        ASSERT_TRUE(waitUntilDrawn());
        // The call-out as the window shows it: drawn over the chart's frame.
        const QPoint viewAt = view->mapTo(window.get(), QPoint(0, 0));
        QImage shown = grab();
        {
            QPainter painter(&shown);
            view->render(&painter, viewAt, QRegion(), QWidget::DrawChildren);
        }
        if (c.png) savePng(shown, c.png);
        const QRect box = view->hitRectangle();
        EXPECT_TRUE(view->rect().contains(box)) << c.zoom << ": the call-out's box at " << box.x() << "," << box.y()
                                                << " of " << view->width() << "x" << view->height();
        QTest::mouseClick(window->clearControl(), Qt::LeftButton);
        flushDeletes();
    }
}

// Zoomed out near a pole the map pins the chart's edge to the top of the
// screen, where the waypoint buttons stand: a waypoint beyond the chart,
// drawn at that edge, puts no name under them that no pan could bring into
// sight; its call-out in the middle names it. A waypoint on the chart keeps
// its name.
TEST_F(WindowViews, AWaypointBeyondTheChartPutsNoNameUnderTheWindowsButtons) {
    startWhite(true);
    AppOptions::instance().setCoordinateType(0);
    window->setZoom(9);
    auto collection = std::make_shared<PoiCollection>();
    collection->add(std::make_shared<PoiGeneric>(84.99, 10.0, "Edge", ""));
    collection->add(std::make_shared<PoiGeneric>(88.0, 10.0, "Pole", ""));
    window->trackScreens().addWayPointsOverlay(collection, WayPointsOverlayArg::SelectLastWaypoint, nullptr);
    const std::shared_ptr<WayPointsOverlay> overlay = window->trackScreens().getWayPointsOverlay();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(waitUntilDrawn());
    savePng(window->grab().toImage(), "waypoint-beyond-the-chart-under-the-buttons.png");
    QPushButton* previous = overlay->previousButton();
    ASSERT_TRUE(previous->isVisible());
    EXPECT_LT(previous->geometry().top(), 10) << "the buttons stand at the top";
    // The chart under the buttons' band holds nothing but the sea and the
    // marker itself, which stands at the edge as the boat does.
    const QImage chart = grab();
    const QRect band(previous->geometry().left() - 10, 0, 150, previous->geometry().bottom() + 5);
    const QPoint pin = pixelOf(10.0, 85.05);
    EXPECT_LT(std::abs(pin.y() - band.top()), 20) << "the marker at the edge, at the top";
    const QRect marker(pin.x() - 12, pin.y() - 32, 25, 35);
    const QRgb sea = chart.pixel(band.center().x(), band.bottom() + 40);
    int drawn = 0, markerDrawn = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (qAbs(qGray(chart.pixel(x, y)) - qGray(sea)) > 24) ++(marker.contains(x, y) ? markerDrawn : drawn);
    EXPECT_EQ(drawn, 0) << "a name under the buttons";
    EXPECT_GT(markerDrawn, 10) << "the marker at the edge";
    EXPECT_TRUE(overlay->bubble()->view()->text().startsWith(isolatedText(QStringLiteral("Pole")) + QStringLiteral(": beyond what the chart shows")));
    // The waypoint on the chart, one step back, is called by its name.
    previous->click();
    EXPECT_EQ(overlay->bubble()->view()->text(), QStringLiteral("Edge"));
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    flushDeletes();
}

// Starting a second route editor while one runs says so in words.
TEST_F(WindowViews, ASecondRouteEditorIsRefusedInWords) {
    startWhite();
    window->trackScreens().startNewRouteEditor();
    ASSERT_TRUE(window->trackScreens().isRouteEditingOn());
    said.clear();
    window->trackScreens().startNewRouteEditor();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].title, QStringLiteral("Route Editing on."));
    EXPECT_EQ(said[0].text,
              QStringLiteral("A route editing session is already on. Please end that session before starting a new one."));
    window->toggleRouteEditing();
    flushDeletes();
}

// Waypoints named in Greek and in Cyrillic carry their names on the map in
// their own letters, white under each marker; a name in Hebrew, whose
// letters no shipped range holds (labels are laid out left to right), shows
// none. A name written with combining marks is drawn as the same name
// written with precomposed letters.
TEST_F(WindowViews, WaypointNamesInGreekAndCyrillicShowTheirLettersOnTheMap) {
    start(900, 600);
    ASSERT_TRUE(plainBackground(QStringLiteral("#3070B0"), true));
    window->setZoom(15);
    window->setCenterCoordinate(kLon, kLat);
    const double belowLat = kLat - north(150);
    const struct {
        const char* script;
        QString name;
        double longitude;
        double latitude;
        bool letters;
    } rows[] = {
        {"Greek", QStringLiteral("\u03A0\u03B5\u03B9\u03C1\u03B1\u03B9\u03AC\u03C2"), kLon - 0.005, kLat, true},
        {"Cyrillic", QStringLiteral("\u041C\u0443\u0440\u043C\u0430\u043D\u0441\u043A"), kLon, kLat, true},
        {"Hebrew", QStringLiteral("\u05D7\u05D9\u05E4\u05D4"), kLon + 0.005, kLat, false},
        {"Latin, composed", QStringLiteral("\u00C1vila \u1EC7"), kLon, belowLat, true},
    };
    auto points = std::make_shared<PoiCollection>();
    for (const auto& row : rows) points->add(std::make_shared<PoiGeneric>(row.latitude, row.longitude, row.name, ""));
    window->trackScreens().addWayPointsOverlay(points, WayPointsOverlayArg::SelectNoWaypoint, nullptr);
    ASSERT_TRUE(waitUntilDrawn());

    // The white label pixels in the band under a marker (the marker stands
    // above its point, the background is blue, the halo black).
    const auto letters = [this](const QImage& frame, double longitude, double latitude) {
        const QPoint at = pixelOf(longitude, latitude);
        std::vector<QPoint> white;
        for (int y = at.y() + 2; y <= at.y() + 26; ++y)
            for (int x = at.x() - 70; x <= at.x() + 70; ++x)
                if (frame.valid(x, y) && qRed(frame.pixel(x, y)) > 220 && qGreen(frame.pixel(x, y)) > 220 &&
                    qBlue(frame.pixel(x, y)) > 220)
                    white.push_back(QPoint(x, y));
        return white;
    };
    constexpr std::size_t kInk = 60; // a name of four letters or more
    const QImage shown = frameShowing([&](const QImage& frame) {
        for (const auto& row : rows)
            if (row.letters && letters(frame, row.longitude, row.latitude).size() < kInk) return false;
        return true;
    });
    savePng(shown, "waypoint-names-greek-cyrillic-hebrew.png");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        const std::size_t ink = letters(shown, row.longitude, row.latitude).size();
        if (row.letters) {
            EXPECT_GE(ink, kInk);
        } else {
            EXPECT_EQ(ink, 0u);
        }
    }
    const std::vector<QPoint> composed = letters(shown, kLon, belowLat);
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    flushDeletes();

    // The same name with its marks written apart, at the same place.
    auto decomposed = std::make_shared<PoiCollection>();
    decomposed->add(std::make_shared<PoiGeneric>(belowLat, kLon, QStringLiteral("A\u0301vila e\u0323\u0302"), ""));
    window->trackScreens().addWayPointsOverlay(decomposed, WayPointsOverlayArg::SelectNoWaypoint, nullptr);
    window->setCenterCoordinate(kLon, kLat);
    const QImage again =
        frameShowing([&](const QImage& frame) { return letters(frame, kLon, belowLat).size() >= kInk; });
    savePng(again, "waypoint-name-with-combining-marks.png");
    const std::vector<QPoint> apart = letters(again, kLon, belowLat);
    int inOneOnly = 0;
    for (const QPoint& p : apart) inOneOnly += std::count(composed.begin(), composed.end(), p) == 0;
    for (const QPoint& p : composed) inOneOnly += std::count(apart.begin(), apart.end(), p) == 0;
    EXPECT_EQ(inOneOnly, 0) << "white pixels in one picture only, of " << composed.size() << " and " << apart.size();
    QTest::mouseClick(window->clearControl(), Qt::LeftButton);
    flushDeletes();
}
