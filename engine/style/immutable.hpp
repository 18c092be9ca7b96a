#pragma once

// Copy-on-write records shared between the GUI thread, the renderer and the
// tile workers. A `Mutable<T>` is the single writable owner of a fresh record;
// moving it into an `Immutable<T>` freezes it. Copies of an `Immutable` share
// the record; only the reference count is touched from several threads.

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

namespace navgl {

template <class T>
class Immutable;

template <class T>
class Mutable {
public:
    Mutable(Mutable&&) noexcept = default;
    Mutable& operator=(Mutable&&) noexcept = default;
    Mutable(const Mutable&) = delete;
    Mutable& operator=(const Mutable&) = delete;

    template <class S, class = std::enable_if_t<std::is_convertible<S*, T*>::value>>
    Mutable(Mutable<S>&& s) noexcept : ptr(std::move(s.ptr)) {}

    T* get() const { return ptr.get(); }
    T* operator->() const { return ptr.get(); }
    T& operator*() const { return *ptr; }

private:
    explicit Mutable(std::shared_ptr<T>&& p) noexcept : ptr(std::move(p)) {}
    std::shared_ptr<T> ptr;

    template <class S>
    friend class Mutable;
    template <class S>
    friend class Immutable;
    template <class S, class... Args>
    friend Mutable<S> makeMutable(Args&&...);
};

// One shared allocation holding the record, built from the record's
// constructor arguments.
template <class T, class... Args>
Mutable<T> makeMutable(Args&&... args) {
    return Mutable<T>(std::make_shared<T>(std::forward<Args>(args)...));
}

template <class T>
class Immutable {
public:
    template <class S, class = std::enable_if_t<std::is_convertible<S*, T*>::value>>
    Immutable(Mutable<S>&& s) noexcept : ptr(std::shared_ptr<const S>(std::move(s.ptr))) {}

    template <class S, class = std::enable_if_t<std::is_convertible<S*, T*>::value>>
    Immutable(const Immutable<S>& s) noexcept : ptr(s.ptr) {}

    template <class S, class = std::enable_if_t<std::is_convertible<S*, T*>::value>>
    Immutable(Immutable<S>&& s) noexcept : ptr(std::move(s.ptr)) {}

    Immutable(const Immutable&) = default;
    Immutable(Immutable&&) noexcept = default;
    Immutable& operator=(const Immutable&) = default;
    Immutable& operator=(Immutable&&) noexcept = default;

    template <class S, class = std::enable_if_t<std::is_convertible<S*, T*>::value>>
    Immutable& operator=(Mutable<S>&& s) {
        ptr = std::shared_ptr<const S>(std::move(s.ptr));
        return *this;
    }

    const T* get() const { return ptr.get(); }
    const T* operator->() const { return ptr.get(); }
    const T& operator*() const { return *ptr; }
    long useCount() const { return ptr.use_count(); }

    // True when this is the only holder of the record: no other thread can
    // reach it, so its owner may still edit it in place (see
    // `editableRecord`). Whatever a former holder did with the record
    // happened before its release, which the fence makes visible here.
    bool isUnique() const {
        if (ptr.use_count() != 1) return false;
        std::atomic_thread_fence(std::memory_order_acquire);
        return true;
    }

    friend bool operator==(const Immutable& a, const Immutable& b) { return a.ptr == b.ptr; }
    friend bool operator!=(const Immutable& a, const Immutable& b) { return a.ptr != b.ptr; }

private:
    explicit Immutable(std::shared_ptr<const T>&& p) noexcept : ptr(std::move(p)) {}
    std::shared_ptr<const T> ptr;

    template <class S>
    friend class Immutable;
    template <class S, class U>
    friend Immutable<S> staticImmutableCast(const Immutable<U>&);
};

// The record of `holder` for editing: the record itself while `holder` is
// its only holder (a record still being built, say), otherwise a fresh copy
// that replaces it first, so that other holders keep their snapshot.
template <class T, class U>
T& editableRecord(Immutable<U>& holder) {
    if (!holder.isUnique()) holder = makeMutable<T>(static_cast<const T&>(*holder));
    return const_cast<T&>(static_cast<const T&>(*holder));
}

// Downcast of a shared record whose dynamic type is known (a layer record
// read through its type code, for example).
template <class S, class U>
Immutable<S> staticImmutableCast(const Immutable<U>& u) {
    return Immutable<S>(std::static_pointer_cast<const S>(u.ptr));
}

} // namespace navgl
