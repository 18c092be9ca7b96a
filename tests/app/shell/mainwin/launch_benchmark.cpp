// Launch to first chart frame: seabrim-qt started with a fresh storage root
// until the demo chart's land and water show on screen (run under Xvfb
// through scripts/run-gl-test.sh).

#include "chart_colours.hpp"
#include "screen_watch.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace qov::test;

namespace {

const QString kAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");

void BM_LaunchToFirstChartFrame(benchmark::State& state) {
    // The expected colours are read from the day style before the loop, so that work is not part
    // of the measured time.
    const QRgb land = dayStyleColour(kAssets, QStringLiteral("@c_LANDA")).rgb();
    const QRgb water = dayStyleColour(kAssets, QStringLiteral("@c_DEPDW")).rgb();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        LaunchedProgram launched = launchSeabrim(QStringLiteral(SEABRIM_QT_PATH), kAssets);
        bool up = false;
        waitForScreen(
            [&](const QImage& s) {
                // The width is tested first so that no pixel is read from a screen image narrower
                // than 800. Both colours must match within 2, so land alone or water alone does
                // not count as a chart.
                return s.width() >= 800 && nearColour(s.pixel(demoLandPixel()), land, 2) &&
                       nearColour(s.pixel(demoWaterPixel()), water, 2);
            },
            60000, &up, launched.process.get());
        // Manual time is in seconds: 2,500,000,000 ns become 2.5. It is taken before stopProgram,
        // so shutting down is not counted.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        stopProgram(*launched.process);
        state.ResumeTiming();
        // Reported only after the program was stopped, so a launch that timed out leaves no
        // process behind.
        if (!up) state.SkipWithError("the chart did not show within 60 s");
    }
}
BENCHMARK(BM_LaunchToFirstChartFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // Must exist before any screen access. It takes Qt's own arguments out of argv first, and the
    // benchmark library then parses the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
