#pragma once

// The fill-extrusion layer handle `FillExtrusionLayer`: the class from layer_class.hpp, the
// property accessors from fill_extrusion_properties.def.

#define NAVGL_LAYER_CLASS FillExtrusionLayer
#define NAVGL_LAYER_TYPE FillExtrusion
#define NAVGL_LAYER_SOURCE NAVGL_LAYER_WITH_SOURCE_LAYER_AND_FILTER
#define NAVGL_LAYER_PROPERTIES "engine/style/layers/fill_extrusion_properties.def"
#include "engine/style/layers/layer_class.hpp"
