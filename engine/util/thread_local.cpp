/*
 * Keeps one pointer per thread by giving Qt a small heap cell for each thread and storing the
 * caller's pointer inside it. What Qt frees is therefore the cell, not the object pointed to.
 */
#include "engine/util/thread_local.hpp"

#include <QThreadStorage>

namespace navgl {
namespace util {

namespace {

void freeCell(void* cell) {
    delete static_cast<void**>(cell);
}

QThreadStorageData& data(void* storage) {
    return *static_cast<QThreadStorageData*>(storage);
}

} // namespace

ThreadLocalBase::ThreadLocalBase() : storage(new QThreadStorageData(freeCell)) {
    setRaw(nullptr);
}

ThreadLocalBase::~ThreadLocalBase() {
    // Frees this thread's cell; cells of threads still running stay with them.
    data(storage).set(nullptr);
    delete static_cast<QThreadStorageData*>(storage);
}

// Creates the cell on a thread's first access, so even a first read allocates.
void** ThreadLocalBase::cell() const {
    void** slot = data(storage).get();
    if (slot && *slot) {
        return static_cast<void**>(*slot);
    }
    auto* fresh = new void*(nullptr);
    data(storage).set(fresh);
    return fresh;
}

void* ThreadLocalBase::getRaw() const {
    return *cell();
}

void ThreadLocalBase::setRaw(void* value) {
    *cell() = value;
}

} // namespace util
} // namespace navgl
