// The drawn copy of a track line at one zoom: points within a fraction of a
// pixel of the line go, corners and the ends stay, passes over pixels already
// drawn are left out without losing anything the zoom shows, and the map's
// zoom decides when to thin again.

#include "app/overlays/zoom_line_thinner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace qov;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZoom = 16;
constexpr double kWidth = 5; // pixels
constexpr double kLon = 10.3, kLat = 54.5;

struct Pixel {
    double x, y;
};

// Web Mercator, tiles of 512 pixels.
Pixel pixelAt(double lon, double lat, double zoom) {
    const double world = 512.0 * std::pow(2.0, zoom);
    const double phi = lat * kPi / 180.0;
    return {(lon + 180.0) / 360.0 * world, (0.5 - std::log(std::tan(kPi / 4 + phi / 2)) / (2 * kPi)) * world};
}

// The position `dx`, `dy` pixels of kZoom from (kLon, kLat), y down.
void offsetPixels(double dx, double dy, double& lon, double& lat) {
    const double world = 512.0 * std::pow(2.0, kZoom);
    const Pixel origin = pixelAt(kLon, kLat, kZoom);
    lon = (origin.x + dx) / world * 360.0 - 180.0;
    const double y = 0.5 - (origin.y + dy) / world;
    lat = (2.0 * std::atan(std::exp(2.0 * kPi * y)) - kPi / 2.0) * 180.0 / kPi;
}

std::vector<double> lineOfPixels(const std::vector<Pixel>& pixels) {
    std::vector<double> values;
    for (const Pixel& p : pixels) {
        double lon, lat;
        offsetPixels(p.x, p.y, lon, lat);
        values.push_back(lon);
        values.push_back(lat);
    }
    return values;
}

double distanceToStretch(Pixel p, Pixel a, Pixel b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::max(0.0, std::min(1.0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2)) : 0.0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// How far the farthest point of the line lies from the drawn runs, in
// pixels of `zoom`.
double farthestFromRuns(const std::vector<double>& line, const std::vector<std::vector<double>>& runs, double zoom) {
    double farthest = 0;
    for (size_t i = 0; i + 1 < line.size(); i += 2) {
        const Pixel p = pixelAt(line[i], line[i + 1], zoom);
        double nearest = std::numeric_limits<double>::infinity();
        for (const auto& run : runs)
            for (size_t k = 0; k + 3 < run.size(); k += 2)
                nearest = std::min(nearest, distanceToStretch(p, pixelAt(run[k], run[k + 1], zoom),
                                                              pixelAt(run[k + 2], run[k + 3], zoom)));
        farthest = std::max(farthest, nearest);
    }
    return farthest;
}

size_t pointsOf(const std::vector<std::vector<double>>& runs) {
    size_t n = 0;
    for (const auto& run : runs) n += run.size() / 2;
    return n;
}

bool samePoint(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1]; }

// A boat swinging on a circle of `radius` pixels, `laps` times round, with
// a quarter of a pixel of wobble, 24 points a lap.
std::vector<double> swinging(double radius, int laps) {
    std::vector<Pixel> pixels;
    for (int i = 0; i <= 24 * laps; ++i) {
        const double a = 2 * kPi * i / 24.0 + 0.37 * (i / 24);
        const double r = radius + 0.25 * std::sin(i * 12.9898);
        pixels.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return lineOfPixels(pixels);
}

} // namespace

// Each line's kept points, as indices into its own points.
TEST(ZoomLineThinner, KeepsTheEndsAndCornersAndDropsWhatLiesWithinAFractionOfAPixel) {
    struct Case {
        std::string name;
        std::vector<Pixel> pixels;
        std::vector<int> kept;
    };
    const std::vector<Case> cases{
        {"points closer than the tolerance to the last one kept",
         {{0, 0}, {0.2, 0.1}, {0.4, 0}, {5, 0}, {5.3, 0.1}, {10, 0}},
         {0, 3, 5}},
        {"a right angle", {{0, 0}, {10, 0}, {20, 0}, {20, 10}, {20, 20}}, {0, 1, 2, 3, 4}},
        {"a small corner", {{0, 0}, {10, 0}, {10.6, 0}, {10.6, 0.6}, {20, 0.6}}, {0, 1, 2, 3, 4}},
        {"back over the same pixels, then off them",
         {{0, 0}, {10, 0}, {20, 0}, {10, 0.1}, {0, 0.2}, {0, 10}},
         {0, 1, 2, 4, 5}},
        {"the last point within the tolerance", {{0, 0}, {10, 0}, {10.2, 0.1}}, {0, 1, 2}},
        {"two points", {{0, 0}, {0.2, 0.1}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> line = lineOfPixels(c.pixels);
        const auto runs = ZoomLineThinner::thin(line.data(), line.size(), kZoom, kWidth);
        std::vector<int> kept;
        for (const auto& run : runs)
            for (size_t k = 0; k + 1 < run.size(); k += 2) {
                int index = -1;
                for (size_t i = 0; i + 1 < line.size(); i += 2)
                    if (samePoint(&run[k], &line[i])) index = int(i / 2);
                ASSERT_GE(index, 0) << "a drawn point is one of the line's own, exactly";
                if (kept.empty() || kept.back() != index) kept.push_back(index);
            }
        EXPECT_EQ(kept, c.kept);
    }
}

// The pixels a line `width` wide paints: those whose centres lie within
// half the width of one of its stretches.
std::set<std::pair<int, int>> paintedBy(const std::vector<std::vector<double>>& runs, double zoom, double width) {
    std::set<std::pair<int, int>> pixels;
    const double r = width / 2;
    for (const auto& run : runs)
        for (size_t k = 0; k + 3 < run.size(); k += 2) {
            const Pixel a = pixelAt(run[k], run[k + 1], zoom), b = pixelAt(run[k + 2], run[k + 3], zoom);
            for (int y = int(std::floor(std::min(a.y, b.y) - r)); y <= int(std::ceil(std::max(a.y, b.y) + r)); ++y)
                for (int x = int(std::floor(std::min(a.x, b.x) - r)); x <= int(std::ceil(std::max(a.x, b.x) + r)); ++x)
                    if (distanceToStretch({x + 0.5, y + 0.5}, a, b) <= r) pixels.insert({x, y});
        }
    return pixels;
}

// A night of swings is drawn about as often as its first laps, and what
// the zoom shows is the same: the thinned line paints the pixels the whole
// line paints but for a rim a pixel wide, and next to none besides; the
// first and the newest point are exactly where they are.
TEST(ZoomLineThinner, PassesOverPixelsAlreadyPaintedAreLeftOut) {
    const std::vector<double> fewLaps = swinging(20, 10), night = swinging(20, 240);
    const auto fewRuns = ZoomLineThinner::thin(fewLaps.data(), fewLaps.size(), kZoom, kWidth);
    const auto nightRuns = ZoomLineThinner::thin(night.data(), night.size(), kZoom, kWidth);
    EXPECT_LT(pointsOf(nightRuns), 2 * pointsOf(fewRuns))
        << pointsOf(fewRuns) << " points for 10 laps, " << pointsOf(nightRuns) << " for 240";
    // Two levels deeper the circle is four times as wide and the wobble a
    // pixel: more of it shows, and is drawn.
    const auto deeper = ZoomLineThinner::thin(night.data(), night.size(), kZoom + 2, kWidth);
    EXPECT_GT(pointsOf(deeper), pointsOf(nightRuns));
    EXPECT_LT(pointsOf(deeper), night.size() / 2 / 5);
    for (const auto& [zoom, runs] : {std::make_pair(kZoom, nightRuns), std::make_pair(kZoom + 2, deeper)}) {
        SCOPED_TRACE(zoom);
        const auto whole = paintedBy({night}, zoom, kWidth), thinned = paintedBy(runs, zoom, kWidth);
        // A pixel the thinned line misses lies on the rim of what it paints
        // (next to a pixel it paints), never further out.
        size_t missing = 0, offRim = 0, extra = 0;
        for (const auto& p : whole) {
            if (thinned.count(p)) continue;
            ++missing;
            bool rim = false;
            for (int dy = -1; dy <= 1 && !rim; ++dy)
                for (int dx = -1; dx <= 1 && !rim; ++dx) rim = thinned.count({p.first + dx, p.second + dy}) != 0;
            offRim += !rim;
        }
        for (const auto& p : thinned) extra += whole.count(p) == 0;
        EXPECT_EQ(offRim, 0u) << missing << " of " << whole.size() << " pixels not painted";
        EXPECT_LE(missing, whole.size() / 10);
        EXPECT_LE(extra, whole.size() / 50) << extra << " pixels painted besides";
        EXPECT_TRUE(samePoint(&runs.front()[0], &night[0]));
        const std::vector<double>& last = runs.back();
        EXPECT_TRUE(samePoint(&last[last.size() - 2], &night[night.size() - 2]));
    }
}

// Fed a point at a time, the settled runs and the open end draw the same
// line as the whole, no run is handed out twice, the open end stays short
// and always ends at the newest point.
TEST(ZoomLineThinner, FedPointByPointItSettlesRunsAndKeepsTheOpenEndShort) {
    std::vector<Pixel> pixels;
    for (int i = 0; i < 2000; ++i) pixels.push_back({0.2 * i, 0.0});
    for (int i = 0; i < 200; ++i) pixels.push_back({400.0, 0.2 * i});
    // Back down the corner and along the first leg: over painted pixels.
    for (int i = 1; i <= 200; ++i) pixels.push_back({400.0 - 0.3 * i, 0.0});
    const std::vector<double> line = lineOfPixels(pixels);
    ZoomLineThinner thinner(kZoom, kWidth);
    std::vector<std::vector<double>> runs;
    size_t longestEnd = 0;
    for (size_t i = 0; i + 1 < line.size(); i += 2) {
        thinner.add(line[i], line[i + 1]);
        for (auto& run : thinner.takeSettled()) runs.push_back(std::move(run));
        longestEnd = std::max(longestEnd, thinner.openEnd().size() / 2);
        ASSERT_TRUE(samePoint(&thinner.openEnd()[thinner.openEnd().size() - 2], &line[i])) << "the newest point";
    }
    EXPECT_LE(longestEnd, size_t(3));
    runs.push_back(thinner.openEnd());
    const auto whole = ZoomLineThinner::thin(line.data(), line.size(), kZoom, kWidth);
    // The same points in the same order (a run that goes on starts at the
    // point the one before ended at).
    auto flat = [](const std::vector<std::vector<double>>& rs) {
        std::vector<double> values;
        for (const auto& run : rs)
            for (size_t k = 0; k + 1 < run.size(); k += 2)
                if (values.size() < 2 || !samePoint(&values[values.size() - 2], &run[k])) {
                    values.push_back(run[k]);
                    values.push_back(run[k + 1]);
                }
        return values;
    };
    EXPECT_EQ(flat(runs), flat(whole));
    EXPECT_EQ(thinner.pointsAdded(), int64_t(pixels.size()));
    // The corner too lies within the tolerance of what is drawn, and the way
    // back over the first leg is left out.
    EXPECT_LT(flat(whole).size() / 2, size_t(2000 / 3 + 200 / 3 + 10));
    EXPECT_LE(farthestFromRuns(line, runs, kZoom), ZoomLineThinner::kTolerancePixels + 1e-6);
}

// A break ends the line at its newest point (drawn exactly, even within
// the tolerance of the last one kept) and the next point starts another:
// no run joins the two.
TEST(ZoomLineThinner, ABreakEndsOneLineAndTheNextPointStartsAnother) {
    const std::vector<double> before = lineOfPixels({{0, 0}, {100, 0}, {100.2, 0}});
    const std::vector<double> after = lineOfPixels({{100, 300}, {200, 300}, {300, 300}});
    ZoomLineThinner thinner(kZoom, kWidth);
    std::vector<std::vector<double>> runs;
    for (size_t i = 0; i + 1 < before.size(); i += 2) thinner.add(before[i], before[i + 1]);
    thinner.breakLine();
    thinner.breakLine(); // a second break changes nothing
    for (auto& run : thinner.takeSettled()) runs.push_back(std::move(run));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(samePoint(&runs[0][0], &before[0]));
    EXPECT_TRUE(samePoint(&runs[0][runs[0].size() - 2], &before[4])) << "the newest point ends the line";
    thinner.add(after[0], after[1]);
    ASSERT_EQ(thinner.openEnd().size(), 2u) << "a line of one point, not joined to the last";
    EXPECT_TRUE(samePoint(thinner.openEnd().data(), &after[0]));
    for (size_t i = 2; i + 1 < after.size(); i += 2) thinner.add(after[i], after[i + 1]);
    for (auto& run : thinner.takeSettled()) runs.push_back(std::move(run));
    if (thinner.openEnd().size() >= 4) runs.push_back(thinner.openEnd());
    const double splitLatitude = (before[1] + after[1]) / 2;
    for (size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE(r);
        ASSERT_GE(runs[r].size(), 4u);
        const bool north = runs[r][1] > splitLatitude;
        for (size_t k = 1; k < runs[r].size(); k += 2)
            EXPECT_EQ(runs[r][k] > splitLatitude, north) << "a run across the break";
    }
    EXPECT_TRUE(samePoint(&runs.back()[runs.back().size() - 2], &after[4]) ||
                samePoint(thinner.openEnd().data(), &after[4]));
}

// A point the map cannot place draws nothing and does not break the line.
TEST(ZoomLineThinner, PointsThatAreNotNumbersAreSkipped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> line = lineOfPixels({{0, 0}, {10, 0}, {10, 10}});
    line.insert(line.begin() + 2, {nan, nan});
    const auto runs = ZoomLineThinner::thin(line.data(), line.size(), kZoom, kWidth);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].size(), 6u);
    for (double v : runs[0]) EXPECT_TRUE(std::isfinite(v));
}

// The line is thinned at the map's zoom; zooming in more than a quarter of
// a level past it, or more than a level and a half out, asks for the line
// to be thinned again.
TEST(ZoomLineThinner, TheMapZoomDecidesWhenToThinAgain) {
    struct Case {
        double thinned, map;
        bool again;
    };
    const Case cases[] = {{14, 14.0, false}, {14, 14.25, false}, {14, 14.3, true},  {14, 15.5, true},
                          {14, 13.2, false}, {14, 12.5, false},  {14, 12.4, true},  {14, 9.0, true},
                          {0, 0.0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ZoomLineThinner::needsRethinning(c.thinned, c.map), c.again) << c.thinned << " at " << c.map;
    EXPECT_EQ(ZoomLineThinner::thinningZoomFor(13.2), 13.2);
    EXPECT_EQ(ZoomLineThinner::thinningZoomFor(-1.0), 0.0);
    EXPECT_EQ(ZoomLineThinner::thinningZoomFor(std::numeric_limits<double>::quiet_NaN()), 30.0);
}
