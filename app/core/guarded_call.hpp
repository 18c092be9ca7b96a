#pragma once

// Runs a piece of a slot, handler or callback so that no exception leaves
// it: a failure is written once on standard error under `what`.

#include <exception>
#include <iostream>
#include <utility>

namespace qov {

// Runs `body`; false when it threw.
template <class F>
bool callGuarded(const char* what, F&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        std::cerr << what << " failed: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << what << " failed" << std::endl;
    }
    return false;
}

// `body` wrapped for a connection: the returned callable runs it guarded.
template <class F>
auto guarded(const char* what, F body) {
    return [what, body = std::move(body)]() mutable { callGuarded(what, body); };
}

} // namespace qov
