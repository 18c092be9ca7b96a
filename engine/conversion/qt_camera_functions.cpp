// Camera functions and their stops for Qt variants.

#include "engine/conversion/function_impl.hpp"
#include "engine/conversion/qt_adapter.hpp"

namespace navgl {
namespace style {
namespace conversion {

using Kind = QVariant;

NAVGL_CONVERSION_CAMERA_TYPES(NAVGL_CONVERSION_INSTANTIATE_CAMERA)

} // namespace conversion
} // namespace style
} // namespace navgl
