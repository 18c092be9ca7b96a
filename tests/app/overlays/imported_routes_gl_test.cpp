// Routes and tracks across the 180th meridian on the real main window under
// Xvfb, imported as a person does it (Routes -> "Load GPX/KML") or stored by
// a recording: each leg is drawn the short way as one line across the
// meridian, and its label, the statistics and the measuring tool give the
// geodesic figures (GeographicLib, WGS84: the route's crossing leg 64.99 nmi
// at an initial 62.77 degrees, the whole route 591.9689 nmi, shown cut to
// 591.96).

#include "app/core/app_options.hpp"
#include "app/core/geodesy.hpp"
#include "app/overlays/distance_bearing_tool.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/waypoint_overlays.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackmanager/route_manager_dialog.hpp"
#include "app/trackmanager/track_view_host.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using namespace qov;
using namespace overlaytest;
using qovtest::shownWindow;

namespace {

bool dark(QRgb p) { return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90; }

struct Point {
    double latitude, longitude;
};
// Fiji to Samoa, across the meridian on the second leg.
const Point kPassage[] = {{-17.0, 178.5}, {-16.5, 179.5}, {-16.0, -179.5}, {-15.0, -178.0}, {-13.8, -172.0}};

class ImportedRoutes : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        useTrackUiStore(*store);
        AppOptions::instance().setDistanceUnit(2); // nmi
    }

    RouteManagerDialog* openManager() {
        window->toolButton(2)->click();
        if (!waitFor([] { return shownWindow(QStringLiteral("Route Manager")) != nullptr; }, 5000)) return nullptr;
        return qobject_cast<RouteManagerDialog*>(shownWindow(QStringLiteral("Route Manager")));
    }

    // Runs `trigger` and answers what it opens until a box has come: the
    // file chooser gets `fileName` typed in (from the test folder), a box is
    // read and closed by its "Ok" (or accepted). Gives the boxes and
    // messages that came, as "title: text".
    QStringList answering(const std::function<void()>& trigger, const QString& fileName = QString(),
                          const QString& untilTitle = QString()) {
        said.clear();
        QStringList boxes;
        bool done = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
                auto* edit = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!edit) return;
                chooser->setDirectory(dir.path());
                edit->setText(fileName);
                QMetaObject::invokeMethod(chooser, "accept");
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
                done = untilTitle.isEmpty() || box->windowTitle() == untilTitle;
                if (QPushButton* ok = qovtest::buttonWithText(box, QStringLiteral("Ok")))
                    ok->click();
                else
                    box->accept();
            }
        });
        answer.start(50);
        QTimer::singleShot(0, trigger);
        waitFor([&] { return done || !said.empty(); }, 30000);
        answer.stop();
        for (const Message& s : said) boxes << s.title + QStringLiteral(": ") + s.text;
        return boxes;
    }

    // Writes `content` as `name` into the test folder and imports it through
    // the manager's "Load GPX/KML".
    QStringList importThroughManager(RouteManagerDialog* manager, const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return {"not written"};
        file.close();
        QPushButton* load = qovtest::buttonWithText(manager, QStringLiteral("Load GPX/KML"));
        if (!load) return {"no button"};
        return answering([load] { load->click(); }, name);
    }

    // Ticks the tab's only row and opens its statistics; gives the texts of
    // the figures' labels, the dialog closed again.
    QStringList statsOfOnlyRow(TrackListTab* tab) {
        if (tab->list()->count() != 1) return {"rows: " + QString::number(tab->list()->count())};
        tab->list()->item(0)->setCheckState(Qt::Checked);
        tab->showStatsSelectedItems(false);
        if (!waitFor([] { return shownWindow(QStringLiteral("Stats/Summary")) != nullptr; }, 10000)) return {"no stats"};
        QWidget* stats = shownWindow(QStringLiteral("Stats/Summary"));
        QStringList texts;
        for (QLabel* label : stats->findChildren<QLabel*>()) texts << label->text();
        stats->close();
        runPending();
        tab->list()->item(0)->setCheckState(Qt::Unchecked);
        return texts;
    }

    // Views the tab's only row on the map, centred between the meridians at
    // zoom 5 on a white chart; gives the picture, saved as `png`.
    QImage viewOnlyRow(TrackListTab* tab, const char* png) {
        tab->list()->item(0)->setCheckState(Qt::Checked);
        tab->viewAction();
        if (!waitFor([this] { return window->trackScreens().simplifiedTrackOverlay() &&
                                     window->trackScreens().simplifiedTrackOverlay()->line(); },
                     10000))
            return QImage();
        map()->setCoordinateZoom(QNav::Coordinate(-15.5, -177.0), 5);
        if (!waitUntilDrawn()) return QImage();
        const QImage image = grab();
        savePng(image, png);
        return image;
    }

    QPoint pixelOf(double latitude, double longitude) const {
        return map()->pixelForCoordinate(QNav::Coordinate(latitude, longitude)).toPoint();
    }

    // The columns holding dark pixels between the rows top and bottom.
    static std::pair<int, int> darkColumns(const QImage& image, int top, int bottom) {
        int left = image.width(), right = -1;
        for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (dark(image.pixel(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return {left, right};
    }
};

QByteArray passageGpx() {
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                     "<rte><name>Fiji to Samoa</name>\n";
    int i = 0;
    for (const Point& p : kPassage)
        gpx += "<rtept lat=\"" + QByteArray::number(p.latitude) + "\" lon=\"" + QByteArray::number(p.longitude) +
               "\"><name>P" + QByteArray::number(i++) + "</name></rtept>\n";
    return gpx + "</rte>\n</gpx>\n";
}

TEST_F(ImportedRoutes, ARouteAcrossTheMeridianIsDrawnTheShortWayAndMeasuredOnTheEllipsoid) {
    start(900, 600);
    ASSERT_TRUE(plainBackground());
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(importThroughManager(manager, QStringLiteral("passage.gpx"), passageGpx()),
              QStringList{QStringLiteral("Successful Import: Imported 1 route.")});
    ASSERT_TRUE(waitFor([&] { return manager->routesTab()->list()->count() == 1; }, 5000));

    const QStringList stats = statsOfOnlyRow(manager->routesTab());
    EXPECT_TRUE(stats.contains(QStringLiteral("591.96 nmi"))) << stats.join('|').toStdString();

    // Each leg is labelled with its geodesic length and initial bearing,
    // and the rhumb line's bearing where that differs.
    const QImage image = viewOnlyRow(manager->routesTab(), "route-across-180-z5.png");
    ASSERT_FALSE(image.isNull());
    const std::shared_ptr<navglh::Polyline> line = window->trackScreens().simplifiedTrackOverlay()->line();
    ASSERT_EQ(line->getLabels().size(), 4u);
    EXPECT_EQ(line->getLabels()[1], "64.99 nmi, 62.77° great circle, rhumb 62.63°");

    // One line the short way: dark on the crossing leg's middle, nothing
    // west of the first point or east of the last (the long way round
    // crossed the whole map).
    const QPoint west = pixelOf(kPassage[1].latitude, kPassage[1].longitude);
    const QPoint east = pixelOf(kPassage[2].latitude, kPassage[2].longitude + 360.0);
    ASSERT_LT(west.x(), east.x());
    ASSERT_LT(east.x() - west.x(), 60);
    bool onLeg = false;
    const QPoint middle = (west + east) / 2;
    for (int dy = -2; dy <= 2; ++dy) onLeg = onLeg || dark(image.pixel(middle + QPoint(0, dy)));
    EXPECT_TRUE(onLeg) << std::hex << image.pixel(middle);
    const QPoint first = pixelOf(kPassage[0].latitude, kPassage[0].longitude);
    const QPoint last = pixelOf(kPassage[4].latitude, kPassage[4].longitude + 360.0);
    const auto [left, right] = darkColumns(image, last.y() - 4, first.y() + 4);
    EXPECT_GE(left, first.x() - 20);
    EXPECT_LE(right, last.x() + 20);
    // View closed the manager.
    EXPECT_EQ(shownWindow(QStringLiteral("Route Manager")), nullptr);
}

// Share with "Export To" set to "To Disk": the box says the file was
// written and where, the file keeps the route's letters in its name, is GPX
// 1.1 by the schema, and imports again with every name exact.
TEST_F(ImportedRoutes, ARouteSharedToDiskIsValidGpxNamedWithItsLettersAndImportsAgain) {
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils)";
    const QString name = QString::fromUtf8("Kiel & Förde <test>");
    const QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                           "<rte><name>Kiel &amp; F\xc3\xb6rde &lt;test&gt;</name>\n"
                           "<rtept lat=\"54.33\" lon=\"10.15\"><name>Tonne &quot;3&quot; &amp; &lt;Gr\xc3\xbcn&gt;</name></rtept>\n"
                           "<rtept lat=\"54.40\" lon=\"10.20\"><name>Leuchtturm</name></rtept>\n"
                           "</rte>\n</gpx>\n";
    start(900, 600);
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(importThroughManager(manager, QStringLiteral("kiel.gpx"), gpx),
              QStringList{QStringLiteral("Successful Import: Imported 1 route.")});
    ASSERT_TRUE(waitFor([&] { return manager->routesTab()->list()->count() == 1; }, 5000));

    AppOptions::instance().setExportToDisk(true);
    const QString folder = AppOptions::instance().exportsFolder();
    TrackListTab* routes = manager->routesTab();
    routes->list()->item(0)->setCheckState(Qt::Checked);
    const QStringList boxes =
        answering([routes] { routes->shareSelectedItems(false); }, QString(), QStringLiteral("Track Export Done"));
    ASSERT_EQ(boxes.size(), 2) << boxes.join('|').toStdString();
    EXPECT_EQ(boxes[1], QStringLiteral("Track Export Done: 1 file exported.\nExported in folder: ") +
                            QDir::toNativeSeparators(folder) + QLatin1Char('\n'));
    const QString file = folder + QString::fromUtf8("/Kiel & Förde _te-0.gpx");
    ASSERT_TRUE(QFileInfo(file).isFile()) << QDir(folder).entryList().join('|').toStdString();

    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"),
                         QStringLiteral(QOV_SOURCE_DIR "/tests/data/gpx/gpx11.xsd"), file});
    ASSERT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    // Our own export imports again, named as it was.
    QFile::copy(file, dir.filePath(QStringLiteral("again.gpx")));
    QFile::remove(dir.filePath(QStringLiteral("kiel.gpx")));
    EXPECT_EQ(answering([manager] { qovtest::buttonWithText(manager, QStringLiteral("Load GPX/KML"))->click(); },
                        QStringLiteral("again.gpx")),
              QStringList{QStringLiteral("Successful Import: Imported 1 route.")});
    ASSERT_EQ(store->routes().size(), 2u);
    QStringList names;
    for (const TrackEntrySharedPtr& entry : store->routes()) {
        const PoiCollectionSharedPtr points =
            FileTrackEntry(entry->path(), entry->name(), 0).loadRoutePoints();
        names << entry->name() + QStringLiteral(": ") + (points && points->size() > 0 ? points->at(0)->name() : "");
    }
    const QString expected = name + QString::fromUtf8(": Tonne \"3\" & <Grün>");
    EXPECT_EQ(names, (QStringList{expected, expected}));
    AppOptions::instance().setExportToDisk(false);
    manager->close();
    runPending();
}

// Three routes, a track of two segments and two waypoints: the box names
// the tab the track is listed under, and the track is there. Viewed, each
// segment is drawn from its own first point (a segment's points once came
// from a track already freed, so its first point was whatever the freed
// memory held and the line was drawn nowhere near).
TEST_F(ImportedRoutes, TheImportBoxNamesTheTabWhereAnImportedTrackIsListed) {
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                     "<wpt lat=\"54.30\" lon=\"10.10\"><name>W1</name></wpt>"
                     "<wpt lat=\"54.31\" lon=\"10.11\"><name>W2</name></wpt>\n";
    for (int r = 0; r < 3; ++r)
        gpx += "<rte><name>R" + QByteArray::number(r) + "</name><rtept lat=\"54.3\" lon=\"10.1\"/>"
               "<rtept lat=\"54.4\" lon=\"10.2\"/></rte>\n";
    gpx += "<trk><name>Two legs</name>"
           "<trkseg><trkpt lat=\"54.30\" lon=\"10.10\"/><trkpt lat=\"54.31\" lon=\"10.11\"/></trkseg>"
           "<trkseg><trkpt lat=\"54.40\" lon=\"10.30\"/><trkpt lat=\"54.41\" lon=\"10.31\"/></trkseg></trk>\n"
           "</gpx>\n";
    start(900, 600);
    ASSERT_TRUE(plainBackground());
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(importThroughManager(manager, QStringLiteral("mixed.gpx"), gpx),
              QStringList{QStringLiteral(
                  "Successful Import: Imported 3 routes, 1 track, 2 waypoints. The track is listed under Routes.")});
    ASSERT_TRUE(waitFor([&] { return manager->routesTab()->list()->count() == 4; }, 5000));
    QStringList listed;
    for (int i = 0; i < manager->routesTab()->list()->count(); ++i)
        listed << manager->routesTab()->list()->item(i)->text();
    const int row = listed.indexOf(QStringLiteral("Two legs"));
    ASSERT_GE(row, 0) << listed.join('|').toStdString();

    // Viewed, each segment is drawn and the gap between them is not.
    manager->routesTab()->list()->item(row)->setCheckState(Qt::Checked);
    manager->routesTab()->viewAction();
    ASSERT_TRUE(waitFor([this] { return window->trackScreens().simplifiedTrackOverlay() &&
                                        window->trackScreens().simplifiedTrackOverlay()->line(); },
                        10000));
    // One line per segment, each from its own first point to its last.
    const std::shared_ptr<navglh::Polyline> line = window->trackScreens().simplifiedTrackOverlay()->line();
    ASSERT_EQ(line->getSegments().size(), 2u);
    const double ends[2][4] = {{54.30, 10.10, 54.31, 10.11}, {54.40, 10.30, 54.41, 10.31}};
    for (std::size_t k = 0; k < 2; ++k) {
        const navglh::Polyline::Segment& segment = *line->getSegments()[k];
        ASSERT_GE(segment.size(), 2u) << k; // with the points of its geodesic between
        EXPECT_DOUBLE_EQ(segment.front().latitude, ends[k][0]) << k;
        EXPECT_DOUBLE_EQ(segment.front().longitude, ends[k][1]) << k;
        EXPECT_DOUBLE_EQ(segment.back().latitude, ends[k][2]) << k;
        EXPECT_DOUBLE_EQ(segment.back().longitude, ends[k][3]) << k;
    }
    map()->setCoordinateZoom(QNav::Coordinate(54.355, 10.205), 10);
    ASSERT_TRUE(waitUntilDrawn());
    QImage image;
    auto darkNear = [&](double latitude, double longitude) {
        const QPoint p = pixelOf(latitude, longitude);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (dark(image.pixel(p + QPoint(dx, dy)))) return true;
        return false;
    };
    // The view moves the camera to the track itself, and that move may still
    // be under way: the camera is put back where the picture is read until
    // it stays there and the line is drawn.
    auto atTarget = [&] {
        const QNav::Coordinate c = map()->coordinate();
        return std::fabs(c.first - 54.355) < 1e-7 && std::fabs(c.second - 10.205) < 1e-7 &&
               std::fabs(map()->zoom() - 10) < 1e-9;
    };
    waitFor([&] {
        if (!atTarget()) {
            map()->setCoordinateZoom(QNav::Coordinate(54.355, 10.205), 10);
            return false;
        }
        if (!waitUntilDrawn()) return false;
        image = grab();
        return atTarget() && darkNear(54.305, 10.105) && darkNear(54.405, 10.305);
    }, 15000);
    savePng(image, "track-two-segments-z10.png");
    ASSERT_TRUE(atTarget());
    EXPECT_TRUE(darkNear(54.305, 10.105));
    EXPECT_TRUE(darkNear(54.405, 10.305));
    EXPECT_FALSE(darkNear(54.355, 10.205)) << "the gap is drawn as a leg";
}

// A KMZ that the archive checks refuse (its document padded with 4 MiB of
// blanks packs about a thousand to one, as no real data does) is imported
// through "Load GPX/KML" as a person does it: the error box says why in
// words, nothing is listed or stored, and nothing is left unpacked.
TEST_F(ImportedRoutes, AKmzRefusedByTheArchiveChecksSaysWhyAndStoresNothing) {
    const QString archive = dir.filePath(QStringLiteral("padded.kmz"));
    {
        QuaZip zip(archive);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile out(&zip);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("doc.kml"))));
        out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
                  "<!--" + QByteArray(4 << 20, ' ') + "-->"
                  "<Placemark><name>Leg</name><LineString><coordinates>10.1,54.3 10.2,54.4</coordinates>"
                  "</LineString></Placemark></Document></kml>\n");
        out.close();
        zip.close();
    }
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    start(900, 600);
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    const QStringList boxes = importThroughManager(manager, QStringLiteral("padded.kmz"), bytes);
    ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Error Loading GPX/KML: The archive entry doc.kml unpacks to ")))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral(" times its packed size ("))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("more than real data does; it is refused."))) << boxes[0].toStdString();
    ASSERT_EQ(manager->routesTab()->list()->count(), 1);
    EXPECT_EQ(manager->routesTab()->list()->item(0)->text(), QStringLiteral("**No created or imported routes on device**"));
    EXPECT_TRUE(store->routes().empty());
    EXPECT_TRUE(QDir(store->tempUploadFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    manager->close();
    runPending();
}

TEST_F(ImportedRoutes, AStoredTrackAcrossTheMeridianIsDrawnAndMeasuredTheShortWay) {
    // A recording eastward across the meridian, a fix every 0.1 degrees.
    Track track;
    track.startTime = 1000;
    for (int i = 0; i <= 20; ++i) {
        double longitude = 179.0 + 0.1 * i;
        if (longitude >= 180.0) longitude -= 360.0;
        // Ten minutes apart: 10.7 km at 35 knots, no jump of the receiver.
        track.append(TrackPoint(-16.0, longitude, 5.0f, 1000 + i * 600000, 0, 1));
    }
    TrackEntrySharedPtr entry = store->createTrackEntry(QStringLiteral("Across"));
    store->appendTrackSegment(entry, track, true);
    start(900, 600);
    ASSERT_TRUE(plainBackground());
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);

    // The parallel of 16 S on WGS84, N cos(lat) times 2 degrees: 214,069 m, 115.58 nmi.
    const QStringList stats = statsOfOnlyRow(manager->tracksTab());
    EXPECT_TRUE(stats.contains(QStringLiteral("115.58 nmi"))) << stats.join('|').toStdString();

    const QImage image = viewOnlyRow(manager->tracksTab(), "track-across-180-z5.png");
    ASSERT_FALSE(image.isNull());
    const QPoint from = pixelOf(-16.0, 179.0), to = pixelOf(-16.0, 181.0);
    ASSERT_LT(to.x() - from.x(), 120);
    EXPECT_TRUE(dark(image.pixel((from + to) / 2))) << std::hex << image.pixel((from + to) / 2);
    const auto [left, right] = darkColumns(image, from.y() - 3, from.y() + 4);
    EXPECT_GE(left, from.x() - 5);
    EXPECT_LE(right, to.x() + 5);
    // View closed the manager.
    EXPECT_EQ(shownWindow(QStringLiteral("Route Manager")), nullptr);
}

TEST_F(ImportedRoutes, TheMeasuringToolAcrossTheMeridianGivesTheShortWay) {
    start(900, 600);
    map()->setCoordinateZoom(QNav::Coordinate(-16.0, 179.9), 8);
    ASSERT_TRUE(waitUntilDrawn());
    // "Measure" starts the tool: its second end lies a third of the width
    // east, across the meridian.
    window->toolButton(3)->click();
    auto* controller = dynamic_cast<DistanceBearingViewController*>(window->trackScreens().distanceToolOverlay());
    ASSERT_NE(controller, nullptr);
    DistanceBearingView& view = *controller->view();
    EXPECT_EQ(view.endpointPixel(1), QPoint(750, 300));
    // 300 pixels at zoom 8 (512-pixel tiles): 0.82 degrees of longitude.
    const QNav::Coordinate end = map()->coordinateForPixel(QPointF(750, 300));
    ASSERT_LT(geodesy::unwrapLongitude(end.second, 179.9) - 179.9, 1.0);
    const double metres = geodesy::distanceMetres(-16.0, 179.9, end.first, end.second);
    EXPECT_NEAR(view.distance(), metres, 1.0);
    EXPECT_LT(view.distance(), 100000.0);
    EXPECT_NEAR(view.bearing(1), 90.0, 0.01);
    EXPECT_NEAR(view.bearing(0), 270.0, 0.01);
    // After a pan across the meridian both ends stay beside each other.
    map()->setCoordinateZoom(QNav::Coordinate(-16.0, -179.9), 8);
    controller->onRenderFrame();
    EXPECT_LT(std::abs(view.endpointPixel(1).x() - view.endpointPixel(0).x() - 300), 3)
        << view.endpointPixel(0).x() << " " << view.endpointPixel(1).x();
    window->toolButton(3)->click();
    runPending();
}

} // namespace

// A planned ocean route with legs far longer than ten degrees, imported and
// opened in Stats through the window: the distance is the sum of its legs'
// geodesic lengths, the time follows from it, and the cruising speed reads
// as the pace beside it (2.50 knots).
TEST_F(ImportedRoutes, StatsOfAnOceanRouteCountEveryLeg) {
    struct Point {
        double latitude, longitude;
    };
    const Point points[] = {{-33.85, 151.27}, {-17.8, 178.6}, {21.3, -157.9}, {37.8, -122.47}};
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                     "<rte><name>Sydney to San Francisco</name>\n";
    double metres = 0;
    for (size_t i = 0; i < std::size(points); ++i) {
        gpx += "<rtept lat=\"" + QByteArray::number(points[i].latitude) + "\" lon=\"" +
               QByteArray::number(points[i].longitude) + "\"><name>S" + QByteArray::number(int(i)) + "</name></rtept>\n";
        if (i > 0)
            metres += geodesy::distanceMetres(points[i - 1].latitude, points[i - 1].longitude, points[i].latitude,
                                              points[i].longitude);
    }
    gpx += "</rte>\n</gpx>\n";
    start(900, 600);
    ASSERT_TRUE(plainBackground());
    AppOptions::instance().setDistanceUnit(2);
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(importThroughManager(manager, QStringLiteral("pacific.gpx"), gpx),
              QStringList{QStringLiteral("Successful Import: Imported 1 route.")});
    ASSERT_TRUE(waitFor([&] { return manager->routesTab()->list()->count() == 1; }, 5000));

    TrackListTab* tab = manager->routesTab();
    tab->list()->item(0)->setCheckState(Qt::Checked);
    tab->showStatsSelectedItems(false);
    ASSERT_TRUE(waitFor([] { return shownWindow(QStringLiteral("Stats/Summary")) != nullptr; }, 10000));
    QWidget* stats = shownWindow(QStringLiteral("Stats/Summary"));
    QStringList texts;
    for (QLabel* label : stats->findChildren<QLabel*>()) texts << label->text();
    QStringList entries;
    for (QLineEdit* edit : stats->findChildren<QLineEdit*>()) entries << edit->text();
    const QString distance = AppOptions::instance().formatDistanceValue(metres) + QStringLiteral(" nmi");
    EXPECT_TRUE(texts.contains(distance)) << distance.toStdString() << " in " << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Unknown/Speed Error"))) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("00:00:00"))) << texts.join('|').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("2.50"))) << entries.join('|').toStdString();
    stats->close();
    runPending();
    manager->close();
    runPending();
}
