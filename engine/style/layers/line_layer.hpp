#pragma once

// The line layer handle `LineLayer`: the class from layer_class.hpp, the
// property accessors from line_properties.def.

#define NAVGL_LAYER_CLASS LineLayer
#define NAVGL_LAYER_TYPE Line
#define NAVGL_LAYER_SOURCE NAVGL_LAYER_WITH_SOURCE_LAYER_AND_FILTER
#define NAVGL_LAYER_PROPERTIES "engine/style/layers/line_properties.def"
#include "engine/style/layers/layer_class.hpp"
