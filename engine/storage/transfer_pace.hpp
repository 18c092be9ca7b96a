#pragma once

// The pace a transfer must keep once its body has begun to arrive: on
// average at least `minBytesPerSecond` over every window of `windowMs`. A
// server that takes the connection and never answers is ended by the stall
// limit (no byte for a window); this rule ends one that drips a byte now and
// then, which never stalls. Time before the first byte of the body (a server
// still working out its answer, a slow start) does not count against the
// pace, and a burst makes up for a slow stretch before it within its window.
//
// The judge holds no clock: each arrival brings its own time, read from a
// monotonic clock by the owner (tests give one they move by hand).

#include "engine/base/export.hpp"

#include <cstdint>
#include <string>

namespace navgl {

class QOV_EXPORT TransferPace {
public:
    // A window or floor of 0 checks nothing.
    TransferPace(int64_t windowMs, uint64_t minBytesPerSecond);

    // At each arrival: the body bytes received so far and the time in
    // milliseconds. True once the window that ends here moved too little;
    // the transfer is then to be ended, and message() says why.
    bool tooSlow(int64_t nowMs, uint64_t bodyBytes);

    // "Slower than 64 bytes a second: 60 bytes moved in 60000 ms"
    std::string message() const;

private:
    int64_t windowMs;
    uint64_t minBytesPerSecond;
    bool started = false;
    int64_t windowStartMs = 0;
    uint64_t windowStartBytes = 0;
    int64_t slowMs = 0;
    uint64_t slowBytes = 0;
};

} // namespace navgl
