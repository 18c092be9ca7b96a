#pragma once

// An immutable value published to other threads: readers take a share of the
// current value, a writer replaces it as a whole. Internal to the chart-display
// globals. Constant-initialised, so usable from static initialisers.

#include <atomic>
#include <memory>
#include <utility>

namespace navgl {
namespace globals_detail {

template <class T>
class Snapshot {
public:
    constexpr Snapshot() noexcept = default;
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    std::shared_ptr<const T> load() const { return std::atomic_load(&value_); }
    void store(std::shared_ptr<const T> value) { std::atomic_store(&value_, std::move(value)); }

    // Installs `value` only when nothing is held; returns what is held then.
    std::shared_ptr<const T> storeIfEmpty(std::shared_ptr<const T> value) {
        std::shared_ptr<const T> expected;
        if (std::atomic_compare_exchange_strong(&value_, &expected, value)) return value;
        return expected;
    }

private:
    std::shared_ptr<const T> value_;
};

} // namespace globals_detail
} // namespace navgl
