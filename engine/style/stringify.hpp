#pragma once

// Property values in their style-document form, written into a JSON writer:
// constants as JSON values (enumerations by name, colours as text), functions
// as objects with their stops. Compiled once for every property value type.

#include "engine/base/export.hpp"
#include "engine/style/json_writer.hpp"
#include "engine/style/property_value.hpp"

namespace navgl {
namespace style {

template <class T>
QOV_EXPORT void stringify(JSONWriter& writer, const PropertyValue<T>& value);

template <class T>
QOV_EXPORT void stringify(JSONWriter& writer, const DataDrivenPropertyValue<T>& value);

// A double as a JSON number; infinities and NaN, which JSON lacks, as the
// bare words Infinity, -Infinity and NaN so that no value is lost.
QOV_EXPORT void writeNumber(JSONWriter& writer, double value);

} // namespace style
} // namespace navgl
