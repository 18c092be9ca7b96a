#pragma once

// The raster layer handle `RasterLayer`: the class from layer_class.hpp, the
// property accessors from raster_properties.def.

#define NAVGL_LAYER_CLASS RasterLayer
#define NAVGL_LAYER_TYPE Raster
#define NAVGL_LAYER_SOURCE NAVGL_LAYER_WITH_SOURCE
#define NAVGL_LAYER_PROPERTIES "engine/style/layers/raster_properties.def"
#include "engine/style/layers/layer_class.hpp"
