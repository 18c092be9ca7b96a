// A night at anchor on the real main window: anchor watch and recording on
// (started through the window's live modes), 28,800 fixes (eight hours at
// 1 Hz) of a boat swinging on a 40 m circle around its anchor, fed as fast
// as the window takes them (50 fixes to a turn of its event loop). Each fix goes through the track manager, the
// live track overlay, the anchor watch and its overlay, and the window's
// event loop. The cost of a fix must stay flat: the summary prints, for the
// first and the last thousand fixes, the process's CPU time, the GUI
// thread's time (all of it, and in the fix path), the frames drawn, and the
// positions of the live line handed to the map again each time points were
// added to it (what the map copies and tiles then). From the fifth thousand
// on the drawing threads' and the GUI thread's time stay flat: what the
// night adds to the line is what the zoom shows of it. Run under Xvfb:
//     scripts/run-gl-test.sh build/tests/app/overlays/night_at_anchor_benchmark

#include "app/core/app_options.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "app/mainwin/live_modes.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QUdpSocket>

#include "bench_window.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Window = benchwindow::Window;

Window* shared = nullptr;

constexpr int kNightFixes = 28800;
constexpr int kBlock = 1000;
constexpr int kFixesPerTurn = 50; // fixes between two turns of the event loop
constexpr double kAnchorLon = 10.30, kAnchorLat = 54.50;

std::vector<double> blockMs; // CPU time of the process for each thousand fixes
std::vector<double> blockFixMs; // CPU time of the GUI thread inside the track manager's onLocation
std::vector<double> blockGuiMs; // CPU time of the GUI thread, fix path and event loop
std::vector<int> blockFrames; // frames the map drew
// Positions in the open live line each time points were added to it,
// summed over each thousand fixes: what the map takes in again (copied and
// tiled) once the line's throttle lets it, which at 1 Hz is after each.
std::vector<double> blockLineVertices;
std::vector<int> blockKept;

size_t vertices(const std::shared_ptr<navglh::Polyline>& line) {
    size_t n = 0;
    if (line)
        for (const auto& segment : line->getSegments()) n += segment->size();
    return n;
}

// CPU time of the whole process (the GUI thread and the map's workers) in
// ms: the figure a loaded machine disturbs least.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
int keptPoints = 0;

// Where the boat lies `second`s into the night: on a 40 m circle around the
// anchor, once round in two minutes (a gusty night), with a metre of
// receiver noise.
void positionAt(int second, double& lon, double& lat) {
    const double a = 2 * M_PI * second / 120.0;
    const double noise = std::sin(second * 12.9898) * 1.0;
    const double north = (40.0 + noise) * std::cos(a), east = (40.0 + noise) * std::sin(a);
    lat = kAnchorLat + north / 111120.0;
    lon = kAnchorLon + east / (111120.0 * std::cos(kAnchorLat * M_PI / 180.0));
}

void NightAtAnchor(benchmark::State& state) {
    Window& window = *shared;
    qov::MapViewLayout& layout = *window.layout;
    qov::TrackManager& manager = qov::TrackManager::instance();
    qov::AppOptions::instance().setAnchorAlarmRadius(60.0);
    layout.liveModes().anchorAlarmActionBody(kAnchorLon, kAnchorLat, false);
    layout.liveModes().recordActionBody(false);
    int frames = 0;
    const QMetaObject::Connection counting =
        QObject::connect(layout.mapWidget()->map, &QNavMap::mapChanged, [&frames](QNavMap::MapChange change) {
            if (change == QNavMap::MapChangeDidFinishRenderingFrame ||
                change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered)
                ++frames;
        });
    for (auto _ : state) {
        blockMs.clear();
        blockFixMs.clear();
        blockGuiMs.clear();
        blockFrames.clear();
        blockLineVertices.clear();
        blockKept.clear();
        const int64_t t0 = 1767225600000LL; // 2026-01-01T00:00:00Z
        double blockStart = processCpuMs();
        double guiStart = threadCpuMs();
        frames = 0;
        double fixMs = 0, lineVertices = 0;
        int kept = 0, keptBefore = 0, drawsBefore = 0;
        auto* live = qobject_cast<qov::RealtimeTrackOverlay*>(layout.liveModes().realtimeOverlayObject());
        for (int s = 0; s < kNightFixes; ++s) {
            double lon, lat;
            positionAt(s, lon, lat);
            const double before = threadCpuMs();
            manager.onLocation(lon, lat, 0.0, 0.2, t0 + 1000LL * s);
            fixMs += threadCpuMs() - before;
            const qov::SimplifiedTrackSharedPtr track = manager.liveSimplifiedTrack();
            const int keptNow = track ? track->pointCount() : 0;
            const int drawsNow = live ? live->trackLineDraws() : 0;
            if (keptNow != keptBefore) ++kept;
            if (drawsNow != drawsBefore) lineVertices += double(vertices(live->trackLine()));
            keptBefore = keptNow;
            drawsBefore = drawsNow;
            // The window's own work (throttled redraws, frames, timers) in
            // between, as often in each thousand at the end as at the start.
            if (s % kFixesPerTurn == 0) QCoreApplication::processEvents();
            if ((s + 1) % kBlock == 0) {
                const double now = processCpuMs();
                blockMs.push_back(now - blockStart);
                blockStart = now;
                const double gui = threadCpuMs();
                blockGuiMs.push_back(gui - guiStart);
                guiStart = gui;
                blockFrames.push_back(frames);
                frames = 0;
                blockFixMs.push_back(fixMs);
                fixMs = 0;
                blockLineVertices.push_back(lineVertices);
                blockKept.push_back(kept);
                lineVertices = 0;
                kept = 0;
            }
        }
    }
    QObject::disconnect(counting);
    if (const qov::SimplifiedTrackSharedPtr live = manager.liveSimplifiedTrack()) keptPoints = live->pointCount();
    layout.liveModes().recordActionBody(true);
    layout.liveModes().anchorAlarmActionBody(kAnchorLon, kAnchorLat, true);
    state.counters["first_1000_ms"] = blockMs.front();
    state.counters["last_1000_ms"] = blockMs.back();
    state.counters["last_over_first"] = blockMs.back() / blockMs.front();
    state.counters["kept_points"] = keptPoints;
    state.counters["first_1000_fix_path_ms"] = blockFixMs.front();
    state.counters["last_1000_fix_path_ms"] = blockFixMs.back();
    state.counters["first_1000_gui_thread_ms"] = blockGuiMs.front();
    state.counters["last_1000_gui_thread_ms"] = blockGuiMs.back();
    state.counters["fifth_1000_ms"] = blockMs[std::min<size_t>(4, blockMs.size() - 1)];
    state.counters["first_1000_line_vertices"] = blockLineVertices.front();
    state.counters["last_1000_line_vertices"] = blockLineVertices.back();
}
BENCHMARK(NightAtAnchor)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // A GPS connection the live modes accept; the fixes themselves are
    // handed to the track manager.
    auto window = std::make_unique<Window>([] {
        QUdpSocket probe;
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        const int port = probe.localPort();
        probe.close();
        qov::AppOptions::instance().setGpsConnection(2, QString(), port);
    });
    shared = window.get();
    benchmark::RunSpecifiedBenchmarks();
    if (!blockMs.empty()) {
        std::printf("Night at anchor, %d fixes, %d points kept on the live line; CPU ms per thousand fixes:\n",
                    kNightFixes, keptPoints);
        for (size_t k = 0; k < blockMs.size(); ++k) {
            if (k % 4 != 0 && k + 1 != blockMs.size()) continue; // every fourth thousand, and the last
            std::printf("  fixes %5zu-%5zu: %8.1f (the GUI thread %6.1f, of which the fix path %6.1f; %2d frames); %3d "
                        "kept points, %8.0f positions in the live line as it was added to\n",
                        k * kBlock, std::min((k + 1) * kBlock, size_t(kNightFixes)) - 1, blockMs[k], blockGuiMs[k],
                        blockFixMs[k], blockFrames[k], blockKept[k], blockLineVertices[k]);
        }
        std::printf("first thousand %.1f ms, last thousand %.1f ms, ratio %.2f (goal below 1.5)\n", blockMs.front(),
                    blockMs.back(), blockMs.back() / blockMs.front());
        // Once the first swings are drawn, the rest of the night adds
        // nothing the zoom can show: from the fifth thousand on, the cost
        // stays flat.
        const size_t fifth = std::min<size_t>(4, blockMs.size() - 1);
        const double fifthOther = blockMs[fifth] - blockGuiMs[fifth], lastOther = blockMs.back() - blockGuiMs.back();
        std::printf("at zoom %.2f: the fifth thousand against the last: the process %.1f ms and %.1f ms, ratio %.2f; "
                    "the GUI thread %.1f ms and %.1f ms, ratio %.2f; the other threads (drawing) %.1f ms and %.1f ms, "
                    "ratio %.2f (goal below 1.1)\n",
                    shared->layout->mapWidget()->map->zoom(), blockMs[fifth], blockMs.back(), blockMs.back() / blockMs[fifth],
                    blockGuiMs[fifth], blockGuiMs.back(), blockGuiMs.back() / blockGuiMs[fifth], fifthOther, lastOther,
                    lastOther / fifthOther);
        std::printf("the GUI thread (fix path, event loop, the map's drawing calls): first thousand %.1f ms, last "
                    "%.1f ms, ratio %.2f; the other threads (the software rasterizer's, the map's workers, the "
                    "saving): first %.1f ms, last %.1f ms\n",
                    blockGuiMs.front(), blockGuiMs.back(), blockGuiMs.back() / blockGuiMs.front(),
                    blockMs.front() - blockGuiMs.front(), blockMs.back() - blockGuiMs.back());
        std::printf("the fix path (track manager, live line, anchor watch): first thousand %.1f ms, last %.1f ms, "
                    "ratio %.2f\n",
                    blockFixMs.front(), blockFixMs.back(), blockFixMs.back() / blockFixMs.front());
        std::printf("positions the map takes in again after the kept points: first thousand %.0f, last %.0f\n",
                    blockLineVertices.front(), blockLineVertices.back());
    }
    window.reset();
    benchmark::Shutdown();
    return 0;
}
