// The time a style switch spends on the calling (GUI) thread, with the old
// style taken down inline (as before) and by the style teardown's own thread
// (as now), in the same run. Two switches: from a generated style of N
// layers to a one-layer style, where the switch is almost all teardown, and
// to another style of N layers, where parsing the new style adds its share.
// "gui_ms" is the fastest switch of the run: the reading least disturbed by
// other work on the machine.

#include "engine/container/style_impl.hpp"
#include "engine/util/log.hpp"
#include "engine/util/scheduler.hpp"
#include "tests/support/fake_file_source.hpp"
#include "tests/engine/parser/generated_style.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

class QuietLog : public navgl::Log::Observer {
public:
    bool onRecord(navgl::EventSeverity, navgl::Event, int64_t, const std::string&) override { return true; }
};

struct NullScheduler : navgl::Scheduler {
    void schedule(std::weak_ptr<navgl::Mailbox>) override {}
};

const char* const smallStyle = R"({"version": 8, "sources": {}, "layers": [{"id": "bg", "type": "background"}]})";

// range(0): layers of the old style; range(1): 1 to switch to a style of
// as many layers, 0 to a one-layer style; range(2): 1 for the background
// teardown, 0 for inline.
void BM_StyleSwitch(benchmark::State& state) {
    navgl::Log::setObserver(std::make_unique<QuietLog>());
    const std::string large = navgl::test::generatedStyle(int(state.range(0)));
    const std::string target = state.range(1) ? navgl::test::generatedStyle(int(state.range(0))) : smallStyle;
    NullScheduler scheduler;
    navgl::test::FakeFileSource fileSource;
    navgl::style::Style::Impl style(scheduler, fileSource, 1.0f);
    style.getTeardown().setBackground(state.range(2) != 0);
    Clock::duration best = Clock::duration::max();
    for (auto _ : state) {
        state.PauseTiming();
        style.loadJSON(large);
        style.getTeardown().waitUntilIdle();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        style.loadJSON(target);
        best = std::min(best, Clock::now() - start);
        state.PauseTiming();
        style.getTeardown().waitUntilIdle();
        state.ResumeTiming();
    }
    state.counters["gui_ms"] = std::chrono::duration<double, std::milli>(best).count();
    navgl::Log::removeObserver();
}

} // namespace

BENCHMARK(BM_StyleSwitch)
    ->ArgNames({"layers", "to_large", "background"})
    ->Args({5000, 0, 0})
    ->Args({5000, 0, 1})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
// Loading a large style takes far longer than taking one down: fewer rounds.
BENCHMARK(BM_StyleSwitch)
    ->ArgNames({"layers", "to_large", "background"})
    ->Args({10000, 0, 0})
    ->Args({10000, 0, 1})
    ->Args({5000, 1, 0})
    ->Args({5000, 1, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
