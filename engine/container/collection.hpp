#pragma once

// An ordered collection of style handles (layers, sources or images) that
// keeps, beside the handles, a shared immutable list of their current
// records in the same order. Every change makes a new list, so a list handed
// to the renderer or a tile worker never changes under it.

#include "engine/style/immutable.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace navgl {
namespace style {

template <class T>
class Collection {
public:
    using Impl = typename T::Impl;
    using Impls = std::vector<Immutable<Impl>>;

    Collection() : impls(makeMutable<Impls>()) {}

    std::size_t size() const { return wrappers.size(); }

    // Position of the first handle with this id; size() when there is none.
    std::size_t index(const std::string& id) const {
        for (std::size_t i = 0; i < wrappers.size(); ++i) {
            if (wrappers[i]->getID() == id) return i;
        }
        return wrappers.size();
    }

    T* get(const std::string& id) const {
        const std::size_t i = index(id);
        return i < wrappers.size() ? wrappers[i].get() : nullptr;
    }

    std::vector<T*> getWrappers() const {
        std::vector<T*> out;
        out.reserve(wrappers.size());
        for (const auto& w : wrappers) out.push_back(w.get());
        return out;
    }

    // Inserts before the handle named `before` (at the end when none is named
    // or the name is not found).
    T* add(std::unique_ptr<T> wrapper, const std::optional<std::string>& before = std::nullopt) {
        const std::size_t i = before ? index(*before) : wrappers.size();
        Mutable<Impls> copy = makeMutable<Impls>(*impls);
        copy->insert(copy->begin() + std::ptrdiff_t(i), wrapper->baseImpl);
        impls = std::move(copy);
        T* stored = wrapper.get();
        wrappers.insert(wrappers.begin() + std::ptrdiff_t(i), std::move(wrapper));
        return stored;
    }

    std::unique_ptr<T> remove(const std::string& id) {
        const std::size_t i = index(id);
        if (i == wrappers.size()) return nullptr;
        Mutable<Impls> copy = makeMutable<Impls>(*impls);
        copy->erase(copy->begin() + std::ptrdiff_t(i));
        impls = std::move(copy);
        std::unique_ptr<T> removed = std::move(wrappers[i]);
        wrappers.erase(wrappers.begin() + std::ptrdiff_t(i));
        return removed;
    }

    // Replaces the record of a member handle; throws std::out_of_range for a
    // handle that is not a member.
    void update(const T& wrapper) {
        const std::size_t i = index(wrapper.getID());
        if (i == wrappers.size()) throw std::out_of_range("no such member: " + std::string(wrapper.getID()));
        Mutable<Impls> copy = makeMutable<Impls>(*impls);
        (*copy)[i] = wrapper.baseImpl;
        impls = std::move(copy);
    }

    void clear() {
        impls = makeMutable<Impls>();
        wrappers.clear();
    }

    // Empties the collection and hands its handles to the caller, who
    // decides where they are destroyed.
    std::vector<std::unique_ptr<T>> release() {
        impls = makeMutable<Impls>();
        std::vector<std::unique_ptr<T>> out;
        out.swap(wrappers);
        return out;
    }

    Immutable<Impls> getImpls() const { return impls; }

private:
    std::vector<std::unique_ptr<T>> wrappers;
    Immutable<Impls> impls;
};

} // namespace style
} // namespace navgl
