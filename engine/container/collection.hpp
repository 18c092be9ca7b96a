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
#include <unordered_map>
#include <vector>

namespace navgl {
namespace style {

template <class T>
class Collection {
public:
    using Impl = typename T::Impl;
    using Impls = std::vector<Immutable<Impl>>;

    Collection() = default;

    std::size_t size() const { return wrappers.size(); }

    // Position of the first handle with this id; size() when there is none.
    std::size_t index(const std::string& id) const {
        if (byID.find(id) == byID.end()) return wrappers.size();
        for (std::size_t i = 0; i < wrappers.size(); ++i) {
            if (wrappers[i]->getID() == id) return i;
        }
        return wrappers.size();
    }

    T* get(const std::string& id) const {
        const auto it = byID.find(id);
        return it == byID.end() ? nullptr : it->second;
    }

    std::vector<T*> getWrappers() const {
        std::vector<T*> out;
        out.reserve(wrappers.size());
        for (const auto& w : wrappers) out.push_back(w.get());
        return out;
    }

    // Inserts before the handle named `before` (at the end when none is named
    // or the name is not found). Appending takes constant time; the shared
    // record list is made anew only when it is next asked for.
    T* add(std::unique_ptr<T> wrapper, const std::optional<std::string>& before = std::nullopt) {
        const std::size_t i = before ? index(*before) : wrappers.size();
        records.insert(records.begin() + std::ptrdiff_t(i), wrapper->baseImpl);
        published.reset();
        T* stored = wrapper.get();
        byID.emplace(std::string(stored->getID()), stored);
        wrappers.insert(wrappers.begin() + std::ptrdiff_t(i), std::move(wrapper));
        return stored;
    }

    std::unique_ptr<T> remove(const std::string& id) {
        const std::size_t i = index(id);
        if (i == wrappers.size()) return nullptr;
        records.erase(records.begin() + std::ptrdiff_t(i));
        published.reset();
        std::unique_ptr<T> removed = std::move(wrappers[i]);
        wrappers.erase(wrappers.begin() + std::ptrdiff_t(i));
        reindex(id);
        return removed;
    }

    // Replaces the record of a member handle; throws std::out_of_range for a
    // handle that is not a member.
    void update(const T& wrapper) {
        const std::size_t i = index(wrapper.getID());
        if (i == wrappers.size()) throw std::out_of_range("no such member: " + std::string(wrapper.getID()));
        records[i] = wrapper.baseImpl;
        published.reset();
    }

    void clear() {
        records.clear();
        published.reset();
        wrappers.clear();
        byID.clear();
    }

    // Empties the collection and hands its handles to the caller, who
    // decides where they are destroyed.
    std::vector<std::unique_ptr<T>> release() {
        records.clear();
        published.reset();
        byID.clear();
        std::vector<std::unique_ptr<T>> out;
        out.swap(wrappers);
        return out;
    }

    // The current records in order. A list once handed out never changes;
    // the next change makes a new one.
    Immutable<Impls> getImpls() const {
        if (!published) published = Immutable<Impls>(makeMutable<Impls>(records));
        return *published;
    }

private:
    // After a removal another handle may carry the same id.
    void reindex(const std::string& id) {
        byID.erase(id);
        for (const auto& w : wrappers) {
            if (w->getID() == id) {
                byID.emplace(id, w.get());
                break;
            }
        }
    }

    std::vector<std::unique_ptr<T>> wrappers;
    Impls records;
    mutable std::optional<Immutable<Impls>> published;
    // The first handle of each id.
    std::unordered_map<std::string, T*> byID;
};

} // namespace style
} // namespace navgl
