// What is kept of an anchor watch and route guidance for a start after a
// crash: written and read back whole, a route rebuilt with its names and
// distances, nothing kept once both end, damaged files told, and never a
// write through a link.

#include "app/guidance/route_edge_index.hpp"
#include "app/trackmanager/live_mode_keeper.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace qov;

namespace {

QString contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(LiveModeKeeper, AnchorAndRouteComeBackAsTheyRan) {
    installRouteEdgeIndex();
    // A comma locale must not change the numbers.
    const char* before = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QTemporaryDir dir;
    LiveModeKeeper keeper(dir.path() + "/livemodes.txt");
    KeptLiveModes modes;
    modes.anchor = KeptAnchorWatch{10.123456789012, -54.5, 75.5};
    KeptRouteGuidance route;
    route.points = {{10.1, 54.3, "HARBOUR & <quay> ü"}, {10.11, 54.31, ""}, {10.12, 54.32, "CHAN END"}};
    modes.route = route;
    ASSERT_EQ(keeper.write(modes), QString());

    QString damage;
    const KeptLiveModes back = keeper.read(&damage);
    EXPECT_EQ(damage, QString());
    ASSERT_TRUE(back.anchor && back.route);
    EXPECT_EQ(back.anchor->longitude, 10.123456789012);
    EXPECT_EQ(back.anchor->latitude, -54.5);
    EXPECT_EQ(back.anchor->radiusMetres, 75.5);
    ASSERT_EQ(back.route->points.size(), 3u);
    EXPECT_EQ(back.route->points[0].name, QString::fromUtf8("HARBOUR & <quay> ü"));
    EXPECT_EQ(back.route->points[1].name, QString());
    EXPECT_EQ(back.route->destination(), "CHAN END");

    // Rebuilt for guidance: the same points, named where they were.
    const RouteAugmentedWithAssistanceSharedPtr again = back.route->rebuild();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->editableRoute().size(), 3);
    ASSERT_TRUE(again->routeWaypoints());
    EXPECT_EQ(again->routeWaypoints()->size(), 2);
    EXPECT_GT(again->distanceToEnd(0), 2000.0f);
    const KeptRouteGuidance round = KeptRouteGuidance::of(*again);
    ASSERT_EQ(round.points.size(), 3u);
    EXPECT_EQ(round.points[2].name, "CHAN END");

    // An anchor watch waiting for its first fix is kept as such.
    modes.route.reset();
    modes.anchor = KeptAnchorWatch{std::nan(""), std::nan(""), 50};
    ASSERT_EQ(keeper.write(modes), QString());
    const KeptLiveModes waiting = keeper.read();
    ASSERT_TRUE(waiting.anchor);
    EXPECT_TRUE(std::isnan(waiting.anchor->longitude));
    EXPECT_FALSE(waiting.route);

    // Both ended: no file.
    ASSERT_EQ(keeper.write(KeptLiveModes{}), QString());
    EXPECT_FALSE(QFileInfo::exists(keeper.path()));
    EXPECT_TRUE(keeper.read().empty());
    std::setlocale(LC_NUMERIC, before ? before : "C");
    setRouteEdgeIndexFactory(nullptr);
}

TEST(LiveModeKeeper, DamagedFilesAreToldAndLinksNeverWrittenThrough) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/livemodes.txt";
    LiveModeKeeper keeper(path);
    struct Case {
        const char* bytes;
        const char* damage;
        bool anchor;
    };
    const Case cases[] = {
        {"anchor 10.3 54.5\n", "unknown line", false},
        {"anchor 10,3 54.5 50\n", "unreadable anchor line", false},
        {"anchor 10.3 54.5 nan\n", "unreadable anchor line", false},
        // A radius no watch can keep: the alarm would sound at every fix.
        {"anchor 10.3 54.5 -50\n", "unreadable anchor line", false},
        {"anchor 10.3 54.5 0\n", "unreadable anchor line", false},
        {"anchor 10.3 54.5 -0\n", "unreadable anchor line", false},
        {"anchor 10.3 54.5 inf\n", "unreadable anchor line", false},
        {"anchor 10.3 54.5 1e999\n", "unreadable anchor line", false},
        {"anchor 10.3 54.5 50\nroute 3\n1 2 A\n3 4 B\n", "unreadable route", true},
        {"anchor 10.3 54.5 50\nroute 2\n1 2 A\nx 4 B\n", "unreadable route point", true},
        // Off the globe: no place a watch or guidance can be at.
        {"anchor 10.3 90.5 50\n", "unreadable anchor line", false},
        {"anchor 180.5 54.5 50\n", "unreadable anchor line", false},
        {"anchor nan 54.5 50\n", "unreadable anchor line", false},
        {"anchor 10.3 54.5 50\nroute 2\n1e300 -1e300 A\n3 4 B\n", "unreadable route point", true},
        {"route 2\n1 2 A\n3 -91 B\n", "unreadable route point", false},
        {"anchor 10.3 54.5 50\nroute 2\n1 2 A\n3 4 \n", "", true}, // a good one after the bad
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        put(path, c.bytes);
        QString damage;
        const KeptLiveModes got = keeper.read(&damage);
        EXPECT_EQ(damage, QString(c.damage));
        EXPECT_EQ(bool(got.anchor), c.anchor);
        EXPECT_FALSE(got.route && !QString(c.damage).isEmpty());
    }
    // A link at the path: neither read nor written through.
    QFile::remove(path);
    const QString target = dir.path() + "/elsewhere.txt";
    put(target, "keep me");
    ASSERT_TRUE(QFile::link(target, path));
    KeptLiveModes modes;
    modes.anchor = KeptAnchorWatch{1, 2, 3};
    EXPECT_FALSE(keeper.write(modes).isEmpty());
    EXPECT_EQ(contents(target), "keep me");
    EXPECT_TRUE(keeper.read().empty());
}
