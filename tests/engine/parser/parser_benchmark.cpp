// The style parser on generated styles of 200, 1,500 and 5,000 layers, next
// to RapidJSON's raw DOM parse of the same text.

#include "engine/base/json.hpp"
#include "engine/parser/parser.hpp"
#include "engine/util/log.hpp"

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

std::string generatedStyle(int layers) {
    std::string s = R"({"version": 8, "name": "generated", "sprite": "asset://s", "glyphs": "asset://g",
  "constants": {"@c_DEPDW": "#FFFFFF", "@c_DEPMS": "#A7D9FB", "@w": 1.5, "@land": ["==", "$type", "Polygon"]},
  "sources": {)";
    for (int i = 0; i < 8; ++i) {
        if (i) s += ",";
        s += "\"src" + std::to_string(i) + R"(": {"type": "vector", "url": "mapsvc://chart)" + std::to_string(i) +
             R"(", "sourcekey": "k", "mode": "hybrid_mode", "ek": ["1f", 2]})";
    }
    s += R"(}, "layers": [)";
    for (int i = 0; i < layers; ++i) {
        if (i) s += ",";
        const std::string id = "\"layer" + std::to_string(i) + "\"";
        const std::string source = "\"src" + std::to_string(i % 8) + "\"";
        switch (i % 4) {
        case 0:
            s += "{\"id\": " + id + R"(, "type": "fill", "source": )" + source +
                 R"(, "source-layer": "DEPARE", "filter": ["all", "@land", ["<", "DRVAL1", 5], ["in", "CAT", 1, 2, 3]],
                 "paint": {"fill-color": "@c_DEPMS", "fill-opacity": {"stops": [[5, 0.2], [12, 1]]}}})";
            break;
        case 1:
            s += "{\"id\": " + id + R"(, "type": "line", "source": )" + source +
                 R"(, "source-layer": "DEPCNT", "filter": ["==", "$type", "LineString"],
                 "layout": {"line-cap": "round", "priority": "{P}"},
                 "paint": {"line-color": "#7F7F7F", "line-width": {"base": 1.4, "stops": [[10, "@w"], [16, 3]]}}})";
            break;
        case 2:
            s += "{\"id\": " + id + R"(, "type": "symbol", "source": )" + source +
                 R"(, "source-layer": "SOUNDG", "minzoom": 10,
                 "layout": {"text-field": "{VALSOU}", "text-font": ["Noto Sans Regular"],
                            "text-size": {"property": "V", "stops": [[{"zoom": 10, "value": 0}, 10], [{"zoom": 16, "value": 0}, 14]]}},
                 "paint": {"text-color": {"property": "C", "type": "categorical", "stops": [["1", "#FF0000"]], "default": "#000"}}})";
            break;
        default:
            s += "{\"id\": " + id + R"(, "type": "circle", "source": )" + source +
                 R"(, "source-layer": "MARKS", "filter": ["any", ["has", "a"], ["!=", "$id", 3]],
                 "paint": {"circle-radius": {"property": "R", "type": "interval", "stops": [[0, 2], [10, 3]]}}})";
            break;
        }
    }
    s += "]}";
    return s;
}

// The time to parse a document into its sources and layers. Each iteration
// also times RapidJSON's raw DOM parse of the same text (not counted in the
// parser's time); neither side counts taking its result down again, which
// "teardown_ms" reports for the parser on its own. "vs_raw_dom" is the ratio
// of the fastest parser iteration to the fastest raw parse: both under the
// same machine load, and the minimum is the reading least disturbed by other
// work.
void BM_StyleParser(benchmark::State& state) {
    navgl::Log::setObserver(std::make_unique<QuietLog>());
    const std::string text = generatedStyle(int(state.range(0)));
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
    const std::string text = generatedStyle(int(state.range(0)));
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The JSON reading the parser does (in place, recursive up to a depth limit).
void BM_ParseJSON(benchmark::State& state) {
    const std::string text = generatedStyle(int(state.range(0)));
    for (auto _ : state) {
        std::string buffer;
        rapidjson::Document document;
        benchmark::DoNotOptimize(navgl::parseJSONInPlace(document, text, buffer));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The iterative reader, which documents too deep for the recursive one get.
void BM_RapidJSONDomIterative(benchmark::State& state) {
    const std::string text = generatedStyle(int(state.range(0)));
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
