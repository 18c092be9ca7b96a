// Throughput of one mailbox on the worker pool, and the latency of an ask
// round trip from a pool actor to an actor on a run loop.

#include "engine/util/actor.hpp"
#include "engine/util/run_loop.hpp"
#include "engine/util/thread_pool.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <thread>

using namespace navgl;

namespace {

struct Sink {
    Sink(ActorRef<Sink>) {}
    void take(int v) { total += v; }
    int64_t done() { return total; }
    int64_t total = 0;
};

void MailboxMessagesOnPool(benchmark::State& state) {
    ThreadPool pool(4);
    Actor<Sink> sink(pool);
    auto ref = sink.self();
    const int batch = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            ref.invoke(&Sink::take, 1);
        }
        benchmark::DoNotOptimize(ref.ask(&Sink::done).get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
    state.counters["messages/s"] =
        benchmark::Counter(double(state.iterations()) * batch, benchmark::Counter::kIsRate);
}
BENCHMARK(MailboxMessagesOnPool)->Arg(1000)->UseRealTime();

struct Echo {
    Echo(ActorRef<Echo>) {}
    int echo(int v) { return v; }
};

struct Asker {
    Asker(ActorRef<Asker>, ActorRef<Echo> target_) : target(target_) {}
    int roundTrip(int v) { return target.ask(&Echo::echo, v).get(); }
    ActorRef<Echo> target;
};

void AskRoundTripPoolToRunLoop(benchmark::State& state) {
    std::promise<util::RunLoop*> ready;
    std::unique_ptr<Actor<Echo>> echo;
    std::thread loopThread([&] {
        util::RunLoop loop(util::RunLoop::Type::New);
        echo = std::make_unique<Actor<Echo>>(loop);
        ready.set_value(&loop);
        loop.run();
        echo.reset();
    });
    util::RunLoop* loop = ready.get_future().get();
    {
        ThreadPool pool(4);
        Actor<Asker> asker(pool, echo->self());
        auto ref = asker.self();
        // Measures the inner round trip: the outer ask from the benchmark
        // thread adds one more hop, so two round trips are counted per item.
        for (auto _ : state) {
            benchmark::DoNotOptimize(ref.ask(&Asker::roundTrip, 1).get());
        }
    }
    loop->stop();
    loopThread.join();
}
BENCHMARK(AskRoundTripPoolToRunLoop)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
