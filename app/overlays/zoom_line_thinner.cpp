#include "app/overlays/zoom_line_thinner.hpp"

#include "app/core/geo.hpp"
#include "engine/base/latlng.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qov {

namespace {

constexpr double kTilePixels = 512.0;

} // namespace

// The pixels painted so far, in blocks of 64 x 64, one word a row.
class ZoomLineThinner::PaintedPixels {
public:
    // Whether all pixels x0..x1 of row y are painted; with `paint`, paints
    // them.
    bool run(std::int64_t y, std::int64_t x0, std::int64_t x1, bool paint) {
        bool all = true;
        for (std::int64_t x = x0; x <= x1;) {
            const std::int64_t bx = floorDiv(x), by = floorDiv(y);
            const std::int64_t blockEnd = std::min(x1, bx * 64 + 63);
            std::uint64_t* row = rowOf(bx, by, y - by * 64, paint);
            const int from = int(x - bx * 64), to = int(blockEnd - bx * 64);
            const std::uint64_t mask = (to - from == 63 ? ~0ULL : ((1ULL << (to - from + 1)) - 1) << from);
            if (!row || (*row & mask) != mask) all = false;
            if (paint) *row |= mask;
            else if (!all) return false;
            x = blockEnd + 1;
        }
        return all;
    }

    bool full() const { return blocks.size() >= ZoomLineThinner::kMaxPaintedBlocks; }

private:
    struct Block {
        std::uint64_t rows[64] = {};
    };
    static std::int64_t floorDiv(std::int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }
    std::uint64_t* rowOf(std::int64_t bx, std::int64_t by, std::int64_t row, bool make) {
        const std::uint64_t key = (std::uint64_t(std::uint32_t(bx)) << 32) | std::uint32_t(by);
        if (!last || key != lastKey) {
            auto found = blocks.find(key);
            if (found == blocks.end()) {
                if (!make) return nullptr;
                found = blocks.emplace(key, std::make_unique<Block>()).first;
            }
            last = found->second.get();
            lastKey = key;
        }
        return &last->rows[row];
    }
    std::unordered_map<std::uint64_t, std::unique_ptr<Block>> blocks;
    Block* last = nullptr;
    std::uint64_t lastKey = 0;
};

ZoomLineThinner::ZoomLineThinner(double zoom, double lineWidthPixels)
    : thinnedZoom(std::isfinite(zoom) ? std::max(0.0, std::min(zoom, 30.0)) : 30.0),
      worldPixels(kTilePixels * std::pow(2.0, thinnedZoom)),
      strokeRadius(std::isfinite(lineWidthPixels) ? std::max(0.5, std::min(lineWidthPixels, 64.0)) / 2.0 : 0.5),
      painted(std::make_unique<PaintedPixels>()) {}

ZoomLineThinner::~ZoomLineThinner() = default;

ZoomLineThinner::Point ZoomLineThinner::project(double longitude, double latitude) const {
    // Longitudes beyond +-180 (a line drawn across the 180th meridian) stay
    // beyond the world's edge, next to their neighbours.
    // Web Mercator ends short of the poles.
    const double limited = std::max(-navgl::LATITUDE_MAX, std::min(navgl::LATITUDE_MAX, latitude));
    const std::pair<double, double> world = geo::mercatorWorldFraction(limited, longitude);
    return Point{longitude, latitude, world.first * worldPixels, world.second * worldPixels};
}

void ZoomLineThinner::add(double longitude, double latitude) {
    const Point p = project(longitude, latitude);
    // A point the map cannot place draws nothing and breaks nothing.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    ++added;
    newest = p;
    if (!hasAnchor) {
        anchor = p;
        hasAnchor = true;
        return;
    }
    const double dx = p.x - anchor.x, dy = p.y - anchor.y;
    if (dx * dx + dy * dy < kTolerancePixels * kTolerancePixels) return;
    settle(p);
    before = anchor;
    hasBefore = true;
    anchor = p;
}

void ZoomLineThinner::breakLine() {
    if (!hasAnchor) return;
    // The newest point is drawn exactly, also at the end of a line.
    if (newest.x != anchor.x || newest.y != anchor.y) settle(newest, true);
    hasAnchor = false;
    hasBefore = false;
    runOpen = false;
}

void ZoomLineThinner::settle(const Point& to, bool drawnAlways) {
    if (coveredAndMark(anchor, to) && !drawnAlways) {
        runOpen = false;
        return;
    }
    if (runOpen && !settled.empty()) {
        settled.back().push_back(to.longitude);
        settled.back().push_back(to.latitude);
    } else {
        settled.push_back({anchor.longitude, anchor.latitude, to.longitude, to.latitude});
    }
    runOpen = true;
}

bool ZoomLineThinner::coveredAndMark(const Point& from, const Point& to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length <= kMaxCheckedPixels) || painted->full()) return false;
    // The stroke as discs a pixel apart: the pixels whose centres lie
    // within the stroke's radius of a point of the centre line. A stretch
    // is left out when its stroke, narrowed by the tolerance on each side,
    // lies in painted pixels: drawn, it would reach less than the tolerance
    // beyond them.
    const int steps = std::max(1, static_cast<int>(std::ceil(length)));
    auto discs = [&](bool paint) {
        const double r = paint ? strokeRadius : std::max(0.5, strokeRadius - kTolerancePixels);
        bool all = true;
        for (int i = 0; i <= steps && (paint || all); ++i) {
            const double t = static_cast<double>(i) / steps;
            const double cx = from.x + t * dx, cy = from.y + t * dy;
            const auto yEnd = static_cast<std::int64_t>(std::floor(cy + r));
            for (auto y = static_cast<std::int64_t>(std::floor(cy - r)); y <= yEnd; ++y) {
                const double h = (y + 0.5) - cy;
                if (h * h > r * r) continue;
                const double half = std::sqrt(r * r - h * h);
                const auto x0 = static_cast<std::int64_t>(std::ceil(cx - half - 0.5));
                const auto x1 = static_cast<std::int64_t>(std::floor(cx + half - 0.5));
                if (x1 < x0) continue;
                if (!painted->run(y, x0, x1, paint)) {
                    all = false;
                    if (!paint) break;
                }
            }
        }
        return all;
    };
    if (discs(false)) return true;
    discs(true);
    return false;
}

std::vector<std::vector<double>> ZoomLineThinner::takeSettled() {
    std::vector<std::vector<double>> taken;
    taken.reserve(settled.size());
    // A run left at its first point (a continuation that met a gap) draws
    // nothing.
    for (std::vector<double>& run : settled)
        if (run.size() >= 4) taken.push_back(std::move(run));
    settled.clear();
    // A run that goes on keeps growing from its last point.
    if (runOpen && !taken.empty()) {
        const std::vector<double>& last = taken.back();
        settled.push_back({last[last.size() - 2], last[last.size() - 1]});
    }
    return taken;
}

std::vector<double> ZoomLineThinner::openEnd() const {
    std::vector<double> values;
    if (!hasAnchor) return values;
    if (hasBefore && !runOpen) values.insert(values.end(), {before.longitude, before.latitude});
    values.insert(values.end(), {anchor.longitude, anchor.latitude});
    if (newest.longitude != anchor.longitude || newest.latitude != anchor.latitude)
        values.insert(values.end(), {newest.longitude, newest.latitude});
    return values;
}

std::vector<std::vector<double>> ZoomLineThinner::thin(const double* values, std::size_t count, double zoom,
                                                       double lineWidthPixels) {
    ZoomLineThinner thinner(zoom, lineWidthPixels);
    for (std::size_t i = 0; i + 1 < count; i += 2) thinner.add(values[i], values[i + 1]);
    std::vector<std::vector<double>> runs = thinner.takeSettled();
    const std::vector<double> end = thinner.openEnd();
    if (end.size() < 4) return runs;
    if (!runs.empty() && runs.back()[runs.back().size() - 2] == end[0] && runs.back().back() == end[1])
        runs.back().insert(runs.back().end(), end.begin() + 2, end.end());
    else
        runs.push_back(end);
    return runs;
}

double ZoomLineThinner::thinningZoomFor(double mapZoom) {
    if (!std::isfinite(mapZoom)) return 30.0;
    return std::max(0.0, std::min(mapZoom, 30.0));
}

bool ZoomLineThinner::needsRethinning(double thinnedZoom, double mapZoom) {
    const double wanted = thinningZoomFor(mapZoom);
    return wanted > thinnedZoom + kZoomInSlack || wanted < thinnedZoom - kZoomOutSlack;
}

} // namespace qov
