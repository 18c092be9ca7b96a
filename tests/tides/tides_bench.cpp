// Timing of tide predictions: a 30-day series of events and 6-minute levels
// for a 37-constituent reference station and for a subordinate station, and
// (with the database parts) a 30-day report for each station type, each
// beside the same case on the engine before its speed work when that engine
// is built in (see tides_bench.hpp). The table at the end gives the medians,
// their ratio and the goal of each report.
//
//   tides_bench [benchmark options]   (9 repetitions unless
//                                      --benchmark_repetitions is given)

#include "tides_bench.hpp"
#include "tide_test_util.hpp"

#ifdef TIDES_BENCH_WITH_DB
#include "tides/db/report.hpp"
#include "tools/tidedb_build/astro.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QDir>
#include <QTemporaryDir>
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include <unistd.h>

#ifndef TIDES_BENCH_VARIANT
// Names the inner namespace of this build. A second build with another value can then be linked
// into the same program without clashing names; that build also defines TIDES_BENCH_BASELINE,
// which leaves out main() and the reporter.
#define TIDES_BENCH_VARIANT now
#endif

namespace tidesbench {
namespace TIDES_BENCH_VARIANT {

using namespace tidetest;

namespace {

// In degrees per hour, so 30.0 has a period of 12 hours. The order matters: set37() derives
// amplitude and phases from the position, and the first entry gets by far the largest amplitude.
const double speeds37[] = {28.9841042, 30.0,       28.4397295, 15.0410686, 57.9682084, 13.9430356, 86.9523127,
                           44.0251729, 60.0,       57.4238337, 28.5125831, 90.0,       27.9682084, 27.8953548,
                           16.1391017, 29.4556253, 15.0,       14.4966939, 15.5854433, 0.5443747,  0.0821373,
                           0.0410686,  1.0158958,  1.0980331,  13.4715145, 13.3986609, 29.9589333, 30.0410667,
                           12.8542862, 14.9589314, 31.0158958, 43.4761563, 29.5284789, 42.9271398, 30.0821373,
                           115.9364166, 58.9841042};

// Builds repeatable artificial terms from the index alone. Term 0 has amplitude 1.5, term 1 has
// 0.3 / 2 = 0.15 and term 36 about 0.008; the first angle steps by 47 degrees and wraps, so term 8
// gets 376 - 360 = 16.
ConstituentSet set37() {
    std::vector<Term> terms;
    for (int i = 0; i < 37; ++i)
        terms.push_back({speeds37[i], i == 0 ? 1.5 : 0.3 / (1 + i), std::fmod(i * 47.0, 360.0), 1.0 + 0.01 * (i % 5),
                         std::fmod(i * 31.0, 360.0)});
    return makeSet(terms, 2.0);
}

// The work measured by both engine cases: one collection of events over 30 days, then 30 * 240 =
// 7200 single levels, the end time excluded.
void series(Station& st) {
    const Timestamp a = utc(2024, 4, 1), b = a + Interval(30 * 86400);
    EventOrganizer org;
    st.collectEvents(a, b, org, Station::allEvents);
    double sum = 0;
    for (Timestamp t = a; t < b; t += Interval(360))
        sum += st.levelAt(t).val();
    // Without a visible use of the sum and the event count, the compiler could drop the work that
    // produces them.
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(org.size());
}

void BM_ReferenceStation37(benchmark::State& state) {
    for (auto _ : state) {
        // Made anew in every iteration, so the time includes building the constituent set, and no
        // iteration profits from tables or values left by the one before.
        StationFixture f = makeStation(set37());
        series(*f.station);
    }
}

void BM_SubordinateStation(benchmark::State& state) {
    // The two adjustments differ in time, level and factor (1800 s, 0.1 m, 1.1 against 2400 s,
    // -0.05 m, 0.9), so no single shift of the reference curve could stand in for both.
    const Offsets off(TimeLevelOffsets(Interval(1800), PredictionValue(Units::meters, 0.1), 1.1),
                      TimeLevelOffsets(Interval(2400), PredictionValue(Units::meters, -0.05), 0.9),
                      NullableInterval(), NullableInterval());
    for (auto _ : state) {
        StationFixture f = makeSubordinate(set37(), off);
        series(*f.station);
    }
}

#ifdef TIDES_BENCH_WITH_DB

// Not valid JSON until BenchDb has replaced the word CONSTITUENTS. The ids are the ones cases()
// asks for, and two entries lean on others: SUB needs REF, and STREAM needs UK with its mean
// ranges.
const char* const benchJson = R"JSON({
  "stations": [
    {"id": "REF", "latitude": 50, "longitude": -4, "units": "meters", "type": "TH", "datum": 2.0,
     "constituents": [CONSTITUENTS]},
    {"id": "SUB", "latitude": 50, "longitude": -4, "units": "meters", "type": "TH", "referenceStationId": "REF",
     "maxTimeAdd": 1800, "minTimeAdd": 2400, "maxLevelMultiply": 1.1},
    {"id": "CUR", "latitude": 50, "longitude": -4, "units": "knots", "type": "CH", "datum": 0.0,
     "constituents": [{"name": "M2", "amplitude": 2.0, "phase": 30.0}, {"name": "S2", "amplitude": 0.6, "phase": 60.0}]},
    {"id": "UK", "latitude": 50.8, "longitude": -1.1, "units": "meters", "type": "TU", "datum": 3.0,
     "ukho": {"m2_g": 150, "m2_h": 1.6, "s2_g": 190, "s2_h": 0.55, "k1_g": 90, "k1_h": 0.08,
              "o1_g": 330, "o1_h": 0.07, "f4_g": 20, "f4_h": 0.01, "f6_g": 40, "f6_h": 0.005}},
    {"id": "STREAM", "latitude": 50.7, "longitude": -1.2, "units": "knots", "type": "CU"}
  ],
  "standard_port_refs_mean_ranges": [{"stationId": "UK", "mean_spring_range": 4.1, "mean_neap_range": 1.9}],
  "ukho_streams_hourly_hw": [{"stationId": "STREAM", "reference_port": "UK",
     "hours": [[10,1,0.5],[20,1,0.5],[30,1,0.5],[40,1,0.5],[50,1,0.5],[60,1,0.5],[70,1,0.5],
               [80,1,0.5],[90,1,0.5],[100,1,0.5],[110,1,0.5],[120,1,0.5],[130,1,0.5]]}]
})JSON";

// Writes the database into a temporary directory and opens it for reports. Members are destroyed
// in reverse order, so the report is released before the directory is deleted; keep dir declared
// first.
struct BenchDb {
    QTemporaryDir dir;
    std::shared_ptr<tidedb::TideReportFromDbImpl> report;
    BenchDb() {
        std::string consts;
        for (std::size_t i = 0; i < tideastro::constituentNames().size(); ++i) {
            if (i)
                consts += ",";
            // Same amplitude and phase rule as set37(), applied to the names the database builder
            // knows.
            consts += "{\"name\": \"" + tideastro::constituentNames()[i] + "\", \"amplitude\": " +
                      std::to_string(i == 0 ? 1.5 : 0.3 / double(1 + i)) + ", \"phase\": " + std::to_string(i * 47 % 360) + "}";
        }
        std::string json = benchJson;
        // The search is case sensitive, so it passes over the lower-case "constituents" keys and
        // finds the placeholder, which is 12 characters long.
        json.replace(json.find("CONSTITUENTS"), 12, consts);
        const QString path = QDir(dir.path()).filePath("bench.db");
        tidedbbuild::buildDatabase(QByteArray::fromStdString(json), path);
        report = std::make_shared<tidedb::TideReportFromDbImpl>(
            std::make_shared<tidedb::TideDbReaderSqlite>(path.toStdString()));
        // A fixed clock makes each run report on the same 30 days, whatever the day it is run.
        report->setClock([] { return int64_t(1712000000); });
    }
};

// Built on the first call only, so a run filtered down to the engine cases never writes a
// database.
BenchDb& benchDb() {
    static BenchDb db;
    return db;
}

void BM_Report30Days(benchmark::State& state, const char* station, int outputType) {
    // Fetched ahead of the loop, which keeps the building of the database out of the measured
    // time.
    BenchDb& db = benchDb();
    for (auto _ : state) {
        auto r = db.report->report(station, 30, outputType, "");
        if (!r)
            state.SkipWithError("no report");
        benchmark::DoNotOptimize(r);
    }
}
#endif

} // namespace

// Both builds must list their cases in the same order, since main() pairs them by index. The names
// are also the keys of recordedBefore, so a renamed case loses its recorded figure.
std::vector<Case> cases() {
    std::vector<Case> c = {
        {"engine series 30 days/reference37", BM_ReferenceStation37, 0.0},
        {"engine series 30 days/subordinate", BM_SubordinateStation, 0.0},
    };
#ifdef TIDES_BENCH_WITH_DB
    struct R {
        const char* name;
        const char* station;
        int outputType;
        double goalMs;
    } reports[] = {{"report 30 days/reference37", "REF", 1, 3.0},
                   {"report 30 days/subordinate", "SUB", 1, 8.0},
                   {"report 30 days/current", "CUR", 4, 0.0},
                   {"report 30 days/ukSimplified", "UK", 1, 5.0},
                   {"report 30 days/tidalStream", "STREAM", 4, 5.0}};
    for (const R& r : reports) {
        // Copied into locals that the lambda captures by value: the reports array is gone when the
        // benchmark runs, while the string literal behind the pointer lives on.
        const char* station = r.station;
        const int outputType = r.outputType;
        c.push_back({r.name, [station, outputType](benchmark::State& s) { BM_Report30Days(s, station, outputType); },
                     r.goalMs});
    }
#endif
    return c;
}

} // namespace TIDES_BENCH_VARIANT
} // namespace tidesbench

#ifndef TIDES_BENCH_BASELINE

namespace {

// Figures of the engine before its speed work, measured on the development
// machine under load (median of 5 runs, milliseconds); printed when that
// engine is not built in.
const std::map<std::string, double> recordedBefore = {
    {"engine series 30 days/reference37", 20.6}, {"engine series 30 days/subordinate", 66.5},
    {"report 30 days/reference37", 12.7},        {"report 30 days/subordinate", 74.6},
    {"report 30 days/current", 5.12},            {"report 30 days/ukSimplified", 23.3},
    {"report 30 days/tidalStream", 22.8}};

// The console output, and the median of every benchmark in milliseconds.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                // The key is the registered name, such as "report 30 days/current/now", without
                // the suffix for repetitions. The figure is in milliseconds because main()
                // registers every case with that unit.
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
                cpuMedians[r.run_name.function_name] = r.GetAdjustedCPUTime();
            }
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> cpuMedians; // the same in CPU time (a loaded machine)
};

} // namespace

int main(int argc, char** argv) {
    bool repetitionsGiven = false;
    // Has to come before Initialize(), which removes the options it recognises from argv.
    // Comparing the first 23 characters also matches the form with a value, such as
    // --benchmark_repetitions=3.
    for (int i = 1; i < argc; ++i)
        repetitionsGiven = repetitionsGiven || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const std::vector<tidesbench::Case> now = tidesbench::now::cases();
#ifdef TIDES_BENCH_HAVE_BASELINE
    const std::vector<tidesbench::Case> before = tidesbench::before::cases();
    // Pairing by index needs lists of equal length. They differ when only one build has the
    // database cases, and the recorded figures are used then.
    const bool haveBefore = before.size() == now.size();
#else
    const std::vector<tidesbench::Case> before;
    const bool haveBefore = false;
#endif
    auto add = [&](const std::string& name, const std::function<void(benchmark::State&)>& run) {
        auto* b = benchmark::RegisterBenchmark(name.c_str(), run);
        b->Unit(benchmark::kMillisecond);
        if (!repetitionsGiven)
            b->Repetitions(9)->ReportAggregatesOnly(true);
    };
    // The two engines run one right after the other for each case, so a slow change in machine
    // load affects both sides of a ratio about equally.
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (haveBefore)
            add(before[i].name + "/before", before[i].run);
        add(now[i].name + "/now", now[i].run);
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nMedians in ms; before: %s\n",
                haveBefore ? "the engine before its speed work, measured in this run"
                           : "recorded earlier (that engine is not built in)");
    std::printf("%-36s %10s %10s %8s %8s  %-8s %10s %10s\n", "case", "before", "now", "ratio", "goal", "goal met",
                "cpu before", "cpu now");
    // A missing figure becomes NaN, which carries through the ratio and is printed as such, where
    // a zero would look like a measurement.
    auto median = [](const std::map<std::string, double>& m, const std::string& key) {
        auto it = m.find(key);
        return it == m.end() ? std::nan("") : it->second;
    };
    for (const tidesbench::Case& c : now) {
        const double n = median(reporter.medians, c.name + "/now");
        // A case left out by a benchmark filter has no median and gets no row. The same holds for
        // a single repetition, for which the library computes no aggregates.
        if (std::isnan(n))
            continue;
        // For example, 12.7 recorded and 2.54 now print a ratio of 5.0x, and a goal of 3.0 counts
        // as met. Only wall time was recorded, so the CPU column for before is NaN in that case.
        double b = haveBefore ? median(reporter.medians, c.name + "/before") : median(recordedBefore, c.name);
        const double cpuBefore = haveBefore ? median(reporter.cpuMedians, c.name + "/before") : std::nan("");
        char goal[32] = "-", met[8] = "-";
        if (c.goalMs > 0) {
            std::snprintf(goal, sizeof goal, "%.1f", c.goalMs);
            std::snprintf(met, sizeof met, "%s", n <= c.goalMs ? "yes" : "no");
        }
        std::printf("%-36s %10.2f %10.2f %7.1fx %8s  %-8s %10.2f %10.2f\n", c.name.c_str(), b, n, b / n, goal, met,
                    cpuBefore, median(reporter.cpuMedians, c.name + "/now"));
    }
    return 0;
}

#endif
