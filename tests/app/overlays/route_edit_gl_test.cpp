// Route editing on the real main window under Xvfb: clicks that add named
// points, the tool column and "Delete Last", dragging, the point menu, saving
// into the store, stale menu indices, and the window going first while an
// editor runs; the editable route drawing's groups, hit test, active
// waypoint and its picture on the chart.

#include "app/core/app_options.hpp"
#include "app/dialogs/options_dialog.hpp"
#include "app/overlays/editable_route_drawing.hpp"
#include "app/overlays/route_creation_controller.hpp"
#include "app/overlays/waypoint_creator.hpp"
#include "app/nmea/nmea_managers.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackmanager/track_exporter.hpp"
#include "app/trackmanager/track_store_operation.hpp"
#include "app/trackscreens/track_view_host.hpp"
#include "qtapi/direct_line_layer.hpp"
#include "qtapi/marker_geojson.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/marker_layer_types.hpp"
#include "qtapi/polyline.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "qtapi/qnav_map.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"
#include "tests/app/tracks/tracks_ui_fixture.hpp"
#include "tests/support/gpx_schema.hpp"
#include "tests/support/loopback_port.hpp"
#include "tests/support/window_pixels.hpp"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QUdpSocket>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace qov;
using namespace overlaytest;

namespace {

// The route line is black; the chart's safety contour, which runs under a
// leg, is a dark grey (#2F3A3E) that this leaves out.
bool dark(QRgb p) { return qRed(p) < 30 && qGreen(p) < 30 && qBlue(p) < 30; }
// The dragged point's marker.
bool violet(QRgb p) { return qRed(p) > 100 && qBlue(p) > 150 && qGreen(p) < 60; }
// Whether a pixel within two of p passes the test.
bool near(const QImage& image, QPoint p, const std::function<bool(QRgb)>& test) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (test(image.pixel(p + QPoint(dx, dy)))) return true;
    return false;
}

// The demo chart's style, which has the glyphs that marker names need.
class ChartTest : public OverlayTest {
protected:
    void startOnChart(int width = 900, int height = 600) {
        start(width, height);
        map()->setCoordinateZoom(QNav::Coordinate(54.5, 10.31), 14);
        EXPECT_TRUE(waitUntilDrawn());
    }
};

class RouteEditing : public ChartTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        // Store jobs delete files only inside the storage root.
        routes = std::make_unique<FileTrackStore>(root + QStringLiteral("/importdb"));
        useTrackUiStore(*routes);
    }
    void TearDown() override {
        OverlayTest::TearDown();
        routes.reset();
    }
    std::unique_ptr<FileTrackStore> routes;

    // The window on the demo chart (marker names need its glyphs) and a new
    // route editor.
    RouteCreationController* startEditing(int width = 900, int height = 600) {
        startOnChart(width, height);
        window->trackScreens().startNewRouteEditor();
        runPending();
        return dynamic_cast<RouteCreationController*>(window->trackScreens().routeEditorOverlay());
    }
    QWidget* mapView() const { return window->mapWidget(); }
    void click(int x, int y) { QTest::mouseClick(mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y)); }
    // A press, a move and a release at the end point, as the map widget sees them.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(mapView(), Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(mapView(), &move);
        QTest::mouseRelease(mapView(), Qt::LeftButton, Qt::NoModifier, to);
    }
    QPoint pixelOf(const EditableRoute& route, int i) const {
        const QPointF p = map()->pixelForCoordinate(QNav::Coordinate(route.latitudes()[i], route.longitudes()[i]));
        return p.toPoint();
    }
    static QStringList names(const EditableRoute& route) {
        QStringList out;
        for (int i = 0; i < route.size(); ++i) {
            const PoiSharedPtr poi = route.waypointOfPoint(i);
            out << (poi ? poi->name() : QStringLiteral("-"));
        }
        return out;
    }
    // The texts of the point menu at a widget position, taken instead of run.
    QStringList menuAt(RouteCreationController& editor, QPoint at, bool* handled = nullptr) {
        QStringList texts;
        window->menuRunner = [&texts](QMenu& menu, const QPoint&) {
            for (QAction* a : menu.actions())
                if (!a->isSeparator()) texts << a->text();
        };
        const bool shown = editor.showContextMenu(at);
        if (handled) *handled = shown;
        window->menuRunner = [](QMenu&, const QPoint&) {};
        return texts;
    }
    void triggerMenuEntry(RouteCreationController& editor, QPoint at, const QString& text) {
        window->menuRunner = [text](QMenu& menu, const QPoint&) {
            for (QAction* a : menu.actions())
                if (a->text() == text) a->trigger();
        };
        editor.showContextMenu(at);
        window->menuRunner = [](QMenu&, const QPoint&) {};
    }
};

TEST_F(RouteEditing, ClicksNamePointsInTurnAndDeleteLastFreesTheLastNumber) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(window->trackScreens().isRouteEditingOn());
    EXPECT_EQ(editor->mode(), RouteEditAddPoints);
    const EditableRoute& route = *editor->editedRoute();
    click(200, 200);
    click(300, 250);
    click(400, 200);
    EXPECT_EQ(names(route), (QStringList{"Start", "Marker 1", "Marker 2"}));
    ASSERT_NE(editor->deleteLastButton(), nullptr);
    QTest::mouseClick(editor->deleteLastButton(), Qt::LeftButton);
    EXPECT_EQ(names(route), (QStringList{"Start", "Marker 1"}));
    click(450, 300);
    EXPECT_EQ(names(route), (QStringList{"Start", "Marker 1", "Marker 2"}));

    // The same spot again (well within 1e-5 degrees) adds nothing.
    click(450, 300);
    EXPECT_EQ(route.size(), 3);
    // The mouse button is not looked at: a right click adds a point too.
    QTest::mouseClick(mapView(), Qt::RightButton, Qt::NoModifier, QPoint(500, 350));
    EXPECT_EQ(names(route), (QStringList{"Start", "Marker 1", "Marker 2", "Marker 3"}));
    QTest::mouseClick(editor->deleteLastButton(), Qt::LeftButton);
    // A route the editor made itself keeps leg data.
    EXPECT_EQ(route.edgeDistances().size(), 2u);
    // Each point has its marker.
    ASSERT_NE(editor->drawing()->routePointGroup(), nullptr);
    EXPECT_EQ(editor->drawing()->routePointGroup()->getUserMarkersV().size(), 3u);
}

TEST_F(RouteEditing, AReleaseMoreThanFivePixelsFromItsPressIsLeftToTheMap) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    struct Case {
        int dx, dy;
        bool consumed;
    };
    for (const Case& c : {Case{5, 5, true}, Case{6, 0, false}, Case{0, -6, false}}) {
        const int before = editor->editedRoute()->size();
        const QPointF press(100 + before * 60, 400), release = press + QPointF(c.dx, c.dy);
        QMouseEvent down(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        EXPECT_TRUE(editor->onMouseEvent(MouseEventDelegate::Press, &down)) << "add mode takes every press";
        EXPECT_EQ(editor->onMouseEvent(MouseEventDelegate::Release, &up), c.consumed) << c.dx << "," << c.dy;
        EXPECT_EQ(editor->editedRoute()->size(), before + (c.consumed ? 1 : 0)) << c.dx << "," << c.dy;
    }

    // In pan mode a press on the empty map and its release stay with the map.
    QTest::mouseClick(editor->panButton(), Qt::LeftButton);
    EXPECT_EQ(editor->mode(), RouteEditPan);
    EXPECT_FALSE(editor->deleteLastButton()->isVisible());
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(700, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(700, 100), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(editor->onMouseEvent(MouseEventDelegate::Press, &down));
    EXPECT_FALSE(editor->onMouseEvent(MouseEventDelegate::Release, &up));
}

TEST_F(RouteEditing, ToolColumnAndDeleteLastFollowTheMapSize) {
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{800, 600}, Case{800, 420}}) {
        RouteCreationController* editor = startEditing(c.width, c.height);
        ASSERT_NE(editor, nullptr);
        window->updateGeometry();
        runPending();
        // "Delete Last" goes by a third of the width, whatever the height.
        EXPECT_EQ(editor->deleteLastButton()->geometry(), QRect(QPoint(635, 246), QPoint(754, 285))) << c.height;
        const int top = c.height / 2 - (45 * 5 - 5) / 2;
        const QList<QPushButton*> column = {editor->panButton(), editor->alongRouteButton(),
                                            editor->routePointButton(), editor->saveButton(), editor->exitButton()};
        for (int i = 0; i < column.size(); ++i)
            EXPECT_EQ(column[i]->geometry(), QRect(755, top + 45 * i, 40, 40)) << c.height << " button " << i;
        EXPECT_EQ(editor->panButton()->styleSheet(),
                  QStringLiteral("border:1px solid #000000;border-radius:2px;background-color:#FFFFFF;"));
        EXPECT_EQ(editor->panButton()->iconSize(), QSize(40, 40));
        EXPECT_FALSE(editor->panButton()->icon().isNull());
        window.reset();
    }
}

TEST_F(RouteEditing, PointMenuOffersMidwayInsertionOnlyWhereThereIsANeighbour) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    click(200, 300);
    ASSERT_TRUE(waitUntilDrawn());
    EXPECT_EQ(menuAt(*editor, QPoint(200, 300)), (QStringList{"Rename", "Delete"})) << "a lone point";
    click(400, 300);
    click(600, 300);
    ASSERT_TRUE(waitUntilDrawn());
    struct Case {
        QPoint at;
        QStringList entries;
    };
    for (const Case& c : {Case{{200, 300}, {"Rename", "Delete", "Add Point Midway After"}},
                          Case{{400, 300}, {"Rename", "Delete", "Add Point Midway Prior", "Add Point Midway After"}},
                          Case{{600, 300}, {"Rename", "Delete", "Add Point Midway Prior"}}})
        EXPECT_EQ(menuAt(*editor, c.at), c.entries) << c.at.x();
    bool handled = true;
    EXPECT_TRUE(menuAt(*editor, QPoint(300, 450), &handled).isEmpty());
    EXPECT_FALSE(handled) << "the empty map goes on to the window's menu";

    // Inserting after the first point names the new one after it.
    triggerMenuEntry(*editor, QPoint(200, 300), QStringLiteral("Add Point Midway After"));
    EXPECT_EQ(names(*editor->editedRoute()), (QStringList{"Start", "Start_a", "Marker 1", "Marker 2"}));
    EXPECT_EQ(editor->drawing()->routePointGroup()->getUserMarkersV().size(), 4u);
    // Hit indices come from the drawn frame: let the insertion show first.
    ASSERT_TRUE(waitUntilDrawn());
    triggerMenuEntry(*editor, QPoint(600, 300), QStringLiteral("Delete"));
    EXPECT_EQ(names(*editor->editedRoute()), (QStringList{"Start", "Start_a", "Marker 1"}));
    EXPECT_EQ(editor->drawing()->routePointGroup()->getUserMarkersV().size(), 3u);
}

// A route clicked either side of the 180th meridian: its points are stored
// in [-180, 180), its leg is the short one across the meridian, and a point
// added midway lands halfway between them on the view, not on the far side
// of the world.
TEST_F(RouteEditing, APointAddedMidwayOnALegAcross180LandsBetweenItsEnds) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    map()->setCoordinateZoom(QNav::Coordinate(-17.0, 179.95), 10);
    ASSERT_TRUE(waitUntilDrawn());
    const QPointF meridian = map()->pixelForCoordinateAsGiven(QNav::Coordinate(-17.0, 180.0));
    ASSERT_GT(meridian.x(), 300.0);
    ASSERT_LT(meridian.x(), 700.0);
    click(int(meridian.x()) - 200, 300);
    click(int(meridian.x()) + 200, 300);
    ASSERT_TRUE(waitUntilDrawn());
    const EditableRoute& route = *editor->editedRoute();
    ASSERT_EQ(route.size(), 2);
    EXPECT_GT(route.longitudes()[0], 179.0);
    EXPECT_LT(route.longitudes()[1], -179.0) << "east of 180, stored on its meridian";
    ASSERT_EQ(route.edgeDistances().size(), 1u);
    const double across = route.edgeDistances()[0];
    EXPECT_LT(across, 100000.0) << "the short way, not round the world";

    triggerMenuEntry(*editor, pixelOf(route, 0), QStringLiteral("Add Point Midway After"));
    ASSERT_EQ(route.size(), 3);
    EXPECT_EQ(names(route), (QStringList{"Start", "Start_a", "Marker 1"}));
    const QPoint mid = pixelOf(route, 1);
    EXPECT_NEAR(mid.x(), meridian.x(), 2.0);
    EXPECT_NEAR(mid.y(), 300, 2.0);
    EXPECT_GE(route.longitudes()[1], -180.0);
    EXPECT_LT(route.longitudes()[1], 180.0);
    ASSERT_EQ(route.edgeDistances().size(), 2u);
    EXPECT_NEAR(route.edgeDistances()[0] + route.edgeDistances()[1], across, 1.0);
    ASSERT_TRUE(waitUntilDrawn());
    savePng(grab(), "route_midway_across_180.png");
}

TEST_F(RouteEditing, DraggingAPointMovesItAndItsLegsWithoutAddingOne) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    click(200, 300);
    click(400, 300);
    ASSERT_TRUE(waitUntilDrawn());
    const EditableRoute& route = *editor->editedRoute();
    const float legBefore = route.edgeDistances()[0];
    // A click on a point in add mode holds it and adds nothing.
    click(400, 300);
    EXPECT_EQ(route.size(), 2);
    EXPECT_EQ(pixelOf(route, 1), QPoint(400, 300));
    drag(QPoint(400, 300), QPoint(500, 200));
    EXPECT_EQ(route.size(), 2);
    EXPECT_EQ(pixelOf(route, 1), QPoint(500, 200));
    EXPECT_GT(route.edgeDistances()[0], legBefore);
    EXPECT_EQ(editor->heldPoint(), std::make_pair(-1, -1));

    // Along-route waypoints: named from 0, dragged in pan mode too.
    QTest::mouseClick(editor->alongRouteButton(), Qt::LeftButton);
    click(300, 450);
    ASSERT_EQ(route.alongRouteCount(), 1);
    EXPECT_EQ(route.alongRouteWaypoint(0)->name(), QStringLiteral("A-0"));
    ASSERT_TRUE(waitUntilDrawn());
    QTest::mouseClick(editor->panButton(), Qt::LeftButton);
    drag(QPoint(300, 450), QPoint(320, 470));
    const QPointF moved = map()->pixelForCoordinate(
        QNav::Coordinate(route.alongRouteWaypoint(0)->latitude(), route.alongRouteWaypoint(0)->longitude()));
    EXPECT_EQ(moved.toPoint(), QPoint(320, 470));
    EXPECT_EQ(route.size(), 2);
}

// While the button is held the dragged leg is in the very next frame,
// drawn straight into it; the route line's source keeps the old leg until
// the release hands it the new one.
TEST_F(RouteEditing, TheFrameAfterADragStepShowsTheMovedLeg) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    click(200, 300);
    click(400, 300);
    ASSERT_TRUE(waitUntilDrawn());
    const EditableRoute& route = *editor->editedRoute();
    AddEditableRouteToMap& drawing = *editor->drawing();
    const std::vector<std::string> labelsBefore = drawing.routeLine()->getLabels();
    const QImage before = grab();
    ASSERT_FALSE(near(before, QPoint(350, 250), dark)) << "nothing on the new leg's way yet";

    QTest::mousePress(mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    ASSERT_TRUE(drawing.isDragging());
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 200), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(mapView(), &move);
    const navglh::DirectLineLayer* legs = drawing.dragLayer();
    ASSERT_NE(legs, nullptr);
    // The one frame after the move, taken without waiting for any tile.
    const QImage next = navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGBA8888);
    savePng(next, "route_drag_next_frame.png");
    EXPECT_EQ(legs->drawnGeneration(), legs->generation()) << "that frame drew the latest move";
    EXPECT_TRUE(near(next, QPoint(350, 250), dark)) << "the moved leg half-way";
    EXPECT_TRUE(near(next, QPoint(440, 220), dark)) << "the moved leg near its end";
    EXPECT_TRUE(near(next, QPoint(500, 200), violet)) << "the dragged point";
    EXPECT_EQ(drawing.routeLine()->getLabels(), labelsBefore) << "the source waits for the release";

    QTest::mouseRelease(mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 200));
    EXPECT_FALSE(drawing.isDragging());
    EXPECT_FALSE(legs->empty()) << "drawn on until the sources' tiles are in";
    EXPECT_EQ(drawing.routeLine()->getLabels(), editableRouteLegLabels(route));
    const QImage after = grab();
    savePng(after, "route_drag_released.png");
    EXPECT_TRUE(legs->empty());
    EXPECT_TRUE(near(after, QPoint(350, 250), dark)) << "the route line's own leg";
    EXPECT_FALSE(near(after, QPoint(300, 300), dark)) << "the old leg is gone";
    EXPECT_EQ(pixelOf(route, 1), QPoint(500, 200));
}

// A route across the 180th meridian on the whole world, centred on
// Greenwich: the meridian is at both edges of the window, the route's first
// point at the right edge and the next two at the left. While the second
// point is dragged its legs are drawn the short way from it, to the first
// point's copy west of the left edge, never the long way over the whole map
// to the first point itself.
TEST_F(RouteEditing, TheLegsOfAPointDraggedAcrossTheMeridianGoTheShortWay) {
    start(900, 600);
    ASSERT_TRUE(plainBackground());
    // The smallest zoom: the world as wide as the window.
    map()->setCoordinateZoom(QNav::Coordinate(0.0, 0.0), 0);
    ASSERT_TRUE(waitUntilDrawn());
    window->trackScreens().startNewRouteEditor();
    runPending();
    auto* editor = dynamic_cast<RouteCreationController*>(window->trackScreens().routeEditorOverlay());
    ASSERT_NE(editor, nullptr);
    click(875, 300);
    click(10, 330);
    click(60, 280);
    ASSERT_TRUE(waitUntilDrawn());
    const EditableRoute& route = *editor->editedRoute();
    ASSERT_EQ(route.size(), 3);
    EXPECT_GT(route.longitudes()[0], 160.0);
    EXPECT_LT(route.longitudes()[1], -170.0) << "across the meridian";
    EXPECT_LT(route.longitudes()[2], -150.0);
    const QImage before = grab();
    savePng(before, "route_across_180_whole_world.png");

    AddEditableRouteToMap& drawing = *editor->drawing();
    const QPoint second = pixelOf(route, 1);
    QTest::mousePress(mapView(), Qt::LeftButton, Qt::NoModifier, second);
    ASSERT_TRUE(drawing.isDragging());
    const QPoint to(20, 270);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(mapView(), &move);
    const QImage next = navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGBA8888);
    savePng(next, "route_drag_across_180_whole_world.png");
    ASSERT_EQ(drawing.dragLayer()->drawnGeneration(), drawing.dragLayer()->generation());
    EXPECT_EQ(pixelOf(route, 1), to);
    EXPECT_TRUE(near(next, to, violet)) << "the dragged point at the pointer";
    // The first point's copy west of the meridian, left of the window.
    const QPointF firstWest = map()->pixelForCoordinateAsGiven(
        QNav::Coordinate(route.latitudes()[0], route.longitudes()[0] - 360.0));
    ASSERT_LT(firstWest.x(), 0.0);
    const QPointF onFirstLeg = firstWest + (QPointF(to) - firstWest) * 0.75;
    EXPECT_TRUE(near(next, onFirstLeg.toPoint(), dark)) << "the leg from the first point, across the meridian";
    EXPECT_TRUE(near(next, (to + pixelOf(route, 2)) / 2, dark)) << "the leg to the third point";
    // The long way round would cross the map's middle.
    const int y = (pixelOf(route, 0).y() + to.y()) / 2;
    int longWay = 0;
    for (int x = 200; x <= 700; x += 10)
        if (near(next, QPoint(x, y), dark)) ++longWay;
    EXPECT_EQ(longWay, 0) << "dark pixels on the way round the world";
    QTest::mouseRelease(mapView(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_FALSE(drawing.isDragging());
}

// While a point is dragged the rest of the map is drawn once into a kept
// picture: the frames of the moves after it draw the picture and the moved
// legs alone, and look as a frame drawn whole does. A camera move drops the
// picture (that frame is drawn whole, the chart and legs where the new
// camera puts them) and the next move's frame keeps a new one.
TEST_F(RouteEditing, DragFramesDrawTheKeptPictureOfTheMapAndTheMovedLegs) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    click(200, 300);
    click(400, 300);
    ASSERT_TRUE(waitUntilDrawn());
    const EditableRoute& route = *editor->editedRoute();
    AddEditableRouteToMap& drawing = *editor->drawing();
    // The share of pixels that differ by more than a few levels in a channel.
    auto differingShare = [](const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return 1.0;
        long differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > 3 || std::abs(qGreen(p) - qGreen(q)) > 3 ||
                    std::abs(qBlue(p) - qBlue(q)) > 3)
                    ++differing;
            }
        return double(differing) / double(a.width() * a.height());
    };
    auto frame = [&] { return navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGBA8888); };
    auto moveTo = [&](QPoint to) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(mapView(), &move);
    };
    const QImage whole = grab();

    // Whether each frame finished was composed from the kept picture.
    std::vector<bool> fromPicture;
    const auto connection = QObject::connect(map(), &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeDidFinishRenderingFrame ||
            change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered)
            fromPicture.push_back(map()->lastFrameFromKeptPicture());
    });

    QTest::mousePress(mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    ASSERT_TRUE(drawing.isDragging());
    const navglh::DirectLineLayer* legs = drawing.dragLayer();
    ASSERT_NE(legs, nullptr);
    EXPECT_TRUE(legs->isOverKeptPicture());
    // The press's frames draw the map whole and keep it.
    const QImage pressed = grab();
    EXPECT_LT(differingShare(pressed, whole), 0.001) << "the picture is the map as it was";

    moveTo(QPoint(500, 200));
    const QImage first = frame();
    EXPECT_TRUE(map()->lastFrameFromKeptPicture());
    moveTo(QPoint(520, 180));
    const QImage second = frame();
    savePng(second, "route_drag_over_kept_picture.png");
    EXPECT_TRUE(map()->lastFrameFromKeptPicture());
    EXPECT_EQ(legs->drawnGeneration(), legs->generation()) << "that frame drew the latest move";
    EXPECT_TRUE(near(second, QPoint(360, 240), dark)) << "the moved leg half-way";
    EXPECT_TRUE(near(second, QPoint(520, 180), violet)) << "the dragged point";
    EXPECT_FALSE(near(second, QPoint(470, 210), dark)) << "the previous move's leg is not in the picture";
    EXPECT_TRUE(near(first, QPoint(470, 210), dark)) << "the previous move's own frame had it";
    // Away from the legs the frame is the whole map's.
    EXPECT_LT(differingShare(second.copy(0, 320, 900, 280), whole.copy(0, 320, 900, 280)), 0.001);

    // The same frame drawn whole: the same pixels but where the legs cross
    // the old leg's marker, which a whole frame draws over them.
    map()->setLayersOverKeptPicture({});
    const QImage drawnWhole = frame();
    savePng(drawnWhole, "route_drag_drawn_whole.png");
    EXPECT_FALSE(map()->lastFrameFromKeptPicture());
    EXPECT_LT(differingShare(second, drawnWhole), 0.002);

    // Back over a kept picture, then the camera moves during the drag.
    QTest::mouseRelease(mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(520, 180));
    ASSERT_TRUE(waitUntilDrawn());
    const QPoint point = pixelOf(route, 1);
    QTest::mousePress(mapView(), Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_TRUE(drawing.isDragging());
    grab();
    moveTo(point + QPoint(-20, 20));
    const QImage beforeCamera = frame();
    ASSERT_TRUE(map()->lastFrameFromKeptPicture());
    fromPicture.clear();
    window->mapWidget()->moveBy(QPointF(60, 0), false);
    waitFor([&] { return std::find(fromPicture.begin(), fromPicture.end(), false) != fromPicture.end(); }, 5000);
    EXPECT_NE(std::find(fromPicture.begin(), fromPicture.end(), false), fromPicture.end())
        << "a camera move drops the picture: its frame is drawn whole";
    const QPoint dragged = pixelOf(route, 1);
    EXPECT_NE(dragged, point + QPoint(-20, 20)) << "the camera moved";
    moveTo(dragged + QPoint(-10, 10));
    const QImage moved = frame();
    savePng(moved, "route_drag_camera_moved.png");
    EXPECT_TRUE(map()->lastFrameFromKeptPicture()) << "kept anew";
    EXPECT_TRUE(near(moved, pixelOf(route, 1), violet)) << "the dragged point where the new camera puts it";
    EXPECT_GT(differingShare(moved, beforeCamera), 0.05) << "the chart moved with the camera";
    map()->setLayersOverKeptPicture({});
    const QImage movedWhole = frame();
    EXPECT_FALSE(map()->lastFrameFromKeptPicture());
    EXPECT_LT(differingShare(moved, movedWhole), 0.002) << "the new picture is the moved chart";
    QTest::mouseRelease(mapView(), Qt::LeftButton, Qt::NoModifier, dragged + QPoint(-10, 10));
    EXPECT_FALSE(legs->isOverKeptPicture()) << "the release draws whole frames again";
    QObject::disconnect(connection);
}

// New data on the map during a drag draws the picture anew: a point put
// into a GeoJSON source while the button is held shows in the frames of the
// moves after it.
TEST_F(RouteEditing, NewDataDuringADragIsInTheKeptPicture) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    click(200, 300);
    click(400, 300);
    const QByteArray empty(R"({"type": "FeatureCollection", "features": []})");
    map()->addSource(QStringLiteral("probe"), {{"type", "geojson"}, {"data", empty}});
    map()->addLayer({{"id", "probe-dots"}, {"type", "circle"}, {"source", "probe"},
                     {"paint", QVariantMap{{"circle-color", "#ff0000"}, {"circle-radius", 10}}}});
    ASSERT_TRUE(waitUntilDrawn());
    auto red = [](QRgb p) { return qRed(p) > 220 && qGreen(p) < 40 && qBlue(p) < 40; };
    const QPoint at(700, 450);
    EXPECT_FALSE(red(grab().pixel(at)));

    AddEditableRouteToMap& drawing = *editor->drawing();
    QTest::mousePress(mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    ASSERT_TRUE(drawing.isDragging());
    grab();
    auto moveTo = [&](QPoint to) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(mapView(), &move);
    };
    moveTo(QPoint(450, 250));
    window->grabScreenshot();
    ASSERT_TRUE(map()->lastFrameFromKeptPicture());

    const QNav::Coordinate c = map()->coordinateForPixel(QPointF(at));
    const QByteArray point = QStringLiteral(R"({"type": "FeatureCollection", "features": [{"type": "Feature",
        "properties": {}, "geometry": {"type": "Point", "coordinates": [%1, %2]}}]})")
                                 .arg(c.second, 0, 'f', 8)
                                 .arg(c.first, 0, 'f', 8)
                                 .toUtf8();
    map()->updateSource(QStringLiteral("probe"), {{"type", "geojson"}, {"data", point}});
    ASSERT_TRUE(waitUntilDrawn());
    moveTo(QPoint(460, 240));
    const QImage next = navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGBA8888);
    savePng(next, "route_drag_new_data.png");
    EXPECT_TRUE(map()->lastFrameFromKeptPicture());
    EXPECT_TRUE(red(next.pixel(at))) << "the new point is in the new picture";
    QTest::mouseRelease(mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(460, 240));
}

TEST_F(RouteEditing, StaleIndicesFromAnEarlierFrameTouchNothingAndTheSavedRouteReadsBackWhole) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    trackui::ModalAnswerer answers;
    click(200, 300);
    click(400, 300);
    click(600, 300);
    ASSERT_TRUE(waitUntilDrawn());
    EditableRoute& route = *editor->editedRoute();

    // A press picks point 2; the point goes before the move arrives.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(600, 300), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(editor->onMouseEvent(MouseEventDelegate::Press, &down));
    ASSERT_EQ(editor->heldPoint(), std::make_pair(0, 2));
    editor->deleteRoutePoint(1);
    QMouseEvent drag(QEvent::MouseMove, QPointF(650, 350), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(editor->onMouseEvent(MouseEventDelegate::Move, &drag));
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(650, 350), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(editor->onMouseEvent(MouseEventDelegate::Release, &up));
    ASSERT_EQ(route.size(), 2);
    EXPECT_EQ(pixelOf(route, 1), QPoint(600, 300)) << "the former point 2 stays where it was";

    // The menu of the old last point, opened from the frame still shown
    // (no frame was drawn since the deletion): it names index 2.
    answers.textAnswers.push_back({true, QStringLiteral("Past the end")});
    bool shown = false;
    EXPECT_TRUE(menuAt(*editor, QPoint(600, 300), &shown).contains(QStringLiteral("Rename")));
    EXPECT_TRUE(shown);
    triggerMenuEntry(*editor, QPoint(600, 300), QStringLiteral("Rename"));
    triggerMenuEntry(*editor, QPoint(600, 300), QStringLiteral("Delete"));
    editor->renameRoutePoint(2);
    editor->deleteRoutePoint(2);
    editor->insertMidwayAfter(2);
    editor->renameAlongRouteWayPoint(0);
    editor->deleteAlongRouteWayPoint(0);
    EXPECT_TRUE(answers.boxes.empty()) << "no name is asked for a point that is gone";
    EXPECT_EQ(names(route), (QStringList{"Start", "Marker 2"}));
    answers.textAnswers.clear();

    answers.textAnswers.push_back({true, QStringLiteral("Stale run")});
    editor->saveRoute();
    ASSERT_TRUE(waitFor([&] { return editor->editedEntry() != nullptr; }, 20000));
    const TrackEntrySharedPtr entry = editor->editedEntry();
    EXPECT_EQ(entry->name(), QStringLiteral("Stale run"));
    const EditableRouteSharedPtr back = FileTrackEntry(entry->path(), entry->name(), entry->type()).loadRoute();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->size(), 2);
    EXPECT_EQ(names(*back), (QStringList{"Start", "Marker 2"}));
    EXPECT_NEAR(back->longitudes()[1], route.longitudes()[1], 1e-9);
    IntVector indexes;
    readRoutePointIndexFile(indexes, entry->path());
    for (int32_t index : indexes.values) EXPECT_LT(index, 2) << "a waypoint index past the route";
}

TEST_F(RouteEditing, EveryLegKeepsItsLabelWhileEditingAndAfterSave) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    trackui::ModalAnswerer answers;
    const QImage before = grab();
    for (QPoint p : {QPoint(150, 150), QPoint(450, 150), QPoint(450, 450), QPoint(750, 450)}) click(p.x(), p.y());
    ASSERT_TRUE(waitUntilDrawn());
    const QImage editing = grab();
    savePng(editing, "route_editing_leg_labels.png");
    answers.textAnswers.push_back({true, QStringLiteral("Labelled run")});
    editor->saveRoute();
    ASSERT_TRUE(waitFor([&] { return editor->editedEntry() != nullptr; }, 20000));
    runPending();
    ASSERT_TRUE(waitUntilDrawn());
    const QImage saved = grab();
    savePng(saved, "route_saved_leg_labels.png");
    EXPECT_EQ(editor->drawing()->routeLine()->getLabels().size(), 3u);
    // Each leg's distance and bearing is written in white along it (the
    // boxes leave out the points and their names).
    auto whiteIn = [](const QImage& image, QRect box) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230) ++n;
            }
        return n;
    };
    const QRect legs[] = {QRect(170, 140, 240, 14), QRect(440, 175, 20, 250), QRect(470, 441, 250, 12)};
    for (const QRect& leg : legs) {
        const std::string where = std::to_string(leg.x()) + "," + std::to_string(leg.y());
        EXPECT_LT(whiteIn(before, leg), 5) << where;
        EXPECT_GT(whiteIn(editing, leg), 40) << "while editing, leg at " << where;
        EXPECT_GT(whiteIn(saved, leg), 40) << "after saving, leg at " << where;
    }
}

// A distance unit chosen in Settings while a route is drawn reaches the
// editor's leg labels at once, not at the next edit.
TEST_F(RouteEditing, TheLegLabelsFollowADistanceUnitChosenInSettings) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    for (QPoint p : {QPoint(150, 150), QPoint(450, 150), QPoint(450, 450)}) click(p.x(), p.y());
    ASSERT_TRUE(waitUntilDrawn());
    const QImage inKilometres = grab();
    auto labels = [&] { return editor->drawing()->routeLine()->getLabels(); };
    ASSERT_EQ(labels().size(), 2u);
    for (const std::string& label : labels()) EXPECT_NE(label.find(" km"), std::string::npos) << label;

    OptionsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    dialog->metricCombo()->setCurrentIndex(2);
    ASSERT_TRUE(dialog->applyAndClose());
    runPending();
    ASSERT_TRUE(waitUntilDrawn());
    const QImage inNauticalMiles = grab();
    savePng(inKilometres, "route_editing_leg_labels_km.png");
    savePng(inNauticalMiles, "route_editing_leg_labels_nmi_after_settings.png");
    ASSERT_EQ(labels().size(), 2u);
    for (const std::string& label : labels()) EXPECT_NE(label.find(" nmi"), std::string::npos) << label;
    // The first leg's label, written along it from its middle, is drawn anew.
    EXPECT_GT(qovtest::changedPixels(inKilometres, inNauticalMiles, QPoint(215, 149), 12), 20);
}

TEST_F(RouteEditing, TheFirstSaveAsksForANameAndLaterSavesGoIntoTheSameEntry) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    trackui::ModalAnswerer answers;
    click(200, 300);
    click(400, 300);

    // Cancelled, then empty: nothing saved.
    answers.textAnswers.push_back({false, QString()});
    editor->saveRoute();
    answers.textAnswers.push_back({true, QString()});
    editor->saveRoute();
    waitFor([&] { return answers.boxes.size() >= 3; }, 5000);
    runFor(200); // and nothing is saved
    EXPECT_EQ(answers.titles(), (QStringList{"Enter name", "Enter name", "Empty name."}));
    EXPECT_EQ(answers.boxes[2].text, QStringLiteral("Please enter a valid route name."));
    EXPECT_TRUE(routes->routes().empty());
    EXPECT_EQ(editor->storeRunner(), nullptr);

    answers.boxes.clear();
    answers.textAnswers.push_back({true, QStringLiteral("Harbour run")});
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return editor->editedEntry() != nullptr; }, 20000));
    ASSERT_EQ(routes->routes().size(), 1u);
    EXPECT_EQ(answers.titles().count(QStringLiteral("Enter name")), 1);

    click(600, 300);
    ASSERT_EQ(editor->editedRoute()->size(), 3);
    answers.boxes.clear();
    const TrackEntrySharedPtr first = editor->editedEntry();
    int finished = 0;
    QObject::connect(editor->storeRunner(), &TrackStoreOperationUtil::onOperationFinish,
                     [&finished](int oper, bool succ) { finished += oper == 4 && succ; });
    editor->saveRoute();
    ASSERT_TRUE(trackui::waitUntil([&] { return finished == 1; })) << answers.titles().join(",").toStdString();
    const EditableRouteSharedPtr back = FileTrackEntry(first->path(), first->name(), first->type()).loadRoute();
    EXPECT_EQ(back->size(), 3);
    EXPECT_EQ(editor->editedEntry()->path(), first->path());
    EXPECT_EQ(answers.titles().count(QStringLiteral("Enter name")), 0);
    EXPECT_EQ(routes->routes().size(), 1u);
    EXPECT_EQ(routes->routes().front()->name(), QStringLiteral("Harbour run"));
}

TEST_F(RouteEditing, RenamingAsksWithThePointsNameAndRefusesAnEmptyOne) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    trackui::ModalAnswerer answers;
    click(200, 300);
    click(400, 300);
    answers.textAnswers.push_back({true, QString()});
    editor->renameRoutePoint(1);
    answers.textAnswers.push_back({true, QStringLiteral("Buoy")});
    editor->renameRoutePoint(1);
    waitFor([&] { return answers.boxes.size() >= 3; }, 5000);
    runPending();
    ASSERT_EQ(answers.boxes.size(), 3u);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Route point name/desc"));
    EXPECT_EQ(answers.boxes[0].text, QStringLiteral("Please enter route point name/description."));
    EXPECT_EQ(answers.boxes[1].title, QStringLiteral("Empty name."));
    EXPECT_EQ(answers.boxes[1].text, QStringLiteral("Please enter a valid point name/description."));
    EXPECT_EQ(names(*editor->editedRoute()), (QStringList{"Start", "Buoy"}));
    const auto* marker =
        static_cast<navglh::UserMarker*>(editor->drawing()->routePointGroup()->getUserMarkersV()[1].get());
    EXPECT_EQ(marker->text, "Buoy");
}

TEST_F(RouteEditing, CollectionModeHasNoRoutePointToolsAndAddsNumberedWaypoints) {
    startOnChart();
    EditableRouteSharedPtr route = makeEditableRoute(false);
    route->addAlongRouteWaypoint(-2.0, 46.0, QStringLiteral("Loaded"));
    const TrackEntrySharedPtr entry = routes->createWayPointCollectionEntry(QStringLiteral("Spots"));
    window->trackScreens().startRouteEditing(entry, route, true);
    auto* editor = dynamic_cast<RouteCreationController*>(window->trackScreens().routeEditorOverlay());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mode(), RouteEditAddAlongRoute);
    EXPECT_EQ(editor->routePointButton(), nullptr);
    EXPECT_EQ(editor->deleteLastButton(), nullptr);
    window->updateGeometry();
    runPending();
    EXPECT_EQ(editor->panButton()->geometry().top(), 300 - (45 * 4 - 5) / 2);
    click(300, 300);
    ASSERT_EQ(route->alongRouteCount(), 2);
    EXPECT_EQ(route->alongRouteWaypoint(1)->name(), QStringLiteral("A-1"));
    EXPECT_EQ(route->size(), 0);

    // A stored collection is saved under its own name, without a question.
    trackui::ModalAnswerer answers;
    editor->saveRoute();
    ASSERT_NE(editor->storeRunner(), nullptr);
    int finished = 0;
    QObject::connect(editor->storeRunner(), &TrackStoreOperationUtil::onOperationFinish,
                     [&finished](int oper, bool succ) { finished += oper == 4 && succ; });
    ASSERT_TRUE(trackui::waitUntil([&] { return finished == 1; })) << answers.titles().join(",").toStdString();
    const PoiCollectionSharedPtr saved = FileTrackEntry(entry->path(), entry->name(), entry->type()).loadAlongRoute();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->size(), 2);
    EXPECT_EQ(answers.titles().count(QStringLiteral("Enter name")), 0);
}

TEST_F(RouteEditing, ExitAsksFirstAndASecondNewRouteIsRefused) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    window->trackScreens().startNewRouteEditor();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].title, QStringLiteral("Route Editing on."));
    EXPECT_EQ(window->trackScreens().routeEditorOverlay(), editor);

    trackui::ModalAnswerer answers;
    answers.questionAnswers = {false, true};
    QTest::mouseClick(editor->exitButton(), Qt::LeftButton);
    EXPECT_TRUE(window->trackScreens().isRouteEditingOn());
    QPointer<QPushButton> exitButton = editor->exitButton();
    QTest::mouseClick(editor->exitButton(), Qt::LeftButton);
    EXPECT_EQ(answers.titles(), (QStringList{"Exit Route Editing?", "Exit Route Editing?"}));
    EXPECT_FALSE(window->trackScreens().isRouteEditingOn());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(exitButton.isNull()) << "the editor takes its buttons with it";
    for (OverlayViewController* overlay : window->mapWidget()->overlayViewControllers())
        EXPECT_EQ(dynamic_cast<RouteCreationController*>(overlay), nullptr);
}

// Each kind of edit counts as unsaved until a save of it succeeds; a save
// that fails (no name) keeps it unsaved.
TEST_F(RouteEditing, EveryEditIsUnsavedUntilASaveOfItSucceeds) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->hasUnsavedChanges()) << "a new, empty route";
    trackui::ModalAnswerer answers;
    click(200, 300);
    click(400, 300);
    click(600, 300);
    EXPECT_TRUE(editor->hasUnsavedChanges());
    answers.textAnswers.push_back({true, QString()});
    editor->saveRoute();
    runFor(100);
    EXPECT_TRUE(editor->hasUnsavedChanges()) << "refused for an empty name";
    answers.textAnswers.push_back({true, QStringLiteral("Counted run")});
    editor->saveRoute();
    ASSERT_TRUE(waitFor([&] { return !editor->hasUnsavedChanges(); }, 20000));
    ASSERT_NE(editor->editedEntry(), nullptr);

    const EditableRoute& route = *editor->editedRoute();
    int finished = 0;
    QObject::connect(editor->storeRunner(), &TrackStoreOperationUtil::onOperationFinish,
                     [&finished](int oper, bool succ) { finished += oper == 4 && succ; });
    struct Edit {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Edit> edits = {
        {"a point added", [&] { click(500, 400); }},
        {"the last deleted", [&] { QTest::mouseClick(editor->deleteLastButton(), Qt::LeftButton); }},
        {"a point dragged",
         [&] {
             // The hit test finds the markers the map has placed.
             EXPECT_TRUE(waitUntilDrawn());
             drag(pixelOf(route, 1), pixelOf(route, 1) + QPoint(0, 60));
         }},
        {"a point deleted", [&] { editor->deleteRoutePoint(1); }},
        {"a point inserted", [&] { editor->insertMidwayAfter(0); }},
        {"a point renamed",
         [&] {
             answers.textAnswers.push_back({true, QStringLiteral("Pier")});
             editor->renameRoutePoint(0);
         }},
        {"an along-route waypoint added", [&] { editor->addAlongRouteWayPointAt(300, 450); }},
        {"an along-route waypoint deleted", [&] { editor->deleteAlongRouteWayPoint(0); }},
    };
    for (const Edit& e : edits) {
        const int before = route.size();
        e.apply();
        EXPECT_TRUE(editor->hasUnsavedChanges()) << e.name << " (points " << before << " -> " << route.size() << ")";
        const int saves = finished;
        editor->saveRoute();
        ASSERT_TRUE(trackui::waitUntil([&] { return finished == saves + 1; })) << e.name;
        EXPECT_FALSE(editor->hasUnsavedChanges()) << e.name;
    }
    // A rename cancelled changes nothing.
    answers.textAnswers.push_back({false, QString()});
    editor->renameRoutePoint(0);
    EXPECT_FALSE(editor->hasUnsavedChanges());
}

// Closing the window while the route being edited has unsaved changes asks
// first; No keeps the window and the route, Yes closes it. With nothing
// unsaved it closes without a question.
TEST_F(RouteEditing, ClosingTheWindowWithAnUnsavedRouteAsksFirst) {
    RouteCreationController* editor = startEditing();
    ASSERT_NE(editor, nullptr);
    click(200, 300);
    click(400, 300);
    const QPointer<RouteCreationController> running(editor);

    answer = [](const QString&) { return false; };
    EXPECT_FALSE(window->close());
    EXPECT_EQ(questions, (QStringList{"Route Not Saved"}));
    EXPECT_TRUE(questionTexts.back().contains(QStringLiteral("not saved"))) << questionTexts.back().toStdString();
    EXPECT_TRUE(window->isVisible());
    ASSERT_FALSE(running.isNull());
    EXPECT_EQ(window->trackScreens().routeEditorOverlay(), editor);
    EXPECT_EQ(editor->editedRoute()->size(), 2);
    click(600, 300);
    EXPECT_EQ(editor->editedRoute()->size(), 3) << "editing goes on";
    ASSERT_TRUE(waitUntilDrawn());
    const QImage kept = grab();
    savePng(kept, "close_refused_route_kept");
    // The route is still drawn, its last leg included.
    EXPECT_TRUE(near(kept, QPoint(300, 300), dark));
    EXPECT_TRUE(near(kept, QPoint(500, 300), dark));

    trackui::ModalAnswerer answers;
    answers.textAnswers.push_back({true, QStringLiteral("Closing run")});
    editor->saveRoute();
    ASSERT_TRUE(waitFor([&] { return !editor->hasUnsavedChanges(); }, 20000));
    questions.clear();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(questions.isEmpty()) << questions.join(",").toStdString();
    EXPECT_FALSE(window->isVisible());

    window->show();
    click(600, 400);
    // A logout or termination signal closes without a question, which would
    // hold the end of the session until someone answered it.
    ASSERT_TRUE(editor->hasUnsavedChanges());
    window->closeWithoutAsking();
    EXPECT_TRUE(questions.isEmpty()) << questions.join(",").toStdString();
    EXPECT_FALSE(window->isVisible());

    window->show();
    answer = [](const QString&) { return true; };
    EXPECT_TRUE(window->close());
    EXPECT_EQ(questions, (QStringList{"Route Not Saved"}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(RouteEditing, TheWindowCanGoFirstWithAnEditorRunningOrRetired) {
    struct Case {
        const char* name;
        bool retire;
    };
    for (const Case& c : {Case{"running", false}, Case{"retired", true}}) {
        RouteCreationController* editor = startEditing();
        ASSERT_NE(editor, nullptr) << c.name;
        click(200, 300);
        trackui::ModalAnswerer answers;
        answers.textAnswers.push_back({true, QStringLiteral("Going")});
        qovtest::WorkerWatch<TrackStoreOperation> saves;
        editor->saveRoute();
        ASSERT_NE(editor->storeRunner(), nullptr);
        if (c.retire) window->trackScreens().toggleRouteEditing();
        QPointer<QPushButton> button = editor->saveButton();
        QPointer<TrackStoreOperationUtil> runner = editor->storeRunner();
        window.reset();
        EXPECT_TRUE(button.isNull()) << c.name;
        EXPECT_TRUE(runner.isNull()) << c.name;
        // The save runs on in its worker, which outlives the window: it ends
        // before the store goes.
        EXPECT_TRUE(saves.waitUntilAllDestroyed());
        runPending(2000, qovtest::Deletes::Flush);
    }
}

TEST_F(RouteEditing, MenusOfferNewRouteAndTheThreeNewWayPointWays) {
    start();
    QStringList top, sub;
    window->menuRunner = [&](QMenu& menu, const QPoint&) {
        for (QAction* a : menu.actions()) {
            if (a->isSeparator()) continue;
            top << a->text();
            if (a->menu() && a->text() == QStringLiteral("New WayPoint"))
                for (QAction* s : a->menu()->actions())
                    if (!s->isSeparator()) sub << s->text();
        }
    };
    window->menus().showContextMenu(QPoint(100, 100));
    EXPECT_TRUE(top.contains(QStringLiteral("New WayPoint")));
    EXPECT_EQ(sub, (QStringList{"Under Pointer", "Enter Lat Lon Manually", "Current Location via GPS"}));
    top.clear();
    sub.clear();
    window->menus().moreButtonAction();
    EXPECT_TRUE(top.contains(QStringLiteral("New Route")));
    EXPECT_EQ(sub.size(), 3);

    window->menuRunner = [](QMenu& menu, const QPoint&) {
        for (QAction* a : menu.actions())
            if (a->text() == QStringLiteral("New Route")) a->trigger();
    };
    window->menus().moreButtonAction();
    EXPECT_TRUE(window->trackScreens().isRouteEditingOn());
}

// ----- Waypoint creation from the window

class WayPointCreation : public RouteEditing {
protected:
    void TearDown() override {
        AppOptions::instance().setGpsConnection(-1, QString(), 0);
        RouteEditing::TearDown();
    }
    DefaultWayPointCreater* creator() const {
        return qobject_cast<DefaultWayPointCreater*>(window->trackScreens().wayPointCreatorObject());
    }
    std::vector<PoiEntryPrefilled*> nameDialogs() const {
        std::vector<PoiEntryPrefilled*> out;
        for (PoiEntryPrefilled* d : window->findChildren<PoiEntryPrefilled*>())
            if (d->isVisible()) out.push_back(d);
        return out;
    }
    static QStringList values(const PoiEntryPrefilled& dialog) {
        QStringList out;
        for (QLabel* l : dialog.valueLabels()) out << l->text();
        return out;
    }
    // A GPS connection on a free local UDP port that never answers.
    void silentGps() {
        const int port = qovtest::freeLoopbackUdpPort();
        ASSERT_NE(port, 0);
        AppOptions::instance().setGpsConnection(2, QString(), port);
    }
};

TEST_F(WayPointCreation, UnderThePointerAsksForANameAndStoresTheWaypointThere) {
    startOnChart();
    trackui::ModalAnswerer answers;
    window->trackScreens().createWayPointAt(QPoint(0, 599));
    ASSERT_NE(creator(), nullptr);
    EXPECT_EQ(creator()->mode(), WayPointUnderPointer);
    std::vector<PoiEntryPrefilled*> dialogs = nameDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const QNav::Coordinate corner = map()->coordinateForPixel(QPointF(0, 599));
    EXPECT_EQ(values(*dialogs[0]), (QStringList{AppOptions::instance().formatLatitude(corner.first),
                                                AppOptions::instance().formatLongitude(corner.second)}))
        << "no altitude row";
    dialogs[0]->nameEdit()->setText(QStringLiteral("Corner"));
    dialogs[0]->save();
    ASSERT_TRUE(trackui::waitUntil([&] {
        const TrackEntrySharedPtr collection = routes->defaultWayPointCollection();
        const PoiCollectionSharedPtr pois =
            collection ? FileTrackEntry(collection->path(), collection->name(), collection->type()).loadAlongRoute()
                       : nullptr;
        return pois && pois->size() == 1 && pois->at(0)->name() == QStringLiteral("Corner") &&
               std::fabs(pois->at(0)->latitude() - corner.first) < 1e-9 && std::isnan(pois->at(0)->altitude());
    }));
    EXPECT_EQ(window->findChildren<DefaultWayPointCreater*>().size(), 1u) << "one creator for the window";
}

// The map's world repeats east of the 180th meridian: a waypoint placed
// under the pointer east of it, on the next copy of the world as the view
// draws it, is shown, stored and shared to disk on its meridian in
// [-180, 180) (about 179.8 W), drawn where it was placed, and the GPX the
// export writes passes the schema.
TEST_F(WayPointCreation, PlacedOnTheWorldCopyEastOf180ItIsStoredAndExportedInRange) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    startOnChart();
    trackui::ModalAnswerer answers;
    map()->setCoordinateZoom(QNav::Coordinate(-17.0, 179.95), 10);
    const QPoint east(880, 300);
    ASSERT_LT(map()->pixelForCoordinateAsGiven(QNav::Coordinate(-17.0, 180.0)).x(), east.x() - 50)
        << "the pointer lies east of 180 on the view";
    const QNav::Coordinate placed = map()->coordinateForPixel(QPointF(east));
    const double meridian = std::remainder(placed.second, 360.0);
    ASSERT_LT(meridian, -179.0);
    window->trackScreens().createWayPointAt(east);
    std::vector<PoiEntryPrefilled*> dialogs = nameDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(values(*dialogs[0]), (QStringList{AppOptions::instance().formatLatitude(placed.first),
                                                AppOptions::instance().formatLongitude(meridian)}));
    EXPECT_EQ(AppOptions::instance().formatLongitude(placed.second), AppOptions::instance().formatLongitude(meridian));
    dialogs[0]->nameEdit()->setText(QStringLiteral("Reef"));
    dialogs[0]->save();
    TrackEntrySharedPtr collection;
    PoiCollectionSharedPtr pois;
    ASSERT_TRUE(trackui::waitUntil([&] {
        collection = routes->defaultWayPointCollection();
        pois = collection ? FileTrackEntry(collection->path(), collection->name(), collection->type()).loadAlongRoute()
                          : nullptr;
        return pois && pois->size() == 1 && pois->at(0)->name() == QStringLiteral("Reef");
    }));
    EXPECT_NEAR(pois->at(0)->longitude(), meridian, 1e-9);
    EXPECT_NEAR(pois->at(0)->latitude(), placed.first, 1e-9);
    // Drawn where it was placed: the marker's pixel on the copy nearest the
    // centre is the pointer's.
    const QPointF drawn = map()->pixelForCoordinate(QNav::Coordinate(pois->at(0)->latitude(), pois->at(0)->longitude()));
    EXPECT_NEAR(drawn.x(), east.x(), 1.0);
    EXPECT_NEAR(drawn.y(), east.y(), 1.0);

    QTemporaryDir out;
    TrackExporter exporter({collection}, out.path());
    exporter.doWork();
    const QStringList files = QDir(out.path()).entryList({QStringLiteral("*.gpx")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(',').toStdString();
    const QString path = out.filePath(files[0]);
    QFile gpx(path);
    ASSERT_TRUE(gpx.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(gpx.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("lon=\"") + QString::number(meridian, 'f', 6) + QLatin1Char('"')))
        << text.toStdString();
    ASSERT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(path, text.toStdString()));
}

TEST_F(WayPointCreation, AGpsErrorIsShownAndOpensNoDialog) {
    startOnChart();
    AppOptions::instance().setGpsConnection(-1, QString(), 0);
    trackui::ModalAnswerer answers;
    window->trackScreens().createWayPointUsingGps();
    ASSERT_TRUE(trackui::waitUntil([&] { return !answers.boxes.empty(); }, 5000));
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Gps Error"));
    EXPECT_EQ(answers.boxes[0].text, QStringLiteral("GPS provider has not been setup. Please set it in settings."));
    EXPECT_EQ(creator()->locationGetter(), nullptr);
    EXPECT_FALSE(creator()->busyDialog()->isVisible());
    EXPECT_TRUE(nameDialogs().empty());
}

TEST_F(WayPointCreation, TwoQuickGpsRequestsLeaveOneSearchAndOneBusyDialog) {
    startOnChart();
    silentGps();
    window->trackScreens().createWayPointUsingGps();
    ASSERT_NE(creator(), nullptr);
    QPointer<nmea::GetCurrentLocation> first = creator()->locationGetter();
    ASSERT_FALSE(first.isNull());
    window->trackScreens().createWayPointUsingGps();
    QPointer<nmea::GetCurrentLocation> second = creator()->locationGetter();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the first search is dropped";
    ASSERT_FALSE(second.isNull());
    int busy = 0;
    for (QProgressDialog* d : window->findChildren<QProgressDialog*>())
        if (d->isVisible() && d->windowTitle() == QStringLiteral("Searching Location.")) ++busy;
    EXPECT_EQ(busy, 1);

    // The fix (here handed over as the getter would) opens the name dialog
    // with its altitude.
    creator()->currentLocationIsAvailable(10.31, 54.5, 12.0, 0, 0, false, QString());
    EXPECT_EQ(creator()->locationGetter(), nullptr);
    EXPECT_FALSE(creator()->busyDialog()->isVisible());
    std::vector<PoiEntryPrefilled*> dialogs = nameDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(values(*dialogs[0]).size(), 3);

    // Cancel on the busy dialog ends a search without a word.
    window->trackScreens().createWayPointUsingGps();
    ASSERT_NE(creator()->locationGetter(), nullptr);
    QPushButton* cancel = creator()->busyDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_EQ(creator()->locationGetter(), nullptr);
    EXPECT_FALSE(creator()->busyDialog()->isVisible());
}

TEST_F(WayPointCreation, ACallbackWaitsThroughAnErrorForTheNextFix) {
    startOnChart();
    silentGps();
    struct Callback : DefaultWayPointCreater::CurrentLocationCallback {
        std::vector<std::pair<double, double>> fixes;
        void onCurrentLocation(double longitude, double latitude, double) override {
            fixes.emplace_back(longitude, latitude);
        }
    } callback;
    trackui::ModalAnswerer answers;
    DefaultWayPointCreater own(window.get());
    own.getCurrentLocationFor(&callback);
    own.currentLocationIsAvailable(0, 0, 0, 0, 0, true, QStringLiteral("GPS Timeout: Unable to get GPS fix within timeout"));
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Gps Error"));
    EXPECT_TRUE(callback.fixes.empty());
    own.createWayPointUsingGps();
    own.currentLocationIsAvailable(10.31, 54.5, std::nan(""), 0, 0, false, QString());
    ASSERT_EQ(callback.fixes.size(), 1u);
    EXPECT_EQ(callback.fixes[0], std::make_pair(10.31, 54.5));
    EXPECT_TRUE(nameDialogs().empty()) << "the fix went to the callback";
    // Used once: the next fix opens the dialog, without an altitude row.
    own.createWayPointUsingGps();
    own.currentLocationIsAvailable(10.32, 54.5, std::nan(""), 0, 0, false, QString());
    EXPECT_EQ(callback.fixes.size(), 1u);
    ASSERT_EQ(nameDialogs().size(), 1u);
    EXPECT_EQ(values(*nameDialogs()[0]).size(), 2);
}

// ----- The drawing on its own

// Whether every point marker of a drawn route has its icon uploaded: the
// icon is then a sprite name, no longer a file path.
bool iconsUploaded(const AddEditableRouteToMap& drawing) {
    for (const auto& marker : drawing.routePointGroup()->getUserMarkersV())
        if (static_cast<navglh::UserMarker*>(marker.get())->icon.rfind("qov_id_", 0) != 0) return false;
    return true;
}

class RouteDrawing : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        startOnChart();
    }
    EditableRouteSharedPtr routeThrough(const std::vector<QPoint>& pixels) {
        EditableRouteSharedPtr route = makeEditableRoute(true);
        int i = 0;
        for (const QPoint& p : pixels) {
            const QNav::Coordinate c = map()->coordinateForPixel(QPointF(p));
            route->appendPointWithName(c.second, c.first, QStringLiteral("P") + QString::number(i++));
        }
        return route;
    }
};

TEST_F(RouteDrawing, GroupsAppearOnlyWithSomethingToShow) {
    EditableRouteSharedPtr route = makeEditableRoute(true);
    AddEditableRouteToMap drawing(window.get(), route.get(), true, true, true);
    drawing.drawAll(1);
    EXPECT_EQ(drawing.routePointGroup(), nullptr);
    EXPECT_EQ(drawing.alongRouteGroup(), nullptr);
    EXPECT_EQ(drawing.hitTest(10, 10), std::make_pair(-1, -1));
    // Notifications on groups that do not exist do nothing.
    drawing.routePointMoved(0);
    drawing.routePointRemoved(3);
    drawing.alongRouteWayPointRenamed(0);

    route->appendPointWithName(-2.0, 46.0, QStringLiteral("Start"));
    drawing.drawRoutePoints(0);
    ASSERT_NE(drawing.routePointGroup(), nullptr);
    EXPECT_EQ(drawing.routePointGroup()->getUserMarkersV().size(), 1u);
    auto text = [](const AddEditableRouteToMap& d, int i) {
        return static_cast<navglh::UserMarker*>(d.routePointGroup()->getUserMarkersV()[i].get())->text;
    };
    EXPECT_EQ(text(drawing, 0), "Start");

    // Kind 2 without route waypoints clears and adds nothing.
    EditableRouteSharedPtr bare = makeEditableRoute(false);
    bare->appendPoint(-2.0, 46.0);
    bare->clearWaypoints();
    AddEditableRouteToMap plain(window.get(), bare.get(), false, false, true);
    plain.drawRoutePoints(2);
    ASSERT_NE(plain.routePointGroup(), nullptr);
    EXPECT_TRUE(plain.routePointGroup()->getUserMarkersV().empty());
    plain.drawRoutePoints(1);
    EXPECT_EQ(text(plain, 0), "") << "names off";
}

// Route points and along-route waypoints beyond the chart's latitude limit
// stand at the chart's edge at their longitudes, drawn, moved and shown as
// route waypoints; the route keeps their true positions.
TEST_F(RouteDrawing, PointsBeyondTheChartStandAtItsEdge) {
    EditableRouteSharedPtr route = makeEditableRoute(true);
    route->appendPointWithName(-40.0, 84.0, QStringLiteral("Edge"));
    route->appendPointWithName(-40.0, 88.0, QStringLiteral("North"));
    route->appendPointWithName(170.0, -90.0, QStringLiteral("South"));
    route->addAlongRouteWaypoint(-35.0, 89.5, QStringLiteral("Along"));
    AddEditableRouteToMap drawing(window.get(), route.get(), true, true, true);
    auto latitudes = [](const std::shared_ptr<navglh::MarkerGroup>& group) {
        std::vector<double> out;
        for (const auto& marker : group->getUserMarkersV())
            out.push_back(static_cast<navglh::UserMarker*>(marker.get())->latitude);
        return out;
    };
    const std::vector<double> shown{84.0, 85.05, -85.05};
    drawing.drawAll(1);
    ASSERT_TRUE(drawing.routePointGroup() && drawing.alongRouteGroup());
    EXPECT_EQ(latitudes(drawing.routePointGroup()), shown) << "every point";
    EXPECT_EQ(latitudes(drawing.alongRouteGroup()), std::vector<double>{85.05}) << "along the route";
    // The legs beyond the limit run along the edge through those markers,
    // never between them and the limit (hundreds of pixels apart when zoomed in).
    ASSERT_TRUE(drawing.routeLine());
    double northmost = -90, southmost = 90;
    for (const auto& segment : drawing.routeLine()->getSegments()) {
        for (const auto& point : *segment) {
            northmost = std::max(northmost, point.latitude);
            southmost = std::min(southmost, point.latitude);
        }
    }
    EXPECT_EQ(northmost, 85.05);
    EXPECT_EQ(southmost, -85.05);
    drawing.drawRoutePoints(2);
    EXPECT_EQ(latitudes(drawing.routePointGroup()), shown) << "the route waypoints";
    drawing.drawRoutePoints(1);

    route->movePoint(0, -40.0, 86.5);
    drawing.routePointMoved(0);
    route->moveAlongRouteWaypoint(0, -30.0, -87.0);
    drawing.alongRouteWayPointMoved(0);
    EXPECT_EQ(latitudes(drawing.routePointGroup()), (std::vector<double>{85.05, 85.05, -85.05})) << "moved";
    EXPECT_EQ(latitudes(drawing.alongRouteGroup()), std::vector<double>{-85.05}) << "moved along the route";
    EXPECT_EQ(route->latitudes()[0], 86.5);
    EXPECT_EQ(route->latitudes()[2], -90.0);
    EXPECT_EQ(route->alongRouteWaypoint(0)->latitude(), -87.0);
}

// A leg starting where the field is too weak to steer by keeps its true
// bearing and says so; the legs elsewhere stay magnetic.
TEST_F(RouteDrawing, LegsWhereTheFieldIsTooWeakKeepTheirTrueBearing) {
    EditableRouteSharedPtr route = routeThrough({{100, 300}, {300, 300}, {500, 300}});
    AppOptions& options = AppOptions::instance();
    options.setShowMagneticBearing(true);
    const double split = route->longitudes()[1];
    setDeclinationSourceOverride([split] {
        return DeclinationSource([split](double, double longitude) {
            return longitude >= split ? std::nan("") : 0.0;
        });
    });
    const std::vector<std::string> labels = editableRouteLegLabels(*route);
    ASSERT_EQ(labels.size(), 2u);
    setDeclinationSourceOverride([] { return DeclinationSource([](double, double) { return 0.0; }); });
    const std::vector<std::string> magnetic = editableRouteLegLabels(*route);
    ASSERT_EQ(magnetic.size(), 2u);
    EXPECT_EQ(labels[0], magnetic[0]);
    std::string trueLeg = magnetic[1];
    const auto m = trueLeg.rfind(" M");
    ASSERT_NE(m, std::string::npos) << trueLeg;
    trueLeg.replace(m, 2, " T");
    EXPECT_EQ(labels[1], trueLeg);
    EXPECT_EQ(labels[1].find("nan"), std::string::npos) << labels[1];
    options.setShowMagneticBearing(false);
    setDeclinationSourceOverride({});
}

TEST_F(RouteDrawing, AMovedPointsLegLabelsMatchAFullRedraw) {
    EditableRouteSharedPtr route = routeThrough({{100, 300}, {300, 300}, {500, 300}, {700, 300}});
    AppOptions& options = AppOptions::instance();
    options.setShowMagneticBearing(true);
    setDeclinationSourceOverride([] { return DeclinationSource([](double, double longitude) { return longitude; }); });
    AddEditableRouteToMap drawing(window.get(), route.get(), true, true, true);
    drawing.drawAll(1);
    auto shown = [&] { return drawing.routeLine()->getLabels(); };
    ASSERT_EQ(shown().size(), 3u);
    EXPECT_NE(shown()[0].find(" M"), std::string::npos) << shown()[0];
    struct Step {
        int index;
        QPoint to;
        int distanceUnit;
    };
    for (const Step& step : {Step{1, {320, 250}, 0}, Step{0, {80, 350}, 0}, Step{3, {720, 200}, 0},
                             Step{2, {520, 330}, 2}}) {
        options.setDistanceUnit(step.distanceUnit);
        const QNav::Coordinate c = map()->coordinateForPixel(QPointF(step.to));
        route->movePoint(step.index, c.second, c.first);
        drawing.routePointMoved(step.index);
        EXPECT_EQ(shown(), editableRouteLegLabels(*route)) << "point " << step.index;
    }
    options.setDistanceUnit(0);
    options.setShowMagneticBearing(false);
    setDeclinationSourceOverride({});
}

// A drag's moves reach the sources once, at its end, as the same GeoJSON
// that moving the point outside a drag, step by step, leaves.
TEST_F(RouteDrawing, ADragHandsTheSourcesWhatMovesOutsideADragGive) {
    AppOptions& options = AppOptions::instance();
    options.setShowMagneticBearing(true);
    setDeclinationSourceOverride([] { return DeclinationSource([](double, double longitude) { return longitude; }); });
    const std::vector<QPoint> through{{100, 300}, {300, 300}, {500, 300}, {700, 300}};
    struct Case {
        int index;
        std::vector<QPoint> steps; // empty: pressed and released in place
    };
    for (const Case& c : {Case{1, {{310, 280}, {320, 250}, {330, 240}}}, Case{0, {{80, 350}}},
                          Case{3, {{720, 200}, {740, 210}}}, Case{2, {}}}) {
        SCOPED_TRACE(c.index);
        EditableRouteSharedPtr dragged = routeThrough(through);
        EditableRouteSharedPtr stepped = routeThrough(through);
        AddEditableRouteToMap drawing(window.get(), dragged.get(), true, true, true);
        AddEditableRouteToMap today(window.get(), stepped.get(), true, true, true);
        drawing.drawAll(1);
        today.drawAll(1);
        // The icons are uploaded by the redraw the throttle runs.
        ASSERT_TRUE(waitFor([&] { return iconsUploaded(drawing) && iconsUploaded(today); }, 5000));
        auto lineJson = [](const AddEditableRouteToMap& d) {
            return navglh::lineFeatureCollection(d.routeLine()->getSegments(), d.routeLine()->getLabels()).text;
        };
        auto pointJson = [](const AddEditableRouteToMap& d) {
            return navglh::markerFeatureCollection(d.routePointGroup()->getUserMarkersV()).text;
        };
        const QByteArray lineBefore = lineJson(drawing);
        const QByteArray pointsBefore = pointJson(drawing);

        drawing.beginRoutePointDrag(c.index);
        ASSERT_TRUE(drawing.isDragging());
        for (const QPoint& to : c.steps) {
            const QNav::Coordinate at = map()->coordinateForPixel(QPointF(to));
            dragged->movePoint(c.index, at.second, at.first);
            drawing.routePointMoved(c.index);
            stepped->movePoint(c.index, at.second, at.first);
            today.routePointMoved(c.index);
            ASSERT_NE(drawing.dragLayer(), nullptr);
            EXPECT_FALSE(drawing.dragLayer()->empty());
        }
        EXPECT_EQ(lineJson(drawing), lineBefore) << "no source work while the drag lasts";
        EXPECT_EQ(pointJson(drawing), pointsBefore);
        drawing.endRoutePointDrag();
        EXPECT_FALSE(drawing.isDragging());
        // The drag's legs go at the hand-over, on the first full frame past
        // its delay: waited for, as two frames may come before that.
        EXPECT_TRUE(waitFor([&] { return drawing.dragLayer()->empty(); }, 5000));
        ASSERT_TRUE(waitUntilDrawn()); // both groups' icons uploaded, the sources' tiles in
        EXPECT_EQ(lineJson(drawing), lineJson(today));
        EXPECT_EQ(pointJson(drawing), pointJson(today));
        if (c.steps.empty()) { EXPECT_EQ(lineJson(drawing), lineBefore); }
    }
    options.setShowMagneticBearing(false);
    setDeclinationSourceOverride({});
}

TEST_F(RouteDrawing, ActiveWaypointTurnsPurpleAndBack) {
    EditableRouteSharedPtr route = routeThrough({{100, 100}, {200, 100}, {300, 100}, {400, 100}});
    AddEditableRouteToMap drawing(window.get(), route.get(), true, true, true);
    drawing.drawAll(2);
    auto icon = [&](int i) {
        return static_cast<navglh::UserMarker*>(drawing.routePointGroup()->getUserMarkersV()[i].get())->icon;
    };
    // An icon is its file path until uploaded, then a sprite name; every
    // marker starts with the route point image.
    const std::string plain = icon(0);
    EXPECT_TRUE(plain.find("darkviolet_marker.png") != std::string::npos || plain.rfind("qov_id_", 0) == 0) << plain;
    auto purple = [&](int i) {
        const std::string s = icon(i);
        if (s.find("purple_marker.png") != std::string::npos) return true;
        return s.rfind("qov_id_", 0) == 0 && s != plain;
    };
    struct Step {
        int active;
        std::vector<bool> purple;
    };
    for (const Step& s : {Step{0, {true, false, false, false}}, Step{2, {false, false, true, false}},
                          Step{5, {false, false, false, false}}, Step{5, {false, false, false, false}},
                          Step{-1, {false, false, false, false}}}) {
        route->setActiveWaypointIndex(s.active);
        drawing.updateActiveWayPoint();
        EXPECT_EQ(drawing.activeWaypoint(), s.active);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(purple(i), s.purple[i]) << s.active << " " << i;
        // The throttled redraw of this step runs before the next: it
        // uploads the icons the step changed.
        EXPECT_TRUE(waitFor([&] { return iconsUploaded(drawing); }, 5000)) << s.active;
    }
}

TEST_F(RouteDrawing, RoutePointsWinTheHitTestAndThePictureShowsLineAndMarkers) {
    EditableRouteSharedPtr route = routeThrough({{200, 300}, {450, 200}, {700, 300}});
    const QNav::Coordinate c = map()->coordinateForPixel(QPointF(450, 200));
    route->addAlongRouteWaypoint(c.second, c.first, QStringLiteral("A-0"));
    const QNav::Coordinate d = map()->coordinateForPixel(QPointF(450, 450));
    route->addAlongRouteWaypoint(d.second, d.first, QStringLiteral("A-1"));
    const QImage before = grab();
    AddEditableRouteToMap drawing(window.get(), route.get(), true, true, true);
    drawing.drawAll(1);
    ASSERT_TRUE(waitUntilDrawn());
    EXPECT_EQ(drawing.hitTest(450, 200), std::make_pair(0, 1));
    EXPECT_EQ(drawing.hitTest(450, 450), std::make_pair(1, 1));
    EXPECT_EQ(drawing.hitTest(450, 380), std::make_pair(-1, -1));

    const QImage image = grab();
    savePng(image, "route_drawing.png");
    auto changed = [&](const QImage& a, QPoint p) { return a.pixel(p) != before.pixel(p); };
    auto darkish = [](QRgb p) { return qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80; };
    // The black line half-way along the first leg; the chart elsewhere as before.
    EXPECT_TRUE(darkish(image.pixel(325, 250))) << std::hex << image.pixel(325, 250);
    EXPECT_FALSE(changed(image, QPoint(325, 400)));
    EXPECT_FALSE(changed(image, QPoint(800, 550)));
    // A marker stands above each point (anchored at its bottom centre).
    int marked = 0;
    for (const QPoint& p : {QPoint(200, 300), QPoint(700, 300), QPoint(450, 450)}) {
        bool any = false;
        for (int dy = -14; dy <= -4 && !any; ++dy)
            for (int dx = -3; dx <= 3 && !any; ++dx) any = changed(image, p + QPoint(dx, dy));
        marked += any ? 1 : 0;
    }
    EXPECT_EQ(marked, 3);

    drawing.removeFromMap();
    EXPECT_EQ(drawing.routePointGroup(), nullptr);
    EXPECT_EQ(drawing.routeLine(), nullptr);
    const QImage cleared = grab();
    EXPECT_FALSE(changed(cleared, QPoint(325, 250)));
    EXPECT_FALSE(changed(cleared, QPoint(700, 295)));
}

} // namespace
