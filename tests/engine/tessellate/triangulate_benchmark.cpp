// Triangulation of chart-like polygons: a tile of 5,000 small polygons (the
// fill bucket's load for a dense chart tile) and one large ring.

#include "engine/tessellate/triangulate.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace navgl::tessellate;

namespace {

// Spiky polygons (random radius per vertex: about half the vertices reflex)
// or smooth ones (a radius that waves gently, like a depth area's outline).
std::vector<std::vector<Ring>> chartTile(bool smooth) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::vector<Ring>> polygons;
    for (int k = 0; k < 5000; ++k) {
        const double cx = unit(rng) * 8192, cy = unit(rng) * 8192;
        const int n = 6 + int(unit(rng) * 30);
        std::vector<double> angles(static_cast<size_t>(n));
        for (double& a : angles) a = unit(rng) * 6.283185307179586;
        std::sort(angles.begin(), angles.end());
        Ring outer;
        for (double a : angles) {
            const double r = smooth ? 70 + 20 * std::sin(3 * a + k) : 40 + unit(rng) * 60;
            outer.push_back({std::round(cx + r * std::cos(a)), std::round(cy + r * std::sin(a))});
        }
        std::vector<Ring> polygon{outer};
        if (k % 10 == 0) polygon.push_back({{cx - 10, cy - 10}, {cx - 10, cy + 10}, {cx + 10, cy + 10}, {cx + 10, cy - 10}});
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

} // namespace

static void BM_ChartTile5000Polygons(benchmark::State& state) {
    const auto polygons = chartTile(state.range(0) != 0);
    size_t vertices = 0;
    for (const auto& p : polygons)
        for (const auto& r : p) vertices += r.size();
    for (auto _ : state) {
        size_t triangles = 0;
        for (const auto& p : polygons) triangles += triangulate(p).size() / 3;
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_ChartTile5000Polygons)->Arg(0)->Arg(1)->ArgName("smooth")->Unit(benchmark::kMillisecond);

static void BM_Circle100k(benchmark::State& state) {
    Ring r;
    for (int i = 0; i < 100000; ++i) {
        const double a = 6.283185307179586 * i / 100000;
        r.push_back({1000 * std::cos(a), 1000 * std::sin(a)});
    }
    const std::vector<Ring> rings{r};
    for (auto _ : state) benchmark::DoNotOptimize(triangulate(rings).size());
}
BENCHMARK(BM_Circle100k)->Unit(benchmark::kMillisecond);
