// Leaf converters (constants by value type, coordinates) for Qt variants.

#include "engine/conversion/coordinate_impl.hpp"
#include "engine/conversion/qt_adapter.hpp"
#include "engine/conversion/values_impl.hpp"

namespace navgl {
namespace style {
namespace conversion {

using Kind = QVariant;

template std::optional<LatLng> Converter<LatLng>::operator()(const Kind&, Error&) const;
NAVGL_CONVERSION_INSTANTIATE_VALUES()

} // namespace conversion
} // namespace style
} // namespace navgl
