// Long tracks and dense routes on the real main window under Xvfb: a
// recorded track of far more points than a route can be edited with,
// exported by our own export, comes back whole through Routes -> "Load
// GPX/KML"; a dense route in the editor at zoom 11 draws only the points one
// can tell apart, and among them always its first, its last and the point
// being edited; "Follow" guides along such a track whole.

#include "app/core/streams.hpp"
#include "app/nmea/nmea0183.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/overlays/route_assistance_banner.hpp"
#include "app/overlays/editable_route_drawing.hpp"
#include "app/overlays/route_creation_controller.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackscreens/route_manager_dialog.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "app/trackscreens/track_view_host.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"
#include "tests/support/loopback_port.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUdpSocket>
#include <QtTest/QTest>

#include <cmath>
#include <functional>

using namespace qov;
using namespace overlaytest;
using qovtest::shownWindow;

namespace {

// A GPX of a recorded track of `points` fixes a second apart, in segments of
// 4,500, written by our own export from a store of its own.
void writeLongTrackGpx(const QString& gpx, const QString& storeFolder, int points) {
    FileTrackStore recorded(storeFolder);
    const TrackEntrySharedPtr entry = recorded.createTrackEntry(QStringLiteral("Long passage"));
    for (int first = 0; first < points; first += 4500) {
        Track segment;
        for (int i = first; i < std::min(first + 4500, points); ++i)
            segment.addPoint(10.2 + i * 4e-6, 54.4 + i * 3e-6, 2, 2.5, 1700000000000LL + int64_t(i) * 1000);
        recorded.appendTrackSegment(entry, segment, true);
    }
    FileOutputStream out(gpx, false);
    out.open("w");
    FileTrackEntry(entry->path(), entry->name(), 1).writeGpx(out);
    out.close();
}

bool violet(QRgb p) { return qRed(p) > 100 && qBlue(p) > 150 && qGreen(p) < 60; }

class LongRoutes : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        useTrackUiStore(*store);
    }
    void TearDown() override {
        OverlayTest::TearDown();
    }
    // The route manager opened from the toolbar; null when it does not show.
    RouteManagerDialog* openRouteManager() {
        window->toolButton(2)->click();
        if (!waitFor([] { return shownWindow(QStringLiteral("Route Manager")) != nullptr; }, 5000)) return nullptr;
        return qobject_cast<RouteManagerDialog*>(shownWindow(QStringLiteral("Route Manager")));
    }
    // Answers the window's modal dialogs every 50 ms while `answer` runs, as
    // a person would: the file chooser gets `file` (in the test's folder)
    // typed in, a message box is read into `boxes` and closed.
    void answerModals(QTimer& answer, QStringList& boxes, const QString& file) {
        QObject::connect(&answer, &QTimer::timeout, [this, &boxes, file] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
                auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!name) return;
                chooser->setDirectory(dir.path());
                name->setText(file);
                QMetaObject::invokeMethod(chooser, "accept");
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
                box->accept();
            }
        });
        answer.start(50);
    }
    // Loads `file` (in the test's folder) through the route manager's "Load
    // GPX/KML", opened from the toolbar, `answer` typing its name into the
    // chooser and reading the boxes into `boxes`; returns once a box was read
    // or something was said.
    void loadThroughRouteManager(const QString& file, QTimer& answer, QStringList& boxes,
                                 RouteManagerDialog*& manager) {
        manager = openRouteManager();
        ASSERT_NE(manager, nullptr);
        QPushButton* load = qovtest::buttonWithText(manager, QStringLiteral("Load GPX/KML"));
        ASSERT_NE(load, nullptr);
        answerModals(answer, boxes, file);
        QTimer::singleShot(0, load, &QPushButton::click);
        ASSERT_TRUE(waitFor([&] { return !boxes.isEmpty() || !said.empty(); }, 60000));
    }
    // A recorded track of `points` fixes written as passage.gpx, the window
    // started and the file loaded as above.
    void loadLongTrack(int points, QTimer& answer, QStringList& boxes, RouteManagerDialog*& manager) {
        writeLongTrackGpx(dir.filePath(QStringLiteral("passage.gpx")), dir.filePath(QStringLiteral("recorded/importdb")),
                          points);
        start();
        loadThroughRouteManager(QStringLiteral("passage.gpx"), answer, boxes, manager);
    }
    // Sends a fix at 5 knots on `trackTrue` to the UDP GPS on `port` once a
    // half second until `answered` holds; false when 60 fixes were not enough.
    static bool sendFixUntil(quint16 port, double longitude, double latitude, double trackTrue,
                             const std::function<bool()>& answered) {
        nmea0183::Rmc r;
        r.time = nmea0183::Time{12, 0, 0};
        r.status = 'A';
        r.longitude = longitude;
        r.latitude = latitude;
        r.speedKnots = 5.0;
        r.trackTrue = trackTrue;
        r.date = nmea0183::Date{27, 12, 2026};
        const QByteArray datagram = QByteArray::fromStdString(nmea0183::format(r, "GP") + "\r\n");
        QUdpSocket sender;
        for (int i = 0; i < 60; ++i) {
            sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
            if (waitFor(answered, 500)) return true;
        }
        return false;
    }
    // The boxes read, then what the window said, each as "title: text".
    QStringList reported(const QStringList& boxes) const {
        QStringList all = boxes;
        for (const Message& m : said) all << m.title + QStringLiteral(": ") + m.text;
        return all;
    }
    QPoint pixelOf(const EditableRoute& route, int i) const {
        return map()->pixelForCoordinate(QNav::Coordinate(route.latitudes()[i], route.longitudes()[i])).toPoint();
    }
};

// 27,000 fixes, 7.5 hours at one a second, recorded in segments into a
// store of its own and exported there as GPX; then imported through the
// route manager's "Load GPX/KML" as a person does it.
TEST_F(LongRoutes, ATrackOfManyMorePointsThanARouteCanBeEditedWithImportsWhole) {
    constexpr int kPoints = 27000;
    // The chooser gets the file typed in; the box that follows is read and
    // closed.
    QStringList boxes;
    QTimer answer;
    RouteManagerDialog* manager = nullptr;
    ASSERT_NO_FATAL_FAILURE(loadLongTrack(kPoints, answer, boxes, manager));
    answer.stop();
    EXPECT_EQ(reported(boxes), QStringList{QStringLiteral("Successful Import: Imported 1 track. The track is listed under Routes.")});

    // Listed under its name, with every point.
    ASSERT_TRUE(waitFor([&] { return manager->routesTab()->list()->count() > 0; }, 5000));
    QStringList listed;
    for (int i = 0; i < manager->routesTab()->list()->count(); ++i)
        listed << manager->routesTab()->list()->item(i)->text();
    EXPECT_TRUE(listed.contains(QStringLiteral("Long passage"))) << listed.join(',').toStdString();
    ASSERT_EQ(store->routes().size(), 1u);
    size_t points = 0;
    for (const auto& segment :
         FileTrackEntry(store->routes()[0]->path(), store->routes()[0]->name(), 0).segmentEntries())
        points += segment->loadTrack()->points.size();
    EXPECT_EQ(points, size_t(kPoints));
    manager->close();
    runPending();
}

// A track of 12,000 points (4.8 km), imported through "Load GPX/KML", is
// followed from the route manager: guidance starts with no error, and a fix
// half way along it names the next marker.
TEST_F(LongRoutes, FollowGuidesAlongATrackOfMorePointsThanARouteCanBeEditedWith) {
    const quint16 port = qovtest::freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    nmeatest::NmeaOptionsScope nmeaOptions;
    nmeaOptions.setUdpGps(port);
    constexpr int kPoints = 12000;
    QStringList boxes;
    QTimer answer;
    RouteManagerDialog* manager = nullptr;
    ASSERT_NO_FATAL_FAILURE(loadLongTrack(kPoints, answer, boxes, manager));
    ASSERT_EQ(boxes, QStringList{QStringLiteral("Successful Import: Imported 1 track. The track is listed under Routes.")});
    boxes.clear();
    ASSERT_TRUE(waitFor([&] { return manager->routesTab()->list()->count() > 0; }, 5000));

    // The manager closes once it has handed the route to the window.
    QPointer<RouteManagerDialog> open(manager);
    manager->routesTab()->list()->setCurrentRow(0);
    manager->routesTab()->followRouteAction();
    TrackManager& tracks = TrackManager::instance();
    ASSERT_TRUE(waitFor([&] { return tracks.isRouteAssistanceOn() || !boxes.isEmpty() || !said.empty(); }, 30000));
    answer.stop();
    const QStringList afterFollow = reported(boxes);
    EXPECT_TRUE(afterFollow.isEmpty()) << afterFollow.join('\n').toStdString();
    ASSERT_TRUE(tracks.isRouteAssistanceOn());
    auto* banner = qobject_cast<RouteAssistanceUI*>(window->liveModes().routeAssistanceObject());
    ASSERT_NE(banner, nullptr);

    // A fix on the track half way along, sent until guidance answers it.
    const bool guided = sendFixUntil(port, 10.2 + 6000 * 4e-6, 54.4 + 6000 * 3e-6, 53.0, [&] {
        return banner->firstLabel()->text().startsWith(QStringLiteral("Marker:"));
    });
    EXPECT_TRUE(guided) << banner->firstLabel()->text().toStdString() << " | "
                        << banner->secondLabel()->text().toStdString();
    window->liveModes().stopRouteAssistance();
    if (open) open->close();
    runPending();
    nmea::shutdownNmeaServices();
}

// A route of 2,500 points 0.001 degrees apart (rows about 5 pixels apart at
// zoom 11): one of its middle points is dragged at zoom 15, then the map
// goes out to zoom 11.
TEST_F(LongRoutes, ADenseRouteDrawsItsFirstLastAndEditedPointAndThinsTheRest) {
    start();
    constexpr int kSide = 50;
    constexpr double kLon = 10.26, kLat = 54.46;
    EditableRouteSharedPtr route = makeEditableRoute(true);
    for (int k = 0; k < kSide * kSide; ++k)
        route->appendPointWithName(kLon + 0.001 * (k % kSide), kLat + 0.001 * (k / kSide),
                                   QStringLiteral("Marker %1").arg(k));
    const int last = kSide * kSide - 1;
    const int edited = 25 * kSide + 17; // inside the square, far from both ends
    const QNav::Coordinate middle(kLat + 0.025, kLon + 0.025);

    const QNav::Coordinate at(route->latitudes()[edited], route->longitudes()[edited]);
    map()->setCoordinateZoom(at, 15);
    window->trackScreens().startRouteEditing(nullptr, route, false);
    auto* editor = dynamic_cast<RouteCreationController*>(window->trackScreens().routeEditorOverlay());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntilDrawn());
    // Dragged a few pixels by the mouse, as a person does it, taken by its
    // marker (which stands above the point; the neighbour's name lies
    // beside the point).
    const QPoint from = pixelOf(*route, edited) + QPoint(0, -12);
    QWidget* view = window->mapWidget();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(4, 3)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, from + QPoint(4, 3));
    AddEditableRouteToMap& drawing = *editor->drawing();
    ASSERT_EQ(drawing.editedPoint(), edited);
    ASSERT_EQ(route->size(), last + 1) << "the drag added no point";

    map()->setCoordinateZoom(middle, 11);
    ASSERT_TRUE(waitUntilDrawn());
    const QImage image = grab();
    savePng(image, "dense-route-z11.png");

    // The three are drawn and under the cursor at their points: a marker
    // stands above each point.
    struct Key {
        const char* what;
        int index;
    };
    for (const Key& key : {Key{"first", 0}, Key{"last", last}, Key{"edited", edited}}) {
        SCOPED_TRACE(key.what);
        const QPoint p = pixelOf(*route, key.index);
        EXPECT_EQ(drawing.hitTest(p.x(), p.y()), std::make_pair(0, key.index));
        int marked = 0;
        for (int dy = -14; dy <= -3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) marked += violet(image.pixel(p + QPoint(dx, dy))) ? 1 : 0;
        EXPECT_GT(marked, 5);
    }

    // The rest thinned: drawn all, the markers would cover the square (the
    // black route line showing through at 3 % of it); here the line shows
    // between those drawn.
    const QPoint sw = pixelOf(*route, 0), ne = pixelOf(*route, last);
    ASSERT_GT(ne.x() - sw.x(), 100);
    ASSERT_GT(sw.y() - ne.y(), 100);
    auto black = [](QRgb p) { return qRed(p) < 30 && qGreen(p) < 30 && qBlue(p) < 30; };
    int inside = 0, covered = 0, line = 0;
    for (int y = ne.y() + 10; y < sw.y() - 10; ++y)
        for (int x = sw.x() + 10; x < ne.x() - 10; ++x) {
            ++inside;
            covered += violet(image.pixel(x, y)) ? 1 : 0;
            line += black(image.pixel(x, y)) ? 1 : 0;
        }
    EXPECT_GT(line, inside / 2) << line << " of " << inside;
    EXPECT_LT(covered, inside / 8) << covered << " of " << inside;
    // Thinned, not gone: markers stand inside the square too.
    EXPECT_GT(covered, 0);
}

// The point being edited follows the editor's notifications, and the
// points that move down or up with a removal or an insertion.
TEST_F(LongRoutes, TheEditedPointFollowsMovesRemovalsAndInsertions) {
    start();
    EditableRouteSharedPtr route = makeEditableRoute(true);
    for (int i = 0; i < 6; ++i) route->appendPointWithName(10.3 + 0.01 * i, 54.5, QStringLiteral("P%1").arg(i));
    AddEditableRouteToMap drawing(window.get(), route.get(), true, true, true);
    drawing.drawAll(1);
    EXPECT_EQ(drawing.editedPoint(), -1);
    struct Step {
        const char* what;
        std::function<void()> act;
        int edited;
    };
    const Step steps[] = {
        {"moved", [&] { route->movePoint(4, 10.35, 54.51); drawing.routePointMoved(4); }, 4},
        {"an earlier one removed", [&] { route->removePoint(1); drawing.routePointRemoved(1); }, 3},
        {"a later one removed", [&] { route->removePoint(4); drawing.routePointRemoved(4); }, 3},
        {"one inserted before it", [&] { route->insertMidpointAfter(0); drawing.routePointInserted(1); }, 1},
        {"renamed", [&] { route->setPointName(4, QStringLiteral("R")); drawing.routePointRenamed(4); }, 4},
        {"dragged", [&] { drawing.beginRoutePointDrag(2); drawing.endRoutePointDrag(); }, 2},
        {"itself removed", [&] { route->removePoint(2); drawing.routePointRemoved(2); }, -1},
        {"a move outside the route", [&] { drawing.routePointMoved(99); }, -1},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(drawing.editedPoint(), step.edited) << step.what;
        EXPECT_EQ(int(drawing.routePointGroup()->getUserMarkersV().size()), route->size()) << step.what;
    }
}

} // namespace

// Follow from the route manager, with a fix sent over UDP: a route whose
// third point has no name calls it "Point 3" (the others keep their names),
// and an imported track of two segments 2 km apart is followed along its
// first segment only, whose end the banner names, never across the gap.
TEST_F(LongRoutes, FollowKeepsPointNamesNumbersTheUnnamedAndNeverCrossesAGap) {
    const quint16 port = qovtest::freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    nmeatest::NmeaOptionsScope nmeaOptions;
    nmeaOptions.setUdpGps(port);
    auto point = [](const char* tag, double lat, double lon, const char* name) {
        QByteArray p = QByteArray("<") + tag + " lat=\"" + QByteArray::number(lat, 'f', 6) + "\" lon=\"" +
                       QByteArray::number(lon, 'f', 6) + "\">";
        if (*name) p += QByteArray("<name>") + name + "</name>";
        return p + "</" + tag + ">\n";
    };
    const char* const head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    // Six points 1.1 km apart going north, the third unnamed.
    QByteArray plan = QByteArray(head) + "<rte><name>Plan</name>\n";
    const char* const names[] = {"HARBOUR", "RED", "", "CHANEND", "GREEN", "BERTH"};
    for (int i = 0; i < 6; ++i) plan += point("rtept", 54.40 + i * 0.01, 10.2, names[i]);
    plan += "</rte></gpx>\n";
    // Two segments of ten points going north, the second 2 km east.
    QByteArray gap = QByteArray(head) + "<trk><name>Gap</name>\n";
    for (int part = 0; part < 2; ++part) {
        gap += "<trkseg>\n";
        for (int i = 0; i < 10; ++i) gap += point("trkpt", 54.40 + (part * 10 + i) * 0.002, 10.2 + part * 0.03, "");
        gap += "</trkseg>\n";
    }
    gap += "</trk></gpx>\n";
    struct Case {
        const char* file;
        QByteArray gpx;
        const char* listed;
        double latitude; // of the fix, at longitude 10.2 heading north
        const char* next;
    };
    const Case cases[] = {
        {"plan.gpx", plan, "Plan", 54.415, "Point 3"},
        {"gap.gpx", gap, "Gap", 54.414, "End of part 1 of 2"},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(dir.filePath(QString::fromLatin1(c.file)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.gpx);
        file.close();
        QStringList boxes;
        QTimer answer;
        RouteManagerDialog* manager = nullptr;
        ASSERT_NO_FATAL_FAILURE(loadThroughRouteManager(QString::fromLatin1(c.file), answer, boxes, manager));
        boxes.clear();
        QListWidget* list = manager->routesTab()->list();
        int row = -1;
        ASSERT_TRUE(waitFor([&] {
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text() == QLatin1String(c.listed)) row = i;
            return row >= 0;
        }, 5000));
        QPointer<RouteManagerDialog> open(manager);
        list->setCurrentRow(row);
        manager->routesTab()->followRouteAction();
        TrackManager& tracks = TrackManager::instance();
        ASSERT_TRUE(waitFor([&] { return tracks.isRouteAssistanceOn() || !boxes.isEmpty(); }, 30000));
        answer.stop();
        ASSERT_TRUE(tracks.isRouteAssistanceOn()) << boxes.join('\n').toStdString();
        auto* banner = qobject_cast<RouteAssistanceUI*>(window->liveModes().routeAssistanceObject());
        ASSERT_NE(banner, nullptr);

        const QString expected = QString::fromLatin1(c.next);
        const bool guided =
            sendFixUntil(port, 10.2, c.latitude, 0.0, [&] { return banner->firstLabel()->text() == expected; });
        EXPECT_TRUE(guided) << banner->firstLabel()->text().toStdString() << " | "
                            << banner->secondLabel()->text().toStdString();
        qovtest::savePng(window->grab().toImage(), std::string("follow-") + c.file + ".png");
        window->liveModes().stopRouteAssistance();
        if (open) open->close();
        runPending();
    }
    nmea::shutdownNmeaServices();
}
