#pragma once

// A cached piece of GL state. Assigning a value issues the value type's GL
// call only when the cache is dirty or holds a different value; floats
// compare with plain equality, so a NaN is always issued again.

#include <tuple>
#include <utility>

namespace navgl {
namespace gl {

template <class V, class... Args>
class State {
public:
    explicit State(Args&&... args) : params(std::forward<Args>(args)...) {}

    void operator=(const typename V::Type& value) {
        if (dirty || !(current == value)) {
            dirty = false;
            current = value;
            std::apply([&](auto&&... p) { V::Set(current, p...); }, params);
        }
    }

    // Records a value bound behind the cache's back; no GL call.
    void setCurrentValue(const typename V::Type& value) {
        current = value;
        dirty = false;
    }
    void setDirty() { dirty = true; }
    bool isDirty() const { return dirty; }
    const typename V::Type& getCurrentValue() const { return current; }

private:
    typename V::Type current = V::Default;
    bool dirty = true;
    std::tuple<Args...> params;
};

} // namespace gl
} // namespace navgl
