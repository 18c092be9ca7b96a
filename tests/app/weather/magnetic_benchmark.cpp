// Declinations along a 10,000-point route, as route assistance asks for them
// (one per fix, height 0, the current date).

#include "app/magnetic/geomagnetic_field.hpp"

#include <benchmark/benchmark.h>

#include <vector>

using namespace qov::weather;

static void BM_DeclinationAlongRoute(benchmark::State& state) {
    auto model = createGeomagneticField(QOV_WMM_COF, "");
    std::vector<std::pair<double, double>> route;
    for (int i = 0; i < 10000; ++i) route.emplace_back(50.0 - i * 0.003, -4.0 - i * 0.002); // Channel to Biscay
    const double year = 2026.97;
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [lat, lon] : route) sum += model->declination(lat, lon, 0, year);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(route.size()));
}
BENCHMARK(BM_DeclinationAlongRoute)->Unit(benchmark::kMillisecond);
