// The builders, the own position and live track, and the anchor circle on
// the real main window under Xvfb.

#include "app/core/app_options.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/marker_layer_types.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <cmath>
#include <limits>

using namespace qov;
using namespace overlaytest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Pixels along a column that are close to a colour.
int runOfColour(const QImage& image, int x, int y0, int y1, QRgb colour, int tolerance = 60) {
    int count = 0;
    for (int y = y0; y <= y1; ++y) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) + std::abs(qBlue(p) - qBlue(colour)) <
            tolerance)
            ++count;
    }
    return count;
}

class LiveOverlays : public OverlayTest {};

TEST_F(LiveOverlays, WaypointMarkersFollowTheCollectionWithTheirImages) {
    start();
    PoiCollection collection;
    collection.add(std::make_shared<PoiGeneric>(54.5, 10.30, QStringLiteral("plain"), QString()));
    collection.add(std::make_shared<PoiGeneric>(54.5, 10.31, QStringLiteral("anchored"), QStringLiteral("anchor")));
    collection.add(
        std::make_shared<PoiGeneric>(54.5, 10.32, QStringLiteral("violet"), QStringLiteral("darkviolet_marker")));
    PoiSharedPtr photo = makePoiOfType(PoiType::GeoTaggedPhoto);
    photo->setLonLat(10.33, 54.5);
    photo->setName(QStringLiteral("photo"));
    collection.add(photo);

    std::shared_ptr<navglh::MarkerGroup> group = drawWaypointMarkers(*window, collection, nullptr, false);
    ASSERT_TRUE(group);
    auto& markers = group->getUserMarkersV();
    ASSERT_EQ(markers.size(), 4u);
    const char* names[] = {"plain", "anchored", "violet", "photo"};
    const float ratios[] = {3, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(user(markers[i]).text, names[i]);
        EXPECT_EQ(user(markers[i]).pixelRatio, ratios[i]) << i;
        EXPECT_EQ(user(markers[i]).anchorKind, 0);
        EXPECT_NEAR(user(markers[i]).longitude, 10.30 + 0.01 * i, 1e-9);
    }
    // Passed in again: cleared and redrawn, or appended.
    EXPECT_EQ(drawWaypointMarkers(*window, collection, group, true), group);
    EXPECT_EQ(group->getUserMarkersV().size(), 4u);
    drawWaypointMarkers(*window, collection, group, false);
    EXPECT_EQ(group->getUserMarkersV().size(), 8u);
    EXPECT_TRUE(map()->removeMarkerGroup(group));
}

TEST_F(LiveOverlays, SimplifiedTracksSkipShortOnesAndLabelRoutes) {
    start();
    AppOptions::instance().setDistanceUnit(2);
    setDeclinationSourceOverride([] { return DeclinationSource(); });
    auto track = [](int points, bool legs) {
        auto t = std::make_shared<SimplifiedTrack>();
        for (int i = 0; i < points; ++i) {
            t->coordinates.push_back(10.3 + 0.01 * i);
            t->coordinates.push_back(54.5);
        }
        if (legs)
            for (int i = 1; i < points; ++i) {
                t->legDistances.push_back(2778.f);
                t->legBearings.push_back(47.567f);
            }
        return t;
    };
    testing::internal::CaptureStderr();
    std::shared_ptr<navglh::Polyline> line =
        drawSimplifiedTracks(*window, {track(3, false), track(1, false), track(4, true)}, nullptr, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "skip line less than two points.\n");
    ASSERT_TRUE(line);
    // One unlabelled segment, then the route's three labelled legs.
    ASSERT_EQ(line->getSegments().size(), 4u);
    EXPECT_EQ(line->getLabels(), (std::vector<std::string>{"", "1.50 nmi, 47.56°", "1.50 nmi, 47.56°",
                                                           "1.50 nmi, 47.56°"}));
    // A leg list that does not fit the points: one message, no labels drawn.
    AppOptions::instance().setShowMagneticBearing(true);
    setDeclinationSourceOverride([] { return DeclinationSource([](double, double) { return 1.0; }); });
    auto odd = track(3, true);
    odd->legDistances.push_back(1.f);
    odd->legBearings.push_back(1.f);
    testing::internal::CaptureStderr();
    drawSimplifiedTrack(*window, odd, line, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SimplifiedTrackToLabels:IllegalStateException:Number of edges:3 != (numpts-1):2\n");
    EXPECT_EQ(line->getSegments().size(), 1u);
    AppOptions::instance().setShowMagneticBearing(false);
    setDeclinationSourceOverride({});
    EXPECT_TRUE(map()->removePolyline(line));
}

TEST_F(LiveOverlays, FixesMoveOneMarkerAndANaNFixHidesBothGroups) {
    start();
    RealtimeTrackOverlay overlay(window.get(), *tracks);
    overlay.myLocation()->setWindSource([] { return 45.0; });
    window->mapWidget()->setMovedByUser(false);
    overlay.onLocation(10.30, 54.50, 30.0, 2.0);
    std::shared_ptr<MyLocationOverlay> me = overlay.myLocation();
    ASSERT_TRUE(me->positionGroup());
    const std::shared_ptr<navglh::Marker> marker = me->positionMarker();
    ASSERT_TRUE(marker);
    EXPECT_EQ(user(marker).pixelRatio, 3);
    EXPECT_EQ(user(marker).anchorKind, 1);
    ASSERT_TRUE(me->windMarker());
    EXPECT_EQ(user(me->windMarker()).angle, 45.f);
    // Following without recording: no predictor even with a heading.
    EXPECT_FALSE(me->predictorMarker());
    // The map follows the fix and turns to the heading.
    EXPECT_NEAR(map()->coordinate().first, 54.50, 1e-6);
    EXPECT_NEAR(map()->coordinate().second, 10.30, 1e-6);
    EXPECT_NEAR(map()->bearing(), 30.0, 1e-6);

    overlay.onLocation(10.31, 54.51, kNaN, 2.0);
    EXPECT_EQ(me->positionMarker(), marker);
    EXPECT_EQ(me->positionGroup()->getUserMarkersV().size(), 1u);
    EXPECT_NEAR(user(marker).longitude, 10.31, 1e-9);
    EXPECT_NEAR(map()->bearing(), 0.0, 1e-6) << "no heading turns the map north up";
    ASSERT_TRUE(waitUntilDrawn());
    EXPECT_TRUE(me->positionGroup()->getVisibility());
    EXPECT_TRUE(me->windMarkerGroup()->getVisibility());

    overlay.onLocation(kNaN, 54.5, 0, 0);
    EXPECT_FALSE(me->positionGroup()->getVisibility());
    EXPECT_FALSE(me->windMarkerGroup()->getVisibility());
    // Wind gone: the wind marker goes, the next fix shows the position again.
    me->setWindSource([] { return kNaN; });
    overlay.onLocation(10.32, 54.52, kNaN, 0);
    EXPECT_TRUE(me->positionGroup()->getVisibility());
    EXPECT_FALSE(me->windMarker());
}

// The own position keeps to the chart (it is not turned with the course),
// so its picture must read the same at any bearing: a mark that pointed
// would point north whatever the boat's course. Heading up on 000 and on
// 090, the marker's pixels are the same, and its centre is the fix's blue.
TEST_F(LiveOverlays, TheOwnPositionReadsTheSameOnEveryCourse) {
    start();
    ASSERT_TRUE(plainBackground());
    map()->setZoom(14);
    RealtimeTrackOverlay overlay(window.get(), *tracks);
    overlay.myLocation()->setWindSource([] { return kNaN; });
    window->mapWidget()->setMovedByUser(false);
    std::vector<QImage> crops;
    for (const double course : {0.0, 90.0}) {
        overlay.onLocation(10.30, 54.50, course, 2.0);
        ASSERT_NEAR(map()->bearing(), course, 1e-6);
        ASSERT_TRUE(waitUntilDrawn());
        const QImage image = grab();
        savePng(image, "overlays_own_position_course_" + std::to_string(int(course)) + ".png");
        const QPointF at = map()->pixelForCoordinate(QNav::Coordinate(54.50, 10.30));
        const QRgb centre = image.pixel(int(std::lround(at.x())), int(std::lround(at.y())));
        EXPECT_GT(qBlue(centre), 200) << "course " << course;
        EXPECT_LT(qRed(centre), 80) << "course " << course;
        crops.push_back(image.copy(int(std::lround(at.x())) - 12, int(std::lround(at.y())) - 12, 25, 25));
    }
    int differing = 0;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) {
            const QRgb a = crops[0].pixel(x, y), b = crops[1].pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60)
                ++differing;
        }
    EXPECT_LE(differing, 12) << "the own position's picture turns with the chart";
}

TEST_F(LiveOverlays, AFiftyHertzBurstMovesTheMarkerWithinTheThrottle) {
    start();
    ASSERT_TRUE(plainBackground());
    RealtimeTrackOverlay overlay(window.get(), *tracks);
    overlay.myLocation()->setWindSource([] { return kNaN; });
    overlay.onLocation(10.30, 54.50, 0, 1.0);
    ASSERT_TRUE(waitUntilDrawn());
    // The user has moved the map: fixes no longer move the camera, so every
    // frame drawn from here on is a redraw of the markers.
    window->mapWidget()->setMovedByUser(true);
    const std::shared_ptr<navglh::Marker> marker = overlay.myLocation()->positionMarker();
    int renders = 0;
    const auto connection = QObject::connect(map(), &QNavMap::needsRendering, [&] { ++renders; });
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 50; ++i) {
        overlay.onLocation(10.30 + 0.0001 * i, 54.50, std::fmod(7.0 * i, 360.0), 1.0);
        waitFor([&] { return clock.elapsed() >= 20 * (i + 1); }, 1000); // fifty fixes a second
    }
    // The redraws are counted over a period that outlasts the throttle's
    // last one: how many came is a count within the period.
    runFor(kOverlayRedrawMs + 100);
    QObject::disconnect(connection);
    EXPECT_EQ(overlay.myLocation()->positionMarker(), marker);
    EXPECT_EQ(overlay.myLocation()->positionGroup()->getUserMarkersV().size(), 1u);
    EXPECT_NEAR(user(marker).longitude, 10.30 + 0.0049, 1e-9);
    // 1.4 s at one redraw per 300 ms: a handful of redraws, not fifty.
    EXPECT_GE(renders, 1);
    EXPECT_LE(renders, 12) << "each fix must not redraw on its own";
}

TEST_F(LiveOverlays, MovedByUserShowsResumeAndResumingRecentres) {
    start();
    RealtimeTrackOverlay overlay(window.get(), *tracks);
    window->mapWidget()->setMapViewInteractingListener(&overlay);
    QLabel* label = window->myLocationStatus();
    ASSERT_TRUE(label);
    struct Case {
        bool cd, moved, fromCompass;
        QString text;
        bool visible;
    } cases[] = {
        {false, true, false, QStringLiteral("Resume"), true},
        {false, true, true, QStringLiteral("Resume"), true},
        {true, true, true, QStringLiteral("Resume"), false},
        {true, true, false, QStringLiteral("Resume"), true},
        {false, false, false, QString(), false},
    };
    for (const Case& c : cases) {
        AppOptions::instance().setCdFlag(c.cd);
        overlay.mapMovedByUserChanged(c.moved, c.fromCompass);
        EXPECT_EQ(label->text(), c.text);
        EXPECT_EQ(!label->isHidden(), c.visible) << c.cd << c.moved << c.fromCompass;
    }
    AppOptions::instance().setCdFlag(false);

    tracks->startFollowing();
    tracks->onLocation(10.35, 54.45, 0, 1.0, 1000);
    map()->setCoordinate(QNav::Coordinate(54.0, 10.0));
    window->mapWidget()->setMovedByUser(true);
    EXPECT_EQ(label->text(), QStringLiteral("Resume"));
    overlay.resumeFollowing();
    EXPECT_FALSE(window->mapWidget()->isMovedByUser());
    EXPECT_TRUE(label->isHidden());
    EXPECT_NEAR(map()->coordinate().first, 54.45, 1e-6);
    EXPECT_NEAR(map()->coordinate().second, 10.35, 1e-6);
    window->mapWidget()->setMapViewInteractingListener(nullptr);
    tracks->stopFollowing();
}

// An error after fixes is said once, however often the connection repeats
// it, and stops nothing; one before the first fix is fatal and always said.
TEST_F(LiveOverlays, AGpsErrorBeforeTheFirstFixIsFatalAndLaterOnesAreNot) {
    start();
    RealtimeTrackOverlay overlay(window.get(), *tracks);
    overlay.onError(true, QStringLiteral("lost"));
    overlay.onError(true, QStringLiteral("lost"));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].title, QStringLiteral("Error"));
    EXPECT_EQ(said[0].text, QStringLiteral("lost"));
    EXPECT_TRUE(said[0].isError);
    overlay.onError(false, QStringLiteral("no port"));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1].title, QStringLiteral("Error"));
    EXPECT_EQ(said[1].text, QStringLiteral("no port"));
}

// A long recording is appended to, never handed to the map whole again: the
// line that changes with each kept point holds at most the open chunk.
TEST_F(LiveOverlays, ALongLiveLineIsAppendedToInChunks) {
    start();
    RealtimeTrackOverlay overlay(window.get(), *tracks);
    overlay.myLocation()->setWindSource([] { return kNaN; });
    tracks->addFollower(&overlay);
    tracks->startTracking();
    constexpr int kFixes = 700; // 35 m apart: every one is kept
    int64_t time = 1000;
    for (int i = 0; i < kFixes; ++i) tracks->onLocation(10.3, 54.5 + north(35.0 * i), 0, 1.0, time += 1000);
    auto positions = [](const std::shared_ptr<navglh::Polyline>& line) {
        size_t n = 0;
        if (line)
            for (const auto& segment : line->getSegments()) n += segment->size();
        return n;
    };
    ASSERT_TRUE(overlay.trackLine());
    ASSERT_TRUE(overlay.settledTrackLine());
    EXPECT_LE(positions(overlay.trackLine()), size_t(2 * RealtimeTrackOverlay::kLiveLineChunkPoints));
    // Together the lines hold every kept point, the last where the line ends.
    EXPECT_GE(positions(overlay.trackLine()) + positions(overlay.settledTrackLine()), size_t(kFixes));
    const auto& last = overlay.trackLine()->getSegments().back();
    EXPECT_NEAR(last->back().latitude, 54.5 + north(35.0 * (kFixes - 1)), 1e-9);
    EXPECT_EQ(overlay.trackLineDraws(), kFixes);
    tracks->removeFollower(&overlay);
    tracks->stopTracking();
}

TEST_F(LiveOverlays, TheRecordingIsDrawnAsAPinkLiveLineRebuiltOnlyWhenItGrows) {
    start();
    ASSERT_TRUE(plainBackground());
    map()->setCoordinateZoom(QNav::Coordinate(54.5, 10.3), 16);
    window->mapWidget()->setMovedByUser(true);
    RealtimeTrackOverlay overlay(window.get(), *tracks);
    overlay.myLocation()->setWindSource([] { return kNaN; });
    tracks->addFollower(&overlay);
    tracks->startTracking();
    // North, then east: the corner is kept.
    int64_t time = 1000;
    for (int i = 0; i <= 10; ++i) tracks->onLocation(10.3, 54.5 + north(20.0 * i), 0, 1.0, time += 1000);
    for (int i = 1; i <= 10; ++i)
        tracks->onLocation(10.3 + 0.0003 * i, 54.5 + north(200.0), 0, 1.0, time += 1000);
    ASSERT_TRUE(overlay.trackLine());
    ASSERT_TRUE(overlay.tailLine());
    // With a recording holding points, the heading shows the predictor.
    tracks->onLocation(10.3 + 0.0033, 54.5 + north(200.0), 0, 1.0, time += 1000);
    ASSERT_TRUE(overlay.myLocation()->predictorMarker());
    EXPECT_EQ(user(overlay.myLocation()->predictorMarker()).pixelRatio, 2);
    // A fix without heading takes the predictor away, the next with one brings it back.
    overlay.onLocation(10.3 + 0.0033, 54.5 + north(200.0), kNaN, 1.0);
    EXPECT_FALSE(overlay.myLocation()->predictorMarker());
    EXPECT_EQ(overlay.myLocation()->positionGroup()->getUserMarkersV().size(), 1u);
    overlay.onLocation(10.3 + 0.0033, 54.5 + north(200.0), 90.0, 1.0);
    ASSERT_TRUE(overlay.myLocation()->predictorMarker());
    EXPECT_EQ(user(overlay.myLocation()->predictorMarker()).angle, 90.f);
    const int draws = overlay.trackLineDraws();
    overlay.onRecordedTrackChanged();
    EXPECT_EQ(overlay.trackLineDraws(), draws) << "an unchanged track is not drawn again";

    const QImage image = grab();
    savePng(image, "overlays_live_line.png");
    // The leg north of the start runs up the screen at x of 10.3.
    const QPointF onLine = map()->pixelForCoordinate(QNav::Coordinate(54.5 + north(60.0), 10.3));
    const int y = static_cast<int>(onLine.y());
    int pink = 0;
    for (int x = static_cast<int>(onLine.x()) - 12; x <= static_cast<int>(onLine.x()) + 12; ++x) {
        const QRgb p = image.pixel(x, y);
        if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) > 100 && qBlue(p) < 190) ++pink;
    }
    EXPECT_GE(pink, 4) << "live line 0xFFFF1493, 5 px wide";
    EXPECT_LE(pink, 7);
    tracks->removeFollower(&overlay);
    tracks->stopTracking();
}

TEST_F(LiveOverlays, AnchorWatchDrawsItsLabelledMarkerAndGreenCircleOnce) {
    start();
    ASSERT_TRUE(plainBackground());
    map()->setCoordinateZoom(QNav::Coordinate(54.0, 10.0), 12);
    tracks->startAnchorWatch(10.3, 54.5);
    auto overlay = std::make_unique<AnchorAlarmOverlay>(window.get(), *tracks);
    ASSERT_TRUE(overlay->anchorMarker());
    EXPECT_EQ(user(overlay->anchorMarker()).text, "Anchor (50.00 m)");
    EXPECT_EQ(user(overlay->anchorMarker()).pixelRatio, 3);
    EXPECT_EQ(user(overlay->anchorMarker()).anchorKind, 0);
    ASSERT_TRUE(overlay->circle());
    ASSERT_EQ(overlay->circle()->getSegments().size(), 1u);
    const auto& ring = *overlay->circle()->getSegments()[0];
    ASSERT_EQ(ring.size(), 46u) << "92 values";
    EXPECT_EQ(ring.front().latitude, ring.back().latitude);
    EXPECT_EQ(ring.front().longitude, ring.back().longitude);
    EXPECT_NEAR(map()->zoom(), 16.5, 1e-9);
    EXPECT_NEAR(map()->coordinate().first, 54.5, 1e-6);

    // A second position leaves everything where it is.
    const auto circle = overlay->circle();
    overlay->onAnchorPositionSet(11.0, 55.0);
    EXPECT_EQ(overlay->circle(), circle);
    EXPECT_NEAR(user(overlay->anchorMarker()).longitude, 10.3, 1e-12);

    const QImage image = grab();
    savePng(image, "overlays_anchor_circle.png");
    // The ring's northern point, 50 m north of the anchor.
    const QPointF top = map()->pixelForCoordinate(QNav::Coordinate(54.5 + 50.0 / 111194.9, 10.3));
    const int green = runOfColour(image, static_cast<int>(top.x()), static_cast<int>(top.y()) - 8,
                                  static_cast<int>(top.y()) + 8, qRgb(0, 255, 0));
    EXPECT_GE(green, 3) << "circle 0xFF00FF00, 4 px wide";
    EXPECT_LE(green, 6);
    overlay.reset();
    EXPECT_TRUE(tracks->anchorWatcher());
    tracks->stopAnchorWatch();

    // Already closer than 16.5: the zoom stays.
    map()->setCoordinateZoom(QNav::Coordinate(54.0, 10.0), 18);
    tracks->startAnchorWatch(10.3, 54.5);
    overlay = std::make_unique<AnchorAlarmOverlay>(window.get(), *tracks);
    EXPECT_NEAR(map()->zoom(), 18, 1e-9);
    overlay.reset();
    tracks->stopAnchorWatch();
}

} // namespace

namespace {

// Green pixels of the circle across its northern point, `radiusMetres`
// north of the anchor.
int greenAtTheNorthOfTheRing(QNavMap& map, const QImage& image, double latitude, double longitude, double radiusMetres) {
    const QPointF top = map.pixelForCoordinate(QNav::Coordinate(latitude + north(radiusMetres), longitude));
    return runOfColour(image, static_cast<int>(top.x()), static_cast<int>(top.y()) - 8, static_cast<int>(top.y()) + 8,
                       qRgb(0, 255, 0));
}

} // namespace

TEST_F(LiveOverlays, TheAnchorCircleAndItsLabelTakeTheRadiusAndUnitOfTheSettings) {
    start();
    ASSERT_TRUE(plainBackground());
    AppOptions& options = AppOptions::instance();
    options.setDistanceUnit(0);
    options.setAnchorAlarmRadius(50.0);
    tracks->startAnchorWatch(10.3, 54.5);
    auto overlay = std::make_unique<AnchorAlarmOverlay>(window.get(), *tracks);
    ASSERT_TRUE(overlay->anchorMarker());
    ASSERT_EQ(user(overlay->anchorMarker()).text, "Anchor (50.00 m)");

    options.setDistanceUnit(2);
    options.setAnchorAlarmRadius(100.0);
    overlay->showRadiusOfTheSettings();
    EXPECT_EQ(user(overlay->anchorMarker()).text, "Anchor (328.08 ft)");
    ASSERT_TRUE(overlay->circle());
    ASSERT_EQ(overlay->circle()->getSegments().size(), 1u);
    const auto& ring = *overlay->circle()->getSegments()[0];
    ASSERT_EQ(ring.size(), 46u);
    // The first point is due north of the anchor (a degree of latitude is
    // 111.25 km at 54.5 degrees).
    EXPECT_NEAR((ring.front().latitude - 54.5) * 111250.0, 100.0, 0.5);
    EXPECT_NEAR(ring.front().longitude, 10.3, 1e-9);

    const QImage image = grab();
    savePng(image, "overlays_anchor_circle_radius_from_settings.png");
    EXPECT_GE(greenAtTheNorthOfTheRing(*map(), image, 54.5, 10.3, 100.0), 3) << "the circle at 100 m";
    EXPECT_EQ(greenAtTheNorthOfTheRing(*map(), image, 54.5, 10.3, 50.0), 0) << "none left at 50 m";

    // Kilometres read in metres; the same radius keeps the circle drawn.
    const auto circle = overlay->circle();
    options.setDistanceUnit(0);
    overlay->showRadiusOfTheSettings();
    EXPECT_EQ(user(overlay->anchorMarker()).text, "Anchor (100.00 m)");
    EXPECT_EQ(overlay->circle(), circle);
    overlay.reset();
    tracks->stopAnchorWatch();
    options.setAnchorAlarmRadius(50.0);
}
