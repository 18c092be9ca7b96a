// Memory the window frees after a Clear and after a style change, on the
// real main window: 100 routes of 10,000 points shown as View shows them
// (the line and a marker per point), over the demo chart at zoom 11. Each
// round shows the routes, replaces the chart style under them, then presses
// Clear; after each step it waits until the window has given the freed
// memory back (the window's own release, once the map rests) and reads the
// process's resident memory (VmRSS). The summary prints, per round, the
// resident memory with the routes, what the style change left above that,
// and what Clear left above the window before the routes, against the limit
// of 5 MiB, and the resident memory while the map had drawn its last frame
// without the routes but before the release (what the allocator held).
// Run under Xvfb:
//     scripts/run-gl-test.sh build/tests/app/overlays/freed_memory_benchmark

#include "app/core/freed_memory_release.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/tracks/poi.hpp"
#include "app/tracks/track.hpp"
#include "qtapi/qnav_map.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include "bench_window.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {

using qovtest::Deletes;

constexpr int kRoutes = 100;
constexpr int kPoints = 10000;
constexpr int kRounds = 3;
constexpr double kZoom = 11;
constexpr double kLimitMiB = 5;
constexpr double kWest = 10.25, kSouth = 54.45;

// Resident memory of the process, MiB.
double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmRSS:")) continue;
        const QList<QByteArray> fields = line.mid(6).simplified().split(' ');
        return fields.isEmpty() ? 0 : fields[0].toDouble() / 1024.0;
    }
    return 0;
}

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Route `r`: 100 rows of 100 points, 0.001 degrees apart, each route a
// little north-east of the one before, every point a named route point.
qov::SimplifiedTrackSharedPtr route(int r) {
    auto track = std::make_shared<qov::SimplifiedTrack>();
    const double west = kWest + 0.0004 * r, south = kSouth + 0.0003 * r;
    track->coordinates.reserve(2 * kPoints);
    for (int k = 0; k < kPoints; ++k) {
        const double lon = west + 0.001 * (k / 100 % 2 ? 99 - k % 100 : k % 100), lat = south + 0.0006 * (k / 100);
        track->coordinates.push_back(lon);
        track->coordinates.push_back(lat);
        track->waypoints.add(std::make_shared<qov::PoiGeneric>(lat, lon, QStringLiteral("R%1 P%2").arg(r).arg(k), QString()));
    }
    return track;
}

struct Bench : benchwindow::Window {
    int fullFrames = 0;
    // Resident memory at each whole frame while a release is awaited.
    double lastWholeFrameMiB = 0;

    Bench() {
        QNavMap* map = layout->mapWidget()->map;
        QObject::connect(map, &QNavMap::mapChanged, [this](QNavMap::MapChange change) {
            if (change != QNavMap::MapChangeDidFinishRenderingFrameFullyRendered) return;
            ++fullFrames;
            if (layout->freedMemoryRelease().busy()) lastWholeFrameMiB = residentMiB();
        });
        map->setCoordinateZoom(QNav::Coordinate(kSouth + 0.1, kWest + 0.1), kZoom);
        settle();
    }

    // Draws until the map has drawn a whole frame and the window has given
    // back what was freed before it.
    void settle() {
        qov::FreedMemoryRelease& release = layout->freedMemoryRelease();
        const int frames = fullFrames;
        // A release for the settled map, whether or not something asked.
        if (!release.busy()) release.requestSoon();
        const int before = release.releases();
        const bool done = qovtest::waitFor(
            [&] {
                layout->mapWidget()->update();
                return fullFrames > frames && release.releases() > before && !release.busy();
            },
            120000, Deletes::Flush);
        if (!done) std::fprintf(stderr, "the window did not settle and release in time\n");
    }

    void view() {
        auto tracks = std::make_shared<std::vector<qov::SimplifiedTrackSharedPtr>>();
        for (int r = 0; r < kRoutes; ++r) tracks->push_back(route(r));
        layout->trackScreens().addSimplifiedTrackArray(tracks);
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    auto bench = std::make_unique<Bench>();
    std::vector<double> clearLeft, styleLeft;
    for (int round = 1; round <= kRounds; ++round) {
        const double empty = residentMiB();
        bench->view();
        bench->settle();
        const double shown = residentMiB();

        QElapsedTimer clock;
        clock.start();
        bench->layout->restartMap();
        bench->settle();
        const double restyled = residentMiB();
        const double restyleHeld = bench->lastWholeFrameMiB;
        const double restyleMs = double(clock.elapsed());

        clock.restart();
        bench->layout->clearControl()->click();
        bench->settle();
        const double cleared = residentMiB();
        const double clearHeld = bench->lastWholeFrameMiB;
        const double clearMs = double(clock.elapsed());

        styleLeft.push_back(restyled - shown);
        clearLeft.push_back(cleared - empty);
        std::printf("Round %d: %.1f MiB resident before the routes, %.1f MiB with %d routes of %d points shown.\n"
                    "  Style change: %+.1f MiB after the release (limit %.0f MiB; %.1f MiB held at the last whole "
                    "frame before it; given back %.0f ms after the change).\n"
                    "  Clear: %+.1f MiB after the release against before the routes (limit %.0f MiB; %+.1f MiB "
                    "held at the last whole frame before it; given back %.0f ms after the press).\n",
                    round, empty, shown, kRoutes, kPoints, restyled - shown, kLimitMiB, restyleHeld - shown,
                    restyleMs, cleared - empty, kLimitMiB, clearHeld - empty, clearMs);
        std::fflush(stdout);
    }
    const double clear = median(clearLeft), style = median(styleLeft);
    std::printf("Median over %d rounds: Clear leaves %+.1f MiB (%.2f of the %.0f MiB limit), a style change "
                "%+.1f MiB (%.2f of it); peak resident %.1f MiB.\n",
                kRounds, clear, clear / kLimitMiB, kLimitMiB, style, style / kLimitMiB, peakMiB());
    bench.reset();
    return 0;
}
