// Leaf converters (constants by value type, coordinates) for JSON values.

#include "engine/conversion/coordinate_impl.hpp"
#include "engine/conversion/json_adapter.hpp"
#include "engine/conversion/values_impl.hpp"

namespace navgl {
namespace style {
namespace conversion {

using Kind = const JSValue*;

template std::optional<LatLng> Converter<LatLng>::operator()(const Kind&, Error&) const;
NAVGL_CONVERSION_INSTANTIATE_VALUES()

} // namespace conversion
} // namespace style
} // namespace navgl
