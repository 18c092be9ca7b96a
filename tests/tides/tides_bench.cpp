// Timing of tide predictions: a 30-day series of events and 6-minute levels
// for a 37-constituent reference station and for a subordinate station, and
// (with the database parts) a 30-day report for each station type.

#include "tide_test_util.hpp"

#ifdef TIDES_BENCH_WITH_DB
#include "tides/db/report.hpp"
#include "tools/tidedb_build/astro.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QDir>
#include <QTemporaryDir>
#endif

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tidetest;

namespace {

const double speeds37[] = {28.9841042, 30.0,       28.4397295, 15.0410686, 57.9682084, 13.9430356, 86.9523127,
                           44.0251729, 60.0,       57.4238337, 28.5125831, 90.0,       27.9682084, 27.8953548,
                           16.1391017, 29.4556253, 15.0,       14.4966939, 15.5854433, 0.5443747,  0.0821373,
                           0.0410686,  1.0158958,  1.0980331,  13.4715145, 13.3986609, 29.9589333, 30.0410667,
                           12.8542862, 14.9589314, 31.0158958, 43.4761563, 29.5284789, 42.9271398, 30.0821373,
                           115.9364166, 58.9841042};

ConstituentSet set37() {
    std::vector<Term> terms;
    for (int i = 0; i < 37; ++i)
        terms.push_back({speeds37[i], i == 0 ? 1.5 : 0.3 / (1 + i), std::fmod(i * 47.0, 360.0), 1.0 + 0.01 * (i % 5),
                         std::fmod(i * 31.0, 360.0)});
    return makeSet(terms, 2.0);
}

void series(Station& st) {
    const Timestamp a = utc(2024, 4, 1), b = a + Interval(30 * 86400);
    EventOrganizer org;
    st.collectEvents(a, b, org, Station::allEvents);
    double sum = 0;
    for (Timestamp t = a; t < b; t += Interval(360))
        sum += st.levelAt(t).val();
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(org.size());
}

void BM_ReferenceStation37(benchmark::State& state) {
    for (auto _ : state) {
        StationFixture f = makeStation(set37());
        series(*f.station);
    }
}
BENCHMARK(BM_ReferenceStation37)->Unit(benchmark::kMillisecond);

void BM_SubordinateStation(benchmark::State& state) {
    const Offsets off(TimeLevelOffsets(Interval(1800), PredictionValue(Units::meters, 0.1), 1.1),
                      TimeLevelOffsets(Interval(2400), PredictionValue(Units::meters, -0.05), 0.9),
                      NullableInterval(), NullableInterval());
    for (auto _ : state) {
        StationFixture f = makeSubordinate(set37(), off);
        series(*f.station);
    }
}
BENCHMARK(BM_SubordinateStation)->Unit(benchmark::kMillisecond);

#ifdef TIDES_BENCH_WITH_DB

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

struct BenchDb {
    QTemporaryDir dir;
    std::shared_ptr<tidedb::TideReportFromDbImpl> report;
    BenchDb() {
        std::string consts;
        for (std::size_t i = 0; i < tideastro::constituentNames().size(); ++i) {
            if (i)
                consts += ",";
            consts += "{\"name\": \"" + tideastro::constituentNames()[i] + "\", \"amplitude\": " +
                      std::to_string(i == 0 ? 1.5 : 0.3 / double(1 + i)) + ", \"phase\": " + std::to_string(i * 47 % 360) + "}";
        }
        std::string json = benchJson;
        json.replace(json.find("CONSTITUENTS"), 12, consts);
        const QString path = QDir(dir.path()).filePath("bench.db");
        tidedbbuild::buildDatabase(QByteArray::fromStdString(json), path);
        report = std::make_shared<tidedb::TideReportFromDbImpl>(
            std::make_shared<tidedb::TideDbReaderSqlite>(path.toStdString()));
        report->setClock([] { return int64_t(1712000000); });
    }
};

BenchDb& benchDb() {
    static BenchDb db;
    return db;
}

void BM_Report30Days(benchmark::State& state, const char* station, int outputType) {
    BenchDb& db = benchDb();
    for (auto _ : state) {
        auto r = db.report->report(station, 30, outputType, "");
        if (!r)
            state.SkipWithError("no report");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK_CAPTURE(BM_Report30Days, reference37, "REF", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Report30Days, subordinate, "SUB", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Report30Days, current, "CUR", 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Report30Days, ukSimplified, "UK", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Report30Days, tidalStream, "STREAM", 4)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
