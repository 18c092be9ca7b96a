// Time to cut one tile that has not been cut before, at zooms 0, 5 and 10,
// from 100k random points and from one 50k-vertex coastline polygon. Zoom 0
// is cut while the index is built, so BM_BuildIndex gives its cost; the
// zoom-0 rows only look the tile up.

#include "engine/geojson/tiler.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>

using namespace navgl;
using namespace navgl::geojson;

namespace {

constexpr double pi = 3.14159265358979323846;

GeoJSON randomPoints() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> lon(-180, 180), lat(-80, 80);
    FeatureCollection fc;
    fc.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        // Made in place: a default feature moved into the vector makes GCC
        // warn that the moved-from variant may be uninitialized.
        fc.emplace_back().geometry = geometry::point<double>(lon(rng), lat(rng));
    }
    return fc;
}

GeoJSON coastline() {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    geometry::linear_ring<double> ring;
    const int n = 50000;
    ring.reserve(n + 1);
    for (int i = 0; i < n; ++i) {
        double a = 2 * pi * i / n;
        double r = 20 + 2 * std::sin(a * 37) + noise(rng);
        ring.push_back({10 + r * std::cos(a), 5 + r * std::sin(a)});
    }
    ring.push_back(ring.front());
    Feature f;
    f.geometry = geometry::polygon<double>{ring};
    return FeatureCollection{f};
}

TilerOptions options() {
    TilerOptions o;
    o.maxZoom = 18;
    o.indexMaxZoom = 5;
    o.indexMaxPoints = 100000;
    o.tolerance = 6;
    o.extent = 8192;
    o.buffer = 2048;
    return o;
}

// The column and row of the zoom-z tile holding (lon, lat) degrees.
std::pair<uint32_t, uint32_t> tileOf(double lon, double lat, uint8_t z) {
    const double z2 = std::ldexp(1.0, z);
    const double s = std::sin(lat * pi / 180);
    return {uint32_t((lon / 360 + 0.5) * z2), uint32_t((0.5 - 0.25 * std::log((1 + s) / (1 - s)) / pi) * z2)};
}

// A tile at zoom z over the data: the one holding (10 + 20, 5) degrees, on the coast.
void tileAt(benchmark::State& state, const GeoJSON& data) {
    const auto z = uint8_t(state.range(0));
    const auto [x, y] = tileOf(30.0, 5, z);
    size_t features = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tiler = std::make_unique<GeoJSONTiler>(data, options());
        state.ResumeTiming();
        features += tiler->getTile(z, x, y).size();
        state.PauseTiming();
        tiler.reset();
        state.ResumeTiming();
    }
    state.counters["features"] = benchmark::Counter(double(features), benchmark::Counter::kAvgIterations);
}

void BM_RandomPoints(benchmark::State& state) {
    static const GeoJSON data = randomPoints();
    tileAt(state, data);
}

void BM_Coastline(benchmark::State& state) {
    static const GeoJSON data = coastline();
    tileAt(state, data);
}

// The legs of a 10,000-point route, a 100 by 100 grid 0.001 degrees apart,
// each a two-point line with its label, as the route editor draws them.
GeoJSON routeLegs() {
    FeatureCollection fc;
    fc.reserve(10000);
    for (int k = 0; k < 10000; ++k) {
        const double lon = 10.0 + 0.001 * (k % 100), lat = 54.0 + 0.001 * (k / 100);
        Feature& f = fc.emplace_back();
        f.geometry = geometry::line_string<double>{{lon, lat}, {lon + 0.001, lat + 0.0005}};
        f.properties["label"] = Value("1.2 nm 123" + std::to_string(k % 360) + " M");
        f.properties["index"] = Value(uint64_t(k));
    }
    return fc;
}

// A fresh index (as after each edit of the route) asked for the tile of
// zoom z under the route's middle, then for its three neighbours.
void BM_RouteLegs(benchmark::State& state) {
    static const GeoJSON data = routeLegs();
    const auto z = uint8_t(state.range(0));
    const auto [x, y] = tileOf(10.05, 54.05, z);
    size_t features = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tiler = std::make_unique<GeoJSONTiler>(data, options());
        state.ResumeTiming();
        features += tiler->getTile(z, x, y).size();
        features += tiler->getTile(z, x + 1, y).size();
        features += tiler->getTile(z, x, y + 1).size();
        features += tiler->getTile(z, x + 1, y + 1).size();
        state.PauseTiming();
        tiler.reset();
        state.ResumeTiming();
    }
    state.counters["features"] = benchmark::Counter(double(features), benchmark::Counter::kAvgIterations);
}

// The same four tiles from the tile cutter, each cut on its own, as the
// GeoJSON sources cut them (the conversion, once per data, not timed).
void BM_RouteLegsCutter(benchmark::State& state) {
    static const auto data = std::make_shared<const GeoJSON>(routeLegs());
    const auto z = uint8_t(state.range(0));
    const auto [x, y] = tileOf(10.05, 54.05, z);
    const GeoJSONTileCutter cutter(data, options());
    size_t features = 0;
    for (auto _ : state) {
        features += cutter.getTile(z, x, y).size();
        features += cutter.getTile(z, x + 1, y).size();
        features += cutter.getTile(z, x, y + 1).size();
        features += cutter.getTile(z, x + 1, y + 1).size();
    }
    state.counters["features"] = benchmark::Counter(double(features), benchmark::Counter::kAvgIterations);
}

// The coastline's tile of zoom z from the tile cutter: cut on its own, with
// no ancestors kept from other tiles (the conversion not timed).
void BM_CoastlineCutter(benchmark::State& state) {
    static const auto data = std::make_shared<const GeoJSON>(coastline());
    const auto z = uint8_t(state.range(0));
    const auto [x, y] = tileOf(30.0, 5, z);
    const GeoJSONTileCutter cutter(data, options());
    size_t features = 0;
    for (auto _ : state) features += cutter.getTile(z, x, y).size();
    state.counters["features"] = benchmark::Counter(double(features), benchmark::Counter::kAvgIterations);
}

// Making the cutter: converting the route's legs once.
void BM_RouteLegsCutterConversion(benchmark::State& state) {
    static const auto data = std::make_shared<const GeoJSON>(routeLegs());
    for (auto _ : state) {
        GeoJSONTileCutter cutter(data, options());
        benchmark::DoNotOptimize(&cutter);
    }
}

// Building the index, which also cuts zoom 0 and the tiles of the first pass.
void BM_BuildIndex(benchmark::State& state) {
    static const GeoJSON points = randomPoints();
    static const GeoJSON coast = coastline();
    const GeoJSON& data = state.range(0) == 0 ? points : coast;
    for (auto _ : state) {
        GeoJSONTiler tiler(data, options());
        benchmark::DoNotOptimize(tiler.tileCount());
    }
}

} // namespace

BENCHMARK(BM_BuildIndex)->ArgName("coastline")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RandomPoints)->Arg(0)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Coastline)->Arg(0)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RouteLegs)->Arg(12)->Arg(14)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RouteLegsCutter)->Arg(12)->Arg(14)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CoastlineCutter)->Arg(0)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RouteLegsCutterConversion)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
