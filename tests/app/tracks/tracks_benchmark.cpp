// Points per second: a 1,000,000-point track written to and read back from
// its track file, written as GPX and imported from GPX (into a store that
// only counts); GPSBabel converting the same GPX to
// GPX is the peer of the GPX writer (measured in the same run when it is
// installed).
//
// The import as the window does it against GPSBabel reading the same file:
// a recorded 200,000-point track (55 hours at one fix a second) exported by
// our own export, imported into a file store by this program run again as
// a child (`--import-gpx FILE STORE`), and read by
// `gpsbabel -i gpx -f FILE -o gpx -F /dev/null`; each run in a process of
// its own, alternately, wall time and peak resident memory of each, the
// medians and their ratios printed at the end.

#include "app/tracks/batch_import.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/gpx_parser.hpp"
#include "app/tracks/gpx_writer.hpp"
#include "app/tracks/track.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPoints = 1000000;

struct Fixture {
    QTemporaryDir dir;
    qov::Track track;
    QString trackPath;
    QString gpxPath;
    Fixture() {
        trackPath = dir.path() + QStringLiteral("/big.trk");
        gpxPath = dir.path() + QStringLiteral("/big.gpx");
        for (int i = 0; i < kPoints; ++i) {
            track.addPoint(-2.35 + (i % 5000) * 1e-4, 46.7 + (i / 5000) * 1e-4, 10 + i % 50, 2.5 + i % 7,
                           1700000000000LL + int64_t(i) * 1000);
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void setRate(benchmark::State& state) {
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(kPoints) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void writeGpx(const qov::Track& track, const QString& path) {
    qov::FileOutputStream out(path, false);
    out.open("w");
    qov::writeGpxHeader(out);
    qov::writeGpxRouteOrTrackStart(out, QStringLiteral("Benchmark"), false);
    track.writeGpxPoints(out, 0, nullptr, nullptr, false);
    qov::writeGpxRouteOrTrackEnd(out, false);
    qov::writeGpxFooter(out);
    out.close();
}

void BM_TrackFileWrite(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        qov::FileOutputStream out(f.trackPath, true);
        out.open("w");
        f.track.write(out);
        out.close();
    }
    setRate(state);
}

void BM_TrackFileRead(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        qov::FileInputStream in(f.trackPath, true);
        in.open("r");
        qov::Track t;
        t.read(in);
        if (t.points.size() != static_cast<size_t>(kPoints)) state.SkipWithError("wrong point count");
    }
    setRate(state);
}

void BM_GpxWrite(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) writeGpx(f.track, f.gpxPath);
    setRate(state);
}

void BM_GpsBabelGpxToGpx(benchmark::State& state) {
    Fixture& f = fixture();
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty()) {
        state.SkipWithError("gpsbabel is not installed");
        return;
    }
    writeGpx(f.track, f.gpxPath);
    for (auto _ : state) {
        QProcess babel;
        babel.start(gpsbabel, {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"),
                               f.gpxPath, QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"),
                               f.dir.path() + QStringLiteral("/babel.gpx")});
        babel.waitForFinished(-1);
        if (babel.exitCode() != 0) state.SkipWithError("gpsbabel failed");
    }
    setRate(state);
}

// Counts what an import stores and keeps nothing.
struct CountingEntry final : qov::TrackEntry {
    QString name() const override { return QString(); }
    void setName(const QString&) override {}
    QString path() const override { return QString(); }
    int type() const override { return 0; }
    void saveAlongRoute(const qov::PoiCollectionSharedPtr&) override {}
};

struct CountingStore final : qov::TrackStore {
    size_t points = 0;
    qov::TrackEntrySharedPtr make() { return std::make_shared<CountingEntry>(); }
    qov::TrackEntrySharedPtr createWayPointCollectionEntry(const QString&) override { return make(); }
    void saveWayPointCollection(const qov::TrackEntrySharedPtr&, const qov::PoiCollectionSharedPtr&) override {}
    void deleteEntry(const qov::TrackEntrySharedPtr&) override {}
    qov::TrackEntrySharedPtr createRouteEntry(const QString&) override { return make(); }
    void appendRouteSegment(const qov::TrackEntrySharedPtr&, const qov::Track& t) override { points += t.points.size(); }
    void saveRouteFiles(const qov::TrackEntrySharedPtr&, const qov::IntVector&, const qov::PoiCollectionSharedPtr&,
                        const qov::PoiCollectionSharedPtr&, int) override {}
    void deleteTrack(const qov::TrackEntrySharedPtr&) override {}
    void commitTempRoute(const qov::TrackEntrySharedPtr&, const qov::IntVector&, const qov::PoiCollectionSharedPtr&,
                         const qov::PoiCollectionSharedPtr&) override {}
    QString tempUploadFolder() const override { return QString(); }
    qov::TrackEntrySharedPtr createEntry(const QString&, const QString&, int, bool) override { return make(); }
    bool entryExistsForKey(const QString&, int, QString*) override { return false; }
};

void BM_GpxImport(benchmark::State& state) {
    Fixture& f = fixture();
    writeGpx(f.track, f.gpxPath);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        CountingStore store;
        qov::GpxParser parser(f.gpxPath, &store);
        parser.parse();
        if (parser.hasError() || store.points != static_cast<size_t>(kPoints)) state.SkipWithError("import failed");
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    state.counters["maxRSS growth MB"] = static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
    setRate(state);
}

// ----- The 200,000-point import against GPSBabel's read, process by process

constexpr int kPeerPoints = 200000;
std::string selfPath;

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

// Runs the program with its arguments and waits: its wall time, its peak
// resident memory and whether it exited with 0 (its output goes nowhere).
ChildRun runChild(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    ChildRun run;
    if (pid < 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The child's side: the file into a file store, as the window's import job
// does it; exit 0 when it was stored.
int importChild(const QString& file, const QString& storeFolder) {
    qov::FileTrackStore store(storeFolder);
    qov::BatchImport import(store, {file});
    const std::vector<qov::BatchImport::Outcome> outcomes = import.run();
    if (outcomes.size() != 1 || !outcomes[0].ok) {
        std::fprintf(stderr, "import failed: %s\n",
                     outcomes.empty() ? "no outcome" : outcomes[0].error.toUtf8().constData());
        return 1;
    }
    std::printf("%s\n", outcomes[0].counts.text().toUtf8().constData());
    return 0;
}

// Every point of the file went into the store at `folder`.
bool storedWhole(const QString& folder) {
    qov::FileTrackStore store(folder);
    size_t points = 0;
    for (const auto& entry : store.routes())
        for (const auto& segment : qov::FileTrackEntry(entry->path(), entry->name(), 0).segmentEntries())
            points += segment->loadTrack()->points.size();
    return points == size_t(kPeerPoints);
}

// A recorded track of kPeerPoints fixes in 500-point segments, as recording
// saves them, exported to GPX through the store's own export.
QString exportRecordedTrack(const QString& folder) {
    qov::FileTrackStore store(folder + QStringLiteral("/recorded/importdb"));
    const qov::TrackEntrySharedPtr entry = store.createTrackEntry(QStringLiteral("Passage"));
    const int64_t start = 1700000000000LL;
    for (int first = 0; first < kPeerPoints; first += 500) {
        qov::Track segment;
        for (int i = first; i < std::min(kPeerPoints, first + 500); ++i) {
            // About 5 knots to the south-west with a slow weave.
            segment.addPoint(-2.35 - i * 1.8e-5 + 2e-4 * std::sin(i / 600.0), 46.7 - i * 1.3e-5, 4 + i % 7,
                             2.5 + (i % 11) * 0.1, start + int64_t(i) * 1000);
        }
        store.appendTrackSegment(entry, segment, true);
    }
    const QString gpx = folder + QStringLiteral("/passage.gpx");
    qov::FileOutputStream out(gpx, false);
    out.open("w");
    qov::FileTrackEntry(entry->path(), entry->name(), 1).writeGpx(out);
    out.close();
    return gpx;
}

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct PeerFigures {
    std::vector<double> oursSeconds, oursMiB, babelSeconds, babelMiB;
};
PeerFigures peer;

void BM_GpxImportAgainstGpsBabelRead(benchmark::State& state) {
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty()) {
        state.SkipWithError("gpsbabel is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString gpx = exportRecordedTrack(dir.path());
    int round = 0;
    for (auto _ : state) {
        const QString storeFolder = dir.path() + QStringLiteral("/import%1/importdb").arg(round++);
        const ChildRun ours = runChild({selfPath, "--import-gpx", gpx.toStdString(), storeFolder.toStdString()});
        const ChildRun babel = runChild({gpsbabel.toStdString(), "-i", "gpx", "-f", gpx.toStdString(), "-o", "gpx",
                                         "-F", "/dev/null"});
        if (!ours.ok || !storedWhole(storeFolder)) state.SkipWithError("import failed");
        if (!babel.ok) state.SkipWithError("gpsbabel failed");
        if (!ours.ok || !babel.ok || !storedWhole(storeFolder)) return;
        peer.oursSeconds.push_back(ours.seconds);
        peer.oursMiB.push_back(ours.peakMiB);
        peer.babelSeconds.push_back(babel.seconds);
        peer.babelMiB.push_back(babel.peakMiB);
        QDir(dir.path() + QStringLiteral("/import%1").arg(round - 1)).removeRecursively();
    }
    state.counters["ours_s"] = medianOf(peer.oursSeconds);
    state.counters["ours_MiB"] = medianOf(peer.oursMiB);
    state.counters["gpsbabel_s"] = medianOf(peer.babelSeconds);
    state.counters["gpsbabel_MiB"] = medianOf(peer.babelMiB);
}

} // namespace

BENCHMARK(BM_GpxImportAgainstGpsBabelRead)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_GpxImport)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TrackFileWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TrackFileRead)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_GpxWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_GpsBabelGpxToGpx)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--import-gpx") == 0) {
        QCoreApplication app(argc, argv);
        return importChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    selfPath = n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (!peer.oursSeconds.empty()) {
        const double os = medianOf(peer.oursSeconds), om = medianOf(peer.oursMiB);
        const double bs = medianOf(peer.babelSeconds), bm = medianOf(peer.babelMiB);
        std::printf("200,000-point GPX import (median of %zu, each in its own process): ours %.2f s / %.1f MiB, "
                    "gpsbabel read %.2f s / %.1f MiB; ours/gpsbabel time %.2f, memory %.2f\n",
                    peer.oursSeconds.size(), os, om, bs, bm, os / bs, om / bm);
    }
    benchmark::Shutdown();
    return 0;
}
