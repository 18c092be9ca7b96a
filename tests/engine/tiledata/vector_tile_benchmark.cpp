// Decoding a dense GDAL-made tile (5,000 features of one layer: points, lines
// and polygons with four attributes each): every layer, every feature's type,
// identifier, properties and geometry. Next to it, in the same run, GDAL's
// `ogrinfo -al -q` on the same tile (Debian gdal-bin), once as it is and once
// less its start-up cost (ogrinfo on a tile of seven features).
// "ours_vs_ogrinfo" is ogrinfo's time divided by ours.

#include "engine/tiledata/vector_tile_data.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace navgl;

namespace {

using Clock = std::chrono::steady_clock;

std::string path(const char* name) { return std::string(QOV_TEST_DATA_DIR) + "/tiledata/" + name; }

std::shared_ptr<const std::string> readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double oursSeconds = 0;       // mean decode time of one tile
double ogrStartupSeconds = 0; // mean ogrinfo time on the tiny tile

size_t decodeAll(const std::shared_ptr<const std::string>& bytes) {
    const VectorTileData tile(bytes);
    size_t points = 0;
    const auto names = tile.layerNameList();
    for (const auto& name : *names) {
        auto layer = tile.getLayer(name);
        for (size_t i = 0; i < layer->featureCount(); ++i) {
            auto feature = layer->getFeature(i);
            benchmark::DoNotOptimize(feature->getType());
            benchmark::DoNotOptimize(feature->getID());
            auto properties = feature->getProperties();
            benchmark::DoNotOptimize(properties);
            for (const auto& ring : feature->getGeometries()) points += ring.size();
        }
    }
    return points;
}

void BM_DecodeDenseTile(benchmark::State& state) {
    const auto bytes = readFile(path("dense.mvt"));
    size_t points = 0;
    const auto start = Clock::now();
    for (auto _ : state) points = decodeAll(bytes);
    oursSeconds = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    state.counters["points"] = double(points);
    state.counters["us_per_tile"] = oursSeconds * 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes->size()));
}
BENCHMARK(BM_DecodeDenseTile)->Unit(benchmark::kMicrosecond);

double runOgrinfo(benchmark::State& state, const std::string& file) {
    const std::string command = "ogrinfo -al -q '" + file + "' >/dev/null 2>&1";
    if (std::system("ogrinfo --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("ogrinfo (gdal-bin) is not installed");
        return 0;
    }
    const auto start = Clock::now();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ogrinfo failed");
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
}

void BM_OgrinfoStartup(benchmark::State& state) {
    ogrStartupSeconds = runOgrinfo(state, path("charts_4096.mvt"));
}
BENCHMARK(BM_OgrinfoStartup)->Unit(benchmark::kMicrosecond)->Iterations(20)->UseRealTime();

void BM_OgrinfoDenseTile(benchmark::State& state) {
    const double seconds = runOgrinfo(state, path("dense.mvt"));
    if (oursSeconds <= 0) return;
    state.counters["ours_vs_ogrinfo"] = seconds / oursSeconds;
    state.counters["ours_vs_ogrinfo_less_startup"] = (seconds - ogrStartupSeconds) / oursSeconds;
}
BENCHMARK(BM_OgrinfoDenseTile)->Unit(benchmark::kMicrosecond)->Iterations(20)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
