// Dragging one point of a 10,000-point route in the route editor on the
// real main window, magnetic bearings on (the goal: each move drawn in the
// next frame, within 16 ms of GUI-thread time). The cases without a drag
// begun measure the source rebuild path that moves outside a drag take
// (and every drag step took before its legs were drawn straight into the
// frame); the summary prints both. Run under Xvfb:
//     scripts/run-gl-test.sh build/tests/app/overlays/route_edit_benchmark

#include "app/core/app_options.hpp"
#include "app/overlays/editable_route_drawing.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/route_creation_controller.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/magnetic/shared_magnetic_model.hpp"
#include "qtapi/direct_line_layer.hpp"
#include "qtapi/marker_geojson.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_settings.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_window.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using benchwindow::runFor;

constexpr int kPoints = 10000;

// The step of the source rebuild path until its move was on screen, as
// measured on the development machine before drag steps were drawn straight
// into the frame (median of 5 runs, loaded machine).
constexpr double kRecordedBeforeMs = 359;

// Per-step milliseconds of this run, for the summary (0: not run).
double sourcePathWallMs = 0;
double sourcePathCpuMs = 0;
// Per run of the drag case: [0] every drag frame drawn whole, [1] the map
// kept as a picture.
std::vector<double> dragPathWallMs[2];
std::vector<double> dragPathCpuMs[2];

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Lets the window draw until `done` holds or `limitMs` passed, asking for
// frames. Sleeps between events rather than spinning, so the GUI thread's
// CPU time is what the move and its frames cost.
template <class Done>
void drawUntil(qov::MapWindow* widget, Done done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(2);
    while (!done() && clock.elapsed() < limitMs) {
        widget->update();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The window with the magnetic model and the overlay makers, editing a
// 10,000-point route.
void prepareEditorWindow() {
    qov::AppOptions::instance().setShowMagneticBearing(true);
    const std::string failure =
        qov::weather::reloadSharedGeomagneticField(QOV_SOURCE_DIR "/assets/geomag/WMM.COF", std::string());
    if (!failure.empty()) std::fprintf(stderr, "no magnetic model: %s\n", failure.c_str());
}

struct Editor : benchwindow::Window {
    qov::RouteCreationController* controller = nullptr;

    Editor() : benchwindow::Window(prepareEditorWindow) {
        layout->mapWidget()->map->setCoordinateZoom(QNav::Coordinate(54.05, 10.05), 12);
        qov::EditableRouteSharedPtr route = qov::makeEditableRoute(true);
        for (int k = 0; k < kPoints; ++k)
            route->appendPointWithName(10.0 + 0.001 * (k % 100), 54.0 + 0.001 * (k / 100),
                                       QStringLiteral("Marker %1").arg(k));
        layout->trackScreens().startRouteEditing(nullptr, route, false);
        controller = dynamic_cast<qov::RouteCreationController*>(layout->trackScreens().routeEditorOverlay());
        runFor(1000);
    }
};

Editor* shared = nullptr;

// One drag step as the editor handles it: the point moves, its legs and
// their labels (bearings turned magnetic) and the route line are rebuilt,
// its marker moves.
void DragPointOfTenThousandPointRoute(benchmark::State& state) {
    Editor& editor = *shared;
    qov::EditableRoute& route = *editor.controller->editedRoute();
    qov::AddEditableRouteToMap& drawing = *editor.controller->drawing();
    const int index = kPoints / 2;
    double step = 0;
    for (auto _ : state) {
        step += 1e-5;
        route.movePoint(index, 10.05 + step, 54.05);
        drawing.routePointMoved(index);
        benchmark::DoNotOptimize(drawing.routeLine().get());
    }
    runFor(400);
    const auto& segments = drawing.routeLine()->getSegments();
    state.counters["points"] = double(route.size());
    state.counters["segments"] = double(segments.size());
}
BENCHMARK(DragPointOfTenThousandPointRoute)->Unit(benchmark::kMillisecond)->Iterations(30);

// A step that comes after the marker layer's 300 ms throttle has run out:
// it also rebuilds the route line's and the markers' map sources (one such
// step every 300 ms of a drag).
void DragStepThatRedrawsTheSources(benchmark::State& state) {
    Editor& editor = *shared;
    qov::EditableRoute& route = *editor.controller->editedRoute();
    qov::AddEditableRouteToMap& drawing = *editor.controller->drawing();
    const int index = kPoints / 2;
    double step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runFor(350);
        step += 1e-5;
        state.ResumeTiming();
        route.movePoint(index, 10.05 + step, 54.05);
        drawing.routePointMoved(index);
    }
}
BENCHMARK(DragStepThatRedrawsTheSources)->Unit(benchmark::kMillisecond)->Iterations(10);

// Its two halves: the route line's source alone, the route points' alone.
void SourceRebuildOfTheRouteLine(benchmark::State& state) {
    qov::AddEditableRouteToMap& drawing = *shared->controller->drawing();
    for (auto _ : state) {
        state.PauseTiming();
        runFor(350);
        state.ResumeTiming();
        drawing.routeLine()->updateRenderingBucket();
    }
}
BENCHMARK(SourceRebuildOfTheRouteLine)->Unit(benchmark::kMillisecond)->Iterations(10);

void SourceRebuildOfTheRoutePoints(benchmark::State& state) {
    qov::AddEditableRouteToMap& drawing = *shared->controller->drawing();
    for (auto _ : state) {
        state.PauseTiming();
        runFor(350);
        state.ResumeTiming();
        drawing.routePointGroup()->updateRenderingBucket();
    }
}
BENCHMARK(SourceRebuildOfTheRoutePoints)->Unit(benchmark::kMillisecond)->Iterations(10);

// The parts of a step: the leg labels alone, and the line without labels.
void LegLabelsOfTenThousandLegs(benchmark::State& state) {
    qov::EditableRoute& route = *shared->controller->editedRoute();
    const qov::DoubleVector& lons = route.longitudes();
    const qov::DoubleVector& lats = route.latitudes();
    for (auto _ : state) {
        auto labels = qov::buildLegLabels([&](int i) { return lons[i]; }, [&](int i) { return lats[i]; }, route.size(),
                                          route.edgeDistances(), route.edgeDirections(), QStringLiteral(","), "");
        benchmark::DoNotOptimize(labels.data());
        state.counters["magnetic"] = labels.empty() ? 0.0 : double(labels[0].find(" M") != std::string::npos);
    }
}
BENCHMARK(LegLabelsOfTenThousandLegs)->Unit(benchmark::kMillisecond)->Iterations(10);

void RouteLineWithoutLabels(benchmark::State& state) {
    qov::EditableRoute& route = *shared->controller->editedRoute();
    std::shared_ptr<navglh::Polyline> line;
    for (auto _ : state) {
        line = qov::drawEditableRouteLine(*shared->layout, route, line, true, false);
        benchmark::DoNotOptimize(line.get());
    }
    runFor(400);
    shared->layout->mapWidget()->map->removePolyline(line);
}
BENCHMARK(RouteLineWithoutLabels)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same through the editor's mouse handling, then until the map has
// drawn the frame that shows the move.
void DragAndDrawTheNextFrame(benchmark::State& state) {
    Editor& editor = *shared;
    QNavMap* map = editor.layout->mapWidget()->map;
    qov::EditableRoute& route = *editor.controller->editedRoute();
    const int index = kPoints / 2;
    runFor(400);
    int frames = 0;
    const auto connection = QObject::connect(map, &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeDidFinishRenderingFrame ||
            change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered)
            ++frames;
    });
    double step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runFor(350); // past the marker layer's 300 ms throttle
        frames = 0;
        step += 1e-5;
        state.ResumeTiming();
        route.movePoint(index, 10.05 + step, 54.05);
        editor.controller->drawing()->routePointMoved(index);
        QElapsedTimer clock;
        clock.start();
        while (frames == 0 && clock.elapsed() < 2000) {
            editor.layout->mapWidget()->update();
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    QObject::disconnect(connection);
}
BENCHMARK(DragAndDrawTheNextFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same until the map reports a fully drawn frame: the first frame that
// shows the moved point, after the tile workers have cut the route's new
// sources and laid out their tiles (lines, leg labels, point markers).
void DragAndDrawTheMovedRoute(benchmark::State& state) {
    Editor& editor = *shared;
    QNavMap* map = editor.layout->mapWidget()->map;
    qov::EditableRoute& route = *editor.controller->editedRoute();
    const int index = kPoints / 2;
    runFor(400);
    int frames = 0;
    bool full = false;
    const auto connection = QObject::connect(map, &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeDidFinishRenderingFrame) ++frames;
        if (change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered) {
            ++frames;
            full = true;
        }
    });
    double step = 0;
    double drawn = 0, wall = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runFor(350);
        frames = 0;
        full = false;
        step += 1e-5;
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        route.movePoint(index, 10.05 + step, 54.05);
        editor.controller->drawing()->routePointMoved(index);
        drawUntil(editor.layout->mapWidget(), [&] { return full; }, 3000);
        drawn += frames;
        wall += double(clock.nsecsElapsed()) / 1e6;
        cpu += threadCpuMs() - cpuStart;
    }
    QObject::disconnect(connection);
    state.counters["frames"] = drawn / double(state.iterations());
    sourcePathWallMs = wall / double(state.iterations());
    sourcePathCpuMs = cpu / double(state.iterations());
}
BENCHMARK(DragAndDrawTheMovedRoute)->Unit(benchmark::kMillisecond)->Iterations(10);

// For scale: a frame of the same window with nothing changed, from the
// request until the map has drawn it.
void FrameWithNothingChanged(benchmark::State& state) {
    qov::MapWindow* widget = shared->layout->mapWidget();
    QNavMap* map = widget->map;
    runFor(400);
    int frames = 0;
    const auto connection = QObject::connect(map, &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeDidFinishRenderingFrame ||
            change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered)
            ++frames;
    });
    for (auto _ : state) {
        state.PauseTiming();
        runFor(50);
        frames = 0;
        state.ResumeTiming();
        drawUntil(widget, [&] { return frames > 0; }, 2000);
    }
    QObject::disconnect(connection);
}
BENCHMARK(FrameWithNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(10);

// A drag through the editor's mouse handling: press on the point, a move
// each iteration until the frame that shows it has been drawn (the dragged
// legs and point are drawn straight into the frame; "frames" counts the
// frames finished by then), release at the end, which hands the final
// geometry to the sources once. The CPU time is the move's handling and
// that frame, measured as the GUI thread's own CPU time
// (CLOCK_THREAD_CPUTIME_ID; Mesa's rasterizer threads are not in it).
// Argument 1 is the drag as the editor does it: the rest of the map is kept
// as a picture when the drag starts and each frame draws that picture and
// the legs ("kept" counts such frames); argument 0 draws every frame whole,
// as before the picture was kept (compare FrameWithNothingChanged).
void DragAndDrawTheDraggedLegs(benchmark::State& state) {
    const bool keepPicture = state.range(0) != 0;
    Editor& editor = *shared;
    qov::MapWindow* widget = editor.layout->mapWidget();
    QNavMap* map = widget->map;
    qov::EditableRoute& route = *editor.controller->editedRoute();
    const int index = kPoints / 2;
    runFor(400);
    const QPointF start = map->pixelForCoordinate(QNav::Coordinate(route.latitudes()[index], route.longitudes()[index]));
    auto mouse = [&](QEvent::Type type, int kind, const QPointF& at) {
        QMouseEvent event(type, at, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        editor.controller->onMouseEvent(kind, &event);
    };
    mouse(QEvent::MouseButtonPress, qov::MouseEventDelegate::Press, start);
    const navglh::DirectLineLayer* legs = editor.controller->drawing()->dragLayer();
    if (!legs || !editor.controller->drawing()->isDragging()) {
        state.SkipWithError("the press did not start a drag");
        return;
    }
    if (!keepPicture) map->setLayersOverKeptPicture({});
    int frames = 0;
    const auto connection = QObject::connect(map, &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeDidFinishRenderingFrame ||
            change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered)
            ++frames;
    });
    double drawn = 0, wall = 0, cpu = 0, handler = 0, kept = 0;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runFor(50);
        frames = 0;
        ++step;
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        mouse(QEvent::MouseMove, qov::MouseEventDelegate::Move, start + QPointF(step % 2 ? 3 * step : -3 * step, step));
        handler += threadCpuMs() - cpuStart;
        // Until the frame that drew the move has finished.
        drawUntil(widget, [&] { return legs->drawnGeneration() == legs->generation() && frames > 0; }, 2000);
        drawn += frames;
        wall += double(clock.nsecsElapsed()) / 1e6;
        cpu += threadCpuMs() - cpuStart;
        kept += map->lastFrameFromKeptPicture() ? 1 : 0;
    }
    QObject::disconnect(connection);
    mouse(QEvent::MouseButtonRelease, qov::MouseEventDelegate::Release, start);
    runFor(400);
    state.counters["frames"] = drawn / double(state.iterations());
    state.counters["kept"] = kept / double(state.iterations());
    state.counters["handler_cpu_ms"] = handler / double(state.iterations());
    dragPathWallMs[keepPicture].push_back(wall / double(state.iterations()));
    dragPathCpuMs[keepPicture].push_back(cpu / double(state.iterations()));
}
// Old and new alternately, so that both see the same machine load.
BENCHMARK(DragAndDrawTheDraggedLegs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Args({0})
    ->Args({1})
    ->Args({0})
    ->Args({1})
    ->Args({0})
    ->Args({1});

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto editor = std::make_unique<Editor>();
    shared = editor.get();
    benchmark::RunSpecifiedBenchmarks();
    // The old figure beside the new one: the move on screen through the
    // sources (recorded before, and this run) and drawn straight into the frame.
    std::printf("Dragged route point on screen, per step: before %.0f ms recorded", kRecordedBeforeMs);
    if (sourcePathWallMs > 0)
        std::printf(", %.1f ms this run (%.1f ms GUI-thread CPU)", sourcePathWallMs, sourcePathCpuMs);
    // Medians of the runs of each drag case.
    if (!dragPathWallMs[0].empty())
        std::printf("; drawn straight into whole frames %.1f ms (%.1f ms GUI-thread CPU)", median(dragPathWallMs[0]),
                    median(dragPathCpuMs[0]));
    if (!dragPathWallMs[1].empty())
        std::printf("; now, over the kept picture of the map, %.1f ms (%.1f ms GUI-thread CPU, goal 16 ms)",
                    median(dragPathWallMs[1]), median(dragPathCpuMs[1]));
    std::printf("\n");
    editor.reset();
    benchmark::Shutdown();
    return 0;
}
