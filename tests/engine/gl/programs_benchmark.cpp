// Start-up cost of the program registry on the GL driver: all eighteen
// programs compiled from source (cold) against loaded from the program-
// binary cache (warm). Run under scripts/run-gl-test.sh.

#include "engine/gl/programs.hpp"
#include "tests/support/headless_view.hpp"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Built on first use, which comes after main() has made the application object, and then shared,
// so creating a context is not timed.
qovtest::HeadlessView& view() {
    static qovtest::HeadlessView v(8, 8);
    return v;
}

// One program per map, built for the default properties. The registry is local, so its programs
// are released on return and the next pass has to build or load them again.
void buildAll(navgl::gl::Context& context, const navgl::ProgramParameters& parameters) {
    navgl::Programs programs(context, parameters);
    programs.forEachMap([](navgl::ProgramMap& map) {
        benchmark::DoNotOptimize(&map.get(navgl::defaultPaintProperties(map.programInfo().properties)));
    });
}

void RegistryColdStart(benchmark::State& state) {
    navgl::gl::Context& context = view().context();
    const navgl::ProgramParameters parameters(1.0f, false);
    for (auto _ : state) {
        buildAll(context, parameters);
        // Part of the timed pass: frees the GL objects the registry left behind, so they do not
        // pile up over the iterations.
        context.performCleanup();
    }
    state.counters["programs"] = 18;
}
BENCHMARK(RegistryColdStart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void RegistryWarmStart(benchmark::State& state) {
    navgl::gl::Context& context = view().context();
    if (!context.supportsProgramBinaries()) {
        state.SkipWithError("the driver keeps no program binaries");
        return;
    }
    // Has to outlive the loop, since each pass reads its programs from this folder.
    QTemporaryDir dir;
    const navgl::ProgramParameters parameters(1.0f, false, dir.path().toStdString());
    buildAll(context, parameters); // fills the cache
    for (auto _ : state) {
        buildAll(context, parameters);
        context.performCleanup();
    }
    state.counters["programs"] = 18;
}
BENCHMARK(RegistryWarmStart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    qovtest::widgetApp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
