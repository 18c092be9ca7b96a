#pragma once

// The fill layer handle `FillLayer`: the class from layer_class.hpp, the
// property accessors from fill_properties.def.

#define NAVGL_LAYER_CLASS FillLayer
#define NAVGL_LAYER_TYPE Fill
#define NAVGL_LAYER_SOURCE NAVGL_LAYER_WITH_SOURCE_LAYER_AND_FILTER
#define NAVGL_LAYER_PROPERTIES "engine/style/layers/fill_properties.def"
// The names under which the style parser also knows the first two layout
// texts.
#define NAVGL_LAYER_EXTRA                                                                    \
    void setPriority(PropertyValue<std::string> value) { setLayoutPriority(std::move(value)); } \
    void setFillImage(PropertyValue<std::string> value) { setLayoutFillImage(std::move(value)); }

#include "engine/style/layers/layer_class.hpp"
