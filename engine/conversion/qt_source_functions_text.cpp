// Source and composite functions of text and enumeration data-driven
// properties for Qt variants.

#include "engine/conversion/function_impl.hpp"
#include "engine/conversion/qt_adapter.hpp"

namespace navgl {
namespace style {
namespace conversion {

using Kind = QVariant;

NAVGL_CONVERSION_DATA_DRIVEN_TEXT_TYPES(NAVGL_CONVERSION_INSTANTIATE_DATA_DRIVEN)

} // namespace conversion
} // namespace style
} // namespace navgl
