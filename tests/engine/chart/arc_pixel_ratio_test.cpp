// The pixels per symbol unit follow the display's pixel ratio, which is
// process-wide, so this runs in a program of its own: a ratio of 2 set
// before the first image, then the ratios of the screens a window is moved
// to.

#include "engine/chart/arc_instruction.hpp"

#include <gtest/gtest.h>

using namespace navgl;

TEST(ArcPixelRatio, HighDensityDisplaysDrawTheSameLogicalSize) {
    struct Case {
        float ratio;
        float pixelsPerUnit;
        int side; // of radius 10: 2 x ceil(10 x pixelsPerUnit / ratio)
    };
    // f = pixels per unit / ratio: radius 10 gives R = 65 at ratio 1 and at
    // every ratio from 1.1 on, whichever came first.
    for (const Case& c : {Case{2.0f, 12.84f, 130}, Case{1.0f, 6.42f, 130}, Case{1.5f, 9.63f, 130},
                          Case{2.0f, 12.84f, 130}}) {
        SCOPED_TRACE(c.ratio);
        setArcImagePixelRatio(c.ratio);
        EXPECT_FLOAT_EQ(arcImagePixelsPerUnit(), c.pixelsPerUnit);
        EXPECT_EQ(drawArcImage(10, 0xFFFF0000u, 0xFF000000u, 0, 90, 1, 4, 0).width(), c.side);
    }
}
