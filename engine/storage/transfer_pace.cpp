#include "engine/storage/transfer_pace.hpp"

namespace navgl {

TransferPace::TransferPace(int64_t windowMs_, uint64_t minBytesPerSecond_)
    : windowMs(windowMs_ > 0 ? windowMs_ : 0), minBytesPerSecond(minBytesPerSecond_) {}

bool TransferPace::tooSlow(int64_t nowMs, uint64_t bodyBytes) {
    if (windowMs == 0 || minBytesPerSecond == 0) {
        return false;
    }
    if (!started) {
        // The window starts with the first bytes of the body.
        started = true;
        windowStartMs = nowMs;
        windowStartBytes = bodyBytes;
        return false;
    }
    const int64_t elapsedMs = nowMs - windowStartMs;
    if (elapsedMs < windowMs) {
        return false;
    }
    const uint64_t moved = bodyBytes >= windowStartBytes ? bodyBytes - windowStartBytes : 0;
    // moved / (elapsed / 1000) < floor, without division; the elapsed time
    // of a window is far below 2^63 / 1000 / any floor a setting gives.
    if (moved * 1000 < minBytesPerSecond * uint64_t(elapsedMs)) {
        slowMs = elapsedMs;
        slowBytes = moved;
        return true;
    }
    windowStartMs = nowMs;
    windowStartBytes = bodyBytes;
    return false;
}

std::string TransferPace::message() const {
    return "Slower than " + std::to_string(minBytesPerSecond) + " bytes a second: " + std::to_string(slowBytes) +
           " bytes moved in " + std::to_string(slowMs) + " ms";
}

} // namespace navgl
