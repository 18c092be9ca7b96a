#pragma once

// One candidate position of a symbol in tile units.

#include <cstdint>
#include <vector>

namespace navgl {

struct Anchor {
    float x = 0;
    float y = 0;
    float angle = 0;    // direction of the line at the anchor, radians; 0 off lines
    float scale = 0;
    int32_t segment = -1;  // index of the line segment it lies on; −1 for none

    Anchor() = default;
    Anchor(float x_, float y_, float angle_, float scale_, int32_t segment_ = -1)
        : x(x_), y(y_), angle(angle_), scale(scale_), segment(segment_) {}
};

using Anchors = std::vector<Anchor>;

} // namespace navgl
