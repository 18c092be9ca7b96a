// The pixels per symbol unit are fixed by the first image of the process, so
// this runs in a program of its own: a ratio of 2 set before the first image.

#include "engine/chart/arc_instruction.hpp"

#include <gtest/gtest.h>

using namespace navgl;

TEST(ArcPixelRatio, HighDensityDisplaysDrawTheSameLogicalSize) {
    setArcImagePixelRatio(2.0f);
    EXPECT_FLOAT_EQ(arcImagePixelsPerUnit(), 12.84f);
    // f = 12.84 / 2: radius 10 gives R = 65 as at ratio 1.
    EXPECT_EQ(drawArcImage(10, 0xFFFF0000u, 0xFF000000u, 0, 90, 1, 4, 0).width(), 130);
    setArcImagePixelRatio(1.0f);
    EXPECT_FLOAT_EQ(arcImagePixelsPerUnit(), 12.84f) << "fixed at the first call";
}
