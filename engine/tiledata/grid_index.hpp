#pragma once

// A fixed grid over a square of tile units: every entry is stored with its
// box in each cell the box covers; a query visits only the cells under its
// box and reports each entry once. Coordinates outside the square fall into
// the border cells.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace navgl {

struct GridBox {
    int16_t minX, minY, maxX, maxY;
};

template <class T>
class GridIndex {
public:
    // `n` cells per side over `extent` units, with `padding` extra cells on
    // each side.
    GridIndex(int32_t extent_, int32_t n_, int32_t padding_)
        : extent(extent_), n(n_), padding(padding_), d(n_ + 2 * padding_), scale(double(n_) / extent_),
          cells(std::size_t(d) * std::size_t(d)) {}

    void insert(T entry, const GridBox& box) {
        const auto uid = uint32_t(elements.size());
        forEachCell(box, [&](std::size_t cell) { cells[cell].push_back(uid); });
        elements.emplace_back(std::move(entry), box);
    }

    // The entries whose boxes touch `box` (borders included), each once.
    std::vector<T> query(const GridBox& box) const {
        std::vector<T> result;
        std::vector<bool> seen(elements.size());
        forEachCell(box, [&](std::size_t cell) {
            for (uint32_t uid : cells[cell]) {
                if (seen[uid]) continue;
                seen[uid] = true;
                const GridBox& b = elements[uid].second;
                if (b.maxX >= box.minX && b.maxY >= box.minY && box.maxX >= b.minX && box.maxY >= b.minY) {
                    result.push_back(elements[uid].first);
                }
            }
        });
        return result;
    }

    // The numbers (column + row × cells per side) of the cells under `box`.
    std::vector<std::size_t> cellsOf(const GridBox& box) const {
        std::vector<std::size_t> result;
        forEachCell(box, [&](std::size_t cell) { result.push_back(cell); });
        return result;
    }

private:
    int32_t cellOf(int16_t v) const {
        const auto c = int32_t(std::floor(v * scale)) + padding;
        return std::max(0, std::min(d - 1, c));
    }

    template <class F>
    void forEachCell(const GridBox& box, F&& f) const {
        const int32_t x1 = cellOf(box.minX), y1 = cellOf(box.minY);
        const int32_t x2 = cellOf(box.maxX), y2 = cellOf(box.maxY);
        for (int32_t x = x1; x <= x2; ++x) {
            for (int32_t y = y1; y <= y2; ++y) f(std::size_t(x + y * d));
        }
    }

    int32_t extent;
    int32_t n;
    int32_t padding;
    int32_t d;
    double scale;
    std::vector<std::pair<T, GridBox>> elements;
    std::vector<std::vector<uint32_t>> cells;
};

} // namespace navgl
