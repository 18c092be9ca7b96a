// Points per second: a 1,000,000-point track written to and read back from
// its track file, written as GPX and imported from GPX (into a store that
// only counts); GPSBabel converting the same GPX to
// GPX is the peer of the GPX writer (measured in the same run when it is
// installed).

#include "app/tracks/gpx_parser.hpp"
#include "app/tracks/gpx_writer.hpp"
#include "app/tracks/track.hpp"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

#include <sys/resource.h>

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

} // namespace

BENCHMARK(BM_GpxImport)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TrackFileWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TrackFileRead)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_GpxWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_GpsBabelGpxToGpx)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
