#pragma once

// A slot that holds one pointer per thread, on Qt's thread storage. Works on
// any thread, including threads not started through Qt.

#include "engine/base/export.hpp"
#include "engine/util/noncopyable.hpp"

namespace navgl {
namespace util {

class QOV_EXPORT ThreadLocalBase : private noncopyable {
protected:
    ThreadLocalBase();
    ~ThreadLocalBase();

    void* getRaw() const;
    void setRaw(void* value);

private:
    void** cell() const;
    void* storage; // QThreadStorageData, kept out of this header
};

template <class T>
class ThreadLocal : public ThreadLocalBase {
public:
    ThreadLocal() = default;
    ~ThreadLocal() = default;

    // This thread's pointer; null on a thread that never set one.
    T* get() const { return static_cast<T*>(getRaw()); }
    void set(T* value) { setRaw(value); }
};

} // namespace util
} // namespace navgl
