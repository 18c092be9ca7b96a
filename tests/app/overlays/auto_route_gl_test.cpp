// The auto-route controller on the real main window under Xvfb, against the
// routing service played on 127.0.0.1: taps, the panel, the legs drawn by
// depth, failures and Cancel, saving, the depth settings, and the window's
// switch with the ownership of the panel's widgets.

#include "app/core/app_options.hpp"
#include "app/overlays/auto_route_controller.hpp"
#include "app/dialogs/length_entry.hpp"
#include "app/overlays/min_depth_settings.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/overlays/auto_route_test_support.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"
#include "tests/app/tracks/tracks_ui_fixture.hpp"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>
#include <limits>

using namespace qov;
using namespace overlaytest;
using Reply = qovtest::HttpTestServer::Reply;

namespace {

// In Qt, buttons() is the state after the event, so a release reports no button held while
// button() still names the left one.
QMouseEvent mouse(QEvent::Type type, double x, double y) {
    return QMouseEvent(type, QPointF(x, y), Qt::LeftButton,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
}

// Compares red, green and blue one by one and ignores alpha. The default tolerance leaves room for
// smoothing at a line's edge; the checks for blank chart pass 8, so a white pixel needs at least
// 247 in every channel.
bool near(QRgb pixel, unsigned int argb, int tolerance = 24) {
    return std::abs(qRed(pixel) - int((argb >> 16) & 0xFF)) <= tolerance &&
           std::abs(qGreen(pixel) - int((argb >> 8) & 0xFF)) <= tolerance &&
           std::abs(qBlue(pixel) - int(argb & 0xFF)) <= tolerance;
}

// For failure messages: the mask drops alpha, which near() does not compare either.
std::string hex(QRgb pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", pixel & 0xFFFFFFu);
    return text;
}

// Runs the controller in a real window against a routing service inside the test. Most tests
// follow one pattern: set the service's reply, add points, wait for the legs, then look at the
// controller's lists and at pixels of the drawn map. Legs arrive over the network, so their
// results are waited for and not read straight after addPoint().
class AutoRoute : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        AppOptions& o = AppOptions::instance();
        // The draft that most depths below are judged against: with 2.0 a segment of depth 3 is
        // normal and one of depth 1 is shallow.
        o.setBoatDraft(2.0);
        o.setUseOnlyDepth(false);
        o.setDepthOffset(0.0f);
        o.setRouteRequestTimeout(10000);
        service = std::make_unique<routetest::FakeRoutingService>();
    }
    void TearDown() override {
        // The controller goes while its window is still there, and the service goes last, so that
        // it still stands while the window is taken down.
        controller.reset();
        OverlayTest::TearDown();
        service.reset();
        // The options outlive the test, and the tests of the dusk scheme leave it at 1.
        AppOptions::instance().setColourScheme(0);
    }
    // Makes a controller owned by the fixture and registers it with the map widget. The geometry
    // update then lays out the panel, which the position checks rely on.
    void startWithController(int width = 900, int height = 600) {
        start(width, height);
        controller = std::make_unique<AutoRouteController>(window.get());
        window->mapWidget()->addOverlayViewController(controller.get());
        window->updateGeometry();
        runPending();
    }
    // (longitude, latitude) under a pixel of the map widget.
    std::pair<double, double> at(double x, double y) const {
        const QNav::Coordinate c = map()->coordinateForPixel(QPointF(x, y));
        // The map gives latitude first, while the controller and the routing service take
        // longitude first.
        return {c.second, c.first};
    }
    // Waits for exactly n legs. Where a leg is replaced and the number stays the same, this
    // returns at once, so such tests count the service's queries instead.
    bool waitForLegs(std::size_t n) {
        return waitFor([&] { return controller->routeLegs().size() == n; }, 10000);
    }
    bool waitIdle() {
        // Idle means that there is no request helper yet or that its progress dialog is hidden.
        // That also holds when nothing was asked, so it does not prove by itself that a leg has
        // come.
        return waitFor([&] {
            auto* util = controller->requestUtil();
            return !util || !util->progressDialog()->isVisible();
        }, 10000);
    }
    // Hands a press and a release straight to the controller. The result says whether the press
    // was consumed; the release is reported through the pointer, because a drag is told from a tap
    // only when the button comes up.
    bool tap(double x, double y, double releaseX, double releaseY, bool* releaseConsumed = nullptr) {
        QMouseEvent press = mouse(QEvent::MouseButtonPress, x, y);
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, releaseX, releaseY);
        const bool pressed = controller->onMouseEvent(MouseEventDelegate::Press, &press);
        const bool released = controller->onMouseEvent(MouseEventDelegate::Release, &release);
        if (releaseConsumed) *releaseConsumed = released;
        return pressed;
    }
    QStringList tableTexts() const {
        QStringList out;
        for (int i = 0; i < controller->pointTable()->rowCount(); ++i) out << controller->pointTable()->item(i, 0)->text();
        return out;
    }
    // The row for the next point is marked by its text colour alone; (0, 122, 255) is the #007AFF
    // of the panel's buttons.
    std::vector<int> highlightedRows() const {
        std::vector<int> out;
        for (int i = 0; i < controller->pointTable()->rowCount(); ++i) {
            if (controller->pointTable()->item(i, 0)->foreground().color() == QColor(0, 122, 255)) out.push_back(i);
        }
        return out;
    }

    std::unique_ptr<routetest::FakeRoutingService> service;
    std::unique_ptr<AutoRouteController> controller;
};

// Checks the layout in numbers for a map 800 px wide. The table is centred, (800 - 480) / 2 = 160,
// and starts at the 50 passed to layoutBand; its 80 px and the 40 px of the buttons add up to the
// band's 120.
TEST_F(AutoRoute, ThePanelFollowsTheWidthOfTheMap) {
    startWithController(800, 600);
    const auto band = controller->layoutBand(QRect(0, 0, 800, 600), 50);
    EXPECT_EQ(std::make_pair(false, 120), band);
    EXPECT_EQ(QRect(635, 246, 120, 40), controller->deleteLastButton()->geometry());
    EXPECT_EQ(QRect(160, 50, 480, 80), controller->pointTable()->geometry());
    // Three buttons shown ("Save" hidden): 360 px centred.
    EXPECT_FALSE(controller->panelButton(1)->isVisibleTo(window.get()));
    // The row of buttons starts at (800 - 360) / 2 = 220 with a step of 120, and each button is
    // 117 wide, which leaves a gap of 3. The hidden "Save" takes no place, so button 2 follows
    // button 0 directly.
    EXPECT_EQ(QRect(220, 130, 117, 40), controller->panelButton(0)->geometry());
    EXPECT_EQ(QRect(340, 130, 117, 40), controller->panelButton(2)->geometry());
    EXPECT_EQ(QRect(460, 130, 117, 40), controller->panelButton(3)->geometry());
    const QStringList names{"MinDepth", "Save", "Cancel", "More"};
    for (int i = 0; i < 4; ++i) {
        auto* b = qobject_cast<QPushButton*>(controller->panelButton(i));
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(names[i], b->text());
        EXPECT_EQ(QStringLiteral("color:#007AFF;font-weight:bold;"), b->styleSheet());
        // The buttons are children of the window and not of the controller, so either side may be
        // the first to delete them; the last two tests cover both orders.
        EXPECT_EQ(window.get(), b->parentWidget());
    }
    EXPECT_FALSE(controller->deleteLastButton()->isVisibleTo(window.get()));
    // Without points the table still has two rows as prompts, and the highlighted one is the point
    // to be set next.
    EXPECT_EQ((QStringList{"Set Start", "Set End"}), tableTexts());
    EXPECT_EQ(std::vector<int>{0}, highlightedRows());
    EXPECT_FALSE(controller->pointTable()->horizontalHeader()->isVisibleTo(window.get()));
}

TEST_F(AutoRoute, TapsAddPointsAndTheThirdPointAsksForOneLeg) {
    startWithController();
    bool released = false;
    // Between press and release the mouse moves 3 px across and 5 px down, about 5.8 px in all,
    // which still counts as a tap. The 6 px drag further down does not.
    EXPECT_TRUE(tap(200, 450, 203, 455, &released));
    EXPECT_TRUE(released);
    ASSERT_EQ(1u, controller->routePoints().size());
    EXPECT_TRUE(controller->deleteLastButton()->isVisibleTo(window.get()));
    EXPECT_EQ(std::vector<int>{1}, highlightedRows());
    // The same spot again adds nothing; a drag of 6 px is left to the map.
    tap(203, 455, 203, 455);
    EXPECT_EQ(1u, controller->routePoints().size());
    tap(300, 450, 306, 450, &released);
    EXPECT_FALSE(released);
    EXPECT_EQ(1u, controller->routePoints().size());
    QMouseEvent move = mouse(QEvent::MouseMove, 10, 10);
    // Moves are never taken by the controller here, so the map can go on panning.
    EXPECT_FALSE(controller->onMouseEvent(MouseEventDelegate::Move, &move));

    tap(400, 450, 400, 450);
    // The second point brings the first leg. Waiting for it before the next tap keeps the
    // service's queries in a known order.
    ASSERT_TRUE(waitForLegs(1));
    tap(600, 450, 600, 450);
    ASSERT_TRUE(waitForLegs(2));
    ASSERT_TRUE(waitIdle());
    const auto queries = service->legQueries();
    ASSERT_EQ(2u, queries.size());
    // The third point asks for the leg from the second to the third only.
    const auto p = controller->routePoints();
    ASSERT_EQ(3u, p.size());
    // The query carries six decimals, so the point is formatted the same way and compared as text.
    EXPECT_EQ(QString::number(p[1].first, 'f', 6).toStdString(), queries[1].value("srclon"));
    EXPECT_EQ(QString::number(p[2].first, 'f', 6).toStdString(), queries[1].value("destlon"));
    EXPECT_EQ(3, controller->pointTable()->rowCount());
    // Start and end are both set and the table has no prompt row left to highlight.
    EXPECT_TRUE(highlightedRows().empty());
    EXPECT_TRUE(controller->panelButton(1)->isVisibleTo(window.get())); // "Save"
    const AppOptions& o = AppOptions::instance();
    // The table shows latitude first, the reverse of the order in a route point.
    EXPECT_EQ(o.formatLatitude(p[2].second) + "," + o.formatLongitude(p[2].first), tableTexts()[2]);
}

// One leg of four points has the depths 3, 1, 3 against a draft of 2.0, so just its middle segment
// is shallow. The test checks the lines handed to the map first and then the pixels, in the day
// and the dusk scheme.
TEST_F(AutoRoute, LegsAreDrawnRedWhereShallowerThanTheDraft) {
    startWithController();
    ASSERT_TRUE(plainBackground());
    const double xs[] = {150, 350, 550, 750};
    std::vector<std::pair<double, double>> route;
    for (double x : xs) route.push_back(at(x, 450));
    // The route is captured by value, since the reply is made later, when the request arrives. It
    // ignores the query and always returns the same four points.
    service->setReply([route](int, const routetest::LegQuery&) {
        std::string coords;
        for (const auto& p : route) {
            if (!coords.empty()) coords += ",";
            // Eight decimals, because the ends of the red line are compared to within 1e-7 further
            // down.
            coords += QString::number(p.first, 'f', 8).toStdString() + "," + QString::number(p.second, 'f', 8).toStdString();
        }
        return std::optional<Reply>(
            Reply::ok("<r><coordinates>" + coords + "</coordinates><drval1>3.0,1.0,3.0</drval1></r>"));
    });
    controller->addPoint(route.front().first, route.front().second);
    controller->addPoint(route.back().first, route.back().second);
    ASSERT_TRUE(waitForLegs(1));
    ASSERT_TRUE(waitIdle());
    // One line per colour: the normal one with the first and the last
    // segment, the red one covering exactly the second.
    ASSERT_EQ(2u, controller->routeLines().size());
    const auto& normal = controller->routeLines()[0]->getSegments();
    // The normal line consists of two separate pieces. Joined into one, it would also run across
    // the shallow middle and compete with the red line there.
    ASSERT_EQ(2u, normal.size());
    EXPECT_EQ(2u, normal[0]->size());
    EXPECT_EQ(2u, normal[1]->size());
    const auto& red = controller->routeLines()[1]->getSegments();
    ASSERT_EQ(1u, red.size());
    ASSERT_EQ(2u, red[0]->size());
    EXPECT_NEAR(route[1].first, red[0]->front().longitude, 1e-7);
    EXPECT_NEAR(route[2].first, red[0]->back().longitude, 1e-7);

    QImage image = grab();
    savePng(image, "autoroute_depths_day.png");
    // Each sample lies in the middle of a segment, such as (150 + 350) / 2 = 250, well away from
    // the points where the colour changes.
    EXPECT_TRUE(near(image.pixel(250, 450), AutoRouteController::kNormalColour)) << hex(image.pixel(250, 450));
    EXPECT_TRUE(near(image.pixel(450, 450), AutoRouteController::kShallowColour)) << hex(image.pixel(450, 450));
    EXPECT_TRUE(near(image.pixel(650, 450), AutoRouteController::kNormalColour)) << hex(image.pixel(650, 450));
    EXPECT_TRUE(near(image.pixel(450, 470), 0xFFFFFFFF, 8)) << hex(image.pixel(450, 470)); // off the line

    // The dusk scheme draws the normal parts goldenrod.
    AppOptions::instance().setColourScheme(1);
    // Removing the end point drops the leg, so waitForLegs(1) below waits for a new one, which is
    // drawn with the colour of the new scheme.
    controller->deleteLast();
    controller->addPoint(route.back().first, route.back().second);
    ASSERT_TRUE(waitForLegs(1));
    ASSERT_TRUE(waitIdle());
    image = grab();
    savePng(image, "autoroute_depths_dusk.png");
    EXPECT_TRUE(near(image.pixel(250, 450), AutoRouteController::kDuskColour)) << hex(image.pixel(250, 450));
    // Shallow parts keep their red in the dusk scheme.
    EXPECT_TRUE(near(image.pixel(450, 450), AutoRouteController::kShallowColour)) << hex(image.pixel(450, 450));
}

// A route tapped across the 180th meridian is drawn the short way, between
// its two points, not back across the whole map.
TEST_F(AutoRoute, ARouteAcrossTheDateLineIsDrawnBetweenItsPoints) {
    // The two ends are a few pixels apart on the screen, but their longitudes lie near 180 and
    // -180. Joined without allowing for the wrap, they would give a line of almost 360 degrees.
    startWithController();
    ASSERT_TRUE(plainBackground());
    // Latitude first. The 180th meridian then runs through the middle of the 900 px map at x =
    // 450, with one tap 150 px to each side of it.
    map()->setCoordinateZoom(QNav::Coordinate(-16.0, 180.0), 8);
    ASSERT_TRUE(waitUntilDrawn());
    // The service answers with its ends as given, each within +-180.
    service->setReply([](int, const routetest::LegQuery& q) {
        const std::string coords = q.value("srclon") + "," + q.value("srclat") + "," + q.value("destlon") + "," +
                                   q.value("destlat");
        return std::optional<Reply>(Reply::ok("<r><coordinates>" + coords + "</coordinates><drval1>5</drval1></r>"));
    });
    tap(300, 300, 300, 300);
    tap(600, 300, 600, 300);
    ASSERT_TRUE(waitForLegs(1));
    ASSERT_TRUE(waitIdle());
    const auto p = controller->routePoints();
    ASSERT_EQ(2u, p.size());
    // Makes sure that the taps really fell on both sides; otherwise the pixel checks would prove
    // nothing about the date line.
    ASSERT_GT(p[0].first, 179.0); // west of the meridian
    ASSERT_LT(p[1].first, -179.0); // east of it
    ASSERT_TRUE(waitUntilDrawn());
    const QImage image = grab();
    savePng(image, "autoroute_across_date_line.png");
    // Between the points the line must be there, and outside them the map must be blank. A line
    // drawn the long way round would reverse both results.
    for (int x : {350, 450, 550}) {
        EXPECT_TRUE(near(image.pixel(x, 300), AutoRouteController::kNormalColour)) << x << " " << hex(image.pixel(x, 300));
    }
    for (int x : {150, 750}) {
        EXPECT_TRUE(near(image.pixel(x, 300), 0xFFFFFFFF, 8)) << x << " " << hex(image.pixel(x, 300));
    }
}

// A point is shown as soon as it is added, before its leg is known. If no leg comes, the point
// must go again, or the route would hold a point that no leg leads to.
TEST_F(AutoRoute, AFailedOrCancelledLegTakesTheNewestPointBack) {
    startWithController();
    trackui::ModalAnswerer answers;
    controller->addPoint(at(200, 450).first, at(200, 450).second);
    controller->addPoint(at(400, 450).first, at(400, 450).second);
    ASSERT_TRUE(waitForLegs(1));
    ASSERT_TRUE(waitIdle());

    service->setReply([](int, const routetest::LegQuery&) { return std::optional<Reply>(Reply::withStatus(500)); });
    controller->addPoint(at(600, 450).first, at(600, 450).second);
    // The two earlier points and their leg stay; just the newest point is dropped.
    ASSERT_TRUE(waitFor([&] { return controller->routePoints().size() == 2; }, 10000));
    ASSERT_TRUE(waitFor([&] { return !answers.boxes.empty(); }, 5000));
    EXPECT_EQ(QStringLiteral("Error"), answers.boxes[0].title);
    EXPECT_TRUE(answers.boxes[0].text.endsWith(QStringLiteral(" 500")));
    EXPECT_EQ(1u, controller->routeLegs().size());

    // The late answer is a well-formed leg. If a cancelled request were still taken up, a second
    // leg would appear and the checks below would fail.
    service->setReply([](int, const routetest::LegQuery&) {
        return std::optional<Reply>(Reply::ok("<r><coordinates>1,2,3,4</coordinates><drval1>5</drval1></r>").delay(5000));
    });
    controller->addPoint(at(600, 450).first, at(600, 450).second);
    ASSERT_TRUE(waitFor([&] { return controller->requestUtil()->progressDialog()->isVisible(); }, 5000));
    // Emits the signal that the dialog's Cancel button leads to. The next check follows without a
    // wait, so the point has to be taken back within this call.
    emit controller->requestUtil()->progressDialog()->canceled();
    EXPECT_EQ(2u, controller->routePoints().size());
    // The cancelled request is dropped (or its slow answer ignored): once the
    // server is done with it nothing more comes of it.
    EXPECT_TRUE(waitFor([&] { return service->server.openCount() == 0; }, 10000));
    runFor(300); // nothing may come of the cancelled request within the period
    EXPECT_EQ(1u, controller->routeLegs().size());
    // Still the one box of the failed request: cancelling is the user's own choice and is not
    // reported as an error.
    EXPECT_EQ(1u, answers.boxes.size());

    // "Delete Last" then removes the point before and its leg.
    controller->deleteLast();
    EXPECT_EQ(1u, controller->routePoints().size());
    EXPECT_TRUE(controller->routeLegs().empty());
    EXPECT_TRUE(controller->routeLines().empty());
    // "Save" is hidden again, since one point without a leg is no route to save.
    EXPECT_FALSE(controller->panelButton(1)->isVisibleTo(window.get()));
}

// A leg whose points are not places (a latitude past the pole, NaN) is
// refused like any malformed reply: one box, the newest point taken back,
// nothing drawn.
TEST_F(AutoRoute, ALegWithPointsOffTheGlobeIsRefusedAndNothingIsDrawn) {
    startWithController();
    ASSERT_TRUE(plainBackground());
    const auto from = at(200, 450), to = at(700, 450);
    const struct {
        // A reply holds both ends, this middle point and two depths for its two segments, so the
        // middle point is the one thing wrong with it. 95.5 is a latitude beyond the limit of 90.
        const char* what;
        std::string middle; // the point between the two ends
    } cases[] = {
        {"past the pole", "10,95.5"},
        {"not a number", "nan,nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each round, so boxes[0] and the count of one belong to this case alone.
        trackui::ModalAnswerer answers;
        const std::string coords = QString::number(from.first, 'f', 8).toStdString() + "," +
                                   QString::number(from.second, 'f', 8).toStdString() + "," + c.middle + "," +
                                   QString::number(to.first, 'f', 8).toStdString() + "," +
                                   QString::number(to.second, 'f', 8).toStdString();
        service->setReply([coords](int, const routetest::LegQuery&) {
            return std::optional<Reply>(
                Reply::ok("<r><coordinates>" + coords + "</coordinates><drval1>5,5</drval1></r>"));
        });
        controller->addPoint(from.first, from.second);
        controller->addPoint(to.first, to.second);
        ASSERT_TRUE(waitFor([&] { return !answers.boxes.empty(); }, 10000));
        ASSERT_TRUE(waitIdle());
        // The start point stays, because it was accepted before the leg was asked for.
        ASSERT_TRUE(waitFor([&] { return controller->routePoints().size() == 1; }, 10000));
        EXPECT_EQ(QStringLiteral("Error"), answers.boxes[0].title);
        EXPECT_EQ(QStringLiteral("An error occurred parsing coordinates array."), answers.boxes[0].text);
        EXPECT_TRUE(controller->routeLegs().empty());
        EXPECT_TRUE(controller->routeLines().empty());
        const QImage image = grab();
        savePng(image, std::string("autoroute_refused_leg_") + (c.middle[0] == 'n' ? "nan" : "pole") + ".png");
        // Halfway between the ends at x = 200 and x = 700, where even a straight line that left
        // out the bad point would pass.
        EXPECT_TRUE(near(image.pixel(450, 450), 0xFFFFFFFF, 8)) << hex(image.pixel(450, 450));
        EXPECT_EQ(1u, answers.boxes.size());
        // Takes away the start point that is left, so the next case begins with an empty route.
        controller->deleteLast();
        ASSERT_TRUE(controller->routePoints().empty());
    }
}

// A leg of more points than a route may bring, or an answer larger than a
// leg's may be, is refused in words: the newest point goes back and nothing
// is drawn, and the window keeps answering.
TEST_F(AutoRoute, ARouteTooLongToShowIsRefusedInWordsAndNothingIsDrawn) {
    startWithController();
    ASSERT_TRUE(plainBackground());
    const auto from = at(200, 450), to = at(700, 450);
    // One point above the limit, so the test also fails if the bound is off by one.
    const std::size_t n = GetRouteOverNetworkWorker::kMaxPoints + 1;
    std::string coords, depths;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / double(n - 1);
        if (i) coords += ",";
        coords += QString::number(from.first + t * (to.first - from.first), 'f', 6).toStdString() + "," +
                  QString::number(from.second + t * (to.second - from.second), 'f', 6).toStdString();
        // n points have n - 1 segments, so the last point gets no depth. Apart from its length the
        // reply is well formed, and nothing else can be the reason for refusing it.
        if (i + 1 < n) depths += i ? ",5" : "5";
    }
    // The first reply goes over the number of points and the second over the size in bytes by one.
    // Each limit has its own text, so the message shows which check refused the reply.
    const struct {
        const char* what;
        Reply reply;
        QString message;
    } cases[] = {
        {"points", Reply::ok("<r><coordinates>" + coords + "</coordinates><drval1>" + depths + "</drval1></r>"),
         GetRouteOverNetworkWorker::tooManyPointsText()},
        {"bytes", Reply::streamed(std::size_t(GetRouteOverNetworkWorker::kMaxReplyBytes) + 1, true),
         GetRouteOverNetworkWorker::replyTooLargeText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        trackui::ModalAnswerer answers;
        const Reply reply = c.reply;
        service->setReply([reply](int, const routetest::LegQuery&) { return std::optional<Reply>(reply); });
        controller->addPoint(from.first, from.second);
        controller->addPoint(to.first, to.second);
        // A longer wait than elsewhere, because these replies are large.
        ASSERT_TRUE(waitFor([&] { return !answers.boxes.empty(); }, 20000));
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(waitFor([&] { return controller->routePoints().size() == 1; }, 10000));
        EXPECT_EQ(QStringLiteral("Error"), answers.boxes[0].title);
        EXPECT_EQ(c.message, answers.boxes[0].text);
        EXPECT_TRUE(controller->routeLegs().empty());
        EXPECT_TRUE(controller->routeLines().empty());
        const QImage image = grab();
        savePng(image, std::string("autoroute_too_long_") + c.what + ".png");
        EXPECT_TRUE(near(image.pixel(450, 450), 0xFFFFFFFF, 8)) << hex(image.pixel(450, 450));
        EXPECT_EQ(1u, answers.boxes.size());
        controller->deleteLast();
        ASSERT_TRUE(controller->routePoints().empty());
    }
}

// Legs asked one tap at a time make one route, and the route as a whole
// holds at most what a route may: a passage of thousands of points is kept,
// the leg that would take it past the bound is refused in words with the
// newest point taken back, and one that fills it exactly is drawn.
TEST_F(AutoRoute, LegsTappedOneByOneStayWithinWhatARouteMayHold) {
    // The limit holds for the sum of all legs, so a leg that is small enough alone can still be
    // refused for what the route already holds.
    startWithController();
    ASSERT_TRUE(plainBackground());
    const auto a = at(200, 450), b = at(450, 450), c = at(700, 450);
    const std::size_t most = GetRouteOverNetworkWorker::kMaxPoints;
    const std::size_t firstLeg = 3000;
    // Leg 0 is a passage of many points; the later ones two points carrying
    // surplus depths, which count against the bound as points do.
    const std::vector<std::size_t> depthsOfLeg{firstLeg - 1, most - firstLeg, most - firstLeg - 1};
    service->setReply([depthsOfLeg, firstLeg](int leg, const routetest::LegQuery& q) {
        // The number counts requests and not legs of the route: the refused leg used number 1, so
        // asking for it again is number 2. A fourth request would make at() throw.
        const std::size_t depths = depthsOfLeg.at(std::size_t(leg));
        // The inner points come on top of the two ends: 2998 + 2 = 3000.
        const int inner = leg == 0 ? int(firstLeg) - 2 : 0;
        return std::optional<Reply>(Reply::ok(routetest::legXml(q.number("srclon"), q.number("srclat"),
                                                                q.number("destlon"), q.number("destlat"), inner,
                                                                std::vector<double>(depths, 10.0))));
    });
    trackui::ModalAnswerer answers;
    controller->addPoint(a.first, a.second);
    controller->addPoint(b.first, b.second);
    ASSERT_TRUE(waitForLegs(1));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(firstLeg, controller->routeLegs()[0].size());

    controller->addPoint(c.first, c.second);
    ASSERT_TRUE(waitFor([&] { return !answers.boxes.empty(); }, 20000));
    ASSERT_TRUE(waitIdle());
    // Back to two points, so the same tap can be tried again below with a smaller answer.
    ASSERT_TRUE(waitFor([&] { return controller->routePoints().size() == 2; }, 10000));
    EXPECT_EQ(QStringLiteral("Error"), answers.boxes[0].title);
    EXPECT_EQ(GetRouteOverNetworkWorker::tooManyPointsText(), answers.boxes[0].text);
    EXPECT_EQ(1u, controller->routeLegs().size());

    controller->addPoint(c.first, c.second);
    ASSERT_TRUE(waitForLegs(2));
    ASSERT_TRUE(waitIdle());
    // The count is unchanged, so the leg that fills the route exactly raised no second box.
    EXPECT_EQ(1u, answers.boxes.size());
    EXPECT_EQ(3u, service->legQueries().size());
    const QImage image = grab();
    savePng(image, "autoroute_route_at_its_bound.png");
    // 325 and 575 are the middles of the two legs, which shows that the long leg and the one at
    // the limit are both drawn.
    EXPECT_TRUE(near(image.pixel(325, 450), AutoRouteController::kNormalColour)) << hex(image.pixel(325, 450));
    EXPECT_TRUE(near(image.pixel(575, 450), AutoRouteController::kNormalColour)) << hex(image.pixel(575, 450));
    EXPECT_TRUE(near(image.pixel(575, 470), 0xFFFFFFFF, 8)) << hex(image.pixel(575, 470));
}

TEST_F(AutoRoute, ChangedDepthSettingsAskForTheWholeRouteAgain) {
    startWithController();
    for (double x : {200.0, 400.0, 600.0}) {
        controller->addPoint(at(x, 450).first, at(x, 450).second);
        ASSERT_TRUE(waitIdle());
    }
    ASSERT_TRUE(waitForLegs(2));
    const std::size_t before = service->legQueries().size();
    // False is what the depth dialog sends when Save changed nothing; the route must then stay
    // without a new request.
    controller->minDepthSettingsSaved(false);
    runPending();
    runFor(200); // nothing may be asked again within the period
    EXPECT_EQ(before, service->legQueries().size());

    // The draft is set first because the call passes just a flag; the new value reaches the
    // service from the options, as the mindepth check shows.
    AppOptions::instance().setBoatDraft(4.0);
    controller->minDepthSettingsSaved(true);
    // Three points have two legs, so two more queries are due. The number of legs cannot be waited
    // for, as it is 2 before and after.
    ASSERT_TRUE(waitFor([&] { return service->legQueries().size() == before + 2; }, 10000));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(1, controller->requestMode());
    EXPECT_EQ("4.000000", service->legQueries().back().value("mindepth"));
    EXPECT_EQ(2u, controller->routeLegs().size());
    EXPECT_EQ(3u, controller->routePoints().size());
}

// "MinDepth" opens the depth settings with both of them in sight: the draft
// and "Use Only Depth", with no scrolling to find the second.
TEST_F(AutoRoute, TheDepthSettingsOpenWithBothSettingsInSight) {
    startWithController();
    AppOptions::instance().setDepthUnit(0);
    qobject_cast<QPushButton*>(controller->panelButton(0))->click();
    MinDepthSettings* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Looked up on each try, since the dialog is created in answer to the click.
        dialog = window->findChild<MinDepthSettings*>();
        return dialog && dialog->isVisible();
    }, 5000));
    runPending();
    const QImage image = dialog->grab().toImage();
    savePng(image, "autoroute_depth_settings.png");
    for (QWidget* w : {static_cast<QWidget*>(dialog->draftEntry()->lineEdit()),
                       static_cast<QWidget*>(dialog->onlyDepthBox())}) {
        SCOPED_TRACE(w->metaObject()->className());
        // The visible region leaves out what a scroll area or another parent cuts off. It matches
        // the full rectangle just when the whole widget is in sight.
        EXPECT_EQ(w->rect(), w->visibleRegion().boundingRect());
    }
    // The settings are closed without Save, so nothing is stored.
    dialog->close();
}

// A deeper draft whose new route does not come (the service fails, or the
// user cancels) keeps the route, but draws it against the draft now set: a
// segment shallower than the boat's draft is red whichever draft planned it.
TEST_F(AutoRoute, ARouteKeptAfterADraftChangeIsColouredByTheNewDraft) {
    // The depth of 3 lies between the two drafts: 3 is enough for 2.0 and too shallow for 4.0. The
    // same leg must therefore turn from normal to red without a new answer from the service.
    startWithController();
    ASSERT_TRUE(plainBackground());
    trackui::ModalAnswerer answers;
    const auto from = at(200, 450), to = at(700, 450);
    const std::string coords = QString::number(from.first, 'f', 8).toStdString() + "," +
                               QString::number(from.second, 'f', 8).toStdString() + "," +
                               QString::number(to.first, 'f', 8).toStdString() + "," +
                               QString::number(to.second, 'f', 8).toStdString();
    const struct {
        const char* what;
        bool cancel;
    } cases[] = {{"the service fails", false}, {"the user cancels", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left the draft at 4.0, which would draw the first picture red.
        AppOptions::instance().setBoatDraft(2.0);
        service->setReply([coords](int, const routetest::LegQuery&) {
            return std::optional<Reply>(Reply::ok("<r><coordinates>" + coords + "</coordinates><drval1>3</drval1></r>"));
        });
        controller->addPoint(from.first, from.second);
        controller->addPoint(to.first, to.second);
        ASSERT_TRUE(waitForLegs(1));
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(waitUntilDrawn());
        EXPECT_TRUE(near(grab().pixel(450, 450), AutoRouteController::kNormalColour));

        // The answerer serves both cases, so a new box is seen by comparing with the count before
        // the request.
        const std::size_t boxes = answers.boxes.size();
        if (c.cancel) {
            service->setReply([](int, const routetest::LegQuery&) {
                // The delay keeps the progress dialog up long enough to be cancelled.
                return std::optional<Reply>(Reply::withStatus(500).delay(5000));
            });
        } else {
            service->setReply([](int, const routetest::LegQuery&) { return std::optional<Reply>(Reply::withStatus(500)); });
        }
        AppOptions::instance().setBoatDraft(4.0);
        controller->minDepthSettingsSaved(true);
        if (c.cancel) {
            ASSERT_TRUE(waitFor([&] { return controller->requestUtil()->progressDialog()->isVisible(); }, 5000));
            emit controller->requestUtil()->progressDialog()->canceled();
            // waitIdle() goes by whether this dialog is visible, so it is hidden here explicitly.
            controller->requestUtil()->progressDialog()->hide();
        } else {
            ASSERT_TRUE(waitFor([&] { return answers.boxes.size() == boxes + 1; }, 10000));
        }
        ASSERT_TRUE(waitIdle());
        // Unlike a failed new leg, a failed new request for the whole route takes no point back:
        // both points and the old leg remain.
        EXPECT_EQ(2u, controller->routePoints().size());
        ASSERT_EQ(1u, controller->routeLegs().size());
        ASSERT_TRUE(waitUntilDrawn());
        const QImage image = grab();
        savePng(image, std::string("autoroute_kept_route_new_draft_") + (c.cancel ? "cancelled" : "failed") + ".png");
        EXPECT_TRUE(near(image.pixel(450, 450), AutoRouteController::kShallowColour)) << hex(image.pixel(450, 450));
        // Called twice, once for the end point with its leg and once for the start point.
        controller->deleteLast();
        controller->deleteLast();
        ASSERT_TRUE(controller->routePoints().empty());
    }
}

// The colour scheme changed while a route is shown (Settings reloads the
// chart style): the route takes the scheme's colour with the new style.
TEST_F(AutoRoute, ARouteShownTakesTheColourOfANewScheme) {
    startWithController();
    controller->addPoint(at(200, 450).first, at(200, 450).second);
    controller->addPoint(at(700, 450).first, at(700, 450).second);
    ASSERT_TRUE(waitForLegs(1));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitUntilDrawn());
    EXPECT_TRUE(near(grab().pixel(450, 450), AutoRouteController::kNormalColour)) << hex(grab().pixel(450, 450));

    AppOptions::instance().setColourScheme(1);
    // No point is touched and no leg is asked for again here. The restart alone has to bring the
    // route back, in the new colour.
    window->restartMap();
    ASSERT_TRUE(waitUntilDrawn());
    const QImage image = grab();
    savePng(image, "autoroute_after_dusk_scheme.png");
    EXPECT_TRUE(near(image.pixel(450, 450), AutoRouteController::kDuskColour)) << hex(image.pixel(450, 450));
}

// Follows the name prompt through three saves: an empty name is refused, a good one creates the
// entry, and a further save writes to the same entry without asking.
TEST_F(AutoRoute, SavingNamesTheRouteOnceAndKeepsEveryJointOnce) {
    startWithController();
    trackui::ModalAnswerer answers;
    // There are no points yet, so the save must stop with a message before it asks for a name.
    controller->saveRoute(0);
    ASSERT_TRUE(waitFor([&] { return !answers.boxes.empty(); }, 5000));
    EXPECT_EQ(QStringLiteral("Route not yet created"), answers.boxes[0].title);

    service->innerPoints = 1; // three points per leg
    for (double x : {200.0, 400.0, 600.0}) {
        controller->addPoint(at(x, 450).first, at(x, 450).second);
        ASSERT_TRUE(waitIdle());
    }
    ASSERT_TRUE(waitForLegs(2));
    answers.boxes.clear();
    // Queued before the save, as the prompt takes its answer from this list. The pair stands for
    // OK pressed with nothing typed.
    answers.textAnswers.push_back({true, QString()});
    controller->saveRoute(0);
    // The name prompt is recorded as a box too, so two entries mean the prompt and then the
    // complaint.
    ASSERT_TRUE(waitFor([&] { return answers.boxes.size() >= 2; }, 5000));
    runPending();
    ASSERT_EQ(2u, answers.boxes.size());
    EXPECT_EQ(QStringLiteral("Enter name"), answers.boxes[0].title);
    EXPECT_EQ(QStringLiteral("Empty name."), answers.boxes[1].title);
    // The refused name has left no entry behind, so the next save asks again.
    EXPECT_FALSE(controller->savedRouteEntry());

    answers.boxes.clear();
    answers.textAnswers.push_back({true, QStringLiteral("Harbour run")});
    controller->saveRoute(0);
    ASSERT_TRUE(waitFor([&] { return controller->savedRouteEntry() != nullptr; }, 10000));
    EXPECT_EQ(QStringLiteral("Harbour run"), controller->savedRouteEntry()->name());
    auto* saved = dynamic_cast<FileTrackEntry*>(controller->savedRouteEntry().get());
    ASSERT_NE(nullptr, saved);
    auto route = makeEditableRoute(false);
    saved->loadRouteInto(*route);
    ASSERT_EQ(5, route->size()); // 3 + 3 points, the joint once
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(route->waypointOfPoint(i));
        EXPECT_EQ(QStringLiteral("Marker ") + QString::number(i), route->waypointOfPoint(i)->name());
    }
    // Point 2 of the saved route is the joint: it ends the first leg and starts the second, and
    // was written once.
    EXPECT_NEAR(controller->routeLegs()[1][0].first, route->longitudes()[2], 1e-9);

    // A second save reuses the name and the entry.
    const std::size_t asked = std::count_if(answers.boxes.begin(), answers.boxes.end(),
                                            [](const trackui::Box& b) { return b.kind == "input"; });
    const TrackEntrySharedPtr first = controller->savedRouteEntry();
    auto* runner = window->findChild<TrackStoreOperationUtil*>();
    ASSERT_NE(runner, nullptr);
    // Attached before the save starts, so the finish cannot be missed. The saved entry cannot be
    // waited for, because it is already set from the first save.
    qovtest::SignalCounter finished(runner, &TrackStoreOperationUtil::onOperationFinish);
    controller->saveRoute(0);
    EXPECT_TRUE(finished.wait());
    EXPECT_EQ(asked, static_cast<std::size_t>(std::count_if(answers.boxes.begin(), answers.boxes.end(),
                                                            [](const trackui::Box& b) { return b.kind == "input"; })));
    ASSERT_TRUE(controller->savedRouteEntry());
    // The same path means that the first file was written again and no second one was made.
    EXPECT_EQ(first->path(), controller->savedRouteEntry()->path());
}

TEST_F(AutoRoute, TheNextPointRowOpensTheChooserAndAChosenPointIsAdded) {
    startWithController();
    // A fresh search on each call, because the dialog is deleted after closing and a kept pointer
    // would dangle.
    auto chooser = [&] { return window->findChild<ChoosePointForRoutingDialog*>(); };
    // With no points set, row 0 is the next point and row 1 does not react yet.
    controller->cellClicked(1, 0); // not the next point
    runPending();
    EXPECT_EQ(nullptr, chooser());
    controller->cellClicked(0, 0);
    runPending();
    ASSERT_NE(nullptr, chooser());
    EXPECT_TRUE(chooser()->isVisible());
    chooser()->close();
    ASSERT_TRUE(waitFor([&] {
        // Objects given to deleteLater() go when their DeferredDelete event is delivered. Sending
        // those events here makes the deletion happen inside the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return chooser() == nullptr;
    }, 2000));

    // "Choose On Map" adds nothing; a waypoint is added and centred.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Source 0 stands for "Choose On Map" and brings NaN instead of a place, so the point is left
    // to a later tap.
    controller->onPointChosen(0, nan, nan);
    EXPECT_TRUE(controller->routePoints().empty());
    // Well away from the middle of the 900 x 600 map, so the centre checks below can pass just
    // when the map has really moved.
    const auto p = at(700, 200);
    controller->onPointChosen(2, p.first, p.second);
    ASSERT_EQ(1u, controller->routePoints().size());
    EXPECT_DOUBLE_EQ(p.first, controller->routePoints()[0].first);
    // The map's coordinate has latitude first and the route point has longitude first, hence the
    // crossed members.
    EXPECT_NEAR(p.second, map()->coordinate().first, 1e-9);
    EXPECT_NEAR(p.first, map()->coordinate().second, 1e-9);
}

TEST_F(AutoRoute, FollowRouteSavesFirstAndThenAsksForAGpsProvider) {
    startWithController();
    trackui::ModalAnswerer answers;
    controller->addPoint(at(200, 450).first, at(200, 450).second);
    controller->addPoint(at(400, 450).first, at(400, 450).second);
    ASSERT_TRUE(waitForLegs(1));
    ASSERT_TRUE(waitIdle());
    answers.textAnswers.push_back({true, QStringLiteral("To the buoy")});
    // With 1 the save is the first step of following the route; with 0, as in the test above, it
    // ends with the save.
    controller->saveRoute(1);
    ASSERT_TRUE(waitFor([&] { return controller->savedRouteEntry() != nullptr; }, 10000));
    // No GPS provider is set up: the prompt, and no route assistance.
    ASSERT_TRUE(waitFor([&] {
        // Searches the whole list, because the name prompt was recorded before this box.
        return std::any_of(answers.boxes.begin(), answers.boxes.end(),
                           [](const trackui::Box& b) { return b.title == QStringLiteral("GPS Error"); });
    }, 5000));
    runFor(200); // nothing may turn route assistance on within the period
    EXPECT_FALSE(TrackManager::instance().isRouteAssistanceOn());
    // The missing GPS stops the following, but the route saved on the way is kept.
    EXPECT_EQ(QStringLiteral("To the buoy"), controller->savedRouteEntry()->name());
    // Closes dialogs that the GPS prompt may have left open as windows of their own, so that they
    // do not stay for the next test.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w != window.get() && qobject_cast<QDialog*>(w)) w->close();
    }
}

TEST_F(AutoRoute, TheMoreMenuNamesTheNextPoint) {
    startWithController();
    std::vector<QStringList> menus;
    // Stands in for showing the menu, which would wait for a user; the entries are recorded and
    // none is chosen.
    window->menuRunner = [&](QMenu& menu, const QPoint&) {
        QStringList texts;
        for (QAction* a : menu.actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        menus.push_back(texts);
    };
    controller->showMoreMenu();
    controller->addPoint(at(200, 450).first, at(200, 450).second);
    controller->showMoreMenu();
    controller->addPoint(at(400, 450).first, at(400, 450).second);
    ASSERT_TRUE(waitIdle());
    controller->showMoreMenu();
    ASSERT_EQ(3u, menus.size());
    // Entry 2 is the one that changes with the number of points: 0, 1 and 2 points give the three
    // menus. The doubled ampersand is how Qt writes a plain one in a menu text.
    EXPECT_EQ((QStringList{"Follow Route", "-", "Set Start", "-", "-", "Fuel && Time"}), menus[0]);
    EXPECT_EQ(QStringLiteral("Set End"), menus[1][2]);
    EXPECT_EQ(QStringLiteral("Add Next Stop"), menus[2][2]);
}

TEST_F(AutoRoute, TheWindowSwitchesTheModeOnAndOff) {
    // Starts without the fixture's controller, since here the window creates and owns its own.
    start();
    bool shown = false;
    window->menuRunner = [&](QMenu& menu, const QPoint&) {
        for (QAction* a : menu.actions()) {
            // One entry switches the mode, and its text depends on whether the mode is on, so both
            // texts are accepted.
            if (a->text() == QStringLiteral("Auto Route") || a->text() == QStringLiteral("End Auto Route")) {
                shown = true;
                a->trigger();
                return;
            }
        }
    };
    window->menus().moreButtonAction();
    ASSERT_TRUE(shown);
    auto* running = dynamic_cast<AutoRouteController*>(window->trackScreens().autoRouteOverlay());
    ASSERT_NE(nullptr, running);
    // Held by reference, so the search after Cancel looks at the list as it is then.
    const auto& overlays = window->mapWidget()->overlayViewControllers();
    EXPECT_NE(overlays.end(), std::find(overlays.begin(), overlays.end(), running));
    QPointer<QPushButton> deleteLast = running->deleteLastButton();

    // "Cancel" ends the mode: unregistered, then deleted with its widgets.
    QPointer<QObject> alive(running);
    qobject_cast<QPushButton*>(running->panelButton(2))->click();
    // The controller is out of the window's hands as soon as the click returns, although its
    // deletion comes later. From here on the old pointer is compared but no longer followed.
    EXPECT_EQ(nullptr, window->trackScreens().autoRouteOverlay());
    EXPECT_EQ(overlays.end(), std::find(overlays.begin(), overlays.end(), running));
    ASSERT_TRUE(waitFor([&] {
        // The deletion is deferred, as the controller's own button started it; its event is
        // delivered here so that the wait can end.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }, 5000));
    EXPECT_TRUE(deleteLast.isNull());

    // Switched on again and left on: the window's destructor deletes it.
    window->trackScreens().toggleAutoRouting();
    // The overlay is handed out as an interface type, so a dynamic_cast finds the QObject that
    // QPointer needs to track its life.
    alive = dynamic_cast<QObject*>(window->trackScreens().autoRouteOverlay());
    ASSERT_FALSE(alive.isNull());
    window.reset();
    // Checked without a wait: the window deletes the controller directly and not through a
    // deferred event.
    EXPECT_TRUE(alive.isNull());
}

TEST_F(AutoRoute, AControllerThatOutlivesTheWindowDeletesNothingTwice) {
    startWithController();
    // A route is made first, so that the request helper exists and the check for null below means
    // something.
    controller->addPoint(at(200, 450).first, at(200, 450).second);
    controller->addPoint(at(400, 450).first, at(400, 450).second);
    ASSERT_TRUE(waitForLegs(1));
    ASSERT_TRUE(waitIdle());
    // Unregistered while both sides still exist, so the window's destruction does not meet the
    // controller in its list.
    window->mapWidget()->removeOverlayViewController(controller.get());
    // The window takes its children (the panel, the request helper) with it.
    window.reset();
    // Null after the window has gone shows that the controller keeps track of widgets deleted by
    // their parent. Plain pointers would still hold the old addresses, and its destructor would
    // delete them again.
    EXPECT_EQ(nullptr, controller->deleteLastButton());
    EXPECT_EQ(nullptr, controller->pointTable());
    EXPECT_EQ(nullptr, controller->panelButton(0));
    EXPECT_EQ(nullptr, controller->requestUtil());
    controller.reset(); // must not touch any of them again
}

} // namespace
