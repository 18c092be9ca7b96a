#pragma once

// The paint and layout property setters shared by the style parser and the Qt
// map API: one table per group and value kind, keyed by the style-document
// name, built once on first use from the layer property tables.
//
// Both functions exist for `const JSValue*` and for `QVariant`; neither
// resolves style constants (the callers do that on the JSON side).

#include "engine/conversion/conversion.hpp"

#include <string>

namespace navgl {
namespace style {
class Layer;
namespace conversion {

template <class V>
using PropertySetter = std::optional<Error> (*)(Layer& layer, const V& value);

// Sets a paint property or, for a name ending in "-transition", its
// transition. Errors: "property not found<name>", "layer doesn't support this
// property", or the value converter's message; the layer is then unchanged.
template <class V>
QOV_EXPORT std::optional<Error> setPaintProperty(Layer& layer, const std::string& name, const V& value);

// Sets a layout property, after this system's rules: "placement-algorithm" is
// accepted and ignored; on line layers "priority" means "lpriority", layers
// whose id begins with "__carc__" ignore five symbol property names, and
// layers whose id begins with "__ihmap__" ignore every name.
template <class V>
QOV_EXPORT std::optional<Error> setLayoutProperty(Layer& layer, const std::string& name, const V& value);

// The number of entries of each table (for tests that walk them).
template <class V>
QOV_EXPORT std::size_t paintPropertyCount();
template <class V>
QOV_EXPORT std::size_t layoutPropertyCount();

} // namespace conversion
} // namespace style
} // namespace navgl
