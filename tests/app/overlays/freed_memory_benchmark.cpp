// Memory the window gives back after a Clear and after a style change, on
// the real main window: 100 routes of 10,000 points shown as View shows
// them (the line and a marker per point), over the demo chart at zoom 11.
// Each round shows the routes, replaces the chart style under them, presses
// Clear, and replaces the style of the chart alone; after each step it waits
// until the window has given the freed memory back by itself (once the map
// rests) and reads the process's resident memory (VmRSS) and what the
// allocator has in use. The summary prints what each step left against the
// limit of 5 MiB, Clear's against the window before the routes, and the
// most resident memory at the whole frames drawn before the release (what
// the allocator held until then). After Clear it lists where the resident
// memory grew against the window before the routes, by mapping: the main
// heap, the arenas of the other threads, thread stacks, other anonymous
// memory and the program's files. Run under Xvfb:
//     scripts/run-gl-test.sh build/tests/app/overlays/freed_memory_benchmark

#include "app/core/freed_memory_release.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/tracks/poi.hpp"
#include "app/tracks/track.hpp"
#include "engine/base/freed_memory.hpp"
#include "qtapi/qnav_map.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include "bench_window.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/resource.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// What the program holds from the allocator (in use, not freed), MiB.
double inUseMiB() {
#ifdef __GLIBC__
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

// Resident memory of each mapping of the process, MiB, by its start, with
// a name: the file, or for anonymous memory what the allocator and the
// threads library make of it (an arena's heap starts on a 64 MiB boundary,
// a thread's stack is 8 MiB behind a guard page).
struct Mapping {
    std::string name;
    double sizeMiB = 0, residentMiB = 0;
};

std::map<unsigned long long, Mapping> residentByMapping() {
    std::map<unsigned long long, Mapping> mappings;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return mappings;
    Mapping* current = nullptr;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (!fields[0].endsWith(':') && fields[0].contains('-')) {
            const QList<QByteArray> range = fields[0].split('-');
            const unsigned long long start = range[0].toULongLong(nullptr, 16), end = range[1].toULongLong(nullptr, 16);
            Mapping& m = mappings[start];
            m.sizeMiB = double(end - start) / 1048576.0;
            if (fields.size() >= 6) m.name = fields[5].toStdString();
            else if (start % (64ull << 20) == 0) m.name = "[arena heap]";
            else if (m.sizeMiB > 7.9 && m.sizeMiB < 8.1) m.name = "[thread stack]";
            else m.name = "[anon]";
            m.name += " " + fields[1].toStdString();
            current = &m;
        } else if (line.startsWith("Rss:") && current) {
            current->residentMiB = fields[1].toDouble() / 1024.0;
        }
    }
    return mappings;
}

// What grew since `before`: resident memory by name, and the mappings that
// grew most.
void printGrowth(const std::map<unsigned long long, Mapping>& before) {
    std::map<std::string, double> byName;
    std::vector<std::pair<double, std::string>> biggest;
    const auto now = residentByMapping();
    for (const auto& [start, m] : now) {
        const auto was = before.find(start);
        const double change = m.residentMiB - (was == before.end() ? 0 : was->second.residentMiB);
        byName[m.name] += change;
        char text[160];
        std::snprintf(text, sizeof text, "%llx %s of %.1f MiB%s", start, m.name.c_str(), m.sizeMiB,
                      was == before.end() ? " (new)" : "");
        if (change > 0.5) biggest.emplace_back(change, text);
    }
    for (const auto& [start, m] : before)
        if (!now.count(start)) byName[m.name] -= m.residentMiB;
    for (const auto& [name, change] : byName)
        if (change > 0.2 || change < -0.2) std::printf("    %+.1f MiB %s\n", change, name.c_str());
    std::sort(biggest.begin(), biggest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < biggest.size() && i < 8; ++i)
        std::printf("      %+.1f MiB %s\n", biggest[i].first, biggest[i].second.c_str());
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
    // The most resident memory at a whole frame while a release was awaited.
    double heldMiB = 0;

    Bench() {
        QNavMap* map = layout->mapWidget()->map;
        QObject::connect(map, &QNavMap::mapChanged, [this](QNavMap::MapChange change) {
            if (change != QNavMap::MapChangeDidFinishRenderingFrameFullyRendered) return;
            ++fullFrames;
            if (layout->freedMemoryRelease().busy()) heldMiB = std::max(heldMiB, residentMiB());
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
        heldMiB = 0;
        const bool done = qovtest::waitFor(
            [&] {
                // Frames are asked for until the first whole one; then the
                // map draws as it would by itself.
                if (fullFrames == frames) layout->mapWidget()->update();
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

// One step and what it left: resident memory and what the allocator has
// in use, after the window's release, against before the step.
struct Step {
    double resident = 0, inUse = 0, held = 0, ms = 0;
};

template <class Act>
Step measure(Bench& bench, Act act) {
    const double resident = residentMiB(), inUse = inUseMiB();
    QElapsedTimer clock;
    clock.start();
    act();
    bench.settle();
    return Step{residentMiB() - resident, inUseMiB() - inUse, bench.heldMiB - resident, double(clock.elapsed())};
}

void print(const char* what, const Step& step) {
    std::printf("  %s: %+.1f MiB resident after the release (%.2f of the %.0f MiB limit); in use %+.1f MiB; up to "
                "%+.1f MiB at the whole frames before the release; released %.0f ms after it began.\n",
                what, step.resident, step.resident / kLimitMiB, kLimitMiB, step.inUse, step.held, step.ms);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    auto bench = std::make_unique<Bench>();
    std::vector<double> clearLeft, styleShownLeft, styleLeft;
    for (int round = 1; round <= kRounds; ++round) {
        const double empty = residentMiB(), emptyInUse = inUseMiB();
        const auto emptyKinds = residentByMapping();
        bench->view();
        bench->settle();
        std::printf("Round %d: %.1f MiB resident before the routes (%.1f MiB in use), %.1f MiB with %d routes of %d "
                    "points shown (%.1f MiB in use).\n",
                    round, empty, emptyInUse, residentMiB(), kRoutes, kPoints, inUseMiB());
        const Step styleShown = measure(*bench, [&] { bench->layout->restartMap(); });
        print("Style change with the routes shown", styleShown);
        const Step cleared = measure(*bench, [&] { bench->layout->clearControl()->click(); });
        std::printf("  Clear: %+.1f MiB resident after the release against before the routes (%.2f of the %.0f MiB "
                    "limit); in use %+.1f MiB; up to %+.1f MiB at the whole frames before the release; released %.0f "
                    "ms after the press.\n",
                    residentMiB() - empty, (residentMiB() - empty) / kLimitMiB, kLimitMiB, inUseMiB() - emptyInUse,
                    bench->heldMiB - empty, cleared.ms);
        clearLeft.push_back(residentMiB() - empty);
        printGrowth(emptyKinds);
        // What a second walk of the allocator would still give back: what
        // was freed after the window's release, or nothing.
        {
            const double resident = residentMiB();
            navgl::giveFreedMemoryBack();
            std::printf("  A second release at once gives back %.1f MiB more.\n", resident - residentMiB());
        }
        const Step style = measure(*bench, [&] { bench->layout->restartMap(); });
        print("Style change of the chart alone", style);
        styleShownLeft.push_back(styleShown.resident);
        styleLeft.push_back(style.resident);
        std::fflush(stdout);
    }
    std::printf("Median over %d rounds: Clear leaves %+.1f MiB (%.2f of the %.0f MiB limit), a style change of the "
                "chart alone %+.1f MiB (%.2f), one with the routes shown %+.1f MiB (%.2f); peak resident %.1f MiB.\n",
                kRounds, median(clearLeft), median(clearLeft) / kLimitMiB, kLimitMiB, median(styleLeft),
                median(styleLeft) / kLimitMiB, median(styleShownLeft), median(styleShownLeft) / kLimitMiB, peakMiB());
    bench.reset();
    return 0;
}
