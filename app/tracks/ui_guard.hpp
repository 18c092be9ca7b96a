#pragma once

// Slots of the track screens run through `guarded`: an exception is logged
// once on standard error and goes no further than the slot.

#include <exception>
#include <iostream>
#include <utility>

namespace qov {

template <class F>
auto guarded(const char* what, F body) {
    return [what, body = std::move(body)]() mutable {
        try {
            body();
        } catch (const std::exception& e) {
            std::cerr << what << " failed: " << e.what() << std::endl;
        } catch (...) {
            std::cerr << what << " failed" << std::endl;
        }
    };
}

} // namespace qov
