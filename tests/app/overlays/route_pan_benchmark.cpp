// Panning the real main window at zoom 11 with a 10,000-point route in the
// route editor, and with the same route shown by the route manager's View,
// against panning the same window without it (the goal: the route costs at
// most half again the frame time, in either). Each step moves the map
// by a few pixels, as a drag does, and waits for the frame that shows it;
// the cases alternate so that both see the same machine load, and the
// summary prints the medians and their ratio. Two places: over the demo
// chart (depth areas, lights, buoys under the route) and over the base map
// alone, where a frame without the route draws little more than the land
// colour. Run under Xvfb:
//     scripts/run-gl-test.sh build/tests/app/overlays/route_pan_benchmark
// With --save-frames DIR it measures nothing: it saves the frames of a few
// panning steps of every case as PNG files in DIR, for comparing the
// pictures of two builds byte for byte (cmp).

#include "app/overlays/editable_route_drawing.hpp"
#include "app/overlays/route_creation_controller.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/tracks/poi.hpp"
#include "app/tracks/track.hpp"
#include "qtapi/qnav_map.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QElapsedTimer>
#include <QTimer>

#include "bench_window.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using qovtest::runFor;

constexpr int kPoints = 10000;
constexpr double kZoom = 11;

// The south-west corner of each place's route: [0] on the demo chart,
// [1] on the base map alone.
struct Place {
    const char* name;
    double longitude;
    double latitude;
};
const Place kPlaces[2] = {{"over the demo chart", 10.25, 54.45}, {"over the base map alone", 10.0, 54.0}};

QNav::Coordinate centreOf(int place) {
    return QNav::Coordinate(kPlaces[place].latitude + 0.05, kPlaces[place].longitude + 0.05);
}

// Per place and per run of each case, milliseconds per panned frame:
// [place][0] without the route, [place][1] in the editor, [place][2] shown
// by View; wall time, and the CPU
// time of the whole process (the GUI thread and the software rasterizer's
// threads), which a loaded machine stretches less.
std::vector<double> frameMs[2][3];
std::vector<double> frameCpuMs[2][3];
enum Shown { kNoRoute = 0, kInTheEditor = 1, kByView = 2 };

double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The route of the drag benchmark: 100 rows of 100 points 0.001 degrees
// apart from the place's corner, all named, as the editor draws a route it
// made.
qov::EditableRouteSharedPtr denseRoute(int place) {
    qov::EditableRouteSharedPtr route = qov::makeEditableRoute(true);
    for (int k = 0; k < kPoints; ++k)
        route->appendPointWithName(kPlaces[place].longitude + 0.001 * (k % 100),
                                   kPlaces[place].latitude + 0.001 * (k / 100), QStringLiteral("Marker %1").arg(k));
    return route;
}

struct Pan : benchwindow::Window {
    qov::EditableRouteSharedPtr routes[2] = {denseRoute(0), denseRoute(1)};
    int place = 0;
    int shown = kNoRoute;
    int frames = 0;
    bool full = false;

    Pan() : benchwindow::Window([] {}) {
        QObject::connect(layout->mapWidget()->map, &QNavMap::mapChanged, [this](QNavMap::MapChange change) {
            if (change == QNavMap::MapChangeDidFinishRenderingFrame) ++frames;
            if (change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered) {
                ++frames;
                full = true;
            }
        });
        layout->mapWidget()->map->setCoordinateZoom(centreOf(place), kZoom);
        untilFullyDrawn();
    }

    // Asks for frames until `done` or `limitMs`.
    template <class Done>
    void drawUntil(Done done, int limitMs) {
        QElapsedTimer clock;
        clock.start();
        QTimer wake;
        wake.start(2);
        while (!done() && clock.elapsed() < limitMs) {
            layout->mapWidget()->update();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    void untilFullyDrawn() {
        runFor(400); // paced: the lines' throttled rebuild, which tells nobody when it runs
        full = false;
        drawUntil([this] { return full; }, 20000);
    }
    // The place's route as View shows it: its line and a marker per point.
    std::shared_ptr<std::vector<qov::SimplifiedTrackSharedPtr>> viewed(int at) const {
        auto track = std::make_shared<qov::SimplifiedTrack>();
        const qov::EditableRoute& route = *routes[at];
        for (int k = 0; k < route.size(); ++k) {
            track->coordinates.push_back(route.longitudes()[k]);
            track->coordinates.push_back(route.latitudes()[k]);
            track->waypoints.add(std::make_shared<qov::PoiGeneric>(route.latitudes()[k], route.longitudes()[k],
                                                                   QStringLiteral("Marker %1").arg(k), QString()));
        }
        return std::make_shared<std::vector<qov::SimplifiedTrackSharedPtr>>(1, track);
    }
    // The window at the place, without the place's route, with it in the
    // editor or shown by View.
    void show(int at, int how) {
        if (at == place && how == shown) return;
        if (layout->trackScreens().isRouteEditingOn()) {
            // The editor goes with deleteLater, and its drawing with it.
            layout->trackScreens().toggleRouteEditing();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (layout->trackScreens().simplifiedTrackOverlay()) {
            layout->trackScreens().clearViewTracks();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        place = at;
        shown = how;
        if (how == kInTheEditor) layout->trackScreens().startRouteEditing(nullptr, routes[at], false);
        if (how == kByView) layout->trackScreens().addSimplifiedTrackArray(viewed(at));
        layout->mapWidget()->map->setCoordinateZoom(centreOf(at), kZoom);
        untilFullyDrawn();
    }
};

Pan* shared = nullptr;

// Arguments: the place (0 the demo chart, 1 the base map alone), then 0
// without the route, 1 with it in the editor, 2 with it shown by View. Each iteration moves the map by 6 pixels (back and
// forth, so no new tiles are needed) and waits for the frame.
void PanOneStep(benchmark::State& state) {
    const int place = int(state.range(0));
    const int how = int(state.range(1));
    const bool withRoute = how != kNoRoute;
    Pan& pan = *shared;
    pan.show(place, how);
    QNavMap* map = pan.layout->mapWidget()->map;
    const QPointF middle(pan.layout->mapWidget()->width() / 2.0, pan.layout->mapWidget()->height() / 2.0);
    int step = 0;
    double wall = 0;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        const double dx = (step++ / 8) % 2 ? -6 : 6;
        QElapsedTimer clock;
        clock.start();
        pan.frames = 0;
        map->setCoordinate(map->coordinateForPixel(middle + QPointF(dx, 2)));
        pan.drawUntil([&pan] { return pan.frames > 0; }, 5000);
        wall += double(clock.nsecsElapsed()) / 1e6;
    }
    const double cpu = (processCpuMs() - cpuStart) / double(state.iterations());
    state.counters["route_points"] = withRoute ? double(pan.routes[place]->size()) : 0.0;
    state.counters["process_cpu_ms"] = cpu;
    frameMs[place][how].push_back(wall / double(state.iterations()));
    frameCpuMs[place][how].push_back(cpu);
}
BENCHMARK(PanOneStep)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(48)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2});

// Saves the frames of eight panning steps of every place and case in `dir`.
int saveFrames(Pan& pan, const QString& dir) {
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(dir));
        return 1;
    }
    for (int place = 0; place < 2; ++place) {
        for (int how : {kNoRoute, kInTheEditor, kByView}) {
            pan.show(place, how);
            QNavMap* map = pan.layout->mapWidget()->map;
            const QPointF middle(pan.layout->mapWidget()->width() / 2.0, pan.layout->mapWidget()->height() / 2.0);
            for (int step = 0; step < 8; ++step) {
                pan.frames = 0;
                map->setCoordinate(map->coordinateForPixel(middle + QPointF(step % 2 ? -6.3 : 6.7, 2.2)));
                pan.drawUntil([&pan] { return pan.frames > 0; }, 5000);
                const QString file = QStringLiteral("%1/place%2-shown%3-step%4.png").arg(dir).arg(place).arg(how).arg(step);
                if (!pan.layout->mapWidget()->grab().toImage().save(file)) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                    return 1;
                }
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    for (int k = 1; k + 1 < argc; ++k) {
        if (std::string(argv[k]) != "--save-frames") continue;
        auto pan = std::make_unique<Pan>();
        const int result = saveFrames(*pan, QString::fromLocal8Bit(argv[k + 1]));
        pan.reset();
        return result;
    }
    benchmark::Initialize(&argc, argv);
    auto pan = std::make_unique<Pan>();
    shared = pan.get();
    benchmark::RunSpecifiedBenchmarks();
    const char* const kShown[3] = {"", "in the editor", "shown by View"};
    for (int place = 0; place < 2; ++place) {
        for (int how : {kInTheEditor, kByView}) {
            if (frameMs[place][0].empty() || frameMs[place][how].empty()) continue;
            const double without = median(frameMs[place][0]), with = median(frameMs[place][how]);
            const double cpuWithout = median(frameCpuMs[place][0]), cpuWith = median(frameCpuMs[place][how]);
            std::printf("Panning at zoom %g %s: %.1f ms a frame without the route (%.0f frames/s), %.1f ms with its "
                        "%d points %s (%.0f frames/s); with/without %.2f (goal 1.5 at most). Process CPU a frame: "
                        "%.1f ms without, %.1f ms with; with/without %.2f\n",
                        kZoom, kPlaces[place].name, without, 1000.0 / without, with, kPoints, kShown[how],
                        1000.0 / with, with / without, cpuWithout, cpuWith, cpuWith / cpuWithout);
        }
    }
    pan.reset();
    benchmark::Shutdown();
    return 0;
}
