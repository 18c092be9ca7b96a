#pragma once

// Differences between the style's lists of one frame and the next. The style
// never edits a description in place: a change is a new object with the same
// id, so a change is recognised by object identity. Elements are matched
// along a longest common subsequence (Myers' O(ND) difference), so a frame
// without changes costs one pass over the lists.

#include "engine/style/image.hpp"
#include "engine/style/immutable.hpp"
#include "engine/style/layer_impl.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace navgl {

template <class T>
struct StyleChange {
    Immutable<T> before;
    Immutable<T> after;
};

template <class T>
struct StyleDifference {
    std::unordered_map<std::string, Immutable<T>> added;
    std::unordered_map<std::string, Immutable<T>> removed;
    std::unordered_map<std::string, StyleChange<T>> changed;
};

using LayerDifference = StyleDifference<style::Layer::Impl>;
using ImageDifference = StyleDifference<style::Image::Impl>;

namespace style_difference_detail {

// The common subsequence of two lists under `same`, in list order.
template <class T, class Same>
std::vector<Immutable<T>> commonSubsequence(const std::vector<Immutable<T>>& a, const std::vector<Immutable<T>>& b,
                                            Same same) {
    const int64_t n = int64_t(a.size());
    const int64_t m = int64_t(b.size());
    // Nothing in common with an empty list (and the search below would read
    // past its one diagonal for two empty lists).
    if (n == 0 || m == 0) return {};
    const int64_t max = n + m;
    std::vector<int64_t> v(std::size_t(2 * max + 1), 0);
    std::vector<std::vector<int64_t>> trace;
    auto at = [&](std::vector<int64_t>& w, int64_t k) -> int64_t& { return w[std::size_t(k + max)]; };
    bool done = false;
    for (int64_t d = 0; d <= max && !done; ++d) {
        for (int64_t k = -d; k <= d; k += 2) {
            int64_t x = (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
            int64_t y = x - k;
            while (x < n && y < m && same(*a[std::size_t(x)], *b[std::size_t(y)])) {
                ++x;
                ++y;
            }
            at(v, k) = x;
            if (x >= n && y >= m) {
                done = true;
                break;
            }
        }
        trace.push_back(v);
    }
    std::vector<Immutable<T>> common;
    int64_t x = n;
    int64_t y = m;
    for (int64_t d = int64_t(trace.size()) - 1; d >= 0; --d) {
        if (d == 0) {
            while (x > 0) {
                --x;
                common.push_back(a[std::size_t(x)]);
            }
            break;
        }
        std::vector<int64_t>& prev = trace[std::size_t(d - 1)];
        const int64_t k = x - y;
        const bool down = k == -d || (k != d && at(prev, k - 1) < at(prev, k + 1));
        const int64_t prevK = down ? k + 1 : k - 1;
        const int64_t prevX = at(prev, prevK);
        const int64_t snakeStart = down ? prevX : prevX + 1;
        while (x > snakeStart) {
            --x;
            --y;
            common.push_back(a[std::size_t(x)]);
        }
        x = prevX;
        y = prevX - prevK;
    }
    return {common.rbegin(), common.rend()};
}

} // namespace style_difference_detail

template <class T, class Same>
StyleDifference<T> diffLists(const std::vector<Immutable<T>>& a, const std::vector<Immutable<T>>& b, Same same) {
    StyleDifference<T> result;
    if (&a == &b) return result;
    const auto common = style_difference_detail::commonSubsequence(a, b, same);
    std::size_t i = 0, j = 0, c = 0;
    while (i < a.size() || j < b.size()) {
        const bool inCommon = c < common.size();
        if (i < a.size() && (!inCommon || !same(*a[i], *common[c]))) {
            result.removed.emplace(a[i]->id, a[i]);
            ++i;
        } else if (j < b.size() && (!inCommon || !same(*b[j], *common[c]))) {
            result.added.emplace(b[j]->id, b[j]);
            ++j;
        } else {
            if (a[i] != b[j]) result.changed.emplace(b[j]->id, StyleChange<T>{a[i], b[j]});
            ++i;
            ++j;
            ++c;
        }
    }
    return result;
}

// Layers are the same element when their ids and types are equal.
inline LayerDifference diffLayers(const std::vector<Immutable<style::Layer::Impl>>& a,
                                  const std::vector<Immutable<style::Layer::Impl>>& b) {
    return diffLists(a, b, [](const style::Layer::Impl& x, const style::Layer::Impl& y) {
        return x.id == y.id && x.type == y.type;
    });
}

// Images are the same element when their ids are equal; a new object of the
// same id is a change even when its pixels are equal.
inline ImageDifference diffImages(const std::vector<Immutable<style::Image::Impl>>& a,
                                  const std::vector<Immutable<style::Image::Impl>>& b) {
    return diffLists(a, b, [](const style::Image::Impl& x, const style::Image::Impl& y) { return x.id == y.id; });
}

inline bool hasLayoutDifference(const LayerDifference& difference, const std::string& id) {
    if (difference.added.count(id)) return true;
    auto it = difference.changed.find(id);
    return it != difference.changed.end() && it->second.before->hasLayoutDifference(*it->second.after);
}

} // namespace navgl
