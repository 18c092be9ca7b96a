// Loopback requests per second through the online file source (with its
// scheduling, queue of 20 running transfers and expiry handling), and
// straight through the HTTP file source underneath, against the test server
// on 127.0.0.1.

#include "engine/storage/http_file_source.hpp"
#include "engine/storage/online_file_source.hpp"
#include "engine/util/run_loop.hpp"

#include "tests/support/http_test_server.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace navgl;

// Ten times the 20 transfers the online source runs at once, so most requests of a batch have to
// queue there.
constexpr int batch = 200;

// Each iteration sends one batch and turns the loop until all of it is answered. The callbacks
// refer to locals, so the batch has to be complete before the iteration ends.
template <class Source>
void fetchBatches(benchmark::State& state, Source& source, qovtest::HttpTestServer& server, util::RunLoop& loop) {
    int round = 0;
    for (auto _ : state) {
        int done = 0;
        // Holds the request handles until the whole batch is answered.
        std::vector<std::unique_ptr<AsyncRequest>> requests;
        requests.reserve(batch);
        for (int i = 0; i < batch; ++i) {
            // Distinct URLs each round: nothing is shared or cached.
            const std::string url = server.url("/tile/" + std::to_string(round) + "/" + std::to_string(i));
            // A failed request is counted as well; otherwise the loop below would wait for it
            // forever.
            requests.push_back(source.request(Resource::style(url), [&](Response r) {
                if (r.error) state.SkipWithError(r.error->message.c_str());
                ++done;
            }));
        }
        while (done < batch) loop.runOnce();
        ++round;
    }
    // Counts requests, not batches, so the reported rate is requests per second.
    state.SetItemsProcessed(state.iterations() * batch);
}

void setUpServer(qovtest::HttpTestServer& server) {
    server.setHandler([](const qovtest::HttpTestServer::Request&) {
        return std::optional<qovtest::HttpTestServer::Reply>(
            qovtest::HttpTestServer::Reply::ok(std::string(512, 't')).header("Cache-Control", "max-age=3600"));
    });
}

void BM_OnlineFileSourceLoopback(benchmark::State& state) {
    util::RunLoop loop(util::RunLoop::Type::New);
    qovtest::HttpTestServer server;
    setUpServer(server);
    // Created after the loop and the server, and so destroyed before them.
    OnlineFileSource online;
    fetchBatches(state, online, server, loop);
}
// Wall-clock time, because waiting for the loopback replies uses hardly any processor time.
BENCHMARK(BM_OnlineFileSourceLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HTTPFileSourceLoopback(benchmark::State& state) {
    util::RunLoop loop(util::RunLoop::Type::New);
    qovtest::HttpTestServer server;
    setUpServer(server);
    HTTPFileSource http;
    fetchBatches(state, http, server, loop);
}
BENCHMARK(BM_HTTPFileSourceLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Qt's event handling needs the application object, so it is created before the benchmarks run
    // and outlives them.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
