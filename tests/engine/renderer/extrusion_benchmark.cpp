// Fill-extrusion bucket build for a tile of 5,000 building footprints.

#include "extrusion_support.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace navgl;
using namespace rendertest;

namespace {

// Closed footprints of 5 to 12 corners round random centres.
std::vector<GeometryCollection> footprints() {
    // The fixed seed gives repeated runs the same footprints, so their timings can be compared.
    std::mt19937 random(11);
    // The closing point comes on top, so 4 to 11 corners make rings of 5 to 12 points. Centres
    // from 100 to 8100 with radii up to 60 keep coordinates within 40 to 8160, which fits int16_t.
    std::uniform_int_distribution<int> centre(100, 8100), corners(4, 11);
    std::uniform_real_distribution<double> radius(10, 60);
    std::vector<GeometryCollection> result;
    for (int i = 0; i < 5000; ++i) {
        const double cx = centre(random), cy = centre(random), r = radius(random);
        const int n = corners(random);
        GeometryCoordinates ring;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n;
            ring.emplace_back(int16_t(cx + r * std::cos(a)), int16_t(cy + r * std::sin(a)));
        }
        // Walls join consecutive points, so without the repeated first point the last side would
        // have none.
        ring.push_back(ring.front());
        result.push_back({ring});
    }
    return result;
}

void FillExtrusionBucketBuild5000Footprints(benchmark::State& state) {
    // Built ahead of the loop to keep polygon generation out of the timing.
    const auto polygons = footprints();
    const auto impl = extrusion("buildings", [](style::FillExtrusionPaintProperties& p) {
        p.FillExtrusionHeight.value = 20.0f;
    });
    for (auto _ : state) {
        // Each pass also times the layer's evaluation and the bucket's destruction.
        auto bucket = extrusionBucket(impl, 16, polygons);
        benchmark::DoNotOptimize(bucket);
    }
}
BENCHMARK(FillExtrusionBucketBuild5000Footprints)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
