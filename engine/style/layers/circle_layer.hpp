#pragma once

// The circle layer handle `CircleLayer`: the class from layer_class.hpp, the
// property accessors from circle_properties.def.

#define NAVGL_LAYER_CLASS CircleLayer
#define NAVGL_LAYER_TYPE Circle
#define NAVGL_LAYER_SOURCE NAVGL_LAYER_WITH_SOURCE_LAYER_AND_FILTER
#define NAVGL_LAYER_PROPERTIES "engine/style/layers/circle_properties.def"
#include "engine/style/layers/layer_class.hpp"
