#pragma once

#include <atomic>

namespace navgl {
namespace style {

// A flag that copies with its record and can be read and written from
// several threads at once.
class SharedFlag {
public:
    SharedFlag(bool value = false) : flag(value) {}
    SharedFlag(const SharedFlag& other) : flag(other.flag.load(std::memory_order_acquire)) {}
    SharedFlag& operator=(const SharedFlag& other) {
        flag.store(other.flag.load(std::memory_order_acquire), std::memory_order_release);
        return *this;
    }
    SharedFlag& operator=(bool value) {
        flag.store(value, std::memory_order_release);
        return *this;
    }
    operator bool() const { return flag.load(std::memory_order_acquire); }

private:
    std::atomic<bool> flag;
};

} // namespace style
} // namespace navgl
