#pragma once

// One process-wide value that another part of the system installs later
// (a callback, a factory), set and read under a lock from any thread.

#include <mutex>
#include <utility>

namespace qov {

template <typename T>
class GuardedSlot {
public:
    void set(T next) {
        std::lock_guard<std::mutex> lock(mutex);
        value = std::move(next);
    }
    T get() const {
        std::lock_guard<std::mutex> lock(mutex);
        return value;
    }

private:
    mutable std::mutex mutex;
    T value{};
};

} // namespace qov
