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

// A route across the 180th meridian is drawn the short way: every longitude
// follows on from the one before it, beyond +-180, across legs and colour
// changes alike, so no line spans the whole map.
TEST(AutoRouteDrawing, ARouteAcrossTheDateLineGoesTheShortWay) {
    const std::vector<LonLatList> legs{{{179.0, 10.0}, {179.8, 10.0}, {-179.8, 10.0}},
                                       {{-179.8, 10.0}, {-179.0, 11.0}},
                                       {{-179.0, 11.0}, {179.5, 11.0}}};
    const std::vector<std::vector<double>> depths{{5.0, 1.0}, {1.0}, {5.0}};
    const auto runs = routeColourRuns(legs, depths, 2.0, N, S);
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ((std::vector<double>{179.0, 10.0, 179.8, 10.0}), runs[0].values);
    EXPECT_EQ(N, runs[0].colour);
    ASSERT_EQ(8u, runs[1].values.size());
    EXPECT_EQ(S, runs[1].colour);
    const double shallowLongitudes[] = {179.8, 180.2, 180.2, 181.0};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(shallowLongitudes[i], runs[1].values[2 * i], 1e-9) << "point " << i;
    ASSERT_EQ(4u, runs[2].values.size());
    EXPECT_NEAR(181.0, runs[2].values[0], 1e-9);
    EXPECT_NEAR(179.5, runs[2].values[2], 1e-9); // back again, still the short way
    EXPECT_EQ(N, runs[2].colour);

    // Westwards from a point just east of the meridian.
    const auto west = routeColourRuns({{{-179.5, 0.0}, {179.5, 0.0}}}, {{5.0}}, 2.0, N, S);
    ASSERT_EQ(1u, west.size());
    EXPECT_NEAR(-179.5, west[0].values[0], 1e-9);
    EXPECT_NEAR(-180.5, west[0].values[2], 1e-9);
}

} // namespace
