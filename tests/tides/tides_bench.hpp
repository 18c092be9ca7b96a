#pragma once

// The cases of the tide benchmark. tides_bench.cpp is built twice: against
// the engine of today (namespace tidesbench::now) and, when the sources of
// the engine before its speed work can be taken from git at configure time,
// against those (tidesbench::before, TIDES_BENCH_HAVE_BASELINE), so that one
// run measures both side by side.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace tidesbench {

struct Case {
    std::string name;
    std::function<void(benchmark::State&)> run;
    double goalMs; // 0: no goal
};

namespace now {
std::vector<Case> cases();
}
namespace before {
std::vector<Case> cases();
}

} // namespace tidesbench
