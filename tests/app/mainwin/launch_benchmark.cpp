// Launch to first frame, whole processes against a bare Qt OpenGL window
// (run under Xvfb through scripts/run-gl-test.sh). Each round starts, one
// after the other and in turns of order:
//
// - the bare window (`bare_gl_window`: a QApplication and one shown
//   QOpenGLWidget that clears to one colour) until its colour shows, and
// - seabrim-qt until the demo chart's land and water show,
//
// each in three kinds of start:
//
// - warm: the storage root an earlier start has set up (the tide database
//   unpacked, the demo chart and the saved view in place) and a cache folder
//   (XDG_CACHE_HOME: fontconfig's and Qt's user caches) and Mesa's shader
//   cache (MESA_SHADER_CACHE_DIR) that earlier starts have filled;
// - cold: a new storage root (a first start: the demo chart, the magnetic
//   model and the tide database are installed) and a new, empty cache
//   folder; the driver's shader cache, which a machine keeps across
//   programs and starts, stays;
// - new machine: as cold, with an empty shader cache too, so that every
//   shader is compiled.
//
// What the kernel keeps in its page cache stays; dropping it takes root.
// Each time is from the process's start to the first picture on the
// screen; the medians of the rounds and their ratios are printed. The
// goals: warm within 1.5 times the bare window's warm start, cold within
// 0.3 s of warm. Beside the times, what the kernel counted for the
// program's GUI thread until then (/proc/PID/task/PID/schedstat): the time
// it ran and the time it waited for a core, which shows how much of a time
// a loaded machine added.
//
// The program started is `--program=PATH` when given, else the environment's
// QOV_SEABRIM_QT, else the seabrim-qt of this build:
//     shell_launch_benchmark --program=/opt/seabrim/bin/seabrim-qt

#include "chart_colours.hpp"
#include "screen_watch.hpp"
#include "tests/support/wait.hpp"

#include <QElapsedTimer>
#include <QFile>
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

// What the kernel counted for a thread so far, in milliseconds.
struct ThreadTimes {
    double ranMs = 0;
    double waitedMs = 0; // runnable, waiting for a core
};

ThreadTimes guiThreadTimes(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    ThreadTimes times;
    if (!file.open(QIODevice::ReadOnly)) return times;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() >= 2) {
        times.ranMs = fields[0].toDouble() / 1e6;
        times.waitedMs = fields[1].toDouble() / 1e6;
    }
    return times;
}

struct Launch {
    double seconds = -1; // negative: nothing showed within 60 s
    ThreadTimes gui;
};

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

// One start of `program` until the probes show. `beforeStop` runs before
// the program is stopped.
Launch launchUntilShown(const QString& program, const QProcessEnvironment& env, const std::vector<Probe>& probes,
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
    Launch launch;
    if (shown) {
        launch.seconds = double(clock.nsecsElapsed()) / 1e9;
        launch.gui = guiThreadTimes(process.processId());
        if (beforeStop) beforeStop();
    }
    stopProgram(process);
    return launch;
}

QProcessEnvironment environment(const QString& root, const QString& cache, const QString& shaderCache) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOV_STORAGE_ROOT"), root);
    env.insert(QStringLiteral("QOV_APP_ASSETS_DIR"), kAssets);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    env.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), shaderCache);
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

enum Kind { Warm, Cold, NewMachine, Kinds };
const char* const kKindNames[Kinds] = {"warm", "cold", "new machine"};

// The program to start (see the top): set by main.
QString programPath;

// `--program=PATH` taken out of the arguments, else QOV_SEABRIM_QT, else the
// build's own program.
QString chosenProgram(int& argc, char** argv) {
    const QByteArray flag("--program=");
    QString chosen = qEnvironmentVariable("QOV_SEABRIM_QT");
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith(flag))
            chosen = QString::fromLocal8Bit(argument.mid(flag.size()));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return chosen.isEmpty() ? QStringLiteral(SEABRIM_QT_PATH) : chosen;
}

void BM_LaunchAgainstBareWindow(benchmark::State& state) {
    const QString seabrim = programPath;
    const QString bare = QStringLiteral(BARE_GL_WINDOW_PATH);
    const std::vector<Probe> chart = {
        {demoLandPixel(), dayStyleColour(kAssets, QStringLiteral("@c_LANDA")).rgb()},
        {demoWaterPixel(), dayStyleColour(kAssets, QStringLiteral("@c_DEPDW")).rgb()},
    };
    const std::vector<Probe> cleared = {{demoLandPixel(), kBareColour}, {demoWaterPixel(), kBareColour}};

    // The warm side: one start of each sets the root and the caches up, the
    // shipped tide database included.
    QTemporaryDir warmRoot, warmCache;
    const QString shaderCache = warmCache.path() + QStringLiteral("/shaders");
    const QProcessEnvironment warm = environment(warmRoot.path(), warmCache.path(), shaderCache);
    const QString tideDb = warmRoot.path() + QStringLiteral("/mgldir/qovweather/qovweather3.db");
    const bool setUp = launchUntilShown(seabrim, warm, chart, [&] {
        qovtest::waitFor([&] { return QFileInfo::exists(tideDb); }, 60000);
    }).seconds > 0 && launchUntilShown(bare, warm, cleared).seconds > 0;
    if (!setUp || !QFileInfo::exists(tideDb)) {
        state.SkipWithError("the first starts did not set the root up");
        return;
    }

    // Per program (0 bare, 1 seabrim-qt) and kind: times, GUI thread run
    // and wait.
    std::vector<double> seconds[2][Kinds], ran[2][Kinds], waited[2][Kinds];
    bool failed = false;
    for (auto _ : state) {
        for (int round = 0; round < rounds() && !failed; ++round) {
            auto one = [&](int app, Kind kind) {
                std::unique_ptr<QTemporaryDir> root, cache;
                QProcessEnvironment env = warm;
                if (kind != Warm) {
                    root = std::make_unique<QTemporaryDir>();
                    cache = std::make_unique<QTemporaryDir>();
                    env = environment(root->path(), cache->path(),
                                      kind == Cold ? shaderCache : cache->path() + QStringLiteral("/shaders"));
                }
                const Launch launch = launchUntilShown(app ? seabrim : bare, env, app ? chart : cleared);
                if (launch.seconds < 0) failed = true;
                seconds[app][kind].push_back(launch.seconds);
                ran[app][kind].push_back(launch.gui.ranMs);
                waited[app][kind].push_back(launch.gui.waitedMs);
                std::printf("round %d %-10s %-11s %7.1f ms (GUI thread ran %6.1f ms, waited for a core %6.1f ms)\n",
                            round, app ? "seabrim-qt" : "bare", kKindNames[kind], launch.seconds * 1000,
                            launch.gui.ranMs, launch.gui.waitedMs);
            };
            // The two programs take turns at going first.
            const int appFirst = round % 2;
            for (Kind kind : {Warm, Cold, NewMachine}) {
                one(appFirst, kind);
                one(1 - appFirst, kind);
            }
        }
    }
    if (failed) {
        state.SkipWithError("a program showed nothing within 60 s");
        return;
    }
    double ms[2][Kinds];
    std::printf("medians of %d rounds:\n", rounds());
    for (int app = 0; app < 2; ++app)
        for (int kind = 0; kind < Kinds; ++kind) {
            ms[app][kind] = median(seconds[app][kind]) * 1000;
            std::printf("  %-10s %-11s %7.1f ms; GUI thread ran %6.1f ms, waited for a core %6.1f ms\n",
                        app ? "seabrim-qt" : "bare", kKindNames[kind], ms[app][kind], median(ran[app][kind]),
                        median(waited[app][kind]));
        }
    std::printf("warm / bare warm %.2f (goal <= 1.5); cold - warm %.1f ms (goal <= 300); "
                "new machine - warm %.1f ms; GUI thread run, warm / bare warm %.2f\n",
                ms[1][Warm] / ms[0][Warm], ms[1][Cold] - ms[1][Warm], ms[1][NewMachine] - ms[1][Warm],
                median(ran[1][Warm]) / median(ran[0][Warm]));
    state.counters["bare_warm_ms"] = ms[0][Warm];
    state.counters["warm_ms"] = ms[1][Warm];
    state.counters["cold_ms"] = ms[1][Cold];
    state.counters["new_machine_ms"] = ms[1][NewMachine];
    state.counters["warm_ratio"] = ms[1][Warm] / ms[0][Warm];
    state.counters["cold_minus_warm_ms"] = ms[1][Cold] - ms[1][Warm];
}
BENCHMARK(BM_LaunchAgainstBareWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    programPath = chosenProgram(argc, argv);
    if (!QFileInfo(programPath).isExecutable()) {
        std::fprintf(stderr, "no program to start at %s (--program=PATH or QOV_SEABRIM_QT)\n",
                     programPath.toLocal8Bit().constData());
        return 2;
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
