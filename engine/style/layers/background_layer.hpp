#pragma once

// The background layer handle `BackgroundLayer`: the class from layer_class.hpp, the
// property accessors from background_properties.def.

#define NAVGL_LAYER_CLASS BackgroundLayer
#define NAVGL_LAYER_TYPE Background
#define NAVGL_LAYER_SOURCE NAVGL_LAYER_NO_SOURCE
#define NAVGL_LAYER_PROPERTIES "engine/style/layers/background_properties.def"
#include "engine/style/layers/layer_class.hpp"
