// The tide graph's costs: a 30-day graph of the Brest fixture opened from a
// database made by the builder (report, chart and table), a graph of about
// 7,000 points (the goal: under 1 s), and the call-out texts of a graph of
// 10,000 samples across a clock change.
//
// The report samples a harmonic station once an hour, so 30 days of Brest
// are 836 points; no station of the database samples more densely over a
// month. The 7,000-point case therefore opens Brest over 250 days, which
// gives the same number of points through the same code.

#include "app/stations/tide_graph.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tides/db/reader.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtCharts/QXYSeries>

#include <benchmark/benchmark.h>

namespace {

const int64_t kNow = 1774483200; // 2026-03-26 00:00 UTC, four days before summer time in Paris

// The graph's span in days: state.range(0); with state.range(1) set, the
// opened graph is also drawn once at its dialog's size, as a shown dialog is.
void BM_OpenGraph(benchmark::State& state) {
    const int days = int(state.range(0));
    const bool drawn = state.range(1) != 0;
    qov::test::TempStorage storage;
    QTemporaryDir dir;
    QFile json(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
    if (!storage.prepared || !json.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no fixture");
        return;
    }
    const QString db = dir.filePath("tides.db");
    if (!tidedbbuild::buildDatabase(json.readAll(), db).isEmpty()) {
        state.SkipWithError("database not built");
        return;
    }
    tidedb::setSharedTideDbPath(db.toStdString());
    tidedb::resetSharedTideDbReader();
    qov::setTideGraphClock([] { return kNow; });
    int points = 0;
    for (auto _ : state) {
        qov::TideGraphWidget graph(nullptr, "BREST", nullptr);
        graph.loadPredictions(days);
        if (drawn) {
            graph.resize(800, 600);
            benchmark::DoNotOptimize(graph.grab().cacheKey());
        }
        points = static_cast<QtCharts::QXYSeries*>(graph.chart()->series().front())->count();
    }
    state.counters["points"] = points;
    qov::setTideGraphClock({});
    tidedb::setSharedTideDbPath(std::string());
    tidedb::resetSharedTideDbReader();
}
BENCHMARK(BM_OpenGraph)->Args({30, 0})->Args({250, 0})->Args({250, 1})->Unit(benchmark::kMillisecond);

// `stream`: a tidal-stream graph (the interpolated rate and bearing), else
// a tide graph's nearest event.
void BM_CalloutText(benchmark::State& state) {
    const bool stream = state.range(0) != 0;
    auto p = std::make_shared<tidedb::StationPredictionVals>();
    for (int i = 0; i < 10000; ++i) {
        p->samples.push_back({kNow + i * 300, 1.0 + (i % 50) * 0.01});
        p->bearings.push_back((i * 7) % 360);
        if (i % 25 == 0) p->events.push_back({i % 50 == 0 ? 0 : 1, kNow + i * 300, 1.0});
    }
    auto row = std::make_shared<tidedb::StationRow>();
    row->stationType = stream ? "CU" : "TH";
    qov::TideGraphTexts g;
    g.row = row;
    g.prediction = p;
    g.displayZone = stream ? QTimeZone(3600) : QTimeZone("Europe/Paris");
    const double last = g.chartX(p->samples.back().time);
    size_t length = 0;
    for (auto _ : state) {
        const QString text = stream ? g.lineCalloutText(QPointF(last - 150000.0, 0)) : g.nearestEventText(QPointF(last, 0));
        length += static_cast<size_t>(text.size());
    }
    benchmark::DoNotOptimize(length);
}
BENCHMARK(BM_CalloutText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
