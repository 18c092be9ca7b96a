#include "app/core/monotonic_clock.hpp"

#include <chrono>

namespace qov {

int64_t monotonicNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace qov
