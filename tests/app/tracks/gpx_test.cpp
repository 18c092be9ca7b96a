#include "app/tracks/gpx_writer.hpp"
#include "app/tracks/poi.hpp"
#include "app/tracks/track.hpp"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

using namespace qov;

namespace {

std::string fileBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename Write>
std::string writeGpx(const QString& path, Write write) {
    {
        FileOutputStream out(path, false);
        out.open("w");
        write(out);
        out.close();
    }
    return fileBytes(path);
}

Track twoPointTrack() {
    Track t;
    t.addPoint(-2.35, 46.7167, 12.5, 3.25, 1700000000000LL);
    t.addPoint(-2.3501, 46.7168, std::nan(""), std::nan(""), 1700000001500LL);
    return t;
}

} // namespace

TEST(GpxWriter, TrackDocumentLayout) {
    QTemporaryDir dir;
    const Track t = twoPointTrack();
    const std::string text = writeGpx(dir.path() + "/t.gpx", [&](OutputStream& out) {
        writeGpxHeader(out);
        writeGpxUuid(out, QString());
        writeGpxRouteOrTrackStart(out, QString::fromUtf8("Île d'Yeu ]]> run"), false);
        t.writeGpxPoints(out, 0, nullptr, nullptr, false);
        writeGpxRouteOrTrackEnd(out, false);
        writeGpxFooter(out);
    });
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"Kestrow LLC\">\r\n"
              "<trk>\r\n<name><![CDATA[\xc3\x8ele d'Yeu ]]]]><![CDATA[> run]]></name><trkseg>\r\n"
              "<trkpt lat=\"46.71670000\" lon=\"-2.35000000\" ><speed>3.250000</speed><ele>12.500000</ele>"
              "<time>2023-11-14T22:13:20Z</time><name><![CDATA[]]></name></trkpt>\r\n"
              "<trkpt lat=\"46.71680000\" lon=\"-2.35010000\" ><time>2023-11-14T22:13:21Z</time>"
              "<name><![CDATA[]]></name></trkpt>\r\n"
              "</trkseg>\r\n</trk>\r\n</gpx>\r\n");
}

TEST(GpxWriter, RoutePointsTakeTheirWaypointNames) {
    QTemporaryDir dir;
    Track t;
    for (int i = 0; i < 3; ++i) t.addPoint(i, i, 0, 0, 1000 * i);
    IntVector indexes;
    indexes.append(0);
    indexes.append(2);
    PoiCollection waypoints;
    waypoints.add(std::make_shared<PoiGeneric>(0, 0, QStringLiteral("Start"), QString()));
    waypoints.add(std::make_shared<PoiGeneric>(2, 2, QStringLiteral("End"), QString()));
    const std::string text = writeGpx(dir.path() + "/r.gpx", [&](OutputStream& out) {
        writeGpxRouteOrTrackStart(out, QStringLiteral("R"), true);
        t.writeGpxPoints(out, 0, &indexes, &waypoints, true);
        writeGpxRouteOrTrackEnd(out, true);
    });
    EXPECT_NE(text.find("<rte>\r\n<name><![CDATA[R]]></name>\r\n<rtept"), std::string::npos);
    EXPECT_NE(text.find("<name><![CDATA[Start]]></name></rtept>"), std::string::npos);
    EXPECT_NE(text.find("<time>1970-01-01T00:00:01Z</time><name><![CDATA[]]></name></rtept>"), std::string::npos);
    EXPECT_NE(text.find("<name><![CDATA[End]]></name></rtept>\r\n\r\n</rte>\r\n"), std::string::npos);
}

TEST(GpxWriter, WaypointCollectionDocument) {
    QTemporaryDir dir;
    PoiCollection c;
    c.add(std::make_shared<PoiGeneric>(46.7167, -2.35, QStringLiteral("Port"), QStringLiteral("anchor")));
    c.add(makePoi(PoiType::WithAltitude, 1, 2, QStringLiteral("Hill"), 30, QString()));
    const std::string named = writeGpx(dir.path() + "/c.gpx", [&](OutputStream& out) {
        c.writeGpxDocument(out, QStringLiteral("Harbour"), QStringLiteral("u-1"));
    });
    EXPECT_NE(named.find("<uuid>u-1</uuid>\r\n<wptcollection><name><![CDATA[Harbour]]></name>\r\n"
                         "<wpt lat=\"46.716700\" lon=\"-2.350000\" ><name><![CDATA[Port]]></name>"
                         "<bicon><![CDATA[anchor]]></bicon> <sym>Circle, Blue</sym></wpt>\r\n"
                         "<wpt lat=\"1.000000\" lon=\"2.000000\" ><name><![CDATA[Hill]]></name><ele>30.000000</ele>"
                         " <sym>Circle, Blue</sym></wpt>\r\n</wptcollection></gpx>\r\n"),
              std::string::npos)
        << named;
    const std::string unnamed = writeGpx(dir.path() + "/u.gpx", [&](OutputStream& out) {
        c.writeGpxDocument(out, QString(), QString());
    });
    EXPECT_EQ(unnamed.find("wptcollection"), std::string::npos);
    EXPECT_EQ(unnamed.find("<uuid>"), std::string::npos);
}

// GPSBabel reads what we write: the same points, times and names.
TEST(GpxWriter, GpsBabelReadsTheSamePointsTimesAndNames) {
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty()) GTEST_SKIP() << "gpsbabel is not installed (Debian package gpsbabel); skipping the cross-check";
    QTemporaryDir dir;
    Track t;
    for (int i = 0; i < 50; ++i) {
        t.addPoint(-2.35 + i * 0.001, 46.7 + i * 0.0005, 10 + i, 2.5, 1700000000000LL + i * 60000);
    }
    PoiCollection waypoints;
    waypoints.add(std::make_shared<PoiGeneric>(46.7167, -2.35, QString::fromUtf8("Île d'Yeu"), QString()));
    waypoints.add(std::make_shared<PoiGeneric>(46.72, -2.36, QStringLiteral("Pointe ]]> du But"), QString()));
    const QString path = dir.path() + "/x.gpx";
    writeGpx(path, [&](OutputStream& out) {
        writeGpxHeader(out);
        writeGpxRouteOrTrackStart(out, QStringLiteral("Run"), false);
        t.writeGpxPoints(out, 0, nullptr, nullptr, false);
        writeGpxRouteOrTrackEnd(out, false);
        waypoints.writeGpxWaypoints(out);
        writeGpxFooter(out);
    });
    // One run per kind: unicsv takes either the track points or the waypoints.
    auto run = [&](const QString& kind) {
        QProcess babel;
        babel.start(gpsbabel, {kind, QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), path,
                               QStringLiteral("-o"), QStringLiteral("unicsv,utc=0"), QStringLiteral("-F"),
                               QStringLiteral("-")});
        EXPECT_TRUE(babel.waitForFinished(60000));
        EXPECT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
        return QString::fromUtf8(babel.readAllStandardOutput()).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
    };
    auto column = [](const QStringList& lines, const char* name) {
        return lines.isEmpty() ? -1 : lines[0].trimmed().split(QLatin1Char(',')).indexOf(QLatin1String(name));
    };

    const QStringList points = run(QStringLiteral("-t"));
    ASSERT_EQ(points.size(), 51) << points.join('\n').toStdString();
    const int latCol = column(points, "Latitude");
    const int lonCol = column(points, "Longitude");
    const int dateCol = column(points, "Date");
    const int timeCol = column(points, "Time");
    ASSERT_GE(latCol, 0) << points[0].toStdString();
    ASSERT_GE(lonCol, 0);
    ASSERT_GE(dateCol, 0);
    ASSERT_GE(timeCol, 0);
    for (int i = 1; i < points.size(); ++i) {
        const QStringList f = points[i].trimmed().split(QLatin1Char(','));
        const TrackPoint& p = t.points[static_cast<size_t>(i - 1)];
        EXPECT_NEAR(f.value(latCol).toDouble(), p.latitude, 1e-6);
        EXPECT_NEAR(f.value(lonCol).toDouble(), p.longitude, 1e-6);
        QString date = f.value(dateCol);
        date.replace(QLatin1Char('/'), QLatin1Char('-'));
        EXPECT_EQ(date + QLatin1Char('T') + f.value(timeCol) + QLatin1Char('Z'), gpxTime(t.startTime + p.timeOffset));
    }

    const QStringList wpts = run(QStringLiteral("-w"));
    ASSERT_EQ(wpts.size(), 3) << wpts.join('\n').toStdString();
    const int nameCol = column(wpts, "Name");
    ASSERT_GE(nameCol, 0) << wpts[0].toStdString();
    QStringList names;
    for (int i = 1; i < wpts.size(); ++i) names << wpts[i].trimmed().split(QLatin1Char(',')).value(nameCol).remove(QLatin1Char('"'));
    EXPECT_EQ(names, (QStringList{QString::fromUtf8("Île d'Yeu"), QStringLiteral("Pointe ]]> du But")}));
}
