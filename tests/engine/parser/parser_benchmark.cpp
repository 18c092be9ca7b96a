// The style parser on generated styles of 200, 1,500 and 5,000 layers, next
// to RapidJSON's raw DOM parse of the same text.

#include "engine/base/json.hpp"
#include "engine/parser/parser.hpp"
#include "engine/util/log.hpp"
#include "tests/engine/parser/generated_style.hpp"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace {

class QuietLog : public navgl::Log::Observer {
public:
    bool onRecord(navgl::EventSeverity, navgl::Event, int64_t, const std::string&) override { return true; }
};

// The time to parse a document into its sources and layers. Each iteration
// also times RapidJSON's raw DOM parse of the same text (not counted in the
// parser's time); neither side counts taking its result down again, which
// "teardown_ms" reports for the parser on its own. "vs_raw_dom" is the ratio
// of the fastest parser iteration to the fastest raw parse: both under the
// same machine load, and the minimum is the reading least disturbed by other
// work.
void BM_StyleParser(benchmark::State& state) {
    navgl::Log::setObserver(std::make_unique<QuietLog>());
    const std::string text = navgl::test::generatedStyle(int(state.range(0)));
    using Clock = std::chrono::steady_clock;
    Clock::duration parserBest = Clock::duration::max();
    Clock::duration rawBest = Clock::duration::max();
    Clock::duration teardown{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto parser = std::make_unique<navgl::style::Parser>();
        parser->publishColorConstants = false;
        benchmark::DoNotOptimize(parser->parse(text));
        benchmark::DoNotOptimize(parser->layers.data());
        const auto parsed = Clock::now();
        state.PauseTiming();
        const auto teardownStart = Clock::now();
        parser.reset();
        teardown += Clock::now() - teardownStart;

        auto document = std::make_unique<rapidjson::Document>();
        const auto rawStart = Clock::now();
        document->Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(document->IsObject());
        rawBest = std::min(rawBest, Clock::now() - rawStart);
        document.reset();

        parserBest = std::min(parserBest, parsed - start);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["vs_raw_dom"] = double(parserBest.count()) / double(rawBest.count());
    state.counters["teardown_ms"] =
        std::chrono::duration<double, std::milli>(teardown).count() / double(state.iterations());
    navgl::Log::removeObserver();
}

void BM_RapidJSONDom(benchmark::State& state) {
    const std::string text = navgl::test::generatedStyle(int(state.range(0)));
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The JSON reading the parser does (in place, recursive up to a depth limit).
void BM_ParseJSON(benchmark::State& state) {
    const std::string text = navgl::test::generatedStyle(int(state.range(0)));
    for (auto _ : state) {
        std::string buffer;
        rapidjson::Document document;
        benchmark::DoNotOptimize(navgl::parseJSONInPlace(document, text, buffer));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The iterative reader, which documents too deep for the recursive one get.
void BM_RapidJSONDomIterative(benchmark::State& state) {
    const std::string text = navgl::test::generatedStyle(int(state.range(0)));
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_StyleParser)->Arg(200)->Arg(1500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONDom)->Arg(200)->Arg(1500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJSON)->Arg(200)->Arg(1500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONDomIterative)->Arg(200)->Arg(1500)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Freed memory stays with the process: every iteration parses into a heap
    // of the same size, so the kernel's page handling (returning and
    // refaulting several megabytes per iteration) does not weigh on one side
    // of the comparison more than on the other.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
