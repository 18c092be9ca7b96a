/*
 * Builds a k-d tree over points and answers box and radius queries from it. The constructor
 * reorders the positions in ids so that the middle entry of each split span divides the rest by x
 * or y, then stores the coordinates in that same order. No nodes are stored: both queries find the
 * tree again by repeating the constructor's midpoint formula, leaf test and starting axis, so
 * these must change together.
 */
#include "engine/geojson/kdindex.hpp"

#include <algorithm>
#include <numeric>

namespace navgl {
namespace geojson {

namespace {
struct Span {
    size_t left, right;
    int axis;
};
} // namespace

KDIndex::KDIndex(const std::vector<double>& xs, const std::vector<double>& ys, uint32_t nodeSize_)
    : nodeSize(std::max<uint32_t>(1, nodeSize_)) {
    const size_t n = std::min(xs.size(), ys.size());
    ids.resize(n);
    std::iota(ids.begin(), ids.end(), 0u);
    if (n) {
        // Median splits, alternating axes; leaves of up to nodeSize points stay unsorted.
        std::vector<Span> stack{{0, n - 1, 0}};
        while (!stack.empty()) {
            Span s = stack.back();
            stack.pop_back();
            // Both ends are inclusive, so a nodeSize of 64 leaves the span 0 to 64 whole. As
            // nodeSize is at least 1, a span split here has ends at least 2 apart, which puts m
            // strictly inside it and keeps m - 1 from wrapping below zero.
            if (s.right - s.left <= nodeSize) continue;
            const size_t m = (s.left + s.right) / 2;
            const std::vector<double>& key = s.axis == 0 ? xs : ys;
            std::nth_element(ids.begin() + long(s.left), ids.begin() + long(m), ids.begin() + long(s.right) + 1,
                             [&](uint32_t a, uint32_t b) { return key[a] < key[b]; });
            stack.push_back({s.left, m - 1, 1 - s.axis});
            stack.push_back({m + 1, s.right, 1 - s.axis});
        }
    }
    coords.resize(n * 2);
    for (size_t i = 0; i < n; ++i) {
        coords[2 * i] = xs[ids[i]];
        coords[2 * i + 1] = ys[ids[i]];
    }
}

// Matches are appended in tree order, and what out already holds stays.
void KDIndex::range(double minX, double minY, double maxX, double maxY, std::vector<uint32_t>& out) const {
    if (ids.empty()) return;
    std::vector<Span> stack{{0, ids.size() - 1, 0}};
    while (!stack.empty()) {
        Span s = stack.back();
        stack.pop_back();
        if (s.right - s.left <= nodeSize) {
            for (size_t i = s.left; i <= s.right; ++i) {
                double x = coords[2 * i], y = coords[2 * i + 1];
                if (x >= minX && x <= maxX && y >= minY && y <= maxY) out.push_back(ids[i]);
            }
            continue;
        }
        const size_t m = (s.left + s.right) / 2;
        double x = coords[2 * m], y = coords[2 * m + 1];
        if (x >= minX && x <= maxX && y >= minY && y <= maxY) out.push_back(ids[m]);
        double v = s.axis == 0 ? x : y;
        double lo = s.axis == 0 ? minX : minY;
        double hi = s.axis == 0 ? maxX : maxY;
        // Points equal to the median on this axis can lie on either side of it, so both tests
        // include equality.
        if (lo <= v && m > s.left) stack.push_back({s.left, m - 1, 1 - s.axis});
        if (hi >= v) stack.push_back({m + 1, s.right, 1 - s.axis});
    }
}

void KDIndex::within(double qx, double qy, double r, std::vector<uint32_t>& out) const {
    if (ids.empty()) return;
    const double r2 = r * r;
    auto near = [&](size_t i) {
        double dx = coords[2 * i] - qx, dy = coords[2 * i + 1] - qy;
        return dx * dx + dy * dy <= r2;
    };
    std::vector<Span> stack{{0, ids.size() - 1, 0}};
    while (!stack.empty()) {
        Span s = stack.back();
        stack.pop_back();
        if (s.right - s.left <= nodeSize) {
            for (size_t i = s.left; i <= s.right; ++i)
                if (near(i)) out.push_back(ids[i]);
            continue;
        }
        const size_t m = (s.left + s.right) / 2;
        if (near(m)) out.push_back(ids[m]);
        double v = s.axis == 0 ? coords[2 * m] : coords[2 * m + 1];
        double q = s.axis == 0 ? qx : qy;
        // With q = 5, r = 2 and v = 8, 3 <= 8 visits the left half, while 7 < 8 rules out the
        // right.
        if (q - r <= v && m > s.left) stack.push_back({s.left, m - 1, 1 - s.axis});
        if (q + r >= v) stack.push_back({m + 1, s.right, 1 - s.axis});
    }
}

} // namespace geojson
} // namespace navgl
