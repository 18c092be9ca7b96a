// How an auto-route is cut into lines of one colour: shallow segments (depth
// below the draft, or NaN) red, the rest in the normal colour, consecutive
// segments of one colour in one line, and nothing read past the lists a
// leg came with.

#include "app/overlays/auto_route_controller.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qov;

namespace {

constexpr unsigned N = AutoRouteController::kNormalColour;
constexpr unsigned S = AutoRouteController::kShallowColour;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Point i of a test leg sits at (i, 10 + i).
LonLatList leg(int from, int to) {
    LonLatList l;
    for (int i = from; i <= to; ++i) l.emplace_back(i, 10 + i);
    return l;
}

std::vector<double> values(std::initializer_list<int> indices) {
    std::vector<double> v;
    for (int i : indices) {
        v.push_back(i);
        v.push_back(10 + i);
    }
    return v;
}

TEST(AutoRouteDrawing, SegmentsTakeTheColourOfTheirDepth) {
    struct Case {
        const char* name;
        std::vector<LonLatList> legs;
        std::vector<std::vector<double>> depths;
        std::vector<std::pair<std::vector<double>, unsigned>> runs;
    };
    const std::vector<Case> cases{
        {"shallow middle segment", {leg(0, 3)}, {{3.0, 1.0, 3.0}},
         {{values({0, 1}), N}, {values({1, 2}), S}, {values({2, 3}), N}}},
        {"a depth equal to the draft is deep enough", {leg(0, 2)}, {{2.0, 2.0}}, {{values({0, 1, 2}), N}}},
        {"NaN is shallow", {leg(0, 2)}, {{kNaN, 5.0}}, {{values({0, 1}), S}, {values({1, 2}), N}}},
        {"two legs of one colour make one line", {leg(0, 1), leg(1, 2)}, {{5.0}, {6.0}},
         {{values({0, 1, 1, 2}), N}}},
        {"a new colour at a leg's start", {leg(0, 1), leg(1, 2)}, {{5.0}, {0.5}},
         {{values({0, 1}), N}, {values({1, 2}), S}}},
        {"a leg of one point is skipped", {leg(0, 1), leg(7, 7), leg(1, 2)}, {{1.0}, {}, {1.0}},
         {{values({0, 1, 1, 2}), S}}},
        {"a segment without a depth is drawn normal", {leg(0, 2)}, {{1.0}},
         {{values({0, 1}), S}, {values({1, 2}), N}}},
        {"legs without depth lists are not read", {leg(0, 1), leg(1, 2)}, {{1.0}}, {{values({0, 1}), S}}},
        {"no legs", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto runs = routeColourRuns(c.legs, c.depths, 2.0, N, S);
        ASSERT_EQ(c.runs.size(), runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(c.runs[i].first, runs[i].values) << "run " << i;
            EXPECT_EQ(c.runs[i].second, runs[i].colour) << "run " << i;
        }
    }
}

} // namespace
