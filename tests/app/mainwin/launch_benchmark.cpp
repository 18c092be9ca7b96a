// Launch to first chart frame: seabrim-qt started until the demo chart's
// land and water show on screen (run under Xvfb through
// scripts/run-gl-test.sh), on a fresh storage root (a first start, which
// installs the shipped data) and, in the same run, on a root an earlier
// start has set up (a warm start). The cold start's figure is the one to
// hold against the warm one's.

#include "chart_colours.hpp"
#include "screen_watch.hpp"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>

using namespace qov::test;

namespace {

const QString kAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");

bool chartShown(const QImage& s, QRgb land, QRgb water) {
    return s.width() >= 800 && nearColour(s.pixel(demoLandPixel()), land, 2) &&
           nearColour(s.pixel(demoWaterPixel()), water, 2);
}

// One launch until the chart shows: the seconds it took, and whether it
// showed within 60 s. `beforeStop` runs before the program is stopped.
double launchToChart(const QString& root, bool& up, const std::function<void()>& beforeStop = {}) {
    const QRgb land = dayStyleColour(kAssets, QStringLiteral("@c_LANDA")).rgb();
    const QRgb water = dayStyleColour(kAssets, QStringLiteral("@c_DEPDW")).rgb();
    QElapsedTimer clock;
    clock.start();
    LaunchedProgram launched = launchSeabrim(QStringLiteral(SEABRIM_QT_PATH), kAssets, false, root);
    waitForScreen([&](const QImage& s) { return chartShown(s, land, water); }, 60000, &up, launched.process.get());
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (beforeStop) beforeStop();
    stopProgram(*launched.process);
    return seconds;
}

void measure(benchmark::State& state, const QString& root) {
    for (auto _ : state) {
        bool up = false;
        state.SetIterationTime(launchToChart(root, up));
        if (!up) state.SkipWithError("the chart did not show within 60 s");
    }
}

void BM_LaunchToFirstChartFrame(benchmark::State& state) { measure(state, QString()); }
BENCHMARK(BM_LaunchToFirstChartFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WarmLaunchToFirstChartFrame(benchmark::State& state) {
    // One start sets the root up, the shipped tide database included; every
    // measured start then finds everything in place.
    QTemporaryDir root;
    const QString tideDb = root.path() + QStringLiteral("/mgldir/qovweather/qovweather3.db");
    bool up = false;
    launchToChart(root.path(), up, [&] {
        QElapsedTimer wait;
        wait.start();
        while (!QFileInfo::exists(tideDb) && wait.elapsed() < 60000) QThread::msleep(20);
    });
    if (!up || !QFileInfo::exists(tideDb)) {
        state.SkipWithError("the first start did not set the root up");
        return;
    }
    measure(state, root.path());
}
BENCHMARK(BM_WarmLaunchToFirstChartFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
