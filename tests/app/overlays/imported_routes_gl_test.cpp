// Routes and tracks across the 180th meridian on the real main window under
// Xvfb, imported as a person does it (Routes -> "Load GPX/KML") or stored by
// a recording: each leg is drawn the short way as one line across the
// meridian, and its label, the statistics and the measuring tool give the
// geodesic figures (GeographicLib, WGS84: the route's crossing leg 64.99 nmi
// at an initial 62.77 degrees, the whole route 591.9689 nmi, shown cut to
// 591.96).

#include "app/core/app_options.hpp"
#include "app/core/geodesy.hpp"
#include "app/guidance/autopilot_output.hpp"
#include "app/nmea/nmea0183.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/overlays/distance_bearing_tool.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/waypoint_overlays.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackscreens/route_manager_dialog.hpp"
#include "app/trackscreens/track_view_host.hpp"
#include "engine/base/nearby_feature.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/nmea/loopback_tcp_peers.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"
#include "tests/app/stations/zip_fixtures.hpp"
#include "tests/support/gpx_schema.hpp"
#include "tests/support/locked_folder.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <set>
#include <functional>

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

    // Shows the window (on a plain white chart with `plain`) and imports
    // `content` as `name` through the route manager: the manager once the
    // import box said `said` and its Routes tab lists one row, or null with
    // the failure reported.
    RouteManagerDialog* managerWithOneImportedRoute(const QString& name, const QByteArray& content, const QString& said,
                                                    bool plain = false) {
        start(900, 600);
        if (plain && !plainBackground()) {
            ADD_FAILURE() << "the plain chart did not load";
            return nullptr;
        }
        RouteManagerDialog* manager = openManager();
        if (!manager) {
            ADD_FAILURE() << "the route manager did not open";
            return nullptr;
        }
        const QStringList boxes = importThroughManager(manager, name, content);
        if (boxes != QStringList{said}) {
            ADD_FAILURE() << boxes.join('|').toStdString();
            return nullptr;
        }
        if (!waitFor([&] { return manager->routesTab()->list()->count() == 1; }, 5000)) {
            ADD_FAILURE() << "rows listed: " << manager->routesTab()->list()->count();
            return nullptr;
        }
        return manager;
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

    // Views the tab's row `row`, an entry of two segments, the first from
    // 54.30 N 10.10 E to 54.31 N 10.11 E, the second from 54.40 N 10.30 E to
    // 54.41 N 10.31 E: the overlay holds one line per segment, each from its
    // own first point to its last, and the picture (saved as `png`) shows
    // both segments and no leg across the gap between them.
    void expectTwoSegmentsDrawnWithoutTheGap(TrackListTab* tab, int row, const char* png) {
        tab->list()->item(row)->setCheckState(Qt::Checked);
        tab->viewAction();
        ASSERT_TRUE(waitFor([this] { return window->trackScreens().simplifiedTrackOverlay() &&
                                            window->trackScreens().simplifiedTrackOverlay()->line(); },
                            10000));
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
        // The view moves the camera to the track itself, and that move may
        // still be under way: the camera is put back where the picture is
        // read until it stays there and the line is drawn.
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
        savePng(image, png);
        ASSERT_TRUE(atTarget());
        EXPECT_TRUE(darkNear(54.305, 10.105));
        EXPECT_TRUE(darkNear(54.405, 10.305));
        EXPECT_FALSE(darkNear(54.355, 10.205)) << "the gap is drawn as a leg";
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

// The passage as GPX; with `eastOnly` its longitudes in 0-360 east, as some
// writers give them (188 for 172 W).
QByteArray passageGpx(bool eastOnly = false) {
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                     "<rte><name>Fiji to Samoa</name>\n";
    int i = 0;
    for (const Point& p : kPassage) {
        const double longitude = eastOnly && p.longitude < 0 ? p.longitude + 360.0 : p.longitude;
        gpx += "<rtept lat=\"" + QByteArray::number(p.latitude) + "\" lon=\"" + QByteArray::number(longitude) +
               "\"><name>P" + QByteArray::number(i++) + "</name></rtept>\n";
    }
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

    // Each leg is labelled with its geodesic length and initial bearing;
    // the rhumb line's bearing (62.63°) lies less than a degree from it, one
    // course to steer, so the label names one.
    const QImage image = viewOnlyRow(manager->routesTab(), "route-across-180-z5.png");
    ASSERT_FALSE(image.isNull());
    const std::shared_ptr<navglh::Polyline> line = window->trackScreens().simplifiedTrackOverlay()->line();
    ASSERT_EQ(line->getLabels().size(), 4u);
    EXPECT_EQ(line->getLabels()[1], "64.99 nmi, 62.77°");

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

// The same passage from a file that gives its longitudes in 0-360 east:
// every point comes in on its meridian, measured and drawn as before.
TEST_F(ImportedRoutes, ARouteInEastOnlyLongitudesComesInWholeOnItsMeridians) {
    start(900, 600);
    ASSERT_TRUE(plainBackground());
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(importThroughManager(manager, QStringLiteral("passage-east.gpx"), passageGpx(true)),
              QStringList{QStringLiteral("Successful Import: Imported 1 route.")});
    ASSERT_TRUE(waitFor([&] { return manager->routesTab()->list()->count() == 1; }, 5000));
    const QStringList stats = statsOfOnlyRow(manager->routesTab());
    EXPECT_TRUE(stats.contains(QStringLiteral("591.96 nmi"))) << stats.join('|').toStdString();
    const QImage image = viewOnlyRow(manager->routesTab(), "route-in-east-only-longitudes-z5.png");
    ASSERT_FALSE(image.isNull());
    const std::shared_ptr<navglh::Polyline> line = window->trackScreens().simplifiedTrackOverlay()->line();
    ASSERT_EQ(line->getLabels().size(), 4u);
    EXPECT_EQ(line->getLabels()[1], "64.99 nmi, 62.77\xC2\xB0");
    const QPoint first = pixelOf(kPassage[0].latitude, kPassage[0].longitude);
    const QPoint last = pixelOf(kPassage[4].latitude, kPassage[4].longitude + 360.0);
    const auto [left, right] = darkColumns(image, last.y() - 4, first.y() + 4);
    EXPECT_GE(left, first.x() - 20);
    EXPECT_LE(right, last.x() + 20);
}

// Share with "Export To" set to "To Disk": the box says the file was
// written and where, the file keeps the route's letters in its name, is GPX
// 1.1 by the schema, and imports again with every name exact.
TEST_F(ImportedRoutes, ARouteSharedToDiskIsValidGpxNamedWithItsLettersAndImportsAgain) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    const QString name = QString::fromUtf8("Kiel & Förde <test>");
    const QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                           "<rte><name>Kiel &amp; F\xc3\xb6rde &lt;test&gt;</name>\n"
                           "<rtept lat=\"54.33\" lon=\"10.15\"><name>Tonne &quot;3&quot; &amp; &lt;Gr\xc3\xbcn&gt;</name></rtept>\n"
                           "<rtept lat=\"54.40\" lon=\"10.20\"><name>Leuchtturm</name></rtept>\n"
                           "</rte>\n</gpx>\n";
    RouteManagerDialog* manager = managerWithOneImportedRoute(QStringLiteral("kiel.gpx"), gpx,
                                                              QStringLiteral("Successful Import: Imported 1 route."));
    ASSERT_NE(manager, nullptr);

    AppOptions::instance().setExportToDisk(true);
    // The exports go into a Downloads folder of the test's own, empty.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/.config").toUtf8());
    const QString folder = AppOptions::instance().exportsFolder();
    ASSERT_TRUE(folder.startsWith(dir.path())) << folder.toStdString();
    TrackListTab* routes = manager->routesTab();
    routes->list()->item(0)->setCheckState(Qt::Checked);
    const QStringList boxes =
        answering([routes] { routes->shareSelectedItems(false); }, QString(), QStringLiteral("Track Export Done"));
    ASSERT_EQ(boxes.size(), 2) << boxes.join('|').toStdString();
    EXPECT_EQ(boxes[1], QStringLiteral("Track Export Done: 1 file exported.\nExported in folder: ") +
                            QDir::toNativeSeparators(folder) + QString::fromUtf8("\nKiel & Förde _te-0.gpx\n"));
    const QString file = folder + QString::fromUtf8("/Kiel & Förde _te-0.gpx");
    ASSERT_TRUE(QFileInfo(file).isFile()) << QDir(folder).entryList().join('|').toStdString();
    // Shared again under the same name: a file of its own, the first kept
    // as it was.
    const QByteArray firstBytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QStringList again =
        answering([routes] { routes->shareSelectedItems(false); }, QString(), QStringLiteral("Track Export Done"));
    ASSERT_EQ(again.size(), 2) << again.join('|').toStdString();
    EXPECT_TRUE(again[1].endsWith(QString::fromUtf8("\nKiel & Förde _te-0 (2).gpx\n"))) << again[1].toStdString();
    QFile first(file);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), firstBytes);
    EXPECT_TRUE(QFileInfo(folder + QString::fromUtf8("/Kiel & Förde _te-0 (2).gpx")).isFile());

    ASSERT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(file));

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
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    manager->close();
    runPending();
}

// A route name with a C1 control (the "…" of windows-1252 in a file that
// says it is Latin-1 reads as the line break U+0085) or a mark that turns
// the text round ("exe.gpx" shown as "gpx.exe") is shared to disk under a
// file name with "_" in their place, the names inside the files as they
// were; a hidden file of the user's under the name an export is written
// under first stays as it was.
TEST_F(ImportedRoutes, NamesWithControlsOrDirectionMarksAreSharedUnderPlainFileNames) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    const QByteArray gpx = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                           "<rte><name>Wait\x85then</name><rtept lat=\"54.33\" lon=\"10.15\"/>"
                           "<rtept lat=\"54.40\" lon=\"10.20\"/></rte>\n"
                           "<rte><name>&#x202E;xpg.exe</name><rtept lat=\"54.33\" lon=\"10.15\"/>"
                           "<rtept lat=\"54.40\" lon=\"10.20\"/></rte>\n</gpx>\n";
    start(900, 600);
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(importThroughManager(manager, QStringLiteral("names.gpx"), gpx),
              QStringList{QStringLiteral("Successful Import: Imported 2 routes.")});
    TrackListTab* routes = manager->routesTab();
    ASSERT_TRUE(waitFor([&] { return routes->list()->count() == 2; }, 5000));

    AppOptions::instance().setExportToDisk(true);
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/.config").toUtf8());
    const QString folder = AppOptions::instance().exportsFolder();
    ASSERT_TRUE(folder.startsWith(dir.path())) << folder.toStdString();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString hidden = folder + QStringLiteral("/.Wait_then-0.gpx.part");
    {
        QFile mine(hidden);
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
    }
    routes->list()->item(0)->setCheckState(Qt::Checked);
    routes->list()->item(1)->setCheckState(Qt::Checked);
    const QStringList boxes =
        answering([routes] { routes->shareSelectedItems(false); }, QString(), QStringLiteral("Track Export Done"));
    ASSERT_EQ(boxes.size(), 2) << boxes.join('|').toStdString();
    EXPECT_EQ(boxes[1], QStringLiteral("Track Export Done: 2 files exported.\nExported in folder: ") +
                            QDir::toNativeSeparators(folder) + QStringLiteral("\nWait_then-0.gpx\n_xpg.exe-1.gpx\n"));
    const struct {
        const char* file;
        QByteArray name; // as the file holds it, in UTF-8
    } written[] = {{"Wait_then-0.gpx", "Wait\xc2\x85then"}, {"_xpg.exe-1.gpx", "\xe2\x80\xaexpg.exe"}};
    for (const auto& w : written) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(w.file);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << QDir(folder).entryList(QDir::AllEntries | QDir::Hidden).join('|').toStdString();
        EXPECT_TRUE(f.readAll().contains("<name><![CDATA[" + w.name + "]]></name>")) << w.file;
        ASSERT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(path));
    }
    QFile mine(hidden);
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("mine"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
    AppOptions::instance().setExportToDisk(false);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    manager->close();
    runPending();
}

// A delete that cannot be done (the routes' folder cannot be changed) is
// said in the route manager's error box, names the route and leaves it
// listed and whole; once the folder can be changed, it goes.
TEST_F(ImportedRoutes, ADeleteThatCannotBeDoneIsSaidAndTheRouteStays) {
    const QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                           "<rte><name>Harbour run</name><rtept lat=\"54.33\" lon=\"10.15\"/>"
                           "<rtept lat=\"54.40\" lon=\"10.20\"/></rte>\n</gpx>\n";
    start(900, 600);
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(importThroughManager(manager, QStringLiteral("run.gpx"), gpx),
              QStringList{QStringLiteral("Successful Import: Imported 1 route.")});
    TrackListTab* routes = manager->routesTab();
    ASSERT_TRUE(waitFor([&] { return routes->list()->count() == 1; }, 5000));
    const QString folder = QDir::cleanPath(store->routes().front()->path());
    qovtest::LockedFolder lock(QFileInfo(folder).path());
    if (!lock.locked()) GTEST_SKIP() << "the routes folder cannot be made unchangeable here";
    routes->list()->item(0)->setCheckState(Qt::Checked);
    const QStringList boxes = answering([routes] { routes->deleteSelectedItems(); }, QString(),
                                        QStringLiteral("Error deleting selected items."));
    lock.unlock();
    ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral(
        "Error deleting selected items.: Error deleting selected items.:\"Harbour run\" could not be deleted: ")))
        << boxes[0].toStdString();
    runPending();
    EXPECT_EQ(routes->list()->count(), 1);
    ASSERT_EQ(store->routes().size(), 1u);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    routes->list()->item(0)->setCheckState(Qt::Checked);
    routes->deleteSelectedItems();
    ASSERT_TRUE(waitFor([&] { return store->routes().empty(); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(folder));
    manager->close();
    runPending();
}

// Picks the entry `text` of the next pop-up menu as the keyboard does (the
// menus run modally), as soon as one shows.
class PopUpMenuAnswer {
public:
    explicit PopUpMenuAnswer(const QString& text) {
        QObject::connect(&timer, &QTimer::timeout, [this, text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions()) {
                if (action->text() != text) continue;
                timer.stop();
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        });
        timer.start(50);
    }

private:
    QTimer timer;
};

// "Reverse" from the Tracks tab's More menu: the box says the reversed copy
// is on the Routes tab, and the Routes tab of the open route manager lists
// it at once, beside what it listed before, with the track still on its own
// tab.
TEST_F(ImportedRoutes, AReversedTrackIsListedOnTheRoutesTabAtOnce) {
    Track track;
    track.startTime = 1000;
    for (int i = 0; i < 4; ++i) track.append(TrackPoint(54.5 + 0.001 * i, 10.3, 1.0f, 1000 + i * 1000, 0, 1));
    const TrackEntrySharedPtr sail = store->createTrackEntry(QStringLiteral("Morning sail"));
    ASSERT_TRUE(sail);
    store->appendTrackSegment(sail, track, true);
    EditableRouteSharedPtr run = makeEditableRoute(false);
    run->appendPointWithName(10.15, 54.33, QStringLiteral("H1"));
    run->appendPointWithName(10.20, 54.40, QStringLiteral("H2"));
    ASSERT_TRUE(store->saveNewRoute(*run, QStringLiteral("Harbour run")));
    start(900, 600);
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    // The rows of a tab, "|" between them.
    auto rows = [](RouteMangerTabCommon* tab) {
        QStringList out;
        for (int i = 0; i < tab->list()->count(); ++i) out << tab->list()->item(i)->text();
        return out.join(QLatin1Char('|')).toStdString();
    };
    ASSERT_EQ(rows(manager->routesTab()), "Harbour run");
    manager->tabWidget()->setCurrentWidget(manager->tracksTab());
    ASSERT_EQ(rows(manager->tracksTab()), "Morning sail");
    manager->tracksTab()->list()->item(0)->setCheckState(Qt::Checked);
    QPushButton* more = qovtest::buttonWithText(manager->tracksTab(), QStringLiteral("More"));
    ASSERT_NE(more, nullptr);

    PopUpMenuAnswer reverse(QStringLiteral("Reverse"));
    const QStringList boxes = answering([more] { more->click(); }, QString(), QStringLiteral("Reverse Successful"));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Reverse Successful: Reverse track/route is stored under Routes Tab.")});
    ASSERT_EQ(store->routes().size(), 2u);
    EXPECT_TRUE(waitFor([&] { return manager->routesTab()->list()->count() == 2; }, 5000));
    EXPECT_EQ(rows(manager->routesTab()), "Harbour run|Reversed - Morning sail");
    EXPECT_EQ(rows(manager->tracksTab()), "Morning sail");
    manager->close();
    runPending();
}

// "Send via NMEA" from the Way Points tab's More menu sends each waypoint of
// the ticked collection as a WPL sentence to the autopilot connection, in
// the collection's order and under the names the autopilot can take.
TEST_F(ImportedRoutes, SendViaNmeaPutsTheWaypointsOnTheAutopilotConnection) {
    nmeatest::NmeaOptionsScope nmeaOptions;
    nmeatest::LoopbackTcpPeers autopilot;
    ASSERT_TRUE(autopilot.listening);
    nmea::NmeaConnectionSummary out = autopilot.connection();
    out.openMode = nmea::NmeaReadWriteMode;
    nmeaOptions.setAutoPilot(out);
    auto points = std::make_shared<PoiCollection>();
    points->add(std::make_shared<PoiGeneric>(54.5, 10.25, "Harbour mouth", ""));
    points->add(std::make_shared<PoiGeneric>(-33.85, 151.2, "Sydney", ""));
    store->writeWayPointCollection(store->defaultWayPointCollection(), points);
    start(900, 600);
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    WayPointCollectionsTab* tab = manager->wayPointsTab();
    manager->tabWidget()->setCurrentWidget(tab);
    ASSERT_GT(tab->list()->count(), 0);
    tab->list()->item(0)->setCheckState(Qt::Checked);
    QPushButton* more = qovtest::buttonWithText(tab, QStringLiteral("More"));
    ASSERT_NE(more, nullptr);

    PopUpMenuAnswer send(QStringLiteral("Send via NMEA"));
    const QStringList boxes = answering([more] { more->click(); }, QString(), QStringLiteral("Send via NMEA Scheduled"));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Send via NMEA Scheduled: WayPoints will be sent to NMEA receiver when "
                                                "connection is successful.")});
    QByteArray received;
    std::vector<nmea0183::Wpl> sent;
    ASSERT_TRUE(waitFor(
        [&] {
            for (QTcpSocket* peer : autopilot.peers) received += peer->readAll();
            sent.clear();
            for (const QByteArray& line : received.split('\n')) {
                if (!line.endsWith('\r')) continue;
                const nmea0183::Sentence s = nmea0183::parse(line.chopped(1).toStdString());
                if (const auto* wpl = std::get_if<nmea0183::Wpl>(&s.body)) sent.push_back(*wpl);
            }
            return sent.size() >= 2;
        },
        10000))
        << received.toStdString();
    ASSERT_EQ(sent.size(), 2u) << received.toStdString();
    const std::vector<std::pair<double, double>> places = {{54.5, 10.25}, {-33.85, 151.2}};
    for (size_t i = 0; i < places.size(); ++i) {
        ASSERT_TRUE(sent[i].latitude && sent[i].longitude) << received.toStdString();
        EXPECT_NEAR(*sent[i].latitude, places[i].first, 1e-4);
        EXPECT_NEAR(*sent[i].longitude, places[i].second, 1e-4);
    }
    EXPECT_NE(sent[0].waypointId, sent[1].waypointId);
    EXPECT_FALSE(sent[0].waypointId.empty());
    EXPECT_TRUE(received.startsWith("$ECWPL,")) << received.toStdString();
    manager->close();
    runPending();
    for (QTcpSocket* s : autopilot.peers) s->deleteLater();
    nmea::shutdownNmeaServices();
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
                  "Successful Import: Imported 3 routes, 1 track, 2 waypoints. The routes and tracks hold 5 segments. "
                  "The track is listed under Routes.")});
    ASSERT_TRUE(waitFor([&] { return manager->routesTab()->list()->count() == 4; }, 5000));
    QStringList listed;
    for (int i = 0; i < manager->routesTab()->list()->count(); ++i)
        listed << manager->routesTab()->list()->item(i)->text();
    const int row = listed.indexOf(QStringLiteral("Two legs"));
    ASSERT_GE(row, 0) << listed.join('|').toStdString();

    // Viewed, each segment is drawn and the gap between them is not.
    expectTwoSegmentsDrawnWithoutTheGap(manager->routesTab(), row, "track-two-segments-z10.png");
}

// A watch's log of one segment whose receiver jumped 15 km in ten seconds
// between two fixes, imported through "Load GPX/KML": viewed, the line breaks
// at the jump and nothing is drawn between the two fixes, while the stored
// track keeps all four points in its one segment.
TEST_F(ImportedRoutes, AnImportedTrackIsNotDrawnAcrossAJumpOfTheReceiver) {
    const QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                           "<trk><name>Watch</name><trkseg>"
                           "<trkpt lat=\"54.30\" lon=\"10.10\"><time>2026-06-01T10:00:00Z</time></trkpt>"
                           "<trkpt lat=\"54.31\" lon=\"10.11\"><time>2026-06-01T10:01:00Z</time></trkpt>"
                           "<trkpt lat=\"54.40\" lon=\"10.30\"><time>2026-06-01T10:01:10Z</time></trkpt>"
                           "<trkpt lat=\"54.41\" lon=\"10.31\"><time>2026-06-01T10:02:10Z</time></trkpt>"
                           "</trkseg></trk>\n</gpx>\n";
    RouteManagerDialog* manager = managerWithOneImportedRoute(
        QStringLiteral("watch.gpx"), gpx,
        QStringLiteral("Successful Import: Imported 1 track. The track is listed under Routes."), true);
    ASSERT_NE(manager, nullptr);
    const TrackEntrySharedPtr entry = store->routes().at(0);
    const std::vector<TrackStoreEntrySharedPtr> parts = FileTrackEntry(entry->path(), entry->name(), 0).segmentEntries();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->loadTrack()->points.size(), 4u);
    expectTwoSegmentsDrawnWithoutTheGap(manager->routesTab(), 0, "track-jump-of-the-receiver-z10.png");
}

// KML as Google Earth and phone trackers write it, imported through "Load
// GPX/KML": a placemark whose MultiGeometry holds two lines is one route of
// two segments, drawn with no leg across the gap; a gx:Track is a track
// with its times; a placemark of a point and a polygon keeps its point, and
// the box says what came in and that the polygon was left out.
TEST_F(ImportedRoutes, KmlOfOtherProgramsComesInWholeAndTheBoxSaysWhatWasLeftOut) {
    const QByteArray kml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\"><Document>\n"
        "<Placemark><name>Two lines</name><MultiGeometry>"
        "<LineString><coordinates>10.10,54.30 10.11,54.31</coordinates></LineString>"
        "<LineString><coordinates>10.30,54.40 10.31,54.41</coordinates></LineString>"
        "</MultiGeometry></Placemark>\n"
        "<Placemark><name>Phone</name><gx:Track><when>2024-05-01T10:00:00Z</when><when>2024-05-01T10:01:00Z</when>"
        "<gx:coord>10.5 54.5 0</gx:coord><gx:coord>10.51 54.51 0</gx:coord></gx:Track></Placemark>\n"
        "<Placemark><name>Buoy</name><MultiGeometry><Point><coordinates>10.2,54.35</coordinates></Point>"
        "<Polygon><outerBoundaryIs><LinearRing><coordinates>10,54 10.1,54 10.1,54.1 10,54</coordinates>"
        "</LinearRing></outerBoundaryIs></Polygon></MultiGeometry></Placemark>\n"
        "</Document></kml>\n";
    start(900, 600);
    ASSERT_TRUE(plainBackground());
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(importThroughManager(manager, QStringLiteral("earth.kml"), kml),
              QStringList{QStringLiteral("Successful Import: Imported 1 route, 1 track, 1 waypoint. The routes and "
                                         "tracks hold 3 segments. The track is listed under Routes. 1 polygon was "
                                         "left out.")});
    ASSERT_TRUE(waitFor([&] { return manager->routesTab()->list()->count() == 2; }, 5000));
    QStringList listed;
    for (int i = 0; i < manager->routesTab()->list()->count(); ++i)
        listed << manager->routesTab()->list()->item(i)->text();
    const int row = listed.indexOf(QStringLiteral("Two lines"));
    ASSERT_GE(row, 0) << listed.join('|').toStdString();
    ASSERT_TRUE(listed.contains(QStringLiteral("Phone"))) << listed.join('|').toStdString();

    // The track keeps the times its file gave; the lines were given none.
    for (const TrackEntrySharedPtr& entry : store->routes()) {
        const FileTrackEntry files(entry->path(), entry->name(), 0);
        QStringList times;
        for (const auto& part : files.segmentEntries()) {
            const TrackSharedPtr track = part->loadTrack();
            for (const TrackPoint& p : track->points)
                times << (p.hasTime() ? QString::number(track->startTime + p.timeOffset) : "-");
        }
        EXPECT_EQ(times.join(' '), entry->name() == QLatin1String("Phone") ? "1714557600000 1714557660000" : "- - - -")
            << entry->name().toStdString();
    }
    expectTwoSegmentsDrawnWithoutTheGap(manager->routesTab(), row, "kml-multigeometry-two-segments-z10.png");
}

// A GPX declared in windows-1252, as older desktop programs write it, comes
// in through "Load GPX/KML" with its names as written, and the route
// manager lists them so.
TEST_F(ImportedRoutes, AGpxInASingleByteEncodingComesInWithItsNamesAsWritten) {
    const QByteArray gpx = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                           "<rte><name>C\xf4te d\x92""Azur \x96 Cannes</name><rtept lat=\"43.55\" lon=\"7.02\"/>"
                           "<rtept lat=\"43.50\" lon=\"7.10\"/></rte>\n</gpx>\n";
    RouteManagerDialog* manager = managerWithOneImportedRoute(QStringLiteral("riviera.gpx"), gpx,
                                                              QStringLiteral("Successful Import: Imported 1 route."));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->routesTab()->list()->item(0)->text(), QString::fromUtf8("Côte d’Azur – Cannes"));
    savePng(manager->grab().toImage(), "route-manager-windows-1252-name.png");
    manager->close();
    runPending();
}

// The one-line GPX of a named point in a trkseg outside any trk, which
// ended the program, is refused in words through "Load GPX/KML"; nothing is
// stored and the window goes on.
TEST_F(ImportedRoutes, AOneLineGpxOfALooseSegmentIsRefusedInWordsAndTheWindowGoesOn) {
    start(900, 600);
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(importThroughManager(manager, QStringLiteral("m.gpx"),
                                   "<gpx><trkseg><trkpt lat=\"1\" lon=\"1\"><name>m</name>"),
              QStringList{QStringLiteral("Error Loading GPX/KML: no element found at line 1")});
    EXPECT_TRUE(store->routes().empty());
    // The same import again, and a good one after it: the window still answers.
    EXPECT_EQ(importThroughManager(manager, QStringLiteral("passage.gpx"), passageGpx()),
              QStringList{QStringLiteral("Successful Import: Imported 1 route.")});
    EXPECT_EQ(store->routes().size(), 1u);
    manager->close();
    runPending();
}

// A KMZ that the archive checks refuse (its document padded with 4 MiB of
// blanks packs about a thousand to one, as no real data does) is imported
// through "Load GPX/KML" as a person does it: the error box says why in
// words, nothing is listed or stored, and nothing is left unpacked.
TEST_F(ImportedRoutes, AKmzRefusedByTheArchiveChecksSaysWhyAndStoresNothing) {
    const QByteArray bytes = qovtest::makeZipBytes(
        dir.filePath(QStringLiteral("padded.kmz")),
        {{QStringLiteral("doc.kml"),
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
          "<!--" + QByteArray(4 << 20, ' ') + "-->"
          "<Placemark><name>Leg</name><LineString><coordinates>10.1,54.3 10.2,54.4</coordinates>"
          "</LineString></Placemark></Document></kml>\n"}});
    ASSERT_FALSE(bytes.isEmpty());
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

// A KMZ written on Windows ("\\" between the parts of its names, a "."
// part) imports through "Load GPX/KML" whole, and nothing is left unpacked.
TEST_F(ImportedRoutes, AKmzWithWindowsEntryNamesImports) {
    const QByteArray bytes = qovtest::makeZipBytes(
        dir.filePath(QStringLiteral("windows.kmz")),
        {{QStringLiteral("files\\doc.kml"),
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
          "<Placemark><name>Leg</name><LineString><coordinates>10.1,54.3 10.2,54.4</coordinates>"
          "</LineString></Placemark></Document></kml>\n"},
         {QStringLiteral(".\\files\\icon.png"), "not read"}});
    ASSERT_FALSE(bytes.isEmpty());
    start(900, 600);
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(importThroughManager(manager, QStringLiteral("windows.kmz"), bytes),
              QStringList{QStringLiteral("Successful Import: Imported 1 route.")});
    ASSERT_EQ(store->routes().size(), 1u);
    EXPECT_EQ(store->routes()[0]->name(), QStringLiteral("Leg"));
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

// Routes -> Tracks with a segment of zeros (what a power cut leaves) and one
// linked to an endless device: both listed "(damaged)" with why, at once,
// and the whole track beside them is not.
TEST_F(ImportedRoutes, ZeroFilledAndEndlessSegmentsAreListedDamaged) {
    Track track;
    track.startTime = 1700000000000LL;
    for (int i = 0; i < 50; ++i) track.append(TrackPoint(-16.0, 179.0 + 0.01 * i, 5.0f, i * 1000, std::nanf(""), 1));
    QStringList segments;
    for (const char* name : {"endless", "whole", "zeros"}) {
        TrackEntrySharedPtr entry = store->createTrackEntry(QLatin1String(name));
        store->appendTrackSegment(entry, track, true);
        segments << FileTrackEntry(entry->path(), entry->name(), entry->type()).segments().at(0);
    }
    ASSERT_TRUE(QFile::remove(segments[0]));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), segments[0]));
    {
        QFile zeros(segments[2]);
        ASSERT_TRUE(zeros.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(zeros.write(QByteArray(4096, '\0')), 4096);
    }
    start(900, 600);
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    manager->tabWidget()->setCurrentIndex(1);
    // The marks come from the worker that reads the segments.
    ASSERT_TRUE(waitFor([manager] { return !manager->tracksTab()->damageMarksOnTheirWay(); }, 10000));
    QListWidget* list = manager->tracksTab()->list();
    QMap<QString, QString> tips;
    for (int i = 0; i < list->count(); ++i) tips[list->item(i)->text()] = list->item(i)->toolTip();
    EXPECT_EQ(tips.keys(), QStringList({"endless (damaged)", "whole", "zeros (damaged)"}));
    EXPECT_EQ(tips.value("endless (damaged)"),
              "Damaged: " + QFileInfo(segments[0]).fileName() + ": it is no file but a device or pipe");
    EXPECT_EQ(tips.value("zeros (damaged)"),
              "Damaged: " + QFileInfo(segments[2]).fileName() + ": Damaged track file: its format version 0 is not 1");
    EXPECT_EQ(tips.value("whole"), QString());
    // What the person sees: three rows drawn in the list.
    const QImage shot = manager->grab().toImage();
    savePng(shot, "route-manager-damaged-segments.png");
    const QPoint origin = list->viewport()->mapTo(manager, QPoint(0, 0));
    for (int i = 0; i < list->count(); ++i) {
        const QRect row = list->visualItemRect(list->item(i)).translated(origin);
        std::set<QRgb> colours;
        for (int x = row.left(); x < row.left() + 160; ++x)
            for (int y = row.top(); y <= row.bottom(); ++y) colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 2u) << list->item(i)->text().toStdString();
    }
    manager->close();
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

namespace {

// The process locale as the window left it: a comma for "%.1f" of 2.5 when
// the test runs under LC_ALL=de_DE.UTF-8.
bool commaLocale() {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    return text[1] == ',';
}

} // namespace

// Under a decimal-comma locale (ctest runs this once more under
// LC_ALL=de_DE.UTF-8) the object query keeps the demo chart's depths to the
// decimal, and an exported route, its Stats and the autopilot's sentences
// are those of the C locale, byte for byte.
TEST_F(ImportedRoutes, UnderACommaLocaleQueriesExportsStatsAndSteeringAreThoseOfTheCLocale) {
    const QByteArray wanted = qgetenv("LC_ALL");
    const bool comma = commaLocale();
    if (wanted.startsWith("de_DE") && !comma)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh installs it)";
    start(900, 600);

    // The object query: soundings of the demo chart at 4.5 m, 0.9 m and a
    // rock drying 1.4 m.
    const struct {
        double lon, lat;
        const char* text;
    } soundings[] = {{10.24, 54.5075, "SOUNDG (4.50 m)"}, {10.24, 54.52, "SOUNDG (0.90 m)"},
                     {10.24, 54.5275, "SOUNDG (-1.40 m)"}};
    AppOptions::instance().setDepthUnit(1); // metres
    for (const auto& s : soundings) {
        SCOPED_TRACE(s.text);
        map()->setCoordinateZoom(QNav::Coordinate(s.lat, s.lon), 15);
        ASSERT_TRUE(waitUntilDrawn());
        const QPoint at = pixelOf(s.lat, s.lon);
        QStringList listed;
        ASSERT_TRUE(waitFor(
            [&] {
                navgl::FeaturesAtPoint found;
                map()->findFeaturesAtPoint(at.x(), at.y(), "charts", &found, false);
                for (const auto& feature : found.features)
                    if (feature && feature->isSounding()) return true;
                return false;
            },
            30000));
        window->chartScreens().objectQueryAction(at);
        QWidget* shown = nullptr;
        ASSERT_TRUE(waitFor([&] { return (shown = shownWindow(QStringLiteral("Object Query Details"))); }, 5000));
        if (QListWidget* list = shown->findChild<QListWidget*>())
            for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
        if (s.text == soundings[0].text)
            savePng(shown->grab().toImage(), comma ? "object-query-4.5m-de_DE.png" : "object-query-4.5m-C.png");
        shown->close();
        ASSERT_TRUE(waitFor([] { return !shownWindow(QStringLiteral("Object Query Details")); }, 5000));
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                                [&](const QString& t) { return t.startsWith(QString::fromLatin1(s.text)); }))
            << listed.join('|').toStdString();
    }

    // A route with decimals in every figure, exported to disk and measured.
    const QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                           "<rte><name>Komma</name>\n"
                           "<rtept lat=\"54.3312345\" lon=\"10.1587654\"><name>A</name></rtept>\n"
                           "<rtept lat=\"54.4056789\" lon=\"10.2043210\"><name>B</name></rtept>\n"
                           "<rtept lat=\"54.4523456\" lon=\"10.3101234\"><name>C</name></rtept>\n"
                           "</rte>\n</gpx>\n";
    RouteManagerDialog* manager = openManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(importThroughManager(manager, QStringLiteral("komma.gpx"), gpx),
              QStringList{QStringLiteral("Successful Import: Imported 1 route.")});
    ASSERT_TRUE(waitFor([&] { return manager->routesTab()->list()->count() == 1; }, 5000));
    AppOptions::instance().setExportToDisk(true);
    // The exports go into a Downloads folder of the test's own, empty (the
    // comma-locale run of this test may run beside this one).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/.config").toUtf8());
    const QString folder = AppOptions::instance().exportsFolder();
    ASSERT_TRUE(folder.startsWith(dir.path())) << folder.toStdString();
    TrackListTab* routes = manager->routesTab();
    const auto exported = [&]() -> QByteArray {
        routes->list()->item(0)->setCheckState(Qt::Checked);
        const QStringList boxes =
            answering([routes] { routes->shareSelectedItems(false); }, QString(), QStringLiteral("Track Export Done"));
        routes->list()->item(0)->setCheckState(Qt::Unchecked);
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("Komma*.gpx")}, QDir::Files);
        if (files.size() != 1) return "not exported: " + boxes.join('|').toUtf8();
        QFile file(files.front().filePath());
        if (!file.open(QIODevice::ReadOnly)) return "not readable: " + file.fileName().toUtf8();
        const QByteArray bytes = file.readAll();
        file.close();
        file.remove();
        return bytes;
    };
    // The steering sentences of one fix on the route's first leg.
    const auto steering = [] {
        AutopilotSteering s;
        s.originIdentifier = "A";
        s.destinationIdentifier = "B";
        s.originLongitude = 10.1587654;
        s.originLatitude = 54.3312345;
        s.destinationLongitude = 10.2043210;
        s.destinationLatitude = 54.4056789;
        s.fixLongitude = 10.1712345;
        s.fixLatitude = 54.3623456;
        s.speedOverGroundKnots = 5.25;
        s.heading = 21.5f;
        s.crossTrackNauticalMiles = 0.0375;
        AutopilotOutputOptions all;
        all.sentenceFlags = 31u;
        UtcParts now;
        now.day = 27;
        now.month = 12;
        now.year = 2026;
        now.hour = 12;
        return steeringSentences(s, all, now);
    };
    const QByteArray file = exported();
    const QStringList stats = statsOfOnlyRow(routes);
    const std::vector<std::string> sentences = steering();
    savePng(grab(), comma ? "comma-locale-window-de_DE.png" : "comma-locale-window-C.png");

    // The same in the C locale.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    const QByteArray fileC = exported();
    const QStringList statsC = statsOfOnlyRow(routes);
    const std::vector<std::string> sentencesC = steering();
    if (comma) {
        std::setlocale(LC_ALL, "");
        QLocale::setDefault(QLocale::system());
    }
    AppOptions::instance().setExportToDisk(false);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    manager->close();
    runPending();

    EXPECT_TRUE(file.contains("lat=\"54.33123450\" lon=\"10.15876540\"")) << file.toStdString();
    EXPECT_EQ(file, fileC);
    EXPECT_FALSE(stats.isEmpty());
    EXPECT_TRUE(std::any_of(stats.begin(), stats.end(), [](const QString& t) { return t.contains('.'); }))
        << stats.join('|').toStdString();
    EXPECT_EQ(stats, statsC);
    ASSERT_EQ(sentences.size(), 5u);
    EXPECT_EQ(sentences, sentencesC);
    for (const std::string& s : sentences) EXPECT_EQ(s.find("5,25"), std::string::npos) << s;
}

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
