#pragma once

// The symbol layer handle `SymbolLayer`: the class from layer_class.hpp, the
// property accessors from symbol_properties.def.

#include "engine/style/layer.hpp"

namespace navgl {
namespace style {

// The default font stack of "text-font", built anew on every call.
struct QOV_EXPORT TextFont {
    static StringList defaultValue();
};

} // namespace style
} // namespace navgl

#define NAVGL_LAYER_CLASS SymbolLayer
#define NAVGL_LAYER_TYPE Symbol
#define NAVGL_LAYER_SOURCE NAVGL_LAYER_WITH_SOURCE_LAYER_AND_FILTER
#define NAVGL_LAYER_PROPERTIES "engine/style/layers/symbol_properties.def"
#include "engine/style/layers/layer_class.hpp"
