#pragma once

#include <cstdint>

namespace navgl {

// How far the centre may move: freely, kept inside the world north-south,
// or kept inside the world both ways.
enum class ConstrainMode : int32_t { None = 0, HeightOnly = 1, WidthAndHeight = 2 };

// FlippedY keeps y in the projection instead of negating it.
enum class ViewportMode : int32_t { Default = 0, FlippedY = 1 };

// Where north points on the screen.
enum class NorthOrientation : uint8_t { Upwards = 0, Rightwards = 1, Downwards = 2, Leftwards = 3 };

} // namespace navgl
