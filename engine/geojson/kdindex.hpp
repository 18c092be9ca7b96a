#pragma once

// A static two-dimensional k-d index over points, for range and radius queries.

#include "engine/base/export.hpp"

#include <cstdint>
#include <vector>

namespace navgl {
namespace geojson {

class QOV_EXPORT KDIndex {
public:
    KDIndex() = default;
    // Indexes points (xs[i], ys[i]); queries answer their positions i.
    KDIndex(const std::vector<double>& xs, const std::vector<double>& ys, uint32_t nodeSize = 64);

    // Positions of the points with minX <= x <= maxX and minY <= y <= maxY.
    void range(double minX, double minY, double maxX, double maxY, std::vector<uint32_t>& out) const;
    // Positions of the points at a distance of at most r from (x, y).
    void within(double x, double y, double r, std::vector<uint32_t>& out) const;

    std::size_t size() const { return ids.size(); }

private:
    std::vector<uint32_t> ids;
    std::vector<double> coords; // x, y interleaved, in the order of `ids`
    uint32_t nodeSize = 64;
};

} // namespace geojson
} // namespace navgl
