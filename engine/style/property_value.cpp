/*
 * Compiles the comparison of property values once for the types listed in the header.
 */
#include "engine/style/property_value.hpp"

namespace navgl {
namespace style {

template <class T>
bool PropertyValue<T>::equals(const PropertyValue& other) const {
    // A constant 1 and a function that yields 1 everywhere are unequal, because their alternatives
    // differ.
    return property_value_detail::sameValue(value, other.value);
}

template <class T>
bool DataDrivenPropertyValue<T>::equals(const DataDrivenPropertyValue& other) const {
    return property_value_detail::sameValue(value, other.value);
}

// These match the header's extern declarations; both sides expand the same type lists, so they
// cannot drift apart.
#define NAVGL_INSTANTIATE_PROPERTY_VALUE(T) template class PropertyValue<T>;
#define NAVGL_INSTANTIATE_DATA_DRIVEN_PROPERTY_VALUE(T) template class DataDrivenPropertyValue<T>;
NAVGL_PROPERTY_VALUE_TYPES(NAVGL_INSTANTIATE_PROPERTY_VALUE)
NAVGL_DATA_DRIVEN_PROPERTY_VALUE_TYPES(NAVGL_INSTANTIATE_DATA_DRIVEN_PROPERTY_VALUE)

} // namespace style
} // namespace navgl
