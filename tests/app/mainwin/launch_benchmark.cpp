// Launch to first frame, whole processes against a bare Qt OpenGL window
// (run under Xvfb through scripts/run-gl-test.sh). Each round starts, one
// after the other and in turns of order:
//
// - the bare window (`bare_gl_window`: a QApplication and one shown
//   QOpenGLWidget that clears to one colour) until its colour shows, and
// - seabrim-qt until the demo chart's land and water show,
//
// both warm and cold. Warm: the storage root an earlier start has set up
// (the tide database unpacked, the demo chart and the saved view in place)
// and a cache folder (XDG_CACHE_HOME: Mesa's shader cache, fontconfig's
// and Qt's user caches) that earlier starts have filled. Cold: a new storage
// root (the first start of a machine: the demo chart, the magnetic model and
// the tide database are installed) and a new, empty cache folder, for
// either program. What the kernel keeps in its page cache stays; dropping
// it takes root. Each time is from the process's start to the first
// picture on the screen; the medians of the rounds and their ratios are
// printed. The goals: warm within 1.5 times the bare window's warm start,
// cold within 0.3 s of warm.

#include "chart_colours.hpp"
#include "screen_watch.hpp"
#include "tests/support/wait.hpp"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace qov::test;

namespace {

const QString kAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");
// The bare window's clear colour (bare_gl_window.cpp).
const QRgb kBareColour = qRgb(0x20, 0x80, 0xc0);

struct Probe {
    QPoint at;
    QRgb colour;
};

// The probes all show their colours. One pixel is grabbed per probe, so the
// watching takes next to nothing from the program watched.
bool probesShow(const std::vector<Probe>& probes) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    for (const Probe& probe : probes) {
        const QImage pixel = screen->grabWindow(0, probe.at.x(), probe.at.y(), 1, 1).toImage();
        if (pixel.isNull() || !nearColour(pixel.pixel(0, 0), probe.colour, 2)) return false;
    }
    return true;
}

// One start of `program` until the probes show: the seconds it took, or a
// negative number when they did not show within 60 s. `beforeStop` runs
// before the program is stopped.
double launchUntilShown(const QString& program, const QProcessEnvironment& env, const std::vector<Probe>& probes,
                        const std::function<void()>& beforeStop = {}) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, QStringList());
    bool shown = false;
    qovtest::waitFor(
        [&] {
            shown = probesShow(probes);
            return shown || process.state() == QProcess::NotRunning;
        },
        60000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (shown && beforeStop) beforeStop();
    stopProgram(process);
    return shown ? seconds : -1;
}

QProcessEnvironment environment(const QString& root, const QString& cache) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOV_STORAGE_ROOT"), root);
    env.insert(QStringLiteral("QOV_APP_ASSETS_DIR"), kAssets);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    return env;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int rounds() {
    const int asked = qEnvironmentVariableIntValue("QOV_LAUNCH_ROUNDS");
    return asked >= 5 ? asked : 7;
}

void BM_LaunchAgainstBareWindow(benchmark::State& state) {
    const QString seabrim = QStringLiteral(SEABRIM_QT_PATH);
    const QString bare = QStringLiteral(BARE_GL_WINDOW_PATH);
    const std::vector<Probe> chart = {
        {demoLandPixel(), dayStyleColour(kAssets, QStringLiteral("@c_LANDA")).rgb()},
        {demoWaterPixel(), dayStyleColour(kAssets, QStringLiteral("@c_DEPDW")).rgb()},
    };
    const std::vector<Probe> cleared = {{demoLandPixel(), kBareColour}, {demoWaterPixel(), kBareColour}};

    // The warm side: one start of each sets the root and the caches up, the
    // shipped tide database included.
    QTemporaryDir warmRoot, warmCache;
    const QProcessEnvironment warm = environment(warmRoot.path(), warmCache.path());
    const QString tideDb = warmRoot.path() + QStringLiteral("/mgldir/qovweather/qovweather3.db");
    const bool setUp = launchUntilShown(seabrim, warm, chart, [&] {
        qovtest::waitFor([&] { return QFileInfo::exists(tideDb); }, 60000);
    }) > 0 && launchUntilShown(bare, warm, cleared) > 0;
    if (!setUp || !QFileInfo::exists(tideDb)) {
        state.SkipWithError("the first starts did not set the root up");
        return;
    }

    std::vector<double> bareWarm, bareCold, appWarm, appCold;
    bool failed = false;
    for (auto _ : state) {
        for (int round = 0; round < rounds() && !failed; ++round) {
            auto one = [&](bool app, bool cold) {
                std::unique_ptr<QTemporaryDir> root, cache;
                QProcessEnvironment env = warm;
                if (cold) {
                    root = std::make_unique<QTemporaryDir>();
                    cache = std::make_unique<QTemporaryDir>();
                    env = environment(root->path(), cache->path());
                }
                const double seconds = launchUntilShown(app ? seabrim : bare, env, app ? chart : cleared);
                if (seconds < 0) failed = true;
                (app ? (cold ? appCold : appWarm) : (cold ? bareCold : bareWarm)).push_back(seconds);
                std::printf("round %d %-8s %-4s %7.1f ms\n", round, app ? "seabrim" : "bare", cold ? "cold" : "warm",
                            seconds * 1000);
            };
            // The two programs take turns at going first.
            const bool appFirst = round % 2 == 1;
            for (bool cold : {false, true}) {
                one(appFirst, cold);
                one(!appFirst, cold);
            }
        }
    }
    if (failed) {
        state.SkipWithError("a program showed nothing within 60 s");
        return;
    }
    const double bw = median(bareWarm) * 1000, bc = median(bareCold) * 1000;
    const double aw = median(appWarm) * 1000, ac = median(appCold) * 1000;
    std::printf("medians of %d: bare window warm %.1f ms, cold %.1f ms; seabrim-qt warm %.1f ms, cold %.1f ms\n",
                rounds(), bw, bc, aw, ac);
    std::printf("warm / bare warm %.2f (goal <= 1.5); cold / bare cold %.2f; cold - warm %.1f ms (goal <= 300)\n",
                aw / bw, ac / bc, ac - aw);
    state.counters["bare_warm_ms"] = bw;
    state.counters["bare_cold_ms"] = bc;
    state.counters["warm_ms"] = aw;
    state.counters["cold_ms"] = ac;
    state.counters["warm_ratio"] = aw / bw;
    state.counters["cold_ratio"] = ac / bc;
    state.counters["cold_minus_warm_ms"] = ac - aw;
}
BENCHMARK(BM_LaunchAgainstBareWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
